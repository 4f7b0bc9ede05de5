/*
 * Runs the USB connections: opening, closing, polling for input, sending, echo testing and
 * listing. One shared single-shot timer drives TUsbPoll::Round, which reads the devices and passes
 * their bytes to the callbacks. A failing device is closed and reopened later through its own
 * rebuild timer. Callbacks and nested event loops can close connections, so code that goes on
 * after one finds its entry again by handle and uid. The first connection starts the poll; closing
 * the last one stops it and unloads the driver, which must outlast the open device contexts.
 */
#include "buslib/transport/FtdiTransport.h"

#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/Delivery.h"
#include "buslib/transport/DeviceSearch.h"
#include "buslib/transport/FtdiDriver.h"
#include "buslib/transport/HandleList.h"
#include "buslib/transport/MyConManager.h"

#include <QEventLoop>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::CategorySendReceive;
using buslib::EventError;

namespace {

constexpr int DefaultBaud = 9600;
constexpr int TimeoutMs = 50;
constexpr int PollIntervalMs = 30;

// The uid must match as well, so that a handle which now belongs to another connection is not
// mistaken for the old one. The pointer holds only until code runs that may remove the entry.
THandleEntry *findUsb(uint16_t handle, uint64_t uid)
{
    THandleList *handles = Lib().handles.get();
    THandleEntry *entry = handles ? handles->Find(handle) : nullptr;
    if (!entry || entry->uid != uid || entry->type != ComTypeUSB || !entry->usb)
        return nullptr;
    return entry;
}

QString driverText(int status)
{
    return QStringLiteral("FTDI Status ") + QString::number(status);
}

// Reads what the device has, piece by piece, and delivers it; a failing
// device is rebuilt.
void pollEntry(uint16_t handle, uint64_t uid)
{
    unsigned char buffer[UsbPieceSize];
    for (;;) {
        // Looked up on each pass, because the callback of the pass before may have closed the
        // connection.
        THandleEntry *entry = findUsb(handle, uid);
        // In echo mode the bytes are left in the device for RunUsbEchoTest to read.
        if (!entry || entry->echoMode || entry->usb->Rebuilding())
            return;
        if (!entry->usb->IsOpen()) {
            // A device that could not be reopened: try again.
            RebuildUsbConnection(handle);
            return;
        }
        const int count = entry->usb->Read(buffer, UsbPieceSize);
        if (count < 0) {
            RebuildUsbConnection(handle);
            return;
        }
        if (count == 0)
            return;
        // Without a callback the bytes just read are dropped.
        if (entry->Callback()) {
            const QByteArray bytes(reinterpret_cast<const char *>(buffer), count);
            DeliverPieces(entry->Callback(), entry->CallbackObject(), bytes, entry->Name(),
                          [handle, uid] { return findUsb(handle, uid) != nullptr; });
        }
        // A short read means the device is drained for now; after a full buffer there may be more,
        // so it is read again.
        if (count < UsbPieceSize)
            return;
    }
}

// Runs when the rebuild timer fires. A reopened device has a new context, so the line settings
// kept in the entry and the time-outs have to be set again.
void reopen(uint16_t handle, uint64_t uid)
{
    THandleEntry *entry = findUsb(handle, uid);
    if (!entry || !entry->usb->Open())
        return; // the next poll tries again
    entry->usb->SetLine(entry->baud, entry->dataBits, entry->stopBits, entry->parity);
    entry->usb->SetDefaults();
}

} // namespace

TUsbPoll::~TUsbPoll() = default;

void TUsbPoll::Start()
{
    // Takes back a Stop made earlier in the same round, as when a callback closes the last
    // connection and opens a new one.
    FDropTimer = false;
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        // Single-shot, and started again at the end of Round, so the 30 ms count from the end of
        // one round to the start of the next.
        FTimer->setSingleShot(true);
        FTimer->setInterval(PollIntervalMs);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Round(); });
    }
    FTimer->start();
}

