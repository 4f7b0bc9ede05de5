// The SQL layer and the data module on a real embedded database: results on
// a closed database, highest values, transactions and their isolation, bound
// values, refused names, what reaches the log, where the database is found
// and the connection step.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/SchemaScripts.h"
#include "marlun/model/UserDb.h"
#include "marlun/model/datenmodul.h"
#include "testsupport/database/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Captures what the process writes to standard error (the log without /LF).
class StderrCapture
{
public:
    StderrCapture() : FFile(FDir.path() + QStringLiteral("/stderr.txt"))
    {
        fflush(stderr);
        FSaved = dup(2);
        const int fd = ::open(QFile::encodeName(FFile).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    QString Text()
    {
        restore();
        QFile f(FFile);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private:
    void restore()
    {
        if (FSaved >= 0) {
            fflush(stderr);
            dup2(FSaved, 2);
            ::close(FSaved);
            FSaved = -1;
        }
    }
    QTemporaryDir FDir;
    QString FFile;
    int FSaved = -1;
};

int scalar(QSqlDatabase db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const auto &b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        return -999;
    return q.value(0).toInt();
}

// A fresh database, the data module connected to it, the SQL layer started.
class SqlLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        QString err;
        ASSERT_TRUE(module.Open(tdb.Path(), &err)) << err.toStdString();
        db.FSystemStarted = true;
    }
    void TearDown() override { qunsetenv("VENTIQ_DATA_DIR"); }

    QSqlDatabase conn() { return module.TolvaNTConnection(); }

    TestDatabase tdb;
    Tdatenmodul module;
    TMarlunDatenbank db{&module};
};

} // namespace

TEST(SqlLayerClosed, ReadsGiveMinusOneAndWritesFailWithoutConnection)
{
    Tdatenmodul module;
    TMarlunDatenbank db(&module);
    {
        // Before the connection step: -1 without a statement or a log line.
        StderrCapture capture;
        EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_LUEFTER"), QString(), true), -1);
        EXPECT_EQ(db.GetMax(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("luefterid"), QString(), false), -1);
        EXPECT_TRUE(capture.Text().isEmpty());
    }
    // Started flag set but no connection: still no result, and no id 0 ever.
    db.FSystemStarted = true;
    EXPECT_EQ(db.GetMax(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("luefterid"), QString(), false), -1);
    EXPECT_FALSE(db.InsertSQL(QStringLiteral("RUVO_KONFIGURATION"), {{QStringLiteral("konfigurationid"), 5}}, true));
    EXPECT_EQ(db.InsertWithNewId(QStringLiteral("RUVO_KONFIGURATION"), QStringLiteral("konfigurationid"), -1, {}), -1);
    EXPECT_FALSE(db.BeginTransaction());
}

TEST_F(SqlLayer, CountAndHighestValue)
{
    const QString t = QStringLiteral("RUVO_LUEFTER");
    EXPECT_EQ(db.GetMax(t, QStringLiteral("luefterid"), QString(), true), 0); // empty: 0, so the first id is 1
    EXPECT_EQ(db.GetMaxIndex(t, QStringLiteral("luefterid"), 1), 0);
    for (int cfg : {1, 2})
        for (int id : {3, 7})
            ASSERT_TRUE(db.InsertSQL(t, {{QStringLiteral("konfigurationid"), cfg}, {QStringLiteral("luefterid"), id * cfg}}, true));
    EXPECT_EQ(db.GetCount(t, QStringLiteral("where konfigurationid = ?"), true, {2}), 2);
    EXPECT_EQ(db.GetCount(t, QString(), false), 4);
    EXPECT_EQ(db.GetMax(t, QStringLiteral("luefterid"), QStringLiteral("where konfigurationid = ?"), false, {1}), 7);
    EXPECT_EQ(db.GetMaxIndex(t, QStringLiteral("luefterid"), 2), 14);
    EXPECT_EQ(db.GetMaxIndex(t, QStringLiteral("luefterid"), 3), 0);
    db.FLocked = true;
    EXPECT_EQ(db.GetMaxIndex(t, QStringLiteral("luefterid"), 1), -1);
    db.FLocked = false;
    // A database error: -1, not 0.
    EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_NO_SUCH_TABLE"), QString(), true), -1);
    EXPECT_FALSE(db.InTransaction());
}

