/*
 * Shows the recorded failures in a table and lets the user filter, sort, acknowledge, delete,
 * export, print and mail them. The window owns a TFailureList that holds the rows; the table model
 * reads through a plain pointer to it and keeps a row count of its own, so a change to the list
 * has to be followed by SetRowCount or Refresh. Reloads are requested with StartReload, which arms
 * a short timer; LoadNow then reads, sorts, fits the columns and updates the status bar.
 * Acknowledging and deleting share one path that turns the selection into row ranges.
 * ShowFailureList opens the window or raises the one already open.
 */
#include "ventiq/alarms/FailureListWindow.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "gemeinsamme_bibliotheken/printing/StdPreviewFrm.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "ventiq/alarms/FailureFilterDialog.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/alarms/FailureReaction.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/VentiqMessages.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QProgressBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {
const QString kSource = QStringLiteral("TolvaFehlerList");

// Turns a colour text from the display settings into a QColor; a text that cannot be converted
// gives the fallback, so a bad setting still leaves a usable colour.
QColor colorOf(const QString &text, const QColor &fallback)
{
    TColor c = 0;
    if (!ColorText::StringToColor(text, c))
        return fallback;
    // The mask keeps the red, green and blue bytes and drops the top one: 0xFF00C000 becomes
    // 0x00C000, which fromRgb makes an opaque green.
    const TColor32 argb = ColorText::ColorToColor32(c);
    return QColor::fromRgb(argb & 0xFFFFFFu);
}

QPixmap square(const QColor &c)
{
    QPixmap pm(14, 14);
    pm.fill(c);
    return pm;
}

// The action belongs to owner and is found by its object name. Menu and tool bar are given the
// same action, so disabling or hiding it once takes effect in both.
QAction *newAction(QObject *owner, const char *name, const QString &text, const QKeySequence &key = QKeySequence())
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

// The top left corner at which the rectangle stands whole within the
// screen's free area (as far as it fits), for a window about to be shown.
QPoint WholeOnScreen(const QScreen *screen, QRect r)
{
    if (screen) {
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires. On a screen from 0 to 1919 a window 900 wide at 1500 moves to 1919 - 900 =
        // 1019; one wider than the screen gets the limit 0 and stands at the left edge.
        const QRect room = screen->availableGeometry();
        r.moveLeft(std::clamp(r.left(), room.left(), std::max(room.left(), room.right() - r.width())));
        r.moveTop(std::clamp(r.top(), room.top(), std::max(room.top(), room.bottom() - r.height())));
    }
    return r.topLeft();
}

// A cell whose text is shortened in its middle, so that a fan name too long
// for its column keeps its start and its bus address at the end.
class TMiddleElide : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The view passes its own elide mode (right) in the option; it has to be replaced after
        // the base class has run, and it applies just to the column this delegate is set for.
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};
} // namespace

// The list window now open, or null. closeEvent clears it ahead of the actual deletion, so that
// ShowFailureList builds a new window instead of raising one that is on its way out.
QPointer<Tf_FehlerListe> f_FehlerListe;

// ---------------------------------------------------------------------------

void TFailureTableModel::SetRowCount(int rows)
{
    // The reset makes the view ask for all its rows again and also drops the selection. Code that
    // still needs the selected rows must collect them first, as ApplyToSelection does.
    beginResetModel();
    FRows = rows;
    endResetModel();
}

void TFailureTableModel::Refresh()
{
    // Redraws the cells while the row count stays the same, and so keeps the selection. An empty
    // table has no last row to name in the signal and is skipped.
    if (FRows > 0)
        Q_EMIT dataChanged(index(0, 0), index(FRows - 1, colCount - 1));
}

QColor TFailureTableModel::CellColor(int row, int column) const
{
    // Without a list or a record the failure column falls through to the plain row colours below.
    const TFailure *f = FList ? FList->GetFailure(row) : nullptr;
    if (column == colFailure && f) {
        const QString &code = f->FCLFailureCode;
        if (code == QLatin1String("FAN_OK"))
            return FColorOK;
        // This code begins with E as well, so it has to be compared before the prefix test further
        // down, which would give it the failure colour.
        if (code == QLatin1String("ERR_TIMEOUT"))
            return FColorTimeout;
        if (code.isEmpty())
            return QColor(0x80, 0x80, 0x80);
        if (code.startsWith(QLatin1Char('E')))
            return FColorFailure;
        if (code.startsWith(QLatin1Char('W')))
            return FColorWarning;
        return QColor(Qt::white);
    }
    // Odd rows light cream ($C3ECFB in blue-green-red order), even rows white.
    return row % 2 == 1 ? QColor(251, 236, 195) : QColor(Qt::white);
}

QVariant TFailureTableModel::data(const QModelIndex &index, int role) const
{
    const TFailure *f = FList ? FList->GetFailure(index.row()) : nullptr;
    // A row with no record behind it shows blank in each role, so the view may ask while list and
    // row count differ.
    if (!f)
        return QVariant();
    if (role == Qt::BackgroundRole)
        return CellColor(index.row(), index.column());
    // The text colour is worked out from the same cell colour as the background, since the failure
    // colours come from the settings and may be dark or light.
    if (role == Qt::ForegroundRole)
        return ColorText::ContrastTextColor(CellColor(index.row(), index.column()));
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case colDate: return f->Date;
    case colTime: return f->Time;
    case colInterface: return f->FanInterface;
    // A fan without a logical address is shown by its physical one.
    case colFan: return f->LogicalFanAddress.isEmpty() ? f->PhysFanAddress : f->LogicalFanAddress;
    case colFailure: return f->FailureCodeText;
    case colReceipted: return f->AcknowledgedUser;
    }
    return QVariant();
}

QVariant TFailureTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case colDate: return Tf_FehlerListe::tr("Date");
    case colTime: return Tf_FehlerListe::tr("Time");
    case colInterface: return Tf_FehlerListe::tr("Interface");
    case colFan: return Tf_FehlerListe::tr("Fan");
    case colFailure: return Tf_FehlerListe::tr("Failure");
    case colReceipted: return Tf_FehlerListe::tr("Acknowledged");
    }
    return QVariant();
}

