// Fuzzing of the print markup: the input's lines go through Writeln and,
// split at the first byte, through TabDruck at a tab stop, over a recording
// page with fixed metrics. Errors that reach the caller must be range
// errors (an index outside the tab stops); nothing else may escape.

#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"
#include "gemeinsamme_bibliotheken/printing/tests/FixedPageDevice.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char arg0[] = "markup_fuzz";
    static char *argv[] = {arg0, nullptr};
    static QGuiApplication *app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (size == 0)
        return 0;
    const int tab = int(data[0] % 90) - 5;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TStdDrucker d(nullptr, std::make_unique<FixedPageDevice>());
    d.BeginDoc();
    try {
        d.TabDruck(tab, text.left(2000));
    } catch (const ERangeError &) {
    }
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        try {
            d.Writeln(line);
        } catch (const ERangeError &) {
        }
        if (d.RestZeilen() < 1)
            d.NewPage();
    }
    d.ClearCanvas();
    return 0;
}
