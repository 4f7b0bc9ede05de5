/*
 * Draws percentages as coloured lines over a dotted grid, with a legend giving each line's latest
 * value. AddLine returns the index that Values takes, and AddValues appends one value to every
 * line, or nothing while m_active is false. Changes only schedule a repaint, which draws from the
 * stored values.
 */
#include "ScopeWidget.h"

#include <QPainter>
#include <QPainterPath>

TScopeWidget::TScopeWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(200, 100);
}

int TScopeWidget::AddLine(const QString &name, const QColor &colour)
{
    m_lines.append({name, colour, {}});
    return int(m_lines.size()) - 1;
}

void TScopeWidget::AddValues(const QList<int> &values)
{
    if (!m_active)
        return;
    for (int i = 0; i < m_lines.size(); ++i) {
        QVector<int> &v = m_lines[i].values;
        // Lines without a value get 0, surplus values are ignored and the rest is limited to
        // 0..100: {130} on two lines stores 100 and 0.
        v.append(qBound(0, i < values.size() ? values[i] : 0, 100));
        // Drops the oldest values, so a full line scrolls to the left.
        if (v.size() > kMaxPoints)
            v.remove(0, v.size() - kMaxPoints);
    }
    update();
}

void TScopeWidget::Clear()
{
    for (Line &l : m_lines)
        l.values.clear();
    update();
}

QVector<int> TScopeWidget::Values(int line) const
{
    return line >= 0 && line < m_lines.size() ? m_lines[line].values : QVector<int>();
}

void TScopeWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QFontMetrics fm = p.fontMetrics();
    const int legend = fm.height() + 4;
    const QRectF plot = QRectF(rect()).adjusted(2, 2, -2, -legend);

    // Grid at every 25 %.
    p.setPen(QPen(QColor(0, 90, 0), 1, Qt::DotLine));
    for (int pct = 0; pct <= 100; pct += 25) {
        const qreal y = plot.bottom() - plot.height() * pct / 100.0;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    p.setRenderHint(QPainter::Antialiasing);
    // kMaxPoints values span the whole width; a shorter line ends before the right edge.
    const qreal step = plot.width() / qreal(kMaxPoints - 1);
    qreal x = plot.left();
    for (const Line &l : m_lines) {
        // A single value makes no line, but still shows in the legend.
        if (l.values.size() >= 2) {
            QPainterPath path;
            for (int i = 0; i < l.values.size(); ++i) {
                const QPointF pt(plot.left() + i * step, plot.bottom() - plot.height() * l.values[i] / 100.0);
                if (i == 0)
                    path.moveTo(pt);
                else
                    path.lineTo(pt);
            }
            p.setPen(QPen(l.colour, 1.5));
            p.drawPath(path);
        }
        // Legend below the plot.
        p.setPen(l.colour);
        const QString text = l.name + (l.values.isEmpty() ? QString() : QStringLiteral(" %1 %").arg(l.values.last()));
        p.drawText(QPointF(x, rect().bottom() - 4), text);
        x += fm.horizontalAdvance(text) + 12;
    }
}
