/*
 * Shows collective failure counters and the communication quality of each listed item in a
 * non-modal dialog, of which ShowDialog keeps at most one reachable through a file-wide pointer.
 * The constructor builds the pages, wires the buttons, applies the user's rights and then starts a
 * timer. Each tick runs Refresh, which makes the table read its items again and copies the global
 * counters into labels. Resets go straight to the statistics object and end in the same Refresh.
 * Closing stops the timer, brings the owner forward and posts it a message.
 */
#include "ventiq/settings/Statistics.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpInterfaces.h"
#include "ventiq/core/VentiqMessages.h"

#include <QAbstractTableModel>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QString kSource = QStringLiteral("TolvaRemoteSettings");
const QColor kSkyBlue(166, 202, 240);
// Becomes null by itself when the dialog is destroyed, so ShowDialog and Current need no cleanup
// code in the destructor.
QPointer<Tf_Statistics> gDialog;
} // namespace

// One row per statistics item: its title and its communication quality.
class TStatisticsModel : public QAbstractTableModel
{
public:
    // Carries the raw timeout and answer counts instead of a finished width, because only the
    // delegate knows how wide the cell is.
    static constexpr int BarRole = Qt::UserRole + 1;

    explicit TStatisticsModel(QObject *parent)
        : QAbstractTableModel(parent)
    {
    }
    void SetItems(const Tf_Statistics::TItemList &items)
    {
        // A full model reset, since the new list may have another number of rows; dataChanged
        // covers only rows that already exist.
        beginResetModel();
        FItems = items;
        endResetModel();
    }
    // Announces new values for the rows already there. The model caches no figures, so the view's
    // next paint reads them from the items; three items give the range (0,0) to (2,1). An empty
    // list has no valid last row and is left out.
    void Changed()
    {
        if (!FItems.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(int(FItems.size()) - 1, 1));
    }
    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(FItems.size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? Tf_Statistics::tr("Fan") : Tf_Statistics::tr("Communication quality");
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= FItems.size())
            return {};
        const IFanCommunicationStatisticData *item = FItems.at(index.row());
        if (role == Qt::DisplayRole)
            return index.column() == 0 ? item->GetTitle() : Tf_Statistics::QualityText(item->GetAllTimeouts(), item->GetAnswers());
        // Items that are not fans get no bar, though their quality text still appears once they
        // have answers.
        if (role == BarRole && index.column() == 1 && item->GetNodeType() == stFanNode)
            return QVariantList{qulonglong(item->GetAllTimeouts()), qulonglong(item->GetAnswers())};
        return {};
    }

private:
    // Pointers to items owned elsewhere: the model never deletes them, and they must stay alive
    // until SetItems replaces them or the dialog is gone.
    Tf_Statistics::TItemList FItems;
};

namespace {
// The quality cell of a fan: a sky-blue bar from the left whose length
// follows the quality, the figure over it.
class TQualityDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant bar = index.data(TStatisticsModel::BarRole);
        // The bar has to be painted before the base class draws the text, or it would cover the
        // figure.
        if (bar.isValid()) {
            const QVariantList v = bar.toList();
            const int width = Tf_Statistics::BarWidth(option.rect.width(), uint32_t(v.at(0).toULongLong()), uint32_t(v.at(1).toULongLong()));
            painter->fillRect(QRect(option.rect.topLeft(), QSize(width, option.rect.height())), kSkyBlue);
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};
} // namespace

// Read once while a dialog is being built; a later change reaches only the next dialog, not the
// open one.
int Tf_Statistics::RefreshMs = 1000;

