#pragma once
// The handle table: one entry per open connection, in insertion order.

#include "buslib/include/ruvocomlibrary.h"

#include "buslib/transport/BluetoothConnection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ruvocom {

class TruvoTCPSocket;
class TruvoCPDrv;
class TFtdiDevice;

// Transport objects are QObjects that may be inside one of their own signal
// handlers when their connection is removed (a receive callback that closes
// its own connection): they are shut down at once and deleted by the event
// loop.
struct TTransportDeleter
{
    template <class T>
    void operator()(T *p) const
    {
        p->Shutdown();
        p->ReleaseLater();
    }
};
template <class T>
using TTransportPtr = std::unique_ptr<T, TTransportDeleter>;

struct THandleEntry
{
    THandleEntry();
    ~THandleEntry();

    uint16_t handle = 0;
    int32_t type = 0;
    uint64_t uid = 0; // unique per entry of the process, never reused
    uint8_t echoState = 0;
    uint8_t echoMode = 0;
    TTransportPtr<TBluetoothConnection> bluetooth; // type 5: the link to the adapter
    uint8_t paused = 0;
    int32_t baud = 0;
    uint8_t stopBits = 0;
    uint8_t parity = 0;
    uint8_t dataBits = 8;
    uint32_t usbHandle = 0;
    TTransportPtr<TruvoTCPSocket> tcp;
    TTransportPtr<TruvoCPDrv> serial;
    std::shared_ptr<TFtdiDevice> usb; // type 3: the opened FTDI device

    const QString &Name() const { return FName; }
    // Zero-terminated 8-bit form of the name (get_handle_interface).
    const char *NameBytes() const { return FNameBytes.constData(); }
    void SetName(const QString &name);

    TReceiveCallback Callback() const { return FCallback; }
    void *CallbackObject() const { return FObject; }
    // Sets the receive callback on the entry and its transport objects.
    void SetCallback(TReceiveCallback code, void *object);
    // Sets the echo mode on the entry and its transport objects.
    void SetEchoMode(bool on);
    // Sets the echo state on the entry and its transport objects.
    void SetEchoState(bool on);
    // A new connection, once its transport object is in place: echo mode
    // off, no echo seen, the host's receive callback.
    void StartDelivery(TReceiveCallback code, void *object);
    // The echo state: the TCP socket's, else the serial port's, else the entry's.
    bool EchoState() const;

private:
    QString FName;
    QByteArray FNameBytes;
    TReceiveCallback FCallback = nullptr;
    void *FObject = nullptr;
};

class THandleList
{
public:
    static constexpr int MaxTotal = 100;
    static int MaxOfType(int32_t type);

    // Adds the entry: 2 without entry, 1 for a name in use, 4 when its type
    // is full, 3 when the table is full, else 0 (the table takes the entry
    // and gives it its handle).
    int Add(std::unique_ptr<THandleEntry> &entry);

    THandleEntry *Find(uint16_t handle) const;
    THandleEntry *FindByName(const QString &name) const;
    bool Exists(uint16_t handle) const;
    QString NameOf(uint16_t handle) const;
    int Count() const { return int(FEntries.size()); }
    int CountOfType(int32_t type) const;
    // 1-based.
    THandleEntry *Item(int position) const;
    // Frees the entry's transport objects, clears its callback, deletes it.
    void Remove(uint16_t handle);

private:
    std::vector<std::unique_ptr<THandleEntry>> FEntries;
};

} // namespace ruvocom
