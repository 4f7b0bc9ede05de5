/*
 * Carries the program from the first login to the end: it builds menus, tool bars, status bar and
 * timers, loads the installation and closes the connections in order. FisSystemStart leads the
 * start through 1 (login due), 2 (login open), 3 (loading) and 0 (running), moved on by
 * SystemTimerTick. Menu entries are looked up by name in a table of handlers that other code can
 * add to. Messages reach HandleMessage through an event filter on the whole application. Quitting
 * takes two passes: closeEvent posts an order and waits in its own loop until SecondPass ends it
 * or the time runs out.
 */
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/WindowAids.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FCLScript.h"
#include "ventiq/core/FanInfoEntry.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/PlanInteraction.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/core/ZoomView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
const QString kSource = QStringLiteral("Hauptformular");
QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// The pictures of the plan's tool buttons, drawn rather than loaded.
QIcon toolIcon(const QString &entry)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor frame(40, 60, 110), face(210, 225, 250);
    // Draws one small window: a framed face with a dark bar two pixels high as its title. It
    // leaves the frame's pen set, which the line across the big window uses.
    auto screen = [&](const QRect &r) {
        p.setPen(frame);
        p.setBrush(face);
        p.drawRect(r);
        p.fillRect(r.left() + 1, r.top() + 1, r.width() - 1, 2, frame);
    };
    // The names decide the picture; a name not listed gets the crossed-out window of the last
    // branch, as mi_MultiMonitorOff does.
    if (entry == QLatin1String("mi_Zoom100")) {
        p.setPen(QPen(frame, 2));
        p.setBrush(face);
        p.drawEllipse(QRect(2, 2, 12, 12));
        p.drawLine(13, 13, 18, 18);
        QFont f = p.font();
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, QStringLiteral("1:1"));
    } else if (entry == QLatin1String("mi_BigWindow")) {
        screen(QRect(1, 4, 18, 11));
        p.drawLine(10, 5, 10, 14);
    } else if (entry == QLatin1String("mi_SeparateWindows")) {
        screen(QRect(1, 3, 10, 9));
        screen(QRect(8, 8, 10, 9));
    } else {
        screen(QRect(3, 4, 13, 11));
        p.setPen(QPen(QColor(190, 30, 30), 2));
        p.drawLine(2, 2, 17, 17);
    }
    return QIcon(pm);
}

} // namespace

// Length of one step of the idle count. LockScreenTick reckons 60 steps to the minute, so a
// shorter value makes the lock come sooner.
int Tf_Struktur::LockScreenTickMs = 1000;
// The longest closeEvent waits in its loop for the connections to close before it goes on without
// them.
int Tf_Struktur::QuitWaitMs = 3500;
int Tf_Struktur::FailureRowsLookMs = 1000;

// Handlers by entry name, one table for the program, created at the first call. An entry without a
// handler does nothing in triggerSlot, and ChangeMenuStatus keeps it disabled.
QHash<QString, std::function<void(Tf_Struktur *)>> &Tf_Struktur::MenuSlots()
{
    static QHash<QString, std::function<void(Tf_Struktur *)>> slots;
    return slots;
}
// Gives the state of the timer as OnTimerStateChanged understands it: 0 none, 1 the global one, 2
// that of an IO group. Without a function the state counts as 0.
std::function<int()> &Tf_Struktur::TimerStatusSlot()
{
    static std::function<int()> slot;
    return slot;
}
// A second source of edit mode besides the plan: EditMode is true when either says so.
std::function<bool()> &Tf_Struktur::EditModeSlot()
{
    static std::function<bool()> slot;
    return slot;
}
// Called once at the end of loading at the start. If it is empty, the log notes that there is no
// remote control.
std::function<void(Tf_Struktur *)> &Tf_Struktur::RemoteLogicSlot()
{
    static std::function<void(Tf_Struktur *)> slot;
    return slot;
}
// Called by UpdateDevelopmentMenu after the visibility is set, so what it changes is not
// overwritten in the same pass.
std::function<void(Tf_Struktur *)> &Tf_Struktur::RelaySimulationSlot()
{
    static std::function<void(Tf_Struktur *)> slot;
    return slot;
}
// Called when an installation has been loaded, at the start and after each Neuanmeldung. Its
// function must bear being called more than once.
std::function<void(Tf_Struktur *)> &Tf_Struktur::LoggedInSlot()
{
    static std::function<void(Tf_Struktur *)> slot;
    return slot;
}
std::function<bool(Tf_Struktur *)> &Tf_Struktur::CsvImportSlot()
{
    static std::function<bool(Tf_Struktur *)> slot;
    return slot;
}

std::function<void(Tf_Struktur *)> &Tf_Struktur::TimerStartSlot()
{
    static std::function<void(Tf_Struktur *)> slot;
    return slot;
}
// A QPointer turns null by itself when the window is destroyed, so the test before forwarding a
// relay box message never meets a dead window.
QPointer<QWidget> &Tf_Struktur::IOSettingsWindowHandle()
{
    static QPointer<QWidget> handle;
    return handle;
}

// Builds the whole window but loads nothing: the first tick of the system timer opens the login.
// Menus, status bar and tree window must exist before retranslate and ChangeMenuStatus, which use
// them without asking.
Tf_Struktur::Tf_Struktur(TData *data)
    : FData(data)
{
    setObjectName(QStringLiteral("f_Struktur"));
    setMinimumSize(700, 450);
    // The title bar of a user who may quit from the start: the login of such
    // a user (the administrator's first one included) then changes nothing
    // of the shown window. New buttons remake the native window, and the
    // window manager may map the new one at the size the window was made
    // with instead of maximised (it shrank behind the first-use question).
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinMaxButtonsHint);
    FitFileDialogs();
    buildMenus();
    buildStatusBar();
    buildTimers();

    // Creation: caption, tree window, plan area, timers.
    setWindowTitle(QStringLiteral("Ventiq ") + GetVersionText(OwnExecutablePath()));
    if (QAction *manual = Action(QStringLiteral("mi_Manual")))
        manual->setVisible(ManualExists(FData->AppDir(), DatabaseTools::DataFolder()));
    FBackgroundVisible = false;
    // FIsInit refuses a close until StartupState3 has finished loading. FInitConnections tells the
    // load to connect the computers as well.
    FInitConnections = FIsInit = true;
    f_FanStruktur = new Tf_FanStruktur(FData, this);
    f_FanStruktur->StatusPanel = sb_Main[0];
    // The tree window asks through this function and so sees both sources of edit mode without
    // knowing them.
    f_FanStruktur->MainWindowInEditMode = [this] { return EditMode(); };
    f_FanStruktur->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::LeftDockWidgetArea, f_FanStruktur);
    auto *area = new TPlanArea(this);
    PaintBox = area;
    setCentralWidget(area);
    PlanView = new TPlanInteraction(this, FData, area);
    // The next tick of the system timer finds the 1 and opens the login, by which time the event
    // loop is running.
    FisSystemStart = 1;
    // Stands for no report so far. UpdateRelayBoxStatus takes only 0 as a box that is present, so
    // until the first wm_relayboxstatus it counts as missing.
    FRelaisBoxStatus = -9999;
    PlanView->ShowWideScreenEntries();
    sb_Main[6]->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    retranslate();
    ChangeMenuStatus(false);
    FData->SetMainWindowLink(this);
    // On the application and not on this window, for two reasons: messages go to the thread's hub
    // as well, and input in any window of the program has to reset the idle count.
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { EndOfSession(); });
    t_SystemTimer->start();
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Systemtimer an"));
}

