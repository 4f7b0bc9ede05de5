/*
 * Turns set-up requests for adapters and strands into library calls, some at once and some through
 * a registry of pending objects. Search and pairing call the first loaded protocol library
 * directly; configuration, rename, and opening or closing a temporary connection are queued with
 * AddTimer. A queued object's tick asks AsyncFunctionAllowed for its turn, does its work and ends
 * in RemoveTimer, so the list holds waiting objects as well as the running one. At most one
 * request of a kind is queued by the request methods, and a repeat is dropped without a report.
 * Shutdown empties the registry for good.
 */
#include "dravik/devices/StrangListeGeraete.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

const QString kCategory = QStringLiteral("StrangListe");

// A Bluetooth address as the libraries take it: "00:11:22:33:44:55".
constexpr int kBluetoothAddressLength = 17;
// Device type of a Bluetooth converter.
constexpr uint16_t kBluetoothDevice = 5;
// Status values of the set-up reports.
constexpr int32_t kNoProtocolLibrary = 316;
constexpr int32_t kBadAddress = 317;
// A protocol library that never ends its list is not read forever.
constexpr int kMaxDevices = 1024;

} // namespace

TStrangListeGeraete::TStrangListeGeraete(IGeraeteStrangListe &Strands, IDravikHost &Host)
    : FStrands(Strands), FHost(Host)
{
}

TStrangListeGeraete::~TStrangListeGeraete() = default;

// ---- registry of pending set-up objects ------------------------------------

void TStrangListeGeraete::AddTimer(std::unique_ptr<TPriorityObject> Object)
{
    // After Shutdown the object handed over is destroyed on return, so its callback is never
    // called.
    if (FShutDown)
        return;
    // The pointer is taken before the move empties Object. The timer starts only once the object
    // is listed, because its tick relies on the list both for its turn and for its removal.
    TPriorityObject *o = Object.get();
    FTimerList.push_back(std::move(Object));
    o->Start();
}

// Called by the object itself as the last step of its tick. Erasing the entry destroys that
// object, so control returns into a method whose object is gone. A pointer that is not listed is
// ignored.
void TStrangListeGeraete::RemoveTimer(TPriorityObject *Object)
{
    const auto it = std::find_if(FTimerList.begin(), FTimerList.end(),
                                 [Object](const std::unique_ptr<TPriorityObject> &p) { return p.get() == Object; });
    if (it != FTimerList.end())
        FTimerList.erase(it);
}

void TStrangListeGeraete::Shutdown()
{
    // Set before anything is destroyed, so that a request arriving while the objects end is
    // refused by AddTimer.
    FShutDown = true;
    // Out of the list first: an object's end must not find itself listed.
    std::vector<std::unique_ptr<TPriorityObject>> pending = std::move(FTimerList);
    // A moved-from vector is only guaranteed to be valid, not empty; the clear makes it certain.
    // Destroying the pending objects then stops their timers.
    FTimerList.clear();
    pending.clear();
}

// The comparison is strict, so the asking object, which is listed itself, does not block its own
// kind. With priorities 4 and 2 pending, 4 has to wait for a later tick while 2 may run. A running
// object stays listed until its work has returned and holds back the less urgent kinds until then.
bool TStrangListeGeraete::AsyncFunctionAllowed(int32_t FunctionID) const
{
    return std::none_of(FTimerList.begin(), FTimerList.end(),
                        [FunctionID](const std::unique_ptr<TPriorityObject> &p) { return p->Priority() < FunctionID; });
}

// Looks at the kind alone, not at the device or interface concerned, and counts a running object
// as pending too.
bool TStrangListeGeraete::NoPendingOperation(int32_t Priority) const
{
    return std::none_of(FTimerList.begin(), FTimerList.end(),
                        [Priority](const std::unique_ptr<TPriorityObject> &p) { return p->Priority() == Priority; });
}

bool TStrangListeGeraete::LibraryCallRunning() const
{
    return std::any_of(FTimerList.begin(), FTimerList.end(),
                       [](const std::unique_ptr<TPriorityObject> &p) { return p->Running(); });
}

