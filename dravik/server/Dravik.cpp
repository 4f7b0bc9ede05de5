/*
 * Runs one session between a control client, a data client and a strand list. Start opens the
 * control server and the pipe; an init command then builds the strand list and the data server,
 * and a shutdown takes both down again. Command lines go from the data server into the strand
 * list, while its answers are pulled back out in batches by SendAllAnswers and its reports become
 * notifications on the control connection. Library calls may run a nested event loop, so init and
 * shutdown are put into FDeferred while one is running and carried out once the strand list is
 * free.
 */
#include "dravik/server/Dravik.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QThread>
#include <QTimer>
#include <QTimerEvent>

using namespace DravikFrames;

namespace {
const QString kCategory = QStringLiteral("dravik_kapselung");

QString exceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }
// Texts on the wire are Windows-1252 in both directions; only exception texts are read as UTF-8.
QString Windows1252Text(const QByteArray &bytes) { return Windows1252::Decode(bytes); }
QByteArray Windows1252Bytes(const QString &text) { return Windows1252::Encode(text); }
} // namespace

TDravik::TDravik(Options options, QObject *parent) : QObject(parent), FOptions(std::move(options))
{
}

// FDrainTimer repeats until it is stopped, so it is stopped before the pass. An answer arriving
// during the pass can then start it again without being cancelled here. Other timers go to the
// base class.
void TDravik::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != FDrainTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    FDrainTimer.stop();
    DrainAnswers();
}

// The flag is cleared before the queue is emptied. If it were cleared afterwards, an answer
// written between the last take and the clearing would find the flag still set, post no pass and
// stay in the queue.
void TDravik::DrainAnswers()
{
    FDrainPosted = false;
    SendAllAnswers();
}

// The event server goes last among the servers: destroying a data server with a client attached
// raises onDataConnectionClosed, which may still send a notification through it.
TDravik::~TDravik()
{
    tray(TInitStatus::init);
    FPipe.reset();
    try {
        FStrangListe.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler beim Beenden: ") + exceptionText(e));
    }
    FDataServer.reset();
    FEventServer.reset();
    tray(TInitStatus::none);
}

bool TDravik::Start()
{
    // Must exist before the pipe server, which is given its port.
    FEventServer = std::make_unique<TEventServerSocket>(FOptions.settings, this, FOptions.firstControlPort);
    FPipe = std::make_unique<TPipeServer>(FOptions.pipeName, FEventServer->Port(), FOptions.settings);
    const bool ok = FPipe->Start();
    tray(TInitStatus::none);
    return ok;
}

uint16_t TDravik::ControlPort() const { return FEventServer ? FEventServer->Port() : 0; }
uint16_t TDravik::DataPort() const { return FDataServer ? FDataServer->Port() : 0; }

QString TDravik::GetSocketStatus() const
{
    return FDataServer ? FDataServer->GetStatus() : QStringLiteral("Nicht erzeugt");
}

TStatistikDaten TDravik::GetStatistik() const
{
    return FStrangListe ? FStrangListe->GetStatistik() : TStatistikDaten();
}

// Decides which database a start may use. A configured database wins over whatever the client
// sent. An empty result means either that nothing was named or that the text was refused; only in
// the second case is refused filled, and it may be null if the caller does not need the reason.
QString TDravik::ResolveDatabaseText(const QString &wire, const TConnectionSettings &settings, QString *refused)
{
    if (!settings.configuredDatabase.isEmpty())
        return settings.configuredDatabase;
    const QString text = wire.trimmed();
    if (text.isEmpty())
        return QString();
    const std::optional<DatabaseTools::DatabaseTarget> target = DatabaseTools::ParseDatabaseText(text);
    if (!target) {
        if (refused)
            *refused = DatabaseTools::ReasonText(DatabaseTools::Reason::InvalidDatabaseText, {text});
        return QString();
    }
    // A target that is not remote needs no host check and is returned as trimmed.
    if (!target->IsRemote())
        return text;
    // Remote targets are limited to this machine and the one configured host, compared without
    // regard to case. With databaseHost "dbsrv", a target on "DBSRV" passes and one on "other" is
    // refused; with databaseHost empty, only the local names pass.
    if (PipeEndpoint::IsLocalHost(target->host) || target->host == QLatin1String("::1") ||
        (!settings.databaseHost.isEmpty() && target->host.compare(settings.databaseHost, Qt::CaseInsensitive) == 0))
        return text;
    if (refused)
        *refused = DatabaseTools::ReasonText(DatabaseTools::Reason::ServerNotAllowed, {target->host});
    return QString();
}

// ---- notifications and console --------------------------------------------