// The status bar: 7 panels side by side and the state pictures over them, all
// placed by hand (the plan side lays them out on every resize).
void Tf_Struktur::buildStatusBar()
{
    // The labels are only children of the bar and are not added to its layout, so their places are
    // free for PlanView->LayoutStatusBar.
    QStatusBar *bar = statusBar();
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(22);
    for (int i = 0; i < 7; ++i) {
        sb_Main[i] = new QLabel(bar);
        sb_Main[i]->setObjectName(QStringLiteral("sb_Main%1").arg(i));
        sb_Main[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sb_Main[i]->setIndent(3);
    }
    l_Zoom = new QLabel(bar);
    l_Zoom->setObjectName(QStringLiteral("l_Zoom"));
    l_Zoom->setAlignment(Qt::AlignCenter);
    auto picture = [bar](const char *name, const QColor &color) {
        auto *l = new QLabel(bar);
        l->setObjectName(QLatin1String(name));
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(color.darker(150));
        p.setBrush(color);
        p.drawRoundedRect(QRect(1, 1, 13, 13), 3, 3);
        // The painter must let go of the pixmap before the label takes it.
        p.end();
        l->setPixmap(pm);
        l->setFixedSize(16, 16);
        l->hide();
        return l;
    };
    i_TimerOn = picture("i_TimerOn", QColor(0, 160, 0));
    i_IOGroupTimer = picture("i_IOGroupTimer", QColor(0, 90, 220));
    i_IOUsed = picture("i_IOUsed", QColor(0, 160, 0));
    i_IOUsedUnavailable = picture("i_IOUsedUnavailable", QColor(220, 0, 0));
    i_IOUsedNoLinks = picture("i_IOUsedNoLinks", QColor(230, 200, 0));
    i_DateManipulation = picture("i_DateManipulation", QColor(200, 0, 120));
}

// The timers of the window: the system tick, the delayed shutdown of the
// communication and the lock screen tick.
void Tf_Struktur::buildTimers()
{
    t_SystemTimer = new QTimer(this);
    // A short first wait before the login opens; EnableSystemTimer and StartupState3 set the
    // second that applies afterwards.
    t_SystemTimer->setInterval(100);
    connect(t_SystemTimer, &QTimer::timeout, this, &Tf_Struktur::SystemTimerTick);
    t_shutdowntimer = new QTimer(this);
    t_shutdowntimer->setSingleShot(true);
    // Second step of quitting, started by PrepareQuit. Whether the shutdown works or fails,
    // wm_vqquit is posted, as the waiting loop of closeEvent would otherwise run until its time is
    // up.
    connect(t_shutdowntimer, &QTimer::timeout, this, [this] {
        t_shutdowntimer->stop();
        SayQuitting(tr("Quitting: closing the connections to the communication processes..."));
        try {
            OleCheck(FData->Com()->ShutdownCommunicationInterfaces(), "ShutdownCommunicationInterfaces");
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
        }
        VentiqMessage::Post(VentiqMessage::wm_vqquit);
    });
    t_LockScreenTimer = new QTimer(this);
    t_LockScreenTimer->setInterval(LockScreenTickMs);
    connect(t_LockScreenTimer, &QTimer::timeout, this, &Tf_Struktur::LockScreenTick);
}

Tf_Struktur::~Tf_Struktur()
{
    qApp->removeEventFilter(this);
    // Takes the link back only if it still points here, so a window created later keeps its own.
    if (FData->MainWindowLink() == this)
        FData->SetMainWindowLink(nullptr);
}

// The name serves three ends: object name, key in FActions and key of the handler. The handler is
// looked up at each click, so it may be registered after the menu is built.
QAction *Tf_Struktur::addAction(QMenu *menu, const QString &name)
{
    QAction *a = menu->addAction(QString());
    a->setObjectName(name);
    FActions.insert(name, a);
    connect(a, &QAction::triggered, this, [this, name] { triggerSlot(name); });
    return a;
}

void Tf_Struktur::buildMenus()
{
    // A menu with a parent becomes a submenu, one without goes into the menu bar. The menu's own
    // action gets the same name, and FMenus keeps the menu for texts, enabling and visibility.
    auto menu = [this](const QString &name, QMenu *parent = nullptr) {
        QMenu *m = parent ? parent->addMenu(QString()) : menuBar()->addMenu(QString());
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        FMenus.insert(name, m);
        return m;
    };
    QMenu *file = menu(QStringLiteral("mm_File"));
    for (const char *n : {"mi_NewLogin", "mi_EditMode", "mi_Assistant", "mi_FailureList", "mi_Statistics"})
        addAction(file, QLatin1String(n));
    // The entry must have been added before it can be fetched by name, so shortcuts and check
    // marks follow the loops.
    Action(QStringLiteral("mi_FailureList"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    file->addSeparator();
    addAction(file, QStringLiteral("mi_Quit"));
    Action(QStringLiteral("mi_EditMode"))->setCheckable(true);
    QMenu *view = menu(QStringLiteral("mm_View"));
    for (const char *n : {"mi_ZoomIn", "mi_ZoomOut", "mi_Zoom100", "mi_Zoom200", "mi_Zoom400", "mi_Zoom600", "mi_Zoom800",
                          "mi_Zoom1000"})
        addAction(view, QLatin1String(n));
    view->addSeparator();
    for (const char *n : {"mi_BigWindow", "mi_SeparateWindows", "mi_MultiMonitorOff"})
        addAction(view, QLatin1String(n))->setCheckable(true);
    view->addSeparator();
    addAction(view, QStringLiteral("mi_TreeUndocked"));
    addAction(view, QStringLiteral("mi_TreeDocked"));
    QMenu *options = menu(QStringLiteral("mm_Options"));
    for (const char *n : {"mi_DisplaySettings", "mi_ColourPalette", "mi_ChangePassword", "mi_Authorizations", "mi_OwnRights", "mi_ComputerInterfaces",
                          "mi_FanInfoShown", "mi_FanInfoTitle", "mi_FailureReactions", "mi_EmailSettings", "mi_IOSettings",
                          "mi_RemoteSettings", "mi_Timer", "mi_SaveCSV", "mi_LoadCSV"})
        addAction(options, QLatin1String(n));
    Action(QStringLiteral("mi_FanInfoTitle"))->setCheckable(true);
    // Titles count as shown from the start; the handler passes on each later change.
    Action(QStringLiteral("mi_FanInfoTitle"))->setChecked(true);
    Action(QStringLiteral("mi_Timer"))->setProperty("ImageIndex", 72);
    Action(QStringLiteral("mi_IOSettings"))->setProperty("ImageIndex", 82);
    QMenu *dev = menu(QStringLiteral("mm_Development"));
    QMenu *tests = menu(QStringLiteral("mi_Tests"), dev);
    addAction(tests, QStringLiteral("mi_ShowRights"));
    addAction(tests, QStringLiteral("mi_SendFCLCommand"));
    // The two separators get names and a place in FActions so that UpdateDevelopmentMenu can hide
    // them with their entries. ChangeMenuStatus passes over them.
    QAction *sep1 = dev->addSeparator();
    sep1->setObjectName(QStringLiteral("mi_SepScript"));
    FActions.insert(sep1->objectName(), sep1);
    addAction(dev, QStringLiteral("mi_FCLScript"));
    addAction(dev, QStringLiteral("mi_FCLAttributes"));
    QAction *sep2 = dev->addSeparator();
    sep2->setObjectName(QStringLiteral("mi_SepTime"));
    FActions.insert(sep2->objectName(), sep2);
    addAction(dev, QStringLiteral("mi_ManipulateTime"));
    addAction(dev, QStringLiteral("mi_RelaySimulation"));
    QMenu *help = menu(QStringLiteral("mm_Help"));
    addAction(help, QStringLiteral("mi_Index"))->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(help, QStringLiteral("mi_Manual"))->setShortcut(QKeySequence(Qt::Key_F2));
    addAction(help, QStringLiteral("mi_About"));
    // Needs the entries of the view menu, which it puts into the tool bar.
    buildToolBar();
    registerMenuSlots();
}

// The tool bar of the plan: its buttons are the menu entries themselves, so
// they share handler, enabled state and check mark.
void Tf_Struktur::buildToolBar()
{
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setIconSize(QSize(20, 20));
    addToolBar(Qt::TopToolBarArea, tools);
    for (const char *n : {"mi_Zoom100", "mi_BigWindow", "mi_SeparateWindows", "mi_MultiMonitorOff"}) {
        QAction *a = Action(QLatin1String(n));
        a->setIcon(toolIcon(QLatin1String(n)));
        tools->addAction(a);
    }
    ToolBar = tools;

    tb_FailureLog = new QToolBar(this);
    tb_FailureLog->setObjectName(QStringLiteral("tb_FailureLog"));
    tb_FailureLog->setMovable(false);
    tb_FailureLog->setFloatable(false);
    // Takes the bar out of the main window's context menu, so its visibility follows
    // ShowFailureLogProblem and not a click.
    tb_FailureLog->toggleViewAction()->setVisible(false);
    l_FailureLogProblem = new QLabel(tb_FailureLog);
    l_FailureLogProblem->setObjectName(QStringLiteral("l_FailureLogProblem"));
    l_FailureLogProblem->setStyleSheet(QStringLiteral("QLabel { background: #c00000; color: white; padding: 3px; }"));
    l_FailureLogProblem->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tb_FailureLog->addWidget(l_FailureLogProblem);
    // Puts the warning bar on a row of its own below the tools, where it can use the full width.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, tb_FailureLog);
    tb_FailureLog->hide();
}

// The text is at once the switch: any text shows the red bar, an empty one hides it. Line breaks
// become spaces to keep the bar one line high.
void Tf_Struktur::ShowFailureLogProblem(const QString &text)
{
    l_FailureLogProblem->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    tb_FailureLog->setVisible(!text.isEmpty());
}

// The entries this window serves itself.
void Tf_Struktur::registerMenuSlots()
{
    // The handlers get the window as a parameter and hold none, because the table outlives a
    // window. An insert replaces what was registered under the same name before.
    auto &slots = MenuSlots();
    slots.insert(QStringLiteral("mi_NewLogin"), [](Tf_Struktur *w) { w->NeuAnmeldenClick(); });
    // The plant view's entries.
    slots.insert(QStringLiteral("mi_ZoomIn"), [](Tf_Struktur *w) { w->PlanView->ZoomIn(); });
    slots.insert(QStringLiteral("mi_ZoomOut"), [](Tf_Struktur *w) { w->PlanView->ZoomOut(); });
    slots.insert(QStringLiteral("mi_Zoom100"), [](Tf_Struktur *w) { w->PlanView->Zoom100(); });
    // The factor is captured by value, so each entry keeps its own: mi_Zoom400 calls ZoomTo(400).
    for (int z : {200, 400, 600, 800, 1000})
        slots.insert(QStringLiteral("mi_Zoom%1").arg(z), [z](Tf_Struktur *w) { w->PlanView->ZoomTo(z); });
    slots.insert(QStringLiteral("mi_BigWindow"), [](Tf_Struktur *w) { w->PlanView->BigWindow(); });
    slots.insert(QStringLiteral("mi_SeparateWindows"), [](Tf_Struktur *w) { w->PlanView->SeparateWindows(); });
    slots.insert(QStringLiteral("mi_MultiMonitorOff"), [](Tf_Struktur *w) { w->PlanView->MultiMonitorOff(); });
    slots.insert(QStringLiteral("mi_TreeUndocked"), [](Tf_Struktur *w) { w->PlanView->TreeUndocked(); });
    slots.insert(QStringLiteral("mi_TreeDocked"), [](Tf_Struktur *w) { w->PlanView->TreeDocked(); });
    // One window at a time: a second call brings the open one to the front. The menus are disabled
    // while it is open, and wm_dialogclosed enables them again.
    slots.insert(QStringLiteral("mi_FanInfoShown"), [](Tf_Struktur *w) {
        if (Tf_FanInfoEntry *open = Tf_FanInfoEntry::Instance()) {
            open->raise();
            return;
        }
        w->ChangeMenuStatus(false);
        (new Tf_FanInfoEntry(w->FData, w->f_FanStruktur, w))->show();
    });
    slots.insert(QStringLiteral("mi_EditMode"), [](Tf_Struktur *w) { w->PlanView->ToggleEditMode(); });
    // The entry has already changed its check mark when the handler runs, so isChecked gives the
    // new state.
    slots.insert(QStringLiteral("mi_FanInfoTitle"), [](Tf_Struktur *w) {
        w->PlanView->ShowTitles(w->Action(QStringLiteral("mi_FanInfoTitle"))->isChecked());
    });
    // Takes the same way as the title bar's button, through closeEvent with its refusals and its
    // waiting.
    slots.insert(QStringLiteral("mi_Quit"), [](Tf_Struktur *w) { w->close(); });
    slots.insert(QStringLiteral("mi_Index"), [](Tf_Struktur *w) { ShowHelpContext(10, w->FData->AppDir()); });
    slots.insert(QStringLiteral("mi_Manual"), [](Tf_Struktur *w) { OpenManual(w->FData->AppDir(), DatabaseTools::DataFolder()); });
    slots.insert(QStringLiteral("mi_SendFCLCommand"), [](Tf_Struktur *w) { w->sendFCLCommand(); });
    slots.insert(QStringLiteral("mi_FCLScript"), [](Tf_Struktur *w) {
        Tf_FCLSkript console(w);
        console.exec();
    });
}

// The only place that gives menus and entries their texts: they are created empty. Runs at
// construction and on each language change. A new entry needs a line in the table here, or it
// stays without a caption.
void Tf_Struktur::retranslate()
{
    const QHash<QString, QString> texts = {
        {QStringLiteral("mm_File"), tr("&File")},
        {QStringLiteral("mi_NewLogin"), tr("&Lock/New login")},
        {QStringLiteral("mi_EditMode"), tr("&Edit-Mode")},
        {QStringLiteral("mi_Assistant"), tr("&Configuration assistant")},
        {QStringLiteral("mi_FailureList"), tr("&Failure list")},
        {QStringLiteral("mi_Statistics"), tr("&Statistics")},
        {QStringLiteral("mi_Quit"), tr("&Quit application")},
        {QStringLiteral("mm_View"), tr("&View")},
        {QStringLiteral("mi_ZoomIn"), tr("Zoom &in")},
        {QStringLiteral("mi_ZoomOut"), tr("Zoom &out")},
        // The zoom entries start where the menu's other texts start (spaces
        // before the shorter figures put 1000 % out of line with them).
        {QStringLiteral("mi_Zoom100"), tr("100 %")},
        {QStringLiteral("mi_Zoom200"), tr("200 %")},
        {QStringLiteral("mi_Zoom400"), tr("400 %")},
        {QStringLiteral("mi_Zoom600"), tr("600 %")},
        {QStringLiteral("mi_Zoom800"), tr("800 %")},
        {QStringLiteral("mi_Zoom1000"), tr("1000 %")},
        {QStringLiteral("mi_BigWindow"), tr("Big window")},
        {QStringLiteral("mi_SeparateWindows"), tr("Separate windows")},
        // Neither the big window nor the separate windows.
        {QStringLiteral("mi_MultiMonitorOff"), tr("One normal window")},
        {QStringLiteral("mi_TreeUndocked"), tr("Structure tree undocked")},
        {QStringLiteral("mi_TreeDocked"), tr("Structure tree docked")},
        {QStringLiteral("mm_Options"), tr("&Options")},
        {QStringLiteral("mi_DisplaySettings"), tr("&Display settings")},
        {QStringLiteral("mi_ColourPalette"), tr("&Colour palette")},
        {QStringLiteral("mi_ChangePassword"), tr("Change &password")},
        {QStringLiteral("mi_Authorizations"), tr("&Authorizations and configurations")},
        {QStringLiteral("mi_OwnRights"), tr("&My rights")},
        {QStringLiteral("mi_ComputerInterfaces"), tr("Computer and &interfaces")},
        {QStringLiteral("mi_FanInfoShown"), tr("&Fan information shown")},
        {QStringLiteral("mi_FanInfoTitle"), tr("Show fan information &texts with title")},
        {QStringLiteral("mi_FailureReactions"), tr("Failure &reactions")},
        {QStringLiteral("mi_EmailSettings"), tr("&E-mail settings")},
        {QStringLiteral("mi_IOSettings"), tr("I/&O settings")},
        {QStringLiteral("mi_RemoteSettings"), tr("Re&mote control settings")},
        {QStringLiteral("mi_Timer"), tr("Timer")},
        {QStringLiteral("mi_SaveCSV"), tr("&Save configuration to CSV file")},
        {QStringLiteral("mi_LoadCSV"), tr("&Load configuration from CSV file")},
        {QStringLiteral("mm_Development"), tr("&Development")},
        {QStringLiteral("mi_Tests"), tr("&Tests")},
        {QStringLiteral("mi_ShowRights"), tr("Zeige Rechte")},
        {QStringLiteral("mi_SendFCLCommand"), tr("FCL-Befehl senden")},
        {QStringLiteral("mi_FCLScript"), tr("FCL-Skript senden")},
        {QStringLiteral("mi_FCLAttributes"), tr("FCL Attribute")},
        {QStringLiteral("mi_ManipulateTime"), tr("&Manipulate time and date")},
        {QStringLiteral("mi_RelaySimulation"), tr("&Relay simulation")},
        {QStringLiteral("mm_Help"), tr("&Help")},
        {QStringLiteral("mi_Index"), tr("&Index")},
        {QStringLiteral("mi_Manual"), tr("User &manual")},
        {QStringLiteral("mi_About"), tr("&About Ventiq...")},
    };
    // Hints of the tool buttons (the menu shows the texts above).
    const QHash<QString, QString> hints = {
        {QStringLiteral("mi_Zoom100"), tr("Zoom 100%")},
        {QStringLiteral("mi_BigWindow"), tr("Big window")},
        {QStringLiteral("mi_SeparateWindows"), tr("Separate windows")},
        {QStringLiteral("mi_MultiMonitorOff"), tr("Multi-monitor off")},
    };
    // A hint set explicitly is kept when setText runs below; a button without one would show the
    // menu text instead.
    for (auto it = hints.begin(); it != hints.end(); ++it)
        FActions.value(it.key())->setToolTip(it.value());
    // The date in the status bar in the new language's format.
    sb_Main[6]->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    i_TimerOn->setToolTip(tr("Global set value timer is activated"));
    i_IOGroupTimer->setToolTip(tr("IO-group timer activated, if need be deactivating global timer"));
    i_IOUsed->setToolTip(tr("Relaybox is present and IO-group(s) is/are activated"));
    i_IOUsedUnavailable->setToolTip(tr("Relaybox is missing but IO-group(s) is/are activated!"));
    i_IOUsedNoLinks->setToolTip(tr("Relaybox is present but at least one IO-group has no fans."));
    i_DateManipulation->setToolTip(tr("Warning: date and time for timer are currently being faked!"));
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        // Menus are looked up first and entries second, as both kinds share the one table. A name
        // in neither is passed over.
        if (QMenu *m = FMenus.value(it.key()))
            m->setTitle(it.value());
        else if (QAction *a = FActions.value(it.key()))
            a->setText(it.value());
    }
}

void Tf_Struktur::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    // The floating tree belongs above the main window: whenever the main
    // window comes to the front (a dialog closing, a reload), the tree
    // follows, also where no window manager keeps tool windows on top.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && f_FanStruktur && f_FanStruktur->isFloating()
        && f_FanStruktur->isVisible())
        f_FanStruktur->raise();
    QMainWindow::changeEvent(e);
}