// ---------------------------------------------------------------------------

std::function<QString(QWidget *)> &Tf_FehlerListe::SaveDialogHook()
{
    // Created at the first call and handed back by reference, so a caller can assign a function to
    // it. Once set, it replaces the file dialogs of Export and ChoosePrintTarget; an empty name
    // from it counts as cancelled.
    static std::function<QString(QWidget *)> hook;
    return hook;
}

std::function<int(QWidget *)> &Tf_FehlerListe::PrinterSetupHook()
{
    // Stands in for the print dialog when set. It returns the index of a printer in the current
    // list, and a negative number means cancelled. With no printer installed it is not asked,
    // because that case is handled earlier.
    static std::function<int(QWidget *)> hook;
    return hook;
}

Tf_FehlerListe::Tf_FehlerListe(QWidget *owner, TData *data)
    : QMainWindow(owner, Qt::Window)
    , FData(data)
{
    setObjectName(QStringLiteral("f_FehlerListe"));
    setWindowTitle(tr("Failure list (recorded while Ventiq was running)"));
    setMinimumSize(450, 250);
    resize(900, 500);

    // The order matters: menus and connections need the actions, the table's handlers and the
    // status panels need their widgets, and openList uses the status bar and LoadTimer, so it
    // comes last.
    QActionGroup *autoGroup = createActions();
    buildMenusAndToolBar(autoGroup);
    buildTable();
    buildStatusBar();
    connectTimersAndActions();
    openList();
}

QActionGroup *Tf_FehlerListe::createActions()
{
    mi_Export = newAction(this, "mi_Export", tr("&Export"), QKeySequence(Qt::CTRL | Qt::Key_S));
    mi_Print = newAction(this, "mi_Print", tr("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P));
    mi_PrintPreview = newAction(this, "mi_PrintPreview", tr("Print pre&view"));
    mi_Mail = newAction(this, "mi_Mail", tr("E-&Mail"));
    mi_FailureReactions = newAction(this, "mi_FailureReactions", tr("&Failure reactions"));
    mi_SelectAll = newAction(this, "mi_SelectAll", tr("&Select all"), QKeySequence(Qt::CTRL | Qt::Key_A));
    mi_Acknowledge = newAction(this, "mi_Acknowledge", tr("&Acknowledge"));
    mi_DeleteExpired = newAction(this, "mi_DeleteExpired", tr("Delete expired failures"));
    mi_DeleteSelected = newAction(this, "mi_DeleteSelected", tr("Delete selected failures"));
    mi_Refresh = newAction(this, "mi_Refresh", tr("&Refresh"), QKeySequence(Qt::Key_F5));
    mi_Filter = newAction(this, "mi_Filter", tr("&Filter"));
    mi_AutoOff = newAction(this, "mi_AutoOff", tr("&Off"));
    mi_Auto1 = newAction(this, "mi_Auto1", tr("&1 Minute"));
    mi_Auto5 = newAction(this, "mi_Auto5", tr("&5 Minutes"));
    mi_Auto60 = newAction(this, "mi_Auto60", tr("1 &Hour"));
    mi_Help = newAction(this, "mi_Help", tr("&Help"), QKeySequence(Qt::Key_F1));
    auto *autoGroup = new QActionGroup(this);
    // Each action carries its interval in minutes, with 0 for off. The action group is exclusive
    // by default, so choosing one unchecks the others.
    const QList<QPair<QAction *, int>> autos = {{mi_AutoOff, 0}, {mi_Auto1, 1}, {mi_Auto5, 5}, {mi_Auto60, 60}};
    for (const auto &a : autos) {
        a.first->setCheckable(true);
        a.first->setData(a.second);
        autoGroup->addAction(a.first);
        connect(a.first, &QAction::triggered, this, [this, m = a.second] { SetAutoRefresh(m); });
    }
    // setChecked does not emit triggered, so SetAutoRefresh is not run here. It must not be, as
    // AutoRefreshTimer is created later, in connectTimersAndActions.
    mi_AutoOff->setChecked(true);
    return autoGroup;
}

void Tf_FehlerListe::buildMenusAndToolBar(QActionGroup *autoGroup)
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addActions({mi_Export, mi_Print, mi_PrintPreview, mi_Mail, mi_FailureReactions});
    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    edit->addActions({mi_SelectAll, mi_Acknowledge, mi_DeleteExpired, mi_DeleteSelected});
    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->addActions({mi_Refresh, mi_Filter});
    QMenu *autoMenu = view->addMenu(tr("&Auto refresh"));
    autoMenu->addActions(autoGroup->actions());
    menuBar()->addMenu(tr("&Help"))->addAction(mi_Help);
    QToolBar *bar = addToolBar(QStringLiteral("tools"));
    bar->addActions({mi_Filter, mi_Refresh});
    bar->addSeparator();
    bar->addActions({mi_Export, mi_Print, mi_PrintPreview, mi_Mail});
    bar->addSeparator();
    bar->addActions({mi_DeleteSelected, mi_Acknowledge});
    bar->addSeparator();
    bar->addAction(mi_Help);
}

void Tf_FehlerListe::buildTable()
{
    FModel = new TFailureTableModel(this);
    vst_Failures = new QTableView(this);
    vst_Failures->setObjectName(QStringLiteral("vst_Failures"));
    vst_Failures->setModel(FModel);
    vst_Failures->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst_Failures->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst_Failures->setShowGrid(true);
    vst_Failures->verticalHeader()->hide();
    vst_Failures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst_Failures->horizontalHeader()->setStretchLastSection(true);
    vst_Failures->horizontalHeader()->setSectionsClickable(true);
    vst_Failures->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 marks no column: until a header is clicked the rows stand in the order in which
    // the list was loaded.
    vst_Failures->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // One line per failure; date and time at least as wide as their texts in
    // the formats shown (widest digits), which the fixed widths were not for
    // every locale ("12/19/2..." and times wrapped in two lines).
    vst_Failures->setWordWrap(false);
    vst_Failures->setTextElideMode(Qt::ElideRight);
    // First widths in the order of the model's columns. Date and time are lower limits that the
    // two lines below may raise; fitTextColumns later widens the interface, fan and failure
    // columns.
    int widths[] = {72, 63, 125, 100, 299, 171};
    const QFontMetrics fm(vst_Failures->font());
    const int padding = 2 * vst_Failures->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vst_Failures) + 12;
    widths[TFailureTableModel::colDate] = std::max(widths[TFailureTableModel::colDate], fm.horizontalAdvance(DateTexts::DateToText(QDate(2028, 12, 28))) + padding);
    widths[TFailureTableModel::colTime] = std::max(widths[TFailureTableModel::colTime], fm.horizontalAdvance(DateTexts::TimeToText(QTime(20, 58, 58))) + padding);
    for (int i = 0; i < 6; ++i)
        vst_Failures->setColumnWidth(i, widths[i]);
    // The view does not take ownership of a delegate, so the view is made its parent and frees it.
    vst_Failures->setItemDelegateForColumn(TFailureTableModel::colFan, new TMiddleElide(vst_Failures));
    setCentralWidget(vst_Failures);
    // Escape closes the list like the other windows of the program.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(vst_Failures->horizontalHeader(), &QHeaderView::sectionClicked, this, &Tf_FehlerListe::SortByColumn);
    // Moving to another cell ends the "everything is selected" state set by SelectAllRows;
    // otherwise a later action would still hit the whole list. The list does not exist until
    // openList, hence the check.
    connect(vst_Failures->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (FFailureList)
            FFailureList->SelectAll = false;
    });
}

