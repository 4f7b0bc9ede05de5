#pragma once
// A TCP connection (type 4) to an Ethernet-to-serial converter: connects
// without blocking, reconnects by itself every few seconds after a loss,
// reports its state through the TCP status callback and delivers received
// bytes through the receive callback.

#include "buslib/include/ruvocomlibrary.h"

#include <QAbstractSocket>
#include "buslib/transport/TransportObject.h"

#include <QString>

#include <memory>

class QTcpSocket;
class QTimer;

namespace ruvocom {

// WinSock error number for a socket error, so that the German texts of the
// converter errors apply.
int WinSockError(QAbstractSocket::SocketError error);
// WinSock error number for an errno value of a failed send.
int WinSockErrorOfErrno(int err);
// German text of a WinSock error number (empty for numbers not listed).
QString WinSockErrorText(int error);

class TruvoTCPSocket : public TTransportObject
{
    Q_OBJECT
public:
    TruvoTCPSocket(const QString &address, uint16_t port);
    ~TruvoTCPSocket() override;

    // Starts connecting; returns at once.
    void Connect();
    // Requested close: the session-closed report queues the handle on the
    // close timer.
    void Close();
    // Stops every report and delivery and drops the socket (before deletion).
    void Shutdown();

    // send_data for this connection (status reports included).
    int32_t Send(const uint8_t *data, int32_t length, const QString &entryName);
    // Shuts the sending direction down when connected (rebuild after a
    // failed send: the converter closes and the reconnect takes over).
    void ShutdownSending();

    QString Name() const;
    // The handle and the table entry's uid, once the entry is in the table.
    void SetHandle(uint16_t handle, uint64_t entryUid) { FHandle = handle; FEntryUid = entryUid; }
    uint16_t Handle() const { return FHandle; }
    void SetCallback(TReceiveCallback code, void *object) { FCallback = code; FObject = object; }
    void SetStatusCallback(TTCPStatusCallback code, void *object) { FStatusCallback = code; FStatusObject = object; }
    void SetEchoMode(bool on) { FEchoMode = on; }
    void SetEchoState(bool on) { FEchoState = on; }
    bool EchoState() const { return FEchoState; }
    bool IsConnected() const { return FConnected; }
    bool CloseRequested() const { return FCloseRequested; }
    int ReconnectInterval() const;

private:
    void AttachSocket();
    void OnConnected();
    void OnErrorOccurred(QAbstractSocket::SocketError error);
    void OnDisconnected();
    void OnReadyRead();
    void OnReconnectTimer();

    void SessionConnected(int error);
    void SessionClosed(int error);
    void Report(int32_t status, int32_t error);

    QString FAddress;
    uint16_t FPort = 0;
    QString FName; // "address:port", built once: every reception names it
    uint16_t FHandle = 0;
    uint64_t FEntryUid = 0;
    QTcpSocket *FSocket = nullptr; // child
    QTimer *FReconnectTimer = nullptr; // child, made on the first loss
    TReceiveCallback FCallback = nullptr;
    void *FObject = nullptr;
    TTCPStatusCallback FStatusCallback = nullptr;
    void *FStatusObject = nullptr;
    bool FEchoMode = false;
    bool FEchoState = false;
    bool FConnected = false;
    bool FConnecting = false;
    bool FCloseRequested = false;
    bool FSessionClosed = false;
    bool FConnectFailed = false;
    bool FLossReported = false;
    bool FShutdown = false;
    int FPendingError = 0; // error seen before the socket reports its close
};

} // namespace ruvocom