void Tf_Struktur::triggerSlot(const QString &name)
{
    // A copy of the handler, so it stays valid even if the table is changed while it runs.
    const auto slot = MenuSlots().value(name);
    if (slot)
        slot(this);
}

void Tf_Struktur::sendFCLCommand()
{
    bool ok = false;
    const QString command = QInputDialog::getText(this, tr("FCL-Befehl senden"), tr("FCL Befehl"),
                                                  QLineEdit::Normal, QString(), &ok);
    // Tells a cancelled input from an empty one: an empty text confirmed with OK is still sent.
    if (!ok)
        return;
    try {
        OleCheck(FData->Com()->SendFCLCommand(0, command), "SendFCLCommand");
    } catch (const EOleException &ex) {
        MessageBoxes::Error(QString::fromUtf8(ex.what()));
    }
}

// Either source is enough. closeEvent refuses to close while this is true, except on a stop
// signal.
bool Tf_Struktur::EditMode() const
{
    if (PlanView && PlanView->FisEditMode)
        return true;
    const auto &slot = EditModeSlot();
    return slot && slot();
}

void Tf_Struktur::showEvent(QShowEvent *e)
{
    // Showing the window during the start sets the bar against closing again; StartupState3 lifts
    // it after loading. Later showings, with the state at 0, change nothing.
    if (FisSystemStart != 0)
        FIsInit = true;
    QMainWindow::showEvent(e);
}

