// Several control computers on one Firebird server, tried as a user would:
// a private server on loopback, the database created on it with
// ventiq-createdb, two dravik programs (the second listening on 127.0.0.2
// with its own runtime folder and settings), each with a simulated fan.
// Starts that cannot have their database end as failed starts with their
// reason; SIGTERM and SIGINT take the orderly way out. The service says on
// standard error what it serves and when it stops, and a second start of it
// ends as a fault of the set-up.

#include "dravik/testsupport/testclient.h"
#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "testsupport/database/PrivateFirebirdServer.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace DravikFrames;

namespace {

const QString kDravikKey = QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\Dravik");
const QByteArray kDatabaseFailed = "6:0000012E"; // 302

QString bin(const char *name) { return qEnvironmentVariable("VENTIQ_BIN_DIR") + QLatin1Char('/') + QLatin1String(name); }

std::string text(const std::optional<Notification> &n)
{
    return n ? NotificationText(*n).toStdString() : std::string("none");
}

std::string modbusModel(const char *startPwm)
{
    QFile f(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    std::string model = f.readAll().toStdString();
    const std::string line = "holding D000 0000 0000 0000 0014";
    const auto at = model.find(line);
    if (at != std::string::npos)
        model.replace(at + line.size() - 4, 4, startPwm);
    return model;
}

// One dravik program with its own runtime folder, system settings and
// credentials file; its log (standard error) is kept.
class DravikProgram
{
public:
    explicit DravikProgram(const QString &folder) : FFolder(folder)
    {
        QDir().mkpath(Runtime());
        QDir().mkpath(Config());
        QFile::setPermissions(Runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~DravikProgram()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }

    QString Runtime() const { return FFolder + QStringLiteral("/run"); }
    QString Config() const { return FFolder + QStringLiteral("/config"); }

    // A system setting of this program (under the dravik key, or a full key).
    bool Set(const QString &name, const QVariant &value, const QString &key = kDravikKey)
    {
        const QByteArray own = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Config()));
        const bool ok = Settings::Write(Settings::Scope::System, Settings::Key(key, name), value);
        qputenv("XDG_CONFIG_DIRS", own);
        return ok;
    }
    // A setting of the user this program runs as.
    bool SetForUser(const QString &key, const QString &name, const QVariant &value)
    {
        const QByteArray own = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FFolder + QStringLiteral("/home")));
        const bool ok = Settings::Write(Settings::Scope::User, Settings::Key(key, name), value);
        qputenv("XDG_CONFIG_HOME", own);
        return ok;
    }

    bool Start(const QString &credentials, const QStringList &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), Config());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), FFolder + QStringLiteral("/home"));
        env.insert(QStringLiteral("VENTIQ_DB_CREDENTIALS"), credentials);
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        FProcess.start(bin("dravik"), QStringList{QStringLiteral("/L"), QStringLiteral("/LL4095")} + extra);
        return FProcess.waitForStarted(10000);
    }

    // The control port: from the local socket, or from the TCP hand-out.
    int LocalPort()
    {
        const QByteArray own = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime()));
        const QString path = PipeEndpoint::LocalPath();
        qputenv("XDG_RUNTIME_DIR", own);
        QByteArray answer;
        WaitFor([&] { return QFileInfo::exists(path) && !(answer = ReadLocalSocket(path, 3000)).isEmpty(); }, 20000);
        return PortFromAnswer(answer);
    }
    int TcpPort(const QHostAddress &host, quint16 pipePort)
    {
        QByteArray answer;
        WaitFor([&] { return !(answer = ReadTcp(host, pipePort, 3000)).isEmpty(); }, 20000);
        return PortFromAnswer(answer);
    }

    QString Log()
    {
        FLog += QString::fromLocal8Bit(FProcess.readAllStandardError());
        return FLog;
    }
    bool WaitEnded(int ms)
    {
        return WaitFor([&] { Log(); return FProcess.state() == QProcess::NotRunning; }, ms);
    }
    QProcess &Process() { return FProcess; }
    bool Holds(const QString &mutex)
    {
        const QByteArray own = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime()));
        const bool held = NamedMutex::Exists(mutex);
        qputenv("XDG_RUNTIME_DIR", own);
        return held;
    }

