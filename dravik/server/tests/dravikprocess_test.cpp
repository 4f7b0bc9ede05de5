// The dravik program itself: port hand-out through the local socket, the
// control connection, single instance, shutdown and the restart signal;
// clients that flood it or never read, and control clients of the service
// that go right after their init.

#include "dravik/testsupport/testclient.h"
#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "testsupport/SanitizerOptions.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

using namespace DravikFrames;

namespace {

QString dravikPath() { return QFileInfo(OwnExecutablePath()).absolutePath() + QStringLiteral("/dravik"); }

QByteArray text(const std::optional<Notification> &n)
{
    return n ? QByteArray::number(n->id) + ":" + n->data : QByteArray("none");
}

// Resident memory of a process in KiB (VmRSS), -1 when it cannot be read.
qint64 residentKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray repeated(const QByteArray &frame, int count)
{
    QByteArray out;
    out.reserve(frame.size() * count);
    for (int i = 0; i < count; ++i)
        out += frame;
    return out;
}

class DravikProcess : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApp(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFileInfo::exists(dravikPath())) << dravikPath().toStdString();
        // The program and this test meet in a runtime folder of their own.
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.path() + QStringLiteral("/etc")).constData(), 1);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")).constData(), 1);
    }

    void TearDown() override
    {
        if (m_line)
            m_line->Stop();
        for (QProcess *p : {&m_first, &m_second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // With keepLog the program's log (its standard error) is kept for
    // loggedSoFar() instead of being passed on.
    void startDravik(QProcess &p, bool keepLog = false, const QStringList &extra = {})
    {
        p.setProcessChannelMode(keepLog ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        // AddressSanitizer holds freed blocks back (256 MB by default), which
        // the memory bounds below would count as growth: a small quarantine.
        // Freed blocks are overwritten: Qt itself is not instrumented, and a
        // use after free in it would otherwise read the old contents and go
        // unnoticed; with them overwritten it crashes and is reported.
        AddAsanOptions(p, QStringLiteral("quarantine_size_mb=8:max_free_fill_size=65536"));
        p.start(dravikPath(), QStringList{QStringLiteral("/L"), QStringLiteral("/LL4095")} + extra);
        ASSERT_TRUE(p.waitForStarted(10000));
    }

    // Reads the control port from the local socket once the program serves it.
    int readPort()
    {
        const QString path = PipeEndpoint::LocalPath();
        QByteArray answer;
        WaitFor([&] {
            if (!QFileInfo::exists(path))
                return false;
            answer = ReadLocalSocket(path, 3000);
            return !answer.isEmpty();
        }, 20000);
        EXPECT_EQ(answer.size(), 8);
        return PortFromAnswer(answer);
    }

    // Sends init (on the fixture database, whose configuration has no
    // interface for these computers) and reads up to the end of the start-up;
    // the data port, 0 when 5 did not come.
    quint16 initUntilReady(TestClient &c, int32_t computerId)
    {
        if (!m_db)
            m_db = std::make_unique<TestDatabase>();
        EXPECT_TRUE(m_db->IsValid()) << m_db->Error().toStdString();
        c.Send(InitCommandFrame(1, 1, computerId, 2, QFile::encodeName(m_db->Path())));
        quint16 dataPort = 0;
        while (const auto n = c.NextNotification(30000)) {
            if (n->id == uint16_t(NotificationId::DataPortReady))
                dataPort = quint16(ReadHex(n->data, 4).value_or(0));
            if (n->id == uint16_t(NotificationId::StartupEnd))
                return dataPort;
        }
        return 0;
    }

    // A control client once the program has let the previous one go (until
    // then a new client is closed at once), with the first keep-alive echo it
    // saw after sending its own ("none" without one).
    std::unique_ptr<TestClient> connectNext(int port, const QByteArray &stamp, std::string &firstEcho)
    {
        std::unique_ptr<TestClient> next;
        std::optional<Notification> echo;
        WaitFor([&] {
            next = std::make_unique<TestClient>();
            if (!next->Connect(quint16(port)))
                return false;
            next->Send(KeepAliveCommandFrame(stamp));
            do
                echo = next->NextNotification(2000);
            while (echo && echo->id != uint16_t(NotificationId::KeepAlive));
            return echo.has_value();
        }, 20000);
        firstEcho = text(echo).toStdString();
        return next;
    }

    // A service on a site database whose computer 1 has a Modbus converter
    // (the fan simulator on TCP) with one fan at address 1; port: the control
    // port it hands out.
    void startServiceOnFanSite(int &port)
    {
        m_fan = std::make_unique<fansim::TFanSimulator>();
        m_line = std::make_unique<fansim::TSimulatorLine>(*m_fan);
        std::string error;
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        ASSERT_TRUE(m_fan->LoadModel(model.readAll().toStdString(), &error)) << error;
        ASSERT_TRUE(m_line->ListenTcp(0, &error)) << error;
        m_line->Start();

        m_db = std::make_unique<TestDatabase>();
        ASSERT_TRUE(m_db->IsValid()) << m_db->Error().toStdString();
        {
            QString sqlError;
            QSqlDatabase c = m_db->Open();
            ASSERT_TRUE(RunSql(c,
                               QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                                              " stackid, interfacetyp, baudrateid, timeout) values (1, 1, 1, ?, 2, 4, -1, 300)"),
                               {QStringLiteral("127.0.0.1:%1").arg(m_line->TcpPort())}, &sqlError))
                << sqlError.toStdString();
            ASSERT_TRUE(RunSql(c,
                               QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid)"
                                              " values (1, 10, '1', 2, 1)"),
                               {}, &sqlError))
                << sqlError.toStdString();
        }
        ASSERT_TRUE(Settings::Write(Settings::Scope::System,
                                    Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("dbpfad")),
                                    m_db->Path()));
        // A database file needs no credentials file.
        setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(m_dir.filePath(QStringLiteral("none.conf"))).constData(), 1);
        startDravik(m_first, true, {QStringLiteral("--service")});
        port = readPort();
        ASSERT_GT(port, 0) << loggedSoFar(m_first).toStdString();
    }

    // Sends init on a new control client as soon as the program takes one (a
    // client that comes while the one before is still connected is closed at
    // once) and reads its notifications up to 5 ("id:data" each); empty when
    // a client was taken and then heard nothing.
    std::unique_ptr<TestClient> initOnTakenClient(int port, const QByteArray &init, QList<QByteArray> &seen)
    {
        seen.clear();
        std::unique_ptr<TestClient> c;
        std::optional<Notification> n;
        WaitFor([&] {
            c = std::make_unique<TestClient>();
            if (!c->Connect(quint16(port)))
                return false;
            c->Send(init);
            WaitFor([&] {
                n = c->NextNotification(20);
                return n || !c->IsConnected();
            }, 30000);
            return n.has_value() || c->IsConnected();
        }, 30000);
        while (n) {
            seen << text(n);
            if (n->id == uint16_t(NotificationId::StartupEnd))
                break;
            n = c->NextNotification(30000);
        }
        return c;
    }

    // What the fan on interface 1, address 1 answers to a read of its start
    // PWM on the data port ("none" without an answer).
    static QByteArray fanAnswer(quint16 dataPort)
    {
        TestClient data;
        if (!data.Connect(dataPort))
            return "no data connection";
        data.Send(BuildDataFrame(1, 2, "GET(1:1, START_PWM);"));
        std::optional<QByteArray> answer;
        do
            answer = data.NextAnswer(30000);
        while (answer && !answer->startsWith("RETURN("));
        return answer.value_or("none");
    }

    QString loggedSoFar(QProcess &p)
    {
        m_log += QString::fromUtf8(p.readAllStandardError());
        return m_log;
    }

    // Waits for the process to end (running the event loop).
    bool waitEnded(QProcess &p, int timeoutMs = 20000)
    {
        return WaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<fansim::TFanSimulator> m_fan;
    std::unique_ptr<fansim::TSimulatorLine> m_line;
    QProcess m_first;
    QProcess m_second;
    QString m_log;
};

} // namespace

