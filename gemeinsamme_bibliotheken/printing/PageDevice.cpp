/*
 * Measures text for page layout with Qt font metrics taken on the printer's device, and remembers
 * the results. Each pair of font and pixel size has one entry with its height and ascent, and the
 * widths of single texts are kept inside that entry, so all three queries go through metrics()
 * first.
 */
#include "gemeinsamme_bibliotheken/printing/PageDevice.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPrinter>

#include <cmath>

namespace
{
QFont qfont(const TPrintFont &font, int pixelSize)
{
    QFont f(font.Name);
    f.setPixelSize(qMax(1, pixelSize));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setFixedPitch(font.FixedPitch);
    return f;
}

// Colour and underline are left out because they do not change the measures; bold Tahoma at 83
// pixels gives "Tahoma|83|100".
QString key(const TPrintFont &font, int pixelSize)
{
    return QStringLiteral("%1|%2|%3%4%5").arg(font.Name).arg(pixelSize).arg(int(font.Bold)).arg(int(font.Italic)).arg(int(font.FixedPitch));
}
} // namespace

// The reference points into FCache and holds only until the next insertion there.
TPrinterPageDevice::TMetrics &TPrinterPageDevice::metrics(const TPrintFont &font, int pixelSize)
{
    const QString k = key(font, pixelSize);
    auto it = FCache.find(k);
    if (it == FCache.end()) {
        const QFontMetricsF fm(qfont(font, pixelSize), Printer().Handle());
        TMetrics m;
        m.height = fm.height();
        m.ascent = fm.ascent();
        it = FCache.insert(k, m);
    }
    return *it;
}

int TPrinterPageDevice::TextWidth(const TPrintFont &font, int pixelSize, const QString &text)
{
    TMetrics &m = metrics(font, pixelSize);
    auto it = m.widths.find(text);
    if (it != m.widths.end())
        return *it;
    const QFontMetricsF fm(qfont(font, pixelSize), Printer().Handle());
    const int w = int(std::lround(fm.horizontalAdvance(text)));
    // Texts of a report repeat (titles, dates); others are measured once.
    if (m.widths.size() < 4096)
        m.widths.insert(text, w);
    return w;
}

int TPrinterPageDevice::TextHeight(const TPrintFont &font, int pixelSize)
{
    // Rounded up, so that the cell is never lower than the measured height.
    return int(std::ceil(metrics(font, pixelSize).height));
}

int TPrinterPageDevice::Ascent(const TPrintFont &font, int pixelSize)
{
    return int(std::lround(metrics(font, pixelSize).ascent));
}