// The order of the steps matters. The pages need the tab widget, showWhetherFansExist needs the
// label made in buildButtons, and connectButtons needs every button. The statistics object is only
// borrowed and is used by each Refresh, so it must outlive the dialog; it may be null, in which
// case the counters stay at 0.
Tf_Statistics::Tf_Statistics(QWidget *owner, const IAuthorizationInfo *authorization, IStatisticManagement *statistics,
                             const TItemList &items)
    : QDialog(owner)
    , FAuthorization(authorization)
    , FStatistics(statistics)
{
    setObjectName(QStringLiteral("f_Statistics"));
    setWindowTitle(tr("Statistics"));
    setAttribute(Qt::WA_DeleteOnClose);
    gDialog = this;

    pc_Statistics = new QTabWidget(this);
    buildGeneralPage();
    buildCommunicationPage(items);
    buildButtons();
    showWhetherFansExist(items);
    connectButtons();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Remote Statistik Dialog erzeugt"));

    // Opening.
    applyRights();
    pc_Statistics->setCurrentIndex(0);
    // Fills the labels at once; otherwise they would show 0 until the first timer tick.
    Refresh();
    t_Refresh->start();
}

void Tf_Statistics::buildGeneralPage()
{
    auto *general = new QWidget;
    auto *grid = new QGridLayout(general);
    auto *intro = new QLabel(tr("The following statistics counters can be read out by OPC server, if enabled via remote settings."));
    intro->setWordWrap(true);
    // Row 0 spans all three columns: text, value and reset button. Row 1 resets everything, rows 2
    // to 5 hold the counters and row 6 the sum.
    grid->addWidget(intro, 0, 0, 1, 3);
    auto value = [] {
        auto *l = new QLabel(QStringLiteral("0"));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(60);
        return l;
    };
    b_ResetAll = new QPushButton(tr("Reset &all"));
    b_ResetAll->setToolTip(tr("&Clear all collective fault indications"));
    grid->addWidget(new QLabel(tr("Reset all statistics counters")), 1, 0);
    grid->addWidget(b_ResetAll, 1, 2);
    l_Timeouts = value();
    l_ZeroSpeed = value();
    l_OtherFailures = value();
    l_Warnings = value();
    l_FailureSum = value();
    b_ResetTimeouts = new QPushButton(tr("Reset"));
    b_ResetZeroSpeed = new QPushButton(tr("Reset"));
    b_ResetOtherFailures = new QPushButton(tr("Reset"));
    b_ResetWarnings = new QPushButton(tr("Reset"));
    const QString texts[4] = {tr("Group timeout failures"), tr("Group zero speed failures"), tr("Other group failures"), tr("Group warnings")};
    QLabel *values[4] = {l_Timeouts, l_ZeroSpeed, l_OtherFailures, l_Warnings};
    QPushButton *resets[4] = {b_ResetTimeouts, b_ResetZeroSpeed, b_ResetOtherFailures, b_ResetWarnings};
    // The three arrays are matched by position, so a counter must hold the same place in each. For
    // example, i = 2 puts the other group failures into grid row 4.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(texts[i]), 2 + i, 0);
        grid->addWidget(values[i], 2 + i, 1);
        grid->addWidget(resets[i], 2 + i, 2);
    }
    grid->addWidget(new QLabel(tr("Fan failure sum")), 6, 0);
    grid->addWidget(l_FailureSum, 6, 1);
    grid->setRowStretch(7, 1);
    pc_Statistics->addTab(general, tr("&General"));
}

// Must be added after the general page: applyRights locks the communication page by its tab index
// 1.
void Tf_Statistics::buildCommunicationPage(const TItemList &items)
{
    auto *communication = new QWidget;
    auto *commLayout = new QVBoxLayout(communication);
    vst_Communication = new QTableView;
    vst_Communication->setObjectName(QStringLiteral("vst_Communication"));
    FModel = new TStatisticsModel(this);
    FModel->SetItems(items);
    vst_Communication->setModel(FModel);
    // The view does not take ownership of a delegate, so the view is passed as its parent to have
    // it freed.
    vst_Communication->setItemDelegateForColumn(1, new TQualityDelegate(vst_Communication));
    vst_Communication->verticalHeader()->hide();
    vst_Communication->horizontalHeader()->setStretchLastSection(true);
    vst_Communication->setColumnWidth(0, 220);
    vst_Communication->setSelectionMode(QAbstractItemView::NoSelection);
    vst_Communication->setEditTriggers(QAbstractItemView::NoEditTriggers);
    commLayout->addWidget(vst_Communication);
    pc_Statistics->addTab(communication, tr("&Communication"));
}

