/*
 * Converts between colour texts and QColor and runs the picker dialog, whose start colour and
 * result pass through these two conversions.
 */
#include "ventiq/settings/ColourChoice.h"

#include "ventiq/core/ColorText.h"

#include <QColorDialog>

namespace ColourChoice {

bool ColourOfText(const QString &text, QColor &colour)
{
    TColor c = 0;
    if (!ColorText::StringToColor(text, c)) {
        colour = QColor(0, 0, 0);
        return false;
    }
    colour = QColor::fromRgb(ColorText::ColorToColor32(c));
    return true;
}

QString TextOfColour(const QColor &colour)
{
    const uint32_t v = (uint32_t(colour.blue()) << 16) | (uint32_t(colour.green()) << 8) | uint32_t(colour.red());
    return QStringLiteral("$%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// chosen is written only after the dialog is accepted; a cancel leaves it as it was. A text that
// is no colour opens the picker on black, since ColourOfText sets black when it fails.
bool Pick(QWidget *parent, const QString &text, QString &chosen)
{
    QColor initial;
    ColourOfText(text.isEmpty() ? QStringLiteral("$00000000") : text, initial);
    QColorDialog dialog(initial, parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    chosen = TextOfColour(dialog.currentColor());
    return true;
}

} // namespace ColourChoice
