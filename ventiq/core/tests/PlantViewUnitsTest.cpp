// The plant view without a database: fan positions, the view's zoom and
// scroll arithmetic, the rubber band, the edit grid, the zoom window on fake
// monitors, the fan info texts and the pixels the view paints.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "ventiq/core/ColorManager.h"
#include "ventiq/core/FanInfoTexts.h"
#include "ventiq/core/FanPositionManager.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/GraphicsEditGrid.h"
#include "ventiq/core/PlanInteraction.h"
#include "ventiq/core/PlanLayer.h"
#include "ventiq/core/PlantViewHooks.h"
#include "ventiq/core/Selection.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/ZoomView.h"

#include <QPainter>
#include <QScrollBar>
#include <QStandardItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {
constexpr QRgb kOK = 0xFF00C000, kWarning = 0xFFFF8000, kFailure = 0xFFFF0000, kNoCom = 0xFFFFFF00,
               kUnknown = 0xFF808080;

struct Fans
{
    std::vector<std::unique_ptr<TStructureTreeNodeData>> all;
    QList<TStructureTreeNodeData *> list;
    TStructureTreeNodeData *add(int x, int y, uint32_t status = 8, int w = 12, int h = 12)
    {
        auto n = std::make_unique<TStructureTreeNodeData>(0);
        n->ID = n->NodeID = int(all.size()) + 10;
        n->NodeType = n->FType = stFanNode;
        n->Title = QStringLiteral("Fan %1").arg(n->ID);
        n->TopLeftX = x;
        n->TopLeftY = y;
        n->BottomRightX = x + w;
        n->BottomRightY = y + h;
        n->SetFailureStatus(status);
        list << n.get();
        all.push_back(std::move(n));
        return list.last();
    }
};

QImage icon(QRgb background, QRgb mark)
{
    QImage i(12, 12, QImage::Format_ARGB32);
    i.fill(background);
    for (int k = 4; k < 8; ++k)
        i.setPixel(k, 6, mark);
    return i;
}

// A view on an offscreen paint box with a generated plan.
struct View
{
    TGraphicsData display;
    TPWMColorList colors;
    TFanPositionManager fans{&display, &colors};
    TPlanArea area;
    std::unique_ptr<TGrafik> view;
    QStandardItem node;
    QTemporaryDir dir;
    Fans nodes;

    View(QSize plan, QSize box)
    {
        display.SetDefaults();
        display.FanBoxWidthOrig = 12;
        display.FanBoxWidthHalf = 6;
        auto &c = display.Colors();
        c.FanColorOK32 = kOK;
        c.FanColorWarning32 = kWarning;
        c.FanColorFailure32 = kFailure;
        c.FanColorNoCom32 = kNoCom;
        c.FanColorNotInit32 = kUnknown;
        c.ZoneColor32 = 0xFF0000FF;
        c.ZoneColorAlpha = 128;
        auto &b = display.Bitmaps();
        b.FanOKBitmap = icon(0xFFFFFFFF, 0xFF000000);
        b.FanWarningBitmap = icon(0xFFFFFFFE, 0xFF000000);
        b.FanFailureBitmap = icon(0xFFFF0000, 0xFF000000);
        b.FanNoComBitmap = icon(0xFFFFFF00, 0xFF000000);
        b.FanUnknownBitmap = icon(0xFF808080, 0xFF000000);
        area.resize(box);
        area.Relayout(); // hidden widgets get no resize event
        view = std::make_unique<TGrafik>(&area, &display, &fans, nullptr);
        if (!plan.isEmpty())
            load(plan);
    }
    QString writePlan(QSize plan, const char *name = "plan.png")
    {
        QImage img(plan, QImage::Format_RGB32);
        img.fill(QColor(200, 200, 200));
        const QString file = dir.filePath(QLatin1String(name));
        img.save(file);
        return file;
    }
    void load(QSize plan) { view->LoadBitMap(writePlan(plan), &node); }
    void setFans()
    {
        fans.SetFans(nodes.list);
        view->ReinitFanMap(true, false);
    }
    // The plan point under a view point.
    QPoint planPoint(QPoint p) const
    {
        return {RoundEven((p.x() + view->HPos()) / view->ZoomFaktorH), RoundEven((p.y() + view->VPos()) / view->ZoomFaktorV)};
    }
    QRgb px(int x, int y) const { return view->Buffer().pixel(x, y); }
};

// One monitor or two, for the zoom window and the multi-monitor entries.
struct FakeScreens : IScreenInfo
{
    int count = 1;
    QRect second{1920, 0, 1280, 1024};
    int Count() const override { return count; }
    QRect Bounds(int i) const override { return i == 1 ? second : QRect(0, 0, 1920, 1080); }
    QRect WorkArea() const override { return {0, 0, 1920, 1040}; }
    QRect VirtualDesktop() const override { return count > 1 ? QRect(0, 0, 3200, 1080) : QRect(0, 0, 1920, 1080); }
};
} // namespace

// ---------------------------------------------------------------- fan positions

