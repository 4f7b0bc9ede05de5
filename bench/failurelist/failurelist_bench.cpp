// failurelist_bench: the failure list over a log of 100,000 rows and an
// installation of 1,000 fans on 10 interfaces, through the real marlun.so on
// Firebird: the load without and with a date and fan filter, a sort by every
// column, the CSV export, acknowledging all, and the memory of the loaded
// list. Goals: load under 5 s, any sort under 0.5 s, export under 1 s,
// under 1 KB per row, acknowledging all 100,000 rows (those not acknowledged
// yet, in one transaction) under 2 s.

#include "bench/common/BenchEnv.h"
#include "bench/common/BenchSeed.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "testsupport/database/TestDatabase.h"
#include "ventiq/alarms/UpFehlerListe.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

namespace {
// Needs the QApplication made in main; without an application object Qt can't tell the program's
// folder.
QString binDir() { return QCoreApplication::applicationDirPath(); }

// Adds the bytes in use inside malloc's arenas to the blocks malloc mapped directly. Large buffers
// are mapped on their own and missing from the first figure, so either one alone would undercount
// a big list.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
// Taken from nanoseconds, since elapsed() would cut short sorts down to whole milliseconds.
double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    // Has to come before QApplication and the database, so that nothing looks up a settings folder
    // before it is redirected.
    benchenv::UsePrivateDirs(root, benchenv::SystemConfig::Machine);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Text that is not a number becomes 0 in atoi and so runs with the minimum of 1000 rows.
    const int rows = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;

    TestDatabase tdb;
    if (!benchseed::UseDatabase(tdb))
        return 1;
    if (!benchseed::Seed(tdb, {
            QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                           "interfacetyp, interfacename, timeout) select 1, i, 1, '10.0.0.' || i || ':4001', 2, 4, 'Strang ' || i, 500 from %1")
                .arg(benchseed::Numbers(10)),
            benchseed::Zones(50),
            QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) "
                           "select 1, 1000 + i, '' || (1 + mod(i - 1, 100)), 2, 1 + (i - 1) / 100, 'Halle ' || i from %1")
                .arg(benchseed::Numbers(1000)),
            benchseed::ZoneLinks(1000, 50),
            QStringLiteral("insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, luefteradresse, "
                           "quittierung, schnittstelle) select i, 1, dateadd(-mod(i, 400) day to current_date), "
                           "dateadd(mod(i * 37, 86400) second to time '00:00:00'), "
                           "case mod(i, 4) when 0 then 21 when 1 then 9 when 2 then 30 else 22 end, "
                           "'' || (1 + mod(i, 100)), case when mod(i, 7) = 0 then 'meier' else '' end, "
                           "'10.0.0.' || (1 + mod(i / 100, 10)) || ':4001' from %1")
                .arg(benchseed::Numbers(rows)),
        }))
        return 1;

    TData data(binDir());
    // The order counts: the tree is loaded only after the module exists and the login succeeded.
    if (data.DataModuleCreate() != TData::CreateResult::Ok ||
        !data.OpenUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1) ||
        !data.Tree()->LoadFromDatabase(false)) {
        fprintf(stderr, "no login or tree\n");
        return 1;
    }
    // The callback holds a reference to data, so data must be declared first and outlive both
    // lists.
    TFailureList list(data.Com(), [&](const QString &w) { return data.GetFCLErrorData(w); }, data.InterfaceList.get(), data.Tree());

    ResetFailureFilter();
    // Measured after the list object exists, so the difference covers what the load itself
    // allocates.
    const size_t before = heapInUse();
    QElapsedTimer t;
    t.start();
    list.LoadSelectedFailures({});
    const double load = ms(t);
    const size_t after = heapInUse();
    printf("LoadSelectedFailures, %d rows, 1000 fans, no filter: %.0f ms (goal < 5000)\n", list.Count(), load);
    printf("  memory of the loaded list: %.0f bytes per row (goal < 1024)\n", list.Count() ? double(after - before) / list.Count() : 0.0);

    FailureFilter.datefrom = DateTexts::DateToText(QDate::currentDate().addDays(-100));
    FailureFilter.datefromfilter = 1;
    FailureFilter.fans = QStringLiteral("1,2,3,4,5,6,7,8,9,10");
    FailureFilter.fansfilter = 1;
    FailureFilter.FilterActive = true;
    // A second list, so that the sorts, the export and the acknowledging below still work on the
    // full one.
    TFailureList filtered(data.Com(), [&](const QString &w) { return data.GetFCLErrorData(w); }, data.InterfaceList.get(), data.Tree());
    t.restart();
    filtered.LoadSelectedFailures({});
    printf("LoadSelectedFailures with a date and fan filter: %d rows in %.0f ms (goal < 5000)\n", filtered.Count(), ms(t));
    ResetFailureFilter();

    if (list.Count() > 0)
        printf("  texts: date \"%s\" (format %s), time \"%s\" (format %s)\n", qPrintable(list.GetFailure(0)->Date),
               qPrintable(DateTexts::DateFormat()), qPrintable(list.GetFailure(0)->Time), qPrintable(DateTexts::TimeFormat()));
    const struct
    {
        TFailureCompareField field;
        const char *name;
    } fields[] = {{fcfID, "number"}, {fcfDate, "date"}, {fcfTime, "time"}, {fcfText, "failure"},
                  {fcfFanAddress, "fan"}, {fcfInterface, "interface"}, {fcfAcknowledger, "acknowledger"}};
    // Each sort starts from the order the previous one left: descending gets the ascending result
    // of the same column, and only the first sees the load order.
    for (const auto &f : fields)
        for (bool up : {true, false}) {
            t.restart();
            list.Sort(f.field, up);
            printf("Sort by %s %s: %.0f ms (goal < 500)\n", f.name, up ? "ascending" : "descending", ms(t));
        }

    t.restart();
    list.ExportToCSVFile(root.filePath(QStringLiteral("failures.csv")));
    printf("ExportToCSVFile, %d rows: %.0f ms (goal < 1000), %lld bytes\n", list.Count(), ms(t),
           qlonglong(QFile(root.filePath(QStringLiteral("failures.csv"))).size()));

    // Being set is enough, even to an empty value.
    if (qEnvironmentVariableIsSet("FAILURELIST_BENCH_NO_ACK"))
        return 0;
    // Counted before acknowledging, which fills this field. With 100,000 rows, 14,285 are seeded
    // as acknowledged, leaving 85,715.
    int open = 0;
    for (int i = 0; i < list.Count(); ++i)
        open += list.GetFailure(i)->AcknowledgedUser.trimmed().isEmpty() ? 1 : 0;
    t.restart();
    list.AcknowledgeWithCurrentUser(-1, -1, {}, QString::fromLatin1(TestDatabase::kAdminName), true);
    const double ack = ms(t);
    // Stays -1 when the query fails, which can't equal the count of open rows, so the result is
    // then MISSED.
    int stored = -1;
    {
        QSqlQuery q(tdb.Open());
        if (q.exec(QStringLiteral("select count(*) from ruvo_fehlerlog where quittierung = '%1'").arg(QLatin1String(TestDatabase::kAdminName))) &&
            q.next())
            stored = q.value(0).toInt();
    }
    // A run with fewer than 100,000 rows prints MISSED however fast it was.
    printf("AcknowledgeWithCurrentUser, all %d rows (%d not acknowledged before, %d stored): %.0f ms (goal < 2000 for "
           "100,000 rows) %s\n",
           list.Count(), open, stored, ack, list.Count() >= 100000 && ack < 2000 && stored == open ? "met" : "MISSED");
    return 0;
}
