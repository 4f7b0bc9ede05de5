/*
 * Sends ICMP echo requests and turns replies, ICMP errors, system errors and timeouts into one set
 * of status numbers. Ping opens a fresh socket, sends one packet and starts the timer; the socket
 * notifier then leads to onReadable, which reads the error queue first and looks for the matching
 * reply after it. FIdent, FSequence and FTarget describe the current request and decide which
 * packet belongs to it. Timeout, failed send, answer and Cancel all end in finish, which closes
 * the socket and emits Finished. TcpReachAndWait works without this class and judges a computer by
 * a TCP connection attempt.
 */
#include "gemeinsamme_bibliotheken/network/IcmpPing.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kDataSize = 56;
constexpr int kTtl = 64;
const QString kSource = QStringLiteral("IcmpPing");

// One's complement sum over big-endian 16-bit words, inverted. Carries above bit 15 are added back
// until none is left: the words FFFF and 0002 sum to 10001, fold to 0002 and give FFFD.
uint16_t checksum(const uint8_t *data, size_t len)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word whose low half is 0.
    if (len & 1)
        sum += uint32_t(data[len - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

// Status of an ICMP error message.
int statusOfIcmp(uint8_t type, uint8_t code)
{
    switch (type) {
    case ICMP_DEST_UNREACH:
        switch (code) {
        case ICMP_NET_UNREACH: return PingStatus::DestNetUnreachable;
        case ICMP_HOST_UNREACH: return PingStatus::DestHostUnreachable;
        case ICMP_PROT_UNREACH: return PingStatus::DestProtUnreachable;
        case ICMP_PORT_UNREACH: return PingStatus::DestPortUnreachable;
        // Codes without a status of their own, such as 13 (filtered), count as an unreachable
        // host.
        default: return PingStatus::DestHostUnreachable;
        }
    case ICMP_TIME_EXCEEDED:
        return code == 0 ? PingStatus::TtlExpiredTransit : PingStatus::TtlExpiredReassembly;
    case ICMP_PARAMETERPROB:
        return PingStatus::ParameterProblem;
    case ICMP_SOURCE_QUENCH:
        return PingStatus::SourceQuench;
    default:
        return PingStatus::GeneralFailure;
    }
}

int statusOfErrno(int err)
{
    switch (err) {
    case ENETUNREACH: return PingStatus::DestNetUnreachable;
    case EHOSTUNREACH: return PingStatus::DestHostUnreachable;
    case ENOBUFS:
    case ENOMEM: return PingStatus::NoResources;
    default: return PingStatus::GeneralFailure;
    }
}

// QHostAddress takes the number in host order, while socket addresses and FTarget are in network
// order, hence the conversion.
QString addressText(uint32_t networkOrder)
{
    return QHostAddress(ntohl(networkOrder)).toString();
}

} // namespace

// Also covers numbers that PingStatus does not name, such as the 11255 that Cancel reports.
QString PingStatusText(int status)
{
    switch (status) {
    case 11001: return QStringLiteral("Failure: Buffer too small");
    case 11002: return QStringLiteral("Failure: Destination network unreachable");
    case 11003: return QStringLiteral("Failure: Destination host unreachable");
    case 11004: return QStringLiteral("Failure: Destination protocol unreachable");
    case 11005: return QStringLiteral("Failure: Destination port unreachable");
    case 11006: return QStringLiteral("Failure: No resources");
    case 11007: return QStringLiteral("Failure: Bad option");
    case 11008: return QStringLiteral("Failure: Hardware error");
    case 11009: return QStringLiteral("Failure: Packet too big");
    case 11010: return QStringLiteral("Failure: Request timed out");
    case 11011: return QStringLiteral("Failure: Bad request");
    case 11012: return QStringLiteral("Failure: Bad route");
    case 11013: return QStringLiteral("Failure: TTL expired in transit");
    case 11014: return QStringLiteral("Failure: TTL expired in reassembly");
    case 11015: return QStringLiteral("Failure: Parameter problem");
    case 11016: return QStringLiteral("Failure: Source quench");
    case 11017: return QStringLiteral("Failure: Option too big");
    case 11018: return QStringLiteral("Failure: Bad Destination");
    case 11019: return QStringLiteral("Failure: Address deleted");
    case 11020: return QStringLiteral("Failure: Spec MTU change");
    case 11021: return QStringLiteral("Failure: MTU change");
    case 11050: return QStringLiteral("Failure: General failure");
    case 11051: return QStringLiteral("Failure: No ICMP socket, the request was not sent");
    case 11255: return QStringLiteral("Failure: Pending");
    default: return QStringLiteral("Failure: ICMP error No. %1").arg(status);
    }
}

int TcpReachAndWait(const QString &address, quint16 port, int timeoutMs)
{
    QHostAddress target;
    if (!target.setAddress(address) || target.protocol() != QAbstractSocket::IPv4Protocol || port == 0)
        return PingStatus::GeneralFailure;
    QTcpSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The timer only quits the loop, so the result has to start as TimedOut.
    int result = PingStatus::TimedOut;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        result = PingStatus::Success;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        switch (e) {
        case QAbstractSocket::ConnectionRefusedError: result = PingStatus::Success; break;
        case QAbstractSocket::NetworkError: result = PingStatus::DestHostUnreachable; break;
        case QAbstractSocket::SocketTimeoutError: result = PingStatus::TimedOut; break;
        default: result = PingStatus::GeneralFailure; break;
        }
        Log()->Send(TLogging::LevelInfo, kSource,
                    QStringLiteral("TCP-Versuch %1:%2: %3").arg(address).arg(port).arg(socket.errorString()));
        loop.quit();
    });
    timer.start(timeoutMs);
    socket.connectToHost(target, port);
    // connectToHost can fail before it returns, and a quit sent to a loop that is not running yet
    // has no effect. The socket is then unconnected with a result other than TimedOut, so the wait
    // is skipped.
    if (socket.state() != QAbstractSocket::UnconnectedState || result == PingStatus::TimedOut)
        loop.exec();
    socket.abort();
    return result;
}

