// The failure log, the failure settings with the clean-up, and the failure
// reaction of the API object on a real database: answers go through the real
// answer queue with an injected clock, mails to an SMTP server on loopback
// (aiosmtpd with STARTTLS and AUTH), reports to a private CUPS scheduler as
// PDFs. The relay box and the IO engine are hooks of the object here. The
// test runs itself again with logging into a file, so that log lines can be
// checked.

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "marlun/model/FanEntry.h"
#include "marlun/model/MarlunAntwortQueue.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunFehler.h"
#include "marlun/model/MarlunFehlereinstellungen.h"
#include "marlun/model/MarlunVentilatoren.h"
#include "marlun/model/PasswordEncryption.h"
#include "marlun/model/datenmodul.h"
#include "marlun/model/ruvoUser.h"
#include "marlun/services/Mailsenden.h"
#include "marlun/services/ReportLanguageTexts.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/mail/SmtpTestServer.h"
#include "testsupport/printing/CupsTestScheduler.h"
#include "testsupport/printing/PdfTools.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace
{
// Feeds answer lines to a real TruvoMarlun object and compares the rows in ruvo_fehlerlog, the
// calls the sink hears, and the mails or printed documents that follow. The Failures fixture seeds
// two fans, and login fills the fan cache through which an answer finds its fan; FailureReports
// adds error texts, an SMTP server and a printer queue. An answer passes from TAntwortQueue
// through OnFailureAnswer to log, relay, mail and print before the sink hears 201. Reports depend
// on the injected clock, so tests move it before they add an answer. The same binary also serves
// as the logging rerun and the quitting child.
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
// Points to the scheduler that lives on main's stack, and does not own it. It is null until main
// has passed its setup, so it may be used inside tests but not in static initialisers.
CupsTestScheduler *cups = nullptr;
// Empty means that printing can be tested. Otherwise it holds the first reason main found against
// it, and the print tests skip with that reason as their message.
QString cupsMissing;

// The words of a printed PDF document, page after page.
QString printedText(const QByteArray &pdf)
{
    // The blank after each page keeps the last word of one page from growing together with the
    // first word of the next: pages "A" and "B" give "A B ".
    QString all;
    for (const PdfPage &p : PdfWordsOfData(pdf))
        all += p.Text() + QLatin1Char(' ');
    return all;
}

// Remembers how long the log file is at construction and later reads from there, so a test sees
// the lines written since then and none of an earlier test's. It has to be constructed before the
// step whose lines are checked. There is a file to read because main runs the tests with logging
// switched on.
class LogTail
{
public:
    LogTail() : FStart(QFileInfo(Log()->FileName()).size()) {}
    QString Text() const
    {
        // The file is opened anew at each call, so a second call also returns lines written after
        // the first. If it cannot be opened or positioned, the text is empty, and a check for an
        // expected line then fails.
        QFile f(Log()->FileName());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(FStart))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

private:
    // An offset in bytes, as QFileInfo::size gives it and QFile::seek takes it. Characters would
    // not do, because an umlaut takes two bytes in UTF-8.
    qint64 FStart;
};

// The level word ("INFO", "FEHLER", ...) of the log line that holds the text;
// empty when no line does.
QString levelOfLine(const QString &log, const QString &text)
{
    // The first line that holds the text decides; later ones are not looked at. A text that may
    // occur more than once therefore needs a LogTail started close to the step in question.
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (line.contains(text)) {
            // Takes what stands between the first pair of brackets and drops the padding. For "x
            // [INFO  ] y" the opening bracket is at 2 and the closing one at 9, so 9 - 2 - 1 = 6
            // characters are cut out, "INFO  ", which trims to "INFO".
            const qsizetype open = line.indexOf(QLatin1Char('['));
            return line.mid(open + 1, line.indexOf(QLatin1Char(']'), open) - open - 1).trimmed();
        }
    return QString();
}

// Mails are sent in the background, so a mail may still be under way when the call that caused it
// has returned. This polls until none is in progress; the two minutes are an upper limit, not a
// fixed pause. The result is false if mail is still running when the time is over.
bool waitMailIdle(int timeoutMs = 120000)
{
    return WaitFor([] { return !MailInProgress(); }, timeoutMs);
}

// Extends the recording sink with a hook at the moment the client is told of an answer, and with a
// counter for mail errors. Everything else is recorded by the base class, whose Heard list the
// tests count.
class Sink : public RecordingSink
{
public:
    // Runs inside the callback, so a test can read what the database holds at the very moment the
    // client hears of an answer. It may stay empty.
    std::function<void()> On201;
    // Goes up by one for each OnMailError call. In these tests that happens when the mail of a
    // single failure meets another one still under way, but not when a batch report does.
    int MailErrors = 0;
    HRESULT OnFCLQueryResultAvailable() override
    {
        // Calling an empty std::function throws std::bad_function_call, hence the test first. The
        // hook comes before the base class, so it runs before this 201 is entered in Heard.
        if (On201)
            On201();
        return RecordingSink::OnFCLQueryResultAvailable();
    }
    HRESULT OnMailError() override
    {
        // The base method is not called here, so this counter is what a test has to look at for
        // mail errors, not the recorded calls.
        ++MailErrors;
        return S_OK;
    }
};

// Googletest builds a new fixture for each test, so each one has its own database, object and
// clock. What lives outside the fixture is shared by the whole process, such as the report texts,
// the mail thread and the data module, and is put back in SetUp and TearDown.
class Failures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT ends SetUp here. Googletest then leaves out the test body but still runs
        // TearDown, which therefore has to cope with an m that was never created.
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // The folder has to be set before MarlunLibraryStart and the first connection, so that the
        // object works on this test's database, the same one that db() opens.
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        // Fan 10 has address 5 on interface 1 (COM-A, location "Halle 1"), fan 11 has address 7 on
        // interface 2 (COM B, "Dach"). In an answer they are "1:5" and "2:7", interface before
        // address. The tests rely on these addresses, locations and interface names in rows, mails
        // and prints.
        for (const char *sql : {
                 "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) values (1, 1, 1, 'COM-A', 2, 4)",
                 "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) values (1, 2, 1, 'COM B', 2, 4)",
                 "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 10, '5', 2, 1, 'Halle 1')",
                 "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 11, '7', 2, 2, 'Dach')",
                 "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)",
                 "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 11)",
             })
            run(QString::fromLatin1(sql));
        // Group 3 is used as the operators and group 4 as the observers. Both users have the
        // password "pw", which the tests pass to login.
        addUser(QStringLiteral("bediener"), 3);
        addUser(QStringLiteral("beobachter"), 4);
        MarlunLibraryStart();
        m = std::make_unique<TruvoMarlun>();
        // The hook reads the member at each call, so assigning to clock is enough to move the
        // object's time. It is installed before the login so that nothing the login does runs on
        // the machine's date.
        m->Now = [this] { return clock; };
        ASSERT_EQ(m->Advise(&sink), S_OK);
        login(kAdmin, kAdminPassword);
        // The report texts are kept outside the object. Without this reset, a test that runs after
        // one with German texts would find those in its mails and prints instead of the English
        // defaults.
        SetReportLanguageTexts(TReportLanguageTexts());
    }
    void TearDown() override
    {
        // Mail left over from this test is dropped and waited for, since the next test shares the
        // mail state. The object goes before the data module closes, because its release can still
        // report a pending failure and needs the log rows for that.
        CancelMail();
        EXPECT_TRUE(waitMailIdle());
        m.reset();
        datenmodul()->Close();
    }

    // Can be called at any time, also to change the user in the middle of a test, because it first
    // logs out whoever is there. A logout can send a pending report, so a test that counts mails
    // has to take that into account.
    void login(const QString &user, const QString &password)
    {
        // This variable takes the result of the logout alone. Inside VAL the name v belongs to a
        // variable the macro supplies with the type given first, which is how other methods here
        // can write v without declaring it.
        int32_t v = 0;
        m->LogoutUser(v);
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        ASSERT_GT(VAL(int32_t, m->LoginUser(user, password, 1, v)), 0) << user.toStdString();
        // The fan list fills the fan cache that the reaction reads.
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        // The body is empty because the walk itself is what counts: it runs until the entry marked
        // as the last fan, so that both seeded fans are read. Answers of a fan that is not in the
        // cache cause no reaction.
        while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
        }
    }
    void addUser(const QString &user, int group)
    {
        // The number is the highest of configuration 1 plus one; coalesce turns the null of an
        // empty configuration into 0, so its first user would get 1. The password is stored as a
        // generated hash, not as the plain text that login passes.
        run(QStringLiteral("insert into ruvo_benutzer (konfigurationid, benutzerid, datum, uhrzeit, benutzername, passwort, "
                           "personenname, benutzergruppenid) values (1, (select coalesce(max(benutzerid), 0) + 1 from "
                           "ruvo_benutzer where konfigurationid = 1), current_date, current_time, ?, ?, ?, ?)"),
            {user, PasswordHash::Generate(QStringLiteral("pw")), user + QStringLiteral(" Person"), group});
    }

    // Opened at first use and then kept. It is a connection of its own beside the object's, so the
    // tests can change rows behind the object's back and can still read the table after
    // datenmodul()->Close().
    QSqlDatabase db()
    {
        if (!conn.isValid())
            conn = tdb.Open();
        return conn;
    }
    // A failed statement puts its text and the database's message into the test output. The ASSERT
    // leaves this helper alone, so the caller goes on with its next line.
    void run(const QString &sql, const QVariantList &binds = {})
    {
        QString error;
        ASSERT_TRUE(RunSql(db(), sql, binds, &error)) << sql.toStdString() << " " << error.toStdString();
    }
    // One string per row with the columns joined by "|". An empty column leaves two bars side by
    // side, as in "-4||COM-A" for a row without a fan address.
    QStringList rows(const QString &sql) { return SqlRows(db(), sql); }
    // A log row written directly (number, configuration, date, time, code,
    // fan, acknowledger, interface).
    void logRow(int id, int configuration, QDate date, int code, const QString &fan, const QString &ack,
                const QString &iface, QTime time = QTime(8, 0))
    {
        run(QStringLiteral("insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                           "luefteradresse, quittierung, schnittstelle) values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, configuration, date, time, code, fan, ack, iface});
    }

    // The numbers of a walk through the object.
    QList<int> walk(const TFailureFilter &f, int32_t *first = nullptr)
    {
        // GetFailureFirst starts the walk and GetFailureNext continues it until a return code
        // other than 0. The return code of the first call goes out through first, because an empty
        // list alone does not tell a filter that was refused (-2) from one that simply fits no
        // row.
        QList<int> ids;
        // Each value travels with a switch beside it, and the value counts only when that switch
        // is 1. The acknowledged filter is a switch without a value. The order must stay in step
        // with count, since the filter test compares both for the same filter.
        FailureEntry e = VAL(FailureEntry, m->GetFailureFirst(f.IDFrom, f.IDFromFilter, f.DateFrom, f.DateFromFilter,
                                                               f.DateUntil, f.DateUntilFilter, f.Interfaces,
                                                               f.InterfacesFilter, f.Fans, f.FansFilter, f.Failures,
                                                               f.FailuresFilter, f.AcknowledgedFilter, v));
        if (first)
            *first = e.returncode;
        while (e.returncode == 0) {
            ids << e.ID;
            e = VAL(FailureEntry, m->GetFailureNext(v));
        }
        return ids;
    }
    // Takes the same filter as walk, but has no error code of its own: a filter that cannot be
    // read and a caller without rights both give 0, where the walk gives a negative code.
    int32_t count(const TFailureFilter &f)
    {
        return VAL(int32_t, m->GetFailureCount(f.IDFrom, f.IDFromFilter, f.DateFrom, f.DateFromFilter, f.DateUntil,
                                               f.DateUntilFilter, f.Interfaces, f.InterfacesFilter, f.Fans, f.FansFilter,
                                               f.Failures, f.FailuresFilter, f.AcknowledgedFilter, v));
    }
    // The arguments are saving to the log, keep time in months, printing, printer, mailing and
    // relay. A successful change also runs the clean-up, so it can delete rows: with keep time 3
    // at the fixture's date, rows up to the end of February go. Tests that need older rows have to
    // write them afterwards.
    int32_t change(int save, int keep, int print, const QString &printer, int mail, int relay)
    {
        return VAL(int32_t, m->ChangeFailureSettings(save, keep, print, printer, mail, relay, v));
    }

    // Declared first and so destroyed last. The inspecting connection and the object below are
    // gone by the time the test database is removed.
    TestDatabase tdb;
    QSqlDatabase conn;
    Sink sink;
    // The last day of a month is needed by the clean-up test, since three months earlier there is
    // no 31st. A test may assign a new time whenever it likes; the object sees it at its next
    // call.
    QDateTime clock{QDate(2026, 5, 31), QTime(10, 0, 0)};
    // Declared after sink and clock, both of which it refers to, so it is destroyed before them
    // even if TearDown did not release it.
    std::unique_ptr<TruvoMarlun> m;
};