// Called by the login dialog too, while it is still open. The ticks that then arrive find state 2
// and only refresh the status bar.
void Tf_Struktur::EnableSystemTimer()
{
    t_SystemTimer->setInterval(1000);
    t_SystemTimer->start();
}

// Shows the menu for now. The next ChangeMenuStatus calls UpdateDevelopmentMenu, which decides by
// the permissions again.
void Tf_Struktur::ShowTestMenu()
{
    FDevelopmentForTests = true;
    Menu(QStringLiteral("mm_Development"))->menuAction()->setVisible(true);
    Menu(QStringLiteral("mi_Tests"))->menuAction()->setVisible(true);
}

void Tf_Struktur::ShowLoginBackground()
{
    // The picture is read from the working directory and kept. If the file is missing the image
    // stays null, and the next call looks for it again.
    if (FBackgroundImage.isNull()) {
        const QString file = QDir::current().filePath(QStringLiteral("background.jpg"));
        if (QFile::exists(file))
            FBackgroundImage.load(file);
    }
    FBackgroundVisible = true;
    PlanView->View()->BackgroundImage = FBackgroundImage;
    PlanView->View()->InvalidateFloorPlan();
}

// Enables or disables the menus as a whole, then takes away what the user's permissions don't
// allow. Permissions only ever switch entries off here, so the first loop must run before them and
// must reset what an earlier user lost. Call it after each login and whenever a window that
// blocked the menus closes.
void Tf_Struktur::ChangeMenuStatus(bool MenuEnabled)
{
    for (QMenu *m : FMenus)
        m->menuAction()->setEnabled(MenuEnabled);
    const auto &slots = MenuSlots();
    for (auto it = FActions.begin(); it != FActions.end(); ++it) {
        if (it.value()->isSeparator())
            continue;
        // An entry whose window does not exist yet stays disabled.
        it.value()->setEnabled(MenuEnabled && slots.value(it.key()));
    }
    f_FanStruktur->tb_Collapse->setEnabled(MenuEnabled);
    f_FanStruktur->tb_expand->setEnabled(MenuEnabled);
    f_FanStruktur->tb_Help->setEnabled(MenuEnabled);
    f_FanStruktur->SetMenusEnabled(MenuEnabled);
    if (MenuEnabled) {
        const TAuthorization &a = FData->Authorization;
        auto off = [this](const char *name) { Action(QLatin1String(name))->setEnabled(false); };
        // Several permissions can lead to one entry: it goes off only if each of them is missing.
        // A user with 4005 alone keeps mi_Authorizations.
        if (!a.HasWritePermission(1000) && !a.HasWritePermission(4005) && !a.HasWritePermission(4006))
            off("mi_Authorizations");
        if (!a.HasWritePermission(1001) && !a.HasWritePermission(1002))
            off("mi_ComputerInterfaces");
        if (!a.HasWritePermission(1006))
            off("mi_SaveCSV");
        if (!a.HasWritePermission(1007))
            off("mi_LoadCSV");
        if (!a.HasWritePermission(1002) && !a.HasWritePermission(1003) && !a.HasWritePermission(1007))
            off("mi_Assistant");
        if (!a.HasWritePermission(2003))
            off("mi_ColourPalette");
        if (!a.HasPermission(4012))
            off("mi_OwnRights");
        if (!a.HasWritePermission(4000))
            off("mi_FailureReactions");
        if (!a.HasReadPermission(4001) && !a.HasReadPermission(4002) && !a.HasReadPermission(4003))
            off("mi_EmailSettings");
        if (!a.HasWritePermission(4008))
            off("mi_ChangePassword");
        const bool mayQuit = a.HasWritePermission(4010);
        if (!mayQuit)
            off("mi_Quit");
        // The title bar keeps its buttons whatever the user may do: new
        // buttons would make a new native window, hidden and mapped anew,
        // and the window manager may map it at another size than the one
        // shown. Without the right to quit, the close is refused instead
        // (closeEvent).
        if (!a.HasWritePermission(4011))
            off("mi_NewLogin");
        // Must follow the loop above, which enables mi_Timer whenever it has a handler; here the
        // timer's state has its say.
        OnTimerStateChanged();
    }
    // Runs in both cases, as visibility depends on the permissions and not on MenuEnabled.
    UpdateDevelopmentMenu();
}

