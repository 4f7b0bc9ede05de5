// Server mode: a real Firebird server on 127.0.0.1 with its own security
// database and a generated SYSDBA password, started and stopped by the test;
// the same schema through "host/port:path", the connection step with the
// credentials file, and a wrong password. The helper scripts/firebird-server
// sets up, starts and stops such a server for trying the suite out.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/SchemaScripts.h"
#include "marlun/model/datenmodul.h"
#include "testsupport/database/PrivateFirebirdServer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Runs database code and a helper script against real Firebird servers, and checks the credentials
// rule without one. The first test builds the schema through a direct named connection, then sends
// the application's own connection step to the same database through settings and environment
// variables. The second drives the helper script and the database creation tool as child processes
// through runScript, judging them by exit code and output, and opens the result with
// DatabaseTools. The environment variables set by the first test are process-wide, so it unsets
// them at its end. The server tests skip themselves where Firebird is not installed.
TEST(ServerMode, SameSchemaThroughARealServer)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    PrivateFirebirdServer server;
    QString err;
    ASSERT_TRUE(server.Start(&err)) << err.toStdString();

    const QString text = server.Text(QStringLiteral("ventiq.fdb"));
    const DatabaseTools::Credentials creds{QStringLiteral("SYSDBA"), server.Password()};
    ASSERT_TRUE(SchemaScripts::CreateEmptyDatabase(text, creds, &err)) << err.toStdString();
    {
        ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(QStringLiteral("server-setup"), text, creds, &err)) << err.toStdString();
        // The second argument false keeps Qt from opening the connection by itself; this only
        // fetches the handle opened above.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("server-setup"), false);
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(SchemaScripts::RunScript(QStringLiteral("server-setup"), SchemaScripts::SchemaSql(), &err)) << err.toStdString();
        // Firebird lets data statements use new tables only after the transaction that created
        // them is committed, so the schema gets its own transaction before the seed rows.
        ASSERT_TRUE(db.commit());
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(SchemaScripts::RunScript(QStringLiteral("server-setup"), SchemaScripts::SeedSql(), &err)) << err.toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("insert into RUVO_DBVERSION (dbversion) values (3)")));
        ASSERT_TRUE(db.commit());
        db.close();
    }
    // The inner block has ended, so db and q are gone. Qt warns that a connection is still in use
    // if it is removed while such handles exist.
    QSqlDatabase::removeDatabase(QStringLiteral("server-setup"));

    // The connection step finds the server text in the setting (no local
    // file) and the credentials in the owner-only file.
    QTemporaryDir config;
    QTemporaryDir data;
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path()));
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(data.path()));
    const QString credFile = data.path() + QStringLiteral("/database.conf");
    qputenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(credFile));
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"), text));
    ASSERT_TRUE(DatabaseTools::SaveCredentials(credFile, creds));
    {
        Tdatenmodul module;
        TMarlunDatenbank db(&module);
        EXPECT_EQ(db.GetDatabasePath(), text);
        ASSERT_EQ(InitDatabaseConnection(1, db), 0);
        EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_STACK"), QString(), true), 2);
        // The quote would end an SQL literal and the semicolon a statement if the text were pasted
        // into the SQL, and the check mark does not exist in Latin-1. Finding exactly one row with
        // the same bound value shows that the text came through the server unchanged.
        const QString awkward = QStringLiteral("Zone 'Nord'; Lüftung ✓");
        EXPECT_EQ(db.InsertWithNewId(QStringLiteral("RUVO_KONFIGURATION"), QStringLiteral("konfigurationid"), -1,
                                     {{QStringLiteral("konfigurationbezeichnung"), awkward}}),
                  1);
        EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_KONFIGURATION"), QStringLiteral("where konfigurationbezeichnung = ?"),
                              false, {awkward}),
                  1);
        module.Close();
    }
    // A wrong password: result 1, nothing started.
    ASSERT_TRUE(DatabaseTools::SaveCredentials(credFile, {QStringLiteral("SYSDBA"), QStringLiteral("wrong")}));
    {
        Tdatenmodul module;
        TMarlunDatenbank db(&module);
        EXPECT_EQ(InitDatabaseConnection(1, db), 1);
        EXPECT_FALSE(db.FSystemStarted);
        EXPECT_FALSE(module.Connected());
    }
    qunsetenv("XDG_CONFIG_DIRS");
    qunsetenv("VENTIQ_DATA_DIR");
    qunsetenv("VENTIQ_DB_CREDENTIALS");
}

