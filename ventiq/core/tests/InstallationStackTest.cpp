// The installation on the real stack: marlun.so starts the real dravik,
// which talks to the fan simulator on one TCP interface and finds a closed
// loopback port on the other. The progress window reports both, answers
// keep the fan nodes up to date, the console runs a script, a killed
// communication process marks the fans, and the end stops dravik.

#include "testsupport/database/OwnProcesses.h"
#include "ventiq/core/tests/ShellTestSupport.h"
#include "ventiq/core/tests/SimulatorStackFixture.h"

#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FCLScript.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/WaitWindow.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QDir>
#include <QTemporaryDir>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <signal.h>

class InstallationStack : public SimulatorStack
{
protected:
    InstallationStack()
        : SimulatorStack("default-modbus.model")
    {
    }
    // Interface 1 on the simulator, interface 2 on a closed loopback port,
    // one fan on each in a zone.
    void Seed(QSqlQuery &q) override
    {
        {
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            closedPort = closed.serverPort();
        }
        Exec(q, {QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) "
                                "values (1, 1, 1, '127.0.0.1:%1', 2, 4, -1, 300)").arg(line.TcpPort()),
                 QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) "
                                "values (1, 2, 1, '127.0.0.1:%1', 2, 4, -1, 300)").arg(closedPort),
                 QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) values (1, 2, 1, 'Halle', '', 0, 0, 0, 0)"),
                 QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 10, '1', 2, 1, 'Nord')"),
                 QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 11, '1', 2, 2, 'Sued')"),
                 QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 10, 10, 10)"),
                 QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 11, 80, 10)")});
    }
    TStructureTreeNodeData *node(int id) { return data->Tree()->GetNodeDataForID(id); }
    // Sends a status query through the handler and waits for its answer.
    QString status(const QString &address) { return Ask(QStringLiteral("GET(%1, STATUS);").arg(address)); }

    quint16 closedPort = 0;
};

