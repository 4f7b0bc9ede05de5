// The control and data connections of the communication process, served by
// the server object with a small strand list of the test's own, against a
// client on real loopback sockets and the real local socket.

#include "dravik/server/Dravik.h"
#include "dravik/testsupport/testclient.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace DravikFrames;

namespace {

// A strand list that answers every command with ACK and one RETURN line, and
// reports a fixed start-up.
class TestStrangListe : public IStrangListe
{
public:
    struct Shared
    {
        QList<QByteArray> written; // "<if>/<dev>/<fcl>"
        QStringList events;
        QList<TFoundDevice> devices;
        int32_t pairingStatus = 0;
        int interfaces = 1;
        // Pairing and configuration wait this long in a nested event loop,
        // as a Bluetooth library does; configuration from a timer of the list.
        int libraryWaitMs = 0;
        // Run inside the wait of pairing or configuration.
        std::function<void()> duringLibraryCall;
        // The next list's construction waits this long in a nested event
        // loop, as opening a converter again does, and runs duringCreate
        // in it (both once).
        int createWaitMs = 0;
        std::function<void()> duringCreate;
    };

    TestStrangListe(const TStrangListeStart &start, IDravikHost &host, Shared &shared)
        : m_host(host), m_shared(shared)
    {
        m_shared.events << QStringLiteral("create %1 %2").arg(start.computerId).arg(start.databaseText);
        if (const int wait = std::exchange(m_shared.createWaitMs, 0); wait > 0) {
            if (m_shared.duringCreate)
                QTimer::singleShot(0, std::exchange(m_shared.duringCreate, nullptr));
            Wait(wait);
        }
        // Database connected, then one report per interface.
        m_host.StatusAusgabe(shared.interfaces, 0, -302, QString(), 0);
        for (int i = 1; i <= shared.interfaces; ++i)
            m_host.StatusAusgabe(shared.interfaces, i, -304, QStringLiteral("%1/%2").arg(i).arg(10 * i), i == 2 ? 7 : 0);
    }
    ~TestStrangListe() override { m_shared.events << QStringLiteral("destroy"); }

    // Queues an answer as the answer queue would and tells the host.
    void Answer(const QString &line)
    {
        m_answers << line;
        m_host.AnswersWaiting();
    }

