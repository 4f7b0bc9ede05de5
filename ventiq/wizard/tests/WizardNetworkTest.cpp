// A new converter's IP address on real interfaces of network namespaces made
// by the test: the free-address search with real echo requests to hosts in a
// neighbouring namespace, and the assignment through a static ARP entry to
// the fake converter, which takes over the first address sent to its MAC
// address. Needs root; skipped with the reason otherwise.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "gemeinsamme_bibliotheken/network/IPArray.h"
#include "gemeinsamme_bibliotheken/network/IcmpPing.h"
#include "gemeinsamme_bibliotheken/network/PrivilegedObject.h"
#include "testsupport/netconverter/NetNamespace.h"
#include "ventiq/wizard/UpDetectWizardInterfaceIP.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/capability.h>

namespace {

QString binDir()
{
    const QByteArray dir = qgetenv("VENTIQ_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// Short echo time-outs keep the unanswered candidates quick; the kernel's
// address resolution gives up after three seconds anyway.
const TWizardPingFn kPing = DefaultWizardPing(1000);

// Namespace a holds the computer's adapters: vqa 192.168.0.244/24 and vqc
// 192.168.1.250/24, without the loopback (which is an adapter of its own).
// Namespace b holds the hosts that answer, on vqb and vqd.
class WizardNetwork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = NetNamespaceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(FPair.Setup(QStringLiteral("192.168.0.244/24"), QString(), QStringLiteral("02:c0:3d:11:22:33")));
        ASSERT_TRUE(FPair.a.Ip({"link", "add", "vqc", "type", "veth", "peer", "name", "vqd", "netns", FPair.b.Name()}));
        ASSERT_TRUE(FPair.a.Ip({"addr", "add", "192.168.1.250/24", "dev", "vqc"}));
        ASSERT_TRUE(FPair.a.Ip({"link", "set", "vqc", "up"}));
        ASSERT_TRUE(FPair.b.Ip({"link", "set", "vqd", "up"}));
        ASSERT_TRUE(FPair.a.Ip({"link", "set", "lo", "down"}));
    }

    // Hosts that answer echo requests, as addresses of namespace b.
    void hosts(const QString &link, const QString &net, const QList<int> &last)
    {
        for (int n : last)
            ASSERT_TRUE(FPair.b.Ip({"addr", "add", QStringLiteral("%1.%2/24").arg(net).arg(n), "dev", link}));
    }

    QString neigh(const QString &ip)
    {
        QString out;
        FPair.a.Ip({"neigh", "show", ip, "dev", "vqa"}, &out);
        return out.trimmed();
    }

    TVethPair FPair;
};

// Drops CAP_NET_ADMIN from the calling thread's effective set for the
// object's life (it stays permitted, so it comes back): the process then
// goes through the helper program as an operator's would.
class WithoutNetAdmin
{
public:
    WithoutNetAdmin() { FOk = set(CAP_CLEAR); }
    ~WithoutNetAdmin()
    {
        if (FOk)
            set(CAP_SET);
    }
    bool Ok() const { return FOk; }

private:
    static bool set(cap_flag_value_t value)
    {
        cap_t caps = cap_get_proc();
        const cap_value_t which[] = {CAP_NET_ADMIN};
        const bool ok = caps && cap_set_flag(caps, CAP_EFFECTIVE, 1, which, value) == 0 && cap_set_proc(caps) == 0;
        if (caps)
            cap_free(caps);
        return ok;
    }
    bool FOk = false;
};

} // namespace

TEST_F(WizardNetwork, FreeAddressSearchOverTwoAdapters)
{
    // Upward from .244: .245 and .246 answer; downward from .250: .249 answers.
    hosts(QStringLiteral("vqb"), QStringLiteral("192.168.0"), {245, 246});
    hosts(QStringLiteral("vqd"), QStringLiteral("192.168.1"), {249});
    TNetNamespaceScope in(FPair.a);
    ASSERT_TRUE(in.Ok());
    TIPAddressList list;
    QList<int> progress;
    DetectFreeIPAddresses(list, {}, kPing, [&](int p) { progress << p; });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->FIPAdrStr, QStringLiteral("192.168.0.244"));
    EXPECT_EQ(list[0]->FFreeIPStr, QStringLiteral("192.168.0.247"));
    EXPECT_EQ(list[0]->FName, QStringLiteral("vqa"));
    EXPECT_EQ(list[1]->FIPAdrStr, QStringLiteral("192.168.1.250"));
    EXPECT_EQ(list[1]->FFreeIPStr, QStringLiteral("192.168.1.248"));
    EXPECT_EQ(progress, (QList<int>{5, 10, 55}));
}