// ---------------------------------------------------------------------------
// Failure log

TEST_F(Failures, FilterTableCountEqualsWalk)
{
    logRow(1, 1, QDate(2026, 1, 10), 9, QStringLiteral("5"), QString(), QStringLiteral("COM-A"));
    logRow(2, 1, QDate(2026, 2, 15), 20, QStringLiteral("7"), QStringLiteral("admin"), QStringLiteral("COM B"));
    logRow(3, 1, QDate(2026, 3, 1), -1, QStringLiteral("hall 1"), QString(), QStringLiteral("COM-A"));
    logRow(4, 1, QDate(2026, 3, 20), -3, QString(), QString(), QStringLiteral("10.0.0.9"));
    logRow(5, 1, QDate(2026, 4, 2), 9, QStringLiteral("5"), QStringLiteral("x"), QStringLiteral("COM B"));
    // The one row of configuration 2. Its date, fan, code and interface fit many of the filters
    // below, yet it is in none of the expected lists: a walk and a count stay within the
    // configuration of the login.
    logRow(6, 2, QDate(2026, 3, 1), 9, QStringLiteral("5"), QString(), QStringLiteral("COM-A"));

    // The second table, bad, uses the same type but leaves ids empty; its expectations are the
    // same for every case and stand in its loop.
    struct Case
    {
        const char *name;
        TFailureFilter filter;
        QList<int> ids;
    };
    // Starts from a default filter and applies one edit, so the switches a case does not mention
    // stay off and each case shows just what it is about.
    auto F = [](auto edit) {
        TFailureFilter f;
        edit(f);
        return f;
    };
    // Walks deliver the highest number first, so the expected lists below are all in falling
    // order.
    const QList<int> all{5, 4, 3, 2, 1};
    // Lists are split at commas and blanks, and double quotes keep a value whole: "hall 1" in
    // quotes finds row 3, without them it becomes "hall" and "1", which no row has. Acknowledged 1
    // keeps rows with a name, 2 those without, 0 and 3 keep all. An unknown failure word is looked
    // up as -1 and so finds row 3, which was stored with that code.
    const Case cases[] = {
        {"all off", {}, all},
        {"from number 3", F([](TFailureFilter &f) { f.IDFrom = 3; f.IDFromFilter = 1; }), {5, 4, 3}},
        {"switch 2 ignores the value", F([](TFailureFilter &f) { f.IDFrom = 3; f.IDFromFilter = 2; }), all},
        {"date from", F([](TFailureFilter &f) { f.DateFrom = QStringLiteral("01.03.2026"); f.DateFromFilter = 1; }), {5, 4, 3}},
        {"date until", F([](TFailureFilter &f) { f.DateUntil = QStringLiteral("1.3.2026"); f.DateUntilFilter = 1; }), {3, 2, 1}},
        {"date range", F([](TFailureFilter &f) {
             // Both ends belong to the range: row 2 lies on the first day and row 4 on the last,
             // and both are expected.
             f.DateFrom = QStringLiteral("15.02.2026"); f.DateFromFilter = 1;
             f.DateUntil = QStringLiteral("20.03.2026"); f.DateUntilFilter = 1; }), {4, 3, 2}},
        {"two interfaces", F([](TFailureFilter &f) { f.Interfaces = QStringLiteral("COM-A, 10.0.0.9"); f.InterfacesFilter = 1; }), {4, 3, 1}},
        {"quoted interface with a blank", F([](TFailureFilter &f) { f.Interfaces = QStringLiteral("\"COM B\""); f.InterfacesFilter = 1; }), {5, 2}},
        {"two fans", F([](TFailureFilter &f) { f.Fans = QStringLiteral("5, 7"); f.FansFilter = 1; }), {5, 2, 1}},
        {"quoted fan with a blank", F([](TFailureFilter &f) { f.Fans = QStringLiteral("\"hall 1\""); f.FansFilter = 1; }), {3}},
        {"a blank splits", F([](TFailureFilter &f) { f.Fans = QStringLiteral("hall 1"); f.FansFilter = 1; }), {}},
        {"quotes stay values", F([](TFailureFilter &f) { f.Fans = QStringLiteral("5')or(1=1"); f.FansFilter = 1; }), {}},
        {"failure word", F([](TFailureFilter &f) { f.Failures = QStringLiteral("ERR_TIMEOUT"); f.FailuresFilter = 1; }), {5, 1}},
        {"unknown word is -1", F([](TFailureFilter &f) { f.Failures = QStringLiteral("NO_SUCH_WORD"); f.FailuresFilter = 1; }), {3}},
        {"two words", F([](TFailureFilter &f) { f.Failures = QStringLiteral("ERR_FAN_BAD ERR_TIMEOUT"); f.FailuresFilter = 1; }), {5, 2, 1}},
        {"the lost computer's word", F([](TFailureFilter &f) { f.Failures = QStringLiteral("ERR_COMPUTER_LOST"); f.FailuresFilter = 1; }), {4}},
        {"acknowledged 0", F([](TFailureFilter &f) { f.AcknowledgedFilter = 0; }), all},
        {"acknowledged 1", F([](TFailureFilter &f) { f.AcknowledgedFilter = 1; }), {5, 2}},
        {"acknowledged 2", F([](TFailureFilter &f) { f.AcknowledgedFilter = 2; }), {4, 3, 1}},
        {"acknowledged 3", F([](TFailureFilter &f) { f.AcknowledgedFilter = 3; }), all},
        {"combined", F([](TFailureFilter &f) {
             // The conditions are joined by "and". Fan 5 leaves rows 5 and 1, "not acknowledged"
             // drops row 5, and row 1 passes the date and the interface as well.
             f.Fans = QStringLiteral("5"); f.FansFilter = 1; f.AcknowledgedFilter = 2;
             f.DateFrom = QStringLiteral("01.01.2026"); f.DateFromFilter = 1;
             f.Interfaces = QStringLiteral("COM-A"); f.InterfacesFilter = 1; }), {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(c.filter), c.ids);
        EXPECT_EQ(count(c.filter), c.ids.size());
    }

    // What an entry carries; a computer entry has the word of a lost
    // computer (every reader of the list names it from that), no fan
    // address and the computer's address as its interface.
    FailureEntry e = VAL(FailureEntry, m->GetFailureFirst(4, 1, QString(), 0, QString(), 0, QString(), 0, QString(), 0,
                                                           QString(), 0, 0, v));
    // The filter "from number 4" leaves rows 5 and 4, so this is the higher one and the next step
    // of the same walk gives the computer entry.
    EXPECT_EQ(e.ID, 5);
    EXPECT_EQ(e.date, QStringLiteral("02.04.2026"));
    EXPECT_EQ(e.time, QStringLiteral("08:00:00"));
    EXPECT_EQ(e.failure, QStringLiteral("ERR_TIMEOUT"));
    EXPECT_EQ(e.Acknowledger, QStringLiteral("x"));
    e = VAL(FailureEntry, m->GetFailureNext(v));
    EXPECT_EQ(e.ID, 4);
    EXPECT_EQ(e.failure, QStringLiteral("ERR_COMPUTER_LOST"));
    EXPECT_EQ(e.FanAddress, QString());
    EXPECT_EQ(e.interfaceaddress, QStringLiteral("10.0.0.9"));

    // Filters that cannot be read: -2 and a log line, the count 0.
    const Case bad[] = {
        {"empty interface list", F([](TFailureFilter &f) { f.InterfacesFilter = 1; }), {}},
        {"blank fan list", F([](TFailureFilter &f) { f.Fans = QStringLiteral("  "); f.FansFilter = 1; }), {}},
        {"empty word list", F([](TFailureFilter &f) { f.FailuresFilter = 1; }), {}},
        {"no such day", F([](TFailureFilter &f) { f.DateFrom = QStringLiteral("31.02.2026"); f.DateFromFilter = 1; }), {}},
        {"not a date", F([](TFailureFilter &f) { f.DateUntil = QStringLiteral("gestern"); f.DateUntilFilter = 1; }), {}},
        {"two-digit year", F([](TFailureFilter &f) { f.DateUntil = QStringLiteral("01.03.26"); f.DateUntilFilter = 1; }), {}},
    };
    for (const Case &c : bad) {
        SCOPED_TRACE(c.name);
        // Started anew for each case, so the line found below was written for this filter and not
        // for the one before.
        LogTail log;
        int32_t first = 0;
        EXPECT_EQ(walk(c.filter, &first), QList<int>{});
        EXPECT_EQ(first, -2);
        EXPECT_EQ(count(c.filter), 0);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("BuildFailureQuerySQL: "))) << log.Text().toStdString();
    }
}