void Tf_FehlerListe::buildStatusBar()
{
    // Three panels of our own, the progress bar over the third.
    auto panel = [this](int width) {
        auto *w = new QWidget(this);
        w->setFixedWidth(width);
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
        w->setPalette(p);
        auto *l = new QGridLayout(w);
        l->setContentsMargins(3, 0, 3, 0);
        statusBar()->addWidget(w);
        return w;
    };
    // A panel's square of colour with its text beside it; hands back the text.
    auto iconAndText = [](QWidget *panel, QLabel *icon, const QColor &color) {
        icon->setPixmap(square(color));
        auto *text = new QLabel(panel);
        auto *row = new QHBoxLayout;
        row->addWidget(icon);
        row->addWidget(text, 1);
        // The cast relies on the panel helper above, which gives each panel a QGridLayout.
        static_cast<QGridLayout *>(panel->layout())->addLayout(row, 0, 0);
        return text;
    };
    QWidget *p1 = panel(250), *p2 = panel(150), *p3 = panel(200);
    i_AutoRefresh = new QLabel(p1);
    i_AutoRefresh->setObjectName(QStringLiteral("i_AutoRefresh"));
    i_AutoRefresh->setToolTip(tr("&Auto refresh"));
    sb_Panel1 = iconAndText(p1, i_AutoRefresh, QColor(0, 120, 215));
    i_Filter = new QLabel(p2);
    sb_Panel2 = iconAndText(p2, i_Filter, QColor(230, 160, 0));
    sb_Panel3 = new QLabel(p3);
    // Shares the grid cell with sb_Panel3. Being created later it lies on top, so hiding the bar
    // after a load uncovers the entry count beneath it.
    g_LoadProgress = new QProgressBar(p3);
    g_LoadProgress->setObjectName(QStringLiteral("g_LoadProgress"));
    g_LoadProgress->setRange(0, 100);
    g_LoadProgress->setTextVisible(false);
    g_LoadProgress->setMaximumHeight(15);
    static_cast<QGridLayout *>(p3->layout())->addWidget(sb_Panel3, 0, 0);
    static_cast<QGridLayout *>(p3->layout())->addWidget(g_LoadProgress, 0, 0);
    for (QLabel *l : {sb_Panel1, sb_Panel2, sb_Panel3}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        l->setPalette(p);
    }
    sb_NewRows = new QLabel(this);
    sb_NewRows->setObjectName(QStringLiteral("sb_NewRows"));
    QFont bold = sb_NewRows->font();
    bold.setBold(true);
    sb_NewRows->setFont(bold);
    // Takes the room left beside the fixed panels. It stays hidden until CheckForNewRows finds
    // something to report.
    statusBar()->addWidget(sb_NewRows, 1);
    sb_NewRows->hide();
    placeProgressBar();
}

void Tf_FehlerListe::CheckForNewRows()
{
    // A load that is already due hides this label when it finishes, so there is nothing to count
    // before it has run.
    if (!FFailureList || LoadTimer->isActive())
        return;
    // A recovery is counted as what it is, apart from the failures.
    const int n = FFailureList->NewFailureCount();
    // The recoveries are part of n. With n = 5 and 2 recoveries the text reads "3 new failures, 2
    // new recoveries - Refresh (F5)". The two numbers come from separate calls, and the min keeps
    // the difference from going below zero.
    const int recoveries = n > 0 ? std::min(FFailureList->NewRecoveryCount(), n) : 0;
    QStringList parts;
    // The singular and the plural are texts of their own, so that each
    // language says "1" in its singular.
    if (const int failures = n - recoveries; failures > 0)
        parts << (failures == 1 ? tr("1 new failure") : tr("%1 new failures").arg(failures));
    if (recoveries > 0)
        parts << (recoveries == 1 ? tr("1 new recovery") : tr("%1 new recoveries").arg(recoveries));
    sb_NewRows->setText(n > 0 ? tr("%1 - Refresh (F5)").arg(parts.join(QStringLiteral(", "))) : QString());
    sb_NewRows->setVisible(n > 0);
}