TEST_F(InstallationStack, StartReportsInterfacesAndAnswersKeepTheFansUpToDate)
{
    // The report after the wait: read it and close it.
    QStringList report;
    bool reportWasModal = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *w = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget());
        if (!w)
            return;
        reportWasModal = true;
        for (int i = 0; i < w->Tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem *c = w->Tree()->topLevelItem(i);
            report << c->text(0);
            for (int j = 0; j < c->childCount(); ++j)
                report << c->child(j)->text(0);
        }
        report << QString::number(w->initschnittstellen());
        w->close();
    });
    watch.start(50);
    data->ConnectWaitCounter = -1;
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(true));
    watch.stop();
    ASSERT_TRUE(reportWasModal);
    ASSERT_EQ(report.size(), 4) << report.join('|').toStdString();
    // dravik reports the interface it could not open as a start failure of
    // its computer (code 304, "<interface>/<fans>"): that interface's line
    // says it has no connection, the other one is OK.
    EXPECT_EQ(report[0], QStringLiteral("127.0.0.1 - 1 of 2 interfaces not in operation"));
    EXPECT_EQ(report[1], QStringLiteral("127.0.0.1:%1 - OK").arg(line.TcpPort()));
    EXPECT_EQ(report[2], QStringLiteral("127.0.0.1:%1 - no connection to the interface (304: Failure during loading of interface information)").arg(closedPort));
    EXPECT_GE(report[3].toInt(), 2); // the wait ended when both had reported
    EXPECT_GE(data->ConnectWaitCounter, 0);
    EXPECT_GE(window.MenuOn, 1);
    EXPECT_EQ(data->Tree()->WaitWindow(), nullptr);
    EXPECT_EQ(data->GetComputerAddressText(1), QStringLiteral("127.0.0.1"));

    // A status answer reaches its callback and the fan; the first value asks
    // the Modbus fan for its identification, whose answer rewrites the row.
    EXPECT_EQ(status(QStringLiteral("1:1")), QStringLiteral("RETURN(GET(1:1, STATUS), FAN_OK);"));
    EXPECT_EQ(node(10)->FailureStatus(), 8u);
    ASSERT_EQ(TProtocolVersionDetect::GetInstance()->Pending().size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return node(10)->FanProtocolVersion == 7; }, 30000));
    FanFeatureEntry features;
    ASSERT_EQ(data->Com()->GetFanFeatures(10, features), S_OK);
    EXPECT_EQ(features.protocolID, 7);

    struct Step
    {
        const char *command;
        uint32_t fanState, zoneState;
        int failures, warnings;
    };
    const Step steps[] = {{"input D011 0002", 11, 3, 1, 0}, {"input D011 0100", 9, 1, 0, 1}, {"silent on", 10, 2, 0, 0}};
    std::string error;
    ASSERT_TRUE(fan.Command("device 01", &error)) << error;
    for (const Step &s : steps) {
        ASSERT_TRUE(fan.Command(s.command, &error)) << error;
        // Answers of the process's own cyclic queries may still be queued
        // with the older state: ask until the new one has arrived.
        for (int i = 0; i < 20 && node(10)->FailureStatus() != s.fanState; ++i)
            status(QStringLiteral("1:1"));
        EXPECT_EQ(node(10)->FailureStatus(), s.fanState) << s.command;
        for (int zone : {2, 1}) {
            EXPECT_EQ(node(zone)->FailureStatus(), s.zoneState) << s.command << " zone " << zone;
            EXPECT_EQ(node(zone)->FailureCount(), s.failures) << s.command;
            EXPECT_EQ(node(zone)->WarningCount(), s.warnings) << s.command;
        }
    }
    EXPECT_GE(node(1)->TimeoutCount(), 1);
    ASSERT_TRUE(fan.Command("silent off", &error)) << error;
    ASSERT_TRUE(fan.Command("input D011 0000", &error)) << error;

    // The console: three lines, two answers numbered 0 and 1, a pause between.
    {
        Tf_FCLSkript console;
        console.FSkript->setPlainText(QStringLiteral("GET(1:1, STATUS);\nSLEEP(500)\nGET(1:1, CURRENT_SPEED);"));
        QElapsedTimer clock;
        clock.start();
        console.Send();
        EXPECT_GE(clock.elapsed(), 500);
        ASSERT_TRUE(QTest::qWaitFor([&] { return console.FEmpfang->toPlainText().split('\n').size() == 2; }, 30000))
            << console.FEmpfang->toPlainText().toStdString();
        const QStringList lines = console.FEmpfang->toPlainText().split('\n');
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("0 - "))) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral(" - RETURN(GET(1:1, STATUS), "))) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1 - "))) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains(QStringLiteral("RETURN(GET(1:1, CURRENT_SPEED), ")));
    }

    // A line for an unknown interface is answered while it is sent.
    QString unknown;
    const TFCLAdhocAnswer cb = TFCLAdhocAnswer::Of(this, QStringLiteral("unknown"), [&unknown](const QString &raw, TAnswerRecord &, int &) { unknown = raw; });
    handler.SendFCL(0, QStringLiteral("GET(9:1, STATUS);"), cb);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !unknown.isEmpty(); }, 10000));
    EXPECT_TRUE(unknown.contains(QStringLiteral("ERR_WRONG_INTERFACE"))) << unknown.toStdString();

    // The communication process dies: every fan that had reported shows the loss.
    const QList<pid_t> pids = OwnDravikProcesses();
    ASSERT_EQ(pids.size(), 1);
    ASSERT_EQ(::kill(pids.first(), SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return node(10)->ImageIndex == 16; }, 30000));
    EXPECT_EQ(node(10)->FailureStatus(), 10u);
    EXPECT_TRUE(data->BalloonText().contains(QStringLiteral("127.0.0.1"))) << data->BalloonText().toStdString();
}

TEST_F(InstallationStack, AutomaticLoginSkipsTheReportAndTheEndStopsDravik)
{
    data->FActiveUserIsAutoLogin = true;
    bool modal = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            modal = true;
            w->close();
        }
    });
    watch.start(50);
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(true));
    watch.stop();
    EXPECT_FALSE(modal);
    ASSERT_EQ(OwnDravikProcesses().size(), 1);
    data->DataModuleDestroy();
    EXPECT_TRUE(QTest::qWaitFor([] { return OwnDravikProcesses().isEmpty(); }, 20000));
}

