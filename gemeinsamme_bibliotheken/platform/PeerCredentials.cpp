/*
 * Asks the Linux kernel over a netlink socket which uid owns one exact TCP socket. Both
 * TcpPeerOwner overloads end in TcpSocketOwner: the descriptor is turned into its two addresses,
 * which are handed on swapped, so that the look-up finds the far end and not our own socket.
 * TcpSocketOwner sends a single request and reads until a matching answer, an error or a timeout
 * ends the loop. Failures come back as an Owner with known false and a text in error, so a caller
 * must test known before it uses uid. Calls share nothing but an atomic sequence counter.
 */
#include "gemeinsamme_bibliotheken/platform/PeerCredentials.h"

#include <QAbstractSocket>
#include <QNetworkInterface>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace PeerCredentials {

namespace {

// The kernel answers an exact look-up while the request is being sent; the
// wait only guards against a kernel that never does.
constexpr int kAnswerTimeoutMs = 2000;
// State of a connection request that has not been accepted yet (no owner).
constexpr uint8_t kTcpNewSynRecv = 12;

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// uid keeps its default 0 here, which is also root's number; only known == false tells the two
// apart.
Owner unknown(const QString &why)
{
    Owner o;
    o.error = why;
    return o;
}

// IPv4-mapped IPv6 as IPv4, so that both ends are asked in one family.
QHostAddress plain(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    if (ok)
        return QHostAddress(v4);
    // The scope is dropped from the address; TcpSocketOwner reads it from its unchanged argument
    // and sends it as an interface index instead.
    QHostAddress copy(a);
    copy.setScopeId(QString());
    return copy;
}

// Fills the kernel's four-word address field in network byte order. IPv4 takes word 0 and leaves
// the other three zero; IPv6 takes all 16 bytes.
void putAddress(const QHostAddress &a, __be32 out[4])
{
    std::memset(out, 0, 4 * sizeof(__be32));
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        out[0] = htonl(a.toIPv4Address());
    } else {
        const Q_IPV6ADDR v6 = a.toIPv6Address();
        std::memcpy(out, v6.c, 16);
    }
}

// Reverse of putAddress. IPv6 results go through plain as well, so that a mapped address in the
// answer compares equal to the IPv4 form used for the request.
QHostAddress takeAddress(uint8_t family, const __be32 in[4])
{
    if (family == AF_INET)
        return QHostAddress(ntohl(in[0]));
    Q_IPV6ADDR v6;
    std::memcpy(v6.c, in, 16);
    return plain(QHostAddress(v6));
}