TEST_F(DravikProcess, ServesOneClientAndShutsDownCleanly)
{
    startDravik(m_first);
    const int port = readPort();
    ASSERT_GT(port, 0);

    TestClient c;
    ASSERT_TRUE(c.Connect(quint16(port)));
    c.Send(KeepAliveCommandFrame("0102030405060708090A"));
    EXPECT_EQ(text(c.NextNotification()), QByteArray("12:0102030405060708090A"));

    // A second instance ends with an error; the first keeps running.
    startDravik(m_second);
    ASSERT_TRUE(waitEnded(m_second));
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(m_second.exitCode(), 0);
    EXPECT_EQ(m_first.state(), QProcess::Running);

    // Init on a database that does not exist: 2, the database failure (302)
    // twice with its reason, then the data port and the end of the start-up.
    c.Send(InitCommandFrame(1, 1, 4, 2, "/tmp/none.fdb"));
    EXPECT_EQ(text(c.NextNotification()), QByteArray("2:00000004"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(text(c.NextNotification()), QByteArray("6:0000012EDatenbankdatei nicht vorhanden: /tmp/none.fdb"));
    const auto nine = c.NextNotification();
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->id, 9);
    EXPECT_EQ(text(c.NextNotification()), QByteArray("5:00000004"));
    // A line sent anyway is acknowledged and answered with an error word.
    TestClient data;
    ASSERT_TRUE(data.Connect(quint16(ReadHex(nine->data, 4).value_or(0))));
    data.Send(BuildDataFrame(1, 2, "GET(1:1, CURRENT_SPEED);"));
    EXPECT_EQ(data.NextAnswer(), QByteArray("ACKGET(1:1, CURRENT_SPEED);"));
    EXPECT_EQ(data.NextAnswer(), QByteArray("RETURN(GET(1:1, CURRENT_SPEED), ERR_WRONG_INTERFACE);"));
    // The next notification is the echo: the start-up said all it had to.
    c.Send(KeepAliveCommandFrame("AFTERFAILEDSTART0000"));
    EXPECT_EQ(text(c.NextNotification()), QByteArray("12:AFTERFAILEDSTART0000"));

    c.Send(ShutdownCommandFrame());
    EXPECT_EQ(text(c.NextNotification()), QByteArray("7:00000004"));
    EXPECT_EQ(text(c.NextNotification()), QByteArray("8:00000004"));
    EXPECT_TRUE(c.WaitClosed());
    ASSERT_TRUE(waitEnded(m_first));
    EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_first.exitCode(), 0);
}