TEST_F(SqlLayer, NewIdIsHighestPlusOneAndNeverZero)
{
    const QString t = QStringLiteral("RUVO_RECHNER");
    // Configuration 1 already has computer 1 in the template.
    EXPECT_EQ(db.InsertWithNewId(t, QStringLiteral("rechnerid"), 1, {{QStringLiteral("rechnerip"), QStringLiteral("10.0.0.2")}}), 2);
    EXPECT_EQ(db.InsertWithNewId(t, QStringLiteral("rechnerid"), 1, {{QStringLiteral("rechnerip"), QStringLiteral("10.0.0.3")}}), 3);
    EXPECT_EQ(db.InsertWithNewId(t, QStringLiteral("rechnerid"), 9, {}), 1);
    db.FLocked = true; // the highest id cannot be read: refused, nothing written
    EXPECT_EQ(db.InsertWithNewId(t, QStringLiteral("rechnerid"), 1, {}), -1);
    db.FLocked = false;
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from RUVO_RECHNER where konfigurationid = 1")), 3);
    EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from RUVO_RECHNER where rechnerid = 0")), 0);
}

TEST_F(SqlLayer, ANewIdRowIsCommittedOnlyWhenTheCallbackBeforeTheCommitAgrees)
{
    const QString t = QStringLiteral("RUVO_RECHNER");
    for (const bool agree : {false, true}) {
        int heard = 0;
        const int id = db.InsertWithNewId(t, QStringLiteral("rechnerid"), 1, {}, [&](int taken) {
            heard = taken;
            return agree;
        });
        // The template's configuration 1 has computer 1: the row tries 2
        // both times, and is there only once agreed to.
        EXPECT_EQ(heard, 2);
        EXPECT_EQ(id, agree ? 2 : -1);
        EXPECT_FALSE(db.InTransaction());
        EXPECT_EQ(scalar(conn(), QStringLiteral("select count(*) from RUVO_RECHNER where konfigurationid = 1 and rechnerid = 2")),
                  agree ? 1 : 0);
    }
}

TEST_F(SqlLayer, ConcurrentWriterOfTheSameIdIsCaughtByTheKey)
{
    // This operation's snapshot starts before another connection commits
    // the next id; "highest + 1" then collides and the insert is refused.
    TMarlunTransaction tr(db);
    ASSERT_EQ(db.GetMaxIndex(QStringLiteral("RUVO_RECHNER"), QStringLiteral("rechnerid"), 1), 1);
    QSqlDatabase other = tdb.Open();
    QSqlQuery q(other);
    ASSERT_TRUE(q.exec(QStringLiteral("insert into RUVO_RECHNER (konfigurationid, rechnerid) values (1, 2)")));
    EXPECT_EQ(db.InsertWithNewId(QStringLiteral("RUVO_RECHNER"), QStringLiteral("rechnerid"), 1, {}), -1);
}

TEST_F(SqlLayer, LockIsReentrant)
{
    // A caller that holds the lock may call the layer again on its thread.
    std::lock_guard<std::recursive_mutex> outer(db.FLock);
    EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_STACK"), QString(), true), 2);
    EXPECT_TRUE(db.InsertSQL(QStringLiteral("RUVO_FORTSCHRITTSBALKEN"), {{QStringLiteral("konfigurationid"), 1}}, true));
}

TEST_F(SqlLayer, FailingStatementRollsBackOnlyItsOwnTransaction)
{
    const QString t = QStringLiteral("RUVO_FARBPALETTE");
    auto row = [](int id) {
        return SqlValues{{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("farbid"), id}, {QStringLiteral("farbe"), QStringLiteral("$00FF0000")}};
    };
    ASSERT_TRUE(db.InsertSQL(t, row(1), true));
    // Own transaction: the duplicate key fails, is rolled back, nothing stays open.
    EXPECT_FALSE(db.InsertSQL(t, row(1), true));
    EXPECT_FALSE(db.InTransaction());
    EXPECT_TRUE(db.InsertSQL(t, row(2), true));

    // Caller's transaction: the failure is the caller's to handle.
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.InsertSQL(t, row(3), false));
    EXPECT_FALSE(db.InsertSQL(t, row(3), false));
    EXPECT_TRUE(db.InTransaction());
    db.Rollback();
    EXPECT_EQ(db.GetCount(t, QString(), false), 2);
}

