/*
 * Keeps a rolling window of percentages for each named line and paints them as curves over a
 * dotted grid, with a legend underneath. Values enter only while the view is started; they are
 * clamped, appended to every line at once and trimmed, and a repaint is then requested. The legend
 * layout is worked out separately from painting because its height decides how much room is left
 * for the plot, and so that the same rectangles can be asked for from outside.
 */
#include "dravik/console/ScopeWidget.h"

#include <QPainter>
#include <QPainterPath>

TScopeWidget::TScopeWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(200, 100);
}

int TScopeWidget::AddLine(const QString &name, const QColor &color)
{
    FLines.append({name, color, {}});
    return int(FLines.size()) - 1;
}

void TScopeWidget::AddValues(const QList<int> &values)
{
    // Stopping freezes the stored values; it does not clear them.
    if (!FActive)
        return;
    // Every line gets exactly one new point per call, 0 if the list is too short, so the curves
    // stay aligned in time. Values beyond the last line are ignored.
    for (int i = 0; i < FLines.size(); ++i) {
        QVector<int> &v = FLines[i].values;
        v.append(qBound(0, i < values.size() ? values[i] : 0, 100));
        if (v.size() > kMaxPoints)
            v.remove(0, v.size() - kMaxPoints);
    }
    update();
}

void TScopeWidget::Clear()
{
    for (Line &l : FLines)
        l.values.clear();
    update();
}

QVector<int> TScopeWidget::Values(int line) const
{
    return line >= 0 && line < FLines.size() ? FLines[line].values : QVector<int>();
}

QString TScopeWidget::legendText(const Line &line) const
{
    return line.name + (line.values.isEmpty() ? QString() : QStringLiteral(" %1 %").arg(line.values.last()));
}

QList<QRect> TScopeWidget::legendRects(const QFontMetrics &fm) const
{
    constexpr int kMargin = 2, kGap = 12;
    const int rowHeight = fm.height() + 2;
    // Lay the texts out from the top of the legend area, then move the
    // whole block to the bottom of the widget.
    QList<QRect> rects;
    int x = kMargin, row = 0;
    for (const Line &l : FLines) {
        const int w = fm.horizontalAdvance(legendText(l));
        // The test on x keeps a text that is wider than the widget on the row it starts, instead
        // of leaving an empty row before it.
        if (x > kMargin && x + w > width() - kMargin) {
            x = kMargin;
            ++row;
        }
        rects.append(QRect(x, row * rowHeight, w, fm.height()));
        x += w + kGap;
    }
    // With height 100 and two rows of 16, top is 100 - 2 - 32 = 66.
    const int top = height() - kMargin - (row + 1) * rowHeight;
    for (QRect &r : rects)
        r.translate(0, top);
    return rects;
}

QList<QRect> TScopeWidget::LegendRects() const { return legendRects(fontMetrics()); }

void TScopeWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QFontMetrics fm = p.fontMetrics();
    const QList<QRect> legend = legendRects(fm);
    const int legendTop = legend.isEmpty() ? height() : legend.first().top();
    // The plot ends 4 pixels above the legend, so more legend rows make it flatter.
    const QRectF plot = QRectF(rect()).adjusted(2, 2, -2, 0).intersected(QRectF(0, 0, width(), legendTop - 4));

    // Grid at every 25 %.
    p.setPen(QPen(QColor(0, 90, 0), 1, Qt::DotLine));
    for (int pct = 0; pct <= 100; pct += 25) {
        const qreal y = plot.bottom() - plot.height() * pct / 100.0;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    p.setRenderHint(QPainter::Antialiasing);
    // 120 points span 119 steps, so a full line reaches the right edge exactly and a shorter one
    // ends before it.
    const qreal step = plot.width() / qreal(kMaxPoints - 1);
    for (int n = 0; n < FLines.size(); ++n) {
        const Line &l = FLines[n];
        if (l.values.size() >= 2) {
            QPainterPath path;
            for (int i = 0; i < l.values.size(); ++i) {
                const QPointF pt(plot.left() + i * step, plot.bottom() - plot.height() * l.values[i] / 100.0);
                if (i == 0)
                    path.moveTo(pt);
                else
                    path.lineTo(pt);
            }
            p.setPen(QPen(l.color, 1.5));
            p.drawPath(path);
        }
        // Legend below the plot.
        p.setPen(l.color);
        // legendRects() returns one rectangle per line in the same order, which makes n a valid
        // index here.
        p.drawText(legend[n], Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, legendText(l));
    }
}