// Both pictures are hidden first, so at most one shows afterwards. With an IO group's timer active
// (2) the entry is disabled whatever the permissions say; with 0 or 1 it needs permission 4018 and
// a handler.
void Tf_Struktur::OnTimerStateChanged()
{
    i_IOGroupTimer->hide();
    i_TimerOn->hide();
    QAction *timer = Action(QStringLiteral("mi_Timer"));
    const auto &status = TimerStatusSlot();
    const int s = status ? status() : 0;
    const bool mayTimer = FData->Authorization.HasWritePermission(4018) && MenuSlots().value(QStringLiteral("mi_Timer"));
    switch (s) {
    case 0:
        // The state can change while the menus are disabled, behind an open window for instance.
        // The entry then has to stay disabled too.
        timer->setEnabled(mayTimer && Menu(QStringLiteral("mm_Options"))->menuAction()->isEnabled());
        timer->setProperty("ImageIndex", 72);
        break;
    case 1:
        i_TimerOn->show();
        timer->setEnabled(mayTimer && Menu(QStringLiteral("mm_Options"))->menuAction()->isEnabled());
        timer->setProperty("ImageIndex", 78);
        break;
    case 2:
        i_IOGroupTimer->show();
        timer->setEnabled(false);
        timer->setProperty("ImageIndex", 72);
        break;
    // The entry keeps its state and picture; only the two status pictures are gone.
    default: Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannter Zeitschaltuhrstatus: %1").arg(s));
    }
}

// Visibility goes by three cases: 3004 shows every entry, 3006 alone shows just the clock, neither
// hides the menu. The marker file is looked at last and overrides the result for users without
// 3004. Entries are hidden rather than removed, so each call can start from any earlier state.
void Tf_Struktur::UpdateDevelopmentMenu()
{
    const TAuthorization &a = FData->Authorization;
    QMenu *dev = Menu(QStringLiteral("mm_Development"));
    // Some of the names are menus and some are entries, so the menu is tried first. Action must
    // know every other name, as its result is used unchecked.
    auto show = [this](const char *name, bool on) {
        if (QMenu *m = Menu(QLatin1String(name)))
            m->menuAction()->setVisible(on);
        else
            Action(QLatin1String(name))->setVisible(on);
    };
    const char *all[] = {"mi_Tests", "mi_SepScript", "mi_FCLScript", "mi_FCLAttributes", "mi_SepTime", "mi_ManipulateTime", "mi_RelaySimulation"};
    if (a.HasWritePermission(3004)) {
        dev->menuAction()->setVisible(true);
        for (const char *n : all)
            show(n, true);
        // The entry stays visible but grey: 3004 shows it, only 3006 allows its use.
        if (!a.HasWritePermission(3006))
            Action(QStringLiteral("mi_ManipulateTime"))->setEnabled(false);
        if (RelaySimulationSlot())
            RelaySimulationSlot()(this);
    } else if (a.HasWritePermission(3006)) {
        dev->menuAction()->setVisible(true);
        // Goes through the whole list and not just the one entry, so what another user saw before
        // is hidden.
        for (const char *n : all)
            show(n, QLatin1String(n) == QLatin1String("mi_ManipulateTime"));
    } else {
        dev->menuAction()->setVisible(false);
    }
    // The marker file adds the relay simulation for a user without the
    // developer right; the test clock stays with whoever holds its right.
    if (!a.HasWritePermission(3004) && QFile::exists(QDir(DatabaseTools::DataFolder()).filePath(QStringLiteral("Selvra.txt")))) {
        dev->menuAction()->setVisible(true);
        const bool clock = a.HasWritePermission(3006);
        // With the file and 3006 two entries show, with the file alone only the relay simulation.
        for (const char *n : all) {
            const QLatin1String name(n);
            show(n, name == QLatin1String("mi_RelaySimulation") || (clock && name == QLatin1String("mi_ManipulateTime")));
        }
        if (RelaySimulationSlot())
            RelaySimulationSlot()(this);
    }
}

// The heartbeat and the motor of the start. Once the program is closing it only stops the idle
// count. State 1 opens the login and state 3 loads; state 0 does the regular work of drawing what
// has changed.
void Tf_Struktur::SystemTimerTick()
{
    if (CancelApplication || isClosing) {
        t_LockScreenTimer->stop();
        return;
    }
    // The date is written anew on the 61st tick, so at one tick a second a new day shows within
    // about a minute.
    if (++FMinute > 60) {
        FMinute = 0;
        sb_Main[6]->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    }
    sb_Main[4]->setText(EditMode() ? tr("Edit mode") : QString());
    if (FisSystemStart == 1) {
        // Stopped first, as both the login and its dialog run event loops in which further ticks
        // would arrive.
        t_SystemTimer->stop();
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Systemtimer aus"));
        t_SystemTimer->setInterval(1000);
        ChangeMenuStatus(false);
        // Set before the login opens. The dialog starts the timer again, and a tick that still
        // found 1 would try a second login.
        FisSystemStart = 2;
        LoginAtStart();
    } else if (FisSystemStart == 3) {
        StartupState3();
    }
    // Asked again because LoginAtStart, called above, sets it when the login was cancelled.
    if (CancelApplication) {
        t_SystemTimer->stop();
        return;
    }
    PlanView->UpdateZoomLabel();
    // Drawing and heartbeat wait for the loaded installation.
    if (FisSystemStart == 0) {
        UpdateDisplay();
        PlanView->HeartbeatTick();
    }
}

// Result 1 goes on to loading; any other result ends the program. CancelApplication has to be set
// before close, as nobody is logged in whose permission would let CloseAllowed agree.
void Tf_Struktur::LoginAtStart()
{
    CancelApplication = false;
    const int result = ShowLoginDialog(FData, this, this, false);
    if (result != 1) {
        t_SystemTimer->stop();
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Systemtimer aus"));
        CancelApplication = true;
        FIsInit = false;
        FisSystemStart = 0;
        close();
        return;
    }
    PlanView->View()->InvalidateFloorPlan();
    FisSystemStart = 3;
    // The loading tick follows the login at once instead of up to a second
    // later; state 3 sets the heartbeat's interval again.
    t_SystemTimer->start(0);
    if (OnLoggedIn)
        OnLoggedIn();
}

// User and configuration may have changed with the login, and with them the length of the text.
void Tf_Struktur::showStatusPanel5()
{
    sb_Main[5]->setText(FData->FActiveUserName + QStringLiteral("  / ") + FData->FActiveConfigName);
    // Laid out again: the panel takes the width its text needs.
    if (PlanView)
        PlanView->LayoutStatusBar();
}