    void Write(int32_t interfaceId, int32_t deviceId, const QString &fcl) override
    {
        m_shared.written << QStringLiteral("%1/%2/%3").arg(interfaceId).arg(deviceId).arg(fcl).toLatin1();
        Answer(QStringLiteral("ACK") + fcl);
        if (fcl.startsWith(QLatin1String("LONG(")))
            Answer(QString(fcl.mid(5, fcl.size() - 7).toInt(), QLatin1Char('x')));
        else
            Answer(QStringLiteral("RETURN(%1:1, SPEED, 42);").arg(interfaceId));
    }
    bool TakeNextAnswer(QString &line) override
    {
        if (m_answers.isEmpty())
            return false;
        line = m_answers.takeFirst();
        return true;
    }
    void MarkInitialized() override { m_shared.events << QStringLiteral("initialized"); }
    void ChangeFanAddressFromAnswer(const QString &line) override { m_shared.events << QStringLiteral("address ") + line; }
    QList<TFoundDevice> DeviceDiscovery(uint16_t) override { return m_shared.devices; }
    int32_t BluetoothPair(const QString &address) override
    {
        if (m_shared.libraryWaitMs > 0) {
            // Only locals after the wait: a list destroyed meanwhile shows
            // in the order of the events.
            Shared *shared = &m_shared;
            shared->events << QStringLiteral("pair begin");
            if (shared->duringLibraryCall)
                QTimer::singleShot(0, shared->duringLibraryCall);
            Wait(shared->libraryWaitMs);
            shared->events << QStringLiteral("pair end");
            return shared->pairingStatus;
        }
        return address.size() == 17 ? m_shared.pairingStatus : 317;
    }
    void ConfigureDevice(const ConfigureDeviceCommand &cmd) override
    {
        if (m_shared.libraryWaitMs <= 0) {
            m_host.ReportDeviceConfigureStatus(cmd.deviceType);
            return;
        }
        const uint16_t status = cmd.deviceType;
        QTimer::singleShot(20, &m_timerContext, [this, status] {
            Shared *shared = &m_shared;
            IDravikHost *host = &m_host;
            m_libraryCall = true;
            shared->events << QStringLiteral("configure begin");
            if (shared->duringLibraryCall)
                QTimer::singleShot(0, shared->duringLibraryCall);
            Wait(shared->libraryWaitMs);
            shared->events << QStringLiteral("configure end");
            host->ReportDeviceConfigureStatus(status);
            m_libraryCall = false;
        });
    }
    bool LibraryCallRunning() const override { return m_libraryCall; }
    void RenameAdapter(const QString &, const QString &newName) override
    {
        m_shared.events << QStringLiteral("rename ") + newName;
        m_host.ReportAdapterRenameStatus(0);
    }
    void CreateTemporaryConnection(const TemporaryConnectionCommand &cmd) override
    {
        m_host.ReportTemporaryInterfaceCreateStatus(cmd.interfaceId, 0);
    }
    void CloseTemporaryConnection(int32_t interfaceId) override
    {
        m_shared.events << QStringLiteral("close %1").arg(interfaceId);
    }
    TStatistikDaten GetStatistik() const override { return {}; }

private:
    static void Wait(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    IDravikHost &m_host;
    Shared &m_shared;
    QStringList m_answers;
    QObject m_timerContext;
    bool m_libraryCall = false;
};

class DravikServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApp(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.path() + QStringLiteral("/etc")).constData(), 1);
    }

    void start(bool withStrangListe = true, bool needPort = true)
    {
        TDravik::Options o;
        o.settings = m_settings;
        o.firstControlPort = 8899; // below the port a running program takes first
        if (withStrangListe)
            o.strangListeFactory = [this](const TStrangListeStart &s, IDravikHost &h) {
                auto list = std::make_unique<TestStrangListe>(s, h, m_shared);
                m_list = list.get();
                return list;
            };
        m_dravik = std::make_unique<TDravik>(o);
        m_dravik->onFinished = [this] { m_finished = true; };
        ASSERT_TRUE(m_dravik->Start());
        if (needPort) {
            ASSERT_NE(m_dravik->ControlPort(), 0);
        }
    }

    // Connects the control client and checks the connection with a keep-alive.
    void connectControl(TestClient &c)
    {
        ASSERT_TRUE(c.Connect(m_dravik->ControlPort()));
        c.Send(KeepAliveCommandFrame("00000000000000000000"));
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        ASSERT_EQ(n->id, 12);
    }

    // Connects the data client and waits until the server has taken it.
    void connectData(TestClient &d, quint16 port)
    {
        ASSERT_TRUE(d.Connect(port));
        ASSERT_TRUE(WaitFor([this] { return m_dravik->GetSocketStatus() == QStringLiteral("wsConnected"); }));
    }

    // Sends init and returns the ids of the notifications up to 5.
    QList<uint16_t> init(TestClient &c, uint16_t dbType = 1, quint16 *dataPort = nullptr)
    {
        c.Send(InitCommandFrame(dbType, 1, 3, 2, "/tmp/site.fdb"));
        QList<uint16_t> ids;
        while (ids.isEmpty() || ids.last() != 5) {
            const auto n = c.NextNotification();
            if (!n)
                break;
            ids << n->id;
            if (n->id == 9 && dataPort)
                *dataPort = quint16(*ReadHex(n->data, 4));
        }
        return ids;
    }

    QTemporaryDir m_dir;
    TConnectionSettings m_settings;
    TestStrangListe::Shared m_shared;
    TestStrangListe *m_list = nullptr;
    std::unique_ptr<TDravik> m_dravik;
    bool m_finished = false;
};

} // namespace