TEST(FanPositions, SortHitTestSelectionAndModulationColor)
{
    TGraphicsData display;
    display.SetDefaults();
    display.FanBoxWidth = 12;
    display.FanBoxHeight = 8;
    TPWMColorList colors;
    TFanPositionManager m(&display, &colors);
    Fans f;
    f.add(10, 50);
    f.add(10, 20);
    f.add(5, 80);
    m.SetFans(f.list);
    ASSERT_EQ(m.Fans().size(), 3);
    EXPECT_EQ(QPoint(m.Fans()[0]->TopLeftX, m.Fans()[0]->TopLeftY), QPoint(5, 80));
    EXPECT_EQ(QPoint(m.Fans()[1]->TopLeftX, m.Fans()[1]->TopLeftY), QPoint(10, 20));
    EXPECT_EQ(QPoint(m.Fans()[2]->TopLeftX, m.Fans()[2]->TopLeftY), QPoint(10, 50));

    // Borders included: (X + 12, Y + 8) hits, one further across or down not.
    TStructureTreeNodeData *fan = m.Fans()[1];
    EXPECT_EQ(m.FindFan(10 + 12, 20 + 8), fan);
    EXPECT_EQ(m.FindFan(10, 20), fan);
    EXPECT_EQ(m.FindFan(10 + 13, 20), nullptr);
    EXPECT_EQ(m.FindFan(10, 20 + 9), nullptr);

    // Zero rectangle selects nothing; right edge inside, bottom edge outside.
    EXPECT_EQ(m.DetermineSelectedFans({0, 0, 0, 0}), 0);
    EXPECT_EQ(m.DetermineSelectedFans({-100, 0, 100, 0}), 0);
    EXPECT_EQ(m.DetermineSelectedFans({0, 0, 22, 100}), 3);
    EXPECT_EQ(m.DetermineSelectedFans({0, 0, 21, 100}), 1); // X + width = 22 > 21 ends the visit
    EXPECT_EQ(m.DetermineSelectedFans({0, 0, 22, 58}), 1);  // Y + height = 58 = bottom: outside
    EXPECT_EQ(m.DetermineSelectedFans({0, 0, 22, 59}), 2);

    // Modulation: 0 % index 0, 5 % 1, 10 % 2, 100 % 11 (beyond the table: last).
    colors.RestoreDefaultColors();
    struct Case { int pwm; uint32_t index; };
    for (const Case c : {Case{0, 0}, Case{5, 1}, Case{10, 2}, Case{100, 10}}) {
        fan->CurrentSpeedPWM = c.pwm;
        EXPECT_EQ(m.GetColorFromPWM(fan), colors.GetPWMColor(c.index)->Color32()) << c.pwm;
    }
    display.Colors().FanColorOK32 = kOK;
    fan->CurrentSpeedPWM = -1;
    EXPECT_EQ(m.GetColorFromPWM(fan), kOK);
}

TEST(FanPositions, FindFanAgreesWithAFullScanOnACrowdedPlan)
{
    TGraphicsData display;
    display.SetDefaults();
    TPWMColorList colors;
    TFanPositionManager m(&display, &colors);
    Fans f;
    // Columns with equal X and neighbours closer than a fan width.
    for (int i = 0; i < 300; ++i)
        f.add(5 + (i * 7) % 200, 5 + (i * 13) % 300);
    m.SetFans(f.list);
    for (int x = 0; x < 230; x += 3)
        for (int y = 0; y < 320; y += 5) {
            const TStructureTreeNodeData *expected = nullptr;
            for (const TStructureTreeNodeData *n : m.Fans())
                if (n->TopLeftX <= x && x <= n->TopLeftX + 12 && n->TopLeftY <= y && y <= n->TopLeftY + 12) {
                    expected = n;
                    break;
                }
            ASSERT_EQ(m.FindFan(x, y) != nullptr, expected != nullptr) << x << "," << y;
        }
}

// ---------------------------------------------------------------- geometry

TEST(PlanGeometry, WheelZoomKeepsThePointAndHonoursItsLimits)
{
    View v({1000, 500}, {1001, 501});
    TGrafik &g = *v.view;
    ASSERT_TRUE(g.FloorPlanOK());
    EXPECT_EQ(g.ZoomIdx, 100);
    EXPECT_DOUBLE_EQ(double(g.ZoomFaktorH), 1.0);

    // Five steps within 50 ms: one zoom to 350 % after the delay.
    const QPoint mouse(300, 200);
    for (int i = 0; i < 5; ++i)
        g.MouseWheel(120, mouse);
    EXPECT_EQ(g.ZoomIdx, 350);
    EXPECT_DOUBLE_EQ(double(g.ZoomFaktorH), 1.0); // not yet zoomed
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g.FTimerZoom; }, 5000));
    EXPECT_EQ(g.FLastZoomPercentage, 350);
    EXPECT_NEAR(double(g.ZoomFaktorH), 3.5, 0.01);
    const QPoint after = v.planPoint(mouse);
    EXPECT_NEAR(after.x(), 300, 1);
    EXPECT_NEAR(after.y(), 200, 1);

    // 120 % down: 100 % at once. 3000 % up: nothing.
    g.Zoom(120, false);
    g.MouseWheel(-120, mouse);
    EXPECT_EQ(g.ZoomIdx, 100);
    EXPECT_EQ(g.FLastZoomPercentage, 100);
    g.MouseMoveDelayTimer()->stop();
    g.FMouseWheelChanged = false;
    g.Zoom(3000, false);
    g.MouseWheel(120, mouse);
    EXPECT_EQ(g.ZoomIdx, 3000);
    EXPECT_FALSE(g.MouseMoveDelayTimer()->isActive());
    g.Zoom(5000, false); // out of range: capped
    EXPECT_EQ(g.ZoomIdx, 3000);
}

TEST(PlanGeometry, GroupZoomScreenWidthAndTheFirstHundredPercent)
{
    View v({1000, 500}, {801, 401});
    TGrafik &g = *v.view;

    // A 98 x 48 zone on 1000 x 500: trunc(min(1000/100, 500/50) * 100).
    g.GroupZoom(10, 10, 108, 58);
    EXPECT_EQ(g.ZoomIdx, 1000);
    EXPECT_EQ(g.HPos(), int(9 * g.ZoomFaktorH));
    // A zone without extent is refused with a log line.
    LogMark log;
    g.GroupZoom(10, 10, 10, 58);
    EXPECT_EQ(g.ZoomIdx, 1000);
    EXPECT_EQ(log.Count(QStringLiteral("Gruppenzoom für Gruppe ohne Ausdehnung")), 1);

    // 100 % after zooming in returns to the first 100 % factors although
    // the paint box changed size.
    View w({1000, 500}, {801, 401});
    const long double h100 = w.view->ZoomFaktorH, v100 = w.view->ZoomFaktorV;
    w.view->Zoom(200, false);
    w.area.resize(601, 301);
    w.area.Relayout();
    w.view->Zoom(100, false);
    EXPECT_EQ(w.view->ZoomFaktorH, h100);
    EXPECT_EQ(w.view->ZoomFaktorV, v100);

    // Image 125 % of the work area: fan width 12 - 2; then 135 % changes nothing.
    v.display.FanBoxWidth = 12;
    EXPECT_TRUE(g.InitScreenWidth(1000, 1000, 1250));
    EXPECT_EQ(v.display.FanBoxWidth, 10);
    EXPECT_FALSE(g.InitScreenWidth(1000, 1000, 1350));
    EXPECT_EQ(v.display.FanBoxWidth, 10);
}

