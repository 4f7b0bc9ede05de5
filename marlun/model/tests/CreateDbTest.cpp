// Creating a database with ventiq-createdb, and two processes on one
// embedded database file.

#include "marlun/model/ruvoUser.h"
#include "testsupport/database/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the path of a program under test from the environment variable VENTIQ_BIN_DIR, which has
// to be set by whoever starts the tests. Unset, it reads as empty and the result is
// "/ventiq-createdb", a path in the root folder.
QString bin(const char *name)
{
    return qEnvironmentVariable("VENTIQ_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

struct ProcessResult
{
    // Stays at -1 when the program did not start or crashed, which matches none of the codes 0, 1
    // and 2 that the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// System settings of the programs started here go to a folder of the test.
const QTemporaryDir &systemConfig()
{
    // Created at the first call and kept until the test program ends, so a settings file written
    // by one run is still there for the next one.
    static QTemporaryDir dir;
    return dir;
}

// Starts a program from the build folder, feeds it the input, waits for its end and collects the
// exit code and both output streams. The inherited environment is kept except for XDG_CONFIG_DIRS,
// so the machine's real settings stay out of the tests.
ProcessResult run(const char *program, const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), systemConfig().path());
    p.setProcessEnvironment(env);
    p.start(bin(program), args);
    if (!p.waitForStarted(30000))
        return {};
    p.write(input);
    // Closing the channel gives the program an end of file on standard input; without it, one that
    // reads to the end would wait until the timeout. This holds for runs without input too.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into
    // -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Reads the stored password hash of user 1 through db_probe, a process of its own, so this test
// program opens no connection to the new file. The trim removes the line end of the printed value.
QString storedHash(const QString &path)
{
    const ProcessResult r = run("db_probe", {path, QStringLiteral("select passwort from RUVO_BENUTZER where benutzerid = 1")});
    return r.out.trimmed();
}

} // namespace

// Each case runs ventiq-createdb on a fresh path. Exit code 0 stands for a database made, 2 for a
// password given as an argument, and 1 for a source that yields no password.
TEST(CreateDb, PasswordFromStdinFileOrGeneratedButNeverFromArguments)
{
    QTemporaryDir dir;
    const QString pwFile = dir.path() + QStringLiteral("/pw");
    {
        QFile f(pwFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The line end belongs to the file but not to the password: the "file" case expects the
        // text without it.
        f.write("Datei-Passwort 1\n");
    }
    struct Case
    {
        const char *name;
        QStringList args;
        QByteArray input;
        int exitCode;
        QString password; // empty: generated, read from the output
    };
    // The first password holds a semicolon, quotes and a non-ASCII letter, so it would fail the
    // check below if it were cut, pasted unquoted into SQL or decoded with the wrong character
    // set.
    const Case cases[] = {
        {"stdin", {QStringLiteral("--password-stdin")}, "Ein Passwort; mit 'Zeichen' ä\n", 0,
         QStringLiteral("Ein Passwort; mit 'Zeichen' ä")},
        {"file", {QStringLiteral("--password-file"), pwFile}, {}, 0, QStringLiteral("Datei-Passwort 1")},
        {"generated", {}, {}, 0, QString()},
        {"argument", {QStringLiteral("--password"), QStringLiteral("secret")}, {}, 2, {}},
        {"argument joined", {QStringLiteral("--password=secret")}, {}, 2, {}},
        {"empty stdin", {QStringLiteral("--password-stdin")}, "\n", 1, {}},
        {"unreadable file", {QStringLiteral("--password-file"), dir.path() + QStringLiteral("/none")}, {}, 1, {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter rises for failing cases as well, giving db1 to db7. None of these folders
        // exists beforehand, so the program has to create the folder along with the file.
        const QString path = dir.path() + QStringLiteral("/db%1/ventiq.fdb").arg(++n);
        const ProcessResult r = run("ventiq-createdb", QStringList{path} << c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_FALSE(QFileInfo::exists(path));
            // In the two argument cases the refused password must not be repeated on standard
            // output.
            EXPECT_FALSE(r.out.contains(QStringLiteral("secret")));
            continue;
        }
        ASSERT_TRUE(QFileInfo::exists(path));
        // Qt's permission flags use one hex digit per class: owner 0x7000, current user 0x0700,
        // group 0x0070, others 0x0007. The mask 0x0077 therefore tests group and others together.
        EXPECT_EQ(QFile::permissions(path) & 0x0077, 0); // owner only
        QString password = c.password;
        if (password.isEmpty()) {
            // Takes everything after the first "password:", so the generated password has to be
            // the last thing on standard output. If the label is missing the result is empty and
            // the length check fails.
            password = r.out.section(QStringLiteral("password:"), 1).trimmed();
            EXPECT_GE(password.size(), 12);
        } else {
            EXPECT_FALSE(r.out.contains(password)); // a given password is not echoed
        }
        // The site's auto-login keys exist afterwards.
        const QString keys = systemConfig().path() + QStringLiteral("/Ruvomarvo/Ventiq.conf");
        EXPECT_TRUE(QFile(keys).exists());
        EXPECT_EQ(QFile::permissions(keys) & 0x0007, 0); // nothing for others
        const QString hash = storedHash(path);
        // The hash is checked with the application's own function, which shows that a login with
        // this password would match what the program stored.
        EXPECT_TRUE(PasswordHash::Check(password, hash)) << hash.toStdString();
        EXPECT_FALSE(hash.contains(password));
        // The first configuration's root zone shows the delivered neutral
        // plan (relative to the program folder), and the palette is there.
        if (n == 1) {
            EXPECT_EQ(run("db_probe", {path, QStringLiteral("select raumplan from RUVO_LUEFTERZONEN where zonenid = 1")}).out.trimmed(),
                      QStringLiteral("plans/neutral-floorplan.png"));
            EXPECT_EQ(run("db_probe", {path, QStringLiteral("select count(*) from RUVO_FARBPALETTE where konfigurationid = 1")}).out.trimmed(),
                      QStringLiteral("11"));
        }
    }
}

// Runs the program against targets it must refuse, always with a valid password on standard input,
// so that the path is the reason for the refusal. Afterwards the existing file and the folders are
// inspected.
TEST(CreateDb, RefusesWithoutLeavingAnything)
{
    QTemporaryDir dir;
    const QString existing = dir.path() + QStringLiteral("/existing.fdb");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const QString readOnlyDir = dir.path() + QStringLiteral("/ro");
    QDir().mkpath(readOnlyDir);
    // Read and search rights without write: the folder can still be listed further down, but no
    // entry can be created in it.
    QFile::setPermissions(readOnlyDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not stop root from writing, so the read-only case is left out when the
    // tests run as root.
    const bool root = geteuid() == 0; // root writes anyway

    struct Case
    {
        const char *name;
        QString path;
        bool check;
    };
    // The "localhost:" prefix turns the path into the host:path form that names a database on a
    // server instead of a local file.
    const Case cases[] = {
        {"exists", existing, true},
        {"server text", QStringLiteral("localhost:") + dir.path() + QStringLiteral("/remote.fdb"), true},
        {"no path", QString(), true},
        {"read-only folder", readOnlyDir + QStringLiteral("/ventiq.fdb"), !root},
    };
    for (const Case &c : cases) {
        if (!c.check)
            continue;
        SCOPED_TRACE(c.name);
        // An empty path means that the argument is left out altogether, not that an empty string
        // is passed.
        const ProcessResult r = run("ventiq-createdb", c.path.isEmpty() ? QStringList{QStringLiteral("--password-stdin")}
                                                               : QStringList{c.path, QStringLiteral("--password-stdin")},
                          "pw\n");
        EXPECT_NE(r.exitCode, 0);
    }
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    // No temporary file is left behind in any folder.
    for (const QString &d : {dir.path(), readOnlyDir})
        EXPECT_TRUE(QDir(d).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty()) << d.toStdString();
    // The write right is given back so that QTemporaryDir can delete whatever is in the folder
    // when it goes out of scope.
    QFile::setPermissions(readOnlyDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(EmbeddedFile, TwoProcessesUseOneFileAtOnce)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid());
    QSqlDatabase mine = tdb.Open();
    ASSERT_TRUE(mine.isOpen());
    QSqlQuery q(mine);
    ASSERT_TRUE(q.exec(QStringLiteral("insert into RUVO_KONFIGURATION (konfigurationid, konfigurationbezeichnung) values (2, 'zwei')")));
    // While this process holds its connection, a second one reads and writes.
    const ProcessResult r = run("db_probe", {tdb.Path(), QStringLiteral("select count(*) from RUVO_KONFIGURATION"),
                                   QStringLiteral("insert into RUVO_KONFIGURATION (konfigurationid) values (3)")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The 2 is the configuration the test database already has plus 'zwei', inserted above by this
    // process. The probe counts before its own insert runs.
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("2"));
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from RUVO_KONFIGURATION")) && q.next());
    // The third row comes from the other process and is read over the connection that stayed open
    // all the time.
    EXPECT_EQ(q.value(0).toInt(), 3);
}

TEST(CreateDb, FullDiskLeavesNothingBehind)
{
    // A 1 MiB memory file system is a real full disk for the engine; making
    // one needs the right to mount, so the test skips without it.
    QTemporaryDir dir;
    const QString mnt = dir.path() + QStringLiteral("/small");
    QDir().mkpath(mnt);
    // The user check comes first, so without root no mount is attempted.
    if (geteuid() != 0 ||
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mnt}) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString path = mnt + QStringLiteral("/ventiq.fdb");
    const ProcessResult r = run("ventiq-createdb", {path, QStringLiteral("--password-stdin")}, "pw\n");
    // The listing has to be taken before the unmount, since afterwards the path shows the empty
    // folder underneath. The unmount in turn precedes the checks, so the temporary folder can be
    // removed whatever they say.
    const QStringList left = QDir(mnt).entryList(QDir::Files | QDir::Hidden);
    QProcess::execute(QStringLiteral("umount"), {mnt});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("database not created"))) << r.err.toStdString();
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// The machine-wide settings file that ventiq-createdb makes (run as root) is
// also the service's: it goes to the service's group with mode 0640; a file
// that was there before and that the service cannot read is named at once.
// (The account daemon stands for the package's user and group ventiq.)
TEST(CreateDb, TheSettingsFileItMakesIsReadableByTheServicesGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another group";
    // The second file starts as 0644 with group root. The program is expected to close it to
    // others but leave its group alone, after which daemon can no longer read it and the warning
    // is due.
    const struct
    {
        const char *name;
        QByteArray before; // empty: no file before
        QFile::Permissions beforeMode;
        // Also decides the expected group: daemon for a file the program made, root for one that
        // was there before.
        bool warned;
    } cases[] = {{"made now", {}, {}, false},
                 {"made by hand before, closed to others now",
                  "[General]\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther,
                  true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString settings = dir.path() + QStringLiteral("/xdg/Ruvomarvo/Ventiq.conf");
        if (!c.before.isEmpty()) {
            QDir().mkpath(QFileInfo(settings).absolutePath());
            QFile f(settings);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.before);
            f.close();
            ASSERT_TRUE(QFile::setPermissions(settings, c.beforeMode));
        }
        // The process is set up here and not through run(), because each case needs a settings
        // folder of its own and a service account.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.path() + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("VENTIQ_SERVICE_ACCOUNT"), QStringLiteral("daemon"));
        p.setProcessEnvironment(env);
        // No password option is given, so the program generates one.
        p.start(bin("ventiq-createdb"), {dir.path() + QStringLiteral("/ventiq.fdb")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
        const QFileInfo info(settings);
        // The mask 0x7077 leaves out Qt's current-user digit, which depends on who runs the test.
        // The expected value is 0x4000 + 0x2000 + 0x0040 = 0x6040.
        EXPECT_EQ(int(QFile::permissions(settings) & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)); // 0640
        EXPECT_EQ(info.group(), c.warned ? QStringLiteral("root") : QStringLiteral("daemon"));
        // Comparing with the flag checks both directions: the text must appear in the second case
        // and be absent in the first.
        EXPECT_EQ(err.contains(QStringLiteral("the service ventiq-dravik (user daemon) cannot read ") + settings +
                               QStringLiteral(" (owner root, group root, mode 0640); where the service runs: chgrp daemon ") + settings),
                  c.warned)
            << err.toStdString();
    }
}

// An operator's ventiq-createdb where the machine-wide settings file exists
// but this account cannot read it, or read but not write it: the database is
// made, the warning says what is so and what to do, and the file stays as it
// was (a rewrite of a file it cannot read would lose the keys and every other
// setting in it).
TEST(CreateDb, ASettingsFileThisAccountCannotReadIsNamedAndLeftAsItWas)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run ventiq-createdb as another account";
    // Puts setpriv's options before a command so that it runs with daemon's user and group and no
    // supplementary groups, which could otherwise grant access. The "--" ends setpriv's own
    // options, so those of the command reach the command.
    const auto asDaemon = [](const QStringList &command) {
        return QStringList{QStringLiteral("--reuid=daemon"), QStringLiteral("--regid=daemon"), QStringLiteral("--clear-groups"),
                           QStringLiteral("--")}
               << command;
    };
    {
        // Asks as daemon whether the program is executable, which needs search rights on every
        // folder above it. A missing setpriv ends in the same skip.
        QProcess reach;
        reach.start(QStringLiteral("setpriv"), asDaemon({QStringLiteral("test"), QStringLiteral("-x"), bin("ventiq-createdb")}));
        if (!reach.waitForFinished(10000) || reach.exitStatus() != QProcess::NormalExit || reach.exitCode() != 0)
            GTEST_SKIP() << "the account daemon cannot reach the program folder (a build in a private home)";
    }
    // Both pointers refer to static storage of the C library, which a later getpwnam or getgrnam
    // call may overwrite; the user entry is still needed inside the loop.
    const struct passwd *daemonUser = getpwnam("daemon");
    const struct group *binGroup = getgrnam("bin");
    ASSERT_TRUE(daemonUser && binGroup);
    const QByteArray content = "[General]\nAutoLoginKeys\\Set0=00112233445566778899aabbccddeeff0011223344556677\n"
                               "AutoLoginKeys\\Set1=8899aabbccddeeff00112233445566778899aabbccddeeff\n[SOFTWARE]\nOther=1\n";
    // Daemon is neither owner nor in the group for root:bin 0640, so the last digit, 0, applies.
    // Mode 0000 shuts out all accounts but root. With root:daemon 0640 it can read but not write,
    // and as that file holds no keys, the program has to try to store some and fails.
    const struct
    {
        const char *name;
        gid_t group;
        mode_t mode;
        QByteArray content;
        // The character @ marks where the settings path belongs; it is filled in before the
        // comparison, because the temporary folder's name is known only at run time.
        const char *said;
    } cases[] = {
        {"group-readable, another group", binGroup->gr_gid, 0640, content,
         " exists, but this account (daemon) cannot read it (owner root, group bin, mode 0640); the auto-login keys it may hold "
         "were neither read nor changed, and auto-login stays off for this account. To read it, add the account to the group "
         "bin (as root: adduser daemon bin), then log in again."},
        {"readable by nobody", 0, 0000, content,
         " exists, but this account (daemon) cannot read it (owner root, group root, mode 0000); the auto-login keys it may hold "
         "were neither read nor changed, and auto-login stays off for this account. To read it, as root: chgrp ventiq @ && "
         "chmod 0640 @, and adduser daemon ventiq."},
        {"readable, not writable, without keys", daemonUser->pw_gid, 0640, "[SOFTWARE]\nOther=1\n",
         "ventiq-createdb: warning: the auto-login keys could not be stored in @ (this account, daemon, may not write it or its "
         "folder); auto-login stays off."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // QTemporaryDir makes its folder with mode 0700, which daemon could not enter. Without
        // this the program would fail on the folder and not on the settings file.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString xdg = dir.path() + QStringLiteral("/xdg");
        const QString settings = xdg + QStringLiteral("/Ruvomarvo/Ventiq.conf");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
        {
            QFile f(settings);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        const QByteArray file = QFile::encodeName(settings);
        ASSERT_EQ(::chown(file.constData(), 0, c.group), 0);
        ASSERT_EQ(::chmod(file.constData(), c.mode), 0);
        // The one folder that belongs to daemon: the database and the account's own settings go
        // here, while the machine-wide settings folder stays root's.
        const QString own = dir.path() + QStringLiteral("/own");
        ASSERT_TRUE(QDir().mkpath(own));
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), daemonUser->pw_uid, daemonUser->pw_gid), 0);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), xdg);
        // Without this and HOME, the program would inherit the paths of root, who runs the test,
        // and look for its per-user settings there.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), own + QStringLiteral("/config"));
        env.insert(QStringLiteral("HOME"), own);
        // A value from the surrounding environment would change the account the program names,
        // while the expected text says ventiq.
        env.remove(QStringLiteral("VENTIQ_SERVICE_ACCOUNT"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"), asDaemon({bin("ventiq-createdb"), own + QStringLiteral("/ventiq.fdb")}));
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/ventiq.fdb")));
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said).replace(QLatin1Char('@'), settings))) << err.toStdString();
        QFile f(settings);
        // The test still runs as root, so it can open the file even with mode 0000.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.content);
        struct stat st {};
        ASSERT_EQ(::stat(file.constData(), &st), 0);
        // The mask drops the file type bits from st_mode: a regular file with 0100640 becomes
        // 0640.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_gid, c.group);
    }
}
