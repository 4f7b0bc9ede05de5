#include "Dravik.h"

#include "FCL.h"

#include "DatabaseTools.h"
#include "Logging.h"
#include "PipeEndpoint.h"
#include "Windows1252.h"

#include <QThread>
#include <QTimer>

using namespace DravikFrames;

namespace {
const QString kCategory = QStringLiteral("dravik_kapselung");

QString exceptionText(const std::exception &e) { return QString::fromUtf8(e.what()); }
QString Windows1252Text(const QByteArray &bytes) { return Windows1252::Decode(bytes); }
QByteArray Windows1252Bytes(const QString &text) { return Windows1252::Encode(text); }
} // namespace

TDravik::TDravik(Options options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setInterval(0);
    connect(&m_drainTimer, &QTimer::timeout, this, [this] {
        m_drainPosted = false;
        SendAllAnswers();
    });
}

TDravik::~TDravik()
{
    tray(TInitStatus::init);
    m_pipe.reset();
    try {
        m_strangListe.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler beim Beenden: ") + exceptionText(e));
    }
    m_dataServer.reset();
    m_eventServer.reset();
    tray(TInitStatus::none);
}

bool TDravik::Start()
{
    m_eventServer = std::make_unique<TEventServerSocket>(m_options.settings, this, m_options.firstControlPort);
    m_pipe = std::make_unique<TPipeServer>(m_options.pipeName, m_eventServer->Port(), m_options.settings);
    const bool ok = m_pipe->Start();
    tray(TInitStatus::none);
    return ok;
}

uint16_t TDravik::ControlPort() const { return m_eventServer ? m_eventServer->Port() : 0; }
uint16_t TDravik::DataPort() const { return m_dataServer ? m_dataServer->Port() : 0; }

QString TDravik::GetSocketStatus() const
{
    return m_dataServer ? m_dataServer->GetStatus() : QStringLiteral("Nicht erzeugt");
}

TStatistikDaten TDravik::GetStatistik() const
{
    return m_strangListe ? m_strangListe->GetStatistik() : TStatistikDaten();
}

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
            *refused = QStringLiteral("Ungültige Datenbankangabe: ") + text;
        return QString();
    }
    if (!target->IsRemote())
        return text;
    if (PipeEndpoint::IsLocalHost(target->host) || target->host == QLatin1String("::1") ||
        (!settings.databaseHost.isEmpty() && target->host.compare(settings.databaseHost, Qt::CaseInsensitive) == 0))
        return text;
    if (refused)
        *refused = QStringLiteral("Datenbankserver nicht zugelassen: ") + target->host;
    return QString();
}

// ---- notifications and console --------------------------------------------

void TDravik::notify(const Notification &n)
{
    if (m_eventServer)
        m_eventServer->Notify(n);
}

void TDravik::tray(TInitStatus s)
{
    if (m_options.trayStatus)
        m_options.trayStatus(s);
}

void TDravik::conEvent(TConEvent e)
{
    if (m_options.connectionEvent)
        m_options.connectionEvent(e);
}

// ---- commands ---------------------------------------------------------------

// ---- commands that wait for a running library call ------------------------

bool TDravik::strandListBusy() const
{
    return m_libraryCalls > 0 || (m_strangListe && m_strangListe->LibraryCallRunning());
}

bool TDravik::deferWhileBusy(std::function<void()> action)
{
    if (m_deferred.empty() && !strandListBusy())
        return false;
    m_deferred.push_back(std::move(action));
    scheduleDeferred();
    return true;
}

bool TDravik::queueBehindDeferred(std::function<void()> action)
{
    if (m_deferred.empty())
        return false;
    m_deferred.push_back(std::move(action));
    return true;
}

void TDravik::scheduleDeferred()
{
    if (m_deferredScheduled)
        return;
    m_deferredScheduled = true;
    // The library call returns only once the event loop nested in it ends:
    // look again shortly.
    QTimer::singleShot(10, this, [this] {
        m_deferredScheduled = false;
        runDeferred();
    });
}