TEST_F(DravikServer, PipeHandsOutTheControlPort)
{
    // A free port for the hand-out to other computers.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    m_settings.pipePort = probe.serverPort();
    probe.close();
    start();

    const QString path = PipeEndpoint::LocalPath();
    ASSERT_FALSE(path.isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QByteArray local = ReadLocalSocket(path);
    EXPECT_EQ(local.size(), 8);
    EXPECT_EQ(PortFromAnswer(local), m_dravik->ControlPort());
    EXPECT_EQ(ReadTcp(m_settings.pipePort), local);

    // Port 8999 is "2327" in UTF-16LE; no port at all is "0000".
    EXPECT_EQ(TPipeServer::PortAnswer(8999), QByteArray("2\0" "3\0" "2\0" "7\0", 8));
    EXPECT_EQ(TPipeServer::PortAnswer(0), QByteArray("0\0" "0\0" "0\0" "0\0", 8));
    EXPECT_EQ(TPipeServer::PortAnswer(0xABCD), QByteArray("A\0" "B\0" "C\0" "D\0", 8));
}

TEST_F(DravikServer, PipeSaysNoPortWhenNoneCouldBeBound)
{
    // An address of no local interface: every port fails.
    m_settings.listenAddress = QHostAddress(QStringLiteral("192.0.2.1"));
    start(true, false);
    EXPECT_EQ(m_dravik->ControlPort(), 0);
    EXPECT_EQ(ReadLocalSocket(PipeEndpoint::LocalPath()), QByteArray("0\0" "0\0" "0\0" "0\0", 8));
}

TEST_F(DravikServer, GarbageOnBothConnectionsChangesNothing)
{
    start();
    TestClient c;
    connectControl(c);
    quint16 port = 0;
    ASSERT_EQ(init(c, 1, &port).last(), 5);
    TestClient d;
    ASSERT_TRUE(d.Connect(port));

    // Seeded random lines: mostly noise, some with an end sequence, some
    // framed with a valid check around random payloads.
    std::mt19937 rng(20261217);
    const QByteArray end(kEndSequence, kEndLength);
    for (int i = 0; i < 400; ++i) {
        QByteArray noise(int(rng() % 1500), '\0');
        for (char &ch : noise)
            ch = char(rng() % 4 == 0 ? "0123456789ABCDEF"[rng() % 16] : rng());
        QByteArray line = (i % 3 == 0) ? BuildFrame(noise.left(40)) : noise + ((i % 2) ? end : QByteArray());
        if (i % 5 == 0 && line.size() > 4)
            line.replace(0, 4, "0003"); // a keep-alive with junk fields
        (i % 2 ? c : d).Send(line);
    }
    c.Send(end); // end any unfinished line
    d.Send(end);
    Spin(200);
    // Both connections still serve.
    c.Send(KeepAliveCommandFrame("STILL000000000000000"));
    for (;;) {
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        if (n->id == 12 && n->data == "STILL000000000000000")
            break;
        ASSERT_TRUE(n->id == 12 || n->id == 13 || n->id == 14) << n->id;
    }
    d.Send(BuildDataFrame(1, 0, "GET(1:9, Z);"));
    for (;;) {
        const auto a = d.NextAnswer();
        ASSERT_TRUE(a);
        if (*a == "ACKGET(1:9, Z);")
            break;
    }
    EXPECT_EQ(d.NextAnswer(), QByteArray("RETURN(1:1, SPEED, 42);"));
    EXPECT_TRUE(c.IsConnected());
}

TEST_F(DravikServer, KeepAliveIsEchoedAndBadLinesAreIgnored)
{
    start();
    TestClient c;
    ASSERT_TRUE(c.Connect(m_dravik->ControlPort()));

    const QByteArray stamp("0123456789ABCDEF0000");
    c.Send(KeepAliveCommandFrame(stamp));
    auto n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, 12);
    EXPECT_EQ(n->data, stamp);

    QByteArray badCrc = KeepAliveCommandFrame("BADCRC00000000000000");
    badCrc[24] = badCrc[24] == 'A' ? 'B' : 'A';
    // A stamp whose check holds letters, sent with the check in lower case.
    QByteArray lowerStamp("LOWERCRC000000000000");
    for (char ch = 'A'; CheckText("0003" + lowerStamp) == CheckText("0003" + lowerStamp).toLower(); ++ch)
        lowerStamp[19] = ch;
    QByteArray lowerCrc = KeepAliveCommandFrame(lowerStamp);
    for (int i = 24; i < 28; ++i)
        lowerCrc[i] = QChar::fromLatin1(lowerCrc[i]).toLower().toLatin1();
    const QByteArray initFields = InitCommandFrame(1, 1, 3, 2, "").left(36);
    const QByteArray cases[] = {
        badCrc,
        lowerCrc,
        BuildFrame("000"),                                    // shorter than an id
        BuildFrame(initFields.left(33)),                      // init line of 42 bytes
        BuildFrame("00010001000100000G070000000300000002"),   // configuration id not hex
        BuildFrame("00010001000100000007000000030000000Z"),   // user group not hex
        BuildFrame("00020"),                                  // shutdown of 14 bytes
        BuildFrame("000A"),                                   // unknown id
        QByteArray(3000, 'q') + QByteArray(kEndSequence, kEndLength), // over-long line
    };
    for (const QByteArray &line : cases)
        c.Send(line);
    // Lower-case hex in the id and fields is fine.
    c.Send(ControlFrame(3, "abcdefabcdefabcdef00").replace(0, 4, "0003"));
    n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, 12) << "a bad line produced a notification";
    EXPECT_EQ(n->data, QByteArray("abcdefabcdefabcdef00"));
    EXPECT_FALSE(m_list) << "an ignored init built a strand list";

    // Another protocol version: 6 with 313 and "0001".
    c.Send(InitCommandFrame(1, 1, 3, 2, "/x.fdb", 2));
    n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, 6);
    EXPECT_EQ(n->data, QByteArray("000001390001"));
    EXPECT_TRUE(c.IsConnected());
}

TEST_F(DravikServer, InitReportsStartUpInOrder)
{
    m_shared.interfaces = 2;
    start();
    TestClient c;
    connectControl(c);
    quint16 dataPort = 0;
    EXPECT_EQ(init(c, 1, &dataPort), (QList<uint16_t>{2, 3, 4, 4, 9, 5}));
    EXPECT_GE(dataPort, 9000);
    EXPECT_EQ(dataPort, m_dravik->DataPort());
    EXPECT_EQ(m_shared.events.value(0), QStringLiteral("create 3 /tmp/site.fdb"));
    EXPECT_TRUE(m_shared.events.contains(QStringLiteral("initialized")));

    // A database type other than 1: 305 after notification 2, then the rest.
    c.Send(InitCommandFrame(2, 1, 3, 2, "/tmp/site.fdb"));
    QList<QByteArray> seen;
    for (int i = 0; i < 7; ++i) {
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        seen << QByteArray::number(n->id) + ":" + n->data;
    }
    EXPECT_EQ(seen[0], QByteArray("2:00000003"));
    EXPECT_EQ(seen[1], QByteArray("6:00000131"));
    EXPECT_EQ(seen[2], QByteArray("3:00000002"));
    EXPECT_EQ(seen[3], QByteArray("4:000000010000000A00000000"));
    EXPECT_EQ(seen[4], QByteArray("4:000000020000001400000007"));
    EXPECT_TRUE(seen[5].startsWith("9:"));
    EXPECT_EQ(seen[6], QByteArray("5:00000003"));
}