TEST_F(Failures, NumbersWalksAcknowledgeAndDelete)
{
    // The log object is called directly here, past the rights and the reaction, so that numbers
    // and columns can be checked on their own. It belongs to m and is valid as long as m is.
    TMarlunFehler &log = m->FailureLog();
    const QDateTime at(QDate(2026, 5, 1), QTime(9, 30, 15));
    // SaveError returns the number it gave the row, the highest in the table plus one. The empty
    // table gives 1. After row 40 of another configuration the next is 41, because the highest
    // number is taken over all configurations.
    EXPECT_EQ(log.SaveError(at, 9, QStringLiteral("5"), 1, 1), 1); // empty table
    logRow(40, 2, QDate(2026, 5, 1), 9, QStringLiteral("5"), QString(), QStringLiteral("x"));
    EXPECT_EQ(log.SaveError(at, 20, QStringLiteral("7"), 2, 1), 41); // over all configurations
    // An unknown interface leaves the interface text empty, the row is written.
    EXPECT_EQ(log.SaveError(at, 20, QStringLiteral("7"), 99, 1), 42);
    // This call takes no time, so its row carries the injected clock (31 May, 10:00) while the
    // others carry the time in at. It has no fan either; the computer's address stands in the
    // interface column.
    m->LogPCConnectionError(QStringLiteral("10.0.0.9"));
    EXPECT_EQ(rows(QStringLiteral("select fehlernummer, konfigurationid, datum, zeit, fehlercode, luefteradresse, "
                                  "quittierung, schnittstelle from ruvo_fehlerlog where fehlernummer <> 40 order by 1")),
              (QStringList{QStringLiteral("1|1|2026-05-01|09:30:15.000|9|5||COM-A"),
                           QStringLiteral("41|1|2026-05-01|09:30:15.000|20|7||COM B"),
                           QStringLiteral("42|1|2026-05-01|09:30:15.000|20|7||"),
                           QStringLiteral("43|1|2026-05-31|10:00:00.000|-3|||10.0.0.9")}));

    // Without a readable highest number nothing is written.
    m->Database().FSystemStarted = false;
    // With the flag off the highest number cannot be read. SaveError then gives -1 and the
    // connection entry false, and the five rows (1, 40, 41, 42 and 43) remain the only ones. The
    // flag is set back at once because the rest of the test needs the database.
    EXPECT_EQ(log.SaveError(at, 9, QStringLiteral("5"), 1, 1), -1);
    EXPECT_FALSE(log.LogPCConnectionError(QStringLiteral("10.0.0.8"), at, 1));
    m->Database().FSystemStarted = true;
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerlog")), QStringList{QStringLiteral("5")});

    // A walk keeps its rows through a save and a count.
    EXPECT_EQ(VAL(FailureEntry, m->GetFailureNext(v)).returncode, -2); // no walk
    FailureEntry e = VAL(FailureEntry, m->GetFailureFirst(0, 0, QString(), 0, QString(), 0, QString(), 0, QString(), 0,
                                                           QString(), 0, 0, v));
    EXPECT_EQ(e.ID, 43);
    EXPECT_EQ(log.SaveError(at, 9, QStringLiteral("5"), 1, 1), 44);
    // Five rows of configuration 1 by now: 1, 41, 42, 43 and 44. Saving and counting both use the
    // database while the walk is open; the walk must go on with 42, 41 and 1 and must not show the
    // new 44.
    EXPECT_EQ(count({}), 5);
    QList<int> rest;
    while ((e = VAL(FailureEntry, m->GetFailureNext(v))).returncode == 0)
        rest << e.ID;
    EXPECT_EQ(rest, (QList<int>{42, 41, 1}));

    // Acknowledged twice: the last name stays.
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailure(41, v)), 0);
    login(QStringLiteral("bediener"), QStringLiteral("pw"));
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailure(41, v)), 0);
    // No row has the number 999. Acknowledging it is still no error, as an update that meets no
    // row has not failed.
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailure(999, v)), 0);
    EXPECT_EQ(rows(QStringLiteral("select quittierung from ruvo_fehlerlog where fehlernummer = 41")),
              QStringList{QStringLiteral("bediener")});

    // A range whose first number is above its last deletes nothing and still returns 0. In the
    // range 41 to 43 both ends are included, and row 40 of the other configuration stays because
    // it lies outside.
    EXPECT_EQ(VAL(int32_t, m->DeleteFailureEntries(5, 3, v)), 0);
    EXPECT_EQ(count({}), 5);
    EXPECT_EQ(VAL(int32_t, m->DeleteFailureEntries(41, 43, v)), 0);
    EXPECT_EQ(rows(QStringLiteral("select fehlernummer from ruvo_fehlerlog order by 1")),
              (QStringList{QStringLiteral("1"), QStringLiteral("40"), QStringLiteral("44")}));
}

TEST_F(Failures, GuardTable)
{
    // The date lies within the three months that the ChangeFailureSettings call below keeps. An
    // older row would be removed by the admin's change, and the count of 1 expected afterwards
    // would fail.
    logRow(1, 1, QDate(2026, 5, 1), 9, QStringLiteral("5"), QString(), QStringLiteral("COM-A"));
    // Operators may write 4000 here but not 4003.
    run(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'LS' where gruppenid = 3 and objektid = 4000"));
    enum Who { Nobody, Locked, Observer, Operator, Admin };
    // Brings the object into the wanted state from scratch before every single call, so no case
    // depends on what the one before left behind. The lambda returns nothing, which the ASSERT
    // macros require.
    auto as = [&](Who who) {
        int32_t v = 0;
        switch (who) {
        case Nobody:
            login(kAdmin, kAdminPassword);
            m->LogoutUser(v);
            // Logged out but connected again, so the refusals expected for this case come from the
            // missing user and not from a missing database connection.
            ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
            break;
        case Locked:
            login(kAdmin, kAdminPassword);
            ASSERT_EQ(VAL(int32_t, m->LockServer(v)), 0);
            break;
        case Observer:
            login(QStringLiteral("beobachter"), QStringLiteral("pw"));
            break;
        case Operator:
            login(QStringLiteral("bediener"), QStringLiteral("pw"));
            break;
        case Admin:
            login(kAdmin, kAdminPassword);
            break;
        }
    };
    // Ends the state that Locked sets up, so that the lock does not reach into the next case.
    auto unlock = [&] {
        int32_t v = 0;
        m->UnlockServer(kAdminPassword, v);
    };
    using Call = std::function<int32_t()>;
    // Each entry reduces a method to one number: its result, or the return code in the entry it
    // delivers. The calls run many times over, so they are chosen to do no harm to row 1; the
    // deletion names number 7, which does not exist.
    const std::pair<const char *, Call> methods[] = {
        {"GetFailureSettings", [&] { return VAL(FailureSettingsEntry, m->GetFailureSettings(v)).returncode; }},
        {"ChangeFailureSettings", [&] { return change(1, 3, 0, QString(), 0, 0); }},
        {"GetFailureFirst", [&] { return VAL(FailureEntry, m->GetFailureFirst(0, 0, {}, 0, {}, 0, {}, 0, {}, 0, {}, 0, 0, v)).returncode; }},
        {"GetFailureCount", [&] { return count({}); }},
        {"AcknowledgeFailure", [&] { return VAL(int32_t, m->AcknowledgeFailure(1, v)); }},
        {"DeleteFailureEntries", [&] { return VAL(int32_t, m->DeleteFailureEntries(7, 7, v)); }},
    };
    struct Row
    {
        Who who;
        // The columns follow the order of methods above, position by position. A method added
        // there needs a value here in every row.
        int32_t expected[6];
    } table[] = {
        {Nobody, {-1, -1, -1, 0, -1, -1}},
        {Locked, {-1, -1, -1, 0, -1, -1}},
        {Observer, {0, -1, 0, 1, -1, -2}},
        {Operator, {0, -2, 0, 1, 0, 0}},
        {Admin, {0, 0, 0, 1, 0, 0}},
    };
    // The codes depend on the method as well as on the user: a refused count is 0 rather than
    // negative, and an observer gets -1 for acknowledging but -2 for deleting.
    for (const Row &row : table) {
        for (size_t i = 0; i < std::size(methods); ++i) {
            SCOPED_TRACE(std::string(methods[i].first) + " as " + std::to_string(int(row.who)));
            as(row.who);
            EXPECT_EQ(methods[i].second(), row.expected[i]);
            if (row.who == Locked)
                unlock();
        }
    }
    // Refused changes changed nothing but the admin's row.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerreaktion")), QStringList{QStringLiteral("1")});
}

// ---------------------------------------------------------------------------
// Settings and clean-up

TEST_F(Failures, SettingsAndCleanUpWithAnInjectedDate)
{
    // Empties the log and writes six rows with fixed numbers, so that the lists returned by left()
    // can be compared as plain text. Rows 1 and 2 lie before the end of February or on it, 3 just
    // after, 4 on the clock's day and 5 one day later. Row 6 is far older but belongs to
    // configuration 2, so it has to survive every clean-up of configuration 1.
    auto seed = [&] {
        run(QStringLiteral("delete from ruvo_fehlerlog"));
        int id = 1;
        for (QDate d : {QDate(2026, 2, 27), QDate(2026, 2, 28), QDate(2026, 3, 1), QDate(2026, 5, 31), QDate(2026, 6, 1)})
            logRow(id++, 1, d, 9, QStringLiteral("5"), QString(), QStringLiteral("COM-A"));
        logRow(id++, 2, QDate(2025, 1, 1), 9, QStringLiteral("5"), QString(), QStringLiteral("COM-A"));
    };
    auto left = [&] { return rows(QStringLiteral("select fehlernummer from ruvo_fehlerlog order by 1")).join(QLatin1Char(',')); };

    // A database whose configuration lacks its failure reaction row.
    run(QStringLiteral("delete from ruvo_fehlerreaktion"));
    // A save switch of 2, a print switch of -1 and a relay switch of 2 are outside their ranges.
    // Each gives -3 before anything is written, which the row count of 0 below confirms.
    EXPECT_EQ(change(2, 3, 0, QString(), 0, 0), -3);
    EXPECT_EQ(change(1, 3, -1, QString(), 0, 0), -3);
    EXPECT_EQ(change(1, 3, 0, QString(), 0, 2), -3);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerreaktion")), QStringList{QStringLiteral("0")});

    // No row: every setting -1, and the clean-up deletes nothing.
    FailureSettingsEntry s = VAL(FailureSettingsEntry, m->GetFailureSettings(v));
    EXPECT_EQ(s.returncode, 0);
    EXPECT_EQ(s.savefailures, -1);
    EXPECT_EQ(s.failurekeeptime, -1);
    // The relay switch reads 0 here, unlike the save switch and the keep time, so -1 must not be
    // expected of it when the row is missing.
    EXPECT_EQ(s.Relaisbox, 0);
    seed();
    {
        LogTail log;
        EXPECT_EQ(m->CleanUpFailureLog(), S_OK);
        EXPECT_EQ(left(), QStringLiteral("1,2,3,4,5,6"));
        EXPECT_TRUE(log.Text().contains(QStringLiteral("nichts gelöscht"))) << log.Text().toStdString();
    }

    // Keep time 3 on 31 May: up to the end of February goes.
    EXPECT_EQ(change(1, 3, 1, QStringLiteral("Halle"), 1, 1), 0);
    // Three months before 31 May would be 31 February, which is cut back to the 28th. That day is
    // included: rows 1 and 2 go, while row 3 of 1 March stays.
    EXPECT_EQ(left(), QStringLiteral("3,4,5,6"));
    s = VAL(FailureSettingsEntry, m->GetFailureSettings(v));
    EXPECT_EQ(std::tuple(s.savefailures, s.failurekeeptime, s.printfailures, s.printername, s.MailFailures, s.Relaisbox),
              std::tuple(1, 3, 1, QStringLiteral("Halle"), 1, 1));

    // Saving on, keep time 0 ("never delete", as every new configuration
    // has it): nothing goes. The change and the clean-up are no errors.
    seed();
    {
        LogTail log;
        EXPECT_EQ(change(1, 0, 0, QString(), 0, 0), 0);
        EXPECT_EQ(left(), QStringLiteral("1,2,3,4,5,6"));
        // The level matters as much as the text: keeping failures for good is a normal setting and
        // must not show up as an error. The check further down looks for any error line since the
        // change began.
        EXPECT_EQ(levelOfLine(log.Text(), QStringLiteral("CleanUpFailureLog: Fehler werden nie gelöscht, nichts gelöscht")),
                  QStringLiteral("INFO"))
            << log.Text().toStdString();
        EXPECT_EQ(levelOfLine(log.Text(), QStringLiteral("ChangeFailureSettings: Speichernoption: 0 Monate")), QStringLiteral("INFO"))
            << log.Text().toStdString();
        EXPECT_FALSE(log.Text().contains(QStringLiteral("[FEHLER"))) << log.Text().toStdString();
    }
    // Saving off, keep time 0: everything up to today goes.
    EXPECT_EQ(change(0, 0, 0, QString(), 0, 0), 0);
    // The limit is the clock's own day and includes it, so row 4 of 31 May goes. Row 5 is dated a
    // day later and stays, as does row 6 of the other configuration.
    EXPECT_EQ(left(), QStringLiteral("5,6"));

    // A printer name too long for its column: -2, the old row stays.
    EXPECT_EQ(change(1, 6, 1, QString(300, QLatin1Char('P')), 0, 0), -2);
    // The values compared are those of the last successful change (saving off, keep time 0, no
    // printer), so nothing of the refused one has been stored, not even the columns that would
    // have fitted.
    s = VAL(FailureSettingsEntry, m->GetFailureSettings(v));
    EXPECT_EQ(std::tuple(s.savefailures, s.failurekeeptime, s.printername), std::tuple(0, 0, QString()));

    // Without "S" on 4003 (operators here may write 4000): -2, the row stays.
    run(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'LS' where gruppenid = 3 and objektid = 4000"));
    login(QStringLiteral("bediener"), QStringLiteral("pw"));
    EXPECT_EQ(change(1, 12, 0, QString(), 0, 0), -2);
    EXPECT_EQ(rows(QStringLiteral("select fehler_sichern_db, loeschzeit_logeintraege from ruvo_fehlerreaktion")),
              QStringList{QStringLiteral("0|0")});
}

TEST_F(Failures, ReactionSettingsFollowEveryLoginWhateverTheRights)
{
    EXPECT_EQ(change(1, 12, 0, QString(), 0, 1), 0);
    // Observers may not clean up (no "S" on 3005), yet the plant stays watched.
    login(QStringLiteral("beobachter"), QStringLiteral("pw"));
    // The settings the reaction works with are held in memory and filled at the login, without
    // regard to the rights of the user. They are compared here before an answer arrives, so a
    // failure of the login can be told from one of the reaction.
    EXPECT_EQ(m->FailureActions().FailureReaction.savefailures, 1);
    EXPECT_EQ(m->FailureActions().FailureReaction.Relaisbox, 1);
    // The queue hands each added answer to the reaction and lets the sink hear 201 for it. Adding
    // to it is the way an answer takes in the real program.
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    queue.Add(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_MOTOR_BLOCKED);"));
    EXPECT_EQ(rows(QStringLiteral("select fehlercode, luefteradresse, schnittstelle from ruvo_fehlerlog")),
              QStringList{QStringLiteral("21|5|COM-A")});
    // Locked after a failed unlock, the plant stays watched.
    login(kAdmin, kAdminPassword);
    ASSERT_EQ(VAL(int32_t, m->LockServer(v)), 0);
    // A wrong password gives -3 and leaves the server locked. The answer that follows must still
    // be logged, as row 2.
    EXPECT_EQ(VAL(int32_t, m->UnlockServer(QStringLiteral("falsch"), v)), -3);
    queue.Add(QStringLiteral("RETURN(GET(2:7, STATUS), ERR_OVERTEMPERATURE);"));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerlog where konfigurationid = 1")),
              QStringList{QStringLiteral("2")});
}

// ---------------------------------------------------------------------------
// Reaction without mail and print

TEST_F(Failures, ReactionLogsChangesAndSwitchesOnce)
{
    EXPECT_EQ(change(1, 12, 0, QString(), 0, 1), 0);
    int relaySets = 0;
    bool relay1 = false;
    QStringList signalled;
    // Stands in for the relay box. The object asks this hook whether the relay is on and calls the
    // other to switch it on; since the second sets relay1, the first answers yes from then on, and
    // later failures must not switch again.
    m->FailureRelaySet = [&] { return relay1; };
    m->SetFailureRelay = [&] {
        ++relaySets;
        relay1 = true;
    };
    // The fan arrives as interface and address, for instance "1:5", the same form as in the answer
    // line.
    m->SignalFanError = [&](const QString &fan) { signalled << fan; };
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    auto logged = [&] {
        return rows(QStringLiteral("select fehlercode || ':' || luefteradresse from ruvo_fehlerlog order by fehlernummer"));
    };
    // Each answer's row is there when the client hears of it.
    QList<int> rowsAt201;
    // The sink calls this for every answer, also for those without a reaction, so the list gets
    // one entry per added text.
    sink.On201 = [&] { rowsAt201 << rows(QStringLiteral("select count(*) from ruvo_fehlerlog")).value(0).toInt(); };

    // Nothing for short texts, detection answers and uncached fans.
    for (const char *text : {"ERR_", "RETURN(GET(1:5, STATUS DETECT), ERR_FAN_BAD);",
                             "RETURN(GET(1:99, STATUS), ERR_FAN_BAD);", "RETURN(GET(2:5, STATUS), ERR_FAN_BAD);"})
        queue.Add(QString::fromLatin1(text));
    // Interface and address must fit together: address 5 exists on interface 1, but "2:5" names no
    // fan. Neither these texts nor the detection answer may leave a row, a relay call or a signal.
    EXPECT_EQ(logged(), QStringList{});
    EXPECT_EQ(relaySets, 0);
    EXPECT_TRUE(signalled.isEmpty());

    // Each word of an answer gets a row of its own, here codes 14 and 31 in the order of the
    // words. The same line again changes nothing and adds none. The answers of fan 2:7 then add 22
    // and 20, and finally 40 for FAN_OK.
    queue.Add(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_ATTRIBUTE_NOT_AVAILABLE, WAR_SPEED_LIMIT);"));
    queue.Add(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_ATTRIBUTE_NOT_AVAILABLE, WAR_SPEED_LIMIT);")); // unchanged
    queue.Add(QStringLiteral("RETURN(GET(2:7, STATUS), ERR_OVERTEMPERATURE, ERR_FAN_BAD);"));
    queue.Add(QStringLiteral("RETURN(GET(2:7, STATUS), FAN_OK);"));
    // FAN_OK (the fan well again) has its number in the delivered table.
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("14:5"), QStringLiteral("31:5"), QStringLiteral("22:7"),
                                     QStringLiteral("20:7"), QStringLiteral("40:7")}));
    // Several failures arrived, but the relay was already on after the first one that needed it.
    EXPECT_EQ(relaySets, 1);
    // ERR_FAN_BAD after another error word of the same answer is not
    // signalled. With an unreported failure (no mail, no print: no batch
    // ever closes) an unchanged value passes on, unlogged.
    EXPECT_EQ(signalled, (QStringList{QStringLiteral("1:5"), QStringLiteral("1:5"), QStringLiteral("2:7")}));
    // Four texts without effect give 0. Then come 2 rows, still 2 after the repeat, 4 after the
    // two words of fan 2:7 and 5 after FAN_OK. A smaller number would mean that the client was
    // told before the row was written.
    EXPECT_EQ(rowsAt201, (QList<int>{0, 0, 0, 0, 2, 2, 4, 5}));
    EXPECT_EQ(sink.Heard.count(QStringLiteral("201")), 8);
}