// Loads the installation and opens the program for work. The timer stands still during the load so
// that no tick starts a second one. Afterwards come the first node, the IO settings, the functions
// of the slots, the question about the assistant and the window layout. A failing call to the
// server is logged and the start goes on.
void Tf_Struktur::StartupState3()
{
    QElapsedTimer state3;
    state3.start();
    t_SystemTimer->stop();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Systemtimer aus"));
    f_FanStruktur->Laufzeit = 0;
    PlanView->FOldZoomidx = 0;
    if (CancelApplication)
        return;
    // Comes before Init here and in Neuanmeldung alike, so the device types are there when the
    // tree is loaded.
    FData->LoadFanDeviceTypes();
    activateWindow();
    FInitConnections = true;
    QElapsedTimer load;
    load.start();
    Init();
    LastLoadMs = load.elapsed();
    FIsInit = false;
    showStatusPanel5();
    t_SystemTimer->setInterval(1000);
    // Only now, as it reads the permissions of the user just logged in and the load is finished.
    ChangeMenuStatus(true);
    t_SystemTimer->start();
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Systemtimer an"));
    // From here on ticks draw and the window may be closed. It stands before the question below,
    // whose event loop already lets ticks through.
    FisSystemStart = 0;
    // The first node selected and its change applied at once: the tree view
    // may have made it its current node by itself already while the load
    // waited for the interfaces (a view that gets the focus without a
    // current node takes the first one), and then selecting it again
    // reports no change, which left plan and zone panel empty.
    if (QStandardItem *first = FData->Treeview->GetFirstNode()) {
        f_FanStruktur->VST->setCurrentIndex(first->index());
        // The change is applied directly in the next line, so a delayed one is not needed.
        f_FanStruktur->TimerFocus->stop();
        f_FanStruktur->ApplyChange(first);
    }
    try {
        OleCheck(FData->Com()->ActivateIOSettings(), "ActivateIOSettings");
    } catch (const EOleException &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    if (TimerStartSlot())
        TimerStartSlot()(this);
    if (!TimerStatusSlot())
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Keine Zeitschaltuhrverwaltung: tsNoTimer"));
    OnTimerStateChanged();
    // The first query with a user logged in; reports that came earlier were kept in
    // FRelaisBoxStatus only.
    UpdateRelayBoxStatus();
    if (RemoteLogicSlot())
        RemoteLogicSlot()(this);
    else
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Keine Fernsteuerung"));
    // An automatic login has nobody at the screen to answer, so the question is left out.
    if (FData->FAskForAssistant && !FData->FActiveUserIsAutoLogin) {
        if (MessageBoxes::Show(MessageBoxes::Kind::Question,
                               tr("You are using this configuration for the first time.\r\nDo you want to run the configuration assistant now?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes)
            triggerSlot(QStringLiteral("mi_Assistant"));
    }
    try {
        int32_t r = 0;
        OleCheck(FData->Com()->DisableConfigurationAssistantFlag(FData->FActiveConfigurationID, r), "DisableConfigurationAssistantFlag");
    } catch (const EOleException &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    PlanView->RestoreWindowLayout();
    PlanView->AssignDoubleClickHandler();
    t_LockScreenTimer->setInterval(LockScreenTickMs);
    // The idle count starts only here, so the window cannot lock itself during the login or the
    // load.
    t_LockScreenTimer->start();
    if (LoggedInSlot())
        LoggedInSlot()(this);
    LastState3Ms = state3.elapsed();
    // The automatic login starts the program but gives nobody access: the locked login follows at
    // once. It comes last, as the call returns only when somebody has logged in or quit.
    if (FData->FActiveUserIsAutoLogin)
        NeuAnmeldenClick();
}

// The tree window is told before and after, as the nodes it shows are replaced by the load.
// FInitConnections must be set by the caller.
void Tf_Struktur::Init()
{
    f_FanStruktur->BeginReload();
    FData->Tree()->LoadFromDatabase(FInitConnections);
    f_FanStruktur->TreeReloaded();
    PlanView->View()->InvalidateFloorPlan();
}

// Locks the window behind the modal login and decides by the result how much to load again. The
// same user with all computers connected just gets the menus back; another user or a lost computer
// causes a full reload. A login closed for the end of the program gives 0 and changes nothing
// here.
void Tf_Struktur::NeuAnmeldenClick()
{
    // Copied before the dialog opens, because LoginClicked overwrites or clears the name in the
    // data module.
    const QString user = FData->FActiveUserName;
    // Keeps LockScreenTick from asking for a second login while this one is open or its reload is
    // running.
    FLoginActive = true;
    const int result = ShowLoginDialog(FData, this, this, true);
    if (result == TFrm_LogIn::kQuitResult) {
        // The database could not be reached and the operator quit: the
        // program ends as on a stop signal, keeping the failure rows that
        // wait in the journal without asking (nobody is logged in to answer).
        FLoginActive = false;
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Beenden aus der gesperrten Anmeldung: wartende Fehlereinträge bleiben im Journal"));
        StopOnSignal();
        return;
    }
    // The same user after a lost computer: the installation is loaded
    // again, which connects to every computer anew (nothing reconnects by
    // itself).
    if (result == 1 && (FData->FActiveUserName != user || !FData->FComputersLost.isEmpty())) {
        // The reload restores the window as the new user left it.
        Neuanmeldung(true);
        f_FanStruktur->Laufzeit = 0;
        // Neuanmeldung disabled the menus; they come back only after the load, by the new user's
        // permissions.
        ChangeMenuStatus(true);
    } else if (result == 1) {
        ChangeMenuStatus(true);
        f_FanStruktur->Laufzeit = 0;
    }
    FLoginActive = false;
}

// A lock time of 0 or less switches the lock off. With 5 minutes the limit is 300, so the 301st
// tick without input locks the window. Keys, mouse movement and wheel set the count back to 0.
void Tf_Struktur::LockScreenTick()
{
    TGraphicsData *display = FData->DisplayProperties();
    if (!f_FanStruktur || FLoginActive || !display || display->LockScreenTime <= 0 || isClosing)
        return;
    if (++f_FanStruktur->Laufzeit > display->LockScreenTime * 60)
        NeuAnmeldenClick();
}

// Loads everything again while the window stays open: the old connections are told to end, the
// device types and the tree are read anew, and the view goes back to where it was. With
// InitDataConnections the computers are connected anew as well, under a notice and with disabled
// menus. FIsInit bars a close until the load is done.
void Tf_Struktur::Neuanmeldung(bool InitDataConnections)
{
    // What the operator looked at (a dialog's OK reloads all): the same node
    // with the same zoom and middle again afterwards, when it still exists.
    int32_t shownID = -1;
    // The ID is kept and not the node, as the load replaces the nodes.
    if (FData->Treeview)
        if (const TStructureTreeNodeData *n = FData->Treeview->GetNodeData(f_FanStruktur->FocusedNode()))
            shownID = n->ID;
    const TPlanInteraction::TPlace place = PlanView->Place();
    FIsInit = true;
    if (InitDataConnections) {
        // Every computer is connected anew; what fails again is reported
        // again.
        FData->FComputersLost.clear();
        auto *notice = new Tf_WaitDlg(this);
        FData->ReloadNotice = notice;
        notice->show();
        ChangeMenuStatus(false);
    }
    try {
        OleCheck(FData->Com()->PrepareCommunicationInterfaceShutdown(), "PrepareCommunicationInterfaceShutdown");
    } catch (const EOleException &ex) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
    }
    // The parameter dialog and its device types belong to the user before.
    if (FData->ParameterDialog)
        delete FData->ParameterDialog.data();
    FData->LoadFanDeviceTypes();
    activateWindow();
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
        h->ClearScanStateManager();
    // Init hands this to the load; it is set back to true afterwards, the value every other load
    // expects.
    FInitConnections = InitDataConnections;
    Init();
    FInitConnections = true;
    FIsInit = false;
    showStatusPanel5();
    // The display settings and the window layout as stored, and the first
    // node's plan at once.
    PlanView->ApplyDisplayOptions(true);
    PlanView->RestoreWindowLayout();
    // The node is looked up by its ID in the new tree. If it is gone, the first node is shown, and
    // the old zoom and middle are not restored, as they belonged to another plan.
    const TStructureTreeNodeData *before = shownID >= 0 && FData->Tree() ? FData->Tree()->GetNodeDataForID(shownID) : nullptr;
    if (QStandardItem *node = before && before->Node ? before->Node : FData->Treeview->GetFirstNode()) {
        f_FanStruktur->VST->setCurrentIndex(node->index());
        f_FanStruktur->TimerFocus->stop();
        f_FanStruktur->ApplyChange(node);
        if (before)
            PlanView->RestorePlace(place);
    }
    PlanView->View()->Paint();
    // A reload without a progress window leaves the notice to us.
    if (FData->ReloadNotice)
        delete FData->ReloadNotice.data();
    if (LoggedInSlot())
        LoggedInSlot()(this);
}

// Draws only what was marked as changed since the last call and clears each mark once drawn. Runs
// with every tick and, through wm_refreshdisplay, between ticks.
void Tf_Struktur::UpdateDisplay()
{
    TGraphicsData *display = FData->DisplayProperties();
    if (display && display->ShowScanned)
        if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
            h->UpdateScanStates();
    FData->MustUpdateFanblocks = false;
    if (FData->MustUpdateDisplay) {
        PlanView->View()->Paint();
        ZoomWindowDraw();
        FData->MustUpdateDisplay = false;
    }
    if (FData->MustUpdateTree) {
        f_FanStruktur->VST->viewport()->update();
        FData->MustUpdateTree = false;
    }
}

void Tf_Struktur::UpdateRelayBoxStatus()
{
    // Before a login (a USB change while the login dialog is open) there is
    // no configuration to ask; the login shows the state.
    if (FData->FActiveUserID <= 0)
        return;
    try {
        int32_t status = 0;
        OleCheck(FData->Com()->GetIOSettingsStatus(status), "GetIOSettingsStatus");
        // The pair decides the picture. Box present (0): status 1 gives 2, in order, and status 2
        // gives 3, a group without fans. Box missing: both give 1, the warning. Any other status
        // shows no picture.
        if (FRelaisBoxStatus == 0)
            SetIOStatusIcon(status == 1 ? 2 : status == 2 ? 3 : 0);
        else
            SetIOStatusIcon(status == 1 || status == 2 ? 1 : 0);
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler bei Relaisboxerkennung: ") + QString::fromUtf8(ex.what()));
    }
}

// Kinds: 0 none, 1 box missing, 2 in order, 3 group without fans. All pictures are hidden first,
// so never more than one is seen.
void Tf_Struktur::SetIOStatusIcon(int kind)
{
    i_IOUsed->hide();
    i_IOUsedUnavailable->hide();
    i_IOUsedNoLinks->hide();
    QAction *io = Action(QStringLiteral("mi_IOSettings"));
    io->setProperty("ImageIndex", kind == 3 ? 84 : 82);
    if (kind == 1)
        i_IOUsedUnavailable->show();
    else if (kind == 2)
        i_IOUsed->show();
    else if (kind == 3)
        i_IOUsedNoLinks->show();
}

void Tf_Struktur::UpdateTimeManipulationIcon()
{
    // Each Create here is matched by a Free after the value is read.
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    i_DateManipulation->setVisible(clock->FIsManipulating);
    clock->Free();
}

// Carries out a message of the program. True means it is used up and the filter stops it; false
// lets it go on to its receiver after the work is done.
bool Tf_Struktur::HandleMessage(int type, uint64_t wParam)
{
    using namespace VentiqMessage;
    switch (type) {
    case wm_vqquit:
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Start Message wm_vqquit"));
        t_shutdowntimer->stop();
        // With closeEvent waiting, the second pass runs here and ends its loop. Without a waiting
        // loop the window is closed in the ordinary way, and closeEvent runs the second pass
        // itself.
        if (FQuitLoop)
            SecondPass();
        else
            close();
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende Message wm_vqquit"));
        return true;
    case wm_vqquitprepare:
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Start Message wm_vqquitprepare"));
        // First step of quitting, run from the loop in which closeEvent waits.
        PrepareQuit();
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende Message wm_vqquitprepare"));
        return true;
    case wm_processadhocanswer:
        if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
            h->DoProcessAdhocAnswer();
        return true;
    case wm_relogin: Neuanmeldung(true); break;
    case wm_optionschanged:
        // The dialog wrote the settings into the data module; they are read
        // back from the database only where it stored them (right 2002), so
        // a change for this run only is not undone.
        PlanView->ApplyDisplayOptions(FData->Authorization.HasWritePermission(2002));
        // The answer handler keeps its own copy of the highlight switch: it
        // follows the options as applied, stored or for this run only.
        if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global()) {
            if (const TGraphicsData *display = FData->DisplayProperties())
                h->SetHighlightScanned(display->ShowScanned);
            h->ClearScanStateManager();
        }
        if (FData->Tree())
            FData->Tree()->ResetAllScannedFlags();
        raise();
        activateWindow();
        break;
    case wm_bringtofront:
        raise();
        activateWindow();
        break;
    case wm_refreshdisplay: UpdateDisplay(); break;
    case wm_reinittimersettings:
        if (FData->Tree()) {
            FData->Tree()->ClearTimerSettings();
            FData->Tree()->InitFanTimerSettings();
        }
        break;
    case wm_dialogclosed:
        ChangeMenuStatus(true);
        IOSettingsWindowHandle() = nullptr;
        break;
    case wm_relayboxrecheck: UpdateRelayBoxStatus(); break;
    case wm_relayboxstatus:
        // Only the low 32 bits count. UpdateRelayBoxStatus asks no more than whether the value is
        // 0.
        FRelaisBoxStatus = int64_t(uint32_t(wParam));
        UpdateRelayBoxStatus();
        // An open IO settings window shows the box as well, so it gets the news under its own
        // message.
        if (QWidget *io = IOSettingsWindowHandle())
            VentiqMessage::Post(wm_usbchanged, wParam, io);
        break;
    case wm_timemanipulationchanged:
        ChangeMenuStatus(true);
        UpdateTimeManipulationIcon();
        break;
    default: break;
    }
    return false;
}

// Sees each event of the application before its receiver does. Messages to the hub or to this
// window are carried out here; input on any widget resets the idle count and goes on untouched.
bool Tf_Struktur::eventFilter(QObject *watched, QEvent *event)
{
    const int type = int(event->type());
    if (VentiqMessage::IsVentiqMessage(type)) {
        // A message to a window of the program other than ours goes on to it.
        if (watched != VentiqMessage::ThreadHub() && watched != this)
            return QMainWindow::eventFilter(watched, event);
        const uint64_t wParam = static_cast<TVentiqMessageEvent *>(event)->WParam;
        return HandleMessage(type, wParam);
    }
    // The test for the tree window matters during the end of the program: SecondPass deletes it
    // while this filter is still installed.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::MouseMove || event->type() == QEvent::Wheel) && f_FanStruktur
        && watched->isWidgetType())
        f_FanStruktur->Laufzeit = 0;
    return QMainWindow::eventFilter(watched, event);
}

void Tf_Struktur::keyPressEvent(QKeyEvent *e)
{
    if (f_FanStruktur)
        f_FanStruktur->Laufzeit = 0;
    QMainWindow::keyPressEvent(e);
}

// A cancelled start may always close. Otherwise it takes a stop signal or permission 4010 to read,
// and in either case no load may be running. A stop signal during a load is refused here too, and
// closeOnSignal tries again.
bool Tf_Struktur::CloseAllowed() const
{
    return CancelApplication ||
           ((FStopOnSignal || FData->Authorization.HasReadPermission(4010)) && FisSystemStart != 3 && !FIsInit);
}

// Ends the program without asking anyone. FStopOnSignal is set first, because closeEvent and
// WaitForFailureRows read it to leave out their questions. The open dialogs are then rejected,
// which lets the calls waiting for them return.
void Tf_Struktur::StopOnSignal()
{
    FStopOnSignal = true;
    // The dialogs' own loops end first; the close then runs from the main
    // loop, where its quit wait is not nested inside a dialog.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // The login needs its own way out: a locked one would refuse an ordinary rejection.
        if (auto *login = qobject_cast<TFrm_LogIn *>(w))
            login->EndForQuit();
        else if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isModal())
            dialog->done(QDialog::Rejected); // a question or message box waiting for an answer
    }
    // Runs only after control is back in an event loop, when the rejected dialogs have had their
    // chance to return.
    QTimer::singleShot(0, this, &Tf_Struktur::closeOnSignal);
}