TEST_F(DravikServer, StatusReportsBecomeNotifications)
{
    start(false);
    TestClient c;
    connectControl(c);
    const struct {
        int32_t code;
        const char *text;
        int32_t interfaceError;
        const char *notification; // "" for none
    } cases[] = {
        {-302, "", 0, "3:00000004"},
        {-304, "5/20", 0, "4:000000050000001400000000"},
        {-304, "7", 3, "4:000000070000000000000003"},
        {-304, "", 0, "4:000000000000000000000000"},
        {-304, "x/3", -1, "4:0000000000000003FFFFFFFF"},
        {308, "modbus", 0, "6:00000134modbus"},
        {-305, "", 0, ""},
        {0, "", 0, ""},
    };
    for (const auto &k : cases) {
        m_dravik->StatusAusgabe(4, 1, k.code, QString::fromLatin1(k.text), k.interfaceError);
        if (*k.notification == 0)
            continue;
        const auto n = c.NextNotification();
        ASSERT_TRUE(n) << k.code;
        EXPECT_EQ(QByteArray::number(n->id) + ":" + n->data, QByteArray(k.notification)) << k.code << " " << k.text;
    }
    // Nothing else was sent for the silent reports.
    m_dravik->ReportDeniedClose();
    const auto n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, 10);
}

TEST_F(DravikServer, NotificationsWaitForTheClient)
{
    start();
    m_dravik->ReportDeniedClose();
    m_dravik->ReportMemoryLow();
    m_dravik->ReportAdapterRenameStatus(5);
    Spin(100);
    TestClient c;
    ASSERT_TRUE(c.Connect(m_dravik->ControlPort()));
    const uint16_t expected[] = {10, 11, 16};
    for (uint16_t id : expected) {
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        EXPECT_EQ(n->id, id);
    }
}

TEST_F(DravikServer, DataLinesAnswersAndLimits)
{
    start();
    TestClient c;
    connectControl(c);
    quint16 port = 0;
    ASSERT_EQ(init(c, 1, &port).last(), 5);

    TestClient d;
    ASSERT_TRUE(d.Connect(port));
    d.Send(BuildDataFrame(4, 9, "GET(4:1, SPEED);"));
    EXPECT_EQ(d.NextAnswer(), QByteArray("ACKGET(4:1, SPEED);"));
    EXPECT_EQ(d.NextAnswer(), QByteArray("RETURN(4:1, SPEED, 42);"));
    EXPECT_EQ(m_shared.written.value(0), QByteArray("4/9/GET(4:1, SPEED);"));

    // Only the first command of a line goes on; "KEEPALIVE;" after a command
    // is answered and nothing goes on; alone it is a command.
    m_shared.written.clear();
    d.Send(BuildDataFrame(1, 0, "GET(1:1, A);GET(1:2, B);"));
    d.Send(BuildDataFrame(1, 0, "GET(1:3, C);KEEPALIVE;"));
    d.Send(BuildDataFrame(1, 0, "KEEPALIVE;"));
    QByteArray bad = BuildDataFrame(1, 0, "GET(1:4, D);");
    bad[bad.size() - 6] = 'x';
    d.Send(bad);                                               // bad check
    d.Send(BuildFrame("0000000100000000").replace(0, 1, "G")); // header not hex
    d.Send(QByteArray(5000, 'z') + QByteArray(kEndSequence, kEndLength));
    d.Send(BuildDataFrame(1, 0, "GET(1:5, E);"));
    const QByteArray expected[] = {"ACKGET(1:1, A);", "RETURN(1:1, SPEED, 42);", "KEEPALIVE;",
                                   "ACKKEEPALIVE;",  "RETURN(1:1, SPEED, 42);", "ACKGET(1:5, E);",
                                   "RETURN(1:1, SPEED, 42);"};
    for (const QByteArray &e : expected)
        EXPECT_EQ(d.NextAnswer(), e);
    EXPECT_EQ(m_shared.written,
              (QList<QByteArray>{"1/0/GET(1:1, A);", "1/0/KEEPALIVE;", "1/0/GET(1:5, E);"}));

    // 1,004 characters fill a frame; 1,005 are not sent.
    d.Send(BuildDataFrame(1, 0, "LONG(1004);"));
    EXPECT_EQ(d.NextAnswer(), QByteArray("ACKLONG(1004);"));
    EXPECT_EQ(d.NextAnswer(), QByteArray(1004, 'x'));
    d.Send(BuildDataFrame(1, 0, "LONG(1005);"));
    d.Send(BuildDataFrame(1, 0, "GET(1:6, F);"));
    EXPECT_EQ(d.NextAnswer(), QByteArray("ACKLONG(1005);"));
    EXPECT_EQ(d.NextAnswer(), QByteArray("ACKGET(1:6, F);"));
    EXPECT_EQ(m_dravik->GetSocketStatus(), QStringLiteral("wsConnected"));
}

