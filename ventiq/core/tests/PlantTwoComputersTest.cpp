// A plant on two control computers end to end. Computer 1 is a network
// namespace of the test's own with the operator's program (the program core
// offscreen with the real marlun.so and the dravik it starts), the site
// database on a private Firebird server and a simulated fan; computer 2 is
// a second namespace, joined to the first by a veth pair, with dravik as the
// service runs it (--service, its own settings, runtime and data folders)
// and a fan simulator of its own. The program runs itself again inside
// computer 1's namespace; computer 2's processes start through
// "ip netns exec".

#include "testsupport/database/PrivateFirebirdServer.h"
#include "testsupport/netconverter/NetNamespace.h"
#include "testsupport/ventiq/VentiqHarness.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/wizard/TolvaComputerUndSchnittstellen.h"
#include "ventiq/wizard/WizardWindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
// The name of computer 2's namespace, given to the program run inside
// computer 1's; VENTIQ_PLANT_SKIP says why there are none.
const char kComputer2Variable[] = "VENTIQ_PLANT_COMPUTER2";
const char kSkipVariable[] = "VENTIQ_PLANT_SKIP";
const QString kAddress1 = QStringLiteral("10.99.74.1");
const QString kAddress2 = QStringLiteral("10.99.74.2");
// The port hand-out of computer 2 (a namespace of its own: the port is free).
const uint16_t kPipePort = 47121;
const QString kDravikKey = QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\Dravik");
// The tree's failure states of a fan.
constexpr unsigned kFanOk = 8;
constexpr unsigned kNoCommunication = 10;

QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

// A process on computer 2.
void startOnComputer2(QProcess &p, const QStringList &command, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), qEnvironmentVariable(kComputer2Variable)} + command);
}

void stop(QProcess &p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.kill();
    p.waitForFinished(10000);
}

