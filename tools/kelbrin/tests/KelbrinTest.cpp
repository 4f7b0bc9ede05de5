// kelbrin's steps in process: a runner records the commands and answers
// them from a table, so no real service manager or package tool runs.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "tools/kelbrin/Kelbrin.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QMap>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the global
// namespace, where QString is declared; failed comparisons then show readable text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Each path exists and each program ends with 0 unless a test says otherwise, so a test only
// states where its computer differs from a healthy one.
class RecordingRunner : public TKelbrinRunner
{
public:
    int Run(const QString &program, const QStringList &arguments, QString *output, int *errorCode) override
    {
        // The record is one flat text per command: an argument with a blank in it would look like
        // two arguments here.
        const QString command = (QStringList{program} + arguments).join(QLatin1Char(' '));
        commands << command;
        if (output)
            *output = outputs.value(program);
        // The command is already recorded at this point, so a start that fails still shows up in
        // commands. The 13 comes back in the console line that
        // FailingUninstallerIsReportedAndWaitsForEnter expects.
        if (unstartable.contains(program)) {
            *errorCode = 13;
            return -1;
        }
        return exitCodes.value(program, 0);
    }
    bool Exists(const QString &path) const override { return !missing.contains(path); }
    bool SystemdRunning() const override { return systemd; }

    QStringList commands;
    QMap<QString, int> exitCodes;
    // Two packages own the folder in this answer, while the tests expect only firebird3.0-server
    // to be purged; this covers cutting the list at the first comma.
    QMap<QString, QString> outputs{
        {QStringLiteral("/usr/bin/dpkg-query"), QStringLiteral("firebird3.0-server, firebird3.0-common: /opt/firebird\n")}};
    QSet<QString> missing;
    QSet<QString> unstartable;
    bool systemd = true;
};

struct Result
{
    int code;
    QStringList lines;
    qint64 inputRead;
};

// Runs the whole program on in-memory streams, so console text, exit code and the amount of input
// consumed can be checked together.
Result run(RecordingRunner &runner, const QString &folder, const QByteArray &input = QByteArray())
{
    QString text;
    QTextStream out(&text);
    QByteArray in = input;
    QBuffer buffer(&in);
    buffer.open(QIODevice::ReadOnly);
    QTextStream inStream(&buffer);
    const int code = Kelbrin::Main(runner, folder, out, inStream);
    out.flush();
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text that ends in a newline splits into one empty element too many: "a\nb\n" gives "a", "b"
    // and "". Without the removal no expected list would match.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // The position is asked of the text stream, not of the buffer, because the stream reads ahead
    // and the buffer may already stand at its end after one line.
    return {code, lines, inStream.pos()};
}

// These lines come before the check of the registered folder, so they are expected even when the
// program ends with 1.
const QStringList kHeading = {QStringLiteral("Checking Firebird uninstallation, please wait..."), QStringLiteral("V2.00")};

} // namespace

TEST(Kelbrin, NoRegisteredServerEndsWithOneAfterTheHeading)
{
    RecordingRunner runner;
    const Result r = run(runner, QString());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.lines, kHeading);
    EXPECT_TRUE(runner.commands.isEmpty());
}

