#include "EditFanParams.h"

#include "ColorText.h"
#include "CsvText.h"
#include "ComApi.h"
#include "FCLAnswerHandler.h"
#include "FanStructureWindow.h"
#include "InterfaceList.h"
#include "Logging.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "StringTable.h"
#include "StructureTreeController.h"
#include "StructureTreeNodeData.h"
#include "TolvaData.h"
#include "VentiqMessages.h"
#include "VirtualTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItem>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The fan node a row of the fan list stands for.
TStructureTreeNodeData *fanOfRow(const QListWidgetItem *item)
{
    return reinterpret_cast<TStructureTreeNodeData *>(item->data(Qt::UserRole).value<quintptr>());
}

const QString kSource = QStringLiteral("Ventilatorparameterdialog");
constexpr int wm_setvalidationfocus = 1034;
constexpr int wm_changetab = 1035;
const QString kHelpHint = QT_TRANSLATE_NOOP("Tf_EditFanParams", "Press F1 to get help on the currently selected fan parameter");

QColor windowColour32(TColor32 c)
{
    // A 32-bit colour of the display settings (alpha, blue, green, red from
    // the top byte down): alpha dropped, red and blue swapped.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

void setBase(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
}

QColor buttonFace() { return QApplication::palette().color(QPalette::Button); }
QColor windowColour() { return QApplication::palette().color(QPalette::Base); }
} // namespace

int Tf_EditFanParams::RuleCheckWaitMs = 3000;

// ---------------------------------------------------------------------------
// Pure helpers

bool Tf_EditFanParams::KeyAllowed(QChar format, float min, const QString &text, QChar key, QChar decimalSeparator)
{
    const QChar f = format.toUpper();
    const bool integer = f == QLatin1Char('I') || f == QLatin1Char('L') || f == QLatin1Char('M');
    const bool decimal = f == QLatin1Char('E') || f == QLatin1Char('F');
    if (!integer && !decimal)
        return true;
    const ushort k = key.unicode();
    if (k == 8 || k == 9 || k == 13 || k == 27)
        return true;
    if (key == QLatin1Char('-'))
        return min < 0;
    if (key.isDigit() && k <= '9')
        return true;
    if (decimal && key == decimalSeparator)
        return !text.contains(decimalSeparator);
    return false;
}

QString Tf_EditFanParams::TrackAddress(const QString &name, const QString &value, const QString &newAddress)
{
    if (name == QLatin1String("DEVICE_ADDRESS"))
        return value;
    if (name == QLatin1String("FAN_GROUP"))
        return newAddress.isEmpty() ? value + QLatin1Char('/') : value + newAddress;
    if (name == QLatin1String("FAN_ADDRESS"))
        return newAddress.isEmpty() ? QLatin1Char('/') + value : newAddress + value;
    return newAddress;
}

QStringList Tf_EditFanParams::SensorUnitLines(int interfaceID, const QString &address, const QString &unit, int stackID, bool *known)
{
    const QString padded = unit.leftJustified(12, QLatin1Char(' '), true);
    auto line = [&](int n, const QString &chars) {
        return QStringLiteral("SET(%1:%2, SENSOR_UNIT_WRITE%3, \"%4\");").arg(interfaceID).arg(address).arg(n).arg(chars);
    };
    QStringList lines;
    if (known)
        *known = true;
    if (stackID == 1) {
        for (int i = 1; i <= 10; ++i)
            lines << line(i, padded.mid(10 - i, 1));
    } else if (stackID == 2) {
        for (int n = 1; n <= 6; ++n)
            lines << line(n, padded.mid(2 * n - 2, 2));
    } else if (known) {
        *known = false;
    }
    return lines;
}

QString Tf_EditFanParams::SortKey(int sortID) { return QStringLiteral("%1").arg(sortID, 3, 10, QLatin1Char('0')); }

int Tf_EditFanParams::InsertPosition(const QStringList &keys, const QString &key)
{
    for (int i = 0; i < keys.size(); ++i)
        if (QString::compare(keys.at(i), key, Qt::CaseInsensitive) >= 0)
            return i;
    return int(keys.size());
}

bool Tf_EditFanParams::ValueFitsLine(const QString &value)
{
    for (QChar c : value)
        if (c == QLatin1Char('"') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(';') || c == QLatin1Char(',')
            || c.unicode() < 32)
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// The selected fans

void TEditFanDat::Init(TData *data, QTreeView *vst, QListWidget *fanList, bool replace)
{
    FErrorFanName.clear();
    if (replace)
        fanList->clear();
    int referenceType = -1;
    if (fanList->count() > 0)
        if (auto *first = fanOfRow(fanList->item(0)))
            referenceType = first->FanDeviceTypeID;
    TStructureTreeController *tree = data->Tree();
    if (!tree || !vst || !vst->selectionModel())
        return;
    auto *model = qobject_cast<QStandardItemModel *>(vst->model());
    QList<TStructureTreeNodeData *> collected;
    auto selected = [&](QStandardItem *n) { return vst->selectionModel()->isSelected(n->index()); };
    for (QStandardItem *n = data->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n)) {
        if (!selected(n))
            continue;
        TStructureTreeNodeData *d = tree->GetNodeData(n);
        if (!d)
            continue;
        if (d->FType == stFanNode) {
            collected << d;
            continue;
        }
        QList<TStructureTreeNodeData *> fans;
        tree->GetChildFanData(n, fans);
        if (tree->ContainsFansDirectly(n)) {
            QList<TStructureTreeNodeData *> direct, chosen;
            for (int r = 0; r < n->rowCount(); ++r)
                if (QStandardItem *c = n->child(r))
                    if (TStructureTreeNodeData *cd = tree->GetNodeData(c); cd && cd->FType == stFanNode) {
                        direct << cd;
                        if (selected(c))
                            chosen << cd;
                    }
            collected << (chosen.isEmpty() ? direct : chosen);
        } else {
            collected << fans;
        }
    }
    Q_UNUSED(model);
    for (TStructureTreeNodeData *d : collected) {
        if (referenceType == -1)
            referenceType = d->FanDeviceTypeID;
        if (d->FanDeviceTypeID != referenceType) {
            FErrorFanName = d->Title;
            break;
        }
        auto *item = new QListWidgetItem(d->Title, fanList);
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(d)));
    }
    if (fanList->count() > 0)
        fanList->setCurrentRow(0);
    SortFanList(fanList);
}

void TEditFanDat::SortFanList(QListWidget *fanList)
{
    QList<QPair<QString, quintptr>> items;
    for (int i = 0; i < fanList->count(); ++i) {
        const QPair<QString, quintptr> p(fanList->item(i)->text(), fanList->item(i)->data(Qt::UserRole).value<quintptr>());
        if (!items.contains(p))
            items << p;
    }
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0; });
    fanList->clear();
    for (const auto &p : items) {
        auto *item = new QListWidgetItem(p.first, fanList);
        item->setData(Qt::UserRole, QVariant::fromValue(p.second));
    }
}

// ---------------------------------------------------------------------------
// The dialog

Tf_EditFanParams::Tf_EditFanParams(TData *data, QWidget *owner)
    : QDialog(owner, Qt::Window)
    , FData(data)
{
    setObjectName(QStringLiteral("f_EditFanParams"));
    buildUi();
    FGroupTree = std::make_unique<TGroupTree>(FData->Com(), VST_FanParams, PC_Einstellungen);
    FGroupTree->InitTreeNodes();
    FDeviceTypes = std::make_unique<TDeviceTypesList>(FData->Com(), [this](int id) { return FGroupTree->GetGroupTab(id); });
    TFanQueryList::TStatusColours colours;
    if (TGraphicsData *g = FData->DisplayProperties()) {
        colours.OK = windowColour32(g->Colors().FanColorOK32);
        colours.Failure = windowColour32(g->Colors().FanColorFailure32);
        colours.Warning = windowColour32(g->Colors().FanColorWarning32);
        colours.NoCom = windowColour32(g->Colors().FanColorNoCom32);
    }
    FQueryList = std::make_unique<TFanQueryList>(
        FData->Com(), [this] { DisableQueriesFinished(); }, [this] { AttributesReadFinished(); },
        [this](const QString &u) { OnSensorUnitRead(u); }, colours);
    FQueryList->DialogActive = [this] { return isVisible() && !FIsClosing; };
    FQueryList->ParkingPanel = [this] { return p_invisible; };
    FQueryList->OnDatasetFinished = [this](bool ok) { DatasetOperationFinished(ok); };
    FQueryList->OnDatasetNextRead = [this] {
        if (FDatasetRunning)
            QTimer::singleShot(0, this, [this] {
                if (FDatasetRunning)
                    DoDataSetReadOperation();
            });
    };
    FSetList = std::make_unique<TFanSetList>(FData->Com());
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global()) {
        FQueryList->ListenTo(h);
        FSetList->ListenTo(h);
    }
    FData->ParameterDialog = this;
    qApp->installEventFilter(this);
    // The background loader: one attribute per idle step while the dialog
    // exists and types are missing.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(0);
    connect(FIdleTimer, &QTimer::timeout, this, &Tf_EditFanParams::IdleStep);
    FIdleTimer->start();
}

Tf_EditFanParams::~Tf_EditFanParams()
{
    qApp->removeEventFilter(this);
    FIsClosing = true;
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global()) {
        FQueryList->ListenTo(nullptr);
        FSetList->ListenTo(nullptr);
        h->DeletePendingAdhocQueriesOfOwner(this);
    }
    if (FDeviceTypes)
        FDeviceTypes->DestroyAllControls(lv_error);
    FQueryList.reset();
    FSetList.reset();
    FDeviceTypes.reset();
    FGroupTree.reset();
    restoreCursor();
}

void Tf_EditFanParams::IdleStep()
{
    if (!FDeviceTypes || FDeviceTypes->DevicesLoaded()) {
        FIdleTimer->stop();
        return;
    }
    try {
        FDeviceTypes->LoadNextFCLAttribute();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Laden der Attribute: ") + QString::fromUtf8(ex.what()));
        FIdleTimer->stop();
    }
}