bool TDravik::sessionClientHere() const
{
    // Client numbers start at 1, so 0 means that no init has run yet and notifications go to
    // whoever is connected. Afterwards the client whose init started the session must still be the
    // connected one; a later client has a higher number and does not match.
    return FSessionClient == 0 || (FClientHere && FClientNumber == FSessionClient);
}

void TDravik::notify(const Notification &n)
{
    if (!FEventServer)
        return;
    // The shutdown concerns whichever client is connected.
    if (!sessionClientHere() && n.id != uint16_t(NotificationId::ShutdownBegin)) {
        // Logged once per session, not once per dropped notification; doInit resets the flag.
        if (!FSessionDropLogged) {
            FSessionDropLogged = true;
            Log()->Send(TLogging::LevelDetail, kCategory,
                        QStringLiteral("Steuerclient des Starts gegangen, seine Meldungen werden verworfen"), int32_t(n.id));
        }
        return;
    }
    FEventServer->Notify(n);
}

void TDravik::tray(TInitStatus s)
{
    if (FOptions.trayStatus)
        FOptions.trayStatus(s);
}

void TDravik::conEvent(TConEvent e)
{
    if (FOptions.connectionEvent)
        FOptions.connectionEvent(e);
}

// ---- commands ---------------------------------------------------------------

// ---- commands that wait for a running library call ------------------------

bool TDravik::strandListBusy() const
{
    // Destroying the strand list while one of its calls is on the stack would pull the object away
    // beneath that call. FInactive covers a running init, FLibraryCalls the discovery and pairing
    // calls made here, and the last term the calls the list reports itself.
    return FInactive || FLibraryCalls > 0 || (FStrangListe && FStrangListe->LibraryCallRunning());
}

// True means the action was queued and the caller must not carry it out; false means the caller
// does so itself. A waiting queue is reason enough to queue, even when the strand list is free, so
// that a new init or shutdown does not overtake an earlier one.
bool TDravik::deferWhileBusy(std::function<void()> action)
{
    if (FDeferred.empty() && !strandListBusy())
        return false;
    FDeferred.push_back(std::move(action));
    scheduleDeferred();
    return true;
}

// Unlike deferWhileBusy this does not ask whether a library call is running: with an empty queue
// the command goes ahead at once. No timer is started, because a filled queue already has either a
// timer pending or runDeferred working on it.
bool TDravik::queueBehindDeferred(std::function<void()> action)
{
    if (FDeferred.empty())
        return false;
    FDeferred.push_back(std::move(action));
    return true;
}

// One pending timer serves the whole queue, however many actions are added meanwhile.
void TDravik::scheduleDeferred()
{
    if (FDeferredScheduled)
        return;
    FDeferredScheduled = true;
    // The library call returns only once the event loop nested in it ends:
    // look again shortly.
    QTimer::singleShot(10, this, [this] {
        FDeferredScheduled = false;
        runDeferred();
    });
}

void TDravik::runDeferred()
{
    // The busy check is repeated before each action, since the one before may have left a library
    // call running. The action is taken out of the queue before it runs: it may itself enter an
    // event loop in which the queue grows or this method is entered again.
    while (!FDeferred.empty()) {
        if (strandListBusy()) {
            scheduleDeferred();
            return;
        }
        std::function<void()> action = std::move(FDeferred.front());
        FDeferred.pop_front();
        action();
    }
}

// ---- commands ---------------------------------------------------------------

void TDravik::OnCmd_Init(const InitCommand &cmd)
{
    // Taken when the command arrives, so that a deferred init can tell whether its own client is
    // still the connected one.
    const uint64_t client = FClientNumber;
    // A second init of the client whose init still runs changes nothing; the
    // init of a client that came after it (the one before has gone) waits
    // for the running one and is then carried out.
    if (FInactive && client == FSessionClient)
        return;
    if (deferWhileBusy([this, cmd, client] {
            // Nobody waits for the start of a client that has gone meanwhile.
            if (client != FClientNumber || !FClientHere) {
                Log()->Send(TLogging::LevelDetail, kCategory,
                            QStringLiteral("Init-Befehl eines gegangenen Steuerclients nicht ausgeführt"));
                return;
            }
            doInit(cmd, client);
        }))
        return;
    doInit(cmd, client);
}

