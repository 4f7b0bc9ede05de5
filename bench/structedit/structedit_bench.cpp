// structedit_bench: the structure file of 2,000 fans in 100 zones on 8
// interfaces through the real marlun.so on an embedded database: the export,
// the syntax check, the import per fan (also at 200 fans), and the syntax
// check of a file ten times as long.
// Goals: the ten-times file checks in at most 12 times the time; the import
// per fan at 2,000 fans within 1.3 times that at 200 fans.

#include "bench/common/BenchEnv.h"
#include "bench/common/BenchSeed.h"
#include "gemeinsamme_bibliotheken/text/CsvText.h"
#include "testsupport/database/TestDatabase.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/editors/UpSaveLoadCSV.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// A structure file: a root, zones below it (every tenth zone one level
// deeper), fans spread over the zones and 8 interfaces.
QString structureFile(int fans, int zones)
{
    QStringList lines{QStringLiteral("S;S"), QStringLiteral("C; 1; 127.0.0.1")};
    for (int i = 1; i <= 8; ++i)
        lines << QStringLiteral("I; %1; 1; 4;\"10.0.0.%1:4001\"; 1").arg(i);
    lines << QStringLiteral("Z; 1; 0;\"Werk\";\"\"");
    for (int z = 0; z < zones; ++z)
        lines << QStringLiteral("Z; %1; %2;\"Zone %3\";\"\"").arg(2 + z).arg(z % 10 == 0 || z < 10 ? 1 : 2 + z - z % 10).arg(z);
    for (int f = 0; f < fans; ++f)
        lines << QStringLiteral("F; %1; %2; %3; %4;\"%5\"; 1; %6;\"Fan %1\"")
                     .arg(10000 + f)
                     .arg(2 + f % zones)
                     .arg(f % 97 * 10)
                     .arg(f % 89 * 10)
                     .arg(1 + f / 8 % 200)
                     .arg(1 + f % 8);
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString write(const QString &path, const QString &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(CsvText::EncodeFile(text));
    return path;
}

double checkMs(const QString &text, int runs)
{
    const QStringList lines = CsvText::SplitLines(text);
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        QString message;
        if (!TSaveLoadCSV().CheckSyntax(lines, QLatin1Char(';'), {1}, message))
            fprintf(stderr, "check: %s\n", qPrintable(message));
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    benchenv::UsePrivateDirs(root, benchenv::SystemConfig::Machine);
    if (qEnvironmentVariableIsSet("STRUCTEDIT_BENCH_KEEP"))
        root.setAutoRemove(false);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    TestDatabase tdb;
    if (!benchseed::UseDatabase(tdb))
        return 1;
    TData data(QCoreApplication::applicationDirPath());
    if (data.DataModuleCreate() != TData::CreateResult::Ok ||
        !data.OpenUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1)) {
        fprintf(stderr, "no login\n");
        return 1;
    }
    data.Authorization.LoadPermissions(1);
    TSaveLoadCSV::FinalWaitMs = 0;

    // Import per fan at 200 and at 2,000 fans.
    double perFan[2] = {};
    const int sizes[2] = {200, 2000};
    for (int k = 0; k < 2; ++k) {
        const QString file = write(root.filePath(QStringLiteral("in%1.csv").arg(sizes[k])), structureFile(sizes[k], 100));
        double best = 1e18;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            if (!TSaveLoadCSV().LoadFromFile(file, nullptr)) {
                fprintf(stderr, "import of %d fans failed\n", sizes[k]);
                return 1;
            }
            best = std::min(best, t.nsecsElapsed() / 1e6);
        }
        perFan[k] = best / sizes[k];
        printf("import of %d fans in 100 zones on 8 interfaces (best of %d): %.1f ms, %.3f ms per fan\n", sizes[k], runs, best, perFan[k]);
    }
    const double importRatio = perFan[1] / perFan[0];
    printf("  import per fan at 2,000 / at 200: %.2f (goal <= 1.3)  %s\n", importRatio, importRatio <= 1.3 ? "met" : "MISSED");

    // Export of the stored 2,000 fans from the loaded tree.
    if (!data.Tree()->LoadFromDatabase(false)) {
        fprintf(stderr, "load failed\n");
        return 1;
    }
    double exportBest = 1e18;
    for (int i = 0; i < runs; ++i) {
        const QString out = root.filePath(QStringLiteral("out%1.csv").arg(i));
        QElapsedTimer t;
        t.start();
        if (!TSaveLoadCSV().SaveToFile(out)) {
            fprintf(stderr, "export failed\n");
            return 1;
        }
        exportBest = std::min(exportBest, t.nsecsElapsed() / 1e6);
    }
    printf("export of %zu nodes (best of %d): %.1f ms\n", data.Tree()->List().size(), runs, exportBest);

    // The syntax check, and of a file ten times as long.
    const double one = checkMs(structureFile(2000, 100), runs);
    const double ten = checkMs(structureFile(20000, 1000), runs);
    printf("syntax check of 2,000 fans: %.2f ms; of 20,000 fans: %.2f ms; ratio %.1f (goal <= 12)  %s\n", one, ten, ten / one,
           ten / one <= 12 ? "met" : "MISSED");
    return 0;
}