// The layout of a plant on two computers, seen from computer 1 (the
// operator's): computer 1 has no interfaces of its own, computer 2
// (127.0.0.2) holds the line and its fan, and is down at the start (nothing
// answers there).
class TwoComputerLayout : public SimulatorStack
{
protected:
    TwoComputerLayout()
        : SimulatorStack("default-modbus.model")
    {
    }
    void Seed(QSqlQuery &q) override
    {
        Exec(q, {QStringLiteral("insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (1, 2, '127.0.0.2')"),
                 QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) "
                                "values (1, 1, 2, '127.0.0.1:%1', 2, 4, -1, 300)").arg(line.TcpPort()),
                 QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) values (1, 2, 1, 'Halle', '', 0, 0, 0, 0)"),
                 QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 10, '1', 2, 1, 'Nord')"),
                 QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 10, 10, 10)")});
    }
    // The rows of the start report (text and picture, computers with their
    // interfaces below them), read when it shows and closed then; empty when
    // no report came. The report opens once every interface has reported;
    // the other computer's own word may come a moment later (its process
    // starts meanwhile): the rows are read once every computer's line has
    // its word, or after some 30 s of looks without it.
    QStringList StartReport()
    {
        QStringList report;
        QTimer watch;
        int looks = 0;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto *w = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget());
            if (!w)
                return;
            bool settled = true;
            for (int i = 0; i < w->Tree()->topLevelItemCount(); ++i)
                settled = settled && w->Tree()->topLevelItem(i)->text(0).contains(QLatin1Char(' '));
            if (!settled && ++looks < 600)
                return;
            auto row = [](QTreeWidgetItem *i) { return QStringLiteral("%1 [%2]").arg(i->text(0)).arg(Tf_Wait::Picture(i)); };
            for (int i = 0; i < w->Tree()->topLevelItemCount(); ++i) {
                QTreeWidgetItem *c = w->Tree()->topLevelItem(i);
                report << row(c);
                for (int j = 0; j < c->childCount(); ++j)
                    report << row(c->child(j));
            }
            w->close();
        });
        watch.start(50);
        data->ConnectWaitCounter = -1;
        EXPECT_TRUE(data->Tree()->LoadFromDatabase(true));
        return report;
    }
};

TEST_F(TwoComputerLayout, TheComputerWithoutInterfacesIsNoFaultAndTheOneThatIsDownIs)
{
    const QStringList report = StartReport();
    ASSERT_EQ(report.size(), 3) << report.join('|').toStdString();
    EXPECT_EQ(report[0], QStringLiteral("127.0.0.1 - no interfaces of its own [2]"));
    EXPECT_TRUE(report[1].startsWith(QStringLiteral("127.0.0.2 (3"))) << report[1].toStdString();
    EXPECT_TRUE(report[1].endsWith(QStringLiteral(") Failure during connection establishment [0]"))) << report[1].toStdString();
    EXPECT_EQ(report[2], QStringLiteral("127.0.0.1:%1 - not in operation, its control computer failed [0]").arg(line.TcpPort()));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

// With OPC access on, the start asks every fan for MAX_SPEED and
// CURRENT_SET_VALUE_RPM. The delivered Modbus fan answers both: the node
// holds its set value in effect and its highest speed, and no answer is
// logged as an exception. The fan's status and modulation stay what the
// status page shows.
TEST_F(InstallationStack, OpcQueriesGiveTheModbusFanItsSetValue)
{
    std::string error;
    ASSERT_TRUE(fan.Command("device 01", &error)) << error;
    ASSERT_TRUE(fan.Command("holding D002 05DC", &error)) << error;
    ASSERT_TRUE(fan.Command("input D012 01C2", &error)) << error; // PWM 45.0 %
    int32_t v = -1;
    ASSERT_EQ(data->Com()->ChangeRemoteSettings(1, 0, 4840, 0, 0, 80, 10, v), S_OK);
    ASSERT_EQ(v, 0);
    LogMark log;
    ASSERT_NO_FATAL_FAILURE(StartCommunication());
    EXPECT_TRUE(QTest::qWaitFor([&] { return node(10)->SetValueRPM == 1500 && node(10)->MaxSpeedRPM == 3000; }, 30000))
        << node(10)->SetValueRPM << " " << node(10)->MaxSpeedRPM;
    // The status and modulation of the fan reach the node as ever.
    EXPECT_EQ(status(QStringLiteral("1:1")), QStringLiteral("RETURN(GET(1:1, STATUS), FAN_OK);"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return node(10)->CurrentSpeedPWM == 45; }, 30000)) << node(10)->CurrentSpeedPWM;
    EXPECT_EQ(node(10)->FailureStatus(), 8u);
    EXPECT_EQ(log.Count(QStringLiteral("AUSNAHM")), 0) << log.Text().toStdString();
    EXPECT_EQ(log.Count(QStringLiteral("ERR_ATTRIBUTE_NOT_AVAILABLE")), 0) << log.Text().toStdString();
}