TEST_F(Failures, AStepThatRaisesStillLetsTheClientHear)
{
    EXPECT_EQ(change(0, 12, 0, QString(), 0, 1), 0);
    // The exception has to end inside the reaction: its message goes to the log, and the queue
    // still delivers both answers and keeps them.
    m->SetFailureRelay = [] { throw std::runtime_error("relay driver gone"); };
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    LogTail log;
    queue.Add(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_MOTOR_BLOCKED);"));
    // A different word than before, so the reaction runs in full once more. If the first exception
    // had left the mark "reaction running" set, this answer would look like a nested one and write
    // the line with "Stacktrace".
    queue.Add(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_OVERTEMPERATURE);"));
    EXPECT_EQ(sink.Heard.count(QStringLiteral("201")), 2);
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("relay driver gone")));
    // The flag was cleared: no diagnostic stack line.
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Stacktrace")));
}

TEST_F(Failures, ANestedReactionAndAClosedDatabaseAreLoggedAndTheClientHears)
{
    EXPECT_EQ(change(1, 12, 0, QString(), 0, 1), 0);
    // A reaction that starts while another runs writes the diagnostic line.
    bool nested = false;
    m->SetFailureRelay = [&] {
        // std::exchange gives the old value, so the first call starts the inner reaction. That one
        // comes to this hook as well, now gets true and goes no deeper; without the exchange the
        // calls would not end.
        if (!std::exchange(nested, true))
            m->ProcessFailureAnswer(QStringLiteral("RETURN(GET(2:7, STATUS), ERR_OVERTEMPERATURE);"));
    };
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    LogTail log;
    queue.Add(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_MOTOR_BLOCKED);"));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Marlun allgemein: Fehler bei Fehlerdruckreport. Stacktrace: ")))
        << log.Text().toStdString();
    // The outer failure (21) was written before its relay step started the inner reaction (22).
    // Both rows exist, so the nested run is reported but not suppressed.
    EXPECT_EQ(rows(QStringLiteral("select fehlercode from ruvo_fehlerlog order by fehlernummer")),
              (QStringList{QStringLiteral("21"), QStringLiteral("22")}));

    // The database goes away: nothing is written, the client still hears.
    m->SetFailureRelay = nullptr;
    datenmodul()->Close();
    queue.Add(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_PHASE_FAILURE);"));
    EXPECT_EQ(sink.Heard.count(QStringLiteral("201")), 2);
    // The test's own connection is still open and shows the two rows from before. The answer given
    // after the close added none, and the count of 201 still went up to 2.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerlog")), QStringList{QStringLiteral("2")});
}

// ---------------------------------------------------------------------------
// Mails and printed reports