TIcmpPing::TIcmpPing(QObject *parent)
    : QObject(parent)
    , FTimer(std::make_unique<QTimer>())
{
    FTimer->setSingleShot(true);
    connect(FTimer.get(), &QTimer::timeout, this, [this] { finish(PingStatus::TimedOut, QString()); });
}

// A request still in flight ends here without Finished, because finish is not called.
TIcmpPing::~TIcmpPing()
{
    closeSocket();
}

// The notifier goes before the descriptor is closed, so that it never watches a closed or reused
// number. With FFd at -1 nothing is closed, so repeated calls do no harm.
void TIcmpPing::closeSocket()
{
    FNotifier.reset();
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

// Auto tries the datagram socket first and the raw one after it; a fixed kind tries only its own.
// When the raw attempt succeeds after a failed datagram attempt, *reason still holds the first
// error, so it means something only when the result is false.
bool TIcmpPing::openSocket(QString *reason)
{
    closeSocket();
    if (FKind != SocketKind::Raw) {
        FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (FFd >= 0) {
            FUsed = SocketKind::Datagram;
        } else {
            *reason = QStringLiteral("ICMP datagram socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    if (FFd < 0 && FKind != SocketKind::Datagram) {
        FFd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (FFd >= 0) {
            FUsed = SocketKind::Raw;
        } else {
            if (!reason->isEmpty())
                *reason += QStringLiteral("; ");
            *reason += QStringLiteral("raw socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    if (FFd < 0)
        return false;
    const int ttl = kTtl;
    // IP_RECVERR makes the kernel queue network errors for this socket; readErrorQueue depends on
    // it.
    const int on = 1;
    ::setsockopt(FFd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    ::setsockopt(FFd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TIcmpPing::onReadable);
    return true;
}

void TIcmpPing::Ping(const QString &address)
{
    FTimer->stop();
    FBusy = true;
    FRefusal.clear();
    QHostAddress target;
    if (!target.setAddress(address) || target.protocol() != QAbstractSocket::IPv4Protocol) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Keine IPv4-Adresse: %1").arg(address));
        // Failures inside Ping are delivered through a zero timer, so Finished comes from the
        // event loop after Ping has returned. PingAndWait needs this, as its loop is not running
        // before then.
        QTimer::singleShot(0, this, [this] { finish(PingStatus::GeneralFailure, QString()); });
        return;
    }
    QString reason;
    if (!openSocket(&reason)) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Kein ICMP-Socket: %1").arg(reason));
        FRefusal = reason;
        QTimer::singleShot(0, this, [this] { finish(PingStatus::NoSocket, QString()); });
        return;
    }
    // Kept in network order, so it can be compared with received address fields without
    // conversion.
    FTarget = htonl(target.toIPv4Address());
    // A raw socket also sees replies to other programs on this host; a new random identifier for
    // each request helps to tell them apart. The 16-bit sequence number wraps from 65535 to 0.
    FIdent = uint16_t(QRandomGenerator::global()->generate());
    ++FSequence;

    uint8_t packet[8 + kDataSize];
    // The checksum field, bytes 2 and 3, has to be 0 while the sum is computed. Byte 1 stays 0 as
    // well, the code of an echo request.
    std::memset(packet, 0, sizeof packet);
    packet[0] = ICMP_ECHO;
    packet[4] = uint8_t(FIdent >> 8);
    packet[5] = uint8_t(FIdent);
    packet[6] = uint8_t(FSequence >> 8);
    packet[7] = uint8_t(FSequence);
    // The data repeats the letters a to w: i = 22 gives w and i = 23 gives a again.
    for (int i = 0; i < kDataSize; ++i)
        packet[8 + i] = uint8_t('a' + i % 23);
    const uint16_t sum = checksum(packet, sizeof packet); // the kernel fills it in for datagram sockets
    packet[2] = uint8_t(sum >> 8);
    packet[3] = uint8_t(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = FTarget;
    if (::sendto(FFd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) < 0) {
        const int err = errno;
        const int status = statusOfErrno(err);
        // Only errors without a status of their own are logged, since the others already tell the
        // caller the cause.
        if (status == PingStatus::GeneralFailure)
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Senden an %1: %2").arg(address, QString::fromLocal8Bit(std::strerror(err))));
        QTimer::singleShot(0, this, [this, status] { finish(status, QString()); });
        return;
    }
    FTimer->start(FTimeoutMs);
}

// Ping returns with FBusy set even when sending failed, so the loop is running when Finished
// arrives. Other events of the thread are handled meanwhile; a Cancel among them ends the wait
// with 11255.
int TIcmpPing::PingAndWait(const QString &address)
{
    QEventLoop loop;
    int result = PingStatus::GeneralFailure;
    const auto c = connect(this, &TIcmpPing::Finished, &loop, [&](int status) {
        result = status;
        loop.quit();
    });
    Ping(address);
    if (FBusy)
        loop.exec();
    disconnect(c);
    return result;
}

void TIcmpPing::Cancel()
{
    finish(11255, QString());
}

// FBusy lets the first outcome through and drops later ones, such as a timeout after a reply.
// State and socket are cleared before the signal, so a slot may call Ping again at once; callers
// here must therefore return without touching the socket afterwards.
void TIcmpPing::finish(int status, const QString &from)
{
    if (!FBusy)
        return;
    FBusy = false;
    FTimer->stop();
    closeSocket();
    Q_EMIT Finished(status, from);
}

void TIcmpPing::onReadable()
{
    if (!FBusy) {
        closeSocket();
        return;
    }
    // True means that finish has run and the socket is closed, so no reply may be read from it.
    if (readErrorQueue())
        return;
    readReply();
}

// Takes queued errors until one carries an IP_RECVERR record, which ends the request. A failing
// recvmsg, normally because the queue is empty, gives false and leaves the request running.
bool TIcmpPing::readErrorQueue()
{
    for (;;) {
        uint8_t data[512];
        uint8_t control[512];
        sockaddr_in from{};
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        if (::recvmsg(FFd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            return false;
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            const auto *ee = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(c));
            // The offender is the node that reported the error, often a router and not the target.
            // Without an IPv4 address there, who stays empty.
            const sockaddr *offender = SO_EE_OFFENDER(ee);
            QString who;
            if (offender->sa_family == AF_INET)
                who = addressText(reinterpret_cast<const sockaddr_in *>(offender)->sin_addr.s_addr);
            // Errors from an ICMP message are judged by type and code; those from other origins,
            // such as the local system, carry only an errno value.
            if (ee->ee_origin == SO_EE_ORIGIN_ICMP) {
                finish(statusOfIcmp(ee->ee_type, ee->ee_code), who);
            } else {
                finish(statusOfErrno(int(ee->ee_errno)), who);
            }
            return true;
        }
    }
}

// Reads packets until one belongs to the current request or none is left. Packets that are too
// short or foreign are skipped, and the timer goes on running.
bool TIcmpPing::readReply()
{
    for (;;) {
        uint8_t buf[1500];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(FFd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0)
            return false;
        const uint8_t *icmp = buf;
        size_t len = size_t(n);
        if (FUsed == SocketKind::Raw) {
            // A raw socket sees every ICMP message of the host, IP header first.
            if (len < 20)
                continue;
            // The header length is counted in 4-byte words: a first byte of 0x45 gives 5 * 4 = 20.
            // An 84-byte packet then leaves 64 bytes of ICMP, the 8 + 56 that Ping sent.
            const size_t ihl = size_t(buf[0] & 0x0F) * 4;
            if (len < ihl + 8)
                continue;
            icmp += ihl;
            len -= ihl;
        }
        if (len < 8)
            continue;
        const uint8_t type = icmp[0];
        const uint16_t seq = uint16_t(icmp[6] << 8 | icmp[7]);
        if (type == ICMP_ECHOREPLY) {
            // The kernel rewrites the identifier of datagram sockets and
            // delivers only their own replies.
            const uint16_t id = uint16_t(icmp[4] << 8 | icmp[5]);
            // On a datagram socket the sequence number is enough. On a raw socket the identifier
            // and the sender must match too, or another program's ping could end this request.
            if (seq != FSequence || (FUsed == SocketKind::Raw && (id != FIdent || from.sin_addr.s_addr != FTarget)))
                continue;
            finish(PingStatus::Success, addressText(from.sin_addr.s_addr));
            return true;
        }
        if (FUsed == SocketKind::Raw
            && (type == ICMP_DEST_UNREACH || type == ICMP_TIME_EXCEEDED || type == ICMP_PARAMETERPROB
                || type == ICMP_SOURCE_QUENCH)) {
            // The message quotes the IP header and the first 8 bytes of our request.
            if (len < 8 + 20 + 8)
                continue;
            // The quoted header may carry options, so its length is read from it and the size is
            // checked a second time before the quoted request is touched.
            const uint8_t *inner = icmp + 8;
            const size_t innerIhl = size_t(inner[0] & 0x0F) * 4;
            if (len < 8 + innerIhl + 8)
                continue;
            // Copied bytewise because the quoted header need not be aligned; offset 16 is the
            // destination address, in network order like FTarget.
            uint32_t innerDst;
            std::memcpy(&innerDst, inner + 16, 4);
            const uint8_t *req = inner + innerIhl;
            const uint16_t id = uint16_t(req[4] << 8 | req[5]);
            const uint16_t rseq = uint16_t(req[6] << 8 | req[7]);
            if (req[0] != ICMP_ECHO || id != FIdent || rseq != FSequence || innerDst != FTarget)
                continue;
            // The address reported is that of the node which sent the error, not the target.
            finish(statusOfIcmp(type, icmp[1]), addressText(from.sin_addr.s_addr));
            return true;
        }
    }
}