const TBusstack *TStrangListeGeraete::FirstLoadedStack() const
{
    for (const auto &s : FStrands.BusStacks())
        if (s->FLoaded)
            return s.get();
    return nullptr;
}

// The order of the checks decides the answer: without any library in the list even a bad address
// gives 316, while with libraries listed but none loaded a bad address gives 317. The stack is
// null on every refusal and set whenever 0 is returned.
int32_t TStrangListeGeraete::AdapterRequestStack(bool addressOk, const TBusstack *&stack) const
{
    stack = nullptr;
    if (FStrands.BusStacks().empty())
        return kNoProtocolLibrary;
    if (!addressOk)
        return kBadAddress;
    stack = FirstLoadedStack();
    // Nothing could carry the request out; the client gets an answer
    // instead of waiting for one that never comes.
    return stack ? 0 : kNoProtocolLibrary;
}

// ---- device search and pairing --------------------------------------------------

void TStrangListeGeraete::DeviceDiscovery(uint16_t DiscoveryType, TDeviceList &Devices)
{
    // Here the caller's list keeps its old entries; past this point it is emptied, even if no
    // library can search.
    if (FStrands.BusStacks().empty())
        return;
    Devices.clear();
    const TBusstack *stack = FirstLoadedStack();
    if (!stack || !stack->FStackAPI.get_first_device || !stack->FStackAPI.get_next_device)
        return;
    // Zeroed so that a library that writes nothing leaves typ at 0, which ends the loop.
    tautodetect_info info{};
    stack->FStackAPI.get_first_device(&info, DiscoveryType);
    while (info.typ > 0) {
        // Checked before the append: 1024 devices are kept, and the warning comes only when a
        // 1025th is reported.
        if (int(Devices.size()) >= kMaxDevices) {
            Log()->Send(TLogging::LevelWarning, kCategory,
                        QStringLiteral("Gerätesuche nach %1 Geräten abgebrochen").arg(kMaxDevices));
            break;
        }
        Devices.push_back(std::make_unique<TDevice>(info.typ, AddressToString(info.adress),
                                                    AddressToString(info.description), info.location,
                                                    info.paired != 0));
        // Without the reset, a library that leaves the record alone at the end of its list would
        // have the previous device added again and again.
        info = tautodetect_info{};
        stack->FStackAPI.get_next_device(&info);
    }
}

QList<TFoundDevice> TStrangListeGeraete::DeviceDiscovery(uint16_t discoveryType)
{
    TDeviceList devices;
    DeviceDiscovery(discoveryType, devices);
    QList<TFoundDevice> out;
    // The location of a device is not carried over into this result.
    for (const auto &d : devices)
        out.append(TFoundDevice{d->FTyp, d->FAddress, d->FDescription, d->FPaired});
    return out;
}

// Runs inside the caller's request, without a pending object, so it does not wait for queued
// set-up work.
int32_t TStrangListeGeraete::BluetoothPair(const QString &Address)
{
    const TBusstack *stack = nullptr;
    if (const int32_t refusal = AdapterRequestStack(Address.size() == kBluetoothAddressLength, stack))
        return refusal;
    if (!stack->FStackAPI.BluetoothPair)
        return kNoProtocolLibrary;
    TAddress address;
    StringToAddress(Address, address);
    return stack->FStackAPI.BluetoothPair(&address);
}

// ---- configuration and rename ----------------------------------------------------

void TStrangListeGeraete::PreConfigureDevice(uint16_t DeviceType, const QString &Address, int32_t Baudrate,
                                             uint16_t Parity, uint16_t Databits, uint16_t Stoppbits,
                                             TReportStatus Callback)
{
    // Comes before the address check: while a configuration is pending, even a request with a bad
    // address ends here without its callback.
    if (!NoPendingOperation(TConfigureTimer::kPriority))
        return;
    const TBusstack *stack = nullptr;
    // Only device type 5 needs the 17 characters; the others pass with an address of any length. A
    // refusal is reported before this method returns, not from a timer.
    if (const int32_t refusal =
            AdapterRequestStack(DeviceType != kBluetoothDevice || Address.size() == kBluetoothAddressLength, stack)) {
        Callback(refusal);
        return;
    }
    // The pending object keeps its own copy of the function table, so it does not depend on the
    // stack pointer later.
    AddTimer(std::make_unique<TConfigureTimer>(*this, std::move(Callback), stack->FStackAPI, DeviceType, Address,
                                               Baudrate, Parity, Databits, Stoppbits));
}

