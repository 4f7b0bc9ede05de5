// The program Ventiq as a process: one instance per user session, the help
// switch, a broken installation. Message boxes are recorded in a file and
// answered with their default button; the start is seen in the log file.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "testsupport/database/TestDatabase.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QProcess>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Starts the built program as a child process and judges it from outside, by its exit code, its
// log and the file its message boxes are recorded in. A test makes a TestDatabase, passes its
// folder to a VentiqProcess through the environment and then waits for the login line in the log
// or for the exit. Each VentiqProcess keeps its two output files in a temporary folder of its own,
// so processes of one test do not mix their output. The runtime folder tells user sessions apart,
// and VENTIQ_BIN_DIR must name the folder of the built program.
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

// A file that is absent or cannot be opened reads as an empty string, so a log can be polled
// before the child has created it.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One Ventiq process with its own log and message files.
class VentiqProcess
{
public:
    // Starts the program at once and returns without waiting; whether it came up shows only in
    // WaitForLog or WaitForExit. The switches in extra follow the two logging switches.
    VentiqProcess(const QString &dataDir, const QString &runtimeDir, const QStringList &extra = {},
                  const QString &program = binDir() + QStringLiteral("/Ventiq"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child inherits the environment of the test process, in which RunShellTests has
        // already set the data, runtime and message log names for the test's own folders. insert
        // replaces those values; without it the child's boxes would land in the file MessageMark
        // reads.
        env.insert(QStringLiteral("VENTIQ_DATA_DIR"), dataDir);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        env.insert(QStringLiteral("VENTIQ_MESSAGE_LOG"), FDir.filePath("messages.txt"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        // The log path is joined to its switch without a space, as in /LF/tmp/x/log.txt.
        FProcess.start(program, QStringList{QStringLiteral("/L"), QStringLiteral("/LF") + FDir.filePath("log.txt")} + extra);
    }
    // A failed ASSERT leaves the test early with the child still running. It is killed and waited
    // for here, before the members go and FDir deletes the folder the child writes into.
    ~VentiqProcess()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    // Polls until the text is in the log or the process has ended, so a start that fails early
    // does not cost the full time. The log is read once more at the end, because that decides the
    // result: a process that wrote the text and then ended still counts as true.
    bool WaitForLog(const QString &text, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return Log().contains(text) || FProcess.state() == QProcess::NotRunning; }, ms) &&
               Log().contains(text);
    }
    // Gives the exit code, -100 when the process is still running after ms, or -1 when it crashed
    // or was killed by a signal. Neither negative value can be a real exit code here, so a
    // comparison with 0 or 1 fails in both cases.
    int WaitForExit(int ms = 60000)
    {
        if (!QTest::qWaitFor([&] { return FProcess.state() == QProcess::NotRunning; }, ms))
            return -100;
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    // Only sends the request (SIGTERM on Unix) and returns; WaitForExit has to follow to see how
    // the program took it.
    void Terminate() { FProcess.terminate(); }
    QString Log() const { return readAll(FDir.filePath("log.txt")); }
    // The end mark stands behind each record, so splitting leaves an empty last piece: two boxes
    // give three strings, of which the empty one is removed.
    QStringList Boxes() const
    {
        QStringList b = readAll(FDir.filePath("messages.txt")).split(QString::fromLatin1(MessageBoxes::kRecordEnd));
        b.removeAll(QString());
        return b;
    }

private:
    // Declared before FProcess and therefore destroyed after it, so the folder outlives the
    // process object.
    QTemporaryDir FDir;
    QProcess FProcess;
};

// Narrows the folder to its owner (mode 0700), as a runtime folder has to be, and returns its
// path. Once that is done, a further process of the same session can simply take path().
QString privateRuntime(QTemporaryDir &dir)
{
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

// The log line the tests take as proof that the start got through to the login.
const QString kLoginShown = QStringLiteral("Anmeldedialog angezeigt");
} // namespace

// The second process gets the same runtime folder as the first. It may start only after the first
// has logged its login dialog, which the ASSERT below ensures; otherwise the two could race for
// the session.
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
    // The whole list is compared, so a changed text, a second box and no box at all fail alike.
    EXPECT_EQ(second.Boxes(), QStringList{QStringLiteral("error: There is already a running instance of Ventiq on this PC.\n\r"
                                                         "Two instances on the same PC are not possible.")});
    EXPECT_FALSE(second.Log().contains(kLoginShown));

    // Asked to stop, the program ends as if the login were cancelled.
    first.Terminate();
    // Exit code 0 shows that the program handled the signal and shut down in order: a process
    // killed by SIGTERM would give -1 here.
    EXPECT_EQ(first.WaitForExit(), 0);
    EXPECT_TRUE(first.Log().contains(QStringLiteral("Ventiq erfolgreich beendet"))) << first.Log().toStdString();

    // Another session (runtime folder) is not blocked; "/?" shows the help once and goes on.
    VentiqProcess other(tdb.Dir(), privateRuntime(runtimeB), {QStringLiteral("/?")});
    ASSERT_TRUE(other.WaitForLog(kLoginShown)) << other.Log().toStdString();
    ASSERT_EQ(other.Boxes().size(), 1);
    EXPECT_TRUE(other.Boxes()[0].startsWith(QStringLiteral("information: /L"))) << other.Boxes()[0].toStdString();
}

// Two starts from the same folder, each stopped by the first piece that is missing. The end of the
// box names that piece, first the branding file and then, once that has been added, the library.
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
    // Copied, not linked: the system reports a process started through a symbolic link under the
    // link's target, which would be the build folder.
    ASSERT_TRUE(QFile::copy(binDir() + QStringLiteral("/Ventiq"), program.filePath("Ventiq")));
    for (const QString &name : QDir(binDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (name != QLatin1String("Ventiq"))
            QFile::link(binDir() + QLatin1Char('/') + name, program.filePath(name));
    // Takes away the link, not the build's own tool behind it. A link left in place and opened for
    // writing would have its target overwritten with the test script.
    QFile::remove(program.filePath("mirrex"));
    // The scripts use bare file names, so they find the database only when they are started in the
    // data folder; carried.txt is looked for there afterwards.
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
        // The script has to be closed before the program runs it, because Linux refuses to execute
        // a file that is still open for writing.
        tool.close();
        tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Makes an empty marker file. Its presence alone asks for the update; it has no content.
        QFile(QDir(tdb.Dir()).filePath("mirrex.txt")).open(QIODevice::WriteOnly);

        VentiqProcess p(tdb.Dir(), privateRuntime(runtime), {}, program.filePath("Ventiq"));
        // Both cases must reach the login: an update that failed is reported in a box, but the
        // start goes on with the old database.
        ASSERT_TRUE(p.WaitForLog(kLoginShown)) << c.name << p.Log().toStdString();
        // The marker goes only after the complete run. After exit code 2 it stays, so the update
        // is still pending at the next start.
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

// A site database the program cannot open: the message names the file, the
// cause and what to do in the operator's language, with the engine's own
// words, and the program ends with 1. A copy cut in half and one with zeros
// in its middle are damaged (restore from a backup); a read-only data folder
// is a matter of rights.
TEST(VentiqProgram, ADatabaseThatDoesNotOpenIsNamedWithItsCauseAndWhatToDo)
{
    // Each expected message is put together from a heading and a cause that keeps %1 for the
    // database path, which differs from case to case.
    const QString prefix = QStringLiteral("warning: Could not open connection\r\nto database.\r\nThe application will be aborted.\r\n\r\n");
    const QString germanPrefix = QStringLiteral("warning: Die Verbindung zur Datenbank\r\nkonnte nicht geöffnet werden.\r\nDie Anwendung wird beendet.\r\n\r\n");
    const QString damaged = QStringLiteral("The database file %1 is damaged: the database engine cannot read it as a database.\r\n"
                                           "Restore the file from a backup, then start the program again.\r\nThe database engine reports: ");
    const QString germanDamaged = QStringLiteral("Die Datenbankdatei %1 ist beschädigt: das Datenbanksystem kann sie nicht als Datenbank lesen.\r\n"
                                                 "Spielen Sie die Datei aus einer Sicherung zurück und starten Sie das Programm dann erneut.\r\n"
                                                 "Das Datenbanksystem meldet: ");
    // getpwuid gives null for a user id without an account entry; the expected text then shows the
    // bare number.
    const struct passwd *self = ::getpwuid(::geteuid());
    // The arg call with two values fills both places in one pass: %2 becomes the account name and
    // %1 is replaced by the text %1 itself. "This account (%2) cannot write the database file %1"
    // thus keeps its %1 for the path. A call with the name alone would have filled %1, the lowest
    // number.
    const QString readOnly = QStringLiteral("This account (%2) cannot write the database file %1: the rights of the file or of its folder, "
                                            "or a read-only folder, stop it.\r\n"
                                            "Give the account read and write rights on the file and its folder (or move the database to a "
                                            "folder it may write), then start the program again.\r\nThe database engine reports: ")
                                 .arg(QStringLiteral("%1"), self ? QString::fromLocal8Bit(self->pw_name) : QString::number(::geteuid()));
    enum class Damage { CutInHalf, ZerosInTheMiddle, ReadOnlyFolder };
    const struct
    {
        const char *name;
        Damage damage;
        bool german;
        QString text;   // with %1 for the file
        const char *engine; // a word of the engine's report
    } cases[] = {
        {"cut in half", Damage::CutInHalf, false, prefix + damaged, "File size is less than expected"},
        {"zeros in its middle", Damage::ZerosInTheMiddle, true, germanPrefix + germanDamaged, "wrong page type"},
        {"read-only data folder", Damage::ReadOnlyFolder, false, prefix + readOnly, "no permission for read-write access"},
    };
    const QString languageKey = Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("Sprache"));
    // Used as a scope guard: a shared_ptr calls its deleter even for a null pointer. The language
    // setting is therefore removed on each way out of the test, also through ASSERT and
    // GTEST_SKIP, and cannot reach later tests.
    const std::shared_ptr<void> english(nullptr, [&](void *) { Settings::Remove(Settings::Scope::User, languageKey); });
    for (const auto &c : cases) {
        TestDatabase tdb;
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        QTemporaryDir runtime, wrapper;
        QString program = binDir() + QStringLiteral("/Ventiq");
        QFile file(tdb.Path());
        const qint64 size = file.size();
        switch (c.damage) {
        case Damage::CutInHalf:
            ASSERT_TRUE(file.resize(size / 2));
            break;
        case Damage::ZerosInTheMiddle: {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Zeros half of the pages, beginning a quarter into the file, with both values cut to
            // whole pages. For 300 pages, from is 75 * 4096 and the length 150 * 4096, so pages 75
            // to 224 are wiped while the header page stays readable.
            const qint64 page = 4096, from = size / page / 4 * page;
            ASSERT_TRUE(file.seek(from));
            ASSERT_EQ(file.write(QByteArray(int(size / 2 / page * page), '\0')), size / 2 / page * page);
            file.close();
            break;
        }
        case Damage::ReadOnlyFolder:
            if (::geteuid() != 0) {
                // Mode bits are enough for an ordinary account: the file can only be read, and
                // nothing can be created in its folder.
                ASSERT_EQ(::chmod(QFile::encodeName(tdb.Path()).constData(), 0444), 0);
                ASSERT_EQ(::chmod(QFile::encodeName(tdb.Dir()).constData(), 0555), 0);
            } else {
                // Rights do not hold root back: the folder is mounted
                // read-only in a mount namespace of the program's own.
                if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
                    GTEST_SKIP() << "no mount namespace for a read-only folder (unshare -m)";
                QFile script(wrapper.filePath("Ventiq"));
                ASSERT_TRUE(script.open(QIODevice::WriteOnly));
                // In the inner shell $0 is the data folder and "$@" holds the program followed by
                // the switches from VentiqProcess. Each exec keeps the same process, so QProcess
                // sees the program's own exit code. The read-only mount belongs to the new
                // namespace and vanishes with it, leaving the folder writable for the test.
                script.write(QStringLiteral("#!/bin/sh\nexec unshare -m sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec \"$@\"' '%1' '%2' \"$@\"\n")
                                 .arg(tdb.Dir(), program)
                                 .toUtf8());
                script.close();
                script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                program = script.fileName();
            }
            break;
        }
        // The child reads its language from the user settings, so they are set before it starts.
        // The other cases remove the key, as the read-only case would otherwise inherit German
        // from the case before it.
        if (c.german)
            ASSERT_TRUE(Settings::Write(Settings::Scope::User, languageKey, 1031));
        else
            Settings::Remove(Settings::Scope::User, languageKey);
        VentiqProcess p(tdb.Dir(), privateRuntime(runtime), {}, program);
        EXPECT_EQ(p.WaitForExit(), 1) << c.name;
        const QStringList boxes = p.Boxes();
        ASSERT_EQ(boxes.size(), 1) << c.name << ": " << boxes.join('|').toStdString();
        const QString expected = c.text.arg(tdb.Path());
        EXPECT_TRUE(boxes[0].startsWith(expected)) << c.name << ":\n" << boxes[0].toStdString() << "\nexpected to begin with\n" << expected.toStdString();
        // Only the part behind the expected beginning is searched, so the engine's words must
        // follow the introduction that announces them. They stay English in the German message
        // too.
        EXPECT_TRUE(boxes[0].mid(expected.size()).contains(QLatin1String(c.engine))) << c.name << ": " << boxes[0].toStdString();
        // Files in a folder without write permission cannot be deleted, so the folder gets its
        // rights back before the TestDatabase goes.
        if (c.damage == Damage::ReadOnlyFolder && ::geteuid() != 0)
            ::chmod(QFile::encodeName(tdb.Dir()).constData(), 0755);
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
    // The record lies in memory the C library reuses: another account lookup before the chown
    // below could change it.
    const struct passwd *other = ::getpwnam("daemon");
    ASSERT_NE(other, nullptr);
    // The other account runs the program from the build folder, which a
    // clone in a private home (root's, mode 0700) keeps out of its reach.
    {
        // Runs test as daemon with two conditions joined by -a, so exit code 0 means that account
        // can execute the program and also read the library. A missing setpriv ends in the skip as
        // well.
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
    // The child writes its messages and settings here, so the folder must belong to the account it
    // runs as.
    ASSERT_EQ(::chown(QFile::encodeName(own.path()).constData(), other->pw_uid, other->pw_gid), 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VENTIQ_DATA_DIR"), tdb.Dir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), own.path());
    // The inherited home and settings paths are those of the test's own account, so both are
    // pointed into the folder daemon owns.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), own.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), own.path());
    env.insert(QStringLiteral("VENTIQ_MESSAGE_LOG"), own.filePath(QStringLiteral("messages.txt")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("VENTIQ_TEST_LOG"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    // Started without logging switches, which leaves the recorded message boxes as the only
    // evidence.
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

// The helper starts this program a second time, so anything placed before the call would run
// twice.
int main(int argc, char **argv) { return RunShellTests(argc, argv); }
