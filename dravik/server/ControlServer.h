#pragma once
// The control server of the communication process: one control client at a
// time sends the commands 0001 to 0009; the process sends notifications back
// in order, each from the event loop's next pass: the client reads them as
// lines, so a pause between them would only delay the start-up reports. Only
// keep-alive echoes keep at least 25 ms between them, so that a client
// flooding keep-alives gets them folded (below) instead of a flood of echoes.
// Notifications produced while no client is connected
// wait in the queue and go out, in order, once a client has connected.
//
// A second client is closed at once while the first is connected; once the
// first has gone, the next client is accepted. What was queued for the client
// that went is dropped with it; what is produced while no client is connected
// goes to the next one.
// Clients must come from an allowed address (see TConnectionSettings).
//
// The queue is bounded, so that a client that floods commands cannot exhaust
// the memory or hold up a shutdown: keep-alive echoes beyond a few waiting
// ones are folded into the newest waiting echo (which takes the newest
// stamp), and beyond kMaxNotifications further notifications are dropped;
// each is logged once per client. The shutdown's notifications 7 and 8 are
// always queued. While kMaxUnsentBytes wait in the client's socket,
// notifications wait in the queue (except during the shutdown).

#include "dravik/server/ConnectionSettings.h"
#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>

class QTcpServer;
class QTcpSocket;

// What the control commands ask of the process. Every call runs on the
// thread of the control server.
class IControlCommands
{
public:
    virtual ~IControlCommands() = default;
    virtual void OnCmd_Init(const DravikFrames::InitCommand &cmd) = 0;
    // 50 ms after the shutdown command (or once the restart signal is gone).
    virtual void OnShutdown() = 0;
    virtual void OnControlConnected() = 0;
    // After notification 8 has gone out and the connection was closed.
    virtual void OnControlConnectionClosed() = 0;
    // The control client went without the shutdown (its queue is dropped);
    // the server accepts the next one.
    virtual void OnControlClientGone() = 0;
    virtual void OnCmd_DeviceDiscovery(uint16_t discoveryType) = 0;
    virtual void OnCmd_BluetoothPairing(const QString &address) = 0;
    virtual void OnCmd_ConfigureDevice(const DravikFrames::ConfigureDeviceCommand &cmd) = 0;
    virtual void OnCmd_RenameAdapter(const QString &macAddress, const QString &newName) = 0;
    virtual void OnCmd_CreateTemporaryConnection(const DravikFrames::TemporaryConnectionCommand &cmd) = 0;
    virtual void OnCmd_TemporaryCloseConnection(int32_t interfaceId) = 0;
};

class TEventServerSocket : public QObject
{
public:
    static constexpr uint16_t kFirstPort = 8999;
    static constexpr uint16_t kLastPort = 1024;
    static constexpr int kEchoGapMs = 25;
    static constexpr int kShutdownDelayMs = 50;
    static constexpr int kRestartWatchMs = 1000;
    static constexpr int kDrainTimeoutMs = 2000;
    static constexpr qsizetype kMaxNotifications = 512;
    static constexpr int kMaxKeepAliveEchoes = 8;
    static constexpr qint64 kMaxUnsentBytes = 256 * 1024;

    // Listens on the settings' listen address, trying `firstPort` and then
    // each lower port down to 1024.
    TEventServerSocket(const TConnectionSettings &settings, IControlCommands *handler,
                       uint16_t firstPort = kFirstPort, QObject *parent = nullptr);
    ~TEventServerSocket() override;

    // The port listened on, 0 when none could be bound.
    uint16_t Port() const;
    bool HasClient() const;
    // Address of the connected control client (null without one).
    QHostAddress ClientAddress() const;

    // Queues a notification and sends the queue.
    void Notify(const DravikFrames::Notification &n);
    int QueuedNotifications() const { return int(FEvents.size()); }

    // Notification 8: queued and sent; then the rest of the queue is dropped,
    // the connection's output drained (up to 2,000 ms), the connection closed
    // and OnControlConnectionClosed raised.
    void NotifyShutdownEnd(int32_t computerId);

    // Starts the 50 ms shutdown timer.
    void DoShutdown();

private:
    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void handleLine(const QByteArray &line);
    void enqueue(const DravikFrames::Notification &n);
    // Empties the queue and frees its room.
    void dropQueue();
    void flush();
    void sendNext();
    void finishClose();
    void onRestartWatch();

    TConnectionSettings FSettings;
    IControlCommands *FHandler;
    std::unique_ptr<QTcpServer> FServer;
    QPointer<QTcpSocket> FClient;
    TClientSockets FSockets;
    DravikFrames::LineReader FReader{DravikFrames::kMaxLine};
    QList<DravikFrames::Notification> FEvents;
    int FQueuedEchoes = 0; // keep-alive echoes in FEvents
    // Logged once per client: echoes folded, queue full, client not reading.
    bool FEchoesFoldedLogged = false;
    bool FQueueFullLogged = false;
    bool FUnsentLogged = false;
    QTimer FGapTimer;
    QTimer FShutdownTimer;
    QTimer FRestartWatch;
    QTimer FDrainTimer;
    QElapsedTimer FDrainClock;
    QElapsedTimer FLastEcho; // when the last keep-alive echo went out
    bool FClosing = false; // notification 8 is queued
    bool FClosed = false;
};
