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

#include <unistd.h>

namespace {

QString bin(const char *name)
{
    return qEnvironmentVariable("VENTIQ_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

struct ProcessResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// System settings of the programs started here go to a folder of the test.
const QTemporaryDir &systemConfig()
{
    static QTemporaryDir dir;
    return dir;
}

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
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString storedHash(const QString &path)
{
    const ProcessResult r = run("db_probe", {path, QStringLiteral("select passwort from RUVO_BENUTZER where benutzerid = 1")});
    return r.out.trimmed();
}

} // namespace

TEST(CreateDb, PasswordFromStdinFileOrGeneratedButNeverFromArguments)
{
    QTemporaryDir dir;
    const QString pwFile = dir.path() + QStringLiteral("/pw");
    {
        QFile f(pwFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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
        const QString path = dir.path() + QStringLiteral("/db%1/ventiq.fdb").arg(++n);
        const ProcessResult r = run("ventiq-createdb", QStringList{path} << c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_FALSE(r.out.contains(QStringLiteral("secret")));
            continue;
        }
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(QFile::permissions(path) & 0x0077, 0); // owner only
        QString password = c.password;
        if (password.isEmpty()) {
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
    QFile::setPermissions(readOnlyDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool root = geteuid() == 0; // root writes anyway

    struct Case
    {
        const char *name;
        QString path;
        bool check;
    };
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
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("2"));
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from RUVO_KONFIGURATION")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
}

TEST(CreateDb, FullDiskLeavesNothingBehind)
{
    // A 1 MiB memory file system is a real full disk for the engine; making
    // one needs the right to mount, so the test skips without it.
    QTemporaryDir dir;
    const QString mnt = dir.path() + QStringLiteral("/small");
    QDir().mkpath(mnt);
    if (geteuid() != 0 ||
        QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=1m"), QStringLiteral("tmpfs"), mnt}) != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString path = mnt + QStringLiteral("/ventiq.fdb");
    const ProcessResult r = run("ventiq-createdb", {path, QStringLiteral("--password-stdin")}, "pw\n");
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
    const struct
    {
        const char *name;
        QByteArray before; // empty: no file before
        QFile::Permissions beforeMode;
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
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.path() + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("VENTIQ_SERVICE_ACCOUNT"), QStringLiteral("daemon"));
        p.setProcessEnvironment(env);
        p.start(bin("ventiq-createdb"), {dir.path() + QStringLiteral("/ventiq.fdb")});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
        const QFileInfo info(settings);
        EXPECT_EQ(int(QFile::permissions(settings) & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)); // 0640
        EXPECT_EQ(info.group(), c.warned ? QStringLiteral("root") : QStringLiteral("daemon"));
        EXPECT_EQ(err.contains(QStringLiteral("the service ventiq-dravik (user daemon) cannot read ") + settings +
                               QStringLiteral(" (owner root, group root, mode 0640); where the service runs: chgrp daemon ") + settings),
                  c.warned)
            << err.toStdString();
    }
}
