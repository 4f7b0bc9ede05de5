// The owner of the other end of a TCP connection, read from the kernel's
// socket diagnostics, on real loopback connections.

#include "gemeinsamme_bibliotheken/platform/PeerCredentials.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using PeerCredentials::Owner;
using PeerCredentials::TcpPeerOwner;
using PeerCredentials::TcpSocketOwner;

namespace {

// A descriptor closed with its owner.
struct Socket
{
    int fd = -1;
    Socket() = default;
    explicit Socket(int f) : fd(f) {}
    Socket(Socket &&o) noexcept : fd(o.fd) { o.fd = -1; }
    Socket &operator=(Socket &&o) noexcept
    {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A socket address from a text address and a port.
sockaddr_storage socketAddress(const char *text, uint16_t port, socklen_t *length)
{
    sockaddr_storage a{};
    auto *v4 = reinterpret_cast<sockaddr_in *>(&a);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&a);
    if (::inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *length = sizeof *v4;
    } else {
        EXPECT_EQ(::inet_pton(AF_INET6, text, &v6->sin6_addr), 1) << text;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *length = sizeof *v6;
    }
    return a;
}

// A listening TCP socket on the address with a port of the system's choice;
// invalid when the address cannot be used here.
Socket listenOn(const char *address, uint16_t *port)
{
    socklen_t length = 0;
    sockaddr_storage a = socketAddress(address, 0, &length);
    Socket s(::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<sockaddr *>(&a), length) != 0 || ::listen(s.fd, 4) != 0)
        return Socket();
    ::getsockname(s.fd, reinterpret_cast<sockaddr *>(&a), &length);
    *port = ntohs(a.ss_family == AF_INET ? reinterpret_cast<sockaddr_in &>(a).sin_port
                                         : reinterpret_cast<sockaddr_in6 &>(a).sin6_port);
    return s;
}

Socket connectTo(const char *address, uint16_t port)
{
    socklen_t length = 0;
    const sockaddr_storage a = socketAddress(address, port, &length);
    Socket s(::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_GE(s.fd, 0);
    EXPECT_EQ(::connect(s.fd, reinterpret_cast<const sockaddr *>(&a), length), 0) << address << " " << port;
    return s;
}

// The next connection of the listener, waiting at most the given time.
Socket acceptOne(const Socket &listener, int timeoutMs = 20000)
{
    pollfd p{listener.fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1)
        return Socket();
    return Socket(::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
}

std::string describe(const Owner &o)
{
    return o.known ? "uid " + std::to_string(o.uid) : "unknown: " + o.error.toStdString();
}

struct Loopback
{
    const char *listen;
    const char *connect;
};

class PeerOwnerOnLoopback : public ::testing::TestWithParam<Loopback>
{
};

} // namespace

// Both ends of a loopback connection belong to this process's user, whichever
// end asks, in IPv4, IPv6 and IPv4 to a server on both families.
TEST_P(PeerOwnerOnLoopback, BothEndsAreOurs)
{
    uint16_t port = 0;
    const Socket listener = listenOn(GetParam().listen, &port);
    if (listener.fd < 0)
        GTEST_SKIP() << "cannot listen on " << GetParam().listen << " here";
    const Socket client = connectTo(GetParam().connect, port);
    const Socket served = acceptOne(listener);
    ASSERT_GE(served.fd, 0);

    for (const int fd : {served.fd, client.fd}) {
        const Owner o = TcpPeerOwner(fd);
        EXPECT_TRUE(o.known) << describe(o);
        EXPECT_EQ(o.uid, uint32_t(::geteuid()));
    }
}

INSTANTIATE_TEST_SUITE_P(Families, PeerOwnerOnLoopback,
                         ::testing::Values(Loopback{"127.0.0.1", "127.0.0.1"}, Loopback{"::1", "::1"},
                                           Loopback{"::", "127.0.0.1"}),
                         [](const auto &info) { return std::string(std::array{"IPv4", "IPv6", "IPv4ToDualStack"}[info.index]); });

// A client that another user's process connected is reported as that user.
TEST(PeerOwner, ClientOfAnotherUser)
{
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    if (::geteuid() != 0 || !QFileInfo(setpriv).isExecutable() || !QFileInfo(QStringLiteral("/bin/bash")).isExecutable())
        GTEST_SKIP() << "needs root and setpriv to run a client as user 65534";
    uint16_t port = 0;
    const Socket listener = listenOn("127.0.0.1", &port);
    ASSERT_GE(listener.fd, 0);

    // The client keeps its connection until the server closes it.
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                           QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                           QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1 && read -r -t 30 -u 3").arg(port)});
    ASSERT_TRUE(client.waitForStarted(10000));
    {
        const Socket served = acceptOne(listener);
        ASSERT_GE(served.fd, 0) << "the client run as user 65534 did not connect";
        const Owner o = TcpPeerOwner(served.fd);
        EXPECT_TRUE(o.known) << describe(o);
        EXPECT_EQ(o.uid, 65534u);
    }
    EXPECT_TRUE(client.waitForFinished(20000));
}

// Whatever cannot be decided is not known, with the reason.
TEST(PeerOwner, NotKnownWithoutAConnectedLocalPeer)
{
    uint16_t port = 0;
    const Socket listener = listenOn("127.0.0.1", &port);
    ASSERT_GE(listener.fd, 0);
    const Socket udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const Socket unconnected(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));

    // A client that resets its connection before the server asks.
    Socket reset = connectTo("127.0.0.1", port);
    const Socket resetServed = acceptOne(listener);
    ASSERT_GE(resetServed.fd, 0);
    const linger abortive{1, 0};
    ASSERT_EQ(::setsockopt(reset.fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive), 0);
    reset = Socket();

    const QHostAddress local(QHostAddress::LocalHost);
    const struct
    {
        const char *what;
        Owner owner;
    } cases[] = {
        {"no descriptor", TcpPeerOwner(-1)},
        {"UDP socket", TcpPeerOwner(udp.fd)},
        {"unconnected socket", TcpPeerOwner(unconnected.fd)},
        {"listening socket", TcpPeerOwner(listener.fd)},
        {"connection reset by the client", TcpPeerOwner(resetServed.fd)},
        // The kernel finds a listener by its port alone; that is no peer.
        {"listener's port with a peer that does not exist",
         TcpSocketOwner(local, port, local, 9)},
        {"peer on another computer",
         TcpSocketOwner(QHostAddress(QStringLiteral("192.0.2.1")), 4000, local, port)},
        {"addresses of two families", TcpSocketOwner(local, port, QHostAddress(QHostAddress::LocalHostIPv6), 4000)},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(c.owner.known) << c.what << ": " << describe(c.owner);
        EXPECT_FALSE(c.owner.error.isEmpty()) << c.what;
    }
}