TEST(PlanGeometry, HintsRubberBandAndDrag)
{
    View v({400, 300}, {401, 301});
    TGrafik &g = *v.view;
    TStructureTreeNodeData *origin = v.nodes.add(0, 0);
    TStructureTreeNodeData *fan = v.nodes.add(100, 100);
    v.setFans();
    EXPECT_EQ(g.ShowFanHint(origin, false), QString());
    EXPECT_EQ(g.ShowFanHint(fan, false), fan->Title);

    // Press and release without moving 5 pixels: no band, plan rectangle zero.
    TSelection &s = g.Selection;
    g.MouseDown(Qt::LeftButton, {}, 50, 50);
    g.MouseMove(53, 52);
    g.MouseMoveDelayTimerTick();
    g.MouseUp(Qt::LeftButton, {}, 53, 52);
    EXPECT_FALSE(s.FIsSelected);
    EXPECT_TRUE(s.SelectedCoordsLogical.IsZero());

    // A band dragged up and to the left is normalised; zero width gives 1.
    s.StartSelection(nullptr, 200, 200);
    s.ChangeSelection(120, 150);
    s.StopSelection(120, 150, 0, 0, 1.0L, 1.0L);
    EXPECT_EQ(s.SelectedCoordsPhysical, (TPlanRect{120, 150, 200, 200}));
    EXPECT_EQ(s.SelectedCoordsLogical, (TPlanRect{120, 150, 200, 200}));
    s.StartSelection(nullptr, 10, 10);
    s.ChangeSelection(10, 40);
    s.StopSelection(10, 40, 0, 0, 1.0L, 1.0L);
    EXPECT_EQ(s.Width(), 1);

    // The inverted band drawn twice leaves the buffer as it was.
    g.Paint();
    const QImage before = g.Buffer().copy();
    QImage canvas = before;
    s.StartSelection(&canvas, 20, 20);
    s.ChangeSelection(90, 70);
    EXPECT_NE(canvas, before);
    s.DrawSelectionRectangle(false);
    EXPECT_EQ(canvas, before);

    // Dragging selected fans with the structure editor closed moves nothing;
    // with it open, every fan moves and is reported.
    QList<TStructureTreeNodeData *> selected{fan};
    s.StopSprite(selected, 150, 160);
    EXPECT_EQ(QPoint(fan->TopLeftX, fan->TopLeftY), QPoint(100, 100));
    QList<TStructureTreeNodeData *> reported;
    TPlantViewHooks::ChangeFan = [&](TStructureTreeNodeData *f) { reported << f; };
    s.SelectedCoordsLogical = {100, 100, 112, 112};
    s.StopSprite(selected, 150, 160);
    TPlantViewHooks::ChangeFan = nullptr;
    EXPECT_EQ(QRect(QPoint(fan->TopLeftX, fan->TopLeftY), QPoint(fan->BottomRightX, fan->BottomRightY)),
              QRect(QPoint(150, 160), QPoint(162, 172)));
    EXPECT_EQ(reported, selected);
}

