/*
 * Turns recorded page operations back into painter calls, in the order they were recorded, so
 * later ones cover earlier ones. The painter is scaled once for the page, and its state is saved
 * and restored around the whole replay.
 */
#include "gemeinsamme_bibliotheken/printing/PrintPage.h"

#include <QFont>
#include <QPainter>
#include <QPen>

int TPrintFont::PixelSize(int dpiY) const
{
    // Adding 36, half of 72, rounds to the nearest pixel: 10 points at 600 dpi give 6036 / 72 =
    // 83.
    return int((int64_t(Size) * dpiY + 36) / 72);
}

namespace
{
QFont qfont(const TPageOp &op)
{
    QFont f(op.font.Name);
    f.setPixelSize(qMax(1, op.pixelSize));
    f.setBold(op.font.Bold);
    f.setItalic(op.font.Italic);
    f.setUnderline(op.font.Underline);
    f.setFixedPitch(op.font.FixedPitch);
    return f;
}
} // namespace

void ReplayPage(const TPrintPage &page, QPainter &painter, double scale)
{
    painter.save();
    painter.scale(scale, scale);
    for (const TPageOp &op : page.ops) {
        switch (op.kind) {
        case TPageOp::Text: {
            painter.save();
            painter.translate(op.rect.topLeft());
            if (op.angle != 0)
                painter.rotate(-op.angle);
            painter.fillRect(QRect(QPoint(0, 0), op.rect.size()), op.color);
            painter.setFont(qfont(op));
            painter.setPen(op.font.Color);
            painter.drawText(QPoint(0, op.ascent), op.text);
            painter.restore();
            break;
        }
        case TPageOp::Line:
            painter.setPen(QPen(op.color, qMax(1, op.width), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.drawLine(op.p1, op.p2);
            break;
        case TPageOp::Fill:
            painter.fillRect(op.rect, op.color);
            break;
        case TPageOp::RoundRect:
            painter.setPen(QPen(op.penColor, qMax(1, op.width)));
            painter.setBrush(op.color);
            // The recorded corner is the whole ellipse, while Qt expects its radii.
            painter.drawRoundedRect(op.rect, op.corner.width() / 2.0, op.corner.height() / 2.0);
            painter.setBrush(Qt::NoBrush);
            break;
        case TPageOp::Image:
            painter.drawImage(op.rect, op.image);
            break;
        }
    }
    painter.restore();
}
