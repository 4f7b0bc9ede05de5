#include "ventiq/core/GraphicsEditGrid.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const QString kSource = QStringLiteral("UpGraphicsEditGrid");
TGraphicsEditGrid *gGrid = nullptr;
int r(double v) { return int(std::nearbyint(v)); }
// Grid lines closer than this on the screen are not drawn.
constexpr double kMinLineDistance = 10.0;
} // namespace

TGraphicsEditGrid::TGraphicsEditGrid()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Gitternetz Verwaltung wird initialisiert"));
    SmallPen = QPen(QColor(0, 0, 255), 1, Qt::DotLine);
    MainPen = QPen(QColor(0, 0, 128), 1, Qt::SolidLine);
    StartPen = QPen(QColor(128, 128, 128), 6, Qt::SolidLine);
    StartPen.setCapStyle(Qt::FlatCap);
    FontNormal = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    FontNormal.setPixelSize(12);
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Beschriftungsschriftart: ") + FontNormal.family());
}

TGraphicsEditGrid *TGraphicsEditGrid::Acquire()
{
    if (!gGrid)
        gGrid = new TGraphicsEditGrid;
    ++gGrid->FRefCount;
    return gGrid;
}

void TGraphicsEditGrid::Release()
{
    if (!gGrid || --gGrid->FRefCount > 0)
        return;
    delete gGrid;
    gGrid = nullptr;
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Gitterverwaltung freigegeben"));
}

TGraphicsEditGrid *TGraphicsEditGrid::Instance() { return gGrid; }

void TGraphicsEditGrid::SetXScale(float v)
{
    FXScale = v;
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Neuer X-Faktor: ") + QString::number(v));
}

void TGraphicsEditGrid::SetYScale(float v)
{
    FYScale = v;
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Neuer Y-Faktor: ") + QString::number(v));
}

void TGraphicsEditGrid::SetThicknesShowsSpacing(bool v)
{
    if (v == FThicknesShowsSpacing)
        return;
    FThicknesShowsSpacing = v;
    StartPen.setWidth(v ? FanMargin + 2 : 3);
}

void TGraphicsEditGrid::DrawGrid(QImage &canvas) const
{
    if (canvas.isNull())
        return;
    const int W = canvas.width(), H = canvas.height();
    const bool bands = FThicknesShowsSpacing;
    const int a = bands ? FanWidth + FanMargin : FanWidth;
    const int b = bands ? FanHeight + FanMargin : FanHeight;
    if (a <= 0 || b <= 0)
        return;
    const int m = bands ? FanMargin : 1;
    auto sx = [this](int x) { return r(double(x) * FXScale); };
    auto sy = [this](int y) { return r(double(y) * FYScale); };
    QPainter p(&canvas);
    // The grid covers the plan as it is shown, not the box beside it. A band
    // is as wide as the spacing it stands for at the plan's scale; thin lines
    // closer than a few pixels on the screen are left out, the primary lines
    // alone then show the raster (a denser grid would hide the plan).
    const int right = std::min(W, sx(PlanWidth)), bottom = std::min(H, sy(PlanHeight));
    // A band narrower than two screen pixels is drawn as a line.
    auto band = [&](int at, int scaledAt) { return bands && at - scaledAt >= 2 ? at : scaledAt + 1; };
    auto lines = [&](int stepX, int stepY) {
        if (stepX * FXScale >= kMinLineDistance)
            for (int x = XOffset; x < PlanWidth; x += stepX)
                for (int i = sx(x), end = band(sx(x + m), sx(x)); i < end; ++i)
                    p.drawLine(i, 0, i, bottom);
        if (stepY * FYScale >= kMinLineDistance)
            for (int y = YOffset; y < PlanHeight; y += stepY)
                for (int i = sy(y), end = band(sy(y + m), sy(y)); i < end; ++i)
                    p.drawLine(0, i, right, i);
    };
    p.setPen(SmallPen);
    lines(a, b);
    p.setPen(MainPen);
    lines(a * PrimaryVerticalInterval, b * PrimaryHorizontalInterval);
    p.setPen(StartPen);
    const int plus = bands ? 1 : 0;
    const int t = r(10 * FYScale), u = r(bottom - 10 * FYScale), v = r(10 * FXScale), w = r(right - 10 * FXScale);
    if (a * FXScale >= kMinLineDistance)
        for (int x = XOffset; x < PlanWidth; x += a) {
            p.drawLine(sx(x) + plus, 0, sx(x) + plus, t);
            p.drawLine(sx(x) + plus, bottom, sx(x) + plus, u);
        }
    if (b * FYScale >= kMinLineDistance)
        for (int y = YOffset; y < PlanHeight; y += b) {
            p.drawLine(0, sy(y) + plus, v, sy(y) + plus);
            p.drawLine(right, sy(y) + plus, w, sy(y) + plus);
        }
    // Labels: every primary line at both ends, each on its own white field:
    // fan marks and lines under a label never make it unreadable.
    p.setFont(FontNormal);
    p.setPen(Qt::black);
    const QFontMetrics fm(FontNormal);
    for (const TLabel &l : Labels(W, H)) {
        p.fillRect(l.Box, Qt::white);
        if (l.Vertical) {
            p.save();
            p.translate(l.Box.left(), l.Box.bottom() + 1);
            p.rotate(-90);
            p.drawText(0, fm.ascent(), l.Text);
            p.restore();
        } else {
            p.drawText(l.Box.left(), l.Box.top() + fm.ascent(), l.Text);
        }
    }
}

QList<TGraphicsEditGrid::TLabel> TGraphicsEditGrid::Labels(int canvasWidth, int canvasHeight) const
{
    QList<TLabel> out;
    const bool bands = FThicknesShowsSpacing;
    const int a = bands ? FanWidth + FanMargin : FanWidth;
    const int b = bands ? FanHeight + FanMargin : FanHeight;
    if (a <= 0 || b <= 0 || PlanWidth == 0 || PlanHeight == 0)
        return out;
    auto sx = [this](int x) { return r(double(x) * FXScale); };
    auto sy = [this](int y) { return r(double(y) * FYScale); };
    const int right = std::min(canvasWidth, sx(PlanWidth)), bottom = std::min(canvasHeight, sy(PlanHeight));
    const QFontMetrics fm(FontNormal);
    const int h = fm.height();
    // A label that would leave the plan or touch one placed before it is
    // left out: the labels of the vertical lines come first, those of the
    // horizontal lines take the places that remain (at the corners and
    // along the right and bottom edges the two sets would overlap).
    const QRect plan(0, 0, right, bottom);
    auto add = [&](const QRect &box, const QString &text, bool vertical) {
        if (!plan.contains(box))
            return;
        const QRect spaced = box.adjusted(-2, -2, 2, 2);
        for (const TLabel &l : out)
            if (l.Box.intersects(spaced))
                return;
        out << TLabel{box, text, vertical};
    };
    for (int x = XOffset; x < PlanWidth; x += a * PrimaryVerticalInterval) {
        const QString text = QString::number(x - XOffset);
        const int tw = fm.horizontalAdvance(text);
        add(QRect(sx(x), 2, h, tw), text, true);
        add(QRect(sx(x), bottom - 2 - tw, h, tw), text, true);
    }
    for (int y = YOffset; y < PlanHeight; y += b * PrimaryHorizontalInterval) {
        const QString text = QString::number(y - YOffset);
        const int tw = fm.horizontalAdvance(text);
        add(QRect(2, sy(y), tw, h), text, false);
        add(QRect(right - tw - 2, sy(y), tw, h), text, false);
    }
    return out;
}