void TUsbPoll::Stop()
{
    // Within a round the timer is only halted and marked; the outermost Round drops it after its
    // loop.
    if (FDepth > 0 && FTimer) {
        FTimer->stop();
        FDropTimer = true;
        return;
    }
    FTimer.reset();
}

void TUsbPoll::Pause()
{
    if (FTimer)
        FTimer->stop();
}

void TUsbPoll::Resume()
{
    // During a round nothing is started here, as the end of the round restarts the timer itself.
    if (!Stopped() && FDepth == 0)
        FTimer->start();
}

void TUsbPoll::Round()
{
    ++FDepth;
    // Handles and uids are collected first, because callbacks may add or remove entries while the
    // loop runs. The handle list counts from 1.
    std::vector<std::pair<uint16_t, uint64_t>> connections;
    if (THandleList *handles = Lib().handles.get()) {
        for (int i = 1; i <= handles->Count(); ++i) {
            const THandleEntry *e = handles->Item(i);
            if (e->type == ComTypeUSB)
                connections.emplace_back(e->handle, e->uid);
        }
    }
    for (const auto &[handle, uid] : connections) {
        // Caught per connection, so that one throwing callback neither keeps the others from being
        // polled nor skips the lowering of FDepth below.
        try {
            pollEntry(handle, uid);
        } catch (const std::exception &e) {
            LogEvent(EventError, CategorySendReceive, 1040, {QString::fromLocal8Bit(e.what())});
        } catch (...) {
            LogEvent(EventError, CategorySendReceive, 1040, {QStringLiteral("?")});
        }
        if (Stopped())
            break; // the last USB connection was closed by a callback
    }
    if (--FDepth > 0)
        return; // a round inside a callback of this one: the outer one goes on
    if (FDropTimer) {
        FDropTimer = false;
        FTimer.reset();
    } else if (FTimer) {
        FTimer->start();
    }
}

// The variable counts only as a whole number of at least 0: "100" gives 100 ms, while "-5" or
// "abc" gives the default of 2,500 ms.
int UsbRebuildDelayMs()
{
    if (const char *value = std::getenv("VENTIQ_RUVOCOM_USB_REBUILD_MS")) {
        bool ok = false;
        const int ms = QByteArray(value).toInt(&ok);
        if (ok && ms >= 0)
            return ms;
    }
    return 2500;
}

TFtdiDevice::TFtdiDevice(const QString &serial) : FSerial(serial)
{
    FRebuildTimer.setSingleShot(true);
}

TFtdiDevice::~TFtdiDevice()
{
    Close();
}

// Finds the device by its serial number, compared as Latin-1 after cutting the wanted one to
// UsbSerialMaxLength. Any earlier context is closed first, so it can be called again for a
// rebuild. On failure the new context is freed here and FContext stays null.
bool TFtdiDevice::Open()
{
    Close();
    const TFtdiDriver *d = UsbDriver();
    if (!d)
        return false;
    void *ctx = d->newContext();
    if (!ctx)
        return false;
    const QByteArray wanted = FSerial.left(UsbSerialMaxLength).toLatin1();
    TFtdiDeviceList *list = nullptr;
    bool opened = false;
    if (d->findAll(ctx, &list, 0, 0) > 0) {
        for (TFtdiDeviceList *node = list; node && !opened; node = node->next) {
            char serial[64] = {};
            // A device whose strings cannot be read is passed over. The size is one less than the
            // zeroed array, so the text stays terminated.
            if (d->getStrings(ctx, node->dev, nullptr, 0, nullptr, 0, serial, int(sizeof serial) - 1) < 0)
                continue;
            if (wanted == QByteArray(serial))
                opened = d->openDev(ctx, node->dev) == 0;
        }
    }
    // Freed only after the loop, since openDev needs the device pointers in the list.
    if (list)
        d->listFree(&list);
    if (!opened) {
        d->freeContext(ctx);
        return false;
    }
    FContext = ctx;
    return true;
}