void Tf_FehlerListe::connectTimersAndActions()
{
    LoadTimer = new QTimer(this);
    // Starting a running timer begins its wait anew, so several reload requests within 20 ms end
    // in a single load. The wait also lets the caller return to the event loop before the long
    // read begins.
    LoadTimer->setInterval(20);
    LoadTimer->setSingleShot(true);
    connect(LoadTimer, &QTimer::timeout, this, &Tf_FehlerListe::LoadNow);
    // Has no interval yet and stays stopped until SetAutoRefresh starts it.
    AutoRefreshTimer = new QTimer(this);
    connect(AutoRefreshTimer, &QTimer::timeout, this, &Tf_FehlerListe::StartReload);

    connect(mi_Refresh, &QAction::triggered, this, &Tf_FehlerListe::StartReload);
    connect(mi_Filter, &QAction::triggered, this, &Tf_FehlerListe::ShowFilter);
    connect(mi_Export, &QAction::triggered, this, &Tf_FehlerListe::Export);
    connect(mi_Print, &QAction::triggered, this, [this] { PrintList(false); });
    connect(mi_PrintPreview, &QAction::triggered, this, [this] { PrintList(true); });
    // The list is read when it opens and on Refresh (by hand or by the auto
    // refresh); in between the status bar counts what was logged since.
    NewRowsTimer = new QTimer(this);
    NewRowsTimer->setObjectName(QStringLiteral("NewRowsTimer"));
    // Not started here but at the end of each LoadNow, so the first count comes ten seconds after
    // the rows were read.
    NewRowsTimer->setInterval(10000);
    connect(NewRowsTimer, &QTimer::timeout, this, &Tf_FehlerListe::CheckForNewRows);
    connect(mi_Mail, &QAction::triggered, this, &Tf_FehlerListe::MailList);
    connect(mi_SelectAll, &QAction::triggered, this, &Tf_FehlerListe::SelectAllRows);
    connect(mi_Acknowledge, &QAction::triggered, this, &Tf_FehlerListe::Acknowledge);
    connect(mi_DeleteSelected, &QAction::triggered, this, &Tf_FehlerListe::DeleteSelected);
    connect(mi_DeleteExpired, &QAction::triggered, this, &Tf_FehlerListe::DeleteExpired);
    connect(mi_FailureReactions, &QAction::triggered, this, [this] { ShowFailureReactions(this, FData, true); });
    connect(mi_Help, &QAction::triggered, this, [this] { ShowHelpContext(271, FData->AppDir()); });
}

void Tf_FehlerListe::openList()
{
    // Rights, an unfiltered start, the list, colours, first load.
    const TAuthorization &a = FData->Authorization;
    // Missing rights are applied to the shared actions and so reach both menu and tool bar:
    // acknowledging and deleting expired entries are greyed out, deleting selected ones
    // disappears.
    if (!a.HasWritePermission(4016))
        mi_Acknowledge->setEnabled(false);
    if (!a.HasWritePermission(4015))
        mi_DeleteSelected->setVisible(false);
    if (!a.HasWritePermission(3005))
        mi_DeleteExpired->setEnabled(false);
    // The failure filter is process-wide and may still hold values from an earlier window, so it
    // is reset before the panels are updated and the first load is started.
    ResetFailureFilter();
    // The word lookup keeps the FData pointer and the interface list is passed as a plain pointer,
    // so the TData object has to outlive this window.
    FFailureList = std::make_unique<TFailureList>(
        FData->Com(), [d = FData](const QString &word) { return d->GetFCLErrorData(word); }, FData->InterfaceList.get(), FData->Tree());
    // The model borrows the list and does not own it. It still has zero rows until LoadNow sets
    // the count.
    FModel->SetList(FFailureList.get());
    // Without display properties the model keeps the colours it was created with.
    if (const TGraphicsData *g = FData->DisplayProperties()) {
        const TGraphicsDataColors &c = g->Colors();
        FModel->FColorOK = colorOf(c.FanColorOK, Qt::green);
        FModel->FColorWarning = colorOf(c.FanColorWarning, Qt::yellow);
        FModel->FColorFailure = colorOf(c.FanColorFailure, Qt::red);
        FModel->FColorTimeout = colorOf(c.FanColorNoCom, Qt::gray);
    }
    g_LoadProgress->setValue(100);
    g_LoadProgress->hide();
    FIsAutoRefresh = false;
    UpdateStatusPanels();
    // The first read is queued rather than done in the constructor, so the window can be placed
    // and shown before it starts.
    LoadTimer->start();
}

Tf_FehlerListe::~Tf_FehlerListe()
{
    // A newer list may have been opened since this one was closed; its pointer must be left alone.
    if (f_FehlerListe == this)
        f_FehlerListe = nullptr;
}

void Tf_FehlerListe::placeProgressBar()
{
    // Inside the third panel's cell; it follows the panel's size.
}

void Tf_FehlerListe::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    placeProgressBar();
}

void Tf_FehlerListe::setProgress(int p)
{
    g_LoadProgress->setValue(p);
}

void Tf_FehlerListe::UpdateStatusPanels()
{
    i_AutoRefresh->setVisible(FIsAutoRefresh);
    // Read afresh at each call, because the filter dialog changes the process-wide filter outside
    // this class.
    const bool filter = FailureFilter.FilterActive;
    i_Filter->setVisible(filter);
    sb_Panel2->setText(filter ? tr("Filter active") : QString());
}

void Tf_FehlerListe::StartReload()
{
    LoadTimer->start();
    UpdateStatusPanels();
}

// The fan, interface and failure columns grow to their widest text (fan
// names with their bus address, the texts of a lost line), never below their
// first widths.
void Tf_FehlerListe::fitTextColumns()
{
    // The cast to the base class is needed because QTableView declares sizeHintForColumn protected
    // while QAbstractItemView has it public; the virtual call still reaches the table's version.
    for (int column : {int(TFailureTableModel::colFan), int(TFailureTableModel::colInterface), int(TFailureTableModel::colFailure)}) {
        const int wanted = std::max(static_cast<QAbstractItemView *>(vst_Failures)->sizeHintForColumn(column),
                                    vst_Failures->horizontalHeader()->sectionSizeHint(column));
        // Starting from the failure column's 299, a wanted width of 250 changes nothing, 350 gives
        // 350, and 900 is cut to 640. The interface column is cut at 400.
        if (wanted > vst_Failures->columnWidth(column))
            vst_Failures->setColumnWidth(column, std::min(wanted, column == TFailureTableModel::colInterface ? 400 : 640));
    }
    // FLoads is counted up at the end of LoadNow, so it is zero during the first load. Later loads
    // leave the window at the size the user gave it.
    if (FLoads == 0)
        fitWindowToColumns();
}

