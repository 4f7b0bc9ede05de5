#pragma once
// The Bluetooth stack as the transport library sees it: the stack itself
// (load, radios, pairing, discovery) and one RFCOMM client link. The real
// stack is BlueZ (QtBluetooth for sockets and discovery, D-Bus for pairing);
// tests put a stack of their own in its place with SetBluetoothStack.
//
// The layer below keeps the library-wide state: whether the stack is loaded
// and which radio is chosen. It may be used from the host's thread and from
// the configuration thread, so it locks.

#include "buslib/common/Eventlog.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QThread;

#define RUVOCOM_VISIBLE __attribute__((visibility("default")))

namespace ruvocom {

struct TBluetoothRadio
{
    QString address;
    QString name;
};

// A device found by a discovery.
struct TBluetoothDevice
{
    QString address; // six two-digit hex bytes separated by colons
    QString name;
    uint32_t classOfDevice = 0;
    bool paired = false;
};

// What a pairing reports while it runs.
struct TPairingReport
{
    enum TKind { PinRequest, Confirmation };
    TKind kind = PinRequest;
    QString confirmationKind; // "NUMERIC COMPARISON", "PASSKEY NOTIFICATION", "PASSKEY", "UNKNOWN"
};

// One RFCOMM link attempt to an adapter (Serial Port Profile). Its handlers
// run on the thread that made the client, from that thread's event loop.
class TBluetoothClient
{
public:
    struct THandlers
    {
        std::function<void(int error)> connected; // 0 = connected
        std::function<void()> disconnected;
        std::function<void(const QByteArray &bytes)> data;
    };

    virtual ~TBluetoothClient() = default;
    virtual void SetHandlers(THandlers handlers) = 0;
    // Starts connecting to the address (the form in parentheses is
    // accepted): 0 when started (the connected handler follows), else an
    // error number.
    virtual int Connect(const QString &address, int channel, bool authenticate, bool encrypt, int timeoutMs) = 0;
    // Ends the link. When a link was up or being made, the disconnected
    // handler is called before this returns.
    virtual void Disconnect() = 0;
    // 0, or an error number.
    virtual int Write(const QByteArray &bytes) = 0;
};

class TBluetoothStack
{
public:
    virtual ~TBluetoothStack() = default;

    // False when no stack is there or it cannot be used.
    virtual bool Load() = 0;
    virtual void Unload() = 0;
    // Names of the installed stacks, run together (event 1043).
    virtual QString StackNames() const = 0;
    // Version of the stack interface, "a.b.c.d".
    virtual QString VersionText() const = 0;
    // The PC's radios; 0, or an error number.
    virtual int Radios(QList<TBluetoothRadio> &radios) = 0;

    virtual std::unique_ptr<TBluetoothClient> CreateClient(const TBluetoothRadio &radio) = 0;

    virtual bool IsPaired(const TBluetoothRadio &radio, const QString &address) = 0;
    // Pairs the radio with the device, answering its requests with the PIN
    // and answering requests of no other device. Runs from the calling
    // thread's event loop; done is called once with the stack's error name
    // (empty on success) and its text. CancelPairing ends a running pairing
    // without calling done.
    virtual void StartPairing(const TBluetoothRadio &radio, const QString &address, const QByteArray &pin,
                              std::function<void(const TPairingReport &)> report,
                              std::function<void(const QString &error, const QString &text)> done)
        = 0;
    virtual void CancelPairing() = 0;

