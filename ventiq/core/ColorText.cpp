/*
 * Converts between colour texts, 00BBGGRR values and ARGB values, and picks a readable text colour
 * for a background. StringToColor and ColorToString share the name table, so a named value
 * survives the way to text and back. ColorToColor32 resolves system colours through the fixed
 * scheme table. The contrast functions build on each other: ContrastTextColor compares black and
 * white by the luminance that RelativeLuminance computes from the linearised channels.
 */
#include "ventiq/core/ColorText.h"

#include <algorithm>
#include <cmath>

namespace ColorText {
namespace {
struct Named
{
    const char *name;
    uint32_t value;
};
// The colour names of the class library; the system colours (0xFF0000nn)
// after the plain ones.
const Named kNames[] = {
    {"clBlack", 0x000000},       {"clMaroon", 0x000080},      {"clGreen", 0x008000},      {"clOlive", 0x008080},
    {"clNavy", 0x800000},        {"clPurple", 0x800080},      {"clTeal", 0x808000},       {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},      {"clRed", 0x0000FF},         {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},        {"clFuchsia", 0xFF00FF},     {"clAqua", 0xFFFF00},       {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},  {"clSkyBlue", 0xF0CAA6},     {"clCream", 0xF0FBFF},      {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},      {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001}, {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003}, {"clMenu", 0xFF000004}, {"clWindow", 0xFF000005}, {"clWindowFrame", 0xFF000006},
    {"clMenuText", 0xFF000007}, {"clWindowText", 0xFF000008}, {"clCaptionText", 0xFF000009},
    {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B}, {"clAppWorkSpace", 0xFF00000C},
    {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E}, {"clBtnFace", 0xFF00000F},
    {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011}, {"clBtnText", 0xFF000012},
    {"clInactiveCaptionText", 0xFF000013}, {"clBtnHighlight", 0xFF000014}, {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016}, {"clInfoText", 0xFF000017}, {"clInfoBk", 0xFF000018}, {"clHotLight", 0xFF00001A},
    {"clGradientActiveCaption", 0xFF00001B}, {"clGradientInactiveCaption", 0xFF00001C},
    {"clMenuHighlight", 0xFF00001D}, {"clMenuBar", 0xFF00001E},
};
// RGB (as 00BBGGRR) of the system colours 0 to 30 in the standard scheme.
const uint32_t kSystem[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
    0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
    0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};
} // namespace

bool StringToColor(const QString &text, TColor &color)
{
    const QString t = text.trimmed();
    // Names are tried first and without regard to case; only a text that matches none is read as a
    // number.
    for (const Named &n : kNames)
        if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            color = TColor(n.value);
            return true;
        }
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The range covers signed and unsigned 32-bit notation, so -16777211 and $FF000005 both mean
    // clWindow. The test for a minus sign rejects texts like $-5. On failure the caller's colour
    // stays untouched.
    if (!ok || t.mid(1).startsWith(QLatin1Char('-')) || v < INT32_MIN || v > qlonglong(UINT32_MAX))
        return false;
    color = TColor(uint32_t(v));
    return true;
}

QString ColorToString(TColor color)
{
    for (const Named &n : kNames)
        if (uint32_t(color) == n.value)
            return QString::fromLatin1(n.name);
    // The value is printed unsigned and padded, so 0x00ABCDEF becomes $00ABCDEF.
    return QStringLiteral("$%1").arg(uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

TColor32 ColorToColor32(TColor color)
{
    uint32_t c = uint32_t(color);
    // The low byte is the index into kSystem; an index above 30 gives black. clHighlight
    // (0xFF00000D) takes entry 13, 0xD77800, and comes out as 0xFF0078D7.
    if ((c & 0xFF000000u) == 0xFF000000u)
        c = (c & 0xFF) < 31 ? kSystem[c & 0xFF] : 0;
    const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

double RelativeLuminance(const QColor &c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        // Undoes the sRGB transfer curve, which is a straight line near black and a power curve
        // above it.
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    // Sorting the two luminances makes the ratio independent of the argument order. Black and
    // white give 1.05 / 0.05 = 21.
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ContrastTextColor(const QColor &background)
{
    // White gives 1.05 / (L + 0.05), black (L + 0.05) / 0.05; they are equal
    // at L = 0.179, where both are 4.58.
    const double l = RelativeLuminance(background);
    // Pure red has L = 0.2126: white reaches about 4.0, black about 5.25, so the text is black. A
    // tie also gives black.
    return 1.05 / (l + 0.05) > (l + 0.05) / 0.05 ? QColor(Qt::white) : QColor(Qt::black);
}
} // namespace ColorText