// At the first load the window widens (within its screen) until every
// column shows, the acknowledger's too; where the screen is narrower, the
// failure column gives way to its widest text and the fan column to a width
// that still names the fan (its text shortened in its middle, its bus
// address kept).
void Tf_FehlerListe::fitWindowToColumns()
{
    QHeaderView *header = vst_Failures->horizontalHeader();
    auto *view = static_cast<QAbstractItemView *>(vst_Failures);
    const int last = TFailureTableModel::colReceipted;
    // The acknowledger as wide as its heading or its widest name; the last
    // column stretches over what is left.
    vst_Failures->setColumnWidth(last, std::max(header->sectionSizeHint(last), view->sizeHintForColumn(last)));
    int columns = 0;
    for (int i = 0; i <= last; ++i)
        columns += vst_Failures->columnWidth(i);
    // Frame, margins and a vertical scroll bar that a longer list shows.
    const int chrome = width() - vst_Failures->viewport()->width() +
                       (vst_Failures->verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    // If no screen is known, the width is not limited and the window takes what the columns need.
    const QScreen *on = screen();
    const int frame = frameGeometry().width() - width();
    const int most = on ? on->availableGeometry().width() - frame : columns + chrome;
    // The window is only widened here, never narrowed, and the screen limit does not push it below
    // its minimum width.
    if (columns + chrome > width())
        resize(std::min(columns + chrome, std::max(most, minimumWidth())), height());
    // Give way in turn: the failure column to its widest text, then the fan
    // column (shortened in its middle) to a width that still names the fan;
    // what is still too wide scrolls.
    int over = columns + chrome - width();
    const int failure = TFailureTableModel::colFailure, fanColumn = TFailureTableModel::colFan;
    // (with the room a cell's text keeps from its borders, as the date and
    // time columns have it).
    const int padding = 2 * vst_Failures->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vst_Failures) + 12;
    const QFontMetrics fm(vst_Failures->font());
    int failureText = 0;
    // Measuring stops after 2000 rows to bound the time on long lists; a longer text further down
    // may then be shortened in its cell.
    for (int row = 0; row < FModel->rowCount() && row < 2000; ++row)
        failureText = std::max(failureText, fm.horizontalAdvance(FModel->index(row, failure).data().toString()));
    const std::pair<int, int> steps[] = {{failure, std::max(header->sectionSizeHint(failure), failureText + padding)},
                                         {fanColumn, std::max(header->sectionSizeHint(fanColumn), fm.horizontalAdvance(QString(24, QLatin1Char('x'))))}};
    // Example with 130 pixels too many: a failure column of 640 with a floor of 560 gives 80, and
    // 50 remain; a fan column of 300 with a floor of 200 gives those 50 and the loop ends with
    // nothing over.
    for (const auto &[column, floor] : steps) {
        if (over <= 0)
            break;
        // Negative when the column is already narrower than its floor; such a column is left as it
        // is.
        const int give = std::min(over, vst_Failures->columnWidth(column) - floor);
        if (give > 0) {
            vst_Failures->setColumnWidth(column, vst_Failures->columnWidth(column) - give);
            over -= give;
        }
    }
    // Widening may have pushed a visible window past the screen's edge, so it is moved back
    // inside. One not shown yet is placed by ShowFailureList.
    if (isVisible())
        move(WholeOnScreen(on, QRect(pos(), frameGeometry().size())));
}

void Tf_FehlerListe::LoadNow()
{
    // Cancels a load still waiting, since this one does its work.
    LoadTimer->stop();
    sb_Panel1->setText(tr("As of:") + QLatin1Char(' ') + DateTexts::DateToText(QDate::currentDate()) + QLatin1Char(' ') +
                       DateTexts::TimeToText(QTime::currentTime()));
    g_LoadProgress->setValue(0);
    g_LoadProgress->show();
    sb_Panel3->setText(tr("Loading..."));
    // Lets the progress bar and "Loading..." be painted before the read blocks the window. User
    // input is held back so that no click can start another action on the list in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FFailureList->LoadSelectedFailures([this](int p) { setProgress(p); });
    // The list comes newest first; a chosen sort column keeps its order.
    if (FSortColumn >= 0)
        SortByColumn(-1);
    // Comes after reading and sorting, so the view fetches the final rows, and before the column
    // fitting, which measures the model's cells.
    FModel->SetRowCount(FFailureList->Count());
    fitTextColumns();
    g_LoadProgress->hide();
    sb_Panel3->setText(tr("%n entries", nullptr, FFailureList->Count()));
    // The rows just read include what the label announced, and restarting the timer begins a full
    // new interval.
    sb_NewRows->hide();
    NewRowsTimer->start();
    QApplication::restoreOverrideCursor();
    UpdateStatusPanels();
    ++FLoads;
    // Sent last, when rows, widths, panels and load count are all up to date for the receiver.
    Q_EMIT Loaded();
}

void Tf_FehlerListe::SortByColumn(int column)
{
    // column -1: sort again by the current column and order.
    if (column >= 0) {
        // A first click on a column sorts ascending, a second on the same one descending, and a
        // click on another column starts ascending again.
        if (column == FSortColumn)
            FSortOrder = FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        else
            FSortOrder = Qt::AscendingOrder;
        FSortColumn = column;
    }
    // One field per table column, in the order of the model's columns. A new column needs its
    // entry here and a matching limit in the check below.
    static const TFailureCompareField fields[] = {fcfDate, fcfTime, fcfInterface, fcfFanAddress, fcfText, fcfAcknowledger};
    if (FSortColumn < 0 || FSortColumn >= 6)
        return;
    FFailureList->Sort(fields[FSortColumn], FSortOrder == Qt::AscendingOrder);
    vst_Failures->horizontalHeader()->setSortIndicator(FSortColumn, FSortOrder);
    // The selection holds row numbers, and after sorting those rows show other failures. Kept, it
    // would let a delete or acknowledge hit entries the user did not pick.
    vst_Failures->clearSelection();
    FModel->Refresh();
}