// Marks the end of the session, so that WaitForFailureRows asks nothing more, and closes its
// question if it is open. The rows then stay in the journal.
void Tf_Struktur::EndOfSession()
{
    FSessionEnds = true;
    if (auto *question = findChild<QMessageBox *>(QLatin1String(MessageBoxes::kFollowingQuestionName)); question && question->isVisible())
        question->done(QDialog::Rejected);
}

void Tf_Struktur::closeOnSignal()
{
    if (FSecondPassDone || !isVisible() || FQuitLoop)
        return; // closed, or the quit order already runs
    close();
    // Still open means the close was refused, by a load for example. It is tried again every 200
    // ms until the window closes or the quit order runs.
    if (isVisible() && !FQuitLoop && !FSecondPassDone)
        QTimer::singleShot(200, this, &Tf_Struktur::closeOnSignal);
}

// Refusals come first: a running load, a missing permission, edit mode. Then the state of quitting
// decides. The first accepted call waits for failure rows, posts wm_vqquitprepare and runs a loop
// until the connections are closed. That loop is ended by SecondPass or by QuitWaitMs, and the
// event is accepted in either case.
void Tf_Struktur::closeEvent(QCloseEvent *e)
{
    if (!CloseAllowed()) {
        Log()->Send(TLogging::LevelDetail, kSource,
                    QStringLiteral("Beenden verboten: isSystemStart: %1 isInit: %2 SystemAbbruch: %3")
                        .arg(FisSystemStart)
                        .arg(boolText(FIsInit), boolText(CancelApplication)));
        e->ignore();
        return;
    }
    // The title bar's close button is there for every user; a user whose
    // group may not quit is refused here and told why.
    if (e->spontaneous() && !FStopOnSignal && !isClosing && !FData->Authorization.HasWritePermission(4010)) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Beenden verboten, keine Schreibberechtigung für Objekt 4010"));
        statusBar()->showMessage(tr("Your user group may not close the program."), 10000);
        e->ignore();
        return;
    }
    // Edit mode holds the program open so that it is left on purpose first; a stop signal does not
    // wait for that.
    if (EditMode() && !FStopOnSignal) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Beenden verboten, da Editmode aktiv"));
        e->ignore();
        return;
    }
    if (FSecondPassDone) {
        e->accept();
        return;
    }
    // Reached when PrepareQuit has run without a waiting loop: wm_vqquit then closes the window,
    // and only the second pass is left to do.
    if (isClosing && !FQuitLoop) {
        SecondPass();
        e->accept();
        return;
    }
    if (FQuitLoop) {
        // The quit order is already waiting.
        e->ignore();
        return;
    }
    // True puts the close off: the program keeps running, and the timer there calls close again.
    // It has to come before anything below is switched off.
    if (WaitForFailureRows()) {
        e->ignore();
        return;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Schließen initiieren"));
    ChangeMenuStatus(false);
    t_SystemTimer->stop();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Systemtimer aus"));
    // Saved while the tree window still has its place; SecondPass undocks and deletes it.
    PlanView->SaveWindowLayout();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("PostMessage wm_vqquitprepare"));
    // Posted, not called: the work starts in the loop below, so that its later steps, a timer and
    // a second message, are delivered there.
    VentiqMessage::Post(VentiqMessage::wm_vqquitprepare);
    QEventLoop loop;
    // Tells the other methods that a loop is waiting: a further close is ignored, and SecondPass
    // ends the loop through it.
    FQuitLoop = &loop;
    // Bound to the loop as its receiver, so the timer cannot fire on a loop that has already gone.
    QTimer::singleShot(QuitWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    FQuitLoop = nullptr;
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Nach Warteschleife"));
    // The time ran out before wm_vqquit arrived. The tree window still has to be taken down and
    // the cursor restored.
    if (!FSecondPassDone)
        SecondPass();
    e->accept();
}

