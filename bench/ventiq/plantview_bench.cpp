// plantview_bench: the plant view on a generated 4,000 x 3,000 plan with
// 5,000 fans, offscreen on a 1,600 x 1,000 paint box: loading the plan,
// rebuilding the fan layer, a repaint at 100 %, at the first zoom level and
// at the second with three info lines per fan, one wheel step, the hit test,
// the selection of the shown area, the zoom window's draw, and the memory the
// plan adds: resident (VmRSS) and peak (VmHWM) from /proc/self/status before
// loading and after the plan was shown and repainted at several zooms, with
// a zone highlighted, the zoom window open and in edit mode.
// Goals: a repaint under 50 ms at 100 % (half of the 100 ms it may take, so
// that a slower machine stays within it) and under 50 ms from the first zoom
// level on; the fans add at most half the cost of painting the plan alone;
// FindFan under 10 µs; at most 110 MB added for the 4,000 x 3,000 plan (its
// picture alone is 46 MB), both resident and at the peak.
// With "--pictures PREFIX" the repaints at 100 % and at the first zoom level
// are also written as PREFIX-100.png and PREFIX-level1.png.

#include "ventiq/core/ColorManager.h"
#include "ventiq/core/FanInfoTexts.h"
#include "ventiq/core/FanPositionManager.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/ZoomView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QStandardItem>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <unistd.h>