void TDravik::runDeferred()
{
    while (!m_deferred.empty()) {
        if (strandListBusy()) {
            scheduleDeferred();
            return;
        }
        std::function<void()> action = std::move(m_deferred.front());
        m_deferred.pop_front();
        action();
    }
}

// ---- commands ---------------------------------------------------------------

void TDravik::OnCmd_Init(const InitCommand &cmd)
{
    if (deferWhileBusy([this, cmd] { doInit(cmd); }))
        return;
    doInit(cmd);
}

void TDravik::doInit(const InitCommand &cmd)
{
    if (FInactive)
        return;
    FInactive = true;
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
        m_strangListe.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung: ") + exceptionText(e));
    }

    TStrangListeStart start;
    start.databaseType = cmd.databaseType;
    start.configurationId = cmd.configurationId;
    start.computerId = cmd.computerId;
    start.userGroupId = cmd.userGroupId;
    QString refused;
    start.databaseText = ResolveDatabaseText(Windows1252Text(cmd.databaseText), m_options.settings, &refused);
    start.databaseRefused = refused;
    if (!refused.isEmpty())
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Datenbankangabe des Init-Befehls nicht verwendet: ") + refused);
    // A start without its database has failed: it is not reported as a good
    // one (no notification 5), and the client already has the reason in 6.
    bool failed = false;
    if (m_options.strangListeFactory) {
        try {
            m_strangListe = m_options.strangListeFactory(start, *this);
            failed = !m_strangListe || m_strangListe->StartFailed();
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung: ") + exceptionText(e));
            failed = true;
        }
    }

    try {
        m_dataServer.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung:") + exceptionText(e));
    }
    m_dataServer = std::make_unique<TServerSocket>(
        m_options.settings,
        [this](int32_t interfaceId, int32_t deviceId, const QString &fcl) {
            if (m_strangListe)
                m_strangListe->Write(interfaceId, deviceId, fcl);
        },
        [this] { return m_eventServer ? m_eventServer->ClientAddress() : QHostAddress(); },
        [this] { onDataConnected(); }, [this] { onDataConnectionClosed(); }, m_options.firstDataPort);
    m_dataServer->SetOnWritable([this] { AnswersWaiting(); });

    // The data server stands in either case, so that lines sent anyway get
    // an answer instead of waiting for one that never comes.
    notify(DataPortReady(m_dataServer->Port()));
    FStartFailed = failed;
    if (failed) {
        tray(TInitStatus::error);
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Start fehlgeschlagen: keine Datenbank für Rechner %1").arg(cmd.computerId));
    } else {
        notify(ComputerNotification(NotificationId::StartupEnd, cmd.computerId));
    }

    FInactive = false;
    if (m_strangListe)
        m_strangListe->MarkInitialized();
    // Answers written during the start-up go out now that a data server exists.
    AnswersWaiting();
}

void TDravik::OnShutdown()
{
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
    if (FShutdown)
        return;
    notify(ComputerNotification(NotificationId::ShutdownBegin, FRechnerID));
    FShutdown = true;
    tray(TInitStatus::init);
    try {
        m_strangListe.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler beim Beenden: ") + exceptionText(e));
    }
    if (m_options.loadProgress)
        m_options.loadProgress(1, 0);
    try {
        m_dataServer.reset();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler beim Beenden: ") + exceptionText(e));
    }
    tray(TInitStatus::none);
    if (m_eventServer)
        m_eventServer->NotifyShutdownEnd(FRechnerID);
}