void TDravik::doInit(const InitCommand &cmd, uint64_t client)
{
    if (FInactive)
        return;
    // Set before anything that might run an event loop, so that an init or shutdown arriving
    // during the start is queued or ignored rather than started inside it.
    FInactive = true;
    // Must precede the first notify, which compares the connected client with this number.
    FSessionClient = client;
    FSessionDropLogged = false;
    FUserGroupID = cmd.userGroupId;
    tray(TInitStatus::init);
    FRechnerID = cmd.computerId;
    FShutdown = false;

    notify(ComputerNotification(NotificationId::StartupBegin, cmd.computerId));
    if (cmd.databaseType != 1)
        StatusAusgabe(0, 0, 305, QString(), 0);

    // The previous strand list (and its answer queue) goes first; until the
    // new one exists, data lines are dropped.
    try {
        FStrangListe.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung: ") + exceptionText(e));
    }

    TStrangListeStart start;
    start.databaseType = cmd.databaseType;
    start.configurationId = cmd.configurationId;
    start.computerId = cmd.computerId;
    start.userGroupId = cmd.userGroupId;
    QString refused;
    start.databaseText = ResolveDatabaseText(Windows1252Text(cmd.databaseText), FOptions.settings, &refused);
    start.databaseRefused = refused;
    if (!refused.isEmpty())
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Datenbankangabe des Init-Befehls nicht verwendet: ") + refused);
    // A start without its database has failed; the client has the reason in
    // 6. Its start-up still ends with 9 and 5, as every start does: a client
    // that waits for the end is not left waiting.
    bool failed = false;
    if (FOptions.strangListeFactory) {
        // FStrangListe stays null until the factory returns, so data lines and drain passes that
        // come during the start find no list and do nothing.
        try {
            FStrangListe = FOptions.strangListeFactory(start, *this);
            failed = !FStrangListe || FStrangListe->StartFailed();
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung: ") + exceptionText(e));
            failed = true;
        }
    }

    try {
        // The old server has to give up its port first; otherwise the port search of the new one
        // would find it taken and move on to the next.
        FDataServer.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung:") + exceptionText(e));
    }
    // The handlers reach the strand list and the event server through this at each call instead of
    // holding pointers to them, because the list can be replaced or removed while the data server
    // lives.
    FDataServer = std::make_unique<TServerSocket>(
        FOptions.settings,
        [this](int32_t interfaceId, int32_t deviceId, const QString &fcl) {
            if (FStrangListe)
                FStrangListe->Write(interfaceId, deviceId, fcl);
        },
        [this] { return FEventServer ? FEventServer->ClientAddress() : QHostAddress(); },
        [this] { onDataConnected(); }, [this] { onDataConnectionClosed(); }, FOptions.firstDataPort);
    // SendAllAnswers stops when the client is held back; this starts it again once there is room
    // or the client has gone.
    FDataServer->SetOnWritable([this] { AnswersWaiting(); });

    // The data server stands in either case, so that lines sent anyway get
    // an answer instead of waiting for one that never comes.
    notify(DataPortReady(FDataServer->Port()));
    // Read by onDataConnected, so that a data client connecting after a failed start does not turn
    // the tray status to done.
    FStartFailed = failed;
    if (failed) {
        tray(TInitStatus::error);
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Start fehlgeschlagen: keine Datenbank für Rechner %1").arg(cmd.computerId));
    }
    notify(ComputerNotification(NotificationId::StartupEnd, cmd.computerId));

    FInactive = false;
    if (FStrangListe)
        FStrangListe->MarkInitialized();
    // Answers written during the start-up go out now that a data server exists.
    AnswersWaiting();
}

void TDravik::OnShutdown()
{
    // Left to the event loop, so that the strand list and data server are not destroyed within the
    // caller's own stack.
    QTimer::singleShot(0, this, [this] { DoShutdown(); });
}

void TDravik::DoShutdown()
{
    if (deferWhileBusy([this] { doShutdown(); }))
        return;
    doShutdown();
}

void TDravik::doShutdown()
{
    // Makes a repeated shutdown do nothing until the next init clears the flag.
    if (FShutdown)
        return;
    notify(ComputerNotification(NotificationId::ShutdownBegin, FRechnerID));
    // Set before the data server is destroyed, so that onDataConnectionClosed takes the closing as
    // intended and reports no failure 312.
    FShutdown = true;
    tray(TInitStatus::init);
    try {
        FStrangListe.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler beim Beenden: ") + exceptionText(e));
    }
    if (FOptions.loadProgress)
        FOptions.loadProgress(1, 0);
    try {
        FDataServer.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler beim Beenden: ") + exceptionText(e));
    }
    tray(TInitStatus::none);
    // Goes straight to the event server, past the session check in notify, so a client other than
    // the one that sent the init gets it too.
    if (FEventServer)
        FEventServer->NotifyShutdownEnd(FRechnerID);
}

