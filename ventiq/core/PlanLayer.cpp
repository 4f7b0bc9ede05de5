#include "ventiq/core/PlanLayer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// A target pixel the stretch did not touch keeps this value; no source
// index reaches it.
constexpr quint32 kUntouched = 0xFFFFFFFFu;
constexpr int kMaxIndex = 0xFFFFFE;

// The source index every target pixel takes when a strip of len pixels is
// stretched onto one of targetLen pixels. The painter is asked directly: a
// strip whose pixels hold their own index is drawn the way the view draws
// its plan (ARGB32 premultiplied onto RGB32, no smoothing), so the view's
// own arithmetic and that of the stretch cannot drift apart. Across and
// down are independent in a stretch without rotation.
std::vector<int> stretchMap(int len, int targetLen, bool across)
{
    std::vector<int> map(size_t(std::max(0, targetLen)), TPlanSampling::Untouched);
    if (len <= 0 || targetLen <= 0)
        return map;
    if (len > kMaxIndex) {
        // Beyond what a pixel can number: the nearest pixel centre.
        for (int i = 0; i < targetLen; ++i)
            map[size_t(i)] = int(((long double)i + 0.5L) * len / targetLen);
        return map;
    }
    QImage index(across ? QSize(len, 1) : QSize(1, len), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < len; ++i) {
        const quint32 v = 0xFF000000u | quint32(i);
        if (across)
            reinterpret_cast<quint32 *>(index.scanLine(0))[i] = v;
        else
            *reinterpret_cast<quint32 *>(index.scanLine(i)) = v;
    }
    QImage out(across ? QSize(targetLen, 1) : QSize(1, targetLen), QImage::Format_RGB32);
    out.fill(kUntouched);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(out.rect(), index);
    }
    for (int i = 0; i < targetLen; ++i) {
        const quint32 v = across ? reinterpret_cast<const quint32 *>(out.constScanLine(0))[i]
                                 : *reinterpret_cast<const quint32 *>(out.constScanLine(i));
        map[size_t(i)] = v == kUntouched ? TPlanSampling::Untouched : int(v & 0xFFFFFFu);
    }
    return map;
}
} // namespace

// ---------------------------------------------------------------- sampling

void TPlanSampling::Update(const QRect &part, QSize target)
{
    if (part == Part && target == Target && !Columns.empty())
        return;
    Part = part;
    Target = target;
    Columns = stretchMap(part.width(), target.width(), true);
    Rows = stretchMap(part.height(), target.height(), false);
    for (int &c : Columns)
        if (c != Untouched)
            c += part.left();
    for (int &r : Rows)
        if (r != Untouched)
            r += part.top();
    FColumnRun = touched(Columns);
    FRowRun = touched(Rows);
}

TPlanSampling::Run TPlanSampling::touched(const std::vector<int> &map)
{
    // Untouched entries can only lie at the ends of a map.
    int first = 0, last = int(map.size());
    while (first < last && map[size_t(first)] == Untouched)
        ++first;
    while (last > first && map[size_t(last - 1)] == Untouched)
        --last;
    return {first, last};
}

std::pair<int, int> TPlanSampling::range(const std::vector<int> &map, Run run, int from, int to)
{
    // Inside its run the map rises along the target.
    const auto b = map.begin() + run.first, e = map.begin() + run.second;
    const auto lo = std::lower_bound(b, e, from);
    const auto hi = std::upper_bound(lo, e, to);
    return {int(lo - map.begin()), int(hi - map.begin())};
}