TEST_F(SqlLayer, NestedStepsJoinTheOuterTransaction)
{
    const QString t = QStringLiteral("RUVO_FORTSCHRITTSBALKEN");
    const SqlValues v{{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("fortschrittsbalkenzeit"), 5}};
    // An inner Commit does not commit; the outer Rollback takes everything.
    ASSERT_TRUE(db.BeginTransaction());
    ASSERT_TRUE(db.InsertSQL(t, v, true)); // joins
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_TRUE(db.Commit());
    db.Rollback();
    EXPECT_EQ(db.GetCount(t, QString(), false), 0);
    // An inner Rollback makes the outer Commit fail and roll back.
    ASSERT_TRUE(db.BeginTransaction());
    ASSERT_TRUE(db.InsertSQL(t, v, false));
    ASSERT_TRUE(db.BeginTransaction());
    db.Rollback();
    EXPECT_FALSE(db.Commit());
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.GetCount(t, QString(), false), 0);
}

TEST_F(SqlLayer, ScopedTransactionRollsBackUnlessCommitted)
{
    const QString t = QStringLiteral("RUVO_FORTSCHRITTSBALKEN");
    const SqlValues v{{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("fortschrittsbalkenzeit"), 5}};
    {
        TMarlunTransaction tr(db);
        ASSERT_TRUE(tr.Active());
        ASSERT_TRUE(db.InsertSQL(t, v, true));
    } // left without Commit, as after an error or exception
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(db.GetCount(t, QString(), false), 0);
    {
        TMarlunTransaction tr(db);
        ASSERT_TRUE(db.InsertSQL(t, v, false));
        EXPECT_TRUE(tr.Commit());
    }
    EXPECT_EQ(db.GetCount(t, QString(), false), 1);
}

TEST_F(SqlLayer, ExplicitTransactionIsASnapshot)
{
    // Isolation of the transaction as the engine reports it: 1 = concurrency.
    ASSERT_TRUE(db.BeginTransaction());
    EXPECT_EQ(scalar(conn(), QStringLiteral("select mon$isolation_mode from mon$transactions "
                                            "where mon$transaction_id = current_transaction")),
              1);
    const int before = db.GetCount(QStringLiteral("RUVO_KONFIGURATION"), QString(), false);
    // Another connection commits a row meanwhile ...
    QSqlDatabase other = tdb.Open();
    ASSERT_TRUE(other.isOpen());
    QSqlQuery q(other);
    ASSERT_TRUE(q.exec(QStringLiteral("insert into RUVO_KONFIGURATION (konfigurationid) values (77)")));
    // ... which the snapshot does not see, a statement after it does.
    EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_KONFIGURATION"), QString(), false), before);
    ASSERT_TRUE(db.Commit());
    EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_KONFIGURATION"), QString(), false), before + 1);
}

TEST_F(SqlLayer, AwkwardTextsRoundTripUnchanged)
{
    const QStringList texts{QStringLiteral("O'Brien; DROP TABLE RUVO_LUEFTER; --"),
                            QStringLiteral("Lüfter Größe äöüß ÄÖÜ €"), QStringLiteral("\"quoted\" ' '' ;;"),
                            QStringLiteral("日本語 ✓"), QStringLiteral(" leading and trailing ")};
    int id = 1;
    for (const QString &s : texts) {
        SCOPED_TRACE(s.toStdString());
        ASSERT_TRUE(db.InsertSQL(QStringLiteral("RUVO_LUEFTER"),
                                 {{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("luefterid"), id},
                                  {QStringLiteral("standort"), s}, {QStringLiteral("adresse"), s.left(60)}},
                                 true));
        QSqlQuery q(conn());
        q.prepare(QStringLiteral("select standort from RUVO_LUEFTER where konfigurationid = 1 and luefterid = ?"));
        q.addBindValue(id);
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toString(), s);
        // The text also works as a bound condition.
        EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("where standort = ?"), false, {s}), 1);
        ASSERT_TRUE(db.UpdateSQL(QStringLiteral("RUVO_LUEFTER"), {{QStringLiteral("standort"), s + s}},
                                 QStringLiteral("where konfigurationid = ? and luefterid = ?"), {1, id}, true));
        EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("where standort = ?"), false, {s + s}), 1);
        ++id;
    }
    EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_LUEFTER"), QString(), false), texts.size());
    ASSERT_TRUE(db.DeleteSQL(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("where luefterid > ?"), {2}, true));
    EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_LUEFTER"), QString(), false), 2);
}