void Tf_FehlerListe::ApplyToSelection(bool clearFirst, const TRangeHandler &handler)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    g_LoadProgress->setValue(0);
    g_LoadProgress->show();
    // With everything selected the handler is called once with all = true; the -1 row numbers are
    // placeholders and no range is built from the view.
    if (FFailureList->SelectAll) {
        handler(-1, -1, true);
        g_LoadProgress->hide();
        FModel->Refresh();
        QApplication::restoreOverrideCursor();
        return;
    }
    // Neighbouring selected rows are joined into ranges with both ends included: rows 2, 3, 4 and
    // 7 become (2, 4) and (7, 7).
    QList<QPair<int, int>> runs;
    QItemSelectionModel *sel = vst_Failures->selectionModel();
    const int rows = FModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!sel->isRowSelected(row, QModelIndex()))
            continue;
        int end = row;
        while (end + 1 < rows && sel->isRowSelected(end + 1, QModelIndex()))
            ++end;
        runs << qMakePair(row, end);
        // The loop's own increment then goes on behind the range just stored.
        row = end;
    }
    // Must follow the collecting above, because the reset drops the selection. Emptying the table
    // first keeps the view from asking for rows while a handler removes them.
    if (clearFirst)
        FModel->SetRowCount(0);
    for (int i = 0; i < runs.size(); ++i) {
        handler(runs[i].first, runs[i].second, false);
        // Progress by ranges done: with two of them the bar goes to 50, then 100. The i + 1 counts
        // the range just finished.
        g_LoadProgress->setValue(int(std::lround(double(i + 1) / runs.size() * 100.0)));
    }
    g_LoadProgress->setValue(100);
    g_LoadProgress->hide();
    QApplication::restoreOverrideCursor();
}

void Tf_FehlerListe::AcknowledgeRange(int startRow, int endRow, bool all)
{
    // Gives "2-4 - False" for a range, and "-1--1 - True" when the whole list is meant.
    const QString range = QStringLiteral("%1-%2 - %3").arg(startRow).arg(endRow).arg(all ? QStringLiteral("True") : QStringLiteral("False"));
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Start Quittierung: ") + range);
    FFailureList->AcknowledgeWithCurrentUser(startRow, endRow, [this](int p) { setProgress(p); }, FData->FActiveUserName, all);
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende Quittierung"));
}

void Tf_FehlerListe::DeleteRange(int startRow, int endRow, bool all)
{
    const QString range = QStringLiteral("%1-%2 - %3").arg(startRow).arg(endRow).arg(all ? QStringLiteral("True") : QStringLiteral("False"));
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Start Löschen: ") + range);
    FFailureList->Delete(startRow, endRow, [this](int p) { setProgress(p); }, all);
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende Löschen"));
}

void Tf_FehlerListe::SelectAllRows()
{
    vst_Failures->selectAll();
    // Set after selectAll, so that a change of the current cell during that call cannot clear the
    // flag again. The flag is what makes ApplyToSelection pass all = true.
    FFailureList->SelectAll = true;
}

void Tf_FehlerListe::applyToSelectionLogged(bool clearFirst, const TRangeHandler &handler, const QString &failure)
{
    try {
        ApplyToSelection(clearFirst, handler);
    } catch (const std::exception &e) {
        // An exception leaves ApplyToSelection before it takes back its wait cursor. Override
        // cursors are stacked, so exactly one has to be removed here.
        QApplication::restoreOverrideCursor();
        g_LoadProgress->hide();
        Log()->SendException(kSource, failure, e);
    }
}

void Tf_FehlerListe::Acknowledge()
{
    applyToSelectionLogged(false, [this](int s, int e, bool a) { AcknowledgeRange(s, e, a); }, QStringLiteral("Fehler beim Quittieren"));
    // Acknowledging leaves the rows in place, so a redraw is enough to show the user's name.
    FModel->Refresh();
}

void Tf_FehlerListe::DeleteSelected()
{
    applyToSelectionLogged(true, [this](int s, int e, bool a) { DeleteRange(s, e, a); }, QStringLiteral("Fehler beim Löschen"));
    // The selected entries are dealt with; left set, the flag would make the next action apply to
    // the whole reloaded list.
    FFailureList->SelectAll = false;
    // Shows the rows that remain while the list is read again. The count is set once more
    // afterwards, since the new read may bring a different number.
    FModel->SetRowCount(FFailureList->Count());
    FFailureList->LoadSelectedFailures([this](int p) { setProgress(p); });
    if (FSortColumn >= 0)
        SortByColumn(-1);
    FModel->SetRowCount(FFailureList->Count());
    sb_Panel3->setText(tr("%n entries", nullptr, FModel->rowCount()));
}

void Tf_FehlerListe::DeleteExpired()
{
    try {
        OleCheck(FData->Com()->CleanUpFailureLog(), "CleanUpFailureLog");
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("CleanUpFailureLog"), e);
    }
    // Reached after a failed clean-up too: the error is logged and the list still shows what the
    // log now holds.
    StartReload();
}

void Tf_FehlerListe::ShowFilter()
{
    // An open dialog is brought to the front with its entries as they stand, instead of opening a
    // second one.
    if (FFilter) {
        FFilter->raise();
        FFilter->activateWindow();
        return;
    }
    FFilter = new TFilter(this, FData);
    FFilter->setAttribute(Qt::WA_DeleteOnClose);
    // At the list's left edge, in the middle of its height, and whole on
    // its screen (a dialog not shown yet stands at the screen's top edge).
    FFilter->adjustSize();
    const QRect frame = frameGeometry();
    // Centres the dialog on the list's height: a frame from 100 to 699 has its centre at 399, so a
    // dialog 400 high starts at 199. The height is the one adjustSize has just set.
    const QPoint at(frame.left(), frame.center().y() - FFilter->height() / 2);
    FFilter->move(WholeOnScreen(screen(), QRect(at, FFilter->size())));
    // StartReload merely arms the timer, so the dialog can finish its OK handling before the list
    // is read.
    FFilter->Callback = [this](QObject *) { StartReload(); };
    FFilter->show();
}