TEST_F(DravikServer, OneClientAtATimeAndTheNextAfterItHasGone)
{
    start();
    auto first = std::make_unique<TestClient>();
    connectControl(*first);
    quint16 port = 0;
    ASSERT_EQ(init(*first, 1, &port).last(), 5);

    // A second control client is closed while the first is connected.
    TestClient second;
    second.Connect(m_dravik->ControlPort());
    EXPECT_TRUE(second.WaitClosed());

    // Data: a second client is closed; one from another address than the
    // control client's is refused.
    TestClient data1;
    ASSERT_TRUE(data1.Connect(port));
    TestClient data2;
    data2.Connect(port);
    EXPECT_TRUE(data2.WaitClosed());
    data1.Close();
    TestClient stranger;
    stranger.Connect(port, QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_TRUE(stranger.WaitClosed());

    // Once the first control client has gone, the next one is accepted.
    first->Close();
    first.reset();
    bool accepted = WaitFor([&] {
        TestClient next;
        if (!next.Connect(m_dravik->ControlPort()))
            return false;
        next.Send(KeepAliveCommandFrame("AGAIN000000000000000"));
        const auto n = next.NextNotification(2000);
        return n && n->id == 12 && n->data == "AGAIN000000000000000";
    }, 15000);
    EXPECT_TRUE(accepted);
}

// A control client that goes while its init still waits in the event loop,
// and the next client that connects at once and inits: the second init is
// carried out once the first has ended, and the second client gets only the
// reports of its own start.
TEST_F(DravikServer, TheInitOfTheNextClientIsCarriedOutAfterTheRunningOneOfAClientThatWent)
{
    start();
    auto first = std::make_unique<TestClient>();
    connectControl(*first);
    TestClient second;
    m_shared.createWaitMs = 400;
    m_shared.duringCreate = [&] {
        first->Close();
        // Connected once the server has let the first go.
        QTimer::singleShot(100, [&] {
            second.Connect(m_dravik->ControlPort());
            second.Send(InitCommandFrame(1, 1, 4, 2, "/tmp/site.fdb"));
        });
    };
    first->Send(InitCommandFrame(1, 1, 3, 2, "/tmp/site.fdb"));
    QList<QByteArray> seen;
    while (seen.isEmpty() || !seen.last().startsWith("5:")) {
        const auto n = second.NextNotification(5000);
        ASSERT_TRUE(n) << seen.join(' ').toStdString();
        seen << NotificationText(*n);
    }
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.first(), QByteArray("2:00000004")) << seen.join(' ').toStdString();
    EXPECT_EQ(seen.last(), QByteArray("5:00000004")) << seen.join(' ').toStdString();
    EXPECT_EQ(m_shared.events, (QStringList{QStringLiteral("create 3 /tmp/site.fdb"), QStringLiteral("initialized"),
                                            QStringLiteral("destroy"), QStringLiteral("create 4 /tmp/site.fdb"),
                                            QStringLiteral("initialized")}));
}

TEST_F(DravikServer, DeviceCommands)
{
    start(false);
    TestClient c;
    connectControl(c);
    // Without a strand list: one empty 13, pairing and configuration 316.
    c.Send(DeviceDiscoveryCommandFrame(5));
    c.Send(BluetoothPairingCommandFrame("00:11:22:33:44:55"));
    c.Send(ConfigureDeviceCommandFrame({5, "00:11:22:33:44:55", 9600, 8, 1, 0}));
    auto n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(NotificationFrame(*n), NotificationFrame(DeviceFound(0, 1, 0, "", "", false)));
    n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(QByteArray::number(n->id) + ":" + n->data, QByteArray("14:013C"));
    n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(QByteArray::number(n->id) + ":" + n->data, QByteArray("15:013C"));
}

TEST_F(DravikServer, DeviceCommandsWithStrandList)
{
    m_shared.devices = {{5, QStringLiteral("00:11:22:33:44:55"), QStringLiteral("Fan A"), true},
                        {5, QStringLiteral("00:11:22:33:44:66"), QStringLiteral("Fan B"), false}};
    start();
    TestClient c;
    connectControl(c);
    ASSERT_EQ(init(c).last(), 5);
    c.Send(DeviceDiscoveryCommandFrame(5));
    c.Send(BluetoothPairingCommandFrame("00:11:22:33:44:5"));
    c.Send(RenameAdapterCommandFrame("00:11:22:33:44:55", "Halle"));
    c.Send(TemporaryConnectionCommandFrame({12, 2, "10.0.0.9", 1, 9600, 1, 0, 100}));
    c.Send(CloseTemporaryConnectionCommandFrame(12));
    const QByteArray expected[] = {
        NotificationFrame(DeviceFound(2, 1, 5, "00:11:22:33:44:55", "Fan A", true)),
        NotificationFrame(DeviceFound(2, 2, 5, "00:11:22:33:44:66", "Fan B", false)),
        NotificationFrame(StatusNotification(NotificationId::PairingEnd, 317)),
        NotificationFrame(StatusNotification(NotificationId::RenameAdapterFinished, 0)),
        NotificationFrame(TemporaryConnectionCreated(12, 0)),
    };
    for (const QByteArray &e : expected)
        EXPECT_EQ(c.NextLine(), e);
    EXPECT_TRUE(WaitFor([&] { return m_shared.events.contains(QStringLiteral("close 12")); }));
    EXPECT_TRUE(m_shared.events.contains(QStringLiteral("rename Halle").leftJustified(31 + 7, QLatin1Char(' '))));
}

