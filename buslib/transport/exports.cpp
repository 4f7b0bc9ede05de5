// The exported functions of ruvocomlibrary.so. Each one catches everything:
// no exception leaves the library, every failure becomes a status code.

#include "buslib/include/ruvocomlibrary.h"

#include "buslib/common/StringTools.h"
#include "buslib/transport/Bluetooth.h"
#include "buslib/transport/BluetoothConfigure.h"
#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/DeviceSearch.h"
#include "buslib/transport/EchoTest.h"
#include "buslib/transport/FtdiTransport.h"
#include "buslib/transport/HandleList.h"
#include "buslib/transport/MyConManager.h"
#include "buslib/transport/ThreadMessageWait.h"
#include "buslib/transport/ruvoCPDrv.h"
#include "buslib/transport/ruvoSocket.h"
#include "buslib/transport/ruvoTCPSocket.h"

#include <cstring>

using namespace ruvocom;
using buslib::CategoryConnect;
using buslib::CategorySendReceive;
using buslib::CategoryStartEnd;
using buslib::EventError;
using buslib::EventInformation;

namespace {

// True is -1, all bits set, so a host should test for non-zero and not compare with 1.
constexpr int32_t kTrue = -1;
constexpr int32_t kFalse = 0;

// Only the low 16 bits name a connection: 0x10005 and 5 reach the same entry, and -1 becomes
// 65535.
uint16_t handleOf(int32_t handle)
{
    return uint16_t(uint32_t(handle) & 0xFFFFu);
}

// Without a table this gives null, as for an unknown handle. Handling events may close a
// connection, so look the entry up again after a call that can run them.
THandleEntry *findEntry(int32_t handle)
{
    THandleList *handles = Lib().handles.get();
    return handles ? handles->Find(handleOf(handle)) : nullptr;
}

// Each init needs a shutdown of its own: doShutdown only lowers the count while more than one is
// outstanding.
void doInit()
{
    ++Lib().initCount;
    EnsureManager();
}

// Ensures the manager itself, so a host that never called init can still open a connection; no
// init is counted here.
int32_t doInitConnection(int32_t comtype, const TAddress *name, uint16_t port, TReceiveCallback code, void *object)
{
    EnsureManager();
    return Lib().manager->Open(comtype, buslib::AddressToString(name), port, code, object);
}

// The checks run from library to entry to data, so no transport is touched until all have passed.
// A length of 0 passes even with null data.
int32_t doSendData(int32_t handle, const uint8_t *data, int32_t length)
{
    if (!Lib().ready)
        return RC_INVALID_HANDLE;
    THandleEntry *entry = findEntry(handle);
    if (!entry)
        return RC_INVALID_HANDLE;
    // onAdapterEntry pauses a connection while its adapter is configured; data sent meanwhile is
    // refused, not queued.
    if (entry->paused)
        return RC_SEND_FAILED;
    if (length < 0 || (length > 0 && !data))
        return RC_SEND_FAILED;
    switch (entry->type) {
    case ComTypeRS232: {
        if (!entry->serial)
            return RC_SEND_FAILED;
        // A reply still arriving from an earlier request must not be taken
        // for the answer to this one.
        entry->serial->Flush();
        QString error;
        const qint64 written = entry->serial->Write(data, length, &error);
        // Only a negative count with a text is logged. A short write, say 10 of 12 bytes, fails
        // through the comparison below without an event.
        if (written < 0 && !error.isEmpty())
            LogEvent(EventError, CategorySendReceive, 1018, {entry->Name(), error});
        return written == length ? RC_OK : RC_SEND_FAILED;
    }
    // A missing socket or link gives RC_NOT_CONNECTED, while a missing serial port above gives
    // RC_SEND_FAILED.
    case ComTypeTCP:
        return entry->tcp ? entry->tcp->Send(data, length, entry->Name()) : RC_NOT_CONNECTED;
    case ComTypeUSB:
        return SendUsb(entry->handle, data, length);
    case ComTypeBluetooth:
        return entry->bluetooth ? entry->bluetooth->Write(data, length) : RC_NOT_CONNECTED;
    default:
        return RC_UNKNOWN_TYPE;
    }
}

// When the library is not running there is nothing to close, and that counts as success.
int32_t doCloseConnection(int32_t handle)
{
    if (!Lib().ready || !Lib().manager)
        return RC_OK;
    return Lib().manager->Close(handleOf(handle));
}

// Declared here because applyParams calls it before its definition. The calls can also run the
// other way: its work may be doSetCommunicationParams, which leads back to applyParams.
template <class Work>
int32_t onAdapterEntry(const QString &address, Work work);

// Each type applies the settings in its own way; a TCP entry falls to the default and gives
// RC_WRONG_TYPE.
int32_t applyParams(THandleEntry *entry, int32_t baud, uint16_t parity, uint16_t databits, uint16_t stopbits)
{
    switch (entry->type) {
    case ComTypeRS232: {
        QString error;
        if (!entry->serial || !entry->serial->Apply(baud, parity, databits, stopbits, &error))
            return RC_INVALID_VALUE;
        return RC_OK;
    }
    case ComTypeUSB:
        return SetUsbParams(entry, baud, parity, databits, stopbits);
    case ComTypeBluetooth: {
        // Values the adapter cannot take are refused before its link is touched.
        if (!TBluetoothConfigure::ValidSerial(uint32_t(baud), parity, databits, stopbits))
            return RC_INVALID_VALUE;
        // The lambda works from this copy and the plain arguments, not from entry: onAdapterEntry
        // handles events before it calls the lambda, and the connection may be closed by then.
        const QString address = entry->Name();
        auto configure = [&](uint16_t) {
            return ConfigureBluetoothSerial(address, uint32_t(baud), parity, databits, stopbits);
        };
        // The adapter takes one link at a time: a connection with a link
        // that is not paused yet is paused around the configuration (the
        // entries of pre_set_communication_params are paused or have none).
        return entry->paused || !entry->bluetooth ? configure(entry->handle) : onAdapterEntry(address, configure);
    }
    default:
        return RC_WRONG_TYPE;
    }
}

int32_t doSetCommunicationParams(int32_t handle, int32_t baud, uint16_t parity, uint16_t databits, uint16_t stopbits)
{
    if (!Lib().handles)
        return RC_INVALID_HANDLE;
    THandleEntry *entry = findEntry(handle);
    if (!entry)
        return RC_INVALID_HANDLE;
    // Stop bits are coded 0 or 2, so a 1 is refused. Values refused here are not recorded either.
    if (parity > 4 || (databits != 7 && databits != 8) || (stopbits != 0 && stopbits != 2))
        return RC_INVALID_VALUE;
    // Kept because applyParams may handle events that remove the entry. If handle 5 is closed and
    // given out again meanwhile, the uid differs and the new connection keeps its own values.
    const uint16_t h = entry->handle;
    const uint64_t uid = entry->uid;
    const int32_t result = applyParams(entry, baud, parity, databits, stopbits);
    // Recorded for later rebuilds, whatever the outcome.
    entry = findEntry(h);
    if (entry && entry->uid == uid) {
        entry->baud = baud;
        entry->parity = uint8_t(parity);
        entry->dataBits = uint8_t(databits);
        entry->stopBits = uint8_t(stopbits);
    }
    return result;
}

// Runs work on the Bluetooth connection of that name, paused, or on a
// temporary entry made for it. One configuration per adapter at a time: a
// second one meanwhile gives 20.
template <class Work>
int32_t onAdapterEntry(const QString &address, Work work)
{
    // Refused before anything is paused or created, so a second caller leaves the running
    // configuration undisturbed.
    if (!BeginAdapterConfiguration(address))
        return RC_BUSY;
    // Ends the configuration on each way out, exceptions included; otherwise the address would
    // stay reserved and later calls would give RC_BUSY.
    struct TEnd
    {
        QString address;
        ~TEnd() { EndAdapterConfiguration(address); }
    } end{address};
    TComLibrary &lib = Lib();
    // Remembers that the table exists just for this call, so that it can go again at the end.
    const bool madeTable = !lib.handles;
    if (madeTable)
        lib.handles = std::make_unique<THandleList>();
    int32_t result = RC_OK;
    THandleEntry *open = lib.handles->FindByName(address);
    // Without a manager nothing could pause the connection, so that case takes the temporary entry
    // too.
    if (open && open->type == ComTypeBluetooth && lib.manager) {
        // The wait below handles the thread's events, which may close the
        // connection: only its handle is used afterwards.
        const uint16_t handle = open->handle;
        // Running out of time in the wait is no error: the work starts either way, and only event
        // 1011 is left out.
        lib.manager->Pause(address);
        // A link that was up reports its end (2030); the wait keeps the
        // thread's events flowing and is bounded.
        if (open->bluetooth && open->bluetooth->CloseReported()
            && TThreadMessageWait::Wait({RUVOCOM_MSG_LINK_DISCONNECTED}, BluetoothTimings().pauseDisconnectMs)
                   == RUVOCOM_MSG_LINK_DISCONNECTED)
            LogEvent(EventInformation, CategoryConnect, 1011, {QStringLiteral("Bluetooth Adapter")});
        // If the connection was closed during the wait, the handle may name nothing any more;
        // doSetCommunicationParams looks it up itself and then gives RC_INVALID_HANDLE.
        result = work(handle);
        // Resumes by address, since the entry may be gone, and checks the manager again in case a
        // shutdown was handled meanwhile.
        if (lib.manager)
            lib.manager->Resume(address);
    } else {
        // This entry has no link, so applyParams configures the adapter directly. Coming back here
        // instead would meet the reservation made above and give RC_BUSY.
        auto entry = std::make_unique<THandleEntry>();
        entry->type = ComTypeBluetooth;
        entry->SetName(address);
        // Add receives the unique_ptr by reference and may take the object over, so the plain
        // pointer is kept to read the handle afterwards.
        THandleEntry *raw = entry.get();
        const int added = lib.handles->Add(entry);
        if (added != RC_OK) {
            result = added;
        } else {
            const uint16_t handle = raw->handle;
            result = work(handle);
            // The table is checked again because a shutdown during the work may have dropped it.
            if (lib.handles)
                lib.handles->Remove(handle);
        }
    }
    // Only an empty table made by this call is removed; it stays if a connection was added or a
    // manager created meanwhile.
    if (madeTable && lib.handles && lib.handles->Count() == 0 && !lib.manager)
        lib.handles.reset();
    return result;
}

// The values are checked before the adapter is reserved or an open link paused, so wrong ones
// cause no interruption. The settings are recorded in the entry whose handle is passed on; with a
// temporary entry that record goes when the entry is removed.
int32_t doPreSetCommunicationParams(uint32_t art, const TAddress *address, uint32_t baud, uint16_t parity,
                                    uint16_t databits, uint16_t stoppbits)
{
    if (art != ComTypeBluetooth)
        return RC_WRONG_TYPE;
    if (!TBluetoothConfigure::ValidSerial(baud, parity, databits, stoppbits))
        return RC_INVALID_VALUE;
    const QString name = buslib::AddressToString(address);
    return onAdapterEntry(name, [&](uint16_t handle) {
        return doSetCommunicationParams(handle, int32_t(baud), parity, databits, stoppbits);
    });
}

// A bad name is refused before the link is touched. The work ignores the handle because the
// adapter is renamed by address, yet an open connection is still paused around it.
int32_t doPreSetAdapterName(const TAddress *address, const TAddress *name)
{
    const QString newName = buslib::AddressToString(name);
    if (!TBluetoothConfigure::ValidName(newName))
        return RC_INVALID_VALUE;
    const QString adapter = buslib::AddressToString(address);
    return onAdapterEntry(adapter, [&](uint16_t) { return RenameBluetoothAdapter(adapter, newName); });
}

void doGetDllInfo(TComLibInfo *info)
{
    if (!info)
        return;
    // Cleared first, so padding and fields not set below read as zero.
    std::memset(info, 0, sizeof *info);
    info->info_version = 512;
    info->reserved = 0;
    info->supported_types = 29;
    info->max_connections = 100;
    // The copy is five 16-bit values, 10 bytes, so type_limits must have room for them; change
    // both together.
    const uint16_t limits[5] = {20, 20, 100, 100, 7};
    std::memcpy(info->type_limits, limits, sizeof limits);
    info->receive_piece = 256;
    info->fifty = 50;
    info->echo_char = Lib().echoChar;
    // This follows the current state: 30 while at least one USB connection is counted, otherwise
    // 0.
    info->usb_poll_interval = Lib().usbCount > 0 ? 30 : 0;
    info->connection_open = Lib().connectionOpen ? kTrue : kFalse;
    BluetoothLayer::VersionBytes(info->bluetooth_version);
}

// Made at first use and kept in the library state, so that get_first_device and get_next_device
// work on the same search.
TDeviceSearch &search()
{
    if (!Lib().search)
        Lib().search = std::make_unique<TDeviceSearch>();
    return *Lib().search;
}

// The library holds one UDP receiver: a second start gives RC_DUPLICATE_NAME, even for another
// address or port. After a failed Listen the object stays in lib.udp, and the next call replaces
// it if it reports a failed start.
int32_t doInitUdpReceive(const TAddress *localaddress, uint16_t port)
{
    TComLibrary &lib = Lib();
    if (lib.udp) {
        if (!lib.udp->StartFailed())
            return RC_DUPLICATE_NAME;
        // A receiver that never started is made again rather than reported
        // as running.
        lib.udp.reset();
    }
    EnsureManager();
    const QString address = buslib::AddressToString(localaddress);
    lib.udpLocalAddress = address;
    lib.udp.reset(new TruvoSocket);
    QString error;
    if (!lib.udp->Listen(address, port, &error)) {
        LogEvent(EventError, CategoryStartEnd, 1022, {address, error});
        return RC_CONNECT_FAILED;
    }
    LogEvent(EventInformation, CategoryConnect, 1024, {address});
    return RC_OK;
}

// An entry without a TCP socket gives RC_INVALID_HANDLE, the same as an unknown handle.
int32_t doInitTcpEventchannel(int32_t handle, TTCPStatusCallback code, void *object)
{
    if (!Lib().handles)
        return RC_INVALID_HANDLE;
    THandleEntry *entry = findEntry(handle);
    if (!entry || !entry->tcp)
        return RC_INVALID_HANDLE;
    entry->tcp->SetStatusCallback(code, object);
    return RC_OK;
}

// With initCount at 2, the first call lowers it to 1 and the library stays up; the next one tears
// it down. A count of 0 also leads to the teardown.
void doShutdown()
{
    TComLibrary &lib = Lib();
    if (lib.initCount > 1) {
        --lib.initCount;
        return;
    }
    BluetoothLayer::Unload();
    Shutdown();
}

// Returned for an unknown handle instead of null; its static storage outlives the call.
const char kEmpty[] = "";

} // namespace