TEST(Kelbrin, StopsDisablesAndPurgesTheOwningPackageInOrder)
{
    RecordingRunner runner;
    // The folder is given without a final slash: the console line shows it with one, and
    // dpkg-query still receives it without.
    const Result r = run(runner, QStringLiteral("/opt/firebird"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, (kHeading + QStringList{QStringLiteral("Path: /opt/firebird/"), QStringLiteral("Stoping services..."),
                                               QStringLiteral("File: firebird3.0-server")}));
    // The whole list is compared, so the order counts as well: the service is stopped and disabled
    // before the package is looked up and purged.
    EXPECT_EQ(runner.commands, (QStringList{QStringLiteral("/usr/bin/systemctl stop firebird3.0"),
                                            QStringLiteral("/usr/bin/systemctl disable firebird3.0"),
                                            QStringLiteral("/usr/bin/dpkg-query -S /opt/firebird"),
                                            QStringLiteral("/usr/bin/apt-get purge -y firebird3.0-server")}));
    EXPECT_EQ(r.inputRead, 0) << "no wait after success";
}

TEST(Kelbrin, WithoutSystemdTheInitScriptIsUsedAndFailedStepsAreReportedAndPassed)
{
    RecordingRunner runner;
    runner.systemd = false;
    runner.exitCodes[QStringLiteral("/etc/init.d/firebird3.0")] = 5;
    // A program that does not exist is never handed to Run, so update-rc.d is absent from the
    // expected commands; it shows only as the error number 2 in the console lines.
    runner.missing << QStringLiteral("/usr/sbin/update-rc.d");
    const Result r = run(runner, QStringLiteral("/opt/firebird/"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, (kHeading + QStringList{QStringLiteral("Path: /opt/firebird/"), QStringLiteral("Stoping services..."),
                                               QStringLiteral("Stoping of services failed! Errorcode: 5"),
                                               QStringLiteral("Stoping of services failed! Errorcode: 2"),
                                               QStringLiteral("File: firebird3.0-server")}));
    EXPECT_EQ(runner.commands, (QStringList{QStringLiteral("/etc/init.d/firebird3.0 stop"),
                                            QStringLiteral("/usr/bin/dpkg-query -S /opt/firebird"),
                                            QStringLiteral("/usr/bin/apt-get purge -y firebird3.0-server")}));
}

TEST(Kelbrin, NoOwningPackageEndsWithTwo)
{
    // In the first round the runner still delivers its usual package text along with exit code 1,
    // so the exit code has to decide and not the output.
    for (const bool queryFails : {true, false}) {
        RecordingRunner runner;
        if (queryFails)
            runner.exitCodes[QStringLiteral("/usr/bin/dpkg-query")] = 1; // "no path found matching pattern"
        else
            runner.missing << QStringLiteral("/usr/bin/dpkg-query");
        const Result r = run(runner, QStringLiteral("/opt/firebird"));
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.lines.last(), QStringLiteral("Failure: uninstaller not found"));
        // The service steps run before the package query, so the list is never empty here and
        // last() is allowed.
        EXPECT_FALSE(runner.commands.last().startsWith(QStringLiteral("/usr/bin/apt-get")));
    }
}

TEST(Kelbrin, FailingUninstallerIsReportedAndWaitsForEnter)
{
    struct Case
    {
        bool unstartable;
        QString line;
    };
    for (const Case &c : {Case{false, QStringLiteral("Uninstallation failed! Errorcode: 100")},
                          Case{true, QStringLiteral("Uninstallation failed! Errorcode: 13")}}) {
        RecordingRunner runner;
        if (c.unstartable)
            runner.unstartable << QStringLiteral("/usr/bin/apt-get");
        else
            runner.exitCodes[QStringLiteral("/usr/bin/apt-get")] = 100;
        // The first line is empty and takes one byte, its newline. A position of 1 therefore
        // proves that the second line stays unread.
        const Result r = run(runner, QStringLiteral("/opt/firebird"), QByteArrayLiteral("\nnot read\n"));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.lines.mid(r.lines.size() - 2), (QStringList{c.line, QStringLiteral("Press enter to continue")}));
        EXPECT_EQ(r.inputRead, 1) << "exactly one line is read";
    }
    // At the end of input the wait ends too.
    RecordingRunner runner;
    runner.exitCodes[QStringLiteral("/usr/bin/apt-get")] = 1;
    EXPECT_EQ(run(runner, QStringLiteral("/opt/firebird")).code, 0);
}

TEST(Kelbrin, RunAndWaitStartsByAbsolutePathWithoutAShell)
{
    TProcessRunner runner;
    int err = 0;
    EXPECT_FALSE(Kelbrin::RunAndWait(runner, QString(), {}, &err));
    EXPECT_FALSE(Kelbrin::RunAndWait(runner, QStringLiteral("/nonexistent/instsvc"), {}, &err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_TRUE(Kelbrin::RunAndWait(runner, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, &err));
    // Arguments reach the program as they are: no shell splits or expands them.
    QString out;
    // A shell would split the argument at the semicolon and replace $HOME and the backquotes; echo
    // has to return the text unchanged.
    EXPECT_EQ(runner.Run(QStringLiteral("/bin/echo"), {QStringLiteral("a b; $HOME `x`")}, &out, &err), 0);
    EXPECT_EQ(out, QStringLiteral("a b; $HOME `x`\n"));
    EXPECT_FALSE(Kelbrin::RunAndWait(runner, QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 7")}, &err));
    EXPECT_EQ(err, 7);
}

TEST(Kelbrin, OnlyARegisteredServerCountsNotTheDistributionsFolders)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path()));
    // Without a registration nothing is found, even where the distribution's server is installed.
    EXPECT_TRUE(DatabaseTools::RegisteredFirebirdInstanceDir().isEmpty());
    QProcess p;
    // The real program starts here with the real runner, so this must stay ahead of the
    // registration written below. With a registered folder it would go on to stop services and
    // purge a package instead of ending with 1.
    p.start(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/kelbrin"), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()), kHeading.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    QDir().mkpath(config.path() + QStringLiteral("/Firebird Project"));
    {
        // The inner scope destroys the QSettings object, which writes its values to disk; only
        // then can the lookup after it find them.
        QSettings s(config.path() + QStringLiteral("/Firebird Project/Firebird Server.conf"), QSettings::IniFormat);
        s.setValue(QStringLiteral("Instances/DefaultInstance"), QStringLiteral("/opt/firebird"));
    }
    EXPECT_EQ(DatabaseTools::RegisteredFirebirdInstanceDir(), QStringLiteral("/opt/firebird/"));
    qunsetenv("XDG_CONFIG_DIRS");
}