class PlantTwoComputers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsEmpty(kSkipVariable))
            GTEST_SKIP() << qPrintable(qEnvironmentVariable(kSkipVariable));
        if (!PrivateFirebirdServer::Available())
            GTEST_SKIP() << "firebird3.0-server is not installed";
        // The database server is reached by both computers.
        server.SetBindAddress(QStringLiteral("0.0.0.0"));
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();

        // Computer 2's fan: the simulator with the delivered Modbus model on
        // its own loopback, as a converter of that computer.
        startOnComputer2(fansim, {binDir() + QStringLiteral("/fansim"),
                                  qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"),
                                  QStringLiteral("--tcp"), QStringLiteral("0")});
        ASSERT_TRUE(fansim.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fansim.canReadLine(); }, 10000)) << "fansim did not start";
        const QString line = QString::fromLatin1(fansim.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith(QLatin1String("TCP "))) << line.toStdString();
        fanPort2 = line.mid(4).toUShort();
    }
    void TearDown() override
    {
        stop(dravik2);
        stop(fansim);
    }

    // Computer 2 with its interface and fan 11 (address 1) in the site
    // database, before the harness copies it onto the server; computer 1's
    // settings name computer 2's port hand-out.
    void addComputer2(TVentiqHarness &h)
    {
        {
        QSqlDatabase c = h.Database().Open(QStringLiteral("computer2"));
        QSqlQuery q(c);
        for (const QString &sql : {QStringLiteral("insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (1, 2, '%1')").arg(kAddress2),
                                   QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                                                  "interfacetyp, baudrateid, timeout) values (1, 2, 2, '127.0.0.1:%1', 2, 4, -1, 300)")
                                       .arg(fanPort2),
                                   QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) "
                                                  "values (1, 11, '1', 2, 2, 'Sued')"),
                                   QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) "
                                                  "values (1, 1, 11, 30, 10)")})
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("computer2"));
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, Settings::Key(kDravikKey, QStringLiteral("PipePort")), kPipePort));
    }

    // Computer 2's service as the unit starts it: its settings file (the
    // database on the server as computer 2 reaches it, its own address, the
    // allowed client, the hand-out port), database.conf in its data folder,
    // a runtime folder of its own; then its hand-out answers.
    void startService2()
    {
        const QString root = folders2.path();
        if (!QFileInfo::exists(root + QStringLiteral("/data/database.conf"))) {
            for (const char *d : {"/config/Ruvomarvo", "/data", "/run", "/home"})
                ASSERT_TRUE(QDir().mkpath(root + QLatin1String(d)));
            QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSettings ini(root + QStringLiteral("/config/Ruvomarvo/Ventiq.conf"), QSettings::IniFormat);
            ini.setValue(Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("dbpfad")),
                         QStringLiteral("%1/%2:%3/ventiq.fdb").arg(kAddress1).arg(server.Port()).arg(server.Folder()));
            ini.setValue(Settings::Key(kDravikKey, QStringLiteral("ListenAddress")), kAddress2);
            ini.setValue(Settings::Key(kDravikKey, QStringLiteral("AllowedClients")), kAddress1);
            ini.setValue(Settings::Key(kDravikKey, QStringLiteral("PipePort")), kPipePort);
            ini.sync();
            ASSERT_EQ(ini.status(), QSettings::NoError);
            ASSERT_TRUE(DatabaseTools::SaveCredentials(root + QStringLiteral("/data/database.conf"),
                                                       {QStringLiteral("SYSDBA"), server.Password()}));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("VENTIQ_DATA_DIR"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("VENTIQ_DB_CREDENTIALS"), root + QStringLiteral("/data/database.conf"));
        env.remove(QStringLiteral("VENTIQ_TEST_LOG"));
        dravik2.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dravik2.setStandardOutputFile(QProcess::nullDevice());
        startOnComputer2(dravik2, {binDir() + QStringLiteral("/dravik"), QStringLiteral("--service")}, env);
        ASSERT_TRUE(dravik2.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (dravik2.state() == QProcess::NotRunning)
                    return true;
                QTcpSocket s;
                s.connectToHost(kAddress2, kPipePort);
                return s.waitForConnected(200);
            },
            30000));
        ASSERT_EQ(dravik2.state(), QProcess::Running) << "computer 2's dravik ended with " << dravik2.exitCode();
    }

    // The fan's state in the tree once its status was asked for (as the
    // program's own polls do): true once it is OK.
    static bool live(TData *d, int fanId, const QString &fcl, int timeoutMs = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            d->Com()->SendFCLCommand(1, fcl);
            if (QTest::qWaitFor([d, fanId] {
                    const TStructureTreeNodeData *f = d->Tree()->GetNodeDataForID(fanId);
                    return f && f->FailureStatus() == kFanOk;
                }, 1000))
                return true;
        }
        return false;
    }
    static unsigned state(TData *d, int fanId)
    {
        const TStructureTreeNodeData *f = d->Tree()->GetNodeDataForID(fanId);
        return f ? f->FailureStatus() : 0;
    }
    // Both computers' fans.
    static void bothLive(TData *d)
    {
        EXPECT_TRUE(live(d, 10, QStringLiteral("GET(1:1, STATUS);"))) << "computer 1's fan: " << state(d, 10);
        EXPECT_TRUE(live(d, 11, QStringLiteral("GET(2:1, STATUS);"))) << "computer 2's fan: " << state(d, 11);
    }
    // A saved change in the assistant's computers and interfaces: computer
    // 2's interface gets a new name, OK saves it and the main window loads
    // the installation again.
    void saveInAssistant(Tf_Struktur *w, const QString &name)
    {
        ReloadWatch watch;
        QAction *entry = w->Action(QStringLiteral("mi_ComputerInterfaces"));
        ASSERT_TRUE(entry && entry->isEnabled());
        entry->trigger();
        auto *c = w->findChild<Tf_ComputerUndSchnittstellen *>();
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->Computer()->ChangeInterface(2, 2, 2, 4, QStringLiteral("127.0.0.1:%1").arg(fanPort2), name, false));
        c->b_ok->click();
        EXPECT_TRUE(watch.Reloaded());
        watch.Stop();
    }

    PrivateFirebirdServer server;
    QProcess fansim;
    uint16_t fanPort2 = 0;
    QTemporaryDir folders2;
    QProcess dravik2;
};

} // namespace