// True keeps the program running until the rows are written; false lets it quit. With nobody to
// ask, no connection, a failed query or no rows waiting it is false at once. A quit must not hang
// on a count that cannot be read.
bool Tf_Struktur::WaitForFailureRows()
{
    // Each new attempt to quit decides afresh, so the timer of an earlier wait must not close the
    // window meanwhile.
    if (t_FailureRowsWait)
        t_FailureRowsWait->stop();
    // A stop signal or the end of the session cannot be asked; the rows go
    // into the journal.
    if (FStopOnSignal || FSessionEnds || !FData->Com())
        return false;
    int32_t waiting = 0;
    if (FData->Com()->GetWaitingFailureRows(waiting) < 0 || waiting <= 0)
        return false;
    // The question follows the rows while it is open: a server that comes
    // back writes them, the count goes down, and with none left the box
    // closes by itself and the program ends.
    auto question = [this, &waiting]() -> QString {
        int32_t now = 0;
        if (!FData->Com() || FData->Com()->GetWaitingFailureRows(now) < 0 || now <= 0)
            return QString();
        waiting = now;
        return tr("%n failure(s) could not be written to the database yet. "
                  "Wait for the database server, or quit now and keep them in the journal? "
                  "They are written to the failure list at the next start.",
                  nullptr, now);
    };
    const QMessageBox::StandardButton answer =
        MessageBoxes::AskFollowing(this, question, FailureRowsLookMs, QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Discard,
                                   {{QMessageBox::Retry, tr("Wait for the server")}, {QMessageBox::Discard, tr("Keep in journal")}},
                                   QMessageBox::Ok);
    if (answer == QMessageBox::Ok) {
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Beenden: die wartenden Fehlereinträge sind geschrieben"));
        return false;
    }
    // The flags are looked at once more, as a signal or the end of the session may have arrived
    // while the box was open and closed it.
    if (answer != QMessageBox::Retry || FStopOnSignal || FSessionEnds) {
        Log()->Send(TLogging::LevelInfo, kSource,
                    QStringLiteral("Beenden: %1 wartende Fehlereinträge bleiben im Journal").arg(waiting));
        return false;
    }
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Beenden wartet auf den Datenbankserver: %1 Fehlereinträge").arg(waiting));
    // The program goes on and ends by itself once no row waits; a Quit
    // meanwhile asks again.
    if (!t_FailureRowsWait) {
        t_FailureRowsWait = new QTimer(this);
        t_FailureRowsWait->setObjectName(QStringLiteral("t_FailureRowsWait"));
        t_FailureRowsWait->setInterval(FailureRowsLookMs);
        // Closing starts closeEvent from the top. It comes back to WaitForFailureRows, finds no
        // rows and quits for good. A lost connection or a failed query ends the wait the same way.
        connect(t_FailureRowsWait, &QTimer::timeout, this, [this] {
            int32_t left = 0;
            if (!FData->Com() || FData->Com()->GetWaitingFailureRows(left) < 0 || left <= 0) {
                t_FailureRowsWait->stop();
                close();
                return;
            }
            statusBar()->showMessage(tr("Waiting for the database server: %n failure(s)", nullptr, left));
        });
    }
    statusBar()->showMessage(tr("Waiting for the database server: %n failure(s)", nullptr, waiting));
    t_FailureRowsWait->start();
    return true;
}

// First pass of the end: shows the wait cursor, tells the communication to end and closes the
// other windows. isClosing is set at the start, which stops the work of the ticks and the idle
// lock.
void Tf_Struktur::PrepareQuit()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    isClosing = true;
    if (FData->ParameterDialog)
        delete FData->ParameterDialog.data();
    // After a cancelled login there may be no communication to end; it is then told only if it was
    // started after all.
    if (!CancelApplication || FData->FCommunicationStarted) {
        // The call waits until each communication process has closed its
        // connection (bounded): said while it waits.
        SayQuitting(tr("Quitting: waiting for the communication processes to end..."));
        try {
            OleCheck(FData->Com()->PrepareCommunicationInterfaceShutdown(), "PrepareCommunicationInterfaceShutdown");
        } catch (const EOleException &ex) {
            Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
        }
    }
    // A copy of the list, as closing windows changes the original. It is walked from the end, and
    // the tree window is left to SecondPass.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QWidget *w = *it;
        if (w != this && w != f_FanStruktur && w->isVisible() && !qobject_cast<QMenu *>(w))
            w->close();
    }
    // The processes have been told to end and each has closed its
    // connection (or the bounded wait for it ran out): nothing is left to
    // wait for, so the connections are closed as soon as the windows are.
    t_shutdowntimer->start(0);
}

// repaint draws at once; update would wait for an event loop that a blocking call holds up.
void Tf_Struktur::SayQuitting(const QString &text)
{
    // The window is greyed and the loop of the quit order runs no input:
    // the panel is painted at once.
    if (!sb_Main[0])
        return;
    sb_Main[0]->setText(text);
    sb_Main[0]->repaint();
}

// Last pass, run once by whichever comes first: wm_vqquit, the end of the waiting time or a close
// after PrepareQuit. FSecondPassDone is set at the start, because closing the tree window below
// can lead back here.
void Tf_Struktur::SecondPass()
{
    if (FSecondPassDone)
        return;
    FSecondPassDone = true;
    isClosing = true;
    if (f_FanStruktur) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Abdocken und Freigeben Strukturbaum"));
        f_FanStruktur->setFloating(true);
        f_FanStruktur->setGeometry(x() + 10, y() + 30, 90, 20);
        // Set before close, so the tree window can tell the end of the program from a click on its
        // own close button.
        f_FanStruktur->isClose = true;
        f_FanStruktur->close();
        delete f_FanStruktur;
        // Events still arrive after this; the event filter, changeEvent, keyPressEvent and
        // LockScreenTick test the pointer for that reason.
        f_FanStruktur = nullptr;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende FormCloseQuery"));
    // The counterpart to the wait cursor set in PrepareQuit.
    QGuiApplication::restoreOverrideCursor();
    // Lets closeEvent go on after its loop, where it accepts the event.
    if (FQuitLoop)
        FQuitLoop->quit();
}
