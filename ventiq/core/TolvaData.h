#pragma once
// The data module of the main program: owns the one API object and its event
// sink, the active configuration and user, the lists every window reads, the
// display settings, modulation colours, rights and branding. It opens the
// database connection at start-up, logs users in, loads their options,
// translates FCL status words into failure texts and at the end saves what
// must survive and logs out.

#include "marlun/api/IruvoMarlun.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/BrandingStorage.h"
#include "ventiq/core/ColorManager.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/UpTools.h"

#include <QSet>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QTimer;
class QWidget;
class TBalloonHint;

// What the core needs of the main window (the window registers it).
class IMainWindowLink
{
public:
    virtual ~IMainWindowLink() = default;
    // The window exists and is not closing.
    virtual bool IsAlive() const = 0;
    virtual void ChangeMenuStatus(bool enabled) = 0;
    // The window relative to which balloon hints are placed.
    virtual QWidget *BalloonAnchor() = 0;
    // A message that stays in the window while failures cannot be written to
    // the database; empty: none.
    virtual void ShowFailureLogProblem(const QString &text) { (void)text; }
};

// The installation tree, the FCL answer handler and the start-up progress
// window register themselves here when they exist.
struct TFanAddress
{
    int32_t InterfaceID = 0;
    QString Address;
};
class IStructureTree
{
public:
    virtual ~IStructureTree() = default;
    // Every fan on an interface of the computer shows no communication.
    virtual void SetAllFansToCommunicationError(int32_t computerID) = 0;
    // Every fan of one bus interface whose line is lost.
    virtual void SetInterfaceFansToCommunicationError(int32_t) {}
    virtual QList<TFanAddress> GetFanAddresses() = 0;
};
class IFCLAnswerHandler
{
public:
    virtual ~IFCLAnswerHandler() = default;
    virtual void ProcessFCLAnswer(const QString &answer) = 0;
    virtual void SetHighlightScanned(bool on) = 0;
};
class IStartupProgress
{
public:
    virtual ~IStartupProgress() = default;
    virtual void OnInterfaceInitDone(int32_t serverID, int32_t interfaceID, int32_t errorCode) = 0;
    virtual void OnServerStartupFailed(int32_t serverID, int32_t errorCode, const QString &message) = 0;
};

namespace VentiqData {
// One failure definition of the main program.
struct TFCLFehler
{
    TFCLFehler(int32_t id, const QString &fclName, int32_t sprachID, const QString &text)
        : FID(id)
        , FFCLName(fclName)
        , FSprachID(sprachID)
        , FSprachText(text)
    {
    }
    int32_t FID;
    QString FFCLName;
    int32_t FSprachID;
    QString FSprachText;
};
} // namespace VentiqData

struct TErrorRec
{
    int32_t ID = -1;
    QString Text;
};

class TConfiguration
{
public:
    TConfiguration(int32_t id, int32_t assistentRun)
        : FID(id)
        , FAssistentRun(assistentRun)
    {
    }
    bool isAssistentRun() const { return FAssistentRun == 0; }
    int32_t FID;
    int32_t FAssistentRun;
};

class TOPCInit
{
public:
    // Asks every fan for its maximum and set speed when OPC access is on.
    // A failing call raises.
    static void SendOPCQueriesIfNecessary(IruvoMarlun *com, const QList<TFanAddress> &fanAddresses);
};

// The user manual named by ventiq.ini ([handbuch] dateiname), a file inside
// the program folder.
bool ManualExists(const QString &programFolder, const QString &dataFolder, QString *resolved = nullptr);
bool OpenManual(const QString &programFolder, const QString &dataFolder);
// The help page of a topic in the program folder: help/<ABR>/<id>.html for
// the language whose catalogue is installed (its abbreviation, "DEU"; a
// sublanguage without pages uses those of its primary language), else the
// English help/<id>.html; empty when neither exists.
QString HelpPagePath(int id, const QString &programFolder);
// Opens the topic's help page, else says no help is installed.
// Opens help topic id in the help window, at anchor on its page when one is
// given.
void ShowHelpContext(int id, const QString &programFolder, const QString &anchor = QString());

// The text of a failed interface configuration step.
QString ConfigurationErrorText(int32_t code);

class TruvoMarlunEvents;
class TStructureTreeController;
class TECInterfaceList;
class TVirtualTree;
class TLocalHandler;

class TData : public QObject
{
    Q_OBJECT
public:
    enum class CreateResult { Ok, InstallationBroken, DatabaseFailed };

    // appDir: the program folder (marlun.so, ventiq.vqb, icons, help).
    explicit TData(const QString &appDir, QObject *parent = nullptr);
    ~TData() override;

    // Start-up. InstallationBroken: the message was shown, exit with 1.
    // DatabaseFailed: the message was shown, the application should end.
    CreateResult DataModuleCreate();
    // End of the program: display settings, load time, logout, sink.
    void DataModuleDestroy();

