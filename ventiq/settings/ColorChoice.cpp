/*
 * Turns colour texts into QColor values and back, and lets the operator pick a colour starting
 * from such a text.
 */
#include "ventiq/settings/ColorChoice.h"

#include "ventiq/core/ColorText.h"

#include <QColorDialog>

namespace ColorChoice {

bool ColorOfText(const QString &text, QColor &color)
{
    TColor c = 0;
    if (!ColorText::StringToColor(text, c)) {
        color = QColor(0, 0, 0);
        return false;
    }
    color = QColor::fromRgb(ColorText::ColorToColor32(c));
    return true;
}

QString TextOfColor(const QColor &color)
{
    // Blue goes into the high byte and red into the low one: red 255, green 128, blue 0 gives
    // 0x80FF and so "$000080FF".
    const uint32_t v = (uint32_t(color.blue()) << 16) | (uint32_t(color.green()) << 8) | uint32_t(color.red());
    return QStringLiteral("$%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

bool Pick(QWidget *parent, const QString &text, QString &chosen)
{
    QColor initial;
    ColorOfText(text.isEmpty() ? QStringLiteral("$00000000") : text, initial);
    QColorDialog dialog(initial, parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    chosen = TextOfColor(dialog.currentColor());
    return true;
}

} // namespace ColourChoice
