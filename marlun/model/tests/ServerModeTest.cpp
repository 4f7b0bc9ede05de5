// Server mode: a real Firebird server on 127.0.0.1 with its own security
// database and a generated SYSDBA password, started and stopped by the test;
// the same schema through "host/port:path", the connection step with the
// credentials file, and a wrong password.

#include "DatabaseTools.h"
#include "MarlunDatenbank.h"
#include "SchemaScripts.h"
#include "Settings.h"
#include "datenmodul.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const QString kServer = QStringLiteral("/usr/sbin/firebird");
const QString kSystemRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");

// A free port below the kernel's range for ports picked at random (32768
// and up): the server binds it seconds later, and meanwhile no socket of this
// machine that asks for any free port can be given it.
int freePort()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = QRandomGenerator::global()->bounded(20000, 32000);
        QTcpServer s;
        if (s.listen(QHostAddress::LocalHost, quint16(port)))
            return port;
    }
    return -1;
}

// A private Firebird server: its own root folder (engine parts linked from
// the system, its own firebird.conf), its own security database whose SYSDBA
// password is set through the embedded engine, its own lock folder, a free
// port on 127.0.0.1. Nothing of the system's server is used or changed.
class PrivateServer
{
public:
    bool Start(QString *error)
    {
        auto fail = [&](const QString &m) {
            *error = m;
            return false;
        };
        if (!FDir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        const QString root = FDir.path() + QStringLiteral("/root");
        const QString lock = FDir.path() + QStringLiteral("/lock");
        QDir().mkpath(root);
        QDir().mkpath(lock);
        for (const char *part : {"plugins", "intl", "lib", "firebird.msg", "plugins.conf"})
            QFile::link(kSystemRoot + QLatin1Char('/') + QLatin1String(part), root + QLatin1Char('/') + QLatin1String(part));
        FSecurity = FDir.path() + QStringLiteral("/security3.fdb");
        FPort = freePort();
        QFile conf(root + QStringLiteral("/firebird.conf"));
        if (FPort <= 0 || !conf.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("no port or no configuration"));
        conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = %2\n"
                                  "ServerMode = Super\n")
                       .arg(FPort)
                       .arg(FSecurity)
                       .toUtf8());
        conf.close();
        FPassword = QUuid::createUuid().toString(QUuid::Id128).left(20);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), root);
        env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
        // A security database of its own: created empty through the embedded
        // engine, its SYSDBA made with the generated password (which goes in
        // through standard input, never an argument).
        QProcess create;
        create.setProcessEnvironment(env);
        create.start(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/db_probe"), {QStringLiteral("--create"), FSecurity});
        if (!create.waitForFinished(60000) || create.exitCode() != 0)
            return fail(QStringLiteral("security database not created: ") + QString::fromUtf8(create.readAllStandardError()));
        QProcess setPw;
        setPw.setProcessEnvironment(env);
        setPw.start(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/db_probe"), {FSecurity, QStringLiteral("-")});
        setPw.write(QStringLiteral("create or alter user SYSDBA password '%1' using plugin Srp\n").arg(FPassword).toUtf8());
        setPw.closeWriteChannel();
        if (!setPw.waitForFinished(60000) || setPw.exitCode() != 0)
            return fail(QStringLiteral("SYSDBA password not set: ") + QString::fromUtf8(setPw.readAllStandardError()));

        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(kServer, {});
        if (!FProcess.waitForStarted(30000))
            return fail(QStringLiteral("server did not start"));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, FPort);
            if (s.waitForConnected(1000))
                return true;
            if (FProcess.state() == QProcess::NotRunning)
                return fail(QStringLiteral("server ended: ") + QString::fromUtf8(FProcess.readAll()));
            QThread::msleep(100);
        }
        return fail(QStringLiteral("server does not listen"));
    }

    ~PrivateServer()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(20000)) {
                FProcess.kill();
                FProcess.waitForFinished(10000);
            }
        }
    }

    QString Text(const QString &file) const { return QStringLiteral("127.0.0.1/%1:%2/%3").arg(FPort).arg(FDir.path(), file); }
    QString Folder() const { return FDir.path(); }
    QString Password() const { return FPassword; }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    QString FSecurity;
    QString FPassword;
    int FPort = -1;
};

} // namespace

TEST(ServerMode, SameSchemaThroughARealServer)
{
    if (!QFileInfo::exists(kServer))
        GTEST_SKIP() << "firebird3.0-server is not installed";
    PrivateServer server;
    QString err;
    ASSERT_TRUE(server.Start(&err)) << err.toStdString();

    const QString text = server.Text(QStringLiteral("ventiq.fdb"));
    const DatabaseTools::Credentials creds{QStringLiteral("SYSDBA"), server.Password()};
    ASSERT_TRUE(SchemaScripts::CreateEmptyDatabase(text, creds, &err)) << err.toStdString();
    {
        ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(QStringLiteral("server-setup"), text, creds, &err)) << err.toStdString();
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("server-setup"), false);
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(SchemaScripts::RunScript(QStringLiteral("server-setup"), SchemaScripts::SchemaSql(), &err)) << err.toStdString();
        ASSERT_TRUE(db.commit());
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(SchemaScripts::RunScript(QStringLiteral("server-setup"), SchemaScripts::SeedSql(), &err)) << err.toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("insert into RUVO_DBVERSION (dbversion) values (3)")));
        ASSERT_TRUE(db.commit());
        db.close();
    }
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