void TDravik::OnControlConnected()
{
    conEvent(TConEvent::connected);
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
    if (m_strangListe) {
        ++m_libraryCalls;
        devices = m_strangListe->DeviceDiscovery(discoveryType);
        --m_libraryCalls;
    }
    if (devices.isEmpty()) {
        notify(DeviceFound(0, 1, 0, "", "", false));
        return;
    }
    // Count and index are one byte each on the wire.
    const int count = qMin<int>(int(devices.size()), 255);
    if (devices.size() > 255)
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("Gerätesuche: nur 255 von %1 Geräten werden gemeldet").arg(devices.size()));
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
    int32_t status = 316;
    if (m_strangListe) {
        ++m_libraryCalls;
        status = m_strangListe->BluetoothPair(address);
        --m_libraryCalls;
    }
    notify(StatusNotification(NotificationId::PairingEnd, uint16_t(status)));
}

void TDravik::OnCmd_ConfigureDevice(const ConfigureDeviceCommand &cmd)
{
    if (queueBehindDeferred([this, cmd] { OnCmd_ConfigureDevice(cmd); }))
        return;
    if (m_strangListe)
        m_strangListe->ConfigureDevice(cmd);
    else
        ReportDeviceConfigureStatus(316);
}

void TDravik::OnCmd_RenameAdapter(const QString &macAddress, const QString &newName)
{
    if (queueBehindDeferred([this, macAddress, newName] { OnCmd_RenameAdapter(macAddress, newName); }))
        return;
    if (m_strangListe)
        m_strangListe->RenameAdapter(macAddress, newName);
}

void TDravik::OnCmd_CreateTemporaryConnection(const TemporaryConnectionCommand &cmd)
{
    if (queueBehindDeferred([this, cmd] { OnCmd_CreateTemporaryConnection(cmd); }))
        return;
    if (m_strangListe)
        m_strangListe->CreateTemporaryConnection(cmd);
}

void TDravik::OnCmd_TemporaryCloseConnection(int32_t interfaceId)
{
    if (queueBehindDeferred([this, interfaceId] { OnCmd_TemporaryCloseConnection(interfaceId); }))
        return;
    if (m_strangListe)
        m_strangListe->CloseTemporaryConnection(interfaceId);
}

// ---- reports of the strand list --------------------------------------------

void TDravik::StatusAusgabe(int32_t anzstraenge, int32_t geladenestraenge, int32_t fehlercode,
                            const QString &fehlertext, int32_t interferrcode)
{
    if (anzstraenge == geladenestraenge && !FCtrlConnectionLost && !FDataConnectionLost && !FShutdown)
        tray(TInitStatus::done);
    if (m_options.loadProgress)
        m_options.loadProgress(anzstraenge, geladenestraenge);
    if (fehlercode > 0) {
        tray(TInitStatus::error);
        notify(StartupFailed(fehlercode, Windows1252Bytes(fehlertext)));
        return;
    }
    if (fehlercode == 0)
        return;
    switch (-fehlercode) {
    case 302:
        notify(DatabaseConnected(anzstraenge));
        break;
    case 304: {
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

void TDravik::AnswersWaiting()
{
    if (m_drainPosted.exchange(true))
        return;
    if (QThread::currentThread() == thread()) {
        m_drainTimer.start();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_drainPosted = false;
            SendAllAnswers();
        },
        Qt::QueuedConnection);
}

void TDravik::SendAllAnswers()
{
    QString line;
    bool sent = false;
    // A client that is held back gets the rest once it has room again.
    while (m_dataServer && m_strangListe && m_dataServer->HasRoom() && m_strangListe->TakeNextAnswer(line)) {
        sent = m_dataServer->SendAnswer(line) || sent;
        if (fcltext::ContainsKey(line, QLatin1StringView("DEVICE_ADDRESS_")) && m_strangListe)
            m_strangListe->ChangeFanAddressFromAnswer(line);
    }
    // The answers leave in this pass of the event loop, not in another one
    // woken only to write them.
    if (sent && m_dataServer)
        m_dataServer->Flush();
}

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
    notify(ComputerNotification(NotificationId::MemoryLow, FRechnerID));
}

void TDravik::ReportDeniedClose()
{
    notify(WantsClose());
}