TEST_F(DravikProcess, EndsOnceTheRestartSignalIsReleasedAfterPairing)
{
    // This test process plays the API library, which holds the signal.
    ASSERT_TRUE(SignalRestart());
    startDravik(m_first);
    const int port = readPort();
    ASSERT_GT(port, 0);
    TestClient c;
    ASSERT_TRUE(c.Connect(quint16(port)));
    c.Send(BluetoothPairingCommandFrame("00:11:22:33:44:55"));
    EXPECT_EQ(text(c.NextNotification()), QByteArray("14:013C")); // no strand list

    // While the signal is held nothing happens.
    EXPECT_FALSE(c.NextNotification(2500));
    EXPECT_EQ(m_first.state(), QProcess::Running);

    QElapsedTimer clock;
    clock.start();
    ReleaseRestartSignal();
    EXPECT_EQ(text(c.NextNotification()), QByteArray("7:00000000"));
    const qint64 shutdownAfter = clock.elapsed();
    EXPECT_EQ(text(c.NextNotification()), QByteArray("8:00000000"));
    ASSERT_TRUE(waitEnded(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
    // About one watch period plus the shutdown delay; generous bound.
    EXPECT_LT(shutdownAfter, 5000);
}

TEST_F(DravikProcess, DataClientThatNeverReadsLeavesMemoryBoundedAndLosesNoAnswer)
{
    startDravik(m_first, true);
    const int port = readPort();
    ASSERT_GT(port, 0);
    auto control = std::make_unique<TestClient>();
    ASSERT_TRUE(control->Connect(quint16(port)));
    const quint16 dataPort = initUntilReady(*control, 4);
    ASSERT_NE(dataPort, 0);
    const qint64 pid = m_first.processId();
    const qint64 before = residentKiB(pid);
    ASSERT_GT(before, 0);

    // Long lines on one interface, each acknowledged with its own text, from
    // a client that does not read. It offers up to 300 MB; the program may
    // grow by far less than that (150 MB) while it holds the client back.
    constexpr qint64 kOffered = qint64(300) << 20;
#ifdef VENTIQ_SANITIZED
    // The sanitizer's shadow memory and its small quarantine come on top.
    constexpr qint64 kAllowedKiB = qint64(190) << 10;
#else
    constexpr qint64 kAllowedKiB = qint64(150) << 10;
#endif
    constexpr int kLinesPerBatch = 64;
    const QByteArray fcl = "GET(1:1, " + QByteArray(900, 'A') + ");";
    const QByteArray batch = repeated(BuildDataFrame(1, 2, fcl), kLinesPerBatch);
    ASSERT_GT(batch.size(), kLinesPerBatch * 900);
    TestClient flood;
    flood.LimitReceiveBuffer(64 * 1024);
    ASSERT_TRUE(flood.Connect(dataPort));
    qint64 written = 0;
    qint64 lines = 0;
    qint64 peak = before;
    qint64 taken = -1;
    QElapsedTimer sinceTaken; // since the kernel last took bytes of the client
    sinceTaken.start();
    WaitFor([&] {
        while (flood.Unsent() < (1 << 20) && written < kOffered) {
            flood.Send(batch);
            written += batch.size();
            lines += kLinesPerBatch;
        }
        peak = qMax(peak, residentKiB(pid));
        if (written - flood.Unsent() != taken) {
            taken = written - flood.Unsent();
            sinceTaken.restart();
        }
        // Held back (nothing taken for 3 s), all offered, or too much memory.
        return sinceTaken.elapsed() > 3000 || flood.Unsent() == 0 || peak - before > kAllowedKiB;
    }, 180000);
    ASSERT_LT(peak - before, kAllowedKiB) << "resident memory grew from " << before << " KiB to " << peak
                                          << " KiB after " << (taken >> 20) << " MB taken";
    EXPECT_LT(taken, kOffered) << "the client was never held back";
    EXPECT_TRUE(loggedSoFar(m_first).contains(QStringLiteral("Client holt seine Antworten nicht ab")));

    // The control connection is served meanwhile.
    control->Send(KeepAliveCommandFrame("WHILEHELD00000000000"));
    EXPECT_EQ(text(control->NextNotification()), QByteArray("12:WHILEHELD00000000000"));

    // Once the client reads, it gets the acknowledgement and the answer of
    // every line it sent, in order (computer 4 has no interface, so each
    // line is answered with ERR_WRONG_INTERFACE).
    const QByteArray returned = "RETURN(" + fcl.chopped(1) + ", ERR_WRONG_INTERFACE);";
    qint64 acknowledged = 0;
    while (acknowledged < lines) {
        const auto a = flood.NextAnswer(30000);
        if (!a)
            break;
        ASSERT_EQ(*a, "ACK" + fcl) << "answer " << acknowledged;
        const auto r = flood.NextAnswer(30000);
        ASSERT_TRUE(r) << "answer " << acknowledged;
        ASSERT_EQ(*r, returned) << "answer " << acknowledged;
        ++acknowledged;
    }
    EXPECT_EQ(acknowledged, lines);
    EXPECT_LT(residentKiB(pid) - before, kAllowedKiB);

    // The client goes, then the control client; the next client is served.
    flood.Close();
    control->Close();
    control.reset();
    std::string echo;
    auto next = connectNext(port, "NEXT0000000000000000", echo);
    ASSERT_EQ(echo, "12:NEXT0000000000000000");
    const quint16 nextPort = initUntilReady(*next, 5);
    ASSERT_NE(nextPort, 0);
    TestClient data;
    ASSERT_TRUE(data.Connect(nextPort));
    data.Send(BuildDataFrame(1, 2, "GET(1:1, CURRENT_SPEED);"));
    EXPECT_EQ(data.NextAnswer(), QByteArray("ACKGET(1:1, CURRENT_SPEED);"));
    EXPECT_LT(residentKiB(pid) - before, kAllowedKiB);
}

TEST_F(DravikProcess, KeepAliveFloodLeavesTheNextClientAndTheShutdownWorking)
{
    startDravik(m_first, true);
    const int port = readPort();
    ASSERT_GT(port, 0);
    // 200,000 keep-alives in 66 kB batches, far faster than the echoes may
    // go out (one per 25 ms).
    const QByteArray batch = repeated(KeepAliveCommandFrame("FLOOD000000000000000"), 2000);
    const auto stream = [&](TestClient &c) {
        for (int i = 0; i < 100; ++i) {
            c.Send(batch);
            WaitFor([&] { return c.Unsent() < (1 << 20); }, 60000);
        }
        return WaitFor([&] { return c.Unsent() == 0; }, 60000);
    };

    {
        // The flooding client's latest keep-alive is echoed soon after the flood.
        TestClient flood;
        ASSERT_TRUE(flood.Connect(quint16(port)));
        ASSERT_TRUE(stream(flood));
        flood.Send(KeepAliveCommandFrame("LAST0000000000000000"));
        // Up to 400 echoes of the flood (10 s of notifications) may come first.
        std::string seen;
        int floodEchoes = 0;
        for (;;) {
            const auto n = flood.NextNotification(30000);
            seen = text(n).toStdString();
            if (!n || n->data != "FLOOD000000000000000" || ++floodEchoes >= 400)
                break;
        }
        ASSERT_EQ(seen, "12:LAST0000000000000000") << floodEchoes << " echoes of the flood came first";
        EXPECT_TRUE(loggedSoFar(m_first).contains(QStringLiteral("Keep-Alive schneller als die Meldungen gesendet werden")));

        // It floods again and leaves without reading.
        ASSERT_TRUE(stream(flood));
        flood.Close();
    }

    // The next client starts without the flood's echoes, and its init ends.
    std::string echo;
    auto next = connectNext(port, "NEXT0000000000000000", echo);
    ASSERT_EQ(echo, "12:NEXT0000000000000000") << "the next client got what was left for the one before";
    ASSERT_NE(initUntilReady(*next, 6), 0);

    // A shutdown ends while the client keeps flooding.
    next->Send(batch);
    next->Send(ShutdownCommandFrame());
    QList<uint16_t> ids;
    WaitFor([&] {
        if (next->IsConnected() && next->Unsent() < (1 << 20))
            next->Send(batch);
        while (const auto n = next->NextNotification(0))
            if (n->id != uint16_t(NotificationId::KeepAlive))
                ids << n->id;
        return ids.contains(uint16_t(NotificationId::ShutdownEnd));
    }, 60000);
    EXPECT_EQ(ids, (QList<uint16_t>{7, 8}));
    ASSERT_TRUE(waitEnded(m_first));
    EXPECT_EQ(m_first.exitCode(), 0);
}

// A service on a site database whose computer 1 has a Modbus converter (the
// fan simulator on TCP): every init closes the strand list of the one before,
// and opening the converter again waits in the event loop for the old
// connection's close. Control clients that go right after their init, as a
// main program that crashes or reloads at once, leave the service serving,
// in whatever way they go; the next client then starts, reaches the fan, and
// the service ends cleanly on SIGTERM.
TEST_F(DravikProcess, AServiceKeepsServingControlClientsThatGoRightAfterTheirInit)
{
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(startServiceOnFanSite(port));
    const QByteArray init = InitCommandFrame(1, 1, 1, 2, QFile::encodeName(m_db->Path()));
    struct Road
    {
        const char *what;
        QByteArray sent;
        int clients;      // at once
        int rounds;       // one after the other
        bool waitAccepted; // each round on a client the service has taken
    };
    const Road roads[] = {
        {"init, then gone", init, 1, 5, true},
        {"init twice, then gone", init + init, 1, 5, true},
        {"gone in the middle of a frame", init + init.left(init.size() / 2), 1, 5, true},
        {"several at once", init, 4, 3, false},
        {"many in a row, 10 ms apart", init, 1, 12, false},
    };
    int round = 0;
    for (const Road &r : roads) {
        SCOPED_TRACE(r.what);
        for (int i = 0; i < r.rounds; ++i) {
            std::vector<std::unique_ptr<TestClient>> clients;
            if (r.waitAccepted) {
                const QByteArray stamp = "ROUND" + QByteArray::number(++round).rightJustified(15, '0');
                std::string echo;
                clients.push_back(connectNext(port, stamp, echo));
                ASSERT_EQ(echo, "12:" + stamp.toStdString()) << loggedSoFar(m_first).right(3000).toStdString();
            }
            while (int(clients.size()) < r.clients) {
                clients.push_back(std::make_unique<TestClient>());
                clients.back()->Connect(quint16(port));
            }
            for (const auto &c : clients)
                c->Send(r.sent);
            for (const auto &c : clients)
                c->Close();
            if (!r.waitAccepted)
                Spin(10);
            ASSERT_EQ(m_first.state(), QProcess::Running) << loggedSoFar(m_first).right(3000).toStdString();
        }
    }

    std::string echo;
    auto last = connectNext(port, "LAST0000000000000000", echo);
    ASSERT_EQ(echo, "12:LAST0000000000000000") << loggedSoFar(m_first).right(3000).toStdString();
    const quint16 dataPort = initUntilReady(*last, 1);
    ASSERT_NE(dataPort, 0);
    EXPECT_EQ(fanAnswer(dataPort), QByteArray("RETURN(GET(1:1, START_PWM), 20);"));

    ASSERT_EQ(m_first.state(), QProcess::Running) << loggedSoFar(m_first).right(3000).toStdString();
    ASSERT_EQ(::kill(pid_t(m_first.processId()), SIGTERM), 0);
    // The interface's report may still come before the shutdown's.
    QList<QByteArray> shutdown;
    while (const auto n = last->NextNotification())
        if (n->id != uint16_t(NotificationId::QueueInitDone) && (shutdown << text(n)).size() == 2)
            break;
    EXPECT_EQ(shutdown, (QList<QByteArray>{"7:00000001", "8:00000001"}));
    ASSERT_TRUE(waitEnded(m_first));
    EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_first.exitCode(), 0) << loggedSoFar(m_first).right(3000).toStdString();
}

// A main program that crashes right after its init and is started again at
// once: its new control client comes while the service still carries out
// the init of the one that went (closing the converter of the strand list
// before waits in the event loop). The new client's init is carried out after
// it, and the client gets the reports of its own start, not those of the one
// that went, and reaches the fan.
TEST_F(DravikProcess, AServiceServesTheInitOfAClientThatComesWhileTheStartOfOneThatWentRuns)
{
    int port = 0;
    ASSERT_NO_FATAL_FAILURE(startServiceOnFanSite(port));
    const QByteArray init = InitCommandFrame(1, 1, 1, 2, QFile::encodeName(m_db->Path()));
    QList<QByteArray> seen;
    ASSERT_TRUE(initOnTakenClient(port, init, seen));
    ASSERT_EQ(seen.value(seen.size() - 1), QByteArray("5:00000001")) << seen.join(' ').toStdString();

    // A client that inits (computer 2, no interface) and goes while the
    // service still closes the converter of the strand list before, and a
    // client that comes at once and inits computer 1, as a main program
    // started again: the second gets its own start and reaches the fan.
    const QByteArray other = InitCommandFrame(1, 1, 2, 2, QFile::encodeName(m_db->Path()));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("init and gone, the next at once: round " + std::to_string(i + 1));
        std::string echo;
        const QByteArray stamp = "GONE" + QByteArray::number(i).rightJustified(16, '0');
        auto gone = connectNext(port, stamp, echo);
        ASSERT_EQ(echo, "12:" + stamp.toStdString()) << loggedSoFar(m_first).right(3000).toStdString();
        gone->Send(other);
        gone->Close();
        const auto next = initOnTakenClient(port, init, seen);
        ASSERT_FALSE(seen.isEmpty()) << "the start-up was never answered; " << loggedSoFar(m_first).right(3000).toStdString();
        EXPECT_EQ(seen.first(), QByteArray("2:00000001")) << seen.join(' ').toStdString();
        ASSERT_EQ(seen.last(), QByteArray("5:00000001")) << seen.join(' ').toStdString();
        const auto portText = std::find_if(seen.rbegin(), seen.rend(), [](const QByteArray &t) { return t.startsWith("9:"); });
        ASSERT_NE(portText, seen.rend());
        EXPECT_EQ(fanAnswer(quint16(ReadHex(portText->mid(2), 4).value_or(0))),
                  QByteArray("RETURN(GET(1:1, START_PWM), 20);"));
    }

    ASSERT_EQ(m_first.state(), QProcess::Running) << loggedSoFar(m_first).right(3000).toStdString();
}