namespace {

struct ScriptRun
{
    // Stays -1 when the program could not be started, and is also -1 after a crash, so it cannot
    // be mistaken for success.
    int exitCode = -1;
    QString out;
};

// Runs a program to its end, feeds it the given input and returns its exit code and output. A
// non-empty config replaces XDG_CONFIG_DIRS for the child alone; the environment of the test
// process is untouched.
ScriptRun runScript(const QString &program, const QStringList &args, const QByteArray &input = QByteArray(),
              const QString &config = QString())
{
    QProcess p;
    if (!config.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config);
        p.setProcessEnvironment(env);
    }
    // Error output lands in the same text as normal output, so the later check for a leaked
    // password covers both.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return {};
    p.write(input);
    // Closing the channel gives the child end of file, so a program that reads its standard input
    // to the end does not wait forever.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

} // namespace

TEST(ServerMode, HelperScriptSetsUpStartsAndStopsAPrivateServer)
{
    if (!PrivateFirebirdServer::Available() || !QFileInfo::exists(QStringLiteral("/usr/bin/isql-fb")))
        GTEST_SKIP() << "firebird3.0-server or firebird3.0-utils is not installed";
    // If the variable is unset the path starts at /scripts, the program does not start, and the
    // exit code check after the first run stops the test.
    const QString script = qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/scripts/firebird-server");
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/fb");
    // Listening on port 0 lets the system pick a free port. The block ends before the script runs,
    // which closes the probe and releases the port for the server.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QStringList where{QStringLiteral("--dir"), folder};
    ScriptRun r = runScript(script, QStringList{QStringLiteral("start"), QStringLiteral("--port"), QString::number(port)} + where);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    // A shared_ptr calls its deleter even for a null pointer, so this stops the server on every
    // return from here on, including a failed ASSERT. It is declared after dir, script and where,
    // so it runs while they still exist. After the explicit stop below it runs stop once more and
    // ignores the result.
    const std::shared_ptr<void> stop(nullptr, [&](void *) { runScript(script, QStringList{QStringLiteral("stop")} + where); });

    // The generated password sits in an owner-only credentials file.
    const QString credentials = folder + QStringLiteral("/database.conf");
    // The owner's read and write bits are masked out and nothing may remain: mode 0600 passes,
    // while 0640 leaves the group read bit and fails.
    EXPECT_EQ(QFileInfo(credentials).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    DatabaseTools::Credentials creds;
    ASSERT_TRUE(DatabaseTools::LoadCredentials(credentials, creds));
    EXPECT_EQ(creds.user, QStringLiteral("SYSDBA"));
    EXPECT_GE(creds.password.size(), 16);
    EXPECT_FALSE(r.out.contains(creds.password)) << "the password is shown";

    // ventiq-createdb makes the database there; the suite opens it with the file.
    const QString text = QStringLiteral("127.0.0.1/%1:%2/data/ventiq.fdb").arg(port).arg(folder);
    EXPECT_TRUE(r.out.contains(text)) << r.out.toStdString();
    r = runScript(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/ventiq-createdb"),
                  {text, QStringLiteral("--server-credentials"), credentials, QStringLiteral("--password-stdin")},
                  "Admin-1\n", dir.path() + QStringLiteral("/config"));
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    {
        QString err;
        DatabaseTools::Credentials loaded;
        ASSERT_TRUE(DatabaseTools::LoadCredentialsFor(text, credentials, loaded, &err)) << err.toStdString();
        ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(QStringLiteral("helper"), text, loaded, &err)) << err.toStdString();
        EXPECT_EQ(DatabaseTools::CheckSchemaVersion(QSqlDatabase::database(QStringLiteral("helper"), false), text), QString());
        QSqlDatabase::database(QStringLiteral("helper"), false).close();
    }
    // The handles above were temporaries that ended with their statements, so none still refers to
    // the connection here.
    QSqlDatabase::removeDatabase(QStringLiteral("helper"));

    // A second start finds it running; stop ends it, status says so.
    EXPECT_EQ(runScript(script, QStringList{QStringLiteral("start")} + where).exitCode, 0);
    EXPECT_EQ(runScript(script, QStringList{QStringLiteral("status")} + where).exitCode, 0);
    EXPECT_EQ(runScript(script, QStringList{QStringLiteral("stop")} + where).exitCode, 0);
    // The exit code carries the state: 0 while the server runs, 3 once it is stopped.
    EXPECT_EQ(runScript(script, QStringList{QStringLiteral("status")} + where).exitCode, 3);
}

// Both calls name the same credentials file in an empty temporary directory, so the connection
// text alone decides the result. No server is needed.
TEST(ServerMode, ServerConnectionsNeedTheCredentialsFile)
{
    // A plain file needs none (the embedded engine checks no password); a
    // server text fails at once, naming the file and its mode.
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/database.conf");
    DatabaseTools::Credentials creds;
    QString err;
    EXPECT_TRUE(DatabaseTools::LoadCredentialsFor(dir.path() + QStringLiteral("/ventiq.fdb"), missing, creds, &err));
    EXPECT_FALSE(DatabaseTools::LoadCredentialsFor(QStringLiteral("dbhost:/srv/ventiq.fdb"), missing, creds, &err));
    EXPECT_TRUE(err.contains(missing)) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("0600"))) << err.toStdString();
}
