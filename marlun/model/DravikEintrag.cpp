/*
 * Runs the client side of one control computer's communication process and keeps the list of such
 * entries. The control connection carries commands and status; its port report makes onPortReady
 * open the data connection, over which SendFCL sends and OnFCLAnswer receives. Status reports go
 * on to FEvents and the entry's callbacks. FShutdownRequested and FLostReported cover both
 * connections: they tell a requested end from a loss and hold back a second report. DravikListe
 * owns the current list, and the functions ending in ForComputer reach an entry through it by
 * ComputerID.
 */
#include "marlun/model/DravikEintrag.h"

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"
#include "marlun/model/StartupTimer.h"
#include "marlun/model/datenmodul.h"
#include "marlun/types/IruvoMarlunEvents.h"

#include <QCoreApplication>

#include <exception>

namespace {

const QString kLogSource = QStringLiteral("starttimer");

std::unique_ptr<TDravikListe> g_list;
// The pointer turns null by itself when the timer is destroyed elsewhere, so Free cannot delete it
// a second time.
QPointer<TStartupTimer> g_timer;

} // namespace

// One set of waiting times serves all entries. It is returned by reference, so a change counts
// from the next wait that reads it.
TClientTimings &ClientTimings()
{
    static TClientTimings timings;
    return timings;
}

TDravikEintrag::TDravikEintrag(int32_t ComputerID_, const QString &IPAddress, IruvoMarlunEvents *ComEvents,
                               TAnswerAvailableEvent OnAnswer, TPCErrorReporter OnPCError,
                               TServerReadyEvent OnServerReady)
    : FIPAddress(IPAddress), FEvents(ComEvents), FOnAnswer(std::move(OnAnswer)), FOnPCError(std::move(OnPCError)),
      FOnServerReady(std::move(OnServerReady)), ComputerID(ComputerID_)
{
}

// The handlers of the control connection go before anything else: messages still processed during
// the drain must not call into an entry that is being destroyed. Exceptions are logged and kept
// inside, because one that leaves a destructor ends the program.
TDravikEintrag::~TDravikEintrag()
{
    const TClientTimings &t = ClientTimings();
    if (FEventClientSocket) {
        try {
            // No further notifications or loss reports.
            FEventClientSocket->ClearHandlers();
            FEventClientSocket->ProcessMessagesFor(t.destroyDrainMs);
            FEventClientSocket->CloseAndWait(t.destroyCloseMs);
        } catch (const std::exception &e) {
            Log()->SendException(kLogSource,
                                 QStringLiteral("Fehler beim Beenden des Draviks: ") + QString::fromLocal8Bit(e.what()), e);
        }
        FEventClientSocket.reset();
    }
    closeDataConnection();
    FFoundDevices.clear();
}

void TDravikEintrag::closeDataConnection()
{
    if (!FClientSocket)
        return;
    try {
        // Removal is only posted to the decoupling thread, hence the bounded wait. If the time
        // runs out, the entry still drops its reference; the one held by the thread keeps the
        // object alive until it is detached there.
        FClientSocket->RemoveFromThread();
        FClientSocket->WaitDetached(ClientTimings().detachWaitMs);
    } catch (const std::exception &e) {
        Log()->SendException(kLogSource,
                             QStringLiteral("Fehler beim Beenden des Draviks: ") + QString::fromLocal8Bit(e.what()), e);
    }
    FClientSocket.reset();
}

void TDravikEintrag::SendFCL(int32_t InterfaceID, int32_t DeviceID, const QString &fcl)
{
    // Encoding comes first because the limit counts the bytes of the whole frame. A text of
    // exactly kMaxLine minus kDataOverhead bytes still passes; one byte more is refused.
    const QByteArray text = Windows1252::Encode(fcl);
    if (text.size() + DravikFrames::kDataOverhead > DravikFrames::kMaxLine) {
        Log()->Send(TLogging::LevelError, kLogSource,
                    QStringLiteral("FCL-Zeile zu lang für einen Datenrahmen (%1 Zeichen), nicht gesendet: ")
                            .arg(text.size()) +
                        fcl.left(64));
        return;
    }
    if (FClientSocket)
        FClientSocket->FCLSend(InterfaceID, DeviceID, text);
}