TEST_F(DravikServer, ShutdownSendsSevenThenEightAndCloses)
{
    start();
    TestClient c;
    connectControl(c);
    quint16 port = 0;
    ASSERT_EQ(init(c, 1, &port).last(), 5);
    TestClient d;
    ASSERT_NO_FATAL_FAILURE(connectData(d, port));

    c.Send(ShutdownCommandFrame());
    auto n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(QByteArray::number(n->id) + ":" + n->data, QByteArray("7:00000003"));
    n = c.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(QByteArray::number(n->id) + ":" + n->data, QByteArray("8:00000003"));
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_TRUE(d.WaitClosed());
    EXPECT_TRUE(WaitFor([this] { return m_finished; }));
    EXPECT_EQ(m_shared.events.last(), QStringLiteral("destroy"));
}

TEST_F(DravikServer, RepeatedInitClosesTheOldDataConnection)
{
    start();
    TestClient c;
    connectControl(c);
    quint16 port = 0;
    ASSERT_EQ(init(c, 1, &port).last(), 5);
    TestClient d;
    ASSERT_NO_FATAL_FAILURE(connectData(d, port));
    c.Send(InitCommandFrame(1, 1, 3, 2, "/tmp/site.fdb"));
    QList<QByteArray> seen;
    while (seen.isEmpty() || !seen.last().startsWith("5:")) {
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        seen << QByteArray::number(n->id) + ":" + n->data;
    }
    EXPECT_TRUE(seen.contains(QByteArray("6:00000138data connection")));
    EXPECT_TRUE(d.WaitClosed());
}

// A shutdown or init that arrives while the strand list waits inside a
// protocol library waits for the call to return, then runs in order.
TEST_F(DravikServer, ShutdownAndInitWaitForARunningLibraryCall)
{
    m_shared.libraryWaitMs = 300;
    start();
    TestClient c;
    connectControl(c);
    ASSERT_EQ(init(c).last(), 5);

    // Init over the control connection while a configuration waits.
    m_shared.events.clear();
    m_shared.duringLibraryCall = [&c] { c.Send(InitCommandFrame(1, 1, 3, 2, "/tmp/site.fdb")); };
    c.Send(ConfigureDeviceCommandFrame({5, "00:11:22:33:44:55", 9600, 8, 1, 0}));
    QList<QByteArray> seen;
    while (seen.isEmpty() || !seen.last().startsWith("5:")) {
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        seen << QByteArray::number(n->id) + ":" + n->data;
    }
    EXPECT_EQ(seen.first(), QByteArray("15:0005"));
    ASSERT_GE(m_shared.events.size(), 4);
    EXPECT_EQ(m_shared.events.mid(0, 4),
              (QStringList{QStringLiteral("configure begin"), QStringLiteral("configure end"), QStringLiteral("destroy"),
                           QStringLiteral("create 3 /tmp/site.fdb")}));

    // A shutdown (as from the restart signal) while a pairing waits.
    m_shared.events.clear();
    m_shared.duringLibraryCall = [this] { m_dravik->DoShutdown(); };
    c.Send(BluetoothPairingCommandFrame("00:11:22:33:44:55"));
    QList<uint16_t> ids;
    while (ids.isEmpty() || ids.last() != 8) {
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        ids << n->id;
    }
    EXPECT_EQ(ids, (QList<uint16_t>{14, 7, 8}));
    EXPECT_EQ(m_shared.events,
              (QStringList{QStringLiteral("pair begin"), QStringLiteral("pair end"), QStringLiteral("destroy")}));
}

namespace {

// What a client on 127.0.0.1 received for the bytes it sent: the first line
// (or what came before the server closed); exitCode 3 when it could not
// connect. Run with bash's /dev/tcp, as user 65534 when asked, while the
// event loop serves the connection.
struct ClientRun
{
    int exitCode = -1;
    QByteArray received;
};

ClientRun runClient(quint16 port, const QByteArray &send, bool asOtherUser)
{
    const QString script = QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/$0 || exit 3\n"
                                          "printf '%s' \"$1\" >&3\n"
                                          "IFS= read -r -t 20 -u 3 line 2>/dev/null; rc=$?\n"
                                          "printf '%s' \"$line\"\n"
                                          "exit $rc\n");
    QStringList args{QStringLiteral("-c"), script, QString::number(port), QString::fromLatin1(send)};
    QString program = QStringLiteral("/bin/bash");
    if (asOtherUser) {
        args.prepend(program);
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups")} +
               args;
        program = QStringLiteral("/usr/bin/setpriv");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    ClientRun r;
    if (!p.waitForStarted(10000) || !WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000))
        return r;
    r.exitCode = p.exitCode();
    r.received = p.readAllStandardOutput();
    return r;
}

} // namespace

