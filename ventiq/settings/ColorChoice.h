#pragma once
// Colour texts of the display dialogs and the colour picker they share. A
// colour text is a colour name or a number ("$" and hexadecimal digits) of
// a colour 00BBGGRR; what the picker gives back is written as "$" and eight
// upper-case hexadecimal digits.

#include <QColor>
#include <QString>

class QWidget;

namespace ColorChoice {
// The RGB colour of a colour text; false (and black) for a text that is
// neither a name nor a number.
bool ColorOfText(const QString &text, QColor &color);
// "$00BBGGRR" of a colour, upper-case.
QString TextOfColor(const QColor &color);
// Opens the picker preselected with the colour of text ("$00000000" when
// text is empty); true and the new text when the operator confirmed.
bool Pick(QWidget *parent, const QString &text, QString &chosen);
} // namespace ColourChoice
