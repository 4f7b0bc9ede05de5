// The road of FCL lines end to end: marlun.so loaded by name starts the real
// communication process, which reaches a simulated Modbus fan on loopback
// TCP; lines go through SendFCLCommand and come back through event 201 and
// GetNextFCLAnswer.

#include "ApiTestSupport.h"
#include "IruvoMarlun.h"
#include "TestDatabase.h"

#include "FanSimulator.h"
#include "NamedMutex.h"
#include "SimulatorLine.h"

#include <QDir>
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
const QString kServerMutex = QStringLiteral("VentiqServerMutex");

bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Communication processes of this test: the dravik program of the build
// whose environment names this test's runtime folder.
QList<pid_t> ownDravikProcesses()
{
    const QString program = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).canonicalPath() + QStringLiteral("/dravik");
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    QList<pid_t> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        if (QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != program)
            continue;
        QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
        if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(runtime))
            pids << pid;
    }
    return pids;
}

class RoutingLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/dravik")))
            GTEST_SKIP() << "no dravik program next to the tests";
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        lib.setFileName(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/marlun.so"));
        ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
        auto create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
        ASSERT_TRUE(create);
        ASSERT_EQ(create(&m), S_OK);
        ASSERT_EQ(m->Advise(&sink), S_OK);
    }
    void TearDown() override
    {
        if (m) {
            int32_t v = 0;
            m->PrepareCommunicationInterfaceShutdown();
            m->ShutdownCommunicationInterfaces();
            m->LogoutUser(v);
            m->Release();
        }
        // No process of this test outlives it.
        if (!WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000))
            for (pid_t pid : ownDravikProcesses())
                ::kill(pid, SIGKILL);
        line.Stop();
    }

    // A Modbus interface whose fan (slave 1, device type 2) is the simulator.
    void simulatedFan()
    {
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        std::string error;
        ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
        ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
        line.Start();
        QSqlDatabase c = tdb.Open();
        QSqlQuery q(c);
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp,"
            " baudrateid, timeout) values (1, 1, 1, ?, 2, 4, -1, 300)")));
        q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(line.TcpPort()));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) "
                                          "values (1, 10, '1', 2, 1)")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)")));
    }

    void loginAndLoad()
    {
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        ASSERT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        QStringList fans;
        for (FanEntry f = VAL(FanEntry, m->GetFanNext(v)); f.LastFan == 0; f = VAL(FanEntry, m->GetFanNext(v)))
            fans << f.FanAdress;
        ASSERT_EQ(fans, QStringList{QStringLiteral("1")});
    }

    void startAndWait()
    {
        sink.Heard.clear();
        ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
        ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("217")) &&
                                         sink.Heard.contains(QStringLiteral("205:1:1:0")); },
                            60000))
            << sink.Heard.join(QLatin1Char(' ')).toStdString();
        EXPECT_LT(sink.Heard.indexOf(QStringLiteral("219")), sink.Heard.indexOf(QStringLiteral("217")));
    }

    // Collects answers until one of them is `expected`.
    bool answered(const QString &expected, QStringList &got, int ms = 30000)
    {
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
    IruvoMarlun *m = nullptr;
    RecordingSink sink;
    fansim::TFanSimulator fan;
    fansim::TSimulatorLine line{fan};
};
} // namespace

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
    EXPECT_EQ(sink.Heard.count(QStringLiteral("201")), 2);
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
    EXPECT_EQ(m->PrepareCommunicationInterfaceShutdown(), S_OK);
    EXPECT_TRUE(sink.Heard.contains(QStringLiteral("210:1"))) << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m->ShutdownCommunicationInterfaces(), S_OK);
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:7, START_PWM);")), HRESULT(0x80004005u));
    ASSERT_TRUE(WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000));
    EXPECT_FALSE(sink.Heard.join(QLatin1Char(' ')).contains(QStringLiteral("208")));

    // Started again (the fan list reloads the cache), then the process dies:
    // 206 with 312 and one 208 for the computer.
    loginAndLoad();
    startAndWait();
    const QList<pid_t> pids = ownDravikProcesses();
    ASSERT_EQ(pids.size(), 1);
    sink.Heard.clear();
    ASSERT_EQ(::kill(pids.first(), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.size() >= 2; }, 10000)) << sink.Heard.join(QLatin1Char(' ')).toStdString();
    WaitFor([] { return false; }, 300);
    ASSERT_EQ(sink.Heard.size(), 2) << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(sink.Heard[0], QStringLiteral("206:1:312:"));
    EXPECT_TRUE(sink.Heard[1] == QStringLiteral("208:1:1") || sink.Heard[1] == QStringLiteral("208:1:2")) << sink.Heard[1].toStdString();
}

int main(int argc, char **argv) { return RunApiTests(argc, argv); }
