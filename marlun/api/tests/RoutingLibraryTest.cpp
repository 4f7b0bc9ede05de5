// The road of FCL lines end to end: marlun.so loaded by name starts the real
// communication process, which reaches a simulated Modbus fan on loopback
// TCP; lines go through SendFCLCommand and come back through event 201 and
// GetNextFCLAnswer.

#include "marlun/api/IruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "testsupport/database/OwnProcesses.h"
#include "testsupport/database/TestDatabase.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "testsupport/database/PrivateFirebirdServer.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QElapsedTimer>
#include <QLibrary>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <functional>
#include <memory>

#include <signal.h>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
// The name exists as long as a communication process runs on this computer. The tests use it to
// see that none is left over at the start and that the process has ended after a shutdown.
const QString kServerMutex = QStringLiteral("VentiqServerMutex");



// Works through the library's exported creation function and interface instead of linking the
// classes. The tests therefore cover loading, starting the process, the bus connection and the way
// back.
class RoutingLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the communication program there is nothing to start, so the test is skipped and
        // does not fail. TearDown runs all the same, which is why it checks the object pointer.
        if (!QFile::exists(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/dravik")))
            GTEST_SKIP() << "no dravik program next to the tests";
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // Set before the library is loaded and the object connects to the database.
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        lib.setFileName(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/marlun.so"));
        ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
        auto create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
        // A missing export must stop the test here, as the pointer is called next.
        ASSERT_TRUE(create);
        ASSERT_EQ(create(&m), S_OK);
        ASSERT_EQ(m->Advise(&sink), S_OK);
    }
    void TearDown() override
    {
        if (m) {
            int32_t v = 0;
            // Follows the order of a regular end: announce the shutdown, stop the communication,
            // log out, release. A test may have made some of these calls already, so they are
            // repeated here without checking their results.
            m->PrepareCommunicationInterfaceShutdown();
            m->ShutdownCommunicationInterfaces();
            m->LogoutUser(v);
            m->Release();
        }
        // No process of this test outlives it.
        if (!WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000))
            for (pid_t pid : OwnDravikProcesses())
                ::kill(pid, SIGKILL);
        // The simulated line stops last, so a process that is still shutting down keeps its
        // partner on the bus.
        line.Stop();
    }

    // A Modbus interface whose fan (slave 1, device type 2) is the simulator.
    void simulatedFan()
    {
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        std::string error;
        ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
        // Port 0 lets the system choose a free port. The interface row below needs the number, so
        // the line must listen before the row is written.
        ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
        line.Start();
        QSqlDatabase c = tdb.Open();
        QSqlQuery q(c);
        // Prepared with a placeholder because the address, with its port, is known at run time
        // only.
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp,"
            " baudrateid, timeout) values (1, 1, 1, ?, 2, 4, -1, 300)")));
        q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(line.TcpPort()));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // Fan 10 has bus address 1 and device type 2 on interface 1. It comes after the interface
        // and before the zone entry that refers to it.
        ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) "
                                          "values (1, 10, '1', 2, 1)")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)")));
    }

    // Connects, logs in and reads the fan list, in that order. Reading the list also fills the
    // cache by which lines are routed, so this has to run before lines are sent. The addresses are
    // compared as well, which shows that the database holds the fans the test set up.
    void loginAndLoad(const QStringList &expectedFans = {QStringLiteral("1")})
    {
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        ASSERT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        QStringList fans;
        // The entry with LastFan set ends the list and is not added.
        for (FanEntry f = VAL(FanEntry, m->GetFanNext(v)); f.LastFan == 0; f = VAL(FanEntry, m->GetFanNext(v)))
            fans << f.FanAdress;
        ASSERT_EQ(fans, expectedFans);
    }

    // The fixture's fan with the default Modbus model, the second one with
    // start PWM 33; both lines listening.
    void twoSimulatedFans(fansim::TFanSimulator &fanB, fansim::TSimulatorLine &lineB)
    {
        QFile modelFile(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(modelFile.open(QIODevice::ReadOnly));
        const std::string model = modelFile.readAll().toStdString();
        // The row begins at register D000, so its fourth value belongs to D003, the register the
        // first test reads for the start PWM. The values are hexadecimal: 0014 is 20 and 0021 is
        // 33. With different numbers, an answer tells which of the two fans it came from.
        std::string modelB = model;
        const std::string startPwm = "holding D000 0000 0000 0000 0014";
        // The replacement below needs a valid position, so a model without this row must end the
        // test here.
        ASSERT_NE(modelB.find(startPwm), std::string::npos);
        modelB.replace(modelB.find(startPwm), startPwm.size(), "holding D000 0000 0000 0000 0021");
        std::string simError;
        ASSERT_TRUE(fan.LoadModel(model, &simError)) << simError;
        ASSERT_TRUE(fanB.LoadModel(modelB, &simError)) << simError;
        // The lines just listen here, which fixes their ports. The test itself starts them.
        ASSERT_TRUE(line.ListenTcp(0, &simError)) << simError;
        ASSERT_TRUE(lineB.ListenTcp(0, &simError)) << simError;
    }

    // Computer 2 on 127.0.0.2, one interface per computer with its simulated
    // fan, both fans in zone 1; then the file copied onto the server.
    void copySiteDatabaseOnto(PrivateFirebirdServer &server, uint16_t portB)
    {
        {
            // The connection gets a name of its own so that it can be removed by that name below.
            QSqlDatabase c = tdb.Open(QStringLiteral("two-computers"));
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (1, 2, '127.0.0.2')")));
            // Computer and interface share the number: computer 1 has interface 1 with fan 10,
            // computer 2 has interface 2 with fan 11. Both fans have bus address 1, so the
            // interface alone tells them apart.
            for (int computer = 1; computer <= 2; ++computer) {
                ASSERT_TRUE(q.prepare(QStringLiteral(
                    "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp,"
                    " baudrateid, timeout) values (1, ?, ?, ?, 2, 4, -1, 300)")));
                q.addBindValue(computer);
                q.addBindValue(computer);
                // Both fans listen on this machine's loopback address and differ in the port
                // alone.
                q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(computer == 1 ? line.TcpPort() : portB));
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
                ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) "
                                                  "values (1, %1, '1', 2, %2)").arg(9 + computer).arg(computer)));
                ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, %1)")
                                       .arg(9 + computer)));
            }
            c.close();
        }
        // Qt wants no handle or query left when a connection is removed, hence the block around
        // them. The database file is copied after that, with this connection closed.
        QSqlDatabase::removeDatabase(QStringLiteral("two-computers"));
        ASSERT_TRUE(QFile::copy(tdb.Path(), server.Folder() + QStringLiteral("/ventiq.fdb")));
    }

    // The other computer's dravik: listening on 127.0.0.2 with its port
    // hand-out on the given port, in its own runtime folder and settings.
    void startOtherDravik(QProcess &dravikB, const QTemporaryDir &other, const QString &dravikKey, uint16_t pipePort)
    {
        ASSERT_TRUE(QFile::setPermissions(other.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The settings below are written through this process's own environment. The variable
        // therefore points to the other computer's folder for just these writes and is put back
        // afterwards.
        const QByteArray ownConfig = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(other.path() + QStringLiteral("/config")));
        const bool written =
            Settings::Write(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("ListenAddress")), QStringLiteral("127.0.0.2")) &&
            Settings::Write(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("PipePort")), pipePort) &&
            Settings::Write(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("AllowedClients")), QStringLiteral("127.0.0.1"));
        // Restored before the result is checked. A failed check leaves the function, and the later
        // tests would otherwise keep using the other computer's settings.
        qputenv("XDG_CONFIG_DIRS", ownConfig);
        ASSERT_TRUE(written);
        // The second process inherits this environment except for the runtime and settings
        // folders, which let two of them run side by side on one machine.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), other.path() + QStringLiteral("/run"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), other.path() + QStringLiteral("/config"));
        QDir().mkpath(other.path() + QStringLiteral("/run"));
        QFile::setPermissions(other.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        dravikB.setProcessEnvironment(env);
        // Passes the output of the second process on to the test's own, where it helps when a
        // start fails.
        dravikB.setProcessChannelMode(QProcess::ForwardedChannels);
        dravikB.start(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/dravik"), {});
        ASSERT_TRUE(dravikB.waitForStarted(10000));
    }

    // Both computers start; lines reach the fan of each.
    void startBothAndAskEachFan()
    {
        // Two entries with address "1" are expected, one fan on each interface.
        loginAndLoad({QStringLiteral("1"), QStringLiteral("1")});
        sink.Heard.clear();
        ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
        // Waits for the overall 217 and for the 205 of each computer's interface, so that both
        // fans can be asked afterwards.
        ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("217")) && sink.Heard.contains(QStringLiteral("205:1:1:0")) &&
                                         sink.Heard.contains(QStringLiteral("205:2:2:0")); },
                            90000))
            << sink.Heard.join(QLatin1Char(' ')).toStdString();
        // One 219 comes from each of the two computers.
        EXPECT_EQ(sink.Heard.count(QStringLiteral("219")), 2);
        ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, START_PWM);")), S_OK);
        // This line names no interface, so the argument 2 picks computer 2. The lines before and
        // after it name theirs and pass 0.
        ASSERT_EQ(m->SendFCLCommand(2, QStringLiteral("GET(1, START_PWM);")), S_OK);
        ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(2:1, START_PWM);")), S_OK);
        // Shared by the three checks because the answers may come in any order. One that is
        // fetched while waiting for another stays in the list and is found by its own check.
        QStringList got;
        EXPECT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, START_PWM), 20);"), got)) << got.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(answered(QStringLiteral("RETURN(GET(1, START_PWM), 33);"), got)) << got.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(answered(QStringLiteral("RETURN(GET(2:1, START_PWM), 33);"), got)) << got.join(QLatin1Char('\n')).toStdString();
    }

    // The loss of a computer: 206 with 312, then its 208.
    void lossOf(int computer)
    {
            QStringList heard;
            EXPECT_TRUE(WaitFor(
                [&] {
                    // Keeps just events 206 and 208, as others go on arriving while the fans are
                    // being scanned.
                    heard = sink.Heard.filter(QRegularExpression(QStringLiteral("^20[68]:")));
                    return heard.size() >= 2;
                },
                10000))
                << sink.Heard.join(QLatin1Char(' ')).toStdString();
            // A plain wait, since the condition cannot come true. A third event would show up in
            // this time and fail the exact count below.
            WaitFor([] { return false; }, 300);
            heard = sink.Heard.filter(QRegularExpression(QStringLiteral("^20[68]:")));
            ASSERT_EQ(heard.size(), 2) << heard.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(heard[0], QStringLiteral("206:%1:312:").arg(computer));
            // The last number of the 208 is left open, because either connection may be noticed
            // first when a process dies.
            EXPECT_TRUE(heard[1].startsWith(QStringLiteral("208:%1:").arg(computer))) << heard[1].toStdString();
    }

    void startAndWait()
    {
        // Clears old events first, so that a 217 from an earlier start cannot end the wait too
        // soon.
        sink.Heard.clear();
        ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
        ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("217")) &&
                                         sink.Heard.contains(QStringLiteral("205:1:1:0")); },
                            60000))
            << sink.Heard.join(QLatin1Char(' ')).toStdString();
        // indexOf gives -1 for a missing 219, which would pass the comparison with the position of
        // 217. The check for at least 0 rules that out.
        const qsizetype ready = sink.Heard.indexOf(QStringLiteral("219"));
        EXPECT_GE(ready, 0) << "no 219 in " << sink.Heard.join(QLatin1Char(' ')).toStdString();
        EXPECT_LT(ready, sink.Heard.indexOf(QStringLiteral("217")));
    }

    // Collects answers until one of them is `expected`.
    bool answered(const QString &expected, QStringList &got, int ms = 30000)
    {
        // Each round empties the queue into the list and then looks for the expected answer. Other
        // answers are kept, so the caller can check them afterwards or print them on a failure. An
        // answer already in the list ends the wait in the first round.
        return WaitFor(
            [&] {
                QString a;
                while (m->GetNextFCLAnswer(a) == S_OK && !a.isEmpty())
                    got << a;
                return got.contains(expected);
            },
            ms);
    }

    TestDatabase tdb;
    QLibrary lib;
    // Belongs to the library; TearDown gives it back with Release.
    IruvoMarlun *m = nullptr;
    RecordingSink sink;
    fansim::TFanSimulator fan;
    // Refers to the fan, so it has to be declared after it and is destroyed before it.
    fansim::TSimulatorLine line{fan};
};
} // namespace