// The context is released through the driver's functions, so this has to run before the driver is
// unloaded. A second call does nothing.
void TFtdiDevice::Close()
{
    if (!FContext)
        return;
    if (const TFtdiDriver *d = UsbDriver()) {
        d->close(FContext);
        d->freeContext(FContext);
    }
    FContext = nullptr;
}

bool TFtdiDevice::SetLine(int32_t baud, int dataBits, int stopBits, int parity)
{
    const TFtdiDriver *d = UsbDriver();
    if (!d || !FContext)
        return false;
    // Both calls are made even if the first fails, and the result is true only when both succeed.
    const bool baudOk = d->setBaudrate(FContext, baud) == 0;
    const bool lineOk = d->setLineProperty(FContext, dataBits, stopBits, parity) == 0;
    return baudOk && lineOk;
}

void TFtdiDevice::SetDefaults()
{
    const TFtdiDriver *d = UsbDriver();
    if (!d || !FContext)
        return;
    // Writes straight into the library's context, so TFtdiContextHead must match its leading
    // members. The transfers run on the host's thread, and the 50 ms time-outs limit how long one
    // waits for the device.
    auto *head = static_cast<TFtdiContextHead *>(FContext);
    head->usbReadTimeout = TimeoutMs;
    head->usbWriteTimeout = TimeoutMs;
    d->setFlowControl(FContext, FtdiNoFlowControl);
}

int TFtdiDevice::Read(unsigned char *buffer, int size)
{
    const TFtdiDriver *d = UsbDriver();
    // A missing driver or closed device gives -1, negative like a driver error, so callers need a
    // single test for failure.
    if (!d || !FContext)
        return -1;
    return d->readData(FContext, buffer, size);
}

int TFtdiDevice::Write(const unsigned char *buffer, int size)
{
    const TFtdiDriver *d = UsbDriver();
    if (!d || !FContext)
        return -1;
    return d->writeData(FContext, buffer, size);
}

// Returns the new handle, 0 when the driver or the device cannot be opened, or the handle list's
// refusal code.
int32_t OpenUsbConnection(const QString &serial, TReceiveCallback code, void *object)
{
    TComLibrary &lib = Lib();
    if (!LoadUsbDriverLibrary())
        return 0;
    auto entry = std::make_unique<THandleEntry>();
    entry->type = ComTypeUSB;
    entry->SetName(serial);
    entry->StartDelivery(code, object);
    entry->usb = std::make_shared<TFtdiDevice>(serial);
    if (!entry->usb->Open()) {
        entry.reset();
        if (lib.usbCount == 0)
            UnloadUsbDriverLibrary(); // loaded only while a USB connection is open
        return 0;
    }
    // Add takes the entry over on success, so the plain pointer is kept to finish the set-up
    // afterwards.
    THandleEntry *raw = entry.get();
    const int refusal = lib.handles->Add(entry);
    if (refusal != RC_OK) {
        LogEvent(EventError, CategoryConnect, 1007, {TMyConManager::RefusalText(refusal)});
        entry.reset(); // closes the device
        if (lib.usbCount == 0)
            UnloadUsbDriverLibrary();
        return refusal;
    }
    raw->baud = DefaultBaud;
    raw->dataBits = 8;
    raw->stopBits = 0;
    raw->parity = 0;
    raw->usb->SetLine(raw->baud, raw->dataBits, raw->stopBits, raw->parity);
    raw->usb->SetDefaults();
    const uint16_t handle = raw->handle;
    const uint64_t uid = raw->uid;
    // Captures the handle and uid instead of the entry, so a late time-out after a close finds
    // nothing and does no harm.
    QObject::connect(&raw->usb->RebuildTimer(), &QTimer::timeout, [handle, uid] { reopen(handle, uid); });
    if (lib.usbCount == 0)
        lib.usbPoll.Start();
    ++lib.usbCount;
    lib.connectionOpen = true;
    return handle;
}

