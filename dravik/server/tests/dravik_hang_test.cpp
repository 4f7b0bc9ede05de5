// A converter that hangs with its TCP connection open: the fan simulator as
// a program of its own (a TCP converter with three Modbus fans), the dravik
// program polling the lines the floor plan shows (speed, status, PWM of every
// fan), the simulator stopped for 10 s and continued. While it hangs the
// requests wait in its connection; when it goes on it answers all of them at
// once. None of those late replies may be taken as the answer of a later
// request: no status word other than the time-out for a fan that is healthy,
// and every value read is the fan's own.

#include "dravik/testsupport/StrandFixture.h"
#include "dravik/testsupport/testclient.h"
#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace strandtest {
}
using namespace strandtest;
using namespace DravikFrames;

namespace {

// Fan n (slave n): its speed and PWM value at D010 and D012, status D011 0.
// Read as status bits, each of these values gives failure words.
struct TFan
{
    int slave;
    uint16_t speed, pwm;
};
const TFan kFans[] = {{1, 1401, 500}, {2, 3000, 802}, {3, 2000, 611}};

QString Hex4(uint16_t v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

// The delivered Modbus fan once per slave, with its speed and PWM value.
QByteArray Model()
{
    QFile f(QString::fromLocal8Bit(qgetenv("VENTIQ_SOURCE_DIR")) + QStringLiteral("/marlun/model/sql/default-modbus.model"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString one = QString::fromUtf8(f.readAll());
    QString all;
    for (const TFan &fan : kFans) {
        QString m = one;
        m.replace(QStringLiteral("\nmodbus 01\n"), QStringLiteral("\nmodbus %1\n").arg(fan.slave, 2, 10, QLatin1Char('0')));
        m.replace(QStringLiteral("holding D100 0001 address"),
                  QStringLiteral("holding D100 %1 address").arg(Hex4(uint16_t(fan.slave))));
        m.replace(QStringLiteral("input D010 0000 0000 0000"),
                  QStringLiteral("input D010 %1 0000 %2").arg(Hex4(fan.speed), Hex4(fan.pwm)));
        all += m;
    }
    return all.toUtf8();
}

struct TAnswer
{
    qint64 atMs;
    int fan;
    QString attribute, value;
};

class ConverterHang : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApp(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString bin = QFileInfo(OwnExecutablePath()).absolutePath();
        const QString dravik = bin + QStringLiteral("/dravik");
        const QString fansim = bin + QStringLiteral("/fansim");
        ASSERT_TRUE(QFileInfo::exists(dravik));
        ASSERT_TRUE(QFileInfo::exists(fansim));
        ASSERT_TRUE(m_db.IsValid()) << m_db.Error().toStdString();

        // The simulator, a program that can be stopped, on a free TCP port.
        const QByteArray model = Model();
        ASSERT_FALSE(model.isEmpty());
        QFile modelFile(m_dir.filePath(QStringLiteral("fans.model")));
        ASSERT_TRUE(modelFile.open(QIODevice::WriteOnly));
        modelFile.write(model);
        modelFile.close();
        m_sim.setProcessChannelMode(QProcess::SeparateChannels);
        m_sim.start(fansim, {modelFile.fileName(), QStringLiteral("--tcp"), QStringLiteral("0")});
        ASSERT_TRUE(m_sim.waitForStarted(10000));
        QByteArray printed;
        ASSERT_TRUE(::WaitFor([&] {
            printed += m_sim.readAllStandardOutput();
            return printed.contains('\n');
        }, 10000)) << printed.constData();
        const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("TCP (\\d+)")).match(QString::fromLatin1(printed));
        ASSERT_TRUE(port.hasMatch()) << printed.constData();

        // One interface, the three fans in the root zone, the configuration's
        // icon showing the speed: the strand polls speed, status and PWM.
        {
            QSqlDatabase c = m_db.Open();
            const QVariant null;
            Exec(c, QStringLiteral("insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                                   " stackid, interfacetyp, baudrateid, paritaetid, stoppbits, timeout)"
                                   " values (1, 1, 1, ?, 2, 4, -1, null, null, ?)"),
                 {QStringLiteral("127.0.0.1:") + port.captured(1), m_timeoutMs});
            for (const TFan &fan : kFans) {
                Exec(c, QStringLiteral("insert into RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, interfaceid)"
                                       " values (1, ?, ?, 2, 1)"),
                     {10 + fan.slave, QString::number(fan.slave)});
                Exec(c, QStringLiteral("insert into RUVO_ZONENLUEFTER (konfigurationid, zonenid, luefterid) values (1, 1, ?)"),
                     {10 + fan.slave});
            }
            Exec(c, QStringLiteral("insert into RUVO_LUEFTERDETAILS (konfigurationid, eintragtyp, id, informationid1,"
                                   " informationid2, informationid3) values (1, 2, 0, 4, null, null)"));
        }

        setenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.path() + QStringLiteral("/etc")).constData(), 1);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")).constData(), 1);
        setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(m_dir.filePath(QStringLiteral("none.conf"))).constData(), 1);
        m_dravik.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_dravik.start(dravik, QStringList());
        ASSERT_TRUE(m_dravik.waitForStarted(10000));
        const QString path = PipeEndpoint::LocalPath();
        QByteArray handOut;
        ::WaitFor([&] {
            if (!QFileInfo::exists(path))
                return false;
            handOut = ReadLocalSocket(path, 3000);
            return !handOut.isEmpty();
        }, 20000);
        const int controlPort = PortFromAnswer(handOut);
        ASSERT_GT(controlPort, 0);
        ASSERT_TRUE(m_control.Connect(quint16(controlPort)));
        m_control.Send(InitCommandFrame(1, 1, 1, 1, m_db.Path().toLocal8Bit()));
        const std::vector<Notification> startup = ReadStartup(m_control, 1);
        const auto dataPort = std::find_if(startup.begin(), startup.end(), [](const Notification &n) {
            return n.id == uint16_t(NotificationId::DataPortReady);
        });
        ASSERT_NE(dataPort, startup.end());
        bool ok = false;
        ASSERT_TRUE(m_data.Connect(quint16(dataPort->data.toUShort(&ok, 16))));
        ASSERT_TRUE(ok);
        m_clock.start();
    }

    void TearDown() override
    {
        if (m_sim.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_sim.processId()), SIGCONT);
            m_sim.kill();
            m_sim.waitForFinished(5000);
        }
        if (m_dravik.state() != QProcess::NotRunning) {
            m_dravik.kill();
            m_dravik.waitForFinished(5000);
        }
    }

    // Reads the scan's answers for ms milliseconds, or until done() holds.
    void Collect(int ms, const std::function<bool()> &done = {})
    {
        static const QRegularExpression line(QStringLiteral("^RETURN\\(GET\\(1:(\\d+), (\\w+)\\), (.*)\\);$"));
        const QDeadlineTimer until(ms);
        while (!until.hasExpired() && !(done && done())) {
            const auto a = m_data.NextAnswer(int(std::clamp<qint64>(until.remainingTime(), 1, 500)));
            if (!a)
                continue;
            const QRegularExpressionMatch m = line.match(QString::fromLatin1(a->trimmed()));
            if (m.hasMatch())
                m_answers.push_back({m_clock.elapsed(), m.captured(1).toInt(), m.captured(2), m.captured(3)});
        }
    }

    // The answer a healthy fan gives for the attribute ("" when not checked).
    static QString Expected(const TFan &fan, const QString &attribute)
    {
        if (attribute == QLatin1String("STATUS"))
            return QStringLiteral("FAN_OK");
        if (attribute == QLatin1String("CURRENT_SPEED"))
            return QString::number(fan.speed);
        if (attribute == QLatin1String("CURRENT_PWM"))
            return QString::number(fan.pwm / 10.0);
        return QString();
    }

    // Right answers of every fan for every polled attribute after from ms.
    bool AllAnsweredSince(qint64 from) const
    {
        std::map<std::pair<int, QString>, bool> seen;
        for (const TAnswer &a : m_answers)
            for (const TFan &fan : kFans)
                if (a.atMs >= from && a.fan == fan.slave && !Expected(fan, a.attribute).isEmpty()
                    && a.value == Expected(fan, a.attribute))
                    seen[{a.fan, a.attribute}] = true;
        return seen.size() == std::size(kFans) * 3;
    }

    // Every value answered is the fan's own or the time-out; gives the
    // number of time-outs.
    int CheckAnswers(qint64 from, qint64 to) const
    {
        int timeouts = 0;
        for (const TAnswer &a : m_answers) {
            const TFan &fan = kFans[std::clamp(a.fan - 1, 0, 2)];
            EXPECT_EQ(fan.slave, a.fan);
            const QString want = Expected(fan, a.attribute);
            if (want.isEmpty())
                continue;
            if (a.value == QLatin1String("ERR_TIMEOUT")) {
                ++timeouts;
                continue;
            }
            EXPECT_EQ(a.value, want) << "fan " << a.fan << " " << a.attribute.toStdString() << " at " << a.atMs
                                     << " ms (fault from " << from << " to " << to << " ms)";
        }
        return timeouts;
    }

    bool Simulator(const QByteArray &lines)
    {
        m_sim.write(lines);
        return m_sim.waitForBytesWritten(5000);
    }

    int m_timeoutMs = 300; // the interface's reply time-out
    QTemporaryDir m_dir;
    TestDatabase m_db;
    QProcess m_sim;
    QProcess m_dravik;
    TestClient m_control;
    TestClient m_data;
    QElapsedTimer m_clock;
    std::vector<TAnswer> m_answers;
};