// The variadic part takes a whole statement, its return included, even with a comma outside
// parentheses. The fallback is used only after an exception, so each export picks a code that fits
// its own results.
#define RUVOCOM_GUARD(fallback, ...) \
    try {                           \
        __VA_ARGS__;                \
    } catch (...) {                 \
        return fallback;            \
    }

extern "C" {

void init(void)
{
    try {
        doInit();
    } catch (...) {
    }
}

int32_t init_connection(int32_t comtype, const TAddress *name, uint16_t port, TReceiveCallback code, void *object)
{
    try {
        return doInitConnection(comtype, name, port, code, object);
    } catch (const std::exception &e) {
        // Only a std::exception carries a text to log; anything else gives the same status without
        // an event.
        LogEvent(EventError, CategoryConnect, 1006, {buslib::AddressToString(name), QString::fromLocal8Bit(e.what())});
    } catch (...) {
    }
    return RC_CONNECT_FAILED;
}

int32_t send_data(int32_t handle, const uint8_t *data, int32_t length)
{
    try {
        return doSendData(handle, data, length);
    } catch (const std::exception &e) {
        // The entry found in doSendData is out of reach here, so the name is looked up again by
        // handle, and stays empty without a table.
        LogEvent(EventError, CategorySendReceive, 1018,
                 {Lib().handles ? Lib().handles->NameOf(handleOf(handle)) : QString(), QString::fromLocal8Bit(e.what())});
    } catch (...) {
    }
    return RC_SEND_FAILED;
}

// Even an exception gives RC_OK, in line with doCloseConnection, which reports success when there
// is nothing to close.
int32_t close_connection(int32_t handle)
{
    RUVOCOM_GUARD(RC_OK, return doCloseConnection(handle))
}

int32_t set_communication_params(int32_t handle, int32_t baud, uint16_t parity, uint16_t databits, uint16_t stopbits)
{
    RUVOCOM_GUARD(RC_INVALID_VALUE, return doSetCommunicationParams(handle, baud, parity, databits, stopbits))
}

// A type other than ComTypeBluetooth gives RC_WRONG_TYPE before the address is read.
int32_t pre_set_communication_params(uint32_t art, const TAddress *address, uint32_t baud, uint16_t parity,
                                     uint16_t databits, uint16_t stoppbits)
{
    RUVOCOM_GUARD(RC_INVALID_VALUE, return doPreSetCommunicationParams(art, address, baud, parity, databits, stoppbits))
}

// Gives RC_BUSY while another configuration of the same adapter is under way.
int32_t pre_set_adapter_name(const TAddress *address, const TAddress *name)
{
    RUVOCOM_GUARD(RC_INVALID_VALUE, return doPreSetAdapterName(address, name))
}

void get_dll_info(TComLibInfo *info)
{
    try {
        doGetDllInfo(info);
    } catch (...) {
    }
}

void get_first_device(tautodetect_info *info, uint16_t kind)
{
    // Checked ahead of the try, because the handler below also writes to info.
    if (!info)
        return;
    try {
        search().First(*info, kind);
    } catch (...) {
        // Overwrites what the search may have filled in before it threw, so the host does not take
        // it for a device.
        TDeviceSearch::Clear(*info);
    }
}

// Carries on with the search object that get_first_device used; called before it, this works on a
// newly made one.
void get_next_device(tautodetect_info *info)
{
    if (!info)
        return;
    try {
        search().Next(*info);
    } catch (...) {
        TDeviceSearch::Clear(*info);
    }
}

// Applies to the whole library, not to one connection, and shows up as echo_char in get_dll_info.
// The result is ch itself, not the earlier value.
uint8_t set_test_char(uint8_t ch)
{
    Lib().echoChar = ch;
    return ch;
}

// Runs the echo test anew, while get_echo_state only reads what the entry holds. An unknown handle
// and an exception both read as no echo.
int32_t has_echo(int32_t handle)
{
    try {
        if (!Lib().ready || !findEntry(handle))
            return kFalse;
        return TEchoTest().Run(handleOf(handle)) ? kTrue : kFalse;
    } catch (...) {
        return kFalse;
    }
}

// False stands for no echo as well as for an unknown handle; check_handle tells the two apart.
int32_t get_echo_state(int32_t handle)
{
    try {
        const THandleEntry *entry = findEntry(handle);
        return entry && entry->EchoState() ? kTrue : kFalse;
    } catch (...) {
        return kFalse;
    }
}

// Tells that an entry exists, not that its link is up: a paused connection still gives true.
int32_t check_handle(int32_t handle)
{
    return findEntry(handle) ? kTrue : kFalse;
}

int32_t init_udp_receive(const TAddress *localaddress, uint16_t port)
{
    RUVOCOM_GUARD(RC_CONNECT_FAILED, return doInitUdpReceive(localaddress, port))
}

int32_t init_tcp_eventchannel(int32_t handle, TTCPStatusCallback code, void *object)
{
    RUVOCOM_GUARD(RC_INVALID_HANDLE, return doInitTcpEventchannel(handle, code, object))
}

// The host must not free the result, which may be the static kEmpty, and should copy an entry's
// text before the connection is closed.
const char *get_handle_interface(int32_t handle)
{
    const THandleEntry *entry = findEntry(handle);
    return entry ? entry->NameBytes() : kEmpty;
}

void shutdown_dll(void)
{
    try {
        doShutdown();
    } catch (...) {
    }
}

int32_t BluetoothPair(const TAddress *address)
{
    RUVOCOM_GUARD(RC_PAIRING_FAILED, return PairBluetooth(buslib::AddressToString(address)))
}

// The message goes to the calling thread, so a wait running on another thread does not see it.
// Values outside Qt's user event range are dropped without notice.
void post_thread_message(uint32_t message)
{
    try {
        TThreadMessageWait::Post(message);
    } catch (...) {
    }
}

// Names that no protocol library uses for its own exports.
void ruvocom_init(void) { init(); }
// Forwards to the plain export, so checks, logging and exception handling are written once and a
// change there holds for both names.
int32_t ruvocom_init_connection(int32_t comtype, const TAddress *name, uint16_t port, TReceiveCallback code,
                                void *object)
{
    return init_connection(comtype, name, port, code, object);
}
int32_t ruvocom_send_data(int32_t handle, const uint8_t *data, int32_t length) { return send_data(handle, data, length); }
int32_t ruvocom_close_connection(int32_t handle) { return close_connection(handle); }
int32_t ruvocom_set_communication_params(int32_t handle, int32_t baud, uint16_t parity, uint16_t databits,
                                         uint16_t stopbits)
{
    return set_communication_params(handle, baud, parity, databits, stopbits);
}
int32_t ruvocom_pre_set_communication_params(uint32_t art, const TAddress *address, uint32_t baud, uint16_t parity,
                                             uint16_t databits, uint16_t stoppbits)
{
    return pre_set_communication_params(art, address, baud, parity, databits, stoppbits);
}
int32_t ruvocom_pre_set_adapter_name(const TAddress *address, const TAddress *name)
{
    return pre_set_adapter_name(address, name);
}
void ruvocom_get_dll_info(TComLibInfo *info) { get_dll_info(info); }
void ruvocom_get_first_device(tautodetect_info *info, uint16_t kind) { get_first_device(info, kind); }
void ruvocom_get_next_device(tautodetect_info *info) { get_next_device(info); }
uint8_t ruvocom_set_test_char(uint8_t ch) { return set_test_char(ch); }
int32_t ruvocom_has_echo(int32_t handle) { return has_echo(handle); }
int32_t ruvocom_get_echo_state(int32_t handle) { return get_echo_state(handle); }
int32_t ruvocom_check_handle(int32_t handle) { return check_handle(handle); }
int32_t ruvocom_init_udp_receive(const TAddress *localaddress, uint16_t port)
{
    return init_udp_receive(localaddress, port);
}
int32_t ruvocom_init_tcp_eventchannel(int32_t handle, TTCPStatusCallback code, void *object)
{
    return init_tcp_eventchannel(handle, code, object);
}
const char *ruvocom_get_handle_interface(int32_t handle) { return get_handle_interface(handle); }
// Lowers the same count that init and ruvocom_init raise, so the two sets of names may be mixed as
// long as the calls balance.
void ruvocom_shutdown_dll(void) { shutdown_dll(); }
int32_t ruvocom_BluetoothPair(const TAddress *address) { return BluetoothPair(address); }

} // extern "C"