class FailureReports : public Failures
{
protected:
    void SetUp() override
    {
        Failures::SetUp();
        // An ASSERT that fails in the base SetUp returns from that method alone, so this one has
        // to ask before it goes on to use m.
        if (HasFatalFailure())
            return;
        // Display texts as the main program defines them; ERR_TIMEOUT has none.
        for (const auto &[id, text] : {std::pair{20, "Lüfter defekt"}, {21, "Motor blockiert"}, {22, "Übertemperatur"}})
            ASSERT_EQ(m->DefineFailureText(id, QString::fromUtf8(text)), S_OK);
    }
    void TearDown() override
    {
        Failures::TearDown();
        // The setting lives outside the fixture and would otherwise point later tests to a
        // certificate of a folder that is gone. It is removed after the base TearDown has waited
        // for the mail thread, which may still read it.
        Settings::Remove(Settings::Scope::System, QLatin1String(MailCaFileSetting));
    }
    // An SMTP server with STARTTLS and AUTH as the configuration's server,
    // one receiver and the sender.
    void mailSetUp()
    {
        // GTEST_SKIP, like a failed ASSERT, returns from this helper and not from the test. Each
        // caller therefore asks IsSkipped and HasFatalFailure right afterwards and returns itself.
        if (const QString why = SmtpTestServer::Unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(certs.isValid());
        ASSERT_TRUE(smtp.Start({QStringLiteral("--cert-dir"), certs.path(), QStringLiteral("--require-starttls"),
                                QStringLiteral("--auth"), QStringLiteral("mailer:Pass-1")}))
            << smtp.Error().toStdString();
        // The server makes its own certificate in the temporary folder, which no system list
        // knows. This setting gives the mail code the file to check the STARTTLS connection
        // against, so it has to be written before the first mail.
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(MailCaFileSetting), smtp.CertFile()));
        ASSERT_EQ(VAL(int32_t, m->InsertMailServer(QStringLiteral("localhost"), smtp.Port(), QStringLiteral("mailer"),
                                                    QStringLiteral("Pass-1"), 0, QString(), QString(), v)),
                  0);
        // The number is kept because one test deletes the receiver again, to see what a list mail
        // does without any.
        receiver = VAL(int32_t, m->InsertMailReceiver(1, QStringLiteral("wartung@example.com"), v));
        ASSERT_GT(receiver, 0);
        ASSERT_EQ(VAL(int32_t, m->ChangeMailSender(QStringLiteral("Lüftung GmbH"), QStringLiteral("anlage@example.com"),
                                                    QString(), v)),
                  0);
    }
    // The queue "Stoerung" of the private scheduler as the failure printer,
    // its documents arriving at listener. It is set up after the printer
    // list was first read, as on a site where it is added while the program
    // runs.
    void printOn(PrintListener &listener)
    {
        (void)Printer().Printers();
        ASSERT_TRUE(cups->AddQueue(QStringLiteral("Stoerung"), listener.Port(), false)) << cups->Error().toStdString();
        // Logging and printing are on and mailing is off, so the documents that arrive are batch
        // reports. A test that wants one print per failure switches logging off afterwards.
        EXPECT_EQ(change(1, 12, 1, QStringLiteral("Stoerung"), 0, 0), 0);
    }
    static void printerGone()
    {
        ASSERT_TRUE(cups->RemoveQueue(QStringLiteral("Stoerung")));
        // The program keeps the printer list it has read. Without the refresh the removed queue
        // would still be in it for the next test.
        Printer().Refresh();
    }
    // The mails that arrived, once every mail has been sent.
    QList<QJsonObject> mails()
    {
        // Waiting comes first, so a mail queued by the last answer is included. The server returns
        // the mails of the whole test, not just the new ones, so callers compare running totals or
        // take them by position.
        EXPECT_TRUE(waitMailIdle());
        return smtp.Mails();
    }
    static QStringList body(const QJsonObject &mail)
    {
        // Mail lines end with carriage return and line feed. Splitting at the pair leaves clean
        // lines that the tests can compare or filter.
        return mail.value(QStringLiteral("body")).toString().split(QStringLiteral("\r\n"));
    }
    static QString subject(const QJsonObject &mail)
    {
        return mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Subject")).toString();
    }
    void answer(TAntwortQueue &queue, const QString &fanAndValue, int minute)
    {
        // The minute counts from 10:00 and not from the previous answer: 6 means 10:06, whatever
        // came before. This also undoes any other change a test has made to the clock.
        clock = QDateTime(QDate(2026, 5, 31), QTime(10, 0)).addSecs(minute * 60);
        // Splits at the first blank: "1:5 ERR_A, ERR_B" gives the fan "1:5" and, as the second
        // section runs to the end, the value "ERR_A, ERR_B" with all its words.
        queue.Add(QStringLiteral("RETURN(GET(%1, STATUS), %2);").arg(fanAndValue.section(QLatin1Char(' '), 0, 0),
                                                                      fanAndValue.section(QLatin1Char(' '), 1)));
    }

    // The report language texts as the German program defines them.
    void defineGermanTexts()
    {
        // The texts are told apart by position alone, so a swapped pair would show up as a wrong
        // word in a report and not as an error here. Callers wrap this method in
        // ASSERT_NO_FATAL_FAILURE, since its own ASSERTs do not stop them.
        ASSERT_EQ(m->DefineReportLanguageTexts(QStringLiteral("Test"), QStringLiteral("Testtext"), QStringLiteral("Datum"),
                                               QStringLiteral("Absender"), QStringLiteral("Telefon"), QStringLiteral("Firma"),
                                               QStringLiteral("Konfiguration"), QStringLiteral("Fehlerliste:"),
                                               QStringLiteral("Fehlerliste"), QStringLiteral("Fehlerbericht"),
                                               QStringLiteral("Weitere Fehler siehe Fehlerliste"), QStringLiteral("Ventilator"),
                                               QStringLiteral("Fehler"), QStringLiteral("Zeit")),
                  S_OK);
        ASSERT_EQ(m->DefineReportRecoveryTexts(QStringLiteral("Entwarnung"), QStringLiteral("Wieder in Ordnung")), S_OK);
        ASSERT_EQ(m->DefineReportEndOfListText(QStringLiteral("Ende der Liste")), S_OK);
        ASSERT_EQ(m->DefineReportConnectionTexts(kGermanLineDown, QStringLiteral("Schnittstelle"), kGermanComputerLost,
                                                 QStringLiteral("Rechner")),
                  S_OK);
    }
    // A control computer lost, then, ten minutes later, line 1: each is
    // reported at once, as a failure is (the mail interval has passed).
    void loseComputerAndLine()
    {
        // Ten minutes is more than the five of the report interval, so both events are reported
        // straight away and give two separate reports. The clock moves on from where it stands, so
        // the method can be called again later in a test.
        clock = clock.addSecs(600);
        m->OnPCConnectionError(QStringLiteral("127.0.0.1"));
        clock = clock.addSecs(600);
        m->EventSink().OnServerStartupFailed(1, 304, QStringLiteral("1/0"));
    }
    static inline const QString kGermanLineDown = QStringLiteral("Leitung unterbrochen: Schnittstelle oder Konverter nicht erreichbar");
    static inline const QString kGermanComputerLost = QStringLiteral("Rechner nicht erreichbar: sein Kommunikationsprozess antwortet nicht");
    // English words of the report texts that no German report holds.
    static QStringList englishWords(const QString &text)
    {
        // Looks for parts of words and respects upper and lower case. The words found are returned
        // instead of a plain yes or no, so a failed comparison with the empty list names them.
        QStringList found;
        for (const char *word : {"Line down", "Interface", "Computer", "Failure", "Fan", "Date", "Time", "not reachable", "End of list"})
            if (text.contains(QLatin1String(word)))
                found << QLatin1String(word);
        return found;
    }

    // Declared before the server and so removed after it, because the server's certificate lies in
    // this folder.
    QTemporaryDir certs;
    SmtpTestServer smtp;
    int32_t receiver = 0;
};

TEST_F(FailureReports, LoggedFailuresAreMailedInBatchesOfFiveMinutes)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(change(1, 12, 0, QString(), 1, 0), 0);
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    // Nothing has been reported before, so there is no interval to wait for. From here the five
    // minutes run; the failures of minutes 1, 2 and 5 are logged and collected.
    answer(queue, QStringLiteral("1:5 ERR_MOTOR_BLOCKED"), 0); // reported at once
    ASSERT_EQ(mails().size(), 1);
    answer(queue, QStringLiteral("2:7 ERR_OVERTEMPERATURE"), 1);
    answer(queue, QStringLiteral("1:5 ERR_TIMEOUT"), 2);
    answer(queue, QStringLiteral("2:7 ERR_FAN_BAD"), 5); // exactly 5 minutes: not yet
    EXPECT_EQ(mails().size(), 1);
    // More than five minutes have now passed since 10:00. An unchanged value is enough to send the
    // batch, because the reaction looks at the time with every answer; there is no timer that
    // would do it without one. The log keeps its four rows.
    answer(queue, QStringLiteral("2:7 ERR_FAN_BAD"), 6); // the repeat closes the batch, unlogged
    const QList<QJsonObject> all = mails();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerlog")), QStringList{QStringLiteral("4")});

    const QStringList first = body(all[0]);
    EXPECT_EQ(subject(all[0]), QStringLiteral("Failure report"));
    EXPECT_EQ(first.value(0), QStringLiteral("Failure report"));
    EXPECT_TRUE(first.contains(QStringLiteral("31.05.2026 ; 10:00:00 ; Motor blockiert                ; Halle 1         ; "
                                              "5               ; COM-A           ; ")))
        << first.join(QLatin1Char('\n')).toStdString();
    // The batch lists every failure since the last report, newest first;
    // a word without display text is left out.
    const QStringList second = body(all[1]);
    // Cuts time, failure, location and address out of a row and reduces the column padding to
    // single blanks, so the comparison does not depend on column widths.
    QStringList listed;
    for (const QString &line : second)
        if (line.startsWith(QStringLiteral("31.05.2026")))
            listed << line.section(QStringLiteral(" ; "), 1, 4).simplified();
    // The row of 10:02 is missing because ERR_TIMEOUT has no display text in this fixture, and the
    // one of 10:00 because the first mail already had it.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("10:05:00 ; Lüfter defekt ; Dach ; 7"),
                                   QStringLiteral("10:01:00 ; Übertemperatur ; Dach ; 7")}))
        << second.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("End of list")));

    // A save that fails leaves the batch where it was: the report lists the
    // last logged entry again at most, not the whole log.
    run(QStringLiteral("create exception no_rows 'no rows'"));
    run(QStringLiteral("create trigger refuse_log for ruvo_fehlerlog before insert as begin exception no_rows; end"));
    // Six minutes after the last report, so a report is due even though this failure could not be
    // written. The one row it lists is the entry of 10:05 from the mail before.
    answer(queue, QStringLiteral("1:5 ERR_OVERTEMPERATURE"), 12);
    run(QStringLiteral("drop trigger refuse_log"));
    const QList<QJsonObject> third = mails();
    ASSERT_EQ(third.size(), 3);
    const QStringList relisted = body(third[2]).filter(QStringLiteral("31.05.2026"));
    ASSERT_EQ(relisted.size(), 1) << body(third[2]).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(relisted[0].contains(QStringLiteral("Lüfter defekt")));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerlog")), QStringList{QStringLiteral("4")});
    answer(queue, QStringLiteral("2:7 ERR_MOTOR_BLOCKED"), 20);
    ASSERT_EQ(mails().size(), 4);
    EXPECT_EQ(body(mails()[3]).filter(QStringLiteral("31.05.2026")).size(), 1);

    // A warning logs but opens no batch.
    answer(queue, QStringLiteral("1:5 WAR_SPEED_LIMIT"), 30);
    // Twenty minutes after the first warning. If that had opened a batch, this answer would send
    // it. The repeat is not logged either, so both warnings together add one row to the five that
    // were there.
    answer(queue, QStringLiteral("1:5 WAR_SPEED_LIMIT"), 50);
    EXPECT_EQ(mails().size(), 4);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerlog")), QStringList{QStringLiteral("6")});

    // The list on request: the server's name; without receivers nothing.
    EXPECT_EQ(VAL(QString, m->SendFailureListAsMail(QString(), 0, QString(), 0, QString(), 0, QStringLiteral("7"), 1,
                                                     QString(), 0, 0, v)),
              QStringLiteral("localhost"));
    const QList<QJsonObject> withList = mails();
    ASSERT_EQ(withList.size(), 5);
    EXPECT_EQ(subject(withList[4]), QStringLiteral("Contents of the failure list"));
    // The filter on fan 7 finds its three failures of 10:01, 10:05 and 10:20, whether or not they
    // have been reported before. Such a list does not look at the batches.
    EXPECT_EQ(body(withList[4]).filter(QStringLiteral(" ; Dach ")).size(), 3);
    EXPECT_EQ(VAL(int32_t, m->DeleteMailReceiver(receiver, v)), 0);
    EXPECT_EQ(VAL(QString, m->SendFailureListAsMail(QString(), 0, QString(), 0, QString(), 0, QString(), 0, QString(), 0,
                                                     0, v)),
              QString());
}

