// The virtual fan port query on a private D-Bus session bus: simulator stubs
// answer the broadcast with their ports, as a simulator maker would.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "ventiq/wizard/UpDetectWizardInterfaceVFanDetect.h"

#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A simulator instance: answers every query with its ports.
class StubSimulator : public QObject
{
    Q_OBJECT
public:
    StubSimulator(const QDBusConnection &bus, QList<uint> ports)
        : FBus(bus)
        , FPorts(std::move(ports))
    {
        // The empty service name matches any sender, so the stub hears the query whichever unique
        // name the finder has.
        FBus.connect(QString(), QLatin1String(TVFanDetect::kQueryPath), QLatin1String(TVFanDetect::kInterface), QStringLiteral("wm_VFanPortQuery"),
                     this, SLOT(OnQuery(QString)));
    }
    void Answer(const QString &to, uint port)
    {
        // A method call goes to the one connection named in the query, where a signal would reach
        // every listener. The test calls this directly too, to send an answer after the search has
        // ended.
        QDBusMessage m = QDBusMessage::createMethodCall(to, QLatin1String(TVFanDetect::kFinderPath), QLatin1String(TVFanDetect::kInterface),
                                                        QStringLiteral("Port"));
        m << port;
        FBus.send(m);
    }
    // Empty until a query arrives, then the address that asked. It serves again for the late
    // answer.
    QString LastQuery;
public Q_SLOTS:
    void OnQuery(const QString &replyTo)
    {
        LastQuery = replyTo;
        for (uint p : FPorts)
            Answer(replyTo, p);
    }

private:
    QDBusConnection FBus;
    QList<uint> FPorts;
};

// Owns the daemon for one test. It must outlive the connections made to its address, so the test
// declares it first.
struct PrivateBus
{
    QProcess daemon;
    QString address;
    bool Start()
    {
        const QString path = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (path.isEmpty())
            return false;
        // Without forking, the daemon stays the direct child of this process, so the destructor's
        // terminate reaches it.
        daemon.start(path, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(10000))
            return false;
        QByteArray out;
        // The address may arrive in pieces, so reading goes on until the line ends. Ten seconds
        // without output end the loop too, and with nothing read Start returns false.
        while (!out.contains('\n') && daemon.waitForReadyRead(10000))
            out += daemon.readAllStandardOutput();
        address = QString::fromLatin1(out.trimmed());
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};
} // namespace

TEST(WizardVFan, PortsOfTheSimulatorsAreCollectedOnceAndLateAnswersKept)
{
    PrivateBus bus;
    if (!bus.Start())
        GTEST_SKIP() << "dbus-daemon is not available";
    {
        // Each name opens a connection of its own with its own unique bus name, so one process can
        // play the finder and two simulators.
        QDBusConnection finderBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("finder"));
        QDBusConnection a = QDBusConnection::connectToBus(bus.address, QStringLiteral("simA"));
        QDBusConnection b = QDBusConnection::connectToBus(bus.address, QStringLiteral("simB"));
        ASSERT_TRUE(finderBus.isConnected() && a.isConnected() && b.isConnected());
        // One instance answers 5020 and a port out of range, the other 5021 twice.
        StubSimulator simA(a, {5020, 70000});
        StubSimulator simB(b, {5021, 5021});
        // The replaced check is static and shared by the finders, so it is reset at the end of the
        // test.
        TVFanDetect::SimulatorRunning() = [] { return true; };
        TVFanDetect finder(finderBus);
        bool finished = false;
        finder.StartSearch([&] { finished = true; });
        // StartSearch returns before the search is over; the callback comes while qWaitFor runs
        // the event loop.
        EXPECT_FALSE(finished);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10000));
        QList<int> ports;
        for (int i = 0; i < finder.GetCount(); ++i)
            ports << finder.GetPort(i);
        // The two simulators may answer in either order.
        std::sort(ports.begin(), ports.end());
        // Of 5020, 70000, 5021 and 5021, the port above 65535 and the repeated one are dropped,
        // which leaves two.
        EXPECT_EQ(ports, (QList<int>{5020, 5021}));
        EXPECT_EQ(simA.LastQuery, finderBus.baseService()) << "the query carries the finder's unique name";
        EXPECT_THROW(finder.GetPort(2), std::out_of_range);
        // A late answer is still kept.
        simB.Answer(simB.LastQuery, 5022);
        EXPECT_TRUE(QTest::qWaitFor([&] { return finder.GetCount() == 3; }, 10000));

        // Without a simulator process the search ends at once.
        TVFanDetect::SimulatorRunning() = [] { return false; };
        TVFanDetect idle(finderBus);
        bool idleFinished = false;
        idle.StartSearch([&] { idleFinished = true; });
        // No event loop runs in between, so the callback must have come from within StartSearch.
        EXPECT_TRUE(idleFinished);
        EXPECT_EQ(idle.GetCount(), 0);
        TVFanDetect::SimulatorRunning() = nullptr;
    }
    // A connection closes only when its last QDBusConnection object is gone, hence the inner block
    // that ends before these calls.
    QDBusConnection::disconnectFromBus(QStringLiteral("finder"));
    QDBusConnection::disconnectFromBus(QStringLiteral("simA"));
    QDBusConnection::disconnectFromBus(QStringLiteral("simB"));
}

TEST(WizardVFan, TheSimulatorProcessIsFoundByNameInAnyCase)
{
    // Holds only if no such process already runs on the machine.
    EXPECT_FALSE(TVFanDetect::ZimbrelProcessRunning());
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("ZIMBREL"));
    // A copy of sleep under this name gives a real, harmless process to find; its 30 seconds
    // outlast the 5 second wait below.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), exe));
    QProcess p;
    p.start(exe, {QStringLiteral("30")});
    ASSERT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return TVFanDetect::ZimbrelProcessRunning(); }, 5000));
    p.kill();
    p.waitForFinished(5000);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

#include "WizardVFanTest.moc"
