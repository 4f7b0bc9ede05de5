// The program Ventiq as a process: one instance per user session, the help
// switch, a broken installation. Message boxes are recorded in a file and
// answered with their default button; the start is seen in the log file.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "testsupport/database/TestDatabase.h"

#include <QProcess>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One Ventiq process with its own log and message files.
class VentiqProcess
{
public:
    VentiqProcess(const QString &dataDir, const QString &runtimeDir, const QStringList &extra = {},
                  const QString &program = binDir() + QStringLiteral("/Ventiq"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VENTIQ_DATA_DIR"), dataDir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("VENTIQ_MESSAGE_LOG"), FDir.filePath("messages.txt"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.start(program, QStringList{QStringLiteral("/L"), QStringLiteral("/LF") + FDir.filePath("log.txt")} + extra);
    }
    ~VentiqProcess()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    bool WaitForLog(const QString &text, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return Log().contains(text) || FProcess.state() == QProcess::NotRunning; }, ms) &&
               Log().contains(text);
    }
    int WaitForExit(int ms = 60000)
    {
        if (!QTest::qWaitFor([&] { return FProcess.state() == QProcess::NotRunning; }, ms))
            return -100;
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    void Terminate() { FProcess.terminate(); }
    QString Log() const { return readAll(FDir.filePath("log.txt")); }
    QStringList Boxes() const
    {
        QStringList b = readAll(FDir.filePath("messages.txt")).split(QString::fromLatin1(MessageBoxes::kRecordEnd));
        b.removeAll(QString());
        return b;
    }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
};

QString privateRuntime(QTemporaryDir &dir)
{
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

const QString kLoginShown = QStringLiteral("Anmeldedialog angezeigt");
} // namespace

TEST(VentiqProgram, OneInstancePerSessionAndTheHelpSwitch)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    QTemporaryDir runtimeA, runtimeB;
    VentiqProcess first(tdb.Dir(), privateRuntime(runtimeA));
    ASSERT_TRUE(first.WaitForLog(kLoginShown)) << first.Log().toStdString();
    EXPECT_TRUE(first.Log().contains(QStringLiteral("Start Ventiq Version 1.00 Build 1")));
    EXPECT_TRUE(first.Boxes().isEmpty()) << first.Boxes().join('|').toStdString();

    VentiqProcess second(tdb.Dir(), runtimeA.path());
    EXPECT_EQ(second.WaitForExit(), 1);
    EXPECT_EQ(second.Boxes(), QStringList{QStringLiteral("error: There is already a running instance of Ventiq on this PC.\n\r"
                                                         "Two instances on the same PC are not possible.")});
    EXPECT_FALSE(second.Log().contains(kLoginShown));

    // Asked to stop, the program ends as if the login were cancelled.
    first.Terminate();
    EXPECT_EQ(first.WaitForExit(), 0);
    EXPECT_TRUE(first.Log().contains(QStringLiteral("Ventiq erfolgreich beendet"))) << first.Log().toStdString();

    // Another session (runtime folder) is not blocked; "/?" shows the help once and goes on.
    VentiqProcess other(tdb.Dir(), privateRuntime(runtimeB), {QStringLiteral("/?")});
    ASSERT_TRUE(other.WaitForLog(kLoginShown)) << other.Log().toStdString();
    ASSERT_EQ(other.Boxes().size(), 1);
    EXPECT_TRUE(other.Boxes()[0].startsWith(QStringLiteral("information: /L"))) << other.Boxes()[0].toStdString();
}

TEST(VentiqProgram, ABrokenInstallationEndsWithOne)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid());
    QTemporaryDir program, runtime;
    // The program alone in a folder: no branding file, no API library.
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/Ventiq"), program.filePath("Ventiq")));
    {
        VentiqProcess p(tdb.Dir(), privateRuntime(runtime), {}, program.filePath("Ventiq"));
        EXPECT_EQ(p.WaitForExit(), 1);
        ASSERT_EQ(p.Boxes().size(), 1);
        EXPECT_TRUE(p.Boxes()[0].startsWith(QStringLiteral("error: Installation is broken, reinstall!\r\nReason: ")));
        EXPECT_TRUE(p.Boxes()[0].endsWith(QStringLiteral("ventiq.vqb")));
    }
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/ventiq.vqb"), program.filePath("ventiq.vqb")));
    {
        VentiqProcess p(tdb.Dir(), runtime.path(), {}, program.filePath("Ventiq"));
        EXPECT_EQ(p.WaitForExit(), 1);
        ASSERT_EQ(p.Boxes().size(), 1);
        EXPECT_TRUE(p.Boxes()[0].endsWith(QStringLiteral("/marlun.so"))) << p.Boxes()[0].toStdString();
    }
}

