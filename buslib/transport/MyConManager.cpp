/*
 * Opens a connection by its type, closes it again and hands a failed one on for repair. Open()
 * stores the request and picks the method for the type; the serial, TCP and Bluetooth ones build
 * an entry with its transport object, put it in the handle table and only then connect, while USB
 * is left to OpenUsbConnection(). The table in Lib() owns the entries, so a pointer here lasts
 * only as long as its entry. Closing TCP handles events while it waits, so after that wait the
 * table and the entry must be looked up afresh.
 */
#include "buslib/transport/MyConManager.h"

#include "buslib/common/StringTools.h"
#include "buslib/transport/Bluetooth.h"
#include "buslib/transport/CloseTimer.h"
#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/FtdiTransport.h"
#include "buslib/transport/HandleList.h"
#include "buslib/transport/ruvoCPDrv.h"
#include "buslib/transport/ruvoTCPSocket.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::EventError;
using buslib::EventInformation;
using buslib::EventWarning;

QString TMyConManager::RefusalText(int code)
{
    switch (code) {
    case RC_DUPLICATE_NAME: return QStringLiteral("Verbindung besteht bereits, Doppeltbenutzung ist nicht erlaubt");
    case RC_NO_HANDLE: return QStringLiteral("Handle wegen Speichermangels nicht erzeugt");
    case RC_TOO_MANY_HANDLES: return QStringLiteral("Maximalzahl möglicher Handles überschritten");
    case RC_TOO_MANY_OF_TYPE: return QStringLiteral("Maximale Anzahl Verbindungen dieses Types überschritten");
    default: return QStringLiteral("Undefinierter Fehler ?!") + QString::number(code);
    }
}

void TMyConManager::ClearRequest()
{
    FRequest = TRequest();
}

// A result of at least RUVOCOM_FIRST_HANDLE is a handle and gives event 1009. 0 gives 1008 and
// clears the stored request; UDP and unknown types end there too. The codes in between are
// returned as they are, with no event from this method itself.
int32_t TMyConManager::Open(int32_t type, const QString &name, uint16_t port, TReceiveCallback code, void *object)
{
    FRequest.type = type;
    FRequest.name = name;
    FRequest.port = port;
    FRequest.code = code;
    FRequest.object = object;
    FRequest.result = 0;

    int32_t result = 0;
    switch (type) {
    case ComTypeRS232: result = OpenSerial(); break;
    case ComTypeUSB: result = OpenUsb(); break;
    case ComTypeTCP: result = OpenTcp(); break;
    case ComTypeBluetooth: result = OpenBluetooth(); break;
    default: result = 0; break; // UDP and unknown types open nothing
    }
    FRequest.result = result;
    if (result >= RUVOCOM_FIRST_HANDLE) {
        LogEvent(EventInformation, CategoryConnect, 1009, {name});
    } else if (result == 0) {
        LogEvent(EventError, CategoryConnect, 1008, {name});
        ClearRequest();
    }
    return result;
}

int32_t TMyConManager::AddEntry(std::unique_ptr<THandleEntry> &entry, THandleEntry *&added)
{
    // Add() moves the entry into the table and leaves the unique_ptr null, so its address is kept
    // first. After a refusal the unique_ptr still owns the entry, which is freed below.
    THandleEntry *raw = entry.get();
    const int code = Lib().handles->Add(entry);
    if (code != RC_OK) {
        LogEvent(EventError, CategoryConnect, 1007, {RefusalText(code)});
        entry.reset();
        added = nullptr;
        return code;
    }
    added = raw;
    return RC_OK;
}

int32_t TMyConManager::OpenSerial()
{
    auto entry = std::make_unique<THandleEntry>();
    entry->type = ComTypeRS232;
    // The table holds the name with the device prefix, COM3 as \\.\COM3, while the port object
    // gets the bare name. FindByName() and the duplicate test see the prefixed form.
    entry->SetName(QStringLiteral("\\\\.\\") + FRequest.name);
    entry->serial.reset(new TruvoCPDrv(FRequest.name));
    entry->StartDelivery(FRequest.code, FRequest.object);

    THandleEntry *added = nullptr;
    if (const int32_t refusal = AddEntry(entry, added))
        return refusal;
    QString error;
    if (!added->serial->Connect(&error)) {
        // The handle stays: sends give 6 until set_communication_params
        // manages to reopen the port.
        LogEvent(EventError, CategoryConnect, 1006, {added->Name(), error});
    }
    Lib().connectionOpen = true;
    return added->handle;
}

int32_t TMyConManager::OpenUsb()
{
    return OpenUsbConnection(FRequest.name, FRequest.code, FRequest.object);
}

int32_t TMyConManager::OpenTcp()
{
    // Host and port together make the name, so plc:4001 and plc:4002 are two connections, while a
    // second plc:4001 is refused as a duplicate.
    const QString name = FRequest.name + QLatin1Char(':') + QString::number(FRequest.port);
    if (name.toLatin1().size() > int(sizeof(TAddress))) {
        // Received data could never carry this name to the callback.
        LogEvent(EventError, CategoryConnect, 1006, {name, QStringLiteral("String zu lang! Inhalt: ") + name});
        return RC_CONNECT_FAILED;
    }
    auto entry = std::make_unique<THandleEntry>();
    entry->type = ComTypeTCP;
    entry->SetName(name);
    entry->tcp.reset(new TruvoTCPSocket(FRequest.name, FRequest.port));
    entry->StartDelivery(FRequest.code, FRequest.object);

    THandleEntry *added = nullptr;
    if (const int32_t refusal = AddEntry(entry, added))
        return refusal;
    // Must follow AddEntry(), because the table gives the entry its handle only then.
    added->tcp->SetHandle(added->handle, added->uid);
    const uint16_t handle = added->handle;
    added->tcp->Connect();
    Lib().connectionOpen = true;
    return handle;
}