// Every account of the computer can reach the loopback ports: a client whose
// socket belongs to another user is turned away by the control, data and
// port hand-out servers, logged with its uid, while the user's own clients
// are served.
TEST_F(DravikServer, LoopbackClientsOfAnotherUserAreRefused)
{
    if (::geteuid() != 0 || !QFileInfo(QStringLiteral("/usr/bin/setpriv")).isExecutable() ||
        !QFileInfo(QStringLiteral("/bin/bash")).isExecutable())
        GTEST_SKIP() << "needs root, /usr/bin/setpriv and /bin/bash to run a client as user 65534";
    if (!Log()->Enabled()) {
        // Again with logging into a file, to read the refusals.
        QTemporaryDir dir;
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=DravikServer.LoopbackClientsOfAnotherUserAreRefused"),
                                          QStringLiteral("/L"), QStringLiteral("/LF") + dir.filePath(QStringLiteral("log.txt"))});
        EXPECT_EQ(rc, 0);
        return;
    }

    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    m_settings.pipePort = probe.serverPort();
    probe.close();
    start();

    QFile log(Log()->FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << Log()->FileName().toStdString();
    QString logged;
    // The other user's client connects, gets nothing, and the server logs
    // its uid.
    const auto refusedForOtherUser = [&](quint16 port, const QByteArray &send, const QString &server) {
        const ClientRun r = runClient(port, send, true);
        EXPECT_NE(r.exitCode, 3) << server.toStdString() << ": the client of user 65534 could not connect";
        EXPECT_EQ(r.received, QByteArray()) << server.toStdString();
        const QRegularExpression line(QRegularExpression::escape(server) +
                                      QStringLiteral(": Verbindung von 127\\.0\\.0\\.1:\\d+ abgewiesen, die Gegenstelle "
                                                     "läuft als Benutzer 65534 \\(zugelassen: 0 und root\\)"));
        EXPECT_TRUE(WaitFor([&] {
            logged += QString::fromUtf8(log.readAll());
            return logged.contains(line);
        })) << server.toStdString() << ", log:\n" << logged.toStdString();
    };

    refusedForOtherUser(m_dravik->ControlPort(), KeepAliveCommandFrame("00000000000000000000"), QStringLiteral("TEventServerSocket"));
    TestClient c;
    connectControl(c);
    quint16 dataPort = 0;
    ASSERT_EQ(init(c, 1, &dataPort).last(), 5);

    // The data client's address is the control client's: only its owner
    // tells them apart.
    refusedForOtherUser(dataPort, BuildDataFrame(1, 1, "GET(1:1, SPEED);"), QStringLiteral("TServerSocket"));
    TestClient d;
    ASSERT_TRUE(d.Connect(dataPort));
    d.Send(BuildDataFrame(1, 1, "GET(1:1, SPEED);"));
    EXPECT_EQ(d.NextAnswer(), QByteArray("ACKGET(1:1, SPEED);"));
    EXPECT_EQ(m_shared.written, QList<QByteArray>{"1/1/GET(1:1, SPEED);"});

    refusedForOtherUser(m_settings.pipePort, QByteArray(), QStringLiteral("Portabfrage"));
    EXPECT_EQ(PortFromAnswer(ReadTcp(m_settings.pipePort)), m_dravik->ControlPort());

    // The same client program run as this process's user is served.
    const ClientRun own = runClient(m_settings.pipePort, QByteArray(), false);
    EXPECT_EQ(own.received, QByteArray::number(m_dravik->ControlPort(), 16).toUpper());
}

// A client that sends nothing but bad frames: the error line of each is
// written a bounded number of times, the rest only counted, so that a
// stream of bad frames cannot fill the disk with the log.
TEST_F(DravikServer, ManyBadFramesGiveABoundedNumberOfLogLines)
{
    if (!Log()->Enabled()) {
        QTemporaryDir dir;
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=DravikServer.ManyBadFramesGiveABoundedNumberOfLogLines"),
                                          QStringLiteral("/L"), QStringLiteral("/LF") + dir.filePath(QStringLiteral("log.txt"))});
        EXPECT_EQ(rc, 0);
        return;
    }
    start();
    QFile log(Log()->FileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << Log()->FileName().toStdString();
    log.readAll();
    TestClient c;
    connectControl(c);
    const QByteArray end(kEndSequence, kEndLength);
    constexpr int kBad = 2500;
    for (int i = 0; i < kBad; ++i)
        c.Send(QByteArray("00FFbroken") + end);
    c.Send(KeepAliveCommandFrame("AFTER000000000000000"));
    for (;;) {
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        if (n->id == 12 && n->data == "AFTER000000000000000")
            break;
    }
    const QString logged = QString::fromUtf8(log.readAll());
    const int lines = int(logged.count(QStringLiteral("CRC-Fehler in TEventAnswerSocket.MyOnDataAvailable")));
    EXPECT_EQ(lines, TLoggingWin32::kDefaultRepeatsInFull);
    EXPECT_LT(logged.size(), 100 * 1024);
}