    // Logs the user in (LoginUser) and loads what the session needs; a
    // refusal is shown (LoginFailedText). result: the API's answer.
    bool OpenUser(const QString &userName, const QString &password, int32_t configurationID, int32_t *result = nullptr);
    // The message of a refused login for the API's answer: "Login failed."
    // and the reason; a database that did not answer is named as such, never
    // as a wrong password.
    static QString LoginFailedText(int32_t result);
    // The answer says that the database could not be asked (not connected,
    // or it did not answer): the password was not judged.
    static bool IsDatabaseAway(int32_t result);
    void LoadOptionen();
    void LoadConfigurations();
    void LoadFanDeviceTypes();
    void LoadFanPWMColors();
    void InitOPCQueries();
    TErrorRec GetFCLErrorData(const QString &status) const;
    // The operator's text of a value that a fan reports as its state (a
    // status word such as FAN_OK, WAR_SPEED_LIMIT, or a list of them): empty
    // when a word of it is not in the failure table, or when the value is an
    // error of the answer itself (a time-out, no permission, ...).
    QString FanStateText(const QString &value) const;
    QImage GetDefaultFanStatusBitmap(int32_t status) const;
    void WaitHard(int milliseconds);
    // The file filter of the floor-plan picture dialog (pictures this
    // system can read: JPEG, PNG and bitmaps).
    static QString PictureFileFilter();
    // Where a file dialog of that kind opens: at the file named when its
    // folder exists (an absolute path), else in the folder last chosen in a
    // dialog of that kind, else in the home folder; never in the program
    // folder. RememberDialogFolder keeps the folder of a file chosen.
    static QString DialogStart(const QString &kind, const QString &current = QString());
    static void RememberDialogFolder(const QString &kind, const QString &chosen);
    void CancelHint();
    QString GetComputerAddressText(int32_t computerID) const;
    void NotifyComServerCrashed();
    // Shows a balloon hint at a point of the main window.
    // room (global coordinates), when given, is where the hint must stand:
    // its text wraps to the room's width and its lower left corner is the
    // room's.
    void ShowBalloon(const QPoint &anchor, const QString &header, const QString &text, bool error, int timeoutMs, const QRect &room = QRect());
    bool BalloonVisible() const;
    QString BalloonText() const;
    // Where the hint stands on the screen (empty without a hint).
    QRect BalloonGeometry() const;

    IruvoMarlun *Com() const { return FCom; }
    // Puts another object in place of the API object (a test double that
    // wraps it); the data module releases whichever it holds at the end.
    void ReplaceCom(IruvoMarlun *com)
    {
        FCom = com;
        Authorization.SetComserverInstance(com);
    }
    TruvoMarlunEvents *EventSink() const { return MyEventSink.get(); }
    TLoadBranding *Branding() const { return FBranding.get(); }
    TGraphicsData *DisplayProperties() const { return FDisplayProperties.get(); }
    const QString &AppDir() const { return FAppDir; }

    // The main-window link; null when there is no window.
    void SetMainWindowLink(IMainWindowLink *link) { FMainWindow = link; }
    IMainWindowLink *MainWindowLink() const { return FMainWindow; }

    // Active configuration and user (set by the login dialog).
    int32_t FActiveConfigurationID = 3;
    QString FActiveConfigName;
    QString FActiveUserName;
    int32_t FActiveUserID = -1;
    bool FActiveUserIsAutoLogin = false;
    bool FAskForAssistant = false;
    QString FRootPlaceholderImageName;
    std::function<void()> FOnDiscoveryEnd;
    int32_t FConnectionToken = 0;
    bool FComServerCrashed = false;
    // The message while failures cannot be written (event 220); empty when
    // they are.
    QString FFailureLogProblem;
    // Computers whose communication process was lost or could not be
    // reached since the last load of the installation: a new login of the
    // same user loads it again for them.
    QSet<int32_t> FComputersLost;

    QList<QPair<QString, std::shared_ptr<TConfiguration>>> ConfigList;
    QList<QPair<QString, int32_t>> FanTypeList;
    QList<QPair<QString, int32_t>> ComputerList;
    std::unique_ptr<TFanProfileList> FanDeviceTypes;
    TAuthorization Authorization;
    TPWMColorList PWMColors;
    QImage RootPlaceholderImage;
    std::map<QString, VentiqData::TFCLFehler> Fclfehler;

    // The installation tree (controller and model), the interface look-up
    // and the local definitions; made by DataModuleCreate.
    TStructureTreeController *Tree() const { return FTree.get(); }
    std::unique_ptr<TECInterfaceList> InterfaceList;
    std::unique_ptr<TVirtualTree> Treeview;
    std::unique_ptr<TLocalHandler> FanLocalHandler;
    // The floor-plan view's mode; answers are processed only in view mode.
    enum class TViewState { None, View, Edit };
    TViewState ViewState = TViewState::None;
    // Windows that the closing progress window notifies (registered by them).
    QPointer<QWidget> ParameterDialog;
    QPointer<QWidget> StructureEditor;
    QPointer<QWidget> ReloadNotice;
    // Set once the communication was started; the end stops it.
    bool FCommunicationStarted = false;