TEST_F(ConverterHang, LateRepliesAfterTenSecondsGiveNoFailureWord)
{
    Collect(30000, [&] { return AllAnsweredSince(0); });
    ASSERT_TRUE(AllAnsweredSince(0)) << "the fans were not polled before the hang";

    // The converter hangs; its connection stays open.
    const pid_t sim = pid_t(m_sim.processId());
    ASSERT_EQ(::kill(sim, SIGSTOP), 0);
    const qint64 stopped = m_clock.elapsed();
    Collect(10000);
    const qint64 resumed = m_clock.elapsed();
    ASSERT_EQ(::kill(sim, SIGCONT), 0);
    Collect(20000, [&] { return AllAnsweredSince(resumed + 3000); });

    // The hang was seen, and every fan answers rightly again afterwards.
    EXPECT_GT(CheckAnswers(stopped, resumed), 0);
    EXPECT_TRUE(AllAnsweredSince(resumed + 3000));
}

// The other way a line falls silent: the converter goes on, the fans do not
// answer (their requests are lost, not held). Once they answer again, their
// answers are taken at once, not after waiting for replies to the requests
// that were lost. With the shortest time-out the silence spans two rounds of
// polling, so every fan has unanswered requests of every kind.
class SilentBus : public ConverterHang
{
protected:
    SilentBus() { m_timeoutMs = 100; }
};

