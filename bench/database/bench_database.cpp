// Prints how long the database work of the suite takes on this computer:
// a fresh test database (template copy), opening the data module, and the
// SQL layer's insert, count and highest-id statements.
//   bench_database [rows]   (default 500)

#include "bench/common/BenchWait.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/datenmodul.h"
#include "testsupport/database/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

// Times one database operation after another and prints a mean for each, except the single opening
// of the data module. The phases build on each other: the fans inserted first are the rows that
// the zone inserts refer to and that the count and highest-id queries run over, so their order
// matters. A larger row count therefore means both more calls and a fuller table. Each loop checks
// for a stop before its next call and then leaves with code 1, without printing that phase's mean.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    // Text that is not a number gives 0 from atoi and so 1 row, not 500; at least 1 also keeps the
    // divisions by rows valid.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    QElapsedTimer t;

    { TestDatabase warm; } // template made once
    t.start();
    const int copies = 20;
    for (int i = 0; i < copies; ++i) {
        if (benchwait::Stopped())
            return 1;
        TestDatabase db;
        if (!db.IsValid()) {
            fprintf(stderr, "no database: %s\n", qPrintable(db.Error()));
            return 1;
        }
    }
    // Covers making and destroying each copy, as db goes out of scope on every pass: 250 ms in all
    // would print 12.5.
    printf("fresh test database: %.1f ms each\n", double(t.elapsed()) / copies);

    // Declared before module, so destroyed after it.
    TestDatabase tdb;
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    Tdatenmodul module;
    t.restart();
    QString err;
    if (!module.Open(tdb.Path(), &err)) {
        fprintf(stderr, "open: %s\n", qPrintable(err));
        return 1;
    }
    printf("open data module: %lld ms\n", static_cast<long long>(t.elapsed()));
    TMarlunDatenbank db(&module);
    db.FSystemStarted = true;

    t.restart();
    for (int i = 1; i <= rows; ++i) {
        if (benchwait::Stopped())
            return 1;
        // interfaceid is left out here; the count below looks for rows where it is null.
        db.InsertSQL(QStringLiteral("RUVO_LUEFTER"),
                     {{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("luefterid"), i},
                      {QStringLiteral("adresse"), QString::number(i)}, {QStringLiteral("standort"), QStringLiteral("Halle")}},
                     true);
    }
    printf("insert, own transaction each: %.3f ms per row (%d rows)\n", double(t.elapsed()) / rows, rows);

    t.restart();
    // Begin and commit lie inside the timed span, so their cost is spread over the rows.
    db.BeginTransaction();
    for (int i = 1; i <= rows; ++i) {
        if (benchwait::Stopped())
            return 1;
        db.InsertSQL(QStringLiteral("RUVO_ZONENLUEFTER"),
                     {{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("zonenid"), 1}, {QStringLiteral("luefterid"), i}},
                     false);
    }
    db.Commit();
    printf("insert, one transaction: %.3f ms per row\n", double(t.elapsed()) / rows);

    t.restart();
    for (int i = 0; i < rows; ++i) {
        if (benchwait::Stopped())
            return 1;
        db.GetCount(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("where konfigurationid = ? and interfaceid is null"), true, {1});
    }
    printf("count: %.3f ms each\n", double(t.elapsed()) / rows);

    t.restart();
    for (int i = 0; i < rows; ++i) {
        if (benchwait::Stopped())
            return 1;
        db.GetMaxIndex(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("luefterid"), 1);
    }
    printf("highest id in a configuration: %.3f ms each\n", double(t.elapsed()) / rows);

    t.restart();
    // Always 100 entries, whatever rows is; the division below uses the same number.
    for (int i = 0; i < 100; ++i) {
        if (benchwait::Stopped())
            return 1;
        db.InsertWithNewId(QStringLiteral("RUVO_FEHLERLOG"), QStringLiteral("fehlernummer"), -1,
                           {{QStringLiteral("konfigurationid"), 1}, {QStringLiteral("fehlercode"), 9}});
    }
    printf("failure-log entry with new number: %.3f ms each\n", double(t.elapsed()) / 100);
    module.Close();
    return 0;
}