TEST_F(SqlLayer, NamesAndConditionsFromOutsideAreRefused)
{
    struct Case
    {
        const char *table;
        const char *column;
        const char *where;
        bool badTable;
        bool badColumn;
        bool badWhere;
    };
    const Case cases[] = {
        {"RUVO_LUEFTER; delete from RUVO_BENUTZER", "standort", "where luefterid = ?", true, false, false},
        {"RUVO_LUEFTER", "standort = 'x', adresse", "where luefterid = ?", false, true, false},
        {"RUVO_LUEFTER", "standort", "where standort = 'x'", false, false, true},
        {"RUVO_LUEFTER", "standort", "where luefterid = ?; delete from RUVO_BENUTZER", false, false, true},
        {"RUVO_LUEFTER", "standort", "where luefterid = ? -- comment", false, false, true},
        {"RUVO_LUEFTER", "standort", "where luefterid = ? /* comment */", false, false, true},
        {"RUVO_LUEFTER", "standort", "where luefterid = ?", false, false, false},
    };
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " | " + c.column + " | " + c.where);
        ++id;
        const QString table = QString::fromUtf8(c.table);
        const QString column = QString::fromUtf8(c.column);
        const QString where = QString::fromUtf8(c.where);
        const bool refusedWrite = c.badTable || c.badColumn;
        const bool refusedWhere = c.badTable || c.badWhere;
        EXPECT_EQ(db.InsertSQL(table, {{QStringLiteral("konfigurationid"), 5}, {QStringLiteral("luefterid"), id}, {column, 1}}, true),
                  !refusedWrite);
        EXPECT_EQ(db.UpdateSQL(table, {{column, 2}}, where, {id}, true), !(refusedWrite || refusedWhere));
        EXPECT_EQ(db.GetCount(table, where, true, {id}) >= 0, !refusedWhere);
        EXPECT_EQ(db.DeleteSQL(table, where, {id}, true), !refusedWhere);
    }
    EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_BENUTZER"), QString(), false), 1);
}

TEST_F(SqlLayer, FailedStatementIsLoggedWithPlaceholdersOnly)
{
    const QString secret = QStringLiteral("Geheim-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const SqlValues user{{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("benutzerid"), 1}, // exists: fails
                         {QStringLiteral("benutzername"), QStringLiteral("x")}, {QStringLiteral("passwort"), secret}};
    StderrCapture capture;
    EXPECT_FALSE(db.InsertSQL(QStringLiteral("RUVO_BENUTZER"), user, true));
    EXPECT_FALSE(db.UpdateSQL(QStringLiteral("RUVO_BENUTZER"), {{QStringLiteral("passwort"), secret}},
                              QStringLiteral("where nosuchcolumn = ?"), {secret}, true));
    const QString log = capture.Text();
    EXPECT_TRUE(log.contains(QStringLiteral("InsertSQL: insert into RUVO_BENUTZER")) ) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("values (?, ?, ?, ?)"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("UpdateSQL: update RUVO_BENUTZER set passwort = ?"))) << log.toStdString();
    EXPECT_FALSE(log.contains(secret)) << log.toStdString();
}