// One long run: a value read from the fan, local answers, a change of bus address, a regular
// shutdown and finally a process that dies. It starts by making sure that no other process holds
// the name, since the client would otherwise not start its own.
TEST_F(RoutingLibrary, LinesReachTheSimulatedFanAndComeBack)
{
    ASSERT_FALSE(NamedMutex::Exists(kServerMutex));
    simulatedFan();
    loginAndLoad();
    startAndWait();

    // The line's interface over the argument 0; the simulator's value comes back.
    QStringList got;
    sink.Heard.clear();
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, START_PWM);")), S_OK);
    // The expected value is read from the simulator's register and not written down here, so the
    // test follows the model file.
    const std::optional<uint16_t> value = fan.Holding(0x01, 0xD003);
    ASSERT_TRUE(value);
    const QString startPwm = QStringLiteral("RETURN(GET(1:1, START_PWM), %1);").arg(*value);
    EXPECT_TRUE(answered(startPwm, got)) << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sink.Heard.contains(QStringLiteral("201")));

    // Answered here, before the call returns.
    sink.Heard.clear();
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(9:1, START_PWM);")), S_OK);
    EXPECT_EQ(sink.Heard.count(QStringLiteral("201")), 1);
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("CANCEL(0:0);")), S_OK);
    // Counts both calls since the list was cleared: one event for the refused line and one for the
    // cancel.
    EXPECT_EQ(sink.Heard.count(QStringLiteral("201")), 2);
    // Leaves the list empty so that the two local answers must come out of the queue now. The
    // refused line was queued first, so it is in the list once the cancel's answer is found.
    got.clear();
    EXPECT_TRUE(answered(QStringLiteral("RETURN(CANCEL(0:0), ERR_OK);"), got, 5000));
    EXPECT_TRUE(got.contains(QStringLiteral("RETURN(GET(9:1, START_PWM), ERR_WRONG_INTERFACE);")));

    // A new bus address: set, reset, then a GET to the new address goes out
    // with the fan's device type and the simulator answers it there.
    ASSERT_EQ(m->SendFCLCommand(1, QStringLiteral("SET(1, DEVICE_ADDRESS, 7);")), S_OK);
    ASSERT_EQ(m->SendFCLCommand(1, QStringLiteral("SET(1, RESET, 1);")), S_OK);
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:7, START_PWM);")), S_OK);
    got.clear();
    EXPECT_TRUE(answered(QStringLiteral("RETURN(GET(1:7, START_PWM), %1);").arg(*value), got))
        << got.join(QLatin1Char('\n')).toStdString();

    // The prepared shutdown is announced by the process.
    sink.Heard.clear();
    // The 210 must already be there when this call returns, as the next line does not wait for it.
    EXPECT_EQ(m->PrepareCommunicationInterfaceShutdown(), S_OK);
    EXPECT_TRUE(sink.Heard.contains(QStringLiteral("210:1"))) << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m->ShutdownCommunicationInterfaces(), S_OK);
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:7, START_PWM);")), HRESULT(0x80004005u));
    // The name disappears when the process has ended. The second start below depends on that.
    ASSERT_TRUE(WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000));
    EXPECT_FALSE(sink.Heard.join(QLatin1Char(' ')).contains(QStringLiteral("208")));

    // Started again (the fan list reloads the cache), then the process dies:
    // 206 with 312 and one 208 for the computer.
    loginAndLoad();
    // Goes through the same start again, now with a fresh process.
    startAndWait();
    const QList<pid_t> pids = OwnDravikProcesses();
    // There must be exactly one, so that the kill below hits the process this client is connected
    // to.
    ASSERT_EQ(pids.size(), 1);
    sink.Heard.clear();
    // SIGKILL leaves the process no chance to announce its end, so the client has to notice it by
    // the broken connections.
    ASSERT_EQ(::kill(pids.first(), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.size() >= 2; }, 10000)) << sink.Heard.join(QLatin1Char(' ')).toStdString();
    WaitFor([] { return false; }, 300);
    ASSERT_EQ(sink.Heard.size(), 2) << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sink.Heard[0], QStringLiteral("206:1:312:"));
    // Either of the two connections may be noticed first; both values are right, but there may be
    // just one 208.
    EXPECT_TRUE(sink.Heard[1] == QStringLiteral("208:1:1") || sink.Heard[1] == QStringLiteral("208:1:2")) << sink.Heard[1].toStdString();
}