private:
    QString FFolder;
    QProcess FProcess;
    QString FLog;
};

// Reads the data connection until the RETURN line of a line sent before.
std::string awaitReturn(TestClient &data, const QByteArray &fcl)
{
    const QByteArray head = "RETURN(" + fcl.left(fcl.size() - 1);
    while (auto a = data.NextAnswer(30000))
        if (a->startsWith(head))
            return a->toStdString();
    return "none";
}

// Sends a line for a fan of device type 2 (Modbus) and reads the data
// connection until its RETURN line.
std::string ask(TestClient &data, int32_t interfaceId, const QByteArray &fcl)
{
    data.Send(BuildDataFrame(interfaceId, 2, fcl));
    return awaitReturn(data, fcl);
}

// Error-level lines of a log.
QStringList errorLines(const QString &log)
{
    QStringList out;
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("[FEHLER ]")))
            out << line;
    return out;
}

// Reads each computer's start notifications: computer, interface and fan
// lines for its own numbers, and the data port it hands out.
void ExpectStartups(TestClient &controlA, TestClient &controlB, quint16 (&dataPort)[2])
{
    TestClient *controls[2] = {&controlA, &controlB};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> seen;
        for (const Notification &n : ReadStartup(*controls[i], 1)) {
            seen.push_back(NotificationText(n).toStdString());
            if (n.id == uint16_t(NotificationId::DataPortReady))
                dataPort[i] = quint16(ReadHex(n.data, 4).value_or(0));
        }
        const std::string computer = i == 0 ? "00000001" : "00000002";
        const std::string iface = i == 0 ? "00000001" : "00000002";
        const std::vector<std::string> expected = {"2:" + computer, "3:00000001", "5:" + computer,
                                                   "4:" + iface + "0000000100000000"};
        for (const std::string &e : expected)
            EXPECT_NE(std::find(seen.begin(), seen.end(), e), seen.end()) << e << " in " << ::testing::PrintToString(seen);
        ASSERT_NE(dataPort[i], 0) << ::testing::PrintToString(seen);
    }
}

// SIGTERM ends A (which has had the database open) the orderly way: the
// shutdown notifications, its log's end line, the lock released.
void ExpectOrderlyEndOnSigterm(DravikProgram &a, TestClient &controlA)
{
    ASSERT_TRUE(a.Holds(QStringLiteral("VentiqServerMutex")));
    ASSERT_EQ(::kill(pid_t(a.Process().processId()), SIGTERM), 0);
    EXPECT_EQ(text(controlA.NextNotification()), "7:00000001");
    EXPECT_EQ(text(controlA.NextNotification()), "8:00000001");
    ASSERT_TRUE(a.WaitEnded(15000));
    EXPECT_EQ(a.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(a.Process().exitCode(), 0);
    EXPECT_TRUE(a.Log().contains(QStringLiteral("Dravik wurde beendet")));
    EXPECT_FALSE(a.Holds(QStringLiteral("VentiqServerMutex")));
}

// With the server gone, B's next start fails with the reason, and B still
// answers (lines get an error word, not silence).
void ExpectFailedStartWithoutServer(TestClient &controlB, const QString &database)
{
    controlB.Send(InitCommandFrame(1, 1, 2, 1, database.toLocal8Bit()));
    std::vector<std::string> seen;
    for (const Notification &n : ReadStartup(controlB, 0, 90000))
        seen.push_back(NotificationText(n).toStdString());
    const std::string all = ::testing::PrintToString(seen);
    ASSERT_GE(seen.size(), 5u) << all;
    EXPECT_EQ(seen.front(), "2:00000002") << all;
    EXPECT_EQ(seen[seen.size() - 2].substr(0, 2), "9:") << all;
    EXPECT_EQ(seen.back(), "5:00000002") << all; // the start-up ends, failed
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string &t) { return t.rfind(kDatabaseFailed.toStdString(), 0) == 0; }), 2)
        << all;
    controlB.Send(KeepAliveCommandFrame("AFTERSERVERWENTAWAY0"));
    EXPECT_EQ(text(controlB.NextNotification()), "12:AFTERSERVERWENTAWAY0");
}