// Every row of a read as "value/type/null" texts, and the column names.
QStringList readRows(QSqlQuery &q)
{
    QStringList rows;
    QStringList names;
    for (int i = 0; i < q.record().count(); ++i)
        names << q.record().fieldName(i);
    rows << names.join(QLatin1Char('|'));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant v = q.value(i);
            cells << v.toString() + QLatin1Char('/') + QString::fromLatin1(v.metaType().name()) +
                         (v.isNull() ? QStringLiteral("/null") : QString());
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

TEST_F(SqlLayer, KeptReadsGiveWhatTheDriverGives)
{
    ASSERT_TRUE(db.InsertSQL(QStringLiteral("RUVO_LUEFTER"),
                             {{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("luefterid"), 5},
                              {QStringLiteral("adresse"), QStringLiteral("Süd 'Ost'")}, {QStringLiteral("standort"), QString()}},
                             true));
    const QDateTime stamp(QDate(2026, 5, 31), QTime(23, 59, 58, 123));
    const QString overlong(300, QLatin1Char('x'));
    struct Case
    {
        const char *sql;
        QVariantList binds;
    } cases[] = {
        {"select luefterid, adresse, standort, geraeteid from ruvo_luefter where konfigurationid = ? order by luefterid", {1}},
        {"select count(*) as n, max(luefterid) as m, min(adresse) from ruvo_luefter where adresse = ?", {QStringLiteral("Süd 'Ost'")}},
        {"select count(*) from ruvo_luefter where adresse = ?", {overlong}},
        {"select cast(? as smallint), cast(? as integer), cast(? as bigint), cast(? as float), cast(? as double precision) "
         "from rdb$database", {QStringLiteral("7"), 2.6, QVariant(), -3, 1.25}},
        {"select cast(? as date), cast(? as time), cast(? as timestamp), cast(? as char(3)), cast(? as varchar(4)), "
         "cast(? as boolean) from rdb$database", {QDate(2026, 2, 28), QTime(7, 8, 9, 10), stamp, QStringLiteral("ä"),
                                                  QStringLiteral("abcdef"), true}},
        {"select cast(? as date), cast(? as time), cast(? as timestamp), cast(? as varchar(4)), cast(? as varchar(4)), "
         "cast(? as integer) from rdb$database", {QDate(), QTime(), QDateTime(), QString(), QString(QLatin1String("")), QVariant()}},
        {"select current_date - current_date, trim(rdb$relation_name) as relation from rdb$relations "
         "where rdb$relation_name = ?", {QStringLiteral("RUVO_LUEFTER")}},
        {"select null, 1.5, cast(? as numeric(9, 2)) from rdb$database", {2.25}},
    };
    for (const Case &c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        SCOPED_TRACE(c.sql);
        QSqlQuery driver(conn());
        ASSERT_TRUE(driver.prepare(sql)) << driver.lastError().text().toStdString();
        for (const QVariant &b : c.binds)
            driver.addBindValue(b);
        ASSERT_TRUE(driver.exec()) << driver.lastError().text().toStdString();
        const QStringList expected = readRows(driver);
        driver.finish();
        // Served here, or handed back (a null or scaled column, a text too
        // long for its parameter, which the driver answers with no row) and
        // then run by the driver through the layer: the same rows either way.
        QSqlQuery kept = userdb::ExecList(db, sql, c.binds);
        EXPECT_EQ(readRows(kept), expected);
    }
    const TReadStatements::Counters counters = module.Reads().Stats();
    EXPECT_EQ(counters.Runs, 5u);
    EXPECT_EQ(counters.Declined, 3u);
}

TEST_F(SqlLayer, KeptReadsPrepareOnceSeeCommittedChangesAndStayOutOfWriteTransactions)
{
    TReadStatements &reads = module.Reads();
    const QString t = QStringLiteral("RUVO_FARBPALETTE");
    const QString where = QStringLiteral("where konfigurationid = ?");
    const auto before = reads.Stats();
    const int start = db.GetCount(t, where, true, {1});
    QSqlDatabase other = tdb.Open();
    for (int i = 1; i <= 50; ++i) {
        QSqlQuery q(other);
        ASSERT_TRUE(q.exec(QStringLiteral("insert into RUVO_FARBPALETTE (konfigurationid, farbid, farbe) values (1, %1, 'x')").arg(900 + i)));
        // A change committed by another connection is seen by the next read.
        ASSERT_EQ(db.GetCount(t, where, true, {1}), start + i);
    }
    auto after = reads.Stats();
    EXPECT_EQ(after.Prepares - before.Prepares, 1u);
    EXPECT_LE(after.Transactions - before.Transactions, 1u);
    EXPECT_EQ(after.Runs - before.Runs, 51u);

    // Inside a write transaction a read sees the transaction's own rows.
    ASSERT_TRUE(db.BeginTransaction());
    ASSERT_TRUE(db.InsertSQL(t, {{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("farbid"), 999}, {QStringLiteral("farbe"), QStringLiteral("y")}}, false));
    EXPECT_EQ(db.GetCount(t, where, false, {1}), start + 51);
    QSqlQuery own = userdb::Exec(db, QStringLiteral("select count(*) from RUVO_FARBPALETTE where farbid = ?"), {999});
    EXPECT_TRUE(own.next() && own.value(0).toInt() == 1);
    db.Rollback();
    EXPECT_EQ(db.GetCount(t, where, true, {1}), start + 50);

    // A connection closed and opened anew: the statements went with it.
    EXPECT_GT(reads.Kept(), 0u);
    module.Close();
    EXPECT_EQ(reads.Kept(), 0u);
    QString err;
    ASSERT_TRUE(module.Open(tdb.Path(), &err)) << err.toStdString();
    EXPECT_EQ(db.GetCount(t, where, true, {1}), start + 50);
}

TEST_F(SqlLayer, SchemaChangesThroughTheLayerLeaveNoStaleStatement)
{
    auto cells = [&](const QString &sql) {
        QSqlQuery q = userdb::Exec(db, sql);
        return readRows(q);
    };
    auto exec = [&](const QString &sql) {
        auto guard = userdb::Guard(db);
        userdb::Begin(db);
        userdb::Exec(db, sql);
        userdb::Commit(db);
    };
    exec(QStringLiteral("create table kept_probe (a integer)"));
    exec(QStringLiteral("insert into kept_probe (a) values (1)"));
    EXPECT_EQ(cells(QStringLiteral("select * from kept_probe")), (QStringList{QStringLiteral("A"), QStringLiteral("1/int")}));
    // The kept statement would hold the table; the drop lets go of it first.
    exec(QStringLiteral("drop table kept_probe"));
    exec(QStringLiteral("create table kept_probe (a varchar(5), b integer)"));
    exec(QStringLiteral("insert into kept_probe (a, b) values ('z', 2)"));
    EXPECT_EQ(cells(QStringLiteral("select * from kept_probe")),
              (QStringList{QStringLiteral("A|B"), QStringLiteral("z/QString|2/int")}));
    // Writes are never served as reads.
    QSqlQuery rows;
    EXPECT_FALSE(module.Reads().Run(conn(), QStringLiteral("delete from kept_probe"), {}, &rows));
    EXPECT_EQ(cells(QStringLiteral("select count(*) from kept_probe")), (QStringList{QStringLiteral("COUNT"), QStringLiteral("1/qlonglong")}));
}

TEST(DatabasePath, FilePrecedesSettingWhichPrecedesNothing)
{
    QTemporaryDir data;
    QTemporaryDir config;
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(data.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path()));
    TMarlunDatenbank db(nullptr);
    const QString file = data.path() + QStringLiteral("/ventiq.fdb");
    const QString setting = QStringLiteral("dbserver/3051:/srv/ventiq.fdb");

    struct Case
    {
        bool file;
        bool setting;
        QString expected;
    };
    const Case cases[] = {{true, true, file}, {true, false, file}, {false, true, setting}, {false, false, QString()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "file " << c.file << " setting " << c.setting);
        QFile::remove(file);
        Settings::Remove(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"));
        if (c.file) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        if (c.setting) {
            ASSERT_TRUE(Settings::Write(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"), setting));
        }
        // A local file is a plain path (embedded); the setting comes back unchanged.
        EXPECT_EQ(db.GetDatabasePath(), c.expected);
    }
    qunsetenv("VENTIQ_DATA_DIR");
    qunsetenv("XDG_CONFIG_DIRS");
}

TEST(ClampInterfaceTimeout, KeepsTheAllowedRange)
{
    const std::pair<int, int> cases[] = {{0, 100},     {99, 100},    {100, 100}, {101, 101},
                                         {2500, 2500}, {5000, 5000}, {5001, 5000}, {-5, 100},
                                         {32767, 5000}};
    for (auto [in, out] : cases)
        EXPECT_EQ(ClampInterfaceTimeout(static_cast<int16_t>(in)), out) << in;
    // An unsigned 16-bit value passed bit for bit: 40000 reads as negative.
    const uint16_t big = 40000;
    int16_t asSigned;
    memcpy(&asSigned, &big, sizeof asSigned);
    EXPECT_EQ(ClampInterfaceTimeout(asSigned), 100);
}

TEST(DatabaseText, PlainPathsAreLocalHostPathsAreServers)
{
    struct Case
    {
        const char *text;
        bool valid;
        const char *host;
        int port;
        const char *path;
    };
    const Case cases[] = {
        {"/var/lib/ventiq/ventiq.fdb", true, "", -1, "/var/lib/ventiq/ventiq.fdb"},
        {"ventiq.fdb", true, "", -1, "ventiq.fdb"},
        {"./data/a:b.fdb", true, "", -1, "./data/a:b.fdb"},
        {"localhost:/srv/v.fdb", true, "localhost", -1, "/srv/v.fdb"},
        {"10.1.2.3/3051:/srv/v.fdb", true, "10.1.2.3", 3051, "/srv/v.fdb"},
        {"[::1]/3052:/srv/v.fdb", true, "::1", 3052, "/srv/v.fdb"},
        {"[fe80::1]:/srv/v.fdb", true, "fe80::1", -1, "/srv/v.fdb"},
        {"", false, "", 0, ""},
        {"host:", false, "", 0, ""},
        {":/srv/v.fdb", false, "", 0, ""},
        {"host/notaport:/srv/v.fdb", false, "", 0, ""},
        {"host/70000:/srv/v.fdb", false, "", 0, ""},
        {"[::1:/srv/v.fdb", false, "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = DatabaseTools::ParseDatabaseText(QString::fromUtf8(c.text));
        ASSERT_EQ(t.has_value(), c.valid);
        if (!t)
            continue;
        EXPECT_EQ(t->host, QString::fromUtf8(c.host));
        EXPECT_EQ(t->port, c.port);
        EXPECT_EQ(t->path, QString::fromUtf8(c.path));
        EXPECT_EQ(DatabaseTools::ParseDatabaseText(t->ToText())->path, t->path);
    }
}

TEST(DatabaseText, RemotePeersNeverGetAPlainPath)
{
    struct Case
    {
        const char *text;
        bool local;
        const char *serverHost;
        const char *expected; // nullptr: refused
    };
    const Case cases[] = {
        {"/var/lib/ventiq/ventiq.fdb", true, "", "/var/lib/ventiq/ventiq.fdb"},
        {"/var/lib/ventiq/ventiq.fdb", false, "", nullptr},
        {"/var/lib/ventiq/ventiq.fdb", false, "10.0.0.5", "10.0.0.5:/var/lib/ventiq/ventiq.fdb"},
        {"localhost:/srv/v.fdb", false, "", nullptr},
        {"127.0.0.1/3051:/srv/v.fdb", false, "pc1", "pc1/3051:/srv/v.fdb"},
        {"dbserver:/srv/v.fdb", false, "", "dbserver:/srv/v.fdb"},
        {"dbserver:/srv/v.fdb", true, "", "dbserver:/srv/v.fdb"},
        {"", false, "pc1", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.local ? " local" : " remote"));
        const auto got = DatabaseTools::DatabaseTextForPeer(QString::fromUtf8(c.text), c.local, QString::fromUtf8(c.serverHost));
        ASSERT_EQ(got.has_value(), c.expected != nullptr);
        if (got) {
            EXPECT_EQ(*got, QString::fromUtf8(c.expected));
        }
    }
}

TEST(DatabaseTools, FirebirdInstanceDirEndsWithSeparatorOrIsEmpty)
{
    QTemporaryDir fake;
    QDir(fake.path()).mkpath(QStringLiteral("lib"));
    QFile(fake.path() + QStringLiteral("/lib/libfbclient.so.2")).open(QIODevice::WriteOnly);
    EXPECT_EQ(DatabaseTools::FindFirebirdInstanceDir({QStringLiteral("/nonexistent"), fake.path()}), fake.path() + QLatin1Char('/'));
    EXPECT_EQ(DatabaseTools::FindFirebirdInstanceDir({QStringLiteral("/nonexistent")}), QString());
    const QString real = DatabaseTools::GetFirebirdInstanceDir();
    EXPECT_TRUE(real.isEmpty() || real.endsWith(QLatin1Char('/'))) << real.toStdString();
}

TEST(DatabaseTools, CredentialsFileMustBeOwnerOnly)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/database.conf");
    DatabaseTools::Credentials in{QStringLiteral("ventiq"), QStringLiteral("p\"w=1;x")};
    ASSERT_TRUE(DatabaseTools::SaveCredentials(file, in));
    EXPECT_EQ(QFile::permissions(file) & 0x0077, 0); // nothing for group and others
    DatabaseTools::Credentials out;
    ASSERT_TRUE(DatabaseTools::LoadCredentials(file, out));
    EXPECT_EQ(out.user, in.user);
    EXPECT_EQ(out.password, in.password);

    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    QString err;
    EXPECT_FALSE(DatabaseTools::LoadCredentials(file, out, &err));
    EXPECT_TRUE(out.password.isEmpty());
    EXPECT_FALSE(err.isEmpty());
    // No file: the embedded defaults, no password.
    ASSERT_TRUE(DatabaseTools::LoadCredentials(dir.path() + QStringLiteral("/none.conf"), out));
    EXPECT_EQ(out.user, QStringLiteral("SYSDBA"));
    EXPECT_TRUE(out.password.isEmpty());
}

TEST(ConnectionStep, OpensTheSiteDatabaseOrFailsWithResultOne)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid());
    QTemporaryDir config;
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.path()));
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    LibraryStart();
    ASSERT_NE(datenmodul(), nullptr);
    {
        TMarlunDatenbank db;
        int loaded = 0;
        EXPECT_EQ(InitDatabaseConnection(1, db, [&] { ++loaded; }), 0);
        EXPECT_TRUE(db.FSystemStarted);
        // A second step on the open connection: 0 again and the error table reloaded.
        EXPECT_EQ(InitDatabaseConnection(2, db, [&] { ++loaded; }), 0);
        EXPECT_EQ(loaded, 2);
        EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_STACK"), QString(), true), 2);
        datenmodul()->Close();
    }
    LibraryStop();
    EXPECT_EQ(datenmodul(), nullptr);

    // Failures: no database anywhere; a file that is no database; a database
    // of another version; a credentials file others can read.
    QTemporaryDir empty;
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
    };
    const QString bad = empty.path() + QStringLiteral("/ventiq.fdb");
    const Case cases[] = {
        {"missing", [&] { qputenv("VENTIQ_DATA_DIR", QFile::encodeName(empty.path())); }},
        {"not a database",
         [&] {
             QFile f(bad);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(100000, 'x'));
             qputenv("VENTIQ_DATA_DIR", QFile::encodeName(empty.path()));
         }},
        {"other version",
         [&] {
             QSqlDatabase c = tdb.Open(QStringLiteral("version-change"));
             QSqlQuery(c).exec(QStringLiteral("update RUVO_DBVERSION set dbversion = 99"));
             c.close();
             qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
         }},
        {"credentials readable by others",
         [&] {
             QSqlDatabase c = tdb.Open(QStringLiteral("version-back"));
             QSqlQuery(c).exec(QStringLiteral("update RUVO_DBVERSION set dbversion = 3"));
             c.close();
             DatabaseTools::SaveCredentials(tdb.Dir() + QStringLiteral("/database.conf"), {});
             QFile::setPermissions(tdb.Dir() + QStringLiteral("/database.conf"),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        Tdatenmodul module;
        TMarlunDatenbank db(&module);
        StderrCapture capture;
        EXPECT_EQ(InitDatabaseConnection(1, db), 1);
        EXPECT_FALSE(db.FSystemStarted);
        EXPECT_FALSE(module.Connected());
        EXPECT_TRUE(capture.Text().contains(QStringLiteral("Fehler beim Aufbau der Datenbankverbindung zu: Firebird. Fehler: ")));
        EXPECT_EQ(db.GetCount(QStringLiteral("RUVO_STACK"), QString(), true), -1);
    }
    qunsetenv("VENTIQ_DATA_DIR");
    qunsetenv("XDG_CONFIG_DIRS");
}