// Closes the netlink socket on every way out.
struct Fd
{
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Owner TcpSocketOwner(const QHostAddress &address, quint16 port, const QHostAddress &peerAddress, quint16 peerPort)
{
    const QHostAddress own = plain(address);
    const QHostAddress peer = plain(peerAddress);
    // A socket has one address family, so two ends that still differ after plain cannot belong to
    // one connection.
    if (own.isNull() || peer.isNull() || own.protocol() != peer.protocol())
        return unknown(QStringLiteral("keine TCP-Verbindung (Adressen %1 und %2)").arg(address.toString(), peerAddress.toString()));
    const bool v4 = own.protocol() == QAbstractSocket::IPv4Protocol;

    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 body;
    } request{};
    // Atomic, so that calls from several threads draw different numbers; the reading loop uses the
    // number to pick out its own answer.
    static std::atomic<uint32_t> sequence{1};
    const uint32_t seq = sequence++;
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST; // one socket, no dump
    request.header.nlmsg_seq = seq;
    request.body.sdiag_family = v4 ? AF_INET : AF_INET6;
    request.body.sdiag_protocol = IPPROTO_TCP;
    // All state bits are set, so the kernel does not filter by state; unsuitable states are sorted
    // out when the answer is read.
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = htons(port);
    request.body.id.idiag_dport = htons(peerPort);
    putAddress(own, request.body.id.idiag_src);
    putAddress(peer, request.body.id.idiag_dst);
    // A socket that connected to a link-local address is bound to its link.
    const QString scope = address.scopeId();
    // A scope may be a number or an interface name: "2" is used as index 2, "eth0" is looked up by
    // name, and an empty scope gives 0, which names no interface.
    bool numeric = false;
    const uint index = scope.toUInt(&numeric);
    request.body.id.idiag_if = numeric ? index : scope.isEmpty() ? 0u : uint32_t(QNetworkInterface::interfaceIndexFromName(scope));
    // The cookie of the wanted socket is unknown here; this value in both halves makes the kernel
    // skip the cookie comparison.
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    const Fd nl{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (nl.fd < 0)
        return unknown(QStringLiteral("Socket-Diagnose nicht verfügbar: ") + errnoText(errno));
    // nl_pid stays 0, which is the kernel's own netlink address.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(nl.fd, &request, sizeof request, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return unknown(QStringLiteral("Socket-Diagnose nicht erreichbar: ") + errnoText(errno));

    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        pollfd p{nl.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kAnswerTimeoutMs);
        // A signal only interrupts the wait; polling starts again with the full timeout.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return unknown(ready == 0 ? QStringLiteral("Socket-Diagnose antwortet nicht")
                                      : QStringLiteral("Socket-Diagnose nicht lesbar: ") + errnoText(errno));
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            ::recvfrom(nl.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return unknown(QStringLiteral("Socket-Diagnose nicht lesbar: ") + errnoText(errno));
        }
        if (from.nl_pid != 0) // only the kernel answers
            continue;
        int left = int(n);
        // NLMSG_OK spelt out: the macro compares the unsigned message length
        // with the signed remainder.
        const auto fits = [](const nlmsghdr *h, int left) {
            // left is tested as a signed number first, because NLMSG_NEXT subtracts the aligned
            // length and can take it below zero: a last message of 17 bytes counts as 20 and
            // leaves -3. Converted to unsigned, that would look like a huge remainder.
            return left >= int(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) && h->nlmsg_len <= unsigned(left);
        };
        for (const nlmsghdr *h = reinterpret_cast<const nlmsghdr *>(buffer); fits(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != seq)
                continue;
            if (h->nlmsg_type == NLMSG_ERROR) {
                // The length is checked before the cast, so that error is not read from beyond the
                // message.
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                    return unknown(QStringLiteral("Socket-Diagnose: verkürzte Fehlerantwort"));
                // The kernel sends the error number negated: -2 becomes 2, which is ENOENT on
                // Linux and means that no such socket was found.
                const int err = -static_cast<const nlmsgerr *>(NLMSG_DATA(h))->error;
                if (err == ENOENT)
                    return unknown(QStringLiteral("kein Socket %1:%2 mit Gegenstelle %3:%4 auf diesem Rechner")
                                       .arg(own.toString())
                                       .arg(port)
                                       .arg(peer.toString())
                                       .arg(peerPort));
                return unknown(QStringLiteral("Socket-Diagnose meldet: ") + errnoText(err));
            }
            if (h->nlmsg_type == NLMSG_DONE)
                return unknown(QStringLiteral("Socket-Diagnose: leere Antwort"));
            // Answers of another type, or too short to hold an inet_diag_msg, are passed over; the
            // outer loop then waits for the next datagram.
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto *m = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
            // Only the connected socket itself counts: a listening socket
            // found by its port alone, or the kernel's leftovers of a closed
            // connection or an unaccepted request, are reported as root.
            const bool same = ntohs(m->id.idiag_sport) == port && ntohs(m->id.idiag_dport) == peerPort &&
                              takeAddress(m->idiag_family, m->id.idiag_src) == own &&
                              takeAddress(m->idiag_family, m->id.idiag_dst) == peer;
            if (!same || m->idiag_state == TCP_LISTEN || m->idiag_state == TCP_TIME_WAIT ||
                m->idiag_state == TCP_SYN_RECV || m->idiag_state == kTcpNewSynRecv || m->idiag_state == TCP_CLOSE)
                return unknown(QStringLiteral("Socket %1:%2 ist nicht verbunden (Zustand %3)")
                                   .arg(own.toString())
                                   .arg(port)
                                   .arg(m->idiag_state));
            Owner o;
            // The one place where known becomes true, reached only after ports, addresses and
            // state have been checked.
            o.known = true;
            o.uid = m->idiag_uid;
            return o;
        }
    }
}

Owner TcpPeerOwner(qintptr socketDescriptor)
{
    // Qt gives -1 as the descriptor of a socket that has none, so an unconnected QAbstractSocket
    // ends here.
    if (socketDescriptor < 0)
        return unknown(QStringLiteral("kein Socket"));
    const int fd = int(socketDescriptor);
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0)
        return unknown(QStringLiteral("kein Socket: ") + errnoText(errno));
    if (type != SOCK_STREAM)
        return unknown(QStringLiteral("kein TCP-Socket"));
    sockaddr_storage own{}, peer{};
    socklen_t ownLength = sizeof own, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&own), &ownLength) != 0)
        return unknown(QStringLiteral("eigene Adresse nicht lesbar: ") + errnoText(errno));
    // Fails for a socket that is not connected, a listening one for example, as it has no other
    // end.
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0)
        return unknown(QStringLiteral("keine Gegenstelle: ") + errnoText(errno));
    // SOCK_STREAM also fits local sockets, so the family must be checked before portOf casts the
    // storage to an internet address.
    if (own.ss_family != AF_INET && own.ss_family != AF_INET6)
        return unknown(QStringLiteral("kein TCP-Socket"));
    const auto portOf = [](const sockaddr_storage &a) {
        return a.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port)
                                      : ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
    };
    // The peer's socket has the peer's address as its own and ours as its other end.
    return TcpSocketOwner(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)), portOf(peer),
                          QHostAddress(reinterpret_cast<const sockaddr *>(&own)), portOf(own));
}

Owner TcpPeerOwner(const QAbstractSocket &socket)
{
    if (socket.socketType() != QAbstractSocket::TcpSocket)
        return unknown(QStringLiteral("kein TCP-Socket"));
    return TcpPeerOwner(socket.socketDescriptor());
}

} // namespace PeerCredentials