void Tf_EditFanParams::buildUi()
{
    setWindowTitle(tr("Fan settings"));
    resize(877, 600);
    setMinimumWidth(553);
    setMinimumHeight(600);
    setMaximumHeight(740);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto *menu = new QMenuBar(this);
    QMenu *actions = menu->addMenu(tr("&Actions"));
    m_Set = actions->addAction(tr("&Set values (current fan)"));
    m_SetAll = actions->addAction(tr("Se&t values (all fans in list)"));
    m_Reset = actions->addAction(tr("&Reset (current fan)"));
    m_ResetAll = actions->addAction(tr("Reset a&ll (all fans)"));
    m_Remove = actions->addAction(tr("R&emove fans from selection"));
    m_LogFanSettings = actions->addAction(tr("&Log fan settings"));
    // "Help" is an entry of the menu bar itself: it opens the help at once.
    m_Help = menu->addAction(tr("&Help"));
    root->setMenuBar(menu);

    // Each tool button carries a short name of the menu entry it stands for
    // (the full entries do not fit side by side at the dialog's width) and
    // the longer hint as its tool tip.
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(4, 2, 4, 2);
    auto tool = [&](QToolButton *&b, const char *name, const QString &text, const QString &hint) {
        b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setText(text);
        b->setAutoRaise(true);
        toolbar->addWidget(b);
    };
    tool(tb_set, "tb_set", tr("Set"), tr("Apply settings shown to selected fan"));
    tool(tb_SetAll, "tb_SetAll", tr("Set all"), tr("Apply settings shown to all listed fans"));
    tool(tb_reset, "tb_reset", tr("Reset"), tr("Reset selected fan"));
    tool(tb_resetall, "tb_resetall", tr("Reset all"), tr("Reset all fans from list"));
    tool(tb_SaveFanProtocol, "tb_SaveFanProtocol", tr("Log settings"), tr("Saves the currently displayed fan settings in a file"));
    tool(tb_entfernen, "tb_entfernen", tr("Remove fans"), tr("Remove selected fans from selection"));
    tool(tb_help, "tb_help", tr("Help"), tr("Help"));
    toolbar->addStretch();
    root->addLayout(toolbar);

    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    lb_Fan = new QListWidget(this);
    lb_Fan->setObjectName(QStringLiteral("lb_Fan"));
    lb_Fan->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lb_Fan->setFixedWidth(160);
    lb_Fan->setAcceptDrops(true);
    lb_Fan->viewport()->installEventFilter(this);
    left->addWidget(lb_Fan);
    p_invisible = new QWidget(this);
    p_invisible->setObjectName(QStringLiteral("p_invisible"));
    p_invisible->hide();
    left->addWidget(p_invisible);
    body->addLayout(left);

    auto *centre = new QVBoxLayout;
    auto *shown = new QGroupBox(tr("Device shown"), this);
    auto *grid = new QGridLayout(shown);
    grid->addWidget(new QLabel(tr("Logical device address"), shown), 0, 0);
    grid->addWidget(new QLabel(tr("Physical address"), shown), 1, 0);
    grid->addWidget(new QLabel(tr("Device type"), shown), 2, 0);
    l_ventilatoreinstellungen = new QLabel(shown);
    l_ventilatoreinstellungen->setObjectName(QStringLiteral("l_ventilatoreinstellungen"));
    l_physadr_einstellungen = new QLabel(shown);
    l_physadr_einstellungen->setObjectName(QStringLiteral("l_physadr_einstellungen"));
    l_typ_einstellungen = new QLabel(shown);
    l_typ_einstellungen->setObjectName(QStringLiteral("l_typ_einstellungen"));
    grid->addWidget(l_ventilatoreinstellungen, 0, 1);
    grid->addWidget(l_physadr_einstellungen, 1, 1);
    grid->addWidget(l_typ_einstellungen, 2, 1);
    i_Timer = new QLabel(QStringLiteral("⏲"), shown);
    i_Timer->setObjectName(QStringLiteral("i_Timer"));
    i_Timer->setToolTip(tr("Participates in a timer (global or IO-group based)"));
    i_Timer->hide();
    grid->addWidget(i_Timer, 0, 2);
    centre->addWidget(shown);

    auto *pages = new QHBoxLayout;
    VST_FanParams = new QTreeWidget(this);
    VST_FanParams->setObjectName(QStringLiteral("VST_FanParams"));
    VST_FanParams->setHeaderHidden(true);
    VST_FanParams->setFixedWidth(170);
    pages->addWidget(VST_FanParams);
    PC_Einstellungen = new QStackedWidget(this);
    PC_Einstellungen->setObjectName(QStringLiteral("PC_Einstellungen"));
    PC_Einstellungen->setFixedSize(480, 420);

    // The designed pages.
    ts_Fehlerliste = new QWidget;
    ts_Fehlerliste->setObjectName(QStringLiteral("ts_Fehlerliste"));
    ts_Fehlerliste->setProperty("tag", 1001);
    auto *fl = new QVBoxLayout(ts_Fehlerliste);
    fl->addWidget(new QLabel(tr("Contents of failure memory"), ts_Fehlerliste));
    lv_error = new QTreeWidget(ts_Fehlerliste);
    lv_error->setObjectName(QStringLiteral("lv_error"));
    lv_error->setRootIsDecorated(false);
    lv_error->setHeaderLabels({tr("Time"), tr("Failure")});
    fl->addWidget(lv_error);
    PC_Einstellungen->addWidget(ts_Fehlerliste);

    ts_Dataset = new QWidget;
    ts_Dataset->setObjectName(QStringLiteral("ts_Dataset"));
    ts_Dataset->setProperty("tag", 21);
    auto *dl = new QVBoxLayout(ts_Dataset);
    auto *dtext = new QLabel(tr("Here you can save or restore the configuration of the fan, depending on your permissions. The backup is stored within the fan."),
                             ts_Dataset);
    dtext->setWordWrap(true);
    dl->addWidget(dtext);
    auto *dwarn = new QLabel(tr("Warning: devices with MODBUS Lite firmware (applies to variants with add on module as well) may perform a backup or "
                                "restore operation only at standstill."),
                             ts_Dataset);
    dwarn->setWordWrap(true);
    dl->addWidget(dwarn);
    dl->addWidget(new QLabel(tr("Select action"), ts_Dataset));
    cb_datasetaction = new QComboBox(ts_Dataset);
    cb_datasetaction->setObjectName(QStringLiteral("cb_datasetaction"));
    dl->addWidget(cb_datasetaction);
    l_statuscaption = new QLabel(tr("Status:"), ts_Dataset);
    l_status = new QLabel(ts_Dataset);
    l_status->setObjectName(QStringLiteral("l_status"));
    dl->addWidget(l_statuscaption);
    dl->addWidget(l_status);
    dl->addStretch();
    PC_Einstellungen->addWidget(ts_Dataset);

    ts_RFIDPassword = new QWidget;
    ts_RFIDPassword->setObjectName(QStringLiteral("ts_RFIDPassword"));
    ts_RFIDPassword->setProperty("tag", 72);
    auto *rl = new QVBoxLayout(ts_RFIDPassword);
    auto *title = new QLabel(QStringLiteral("<b>") + tr("RFID write password") + QStringLiteral("</b>"), ts_RFIDPassword);
    rl->addWidget(title);
    auto *rtext = new QLabel(tr("Set the password used for allowing write access to the fan via RFID using Kolibra."), ts_RFIDPassword);
    rtext->setWordWrap(true);
    rl->addWidget(rtext);
    rl->addWidget(new QLabel(tr("Password"), ts_RFIDPassword));
    tf_Password = new QLineEdit(ts_RFIDPassword);
    tf_Password->setObjectName(QStringLiteral("tf_Password"));
    tf_Password->setEchoMode(QLineEdit::Password);
    rl->addWidget(tf_Password);
    rl->addWidget(new QLabel(tr("Confirm password"), ts_RFIDPassword));
    tf_PasswordConfirmation = new QLineEdit(ts_RFIDPassword);
    tf_PasswordConfirmation->setObjectName(QStringLiteral("tf_PasswordConfirmation"));
    tf_PasswordConfirmation->setEchoMode(QLineEdit::Password);
    rl->addWidget(tf_PasswordConfirmation);
    i_PasswordWarning = new QLabel(QStringLiteral("⚠"), ts_RFIDPassword);
    i_PasswordWarning->setObjectName(QStringLiteral("i_PasswordWarning"));
    l_RFIDPasswordWarning = new QLabel(ts_RFIDPassword);
    l_RFIDPasswordWarning->setObjectName(QStringLiteral("l_RFIDPasswordWarning"));
    l_RFIDPasswordWarning->setWordWrap(true);
    rl->addWidget(i_PasswordWarning);
    rl->addWidget(l_RFIDPasswordWarning);
    i_PasswordWarning->hide();
    l_RFIDPasswordWarning->hide();
    b_PasswordReset = new QPushButton(tr("Rese&t to ruvo-marvo default value"), ts_RFIDPassword);
    b_PasswordReset->setObjectName(QStringLiteral("b_PasswordReset"));
    rl->addWidget(b_PasswordReset);
    rl->addStretch();
    PC_Einstellungen->addWidget(ts_RFIDPassword);
    for (QLineEdit *e : {tf_Password, tf_PasswordConfirmation})
        e->installEventFilter(this);
    connect(b_PasswordReset, &QPushButton::clicked, this, [this] {
        tf_Password->setText(TRFIDPasswordHandler::GetDefaultPassword());
        tf_PasswordConfirmation->setText(TRFIDPasswordHandler::GetDefaultPassword());
    });

    // Pages longer than the window scroll.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sb_Pages"));
    scroll->setWidget(PC_Einstellungen);
    scroll->setWidgetResizable(false);
    scroll->setFixedWidth(PC_Einstellungen->width() + 20);
    pages->addWidget(scroll);
    centre->addLayout(pages);
    auto *buttons = new QHBoxLayout;
    b_setzen = new QPushButton(tr("&Set"), this);
    b_setzen->setObjectName(QStringLiteral("b_setzen"));
    b_SetAll = new QPushButton(tr("&Set all"), this);
    b_SetAll->setObjectName(QStringLiteral("b_SetAll"));
    b_reset = new QPushButton(tr("&Reset"), this);
    b_reset->setObjectName(QStringLiteral("b_reset"));
    buttons->addStretch();
    buttons->addWidget(b_setzen);
    buttons->addWidget(b_SetAll);
    buttons->addWidget(b_reset);
    centre->addLayout(buttons);
    body->addLayout(centre);
    root->addLayout(body);
    StatusBar = new QStatusBar(this);
    StatusText = new QLabel(tr(kHelpHint.toUtf8().constData()), StatusBar);
    StatusBar->addWidget(StatusText, 1);
    JvProgress = new QProgressBar(StatusBar);
    JvProgress->setObjectName(QStringLiteral("JvProgress"));
    JvProgress->hide();
    StatusBar->addPermanentWidget(JvProgress);
    root->addWidget(StatusBar);

    TimerDataSetTimeout = new QTimer(this);
    TimerDataSetTimeout->setSingleShot(true);
    TimerDataSetTimeout->setInterval(5000);
    connect(TimerDataSetTimeout, &QTimer::timeout, this, [this] { DatasetOperationFinished(false); });
    TimerDataSetError = new QTimer(this);
    TimerDataSetError->setSingleShot(true);
    TimerDataSetError->setInterval(50);
    connect(TimerDataSetError, &QTimer::timeout, this, [this] {
        MessageBoxes::Error(tr("Failure reading out the fan address from the backup.\r\nIf restore succeeds, the fan could have an address \r\nunknown to "
                               "Ventiq. Ventiq settings would have \r\nto be changed accordingly in that case to reenable\r\ncommunication with that "
                               "fan.\r\nReason: %0:s")
                                .replace(QLatin1String("%0:s"), FCLErrorText(FFanAddressReadFCLError)));
    });
    TimerKeyboardSelection = new QTimer(this);
    TimerKeyboardSelection->setSingleShot(true);
    TimerKeyboardSelection->setInterval(25);
    connect(TimerKeyboardSelection, &QTimer::timeout, this, [this] {
        QTreeWidgetItem *item = VST_FanParams->currentItem();
        if (!item)
            return;
        if (TGroupDefinition *g = FGroupTree->FindGroup(item->data(0, Qt::UserRole).toInt()); g && g->TabSheet) {
            PC_Einstellungen->setCurrentWidget(g->TabSheet);
            FSetTabNumber = PC_Einstellungen->currentIndex();
            VentiqMessage::Post(VentiqMessage::Type(wm_changetab), 0, this);
        }
    });
    connect(VST_FanParams, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && FActivefan)
            TimerKeyboardSelection->start();
    });

    connect(b_setzen, &QPushButton::clicked, this, &Tf_EditFanParams::b_setzenClick);
    connect(tb_set, &QToolButton::clicked, b_setzen, &QPushButton::click);
    connect(m_Set, &QAction::triggered, b_setzen, &QPushButton::click);
    connect(b_SetAll, &QPushButton::clicked, this, &Tf_EditFanParams::b_SetAllClick);
    connect(tb_SetAll, &QToolButton::clicked, b_SetAll, &QPushButton::click);
    connect(m_SetAll, &QAction::triggered, b_SetAll, &QPushButton::click);
    connect(tb_reset, &QToolButton::clicked, this, &Tf_EditFanParams::tb_resetClick);
    connect(b_reset, &QPushButton::clicked, tb_reset, &QToolButton::click);
    connect(m_Reset, &QAction::triggered, tb_reset, &QToolButton::click);
    connect(tb_resetall, &QToolButton::clicked, this, &Tf_EditFanParams::tb_resetallClick);
    connect(m_ResetAll, &QAction::triggered, tb_resetall, &QToolButton::click);
    connect(tb_entfernen, &QToolButton::clicked, this, &Tf_EditFanParams::tb_DeleteAuswahlClick);
    connect(m_Remove, &QAction::triggered, tb_entfernen, &QToolButton::click);
    connect(tb_SaveFanProtocol, &QToolButton::clicked, this, &Tf_EditFanParams::m_LogFanSettingsClick);
    connect(m_LogFanSettings, &QAction::triggered, tb_SaveFanProtocol, &QToolButton::click);
    connect(tb_help, &QToolButton::clicked, this, [this] { ShowHelpContext(341, FData->AppDir()); });
    connect(m_Help, &QAction::triggered, tb_help, &QToolButton::click);
    connect(lb_Fan, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { lb_FanClick(lb_Fan->row(item)); });
}