int32_t CloseUsbConnection(uint16_t handle)
{
    TComLibrary &lib = Lib();
    // Closing can lead back here through the connection's own callbacks; the nested call reports
    // success and leaves the work to the outer one.
    if (lib.usbClosing)
        return RC_OK;
    lib.usbClosing = true;
    if (lib.usbCount > 0)
        --lib.usbCount;
    if (THandleEntry *entry = lib.handles ? lib.handles->Find(handle) : nullptr) {
        // The device is shared through a shared_ptr, so removing the entry need not destroy it. It
        // is closed explicitly while the driver is still loaded.
        if (entry->usb)
            entry->usb->Close();
        lib.handles->Remove(handle);
    }
    if (lib.usbCount == 0) {
        lib.usbPoll.Stop();
        UnloadUsbDriverLibrary();
    }
    lib.usbClosing = false;
    return RC_OK;
}

// Closes the device at once and leaves the opening to reopen after the delay. While a rebuild is
// pending further calls return early, so repeated failures do not prolong the wait.
void RebuildUsbConnection(uint16_t handle)
{
    THandleEntry *entry = Lib().handles ? Lib().handles->Find(handle) : nullptr;
    if (!entry || entry->type != ComTypeUSB || !entry->usb || entry->usb->Rebuilding())
        return;
    entry->usb->Close();
    entry->usb->RebuildTimer().start(UsbRebuildDelayMs());
}

int32_t SendUsb(uint16_t handle, const uint8_t *data, int32_t length)
{
    THandleEntry *entry = Lib().handles ? Lib().handles->Find(handle) : nullptr;
    if (!entry || !entry->usb)
        return RC_SEND_FAILED;
    if (length == 0)
        return RC_OK;
    int32_t written = 0;
    bool failed = false;
    while (written < length) {
        // The last piece is whatever remains. A write that takes less than its piece ends the
        // loop.
        const int piece = std::min<int32_t>(UsbPieceSize, length - written);
        const int count = entry->usb->Write(data + written, piece);
        if (count < 0) {
            failed = true;
            // A closed device also gives a negative count; only an error from an open one is
            // logged.
            if (entry->usb->IsOpen())
                LogEvent(EventError, CategorySendReceive, 1018, {entry->Name(), driverText(count)});
            break;
        }
        written += count;
        if (count < piece)
            break;
    }
    if (written == length)
        return RC_OK;
    // A rebuild follows a driver error or a send that moved nothing. If 4 of 10 bytes went out
    // without an error, the send fails but the device stays open.
    if (failed || written == 0)
        RebuildUsbConnection(handle);
    return RC_SEND_FAILED;
}

int32_t SetUsbParams(THandleEntry *entry, int32_t baud, uint16_t parity, uint16_t dataBits, uint16_t stopBits)
{
    // SetLine takes the stop bits before the parity, unlike this function. The settings kept in
    // the entry, which reopen uses, are not changed here.
    if (!entry->usb || !entry->usb->SetLine(baud, dataBits, stopBits, parity))
        return RC_INVALID_VALUE;
    return RC_OK;
}

