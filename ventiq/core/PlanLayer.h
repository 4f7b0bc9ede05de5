#pragma once
// A plan-sized layer that is one colour with filled rectangles on top: the
// fan bars, the structure editor's fan boxes, the zone highlight. It keeps
// what was drawn instead of a bitmap of the plan's size, so a large plan
// costs next to no memory here; any part is rendered on demand, pixel for
// pixel what an ARGB32 premultiplied bitmap of the plan's size, cleared and
// painted the same way with QPainter, would hold.
//
// The plan sampling maps (TPlanSampling) say which plan pixel each pixel of
// a target takes when a part of the plan is stretched onto it the way
// QPainter stretches an image without smoothing; with them the view composes
// its output at the paint box's size from the plan and the layers.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <limits>
#include <utility>
#include <vector>

// Which plan column and row every target column and row takes when the plan
// part is stretched onto a target of the given size (the part may reach
// beyond the plan). Untouched: the stretch leaves that target column or row
// as it was.
struct TPlanSampling
{
    static constexpr int Untouched = std::numeric_limits<int>::min();
    QRect Part;
    QSize Target;
    std::vector<int> Columns, Rows;
    // The target columns [first, last) whose plan column lies in [from, to],
    // likewise for rows. Empty when none.
    std::pair<int, int> ColumnRange(int from, int to) const { return range(Columns, FColumnRun, from, to); }
    std::pair<int, int> RowRange(int from, int to) const { return range(Rows, FRowRun, from, to); }
    // Sets the maps up for a stretch of the plan part onto a target of that
    // size (kept when part and target are as before).
    void Update(const QRect &part, QSize target);
    // The plan part as the stretch shows it, copied unblended into out
    // (made ARGB32 premultiplied at the target size): plan pixels where a
    // sample lies on the plan, outside where it lies beside it, transparent
    // where the stretch leaves the target untouched. plan is 32 bits a pixel.
    void Sample(const QImage &plan, QImage &out, const QColor &outside) const;
    // Blends an image lying at planPos (plan coordinates) over target as the
    // stretch shows it, as QPainter::drawImage blends it at the plan's size.
    void BlendOver(QImage &target, const QImage &img, QPoint planPos) const;

private:
    // The run of touched entries of a map, [first, last).
    using Run = std::pair<int, int>;
    static Run touched(const std::vector<int> &map);
    static std::pair<int, int> range(const std::vector<int> &map, Run run, int from, int to);
    Run FColumnRun{0, 0}, FRowRun{0, 0};
};

class TPlanLayer
{
public:
    // A layer of the given size, cleared to transparent.
    void Reset(QSize size);
    void Clear() { Reset(QSize()); }
    bool isNull() const { return FSize.isEmpty(); }
    QSize size() const { return FSize; }
    int width() const { return FSize.width(); }
    int height() const { return FSize.height(); }

    // As QImage::fill: the whole layer in one colour; forgets every rectangle.
    void fill(const QColor &color);
    // As QPainter::fillRect on the layer with the given composition mode.
    void fillRect(const QRect &r, const QColor &color,
                  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);
    int RectCount() const { return int(FRects.size()); }

    // A part of the layer in plan coordinates as an ARGB32 premultiplied
    // image; outside the layer transparent (as QImage::copy).
    QImage Copy(const QRect &part) const;
    // Blends the layer over target (the sampling's target, ARGB32
    // premultiplied) at the given opacity as QPainter::drawImage blends the
    // stretched layer: target pixel (x, y) takes the layer's pixel
    // (Columns[x], Rows[y]); untouched pixels and samples outside the layer
    // take nothing. Rendered a band of rows at a time, so no image of the
    // target's size is made.
    void BlendSampled(QImage &target, const TPlanSampling &s, qreal opacity = 1.0) const;

private:
    struct Rect
    {
        QRect R;
        QColor Color;
        QPainter::CompositionMode Mode;
    };
    QSize FSize;
    bool FFilled = false;
    QColor FBase;
    std::vector<Rect> FRects;
};