class ServerMode : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApp(); }
    void SetUp() override
    {
        if (!QFileInfo::exists(bin("dravik")))
            GTEST_SKIP() << "no dravik program next to the tests";
        ASSERT_TRUE(FDir.isValid());
        FCredentials = FDir.filePath(QStringLiteral("database.conf"));
    }

    // The database, created on the server by the tool (the administrator's
    // password on standard input, the server's in the credentials file).
    void CreateDatabaseWithTheTool(const QString &database)
    {
        QProcess create;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), FDir.filePath(QStringLiteral("tool-config")));
        create.setProcessEnvironment(env);
        create.start(bin("ventiq-createdb"),
                     {database, QStringLiteral("--server-credentials"), FCredentials, QStringLiteral("--password-stdin")});
        ASSERT_TRUE(create.waitForStarted(10000));
        create.write("Admin-Passwort-1\n");
        create.closeWriteChannel();
        ASSERT_TRUE(create.waitForFinished(120000));
        ASSERT_EQ(create.exitCode(), 0) << create.readAllStandardError().toStdString();
        // A second run finds the file there and leaves it alone.
        create.start(bin("ventiq-createdb"),
                     {database, QStringLiteral("--server-credentials"), FCredentials, QStringLiteral("--password-stdin")});
        ASSERT_TRUE(create.waitForStarted(10000));
        create.write("Admin-Passwort-2\n");
        create.closeWriteChannel();
        ASSERT_TRUE(create.waitForFinished(120000));
        EXPECT_EQ(create.exitCode(), 1);
    }

    // Computer 2 on 127.0.0.2, one interface per computer with its simulated
    // fan on the given port, both fans in zone 1.
    void FillTwoComputers(const QString &database, const DatabaseTools::Credentials &sysdba, uint16_t portA, uint16_t portB)
    {
        QString error;
        const QString conn = QStringLiteral("servermode-fill");
        ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(conn, database, sysdba, &error)) << error.toStdString();
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (1, 2, '127.0.0.2')")))
            << q.lastError().text().toStdString();
        for (int computer = 1; computer <= 2; ++computer) {
            ASSERT_TRUE(q.prepare(QStringLiteral(
                "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp,"
                " baudrateid, timeout) values (1, ?, ?, ?, 2, 4, -1, 300)")));
            q.addBindValue(computer);
            q.addBindValue(computer);
            q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(computer == 1 ? portA : portB));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) "
                                              "values (1, %1, '1', 2, %2)").arg(9 + computer).arg(computer)))
                << q.lastError().text().toStdString();
            ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, %1)")
                                   .arg(9 + computer)))
                << q.lastError().text().toStdString();
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(conn);
    }

    // Computer 1 with the site's settings; computer 2 listens on 127.0.0.2
    // and hands out its control port on the given TCP port. Both started.
    void StartBoth(DravikProgram &a, DravikProgram &b, const QString &database, uint16_t pipePort)
    {
        ASSERT_TRUE(a.Set(QStringLiteral("dbpfad"), database, QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq")));
        ASSERT_TRUE(b.Set(QStringLiteral("ListenAddress"), QStringLiteral("127.0.0.2")) &&
                    b.Set(QStringLiteral("PipePort"), pipePort) &&
                    b.Set(QStringLiteral("AllowedClients"), QStringLiteral("127.0.0.1")) &&
                    b.Set(QStringLiteral("DatabaseHost"), QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(a.Start(FCredentials));
        ASSERT_TRUE(b.Start(FCredentials));
    }

    QTemporaryDir FDir;
    QString FCredentials;
};

} // namespace

TEST_F(ServerMode, TwoComputersOnADatabaseCreatedOnAPrivateServer)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    auto server = std::make_unique<PrivateFirebirdServer>();
    QString error;
    ASSERT_TRUE(server->Start(&error)) << error.toStdString();
    const QString database = server->Text(QStringLiteral("ventiq.fdb"));
    const DatabaseTools::Credentials sysdba{QStringLiteral("SYSDBA"), server->Password()};
    ASSERT_TRUE(DatabaseTools::SaveCredentials(FCredentials, sysdba));

    ASSERT_NO_FATAL_FAILURE(CreateDatabaseWithTheTool(database));

    // One simulated Modbus fan per computer (start PWM 20 and 33).
    fansim::TFanSimulator fanA, fanB;
    fansim::TSimulatorLine lineA(fanA), lineB(fanB);
    std::string simError;
    ASSERT_TRUE(fanA.LoadModel(modbusModel("0014"), &simError)) << simError;
    ASSERT_TRUE(fanB.LoadModel(modbusModel("0021"), &simError)) << simError;
    ASSERT_TRUE(lineA.ListenTcp(0, &simError)) << simError;
    ASSERT_TRUE(lineB.ListenTcp(0, &simError)) << simError;
    lineA.Start();
    lineB.Start();
    const std::shared_ptr<void> stopLines(nullptr, [&](void *) {
        lineA.Stop();
        lineB.Stop();
    });
    ASSERT_NO_FATAL_FAILURE(FillTwoComputers(database, sysdba, lineA.TcpPort(), lineB.TcpPort()));

    // Computer 1 with the site's settings; computer 2 on 127.0.0.2.
    uint16_t pipePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        pipePort = probe.serverPort();
    }
    DravikProgram a(FDir.filePath(QStringLiteral("a")));
    DravikProgram b(FDir.filePath(QStringLiteral("b")));
    ASSERT_NO_FATAL_FAILURE(StartBoth(a, b, database, pipePort));
    const int portA = a.LocalPort();
    const int portB = b.TcpPort(QHostAddress(QStringLiteral("127.0.0.2")), pipePort);
    ASSERT_GT(portA, 0);
    ASSERT_GT(portB, 0);
    TestClient controlA, controlB;
    ASSERT_TRUE(controlA.Connect(quint16(portA)));
    ASSERT_TRUE(controlB.ConnectTo(QHostAddress(QStringLiteral("127.0.0.2")), quint16(portB)));

    // Both start at once: A from its setting (the init's text is ignored), B
    // from the text of the init command.
    controlA.Send(InitCommandFrame(1, 1, 1, 1, "ignored.fdb"));
    controlB.Send(InitCommandFrame(1, 1, 2, 1, database.toLocal8Bit()));
    quint16 dataPort[2] = {0, 0};
    ASSERT_NO_FATAL_FAILURE(ExpectStartups(controlA, controlB, dataPort));
    TestClient dataA, dataB;
    ASSERT_TRUE(dataA.Connect(dataPort[0]));
    ASSERT_TRUE(dataB.ConnectTo(QHostAddress(QStringLiteral("127.0.0.2")), dataPort[1]));

    // Each one's fan, one after the other and then both at the same time.
    EXPECT_EQ(ask(dataA, 1, "GET(1:1, START_PWM);"), "RETURN(GET(1:1, START_PWM), 20);");
    EXPECT_EQ(ask(dataB, 2, "GET(2:1, START_PWM);"), "RETURN(GET(2:1, START_PWM), 33);");
    dataA.Send(BuildDataFrame(1, 2, "GET(1:1, START_PWM);"));
    dataB.Send(BuildDataFrame(2, 2, "GET(2:1, START_PWM);"));
    EXPECT_EQ(awaitReturn(dataA, "GET(1:1, START_PWM);"), "RETURN(GET(1:1, START_PWM), 20);");
    EXPECT_EQ(awaitReturn(dataB, "GET(2:1, START_PWM);"), "RETURN(GET(2:1, START_PWM), 33);");

    // A good start logs nothing at error level.
    EXPECT_TRUE(errorLines(a.Log()).isEmpty()) << errorLines(a.Log()).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errorLines(b.Log()).isEmpty()) << errorLines(b.Log()).join(QLatin1Char('\n')).toStdString();

    ASSERT_NO_FATAL_FAILURE(ExpectOrderlyEndOnSigterm(a, controlA));

    // The server goes away.
    server.reset();
    ExpectFailedStartWithoutServer(controlB, database);
}

