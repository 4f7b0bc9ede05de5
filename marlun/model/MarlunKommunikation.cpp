/*
 * Starts, restarts and ends the communication with the control computers, and passes device
 * commands and FCL lines on to the entries of a list shared by the whole process. A start creates
 * the answer queue and then a start timer, whose callback puts answers into that queue;
 * GetNextFCLAnswer hands them out. Because the callback holds a plain pointer to the queue, a
 * shutdown has to free the entries before it. Found devices are read through a walk position kept
 * in this object, so GetFoundDeviceFirst comes before GetFoundDeviceNext.
 */
#include "marlun/model/MarlunKommunikation.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"
#include "marlun/model/FCLDecouplingThread.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/StartupTimer.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>

namespace {
const QString kLogSource = QStringLiteral("Marlun allgemein");
// The communication control's log lines keep the source they have always had.
const QString kControlSource = QStringLiteral("E-Mail Versand");

// A pause during which the thread's other work goes on.
void pause(int ms)
{
    // Zero or less returns without running an event loop at all, so no waiting event is handled
    // then.
    if (ms <= 0)
        return;
    // While exec() runs, events are dispatched and may call back into the object that is pausing;
    // InitCommunicationInterfaces guards itself against that with FStarting.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

// Nothing is started here. The reaction and the reporter are stored because every start needs them
// again for a new queue or start timer.
TMarlunKommunikation::TMarlunKommunikation(TMarlunDatenbank &Database, IruvoMarlunEvents *Events,
                                           TErrorLogger FailureReaction, TPCErrorReporter PCErrorReporter)
    : FDB(Database), FEvents(Events), FFailureReaction(std::move(FailureReaction)),
      FPCErrorReporter(std::move(PCErrorReporter))
{
}

TMarlunKommunikation::~TMarlunKommunikation()
{
    // The entries are the process's and deliver to the client that started
    // them (the one that holds their answer queue): that client ends them;
    // another one leaves them running.
    if (FQueue)
        ShutdownCommunicationInterfaces();
}

bool TMarlunKommunikation::Running()
{
    // A list without entries counts as not running, so a start then goes ahead without shutdown
    // and pause.
    const TDravikListe *list = DravikListe::Current();
    return list && !list->empty();
}

int TMarlunKommunikation::InitCommunicationInterfaces(int32_t ConfigurationID, int32_t UserGroupID,
                                                      int InterfaceCount)
{
    // The pause below runs an event loop, through which a second start can arrive while the first
    // is still waiting. It is turned away before it touches the queue or the entries.
    if (FStarting) {
        Log()->Send(TLogging::LevelError, kLogSource,
                    QStringLiteral("InitCommunicationInterfaces - Aufruf während des Neustarts abgewiesen"));
        return -1;
    }
    FShuttingDown = false;
    // Remembered in a variable because Running() no longer tells of the old set once the shutdown
    // has freed it, and the pause further down depends on it.
    const bool restart = Running();
    if (restart) {
        ShutdownCommunicationInterfaces();
        FShuttingDown = false;
    }
    // The queue comes before the pause, so that what is called during it
    // is answered as by a set whose computers have no entry yet.
    if (!FQueue)
        FQueue = std::make_unique<TAntwortQueue>(FEvents, FFailureReaction);
    if (restart) {
        // Five interfaces wait 2000 + 3500 * 2 = 9000 ms with the default values. qMax keeps fewer
        // than three from shortening the base pause: one interface waits 2000 ms, not less.
        const int ms = FRestartPauseMs + FPausePerInterfaceMs * qMax(0, InterfaceCount - 3);
        FStarting = true;
        try {
            if (Pause)
                Pause(ms);
            else
                pause(ms);
        } catch (...) {
            // Without this reset an exception from the pause would leave FStarting set, and each
            // later start would be refused with -1.
            FStarting = false;
            throw;
        }
        FStarting = false;
    }
    // The text outlives a shutdown, so a restart uses the one from the first start, or the one set
    // from outside, without asking the database layer again.
    if (FDatabaseText.isEmpty())
        FDatabaseText = FDB.GetDatabasePath();
    TAntwortQueue *queue = FQueue.get();
    // The start timer frees itself, or the entry list frees it.
    new TStartupTimer(
        ConfigurationID, UserGroupID, FEvents, FDatabaseText,
        [queue](const QString &fcl) {
            // The queue lives until the entries are freed.
            queue->Add(fcl);
        },
        FPCErrorReporter, FDB);
    return 0;
}

void TMarlunKommunikation::PrepareCommunicationInterfaceShutdown()
{
    if (TDravikListe *list = DravikListe::Current()) {
        // One try spans the whole loop: an exception at one entry is logged and the entries after
        // it are not told.
        try {
            for (const auto &entry : *list)
                entry->PrepareDestruction();
        } catch (const std::exception &e) {
            Log()->SendException(kControlSource, QStringLiteral("PrepareCommunicationInterfaceShutdown - ") +
                                                     QString::fromLocal8Bit(e.what()),
                                 e);
        }
    }
    // Reached without a list too, and after a logged exception, so the release does not depend on
    // the entries.
    ReleaseRestartSignal();
}

// Also called by the destructor, so standard exceptions are logged here and do not leave it. A
// step that throws skips those after it in the try block; the walk position is reset in either
// case.
void TMarlunKommunikation::ShutdownCommunicationInterfaces()
{
    FShuttingDown = true;
    try {
        // The entries go before the queue that their answers reach.
        DravikListe::Free();
        FQueue.reset();
        TFCLDecouplingThread::QuitThread();
    } catch (const std::exception &e) {
        Log()->SendException(kControlSource,
                             QStringLiteral("Fehler beim Schließen einer Verbindung zum Dravik: ") +
                                 QString::fromLocal8Bit(e.what()),
                             e);
    }
    // The position pointed into the list just freed; a later walk must not go on from there in a
    // new list.
    FDeviceEntry = 0;
    FDeviceIndex = 0;
}

// The 0 says that the calls came back, not that the pairing worked; no result of it is passed on.
int TMarlunKommunikation::CreateBluetoothPairing(int32_t ComputerID, const QString &MacAddress)
{
    SignalRestart();
    BluetoothPairingForComputer(ComputerID, MacAddress);
    return 0;
}

int TMarlunKommunikation::ConfigureDevice(int32_t ComputerID, uint16_t DeviceType, const QString &Address,
                                          int32_t Baudrate, uint16_t Databits, uint16_t Stopbits, uint16_t Parity)
{
    ConfigureSerialParamsForComputer(ComputerID, DeviceType, Address, Baudrate, Databits, Stopbits, Parity);
    return 0;
}

int TMarlunKommunikation::RenameBluetoothAdapter(int32_t ComputerID, const QString &MacAddress,
                                                 const QString &NewName)
{
    RenameBluetoothAdapterForComputer(ComputerID, MacAddress, NewName);
    return 0;
}

// Returns before results are known: without a list no search starts and the answer is still 0.
// What the entries report is fetched with GetFoundDeviceFirst and GetFoundDeviceNext.
int TMarlunKommunikation::StartDeviceDiscovery(uint16_t DiscoveryType)
{
    Log()->Send(TLogging::LevelInfo, kControlSource,
                QStringLiteral("Gerätesuche gestartet. Typ: ") + QString::number(DiscoveryType));
    if (TDravikListe *list = DravikListe::Current())
        for (const auto &entry : *list)
            entry->StartDiscovery(DiscoveryType);
    return 0;
}

// Returns the device at the walk position. A null device means that this entry has no more, so the
// walk moves to device 0 of the next entry. With two devices at the first computer, none at the
// second and one at the third, it visits (0,0), (0,1), (0,2) null, (1,0) null and (2,0). When it
// returns false, out is unchanged.
bool TMarlunKommunikation::foundDeviceAt(TFoundDeviceEntry &out)
{
    TDravikListe *list = DravikListe::Current();
    if (!list)
        return false;
    // The size is read anew for each call, since the list can change between two steps of a walk.
    while (FDeviceEntry < list->size()) {
        const TDravikEintrag &entry = *(*list)[FDeviceEntry];
        if (const TDevice *device = entry.GetDeviceEntry(FDeviceIndex)) {
            out.ComputerID = entry.ComputerID;
            out.InterfaceType = device->FInterfaceType;
            out.Address = device->FAddress;
            out.Description = device->FDescription;
            out.Location = device->FLocation;
            out.Paired = device->FPaired;
            return true;
        }
        ++FDeviceEntry;
        FDeviceIndex = 0;
    }
    return false;
}

bool TMarlunKommunikation::GetFoundDeviceFirst(TFoundDeviceEntry &out)
{
    FDeviceEntry = 0;
    FDeviceIndex = 0;
    return foundDeviceAt(out);
}

bool TMarlunKommunikation::GetFoundDeviceNext(TFoundDeviceEntry &out)
{
    // Steps on before reading, so a walk begun with this method instead of GetFoundDeviceFirst
    // would miss device 0 of the first entry.
    ++FDeviceIndex;
    return foundDeviceAt(out);
}

bool TMarlunKommunikation::AddTemporaryInterface(int32_t ComputerID, int32_t InterfaceID, uint16_t InterfaceType,
                                                 const QString &Address, uint16_t StackID, int32_t Baudrate,
                                                 uint16_t Stopbits, uint16_t Parity, uint16_t Timeout)
{
    TDravikEintrag *entry = DravikListe::Find(ComputerID);
    if (!entry)
        return false;
    // The entry takes its arguments in a different order from this method, with the stack after
    // the parity. They are nearly all integers, so a swapped pair would compile unnoticed. The
    // address goes over as Windows-1252 bytes.
    entry->AddTemporaryInterface(InterfaceID, Baudrate, Windows1252::Encode(Address), InterfaceType, Stopbits, Parity,
                                 StackID, Timeout);
    return true;
}

bool TMarlunKommunikation::TemporaryCloseConnection(int32_t ComputerID, int32_t InterfaceID)
{
    TDravikEintrag *entry = DravikListe::Find(ComputerID);
    if (!entry)
        return false;
    // True means that the computer has an entry, not that the connection is closed.
    entry->TemporaryCloseConnection(InterfaceID);
    return true;
}

bool TMarlunKommunikation::SendFCLToComputer(int32_t ComputerID, int32_t InterfaceID, int32_t DeviceID,
                                             const QString &fcl)
{
    TDravikEintrag *entry = DravikListe::Find(ComputerID);
    if (!entry)
        return false;
    entry->SendFCL(InterfaceID, DeviceID, fcl);
    return true;
}

bool TMarlunKommunikation::AddLocalAnswer(const QString &fcl)
{
    if (!FQueue) {
        // The discarded line is written to the log in full, as nothing else keeps it.
        Log()->Send(TLogging::LevelError, kLogSource,
                    QStringLiteral("Antwort verworfen, die Kommunikation ist nicht gestartet: ") + fcl);
        return false;
    }
    FQueue->Add(fcl);
    return true;
}

void TMarlunKommunikation::SendFCLToAll(const QString &fcl)
{
    // Without a list the line goes nowhere, and the caller is not told.
    if (TDravikListe *list = DravikListe::Current())
        for (const auto &entry : *list)
            entry->SendFCL(0, 0, fcl);
}

QString TMarlunKommunikation::GetNextFCLAnswer()
{
    return FQueue ? FQueue->GetNextAnswer() : QString();
}
