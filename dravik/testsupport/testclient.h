#pragma once
// A client of the control and data connections for tests: real sockets on
// loopback, waits run the event loop with generous time-outs.

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <vector>

// Makes sure a QCoreApplication exists.
void EnsureApp();

// Runs the event loop until pred() holds or the time is up.
bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 10000);
// Runs the event loop for a while.
void Spin(int ms);

class TestClient
{
public:
    // Connects to the port on 127.0.0.1, optionally from another loopback address.
    bool Connect(quint16 port, const QHostAddress &from = QHostAddress());
    // Connects to the port on another address (a second computer's process
    // listening on 127.0.0.2).
    bool ConnectTo(const QHostAddress &host, quint16 port);
    void Send(const QByteArray &bytes);
    // The next whole line (with its end sequence), or nothing within the time.
    std::optional<QByteArray> NextLine(int timeoutMs = 10000);
    // The next notification (lines that are no valid frame count as failure).
    std::optional<DravikFrames::Notification> NextNotification(int timeoutMs = 10000);
    // The next data frame's text.
    std::optional<QByteArray> NextAnswer(int timeoutMs = 10000);
    // True when the server closed the connection within the time.
    bool WaitClosed(int timeoutMs = 10000);
    bool IsConnected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    // Bytes sent but not yet taken by the kernel.
    qint64 Unsent() const { return FSocket.bytesToWrite(); }
    // Takes no more than this many received bytes from the kernel until the
    // next read: a client that does not read.
    void LimitReceiveBuffer(qint64 bytes) { FSocket.setReadBufferSize(bytes); }
    void Close();

private:
    void pump();

    QTcpSocket FSocket;
    DravikFrames::LineReader FReader;
    QList<QByteArray> FLines;
};

// The notifications of a start-up in the order they came: read up to the end
// of the start-up (5, which a start whose database failed sends too) and on
// until `interfaceReports` interface reports (4)
// have come, since a TCP interface reports once its connection stands, which
// may be after the end of the start-up. Ends early when nothing comes within
// the time.
std::vector<DravikFrames::Notification> ReadStartup(TestClient &control, int interfaceReports, int timeoutMs = 60000);
// A notification as "id:data".
QByteArray NotificationText(const DravikFrames::Notification &n);

// Everything a local socket server sends until it disconnects.
QByteArray ReadLocalSocket(const QString &path, int timeoutMs = 10000);
// Everything a TCP server on 127.0.0.1 sends until it disconnects.
QByteArray ReadTcp(quint16 port, int timeoutMs = 10000);
QByteArray ReadTcp(const QHostAddress &host, quint16 port, int timeoutMs = 10000);
// The control port in the 8 bytes of the port hand-out (-1 when malformed).
int PortFromAnswer(const QByteArray &answer);