void TStrangListeGeraete::SetBluetoothAdapterName(const QString &Address, const QString &Name, TReportStatus Callback)
{
    if (!NoPendingOperation(TRenameTimer::kPriority))
        return;
    const TBusstack *stack = nullptr;
    if (const int32_t refusal = AdapterRequestStack(Address.size() == kBluetoothAddressLength, stack)) {
        Callback(refusal);
        return;
    }
    AddTimer(std::make_unique<TRenameTimer>(*this, std::move(Callback), stack->FStackAPI, Address, Name));
}

void TStrangListeGeraete::ConfigureDevice(const DravikFrames::ConfigureDeviceCommand &cmd)
{
    // Capturing this is sound because the callback lives in an object that the registry of this
    // instance owns.
    PreConfigureDevice(cmd.deviceType, Windows1252::Decode(cmd.address), int32_t(cmd.baudrate), cmd.parity,
                       cmd.databits, cmd.stopbits, [this](int32_t status) { FHost.ReportDeviceConfigureStatus(status); });
}

void TStrangListeGeraete::RenameAdapter(const QString &macAddress, const QString &newName)
{
    SetBluetoothAdapterName(macAddress, newName, [this](int32_t status) { FHost.ReportAdapterRenameStatus(status); });
}

// ---- temporary connections ----------------------------------------------------------

void TStrangListeGeraete::CreateTemporaryConnection(int32_t InterfaceID, int32_t InterfaceType, int32_t Baudrate,
                                                    int32_t StackID, uint16_t Stopbits, uint16_t Parity,
                                                    uint16_t Timeout, const QString &Address,
                                                    TReportInterfaceCreateStatus Callback)
{
    // One connection request at a time, whatever its interface: while 7 is pending, a request for
    // 8 is dropped and gets no report. Libraries are not checked here; a missing one shows up as
    // status 308 when the work runs.
    if (!NoPendingOperation(TTemporaryConnectTimer::kPriority))
        return;
    AddTimer(std::make_unique<TTemporaryConnectTimer>(
        *this, std::move(Callback), InterfaceID, InterfaceType, Baudrate, StackID, Stopbits, Parity, Timeout, Address,
        [this](int32_t id, int32_t type, int32_t baud, int32_t stack, uint16_t stop, uint16_t parity, uint16_t timeout,
               const QString &address) {
            // The stop bits arrive here already converted by the pending object, so a request for
            // 1 is passed on as 0.
            return DoCreateTemporaryConnection(id, type, baud, stack, stop, parity, timeout, address);
        }));
}

void TStrangListeGeraete::CreateTemporaryConnection(const DravikFrames::TemporaryConnectionCommand &cmd)
{
    CreateTemporaryConnection(cmd.interfaceId, cmd.interfaceType, int32_t(cmd.baudrate), cmd.stackId, cmd.stopbits,
                              cmd.parity, cmd.timeout, Windows1252::Decode(cmd.address),
                              [this](int32_t id, int32_t status) { FHost.ReportTemporaryInterfaceCreateStatus(id, status); });
}

void TStrangListeGeraete::TemporarilyCloseConnection(int32_t InterfaceID)
{
    // A close has no callback, so none of these cases is reported. A second close is dropped even
    // if it names another interface.
    if (FStrands.BusStacks().empty() || !FStrands.HasStrands()
        || !NoPendingOperation(TTemporaryDisconnectTimer::kPriority))
        return;
    AddTimer(std::make_unique<TTemporaryDisconnectTimer>(*this, InterfaceID,
                                                         [this](int32_t id) { FStrands.CloseStrand(id); }));
}

void TStrangListeGeraete::CloseTemporaryConnection(int32_t interfaceId)
{
    TemporarilyCloseConnection(interfaceId);
}