void TDravikEintrag::StartDiscovery(uint16_t DiscoveryType)
{
    Log()->Send(TLogging::LevelInfo, kLogSource,
                QStringLiteral("Start Gerätesuche für Typ: ") + QString::number(DiscoveryType));
    // Without a control connection nothing is requested. The devices of the last search stay
    // listed until the first report of the new one arrives.
    if (FEventClientSocket)
        FEventClientSocket->cmd_devicediscovery(DiscoveryType);
}

void TDravikEintrag::BluetoothPairing(const QByteArray &MacAddress)
{
    if (FEventClientSocket)
        FEventClientSocket->cmd_BluetoothPairing(MacAddress);
}

void TDravikEintrag::ConfigureSerialParams(uint16_t DeviceType, const QByteArray &Address, int32_t Baudrate,
                                           uint16_t Databits, uint16_t Stopbits, uint16_t Parity)
{
    // A refused address is answered through the same event as a finished configuration, so a
    // caller waiting for the result gets one although nothing was sent.
    if (!TEventClientSocket::IsBluetoothAddress(Address)) {
        Log()->Send(TLogging::LevelError, kLogSource,
                    QStringLiteral("Konfiguration abgewiesen, ungültige Adresse: ") + Windows1252::Decode(Address));
        if (FEvents)
            FEvents->OnConfigurationFinished(DravikStatus::ConfigurationRefused);
        return;
    }
    if (FEventClientSocket)
        FEventClientSocket->cmd_ConfigureDevice(DeviceType, Address, uint32_t(Baudrate), Databits, Stopbits, Parity);
}

void TDravikEintrag::RenameBluetoothAdapter(const QByteArray &MacAddress, const QByteArray &NewName)
{
    // The name is cut after 30 bytes. In Windows-1252 each character takes one byte, so a name of
    // 34 characters loses its last four.
    if (FEventClientSocket)
        FEventClientSocket->cmd_RenameBluetoothAdapter(MacAddress, NewName.left(30));
}

void TDravikEintrag::AddTemporaryInterface(int32_t InterfaceID, int32_t Baudrate, const QByteArray &Address,
                                           uint16_t InterfaceType, uint16_t Stopbits, uint16_t Parity,
                                           uint16_t StackID, uint16_t Timeout)
{
    if (!FEventClientSocket)
        return;
    // The value is read as signed before it is clamped: 65535 goes in as -1 and 40000 as -25536,
    // so large values count as negative.
    const uint16_t timeout = uint16_t(ClampInterfaceTimeout(int16_t(Timeout)));
    FEventClientSocket->cmd_CreateTemporaryConnection(uint16_t(InterfaceID), InterfaceType, Address, uint32_t(Baudrate),
                                                      Stopbits, Parity, StackID, timeout);
}

void TDravikEintrag::TemporaryCloseConnection(int32_t InterfaceID)
{
    if (FEventClientSocket)
        FEventClientSocket->cmd_CloseConnectionTemporarily(InterfaceID);
}

const TDevice *TDravikEintrag::GetDeviceEntry(int Index) const
{
    // Index counts from 0, unlike the reports in onDeviceFound, which count from 1. The entry
    // keeps ownership, so the pointer must not be kept across a new discovery, which clears the
    // list.
    if (Index < 0 || Index >= int(FFoundDevices.size()))
        return nullptr;
    return FFoundDevices[size_t(Index)].get();
}

void TDravikEintrag::PrepareDestruction()
{
    // This is set before the command goes out: the process may announce its end while messages are
    // processed below, and reportUnaskedEnd must by then see that the end was requested.
    FShutdownRequested = true;
    TStartupTimer::NoteLocalEndRequested(FIPAddress);
    if (FEventClientSocket) {
        FEventClientSocket->cmd_shutdown();
        FEventClientSocket->ProcessMessagesFor(ClientTimings().prepareDrainMs);
    }
    Log()->Send(TLogging::LevelDetail, kLogSource, QStringLiteral("Dravik über Beenden des Servers informieren"));
}

