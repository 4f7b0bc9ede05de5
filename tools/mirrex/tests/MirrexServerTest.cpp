// mirrex through a real Firebird server: the site's setting names a private
// server on loopback, so both files go through it; the administrator
// password is fixed with the factory value, or the run ends on the error
// screen.

#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "testsupport/database/PrivateFirebirdServer.h"
#include "tools/mirrex/FBSync.h"
#include "tools/mirrex/tests/MirrexTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace synctest;

namespace {

QString mirrexPath()
{
    return qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/mirrex");
}

class MirrexServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PrivateFirebirdServer::Available())
            GTEST_SKIP() << "firebird3.0-server is not installed";
        QString err;
        ASSERT_TRUE(server.Start(&err)) << err.toStdString();
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"),
                                    server.Text(QStringLiteral("ventiq.fdb"))));
        // The old file gets a row while no server has it open.
        Exec(data.Old(), {QStringLiteral("INSERT INTO RUVO_LUEFTER (konfigurationid, luefterid, adresse) VALUES (1, 5, '1/5')")});
    }

    DatabaseTools::Credentials Sysdba(const QString &password) const { return {QStringLiteral("SYSDBA"), password}; }

    // The credentials file: product password and, when given, the factory value.
    void WriteCredentials(const QString &product, const QString &factory = QString())
    {
        ASSERT_TRUE(DatabaseTools::SaveCredentials(data.CredentialsFile(), Sysdba(product)));
        if (!factory.isEmpty()) {
            QSettings s(data.CredentialsFile(), QSettings::IniFormat);
            s.setValue(QStringLiteral("factory_password"), factory);
        }
        QFile::setPermissions(data.CredentialsFile(), QFile::ReadOwner | QFile::WriteOwner);
    }

    // Runs mirrex; an error screen is closed once it shows. The exit code.
    int RunMirrex(QByteArray *errorOutput = nullptr)
    {
        QProcess p;
        p.start(mirrexPath(), {QStringLiteral("/Qventiq_update.fdb"), QStringLiteral("/Zventiq.fdb")});
        EXPECT_TRUE(p.waitForStarted());
        QByteArray seen;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                seen += p.readAllStandardError();
                return p.state() == QProcess::NotRunning || seen.contains(QByteArray(63, '-') + "\n");
            },
            180000));
        if (p.state() != QProcess::NotRunning) {
            // Give the report time to be complete, then close the window.
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    seen += p.readAllStandardError();
                    return seen.count(QByteArray(63, '-')) >= 2;
                },
                10000));
            p.terminate();
        }
        EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
        seen += p.readAllStandardError();
        if (errorOutput)
            *errorOutput = seen;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QStringList NewFans(const QString &password)
    {
        return Rows(server.TextForPath(data.New()), QStringLiteral("select luefterid, adresse from RUVO_LUEFTER"),
                    Sysdba(password));
    }

    PrivateFirebirdServer server;
    DataFolder data;
};

} // namespace

TEST_F(MirrexServer, CarriesOverThroughTheServerAndFixesTheProductPasswordWithTheFactoryValue)
{
    WriteCredentials(server.Password());
    QByteArray out;
    ASSERT_EQ(RunMirrex(&out), 0) << out.toStdString();
    EXPECT_EQ(NewFans(server.Password()), QStringList{QStringLiteral("int:5 | QString:1/5")});

    // The product password is not the server's yet; the factory value is.
    const QString product = QStringLiteral("Neu'Kennwort-1");
    WriteCredentials(product, server.Password());
    Exec(server.TextForPath(data.New()), {QStringLiteral("DELETE FROM RUVO_LUEFTER")}, Sysdba(server.Password()));
    ASSERT_EQ(RunMirrex(&out), 0) << out.toStdString();
    EXPECT_EQ(NewFans(product), QStringList{QStringLiteral("int:5 | QString:1/5")});
}

TEST_F(MirrexServer, WrongFactoryValueOrNoneShowsTheLoginErrorAndEndsWithThree)
{
    for (const QString &factory : {QStringLiteral("Falsch-Werk"), QString()}) {
        WriteCredentials(QStringLiteral("Falsch-Produkt"), factory);
        QByteArray out;
        EXPECT_EQ(RunMirrex(&out), 3);
        EXPECT_TRUE(out.contains("Your user name and password are not defined")) << out.toStdString();
        EXPECT_FALSE(out.contains("Falsch-Werk")) << "no password in the report";
        // Nothing was carried over; the server's password is unchanged.
        EXPECT_TRUE(NewFans(server.Password()).isEmpty());
    }
}

// The server is killed in the middle of the copy (as when its machine or
// process fails). The run ends on the error screen with the engine's reason
// and exit code 3; the old file's data is as it was. (A server asked to shut
// down may let the running attachment finish first: no case for that.)
TEST_F(MirrexServer, ServerKilledDuringTheCopyEndsOnTheErrorScreenWithThreeAndKeepsTheOldFile)
{
    WriteCredentials(server.Password());
    // Enough rows that the copy of the failure log is still running when
    // the server goes.
    FillFailureLog(data.Old(), 40000);
    const std::string oldSum = DataPagesChecksum(data.Old());
    ASSERT_FALSE(oldSum.empty());

    const FailedRun run = RunMirrexUntilItFails(data, [&] { ASSERT_TRUE(server.Kill()); });
    ASSERT_TRUE(run.stillCopying) << "the run ended before the server was killed: " << run.report.toStdString();
    EXPECT_EQ(run.exitCode, 3) << run.report.toStdString();
    EXPECT_TRUE(run.report.contains("Tabelle: RUVO_FEHLERLOG")) << run.report.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(run.report)
                    .contains(QRegularExpression(QStringLiteral("Error (reading|writing) data (from|to) the connection"))))
        << run.report.toStdString();
    EXPECT_EQ(DataPagesChecksum(data.Old()), oldSum);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