    // Starts a discovery of inquiryMs; done is called once, from the calling
    // thread's event loop, with the devices found. StopDiscovery ends it
    // without calling done.
    virtual void StartDiscovery(const TBluetoothRadio &radio, int inquiryMs,
                                std::function<void(const QList<TBluetoothDevice> &)> done)
        = 0;
    virtual void StopDiscovery() = 0;
    // Number of services the device offers; -1 when they could not be read.
    virtual int ServiceCount(const TBluetoothRadio &radio, const QString &address) = 0;
};

// Intervals of the Bluetooth parts, in milliseconds.
struct TBluetoothTimings
{
    int linkConnectTimeoutMs = 10000;  // connect time-out of a connection's link
    int reconnectMs = 21000;           // retry interval of a lost link
    int pairingSupervisionMs = 9000;   // a pairing that takes longer fails
    int serialConnectStepMs = 26000;   // waiting for the link, serial parameters
    int nameConnectStepMs = 32000;     // waiting for the link, rename
    int configConnectTimeoutMs = 25000;
    int greetingMs = 2000;             // the adapter's greeting after connect
    int nameLeadMs = 2000;             // before connecting for a rename
    int nameSettleMs = 3000;           // after connecting for a rename
    int commandMs = 8000;              // answer time of one AT command
    int commandGapMs = 100;            // between two AT commands
    int configDisconnectMs = 3000;     // waiting for the configuration link to end
    int pauseDisconnectMs = 15000;     // waiting for a paused connection's link to end
    int discoveryInquiryMs = 17920;    // 14 inquiry units of 1.28 s
    int discoveryGuardMs = 42000;
    int discoveryExamineDelayMs = 1000;
};

// Replaces the stack (tests); nullptr restores BlueZ. The caller keeps
// ownership. Unloads a loaded layer first.
RUVOCOM_VISIBLE void SetBluetoothStack(TBluetoothStack *stack);
// Replaces the intervals (tests); the defaults are TBluetoothTimings{}.
RUVOCOM_VISIBLE void SetBluetoothTimings(const TBluetoothTimings &timings);
RUVOCOM_VISIBLE TBluetoothTimings BluetoothTimings();

// The library-wide Bluetooth layer.
namespace BluetoothLayer {
// Loads the stack if needed: false (event 1044) when it is not there;
// event 1043 with the stack names when it was loaded now.
bool Load();
// Chooses the radio if none is chosen: false when there is none (the
// caller logs 1047) or the radios could not be listed (event 1046).
bool ChooseRadio(TBluetoothRadio *radio = nullptr);
// Loads the stack and chooses the radio for a link or a pairing: 0, 15
// without a stack (event 1029 with the address and "12") or 14 without a
// radio (event 1047).
int32_t Ready(const QString &address, TBluetoothRadio *radio);
// Unloads a loaded stack (event 1045).
void Unload();
bool IsLoaded();
// The stack in use (loaded or not).
TBluetoothStack &Stack();
// Version of the loaded stack as four bytes; zeros when not loaded.
void VersionBytes(uint8_t (&bytes)[4]);
} // namespace BluetoothLayer

// The stack's error of a pairing as the number the results are made of:
// 0 success, 30 already paired, 31 refused by the device, 33 cancelled,
// 43 supervision time-out, 1 any other failure.
int PairingNumberOf(const QString &bluezError);
// The result of BluetoothPair for such a number: 0 for 0 and 30, 17 for 31,
// 18 for 33, 16 for any other.
int32_t PairingResultOf(int number);

// Starts a thread of the Bluetooth parts (configuration, pairing) and waits
// for its end in a nested event loop, so that the calling thread keeps
// handling its events meanwhile.
void RunAndWait(QThread &thread);

// Writes an event of the Bluetooth parts. On a thread of their own
// (configuration, pairing) the entry goes to the host's thread, which owns
// the event log, while that thread waits for them.
void BtLog(buslib::TEventType type, uint16_t category, uint32_t id, const QStringList &inserts = {});

// While it exists, BtLog on the calling thread hands entries to the thread
// of hostContext (an object made on the host's thread).
class TBtLogRelay
{
public:
    explicit TBtLogRelay(QObject *hostContext);
    ~TBtLogRelay();
    TBtLogRelay(const TBtLogRelay &) = delete;
    TBtLogRelay &operator=(const TBtLogRelay &) = delete;

private:
    QObject *FPrevious;
};

// The default BlueZ stack (BluezStack.cpp, or a stack that is never there
// when the build has no QtBluetooth).
std::unique_ptr<TBluetoothStack> MakeBluezStack();

} // namespace ruvocom
