#pragma once
// The site database of the benchmarks: a fresh test database that the main
// program's code finds, filled by set-based statements over a numbers table.

#include "testsupport/database/TestDatabase.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>

namespace benchseed {

// The numbers 1 to upTo (at most 1,000,000) as a derived table "n(i)"
// (Firebird's recursion stops at 1,024 levels, so two levels are crossed).
inline QString Numbers(int upTo)
{
    static const char *const kNumbers =
        "with recursive k(i) as (select 1 from rdb$database union all select i + 1 from k where i < 1000) "
        "select a.i + (b.i - 1) * 1000 as i from k a cross join k b";
    return QStringLiteral("(select i from (%1) where i <= %2) n").arg(QLatin1String(kNumbers)).arg(upTo);
}

// Zones 2 to count + 1 under the root zone 1, named "Zone <i>"; floorPlan is
// an SQL expression over i (default: no floor plan).
inline QString Zones(int count, const QString &floorPlan = QStringLiteral("''"))
{
    return QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) "
                          "select 1, 1 + i, 1, 'Zone ' || i, %2, 0, 0, 100, 100 from %1")
        .arg(Numbers(count), floorPlan);
}

// Fans fanIdBase + 1 to fanIdBase + fans spread round-robin over the zones
// that Zones(zones) makes, at positions on a 97 x 89 pattern.
inline QString ZoneLinks(int fans, int zones, int fanIdBase = 1000)
{
    return QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) "
                          "select 1, 2 + mod(i, %2), %3 + i, mod(i, 97), mod(i, 89) from %1")
        .arg(Numbers(fans))
        .arg(zones)
        .arg(fanIdBase);
}

// Points the program's data folder at tdb; false, with the reason printed,
// when the test database could not be made.
inline bool UseDatabase(const TestDatabase &tdb)
{
    if (!tdb.IsValid()) {
        std::fprintf(stderr, "no test database: %s\n", qPrintable(tdb.Error()));
        return false;
    }
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    return true;
}

// Runs one statement; false, with the database's error and the statement
// printed, when it fails.
inline bool Exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        std::fprintf(stderr, "seed: %s\n  %s\n", qPrintable(q.lastError().text()), qPrintable(sql));
        return false;
    }
    return true;
}

// Runs the statements in order; false at the first that fails.
inline bool Seed(TestDatabase &tdb, const QStringList &statements)
{
    QSqlDatabase db = tdb.Open();
    for (const QString &s : statements)
        if (!Exec(db, s))
            return false;
    return true;
}

} // namespace benchseed
