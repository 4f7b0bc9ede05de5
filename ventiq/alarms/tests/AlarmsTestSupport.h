#pragma once
// One running program core per test program (harness of testsupport/ventiq:
// fixture database, real marlun.so, dravik and the fan simulator, the main
// window logged in as the administrator), a private CUPS scheduler with two
// queues where cupsd is installed, the relay driver stand-in, and helpers
// for the failure log and SQL checks. German locale unless a test switches.

#include "testsupport/mail/SmtpTestServer.h"
#include "testsupport/printing/CupsTestScheduler.h"
#include "testsupport/ventiq/VentiqHarness.h"
#include "ventiq/alarms/AlarmWindows.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "ventiq/core/InterfaceList.h"

#include <QDate>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace alarms {

inline const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
inline const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

inline QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

class Stack : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        if (!cups) {
            cups = new CupsTestScheduler;
            if (CupsTestScheduler::Unavailable().isEmpty() && cups->Start()) {
                haveCups = cups->AddQueue(QStringLiteral("Hall"), 9, true) && cups->AddQueue(QStringLiteral("Office"), 9, false);
                Printer().Refresh();
            }
        }
        if (h)
            return;
        // The relay box answers through the driver stand-in.
        Settings::Write(Settings::Scope::System, QStringLiteral("RelayDriverLibrary"), binDir() + QStringLiteral("/relaydouble.so"));
        RegisterAlarmWindows();
        TVentiqHarness::Options o;
        o.Fans = 1;
        h = new TVentiqHarness(o);
        startError = h->Start() ? QString() : h->Error();
        if (startError.isEmpty() && !h->StartMainWindow(kAdmin, kAdminPassword))
            startError = QStringLiteral("main window did not start");
        German();
    }
    static void TearDownTestSuite() {}
    void SetUp() override
    {
        if (!startError.isEmpty())
            GTEST_FAIL() << startError.toStdString();
        German();
    }

    static void German() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    static void English() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    static TData *D() { return h->Data(); }
    static IruvoMarlun *Com() { return h->Data()->Com(); }
    static QString InterfaceAddress(int id = 1) { return D()->InterfaceList->Read(id)->Address(); }

    static QStringList Sql(const QString &sql)
    {
        QSqlDatabase c = h->Database().Open(QStringLiteral("check"));
        const QStringList rows = SqlRows(c, sql);
        c.close();
        return rows;
    }
    static bool Exec(const QStringList &statements)
    {
        QSqlDatabase c = h->Database().Open(QStringLiteral("exec"));
        QSqlQuery q(c);
        bool ok = true;
        for (const QString &s : statements)
            if (!q.exec(s)) {
                ADD_FAILURE() << s.toStdString() << ": " << q.lastError().text().toStdString();
                ok = false;
            }
        c.close();
        return ok;
    }
    // One log row: number, days before today, time, failure code id, fan
    // address, acknowledger, interface address (empty: the first interface).
    static QString LogRow(int id, int daysAgo, const QString &time, int code, const QString &fan, const QString &ack = QString(),
                          const QString &intf = QString())
    {
        const QString date = QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd"));
        return QStringLiteral("insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, luefteradresse, "
                              "quittierung, schnittstelle) values (%1, 1, '%2', '%3', %4, '%5', '%6', '%7')")
            .arg(id)
            .arg(date, time)
            .arg(code)
            .arg(fan, ack, intf.isEmpty() ? InterfaceAddress() : intf);
    }
    static void ClearLog() { Exec({QStringLiteral("delete from ruvo_fehlerlog")}); }
    static QStringList LogIDs()
    {
        return Sql(QStringLiteral("select fehlernummer from ruvo_fehlerlog order by fehlernummer"));
    }

    static TVentiqHarness *h;
    static CupsTestScheduler *cups;
    static bool haveCups;
    static QString startError;
};
inline TVentiqHarness *Stack::h = nullptr;

// Ends the shared program core and the CUPS scheduler after the last test.
class StackEnd : public ::testing::Environment
{
public:
    void TearDown() override
    {
        delete Stack::h;
        Stack::h = nullptr;
        delete Stack::cups;
        Stack::cups = nullptr;
    }
};
inline ::testing::Environment *const kStackEnd = ::testing::AddGlobalTestEnvironment(new StackEnd);
inline CupsTestScheduler *Stack::cups = nullptr;
inline bool Stack::haveCups = false;
inline QString Stack::startError;

// An SMTP server on loopback with STARTTLS and a login, entered as the only
// outgoing server of the configuration with one receiver of each kind.
struct MailSetup
{
    QTemporaryDir certs;
    SmtpTestServer smtp;
    QString skip;
    bool Start()
    {
        if (const QString why = SmtpTestServer::Unavailable(); !why.isEmpty()) {
            skip = why;
            return false;
        }
        if (!smtp.Start({QStringLiteral("--cert-dir"), certs.path(), QStringLiteral("--require-starttls"), QStringLiteral("--auth"),
                         QStringLiteral("mailer:Pass-1")}))
            return false;
        return Settings::Write(Settings::Scope::System, QStringLiteral("MailCaFile"), smtp.CertFile());
    }
};

} // namespace alarms