// A failure logged within the interval waits for the next answer to be
// reported; when the reaction ends first (logout, release of the object)
// its report goes then, to the SMTP server.
TEST_F(FailureReports, AFailureLoggedJustBeforeTheEndIsMailed)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Each case is one way for the reaction to end. The middle one has nothing left to report and
    // shows that an end alone sends no mail.
    const struct
    {
        const char *end;
        bool pending; // a failure logged since the last report
    } cases[] = {{"logout", true}, {"logout", false}, {"release", true}};
    int hour = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.end) + (c.pending ? " pending" : " nothing pending"));
        // A round that released the object leaves m empty, so a case placed after it needs a new
        // one with the same clock and sink.
        if (!m) {
            m = std::make_unique<TruvoMarlun>();
            m->Now = [this] { return clock; };
            ASSERT_EQ(m->Advise(&sink), S_OK);
        }
        login(kAdmin, kAdminPassword);
        // The connection reads the error words anew: their texts again.
        ASSERT_EQ(m->DefineFailureText(21, QStringLiteral("Motor blockiert")), S_OK);
        ASSERT_EQ(m->DefineFailureText(22, QStringLiteral("Übertemperatur")), S_OK);
        run(QStringLiteral("delete from ruvo_fehlerlog"));
        EXPECT_EQ(change(1, 12, 0, QString(), 1, 0), 0);
        smtp.Mails(); // what came before
        // The server keeps the mails of earlier rounds, so this round counts from here. The login
        // and the change of settings above have had their effect by then.
        const int before = mails().size();
        TAntwortQueue queue(&sink, m->OnFailureAnswer);
        // Each round starts an hour later: its first failure is reported at once.
        ++hour;
        auto at = [&](const QString &fanAndValue, int minute) {
            clock = QDateTime(QDate(2026, 6, 1), QTime(hour, 0)).addSecs(minute * 60);
            queue.Add(QStringLiteral("RETURN(GET(%1, STATUS), %2);").arg(fanAndValue.section(QLatin1Char(' '), 0, 0),
                                                                          fanAndValue.section(QLatin1Char(' '), 1)));
        };
        at(QStringLiteral("1:5 ERR_MOTOR_BLOCKED"), 0);
        ASSERT_EQ(mails().size(), before + 1);
        // Two minutes after the first report the interval is still running, so this failure is
        // logged but not mailed, as the unchanged count below shows.
        if (c.pending)
            at(QStringLiteral("2:7 ERR_OVERTEMPERATURE"), 2);
        EXPECT_EQ(mails().size(), before + 1);
        // Starts with a value that is no success, so the 0 checked after the logout must have been
        // written by it.
        int32_t r = -1;
        if (QLatin1String(c.end) == QLatin1String("logout")) {
            ASSERT_EQ(m->LogoutUser(r), S_OK);
            EXPECT_EQ(r, 0);
        } else {
            m.reset();
        }
        const QList<QJsonObject> all = mails();
        ASSERT_EQ(all.size(), before + (c.pending ? 2 : 1));
        if (c.pending) {
            // Only the failure that was waiting may be listed. The one reported at the start of
            // the round must not come again.
            const QStringList listed = body(all.last()).filter(QStringLiteral("01.06.2026"));
            ASSERT_EQ(listed.size(), 1) << body(all.last()).join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(listed[0].contains(QStringLiteral("Übertemperatur")));
            EXPECT_EQ(subject(all.last()), QStringLiteral("Failure report"));
        }
    }
}

// The same in the order a program ends: after the logout the object is
// released and the process ends with the report still queued; the mail
// thread's last round brings it to the server.
TEST_F(FailureReports, AFailureLoggedJustBeforeQuitReachesTheServer)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VENTIQ_QUIT_CHILD_SMTP"), QString::number(smtp.Port()));
    env.insert(QStringLiteral("VENTIQ_QUIT_CHILD_CA"), smtp.CertFile());
    QTemporaryDir logDir;
    // The folder belongs to the parent and stays until this test is over. The child's own
    // temporary folder goes when its main returns, while its last mail may still need the
    // settings.
    env.insert(QStringLiteral("VENTIQ_QUIT_CHILD_CONFIG"), logDir.filePath(QStringLiteral("sysconfig")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString logFile = logDir.filePath(QStringLiteral("child.log"));
    // The link gives the path of this very program. The log switches are passed along so that the
    // child's main finds logging enabled and goes straight on instead of starting itself once
    // more.
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("/L"), QStringLiteral("/LF") + logFile});
    ASSERT_TRUE(child.waitForFinished(180000));
    auto childLog = [&] {
        QFile f(logFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    };
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    // quitChild returns a different number, from 3 to 7, for each step that can fail, so the code
    // together with the child's log shows how far it came.
    ASSERT_EQ(child.exitCode(), 0) << childLog();
    // The mail thread belonged to the child, so waiting for this process to be idle would say
    // nothing. The server is asked for the two mails instead.
    const QList<QJsonObject> all = smtp.Mails(2, 5000);
    ASSERT_EQ(all.size(), 2) << childLog();
    const QStringList listed = body(all[1]).filter(QStringLiteral("01.07.2026"));
    ASSERT_EQ(listed.size(), 1) << body(all[1]).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(listed[0].contains(QStringLiteral("Übertemperatur")));
}

TEST_F(FailureReports, ADueReportThatMeetsARunningMailIsQueued)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(change(1, 12, 0, QString(), 1, 0), 0);
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    answer(queue, QStringLiteral("1:5 ERR_MOTOR_BLOCKED"), 0);
    // The test depends on the first mail still being under way when the next report falls due.
    // That is why nothing waits for mails between the two answers, and why it is checked here.
    EXPECT_TRUE(MailInProgress());
    answer(queue, QStringLiteral("2:7 ERR_OVERTEMPERATURE"), 6);
    const QList<QJsonObject> all = mails();
    ASSERT_EQ(all.size(), 2);
    // A batch that meets a running mail is queued without an error to the client. This differs
    // from mails for single failures, where the second one counts as a mail error.
    EXPECT_EQ(sink.MailErrors, 0);
    EXPECT_EQ(body(all[1]).filter(QStringLiteral("31.05.2026")).size(), 1);
    EXPECT_EQ(body(all[1]).filter(QStringLiteral("Übertemperatur")).size(), 1);
}

// A time-out is one change of the fan's state, whichever of its lines timed
// out (a SET's answer carries the value it wrote, not the fan's state): it
// is logged once and reported once; the next batch lists only what came
// after it.
TEST_F(FailureReports, ATimeOutIsLoggedAndReportedOnceWhicheverLineTimedOut)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    // The fixture gives this word no text, and rows without one are left out of mails. Without
    // this definition a second listing of the time-out could not be seen.
    ASSERT_EQ(m->DefineFailureText(9, QStringLiteral("Keine Kommunikation")), S_OK);
    EXPECT_EQ(change(1, 12, 0, QString(), 1, 0), 0);
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    // Looks the number up by its word, so the count covers time-outs and leaves out the other rows
    // of the test, such as the one for FAN_OK.
    const QString code = QStringLiteral("(select id from ruvo_fclfehler where fclname = 'ERR_TIMEOUT')");
    auto timeouts = [&] {
        return rows(QStringLiteral("select count(*) from ruvo_fehlerlog where fehlercode = ") + code).value(0);
    };
    // Takes the whole line, because answer() can only build status queries and this test needs SET
    // lines and another attribute too.
    auto at = [&](int minute, const char *line) {
        clock = QDateTime(QDate(2026, 5, 31), QTime(10, 0)).addSecs(minute * 60);
        queue.Add(QString::fromLatin1(line));
    };
    // The status query and the IO engine's set value time out by turns.
    at(0, "RETURN(GET(1:5, STATUS), ERR_TIMEOUT);");
    at(0, "RETURN(SET(1:5, SET_VALUE_IO, 100), ERR_TIMEOUT);");
    at(0, "RETURN(GET(1:5, ACTUAL_SPEED), ERR_TIMEOUT);");
    ASSERT_EQ(mails().size(), 1);
    // Runs past the five minutes on purpose. Nothing new has been logged since the report at
    // minute 0, so no second mail may go out even though the interval is over.
    for (int minute = 1; minute <= 6; ++minute) {
        at(minute, "RETURN(SET(1:5, SET_VALUE_IO, 100), ERR_TIMEOUT);");
        at(minute, "RETURN(GET(1:5, STATUS), ERR_TIMEOUT);");
    }
    EXPECT_EQ(timeouts(), QStringLiteral("1"));
    // The next real failure is reported at once and alone: one row in the second mail, without the
    // time-out that was reported at the start.
    at(7, "RETURN(GET(2:7, STATUS), ERR_OVERTEMPERATURE);");
    const QList<QJsonObject> all = mails();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(body(all[0]).filter(QStringLiteral("Keine Kommunikation")).size(), 1) << body(all[0]).join(QLatin1Char('\n')).toStdString();
    const QStringList second = body(all[1]).filter(QStringLiteral("31.05.2026"));
    ASSERT_EQ(second.size(), 1) << body(all[1]).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(second[0].contains(QStringLiteral("Übertemperatur")));

    // Back, then a time-out of a SET first: a new time-out, logged once.
    at(8, "RETURN(GET(1:5, STATUS), FAN_OK);");
    at(8, "RETURN(SET(1:5, SET_VALUE_IO, 80), ERR_TIMEOUT);");
    at(8, "RETURN(GET(1:5, STATUS), ERR_TIMEOUT);");
    // FAN_OK ended the first time-out. The SET at minute 8 opens a new one, and the status query
    // of the same minute belongs to it, so the count is 2 and not 3.
    EXPECT_EQ(timeouts(), QStringLiteral("2"));
}

// A line that the communication process reports lost (twice) is one row of
// its interface, mailed at once as a failure is; its fans' time-outs while
// it lasts are no rows. Once the interface is reported again, a time-out of
// its fan is one.
TEST_F(FailureReports, ALostLineIsOneRowOfItsInterfaceAndItsFansTimeOutsAreNoRows)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(change(1, 12, 0, QString(), 1, 0), 0);
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    auto at = [&](int minute, const char *line) {
        clock = QDateTime(QDate(2026, 5, 31), QTime(10, 0)).addSecs(minute * 60);
        queue.Add(QString::fromLatin1(line));
    };
    const QString log = QStringLiteral("select fehlercode, luefteradresse, schnittstelle from ruvo_fehlerlog order by fehlernummer");
    // The fan is known to be well before the line goes. This answer leaves no row, as the expected
    // log below holds nothing but the lost line.
    at(0, "RETURN(GET(1:5, STATUS), FAN_OK);");
    for (int i = 0; i < 2; ++i)
        m->EventSink().OnServerStartupFailed(1, 304, QStringLiteral("1/0"));
    // Another start-up failure names no line.
    m->EventSink().OnServerStartupFailed(1, 304, QStringLiteral("Fehler beim Lesen"));
    at(1, "RETURN(GET(1:5, STATUS), ERR_TIMEOUT);");
    at(6, "RETURN(GET(1:5, STATUS), ERR_TIMEOUT);");
    // Two reports of the same lost line, a start-up failure without a line and two time-outs of
    // its fan come down to this one row. Its fan address is empty, and the interface says where
    // the trouble is.
    EXPECT_EQ(rows(log), QStringList{QStringLiteral("-4||COM-A")});
    const QList<QJsonObject> all = mails();
    ASSERT_EQ(all.size(), 1);
    const QStringList lines = body(all[0]).filter(QStringLiteral("Line down: interface or converter not reachable"));
    ASSERT_EQ(lines.size(), 1) << body(all[0]).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Interface"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("COM-A"))) << lines[0].toStdString();
    // The failure list reads it with its own word.
    FailureEntry e;
    // The code of a lost line can be found by its own word in the failure filter, like any fan
    // error. The next step of the walk ends with -2, so there is no second row.
    ASSERT_EQ(m->GetFailureFirst(0, 0, QString(), 0, QString(), 0, QString(), 0, QString(), 0, QStringLiteral("ERR_LINE_DOWN"), 1, 0, e), S_OK);
    EXPECT_EQ(e.returncode, 0);
    EXPECT_EQ(e.failure, QStringLiteral("ERR_LINE_DOWN"));
    EXPECT_EQ(e.interfaceaddress, QStringLiteral("COM-A"));
    ASSERT_EQ(m->GetFailureNext(e), S_OK);
    EXPECT_EQ(e.returncode, -2);

    // Ends the lost state of interface 1. From now on time-outs of its fans count again, which the
    // row with code 9 shows.
    m->EventSink().OnInterfaceInitDone(1, 1, 0);
    at(7, "RETURN(GET(1:5, STATUS), FAN_OK);");
    at(8, "RETURN(GET(1:5, STATUS), ERR_TIMEOUT);");
    EXPECT_EQ(rows(log), (QStringList{QStringLiteral("-4||COM-A"), QStringLiteral("9|5|COM-A")}));
    // That one is reported as the next failure.
    EXPECT_EQ(mails().size(), 2);
}