// In edit mode a press on a fan drags it at once, by the way the pointer
// went; a drag that would move nothing is refused in the log (and to the
// operator, who has a main window).
TEST(EditDrag, APressedFanMovesByTheDragOrTheRefusalIsSaid)
{
    View v({800, 500}, {400, 250});
    TStructureTreeNodeData *fan = v.nodes.add(200, 100);
    v.setFans();
    v.view->SetEditMode(true);
    ASSERT_DOUBLE_EQ(double(v.view->ZoomFaktorH), double(v.view->ZoomFaktorV)) << "one scale both ways";
    auto viewPoint = [&](QPoint plan) {
        return QPoint(RoundEven(plan.x() * v.view->ZoomFaktorH), RoundEven(plan.y() * v.view->ZoomFaktorV));
    };
    const QPoint grip = viewPoint({205, 105}), to = viewPoint({265, 145});
    const struct
    {
        const char *name;
        bool editorOpen;
        QString refusal;
        QPoint moved;
    } cases[] = {{"editor closed", false, QString(), {0, 0}},
                 {"no right", true, QStringLiteral("no permission to place"), {0, 0}},
                 {"allowed", true, QString(), {60, 40}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint before(fan->TopLeftX, fan->TopLeftY);
        TPlantViewHooks::ChangeFan = c.editorOpen ? std::function<void(TStructureTreeNodeData *)>([](TStructureTreeNodeData *) {}) : nullptr;
        TPlantViewHooks::RefuseFanMove = [&c] { return c.refusal; };
        LogMark log;
        v.view->MouseDown(Qt::LeftButton, {}, grip.x(), grip.y());
        v.view->MouseMove(to.x(), to.y());
        v.view->MouseUp(Qt::LeftButton, {}, to.x(), to.y());
        const QPoint moved = QPoint(fan->TopLeftX, fan->TopLeftY) - before;
        EXPECT_NEAR(moved.x(), c.moved.x(), 2);
        EXPECT_NEAR(moved.y(), c.moved.y(), 2);
        EXPECT_EQ(log.Count(QStringLiteral("Verschieben abgelehnt")), c.moved.isNull() ? 1 : 0) << log.Text().toStdString();
    }
    TPlantViewHooks::ChangeFan = nullptr;
    TPlantViewHooks::RefuseFanMove = nullptr;
    v.view->SetEditMode(false);
    TGraphicsEditGrid::Release();
}

// ---------------------------------------------------------------- edit grid

TEST(EditGrid, LinesLabelsPensAndTheSharedInstance)
{
    TGraphicsEditGrid *a = TGraphicsEditGrid::Acquire();
    TGraphicsEditGrid *b = TGraphicsEditGrid::Acquire();
    EXPECT_EQ(a, b);
    TGraphicsEditGrid::Release();
    ASSERT_EQ(TGraphicsEditGrid::Instance(), a);

    auto draw = [&](uint16_t planW, uint16_t planH) {
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        a->PlanWidth = planW;
        a->PlanHeight = planH;
        a->DrawGrid(img);
        return img;
    };
    a->SetXScale(1);
    a->SetYScale(1);
    a->SetThicknesShowsSpacing(false);
    QImage white(200, 200, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_EQ(draw(0, 0), white);
    a->XOffset = 250;
    a->YOffset = 250;
    EXPECT_EQ(draw(200, 200), white);

    // Primary intervals 2 (horizontal lines) and 3 (vertical lines), 12 x 12,
    // no spacing: navy lines every 24 plan pixels down and every 36 across.
    a->XOffset = a->YOffset = 0;
    a->FanWidth = a->FanHeight = 12;
    a->PrimaryHorizontalInterval = 2;
    a->PrimaryVerticalInterval = 3;
    const QImage img = draw(200, 200);
    const QRgb navy = qRgb(0, 0, 128);
    auto navyRow = [&](int y) { return img.pixel(100, y) == navy && img.pixel(60, y) == navy; };
    auto navyColumn = [&](int x) { return img.pixel(x, 100) == navy && img.pixel(x, 60) == navy; };
    for (int y = 24; y < 190; y += 24)
        EXPECT_TRUE(navyRow(y)) << y;
    EXPECT_FALSE(navyRow(36));
    for (int x = 36; x < 190; x += 36)
        EXPECT_TRUE(navyColumn(x)) << x;
    EXPECT_FALSE(navyColumn(24));

    // Spacing mode off, then on again with spacing 4: start pen 3, then 6.
    a->FanMargin = 4;
    EXPECT_EQ(a->StartPen.width(), 3);
    a->SetThicknesShowsSpacing(true);
    EXPECT_EQ(a->StartPen.width(), 6);
    TGraphicsEditGrid::Release();
    EXPECT_EQ(TGraphicsEditGrid::Instance(), nullptr);
}

// The distance labels stay on the plan and never cover each other, at the
// right and bottom edges and in the corners, for plans that the paint box
// shows at several scales.
TEST(EditGrid, LabelsStayOnThePlanAndApart)
{
    TGraphicsEditGrid *grid = TGraphicsEditGrid::Acquire();
    grid->FanWidth = grid->FanHeight = 12;
    grid->FanMargin = 4;
    grid->PrimaryHorizontalInterval = grid->PrimaryVerticalInterval = 5;
    grid->SetThicknesShowsSpacing(true);
    struct Case { int planW, planH, boxW, boxH; };
    for (const Case c : {Case{1600, 1000, 800, 500}, Case{1600, 1000, 1101, 688}, Case{800, 600, 801, 601},
                         Case{397, 283, 640, 480}, Case{2000, 1200, 700, 420}}) {
        SCOPED_TRACE(testing::Message() << c.planW << "x" << c.planH << " on " << c.boxW << "x" << c.boxH);
        const double scale = std::min(double(c.boxW - 1) / c.planW, double(c.boxH - 1) / c.planH);
        grid->PlanWidth = uint16_t(c.planW);
        grid->PlanHeight = uint16_t(c.planH);
        grid->SetXScale(float(scale));
        grid->SetYScale(float(scale));
        const QRect plan(0, 0, std::min(c.boxW, int(std::nearbyint(c.planW * scale))),
                         std::min(c.boxH, int(std::nearbyint(c.planH * scale))));
        const QList<TGraphicsEditGrid::TLabel> labels = grid->Labels(c.boxW, c.boxH);
        EXPECT_GT(labels.size(), 8);
        int vertical = 0, horizontal = 0;
        for (int i = 0; i < labels.size(); ++i) {
            (labels[i].Vertical ? vertical : horizontal) += 1;
            EXPECT_TRUE(plan.contains(labels[i].Box)) << labels[i].Text.toStdString();
            for (int j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].Box.intersects(labels[j].Box))
                    << labels[i].Text.toStdString() << " and " << labels[j].Text.toStdString();
        }
        EXPECT_GT(vertical, 2);
        EXPECT_GT(horizontal, 2);
    }
    TGraphicsEditGrid::Release();
}

// ---------------------------------------------------------------- pixels

TEST(PlanPixels, BarsIconsZoneVeilGridCrosshairFrameAndPlaceholder)
{
    View v({400, 300}, {401, 301});
    TGrafik &g = *v.view;
    TStructureTreeNodeData *ok = v.nodes.add(20, 20, 8);
    TStructureTreeNodeData *warn = v.nodes.add(60, 20, 9);
    TStructureTreeNodeData *fail = v.nodes.add(100, 20, 11);
    TStructureTreeNodeData *nocom = v.nodes.add(140, 20, 10);
    v.setFans();
    // Below the first zoom level: bars in the status colours, over the veil
    // of the cleared fan layer.
    auto barColor = [&](const TStructureTreeNodeData *f) { return v.px(f->TopLeftX + 6, f->TopLeftY + 6); };
    EXPECT_EQ(barColor(ok), kOK);
    EXPECT_EQ(barColor(warn), kWarning);
    EXPECT_EQ(barColor(fail), kFailure);
    EXPECT_EQ(barColor(nocom), kNoCom);
    // With a modulation table, status 8 shows its modulation colour.
    v.colors.RestoreDefaultColors();
    ok->CurrentSpeedPWM = 55;
    g.Paint();
    EXPECT_EQ(barColor(ok), v.colors.GetPWMColor(6)->Color32());
    EXPECT_EQ(barColor(warn), kWarning);

    // At the first zoom level the icons, from Paint and from Draw, with the
    // backgrounds of states 8 and 9 in the modulation colour.
    warn->CurrentSpeedPWM = 0;
    g.Zoom(v.display.ZoomLevel1, false);
    auto iconAt = [&](const TStructureTreeNodeData *f, int dx, int dy) {
        const QRect r = g.GetFanPos(f, g.HPos(), g.VPos(), g.ZoomFaktorH, g.ZoomFaktorV);
        return v.px(r.left() + dx, r.top() + dy);
    };
    EXPECT_EQ(iconAt(fail, 5, 6), 0xFF000000u);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            g.Draw(true);
        EXPECT_EQ(iconAt(ok, 1, 1), v.colors.GetPWMColor(6)->Color32()) << pass;
        EXPECT_EQ(iconAt(ok, 5, 6), 0xFF000000u) << pass;
        EXPECT_EQ(iconAt(warn, 1, 1), v.colors.GetPWMColor(0)->Color32()) << pass;
        EXPECT_EQ(iconAt(fail, 1, 1), kFailure) << pass;
    }
    g.Zoom(v.display.ZoomLevel1 - 1, false);
    EXPECT_EQ(iconAt(fail, 5, 6), kFailure); // a bar again

    // The zone colour at its opacity, a white veil elsewhere.
    v.colors.Clear();
    g.Zoom(100, false);
    TStructureTreeNodeData zone(0);
    zone.NodeType = stGroupNode;
    zone.TopLeftX = 200;
    zone.TopLeftY = 150;
    zone.BottomRightX = 300;
    zone.BottomRightY = 250;
    g.HighlightGroup(&zone);
    const QColor inZone = QColor::fromRgb(v.px(260, 200)), outside = QColor::fromRgb(v.px(380, 20));
    EXPECT_GT(inZone.blue(), inZone.red() + 40);
    EXPECT_GT(outside.red(), 200); // the plan's grey lightened by the veils
    EXPECT_EQ(outside.red(), outside.blue());

    // Edit mode: grid lines and the crosshair, which a second draw removes.
    g.SetEditMode(true);
    EXPECT_EQ(g.GrafikMode(), gmEdit);
    EXPECT_FALSE(g.HBarVisible() || g.VBarVisible());
    g.CrossHairsVisible = false;
    g.Paint();
    const QImage plain = g.Buffer().copy();
    bool blue = false;
    for (int x = 0; x < 400 && !blue; ++x)
        blue = QColor::fromRgb(plain.pixel(x, 150)) == QColor(0, 0, 255) || plain.pixel(x, 150) == qRgb(0, 0, 128);
    EXPECT_TRUE(blue);
    g.CrossHairsVisible = true;
    g.actMousePos = QPoint(123, 77);
    g.DrawCrossHair();
    EXPECT_NE(g.Buffer(), plain);
    g.DrawCrossHair();
    EXPECT_EQ(g.Buffer(), plain);
    g.SetEditMode(false);
    TGraphicsEditGrid::Release();

    // The zoom window's area framed in red.
    g.Zoom(100, false);
    g.ShowZoomSelection({100, 100, 200, 180});
    EXPECT_EQ(v.px(RoundEven(150 * g.ZoomFaktorH), RoundEven(100 * g.ZoomFaktorV)), 0xFFFF0000u);

    // Without a plan: the placeholder fills the paint box.
    g.DisplayNonFloorplanImage();
    EXPECT_FALSE(g.HasPlan());
    g.Paint();
    EXPECT_EQ(v.px(200, 150), v.px(5, 5));
}