void Tf_Statistics::buildButtons()
{
    b_OK = new QPushButton(tr("&OK"));
    b_Help = new QPushButton(tr("&Help"));
    b_OK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(b_Help);
    buttons->addStretch(1);
    buttons->addWidget(b_OK);
    // On a plant without fans the figures stay 0 and the list holds no
    // fan: the dialog says so instead of showing an empty list.
    l_NoFans = new QLabel(tr("This configuration has no fans: nothing is counted, and the communication list stays empty."));
    l_NoFans->setObjectName(QStringLiteral("l_NoFans"));
    l_NoFans->setWordWrap(true);
    // Installing the layout on the dialog makes the label its child. This must happen before
    // showWhetherFansExist makes the label visible, as a widget without a parent would open as its
    // own window.
    auto *main = new QVBoxLayout(this);
    main->addWidget(pc_Statistics);
    main->addWidget(l_NoFans);
    main->addLayout(buttons);
    resize(480, 360);
}

void Tf_Statistics::connectButtons()
{
    t_Refresh = new QTimer(this);
    t_Refresh->setInterval(RefreshMs);
    connect(t_Refresh, &QTimer::timeout, this, &Tf_Statistics::Refresh);
    // Goes through close, so that closeEvent runs and the owner is told.
    connect(b_OK, &QPushButton::clicked, this, &QWidget::close);
    connect(b_Help, &QPushButton::clicked, this, [] { ShowHelpContext(1454, TData::Data() ? TData::Data()->AppDir() : QString()); });
    HelpKey::SetTopic(this, 1454);
    // Builds the click handler for one counter. The inner lambda copies the member pointer, as it
    // outlives this method, and refreshes at once so the operator need not wait for the next tick.
    auto resetWith = [this](void (IStatisticManagement::*reset)()) {
        return [this, reset] {
            if (FStatistics)
                (FStatistics->*reset)();
            Refresh();
        };
    };
    connect(b_ResetTimeouts, &QPushButton::clicked, this, resetWith(&IStatisticManagement::ResetTimeoutCounter));
    connect(b_ResetZeroSpeed, &QPushButton::clicked, this, resetWith(&IStatisticManagement::ResetZeroSpeedCounter));
    connect(b_ResetOtherFailures, &QPushButton::clicked, this, resetWith(&IStatisticManagement::ResetOtherFailureCounter));
    connect(b_ResetWarnings, &QPushButton::clicked, this, resetWith(&IStatisticManagement::ResetWarningCounter));
    connect(b_ResetAll, &QPushButton::clicked, this, &Tf_Statistics::ResetAll);
}

// Runs once at opening, so rights that change later do not affect an open dialog. A null
// authorization counts as having no rights.
void Tf_Statistics::applyRights()
{
    if (!FAuthorization || !FAuthorization->HasWritePermission(4023)) {
        for (QPushButton *b : {b_ResetAll, b_ResetTimeouts, b_ResetZeroSpeed, b_ResetOtherFailures, b_ResetWarnings})
            b->setEnabled(false);
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Keine Änderungsberechtigung für Remote Statistics Dialog"));
    }
    const bool mayRead = FAuthorization && FAuthorization->HasReadPermission(4024);
    pc_Statistics->tabBar()->setVisible(mayRead);
    pc_Statistics->setTabEnabled(1, mayRead);
    // A second guard besides the hidden tab bar and the disabled tab: any other page is switched
    // back to the first. The nested currentChanged arrives with index 0 and ends there.
    if (!mayRead)
        connect(pc_Statistics, &QTabWidget::currentChanged, this, [this](int index) {
            if (index != 0)
                pc_Statistics->setCurrentIndex(0);
        });
}

Tf_Statistics::~Tf_Statistics()
{
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Statistik Dialog freigegeben"));
}