bool TStrangListeGeraete::OpenSetupDatabase()
{
    QSqlDatabase &db = FStrands.SetupDatabase();
    if (!db.isValid())
        return false;
    const DatabaseTools::KeepStopSignals keep;
    // A connection that is open already is used as it is, and one opened here is left open for
    // later queries.
    return db.isOpen() || db.open();
}

QString TStrangListeGeraete::GetStackFileName(int32_t StackID)
{
    QSqlDatabase &db = FStrands.SetupDatabase();
    QString error;
    if (OpenSetupDatabase()) {
        QSqlQuery q(db);
        if (q.prepare(QStringLiteral("select dateiname from RUVO_STACK where stackid = ?"))) {
            q.addBindValue(StackID);
            // A missing row or a NULL name is not treated as an error: the result is empty and
            // nothing is logged.
            if (q.exec())
                return q.next() && !q.value(0).isNull() ? q.value(0).toString().trimmed() : QString();
        }
        // Reached when either the prepare or the execution failed; both leave their error in the
        // query.
        error = q.lastError().text();
    } else {
        error = db.isValid() ? db.lastError().text() : QStringLiteral("keine Datenbankverbindung");
    }
    Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung aus der DB: ") + error);
    return QString();
}

int32_t TStrangListeGeraete::GetStackDataWidth(int32_t StackID)
{
    QSqlDatabase &db = FStrands.SetupDatabase();
    QString error;
    if (OpenSetupDatabase()) {
        QSqlQuery q(db);
        if (q.prepare(QStringLiteral("select datenbreite from RUVO_STACK where stackid = ?"))) {
            q.addBindValue(StackID);
            if (q.exec()) {
                bool ok = false;
                // Without a row ok stays false, which selects the default of 16 below.
                const int32_t width = q.next() ? q.value(0).toInt(&ok) : 0;
                // A stack without a stored width gets the usual 16 bits.
                return ok ? width : 16;
            }
        }
        error = q.lastError().text();
    } else {
        error = db.isValid() ? db.lastError().text() : QStringLiteral("keine Datenbankverbindung");
    }
    Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("GetStackDataWidth: ") + error);
    // Tells a failed query apart from a missing row; the caller passes the value on unchanged as
    // the data width.
    return -1;
}

TBusstack &TStrangListeGeraete::StackForTemporaryConnection(int32_t StackID)
{
    // A match by id wins even if that library is not loaded; no new load is tried, and the caller
    // answers 308.
    for (const auto &s : FStrands.BusStacks())
        if (s->FStackID == StackID)
            return *s;
    // Only an unknown id costs a database query. An empty name must not match, or two entries
    // without a file name would be taken for the same library.
    const QString fileName = GetStackFileName(StackID);
    // A library that is loaded already under another stack id is used as it
    // is: loading it twice would initialize and shut it down twice.
    for (const auto &s : FStrands.BusStacks())
        if (!fileName.isEmpty() && s->FFileName == fileName)
            return *s;
    return FStrands.AddBusStack(StackID, fileName);
}

int32_t TStrangListeGeraete::DoCreateTemporaryConnection(int32_t InterfaceID, int32_t InterfaceType,
                                                         int32_t Baudrate, int32_t StackID, uint16_t Stopbits,
                                                         uint16_t Parity, uint16_t Timeout, const QString &Address)
{
    // The library returned may be listed under another stack id than the one requested.
    const TBusstack &stack = StackForTemporaryConnection(StackID);
    if (!stack.FLoaded)
        return 308;

    TInterfaceParams params;
    params.IntfID = InterfaceID;
    params.IntfType = InterfaceType;
    params.Baudrate = Baudrate;
    params.Parity = Parity;
    params.Stopbits = Stopbits;
    // The requested id is used here and for the data width, even when the library was found
    // through its file name.
    params.StackID = StackID;
    params.Timeout = Timeout;
    // The open result becomes the status that the pending object reports together with the
    // interface id.
    return FStrands.AddTemporaryStrand(stack.FStackAPI, Address, GetStackDataWidth(StackID), params);
}
