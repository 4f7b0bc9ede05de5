// The schema scripts against a real embedded database: the tables and
// columns that the rest of the suite relies on, bound values that need
// quoting, and the fixture itself.

#include "SchemaScripts.h"
#include "TestDatabase.h"

#include <QElapsedTimer>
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
