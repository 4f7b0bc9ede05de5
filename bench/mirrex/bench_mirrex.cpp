// Prints how fast the user tables of an old database are carried into a new
// one: a source with many failure-log rows beside a site's usual tables,
// carried over embedded and through a private Firebird server, and the same
// failure-log rows through a bare prepared-insert loop in one transaction.
// Each run is a child process of its own, so that its peak resident memory
// is its own; a source with a tenth of the rows shows how memory grows.
//   bench_mirrex [rows]   (default 500000)

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "testsupport/database/PrivateFirebirdServer.h"
#include "testsupport/database/TestDatabase.h"
#include "tools/mirrex/FBSync.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>

#include <cstdio>
#include <optional>

namespace {

// Takes the kernel's high-water mark from the VmHWM line: the six characters of the label are cut
// off, the padding trimmed, and the first word of what is left, such as "81920 kB", is the number.
// Returns -1 when the file cannot be opened or has no such line.
long peakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The handle is passed by value, but a QSqlDatabase copy refers to the same open connection. A
// failure goes to stderr, because the child's stdout is reserved for its result line.
bool exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// A site's usual tables (fans, zones, placements, users, display rows) and
// the failure log with the given number of rows.
bool fillSource(const QString &path, int rows)
{
    const QString name = QStringLiteral("fill");
    bool ok = true;
    {
        // The inner block ends the life of the db handle before removeDatabase below; Qt requires
        // that no handle or query still uses a connection being removed.
        QString err;
        if (!DatabaseTools::OpenFirebirdConnection(name, path, DatabaseTools::Credentials(), &err)) {
            fprintf(stderr, "open %s: %s\n", qPrintable(path), qPrintable(err));
            return false;
        }
        // False means: do not open it here, the call above has already done so.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // One transaction for all rows; without it Qt would commit after each insert and the
        // filling would take far longer.
        db.transaction();
        {
            QSqlQuery fan(db);
            fan.prepare(QStringLiteral("INSERT INTO RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, interfaceid, "
                                       "standort) VALUES (1, ?, ?, 2, 1, ?)"));
            QSqlQuery place(db);
            place.prepare(QStringLiteral("INSERT INTO RUVO_ZONENLUEFTER (konfigurationid, zonenid, luefterid, position_x, "
                                         "position_y) VALUES (1, ?, ?, ?, ?)"));
            // Fan i goes to zone 2 + i / 20, so fan 1 lands in zone 2, fan 20 in zone 3 and fan
            // 400 in zone 22. The positions stay within 0 to 799 and 0 to 599.
            for (int i = 1; i <= 400 && ok; ++i) {
                fan.addBindValue(i);
                fan.addBindValue(QString::number(i));
                fan.addBindValue(QStringLiteral("Halle %1").arg(i / 20));
                place.addBindValue(2 + i / 20);
                place.addBindValue(i);
                place.addBindValue(i * 7 % 800);
                place.addBindValue(i * 13 % 600);
                ok = fan.exec() && place.exec();
            }
            QSqlQuery zone(db);
            zone.prepare(QStringLiteral("INSERT INTO RUVO_LUEFTERZONEN (konfigurationid, zonenid, parentid, bezeichnung) "
                                        "VALUES (1, ?, 1, ?)"));
            // Makes exactly the zones 2 to 22 that the placements above refer to, all under parent
            // 1. Changing the number of fans or the divisor there means changing this range too.
            for (int z = 2; z <= 22 && ok; ++z) {
                zone.addBindValue(z);
                zone.addBindValue(QStringLiteral("Zone %1").arg(z));
                ok = zone.exec();
            }
            QSqlQuery log(db);
            log.prepare(QStringLiteral("INSERT INTO RUVO_FEHLERLOG (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                                       "luefteradresse, quittierung, schnittstelle) VALUES (?, 1, ?, ?, ?, ?, ?, ?)"));
            // The values are derived from i, so each filling gives the same data. Row 600, for
            // example, is dated three days after the start at 00:10:00, with code 305, fan 201, no
            // acknowledgement and COM1.
            for (int i = 1; i <= rows && ok; ++i) {
                log.addBindValue(i);
                log.addBindValue(QDate(2015, 1, 1).addDays(i / 200));
                log.addBindValue(QTime(0, 0).addSecs(i % 86400));
                log.addBindValue(300 + i % 17);
                log.addBindValue(QStringLiteral("%1").arg(1 + i % 400));
                // Every third row gets NULL, so the copy has to carry empty values as well as
                // texts.
                log.addBindValue(i % 3 ? QVariant(QStringLiteral("admin")) : QVariant());
                log.addBindValue(QStringLiteral("COM%1").arg(1 + i % 4));
                ok = log.exec();
                if (!ok)
                    fprintf(stderr, "insert: %s\n", qPrintable(log.lastError().text()));
            }
        }
        // Commits only when every insert succeeded; after a failure the function returns false and
        // main stops before any measurement.
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// One measured run in this (child) process: "sync" or "bare".
int child(const QString &mode, const QString &sourceText, const QString &receiverText, const QString &password)
{
    const DatabaseTools::Credentials creds{QStringLiteral("SYSDBA"), password};
    QString err;
    // "r" is the receiver that is written, "s" the source that is read. Both are open before the
    // timer starts, so connecting is not part of the measured time.
    if (!DatabaseTools::OpenFirebirdConnection(QStringLiteral("r"), receiverText, creds, &err) ||
        !DatabaseTools::OpenFirebirdConnection(QStringLiteral("s"), sourceText, creds, &err)) {
        fprintf(stderr, "open: %s\n", qPrintable(err));
        return 1;
    }
    QSqlDatabase r = QSqlDatabase::database(QStringLiteral("r"), false);
    QSqlDatabase s = QSqlDatabase::database(QStringLiteral("s"), false);
    qint64 rows = 0;
    QElapsedTimer t;
    t.start();
    if (mode == QLatin1String("sync")) {
        TFBTableSync sync(r, s);
        if (!sync.DoSync(err, TCopyMode::muser, {},
                         [&](qint64 done, qint64, const QString &) { Q_UNUSED(done); })) {
            fprintf(stderr, "sync: %s\n", qPrintable(err));
            return 1;
        }
        QSqlQuery count(s);
        // The rows are counted in the source, over the tables of the user list, whereas the bare
        // loop counts only failure-log rows. The two row totals of one source therefore differ,
        // and the runs are compared by rows per second.
        for (const QString &table : TFBUserTableList::TablesOf(TCopyMode::muser)) {
            if (count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && count.next())
                rows += count.value(0).toLongLong();
        }
        count.finish();
    } else {
        // The receiver is a copy of the same template as the source, so log rows that came with
        // the template have to go before the loop inserts them again under the same numbers.
        exec(r, QStringLiteral("DELETE FROM RUVO_FEHLERLOG"));
        // Started after the delete, so that all inserts share this one transaction and its single
        // commit.
        r.transaction();
        s.transaction();
        {
            QSqlQuery read(s);
            // Has to be set before exec. It keeps Qt from caching the rows already read, which
            // would make the peak memory grow with the table.
            read.setForwardOnly(true);
            read.exec(QStringLiteral("SELECT fehlernummer, konfigurationid, datum, zeit, fehlercode, luefteradresse, "
                                     "quittierung, schnittstelle FROM RUVO_FEHLERLOG"));
            QSqlQuery insert(r);
            insert.prepare(QStringLiteral("INSERT INTO RUVO_FEHLERLOG (fehlernummer, konfigurationid, datum, zeit, "
                                          "fehlercode, luefteradresse, quittierung, schnittstelle) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            while (read.next()) {
                // Columns are matched by position alone: the select list, the insert list and the
                // count of 8 have to stay in step.
                for (int i = 0; i < 8; ++i)
                    insert.bindValue(i, read.value(i));
                if (!insert.exec()) {
                    fprintf(stderr, "bare insert: %s\n", qPrintable(insert.lastError().text()));
                    return 1;
                }
                ++rows;
            }
        }
        // The source was only read, so there is nothing to commit; both queries are already gone
        // with the block above.
        s.rollback();
        r.commit();
    }
    const double seconds = double(t.elapsed()) / 1000.0;
    // This line is the whole interface to the parent: rows, seconds and peak kB, separated by
    // single spaces. Anything else printed to stdout in a child would make runChild reject the
    // run.
    printf("%lld %.3f %ld\n", static_cast<long long>(rows), seconds, peakResidentKb());
    return 0;
}

// The three numbers of a child's result line, in the order they are printed.
struct Figures
{
    long long rows = 0;
    double seconds = 0;
    long peakKb = 0;
};

std::optional<Figures> runChild(const QString &mode, const QString &sourceText, const QString &receiverText,
                                const QString &password)
{
    QProcess p;
    // The child's error messages go straight to this program's stderr, so only the result line is
    // left to parse.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same program again; with the program name these are the six arguments by which
    // main recognises a child.
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), mode, sourceText, receiverText, password});
    // Waits without a time limit, as a run's length depends on the number of rows asked for. A
    // child that cannot be started, or ends with another code than 0, gives no figures.
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 3)
        return std::nullopt;
    return Figures{parts[0].toLongLong(), parts[1].toDouble(), parts[2].toLong()};
}

double rate(const Figures &f)
{
    // A time that rounds to zero gives rate 0 instead of a division by zero; printGoals guards its
    // own division the same way.
    return f.seconds > 0 ? double(f.rows) / f.seconds : 0.0;
}

void print(const char *what, const Figures &f)
{
    printf("%-34s %9lld rows  %8.2f s  %10.0f rows/s  peak %7.1f MB\n", what, f.rows, f.seconds, rate(f),
           double(f.peakKb) / 1024.0);
}

// The goals: the carry-over reaches at least half the bare loop's rate, and its
// peak memory stays within 50 MB of a run with a tenth of the rows.
void printGoals(const Figures &carry, const Figures &bare, const Figures &tenth)
{
    // For example, 60,000 rows/s against 100,000 rows/s gives 0.60, which meets the goal.
    const double ratio = rate(bare) > 0 ? rate(carry) / rate(bare) : 0.0;
    // Peaks of 102400 kB and 81920 kB give +20.0 MB. A negative value, when the large run needed
    // less, counts as met too.
    const double growthMb = double(carry.peakKb - tenth.peakKb) / 1024.0;
    printf("goal: carry-over rate / bare loop rate %.2f (at least 0.50): %s\n", ratio, ratio >= 0.5 ? "met" : "MISSED");
    printf("goal: peak memory over the tenth run %+.1f MB (within 50 MB): %s\n", growthMb,
           growthMb <= 50.0 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Has to come before all preparation, so that a child neither builds sources nor starts
    // children of its own.
    if (args.size() == 6 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3], args[4], args[5]);

    // At least 10, so that the source with a tenth of the rows still gets one. Text that is no
    // number counts as 0 and ends up at 10 as well.
    const int rows = argc > 1 ? std::max(10, atoi(argv[1])) : 500000;
    // A value set by the caller is kept. The children inherit the variable from this process.
    if (qEnvironmentVariableIsEmpty("VENTIQ_BIN_DIR"))
        qputenv("VENTIQ_BIN_DIR", QFile::encodeName(QCoreApplication::applicationDirPath()));
    DatabaseTools::PrepareFirebirdEnvironment();
    QString err;
    const QString tpl = TestDatabase::TemplatePath(TestDatabase::Content::Full, &err);
    if (tpl.isEmpty()) {
        fprintf(stderr, "template: %s\n", qPrintable(err));
        return 1;
    }
    // Holds all databases and removes them when main returns. The server is declared later and is
    // therefore destroyed before the folder.
    QTemporaryDir dir;
    auto copy = [&](const QString &name) {
        const QString path = dir.path() + QLatin1Char('/') + name;
        // QFile::copy does not overwrite, and receiver.fdb is made anew for each run.
        QFile::remove(path);
        QFile::copy(tpl, path);
        // The copy takes over the template's permissions, which may lack the right to write.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    };
    const QString big = copy(QStringLiteral("big.fdb"));
    const QString small = copy(QStringLiteral("small.fdb"));
    QElapsedTimer t;
    t.start();
    if (!fillSource(big, rows) || !fillSource(small, rows / 10))
        return 1;
    printf("sources made: %d and %d failure-log rows beside 400 fans, 21 zones (%.1f s)\n", rows, rows / 10,
           double(t.elapsed()) / 1000.0);

    struct Run
    {
        const char *what;
        QString mode;
        QString source;
    };
    // The order matters: printGoals is given figures 0, 1 and 2 as carry-over, bare loop and
    // tenth.
    const QList<Run> runs = {{"carry-over", QStringLiteral("sync"), big},
                             {"bare insert loop", QStringLiteral("bare"), big},
                             {"carry-over, a tenth of the rows", QStringLiteral("sync"), small}};

    printf("\nembedded engine:\n");
    QList<Figures> figures;
    for (const Run &run : runs) {
        // Each run starts from an untouched receiver, so none finds the rows of the one before.
        const QString receiver = copy(QStringLiteral("receiver.fdb"));
        const auto f = runChild(run.mode, run.source, receiver, QString());
        if (!f)
            return 1;
        print(run.what, *f);
        figures.append(*f);
    }
    printGoals(figures[0], figures[1], figures[2]);

    // A machine without the server package is no failure: the embedded figures stand and the
    // program ends with 0.
    if (!PrivateFirebirdServer::Available()) {
        printf("\nprivate server: firebird3.0-server is not installed\n");
        return 0;
    }
    PrivateFirebirdServer server;
    if (!server.Start(&err)) {
        fprintf(stderr, "server: %s\n", qPrintable(err));
        return 1;
    }
    printf("\nprivate server on 127.0.0.1/%d:\n", server.Port());
    // Emptied so that the indexes 0 to 2 below mean the server runs.
    figures.clear();
    for (const Run &run : runs) {
        const QString receiver = copy(QStringLiteral("receiver.fdb"));
        // The peak is that of the child alone. Here the engine works in the server's process,
        // while in the embedded runs its memory counts towards the child's.
        const auto f = runChild(run.mode, server.TextForPath(run.source), server.TextForPath(receiver), server.Password());
        if (!f)
            return 1;
        print(run.what, *f);
        figures.append(*f);
    }
    printGoals(figures[0], figures[1], figures[2]);
    return 0;
}