// Computer 2 stands this time (its dravik answers on 127.0.0.2), but its
// start cannot open the database (it has no database server set that it may
// use). The program does not wait for it: the start report names the
// computer with the cause as soon as the start has ended, its line is out of
// operation, and computer 1 is no fault.
TEST_F(TwoComputerLayout, AComputerWhoseDatabaseStartFailsIsReportedWithItsCause)
{
    const QString dravikKey = QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\Dravik");
    uint16_t pipePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        pipePort = probe.serverPort();
    }
    // Under a short folder of its own (not TMPDIR, which may be long): the
    // reason names the credentials file, and notification 6 holds 128 bytes.
    QTemporaryDir computer2(QStringLiteral("/tmp/vq-XXXXXX"));
    ASSERT_TRUE(computer2.isValid());
    for (const char *d : {"/config", "/home", "/run"})
        ASSERT_TRUE(QDir().mkpath(computer2.path() + QLatin1String(d)));
    QFile::setPermissions(computer2.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        const QByteArray own = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(computer2.filePath("config")));
        const bool written = Settings::Write(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("ListenAddress")), QStringLiteral("127.0.0.2"))
                             && Settings::Write(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("PipePort")), pipePort)
                             && Settings::Write(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("AllowedClients")), QStringLiteral("127.0.0.1"));
        qputenv("XDG_CONFIG_DIRS", own);
        ASSERT_TRUE(written);
    }
    // This computer reaches computer 2's port hand-out there.
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("PipePort")), pipePort));
    const std::shared_ptr<void> forget(nullptr, [&](void *) { Settings::Remove(Settings::Scope::System, Settings::Key(dravikKey, QStringLiteral("PipePort"))); });
    QProcess dravik2;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), computer2.filePath("run"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), computer2.filePath("config"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), computer2.filePath("home"));
    env.insert(QStringLiteral("VENTIQ_DATA_DIR"), computer2.path());
    env.insert(QStringLiteral("VENTIQ_DB_CREDENTIALS"), computer2.filePath("none.conf"));
    env.remove(QStringLiteral("VENTIQ_TEST_LOG"));
    dravik2.setProcessEnvironment(env);
    dravik2.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dravik2.setStandardOutputFile(QProcess::nullDevice());
    dravik2.start(BinDir() + QStringLiteral("/dravik"));
    ASSERT_TRUE(dravik2.waitForStarted(10000));
    const std::shared_ptr<void> end(nullptr, [&](void *) {
        dravik2.kill();
        dravik2.waitForFinished(10000);
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.2"), pipePort);
            return s.waitForConnected(200) || dravik2.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_EQ(dravik2.state(), QProcess::Running);

    // The cause in the program's language, in English and in German, the
    // credentials file named as it is.
    const QString base = BinDir() + QStringLiteral("/Ventiq");
    const std::shared_ptr<void> unload(nullptr, [](void *) { UnloadLanguageLibrary(); });
    const QString credentials = computer2.filePath("none.conf");
    const struct
    {
        int language;
        QString computer, line;
    } languages[] = {
        {9,
         QStringLiteral("127.0.0.2 (302) Error during establishment of database connection: database credentials file missing "
                        "(the database server needs it, mode 0600): %1 [0]").arg(credentials),
         QStringLiteral("not in operation, its control computer failed")},
        {1031,
         QStringLiteral("127.0.0.2 (302) Fehler beim Aufbau der Datenbankverbindung: Zugangsdatei der Datenbank fehlt "
                        "(für den Datenbankserver nötig, Modus 0600): %1 [0]").arg(credentials),
         QStringLiteral("nicht in Betrieb, sein Steuerrechner ist ausgefallen")},
    };
    for (const auto &l : languages) {
        ASSERT_TRUE(LoadLanguageLibrary(l.language, base)) << l.language;
        const QStringList report = StartReport();
        ASSERT_EQ(report.size(), 3) << report.join('|').toStdString();
        EXPECT_EQ(report[1], l.computer);
        EXPECT_EQ(report[2], QStringLiteral("127.0.0.1:%1 - %2 [0]").arg(line.TcpPort()).arg(l.line));
        EXPECT_EQ(dravik2.state(), QProcess::Running); // it still answers, its lines get an error word
    }
}