void TDravikEintrag::AttachControlConnection(std::unique_ptr<TEventClientSocket> socket)
{
    if (FEventClientSocket) {
        // The old socket lives on until the event loop deletes it, and without this its late
        // signals would still act on this entry.
        FEventClientSocket->ClearHandlers();
        // It may be the sender of the signal being handled.
        FEventClientSocket.release()->deleteLater();
    }
    // A null socket is accepted and simply takes the control connection away; the entry's commands
    // then send nothing.
    FEventClientSocket = std::move(socket);
    if (!FEventClientSocket)
        return;
    TEventClientSocket &s = *FEventClientSocket;
    // Most handlers below capture this directly and depend on ClearHandlers being called before
    // the entry goes, as the destructor does. The loss handler checks this guard as well.
    QPointer<TDravikEintrag> self(this);

    s.FOnServerStartupBeginn = [](int32_t id) {
        Log()->Send(TLogging::LevelInfo, kLogSource, QStringLiteral("OnServerStartupBegin ID: ") + QString::number(id));
    };
    s.FOnServerStartupDatabaseConnected = [](int32_t count) {
        Log()->Send(TLogging::LevelInfo, kLogSource,
                    QStringLiteral("OnServerStartupDatabaseConnected Interfaces: ") + QString::number(count));
    };
    s.FOnServerStartupQueueInitDone = [this](int32_t iface, int32_t fans, int32_t code) {
        if (FEvents)
            FEvents->OnInterfaceInitDone(ComputerID, iface, code);
        Log()->Send(TLogging::LevelDetail, kLogSource,
                    QStringLiteral("OnServerStartupQueueInitDone InterfaceID: ") + QString::number(iface) +
                        QStringLiteral("FanCount: ") + QString::number(fans) + QStringLiteral("ErrorCode: ") +
                        QString::number(code));
    };
    s.FOnServerStartupEnde = [this](int32_t id) {
        Log()->Send(TLogging::LevelInfo, kLogSource, QStringLiteral("OnServerStartupEnde ID: ") + QString::number(id));
        if (FOnServerReady)
            FOnServerReady();
    };
    s.FOnServerStartupFailed = [this](int32_t code, const QByteArray &message) {
        if (FEvents)
            FEvents->OnServerStartupFailed(ComputerID, code, Windows1252::Decode(message));
        // FEvents hears of every failure; only a failed database also runs FOnServerFailed.
        if (code == DravikStatus::DatabaseFailed && FOnServerFailed) {
            Log()->Send(TLogging::LevelError, kLogSource,
                        QStringLiteral("Start des Dravik ohne Datenbank: ") + FIPAddress + QStringLiteral(": ") +
                            Windows1252::Decode(message));
            // The callback is moved to a local and the member cleared before the call, so it runs
            // once and stays alive even if it sets a new one.
            const TServerReadyEvent failed = std::move(FOnServerFailed);
            FOnServerFailed = nullptr;
            // The end of this start-up (5) still comes; a start that failed
            // does not count towards "every computer started" (217).
            FOnServerReady = nullptr;
            failed();
        }
    };
    s.FOnServerShutdownEnde = [this](int32_t id) {
        Log()->Send(TLogging::LevelDetail, kLogSource, QStringLiteral("Dravik heruntergefahren: ") + QString::number(id));
        if (FEvents)
            FEvents->OnServerShutdown(id);
        // If the beginning of the shutdown was already reported as a loss, FLostReported is set
        // and this adds nothing.
        reportUnaskedEnd();
    };
    // A process that ends without this program's shutdown command (a stop
    // signal, its service stopped) serves this computer's lines no more:
    // its end is a lost connection, reported as soon as it is announced.
    s.FOnServerShutdownBeginn = [this](int32_t) { reportUnaskedEnd(); };
    s.FOnServerStartupNotificationPortready = [this](uint16_t port) { onPortReady(port); };
    s.FOnServerWantsClose = [] { Log()->Send(TLogging::LevelError, kLogSource, QStringLiteral("OnServerWantsClose")); };
    s.FOnServerMemoryLow = [](int32_t id) {
        Log()->Send(TLogging::LevelError, kLogSource, QStringLiteral("Serverspeicher niedrig: ") + QString::number(id));
    };
    s.FOnDeviceFound = [this](uint8_t count, uint8_t index, uint16_t type, const QByteArray &address,
                              const QByteArray &description, bool paired) {
        onDeviceFound(count, index, type, address, description, paired);
    };
    s.FOnBluetoothPairingFinished = [this](uint16_t status) {
        Log()->Send(TLogging::LevelInfo, kLogSource,
                    QStringLiteral("OnBluetoothPairingFinished. Status: ") + QString::number(status));
        if (FEvents)
            FEvents->OnBluetoothPairingFinished(status);
    };
    s.FOnConfigurationFinished = [this](uint16_t status) {
        Log()->Send(TLogging::LevelInfo, kLogSource,
                    QStringLiteral("OnConfigurationFinished. Status: ") + QString::number(status));
        if (FEvents)
            FEvents->OnConfigurationFinished(status);
    };
    s.FOnAdapterRenamingFinished = [this](uint16_t status) {
        if (FEvents)
            FEvents->OnAdapterRenamingFinished(status);
    };
    s.FOnTempoeraryConnectionCreated = [this](uint16_t iface, uint16_t status) {
        if (FEvents)
            FEvents->OnTemporaryConnectionCreated(iface, status);
    };
    s.FOnConnectionLost = [self] {
        if (self)
            self->reportConnectionLost(DravikConnection::Control);
    };
}

