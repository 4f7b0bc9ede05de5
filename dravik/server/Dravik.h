#pragma once
// The server object of the communication process: the control server and the
// port hand-out from the start; the strand list and the data server from each
// init command; status reports turned into notifications; answers drained
// onto the data connection; the shutdown.

#include "dravik/server/ConnectionSettings.h"
#include "dravik/server/ControlServer.h"
#include "dravik/server/DataServer.h"
#include "dravik/server/PipeServer.h"
#include "dravik/server/StrangListeInterface.h"

#include <QObject>
#include <QString>
#include <QBasicTimer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

enum class TInitStatus { none = 0, init = 1, done = 2, error = 3 };
enum class TConEvent {
    connected = 0,
    disconnected = 1,
    unwanteddisconnectedctrl = 2,
    reconnectedctrl = 3,
    unwanteddisconnectedfcl = 4,
    reconnectedfcl = 5,
    dataconnected = 6,
    datadisconnected = 7,
};

class TDravik : public QObject, public IControlCommands, public IDravikHost
{
public:
    struct Options
    {
        TConnectionSettings settings;
        // Makes the strand list of an init command; without one no strand
        // list exists (data lines are dropped, no devices are found).
        TStrangListeFactory strangListeFactory;
        QString pipeName = QStringLiteral("TolvaNT");
        uint16_t firstControlPort = TEventServerSocket::kFirstPort;
        uint16_t firstDataPort = TServerSocket::kFirstPort;
        // What the console shows; any may be empty.
        std::function<void(TInitStatus)> trayStatus;
        std::function<void(TConEvent)> connectionEvent;
        std::function<void(int32_t number, int32_t initialized)> loadProgress;
    };

    explicit TDravik(Options options, QObject *parent = nullptr);
    ~TDravik() override;

    // Starts the control server and the port hand-out; false when the local
    // pipe endpoint could not be set up (the control server still listens).
    bool Start();

    uint16_t ControlPort() const;
    uint16_t DataPort() const;
    // Where the control port is handed out: the local socket's path (empty
    // without one) and the TCP port (0 without one).
    QString HandOutPath() const { return FPipe ? FPipe->LocalPath() : QString(); }
    uint16_t HandOutPort() const { return FPipe ? FPipe->TcpPort() : 0; }
    bool HasStrangListe() const { return bool(FStrangListe); }
    QString GetSocketStatus() const;
    TStatistikDaten GetStatistik() const;

    // The database text an init command may use: the configured one when set;
    // else the text on the wire when it names a local file or the configured
    // database host; else none (*refused says why).
    static QString ResolveDatabaseText(const QString &wire, const TConnectionSettings &settings,
                                       QString *refused = nullptr);

    // IControlCommands
    void OnCmd_Init(const DravikFrames::InitCommand &cmd) override;
    void OnShutdown() override;
    void OnControlConnected() override;
    void OnControlConnectionClosed() override;
    void OnControlClientGone() override;
    void OnCmd_DeviceDiscovery(uint16_t discoveryType) override;
    void OnCmd_BluetoothPairing(const QString &address) override;
    void OnCmd_ConfigureDevice(const DravikFrames::ConfigureDeviceCommand &cmd) override;
    void OnCmd_RenameAdapter(const QString &macAddress, const QString &newName) override;
    void OnCmd_CreateTemporaryConnection(const DravikFrames::TemporaryConnectionCommand &cmd) override;
    void OnCmd_TemporaryCloseConnection(int32_t interfaceId) override;

    // IDravikHost
    void StatusAusgabe(int32_t anzstraenge, int32_t geladenestraenge, int32_t fehlercode, const QString &fehlertext,
                       int32_t interferrcode) override;
    void AnswersWaiting() override;
    void ReportDeviceConfigureStatus(int32_t status) override;
    void ReportAdapterRenameStatus(int32_t status) override;
    void ReportTemporaryInterfaceCreateStatus(int32_t interfaceId, int32_t status) override;
    void ReportMemoryLow() override;
    void ReportDeniedClose() override;

    // Drains the answer queue onto the data connection, as far as the data
    // client has room.
    void SendAllAnswers();
    // The shutdown's second step: notification 7, strands and data server
    // freed, notification 8.
    void DoShutdown();

    // Raised once the control connection was closed after notification 8:
    // the program ends.
    std::function<void()> onFinished;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // The drain of answers written on this object's thread, or posted by
    // another one: a new drain may be asked for from now on.
    void DrainAnswers();

private:
    void notify(const DravikFrames::Notification &n);
    void tray(TInitStatus s);
    void conEvent(TConEvent e);
    void onDataConnected();
    void onDataConnectionClosed();
    // client: the number of the control client that sent the command.
    void doInit(const DravikFrames::InitCommand &cmd, uint64_t client);
    // Whether notifications now reach the client whose init made the strand
    // list (always true before the first init).
    bool sessionClientHere() const;
    void doShutdown();
    // A call into a protocol library may run a nested event loop in which a
    // shutdown or a new init arrives. Destroying the strand list then would
    // unload the library under the running call: such commands, and every
    // command behind them, wait in order until no such call runs. A running
    // init counts as such a call (closing the old strand list and opening
    // converters wait in the event loop).
    bool strandListBusy() const;
    bool deferWhileBusy(std::function<void()> action);
    bool queueBehindDeferred(std::function<void()> action);
    void scheduleDeferred();
    void runDeferred();

    Options FOptions;
    std::unique_ptr<TEventServerSocket> FEventServer;
    std::unique_ptr<TPipeServer> FPipe;
    std::unique_ptr<TServerSocket> FDataServer;
    std::unique_ptr<IStrangListe> FStrangListe;
    int32_t FRechnerID = 0;
    int32_t FUserGroupID = 0;
    bool FCtrlConnectionLost = false;
    bool FDataConnectionLost = false;
    bool FShutdown = false;
    bool FInactive = false;
    // The last start could not open its database.
    bool FStartFailed = false;
    // Control clients accepted so far (the number of the current or last
    // one), whether that one is still connected, and the number of the client
    // whose init made (or is making) the strand list, 0 before the first.
    // Notifications of a strand list whose client has gone reach no later
    // client: it would take another start's reports for its own.
    uint64_t FClientNumber = 0;
    bool FClientHere = false;
    uint64_t FSessionClient = 0;
    bool FSessionDropLogged = false;
    std::atomic<bool> FDrainPosted{false};
    // Drains the answer queue from the event loop when the answers were
    // written on this object's thread (a zero timer: no posted event; a
    // basic one, which runs every answer without a signal).
    QBasicTimer FDrainTimer;
    // Calls of this object into the strand list that reach a protocol
    // library (device search, pairing).
    int FLibraryCalls = 0;
    std::deque<std::function<void()>> FDeferred;
    bool FDeferredScheduled = false;
};