TEST_F(PlantTwoComputers, TheOtherComputersServiceServesAgainAfterQuitReloadAndNewLoginAndALostComputerMarksOnlyItsFans)
{
    // As the program: the answer handler exists before anything sends.
    TFCLAnswerHandler::CreateGlobal();
    const std::shared_ptr<void> freeHandler(nullptr, [](void *) { TFCLAnswerHandler::FreeGlobal(); });
    RegisterWizardWindows();
    TVentiqHarness::Options options;
    options.Server = &server;
    TVentiqHarness h(options);
    ASSERT_NO_FATAL_FAILURE(addComputer2(h));
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    ASSERT_NO_FATAL_FAILURE(startService2());

    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    ASSERT_NO_FATAL_FAILURE(bothLive(h.Data()));

    // The operator quits: the shutdown command goes to both computers; the
    // program's own dravik ends, computer 2's service stays and serves the
    // program started again.
    ASSERT_TRUE(h.Quit());
    ASSERT_TRUE(QTest::qWaitFor([] { return TVentiqHarness::DravikProcesses().isEmpty(); }, 15000));
    EXPECT_EQ(dravik2.state(), QProcess::Running) << "computer 2's dravik ended with " << dravik2.exitCode();
    ASSERT_TRUE(h.StartAgain()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    ASSERT_NO_FATAL_FAILURE(bothLive(h.Data()));

    // A saved change of the assistant and its reload: both computers again.
    ASSERT_NO_FATAL_FAILURE(saveInAssistant(h.Window(), QStringLiteral("Halle Süd")));
    ASSERT_NO_FATAL_FAILURE(bothLive(h.Data()));

    // Computer 2's dravik killed: its fan shows no communication, computer
    // 1's goes on answering.
    const pid_t pid2 = pid_t(dravik2.processId());
    ASSERT_GT(pid2, 0) << "computer 2's dravik does not run";
    ASSERT_EQ(::kill(pid2, SIGKILL), 0);
    ASSERT_TRUE(dravik2.waitForFinished(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state(h.Data(), 11) == kNoCommunication; }, 30000)) << state(h.Data(), 11);
    EXPECT_TRUE(live(h.Data(), 10, QStringLiteral("GET(1:1, STATUS);"))) << state(h.Data(), 10);
    EXPECT_EQ(state(h.Data(), 11), kNoCommunication);

    // The service manager starts it again (the unit's restart after a
    // kill); the running program finds it at its next reload and its fan
    // is live again.
    ASSERT_NO_FATAL_FAILURE(startService2());
    ASSERT_NO_FATAL_FAILURE(saveInAssistant(h.Window(), QStringLiteral("Halle Süd 2")));
    ASSERT_NO_FATAL_FAILURE(bothLive(h.Data()));

    // Killed and brought back once more each time: a new login, of the same
    // user and of another one, connects to it again.
    for (const auto &[user, password] : {std::pair{kAdmin, kAdminPassword}, std::pair{QStringLiteral("bediener"), QStringLiteral("Bediener-1")}}) {
        SCOPED_TRACE(user.toStdString());
        ASSERT_EQ(::kill(pid_t(dravik2.processId()), SIGKILL), 0);
        ASSERT_TRUE(dravik2.waitForFinished(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state(h.Data(), 11) == kNoCommunication; }, 30000)) << state(h.Data(), 11);
        ASSERT_NO_FATAL_FAILURE(startService2());
        TVentiqHarness::LoginWhenShown(user, password);
        h.Window()->NeuAnmeldenClick();
        ASSERT_EQ(h.Data()->FActiveUserName, user);
        ASSERT_NO_FATAL_FAILURE(bothLive(h.Data()));
    }

    // The service stopped as the service manager stops it (SIGTERM): it
    // ends in order, and its computer's fan shows no communication at once,
    // the operator told which computer.
    h.Data()->CancelHint();
    ASSERT_EQ(::kill(pid_t(dravik2.processId()), SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state(h.Data(), 11) == kNoCommunication; }, 5000)) << state(h.Data(), 11);
    EXPECT_TRUE(h.Data()->BalloonText().contains(kAddress2)) << h.Data()->BalloonText().toStdString();
    ASSERT_TRUE(dravik2.waitForFinished(15000));
    EXPECT_EQ(dravik2.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dravik2.exitCode(), 0);
    EXPECT_TRUE(live(h.Data(), 10, QStringLiteral("GET(1:1, STATUS);"))) << state(h.Data(), 10);
    ASSERT_TRUE(h.Quit());
}

