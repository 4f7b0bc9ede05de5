// Prints the time the failure reaction adds to an answer, through the real
// answer queue on the embedded database: with every reaction off, with
// logging on, and with logging and mail to an SMTP server on loopback (the
// clock moves 1 s per answer, so a batched report goes out every 5 minutes
// of it); then the time of a walk over 10,000 failure-log entries.
//   bench_failures [answers]   (default 2,000; ten times that with all off)
// Goals: logging on at most 5 ms per answer, all off under 20 us, the walk
// under 0.5 s.

#include "bench/common/BenchSeed.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "marlun/model/MarlunAntwortQueue.h"
#include "marlun/model/datenmodul.h"
#include "marlun/services/Mailsenden.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/mail/SmtpTestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace
{
class QuietSink : public RecordingSink
{
public:
    HRESULT OnFCLQueryResultAvailable() override { return S_OK; }
};

// Answers of fan 1:5 whose value changes every time.
double perAnswer(TruvoMarlun &m, TAntwortQueue &queue, int answers, QDateTime &clock)
{
    const QString a = QStringLiteral("RETURN(GET(1:5, STATUS), ERR_MOTOR_BLOCKED);");
    const QString b = QStringLiteral("RETURN(GET(1:5, STATUS), ERR_OVERTEMPERATURE, WAR_SPEED_LIMIT);");
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < answers; ++i) {
        clock = clock.addSecs(1);
        queue.Add(i % 2 ? a : b);
        queue.GetNextAnswer();
    }
    (void)m;
    return double(t.nsecsElapsed()) / 1e3 / answers;
}
// Settings, runtime files and database credentials of this run only.
void isolateSettings(const QTemporaryDir &runtime)
{
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(runtime.path() + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(runtime.path() + QStringLiteral("/sysconfig")).constData(), 1);
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(runtime.path() + QStringLiteral("/none.conf")).constData(), 1);
}

// Fan 1:5, placed in zone 1.
bool seedFan(TestDatabase &tdb)
{
    QSqlDatabase c = tdb.Open();
    return benchseed::Exec(c, QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, "
                                  "stackid, interfacetyp) values (1, 1, 1, 'COM-A', 2, 4)")) &&
           benchseed::Exec(c, QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, "
                                  "standort) values (1, 10, '5', 2, 1, 'Halle 1')")) &&
           benchseed::Exec(c, QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)"));
}

// Logs in and reads the fan list, so that the fan is known to the object.
bool loginAndListFans(TruvoMarlun &m)
{
    int32_t v = 0;
    m.InitDatabaseConnection(1, v);
    m.LoginUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1, v);
    if (v != 1) {
        fprintf(stderr, "login failed\n");
        return false;
    }
    m.GetFanFirst(v);
    FanEntry f;
    while (m.GetFanNext(f) == S_OK && f.LastFan == 0) {
    }
    return true;
}

void measureOffAndLogging(TruvoMarlun &m, TAntwortQueue &queue, int answers, QDateTime &clock)
{
    int32_t v = 0;
    m.ChangeFailureSettings(0, 12, 0, QString(), 0, 0, v);
    const double off = perAnswer(m, queue, answers * 10, clock);
    printf("all reactions off:     %8.2f us per answer (%d answers, goal < 20 us)  %s\n", off, answers * 10,
           off < 20 ? "met" : "MISSED");
    m.ChangeFailureSettings(1, 12, 0, QString(), 0, 0, v);
    const double logging = perAnswer(m, queue, answers, clock);
    printf("logging on:            %8.2f us per answer (%d answers, goal <= 5,000 us)  %s\n", logging, answers,
           logging <= 5000 ? "met" : "MISSED");
}

