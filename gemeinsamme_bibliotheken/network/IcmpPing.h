#pragma once
// ICMP echo: one request per call, answered by the signal Finished with a
// status (0 = a reply came back, else the status numbers below).
//
// The socket is an unprivileged ICMP datagram socket when the system's
// net.ipv4.ping_group_range admits one of the process's groups, else a raw
// socket (needs CAP_NET_RAW); with neither no request is sent, the status is
// NoSocket (11051) and RefusalReason() tells why (the reason is logged too). Errors reported by the network (ICMP unreachable, time exceeded,
// ...) arrive through the socket's error queue.

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;
class QTimer;

namespace PingStatus {
enum : int {
    Success = 0,
    DestNetUnreachable = 11002,
    DestHostUnreachable = 11003,
    DestProtUnreachable = 11004,
    DestPortUnreachable = 11005,
    NoResources = 11006,
    TimedOut = 11010,
    BadRoute = 11012,
    TtlExpiredTransit = 11013,
    TtlExpiredReassembly = 11014,
    ParameterProblem = 11015,
    SourceQuench = 11016,
    GeneralFailure = 11050,
    // No ICMP socket could be opened (group range and capability): the
    // request was not sent, so nothing is known about the address.
    NoSocket = 11051,
};
}

// "Failure: ..." texts of the statuses (any other: "Failure: ICMP error No. " + status).
QString PingStatusText(int status);

// The other way to see a computer when no echo request can be sent: a TCP
// connection attempt to one of its ports, running a nested event loop until
// it ends. Success when the computer accepts or refuses the connection (both
// answers come from it), DestHostUnreachable / DestNetUnreachable when the
// network says so, TimedOut when nothing came back within timeoutMs (a
// computer behind a filter that drops the attempt looks the same), and
// GeneralFailure for a text that is no IPv4 address.
int TcpReachAndWait(const QString &address, quint16 port, int timeoutMs);

class TIcmpPing : public QObject
{
    Q_OBJECT
public:
    enum class SocketKind { Auto, Datagram, Raw };

    explicit TIcmpPing(QObject *parent = nullptr);
    ~TIcmpPing() override;

    void SetTimeout(int ms) { FTimeoutMs = ms; }
    int Timeout() const { return FTimeoutMs; }
    void SetSocketKind(SocketKind kind) { FKind = kind; }
    // The kind of the last request's socket (Auto before the first).
    SocketKind UsedSocketKind() const { return FUsed; }

    // Sends one echo request (56 data bytes, TTL 64) to an IPv4 address;
    // Finished follows, also for a request that could not be sent. A request
    // still in flight is dropped without a signal.
    void Ping(const QString &address);
    bool Busy() const { return FBusy; }
    // Why the last request could not be sent when it ended with NoSocket
    // (the system's texts of both socket kinds), else empty.
    QString RefusalReason() const { return FRefusal; }
    // Drops the request in flight; Finished follows with 11255 (pending).
    void Cancel();

    // Sends one request and runs a nested event loop until it is answered.
    int PingAndWait(const QString &address);

Q_SIGNALS:
    void Finished(int status, const QString &from);

private:
    bool openSocket(QString *reason);
    void closeSocket();
    void onReadable();
    void finish(int status, const QString &from);
    bool readErrorQueue();
    bool readReply();

    int FFd = -1;
    SocketKind FKind = SocketKind::Auto;
    SocketKind FUsed = SocketKind::Auto;
    int FTimeoutMs = 4000;
    bool FBusy = false;
    uint16_t FIdent = 0;
    uint16_t FSequence = 0;
    uint32_t FTarget = 0; // network order
    QString FRefusal;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::unique_ptr<QTimer> FTimer;
};