TEST(PlanPixels, BadPlanFilesTakeTheUnreadablePath)
{
    View v({}, {401, 301});
    TGrafik &g = *v.view;
    MessageMark boxes;
    g.LoadBitMap(v.dir.filePath(QStringLiteral("missing.png")), &v.node);
    EXPECT_FALSE(g.HasPlan());
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("cannot be read"))) << boxes.Boxes()[0].toStdString();

    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(v.dir.filePath(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    // A PNG header claiming 60000 x 60000 pixels, a damaged JPEG, a metafile.
    QByteArray huge = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") + QByteArray::fromHex("0000ea600000ea600806000000");
    const QStringList bad{write("huge.png", huge), write("damaged.jpg", QByteArray("\xff\xd8\xff\xe0 broken")),
                          write("plan.emf", QByteArray(64, '\x01'))};
    for (const QString &file : bad) {
        LogMark log;
        MessageMark told;
        g.LoadBitMap(file, &v.node);
        EXPECT_FALSE(g.FloorPlanOK()) << file.toStdString();
        EXPECT_FALSE(g.HasPlan()) << file.toStdString();
        EXPECT_EQ(log.Count(QStringLiteral("Lageplanladen ")), 1) << file.toStdString();
        // The operator is told which file could not be shown.
        ASSERT_EQ(told.Boxes().size(), 1) << file.toStdString();
        EXPECT_TRUE(told.Boxes()[0].contains(file)) << told.Boxes()[0].toStdString();
    }
    g.Paint();
    EXPECT_FALSE(g.Buffer().isNull());
}

// The plan held once: the fan and zone layers keep rectangles and the view
// composes at the paint box's size. The pictures must be those of layers
// held as plan-sized bitmaps, composed at the plan's size and stretched.

TEST(PlanPixels, ALayerRendersAsTheBitmapPaintedTheSameWay)
{
    const QSize size(50, 40);
    TPlanLayer layer;
    layer.Reset(size);
    QImage bitmap(size, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter p(&bitmap);
    auto rect = [&](QRect r, QRgb color, QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver) {
        layer.fillRect(r, QColor::fromRgba(color), mode);
        p.setCompositionMode(mode);
        p.fillRect(r, QColor::fromRgba(color));
    };
    // Unfilled: transparent. Then the veil, overlapping and translucent
    // rectangles, one reaching past the edges, an inverted and an empty one,
    // and one written without blending.
    EXPECT_EQ(layer.Copy(QRect(0, 0, 50, 40)), bitmap);
    layer.fill(QColor::fromRgba(0x7FFFFFFF));
    bitmap.fill(QColor::fromRgba(0x7FFFFFFF));
    rect({5, 5, 10, 8}, 0xFF00C000);
    rect({10, 8, 10, 10}, 0x80FF0000);
    rect({45, 35, 20, 20}, 0xFF0000FF);
    rect(QRect(QPoint(30, 20), QPoint(25, 15)), 0xFFFFFF00);
    rect({2, 30, 0, 5}, 0xFF000000);
    rect({20, 2, 6, 6}, 0x400000FF, QPainter::CompositionMode_Source);
    p.end();
    for (const QRect part : {QRect(0, 0, 50, 40), QRect(8, 6, 17, 9), QRect(40, 30, 20, 20), QRect(-5, -5, 12, 12),
                             QRect(60, 50, 4, 4)})
        EXPECT_EQ(layer.Copy(part), bitmap.copy(part)) << part.x() << "," << part.y();
    // A new fill forgets the rectangles.
    layer.fill(QColor::fromRgba(0x7FFFFFFF));
    EXPECT_EQ(layer.RectCount(), 0);
}

namespace {
// A plan whose every pixel differs from its neighbours, with a translucent
// corner, so that a pixel taken from the wrong place or blended twice shows.
QString writePatternedPlan(const QTemporaryDir &dir, QSize size)
{
    QImage img(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgba((x * 7) & 255, (y * 13) & 255, (x * 3 + y * 5) & 255,
                                     x < 40 && y < 30 ? 100 + x : 255));
    const QString file = dir.filePath(QStringLiteral("pattern.png"));
    img.save(file);
    return file;
}

// The view's output as composing at the plan's size and stretching gives it:
// the shown part of the plan over the veil, the zone layer at its opacity,
// the fan layer, an optional sprite, stretched over the paint box.
QImage planSizedComposition(const TGrafik &g, const TGraphicsData &display, const QImage *sprite = nullptr,
                            QPoint spriteAt = {})
{
    // The part the box shows at the view's one scale: beside the plan (the
    // plan kept in proportion) it reaches beyond it.
    const TPlanRect &a = g.FShownViewArea;
    const QRect part(a.Left, a.Top, std::max(1, RoundEven(g.Buffer().width() / g.ZoomFaktorH)),
                     std::max(1, RoundEven(g.Buffer().height() / g.ZoomFaktorV)));
    const QRect plan(QPoint(0, 0), g.FloorPlanMap.size());
    QImage out(part.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor::fromRgba(0x7FFFFFFF));
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, 0), g.FloorPlanMap, part);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (g.FHighlightGroups && display.ZoneView) {
        p.setOpacity(display.Colors().ZoneColorAlpha / 255.0);
        p.drawImage(QPoint(0, 0), g.FGroupMap.Copy(plan), part);
        p.setOpacity(1.0);
    }
    if (g.GrafikMode() == gmEdit || g.ZoomIdx < display.ZoomLevel1)
        p.drawImage(QPoint(0, 0), g.FanMap.Copy(plan), part);
    if (sprite)
        p.drawImage(spriteAt, *sprite);
    p.end();
    QImage shown(g.Buffer().size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter s(&shown);
    s.drawImage(shown.rect(), out);
    return shown;
}

// The output the view composed, over white as Paint shows it.
QImage composedOutput(const TGrafik &g)
{
    QImage shown(g.Buffer().size(), QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter p(&shown);
    p.drawImage(QPoint(0, 0), g.FOutputMap);
    return shown;
}
} // namespace

TEST(PlanPixels, TheViewAtItsSizeShowsThePlanSizedCompositionStretched)
{
    for (const QSize box : {QSize(401, 301), QSize(640, 480), QSize(333, 517), QSize(150, 100)}) {
        View v({}, box);
        TGrafik &g = *v.view;
        g.LoadBitMap(writePatternedPlan(v.dir, {397, 283}), &v.node);
        ASSERT_TRUE(g.HasPlan());
        for (int i = 0; i < 40; ++i)
            v.nodes.add(5 + (i * 37) % 380, 5 + (i * 53) % 270, uint32_t(8 + i % 4));
        v.setFans();
        TStructureTreeNodeData zone(0);
        zone.NodeType = stGroupNode;
        zone.TopLeftX = 60;
        zone.TopLeftY = 50;
        zone.BottomRightX = 200;
        zone.BottomRightY = 170;
        g.HighlightGroup(&zone);
        ASSERT_TRUE(g.FHighlightGroups);
        // Bars below the first zoom level, icons above it; scrolled or not.
        struct Case { int percent, h, v; };
        for (const Case c : {Case{100, 0, 0}, Case{170, 0, 0}, Case{170, 97, 55}, Case{249, 401, 233},
                             Case{v.display.ZoomLevel1, 50, 20}, Case{730, 1234, 777}}) {
            SCOPED_TRACE(testing::Message() << box.width() << "x" << box.height() << " at " << c.percent << " %");
            g.Zoom(c.percent, false);
            g.SetHPos(c.h);
            g.SetVPos(c.v);
            g.Paint();
            const QImage expected = planSizedComposition(g, v.display);
            // The buffer adds the fans' marks and names over this output
            // (PlanPixels.FansOnALargePlanShownWholeAreMarksWithTheirNames).
            EXPECT_EQ(composedOutput(g), expected);
        }

        // Edit mode: the structure editor's boxes in the fan layer, and the
        // dragged fans' sprite at the mouse.
        g.SetEditMode(true);
        g.FanMap.fill(QColor::fromRgba(0x7FFFFFFF));
        g.FanMap.fillRect({100, 100, 12, 12}, QColor::fromRgba(0xFFFFFF00));
        g.FanMap.fillRect({390, 270, 12, 12}, QColor::fromRgba(0xFF0000FF));
        g.Draw(true);
        EXPECT_EQ(composedOutput(g), planSizedComposition(g, v.display));
        QImage sprite(30, 20, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                sprite.setPixel(x, y, qPremultiply(qRgba(x * 8, 255 - y * 10, 60, x < 10 ? 128 : 255)));
        g.Selection.FSprite = sprite;
        g.Selection.FSelectionSpriteExists = true;
        for (const QPoint mouse : {QPoint(5, 7), QPoint(box.width() - 9, box.height() - 4)}) {
            g.actMousePos = mouse;
            g.MouseMoveDelayTimerTick();
            const QPoint at(RoundEven(mouse.x() / g.ZoomFaktorH), RoundEven(mouse.y() / g.ZoomFaktorV));
            EXPECT_EQ(composedOutput(g), planSizedComposition(g, v.display, &sprite, at)) << mouse.x();
        }
        g.Selection.FreeSprite();
        g.SetEditMode(false);
        TGraphicsEditGrid::Release();
    }
}

// A plan larger than the paint box shown whole (1600 x 1000 at about half
// size): each fan is a mark of at least the stored fan box on the screen,
// with its name beside it where the name fits, and a press on the mark
// takes the fan; in edit mode as well.
TEST(PlanPixels, FansOnALargePlanShownWholeAreMarksWithTheirNames)
{
    View v({1600, 1000}, {801, 501});
    TGrafik &g = *v.view;
    TStructureTreeNodeData *middle = v.nodes.add(800, 500, 8);
    TStructureTreeNodeData *right = v.nodes.add(1584, 300, 11);
    // Two fans side by side: the first one's name would cover the second.
    TStructureTreeNodeData *pairA = v.nodes.add(300, 700, 8);
    TStructureTreeNodeData *pairB = v.nodes.add(330, 700, 8);
    v.setFans();
    g.Zoom(100, false);
    ASSERT_LT(g.ZoomFaktorH, 0.6L);

    auto count = [&](const QRect &r, auto pred) {
        int n = 0;
        for (int y = std::max(0, r.top()); y <= std::min(r.bottom(), g.Buffer().height() - 1); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(r.right(), g.Buffer().width() - 1); ++x)
                n += pred(g.Buffer().pixel(x, y)) ? 1 : 0;
        return n;
    };
    auto dark = [](QRgb c) { return qGray(c) < 100; };
    auto check = [&](const char *mode) {
        SCOPED_TRACE(mode);
        const QRect plain = g.GetFanPos(middle, g.HPos(), g.VPos(), g.ZoomFaktorH, g.ZoomFaktorV);
        ASSERT_LT(plain.width(), 8); // the fan's plan box alone would be a speck
        const QRect mark = g.FanMarkRect(middle);
        EXPECT_GE(mark.width(), v.display.FanBoxWidthOrig);
        EXPECT_GE(mark.height(), v.display.FanBoxHeight);
        EXPECT_TRUE(mark.contains(plain.center()));
        // The whole mark but its frame is in the fan's colour.
        const QRect around = mark.adjusted(-10, -10, 10, 10);
        EXPECT_GE(count(around, [](QRgb c) { return c == kOK; }), (mark.width() - 2) * (mark.height() - 2));
        const QRect failMark = g.FanMarkRect(right);
        EXPECT_GE(count(failMark, [](QRgb c) { return c == kFailure; }), (failMark.width() - 2) * (failMark.height() - 2));
        // Names: right of the mark; left of a mark at the plan's right edge.
        EXPECT_GT(count(QRect(mark.right() + 3, mark.top() - 4, 60, mark.height() + 8), dark), 10);
        EXPECT_GT(count(QRect(failMark.left() - 64, failMark.top() - 4, 60, failMark.height() + 8), dark), 10);
        EXPECT_EQ(count(QRect(failMark.right() + 2, failMark.top() - 4, 60, failMark.height() + 8), dark), 0);
        // The pair's first name goes left, where it covers nothing.
        const QRect a = g.FanMarkRect(pairA), b = g.FanMarkRect(pairB);
        ASSERT_LT(b.left() - a.right(), 40);
        EXPECT_EQ(count(QRect(a.right() + 2, a.top(), b.left() - a.right() - 3, a.height()), dark), 0);
        EXPECT_GT(count(QRect(a.left() - 64, a.top() - 4, 60, a.height() + 8), dark), 10);
        // A press on the mark beside the fan's plan box takes the fan.
        const QPoint edge(mark.left() + 1, mark.center().y());
        EXPECT_EQ(v.fans.FindFan(v.planPoint(edge).x(), v.planPoint(edge).y()), nullptr);
        EXPECT_EQ(g.FanAtViewPoint(edge.x(), edge.y()), middle);
        EXPECT_EQ(g.FanAtViewPoint(mark.left() - 30, mark.center().y()), nullptr);
    };
    check("view at 100 %");
    TStructureTreeNodeData *picked = nullptr;
    g.SelectFanInTree = [&picked](TStructureTreeNodeData *f) { picked = f; };
    const QRect mark = g.FanMarkRect(middle);
    g.MouseDown(Qt::LeftButton, {}, mark.left() + 1, mark.center().y());
    g.MouseUp(Qt::LeftButton, {}, mark.left() + 1, mark.center().y());
    EXPECT_EQ(picked, middle);

    g.SetEditMode(true);
    g.GridVisible = g.CrossHairsVisible = false;
    g.Paint();
    check("edit mode");
    if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty()) {
        g.GridVisible = true;
        g.Paint();
        g.Buffer().save(shot);
    }
    g.SetEditMode(false);
    TGraphicsEditGrid::Release();
}

TEST(PlanPixels, TheZoomWindowShowsItsPartStretchedAsBefore)
{
    View v({}, {401, 301});
    TGrafik &g = *v.view;
    g.LoadBitMap(writePatternedPlan(v.dir, {397, 283}), &v.node);
    Tf_SekundMain z(nullptr, &v.display, &g, nullptr);
    z.resize(317, 229);
    // Inside the plan, across its left and top edges, past its right and
    // bottom edges (the scroll bars allow 20 pixels beyond).
    for (const TPlanRect part : {TPlanRect{50, 40, 130, 100}, TPlanRect{-15, -9, 60, 40}, TPlanRect{340, 250, 417, 303}}) {
        SCOPED_TRACE(testing::Message() << part.Left << "," << part.Top);
        z.SelView = part;
        z.DrawZoomView();
        const QRect r(part.Left, part.Top, part.Width(), part.Height());
        QImage show(r.size(), QImage::Format_ARGB32_Premultiplied);
        show.fill(QColor::fromRgba(0x7FFFFFFF));
        {
            QPainter p(&show);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), g.FloorPlanMap, r);
        }
        QImage expected(z.Buffer().size(), QImage::Format_RGB32);
        expected.fill(Qt::black);
        {
            QPainter p(&expected);
            p.drawImage(expected.rect(), show);
        }
        EXPECT_EQ(z.Buffer(), expected);
    }
}

