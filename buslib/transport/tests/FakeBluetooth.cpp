/*
 * Plays a Bluetooth stack from preset fields and records what the library does with it.
 * CreateClient hands out fake links that register with the stack; their connects and writes are
 * logged under FLock, and answers arrive through timers, so the caller needs a running event loop.
 * Pairing and discovery work the same way, each with a context object whose destruction cancels
 * the pending answer. The preset fields themselves are read without the lock and have to be set
 * beforehand.
 */
#include "buslib/transport/tests/FakeBluetooth.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

using ruvocom::TBluetoothClient;
using ruvocom::TBluetoothDevice;
using ruvocom::TBluetoothRadio;
using ruvocom::TPairingReport;

// One fake link. Its timers hang on FContext, which belongs to the thread that made the client:
// they fire in that thread, and destroying the client cancels them. The stack keeps only a raw
// pointer, which the destructor takes back through Forget.
class TFakeClient : public TBluetoothClient
{
public:
    explicit TFakeClient(TFakeStack *stack) : FStack(stack), FContext(std::make_unique<QObject>()) {}
    ~TFakeClient() override { FStack->Forget(this); }

    void SetHandlers(THandlers handlers) override { FHandlers = std::move(handlers); }

    int Connect(const QString &address, int channel, bool authenticate, bool encrypt, int timeoutMs) override
    {
        {
            std::lock_guard<std::mutex> lock(FStack->FLock);
            FStack->FConnects.push_back({address, channel, timeoutMs, authenticate, encrypt, TFakeStack::NowMs()});
        }
        FChannel = channel;
        FConnecting = true;
        // The adapter's state is taken at the start of the attempt; switching it within the next 5
        // ms does not change the outcome.
        const bool on = FStack->adapterOn;
        QTimer::singleShot(5, FContext.get(), [this, on] {
            // A Disconnect before the timer fires has cleared the flag, and the connected handler
            // is then not called.
            if (!FConnecting)
                return;
            FConnecting = false;
            FUp = on;
            // The handler is copied first, so that it survives if the call replaces the handlers
            // or destroys the client. With the adapter off, Connect has already returned 0 and the
            // failure arrives here as 112.
            if (auto h = FHandlers.connected)
                h(on ? 0 : 112);
        });
        return 0;
    }

    void Disconnect() override
    {
        // Remembered before the flags are cleared, so a second Disconnect stays silent.
        const bool active = FUp || FConnecting;
        FUp = FConnecting = false;
        if (active)
            if (auto h = FHandlers.disconnected)
                h();
    }

    int Write(const QByteArray &bytes) override
    {
        if (!FUp)
            return 1;
        {
            std::lock_guard<std::mutex> lock(FStack->FLock);
            FStack->FWrites.push_back({FChannel, bytes, TFakeStack::NowMs()});
        }
        // Only channel 2 talks to the script. "AT\r" reaches it as "AT", and three answer chunks
        // arrive after 5, 10 and 15 ms; Deliver discards those that come when the link is down.
        if (FChannel == 2 && FStack->script) {
            QByteArray command = bytes;
            if (command.endsWith('\r'))
                command.chop(1);
            int delay = 5;
            for (const QByteArray &chunk : FStack->script(command)) {
                QTimer::singleShot(delay, FContext.get(), [this, chunk] { Deliver(chunk); });
                delay += 5;
            }
        }
        return 0;
    }

    // From the thread that made the client.
    void Drop()
    {
        // A link still connecting is left alone, unlike in Disconnect.
        if (!FUp)
            return;
        FUp = false;
        if (auto h = FHandlers.disconnected)
            h();
    }

    void Deliver(const QByteArray &bytes)
    {
        if (!FUp)
            return;
        if (auto h = FHandlers.data)
            h(bytes);
    }

    int Channel() const { return FChannel; }
    bool Up() const { return FUp; }
    QObject *Context() const { return FContext.get(); }

private:
    TFakeStack *FStack;
    std::unique_ptr<QObject> FContext;
    THandlers FHandlers;
    int FChannel = 0;
    bool FConnecting = false;
    bool FUp = false;
};

TFakeStack::TFakeStack() = default;
TFakeStack::~TFakeStack() = default;

