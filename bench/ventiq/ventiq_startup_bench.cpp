// ventiq_startup_bench [runs]: Ventiq started as a process on an embedded
// test database until the login window is painted (with the library load,
// the database connection and the configurations taken from the log's time
// stamps), and the login itself in process (OpenUser, rights, palette).
// Goals: first paint under 1 s, login under 0.5 s.

#include "bench/common/BenchEnv.h"
#include "bench/common/BenchSeed.h"
#include "testsupport/database/TestDatabase.h"
#include "ventiq/core/TolvaData.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Valid only once QApplication exists. Both the program to start and the directory given to TData
// come from here, so Ventiq has to lie beside this executable.
QString binDir() { return QCoreApplication::applicationDirPath(); }

// Time stamp (ms since the epoch) of the first log line that contains text.
qint64 stamp(const QString &log, const QString &text)
{
    // The first match wins, so a text logged again later does not move the stamp.
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (line.contains(text)) {
            // The stamp fills the first 23 characters: 10 for the date, a space, 12 for the time
            // with milliseconds. It is read as local time and becomes comparable with
            // currentMSecsSinceEpoch().
            const QDateTime t = QDateTime::fromString(line.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            return t.isValid() ? t.toMSecsSinceEpoch() : -1;
        }
    return -1;
}

// Takes a copy, so sorting leaves the caller's order alone. For an even count the upper middle
// value is returned: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and index 2 gives 3.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    // Declared first and so destroyed last: the directory outlasts the application, the database
    // and the logs written into it.
    QTemporaryDir root;
    QDir().mkpath(root.filePath("runtime"));
    QFile::setPermissions(root.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    benchenv::UsePrivateDirs(root, benchenv::SystemConfig::Machine);
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which max raises to one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    TestDatabase tdb;
    if (!benchseed::UseDatabase(tdb))
        return 1;

    std::vector<double> paint, library, connection, configurations, rest;
    for (int i = 0; i < runs; ++i) {
        // A log of its own for each run keeps stamp() from finding a line of an earlier run.
        const QString logFile = root.filePath(QStringLiteral("log%1.txt").arg(i));
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // Two clocks: wall time to subtract from the log's stamps, and the monotonic timer for the
        // total.
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer t;
        t.start();
        p.start(binDir() + QStringLiteral("/Ventiq"), {QStringLiteral("/L"), QStringLiteral("/LF") + logFile});
        QString log;
        // Rereads the whole log on each poll. A child that has ended also stops the wait, so a
        // failed start does not cost the full 30 seconds.
        const bool shown = QTest::qWaitFor([&] {
            QFile f(logFile);
            if (f.open(QIODevice::ReadOnly))
                log = QString::fromUtf8(f.readAll());
            return log.contains(QStringLiteral("Anmeldedialog angezeigt")) || p.state() == QProcess::NotRunning;
        }, 30000);
        // Read before the kill, so ending the child is not counted.
        const double total = t.nsecsElapsed() / 1e6;
        p.kill();
        p.waitForFinished();
        // The wait also succeeds when the process merely ended, hence the second look for the
        // text.
        if (!shown || !log.contains(QStringLiteral("Anmeldedialog angezeigt"))) {
            fprintf(stderr, "run %d: the login window was not shown\n", i);
            return 1;
        }
        const qint64 api = stamp(log, QStringLiteral("API-Objekt erzeugt"));
        const qint64 db = stamp(log, QStringLiteral("Datenbankverbindung geöffnet"));
        const qint64 cfg = stamp(log, QStringLiteral("Konfigurationen geladen"));
        const qint64 shownAt = stamp(log, QStringLiteral("Anmeldedialog angezeigt"));
        paint.push_back(total);
        // The four parts join end to end: with started 1000, api 1400, db 1450, cfg 1600 and
        // shownAt 1700 they are 400, 50, 150 and 100.
        library.push_back(double(api - started));
        connection.push_back(double(db - api));
        configurations.push_back(double(cfg - db));
        rest.push_back(double(shownAt - cfg));
    }
    printf("process start to first paint of the login window (median of %d): %.1f ms (goal < 1000)\n", runs, median(paint));
    // Each median is taken on its own, so the parts need not add up to the total above.
    printf("  to the API object (process, application, library load): %.1f ms\n", median(library));
    printf("  InitDatabaseConnection: %.1f ms\n", median(connection));
    printf("  configurations: %.1f ms\n", median(configurations));
    printf("  rest (display settings, report texts, login window): %.1f ms\n", median(rest));

    std::vector<double> logins;
    {
        TData data(binDir());
        if (data.DataModuleCreate() != TData::CreateResult::Ok) {
            fprintf(stderr, "data module not created\n");
            return 1;
        }
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            // Each round logs in again on the same data module. The result is checked only after
            // the time is taken.
            const bool in = data.OpenUser(QString::fromLatin1(TestDatabase::kAdminName),
                                          QString::fromLatin1(TestDatabase::kAdminPassword), 1);
            data.Authorization.LoadPermissions(1);
            data.LoadFanPWMColors();
            logins.push_back(t.nsecsElapsed() / 1e6);
            if (!in) {
                fprintf(stderr, "login failed\n");
                return 1;
            }
        }
    }
    printf("one login (OpenUser, rights, palette; median of %d): %.1f ms (goal < 500)\n", runs, median(logins));
    return 0;
}