// Sets up the second computer by hand around the library: a database server, two fans, settings
// and a second process. The order matters, since the database rows need the fans' ports and both
// processes need the database and the settings before they start.
TEST_F(RoutingLibrary, TwoControlComputersOnOneDatabaseServer)
{
    // Computer 1 is this one (its dravik started by the library), computer 2
    // a second dravik listening on 127.0.0.2 with its own runtime folder and
    // settings; both read the database from a private Firebird server.
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    ASSERT_FALSE(NamedMutex::Exists(kServerMutex));
    PrivateFirebirdServer server;
    QString error;
    ASSERT_TRUE(server.Start(&error)) << error.toStdString();

    // One simulated Modbus fan per computer; the second one's start PWM differs.
    fansim::TFanSimulator fanB;
    fansim::TSimulatorLine lineB(fanB);
    // A failed ASSERT in a helper leaves just that helper. This wrapper ends the test as well, so
    // that it does not go on with a half-made set-up.
    ASSERT_NO_FATAL_FAILURE(twoSimulatedFans(fanB, lineB));
    line.Start();
    lineB.Start();
    // A shared_ptr calls its deleter even when it holds null, so this runs at the end of the test,
    // also when an ASSERT leaves early. Such guards run in reverse order: the second process is
    // ended first, then the settings are removed, then this line is stopped.
    const std::shared_ptr<void> stopB(nullptr, [&](void *) { lineB.Stop(); });

    // The site database, copied onto the server.
    ASSERT_NO_FATAL_FAILURE(copySiteDatabaseOnto(server, lineB.TcpPort()));

    // This computer's settings: the database on the server, the port of the
    // other computer's port hand-out, the credentials in an owner-only file.
    QTemporaryDir data;
    // Replaces the folder set in SetUp. The object exists already, but it connects to the database
    // later, in startBothAndAskEachFan().
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(data.path()));
    const QString credentials = data.path() + QStringLiteral("/database.conf");
    ASSERT_TRUE(DatabaseTools::SaveCredentials(credentials, {QStringLiteral("SYSDBA"), server.Password()}));
    qputenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(credentials));
    uint16_t pipePort = 0;
    {
        // Finds a free port on the other computer's address. The socket closes with this block,
        // which frees the port for the second process.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        pipePort = probe.serverPort();
    }
    const QString dravikKey = QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\Dravik");
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"),
                                server.Text(QStringLiteral("ventiq.fdb"))));
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("PipePort")), pipePort));
    // Takes both settings out again at the end, so that later tests find the local database and
    // the usual port.
    const std::shared_ptr<void> restoreSettings(nullptr, [&](void *) {
        Settings::Remove(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"));
        Settings::Remove(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("PipePort")));
    });

    // The other computer's dravik: its own runtime folder and settings.
    QTemporaryDir other;
    QProcess dravikB;
    ASSERT_NO_FATAL_FAILURE(startOtherDravik(dravikB, other, dravikKey, pipePort));
    // On the normal way the process has been killed by the test already. This covers the early
    // exits and waits for its end before the guards made earlier run.
    const std::shared_ptr<void> endB(nullptr, [&](void *) {
        if (dravikB.state() != QProcess::NotRunning) {
            dravikB.kill();
            dravikB.waitForFinished(10000);
        }
    });
    ASSERT_TRUE(WaitFor(
        [&] {
            // A new socket for each try, as the port refuses connections until the process
            // listens. The client must not start before that, since it expects the other computer
            // to be there.
            QTcpSocket s;
            s.connectToHost(QHostAddress(QStringLiteral("127.0.0.2")), pipePort);
            return s.waitForConnected(200);
        },
        20000));

    // Both computers start; lines reach the fan of each.
    ASSERT_NO_FATAL_FAILURE(startBothAndAskEachFan());

    // The loss of either computer is reported for it (the answers of the
    // fans' scans go on meanwhile).
    sink.Heard.clear();
    dravikB.kill();
    lossOf(2);
    // Read after the loss of computer 2, when just the process started by the library should be
    // left.
    const QList<pid_t> local = OwnDravikProcesses();
    ASSERT_EQ(local.size(), 1);
    sink.Heard.clear();
    ASSERT_EQ(::kill(local.first(), SIGKILL), 0);
    lossOf(1);
    // Logged out while the server still runs.
    EXPECT_EQ(m->ShutdownCommunicationInterfaces(), S_OK);
    // The server object ends with this function, before TearDown runs. A logout left to TearDown
    // would find no database to talk to.
    EXPECT_EQ(VAL(int32_t, m->LogoutUser(v)), 0);
}

int main(int argc, char **argv) { return RunApiTests(argc, argv); }
