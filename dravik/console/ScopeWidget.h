#pragma once
// An oscilloscope-like view: a few named lines of values from 0 to 100 %,
// drawn from the left as they come, the oldest dropping off.

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class TScopeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TScopeWidget(QWidget *parent = nullptr);

    int AddLine(const QString &name, const QColor &color);
    // Takes one value per line (clamped to 0..100); ignored while stopped.
    void AddValues(const QList<int> &values);

    void Start() { FActive = true; }
    void Stop() { FActive = false; }
    void Clear();
    bool Active() const { return FActive; }

    int LineCount() const { return int(FLines.size()); }
    // The values kept for a line, oldest first.
    QVector<int> Values(int line) const;

    static constexpr int kMaxPoints = 120;

    // Where each line's legend text goes below the plot at the current
    // width: the texts flow into as many rows as they need.
    QList<QRect> LegendRects() const;

    QSize sizeHint() const override { return QSize(320, 140); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line
    {
        QString name;
        QColor color;
        QVector<int> values;
    };
    QString legendText(const Line &line) const;
    QList<QRect> legendRects(const QFontMetrics &fm) const;

    QList<Line> FLines;
    bool FActive = false;
};