// Logging and mail to the SMTP server on loopback, until the mails are out.
void measureMail(TruvoMarlun &m, TAntwortQueue &queue, int answers, QDateTime &clock, SmtpTestServer &smtp, const QTemporaryDir &certs)
{
    if (!SmtpTestServer::Unavailable().isEmpty() || !smtp.Start({QStringLiteral("--cert-dir"), certs.path()})) {
        printf("logging and mail:      skipped (%s)\n", qPrintable(SmtpTestServer::Unavailable() + smtp.Error()));
        return;
    }
    int32_t v = 0;
    Settings::Write(Settings::Scope::System, QLatin1String(MailCaFileSetting), smtp.CertFile());
    m.InsertMailServer(QStringLiteral("localhost"), smtp.Port(), QString(), QString(), 0, QString(), QString(), v);
    m.InsertMailReceiver(1, QStringLiteral("wartung@example.com"), v);
    m.ChangeMailSender(QStringLiteral("Lüftung GmbH"), QStringLiteral("anlage@example.com"), QString(), v);
    m.ChangeFailureSettings(1, 12, 0, QString(), 1, 0, v);
    const double us = perAnswer(m, queue, answers, clock);
    QElapsedTimer wait;
    wait.start();
    while (MailInProgress() && wait.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    printf("logging and mail:      %8.2f us per answer (%d answers, %lld mails)\n", us, answers,
           static_cast<long long>(smtp.Mails().size()));
}

// 10,000 failure-log entries in place of the logged ones (new rows in one
// statement).
void seedFailureLog(TestDatabase &tdb)
{
    QSqlDatabase c = tdb.Open(QStringLiteral("seed"));
    const char *numbers =
        "with recursive k(i) as (select 1 from rdb$database union all select i + 1 from k where i < 100) "
        "select a.i + (b.i - 1) * 100 as i from k a cross join k b";
    benchseed::Exec(c, QStringLiteral("delete from ruvo_fehlerlog"));
    benchseed::Exec(c, QStringLiteral("insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                           "luefteradresse, quittierung, schnittstelle) select i, 1, date '2026-05-01', "
                           "time '10:00:00', 21, '5', '', 'COM-A' from (%1) n")
                   .arg(QLatin1String(numbers)));
}

void measureWalk(TruvoMarlun &m)
{
    QElapsedTimer t;
    t.start();
    FailureEntry e;
    m.GetFailureFirst(0, 0, QString(), 0, QString(), 0, QString(), 0, QString(), 0, QString(), 0, 0, e);
    int rows = 0;
    while (e.returncode == 0) {
        ++rows;
        m.GetFailureNext(e);
    }
    const double walkMs = double(t.nsecsElapsed()) / 1e6;
    // The goal is for a walk over all 10,000 entries.
    printf("walk:                  %8.1f ms for %d entries (goal < 500 ms for 10,000)  %s\n", walkMs, rows,
           rows == 10000 && walkMs < 500 ? "met" : "MISSED");
}

// All figures on one API object; false when the login failed.
bool measureFailures(TestDatabase &tdb, int answers, QDateTime &clock)
{
    TruvoMarlun m;
    m.Now = [&] { return clock; };
    if (!loginAndListFans(m))
        return false;
    m.DefineFailureText(21, QStringLiteral("Motor blockiert"));
    m.DefineFailureText(22, QStringLiteral("Übertemperatur"));
    QuietSink sink;
    TAntwortQueue queue(&sink, m.OnFailureAnswer);

    measureOffAndLogging(m, queue, answers, clock);
    // The mail server stays until the walk is done.
    SmtpTestServer smtp;
    QTemporaryDir certs;
    measureMail(m, queue, answers, clock, smtp, certs);

    seedFailureLog(tdb);
    measureWalk(m);
    CancelMail();
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir runtime;
    isolateSettings(runtime);
    QCoreApplication app(argc, argv);
    const int answers = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;

    TestDatabase tdb;
    if (!tdb.IsValid()) {
        fprintf(stderr, "database: %s\n", qPrintable(tdb.Error()));
        return 1;
    }
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    if (!seedFan(tdb))
        return 1;
    MarlunLibraryStart();
    QDateTime clock(QDate(2026, 5, 31), QTime(10, 0));
    if (!measureFailures(tdb, answers, clock))
        return 1;
    datenmodul()->Close();
    return 0;
}