// The rows that name no fan (a lost line, a lost control computer) say
// what failed and where, in the report language like every other text of
// the mail: in English by default, in German once the German texts are
// defined (nothing English is left).
TEST_F(FailureReports, RowsOfALostLineAndALostComputerAreMailedInTheReportLanguage)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(change(1, 12, 0, QString(), 1, 0), 0);
    struct Case
    {
        bool german;
        QString lineDown, interfaceWord, computerLost, computerWord;
    };
    // A default-constructed set holds the English texts, so the expected words are taken from
    // there and not repeated here.
    const TReportLanguageTexts english;
    const Case cases[] = {
        {false, english.linedown, english.interfaceword, english.computerlost, english.computer},
        {true, kGermanLineDown, QStringLiteral("Schnittstelle"), kGermanComputerLost, QStringLiteral("Rechner")},
    };
    // The number of mails seen so far. The server returns all of them, so each round reads the two
    // that begin at this position.
    qsizetype seen = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.german ? "German" : "English");
        if (c.german) {
            ASSERT_NO_FATAL_FAILURE(defineGermanTexts());
        }
        // The lost line of the round before is back.
        m->EventSink().OnInterfaceInitDone(1, 1, 0);
        loseComputerAndLine();
        const QList<QJsonObject> all = mails();
        // One mail for the computer and one for the line. The line had to be reported as back to
        // count as lost again; the computer is reported in both rounds without any such step.
        ASSERT_EQ(all.size(), seen + 2);
        const QStringList lines = body(all[seen]) + body(all[seen + 1]);
        seen = all.size();
        const QString text = lines.join(QLatin1Char('\n'));
        const QStringList line = lines.filter(c.lineDown);
        ASSERT_EQ(line.size(), 1) << text.toStdString();
        // The text in front is the column separator and the blank behind comes from the padding,
        // so the word has to stand at the start of a column and not just somewhere in the row.
        EXPECT_TRUE(line[0].contains(QStringLiteral(" ; ") + c.interfaceWord + QLatin1Char(' '))) << line[0].toStdString();
        EXPECT_TRUE(line[0].contains(QStringLiteral("COM-A"))) << line[0].toStdString();
        const QStringList computer = lines.filter(c.computerLost);
        ASSERT_EQ(computer.size(), 1) << text.toStdString();
        EXPECT_TRUE(computer[0].contains(QStringLiteral(" ; ") + c.computerWord + QLatin1Char(' '))) << computer[0].toStdString();
        EXPECT_TRUE(computer[0].contains(QStringLiteral("127.0.0.1"))) << computer[0].toStdString();
        if (c.german) {
            EXPECT_EQ(subject(all.last()), QStringLiteral("Fehlerbericht"));
            EXPECT_EQ(englishWords(text), QStringList()) << text.toStdString();
        }
    }
    // Empty texts give the English ones again.
    ASSERT_EQ(m->DefineReportConnectionTexts(QString(), QString(), QString(), QString()), S_OK);
    // Four empty texts bring back the English words of this group alone. The title set by another
    // call remains German.
    EXPECT_EQ(ReportLanguageTexts().linedown, english.linedown);
    EXPECT_EQ(ReportLanguageTexts().computer, english.computer);
    EXPECT_EQ(ReportLanguageTexts().failurereport, QStringLiteral("Fehlerbericht")); // the others are kept
}

// The mailed rows name the zone of the fan and arrive whole, one row a
// line, as a mail reader shows them (no soft line breaks).
TEST_F(FailureReports, AMailNamesTheZoneAndKeepsItsRowsWhole)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    run(QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) "
                       "values (1, 2, 1, 'Halle B', '', 0, 0, 0, 0)"));
    // Fan 10 now belongs to zone 1 from SetUp and to the new zone 2. The expected location puts
    // the zone's name before the fan's own: "Halle B, Halle 1".
    run(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 2, 10)"));
    EXPECT_EQ(change(1, 12, 0, QString(), 1, 0), 0);
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    answer(queue, QStringLiteral("1:5 ERR_MOTOR_BLOCKED"), 0);
    QList<QJsonObject> all = mails();
    ASSERT_EQ(all.size(), 1);
    // The raw mail is needed here, as a decoded body would have its soft line breaks already
    // joined. In quoted-printable text such a break is an equals sign at the end of a line, which
    // the check below looks for.
    const QString data = all[0].value(QStringLiteral("data")).toString();
    EXPECT_TRUE(all[0].value(QStringLiteral("headers")).toObject().value(QStringLiteral("Content-Transfer-Encoding")).toString() == QLatin1String("8bit"))
        << data.left(600).toStdString();
    const QStringList lines = data.split(QStringLiteral("\r\n"));
    const QStringList row = lines.filter(QStringLiteral("31.05.2026 ; 10:00:00 ; Motor blockiert"));
    ASSERT_EQ(row.size(), 1) << data.toStdString();
    EXPECT_TRUE(row[0].contains(QStringLiteral(" ; Halle B, Halle 1 ; 5 ")) && row[0].contains(QStringLiteral(" ; COM-A ")))
        << row[0].toStdString();
    EXPECT_FALSE(data.contains(QStringLiteral("=\r\n")));

    // One mail per failure (logging off): the fan line names the zone too.
    EXPECT_EQ(change(0, 12, 0, QString(), 1, 0), 0);
    // Only a minute after the first mail, but without logging there are no batches and no
    // interval, so this failure is mailed on its own at once.
    answer(queue, QStringLiteral("1:5 ERR_OVERTEMPERATURE"), 1);
    all = mails();
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(body(all[1]).contains(QStringLiteral("Fan: Halle B, Halle 1 - 5"))) << body(all[1]).join(QLatin1Char('\n')).toStdString();
}

TEST_F(FailureReports, WithoutLoggingEachErrorWordIsMailed)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(change(0, 12, 0, QString(), 1, 0), 0);
    ASSERT_EQ(m->DefineReportLanguageTexts(QStringLiteral("Test"), QStringLiteral("Testtext"), QStringLiteral("Datum"),
                                           QStringLiteral("Absender"), QStringLiteral("Telefon"), QStringLiteral("Firma"),
                                           QStringLiteral("Konfiguration"), QStringLiteral("Fehlerliste:"),
                                           QStringLiteral("Fehlerliste"), QStringLiteral("Störungsmeldung"),
                                           QStringLiteral("Weitere Fehler siehe Fehlerliste"), QStringLiteral("Lüfter"),
                                           QStringLiteral("Fehler"), QStringLiteral("Zeit")),
              S_OK);
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    // The value of an answer and the failure lines its mails must hold. ERR_FAN_BAD is mailed only
    // when it is the sole error word; beside another one it gives way, whichever comes first.
    // Warnings and FAN_OK send nothing.
    const std::pair<const char *, QStringList> cases[] = {
        {"ERR_MOTOR_BLOCKED, ERR_FAN_BAD", {QStringLiteral("Fehler: Motor blockiert")}},
        {"ERR_FAN_BAD, ERR_OVERTEMPERATURE", {QStringLiteral("Fehler: Übertemperatur")}},
        {"ERR_FAN_BAD", {QStringLiteral("Fehler: Lüfter defekt")}},
        {"WAR_SPEED_LIMIT", {}},
        {"FAN_OK", {}},
    };
    int before = 0;
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value);
        answer(queue, QStringLiteral("1:5 ") + QString::fromLatin1(value), 0);
        // Waiting here in every round lets each mail finish before the next answer comes. That is
        // why no mail error is expected after the loop, while the answer with two words below gets
        // one.
        const QList<QJsonObject> all = mails();
        QStringList failures;
        for (qsizetype i = before; i < all.size(); ++i) {
            EXPECT_EQ(subject(all[i]), QStringLiteral("Störungsmeldung"));
            EXPECT_TRUE(body(all[i]).contains(QStringLiteral("Lüfter: Halle 1 - 5")));
            failures << body(all[i]).filter(QStringLiteral("Fehler: "));
        }
        EXPECT_EQ(failures, expected);
        before = int(all.size());
    }
    EXPECT_EQ(sink.MailErrors, 0);
    // With saving off the failures are mailed without being logged, so the table stays empty.
    EXPECT_EQ(rows(QStringLiteral("select count(*) from ruvo_fehlerlog")), QStringList{QStringLiteral("0")});

    // Two words in one answer: the second meets the first mail under way,
    // is reported with 207 and still arrives.
    answer(queue, QStringLiteral("1:5 ERR_MOTOR_BLOCKED, ERR_OVERTEMPERATURE"), 1);
    EXPECT_EQ(sink.MailErrors, 1);
    EXPECT_EQ(mails().size(), before + 2);
}

TEST_F(FailureReports, AFailureMailTheServerRefusesIsOfferedAgainAndArrivesInOrder)
{
    mailSetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Short pauses; mails still waiting when the test ends go with the thread.
    struct Restore
    {
        // Copies the limits before the test shortens them. The destructor also runs when an ASSERT
        // leaves the test early, so later tests get the normal pauses back in that case too.
        TMailLimits saved = MailLimits();
        ~Restore()
        {
            // The mail thread is ended first, so it is no longer running when the limits are
            // written back.
            ShutdownMailSending();
            MailLimits() = saved;
        }
    } restore;
    MailLimits().RetryFirstMs = 20;
    MailLimits().RetryMaxMs = 100;
    ASSERT_TRUE(smtp.Command(QStringLiteral("refuse anlage@example.com")));
    EXPECT_EQ(change(0, 12, 0, QString(), 1, 0), 0);
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    answer(queue, QStringLiteral("1:5 ERR_MOTOR_BLOCKED"), 0);
    // The second refusal proves that the mail was offered again after the first. The client has
    // heard of no error so far, because the mail is still waiting and not lost.
    ASSERT_TRUE(smtp.WaitFor(QStringLiteral("refused_sender"), 60000, 2));
    EXPECT_TRUE(MailInProgress());
    EXPECT_EQ(sink.MailErrors, 0);
    // The next failure mail meets the waiting one: 207, and it waits behind.
    answer(queue, QStringLiteral("2:7 ERR_OVERTEMPERATURE"), 1);
    EXPECT_EQ(sink.MailErrors, 1);
    ASSERT_TRUE(smtp.Command(QStringLiteral("accept")));
    // The waiting mails go out once the server accepts again, in the order of their failures, and
    // the earlier refusals add nothing to the error count.
    const QList<QJsonObject> all = mails();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(body(all[0]).filter(QStringLiteral("Motor blockiert")).size(), 1);
    EXPECT_EQ(body(all[1]).filter(QStringLiteral("Übertemperatur")).size(), 1);
    EXPECT_EQ(sink.MailErrors, 1);
}

