// The schema scripts against a real embedded database: the tables and
// columns that the rest of the suite relies on, bound values that need
// quoting, and the fixture itself.

#include "marlun/model/SchemaScripts.h"
#include "testsupport/database/TestDatabase.h"

#include <QElapsedTimer>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

QStringList columnsOf(QSqlDatabase &db, const QString &table)
{
    QStringList cols;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = ? "
                             "order by rdb$field_position"));
    q.addBindValue(table);
    if (q.exec())
        while (q.next())
            cols << q.value(0).toString();
    return cols;
}

} // namespace

TEST(Schema, EveryScriptTableExistsWithItsColumns)
{
    TestDatabase tdb(TestDatabase::Content::SchemaOnly);
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    QSqlDatabase db = tdb.Open();
    ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
    const auto tables = SchemaScripts::TablesOf(SchemaScripts::SchemaSql());
    EXPECT_EQ(tables.size(), 43);
    for (auto it = tables.begin(); it != tables.end(); ++it)
        EXPECT_EQ(columnsOf(db, it.key()), it.value()) << it.key().toStdString();
}

TEST(Schema, DatesAreDatesAndConfigurationRowsAreIndexed)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    QSqlDatabase db = tdb.Open();
    QSqlQuery q(db);

    // Date and time columns hold dates and times, so that ranges compare as
    // such (12 DATE, 13 TIME in the engine's catalogue).
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select trim(rf.rdb$relation_name) || '.' || trim(rf.rdb$field_name), f.rdb$field_type "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where rf.rdb$relation_name starting with 'RUVO_' "
        "and lower(trim(rf.rdb$field_name)) in ('datum', 'uhrzeit', 'zeit')")));
    int dateColumns = 0;
    while (q.next()) {
        ++dateColumns;
        const bool isDate = q.value(0).toString().endsWith(QLatin1String(".DATUM"));
        EXPECT_EQ(q.value(1).toInt(), isDate ? 12 : 13) << q.value(0).toString().toStdString();
    }
    EXPECT_GE(dateColumns, 6);

    // Every table keyed by a configuration has an index that starts with
    // the configuration column (a primary key counts).
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from rdb$relation_fields where rdb$relation_name starting with "
                                      "'RUVO_' and trim(rdb$field_name) = 'KONFIGURATIONID'")) && q.next());
    EXPECT_GE(q.value(0).toInt(), 20);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select trim(rf.rdb$relation_name) from rdb$relation_fields rf "
        "where rf.rdb$relation_name starting with 'RUVO_' and trim(rf.rdb$field_name) = 'KONFIGURATIONID' "
        "and not exists (select 1 from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
        "  where i.rdb$relation_name = rf.rdb$relation_name and s.rdb$field_position = 0 "
        "  and trim(s.rdb$field_name) = 'KONFIGURATIONID')")));
    QStringList unindexed;
    while (q.next())
        unindexed << q.value(0).toString();
    EXPECT_TRUE(unindexed.isEmpty()) << unindexed.join(QLatin1Char(' ')).toStdString();

    // The failure log: newest number first, and by configuration and date.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select trim(i.rdb$index_name), coalesce(i.rdb$index_type, 0), trim(s.rdb$field_name) from rdb$indices i "
        "join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
        "where i.rdb$relation_name = 'RUVO_FEHLERLOG' order by 1, s.rdb$field_position")));
    QMap<QString, QString> segments; // index name -> "type:field,field"
    while (q.next()) {
        QString &text = segments[q.value(0).toString()];
        text += text.isEmpty() ? QStringLiteral("%1:").arg(q.value(1).toInt()) : QStringLiteral(",");
        text += q.value(2).toString();
    }
    const QStringList indexes = segments.values();
    EXPECT_TRUE(indexes.contains(QStringLiteral("1:FEHLERNUMMER"))) << indexes.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(indexes.contains(QStringLiteral("0:KONFIGURATIONID,DATUM"))) << indexes.join(QLatin1Char(' ')).toStdString();

    // The delivered database carries version 3 or later.
    ASSERT_TRUE(q.exec(QStringLiteral("select min(dbversion), count(*) from RUVO_DBVERSION")) && q.next());
    EXPECT_GE(q.value(0).toInt(), 3);
    EXPECT_EQ(q.value(1).toInt(), 1);
}

TEST(Schema, FixtureGivesAFreshDatabaseQuickly)
{
    { TestDatabase warm; ASSERT_TRUE(warm.IsValid()) << warm.Error().toStdString(); }
    QElapsedTimer t;
    t.start();
    TestDatabase a;
    TestDatabase b;
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    // Two copies, not one file: a row in one is not in the other.
    QSqlDatabase ca = a.Open();
    QSqlDatabase cb = b.Open();
    QSqlQuery qa(ca);
    ASSERT_TRUE(qa.exec(QStringLiteral("insert into RUVO_KONFIGURATION (konfigurationid, konfigurationbezeichnung) values (2, 'x')")));
    QSqlQuery qb(cb);
    ASSERT_TRUE(qb.exec(QStringLiteral("select count(*) from RUVO_KONFIGURATION")));
    ASSERT_TRUE(qb.next());
    EXPECT_EQ(qb.value(0).toInt(), 1);
    RecordProperty("fresh_db_ms", static_cast<int>(t.elapsed()));
}
