// Prints a failure report of 500 and of 5,000 rows to a PDF file and prints
// the time per row and the peak resident memory after each run.
//   failurereport_bench [folder for the PDF files]

#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "marlun/services/ErrorReportPrinter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace
{
// Linux gives ru_maxrss in kB. It is the highest value since the process started and never falls,
// so the second run's figure includes the first.
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Run
{
    double msTotal = 0;
    double msPerRow = 0;
    long peakKb = 0;
};

// Builds the rows before the timer starts, so only the printing is measured. The row count has to
// be above 0, as the time is divided by it.
Run run(const QString &folder, int rows)
{
    auto list = std::make_unique<TFailureList>();
    // Row 1234, for example, reads Building 2/Hall 24/Fan 1234 at 12:20:34; minutes and seconds
    // are padded to two digits.
    for (int i = 0; i < rows; ++i)
        list->push_back(std::make_unique<TError>(QStringLiteral("Building %1/Hall %2/Fan %3").arg(i / 500).arg(i / 50).arg(i),
                                                 QStringLiteral("192.168.1.%1:4001/%2").arg(i % 250).arg(i % 247),
                                                 QStringLiteral("01.02.2025"), QStringLiteral("12:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                                                 QStringLiteral("COM1"), QStringLiteral("Failure %1: motor blocked").arg(i)));
    const QString file = folder + QStringLiteral("/report_%1.pdf").arg(rows);
    // Set before printing, so that the report goes to this file. The row count in the name keeps
    // the two reports apart.
    Printer().AddOutputFile(file);
    QElapsedTimer t;
    t.start();
    PrintFailureList(list);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%5d rows: %8.1f ms total, %7.3f ms per row, PDF %lld kB, peak resident %ld kB\n", rows, ms, ms / rows,
                QFileInfo(file).size() / 1024, peakKb());
    return {ms, ms / rows, peakKb()};
}
} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QApplication is constructed, which picks the platform then. The default
    // needs no display; a value set by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    // Without an argument the PDFs go to a temporary folder that is deleted at the end.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    // The small run comes first: after the large one, its peak would only repeat the larger value.
    const Run small = run(folder, 500);
    const Run large = run(folder, 5000);
    // Near 1 when the time grows in line with the rows; 2.0 ms against 1.6 ms per row gives 1.25.
    const double ratio = large.msPerRow / small.msPerRow;
    std::printf("time per row of 5,000 rows / of 500 rows: %.2f\n", ratio);
    auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    std::printf("goal: 5,000 rows in %.1f s (under 10 s): %s\n", large.msTotal / 1000.0, verdict(large.msTotal < 10000.0));
    std::printf("goal: per-row ratio %.2f (at most 1.5): %s\n", ratio, verdict(ratio <= 1.5));
    std::printf("goal: peak resident %.1f MB (under 300 MB): %s\n", double(large.peakKb) / 1024.0,
                verdict(large.peakKb < 300 * 1024));
    return 0;
}