TEST_F(WizardNetwork, NothingIsOfferedWhenEveryCandidateAnswers)
{
    QList<int> up, down;
    for (int i = 1; i <= 10; ++i)
        up << 244 + i, down << 250 - i;
    hosts(QStringLiteral("vqb"), QStringLiteral("192.168.0"), up);
    hosts(QStringLiteral("vqd"), QStringLiteral("192.168.1"), down);
    TNetNamespaceScope in(FPair.a);
    ASSERT_TRUE(in.Ok());
    TIPAddressList list;
    QList<int> progress;
    DetectFreeIPAddresses(list, {}, kPing, [&](int p) { progress << p; });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]->FFreeIPStr.isEmpty()) << list[0]->FFreeIPStr.toStdString();
    EXPECT_TRUE(list[1]->FFreeIPStr.isEmpty()) << list[1]->FFreeIPStr.toStdString();
    // The first adapter's ten answers reach 50, the second's 100.
    ASSERT_TRUE(progress.contains(50));
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.count(100), 2) << "the last answer and the end of the search";
}

TEST_F(WizardNetwork, TheFakeConverterTakesTheAssignedAddress)
{
    QTemporaryDir folder;
    QProcess converter;
    converter.start(QStringLiteral("ip"), {"netns", "exec", FPair.b.Name(), QDir(binDir()).filePath("fakeconverter"), "vqb", "24", "2323",
                                           folder.filePath(QStringLiteral("received.bin"))});
    ASSERT_TRUE(converter.waitForStarted(10000));
    QString result;
    {
        TNetNamespaceScope in(FPair.a);
        ASSERT_TRUE(in.Ok());
        // The operator's check of the typed address asks it first: nobody
        // answers, which leaves a neighbour entry without link address.
        EXPECT_NE(kPing(QStringLiteral("192.168.0.50")), PingStatus::Success);
        result = AssignConverterIPAddress(GetAdaptersInfo(), QStringLiteral("02C03D112233"), QStringLiteral("192.168.0.50"), kPing,
                                          QStringLiteral("/nonexistent/halvrin"));
    }
    EXPECT_EQ(result, QString());
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.50")), QStringLiteral("192.168.0.50 lladdr 02:c0:3d:11:22:33 PERMANENT"));
    converter.waitForReadyRead(10000);
    EXPECT_EQ(QString::fromLocal8Bit(converter.readAllStandardOutput()), QStringLiteral("address 192.168.0.50\n"));
    converter.kill();
    converter.waitForFinished(10000);
}

TEST_F(WizardNetwork, AssignmentFailuresGiveTheirText)
{
    // Without the right in process, through a helper that cannot run: its
    // text, and no entry. The converter (which does not exist here) is not
    // asked.
    int pings = 0;
    const TWizardPingFn counted = [&](const QString &a) { return ++pings, kPing(a); };
    {
        TNetNamespaceScope in(FPair.a);
        ASSERT_TRUE(in.Ok());
        WithoutNetAdmin dropped;
        ASSERT_TRUE(dropped.Ok());
        ASSERT_FALSE(IsProcessElevated());
        const QString text = AssignConverterIPAddress(GetAdaptersInfo(), QStringLiteral("02C03D112233"), QStringLiteral("192.168.0.51"),
                                                      counted, QStringLiteral("/nonexistent/halvrin"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("/nonexistent/halvrin: "))) << text.toStdString();
        // The real helper writes it (it runs with root's rights here).
        EXPECT_EQ(AssignConverterIPAddress(GetAdaptersInfo(), QStringLiteral("02C03D112234"), QStringLiteral("192.168.0.52"), counted,
                                           QDir(binDir()).filePath(QStringLiteral("halvrin"))),
                  QStringLiteral("The IP-Address was not assigned correctly."))
            << "nobody takes the address over";
    }
    EXPECT_TRUE(IsProcessElevated());
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.51")), QString());
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.52")), QStringLiteral("192.168.0.52 lladdr 02:c0:3d:11:22:34 PERMANENT"));
    EXPECT_EQ(pings, 4);

    // A computer without adapters.
    TNetNamespace empty(QStringLiteral("e"));
    ASSERT_TRUE(empty.Ok());
    ASSERT_TRUE(empty.Ip({"link", "set", "lo", "down"}));
    TNetNamespaceScope in(empty);
    ASSERT_TRUE(in.Ok());
    EXPECT_TRUE(GetAdaptersInfo().isEmpty());
    EXPECT_EQ(AssignConverterIPAddress(GetAdaptersInfo(), QStringLiteral("02C03D112233"), QStringLiteral("192.168.0.50"), counted),
              QStringLiteral("Computer has no active TCP/IP interface"));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