int32_t TMyConManager::OpenBluetooth()
{
    auto entry = std::make_unique<THandleEntry>();
    entry->type = ComTypeBluetooth;
    entry->SetName(FRequest.name);
    entry->bluetooth.reset(new TBluetoothConnection);
    entry->StartDelivery(FRequest.code, FRequest.object);
    THandleEntry *added = nullptr;
    if (const int32_t refusal = AddEntry(entry, added))
        return refusal;
    const uint16_t handle = added->handle;
    int32_t result = RC_CONNECT_FAILED;
    try {
        result = added->bluetooth->Connect(FRequest.name, 1, BluetoothTimings().linkConnectTimeoutMs);
    } catch (const std::exception &e) {
        LogEvent(EventError, CategoryConnect, 1006, {FRequest.name, QString::fromLocal8Bit(e.what())});
        result = RC_CONNECT_FAILED;
    }
    // Any other code of Connect() reaches the host as RC_CONNECT_FAILED.
    if (result == RC_OK) {
        Lib().connectionOpen = true;
        return handle;
    }
    // Nothing is left behind: a later attempt is not refused as a duplicate.
    Lib().handles->Remove(handle);
    return RC_CONNECT_FAILED;
}

// Waits until the close timer is no longer active, for about one interval at most, and handles
// events meanwhile. With an interval of 25 ms the nested loops last about 10, 10 and 5 ms.
void TMyConManager::WaitForCloseTimer()
{
    TCloseTimer *timer = Lib().closeTimer.get();
    if (!timer || !timer->IsActive())
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    const int limit = timer->Interval();
    // The timer is looked up on each pass, since an event handled in the loop below may have
    // dropped it.
    while (Lib().closeTimer && Lib().closeTimer->IsActive() && elapsed.elapsed() < limit) {
        QEventLoop loop;
        // The lower bound of 1 keeps the delay positive when the limit passes between the loop
        // test and this line.
        QTimer::singleShot(int(qMax<qint64>(1, qMin<qint64>(10, limit - elapsed.elapsed()))), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

int32_t TMyConManager::Close(uint16_t handle)
{
    THandleList *handles = Lib().handles.get();
    THandleEntry *entry = handles ? handles->Find(handle) : nullptr;
    if (!entry) {
        LogEvent(EventWarning, CategoryConnect, 1019, {QString::number(handle)});
        return RC_INVALID_HANDLE;
    }
    // Copied now because removing the entry destroys it, and both values are needed afterwards.
    const QString name = entry->Name();
    const uint64_t uid = entry->uid;
    int32_t result = RC_OK;

    if (Lib().connectionOpen) {
        switch (entry->type) {
        case ComTypeRS232:
            if (entry->serial)
                entry->serial->Disconnect();
            handles->Remove(handle);
            break;
        case ComTypeTCP: {
            if (entry->tcp)
                entry->tcp->Close();
            WaitForCloseTimer();
            // Events were handled meanwhile: look the entry up again.
            handles = Lib().handles.get();
            THandleEntry *again = handles ? handles->Find(handle) : nullptr;
            // Handles can be given out again: if 100 was closed during the wait and a new
            // connection got 100, only the uid shows that this entry is not the one to remove.
            if (again && again->uid == uid)
                handles->Remove(handle);
            break;
        }
        case ComTypeUSB:
            CloseUsbConnection(handle);
            break;
        case ComTypeBluetooth:
            handles->Remove(handle);
            break;
        // An unknown type is still taken out of the table, but the method ends here with
        // RC_UNKNOWN_TYPE and without event 1011.
        default:
            handles->Remove(handle);
            return RC_UNKNOWN_TYPE;
        }
        if (Lib().handles && Lib().handles->Count() == 0)
            Lib().connectionOpen = false;
    } else if (entry->type == ComTypeUSB) {
        // USB goes through its own function here too, since that also stops the poll and unloads
        // the driver with the last connection.
        CloseUsbConnection(handle);
    } else {
        handles->Remove(handle);
    }
    LogEvent(EventInformation, CategoryConnect, 1011, {name});
    return result;
}

void TMyConManager::Rebuild(uint16_t handle)
{
    THandleEntry *entry = Lib().handles ? Lib().handles->Find(handle) : nullptr;
    if (entry && entry->type == ComTypeTCP && entry->tcp)
        entry->tcp->ShutdownSending();
    else if (entry && entry->type == ComTypeUSB)
        RebuildUsbConnection(handle);
}

int32_t TMyConManager::Pause(const QString &name)
{
    THandleEntry *entry = Lib().handles ? Lib().handles->FindByName(name) : nullptr;
    if (!entry || entry->type != ComTypeBluetooth)
        return RC_WRONG_TYPE;
    // Set before the disconnect and, in Resume(), cleared after the reconnect, so the entry counts
    // as paused throughout both calls. An unknown name gets the same RC_WRONG_TYPE as a connection
    // of another type.
    entry->paused = 1;
    if (entry->bluetooth)
        entry->bluetooth->Disconnect();
    return RC_OK;
}

int32_t TMyConManager::Resume(const QString &name)
{
    THandleEntry *entry = Lib().handles ? Lib().handles->FindByName(name) : nullptr;
    if (!entry || entry->type != ComTypeBluetooth)
        return RC_WRONG_TYPE;
    LogEvent(EventError, CategoryConnect, 1007, {QStringLiteral("reconnect")});
    if (entry->bluetooth)
        entry->bluetooth->Reconnect();
    entry->paused = 0;
    return RC_OK;
}

} // namespace ruvocom
