// The strand list inside the real server object of the communication
// process: init command, start-up notifications, FCL lines and answers on the
// data connection and the shutdown, with the fan simulator on both
// interfaces and the fixture database.

#include "dravik/server/Dravik.h"
#include "dravik/testsupport/StrandFixture.h"
#include "dravik/testsupport/testclient.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace DravikFrames;

namespace {

std::string ReadModel(const char *name)
{
    QFile f(QString::fromLocal8Bit(qgetenv("VENTIQ_SOURCE_DIR")) + QStringLiteral("/marlun/model/sql/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

} // namespace

TEST(StrandServer, InitCommandBuildsStrandsThatAnswerOnTheDataConnection)
{
    EnsureApp();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(runtime.path() + QStringLiteral("/etc")).constData(), 1);

    TestDatabase db;
    ASSERT_TRUE(db.IsValid()) << db.Error().toStdString();
    fansim::TFanSimulator modbusSim, ruvoSim;
    fansim::TSimulatorLine modbusLine(modbusSim), ruvoLine(ruvoSim);
    std::string error;
    ASSERT_TRUE(modbusSim.LoadModel(ReadModel("default-modbus.model"), &error)) << error;
    ASSERT_TRUE(ruvoSim.LoadModel(ReadModel("default-ruvobus.model"), &error)) << error;
    ASSERT_TRUE(modbusLine.ListenTcp(0, &error)) << error;
    ASSERT_TRUE(ruvoLine.OpenPty(&error)) << error;
    modbusLine.Start();
    ruvoLine.Start();
    {
        QSqlDatabase c = db.Open();
        strandtest::FillConfiguration(c, QStringLiteral("127.0.0.1:%1").arg(modbusLine.TcpPort()),
                                      QString::fromStdString(ruvoLine.PtyPath()));
    }

    TDravik::Options o;
    o.firstControlPort = 8799;
    o.strangListeFactory = TStrangListe::Factory(strandtest::OptionsFor(db));
    auto dravik = std::make_unique<TDravik>(o);
    ASSERT_TRUE(dravik->Start());
    ASSERT_NE(dravik->ControlPort(), 0);

    TestClient c;
    ASSERT_TRUE(c.Connect(dravik->ControlPort()));
    c.Send(InitCommandFrame(1, 1, 1, 1, db.Path().toLocal8Bit()));
    QList<QByteArray> seen;
    quint16 dataPort = 0;
    for (const Notification &n : ReadStartup(c, 2, 30000)) {
        seen << NotificationText(n);
        if (n.id == uint16_t(NotificationId::DataPortReady))
            dataPort = quint16(*ReadHex(n.data, 4));
    }
    const std::string all = QByteArray(seen.join(' ')).toStdString();
    // The TCP interface reports its three fans and no error once, when its
    // connection stands: after the database, before or after the end of the
    // start-up.
    const QByteArray tcpReport = "4:000000010000000300000000";
    EXPECT_EQ(seen.count(tcpReport), 1) << all;
    EXPECT_GT(seen.indexOf(tcpReport), 1) << all;
    seen.removeAll(tcpReport);
    // The rest in order: start, database connected with two interfaces, the
    // serial interface with its fan and no error, the data port, the end of
    // the start-up.
    ASSERT_EQ(seen.size(), 5) << all;
    EXPECT_EQ(seen[0], QByteArray("2:00000001"));
    EXPECT_EQ(seen[1], QByteArray("3:00000002"));
    EXPECT_EQ(seen[2], QByteArray("4:000000020000000100000000"));
    EXPECT_TRUE(seen[3].startsWith("9:"));
    EXPECT_EQ(seen[4], QByteArray("5:00000001"));

    TestClient d;
    ASSERT_TRUE(d.Connect(dataPort));
    d.Send(BuildDataFrame(1, 2, "SET(1:1, SET_VALUE_PWM, 40);"));
    d.Send(BuildDataFrame(2, 1, "GET(2:1/1, START_PWM);"));
    QList<QByteArray> answers;
    const auto both = [&answers] {
        return answers.contains("RETURN(SET(1:1, SET_VALUE_PWM, 40), ERR_OK);")
               && answers.contains("RETURN(GET(2:1/1, START_PWM), 20);");
    };
    // The cyclic answers of the polled fans come without a pause: the check
    // follows every answer instead of waiting for a gap between them.
    ASSERT_TRUE(WaitFor(
        [&] {
            while (auto a = d.NextAnswer(10)) {
                answers << *a;
                if (both())
                    return true;
            }
            return both();
        },
        30000))
        << QByteArray(answers.join('\n')).toStdString();
    // Scan answers of the start-up may come first; each acknowledgement
    // comes before its answer.
    EXPECT_GE(answers.indexOf("ACKSET(1:1, SET_VALUE_PWM, 40);"), 0);
    EXPECT_LT(answers.indexOf("ACKSET(1:1, SET_VALUE_PWM, 40);"),
              answers.indexOf("RETURN(SET(1:1, SET_VALUE_PWM, 40), ERR_OK);"));
    EXPECT_GE(answers.indexOf("ACKGET(2:1/1, START_PWM);"), 0);
    EXPECT_LT(answers.indexOf("ACKGET(2:1/1, START_PWM);"), answers.indexOf("RETURN(GET(2:1/1, START_PWM), 20);"));
    EXPECT_EQ(modbusSim.Holding(0x01, 0xD001), 400);
    EXPECT_GT(dravik->GetStatistik().answers_since_start, 2u);

    c.Send(ShutdownCommandFrame());
    const auto next = [&c] {
        const auto n = c.NextNotification(30000);
        return n ? NotificationText(*n) : QByteArray("none");
    };
    // Nothing else in between: no interface report comes a second time.
    EXPECT_EQ(next(), QByteArray("7:00000001"));
    EXPECT_EQ(next(), QByteArray("8:00000001"));
    EXPECT_FALSE(dravik->HasStrangListe());
    dravik.reset();
    modbusLine.Stop();
    ruvoLine.Stop();
}
