#pragma once
// The main window: runs the start-up under its system timer (login, loading
// of the installation tree and start of the communication, IO settings,
// relay-box status), then beats once a second and repaints from the dirty
// flags; offers its menus by the user's rights; locks the screen after idle
// time through the login dialog; and quits in order. Its filter on the
// application receives the private messages of the program.

#include "ventiq/core/LoginDialog.h"
#include "ventiq/core/TolvaData.h"

#include <QEventLoop>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class Tf_FanStruktur;
class TPlanInteraction;

class Tf_Struktur : public QMainWindow, public IMainWindowLink, public ILoginHost
{
    Q_OBJECT
public:
    explicit Tf_Struktur(TData *data);
    ~Tf_Struktur() override;

    // IMainWindowLink
    bool IsAlive() const override { return !isClosing && !CancelApplication; }
    void ChangeMenuStatus(bool MenuEnabled) override;
    QWidget *BalloonAnchor() override { return this; }
    void ShowFailureLogProblem(const QString &text) override;
    // ILoginHost
    void EnableSystemTimer() override;
    void ShowTestMenu() override;
    void ShowLoginBackground() override;

    void UpdateDevelopmentMenu();
    void UpdateDisplay();
    void UpdateRelayBoxStatus();
    void SetIOStatusIcon(int kind);
    void UpdateTimeManipulationIcon();
    void Neuanmeldung(bool InitDataConnections);
    void Init();
    // "&Lock/New login": the locked login dialog over the running system.
    void NeuAnmeldenClick();
    // One tick of the system timer and of the lock-screen timer.
    void SystemTimerTick();
    void LockScreenTick();
    // Whether a close would be allowed now (without edit mode).
    bool CloseAllowed() const;
    // A stop signal (SIGTERM, SIGINT, SIGHUP), or Quit of the lock dialog
    // while the database cannot be reached: the program ends through its
    // quit order in every state - a login or lock dialog gives way as at the
    // end of the session, neither the right to quit nor edit mode holds it,
    // the failure rows that wait go into the journal without a question,
    // and a close refused while the tree loads is tried again after it.
    void StopOnSignal();
    bool FStopOnSignal = false;
    // The desktop session ends: nobody is there to answer, so a Quit keeps
    // the failure rows that wait in the journal without asking (an open
    // question is answered so).
    void EndOfSession();
    bool FSessionEnds = false;

    // Start-up state: 1 first tick pending, 2 login, 3 loading, 0 running.
    int FisSystemStart = 1;
    bool FIsInit = true;
    bool CancelApplication = false;
    bool isClosing = false;
    bool FLoginActive = false;
    bool FInitConnections = true;
    int FMinute = 0;
    int64_t FRelaisBoxStatus = -9999;
    bool FBackgroundVisible = false;
    QImage FBackgroundImage;

    QTimer *t_SystemTimer = nullptr;
    QTimer *t_shutdowntimer = nullptr;
    QTimer *t_LockScreenTimer = nullptr;
    // Status bar panels 0 to 6.
    QLabel *sb_Main[7] = {};
    // The zoom value of the plan, over status panels 1 and 2.
    QLabel *l_Zoom = nullptr;
    QLabel *i_TimerOn = nullptr, *i_IOGroupTimer = nullptr, *i_IOUsed = nullptr, *i_IOUsedUnavailable = nullptr,
           *i_IOUsedNoLinks = nullptr, *i_DateManipulation = nullptr;
    Tf_FanStruktur *f_FanStruktur = nullptr;
    // The tool bar of the plan: "Zoom 100%", wide screen, separate windows
    // and multi-monitor off.
    QToolBar *ToolBar = nullptr;
    // The strip under it that shows while failures cannot be written to the
    // database, with its message.
    QToolBar *tb_FailureLog = nullptr;
    QLabel *l_FailureLogProblem = nullptr;
    // The plan area (the plant view's paint box with its scroll bars).
    QWidget *PaintBox = nullptr;
    // The plant view with the window's side of it.
    TPlanInteraction *PlanView = nullptr;

    QAction *Action(const QString &name) const { return FActions.value(name); }
    QMenu *Menu(const QString &name) const { return FMenus.value(name); }

    // The interval of the lock-screen timer; tests shorten it or call the tick.
    static int LockScreenTickMs;
    // The longest wait of the quit order for the end of the communication.
    static int QuitWaitMs;
    // How often a Quit looks again at the failure rows that wait for the
    // database (its question and the wait for the server).
    static int FailureRowsLookMs;

    // Windows and objects of the window areas: the handler of a menu entry
    // (by the entry's object name) and the start-up objects. An entry whose
    // handler is missing stays disabled.
    static QHash<QString, std::function<void(Tf_Struktur *)>> &MenuSlots();
    // The status of the time switch (0 none, 1 global timer, 2 IO group
    // timer); empty: no status manager.
    static std::function<int()> &TimerStatusSlot();
    // The plant view's edit mode.
    static std::function<bool()> &EditModeSlot();
    static std::function<void(Tf_Struktur *)> &RemoteLogicSlot();
    // Start-up step 10: the time switch's status manager is made (after the
    // IO settings were activated).
    static std::function<void(Tf_Struktur *)> &TimerStartSlot();
    // The open I/O functions dialog: relay-box changes are forwarded to it
    // as wm_usbchanged; empty while none is open.
    static QPointer<QWidget> &IOSettingsWindowHandle();
    // Called each time the development-menu routine asks for the relay-box
    // simulation (write right 3004, or the marker file).
    static std::function<void(Tf_Struktur *)> &RelaySimulationSlot();
    // Runs once the installation tree is loaded after a login (at start-up
    // and after another user's login).
    static std::function<void(Tf_Struktur *)> &LoggedInSlot();
    // Replaces the structure by a CSV structure file chosen by the operator
    // (the configuration assistant's load button); true when it was replaced.
    static std::function<bool(Tf_Struktur *)> &CsvImportSlot();

    // Durations of the last start-up state 3 (benchmark figures): the tree
    // load with its interface wait and the whole state.
    qint64 LastLoadMs = 0, LastState3Ms = 0;

    // Called after the login at start succeeded.
    std::function<void()> OnLoggedIn;

    // Writes of the time-switch picture of the "Timer" entry.
    void OnTimerStateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void buildMenus();
    void buildToolBar();
    void registerMenuSlots();
    void buildStatusBar();
    void buildTimers();
    void retranslate();
    void LoginAtStart();
    void StartupState3();
    void PrepareQuit();
    void SecondPass();
    bool EditMode() const;
    bool HandleMessage(int type, uint64_t wParam);
    QAction *addAction(QMenu *menu, const QString &name);
    void triggerSlot(const QString &name);
    void sendFCLCommand();
    void showStatusPanel5();
    // Says in the status panel what the quit order waits for.
    void SayQuitting(const QString &text);

    TData *FData;
    QHash<QString, QAction *> FActions;
    QHash<QString, QMenu *> FMenus;
    QLabel *FPlanLabel = nullptr;
    QEventLoop *FQuitLoop = nullptr;
    void closeOnSignal();
    // Failure rows that wait for the database when the program is to end:
    // true when the operator chose to wait for the server (the program then
    // ends by itself once they are written).
    bool WaitForFailureRows();
    QTimer *t_FailureRowsWait = nullptr;
    bool FSecondPassDone = false;
    bool FDevelopmentForTests = false;
};
