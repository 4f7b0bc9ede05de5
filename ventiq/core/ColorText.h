#pragma once
// Colour texts as the display settings and the colour table store them: a
// colour name of the class library ("clRed", system colours such as
// "clBtnFace" fixed to the standard scheme's RGB) or a number text ("$" and
// hexadecimal digits, or decimal) of a colour value 00BBGGRR.

#include <QColor>
#include <QString>

#include <cstdint>

using TColor = int32_t;   // 00BBGGRR, or a system colour 0xFF0000nn
using TColor32 = uint32_t; // AARRGGBB

namespace ColorText {
// False for a text that is neither a name nor a number.
bool StringToColor(const QString &text, TColor &color);
// The name when the value has one, else "$" and eight hexadecimal digits.
QString ColorToString(TColor color);
// System colours resolved, red and blue swapped into ARGB, alpha 255.
TColor32 ColorToColor32(TColor color);
// Relative luminance of a colour (sRGB, 0 black .. 1 white) and the contrast
// ratio of two colours (1 .. 21), as the accessibility guidelines define them.
double RelativeLuminance(const QColor &c);
double ContrastRatio(const QColor &a, const QColor &b);
// Black or white, whichever has the higher contrast ratio on the background.
// The better of the two always reaches 4.5:1 (the guidelines' level AA for
// normal text), whatever the background: state colours, table cells and the
// status page all take their text colour from here.
QColor ContrastTextColor(const QColor &background);
} // namespace ColorText