    // Hooks of the tree, the FCL answer handler and the progress window.
    IStructureTree *TreeStruktur = nullptr;
    IFCLAnswerHandler *FCLAnswerHandler = nullptr;
    IStartupProgress *ProgressWindow = nullptr;

    bool isWait = false;
    int32_t LastErrorID = -1;
    int32_t MaxGroupID = 0;
    bool MustUpdateDisplay = false, MustUpdateTree = false, MustUpdateFanblocks = false;
    bool Docking = false;
    int32_t Dockx = 0, Docky = 0, Dockw = 0, Dockh = 0;
    bool ZoomOffen = false;
    int32_t ZoomScreenIndex = 0, ZoomWinLeft = 0, ZoomWinTop = 0, ZoomWinWidth = 0, ZoomWinHeight = 0;
    int32_t MainWindowLeft = 0, MainWindowTop = 0, MainWindowWidth = 0, MainWindowHeight = 0, MainWindowState = 0;
    int32_t LastSelectedGroupID = 0, MainWindowLastZoom = 0, MainWindowLastX = 0, MainWindowLastY = 0;
    int32_t ConnectWaitCounter = 0;

    // The load time stored at the end: ConnectWaitCounter × 1.2, halves to even.
    static int32_t ScaledLoadTime(int32_t connectWaitCounter);

    // The data module of the process (null before creation and after destruction).
    static TData *Data();

    // After a change of the interface language: the texts the API library
    // words mails and printed reports in, and the failure texts, in the new
    // language.
    void LanguageChanged();

private:
    void LoadFailureDefinitions();
    void DefineReportTexts();

    QString FAppDir;
    IruvoMarlun *FCom = nullptr;
    std::unique_ptr<TruvoMarlunEvents> MyEventSink;
    bool FSinkConnected = false;
    std::unique_ptr<TLoadBranding> FBranding;
    std::unique_ptr<TGraphicsData> FDisplayProperties;
    IMainWindowLink *FMainWindow = nullptr;
    std::unique_ptr<TStructureTreeController> FTree;
    QPointer<TBalloonHint> FBalloon;
    bool FDestroyed = false;
};

// The event sink: turns the API object's events into calls on the main
// program's objects or posted messages. A handler that throws makes the
// event return E_FAIL.
class TruvoMarlunEvents : public IruvoMarlunEvents
{
public:
    explicit TruvoMarlunEvents(TData *controller)
        : FController(controller)
    {
    }
    static constexpr HRESULT E_FAIL_ = HRESULT(0x80004005u);

    HRESULT OnFCLQueryResultAvailable() override;
    HRESULT OnInterfaceInitDone(int32_t ComputerID, int32_t InterfaceID, int32_t ErrorCode) override;
    HRESULT OnServerStartupFailed(int32_t ComputerID, int32_t ErrorCode, const QString &Message) override;
    HRESULT OnServerShutdown(int32_t) override { return S_OK; }
    HRESULT OnDeviceDiscoveryCompleted(int32_t Count) override;
    HRESULT OnBluetoothPairingFinished(int32_t Status) override { return configStep(1, Status); }
    HRESULT OnConfigurationFinished(int32_t Status) override { return configStep(2, Status); }
    HRESULT OnAdapterRenamingFinished(int32_t Status) override { return configStep(3, Status); }
    HRESULT OnTemporaryConnectionCreated(int32_t, int32_t Status) override { return configStep(4, Status); }
    HRESULT OnAllServersInitialized() override { return S_OK; }
    HRESULT OnFCLConnectionReady() override;
    HRESULT OnConnectionLost(int32_t ComputerID, int32_t ConnectionType) override;
    HRESULT OnConnectionReestablished(int32_t ComputerID, int32_t ConnectionType) override;
    HRESULT OnUSBChanged(int32_t RelaisboxStatus) override;
    HRESULT OnFailureLogStateChanged(int32_t State, int32_t Waiting, int32_t Dropped) override;

    // The balloon text of events 208 and 209.
    static QString ConnectionText(bool lost, const QString &address, int32_t connectionType);
    // The text of event 220 (state 0: the log is written again).
    static QString FailureLogText(int32_t state, int32_t dropped);

private:
    HRESULT guarded(const std::function<void()> &handler);
    HRESULT configStep(int step, int32_t result);
    HRESULT connectionBalloon(bool lost, int32_t computerID, int32_t connectionType);
    // A bus interface's line lost (its fans show no communication at once)
    // or back after a loss: the operator is told which interface.
    void lineState(int32_t interfaceID, bool lost);
    TData *FController;
    QSet<int32_t> FLinesLost;
};