qint64 TFakeStack::NowMs()
{
    // The clock starts with the first call and is shared by all records, so the times of connects
    // and writes can be compared with each other.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

std::vector<TConnectRecord> TFakeStack::Connects() const
{
    // Returns a copy made under the lock, so a test can go through it while other threads go on
    // recording.
    std::lock_guard<std::mutex> lock(FLock);
    return FConnects;
}

std::vector<TWriteRecord> TFakeStack::Writes(int channel) const
{
    std::lock_guard<std::mutex> lock(FLock);
    std::vector<TWriteRecord> out;
    for (const TWriteRecord &w : FWrites)
        if (w.channel == channel)
            out.push_back(w);
    return out;
}

int TFakeStack::ClientsMade() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FClientsMade;
}

QByteArray TFakeStack::LastPin() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FPin;
}

int TFakeStack::PairingsStarted() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FPairings;
}

int TFakeStack::Loads() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FLoads;
}

void TFakeStack::Forget(TFakeClient *client)
{
    std::lock_guard<std::mutex> lock(FLock);
    std::erase(FClients, client);
}

void TFakeStack::DropLinks()
{
    // The list is copied and the lock released before handlers run: a handler that connects or
    // writes locks FLock again, which a std::mutex does not allow in the same thread.
    std::vector<TFakeClient *> clients;
    {
        std::lock_guard<std::mutex> lock(FLock);
        clients = FClients;
    }
    for (TFakeClient *c : clients)
        if (c->Context()->thread() == QThread::currentThread())
            c->Drop();
}

void TFakeStack::SendFromAdapter(const QByteArray &bytes)
{
    std::vector<TFakeClient *> clients;
    {
        std::lock_guard<std::mutex> lock(FLock);
        clients = FClients;
    }
    for (TFakeClient *c : clients)
        if (c->Channel() == 1 && c->Up())
            c->Deliver(bytes);
}

bool TFakeStack::Load()
{
    std::lock_guard<std::mutex> lock(FLock);
    // Failed loads are counted too.
    ++FLoads;
    return available;
}

int TFakeStack::Radios(QList<TBluetoothRadio> &out)
{
    // The list is filled even when an error is returned.
    out = radios;
    return radiosError;
}

std::unique_ptr<TBluetoothClient> TFakeStack::CreateClient(const TBluetoothRadio &)
{
    auto client = std::make_unique<TFakeClient>(this);
    std::lock_guard<std::mutex> lock(FLock);
    ++FClientsMade;
    // The caller owns the client; this entry lasts until its destructor calls Forget.
    FClients.push_back(client.get());
    return client;
}

bool TFakeStack::IsPaired(const TBluetoothRadio &, const QString &address)
{
    return pairedAddresses.contains(address);
}

void TFakeStack::StartPairing(const TBluetoothRadio &, const QString &, const QByteArray &pin,
                              std::function<void(const TPairingReport &)> report,
                              std::function<void(const QString &, const QString &)> done)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPin = pin;
        ++FPairings;
    }
    // Replacing the context also cancels the answer of an earlier pairing that is still pending.
    FPairingContext = std::make_unique<QObject>();
    TPairingReport pinRequest;
    pinRequest.kind = TPairingReport::PinRequest;
    // The PIN request is reported before StartPairing returns, whereas done comes later from the
    // event loop.
    report(pinRequest);
    if (pairingError == QLatin1String("never"))
        return;
    const QString error = pairingError;
    QTimer::singleShot(pairingDelayMs, FPairingContext.get(), [done, error] { done(error, QStringLiteral("scripted")); });
}

void TFakeStack::CancelPairing()
{
    // Destroys the context and the timer with it, so done is not called for a cancelled pairing.
    FPairingContext.reset();
}

void TFakeStack::StartDiscovery(const TBluetoothRadio &, int,
                                std::function<void(const QList<TBluetoothDevice> &)> done)
{
    FDiscoveryContext = std::make_unique<QObject>();
    if (!discoveryCompletes)
        return;
    // Copied now, so later changes to the preset list do not affect a running discovery.
    const QList<TBluetoothDevice> devices = discovered;
    QTimer::singleShot(20, FDiscoveryContext.get(), [done, devices] { done(devices); });
}

void TFakeStack::StopDiscovery()
{
    FDiscoveryContext.reset();
}

int TFakeStack::ServiceCount(const TBluetoothRadio &, const QString &address)
{
    // An address without an entry gives -1, which differs from a known device with 0 services.
    return services.value(address, -1);
}