// ---------------------------------------------------------------- zoom window

TEST(ZoomWindow, PlacementResizeDoubleClickAndWheel)
{
    FakeScreens screens;
    IScreenInfo::SetCurrent(&screens);
    View v({1000, 500}, {801, 401});
    v.display.StandardZoomFact = 1000;
    v.display.ZoomLevel3 = 800;
    {
        Tf_SekundMain z(nullptr, &v.display, v.view.get(), nullptr);
        z.InitPosition();
        EXPECT_EQ(z.geometry(), QRect(1, 1, 500, 500));
        EXPECT_EQ(z.CurrentZoom, 1000);
        // A quarter of the largest area zooms by 4, a sixth also by 4.
        z.resize(250, 250);
        z.FormResize();
        EXPECT_EQ(z.CurrentZoom, 4000);
        z.resize(204, 204);
        z.FormResize();
        EXPECT_EQ(z.CurrentZoom, 4000);
        z.resize(500, 500);
        z.FormResize();
        EXPECT_EQ(z.CurrentZoom, 1000);

        // A double click near the right edge keeps the area inside the plan;
        // each double click on a box narrower than 800 doubles the zoom.
        z.ShowPoint(795, 200, 0, 0);
        EXPECT_EQ(z.SelView.Right, 999);
        EXPECT_EQ(z.CurrentZoom, 2000);
        z.ShowPoint(795, 200, 0, 0);
        EXPECT_EQ(z.CurrentZoom, 4000);
        for (int i = 0; i < 40; ++i)
            z.ShowPoint(400, 200, 0, 0);
        // Stops before the area gets smaller than one plan pixel.
        EXPECT_LE(z.CurrentZoom, 50000);
        EXPECT_GE(z.SelView.Width(), 1);
        EXPECT_GE(z.SelView.Height(), 1);
        EXPECT_TRUE(v.view->ZoomVisible);

        // Wheel down from 1000 % with ZoomLevel3 800: 10 per step, never below 800.
        for (int i = 0; i < 30; ++i)
            z.Wheel(-120);
        EXPECT_EQ(v.display.StandardZoomFact, 800);
        // A click beside every fan does nothing.
        z.Click(QPoint(3, 3));
    }
    EXPECT_FALSE(v.view->ZoomVisible);
    screens.count = 2;
    {
        Tf_SekundMain z(nullptr, &v.display, v.view.get(), nullptr);
        z.InitPosition();
        EXPECT_EQ(z.geometry(), screens.second);
    }
    IScreenInfo::SetCurrent(nullptr);
}

