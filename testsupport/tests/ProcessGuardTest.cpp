// A test program that dies leaves no process behind: the guard linked into
// every test program ends what it started, detached processes included.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr char kChildRole[] = "PROCESS_GUARD_TEST_CHILD_PIDS";

bool Alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// In the child role: start a process of our own and one that leaves our
// session, write their numbers, then die without cleaning up.
void RunChildRole(const QString &pidFile)
{
    qint64 plain = 0, detached = 0;
    QProcess own;
    own.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    own.waitForStarted(10000);
    plain = own.processId();
    QProcess::startDetached(QStringLiteral("setsid"), {QStringLiteral("sleep"), QStringLiteral("301")}, QString(),
                            &detached);
    QFile f(pidFile);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray::number(plain) + ' ' + QByteArray::number(detached) + '\n');
    f.close();
    std::abort();
}

} // namespace

TEST(ProcessGuard, ProcessesOfATestProgramThatAbortsAreEnded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = dir.filePath(QStringLiteral("pids"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildRole), pidFile);
    // No core file or sanitizer report for the abort on purpose.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_abort=0:disable_coredump=1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProcessGuard.*")});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the child wrote no process numbers";
    const QList<QByteArray> pids = f.readAll().trimmed().split(' ');
    ASSERT_EQ(pids.size(), 2);
    for (const QByteArray &p : pids) {
        const pid_t pid = pid_t(p.toLongLong());
        ASSERT_GT(pid, 1);
        QDeadlineTimer bound(10000);
        while (Alive(pid) && !bound.hasExpired())
            QThread::msleep(10);
        EXPECT_FALSE(Alive(pid)) << "process " << pid << " outlived the test program that started it";
        if (Alive(pid))
            ::kill(pid, SIGKILL);
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const QByteArray role = qgetenv(kChildRole); !role.isEmpty()) {
        RunChildRole(QString::fromLocal8Bit(role));
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