QString Tf_EditFanParams::interfaceAddress(int interfaceID) const
{
    if (FData->InterfaceList)
        if (const TECInterface *i = FData->InterfaceList->Read(interfaceID))
            return i->Address();
    return QString();
}

int Tf_EditFanParams::stackOfInterface(int interfaceID) const
{
    if (FData->InterfaceList)
        if (const TECInterface *i = FData->InterfaceList->Read(interfaceID))
            return i->StackID();
    return 0;
}

QList<QColor> Tf_EditFanParams::statusColours() const
{
    QList<QColor> c;
    if (TGraphicsData *g = FData->DisplayProperties())
        for (TColor32 v : {g->Colors().FanColorOK32, g->Colors().FanColorFailure32, g->Colors().FanColorNoCom32, g->Colors().FanColorWarning32})
            c << windowColour32(v);
    return c;
}

void Tf_EditFanParams::setStatusText(const QString &text) { StatusText->setText(text); }

void Tf_EditFanParams::restoreCursor()
{
    if (FCursorChanged) {
        QGuiApplication::restoreOverrideCursor();
        FCursorChanged = false;
    }
}

QWidget *Tf_EditFanParams::ActivePage() const { return PC_Einstellungen->currentWidget(); }
int Tf_EditFanParams::ActiveGroupID() const { return PageTag(ActivePage()); }

void Tf_EditFanParams::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    UpdateActions(false);
    JvProgress->hide();
    JvProgress->setValue(0);
    fillDatasetActions();
    FIsClosing = false;
    FFirstRead = true;
    FNewAddress.clear();
}

bool Tf_EditFanParams::Init(QTreeView *vst)
{
    FVST_Structure = vst;
    FEditFan.Init(FData, vst, lb_Fan, false);
    TEditFanDat::SortFanList(lb_Fan);
    if (lb_Fan->count() == 0)
        return false;
    lb_Fan->setCurrentRow(0);
    FFirstRead = true;
    SelectFan(0);
    return !FInitError;
}

bool Tf_EditFanParams::AcceptsDrop(const QObject *source) const
{
    if (!source)
        return false;
    return source == FVST_Structure.data() || (qobject_cast<const QTreeView *>(source) && source->objectName() == QLatin1String("VST"));
}

bool Tf_EditFanParams::DropFromTree(const QObject *source)
{
    if (!AcceptsDrop(source))
        return false;
    auto *tree = qobject_cast<QTreeView *>(const_cast<QObject *>(source));
    TStructureTreeNodeData *shown = FActivefan;
    FEditFan.Init(FData, tree, lb_Fan, false);
    int row = -1;
    for (int i = 0; i < lb_Fan->count() && shown; ++i)
        if (fanOfRow(lb_Fan->item(i)) == shown)
            row = i;
    if (row >= 0) {
        lb_Fan->setCurrentRow(row);
    } else if (lb_Fan->count() > 0) {
        lb_Fan->setCurrentRow(0);
        FFirstRead = true;
        SelectFan(0);
    }
    reportStoppedSelection();
    return true;
}

void Tf_EditFanParams::reportStoppedSelection()
{
    if (FEditFan.FErrorFanName.isEmpty())
        return;
    const QString name = FEditFan.FErrorFanName;
    FEditFan.FErrorFanName.clear();
    MessageBoxes::Error(tr("Selection has been stopped at fan \r\n\"%1\"\r\nbecause bus protocol or device profile differs.\r\nSubsequent selected "
                           "fans have not been regarded.")
                            .arg(name));
}

void Tf_EditFanParams::clearShownValues()
{
    if (FDeviceEntry)
        FDeviceEntry->ClearDisplayData(p_invisible, statusColours());
}

void Tf_EditFanParams::UpdateTimerIcon()
{
    i_Timer->hide();
    const auto &slot = Tf_Struktur::TimerStatusSlot();
    if (!slot || !FActivefan)
        return;
    const int status = slot();
    if (status == 1) {
        i_Timer->setVisible(FActivefan->TimeSwitchID > 0);
    } else if (status == 2) {
        int32_t v = 0;
        if (FData->Com()->IsFanIOTimer(QString::number(FActivefan->FanInterfaceID) + QLatin1Char(':') + FActivefan->FanAdress, v) >= 0)
            i_Timer->setVisible(v != 0);
    }
}