void TPlanSampling::Sample(const QImage &plan, QImage &out, const QColor &outside) const
{
    if (out.size() != Target || out.format() != QImage::Format_ARGB32_Premultiplied)
        out = QImage(Target, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return;
    const QImage src = plan.depth() == 32 ? plan : plan.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    quint32 outsideValue;
    {
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        one.fill(outside);
        outsideValue = *reinterpret_cast<const quint32 *>(one.constScanLine(0));
    }
    const int w = out.width();
    // The columns that sample the plan are one run; the others are
    // untouched or beside the plan.
    const auto [onFrom, onTo] = ColumnRange(0, src.width() - 1);
    auto besidePlan = [&](quint32 *line, int x) {
        line[x] = Columns[size_t(x)] == Untouched ? 0 : outsideValue;
    };
    for (int y = 0; y < out.height(); ++y) {
        const int row = Rows[size_t(y)];
        quint32 *line = reinterpret_cast<quint32 *>(out.scanLine(y));
        if (y > 0 && row == Rows[size_t(y - 1)]) {
            std::memcpy(line, out.constScanLine(y - 1), size_t(w) * 4);
            continue;
        }
        if (row == Untouched) {
            std::memset(line, 0, size_t(w) * 4);
            continue;
        }
        if (row < 0 || row >= src.height()) {
            for (int x = 0; x < w; ++x)
                besidePlan(line, x);
            continue;
        }
        const quint32 *from = reinterpret_cast<const quint32 *>(src.constScanLine(row));
        for (int x = 0; x < onFrom; ++x)
            besidePlan(line, x);
        const int *col = Columns.data();
        for (int x = onFrom; x < onTo; ++x)
            line[x] = from[col[x]];
        for (int x = std::max(onFrom, onTo); x < w; ++x)
            besidePlan(line, x);
    }
}

void TPlanSampling::BlendOver(QImage &target, const QImage &img, QPoint planPos) const
{
    if (img.isNull() || target.isNull())
        return;
    const auto [x0, x1] = ColumnRange(planPos.x(), planPos.x() + img.width() - 1);
    const auto [y0, y1] = RowRange(planPos.y(), planPos.y() + img.height() - 1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const QImage src = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage piece(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
    for (int y = y0; y < y1; ++y) {
        const quint32 *from = reinterpret_cast<const quint32 *>(src.constScanLine(Rows[size_t(y)] - planPos.y()));
        quint32 *line = reinterpret_cast<quint32 *>(piece.scanLine(y - y0));
        for (int x = x0; x < x1; ++x)
            line[x - x0] = from[Columns[size_t(x)] - planPos.x()];
    }
    QPainter p(&target);
    p.drawImage(QPoint(x0, y0), piece);
}

// ---------------------------------------------------------------- layer

void TPlanLayer::Reset(QSize size)
{
    FSize = size;
    FFilled = false;
    FBase = QColor();
    FRects.clear();
}

void TPlanLayer::fill(const QColor &color)
{
    FFilled = true;
    FBase = color;
    FRects.clear();
}

void TPlanLayer::fillRect(const QRect &r, const QColor &color, QPainter::CompositionMode mode)
{
    FRects.push_back({r, color, mode});
}

QImage TPlanLayer::Copy(const QRect &part) const
{
    QImage img(part.size(), QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return img;
    const QRect inside = part.intersected(QRect(QPoint(0, 0), FSize));
    img.fill(Qt::transparent);
    if (inside.isEmpty())
        return img;
    QImage local(inside.size(), QImage::Format_ARGB32_Premultiplied);
    if (FFilled)
        local.fill(FBase);
    else
        local.fill(Qt::transparent);
    if (!FRects.empty()) {
        QPainter p(&local);
        p.translate(-inside.topLeft());
        for (const Rect &r : FRects) {
            p.setCompositionMode(r.Mode);
            p.fillRect(r.R, r.Color);
        }
    }
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(inside.topLeft() - part.topLeft(), local);
    return img;
}

void TPlanLayer::BlendSampled(QImage &target, const TPlanSampling &s, qreal opacity) const
{
    if (target.isNull() || target.size() != s.Target || isNull())
        return;
    const int w = target.width();
    std::vector<int> emptyColumns;
    for (int x = 0; x < w; ++x)
        if (s.Columns[size_t(x)] < 0 || s.Columns[size_t(x)] >= FSize.width())
            emptyColumns.push_back(x);
    const QRect bounds(QPoint(0, 0), FSize);
    // The rectangles as target rectangles, in drawing order.
    std::vector<std::pair<QRect, const Rect *>> placed;
    placed.reserve(FRects.size());
    for (const Rect &r : FRects) {
        // The plan pixels the rectangle covers (an inverted rectangle covers
        // its normalised inside, as the painter does it).
        const QRect plan = r.R.normalized().intersected(bounds);
        if (plan.isEmpty())
            continue;
        const auto [x0, x1] = s.ColumnRange(plan.left(), plan.right());
        const auto [y0, y1] = s.RowRange(plan.top(), plan.bottom());
        if (x0 < x1 && y0 < y1)
            placed.emplace_back(QRect(x0, y0, x1 - x0, y1 - y0), &r);
    }
    constexpr int kBand = 64;
    QImage band(w, std::min(kBand, target.height()), QImage::Format_ARGB32_Premultiplied);
    QPainter out(&target);
    out.setOpacity(opacity);
    for (int top = 0; top < target.height(); top += kBand) {
        const int rows = std::min(kBand, target.height() - top);
        if (FFilled)
            band.fill(FBase);
        else
            band.fill(Qt::transparent);
        const QRect bandRect(0, top, w, rows);
        {
            QPainter p;
            for (const auto &[rect, r] : placed) {
                const QRect in = rect.intersected(bandRect).translated(0, -top);
                if (in.isEmpty())
                    continue;
                // An opaque colour replaces what lies under it, in either
                // mode; anything else the painter blends.
                const QRgb rgba = r->Color.rgba();
                if (qAlpha(rgba) == 255
                    && (r->Mode == QPainter::CompositionMode_SourceOver || r->Mode == QPainter::CompositionMode_Source)) {
                    for (int y = in.top(); y <= in.bottom(); ++y)
                        std::fill_n(reinterpret_cast<quint32 *>(band.scanLine(y)) + in.left(), in.width(), quint32(rgba));
                    continue;
                }
                if (!p.isActive())
                    p.begin(&band);
                p.setCompositionMode(r->Mode);
                p.fillRect(in, r->Color);
            }
        }
        // Untouched target pixels and samples outside the layer hold nothing.
        for (int y = 0; y < rows; ++y) {
            const int row = s.Rows[size_t(top + y)];
            quint32 *line = reinterpret_cast<quint32 *>(band.scanLine(y));
            if (row < 0 || row >= FSize.height())
                std::memset(line, 0, size_t(w) * 4);
            else
                for (int x : emptyColumns)
                    line[x] = 0;
        }
        out.drawImage(QPoint(0, top), band, QRect(0, 0, w, rows));
    }
}
