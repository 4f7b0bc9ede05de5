// Server mode: a real Firebird server on 127.0.0.1 with its own security
// database and a generated SYSDBA password, started and stopped by the test;
// the same schema through "host/port:path", the connection step with the
// credentials file, and a wrong password.

#include "DatabaseTools.h"
#include "MarlunDatenbank.h"
#include "PrivateFirebirdServer.h"
#include "SchemaScripts.h"
#include "Settings.h"
#include "datenmodul.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