Tf_Statistics *Tf_Statistics::ShowDialog(QWidget *owner, const IAuthorizationInfo *authorization, IStatisticManagement *statistics,
                                         const TItemList &items)
{
    // An open dialog takes over only the new item list; it keeps the owner, authorization and
    // statistics object it was created with.
    if (gDialog) {
        gDialog->SetItems(items);
        gDialog->raise();
        gDialog->activateWindow();
        return gDialog;
    }
    auto *dialog = new Tf_Statistics(owner, authorization, statistics, items);
    dialog->show();
    return dialog;
}

Tf_Statistics *Tf_Statistics::Current() { return gDialog; }

// Quality is 100 minus the timeouts as a percentage of the answers, rounded: 30 timeouts and 200
// answers give "85%". Without answers there is no ratio, and the text stays empty.
QString Tf_Statistics::QualityText(uint32_t timeouts, uint32_t answers)
{
    if (answers == 0)
        return QString();
    return QString::number(std::lround(100.0 - double(timeouts) / double(answers) * 100.0)) + QLatin1Char('%');
}

// Rounds the loss to whole percent first, then takes that share off the cell: width 250 with 30
// timeouts and 200 answers loses 15 percent, 37.5 rounded to 38, leaving 212. Without answers the
// bar fills the cell.
int Tf_Statistics::BarWidth(int cellWidth, uint32_t timeouts, uint32_t answers)
{
    if (answers == 0)
        return cellWidth;
    const long lost = std::lround(double(timeouts) / double(answers) * 100.0);
    const long width = cellWidth - std::lround(double(cellWidth) / 100.0 * double(lost));
    // More timeouts than answers would give a negative width: 300 against 200 in a cell of 250
    // comes to -125 and is held at 0.
    return int(std::clamp<long>(width, 0, cellWidth));
}

void Tf_Statistics::SetItems(const TItemList &items)
{
    FModel->SetItems(items);
    showWhetherFansExist(items);
}

void Tf_Statistics::showWhetherFansExist(const TItemList &items)
{
    // An empty list, or one with only other node types, counts as having no fans.
    const bool fans = std::any_of(items.begin(), items.end(),
                                  [](const IFanCommunicationStatisticData *i) { return i && i->GetNodeType() == stFanNode; });
    l_NoFans->setVisible(!fans);
}

void Tf_Statistics::Refresh()
{
    ++Refreshes;
    // Done before the null check, so the communication table stays current even without a
    // statistics object.
    FModel->Changed();
    if (!FStatistics)
        return;
    const TStatisticData s = FStatistics->GetGlobalStatistics();
    l_Timeouts->setText(QString::number(s.TimeoutCounter));
    l_ZeroSpeed->setText(QString::number(s.ZeroSpeedCounter));
    l_OtherFailures->setText(QString::number(s.OtherFailureCounter));
    l_Warnings->setText(QString::number(s.WarningCounter));
    // The sum is worked out here from zero speed and other failures, added in 64 bits; timeouts
    // and warnings do not enter it. With 3 and 4 it shows 7.
    l_FailureSum->setText(QString::number(qint64(s.ZeroSpeedCounter) + s.OtherFailureCounter));
}

void Tf_Statistics::ResetAll()
{
    if (FStatistics) {
        FStatistics->ResetTimeoutCounter();
        FStatistics->ResetZeroSpeedCounter();
        FStatistics->ResetOtherFailureCounter();
        FStatistics->ResetWarningCounter();
    }
    // One refresh after all four resets, which also reloads the labels from the statistics object.
    Refresh();
}

void Tf_Statistics::closeEvent(QCloseEvent *e)
{
    // The dialog is deleted only after the close event has been handled, so the timer is stopped
    // here to prevent further ticks.
    t_Refresh->stop();
    if (QWidget *owner = parentWidget()) {
        owner->raise();
        owner->activateWindow();
        VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, owner);
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Remote Statistics Dialog beendet"));
    e->accept();
}
