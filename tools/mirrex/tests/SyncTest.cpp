// The carry-over classes on real embedded databases: receivers are fresh
// copies of the template, sources copies changed by the test the way an
// older file differs.

#include "testsupport/database/TestDatabase.h"
#include "tools/mirrex/FBSync.h"
#include "tools/mirrex/tests/SyncTestSupport.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

using namespace synctest;

namespace {

// Order counts here as well as content: the failure test takes the first four entries as the
// tables copied before RUVO_SCANNING, and the foreign-source test drops RUVO_LUEFTER by hand and
// the rest from the second entry on.
const QStringList kUserTables = TFBUserTableList::TablesOf(TCopyMode::muser);

// Every column type an old file may hold, added to the same table on both sides.
const QStringList kTypeColumns = {
    QStringLiteral("ALTER TABLE RUVO_SENSOREN ADD c_small SMALLINT, ADD c_int INTEGER, ADD c_big BIGINT, "
                   "ADD c_num NUMERIC(9,2), ADD c_num18 NUMERIC(18,4), ADD c_float FLOAT, ADD c_double DOUBLE PRECISION, "
                   "ADD c_date DATE, ADD c_time TIME, ADD c_ts TIMESTAMP, ADD c_text VARCHAR(200), "
                   "ADD c_blob BLOB SUB_TYPE TEXT"),
};

// googletest builds a new fixture for each test, so each one starts with its own pair of databases
// and empty progress lists. The tests change the files through the helpers, call Run, and then
// read both files back.
class Sync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing database shows
        // up here with its own error text and not as a failed comparison later.
        ASSERT_TRUE(receiver.IsValid()) << receiver.Error().toStdString();
        ASSERT_TRUE(source.IsValid()) << source.Error().toStdString();
    }

    // Runs the carry-over on fresh connections; records the progress calls.
    bool Run(QString &error)
    {
        QSqlDatabase r = receiver.Open();
        QSqlDatabase s = source.Open();
        // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
        EXPECT_TRUE(r.isOpen() && s.isOpen());
        TFBTableSync sync(r, s);
        // The first callback reports progress over the tables, the second over the rows inside one
        // table. Both only append, so a second Run in the same test adds to the lists of the
        // first.
        const bool ok = sync.DoSync(
            error, TCopyMode::muser,
            [&](qint64 done, qint64 count, const QString &table) { overall.append({done, count, table}); },
            [&](qint64 done, qint64 count, const QString &table) { steps.append({done, count, table}); });
        // Closed before returning, since the helpers that check the result open connections of
        // their own.
        r.close();
        s.close();
        return ok;
    }

    // One progress call. The unit depends on the list that holds it: tables in overall, rows of
    // the named table in steps.
    struct Status
    {
        qint64 done;
        qint64 count;
        QString table;
    };

    TestDatabase receiver;
    TestDatabase source;
    QList<Status> overall;
    QList<Status> steps;
};

} // namespace