TEST_F(SilentBus, AfterASilentBusTheFansAreAnsweredAgainAtOnce)
{
    Collect(30000, [&] { return AllAnsweredSince(0); });
    ASSERT_TRUE(AllAnsweredSince(0)) << "the fans were not polled before the silence";

    ASSERT_TRUE(Simulator("device 01\nsilent on\ndevice 02\nsilent on\ndevice 03\nsilent on\n"));
    const qint64 silent = m_clock.elapsed();
    Collect(5000);
    ASSERT_TRUE(Simulator("device 01\nsilent off\ndevice 02\nsilent off\ndevice 03\nsilent off\n"));
    const qint64 back = m_clock.elapsed();
    Collect(20000, [&] { return AllAnsweredSince(back); });
    qint64 answered = -1; // when the last of the nine values was first right again
    for (const TFan &fan : kFans)
        for (const char *attribute : {"STATUS", "CURRENT_SPEED", "CURRENT_PWM"}) {
            const auto right = std::find_if(m_answers.begin(), m_answers.end(), [&](const TAnswer &a) {
                return a.atMs >= back && a.fan == fan.slave && a.attribute == QLatin1String(attribute)
                       && a.value == Expected(fan, a.attribute);
            });
            answered = right == m_answers.end() ? qint64(1) << 40 : std::max(answered, right->atMs);
        }
    EXPECT_GT(CheckAnswers(silent, back), 0);
    // One round of the three fans takes well under a second, a time-out
    // with its repetitions 0.3 s.
    EXPECT_LT(answered - back, 2000) << "answered again " << answered - back << " ms after the fans";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
