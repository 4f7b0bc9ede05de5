/*
 * Holds one RFCOMM client at a time and turns its handlers into state changes, thread messages and
 * data deliveries. Connect swaps in a new client; a loss or a late failure leaves the state at
 * connecting and arms a repeating timer whose ticks call Connect again until OnConnected removes
 * it. The client's handlers all pass through FromClient, which drops calls from replaced clients
 * and puts off deleting retired ones. Shutdown sets a flag that Connect, Write and the event
 * methods check first, so no new work starts after it.
 */
#include "buslib/transport/BluetoothConnection.h"

#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/Delivery.h"
#include "buslib/transport/ThreadMessageWait.h"

#include <QPointer>
#include <QTimer>

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::CategorySendReceive;
using buslib::EventError;

namespace {
constexpr int kConnectionChannel = 1;
} // namespace

TBluetoothConnection::TBluetoothConnection() = default;

TBluetoothConnection::~TBluetoothConnection()
{
    Shutdown();
    FRetired.clear();
}

void TBluetoothConnection::SetCallback(TReceiveCallback code, void *object)
{
    FCallback = code;
    FObject = object;
}

bool TBluetoothConnection::ReconnectTimerActive() const
{
    return FReconnectTimer && FReconnectTimer->isActive();
}

// A result of 0 means only that the attempt was started; its outcome arrives later through
// OnConnected. The address is stored before the stack and radio are checked, so Reconnect can use
// it even after a refused attempt.
int32_t TBluetoothConnection::Connect(const QString &address, int channel, int timeoutMs)
{
    if (FShutdown)
        return RC_CONNECT_FAILED;
    FAddress = address;
    TBluetoothRadio radio;
    if (const int32_t result = BluetoothLayer::Ready(address, &radio))
        return result;
    // OnConnected arms the retry timer only in this state, so it is set before the new client can
    // report anything.
    FState = StateConnecting;
    FreeClient();
    FClient = BluetoothLayer::Stack().CreateClient(radio);
    if (!FClient)
        return RC_CONNECT_FAILED;
    // Handlers of an earlier client may still be queued: each one checks
    // that it belongs to the current client.
    TBluetoothClient *client = FClient.get();
    // A handler can be called after this object is gone; the guarded pointer is null by then and
    // the call does nothing.
    QPointer<TBluetoothConnection> self(this);
    TBluetoothClient::THandlers handlers;
    handlers.connected = [self, client](int error) {
        if (self)
            self->FromClient(client, [&] { self->OnConnected(error); });
    };
    handlers.disconnected = [self, client](void) {
        if (self)
            self->FromClient(client, [&] { self->OnDisconnected(); });
    };
    FClient->SetHandlers(handlers);
    const int error = FClient->Connect(QLatin1Char('(') + address + QLatin1Char(')'), channel, true, false, timeoutMs);
    if (error != 0) {
        BtLog(EventError, CategoryConnect, 1029, {address, QString::number(error)});
        return RC_CONNECT_FAILED;
    }
    handlers.data = [self, client](const QByteArray &bytes) {
        if (self)
            self->FromClient(client, [&] { self->OnData(bytes); });
    };
    FClient->SetHandlers(handlers);
    return RC_OK;
}

int32_t TBluetoothConnection::Reconnect()
{
    return Connect(FAddress, kConnectionChannel, BluetoothTimings().linkConnectTimeoutMs);
}

bool TBluetoothConnection::Disconnect()
{
    // A link that is retrying stops doing so.
    FReconnectTimer.reset();
    // Cleared first so that the return value speaks of this call alone; OnDisconnected sets it
    // when the client reports its end in the closing state.
    FCloseReported = false;
    if (!FClient) {
        // Without a client no end report will come, so a state left at connecting by a failed
        // attempt is closed here.
        if (FState == StateConnecting)
            FState = StateClosed;
        return false;
    }
    // Must come before the client's Disconnect: in any state but closing, OnDisconnected takes the
    // end for a loss and connects again.
    FState = StateClosing;
    FClient->Disconnect();
    // This empties the handlers, so only a report made during the client's Disconnect counts.
    // Without one the result is false and the state stays closing.
    FreeClient();
    return FCloseReported;
}

template <class F>
void TBluetoothConnection::FromClient(TBluetoothClient *client, F handler)
{
    // Handlers of a client that was replaced meanwhile are ignored.
    if (FClient.get() != client)
        return;
    // Counts handlers running one inside another. Only the outermost schedules the deletion, and
    // the count is checked again when the timer fires, as another handler may be running by then.
    ++FInClient;
    handler();
    // The client's own code is still running beneath this call: retired
    // clients are deleted from the event loop.
    if (--FInClient == 0 && !FRetired.empty())
        QTimer::singleShot(0, this, [this] {
            if (FInClient == 0)
                FRetired.clear();
        });
}