bool RunUsbEchoTest(uint16_t handle, uint8_t testChar, int windowMs)
{
    TComLibrary &lib = Lib();
    THandleEntry *entry = lib.handles ? lib.handles->Find(handle) : nullptr;
    if (!entry || !entry->usb || lib.usbPoll.Stopped())
        return false;
    const uint64_t uid = entry->uid;
    const TReceiveCallback code = entry->Callback();
    void *const object = entry->CallbackObject();
    // With the callback removed and the poll timer halted, the answer stays in the device until it
    // is read below and does not reach the host as received data.
    entry->SetCallback(nullptr, nullptr);
    lib.usbPoll.Pause();

    bool echo = false;
    if (entry->usb->Write(&testChar, 1) == 1) {
        // Only this connection's polling pauses; everything else of the
        // thread goes on during the window.
        QEventLoop loop;
        QTimer::singleShot(windowMs, &loop, &QEventLoop::quit);
        loop.exec();
        // The event loop may have closed the connection, so the old pointer is not used again.
        entry = findUsb(handle, uid);
        if (entry) {
            unsigned char buffer[UsbPieceSize];
            const int count = entry->usb->Read(buffer, UsbPieceSize);
            // Just one byte equal to the test character counts: for 'A', an answer of "A" is an
            // echo, while "AA", "B" or nothing is not.
            echo = count == 1 && buffer[0] == testChar;
        }
    }
    entry = findUsb(handle, uid);
    if (entry) {
        // TEchoTest::Run takes its result from this state, not from the return value.
        entry->SetEchoState(echo);
        entry->SetCallback(code, object);
    }
    lib.usbPoll.Resume();
    return echo;
}

// Appends to the finds already collected. A device whose strings cannot be read is left out at
// first and may be covered by an open connection below.
void AppendUsbDevices(std::deque<TDevice> &finds)
{
    if (!LoadUsbDriverLibrary())
        return;
    const TFtdiDriver *d = UsbDriver();
    void *ctx = d->newContext();
    if (!ctx)
        return;
    TFtdiDeviceList *list = nullptr;
    const int counted = d->findAll(ctx, &list, 0, 0);
    std::vector<TDevice> listed;
    // A negative count is an error: the loop is skipped, and so is the comparison with the open
    // connections further down.
    for (TFtdiDeviceList *node = list; counted > 0 && node; node = node->next) {
        char description[64];
        char serial[64];
        std::memset(description, ' ', sizeof description);
        std::memset(serial, ' ', sizeof serial);
        if (d->getStrings(ctx, node->dev, nullptr, 0, description, int(sizeof description) - 1, serial,
                          int(sizeof serial) - 1)
            < 0)
            continue;
        description[sizeof description - 1] = 0;
        serial[sizeof serial - 1] = 0;
        // Bus 2 and port 5 give the location 0x0205, which is 517.
        TDevice found;
        found.typ = ComTypeUSB;
        found.address = QString::fromLatin1(serial).trimmed();
        found.description = QString::fromLatin1(description).trimmed();
        // Location: bus number and port number of the device.
        found.location = uint16_t((unsigned(d->busNumber(node->dev)) << 8) | d->portNumber(node->dev));
        listed.push_back(found);
    }
    if (list)
        d->listFree(&list);
    d->freeContext(ctx);

    // If the driver counts 3 devices but only 2 could be read, each open USB connection whose name
    // is not among those 2 is added.
    if (int(listed.size()) < counted && Lib().handles) {
        // Devices in use here cannot be listed by the driver: the open
        // connections stand in for them, unless listed already.
        for (int i = 1; i <= Lib().handles->Count(); ++i) {
            const THandleEntry *e = Lib().handles->Item(i);
            if (e->type != ComTypeUSB)
                continue;
            bool known = false;
            for (const TDevice &found : listed)
                known = known || found.address == e->Name();
            if (known)
                continue;
            TDevice open;
            open.typ = ComTypeUSB;
            open.address = e->Name();
            // Bus and port are not read for an open connection, so it gets this fixed value.
            open.location = 0xFFFF;
            listed.push_back(open);
        }
    }
    finds.insert(finds.end(), listed.begin(), listed.end());
}

// Setting the count to 0 lets the next OpenUsbConnection start the poll again. Devices need the
// driver to release their contexts, so they have to be closed before this.
void ShutdownUsb()
{
    Lib().usbPoll.Stop();
    Lib().usbCount = 0;
    UnloadUsbDriverLibrary();
}

} // namespace ruvocom