namespace {
// A figure of /proc/self/status in megabytes (VmRSS, VmHWM).
double statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key) && line.size() > int(std::strlen(key)) && line[int(std::strlen(key))] == ':')
            return line.mid(int(std::strlen(key)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts the peak (VmHWM) afresh at the current resident size.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Median of n runs in milliseconds.
double medianMs(int n, const std::function<void()> &f)
{
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer clock;
        clock.start();
        f();
        t.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

QImage icon(QRgb background)
{
    QImage i(24, 24, QImage::Format_ARGB32);
    i.fill(background);
    QPainter p(&i);
    p.setPen(Qt::black);
    p.drawEllipse(3, 3, 17, 17);
    return i;
}

const QSize planSize(4000, 3000), box(1600, 1000);
const int fanCount = 5000;

struct Figures
{
    double loadMs = 0, reinitMs = 0, plainMs = 0, paint100 = 0, paintL1 = 0, paintL2 = 0, wheelMs = 0, findUs = 0, selectMs = 0,
           zoomDrawMs = 0;
    int shownFans = 0, hits = 0, selected = 0;
    bool peakReset = false;
    double rssBefore = 0, peakBefore = 0, rssAfter = 0, peakAfter = 0;
};

// The random places and states of the fans and of the hit test, from one
// seeded generator.
struct RandomPlaces
{
    std::mt19937 rng{7};
    std::uniform_int_distribution<int> xs{20, planSize.width() - 40}, ys{20, planSize.height() - 40}, st{8, 11}, pwm{-1, 100};
};

// The plan: walls and rooms on a light background, written as PNG.
void writePlan(const QString &planFile)
{
    QImage plan(planSize, QImage::Format_RGB32);
    plan.fill(QColor(240, 240, 232));
    QPainter p(&plan);
    p.setPen(QPen(QColor(80, 80, 80), 6));
    for (int x = 100; x < planSize.width(); x += 400)
        p.drawLine(x, 50, x, planSize.height() - 50);
    for (int y = 100; y < planSize.height(); y += 300)
        p.drawLine(50, y, planSize.width() - 50, y);
    p.end();
    plan.save(planFile);
}

void setUpDisplay(TGraphicsData &display)
{
    display.SetDefaults();
    display.FanBoxWidthOrig = display.FanBoxWidth;
    auto &b = display.Bitmaps();
    b.FanOKBitmap = icon(0xFFFFFFFF);
    b.FanWarningBitmap = icon(0xFFFFC000);
    b.FanFailureBitmap = icon(0xFFFF0000);
    b.FanNoComBitmap = icon(0xFFFFFF00);
    b.FanUnknownBitmap = icon(0xFF808080);
}

// 5,000 fans spread over the plan, in a zone that shows three lines.
void makeFans(const TGraphicsData &display, TStructureTreeNodeData &zone, RandomPlaces &r,
              std::vector<std::unique_ptr<TStructureTreeNodeData>> &nodes, QList<TStructureTreeNodeData *> &list)
{
    zone.NodeType = stGroupNode;
    zone.HasOwnIconInfoTexts = true;
    zone.DisplayInfoIDs = {1, 2, 4};
    for (int i = 0; i < fanCount; ++i) {
        auto n = std::make_unique<TStructureTreeNodeData>(0);
        n->ID = n->NodeID = 100 + i;
        n->NodeType = stFanNode;
        n->Title = QStringLiteral("Fan %1").arg(i);
        n->FanAdress = QString::number(i % 247 + 1);
        n->FanInterfaceAddress = QStringLiteral("10.0.0.%1:502").arg(i % 50);
        n->TopLeftX = r.xs(r.rng);
        n->TopLeftY = r.ys(r.rng);
        n->BottomRightX = n->TopLeftX + display.FanBoxWidth;
        n->BottomRightY = n->TopLeftY + display.FanBoxHeight;
        n->SetFailureStatus(uint32_t(r.st(r.rng)));
        n->CurrentSpeedPWM = r.pwm(r.rng);
        n->ParentNodeData = &zone;
        list << n.get();
        nodes.push_back(std::move(n));
    }
}

// Loads the plan, with the memory figures before it; false when it failed.
bool loadPlan(TGrafik &view, const QString &planFile, QStandardItem &node, Figures &f)
{
    // The bench's own plan image is gone by now; the peak starts here.
    f.peakReset = resetPeak();
    f.rssBefore = statusMb("VmRSS");
    f.peakBefore = statusMb("VmHWM");
    QElapsedTimer clock;
    clock.start();
    view.LoadBitMap(planFile, &node);
    f.loadMs = clock.nsecsElapsed() / 1e6;
    return view.FloorPlanOK();
}

// The plan alone, then with the fans, at 100 % and at both zoom levels; the
// pictures at 100 % and at the first zoom level go to the named files when
// given (to compare what is drawn before and after a change).
void measurePaints(TGrafik &view, TFanPositionManager &fans, const TGraphicsData &display, const QList<TStructureTreeNodeData *> &list,
                   Figures &f, const QString &picturePrefix)
{
    view.Zoom(100, false);
    f.plainMs = medianMs(9, [&] { view.Paint(); });
    fans.SetFans(list);
    QElapsedTimer clock;
    clock.start();
    view.ReinitFanMap(false, false);
    f.reinitMs = clock.nsecsElapsed() / 1e6;
    f.paint100 = medianMs(9, [&] { view.Paint(); });
    if (!picturePrefix.isEmpty())
        view.Buffer().save(picturePrefix + QStringLiteral("-100.png"));

    view.Zoom(display.ZoomLevel1, false);
    view.SetLogPosition(1500, 1000);
    f.paintL1 = medianMs(9, [&] { view.Paint(); });
    if (!picturePrefix.isEmpty())
        view.Buffer().save(picturePrefix + QStringLiteral("-level1.png"));
    view.Zoom(display.ZoomLevel2, false);
    view.SetLogPosition(1500, 1000);
    FanInfoTexts::ShowTitles = true;
    f.paintL2 = medianMs(9, [&] { view.Paint(); });
    f.shownFans = int(fans.SelectedFans.size());
}

// One wheel step: the deferred zoom as the delay timer runs it.
void measureWheel(TGrafik &view, Figures &f)
{
    view.Zoom(400, false);
    f.wheelMs = medianMs(9, [&] {
        view.MouseWheel(120, QPoint(800, 500));
        view.MouseMoveDelayTimerTick();
        view.MouseWheel(-120, QPoint(800, 500));
        view.MouseMoveDelayTimerTick();
    }) / 2;
}

// Random points of the hit test (about half of them on a fan).
std::vector<QPoint> hitPoints(const QList<TStructureTreeNodeData *> &list, RandomPlaces &r)
{
    std::vector<QPoint> points;
    for (int i = 0; i < 200000; ++i) {
        if (i % 2) {
            const TStructureTreeNodeData *f = list[i % fanCount];
            points.emplace_back(f->TopLeftX + 3, f->TopLeftY + 3);
        } else {
            points.emplace_back(r.xs(r.rng), r.ys(r.rng));
        }
    }
    return points;
}

void measureFindFan(TFanPositionManager &fans, const std::vector<QPoint> &points, Figures &f)
{
    int hits = 0;
    QElapsedTimer clock;
    clock.start();
    for (const QPoint &p : points)
        hits += fans.FindFan(p.x(), p.y()) ? 1 : 0;
    f.findUs = clock.nsecsElapsed() / 1e3 / double(points.size());
    f.hits = hits;
}

void measureSelection(TGrafik &view, TFanPositionManager &fans, Figures &f)
{
    view.Zoom(100, false);
    const TPlanRect shown = view.FShownViewArea;
    int selected = 0;
    f.selectMs = medianMs(21, [&] { selected = fans.DetermineSelectedFans(shown); });
    f.selected = selected;
}

// The zoom window at its default zoom over the plan's middle, and the memory
// figures after the plan was shown in all its ways.
void measureZoomWindowAndMemory(TGraphicsData &display, TGrafik &view, Figures &f)
{
    Tf_SekundMain z(nullptr, &display, &view, nullptr);
    z.resize(800, 800);
    z.StandardZoom = z.CurrentZoom = 1000;
    z.InitMouseZoom(1800, 1300);
    f.zoomDrawMs = medianMs(9, [&] { z.DrawZoomView(); });
    // With the zoom window open: a zone highlighted, and edit mode with
    // the fans as bars, then back.
    TStructureTreeNodeData highlighted(0);
    highlighted.NodeType = stGroupNode;
    highlighted.TopLeftX = 1000;
    highlighted.TopLeftY = 800;
    highlighted.BottomRightX = 2600;
    highlighted.BottomRightY = 1900;
    view.Zoom(100, false);
    view.HighlightGroup(&highlighted);
    view.Paint();
    view.SetEditMode(true);
    view.Paint();
    view.SetEditMode(false);
    view.Zoom(display.ZoomLevel1, false);
    view.Paint();
    view.Zoom(100, false);
    f.rssAfter = statusMb("VmRSS");
    f.peakAfter = statusMb("VmHWM");
}

void printFigures(const Figures &f, const TGraphicsData &display)
{
    const double pictureMb = planSize.width() * double(planSize.height()) * 4 / (1024.0 * 1024.0);
    const double goalMb = 110;
    const double addedMb = f.rssAfter - f.rssBefore, peakAddedMb = f.peakAfter - f.peakBefore;
    const double fanShare = (f.paint100 - f.plainMs) / f.plainMs;

    std::printf("plant view: plan %d x %d, %d fans, paint box %d x %d\n", planSize.width(), planSize.height(), fanCount,
                box.width(), box.height());
    std::printf("LoadBitMap                       %8.1f ms\n", f.loadMs);
    std::printf("ReinitFanMap                     %8.1f ms\n", f.reinitMs);
    std::printf("Paint 100 %% (plan alone)         %8.1f ms\n", f.plainMs);
    std::printf("Paint 100 %%                      %8.1f ms   goal < 50 ms   %s\n", f.paint100, f.paint100 < 50 ? "met" : "MISSED");
    std::printf("fans' share of the 100 %% paint   %8.0f %%    goal <= 50 %%   %s\n", fanShare * 100,
                fanShare <= 0.5 ? "met" : "MISSED");
    std::printf("Paint ZoomLevel1 (%d %%)         %8.1f ms   goal < 50 ms   %s\n", display.ZoomLevel1, f.paintL1,
                f.paintL1 < 50 ? "met" : "MISSED");
    std::printf("Paint ZoomLevel2 (%d %%), 3 lines %7.1f ms   goal < 50 ms   %s (%d fans shown)\n", display.ZoomLevel2,
                f.paintL2, f.paintL2 < 50 ? "met" : "MISSED", f.shownFans);
    std::printf("one wheel step at 400 %%          %8.1f ms\n", f.wheelMs);
    std::printf("FindFan                          %8.3f us   goal < 10 us   %s (%d hits)\n", f.findUs, f.findUs < 10 ? "met" : "MISSED",
                f.hits);
    std::printf("DetermineSelectedFans (shown)    %8.3f ms   (%d fans)\n", f.selectMs, f.selected);
    std::printf("zoom window draw                 %8.1f ms\n", f.zoomDrawMs);
    std::printf("plan picture                     %8.1f MB\n", pictureMb);
    std::printf("resident (VmRSS) before / after  %8.1f / %.1f MB\n", f.rssBefore, f.rssAfter);
    std::printf("memory the plan adds (VmRSS)     %+8.1f MB   goal <= %.0f MB  %s\n", addedMb, goalMb,
                addedMb <= goalMb ? "met" : "MISSED");
    if (f.peakReset)
        std::printf("peak the plan adds (VmHWM)       %+8.1f MB   goal <= %.0f MB  %s\n", peakAddedMb, goalMb,
                    peakAddedMb <= goalMb ? "met" : "MISSED");
    else
        std::printf("peak the plan adds (VmHWM)       not measured: /proc/self/clear_refs cannot be written\n");
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString planFile = dir.filePath(QStringLiteral("plan.png"));
    writePlan(planFile);

    TGraphicsData display;
    setUpDisplay(display);
    TPWMColorList colors;
    colors.RestoreDefaultColors();
    TFanPositionManager fans(&display, &colors);

    TStructureTreeNodeData zone(0);
    std::vector<std::unique_ptr<TStructureTreeNodeData>> nodes;
    QList<TStructureTreeNodeData *> list;
    RandomPlaces places;
    makeFans(display, zone, places, nodes, list);

    TPlanArea area;
    area.resize(box);
    area.Relayout();
    TGrafik view(&area, &display, &fans, nullptr);
    QStandardItem node;

    Figures f;
    if (!loadPlan(view, planFile, node, f)) {
        std::fprintf(stderr, "plan not loaded\n");
        return 1;
    }
    measurePaints(view, fans, display, list, f, argc > 2 && QByteArray(argv[1]) == "--pictures" ? QString::fromLocal8Bit(argv[2]) : QString());
    measureWheel(view, f);
    // The points stay until the end, as part of what the memory figures see.
    const std::vector<QPoint> points = hitPoints(list, places);
    measureFindFan(fans, points, f);
    measureSelection(view, fans, f);
    measureZoomWindowAndMemory(display, view, f);
    printFigures(f, display);
    return 0;
}
