#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "testsupport/SanitizerOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

QString binDir() { return QFileInfo(OwnExecutablePath()).absolutePath(); }
QString helperPath() { return binDir() + QStringLiteral("/common_test_helper"); }

class Processes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir.path()).constData(), 1);
        ASSERT_TRUE(QFileInfo::exists(helperPath())) << helperPath().toStdString();
    }
    // Waits for one line of the helper (generous time-out).
    static QByteArray lineOf(QProcess &p)
    {
        while (!p.canReadLine()) {
            if (!p.waitForReadyRead(30000))
                return QByteArray();
        }
        return p.readLine().trimmed();
    }
    QTemporaryDir FDir;
};

} // namespace

TEST_F(Processes, RestartSignalSeenAcrossProcesses)
{
    EXPECT_FALSE(RestartSignalExists());

    QProcess helper;
    helper.start(helperPath(), {QStringLiteral("hold-restart-signal")});
    ASSERT_TRUE(helper.waitForStarted(30000));
    ASSERT_EQ(lineOf(helper), QByteArray("held"));
    EXPECT_TRUE(RestartSignalExists());
    // Asking did not take it away from the holder, nor leave it with us.
    EXPECT_TRUE(RestartSignalExists());
    EXPECT_FALSE(RestartSignalHeld());
    helper.write("exists\n");
    EXPECT_EQ(lineOf(helper), QByteArray("yes"));

    helper.write("release\n");
    ASSERT_EQ(lineOf(helper), QByteArray("released"));
    EXPECT_FALSE(RestartSignalExists());
    helper.write("release\n"); // a second release does nothing
    EXPECT_EQ(lineOf(helper), QByteArray("released"));
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitCode(), 0);

    // A holder that is killed leaves no signal behind.
    QProcess killed;
    killed.start(helperPath(), {QStringLiteral("hold-restart-signal")});
    ASSERT_TRUE(killed.waitForStarted(30000));
    ASSERT_EQ(lineOf(killed), QByteArray("held"));
    EXPECT_TRUE(RestartSignalExists());
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(30000));
    EXPECT_FALSE(RestartSignalExists());
}

TEST_F(Processes, RestartSignalOfThisProcess)
{
    EXPECT_TRUE(SignalRestart());
    EXPECT_TRUE(SignalRestart()); // already held: nothing new
    EXPECT_TRUE(RestartSignalHeld());
    EXPECT_TRUE(RestartSignalExists());

    // Another process sees it, and joining it does not make it its own.
    QProcess helper;
    helper.start(helperPath(), {QStringLiteral("hold-restart-signal")});
    ASSERT_TRUE(helper.waitForStarted(30000));
    ASSERT_EQ(lineOf(helper), QByteArray("held"));
    ReleaseRestartSignal();
    EXPECT_FALSE(RestartSignalHeld());
    EXPECT_TRUE(RestartSignalExists()); // the helper still holds it
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_FALSE(RestartSignalExists());
    ReleaseRestartSignal();
}

TEST_F(Processes, SecondInstanceSeesTheFirst)
{
    // The single-instance guard: the helper holds the restart signal; a
    // creator in this process learns that it existed already.
    QProcess helper;
    helper.start(helperPath(), {QStringLiteral("hold-restart-signal")});
    ASSERT_TRUE(helper.waitForStarted(30000));
    ASSERT_EQ(lineOf(helper), QByteArray("held"));
    {
        NamedMutex second(QStringLiteral("VentiqRestartSignal"));
        ASSERT_TRUE(second.Create());
        EXPECT_TRUE(second.AlreadyExisted());
    }
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(30000));
    NamedMutex first(QStringLiteral("VentiqRestartSignal"));
    ASSERT_TRUE(first.Create());
    EXPECT_FALSE(first.AlreadyExisted());
}