void TDravikEintrag::onPortReady(uint16_t port)
{
    // A repeated report replaces the data connection.
    closeDataConnection();
    // The decoupling thread also holds a reference to the connection, so the callbacks can outlive
    // this entry; the guard then makes them do nothing.
    QPointer<TDravikEintrag> self(this);
    FClientSocket = TClientSocket::Create(
        FIPAddress, port, ComputerID,
        [self](int32_t iface, int32_t device, const QByteArray &fcl) {
            if (self)
                self->OnFCLAnswer(iface, device, fcl);
        },
        [self] {
            if (self)
                self->reportConnectionLost(DravikConnection::Data);
        });
    Log()->Send(TLogging::LevelInfo, kLogSource,
                QStringLiteral("OnServerStartupNotificationPortReady. Port: ") + QString::number(port));
    // None stands for a connection that could not be made: the failure is reported, but without
    // OnConnectionLost.
    if (!FClientSocket)
        reportConnectionLost(DravikConnection::None);
    // Lines sent from here on wait until the connection stands.
    if (FEvents)
        FEvents->OnFCLConnectionReady();
}

void TDravikEintrag::onDeviceFound(uint8_t count, uint8_t index, uint16_t type, const QByteArray &address,
                                   const QByteArray &description, bool paired)
{
    if (count == 0) {
        // A discovery that found nothing: an empty list.
        FFoundDevices.clear();
        Log()->Send(TLogging::LevelDetail, kLogSource, QStringLiteral("OnDeviceFound: keine Geräte gefunden"));
        if (FEvents)
            FEvents->OnDeviceDiscoveryCompleted(0);
        return;
    }
    // The reports of one discovery are numbered from 1 to count. With a count of 3, index 1
    // empties the old list, each report adds its device, and index 3 announces completion.
    if (index == 1)
        FFoundDevices.clear();
    // The device is stored before the event is raised, so a handler that reads the list finds the
    // last one too. The report brings no location, hence the 0.
    FFoundDevices.push_back(std::make_unique<TDevice>(type, address, description, 0, paired));
    if (index == count && FEvents)
        FEvents->OnDeviceDiscoveryCompleted(count);
    Log()->Send(TLogging::LevelDetail, kLogSource,
                QStringLiteral("OnDeviceFound Typ: ") + QString::number(type) + QStringLiteral(" Adresse: ") +
                    Windows1252::Decode(address));
}

void TDravikEintrag::OnFCLAnswer(int32_t, int32_t, const QByteArray &fcl)
{
    const QString text = Windows1252::Decode(fcl);
    // Logging comes before the filter: an answer that starts with ACK and contains SET_VALUE_IO is
    // logged but not passed on to FOnAnswer.
    if (text.contains(QLatin1String("SET_VALUE_IO")))
        Log()->Send(TLogging::LevelInfo, kLogSource, QStringLiteral("Rückantwort Umschaltung: ") + text);
    if (text.startsWith(QLatin1String("ACK")))
        return;
    if (FOnAnswer)
        FOnAnswer(text);
}