// The service that cannot serve says why in one line of the site's language
// and ends with its status: 78 for credentials the server does not know (a
// new try cannot mend them), 1 for a server that does not answer (it may
// come back).
TEST_F(PlantTwoComputers, AServiceThatCannotServeNamesWhyInOneLineAndEnds)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    ASSERT_TRUE(QFile::copy(tdb.Path(), server.Folder() + QStringLiteral("/ventiq.fdb")));
    QTemporaryDir root;
    for (const char *d : {"/config/Ruvomarvo", "/data", "/run"})
        ASSERT_TRUE(QDir().mkpath(root.path() + QLatin1String(d)));
    QFile::setPermissions(root.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        QSettings ini(root.path() + QStringLiteral("/config/Ruvomarvo/Ventiq.conf"), QSettings::IniFormat);
        ini.setValue(Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("dbpfad")), server.Text(QStringLiteral("ventiq.fdb")));
    }
    const QString credentials = root.path() + QStringLiteral("/data/database.conf");
    ASSERT_TRUE(DatabaseTools::SaveCredentials(credentials, {QStringLiteral("SYSDBA"), QStringLiteral("not-") + server.Password()}));
    const struct
    {
        const char *name;
        bool serverRuns;
        int status;
        QString says;
    } cases[] = {{"wrong password", true, 78, QStringLiteral("dravik: database not opened: %1: ").arg(server.Text(QStringLiteral("ventiq.fdb")))},
                 {"server gone", false, 1, QStringLiteral("dravik: database not opened: %1: ").arg(server.Text(QStringLiteral("ventiq.fdb")))}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.serverRuns) {
            ASSERT_TRUE(server.Kill());
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path() + QStringLiteral("/run"));
        env.insert(QStringLiteral("VENTIQ_DATA_DIR"), root.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("VENTIQ_DB_CREDENTIALS"), credentials);
        env.remove(QStringLiteral("VENTIQ_TEST_LOG"));
        p.setProcessEnvironment(env);
        p.start(binDir() + QStringLiteral("/dravik"), {QStringLiteral("--service")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(p.exitCode(), c.status) << lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(lines.first().startsWith(c.says)) << lines.first().toStdString();
    }
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty(kComputer2Variable) && qEnvironmentVariableIsEmpty(kSkipVariable)) {
        QCoreApplication app(argc, argv);
        if (const QString why = NetNamespaceUnavailableReason(); !why.isEmpty()) {
            qputenv(kSkipVariable, why.toUtf8());
            return RunShellTests(argc, argv);
        }
        TVethPair pair;
        if (!pair.Setup(kAddress1 + QStringLiteral("/24"), kAddress2 + QStringLiteral("/24"))) {
            std::fprintf(stderr, "plant_two_computers_test: the two computers' namespaces could not be made\n");
            return 1;
        }
        QProcess computer1;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kComputer2Variable), pair.b.Name());
        computer1.setProcessEnvironment(env);
        computer1.setProcessChannelMode(QProcess::ForwardedChannels);
        computer1.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), pair.a.Name(),
                                                          QCoreApplication::applicationFilePath()} +
                                                  app.arguments().mid(1));
        if (!computer1.waitForStarted(10000) || !computer1.waitForFinished(-1))
            return 1;
        return computer1.exitStatus() == QProcess::NormalExit ? computer1.exitCode() : 1;
    }
    return RunShellTests(argc, argv);
}