namespace {

class NoCommands : public IControlCommands
{
public:
    void OnCmd_Init(const InitCommand &) override {}
    void OnShutdown() override {}
    void OnControlConnected() override {}
    void OnControlConnectionClosed() override {}
    void OnControlClientGone() override {}
    void OnCmd_DeviceDiscovery(uint16_t) override {}
    void OnCmd_BluetoothPairing(const QString &) override {}
    void OnCmd_ConfigureDevice(const ConfigureDeviceCommand &) override {}
    void OnCmd_RenameAdapter(const QString &, const QString &) override {}
    void OnCmd_CreateTemporaryConnection(const TemporaryConnectionCommand &) override {}
    void OnCmd_TemporaryCloseConnection(int32_t) override {}
};

} // namespace

TEST(ControlQueue, FoldsKeepAliveEchoesDropsBeyondItsBoundAndKeepsTheShutdown)
{
    EnsureApp();
    NoCommands handler;
    TEventServerSocket server(TConnectionSettings(), &handler, 8799);
    ASSERT_NE(server.Port(), 0);
    const auto stamp = [](int i) { return QByteArray::number(i).rightJustified(20, '0'); };
    for (int i = 0; i < 100; ++i)
        server.Notify(KeepAliveEcho(stamp(i)));
    EXPECT_EQ(server.QueuedNotifications(), TEventServerSocket::kMaxKeepAliveEchoes);
    for (int i = 0; i < 2 * TEventServerSocket::kMaxNotifications; ++i)
        server.Notify(WantsClose());
    EXPECT_EQ(server.QueuedNotifications(), TEventServerSocket::kMaxNotifications);
    server.Notify(ComputerNotification(NotificationId::ShutdownBegin, 1));
    EXPECT_EQ(server.QueuedNotifications(), TEventServerSocket::kMaxNotifications + 1);

    // A client gets the first echoes and then the newest stamp in place of
    // the last waiting one.
    TestClient c;
    ASSERT_TRUE(c.Connect(server.Port()));
    for (int i = 0; i < TEventServerSocket::kMaxKeepAliveEchoes; ++i) {
        const auto n = c.NextNotification();
        ASSERT_TRUE(n);
        EXPECT_EQ(n->data, stamp(i + 1 < TEventServerSocket::kMaxKeepAliveEchoes ? i : 99)) << i;
    }
    // A client that goes takes what was queued for it along.
    c.Close();
    EXPECT_TRUE(WaitFor([&] { return server.QueuedNotifications() == 0; }));
}

TEST(DravikSettings, DatabaseTextOfTheInitCommand)
{
    TConnectionSettings s;
    s.databaseHost = QStringLiteral("dbserver");
    const struct {
        const char *wire, *configured, *result;
    } cases[] = {
        {"/var/lib/ventiq/ventiq.fdb", "", "/var/lib/ventiq/ventiq.fdb"},
        {"localhost:/data/ventiq.fdb", "", "localhost:/data/ventiq.fdb"},
        {"dbserver:/data/ventiq.fdb", "", "dbserver:/data/ventiq.fdb"},
        {"DBSERVER/3050:/data/ventiq.fdb", "", "DBSERVER/3050:/data/ventiq.fdb"},
        {"elsewhere:/data/ventiq.fdb", "", ""},
        {"10.1.1.1:/data/ventiq.fdb", "", ""},
        {"", "", ""},
        {"elsewhere:/data/ventiq.fdb", "/srv/site.fdb", "/srv/site.fdb"},
        {"/var/lib/ventiq/ventiq.fdb", "dbserver:/srv/site.fdb", "dbserver:/srv/site.fdb"},
    };
    for (const auto &c : cases) {
        s.configuredDatabase = QString::fromLatin1(c.configured);
        QString refused;
        EXPECT_EQ(TDravik::ResolveDatabaseText(QString::fromLatin1(c.wire), s, &refused), QString::fromLatin1(c.result))
            << c.wire;
    }
}

TEST(DravikSettings, AllowedClients)
{
    TConnectionSettings s;
    QStringList rejected;
    s.allowedClients =
        TConnectionSettings::ParseAddressList(QStringLiteral("192.168.1.10, 10.0.0.5;fe80::1 nonsense"), &rejected);
    EXPECT_EQ(rejected, QStringList{QStringLiteral("nonsense")});
    const struct {
        const char *peer;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},   {"127.0.0.2", true},        {"::1", true},       {"::ffff:127.0.0.1", true},
        {"192.168.1.10", true}, {"::ffff:192.168.1.10", true}, {"10.0.0.5", true},
        {"192.168.1.11", false}, {"fe80::2", false},        {"fe80::1", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s.IsAllowedClient(QHostAddress(QString::fromLatin1(c.peer))), c.allowed) << c.peer;
}