TEST_F(Processes, VersionOfBuiltModules)
{
    const QString expected = QStringLiteral(VENTIQ_EXPECTED_VERSION);
    EXPECT_EQ(GetFileVersionText(helperPath()), expected);
    EXPECT_EQ(GetFileVersionText(binDir() + QStringLiteral("/common_test_module.so")), expected);
    // This test program has no version of its own, though it holds the marker
    // text through the reader's code.
    EXPECT_EQ(GetFileVersionText(OwnExecutablePath()), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(GetFileVersionText(FDir.filePath(QStringLiteral("missing"))), QStringLiteral("0.0.0.0"));
    QFile empty(FDir.filePath(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(GetFileVersionText(empty.fileName()), QStringLiteral("0.0.0.0"));
}

TEST_F(Processes, VersionOfCraftedFiles)
{
    // The marker text also stands in every module that reads versions; only
    // an occurrence followed by four 16-bit numbers and the end mark counts.
    // "M" stands for the marker, built here so that this program does not
    // carry a version itself.
    const QByteArray marker = QByteArray("\001VENTIQ") + QByteArray("FILEVERSION=");
    const struct
    {
        QByteArray content;
        const char *version;
    } cases[] = {
        {QByteArrayLiteral("M\0\0M2.3.4.5\001"), "2.3.4.5"},
        {QByteArrayLiteral("M1.2.3\001 M7.0.0.9\001"), "7.0.0.9"},
        {QByteArrayLiteral("M1.2.3.70000\001M65535.0.1.2\001"), "65535.0.1.2"},
        {QByteArrayLiteral("M1.2.3.4"), "0.0.0.0"},
        {QByteArrayLiteral("Ma.b.c.d\001"), "0.0.0.0"},
        {QByteArrayLiteral("VENTIQFILEVERSION=1.2.3.4\001"), "0.0.0.0"},
    };
    for (const auto &c : cases) {
        QByteArray content = c.content;
        content.replace('M', marker);
        QFile f(FDir.filePath(QStringLiteral("crafted")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(100, 'x') + content + QByteArray(100, 'y'));
        f.close();
        EXPECT_EQ(GetFileVersionText(f.fileName()), QString::fromLatin1(c.version)) << c.content.toStdString();
    }
}

TEST_F(Processes, FileVersionLine)
{
    // The version line names the file and its four numbers, at level 64 only.
    const QString file = FDir.filePath(QStringLiteral("v.log"));
    const struct {
        const char *levelSwitch;
        QString module;
        QString expected; // empty: nothing written
    } cases[] = {
        {"/LL64", helperPath(), QStringLiteral("Version of %1 is %2").arg(helperPath(), QStringLiteral(VENTIQ_EXPECTED_VERSION))},
        {"/LL64", FDir.filePath(QStringLiteral("missing")),
         QStringLiteral("Version of %1 is 0.0.0.0").arg(FDir.filePath(QStringLiteral("missing")))},
        {"/LL8", helperPath(), QString()},
    };
    for (const auto &c : cases) {
        QFile::remove(file);
        {
            TLoggingWin32 log({QStringLiteral("p"), QStringLiteral("/L"), QString::fromLatin1(c.levelSwitch),
                               QStringLiteral("/LF") + file});
            log.SendFileVersion(QStringLiteral("Start"), c.module);
        }
        QFile f(file);
        const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
        if (c.expected.isEmpty())
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        else
            EXPECT_TRUE(text.endsWith(QStringLiteral("Start: ") + c.expected)) << text.toStdString();
    }
}

TEST_F(Processes, CrashReports)
{
    // The report speaks the interface's language: English unless German
    // was chosen.
    struct Texts {
        QByteArray title, stack, end;
    };
    const Texts english{"Crash report", "Call stack", "End of report"};
    const Texts german{"Absturzbericht", "Aufrufliste", "Ende des Berichts"};
    struct Case {
        const char *how;
        int signal;
        bool withLogFile;
        bool inGerman;
    } cases[] = {{"segv", SIGSEGV, true, false}, {"abort", SIGABRT, false, false}, {"segv", SIGSEGV, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.inGerman ? " in German" : ""));
        const Texts &t = c.inGerman ? german : english;
        const Texts &other = c.inGerman ? english : german;
        const QString log = FDir.filePath(QStringLiteral("log-%1.txt").arg(QLatin1String(c.how)));
        QStringList args{QStringLiteral("crash"), QLatin1String(c.how)};
        if (c.inGerman)
            args << QStringLiteral("german");
        if (c.withLogFile)
            args << QStringLiteral("/L") << QStringLiteral("/LF") + log;
        QProcess helper;
        helper.setWorkingDirectory(FDir.path());
        // The deliberate crash is the program's own crash handler's to
        // report, not AddressSanitizer's.
        AddAsanOptions(helper, QStringLiteral("handle_segv=0:handle_abort=0"));
        helper.start(helperPath(), args);
        ASSERT_TRUE(helper.waitForFinished(60000)) << c.how;
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << c.how;

        const QByteArray out = helper.readAllStandardOutput().trimmed();
        const QByteArray err = helper.readAllStandardError();
        const QString reportPath = QString::fromLocal8Bit(out);
        if (c.withLogFile)
            EXPECT_EQ(reportPath, log + QStringLiteral(".crash.txt"));
        else
            EXPECT_TRUE(reportPath.startsWith(FDir.filePath(QStringLiteral("ventiq/common_test_helper-"))))
                << reportPath.toStdString();
        QFile f(reportPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << reportPath.toStdString();
        const QByteArray report = f.readAll();
        for (const QByteArray &needle : {t.title, QByteArray("Signal: ") + QByteArray::number(c.signal),
                                         QByteArray("Version: " VENTIQ_EXPECTED_VERSION), t.stack,
                                         QByteArray("common_test_helper("), t.end})
            EXPECT_TRUE(report.contains(needle)) << c.how << ": " << needle.toStdString() << "\n" << report.toStdString();
        EXPECT_FALSE(report.contains(other.title) || report.contains(other.stack)) << report.toStdString();
        // Without a log file the report also goes to standard error.
        EXPECT_EQ(err.contains(t.title), !c.withLogFile) << err.toStdString();
    }
}
