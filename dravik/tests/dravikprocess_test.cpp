// The dravik program itself: port hand-out through the local socket, the
// control connection, single instance, shutdown and the restart signal.

#include "DravikFrames.h"
#include "MutexSignalling.h"
#include "PipeEndpoint.h"
#include "VersionsInfo.h"
#include "testclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace DravikFrames;

namespace {

QString dravikPath() { return QFileInfo(OwnExecutablePath()).absolutePath() + QStringLiteral("/dravik"); }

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
        for (QProcess *p : {&m_first, &m_second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    void startDravik(QProcess &p)
    {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(dravikPath(), {QStringLiteral("/L"), QStringLiteral("/LL4095")});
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

    // Waits for the process to end (running the event loop).
    bool waitEnded(QProcess &p, int timeoutMs = 20000)
    {
        return WaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    }

    QTemporaryDir m_dir;
    QProcess m_first;
    QProcess m_second;
};

QByteArray text(const std::optional<Notification> &n)
{
    return n ? QByteArray::number(n->id) + ":" + n->data : QByteArray("none");
}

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
    // twice, then the data port and the end of the start-up.
    c.Send(InitCommandFrame(1, 1, 4, 2, "/tmp/none.fdb"));
    EXPECT_EQ(text(c.NextNotification()), QByteArray("2:00000004"));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(text(c.NextNotification()).startsWith("6:0000012E"));
    const auto nine = c.NextNotification();
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->id, 9);
    EXPECT_EQ(text(c.NextNotification()), QByteArray("5:00000004"));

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