void TDravik::OnControlConnected()
{
    // A new number for each connection keeps a reconnecting client apart from the one before, even
    // from the same address.
    ++FClientNumber;
    FClientHere = true;
    conEvent(TConEvent::connected);
}

// Clearing FClientHere makes notify drop the session's messages, apart from the start of a
// shutdown, and makes a still deferred init of this client lapse.
void TDravik::OnControlClientGone()
{
    // Only logged (by the control server): the strand list runs on until the
    // next client's init replaces it.
    FClientHere = false;
}

void TDravik::OnControlConnectionClosed()
{
    conEvent(TConEvent::disconnected);
    tray(TInitStatus::none);
    if (onFinished)
        onFinished();
}

void TDravik::onDataConnected()
{
    conEvent(TConEvent::dataconnected);
    FDataConnectionLost = false;
    if (!FCtrlConnectionLost && !FInactive && !FStartFailed)
        tray(TInitStatus::done);
}

void TDravik::onDataConnectionClosed()
{
    // A closing during a shutdown is expected; at other times it is reported as failure 312 and
    // remembered, which keeps StatusAusgabe from showing done until a data client connects again.
    if (FShutdown) {
        conEvent(TConEvent::datadisconnected);
        FDataConnectionLost = false;
        return;
    }
    conEvent(TConEvent::unwanteddisconnectedfcl);
    notify(StartupFailed(312, "data connection"));
    tray(TInitStatus::error);
    FDataConnectionLost = true;
}

void TDravik::OnCmd_DeviceDiscovery(uint16_t discoveryType)
{
    if (queueBehindDeferred([this, discoveryType] { OnCmd_DeviceDiscovery(discoveryType); }))
        return;
    QList<TFoundDevice> devices;
    if (FStrangListe) {
        // Counted so that an init or shutdown arriving in an event loop nested in the search is
        // deferred instead of destroying the list in use.
        ++FLibraryCalls;
        devices = FStrangListe->DeviceDiscovery(discoveryType);
        --FLibraryCalls;
    }
    if (devices.isEmpty()) {
        // Count 0 with index 1 tells the client that the search ended without a device.
        notify(DeviceFound(0, 1, 0, "", "", false));
        return;
    }
    // Count and index are one byte each on the wire.
    const int count = qMin<int>(int(devices.size()), 255);
    if (devices.size() > 255)
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("Gerätesuche: nur 255 von %1 Geräten werden gemeldet").arg(devices.size()));
    // Each device is sent with the total and its index from 1: three devices give 3/1, 3/2 and
    // 3/3, and 300 devices end at 255/255.
    for (int i = 0; i < count; ++i) {
        const TFoundDevice &d = devices[i];
        notify(DeviceFound(uint8_t(count), uint8_t(i + 1), d.deviceType, Windows1252Bytes(d.address),
                           Windows1252Bytes(d.description), d.paired));
    }
}

void TDravik::OnCmd_BluetoothPairing(const QString &address)
{
    if (queueBehindDeferred([this, address] { OnCmd_BluetoothPairing(address); }))
        return;
    // Stays the reported status when there is no strand list to do the pairing.
    int32_t status = 316;
    if (FStrangListe) {
        ++FLibraryCalls;
        status = FStrangListe->BluetoothPair(address);
        --FLibraryCalls;
    }
    notify(StatusNotification(NotificationId::PairingEnd, uint16_t(status)));
}

void TDravik::OnCmd_ConfigureDevice(const ConfigureDeviceCommand &cmd)
{
    if (queueBehindDeferred([this, cmd] { OnCmd_ConfigureDevice(cmd); }))
        return;
    if (FStrangListe)
        FStrangListe->ConfigureDevice(cmd);
    else
        ReportDeviceConfigureStatus(316);
}

void TDravik::OnCmd_RenameAdapter(const QString &macAddress, const QString &newName)
{
    if (queueBehindDeferred([this, macAddress, newName] { OnCmd_RenameAdapter(macAddress, newName); }))
        return;
    if (FStrangListe)
        FStrangListe->RenameAdapter(macAddress, newName);
}

void TDravik::OnCmd_CreateTemporaryConnection(const TemporaryConnectionCommand &cmd)
{
    if (queueBehindDeferred([this, cmd] { OnCmd_CreateTemporaryConnection(cmd); }))
        return;
    if (FStrangListe)
        FStrangListe->CreateTemporaryConnection(cmd);
}

void TDravik::OnCmd_TemporaryCloseConnection(int32_t interfaceId)
{
    if (queueBehindDeferred([this, interfaceId] { OnCmd_TemporaryCloseConnection(interfaceId); }))
        return;
    if (FStrangListe)
        FStrangListe->CloseTemporaryConnection(interfaceId);
}