// Both sides are made different first, then filled so that each difference leaves a visible trace
// after the run: extra column, missing column, missing table, and rows the receiver had before.
TEST_F(Sync, CarriesEveryTypeAndOnlyTheColumnsBothSidesHave)
{
    Exec(receiver.Path(), kTypeColumns);
    Exec(source.Path(), kTypeColumns);
    // The old file: a column the receiver lacks, no column for the receiver's
    // default, no remote settings table.
    Exec(source.Path(), {QStringLiteral("ALTER TABLE RUVO_LUEFTER ADD altspalte INTEGER"),
                         QStringLiteral("ALTER TABLE RUVO_KONFIGURATION DROP assistentanfrage"),
                         QStringLiteral("DROP TABLE RUVO_REMOTESETTINGS")});
    // Two rows with opposite fates. The remote settings row must survive, as the source has no
    // such table; the fan (9, 9) must be gone, as its table is emptied and refilled with fans 1
    // and 2.
    Exec(receiver.Path(), {QStringLiteral("INSERT INTO RUVO_REMOTESETTINGS (konfigurationid, opcport) VALUES (1, 8080)"),
                           QStringLiteral("INSERT INTO RUVO_LUEFTER (konfigurationid, luefterid) VALUES (9, 9)")});

    // Quotes and the semicolon would break a statement with values pasted into its text; the dash
    // and the check mark do not exist in Latin-1, so a detour through that encoding would lose
    // them.
    const QString awkward = QStringLiteral("Zone 'Nord'; \"Halle\" Lüftung ÄÖÜß – ✓");
    // The first row holds large values, the second negative and empty ones, the third NULL in each
    // added column. The second and third differ on purpose: an empty text must arrive with length
    // 0 and not turn into NULL. c_num18 is bound as text, because a double cannot hold the 18
    // digits of 12345678901234.5678.
    Insert(source.Path(),
           QStringLiteral("INSERT INTO RUVO_SENSOREN (konfigurationid, sensorid, c_small, c_int, c_big, c_num, c_num18, "
                          "c_float, c_double, c_date, c_time, c_ts, c_text, c_blob) "
                          "VALUES (?, ?, ?, ?, ?, ?, CAST(? AS VARCHAR(40)), ?, ?, ?, ?, ?, ?, ?)"),
           {
               {1, 1, -32768, 2147483647, Q_INT64_C(9876543210123), 1234567.89, QStringLiteral("12345678901234.5678"),
                1.5, 0.1, QDate(1999, 12, 31), QTime(23, 59, 58, 120), QDateTime(QDate(2009, 9, 24), QTime(12, 12, 3, 450)),
                awkward, QString(awkward + QStringLiteral("\nzweite Zeile; ") + QString(3000, QLatin1Char('x')))},
               {1, 2, 0, -1, Q_INT64_C(-9223372036854775807), -0.01, QStringLiteral("-0.0001"), -3.25e10, 1e-300,
                QDate(1900, 1, 1), QTime(0, 0), QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8)), QString(0, QChar()),
                QString(0, QChar())},
               {1, 3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                QVariant(), QVariant(), QVariant(), QVariant()},
           });
    // The values 77 and 78 have no column to go to in the receiver; the copy must leave them out
    // and still bring the other six columns.
    Insert(source.Path(),
           QStringLiteral("INSERT INTO RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort, "
                          "altspalte) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {{1, 1, QStringLiteral("1/1"), 1, 1, awkward, 77}, {1, 2, QStringLiteral("12"), 2, 1, QVariant(), 78}});
    Insert(source.Path(), QStringLiteral("INSERT INTO RUVO_KONFIGURATION (konfigurationid, konfigurationbezeichnung) VALUES (?, ?)"),
           {{2, awkward}});

    // Taken after the last change to the source, so that any difference at the end comes from the
    // run itself.
    const QStringList sourceBefore = Dump(source.Path(), kUserTables);
    QString error;
    ASSERT_TRUE(Run(error)) << error.toStdString();

    // Every table the source has arrives equal in the columns both sides have.
    QStringList shared = kUserTables;
    // These three cannot be compared by Dump. Its heading line lists the columns, which differ for
    // two of them, and it skips a table that does not exist, which would leave the receiver's
    // remote settings without a counterpart.
    shared.removeAll(QStringLiteral("RUVO_REMOTESETTINGS"));
    shared.removeAll(QStringLiteral("RUVO_LUEFTER"));
    shared.removeAll(QStringLiteral("RUVO_KONFIGURATION"));
    EXPECT_EQ(Dump(receiver.Path(), shared), Dump(source.Path(), shared));
    EXPECT_EQ(Rows(receiver.Path(), QStringLiteral("select konfigurationid, luefterid, adresse, geraeteid, interfaceid, "
                                                   "standort from RUVO_LUEFTER order by 2")),
              Rows(source.Path(), QStringLiteral("select konfigurationid, luefterid, adresse, geraeteid, interfaceid, "
                                                 "standort from RUVO_LUEFTER order by 2")));
    // The receiver's column without a source column keeps its default.
    EXPECT_EQ(Rows(receiver.Path(), QStringLiteral("select konfigurationid, konfigurationbezeichnung, assistentanfrage "
                                                   "from RUVO_KONFIGURATION order by 1")),
              (QStringList{QStringLiteral("int:1 | QString:Konfiguration 1 | int:1"),
                           QStringLiteral("int:2 | QString:") + awkward + QStringLiteral(" | int:1")}));
    // A table the source lacks is left as it was.
    EXPECT_EQ(Rows(receiver.Path(), QStringLiteral("select konfigurationid, opcport from RUVO_REMOTESETTINGS")),
              QStringList{QStringLiteral("int:1 | int:8080")});
    // Exact values, checked as the engine's own texts.
    EXPECT_EQ(Rows(receiver.Path(), QStringLiteral("select cast(c_big as varchar(30)), cast(c_num as varchar(30)), "
                                                   "cast(c_num18 as varchar(30)), char_length(c_text), c_text is null "
                                                   "from RUVO_SENSOREN order by sensorid")),
              (QStringList{QStringLiteral("QString:9876543210123 | QString:1234567.89 | QString:12345678901234.5678 | "
                                          "int:%1 | bool:false")
                               .arg(awkward.size()),
                           QStringLiteral("QString:-9223372036854775807 | QString:-0.01 | QString:-0.0001 | int:0 | "
                                          "bool:false"),
                           QStringLiteral("NULL | NULL | NULL | NULL | bool:true")}));
    // The source was only read.
    EXPECT_EQ(Dump(source.Path(), kUserTables), sourceBefore);

    // One overall report per table, the last one complete.
    ASSERT_FALSE(overall.isEmpty());
    // The count is one less than the list because the source's RUVO_REMOTESETTINGS was dropped,
    // and a table the source lacks is not counted.
    EXPECT_EQ(overall.first().done, 0);
    EXPECT_EQ(overall.last().done, overall.last().count);
    EXPECT_EQ(overall.last().count, kUserTables.size() - 1);
}

// 2500 rows make two full thousands and a rest, so both the reports in between and the rows after
// the last report are covered.
TEST_F(Sync, LargeTableReportsEveryThousandRowsAndArrivesWhole)
{
    QList<QVariantList> rows;
    // The remainders vary the columns without random data. Row 2500, for example, gets 2020-01-01
    // plus 100 days, 04:40, code 301, address 1:4 and COM0. The acknowledgement stays NULL.
    for (int i = 1; i <= 2500; ++i)
        rows.append({i, 1, QDate(2020, 1, 1).addDays(i % 400), QTime(i % 24, i % 60), 300 + i % 7,
                     QStringLiteral("1:%1").arg(i % 32), QVariant(), QStringLiteral("COM%1").arg(i % 4)});
    Insert(source.Path(),
           QStringLiteral("INSERT INTO RUVO_FEHLERLOG (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                          "luefteradresse, quittierung, schnittstelle) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           rows);
    QString error;
    ASSERT_TRUE(Run(error)) << error.toStdString();
    QList<qint64> reported;
    // steps collects the reports of all tables, so the other tables are filtered out. The total
    // must be known from the first report on and stay at 2500.
    for (const Status &s : steps) {
        if (s.table == QLatin1String("RUVO_FEHLERLOG")) {
            EXPECT_EQ(s.count, 2500);
            reported << s.done;
        }
    }
    // A report comes before the first row and after each full thousand; the last 500 rows end
    // without one of their own.
    EXPECT_EQ(reported, (QList<qint64>{0, 1000, 2000}));
    EXPECT_EQ(Dump(receiver.Path(), {QStringLiteral("RUVO_FEHLERLOG")}), Dump(source.Path(), {QStringLiteral("RUVO_FEHLERLOG")}));
}

// Shows that each table is a unit of its own: finished tables stay, the failing one loses its new
// rows but remains emptied, and later ones are not touched. The zone row in the source would
// appear in the receiver if the copy went on after the error.
TEST_F(Sync, FailureInTheFifthTableKeepsTheFourBeforeAndEmptiesIt)
{
    // Rows in the first five tables of the list; the fifth breaks a rule of the receiver.
    Exec(source.Path(), {QStringLiteral("INSERT INTO RUVO_LUEFTER (konfigurationid, luefterid, adresse) VALUES (1, 1, '1/1')"),
                         QStringLiteral("INSERT INTO RUVO_INTERFACE (konfigurationid, interfaceid, interfacename) "
                                        "VALUES (1, 1, 'COM1')"),
                         QStringLiteral("INSERT INTO RUVO_LUEFTERDETAILS (konfigurationid, eintragtyp, id) VALUES (1, 0, 1)"),
                         QStringLiteral("INSERT INTO RUVO_SCANNING (konfigurationid, eintragtyp, id) VALUES (1, 0, 1)"),
                         QStringLiteral("INSERT INTO RUVO_SCANNING (konfigurationid, eintragtyp, id) VALUES (2, 0, 500)"),
                         QStringLiteral("INSERT INTO RUVO_LUEFTERZONEN (konfigurationid, zonenid, bezeichnung) "
                                        "VALUES (1, 7, 'nach dem Fehler')")});
    // The row (5, 5, 5) proves the emptying: it satisfies the new domain, so only the run can
    // remove it. Of the source rows, id 1 passes the check and id 500 fails it.
    Exec(receiver.Path(), {QStringLiteral("INSERT INTO RUVO_SCANNING (konfigurationid, eintragtyp, id) VALUES (5, 5, 5)"),
                           // A domain rule: the engine's message would quote the refused value.
                           QStringLiteral("CREATE DOMAIN D_SCAN_ID AS INTEGER CHECK (VALUE < 100)"),
                           QStringLiteral("ALTER TABLE RUVO_SCANNING ALTER COLUMN id TYPE D_SCAN_ID")});
    const QStringList sourceBefore = Dump(source.Path(), kUserTables);
    const QStringList zonesBefore = Dump(receiver.Path(), {QStringLiteral("RUVO_LUEFTERZONEN")});

    QString error;
    ASSERT_FALSE(Run(error));
    // The text opens with the statement as prepared, with placeholders where the values would be.
    EXPECT_TRUE(error.startsWith(QStringLiteral("INSERT INTO \"RUVO_SCANNING\" (\"KONFIGURATIONID\", \"EINTRAGTYP\", \"ID\") "
                                                "VALUES (?, ?, ?)\n")))
        << error.toStdString();
    // Rows are counted from one: (1, 0, 1) goes in, (2, 0, 500) is the second. The next two checks
    // want the engine's reason kept but the refused value removed from it.
    EXPECT_TRUE(error.contains(QStringLiteral("Tabelle: RUVO_SCANNING, Zeile: 2"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("validation error for column"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("500"))) << "row values stay out of the error text: " << error.toStdString();

    const QStringList firstFour = kUserTables.mid(0, 4);
    EXPECT_EQ(Dump(receiver.Path(), firstFour), Dump(source.Path(), firstFour));
    // The rows before the failing one were not committed yet: the table is empty.
    EXPECT_TRUE(Rows(receiver.Path(), QStringLiteral("select * from RUVO_SCANNING")).isEmpty());
    // The zones come after RUVO_SCANNING in the list, so they must be neither filled nor emptied.
    EXPECT_EQ(Dump(receiver.Path(), {QStringLiteral("RUVO_LUEFTERZONEN")}), zonesBefore);
    EXPECT_EQ(Dump(source.Path(), kUserTables), sourceBefore);
}

// Both refusals must come from checks made before the first delete. The fan (9, 9) is the witness:
// it exists in the receiver only and would vanish with any emptying.
TEST_F(Sync, RefusesAForeignSourceAndAReceiverOfAnotherSchemaBeforeEmptyingAnything)
{
    Exec(receiver.Path(), {QStringLiteral("INSERT INTO RUVO_LUEFTER (konfigurationid, luefterid) VALUES (9, 9)")});
    QStringList others = kUserTables;
    // The users table is about to be dropped. Left in the list, it would appear in the dump before
    // the run and be missing in the one after.
    others.removeAll(QStringLiteral("RUVO_BENUTZER"));
    const QStringList before = Dump(receiver.Path(), others);
    QString error;
    {
        // A receiver without the users table.
        Exec(receiver.Path(), {QStringLiteral("DROP TABLE RUVO_BENUTZER")});
        EXPECT_FALSE(Run(error));
        EXPECT_TRUE(error.contains(QStringLiteral("RUVO_BENUTZER"))) << error.toStdString();
        EXPECT_EQ(Dump(receiver.Path(), others), before);
    }
    {
        // A Firebird database of something else.
        Exec(source.Path(), {QStringLiteral("DROP TABLE RUVO_LUEFTER")});
        // RUVO_LUEFTER is already gone, so the loop takes the rest of the list. The receiver still
        // lacks its users table at this point, yet the message about the source has to be the one
        // reported.
        QStringList drops;
        for (const QString &t : kUserTables.mid(1))
            drops << QStringLiteral("DROP TABLE ") + t;
        Exec(source.Path(), drops);
        // Without this, the text of the first refusal would still be there if the second run set
        // none.
        error.clear();
        EXPECT_FALSE(Run(error));
        EXPECT_TRUE(error.contains(QStringLiteral("keine der zu kopierenden Tabellen"))) << error.toStdString();
    }
}

namespace {

// One run of the version test: what the source and the service-user file look like, and which of
// the two additions must follow.
struct VersionCase
{
    // Written into the source's RUVO_DBVERSION. By the cases below, version 1 allows user and
    // colours, version 2 the colours only, version 3 neither.
    int version;
    bool withFile;
    QFile::Permissions mode;
    bool userExpected;
    bool colorsExpected;
};

} // namespace

// The interface is used and not TestWithParam, which would bring in a second testing::Test base
// beside the one from Sync.
class SyncVersions : public Sync, public ::testing::WithParamInterface<VersionCase>
{
};

// Does not use Run, because the two additions must be called on the same sync object after the
// copy, while its connections are open.
TEST_P(SyncVersions, ServiceUserAndColorsByTheSourceVersion)
{
    const VersionCase c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/service-user.conf");
    const QString hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
    // The name contains a comma and is quoted in the file; the row expected below has it whole and
    // without the quotes.
    if (c.withFile)
        WriteFile(file, QByteArrayLiteral("login=service\nname=\"Service, Ventiq\"\nhash=") + hash.toLatin1() + '\n', c.mode);
    // The display row names no colour columns, so they start as NULL. It gives the colours
    // something to fill even where no service user is added.
    Exec(source.Path(), {QStringLiteral("UPDATE RUVO_DBVERSION SET dbversion = %1").arg(c.version),
                         QStringLiteral("INSERT INTO RUVO_ANZEIGEEIGENSCHAFTEN (konfigurationid, benutzerid, luefterbreite) "
                                        "VALUES (1, 1, 20)")});

    QSqlDatabase r = receiver.Open();
    QSqlDatabase s = source.Open();
    TFBTableSync sync(r, s);
    EXPECT_EQ(sync.CurrentDBVersion(), c.version);
    QString error;
    // The copy has to come first, as it empties the tables the additions write to. The colours
    // come last, so the service user's display row is already there when they are set.
    ASSERT_TRUE(sync.DoSync(error, TCopyMode::muser)) << error.toStdString();
    sync.AddServiceUser(LoadServiceUser(file));
    sync.AddVersionSpecificData();
    r.close();
    s.close();

    // The service user is three rows under the same key, configuration 13 and user 2: the account,
    // its display settings and its window positions. They must exist together or not at all.
    const QStringList users = Rows(receiver.Path(), QStringLiteral("select datum, uhrzeit, benutzername, passwort, personenname, "
                                                                   "sperrkennzeichen, benutzergruppenid from RUVO_BENUTZER "
                                                                   "where konfigurationid = 13 and benutzerid = 2"));
    const QStringList display =
        Rows(receiver.Path(), QStringLiteral("select luefterbreite, luefterfarbe, gruppenfarbe, luefterunbekannt, zoom4 "
                                             "from RUVO_ANZEIGEEIGENSCHAFTEN where konfigurationid = 13 and benutzerid = 2"));
    const QStringList positions =
        Rows(receiver.Path(), QStringLiteral("select zoomfaktor, baum_isdocking, hstate from RUVO_ANZEIGEPOSITIONEN "
                                             "where konfigurationid = 13 and benutzerid = 2"));
    if (c.userExpected) {
        // Of the two blanks after the sixth column's type name, one is the value and one belongs
        // to the separator.
        EXPECT_EQ(users, QStringList{QStringLiteral("QDate:2009-09-24 | QTime:12:12:03.000 | QString:service | QString:") +
                                     hash + QStringLiteral(" | QString:Service, Ventiq | QString:  | int:2")});
        EXPECT_EQ(display, QStringList{QStringLiteral("int:12 | QString:$0000FF00 | QString: | QString:fan_grey.bmp | int:1200")});
        EXPECT_EQ(positions, QStringList{QStringLiteral("int:100 | int:1 | int:2")});
    } else {
        EXPECT_TRUE(users.isEmpty());
        EXPECT_TRUE(display.isEmpty());
        EXPECT_TRUE(positions.isEmpty());
    }
    // One distinct row means that all display rows, the copied ones and the service user's, ended
    // with the same three values.
    const QStringList colors = Rows(receiver.Path(), QStringLiteral("select distinct luefterfarbeabfrage, luefterabfrageicon, "
                                                                     "luefterabfrageanzeigen from RUVO_ANZEIGEEIGENSCHAFTEN"));
    EXPECT_EQ(colors, c.colorsExpected ? QStringList{QStringLiteral("QString:$00FF00FF | QString:fan_magenta.bmp | int:0")}
                                         : QStringList{QStringLiteral("NULL | NULL | NULL")});
}

// The last two cases keep version 1, which would allow the user, so the missing account can only
// be due to the file. Their colours must still arrive.
INSTANTIATE_TEST_SUITE_P(
    Versions, SyncVersions,
    ::testing::Values(VersionCase{1, true, QFile::ReadOwner | QFile::WriteOwner, true, true},
                      VersionCase{2, true, QFile::ReadOwner | QFile::WriteOwner, false, true},
                      VersionCase{3, true, QFile::ReadOwner | QFile::WriteOwner, false, false},
                      // Without the file, or with one that others may read, no service user.
                      VersionCase{1, false, QFile::ReadOwner | QFile::WriteOwner, false, true},
                      VersionCase{1, true, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther, false, true}));