void TDravikEintrag::reportUnaskedEnd()
{
    // reportConnectionLost makes the same check; it is repeated here so that the error below is
    // not logged for an end that was requested or already reported.
    if (FShutdownRequested || FLostReported)
        return;
    Log()->Send(TLogging::LevelError, kLogSource,
                QStringLiteral("Dravik beendet sich ohne Auftrag dieses Programms: ") + FIPAddress);
    reportConnectionLost(DravikConnection::Control);
}

void TDravikEintrag::reportConnectionLost(int32_t connection)
{
    if (FShutdownRequested || FLostReported)
        return;
    // The flag is set before any handler is called, so a handler that causes another loss report
    // cannot start a second round. The first loss on either connection thus counts for both.
    FLostReported = true;
    Log()->Send(TLogging::LevelError, kLogSource, QStringLiteral("Verbindung zum Dravik verloren: ") + FIPAddress);
    // This status is the same whichever connection failed; only OnConnectionLost tells them apart.
    if (FEvents)
        FEvents->OnServerStartupFailed(ComputerID, DravikStatus::DataConnectionLost, QString());
    // A connection that stood is lost: the fans of this computer no longer
    // communicate.
    if (FEvents && connection != DravikConnection::None)
        FEvents->OnConnectionLost(ComputerID, connection);
    if (FOnPCError)
        FOnPCError(FIPAddress);
}

// ---- entry list -------------------------------------------------------------

TDravikListe *DravikListe::Current() { return g_list.get(); }

TDravikListe &DravikListe::MakeNew(TStartupTimer *timer)
{
    // Entries and pointers taken from the old list are invalid after this. Free also deletes the
    // old timer, so the timer passed in must be a different one; it will in turn be deleted by the
    // next Free if it still exists.
    Free();
    // The flag keeps repeated calls from registering Free again. Qt runs the routine when the
    // application object is destroyed.
    static bool registered = false;
    if (!registered) {
        // Entries and their connections go before the application object.
        registered = true;
        qAddPostRoutine(&DravikListe::Free);
    }
    g_list = std::make_unique<TDravikListe>();
    g_timer = timer;
    return *g_list;
}

void DravikListe::Free()
{
    // A start timer that still runs would go on with freed entries.
    if (g_timer)
        delete g_timer.data();
    g_timer = nullptr;
    // The global is emptied before the entries go: their destructors process messages, and a Find
    // during that time returns nullptr instead of an entry that is half destroyed.
    std::unique_ptr<TDravikListe> list = std::move(g_list);
    if (list) {
        while (!list->empty())
            list->erase(list->begin());
    }
}

TDravikEintrag *DravikListe::Find(int32_t ComputerID)
{
    // There is no list before the first MakeNew and after Free, so callers must be ready for
    // nullptr. If two entries had the same ComputerID, the first would be returned.
    if (!g_list)
        return nullptr;
    for (const auto &entry : *g_list)
        if (entry->ComputerID == ComputerID)
            return entry.get();
    return nullptr;
}

void BluetoothPairingForComputer(int32_t ComputerID, const QString &MacAddress)
{
    // A ComputerID without an entry is ignored, and no event is raised for it.
    if (TDravikEintrag *entry = DravikListe::Find(ComputerID))
        entry->BluetoothPairing(Windows1252::Encode(MacAddress));
}

void ConfigureSerialParamsForComputer(int32_t ComputerID, uint16_t DeviceType, const QString &Address,
                                      int32_t Baudrate, uint16_t Databits, uint16_t Stopbits, uint16_t Parity)
{
    // The address is checked by the entry, so a refusal event can come only when the computer is
    // found.
    if (TDravikEintrag *entry = DravikListe::Find(ComputerID))
        entry->ConfigureSerialParams(DeviceType, Windows1252::Encode(Address), Baudrate, Databits, Stopbits, Parity);
}

void RenameBluetoothAdapterForComputer(int32_t ComputerID, const QString &MacAddress, const QString &NewName)
{
    // The name is encoded here, before the entry cuts it, so the cut works on the bytes that are
    // sent.
    if (TDravikEintrag *entry = DravikListe::Find(ComputerID))
        entry->RenameBluetoothAdapter(Windows1252::Encode(MacAddress), Windows1252::Encode(NewName));
}