// ---------------------------------------------------------------- fan info texts

TEST(FanInfoTexts, InheritedSettingsTitlesAndUnknownValues)
{
    TStructureTreeNodeData zone(0), fan(0);
    zone.NodeType = stGroupNode;
    zone.HasOwnIconInfoTexts = true;
    zone.DisplayInfoIDs = {4, 0, 6};
    fan.NodeType = stFanNode;
    fan.ParentNodeData = &zone;
    fan.CurrentSpeedRPM = -1;
    fan.FanAdress = QStringLiteral("7");
    fan.FanInterfaceAddress = QStringLiteral("COM3");
    FanInfoTexts::ShowTitles = false;
    FanInfoTexts::LoadDisplayInfoIDs(&fan);
    EXPECT_EQ(FanInfoTexts::CurrentIDs, (std::array<int32_t, 3>{4, 0, 6}));
    EXPECT_EQ(FanInfoTexts::GetFanInfoText(&fan, 1), QStringLiteral("? rpm"));
    EXPECT_EQ(FanInfoTexts::GetFanInfoText(&fan, 2), QString());
    EXPECT_EQ(FanInfoTexts::GetFanInfoText(&fan, 3), QStringLiteral("?"));
    fan.HasOwnIconInfoTexts = true;
    fan.DisplayInfoIDs = {1, 0, 0};
    FanInfoTexts::ShowTitles = true;
    FanInfoTexts::LoadDisplayInfoIDs(&fan);
    EXPECT_EQ(FanInfoTexts::GetFanInfoText(&fan, 1), QStringLiteral("Adr. phys.: 7 @ COM3"));

    // Two lines take room (the empty one none); nothing at position 0, 0 or below the minimum zoom.
    QImage img(200, 100, QImage::Format_RGB32);
    img.fill(Qt::black);
    const QImage black = img;
    fan.DisplayInfoIDs = {4, 0, 6};
    FanInfoTexts::TextZoom = 500;
    FanInfoTexts::DrawFanInfoTexts(&fan, img, QFont(), Qt::black, 500, false);
    EXPECT_EQ(img, black);
    fan.TextPosNormalX = 10;
    fan.TextPosNormalY = 10;
    FanInfoTexts::TextZoom = 499;
    FanInfoTexts::DrawFanInfoTexts(&fan, img, QFont(), Qt::black, 500, false);
    EXPECT_EQ(img, black);
    FanInfoTexts::TextZoom = 500;
    FanInfoTexts::DrawFanInfoTexts(&fan, img, QFont(), Qt::white, 500, false);
    int whiteRows = 0;
    for (int y = 0; y < 100; ++y)
        whiteRows += img.pixel(12, y) == qRgb(255, 255, 255) ? 1 : 0;
    const int lineHeight = QFontMetrics(QFont()).boundingRect(QStringLiteral("|")).height() + 1;
    EXPECT_GE(whiteRows, 2 * (lineHeight - 1) - 4);
    EXPECT_LE(whiteRows, 2 * lineHeight);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
