// ICMP echo and the local adapter rule on interfaces of network namespaces
// made by the test (never the host's own). Needs root.

#include "gemeinsamme_bibliotheken/network/IPArray.h"
#include "gemeinsamme_bibliotheken/network/IcmpPing.h"
#include "testsupport/netconverter/NetNamespace.h"
#include "testsupport/netconverter/ReachableFolder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTcpServer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

// googletest finds PrintTo by argument-dependent lookup, so the overload has to sit in the same
// namespace as QString, which these macros open when Qt is built inside one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

class Namespaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty reason means namespaces can be made. A skip or a fatal failure in SetUp also
        // keeps the test body from running, so the bodies may rely on a finished pair.
        const QString reason = NetNamespaceUnavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(FPair.Setup(QStringLiteral("192.168.0.10/24"), QStringLiteral("192.168.0.20/24")));
    }
    TVethPair FPair;
};

} // namespace

TEST(IPArray, ParsingAndTheAdapterRule)
{
    TIPArray ip{};
    EXPECT_TRUE(ParseIPArray(QStringLiteral("192.168.0.5"), ip));
    EXPECT_EQ(ip, (TIPArray{192, 168, 0, 5}));
    QString error;
    EXPECT_FALSE(ParseIPArray(QStringLiteral("10.x.3.4"), ip, &error));
    EXPECT_EQ(ip, (TIPArray{10, 0, 0, 0}));
    EXPECT_FALSE(error.isEmpty());
    // 300 does not fit into a byte, and 1.2.3 has three fields; the second matters because
    // inet_aton would accept such a short form.
    EXPECT_FALSE(ParseIPv4Strict(QStringLiteral("192.168.0.300")));
    EXPECT_FALSE(ParseIPv4Strict(QStringLiteral("1.2.3")));
    EXPECT_EQ(IPArrayToText({10, 0, 0, 1}), QStringLiteral("10.0.0.1"));

    const QList<TAdapterInfo> adapters = {
        {1, QStringLiteral("none"), {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {2, QStringLiteral("{GUID}eth0"), {192, 168, 0, 10}, {255, 255, 255, 0}, false},
        {3, QStringLiteral("eth1"), {192, 168, 0, 11}, {255, 255, 0, 0}, true},
        {4, QStringLiteral("odd"), {0, 0, 0, 7}, {255, 255, 255, 0}, false},
    };
    const struct
    {
        // match is the position in the adapters list, not the adapter's index field; -1 means that
        // no adapter fits.
        TIPArray address;
        int match;
    } cases[] = {
        {{192, 168, 0, 5}, 1}, {{192, 168, 7, 5}, 2}, {{10, 0, 0, 5}, -1}, {{0, 0, 0, 0}, -1}, {{0, 0, 0, 9}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindLocalAdapter(adapters, c.address), c.match) << IPArrayToText(c.address).toStdString();
    EXPECT_EQ(AdapterDisplayName(adapters.at(1)), QStringLiteral("192.168.0.10 - eth0"));
}

TEST(PingStatus, Texts)
{
    EXPECT_EQ(PingStatusText(11003), QStringLiteral("Failure: Destination host unreachable"));
    EXPECT_EQ(PingStatusText(11010), QStringLiteral("Failure: Request timed out"));
    EXPECT_EQ(PingStatusText(11255), QStringLiteral("Failure: Pending"));
    // A code without a text of its own must still show its number.
    EXPECT_EQ(PingStatusText(11100), QStringLiteral("Failure: ICMP error No. 11100"));
}

TEST_F(Namespaces, AdaptersOfTheNamespace)
{
    // An interface that is up without an address, one with a DHCP-like
    // address (with a lifetime), one that is down.
    ASSERT_TRUE(FPair.a.Ip({"link", "add", "vqe0", "type", "veth", "peer", "name", "vqe1"}));
    // No DHCP client runs here; the finite lifetime is what the dhcp expectation further down
    // rests on.
    ASSERT_TRUE(FPair.a.Ip({"addr", "add", "172.16.5.1/24", "dev", "vqe0", "valid_lft", "300", "preferred_lft", "300"}));
    ASSERT_TRUE(FPair.a.Ip({"link", "set", "vqe0", "up"}));
    ASSERT_TRUE(FPair.a.Ip({"link", "set", "vqe1", "up"}));
    ASSERT_TRUE(FPair.a.Ip({"link", "add", "vqdown", "type", "veth", "peer", "name", "vqdown1"}));
    ASSERT_TRUE(FPair.a.Ip({"addr", "add", "10.9.9.9/8", "dev", "vqdown"}));

    TNetNamespaceScope in(FPair.a);
    ASSERT_TRUE(in.Ok());
    const QList<TAdapterInfo> adapters = GetAdaptersInfo();
    QStringList names;
    for (const TAdapterInfo &a : adapters)
        names << a.description;
    EXPECT_FALSE(names.contains(QStringLiteral("vqdown")));
    // Strictly ascending indexes rule out both a wrong order and an interface listed twice.
    for (int i = 1; i < adapters.size(); ++i)
        EXPECT_LT(adapters.at(i - 1).index, adapters.at(i).index);

    const int veth = FindLocalAdapter(adapters, {192, 168, 0, 5});
    // at() must not be called with -1, so a missing adapter has to end the test here.
    ASSERT_GE(veth, 0);
    EXPECT_EQ(adapters.at(veth).description, QStringLiteral("vqa"));
    EXPECT_EQ(adapters.at(veth).index, FPair.a.IfIndex(QStringLiteral("vqa")));
    EXPECT_EQ(adapters.at(veth).ip, (TIPArray{192, 168, 0, 10}));
    EXPECT_EQ(adapters.at(veth).mask, (TIPArray{255, 255, 255, 0}));
    EXPECT_FALSE(adapters.at(veth).dhcp);
    EXPECT_EQ(FindLocalAdapter(adapters, {10, 0, 0, 5}), -1);
    EXPECT_EQ(FindLocalAdapter(adapters, {0, 0, 0, 0}), -1);

    const int dhcp = FindLocalAdapter(adapters, {172, 16, 5, 9});
    ASSERT_GE(dhcp, 0);
    EXPECT_TRUE(adapters.at(dhcp).dhcp);
    bool sawEmpty = false;
    for (const TAdapterInfo &a : adapters)
        sawEmpty = sawEmpty || (a.description == QStringLiteral("vqe1") && a.ip == TIPArray{0, 0, 0, 0});
    EXPECT_TRUE(sawEmpty);
}

TEST_F(Namespaces, PingThroughBothSocketKinds)
{
    ASSERT_TRUE(FPair.a.AllowPingSockets());
    TNetNamespaceScope in(FPair.a);
    ASSERT_TRUE(in.Ok());
    const struct
    {
        const char *address;
        int status;
    } cases[] = {
        {"192.168.0.20", PingStatus::Success},
        {"192.168.0.99", PingStatus::DestHostUnreachable}, // silent address inside the network
        {"10.1.2.3", PingStatus::DestNetUnreachable},      // no route
        {"not an address", PingStatus::GeneralFailure},
    };
    for (auto kind : {TIcmpPing::SocketKind::Datagram, TIcmpPing::SocketKind::Raw}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(kind == TIcmpPing::SocketKind::Raw ? "raw " : "datagram ") + c.address);
            // A new object for each case keeps the socket kind and result of one case from hiding
            // a fault in the next.
            TIcmpPing ping;
            ping.SetSocketKind(kind);
            QString from;
            // PingAndWait has to emit Finished before it returns, because from is compared
            // straight afterwards.
            QObject::connect(&ping, &TIcmpPing::Finished, [&](int, const QString &f) { from = f; });
            EXPECT_EQ(ping.PingAndWait(QString::fromLatin1(c.address)), c.status);
            if (c.status == PingStatus::Success) {
                EXPECT_EQ(ping.UsedSocketKind(), kind);
                EXPECT_EQ(from, QStringLiteral("192.168.0.20"));
            }
        }
    }
}

TEST_F(Namespaces, RefusedEchoSocketSaysWhyAndAutoFallsBackToRaw)
{
    // As the process's own namespace forbids echo sockets for the test's
    // groups (range "1 0"), a datagram socket is refused.
    TNetNamespaceScope in(FPair.a);
    ASSERT_TRUE(in.Ok());
    TIcmpPing ping;
    // Naming the kind rules out the fallback, so the refusal comes out as NoSocket.
    ping.SetSocketKind(TIcmpPing::SocketKind::Datagram);
    EXPECT_EQ(ping.PingAndWait(QStringLiteral("192.168.0.20")), PingStatus::NoSocket);
    EXPECT_TRUE(ping.RefusalReason().startsWith(QStringLiteral("ICMP datagram socket: "))) << ping.RefusalReason().toStdString();
    // Auto falls back to a raw socket, which root may open.
    ping.SetSocketKind(TIcmpPing::SocketKind::Auto);
    EXPECT_EQ(ping.PingAndWait(QStringLiteral("192.168.0.20")), PingStatus::Success);
    EXPECT_EQ(ping.UsedSocketKind(), TIcmpPing::SocketKind::Raw);
    // The same object was refused before; a ping that succeeds has to clear the old reason.
    EXPECT_TRUE(ping.RefusalReason().isEmpty());
}

TEST_F(Namespaces, TimeOutWhenNothingComesBack)
{
    // The peer drops echo requests: no reply, no error.
    ASSERT_EQ(FPair.b.Exec({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"}), 0);
    TNetNamespaceScope in(FPair.a);
    ASSERT_TRUE(in.Ok());
    TIcmpPing ping;
    // The peer still answers ARP, so no unreachable error cuts the wait short and the ping runs
    // into its timeout.
    ping.SetTimeout(800);
    EXPECT_EQ(ping.PingAndWait(QStringLiteral("192.168.0.20")), PingStatus::TimedOut);
}

// An operator's account: user nobody in a namespace whose
// net.ipv4.ping_group_range is "1 0" (as on many machines) and without
// CAP_NET_RAW. The echo request is not sent and says why; the TCP way sees
// the peer through a listening and a refusing port.
TEST_F(Namespaces, OperatorWithoutEchoRightsGetsTheReasonAndTheTcpWay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a part as user nobody";
    QString why;
    const std::unique_ptr<QTemporaryDir> folder = MakeReachableFolder(QStringLiteral("netping"), &why);
    if (!folder)
        GTEST_SKIP() << why.toStdString();
    // User 65534 may have no access to the build folder, so the child runs a copy. The folder
    // object must live until the last child has ended.
    const QString self = CopyProgramInto(QCoreApplication::applicationFilePath(), folder->path());
    ASSERT_FALSE(self.isEmpty());
    ASSERT_EQ(FPair.a.Exec({"sysctl", "-q", "-w", "net.ipv4.ping_group_range=1 0"}), 0);
    // Declared outside the scope below because a socket stays in the namespace it was created in,
    // even after the thread has left it.
    QTcpServer listening, refusing;
    {
        TNetNamespaceScope in(FPair.b);
        ASSERT_TRUE(in.Ok());
        ASSERT_TRUE(listening.listen(QHostAddress(QStringLiteral("192.168.0.20"))));
        ASSERT_TRUE(refusing.listen(QHostAddress(QStringLiteral("192.168.0.20"))));
    }
    // The port has to be read before close(), after which serverPort() returns 0.
    const quint16 refusedPort = refusing.serverPort();
    refusing.close();
    // Both ports must give "tcp 0": a refused connection proves just as well as an accepted one
    // that the peer is there.
    for (const quint16 port : {listening.serverPort(), refusedPort}) {
        SCOPED_TRACE(port);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The order matters: entering the namespace needs root, so ip comes first and setpriv
        // drops user, groups and capabilities afterwards. The last arguments lead main() into
        // probeAsOperator.
        child.start(QStringLiteral("ip"), {"netns", "exec", FPair.a.Name(), "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                           "--inh-caps=-all", "--", self, "--probe-as-operator", "192.168.0.20", QString::number(port)});
        // The kernel completes the listening server's connection by itself.
        ASSERT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The blank after the number keeps a longer number with the same first digits from
        // matching.
        EXPECT_TRUE(out.contains(QStringLiteral("echo %1 ").arg(PingStatus::NoSocket))) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("ICMP datagram socket: ")) && out.contains(QLatin1String("raw socket: "))) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("tcp 0"))) << out.toStdString();
    }
}

// The child of the test above: one echo request and one TCP attempt.
int probeAsOperator(const char *address, const char *port)
{
    // No socket kind is set, so datagram and raw are both tried and the reason names both, as the
    // parent test expects.
    TIcmpPing ping;
    ping.SetTimeout(2000);
    const int echo = ping.PingAndWait(QString::fromLatin1(address));
    std::printf("echo %d %s\n", echo, ping.RefusalReason().toLocal8Bit().constData());
    const int tcp = TcpReachAndWait(QString::fromLatin1(address), quint16(std::atoi(port)), 5000);
    std::printf("tcp %d\n", tcp);
    // The exit code only says that the probe ran to its end; the parent judges the outcome by the
    // printed lines, so their wording must match its checks.
    return 0;
}

int main(int argc, char **argv)
{
    // Decided before googletest starts, so the child never runs the suite itself. The four
    // arguments are program, switch, address and port.
    if (argc == 4 && std::strcmp(argv[1], "--probe-as-operator") == 0) {
        QCoreApplication app(argc, argv);
        return probeAsOperator(argv[2], argv[3]);
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