void Tf_EditFanParams::SelectFan(int index)
{
    if (index < 0 || index >= lb_Fan->count())
        return;
    if (FDeviceEntry)
        clearShownValues();
    auto *fan = fanOfRow(lb_Fan->item(index));
    FActivefan = fan;
    if (!fan)
        return;
    if (fan->FanDeviceTypeID <= 0) {
        delete lb_Fan->takeItem(index);
        FActivefan = nullptr;
        MessageBoxes::Error(tr("Fan %1 has no device type assigned").arg(fan->FanAdress));
        FInitError = true;
        if (lb_Fan->count() == 0)
            close();
        return;
    }
    UpdateTimerIcon();
    l_ventilatoreinstellungen->setText(lb_Fan->item(index)->text());
    l_physadr_einstellungen->setText(fan->FanAdress + QStringLiteral(" @ ") + interfaceAddress(fan->FanInterfaceID));
    l_typ_einstellungen->setText(fan->FanDeviceType);
    FPhysFanAddr = fan->FanAdress;
    FDeviceEntry = nullptr;
    try {
        FDeviceEntry = FDeviceTypes->GetDevice(fan->FanDeviceTypeID, fan->ErrorLogSize, fan->ErrorLogHasTime);
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Gerätetyp nicht geladen: ") + QString::fromUtf8(ex.what()));
    }
    if (!FDeviceEntry) {
        MessageBoxes::Error(tr("Unknown fan model!"));
        return;
    }
    FQueryList->CurrentDeviceType = FDeviceEntry;
    BuildAttributeControls(FDeviceEntry);
    LayoutPageLines();
    clearShownValues();
    lv_error->clear();
    QueueActivePageQueries(true);
    try {
        FQueryList->SendDisableQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::sendCancel()
{
    if (!FActivefan)
        return;
    try {
        OleCheck(FData->Com()->SendFCLCommand(FActivefan->FanInterfaceID,
                                               QStringLiteral("CANCEL(%1:%2);").arg(FActivefan->FanInterfaceID).arg(FPhysFanAddr)),
                 "SendFCLCommand");
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::lb_FanClick(int index)
{
    if (index < 0 || index >= lb_Fan->count())
        return;
    auto *fan = fanOfRow(lb_Fan->item(index));
    if (fan == FActivefan)
        return;
    UpdateActions(false);
    sendCancel();
    FFirstRead = true;
    FSetTabNumber = -1;
    FNewAddress.clear();
    SelectFan(index);
}

void Tf_EditFanParams::tb_DeleteAuswahlClick()
{
    if (lb_Fan->count() <= 1) {
        close();
        return;
    }
    int row = lb_Fan->currentRow();
    for (QListWidgetItem *item : lb_Fan->selectedItems())
        delete item;
    if (lb_Fan->count() == 0) {
        close();
        return;
    }
    if (row < 0 || row >= lb_Fan->count())
        row = 0;
    lb_Fan->setCurrentRow(row);
    FActivefan = nullptr;
    lb_FanClick(row);
}

// --- controls, layout and reading -----------------------------------------

void Tf_EditFanParams::createAttributeLabels(TFCLAttributEntry *a)
{
    if (!a->DisplayLabelList.isEmpty()) {
        for (const TControlEntry &c : a->DisplayLabelList)
            if (c.Control)
                c.Control->setParent(p_invisible);
        return;
    }
    for (const auto &g : a->GroupEntries) {
        if (g.FLanguageText.isEmpty()) {
            a->DisplayLabelList.append({nullptr, nullptr});
            continue;
        }
        auto *l = new QLabel(g.FLanguageText, p_invisible);
        l->setObjectName(QStringLiteral("l_") + a->FCLName + QString::number(g.FGroupID));
        l->setFixedWidth(225);
        SetAttributeOf(l, a);
        a->DisplayLabelList.append({l, g.FTabSheet});
    }
}

void Tf_EditFanParams::createAttributeControls(TFCLAttributEntry *a)
{
    if (!a->DisplayControls.isEmpty()) {
        for (const TControlEntry &c : a->DisplayControls)
            if (c.Control && c.Control != lv_error) {
                c.Control->setFixedWidth(180);
                c.Control->setParent(p_invisible);
            }
        return;
    }
    const bool mayWrite = a->WriteAllowed;
    auto common = [&](QWidget *w) {
        SetAttributeOf(w, a);
        if (FData->Authorization.HasReadPermission(2004))
            w->setToolTip(a->FCLGetQuery);
    };
    auto edits = [&] {
        for (const auto &g : a->GroupEntries) {
            auto *e = new QLineEdit(p_invisible);
            e->setObjectName(QStringLiteral("tf_") + a->FCLName + QString::number(g.FGroupID));
            e->setFixedWidth(180);
            common(e);
            e->installEventFilter(this);
            if (!mayWrite) {
                e->setReadOnly(true);
                setBase(e, buttonFace());
            }
            a->DisplayControls.append({e, g.FTabSheet});
        }
    };
    const int t = a->FAttributeType;
    if (t == 0 || t == 1 || t >= 12) {
        edits();
    } else if (t == 2 || t == 10) {
        if (a->NumberFormat == QLatin1String("C")) {
            for (const auto &g : a->GroupEntries) {
                auto *c = new QCheckBox(p_invisible);
                c->setObjectName(QStringLiteral("c_") + a->FCLName + QString::number(g.FGroupID));
                common(c);
                c->setEnabled(mayWrite);
                a->DisplayControls.append({c, g.FTabSheet});
            }
        } else {
            for (size_t i = 0; i < a->GroupEntries.size(); ++i) {
                const auto &g = a->GroupEntries[i];
                if (i == 0 && (a->FixParams.empty() || a->FixParams.front().FFCLName.isEmpty())) {
                    // No fixed value: no list for the first group.
                    a->DisplayControls.append({nullptr, nullptr});
                    continue;
                }
                auto *cb = new QComboBox(p_invisible);
                cb->setObjectName(QStringLiteral("cb_") + a->FCLName + QString::number(g.FGroupID));
                cb->setFixedWidth(180);
                common(cb);
                for (const TFixParamEntry &f : a->FixParams)
                    cb->addItem(f.FLanguageText, QVariant::fromValue(reinterpret_cast<quintptr>(&f)));
                cb->setCurrentIndex(-1);
                cb->setEnabled(mayWrite);
                connect(cb, &QComboBox::activated, this, [this, cb] { operatingModeSelect(cb); });
                a->DisplayControls.append({cb, g.FTabSheet});
            }
        }
    } else if ((t == 6 && a->FCLName.contains(QLatin1String("ERROR"))) || t == 7
               || (t == 9 && !a->GroupEntries.empty() && a->GroupEntries.front().FSortID >= 9000)) {
        SetAttributeOf(lv_error, a);
        a->DisplayControls.append({lv_error, ts_Fehlerliste});
    } else {
        edits();
    }
}

void Tf_EditFanParams::BuildAttributeControls(TDeviceEntry *device)
{
    const bool setEnabled = b_setzen->isEnabled();
    b_setzen->setEnabled(false);
    lv_error->headerItem()->setText(0, device->FHasErrorTime ? tr("Time") : tr("Nr."));
    for (auto &a : device->FFCLAttribute) {
        a->TabID = 0;
        createAttributeLabels(a.get());
        createAttributeControls(a.get());
    }
    b_setzen->setEnabled(setEnabled);
}

void Tf_EditFanParams::LayoutPageLines()
{
    if (!FDeviceEntry)
        return;
    struct Line
    {
        TGroupDefinition *Group;
        QWidget *Label;
        QWidget *Control;
    };
    QStringList keys;
    QList<Line> lines;
    for (auto &g : FGroupTree->Groups())
        g->FYPos = 16;
    const int subfamily = FDeviceEntry->FProtocolSubfamily;
    for (auto &a : FDeviceEntry->FFCLAttribute) {
        if (!(a->FProtSubfamily == 0 || (a->FProtSubfamily & subfamily) != 0) || !a->MayBeShown() || !a->ReadAllowed)
            continue;
        for (size_t i = 0; i < a->GroupEntries.size() && int(i) < a->DisplayLabelList.size(); ++i) {
            const TFCLAttributGroupEntry &ge = a->GroupEntries[i];
            if (!MayShow(ge.FShow) || ge.FSortID >= 9000 || ge.FGroupID == 0)
                continue;
            QWidget *control = int(i) < a->DisplayControls.size() ? a->DisplayControls.at(int(i)).Control.data() : nullptr;
            if (control == lv_error)
                continue;
            TGroupDefinition *group = FGroupTree->FindGroup(ge.FGroupID);
            if (!group) {
                Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Gruppe nicht gefunden: %1").arg(ge.FGroupID));
            } else {
                const QString key = SortKey(ge.FSortID);
                const int pos = InsertPosition(keys, key);
                keys.insert(pos, key);
                lines.insert(pos, {group, a->DisplayLabelList.at(int(i)).Control.data(), control});
                if (control)
                    control->setFixedWidth(180);
            }
            if (control) {
                const bool readOnly = ge.FShow == areadonly || ge.FShow == areadonlyrule;
                if (auto *e = qobject_cast<QLineEdit *>(control)) {
                    const bool ro = readOnly || !a->WriteAllowed;
                    e->setReadOnly(ro);
                    setBase(e, ro ? buttonFace() : windowColour());
                } else {
                    control->setEnabled(!readOnly && a->WriteAllowed);
                }
            }
        }
    }
    for (int i = 0; i < lines.size(); ++i) {
        lines[i].Group->AddControlLine(lines[i].Label, lines[i].Control);
        for (auto &a : FDeviceEntry->FFCLAttribute)
            for (int k = 0; k < a->DisplayControls.size(); ++k)
                if (a->DisplayControls[k].Control == lines[i].Control) {
                    a->DisplayControls[k].TabSheet = lines[i].Group->TabSheet;
                    if (k < a->DisplayLabelList.size())
                        a->DisplayLabelList[k].TabSheet = lines[i].Group->TabSheet;
                }
    }
    QWidget *page = nullptr;
    if (FSetTabNumber >= 0 && FSetTabNumber < PC_Einstellungen->count())
        page = PC_Einstellungen->widget(FSetTabNumber);
    else if (TGroupDefinition *g = FGroupTree->FindGroup(11))
        page = g->TabSheet;
    // A database without group 11: the first group's page.
    if (!page && !FGroupTree->Groups().empty())
        page = FGroupTree->Groups().front()->TabSheet;
    FSetTabNumber = -1;
    if (page)
        PC_Einstellungen->setCurrentWidget(page);
    int height = 420;
    for (auto &g : FGroupTree->Groups())
        height = std::max(height, g->FYPos + 20);
    PC_Einstellungen->setFixedHeight(height);
}

int Tf_EditFanParams::QueueActivePageQueries(bool firstRead)
{
    FQueryList->ClearQueries();
    if (!FDeviceEntry || !FActivefan)
        return 0;
    const int group = ActiveGroupID();
    QStringList sorted; // sorted, no duplicates; the empty marker first
    auto add = [&](const QString &s) {
        if (!sorted.contains(s))
            sorted.insert(InsertPosition(sorted, s), s);
    };
    bool identification = firstRead;
    for (auto &a : FDeviceEntry->FFCLAttribute)
        if (a->ExistFixParamValueDisable(0, 0))
            identification = true;
    if (identification)
        add(QString());
    for (auto &a : FDeviceEntry->FFCLAttribute) {
        if (!a->GetGroupEntry(group))
            continue;
        for (auto &h : FDeviceEntry->FFCLAttribute)
            if (h->DoesDisable(group, a->AttributID))
                add(h->FCLGetQuery);
    }
    for (const QString &s : sorted) {
        if (s.isEmpty()) {
            FQueryList->AddQuery(QStringLiteral("GET(%s, IDENTIFICATION);"), FPhysFanAddr, nullptr, FActivefan->FanInterfaceID, QStringLiteral("I"),
                                 false, 0, group);
            continue;
        }
        for (auto &h : FDeviceEntry->FFCLAttribute)
            if (h->FCLGetQuery == s) {
                FQueryList->AddQuery(s, FPhysFanAddr, nullptr, FActivefan->FanInterfaceID, h->NumberFormat, h->ReadOnce, h->ParameterSet, group);
                break;
            }
    }
    return FQueryList->Count();
}

void Tf_EditFanParams::QueuePageQueries(bool fullRead)
{
    FQueryList->ClearQueries();
    if (!FDeviceEntry || !FActivefan)
        return;
    QWidget *page = ActivePage();
    const int group = ActiveGroupID();
    const int subfamily = FDeviceEntry->FProtocolSubfamily;
    for (auto &a : FDeviceEntry->FFCLAttribute) {
        if (!(a->FProtSubfamily == 0 || (a->FProtSubfamily & subfamily) != 0))
            continue;
        QWidget *control = nullptr;
        for (const TControlEntry &c : a->DisplayControls)
            if (c.Control && c.Control->parentWidget() == page) {
                control = c.Control;
                break;
            }
        if (!control || !a->IsShown(group))
            continue;
        if (!fullRead && !(IsDisplayOnlyControl(control) && !a->ReadOnce))
            continue;
        // Set values keep what the user typed; one whose field was never
        // filled (another page of the same fan) is read all the same.
        auto *setValueEdit = qobject_cast<QLineEdit *>(control);
        if (a->IsSetValue() && !(FFirstRead || !control->isEnabled() || (setValueEdit && setValueEdit->text().isEmpty())))
            continue;
        FQueryList->AddQuery(a->FCLGetQuery, FPhysFanAddr, control, FActivefan->FanInterfaceID, a->NumberFormat, a->ReadOnce, a->ParameterSet, group);
    }
    try {
        FQueryList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::DisableQueriesFinished()
{
    LayoutPageLines();
    restoreCursor();
    if (FIsClosing)
        return;
    if (TGroupDefinition *g = FGroupTree->FindGroup(ActiveGroupID()))
        UpdateActions(g->IsSettingsGroup() && ActiveGroupID() < 1000);
    else {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Gruppe nicht gefunden: %1").arg(ActiveGroupID()));
        UpdateActions(false);
    }
    PC_Einstellungen->setEnabled(true);
    QueuePageQueries(true);
}

void Tf_EditFanParams::AttributesReadFinished()
{
    if (FFirstRead && FDeviceEntry) {
        FFirstRead = false;
        FGroupTree->ShowAllNodes();
        FGroupTree->HideEmptyNodes();
        FGroupTree->HideInavaliableStaticGroups(FDeviceEntry->FProtocolSubfamily);
        if (!FDeviceEntry->GetAttributeEntry(QStringLiteral("DATASET_CUSTOMER_RESTORE")))
            FGroupTree->HideNode(21);
        if (FDeviceEntry->FErrorListSize == 0) {
            if (FGroupTree->FindGroup(28))
                FGroupTree->HideNode(28);
            if (FGroupTree->FindGroup(1001))
                FGroupTree->HideNode(1001);
        }
        QString why;
        FRFIDAvailable = TRFIDPasswordHandler::Configuration(&why).has_value();
        if (!FRFIDAvailable)
            Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("RFID-Passwortseite verborgen: ") + why);
        if ((!FData->Authorization.HasWritePermission(5235) || !FRFIDAvailable) && FGroupTree->FindGroup(72))
            FGroupTree->HideNode(72);
        reportStoppedSelection();
    }
    if (FIsClosing || !isVisible() || FWriting)
        return;
    const bool logEnabled = b_setzen->isEnabled() && FData->Authorization.HasWritePermission(4019) && ActiveGroupID() != 21;
    tb_SaveFanProtocol->setEnabled(logEnabled);
    m_LogFanSettings->setEnabled(logEnabled);
    QueuePageQueries(false);
}

void Tf_EditFanParams::OnSensorUnitRead(const QString &sensorUnit)
{
    FCurrentSensorUnit = sensorUnit;
    if (FDeviceEntry)
        for (auto &a : FDeviceEntry->FFCLAttribute)
            a->UpdatePlaceHolders(sensorUnit);
}

void Tf_EditFanParams::ShowPage(int groupID)
{
    if (TGroupDefinition *g = FGroupTree->FindGroup(groupID); g && g->TabSheet && g->Node) {
        VST_FanParams->setCurrentItem(g->Node);
        // The page changes here and now: the keyboard selection's deferred
        // change would cancel the fan's queries a second time.
        TimerKeyboardSelection->stop();
        PC_Einstellungen->setCurrentWidget(g->TabSheet);
        FSetTabNumber = PC_Einstellungen->currentIndex();
        ChangeTab();
    }
}

void Tf_EditFanParams::ChangeTab()
{
    if (FFirstRead || !FDeviceEntry)
        return;
    FSetTabNumber = PC_Einstellungen->currentIndex();
    sendCancel();
    clearShownValues();
    const int group = ActiveGroupID();
    if (QueueActivePageQueries(false) == 0) {
        LayoutPageLines();
        QueuePageQueries(true);
    } else {
        try {
            FQueryList->SendDisableQueries();
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
        }
    }
    if (group == 1001)
        lv_error->clear();
    if (group == 72) {
        FRFIDPasswordHandler = true;
        ReadRFIDPasswordHash();
    }
    TGroupDefinition *g = FGroupTree->FindGroup(group);
    UpdateActions(group <= 1000 && g && g->IsSettingsGroup());
    if (group == 21) {
        l_statuscaption->hide();
        l_status->hide();
    }
    PC_Einstellungen->setEnabled(true);
}

void Tf_EditFanParams::UpdateActions(bool enabled)
{
    const int group = ActiveGroupID();
    const TGroupDefinition *g = FGroupTree ? FGroupTree->FindGroup(group) : nullptr;
    const bool rfidPage = group == 72;
    const bool set = enabled && FData->Authorization.HasWritePermission(4017) && !(rfidPage && !FData->Authorization.HasWritePermission(5235));
    const bool setAll = set && group < 1000 && g && g->FGroupType != gtSettingsSingle && g->FGroupType != gtBackupRestore
                        && g->FGroupType != gtRFIDPassword;
    const bool reset = enabled && FData->Authorization.HasWritePermission(5000) && !(rfidPage && !FData->Authorization.HasWritePermission(5235));
    const bool log = enabled && FData->Authorization.HasWritePermission(4019) && group != 21;
    for (QWidget *w : {static_cast<QWidget *>(tb_set), static_cast<QWidget *>(b_setzen)})
        w->setEnabled(set);
    m_Set->setEnabled(set);
    tb_SetAll->setEnabled(setAll);
    b_SetAll->setEnabled(setAll);
    m_SetAll->setEnabled(setAll);
    tb_reset->setEnabled(reset);
    tb_resetall->setEnabled(reset);
    b_reset->setEnabled(reset);
    m_Reset->setEnabled(reset);
    m_ResetAll->setEnabled(reset);
    tb_SaveFanProtocol->setEnabled(log);
    m_LogFanSettings->setEnabled(log);
    tb_entfernen->setEnabled(true);
}

void Tf_EditFanParams::RefreshFanParams()
{
    if (!isVisible())
        return;
    try {
        FSetList->SendPendingSetValueCommand();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    clearShownValues();
    lv_error->clear();
    QueueActivePageQueries(false);
    try {
        FQueryList->SendDisableQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    activateWindow();
}

// --- input checking and writing --------------------------------------------

bool Tf_EditFanParams::editKeyPress(QLineEdit *edit, QKeyEvent *key)
{
    TFCLAttributEntry *a = AttributeOf(edit);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (!edit->isReadOnly()) {
            setBase(edit, windowColour());
            b_setzen->click();
        }
        return true;
    }
    if (edit->isReadOnly() || !a || key->text().isEmpty())
        return false;
    return !KeyAllowed(a->Format(), a->min, edit->text(), key->text().at(0), QLocale::system().decimalPoint().at(0));
}

bool Tf_EditFanParams::CheckFieldRules(QLineEdit *field)
{
    TFCLAttributEntry *a = AttributeOf(field);
    if (!a || !FDeviceEntry || !FActivefan)
        return true;
    const TAttributeRules *rules = FDeviceEntry->GetRules(a->AttributID);
    const QString fanKey = QString::number(FActivefan->FanInterfaceID) + QLatin1Char(':') + FPhysFanAddr;
    bool ok = true;
    const QLocale user = QLocale::system();
    if (rules) {
        for (const TRule &r : rules->FRuleList) {
            if (r.FProtocolSubfamily != 0 && (int(r.FProtocolSubfamily) & FDeviceEntry->FProtocolSubfamily) == 0)
                continue;
            QString other;
            bool onPage = false;
            for (QObject *o : ActivePage()->children())
                if (auto *e = qobject_cast<QLineEdit *>(o); e && AttributeOf(e) && AttributeOf(e)->FCLName == r.FFCLName) {
                    other = e->text().replace(user.decimalPoint(), QLatin1String("."));
                    onPage = true;
                    break;
                }
            if (!onPage)
                other = FQueryList->GetCacheValue(fanKey, r.FFCLName);
            if (!onPage && other.isEmpty()) {
                // Ask the fan; only the answer to exactly this line counts,
                // and the query is dropped when the wait ends.
                const QString line = QStringLiteral("GET(%1:%2, %3);").arg(FActivefan->FanInterfaceID).arg(FPhysFanAddr, r.FFCLName);
                FCheckValue.clear();
                FCheckValueSet = false;
                const QString tag = QStringLiteral("RuleCheckAnswerCallback");
                QEventLoop loop;
                auto callback = TFCLAdhocAnswer::For(this, tag, [this, &loop, name = r.FFCLName](const QString &, TAnswerRecord &ans, int &) {
                    if (ans.parameter != name)
                        return;
                    FCheckValue = ans.wert.startsWith(QLatin1String("ERR_")) ? QString() : ans.wert;
                    FCheckValueSet = true;
                    loop.quit();
                });
                if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global()) {
                    try {
                        h->SendFCL(FActivefan->FanInterfaceID, line, callback);
                        QTimer::singleShot(RuleCheckWaitMs, &loop, &QEventLoop::quit);
                        loop.exec();
                    } catch (const std::exception &ex) {
                        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
                    }
                    h->DeletePendingAdhocQueriesForCallback(callback);
                }
                if (FCheckValueSet)
                    other = FCheckValue;
            }
            if (other.isEmpty())
                continue;
            if (RuleHolds(r.FRuleOperator, field->text(), other, user))
                continue;
            QString shownOther = other;
            if (const int dot = shownOther.indexOf(QLatin1Char('.')); dot >= 0)
                shownOther = shownOther.left(dot + 3);
            const QString name = StringTable::LoadStr(r.FLanguageID);
            const QString otherText = name.isEmpty() ? shownOther : name + QStringLiteral(" (") + shownOther + QLatin1Char(')');
            const QString ownText = a->GetLanguageTextForParamGroup(ActiveGroupID()) + QStringLiteral(" (") + field->text() + QLatin1Char(')');
            QString msg = RuleToText(r.FRuleOperator);
            msg.replace(QLatin1String("%0:s"), ownText).replace(QLatin1String("%1:s"), otherText);
            msg.replace(QLatin1String("%s"), FCurrentSensorUnit);
            MessageBoxes::Error(msg);
            field->setText(shownOther.replace(QLatin1Char('.'), user.decimalPoint()));
            field->setFocus();
            FCurrentControl = field;
            ok = false;
        }
    }
    QString stored = field->text();
    if (a->Format() == QLatin1Char('F'))
        stored.replace(user.decimalPoint(), QLatin1String("."));
    FQueryList->SetCacheValue(fanKey, a->FCLName, stored);
    return ok;
}

bool Tf_EditFanParams::ValidatePage()
{
    QWidget *page = ActivePage();
    if (!page)
        return false;
    const QLocale user = QLocale::system();
    const QString sep = user.decimalPoint();
    bool pageOk = true;
    for (QObject *o : page->children()) {
        auto *e = qobject_cast<QLineEdit *>(o);
        TFCLAttributEntry *a = AttributeOf(e);
        if (!e || !a || e->isReadOnly() || !e->isEnabled() || !e->isVisible())
            continue;
        bool failed = false;
        try {
            if (a->FCLName == QLatin1String("SENSOR_UNIT")) {
                e->setText(e->text().left(12));
                if (e->text().isEmpty())
                    e->setText(QStringLiteral(" "));
            }
            const QChar f = a->Format();
            const QString letters = QStringLiteral("EFILMSVZ");
            if (!f.isNull() && letters.contains(f)) {
                const QString label = a->GetLanguageTextForControl(e);
                QString text = e->text();
                if (text.trimmed().isEmpty()) {
                    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Eingabe fehlt: ") + e->objectName());
                    MessageBoxes::Error(tr("You need to enter something!"));
                    failed = true;
                } else if ((f == QLatin1Char('I') || f == QLatin1Char('L') || f == QLatin1Char('M')) && text.contains(sep)) {
                    MessageBoxes::Error(tr("Value for \"%1\" must be a \r\nnumber without decimal places!").arg(a->GetLanguageTextForParamGroup(ActiveGroupID())));
                    e->setText(text.left(text.indexOf(sep)));
                    failed = true;
                } else {
                    if ((f == QLatin1Char('E') || f == QLatin1Char('S')) && text.contains(sep) && text.size() - text.indexOf(sep) - 1 > 2) {
                        MessageBoxes::Error(tr("Value for %0:s must not contain more than %1:d decimal places!")
                                                .replace(QLatin1String("%0:s"), label)
                                                .replace(QLatin1String("%1:d"), QStringLiteral("2")));
                        text = text.left(text.indexOf(sep) + 3);
                        e->setText(text);
                    }
                    bool ok = false;
                    const float v = user.toFloat(text.trimmed(), &ok);
                    if (!ok) {
                        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ausnahme bei Eingabeprüfung: '%1' ist kein gültiger Gleitkommawert").arg(text));
                    } else if ((v < a->min || v > a->max) && a->min != -999999.0f && a->max != -999999.0f) {
                        const QString lo = FloatToTextTrimmed(2, a->min), hi = FloatToTextTrimmed(2, a->max);
                        MessageBoxes::Error(tr("Value for \"%3\" needs to be between %1 and %2!").arg(lo, hi, label));
                        const float limit = v < a->min ? a->min : a->max;
                        e->setText(f == QLatin1Char('F') ? user.toString(double(limit)) : FloatToTextTrimmed(2, limit));
                        failed = true;
                    } else if (!a->ZeroAllowed && v == 0.0f) {
                        MessageBoxes::Error(tr("Value of %0:s must be greater than %1:s!").replace(QLatin1String("%0:s"), label).replace(QLatin1String("%1:s"), QStringLiteral("0")));
                        e->clear();
                        failed = true;
                    }
                }
            }
            if (!failed && !CheckFieldRules(e)) {
                pageOk = false;
                FCurrentControl = e;
            }
        } catch (...) {
        }
        if (failed) {
            FCurrentControl = e;
            VentiqMessage::Post(VentiqMessage::Type(wm_setvalidationfocus), 0, this);
            return false;
        }
    }
    if (!pageOk)
        VentiqMessage::Post(VentiqMessage::Type(wm_setvalidationfocus), 0, this);
    return pageOk;
}

bool Tf_EditFanParams::QueueSetCommands(int interfaceID, const QString &fanAddress, bool multipleFans)
{
    FNewAddress.clear();
    QWidget *page = ActivePage();
    const QString target = QString::number(interfaceID) + QLatin1Char(':') + fanAddress;
    const size_t firstLine = size_t(FSetList->Count());
    auto invalid = [&](QWidget *w, const QString &label) {
        MessageBoxes::Error(tr("Invalid value for %1. \r\nSet operation will be aborted.").arg(label));
        restoreCursor();
        UpdateActions(true);
        PC_Einstellungen->setEnabled(true);
        if (w->isEnabled() && w->isVisible())
            w->setFocus();
        return false;
    };
    for (QObject *o : page->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        TFCLAttributEntry *a = AttributeOf(w);
        // The page itself is disabled while a write runs: only the control's
        // own state counts.
        if (!w || !a || qobject_cast<QLabel *>(w) || w->testAttribute(Qt::WA_ForceDisabled) || !a->WriteAllowed || w->isHidden())
            continue;
        const QString label = a->GetLanguageTextForControl(w);
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            if (e->isReadOnly())
                continue;
            QString value = e->text();
            const QChar f = a->Format();
            if (value.isEmpty() || (!a->NumberFormat.isEmpty() && f != QLatin1Char('T') && value.trimmed().isEmpty()))
                return invalid(e, label);
            if (f == QLatin1Char('E') || f == QLatin1Char('F') || f == QLatin1Char('S') || f == QLatin1Char('Z')) {
                const int p = value.indexOf(QLocale::system().decimalPoint());
                if (p >= 0)
                    value.replace(p, QLocale::system().decimalPoint().size(), QLatin1String("."));
            }
            if (a->FCLName == QLatin1String("SENSOR_UNIT")) {
                if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char(')')) || value.contains(QLatin1Char(';')))
                    return invalid(e, label);
                bool known = false;
                const QStringList lines = SensorUnitLines(interfaceID, fanAddress, value, stackOfInterface(interfaceID), &known);
                if (!known)
                    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekanntes Busprotokoll"));
                for (const QString &l : lines)
                    FSetList->AddQuery(l, fanAddress, label, interfaceID);
                continue;
            }
            if (!ValueFitsLine(value))
                return invalid(e, label);
            FNewAddress = TrackAddress(a->FCLName, value, FNewAddress);
            QString line = a->FCLSetQuery;
            line.replace(line.indexOf(QLatin1String("%s")), 2, target);
            line.replace(line.indexOf(QLatin1String("%s")), 2, value);
            FSetList->AddQuery(line, fanAddress, label, interfaceID);
        } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
            if (!(FDeviceEntry->FProtocolSubfamily & 4) && c->isChecked() && a->FCLSetQuery.contains(QLatin1String("SAVE_SET_VALUE"))) {
                if (!FSaveSetValueToEEPROMWarning) {
                    FSaveSetValueToEEPROMWarning = true;
                    FSaveSetValueToEEPROM = MessageBoxes::Show(MessageBoxes::Kind::Warning,
                                                               tr("Please disable \"Save set value to EEPROM\" if you \r\nintend to send new set values in "
                                                                  "short intervals,\r\nbecause the maximum number of write cycles is limited.\r\nReally "
                                                                  "enable this function?"),
                                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                                            == QMessageBox::Yes;
                }
                if (!FSaveSetValueToEEPROM)
                    c->setChecked(false);
            }
            QString line = a->FCLSetQuery;
            line.replace(line.indexOf(QLatin1String("%s")), 2, target);
            line.replace(line.indexOf(QLatin1String("%s")), 2, c->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
            FSetList->AddQuery(line, fanAddress, label, interfaceID);
        } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
            const auto *fp = cb->currentIndex() < 0 ? nullptr : reinterpret_cast<const TFixParamEntry *>(cb->currentData().value<quintptr>());
            if (!fp)
                return invalid(cb, label);
            QString line = a->FCLSetQuery;
            line.replace(line.indexOf(QLatin1String("%s")), 2, target);
            line.replace(line.indexOf(QLatin1String("%s")), 2, fp->FFCLName);
            FSetList->AddQuery(line, fanAddress, label, interfaceID);
        }
    }
    if (FSetList->Count() == 0)
        JvProgress->hide();
    if (!FSetList->IsSetValueOnly(multipleFans)) {
        FSetList->AddQuery(QStringLiteral("SET(%1:%2, RESET);").arg(interfaceID).arg(fanAddress), fanAddress, tr("Reset"), interfaceID);
        FSetList->ReorderSetvalueCommands(FNewAddress, interfaceID, firstLine);
    }
    return true;
}

void Tf_EditFanParams::b_setzenClick()
{
    if (!FActivefan)
        return;
    const int group = ActiveGroupID();
    if (group == 21) {
        FDatasetAdrRead = false;
        TimerDataSetTimeout->start();
        StartDatasetOperation();
        return;
    }
    if (group == 72) {
        WriteRFIDPassword();
        return;
    }
    setStatusText(tr("Writing..."));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FCursorChanged = true;
    UpdateActions(false);
    if (!ValidatePage()) {
        restoreCursor();
        UpdateActions(true);
        setStatusText(tr(kHelpHint.toUtf8().constData()));
        return;
    }
    PC_Einstellungen->setEnabled(false);
    beginWrite();
    FSetList->ClearQueries();
    FSetList->FOnUpdateProgress = [this](int p) { UpdateProgressBar(p); };
    FSetTabNumber = PC_Einstellungen->currentIndex();
    JvProgress->setValue(0);
    JvProgress->show();
    FSaveSetValueToEEPROMWarning = false;
    FSaveSetValueToEEPROM = false;
    if (!QueueSetCommands(FActivefan->FanInterfaceID, FPhysFanAddr, false)) {
        FSetList->ClearQueries();
        JvProgress->hide();
        endWrite();
        return;
    }
    try {
        FSetList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("nach initialem SendQueries"));
}

void Tf_EditFanParams::b_SetAllClick()
{
    if (lb_Fan->count() <= 1) {
        b_setzenClick();
        return;
    }
    if (!FActivefan)
        return;
    if (ActiveGroupID() == 21) {
        StartDatasetOperation();
        return;
    }
    setStatusText(tr("Writing..."));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FCursorChanged = true;
    UpdateActions(false);
    if (!ValidatePage()) {
        restoreCursor();
        UpdateActions(true);
        setStatusText(tr(kHelpHint.toUtf8().constData()));
        return;
    }
    PC_Einstellungen->setEnabled(false);
    beginWrite();
    FSetList->ClearQueries();
    FSetList->FOnUpdateProgress = [this](int p) { UpdateProgressBar(p); };
    FSetTabNumber = PC_Einstellungen->currentIndex();
    JvProgress->setValue(0);
    JvProgress->show();
    FSaveSetValueToEEPROMWarning = false;
    FSaveSetValueToEEPROM = false;
    QString activeNewAddress;
    for (int i = 0; i < lb_Fan->count(); ++i) {
        auto *fan = fanOfRow(lb_Fan->item(i));
        if (!fan)
            continue;
        if (!QueueSetCommands(fan->FanInterfaceID, fan->FanAdress, true)) {
            FSetList->ClearQueries();
            JvProgress->hide();
            endWrite();
            return;
        }
        if (fan == FActivefan)
            activeNewAddress = FNewAddress;
    }
    FNewAddress = activeNewAddress;
    try {
        FSetList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::tb_resetClick()
{
    if (!FActivefan)
        return;
    FSetList->ClearQueries();
    FSetTabNumber = PC_Einstellungen->currentIndex();
    FSetList->AddQuery(QStringLiteral("SET(%1:%2, RESET_FULL);").arg(FActivefan->FanInterfaceID).arg(FPhysFanAddr), FPhysFanAddr, tr("Reset"),
                       FActivefan->FanInterfaceID);
    try {
        FSetList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    QueuePageQueries(true);
}

void Tf_EditFanParams::tb_resetallClick()
{
    FSetList->ClearQueries();
    FSetTabNumber = PC_Einstellungen->currentIndex();
    try {
        for (int i = 0; i < lb_Fan->count(); ++i) {
            auto *fan = fanOfRow(lb_Fan->item(i));
            if (fan)
                FSetList->AddQuery(QStringLiteral("SET(%1, RESET_FULL);").arg(fan->FanAdress), fan->FanAdress, tr("Reset"), fan->FanInterfaceID);
        }
        FSetList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ausnahme bei Alle Reset: ") + QString::fromUtf8(ex.what()));
    }
    QueuePageQueries(true);
}

void Tf_EditFanParams::UpdateProgressBar(int percent)
{
    if (percent < 100) {
        JvProgress->setValue(percent);
        return;
    }
    setStatusText(tr(kHelpHint.toUtf8().constData()));
    JvProgress->hide();
    JvProgress->setValue(0);
    FSetList->FOnUpdateProgress = nullptr;
    FWriting = false;
    TSetErrorRec rec;
    bool failures = false;
    if (FSetList->GetFirstError(rec)) {
        failures = true;
        if (!FFehlerliste)
            FFehlerliste = new TEditFehlerliste(this);
        FFehlerliste->Clear();
        do {
            QString logical;
            for (int i = 0; i < lb_Fan->count(); ++i)
                if (auto *fan = fanOfRow(lb_Fan->item(i));
                    fan && fan->FanAdress == rec.FanAddress)
                    logical = lb_Fan->item(i)->text();
            FFehlerliste->FehlerAusgeben(logical, rec.FanAddress, interfaceAddress(rec.InterfaceID), rec.Attribute, rec.Error);
        } while (FSetList->GetNextError(rec));
        FFehlerliste->exec();
    }
    const int group = ActiveGroupID();
    if (!FNewAddress.isEmpty() && FNewAddress != FPhysFanAddr && group != 21) {
        storeNewAddress();
        restoreCursor();
        VentiqMessage::Post(VentiqMessage::Type(wm_changetab), 0, this);
        return;
    }
    if (group == 21 && !failures) {
        DoDataSetReadOperation();
        return;
    }
    restoreCursor();
    clearShownValues();
    lv_error->clear();
    QueueActivePageQueries(false);
    try {
        FQueryList->SendDisableQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::beginWrite()
{
    // The reading of the page stops while the write goes out, so that the
    // SET lines do not queue behind it on the bus.
    FWriting = true;
    FQueryList->ClearQueries();
    sendCancel();
}

void Tf_EditFanParams::endWrite()
{
    // An abandoned write: the reading goes on.
    FWriting = false;
    QueuePageQueries(false);
}

void Tf_EditFanParams::storeNewAddress()
{
    if (!FActivefan)
        return;
    // The tree finds the fan under its new address at once: the answers of
    // the next reads come from there.
    if (TStructureTreeController *tree = FData->Tree())
        tree->SetFanAddress(FActivefan, FNewAddress);
    else
        FActivefan->FanAdress = FNewAddress;
    FPhysFanAddr = FNewAddress;
    l_physadr_einstellungen->setText(FNewAddress + QStringLiteral(" @ ") + interfaceAddress(FActivefan->FanInterfaceID));
    int32_t r = 0;
    try {
        OleCheck(FData->Com()->UpdateFan(FActivefan->ID, FNewAddress, FActivefan->FanDeviceTypeID, FActivefan->FanInterfaceID, FActivefan->Title,
                                         FActivefan->FanSoftware, r),
                 "UpdateFan");
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    FNewAddress.clear();
}

void Tf_EditFanParams::operatingModeSelect(QComboBox *combo)
{
    TFCLAttributEntry *a = AttributeOf(combo);
    if (!a || !combo->isEnabled())
        return;
    static const QStringList modes = {QStringLiteral("OPERATING_MODE1"), QStringLiteral("OPERATING_MODE2"), QStringLiteral("OPERATING_MODE_P1"),
                                      QStringLiteral("OPERATING_MODE_P2")};
    const auto *fp = reinterpret_cast<const TFixParamEntry *>(combo->currentData().value<quintptr>());
    if (modes.contains(a->FCLName) && fp && fp->FFCLName == QLatin1String("CLOSED_LOOP_SPEED_CONTROL"))
        MessageBoxes::Warning(tr("Operation mode has been changed to \r\nclosed loop speed control. If it was\r\nclosed loop sensor control "
                                 "previously\r\nP- and I-factor might be inappropriate now."));
}

// --- backup/restore ---------------------------------------------------------

void Tf_EditFanParams::fillDatasetActions()
{
    for (int i = 0; i < cb_datasetaction->count(); ++i)
        delete reinterpret_cast<TDataSetCommand *>(cb_datasetaction->itemData(i).value<quintptr>());
    cb_datasetaction->clear();
    struct Row
    {
        int right;
        const char *text;
        const char *write;
        const char *read;
    };
    static const Row rows[] = {
        {5123, QT_TR_NOOP("Load OEM data"), "SET(%s, DATASET_CUSTOMER_RESTORE, LOAD);", "GET(%s, DATASET_CUSTOMER_RESTORE);"},
        {5124, QT_TR_NOOP("Save as OEM data"), "SET(%s, DATASET_CUSTOMER_SAVE, SAVE);", "GET(%s, DATASET_CUSTOMER_SAVE);"},
        {5125, QT_TR_NOOP("Load factory defaults"), "SET(%s, DATASET_QRV_RESTORE, LOAD);", "GET(%s, DATASET_QRV_RESTORE);"},
        {5126, QT_TR_NOOP("Save as factory defaults"), "SET(%s, DATASET_QRV_SAVE, SAVE);", "GET(%s, DATASET_QRV_SAVE);"},
    };
    for (const Row &r : rows)
        if (FData->Authorization.HasWritePermission(r.right)) {
            auto *cmd = new TDataSetCommand{QString::fromLatin1(r.write), QString::fromLatin1(r.read)};
            cb_datasetaction->addItem(tr(r.text), QVariant::fromValue(reinterpret_cast<quintptr>(cmd)));
        }
    cb_datasetaction->setCurrentIndex(-1);
}

void Tf_EditFanParams::StartDatasetOperation()
{
    if (cb_datasetaction->currentIndex() < 0) {
        MessageBoxes::Error(tr("No action has been selected!"));
        return;
    }
    const auto *cmd = reinterpret_cast<const TDataSetCommand *>(cb_datasetaction->currentData().value<quintptr>());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FCursorChanged = true;
    FDatasetRunning = true;
    UpdateActions(false);
    PC_Einstellungen->setEnabled(false);
    FSetTabNumber = PC_Einstellungen->currentIndex();
    JvProgress->setValue(0);
    JvProgress->show();
    FSetList->FOnUpdateProgress = [this](int p) { UpdateProgressBar(p); };
    l_statuscaption->show();
    l_status->show();
    l_status->setStyleSheet(QStringLiteral("color: blue"));
    l_status->setText(tr("Loading or saving data..."));
    FSetList->ClearQueries();
    const int intf = FActivefan->FanInterfaceID;
    auto readAddress = [&](const char *name) {
        const QString line = QStringLiteral("GET(%1:%2, %3);").arg(intf).arg(FPhysFanAddr, QLatin1String(name));
        if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
            h->SendFCL(intf, line, TFCLAdhocAnswer::For(this, QStringLiteral("OnDatasetAddressAnswer"), [this](const QString &, TAnswerRecord &a, int &) {
                           onDatasetAddressAnswer(a);
                       }));
    };
    try {
        if (cmd->FCmdWrite.contains(QLatin1String("DATASET_CUSTOMER_RESTORE")) && !FDatasetAdrRead) {
            readAddress("DEVICE_ADDRESS_OEM");
            return;
        }
        if (cmd->FCmdWrite.contains(QLatin1String("DATASET_QRV_RESTORE")) && !FDatasetAdrRead) {
            readAddress("DEVICE_ADDRESS_QRV");
            return;
        }
        QString line = cmd->FCmdWrite;
        line.replace(QLatin1String("%s"), QString::number(intf) + QLatin1Char(':') + FPhysFanAddr);
        FSetList->AddQuery(line, FPhysFanAddr, cb_datasetaction->currentText(), intf);
        FSetList->SendQueries();
        if (cmd->FCmdWrite.contains(QLatin1String("RESTORE")) && !FNewAddress.isEmpty())
            storeNewAddress();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::onDatasetAddressAnswer(const TAnswerRecord &answer)
{
    if (!answer.status.isEmpty() && answer.status != QLatin1String("ERR_OK"))
        return;
    FDatasetAdrRead = true;
    if (answer.wert.contains(QLatin1String("ERR_"))) {
        FNewAddress.clear();
        FFanAddressReadFCLError = answer.wert;
        TimerDataSetError->start();
    } else {
        FNewAddress = answer.wert == FPhysFanAddr ? QString() : answer.wert;
    }
    restoreCursor();
    StartDatasetOperation();
}

void Tf_EditFanParams::DoDataSetReadOperation()
{
    if (!FDatasetRunning || !FActivefan)
        return;
    const auto *cmd = reinterpret_cast<const TDataSetCommand *>(cb_datasetaction->currentData().value<quintptr>());
    if (!cmd)
        return;
    FSetList->FOnUpdateProgress = [this](int p) { UpdateProgressBar(p); };
    FSetList->ClearQueries();
    FQueryList->ClearQueries();
    FQueryList->AddQuery(cmd->FCmdRead, FPhysFanAddr, cb_datasetaction, FActivefan->FanInterfaceID, QString(), false, 0, 21);
    try {
        FQueryList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::DatasetOperationFinished(bool success)
{
    if (!FDatasetRunning)
        return;
    FDatasetRunning = false;
    TimerDataSetTimeout->stop();
    l_statuscaption->show();
    l_status->show();
    l_status->setStyleSheet(success ? QStringLiteral("color: green") : QStringLiteral("color: red"));
    l_status->setText(success ? tr("Operation successfully finished") : tr("Operation failed!"));
    restoreCursor();
    JvProgress->hide();
    UpdateActions(true);
    PC_Einstellungen->setEnabled(true);
    FQueryList->ClearQueries();
    AttributesReadFinished();
}

// --- RFID password ---------------------------------------------------------

void Tf_EditFanParams::ReadRFIDPasswordHash()
{
    if (!FActivefan)
        return;
    FQueryList->FOnRFIDPasswordHash = [this](const TAnswerRecord &a) { onRFIDPasswordHashRead(a); };
    FQueryList->ClearQueries();
    FQueryList->AddQuery(QStringLiteral("GET(%s, RFID_APP_HASH_COMPLETE);"), FPhysFanAddr, nullptr, FActivefan->FanInterfaceID, QStringLiteral("H"), true, 0,
                         72);
    try {
        FQueryList->SendQueries();
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

void Tf_EditFanParams::showRFIDPasswordWarning(bool show, const QString &text)
{
    i_PasswordWarning->setVisible(show);
    l_RFIDPasswordWarning->setVisible(show);
    if (show)
        l_RFIDPasswordWarning->setText(text);
}

void Tf_EditFanParams::onRFIDPasswordHashRead(const TAnswerRecord &answer)
{
    if (!FRFIDPasswordHandler)
        return;
    switch (TRFIDPasswordHandler::GetPasswordState(answer.wert)) {
    case pwSet: showRFIDPasswordWarning(false); break;
    case pwInitial:
        showRFIDPasswordWarning(true, tr("Your fan still uses the factory default password for allowing write access via Kolibra. We recommend changing this "
                                         "password!"));
        break;
    case pwInvalid:
        showRFIDPasswordWarning(true, tr("Your fan seems to be some sample with no proper password for allowing write access via Kolibra defined. Please "
                                         "contact ruvo-marvo for help."));
        break;
    default: break;
    }
}

void Tf_EditFanParams::WriteRFIDPassword()
{
    if (!FActivefan)
        return;
    if (tf_Password->text() != tf_PasswordConfirmation->text()) {
        MessageBoxes::Error(tr("New password and its repetition\r\ndo not match!\r\nPlease enter password and repetition again.\r\nPay attention to the "
                               "casing of your input."));
        return;
    }
    if (tf_Password->text().isEmpty())
        MessageBoxes::Warning(tr("An empty password is not recommended!"));
    const QString hash = TRFIDPasswordHandler::GetPasswordHash(tf_Password->text()).remove(QLatin1Char(' '));
    const int intf = FActivefan->FanInterfaceID;
    showRFIDPasswordWarning(false);
    TFCLAnswerHandler *h = TFCLAnswerHandler::Global();
    if (!h)
        return;
    auto callback = TFCLAdhocAnswer::For(this, QStringLiteral("OnPasswordHashSetAnswer"), [this](const QString &, TAnswerRecord &a, int &) {
        if (a.parameter == QLatin1String("RFID_APP_HASH2"))
            ReadRFIDPasswordHash();
    });
    try {
        h->SendFCL(intf, QStringLiteral("SET(%1:%2, RFID_APP_HASH1, %3);").arg(intf).arg(FPhysFanAddr, hash.left(20)), callback);
        h->SendFCL(intf, QStringLiteral("SET(%1:%2, RFID_APP_HASH2, %3);").arg(intf).arg(FPhysFanAddr, hash.mid(20, 20)), callback);
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
}

// --- log file ----------------------------------------------------------------

QStringList Tf_EditFanParams::LogActivePage(const QString &sep) const
{
    QStringList lines;
    const int group = ActiveGroupID();
    if (group == 1001) {
        lines << lv_error->headerItem()->text(0) + sep + lv_error->headerItem()->text(1);
        for (int i = 0; i < lv_error->topLevelItemCount(); ++i)
            if (!lv_error->topLevelItem(i)->text(1).isEmpty())
                lines << lv_error->topLevelItem(i)->text(0) + sep + lv_error->topLevelItem(i)->text(1);
        return lines;
    }
    if (group == 21) {
        lines << QString() + sep + TFanQueryList::NotAvailableText() + sep + TFanQueryList::NotAvailableText();
        return lines;
    }
    TGroupDefinition *g = FGroupTree->FindGroup(group);
    if (g && !g->IsDynamicGroup())
        throw std::runtime_error("Unknown gui control encountered");
    const QString groupText = g ? g->FLanguageText : TFanQueryList::NotAvailableText();
    for (QObject *o : ActivePage()->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        TFCLAttributEntry *a = AttributeOf(w);
        if (!w || !a || qobject_cast<QLabel *>(w) || !w->isVisible())
            continue;
        QString value;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            value = e->text();
        else if (auto *cb = qobject_cast<QComboBox *>(w))
            value = cb->currentText();
        else if (auto *c = qobject_cast<QCheckBox *>(w))
            value = c->isChecked() ? tr("Enabled/Yes") : tr("Disabled/No");
        else
            throw std::runtime_error("Unknown gui control encountered");
        lines << groupText + sep + a->GetLanguageTextForControl(w) + sep + value;
    }
    return lines;
}

bool Tf_EditFanParams::SaveLog(const QString &fileName, bool textFilter, bool append, QString *error) const
{
    try {
        const QString sep = textFilter ? QString(CsvText::ListSeparator()) : QStringLiteral(",");
        QString text;
        if (append) {
            QFile old(fileName);
            if (old.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = old.readAll();
                if (bytes.startsWith("\xFF\xFE"))
                    text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
                else
                    text = QString::fromUtf8(bytes);
            }
        }
        for (const QString &l : LogActivePage(sep))
            text += l + QStringLiteral("\r\n");
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(f.errorString().toStdString());
        QByteArray out("\xFF\xFE", 2);
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        if (f.write(out) != out.size())
            throw std::runtime_error(f.errorString().toStdString());
        return true;
    } catch (const std::exception &ex) {
        if (error)
            *error = QString::fromUtf8(ex.what());
        return false;
    }
}

void Tf_EditFanParams::m_LogFanSettingsClick()
{
    QString filter;
    const QString file = QFileDialog::getSaveFileName(this, tr("Log fan settings"), QString(), tr("Text file (*.txt);;CSV file (*.csv)"), &filter);
    if (file.isEmpty())
        return;
    bool append = false;
    if (QFile::exists(file)) {
        const auto answer = MessageBoxes::Show(MessageBoxes::Kind::Question,
                                               tr("Selected file already exists.\r\nDo you want to overwrite it (\"yes\")\r\nor add to it (\"no\")?\r\nSelect "
                                                  "\"cancel\" to stop this operation."),
                                               QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        append = answer == QMessageBox::No;
    }
    QString error;
    if (!SaveLog(file, !filter.contains(QLatin1String("csv")), append, &error))
        MessageBoxes::Error(tr("Saving fan settings to log file\r\n%1 \r\nfailed. Reason: \r\n%2").arg(file, error));
}

// --- events ----------------------------------------------------------------

bool Tf_EditFanParams::event(QEvent *e)
{
    const int t = int(e->type());
    if (t == VentiqMessage::wm_deferredinit) {
        Init(FVST_Structure);
        return true;
    }
    if (t == wm_changetab) {
        ChangeTab();
        return true;
    }
    if (t == wm_setvalidationfocus) {
        if (FCurrentControl && FCurrentControl->isEnabled() && FCurrentControl->isVisible())
            FCurrentControl->setFocus();
        return true;
    }
    return QDialog::event(e);
}

bool Tf_EditFanParams::eventFilter(QObject *watched, QEvent *event)
{
    if (int(event->type()) == VentiqMessage::wm_refreshfanparams) {
        // The main window forwards the message to the dialog's work.
        RefreshFanParams();
        return false;
    }
    if (lb_Fan && watched == lb_Fan->viewport()
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!AcceptsDrop(drop->source())) {
            drop->ignore();
            return true;
        }
        // A copy: the tree keeps its nodes.
        drop->setDropAction(drop->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction);
        drop->accept();
        if (event->type() == QEvent::Drop)
            DropFromTree(drop->source());
        return true;
    }
    // The filter sits on the application (for the message above): only the
    // dialog's own fields are its business. Return in a field of another
    // window (the lock dialog's password) must not write this dialog's values.
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && edit->window() == this) {
        if (event->type() == QEvent::KeyPress) {
            if (edit == tf_Password || edit == tf_PasswordConfirmation) {
                auto *k = static_cast<QKeyEvent *>(event);
                if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                    b_setzen->click();
                    return true;
                }
                return false;
            }
            return editKeyPress(edit, static_cast<QKeyEvent *>(event));
        }
        if (event->type() == QEvent::FocusIn && !edit->isReadOnly())
            setBase(edit, QColor(Qt::yellow));
        if (event->type() == QEvent::FocusOut && !edit->isReadOnly())
            setBase(edit, windowColour());
    }
    return QDialog::eventFilter(watched, event);
}

void Tf_EditFanParams::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Escape, Cancel, the close box and the program's own close all hide
    // the dialog: the clean-up runs here, once per showing. A hide by the
    // window system (minimising) is none of these.
    if (e->spontaneous() || FIsClosing)
        return;
    finishShowing();
}

void Tf_EditFanParams::finishShowing()
{
    FIsClosing = true;
    sendCancel();
    FQueryList->ClearQueries();
    FDatasetRunning = false;
    TimerDataSetTimeout->stop();
    lb_Fan->clear();
    FActivefan = nullptr;
    restoreCursor();
    VentiqMessage::Post(VentiqMessage::wm_restoretreepopup);
    if (IMainWindowLink *m = FData->MainWindowLink()) {
        m->ChangeMenuStatus(true);
        if (QWidget *w = m->BalloonAnchor()) {
            w->raise();
            w->activateWindow();
        }
    }
}

// ---------------------------------------------------------------------------

Tf_EditFanParams *FanParamsDialog(TData *data) { return qobject_cast<Tf_EditFanParams *>(data->ParameterDialog.data()); }

Tf_EditFanParams *CreateFanParamsDialog(TData *data)
{
    if (Tf_EditFanParams *d = FanParamsDialog(data))
        return d;
    QWidget *owner = data->MainWindowLink() ? data->MainWindowLink()->BalloonAnchor() : nullptr;
    try {
        return new Tf_EditFanParams(data, owner);
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Parameterdialog nicht erzeugt: ") + QString::fromUtf8(ex.what()));
        return nullptr;
    }
}

Tf_EditFanParams *ShowFanParamsDialog(TData *data, Tf_FanStruktur *tree)
{
    if (IMainWindowLink *m = data->MainWindowLink())
        m->ChangeMenuStatus(false);
    QCoreApplication::processEvents();
    Tf_EditFanParams *d = CreateFanParamsDialog(data);
    if (!d)
        return nullptr;
    if (tree && !d->property("treeWatched").toBool()) {
        // The dialog goes with the tree window.
        QObject::connect(tree, &QObject::destroyed, d, [data] {
            if (data->ParameterDialog)
                delete data->ParameterDialog.data();
        });
        d->setProperty("treeWatched", true);
    }
    d->lb_Fan->clear();
    d->FActivefan = nullptr;
    d->FDeviceEntry = nullptr;
    d->FSetTabNumber = -1;
    d->show();
    d->raise();
    d->activateWindow();
    d->FVST_Structure = tree ? tree->VST : nullptr;
    QCoreApplication::processEvents();
    VentiqMessage::Post(VentiqMessage::wm_deferredinit, 0, d);
    return d;
}