TEST(VentiqProgram, TheUpdateStepRunsBeforeTheDatabaseIsOpened)
{
    // A program folder of our own: the program copied, everything else linked,
    // and a stand-in tool that carries the database over by copying it.
    QTemporaryDir program, runtime;
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/Ventiq"), program.filePath("Ventiq")));
    for (const QString &name : QDir(binDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (name != QLatin1String("Ventiq"))
            QFile::link(binDir() + QLatin1Char('/') + name, program.filePath(name));
    QFile::remove(program.filePath("mirrex"));
    const struct
    {
        const char *name;
        const char *tool;
        bool markerAfter;
        const char *box; // part of the one box, or nullptr
    } cases[] = {
        {"complete run", "cp ventiq.fdb ventiq_update.fdb && echo carried > carried.txt", false, nullptr},
        {"closed during the run", "exit 2", true, "(exit code 2)"},
    };
    for (const auto &c : cases) {
        TestDatabase tdb;
        ASSERT_TRUE(tdb.IsValid());
        QFile tool(program.filePath("mirrex"));
        tool.remove();
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(QByteArray("#!/bin/sh\n") + c.tool + "\n");
        tool.close();
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile(QDir(tdb.Dir()).filePath("mirrex.txt")).open(QIODevice::WriteOnly);

        VentiqProcess p(tdb.Dir(), privateRuntime(runtime), {}, program.filePath("Ventiq"));
        ASSERT_TRUE(p.WaitForLog(kLoginShown)) << c.name << p.Log().toStdString();
        EXPECT_EQ(QFileInfo::exists(QDir(tdb.Dir()).filePath("mirrex.txt")), c.markerAfter) << c.name;
        if (c.box) {
            ASSERT_EQ(p.Boxes().size(), 1) << c.name;
            EXPECT_TRUE(p.Boxes()[0].contains(QString::fromLatin1(c.box))) << p.Boxes()[0].toStdString();
        } else {
            EXPECT_TRUE(p.Boxes().isEmpty()) << c.name << p.Boxes().join('|').toStdString();
            EXPECT_TRUE(QFileInfo::exists(QDir(tdb.Dir()).filePath("carried.txt")));
        }
    }
}

// A second operator account on the computer whose database file another
// account made (owner only, mode 0600): the program says whose file it is
// and where several accounts share a database, then ends.
TEST(VentiqProgram, ADatabaseOfAnotherAccountIsNamedAtStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start the program as another account";
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    const struct passwd *other = ::getpwnam("daemon");
    ASSERT_NE(other, nullptr);
    // The other account runs the program from the build folder, which a
    // clone in a private home (root's, mode 0700) keeps out of its reach.
    {
        QProcess reach;
        reach.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=daemon"), QStringLiteral("--regid=daemon"), QStringLiteral("--clear-groups"),
                                                QStringLiteral("--"), QStringLiteral("test"), QStringLiteral("-x"), binDir() + QStringLiteral("/Ventiq"),
                                                QStringLiteral("-a"), QStringLiteral("-r"), binDir() + QStringLiteral("/marlun.so")});
        if (!reach.waitForFinished(10000) || reach.exitStatus() != QProcess::NormalExit || reach.exitCode() != 0)
            GTEST_SKIP() << "the account daemon cannot reach the program folder " << binDir().toStdString()
                         << " (a build in a private home)";
    }
    // The data folder open to every account, the file root's alone.
    ASSERT_EQ(::chmod(QFile::encodeName(tdb.Dir()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tdb.Path()).constData(), 0600), 0);
    QTemporaryDir own;
    ASSERT_EQ(::chmod(QFile::encodeName(own.path()).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(own.path()).constData(), other->pw_uid, other->pw_gid), 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VENTIQ_DATA_DIR"), tdb.Dir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), own.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), own.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), own.path());
    env.insert(QStringLiteral("VENTIQ_MESSAGE_LOG"), own.filePath(QStringLiteral("messages.txt")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("VENTIQ_TEST_LOG"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=daemon"), QStringLiteral("--regid=daemon"), QStringLiteral("--clear-groups"),
                                        QStringLiteral("--"), binDir() + QStringLiteral("/Ventiq")});
    ASSERT_TRUE(p.waitForFinished(60000));
    QStringList boxes = readAll(own.filePath(QStringLiteral("messages.txt"))).split(QString::fromLatin1(MessageBoxes::kRecordEnd));
    boxes.removeAll(QString());
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.first(), QStringLiteral("warning: Could not open connection\r\nto database.\r\nThe application will be aborted.\r\n\r\n"
                                            "The database file ") +
                                 tdb.Path() +
                                 QStringLiteral(" belongs to the account root: only that account can open it. Several accounts on one "
                                                "computer share a database on a Firebird server (/usr/share/doc/ventiq/README.md, \"An operator account that is not the machine's first\")."));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