void TBluetoothConnection::FreeClient()
{
    if (!FClient)
        return;
    // Emptied first, so that a client kept in FRetired no longer calls into this object.
    FClient->SetHandlers({});
    // A client is never deleted beneath one of its own handlers.
    if (FInClient > 0)
        FRetired.push_back(std::move(FClient));
    else
        FClient.reset();
}

// The link state is not checked: a client that is still connecting gets the bytes too, and its
// error number decides the result. A write error does not start a reconnect.
int32_t TBluetoothConnection::Write(const uint8_t *data, int length)
{
    if (!FClient || FShutdown)
        return RC_SEND_FAILED;
    const int error = FClient->Write(QByteArray(reinterpret_cast<const char *>(data), length));
    return error != 0 ? RC_SEND_FAILED : RC_OK;
}

void TBluetoothConnection::OnConnected(int error)
{
    TBusy busy(this);
    if (FShutdown)
        return;
    if (error != 0) {
        // The attempt failed after it was started: keep trying at the
        // reconnect interval instead of leaving the link dead.
        BtLog(EventError, CategoryConnect, 1029, {FAddress, QString::number(error)});
        // During a retry the timer already runs and keeps its rhythm; in the closing state no
        // retry is wanted.
        if (FState == StateConnecting && !ReconnectTimerActive())
            StartReconnectTimer();
        return;
    }
    TThreadMessageWait::Post(RUVOCOM_MSG_LINK_CONNECTED);
    FState = StateConnected;
    FReconnectTimer.reset();
}

void TBluetoothConnection::OnDisconnected()
{
    TBusy busy(this);
    if (FShutdown)
        return;
    if (FState == StateClosing) {
        TThreadMessageWait::Post(RUVOCOM_MSG_LINK_DISCONNECTED);
        FState = StateClosed;
        FCloseReported = true;
        return;
    }
    // Lost: connect again at once, then at every tick while connecting.
    FState = StateConnecting;
    // Started before Connect, so that the ticks go on even if this attempt is refused at once, for
    // example with 14 for a missing radio.
    StartReconnectTimer();
    Connect(FAddress, kConnectionChannel, BluetoothTimings().linkConnectTimeoutMs);
}

void TBluetoothConnection::StartReconnectTimer()
{
    if (!FReconnectTimer) {
        FReconnectTimer = std::make_unique<QTimer>();
        connect(FReconnectTimer.get(), &QTimer::timeout, this, &TBluetoothConnection::OnReconnectTick);
    }
    FReconnectTimer->start(BluetoothTimings().reconnectMs);
}

// The timer repeats, so a tick also replaces the client of an earlier attempt that has not
// answered yet.
void TBluetoothConnection::OnReconnectTick()
{
    TBusy busy(this);
    if (FShutdown || FState != StateConnecting) {
        if (FReconnectTimer)
            FReconnectTimer->stop();
        return;
    }
    Connect(FAddress, kConnectionChannel, BluetoothTimings().linkConnectTimeoutMs);
}

void TBluetoothConnection::OnData(const QByteArray &bytes)
{
    TBusy busy(this);
    if (FShutdown || bytes.isEmpty())
        return;
    // A sink takes precedence: while one is set, the receive callback gets nothing.
    if (FSink) {
        FSink(bytes);
        return;
    }
    if (!FCallback) {
        BtLog(EventError, CategorySendReceive, 1026, {FAddress});
        return;
    }
    // Copied because the receiver may change the callback while pieces are still being delivered;
    // the condition passed along turns false then, and also after Shutdown. As an example, 600
    // bytes make pieces of 256, 256 and 88.
    const TReceiveCallback code = FCallback;
    void *object = FObject;
    DeliverPieces(code, object, bytes, QLatin1Char('(') + FAddress + QLatin1Char(')'),
                  [this, code] { return !FShutdown && FCallback == code; });
}

// Can be called repeatedly, as the destructor does so again. The handlers are emptied before the
// client disconnects, so no 2030 is posted and no reconnect begins.
void TBluetoothConnection::Shutdown()
{
    if (FShutdown)
        return;
    FShutdown = true;
    FCallback = nullptr;
    FObject = nullptr;
    FSink = nullptr;
    FReconnectTimer.reset();
    if (FClient) {
        FClient->SetHandlers({});
        FClient->Disconnect();
        FreeClient();
    }
}

} // namespace ruvocom