TEST_F(FailureReports, ReportsArePrintedOnTheNamedPrinter)
{
    if (!cupsMissing.isEmpty())
        GTEST_SKIP() << cupsMissing.toStdString();
    PrintListener listener;
    ASSERT_NO_FATAL_FAILURE(printOn(listener));
    TAntwortQueue queue(&sink, m->OnFailureAnswer);
    auto text = printedText;

    answer(queue, QStringLiteral("1:5 ERR_MOTOR_BLOCKED"), 0);
    // Asks for the number of documents expected so far in total, since the listener keeps them
    // all. The newest is the last in the list.
    QList<QByteArray> docs = listener.Documents(1);
    ASSERT_EQ(docs.size(), 1);
    // A batch report names the place as location, "@", interface and fan address. The report for a
    // single failure further down leaves the interface out.
    EXPECT_TRUE(text(docs[0]).contains(QStringLiteral("Halle 1@COM-A - 5"))) << text(docs[0]).toStdString();
    EXPECT_TRUE(text(docs[0]).contains(QStringLiteral("Motor blockiert")));

    answer(queue, QStringLiteral("2:7 ERR_TIMEOUT"), 1);
    answer(queue, QStringLiteral("2:7 ERR_OVERTEMPERATURE"), 2);
    answer(queue, QStringLiteral("1:5 ERR_OVERTEMPERATURE"), 7);
    // The failures of minutes 1 and 2 wait, and the one of minute 7 closes the batch, so the
    // second document covers all three. "Übertemperatur" appears twice, once per fan; the time-out
    // has no text to look for.
    docs = listener.Documents(2);
    ASSERT_EQ(docs.size(), 2);
    const QString batch = text(docs[1]);
    EXPECT_TRUE(batch.contains(QStringLiteral("Dach@COM B - 7"))) << batch.toStdString();
    EXPECT_TRUE(batch.contains(QStringLiteral("Halle 1@COM-A - 5")));
    EXPECT_EQ(batch.count(QStringLiteral("Übertemperatur")), 2);
    EXPECT_FALSE(batch.contains(QStringLiteral("Motor blockiert"))); // reported before

    // A single print names the location alone, in the texts defined last.
    EXPECT_EQ(change(0, 12, 1, QStringLiteral("Stoerung"), 0, 0), 0);
    ASSERT_EQ(m->DefineReportLanguageTexts(QStringLiteral("Test"), QStringLiteral("Testtext"), QStringLiteral("Datum"),
                                           QStringLiteral("Absender"), QStringLiteral("Telefon"), QStringLiteral("Firma"),
                                           QStringLiteral("Konfiguration"), QStringLiteral("Fehlerliste:"),
                                           QStringLiteral("Fehlerliste"), QStringLiteral("Störungsmeldung"),
                                           QStringLiteral("Weitere Fehler"), QStringLiteral("Lüfter"),
                                           QStringLiteral("Fehlerart"), QStringLiteral("Uhrzeit")),
              S_OK);
    // Given a new text after the earlier reports, so the single print has to read it when it is
    // made and cannot rely on what was defined at the start.
    ASSERT_EQ(m->DefineFailureText(21, QStringLiteral("Blockade")), S_OK);
    answer(queue, QStringLiteral("2:7 ERR_MOTOR_BLOCKED"), 8);
    docs = listener.Documents(3);
    ASSERT_EQ(docs.size(), 3);
    const QString single = text(docs[2]);
    EXPECT_TRUE(single.contains(QStringLiteral("Dach - 7"))) << single.toStdString();
    EXPECT_FALSE(single.contains(QStringLiteral("@")));
    for (const char *word : {"Störungsmeldung", "Datum", "Uhrzeit", "Fehlerart", "Lüfter", "Blockade", "31.05.2026", "10:08:00"})
        EXPECT_TRUE(single.contains(QString::fromUtf8(word))) << word;

    // A printer that is not there and no default: nothing, and a log line.
    EXPECT_EQ(change(0, 12, 1, QStringLiteral("Fehlt"), 0, 0), 0);
    LogTail log;
    answer(queue, QStringLiteral("2:7 ERR_OVERTEMPERATURE"), 9);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("kein Drucker gefunden (Fehlt)")));
    // Asks for a fourth document with a shorter limit and expects to find the same three, so
    // nothing was printed on some other printer instead.
    EXPECT_EQ(listener.Documents(4, 3000).size(), 3);
    // Six answers were added, one of them with a printer that does not exist, and the client has
    // heard of each.
    EXPECT_EQ(sink.Heard.count(QStringLiteral("201")), 6);
    printerGone();
}

// A lost line and a lost control computer are printed as they are mailed:
// the row of the interface or the computer, saying what happened (the error
// table has no word for either), in the report language: English by
// default, German with the German texts, and then nothing English.
TEST_F(FailureReports, ALostLineAndALostComputerArePrintedInTheReportLanguage)
{
    if (!cupsMissing.isEmpty())
        GTEST_SKIP() << cupsMissing.toStdString();
    PrintListener listener;
    ASSERT_NO_FATAL_FAILURE(printOn(listener));
    loseComputerAndLine();
    QList<QByteArray> docs = listener.Documents(2);
    ASSERT_EQ(docs.size(), 2);
    // The two documents are read as one text, so the checks do not depend on which of the two
    // reports was printed first.
    QString printed = printedText(docs[0]) + printedText(docs[1]);
    EXPECT_TRUE(printed.contains(QStringLiteral("Line down: interface or converter not reachable"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Interface@COM-A"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(TReportLanguageTexts().computerlost)) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Computer@127.0.0.1"))) << printed.toStdString();

    ASSERT_NO_FATAL_FAILURE(defineGermanTexts());
    m->EventSink().OnInterfaceInitDone(1, 1, 0);
    loseComputerAndLine();
    // Four in all: the two English ones from before and two new ones, of which only the latter are
    // searched for German and English words.
    docs = listener.Documents(4);
    ASSERT_EQ(docs.size(), 4);
    printed = printedText(docs[2]) + printedText(docs[3]);
    for (const QString &text : {kGermanLineDown, QStringLiteral("Schnittstelle@COM-A"), kGermanComputerLost,
                                QStringLiteral("Rechner@127.0.0.1"), QStringLiteral("Fehlerbericht")})
        EXPECT_TRUE(printed.contains(text)) << text.toStdString() << " in " << printed.toStdString();
    EXPECT_EQ(englishWords(printed), QStringList()) << printed.toStdString();
    printerGone();
}

} // namespace

// The end of a program run in a process of its own (see
// FailureReports.AFailureLoggedJustBeforeQuitReachesTheServer): a failure is
// reported, a second one logged within the interval, then the program logs
// out, releases the object and ends while the report is still queued.
int quitChild()
{
    const QString port = qEnvironmentVariable("VENTIQ_QUIT_CHILD_SMTP");
    // System settings that outlive main's temporary folder, as a site's do.
    setenv("XDG_CONFIG_DIRS", qgetenv("VENTIQ_QUIT_CHILD_CONFIG").constData(), 1);
    // The child has a database of its own and seeds it like the fixture does, since it runs
    // without googletest and without the Failures class.
    TestDatabase tdb;
    if (!tdb.IsValid())
        return 3;
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    {
        QSqlDatabase c = tdb.Open();
        for (const char *sql : {
                 "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) values (1, 1, 1, 'COM-A', 2, 4)",
                 "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) values (1, 2, 1, 'COM B', 2, 4)",
                 "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 10, '5', 2, 1, 'Halle 1')",
                 "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 11, '7', 2, 2, 'Dach')",
                 "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)",
                 "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 11)",
             })
            if (!RunSql(c, QString::fromLatin1(sql)))
                return 4;
    }
    if (!Settings::Write(Settings::Scope::System, QLatin1String(MailCaFileSetting), qEnvironmentVariable("VENTIQ_QUIT_CHILD_CA")))
        return 5;
    MarlunLibraryStart();
    auto m = std::make_unique<TruvoMarlun>();
    QDateTime clock(QDate(2026, 7, 1), QTime(9, 0));
    // Refers to the local clock, which is moved between the two answers below. The object must be
    // gone before this variable is.
    m->Now = [&clock] { return clock; };
    RecordingSink sink;
    int32_t v = 0;
    // The chain stops at the first step that fails, and ok then keeps the later ones from running
    // as well, so a failed setup ends in one return code without using a half-prepared object.
    bool ok = m->Advise(&sink) == S_OK && m->InitDatabaseConnection(1, v) == S_OK && v == 0 &&
              m->LoginUser(kAdmin, kAdminPassword, 1, v) == S_OK && v == 1 && m->GetFanFirst(v) == S_OK;
    FanEntry fan;
    while (ok && m->GetFanNext(fan) == S_OK && fan.LastFan == 0) {
    }
    ok = ok &&
         m->InsertMailServer(QStringLiteral("localhost"), port.toInt(), QStringLiteral("mailer"), QStringLiteral("Pass-1"), 0,
                             QString(), QString(), v) == S_OK &&
         m->InsertMailReceiver(1, QStringLiteral("wartung@example.com"), v) == S_OK &&
         m->ChangeMailSender(QStringLiteral("Lüftung GmbH"), QStringLiteral("anlage@example.com"), QString(), v) == S_OK &&
         m->DefineFailureText(21, QStringLiteral("Motor blockiert")) == S_OK &&
         m->DefineFailureText(22, QStringLiteral("Übertemperatur")) == S_OK &&
         m->ChangeFailureSettings(1, 12, 0, QString(), 1, 0, v) == S_OK && v == 0;
    if (!ok)
        return 6;
    {
        // The first failure is reported at once, the second comes two minutes later and so stays
        // within the interval. The queue ends with this block, before the logout that has to send
        // what is still pending.
        TAntwortQueue queue(&sink, m->OnFailureAnswer);
        queue.Add(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_MOTOR_BLOCKED);"));
        clock = clock.addSecs(120);
        queue.Add(QStringLiteral("RETURN(GET(2:7, STATUS), ERR_OVERTEMPERATURE);"));
    }
    // The program's end: logout, release, and the library goes with the process.
    if (m->LogoutUser(v) != S_OK || v != 0)
        return 7;
    // The sink and the clock were declared after m and would be destroyed before it at the end of
    // the function, so the object is released here by hand. Nothing waits for the mail, because
    // the test is about a report that is still queued when the process ends.
    m.reset();
    datenmodul()->Close();
    return 0;
}

int main(int argc, char **argv)
{
    // The first start has no log, so it runs the program again with the log switches added. In the
    // second start logging is on and this branch is passed over, which keeps the restart from
    // repeating.
    if (!Log()->Enabled()) {
        QCoreApplication app(argc, argv);
        QTemporaryDir dir;
        QStringList args;
        // The caller's arguments are handed on, so that a googletest filter reaches the run that
        // executes the tests.
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        args << QStringLiteral("/L") << QStringLiteral("/LF") + dir.filePath(QStringLiteral("failures.log"));
        // The result of the second run becomes that of the first. The temporary folder with the
        // log exists until that run is over, because execute waits for it.
        return QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), args);
    }
    // Settings, runtime files and the database credentials are directed into a new folder, so the
    // tests neither read nor change those of the user. This has to happen before the application
    // object and the first access to the settings. The folder is declared before them and so
    // outlives them.
    QTemporaryDir runtime;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(runtime.path() + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(runtime.path() + QStringLiteral("/sysconfig")).constData(), 1);
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(runtime.path() + QStringLiteral("/none.conf")).constData(), 1);
    // Lets QApplication start without a display. Qt reads the variable when the application object
    // is created, so it has to be set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    // Comes after the environment and the application object are in place but before googletest,
    // which the child does not need. quitChild then replaces the settings folder chosen above with
    // the one its parent provides.
    if (qEnvironmentVariableIsSet("VENTIQ_QUIT_CHILD_SMTP"))
        return quitChild();
    ::testing::InitGoogleTest(&argc, argv);
    // The scheduler must be in place before the print support first asks.
    CupsTestScheduler scheduler;
    // Three conditions are tried in turn: the scheduler is available, it starts, and the PDF tools
    // are there. Each is tried only while no reason has been found, so the message names the first
    // obstacle.
    cupsMissing = CupsTestScheduler::Unavailable();
    if (cupsMissing.isEmpty() && !scheduler.Start())
        cupsMissing = QStringLiteral("private CUPS scheduler: ") + scheduler.Error();
    if (cupsMissing.isEmpty())
        cupsMissing = PdfToolsMissing();
    // Set even if printing cannot be tested, so the print tests must look at cupsMissing before
    // they use it. The scheduler is a local of main and stays until all tests have run.
    cups = &scheduler;
    return RUN_ALL_TESTS();
}