// ---- reports of the strand list --------------------------------------------

void TDravik::StatusAusgabe(int32_t anzstraenge, int32_t geladenestraenge, int32_t fehlercode,
                            const QString &fehlertext, int32_t interferrcode)
{
    // Comes before the error branch, so that with equal counts and an error, such as 0 of 0 with
    // code 305, the tray ends on error and not on done.
    if (anzstraenge == geladenestraenge && !FCtrlConnectionLost && !FDataConnectionLost && !FShutdown)
        tray(TInitStatus::done);
    if (FOptions.loadProgress)
        FOptions.loadProgress(anzstraenge, geladenestraenge);
    if (fehlercode > 0) {
        tray(TInitStatus::error);
        notify(StartupFailed(fehlercode, Windows1252Bytes(fehlertext)));
        return;
    }
    if (fehlercode == 0)
        return;
    // The sign of the code selects its meaning: above 0 is a failure, 0 is progress only, and
    // below 0 is a report whose number is the negated code, so -302 tells that the database is
    // connected.
    switch (-fehlercode) {
    case 302:
        notify(DatabaseConnected(anzstraenge));
        break;
    case 304: {
        // The text has the form "interface/fans": "12/3" gives interface 12 with 3 fans. A part
        // that is missing or not a number counts as 0, so "12" alone gives 12 and 0.
        const QString interfacePart = fehlertext.section(QLatin1Char('/'), 0, 0);
        const QString fanPart = fehlertext.section(QLatin1Char('/'), 1, 1);
        bool ok = false;
        int32_t interfaceId = interfacePart.trimmed().toInt(&ok);
        if (!ok)
            interfaceId = 0;
        int32_t fans = fanPart.trimmed().toInt(&ok);
        if (!ok)
            fans = 0;
        // An interface report; only one whose bus connection could not be
        // opened tells of a failure.
        Log()->Send(interferrcode != 0 ? TLogging::LevelError : TLogging::LevelDetail, kCategory,
                    QStringLiteral("Fehler bei Initialisierung aus der Datenbank: %1/%2/%3/%4/%5")
                        .arg(interfacePart, fanPart)
                        .arg(interfaceId)
                        .arg(fans)
                        .arg(interferrcode));
        notify(QueueInitDone(interfaceId, fans, interferrcode));
        break;
    }
    default:
        break;
    }
}

// May be called from other threads. The atomic exchange lets only the first of many calls post a
// pass; the rest are served by it.
void TDravik::AnswersWaiting()
{
    if (FDrainPosted.exchange(true))
        return;
    // A basic timer can only be started in the thread its object lives in, so other threads post a
    // queued call instead.
    if (QThread::currentThread() == thread()) {
        FDrainTimer.start(0, this);
        return;
    }
    QMetaObject::invokeMethod(this, &TDravik::DrainAnswers, Qt::QueuedConnection);
}

void TDravik::SendAllAnswers()
{
    QString line;
    bool sent = false;
    // A client that is held back gets the rest once it has room again.
    while (FDataServer && FStrangListe && FDataServer->HasRoom() && FStrangListe->TakeNextAnswer(line)) {
        // QueueAnswer stands first, since "sent ||" in front of it would skip the call after the
        // first success.
        sent = FDataServer->QueueAnswer(line) || sent;
        // The strand list also has to learn of an address change that an answer reports.
        if (fcltext::ContainsKey(line, QLatin1StringView("DEVICE_ADDRESS_")) && FStrangListe)
            FStrangListe->ChangeFanAddressFromAnswer(line);
    }
    // The answers leave in this pass of the event loop, not in another one
    // woken only to write them.
    if (sent && FDataServer)
        FDataServer->Flush();
}

// Like the reports below, this goes through notify and is dropped when the client that started the
// session has gone.
void TDravik::ReportDeviceConfigureStatus(int32_t status)
{
    notify(StatusNotification(NotificationId::ConfigurationFinished, uint16_t(status)));
}

void TDravik::ReportAdapterRenameStatus(int32_t status)
{
    notify(StatusNotification(NotificationId::RenameAdapterFinished, uint16_t(status)));
}

void TDravik::ReportTemporaryInterfaceCreateStatus(int32_t interfaceId, int32_t status)
{
    notify(TemporaryConnectionCreated(uint16_t(interfaceId), uint16_t(status)));
}

void TDravik::ReportMemoryLow()
{
    // Carries the computer id of the latest init.
    notify(ComputerNotification(NotificationId::MemoryLow, FRechnerID));
}

void TDravik::ReportDeniedClose()
{
    notify(WantsClose());
}