void Tf_FehlerListe::Export()
{
    QString name;
    if (auto &hook = SaveDialogHook())
        name = hook(this);
    else
        name = QFileDialog::getSaveFileName(this, tr("Export failure list"), TData::DialogStart(QStringLiteral("failurelist")),
                                            tr("Comma separated (*.csv)") + QStringLiteral(";;") + tr("Any file (*)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    if (name.isEmpty())
        return;
    TData::RememberDialogFolder(QStringLiteral("failurelist"), name);
    // "failures" becomes "failures.csv", while a name with any dot, such as "failures.txt", stays.
    // This must come before the overwrite question, which has to test the final name; the file
    // dialog's own question is switched off for that reason.
    if (!QFileInfo(name).fileName().contains(QLatin1Char('.')))
        name += QStringLiteral(".csv");
    if (QFileInfo::exists(name) &&
        !MessageBoxes::AskYes(tr("File \"%1\" is already present.\r\nOverwrite file?").arg(name), MessageBoxes::Kind::Question, false))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        FFailureList->ExportToCSVFile(name);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Export der Fehlerliste: ") + message);
        // The wait cursor goes before the message box, which needs an ordinary pointer.
        QApplication::restoreOverrideCursor();
        MessageBoxes::Error(tr("Failure during export of failure list:\r\n%1").arg(message));
        return;
    }
    QApplication::restoreOverrideCursor();
}

// Asks where a print should go. On true, one of the results is set: preview, pdfFile or a printer
// index. On false the user cancelled or there is no usable target. The caller passes in an empty
// file name and index -1, which the last line relies on.
bool Tf_FehlerListe::ChoosePrintTarget(QWidget *parent, bool offerPreview, bool *preview, QString *pdfFile, int *index)
{
    // A queue set up while the program runs is offered and printed on.
    const QStringList printers = Printer().CurrentPrinters();
    auto askFile = [&] {
        if (auto &hook = SaveDialogHook())
            *pdfFile = hook(parent);
        else
            *pdfFile = QFileDialog::getSaveFileName(parent, tr("Save failure report"), QString(), tr("PDF file (*.pdf)"));
        if (pdfFile->isEmpty())
            return false;
        // A name typed without a suffix gets ".pdf", so "report" becomes "report.pdf".
        if (QFileInfo(*pdfFile).suffix().isEmpty())
            *pdfFile += QStringLiteral(".pdf");
        return true;
    };
    if (printers.isEmpty()) {
        // Without an installed printer the report can still be looked at and
        // kept: in the preview or as a PDF file.
        QList<QPair<QMessageBox::StandardButton, QString>> texts{{QMessageBox::Save, tr("Save as PDF...")}};
        QMessageBox::StandardButtons buttons = QMessageBox::Save | QMessageBox::Cancel;
        // Printing out of an open preview passes false here, as offering another preview would
        // make no sense.
        if (offerPreview) {
            texts.prepend({QMessageBox::Open, tr("Preview")});
            buttons |= QMessageBox::Open;
        }
        const QMessageBox::StandardButton choice = MessageBoxes::Show(
            MessageBoxes::Kind::Question,
            tr("No printer found!") + QStringLiteral("\r\n")
                + (offerPreview ? tr("Show the failure report in a preview or save it as a PDF file?") : tr("Save the failure report as a PDF file?")),
            buttons, QMessageBox::Cancel, QString(), texts);
        if (choice == QMessageBox::Open) {
            *preview = true;
            return true;
        }
        // Cancel in the question and cancel in the file dialog both end as false.
        return choice == QMessageBox::Save && askFile();
    }
    if (auto &hook = PrinterSetupHook()) {
        *index = hook(parent);
        return *index >= 0;
    }
    // The dialog starts with the printer the program uses at present, if there is one.
    QPrinter printer;
    if (Printer().PrinterIndex() >= 0)
        printer.setPrinterName(printers.value(Printer().PrinterIndex()));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog's "print to file" is a PDF file, not a printer.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        *pdfFile = printer.outputFileName();
    else
        *index = int(printers.indexOf(printer.printerName()));
    // A printer that is not in the list gives index -1; without a PDF file that counts as no
    // target.
    return *index >= 0 || !pdfFile->isEmpty();
}

void Tf_FehlerListe::PrintFromPreview(QWidget *preview, const std::function<void()> &print)
{
    // Needed just to satisfy the call: with offerPreview false it is not set.
    bool unused = false;
    QString pdfFile;
    int index = -1;
    if (!ChoosePrintTarget(preview, false, &unused, &pdfFile, &index))
        return;
    // The preview's pages were laid out on a file's page that is not kept:
    // this print goes where it was sent.
    Printer().ClearOutputFiles();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (!pdfFile.isEmpty())
            Printer().AddOutputFile(pdfFile);
        else
            Printer().SetPrinterIndex(index);
        print();
    } catch (const std::exception &e) {
        Printer().ClearOutputFiles();
        QApplication::restoreOverrideCursor();
        Log()->SendException(kSource, QStringLiteral("Fehler beim Drucken der Fehlerliste aus der Vorschau"), e);
        MessageBoxes::Error(tr("Failure while printing:\r\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // An output file stays registered with the shared printer object until it is cleared. Both the
    // normal and the error path do so, or the next print would go to this file as well.
    Printer().ClearOutputFiles();
    QApplication::restoreOverrideCursor();
    if (!pdfFile.isEmpty())
        MessageBoxes::Information(tr("The failure report has been saved as %1.").arg(QDir::toNativeSeparators(pdfFile)));
}

void Tf_FehlerListe::PrintList(bool previewOnly)
{
    QString pdfFile;
    // ChoosePrintTarget may also turn this on when no printer is installed, so the code below
    // tests preview and not previewOnly.
    bool preview = previewOnly;
    int index = -1;
    // The preview prints nothing; its own Print button goes on from there.
    if (!previewOnly && !ChoosePrintTarget(this, true, &preview, &pdfFile, &index))
        return;
    // A preview without a printer takes its page measures from a PDF page;
    // the file is not kept.
    QTemporaryDir previewDir;
    // The temporary directory is removed with its contents when this method returns, so the path
    // is valid during this call and no longer.
    if (preview)
        pdfFile = previewDir.filePath(QStringLiteral("preview.pdf"));
    // The preview is a window to work in: no hourglass over it.
    if (!preview)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // While the preview is open its Print asks where to, as the list's does.
    struct PreviewPrint
    {
        bool on;
        // Clears the slot on each way out, including the return after an error. The function
        // stored there holds this window's pointer and must not outlive the call.
        ~PreviewPrint()
        {
            if (on)
                TStdPreviewFrm::PrintSlot() = nullptr;
        }
    } previewPrint{preview};
    if (preview)
        TStdPreviewFrm::PrintSlot() = [this](QWidget *form, const std::function<void()> &print) { PrintFromPreview(form, print); };
    // Also true for a preview, which has just been given its temporary file; a real printer is the
    // one case left for SetPrinterIndex.
    const bool toFile = !pdfFile.isEmpty();
    try {
        if (toFile)
            Printer().AddOutputFile(pdfFile);
        else
            Printer().SetPrinterIndex(index);
        g_LoadProgress->show();
        FFailureList->Print([this](int p) { setProgress(p); }, preview);
        if (preview)
            Printer().ClearOutputFiles(); // the preview printed nothing to its file
    } catch (const std::exception &e) {
        if (toFile)
            Printer().ClearOutputFiles();
        Log()->SendException(kSource, QStringLiteral("Fehler beim Drucken der Fehlerliste"), e);
        g_LoadProgress->hide();
        // The wait cursor was set just for a real print. Restoring it after a preview as well
        // could remove a cursor that other code had set.
        if (!preview)
            QApplication::restoreOverrideCursor();
        MessageBoxes::Error(tr("Failure while printing:\r\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    g_LoadProgress->hide();
    if (!preview)
        QApplication::restoreOverrideCursor();
}

void Tf_FehlerListe::MailList()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    bool ok = false;
    try {
        ok = FFailureList->MailSelectedFailures();
        if (!ok)
            error = tr("Failure while sending e-mail!");
    } catch (const std::exception &e) {
        error = tr("Failure while sending e-mail!") + QStringLiteral("\r\n") + QString::fromUtf8(e.what());
    }
    // Done once for all outcomes, ahead of the message: a false result and an exception both end
    // up as a text in error.
    QApplication::restoreOverrideCursor();
    if (!ok)
        MessageBoxes::Error(error);
}

void Tf_FehlerListe::SetAutoRefresh(int minutes)
{
    if (minutes <= 0) {
        AutoRefreshTimer->stop();
        FIsAutoRefresh = false;
    } else {
        // Minutes to milliseconds: 5 gives 300000 and 60 gives 3600000. Zero or less takes the
        // branch above and switches the refresh off.
        AutoRefreshTimer->setInterval(minutes * 60000);
        AutoRefreshTimer->start();
        FIsAutoRefresh = true;
    }
    UpdateStatusPanels();
}

void Tf_FehlerListe::closeEvent(QCloseEvent *e)
{
    if (FFilter) {
        // The dialog's callback points to this window, so it is closed first. An exception is
        // caught and logged so that the rest of the closing still takes place.
        try {
            FFilter->close();
        } catch (const std::exception &ex) {
            Log()->SendException(kSource, QStringLiteral("Fehler beim Schließen der Fehlerliste"), ex);
        }
    }
    // With WA_DeleteOnClose the object is deleted later, from the event loop. A timer still
    // running could start a load or a count in the closed window before that.
    LoadTimer->stop();
    AutoRefreshTimer->stop();
    NewRowsTimer->stop();
    if (f_FehlerListe == this)
        f_FehlerListe = nullptr;
    if (auto *w = qobject_cast<Tf_Struktur *>(parentWidget())) {
        // Its own entry comes back; the other menus were left as they are
        // (a dialog opened beside the list keeps them off until it closes).
        if (QAction *entry = w->Action(QStringLiteral("mi_FailureList"))) {
            QMenu *file = w->Menu(QStringLiteral("mm_File"));
            // If the File menu itself is disabled the entry stays off with it; if there is no such
            // menu the entry is simply enabled.
            entry->setEnabled(!file || file->menuAction()->isEnabled());
        }
        w->raise();
        w->activateWindow();
    }
    QMainWindow::closeEvent(e);
}

Tf_FehlerListe *ShowFailureList(QWidget *owner, TData *data)
{
    // One list at a time: a second call skips creation and placing and just shows and raises the
    // open window.
    if (!f_FehlerListe) {
        f_FehlerListe = new Tf_FehlerListe(owner, data);
        f_FehlerListe->setAttribute(Qt::WA_DeleteOnClose);
        // A new list opens centred over the main window (inside its screen),
        // not in the screen's corner over the main window's menu.
        if (QWidget *main = owner ? owner->window() : nullptr) {
            QRect r(QPoint(0, 0), f_FehlerListe->size());
            // For a main window at (100, 100) of 1200 x 400 the centre is (699, 299), and a list
            // of 900 x 500 lands at (250, 50). With a menu 24 high the top is then lowered to 100
            // + 24 + 8 = 132.
            r.moveCenter(main->geometry().center());
            // Below the main window's menu, which stays in reach.
            if (auto *mw = qobject_cast<QMainWindow *>(main); mw && mw->menuWidget())
                r.moveTop(std::max(r.top(), main->geometry().top() + mw->menuWidget()->height() + 8));
            // Comes last, so the screen's limits win over the centring and the menu's clearance.
            f_FehlerListe->move(WholeOnScreen(main->screen(), r));
        }
    }
    f_FehlerListe->show();
    f_FehlerListe->raise();
    return f_FehlerListe;
}
