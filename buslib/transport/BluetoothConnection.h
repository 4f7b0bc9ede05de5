#pragma once
// A Bluetooth connection's link (type 5): an RFCOMM client to a serial
// Bluetooth adapter that re-establishes itself when it is lost: at once,
// then every reconnect interval until the adapter answers.
//
// States: 0 new, 1 closed, 2 connecting, 3 connected, 4 closing on request.
// The link's events come from the event loop of the thread that made it;
// "connected" and "disconnected on request" are posted to that thread as
// the thread messages 2029 and 2030.

#include "buslib/include/ruvocomlibrary.h"

#include "buslib/transport/BluetoothStack.h"
#include "buslib/transport/TransportObject.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace ruvocom {

class TBluetoothConnection : public TTransportObject
{
    Q_OBJECT
public:
    enum TState { StateNew = 0, StateClosed = 1, StateConnecting = 2, StateConnected = 3, StateClosing = 4 };

    TBluetoothConnection();
    ~TBluetoothConnection() override;

    // Starts connecting: 0 (the connection completes later), 15 without a
    // stack (event 1029 with "12"), 14 without a radio (event 1047), 9 when
    // the stack refuses to start (event 1029 with its error number).
    int32_t Connect(const QString &address, int channel, int timeoutMs);
    // Ends the link on request (state 4; the end is reported as 2030) and
    // stops any retrying. True when the end was reported (a link was up or
    // being made), so that a wait for 2030 will end.
    bool Disconnect();
    // Connects again after a pause (channel 1, the connection time-out).
    int32_t Reconnect();
    // 6 when the stack reports a write error or there is no link, else 0.
    int32_t Write(const uint8_t *data, int length);

    // Received bytes go to the receive callback in pieces of 256 with the
    // address in parentheses, or, when a sink is set, to the sink as they
    // come.
    void SetCallback(TReceiveCallback code, void *object);
    void SetSink(std::function<void(const QByteArray &)> sink) { FSink = std::move(sink); }

    // A link is never put into echo mode; the state stays false.
    bool EchoState() const { return FEchoState; }

    int State() const { return FState; }
    // Whether the last Disconnect reported the end of a link.
    bool CloseReported() const { return FCloseReported; }
    const QString &Address() const { return FAddress; }
    bool ReconnectTimerActive() const;

    // Stops every event and ends the link without reports (before deletion).
    void Shutdown();

private:
    void OnConnected(int error);
    void OnDisconnected();
    void OnData(const QByteArray &bytes);
    void OnReconnectTick();
    void StartReconnectTimer();
    void FreeClient();
    // Runs a handler of the current client; clients retired meanwhile are
    // deleted once no client handler is running.
    template <class F>
    void FromClient(TBluetoothClient *client, F handler);

    std::unique_ptr<TBluetoothClient> FClient;
    std::vector<std::unique_ptr<TBluetoothClient>> FRetired;
    int FInClient = 0;
    QString FAddress;
    TReceiveCallback FCallback = nullptr;
    void *FObject = nullptr;
    std::function<void(const QByteArray &)> FSink;
    int FState = StateNew;
    bool FEchoState = false;
    bool FShutdown = false;
    bool FCloseReported = false;
    std::unique_ptr<QTimer> FReconnectTimer;
};

} // namespace ruvocom