TEST_F(ServerMode, StartsWithoutTheirDatabaseFailWithTheReason)
{
    // A port on which no server listens.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // A database of another version (embedded).
    TestDatabase other;
    ASSERT_TRUE(other.IsValid()) << other.Error().toStdString();
    {
        QSqlDatabase c = other.Open();
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update RUVO_DBVERSION set dbversion = 2")));
    }
    const QString unreachable = QStringLiteral("127.0.0.1/%1:/srv/ventiq/ventiq.fdb").arg(closedPort);

    enum class Credentials { Owner, Missing, OpenToOthers };
    struct Case
    {
        const char *what;
        QString database;
        Credentials credentials;
        QString reason; // in notification 6 and in the log
    };
    const Case cases[] = {
        {"unreachable server", unreachable, Credentials::Owner, QStringLiteral("connect")},
        {"wrong server address", QStringLiteral("127.0.0.1/70000:/srv/ventiq/ventiq.fdb"), Credentials::Owner,
         QStringLiteral("Ungültige Datenbankangabe: 127.0.0.1/70000:")},
        {"refused host", QStringLiteral("192.0.2.7:/srv/ventiq/ventiq.fdb"), Credentials::Owner,
         QStringLiteral("Datenbankserver nicht zugelassen: 192.0.2.7")},
        {"missing credentials file", unreachable, Credentials::Missing,
         QStringLiteral("Zugangsdatei der Datenbank fehlt (für den Datenbankserver nötig, Modus 0600): ") + FCredentials},
        {"credentials open to others", unreachable, Credentials::OpenToOthers, QStringLiteral("Modus muss 0600 sein")},
        {"database of another version", other.Path(), Credentials::Owner,
         QStringLiteral("Unbekannte Datenbankversion 2 (erwartet 3)")},
    };

    DravikProgram p(FDir.filePath(QStringLiteral("p")));
    ASSERT_TRUE(p.Start(FCredentials));
    const int port = p.LocalPort();
    ASSERT_GT(port, 0);
    TestClient control;
    ASSERT_TRUE(control.Connect(quint16(port)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(FCredentials);
        if (c.credentials != Credentials::Missing) {
            ASSERT_TRUE(DatabaseTools::SaveCredentials(FCredentials, {QStringLiteral("SYSDBA"), QStringLiteral("secret")}));
        }
        if (c.credentials == Credentials::OpenToOthers) {
            ASSERT_TRUE(QFile::setPermissions(FCredentials, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        control.Send(InitCommandFrame(1, 1, 1, 1, c.database.toLocal8Bit()));
        std::vector<std::string> seen;
        quint16 dataPort = 0;
        for (const Notification &n : ReadStartup(control, 0, 90000)) {
            seen.push_back(Windows1252::Decode(NotificationText(n)).toStdString());
            if (n.id == uint16_t(NotificationId::DataPortReady))
                dataPort = quint16(ReadHex(n.data, 4).value_or(0));
        }
        const std::string all = ::testing::PrintToString(seen);
        // 2, the failure with its reason twice, the data port, the end.
        ASSERT_EQ(seen.size(), 5u) << all;
        EXPECT_EQ(seen[0], "2:00000001");
        for (int i : {1, 2}) {
            EXPECT_EQ(seen[i].rfind(kDatabaseFailed.toStdString(), 0), 0u) << all;
            EXPECT_NE(QString::fromStdString(seen[i]).indexOf(c.reason, 0, Qt::CaseInsensitive), -1) << all;
        }
        EXPECT_EQ(seen[3].substr(0, 2), "9:") << all;
        EXPECT_EQ(seen[4], "5:00000001") << all;
        control.Send(KeepAliveCommandFrame("AFTERFAILEDSTART0000"));
        EXPECT_EQ(text(control.NextNotification()), "12:AFTERFAILEDSTART0000");
        // A line sent anyway gets its answer.
        TestClient data;
        ASSERT_TRUE(data.Connect(dataPort));
        EXPECT_EQ(ask(data, 1, "GET(1:1, START_PWM);"), "RETURN(GET(1:1, START_PWM), ERR_WRONG_INTERFACE);");
        EXPECT_TRUE(p.Log().contains(c.reason, Qt::CaseInsensitive)) << "log without the reason";
    }

    // SIGINT ends it as well, with the database library loaded.
    ASSERT_EQ(::kill(pid_t(p.Process().processId()), SIGINT), 0);
    EXPECT_EQ(text(control.NextNotification()), "7:00000001");
    EXPECT_EQ(text(control.NextNotification()), "8:00000001");
    ASSERT_TRUE(p.WaitEnded(15000));
    EXPECT_EQ(p.Process().exitCode(), 0);
    EXPECT_TRUE(p.Log().contains(QStringLiteral("Dravik wurde beendet")));
}

// The service's database file damaged or no database at all: a fault of the
// site's set-up that a new start cannot mend, so the service ends with 78
// (the service manager does not retry it) and names the file; a sound copy
// of the same database serves.
TEST_F(ServerMode, AServiceOnADamagedDatabaseFileEndsAsASetUpFault)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    QFile source(tdb.Path());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray database = source.readAll();
    constexpr int kPage = 8192;
    ASSERT_GT(database.size(), 64 * kPage);
    const struct
    {
        const char *what;
        QByteArray content;
        int status;
    } cases[] = {
        {"garbage", QByteArray("no database\n").repeated(1000), 78},
        {"empty", QByteArray(), 78},
        {"cut short", database.left(database.size() / 2 + 123), 78},
        {"cut at a page", database.left(32 * kPage), 78},
        {"pages overwritten", database.left(5 * kPage) + QByteArray(20 * kPage, 'U') + database.mid(25 * kPage), 78},
        {"sound copy", database, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = FDir.filePath(QStringLiteral("site%1.fdb").arg(n));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.content), c.content.size());
        }
        DravikProgram p(FDir.filePath(QStringLiteral("damaged%1").arg(n++)));
        ASSERT_TRUE(p.Set(QStringLiteral("dbpfad"), file, QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq")));
        ASSERT_TRUE(p.Start(FCredentials, {QStringLiteral("--service")}));
        if (c.status == 0) {
            // It serves: its port hand-out answers; SIGTERM ends it.
            ASSERT_GT(p.LocalPort(), 0) << p.Log().toStdString();
            ASSERT_EQ(::kill(pid_t(p.Process().processId()), SIGTERM), 0);
        }
        ASSERT_TRUE(p.WaitEnded(60000));
        EXPECT_EQ(p.Process().exitCode(), c.status) << p.Log().toStdString();
        EXPECT_EQ(p.Log().contains(QStringLiteral("dravik: database file damaged or not a database: ") + file), c.status == 78)
            << p.Log().toStdString();
    }
}

// A dravik started by a main program ends by itself when that program ends
// without the shutdown command (a crash, a kill), and at once when it was
// gone before; a service is told apart and keeps running.
TEST_F(ServerMode, ALocalDravikEndsWithTheProgramThatStartedIt)
{
    struct Case
    {
        const char *what;
        bool ownerGoneBefore;
    };
    for (const Case &c : {Case{"the owner is killed", false}, Case{"the owner was gone before", true}}) {
        SCOPED_TRACE(c.what);
        QProcess owner;
        owner.start(QStringLiteral("sleep"), {QStringLiteral("300")});
        ASSERT_TRUE(owner.waitForStarted(10000));
        const qint64 ownerPid = owner.processId();
        if (c.ownerGoneBefore) {
            owner.kill();
            ASSERT_TRUE(owner.waitForFinished(10000));
        }
        DravikProgram p(FDir.filePath(QStringLiteral("owned%1").arg(int(c.ownerGoneBefore))));
        ASSERT_TRUE(p.Start(FCredentials, {QStringLiteral("--owner"), QString::number(ownerPid)}));
        if (!c.ownerGoneBefore) {
            ASSERT_GT(p.LocalPort(), 0) << p.Log().toStdString();
            EXPECT_FALSE(p.WaitEnded(1500)) << "ended while its program runs";
            owner.kill();
            ASSERT_TRUE(owner.waitForFinished(10000));
        }
        ASSERT_TRUE(p.WaitEnded(20000)) << p.Log().toStdString();
        EXPECT_EQ(p.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.Process().exitCode(), 0);
        EXPECT_TRUE(p.Log().contains(QStringLiteral("Startendes Programm %1 beendet").arg(ownerPid))) << p.Log().toStdString();
    }
}

// A service that serves says so once on standard error (the journal): its
// version, its database, its control port with the address it listens on and
// where the port is handed out, and the data port of a client's start; a
// clean stop says so too. A second start as the same user (the service again,
// in the user's language, or a desktop instance) is refused while the first
// serves on: the service's with the first one's process id and 78, which the
// service manager does not retry, the desktop's with its tray wording and 1.
TEST_F(ServerMode, AServiceSaysWhatItServesAndASecondStartIsASetUpFault)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    const QString folder = FDir.filePath(QStringLiteral("service"));
    DravikProgram service(folder);
    ASSERT_TRUE(service.Set(QStringLiteral("dbpfad"), tdb.Path(), QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq")));
    ASSERT_TRUE(service.Start(FCredentials, {QStringLiteral("--service")}));
    const int port = service.LocalPort();
    ASSERT_GT(port, 0) << service.Log().toStdString();
    const QString started = QStringLiteral("dravik: service %1 started; database %2; control port %3 on 127.0.0.1 "
                                           "(port hand-out: %4/ventiq/TolvaNT.pipe); data port from 9000 up at each "
                                           "client's start\n")
                                .arg(GetFileVersionText(bin("dravik")), tdb.Path())
                                .arg(port)
                                .arg(service.Runtime());
    EXPECT_TRUE(WaitFor([&] { return service.Log().contains(started); }, 10000)) << service.Log().toStdString();
    const qint64 pid = service.Process().processId();

    const struct
    {
        const char *what;
        QStringList arguments;
        const char *language; // the user's stored language, none when empty
        QString says;
        int status;
    } seconds[] = {
        {"the service again", {QStringLiteral("--service")}, "",
         QStringLiteral("dravik: already running for this user (PID %1); a second instance cannot serve, this start ends")
             .arg(pid),
         78},
        {"the service again, in German", {QStringLiteral("--service")}, "1031",
         QStringLiteral("dravik: läuft für diesen Benutzer bereits (PID %1); eine zweite Instanz kann nicht dienen, "
                        "dieser Start endet")
             .arg(pid),
         78},
        {"a desktop instance", {}, "", QStringLiteral("You may close the running instance via its system tray icon."), 1},
    };
    for (const auto &c : seconds) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(service.SetForUser(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("Sprache"),
                                       QString::fromLatin1(c.language)));
        DravikProgram second(folder);
        ASSERT_TRUE(second.Start(FCredentials, c.arguments));
        ASSERT_TRUE(second.WaitEnded(30000));
        EXPECT_EQ(second.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.Process().exitCode(), c.status) << second.Log().toStdString();
        EXPECT_TRUE(second.Log().contains(c.says)) << second.Log().toStdString();
        EXPECT_EQ(service.Process().state(), QProcess::Running);
    }

    // Still serving; SIGTERM ends it with its stop line.
    TestClient control;
    ASSERT_TRUE(control.Connect(quint16(service.LocalPort())));
    control.Send(KeepAliveCommandFrame("AFTERSECONDSTARTS000"));
    EXPECT_EQ(text(control.NextNotification()), "12:AFTERSECONDSTARTS000");
    ASSERT_TRUE(service.SetForUser(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("Sprache"), QString()));
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(service.WaitEnded(15000));
    EXPECT_EQ(service.Process().exitCode(), 0);
    EXPECT_TRUE(service.Log().contains(QStringLiteral("\ndravik: service stopped on signal 15\n"))) << service.Log().toStdString();
    EXPECT_EQ(service.Log().count(QStringLiteral("dravik: service ")), 2) << service.Log().toStdString();
}
