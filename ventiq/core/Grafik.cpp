/*
 * Draws the floor plan with its fans and zones into an off-screen buffer, and turns mouse input
 * into zooming, scrolling, selecting and moving fans. Plan pixels times the zoom factor, less the
 * scroll position, give paint box pixels. Paint settles scroll bars and shown area, then Draw
 * copies the composed output map into FBuffer and puts marks, fan pictures, grid and zoom frame on
 * top; the paint box shows FBuffer. Loading a plan and entering edit mode hold DoNotPaint while
 * their state is incomplete. Mouse moves and wheel steps are gathered by one timer, whose tick
 * does the drawing.
 */
#include "ventiq/core/Grafik.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ColorManager.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLScript.h"
#include "ventiq/core/FanInfoTexts.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/GraphicsEditGrid.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/PlantViewHooks.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/UpTools.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItem>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
const QString kSource = QStringLiteral("upGrafik");
// Set through SetGlobal and not owned here; the destructor clears it when the view registered is
// the one going.
TGrafik *gGrafik = nullptr;
constexpr QRgb kClear = 0x7FFFFFFF;
// The conversion to int cuts towards zero, so 7.9 becomes 7, unlike RoundEven, which the positions
// mostly use.
int trunc_(long double v) { return int(v); }
} // namespace

// Passed to the image reader as its allocation limit. A 32-bit picture of 8000 x 6000 pixels needs
// about 183 MB and loads; one of 10000 x 8000 needs about 305 MB and is refused with the reader's
// error.
int TGrafik::MaxPlanMegabytes = 256;

// ---------------------------------------------------------------- widgets

TPlanPaintBox::TPlanPaintBox(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("i_Raumplan"));
    // Moves must arrive without a button held too, because the cross hairs follow the pointer.
    setMouseTracking(true);
    // Qt does not clear the background of an opaque widget, so paintEvent has to cover it itself,
    // with the buffer or with a plain fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlanPaintBox::paintEvent(QPaintEvent *)
{
    // A resize, or InvalidateFloorPlan having dropped the buffer, shows up here as a different
    // size and makes the view paint anew. Paint asks for another update, but by then the sizes
    // agree, so this does not go round in circles.
    if (View && (View->FBuffer.size() != size()))
        View->Paint();
    QPainter p(this);
    if (View && !View->FBuffer.isNull())
        p.drawImage(0, 0, View->FBuffer);
    else
        p.fillRect(rect(), palette().button());
}

// The mouse handlers only pass the event to a callback; one that is not set leaves the event
// without effect.
void TPlanPaintBox::mousePressEvent(QMouseEvent *e)
{
    if (OnMouseDown)
        OnMouseDown(e);
}
void TPlanPaintBox::mouseMoveEvent(QMouseEvent *e)
{
    if (OnMouseMove)
        OnMouseMove(e);
}
void TPlanPaintBox::mouseReleaseEvent(QMouseEvent *e)
{
    if (OnMouseUp)
        OnMouseUp(e);
}
void TPlanPaintBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (OnDoubleClick)
        OnDoubleClick(e);
}
// Without a callback the event is ignored, which hands it on to the parent widget.
void TPlanPaintBox::wheelEvent(QWheelEvent *e)
{
    if (OnWheel)
        OnWheel(e);
    else
        e->ignore();
}
void TPlanPaintBox::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Called after the base class; by then the widget already has its new size.
    if (OnResize)
        OnResize();
}

TPlanArea::TPlanArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PaintBox"));
    // Docked windows beside the plan never squeeze it out of sight.
    setMinimumSize(200, 150);
    i_Raumplan = new TPlanPaintBox(this);
    sc_horizontal = new QScrollBar(Qt::Horizontal, this);
    sc_horizontal->setObjectName(QStringLiteral("sc_horizontal"));
    sc_vertikal = new QScrollBar(Qt::Vertical, this);
    sc_vertikal->setObjectName(QStringLiteral("sc_vertikal"));
    sc_horizontal->resize(100, ScrollBarExtent);
    sc_vertikal->resize(ScrollBarExtent, 100);
    // Both bars start hidden by an explicit hide, since Relayout and the zoom calculation read
    // isHidden to learn whether a bar takes up room.
    sc_horizontal->hide();
    sc_vertikal->hide();
    Relayout();
}

// Places the paint box and the two bars by hand. For a width of 800, a right margin of 100 and
// only the vertical bar shown, the box is 700 - ScrollBarExtent wide and the bar fills the strip
// up to 700. It must run after a bar is shown or hidden, or the box keeps its old size.
void TPlanArea::Relayout()
{
    // isHidden rather than isVisible: a child of a window not shown yet is not visible, but its
    // bar must still be counted.
    const int vw = sc_vertikal->isHidden() ? 0 : ScrollBarExtent;
    const int hh = sc_horizontal->isHidden() ? 0 : ScrollBarExtent;
    // A right margin is a strip kept free for a window standing over it.
    const int w = std::max(0, width() - contentsMargins().right());
    i_Raumplan->setGeometry(0, 0, std::max(0, w - vw), std::max(0, height() - hh));
    sc_vertikal->setGeometry(w - ScrollBarExtent, 0, ScrollBarExtent, std::max(0, height() - hh));
    sc_horizontal->setGeometry(0, height() - ScrollBarExtent, std::max(0, w - vw), ScrollBarExtent);
}

void TPlanArea::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Relayout();
}

// ---------------------------------------------------------------- view

TGrafik::TGrafik(TPlanArea *area, TGraphicsData *display, TFanPositionManager *fans, TData *data)
    : FArea(area)
    , FFloorPlanView(area->i_Raumplan)
    , sb_horz(area->sc_horizontal)
    , sb_vert(area->sc_vertikal)
    , FDisplaySettings(display)
    , FFanPositions(fans)
    , FData(data)
{
    // The paint box calls back through this pointer, so the destructor has to take it out again.
    FFloorPlanView->View = this;
    FMouseMoveDelayTimer = new QTimer(this);
    FMouseMoveDelayTimer->setInterval(50);
    // The timer repeats, but its tick stops it first, so each start gives one tick.
    FMouseMoveDelayTimer->setSingleShot(false);
    connect(FMouseMoveDelayTimer, &QTimer::timeout, this, &TGrafik::MouseMoveDelayTimerTick);
    // The selection draws into FBuffer, so the widget only has to show the buffer again.
    Selection.OnCanvasChanged = [this] { FFloorPlanView->update(); };
}

TGrafik::~TGrafik()
{
    if (gGrafik == this)
        gGrafik = nullptr;
    // The paint box may already belong to another view; only the own entry is removed.
    if (FFloorPlanView && FFloorPlanView->View == this)
        FFloorPlanView->View = nullptr;
    // Gives back the one Acquire that InitEditGrid made; the flag keeps the two balanced.
    if (FGridAcquired)
        TGraphicsEditGrid::Release();
}

TGrafik *TGrafik::Global() { return gGrafik; }
void TGrafik::SetGlobal(TGrafik *g) { gGrafik = g; }

int TGrafik::HPos() const { return sb_horz->value(); }
int TGrafik::VPos() const { return sb_vert->value(); }
void TGrafik::SetHPos(int v) { sb_horz->setValue(v); }
void TGrafik::SetVPos(int v) { sb_vert->setValue(v); }
// Asks for the explicit hidden state, so the answer is right before the window is shown as well.
bool TGrafik::HBarVisible() const { return !sb_horz->isHidden(); }
bool TGrafik::VBarVisible() const { return !sb_vert->isHidden(); }
int TGrafik::BoxWidth() const { return FFloorPlanView->width(); }
int TGrafik::BoxHeight() const { return FFloorPlanView->height(); }

// ---------------------------------------------------------------- geometry

QRect TGrafik::GetFanPos(const TStructureTreeNodeData *fan, int sbHorz, int sbVert, long double zoomH,
                         long double zoomV) const
{
    // Plan position times zoom less scroll. With TopLeftX 100, zoom 0.5, scroll 20 and a box width
    // of 24, left is 40 and less 20 gives 30... and the width is 12, so the rectangle covers the
    // columns 30 to 41.
    const int left = RoundEven(zoomH * fan->TopLeftX - sbHorz);
    const int top = RoundEven(zoomV * fan->TopLeftY - sbVert);
    const int right = left + RoundEven(zoomH * FDisplaySettings->FanBoxWidth);
    const int bottom = top + RoundEven(zoomV * FDisplaySettings->FanBoxHeight);
    // A QRect built from two points includes its right and bottom pixels, hence the - 1.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Below ZoomLevel1 and in edit mode fans are plain marks; from ZoomLevel1 on they are state
// pictures. Draw, the hit test and the layers must agree on this limit.
bool TGrafik::FansAreBars() const
{
    return FGraphicsMode == gmEdit || ZoomIdx < FDisplaySettings->ZoomLevel1;
}

// The rectangle of a fan's mark in paint box pixels, grown to a least size so that it stays
// visible on a small plan. It is empty for a zone, a fan with a zero coordinate or one placed
// beyond the plan; an empty rectangle contains no point and is not painted.
QRect TGrafik::FanMarkRect(const TStructureTreeNodeData *fan) const
{
    if (!fan || fan->NodeType != stFanNode || fan->TopLeftX == 0 || fan->TopLeftY == 0 || FloorPlanMap.isNull()
        || fan->TopLeftX > FloorPlanMap.width() || fan->TopLeftY > FloorPlanMap.height())
        return {};
    QRect r = GetFanPos(fan, HPos(), VPos(), ZoomFaktorH, ZoomFaktorV);
    // The stored fan box is the least a fan takes on the screen; a plan
    // shown larger than its pixels keeps the box at its plan size.
    const int w = std::max({6, FDisplaySettings->FanBoxWidthOrig, FDisplaySettings->FanBoxWidth});
    const int h = std::max(6, FDisplaySettings->FanBoxHeight);
    // The centre is taken before either side grows, so the mark widens evenly about the fan's
    // place and not to the right or down only.
    const QPoint c = r.center();
    if (r.width() < w)
        r = QRect(c.x() - w / 2, r.top(), w, r.height());
    if (r.height() < h)
        r = QRect(r.left(), c.y() - h / 2, r.width(), h);
    return r;
}

// Finds the fan under a paint box point. First the point is turned into plan pixels and looked up
// there; then, where fans are marks, the marks are tried, since a mark can be larger on the screen
// than the fan's box on the plan. Where marks overlap, the first one in the list is taken.
TStructureTreeNodeData *TGrafik::FanAtViewPoint(int x, int y) const
{
    // The factors are zero while the box has no room for the plan; dividing by them must be
    // avoided.
    if (ZoomFaktorH == 0 || ZoomFaktorV == 0)
        return nullptr;
    if (TStructureTreeNodeData *fan = FFanPositions->FindFan(RoundEven((x + HPos()) / ZoomFaktorH),
                                                             RoundEven((y + VPos()) / ZoomFaktorV)))
        return fan;
    if (!FansAreBars())
        return nullptr;
    for (TStructureTreeNodeData *fan : FFanPositions->Fans())
        if (FanMarkRect(fan).contains(x, y))
            return fan;
    return nullptr;
}

// Draws the marks straight into paint box pixels, so their size does not shrink with the plan, and
// collects the ones drawn for the names.
void TGrafik::PaintFanMarks(QImage &image)
{
    QList<QPair<TStructureTreeNodeData *, QRect>> shown;
    QPainter p(&image);
    const QRect box = image.rect();
    QRgb lastFill = 0;
    QColor fill, frame;
    for (TStructureTreeNodeData *fan : FFanPositions->Fans()) {
        const QRect r = FanMarkRect(fan);
        // Fans without a place give an empty rectangle and drop out here, as do marks wholly
        // outside the box.
        if (r.isEmpty() || !r.intersects(box))
            continue;
        // A frame in black or white, whichever stands out from the fill, so
        // that a mark in a light colour shows on a light plan. The frame is
        // the mark's outer line of pixels: the mark filled in the frame's
        // colour, then its inside in the fill, is the same picture as a pen
        // drawn round it and much cheaper for thousands of marks.
        const QRgb rgb = fan->PWMColor | 0xFF000000u;
        // Neighbours in the list often share a colour, so fill and contrast colour are worked out
        // only when the colour changes.
        if (rgb != lastFill || !fill.isValid()) {
            lastFill = rgb;
            fill = QColor::fromRgba(rgb);
            frame = ColorText::ContrastTextColor(fill);
        }
        // A mark no more than two pixels wide or high has no inside and stays in the frame's
        // colour.
        p.fillRect(r, frame);
        if (r.width() > 2 && r.height() > 2)
            p.fillRect(r.adjusted(1, 1, -1, -1), fill);
        shown << qMakePair(fan, r);
    }
    // Only one painter may be active on an image, and PaintFanLabels opens its own.
    p.end();
    PaintFanLabels(image, shown);
}

namespace {
// The rectangles already taken on a picture, kept in the cells of a coarse
// grid, so that a new name is tested against its neighbours only and not
// against every mark and name of the plan.
class TTakenAreas
{
public:
    explicit TTakenAreas(const QRect &bounds)
        : FBounds(bounds)
        , FColumns(bounds.width() / kCell + 1)
        , FRows(bounds.height() / kCell + 1)
        , FCells(size_t(FColumns) * size_t(FRows))
    {
    }
    // Enters the rectangle's index in each cell it touches; the false returned keeps forCells
    // going to the last one. A rectangle from x 30 to 70 is entered in the columns 0, 1 and 2.
    void Add(const QRect &r)
    {
        const int index = int(FRects.size());
        FRects.push_back(r);
        forCells(r, [&](std::vector<int> &cell) {
            cell.push_back(index);
            return false;
        });
    }
    // Two rectangles that overlap on the picture share at least one cell, so looking through the
    // cells of r finds each possible neighbour. The search ends at the first hit.
    bool Meets(const QRect &r)
    {
        return forCells(r, [&](const std::vector<int> &cell) {
            return std::any_of(cell.cbegin(), cell.cend(), [&](int i) { return FRects[size_t(i)].intersects(r); });
        });
    }

private:
    static constexpr int kCell = 32;
    // Calls f for each cell the part of r on the picture lies in, until f
    // answers true; the answer is whether it did. A rectangle off the
    // picture lies in no cell: what is tested lies on the picture.
    template <class F>
    bool forCells(const QRect &r, F f)
    {
        // Cutting to the bounds also keeps the cell indexes inside FCells.
        const QRect c = r.intersected(FBounds);
        if (c.isEmpty())
            return false;
        for (int y = (c.top() - FBounds.top()) / kCell; y <= (c.bottom() - FBounds.top()) / kCell; ++y)
            for (int x = (c.left() - FBounds.left()) / kCell; x <= (c.right() - FBounds.left()) / kCell; ++x)
                if (f(FCells[size_t(y) * size_t(FColumns) + size_t(x)]))
                    return true;
        return false;
    }
    QRect FBounds;
    int FColumns, FRows;
    // Must stay declared after FColumns and FRows: members are initialised in the order of
    // declaration, and its size is computed from those two.
    std::vector<std::vector<int>> FCells;
    std::vector<QRect> FRects;
};
} // namespace

QFont TGrafik::FanLabelFont(const QWidget *paintBox)
{
    QFont font = paintBox ? paintBox->font() : QApplication::font();
    // A fixed pixel size, so the names keep their height at each zoom.
    font.setPixelSize(11);
    return font;
}

// Measuring text is slow for thousands of fans and is repeated on each repaint, so the widths are
// kept by name.
int TGrafik::labelWidth(const QFontMetrics &fm, const QFont &font, const QString &name)
{
    // The widths hold for one font only. The upper count keeps the cache from growing without end
    // when names keep changing.
    if (font != FLabelWidthsFont || FLabelWidths.size() > 50000) {
        FLabelWidths.clear();
        FLabelWidthsFont = font;
    }
    if (const auto it = FLabelWidths.constFind(name); it != FLabelWidths.constEnd())
        return *it;
    const int w = FanLabelSize(fm, name).width();
    FLabelWidths.insert(name, w);
    return w;
}

// Writes each fan's name beside its mark where there is room. Fans early in the list get their
// place first; a later name gives way to marks and names already there.
void TGrafik::PaintFanLabels(QImage &image, const QList<QPair<TStructureTreeNodeData *, QRect>> &shown)
{
    // From the second zoom level on the fan info texts say more.
    if (FGraphicsMode == gmZoom && ZoomIdx >= FDisplaySettings->ZoomLevel2)
        return;
    const QFont font = FanLabelFont(FFloorPlanView);
    const QFontMetrics fm(font);
    const QColor text = QColor::fromRgb(ColorText::ColorToColor32(FDisplaySettings->Colors().FontColor));
    QColor under = ColorText::ContrastTextColor(text);
    // The strip under the text lets a little of the plan through but keeps the name readable on a
    // dark or busy plan.
    under.setAlpha(200);
    TTakenAreas taken(image.rect());
    // All marks are entered before the first name is placed, so that no name covers the mark of a
    // fan still to come. Each is grown by one pixel; a name starts three pixels beside its own
    // mark and so does not meet it.
    for (const auto &s : shown)
        taken.Add(s.second.adjusted(-1, -1, 1, 1));
    QPainter p(&image);
    p.setFont(font);
    for (const auto &[fan, mark] : shown) {
        // A fan without a title shows its address; with neither it gets no name.
        const QString name = !fan->Title.trimmed().isEmpty() ? fan->Title.trimmed() : fan->FanAdress;
        if (name.isEmpty())
            continue;
        const QSize size(labelWidth(fm, font, name), fm.height());
        const int top = mark.center().y() - size.height() / 2;
        // Right of the mark, else left of it; a name that fits on neither
        // side without covering another mark or name is left out (the zoom
        // or the fan's hint shows it).
        for (const QRect &at : {QRect(QPoint(mark.right() + 3, top), size), QRect(QPoint(mark.left() - 3 - size.width(), top), size)}) {
            // A name that would be cut off at the edge of the picture is not drawn on that side.
            if (!image.rect().contains(at))
                continue;
            if (taken.Meets(at))
                continue;
            p.fillRect(at, under);
            p.setPen(text);
            p.drawText(at, Qt::AlignCenter, name);
            taken.Add(at);
            break;
        }
    }
}

// Works out the part of the plan now visible, in plan pixels. With a scroll position of 200, zoom
// 2 and a box 800 wide it runs from 100 to 500. While DoNotPaint is set the old area stays, so
// callers clear the flag first.
void TGrafik::UpdateShownViewArea()
{
    if (ZoomFaktorH == 0 || ZoomFaktorV == 0 || DoNotPaint)
        return;
    TPlanRect r;
    r.Left = RoundEven(HPos() / ZoomFaktorH);
    r.Top = RoundEven(VPos() / ZoomFaktorV);
    r.Right = r.Left + RoundEven(BoxWidth() / ZoomFaktorH);
    r.Bottom = r.Top + RoundEven(BoxHeight() / ZoomFaktorV);
    // Cut at the plan's edge; ComposeOutputMap therefore takes the size of the part it samples
    // from the box instead.
    if (!FloorPlanMap.isNull()) {
        r.Right = std::min(r.Right, FloorPlanMap.width());
        r.Bottom = std::min(r.Bottom, FloorPlanMap.height());
    }
    FShownViewArea = r;
}

// Shows, hides and ranges the bars for the present zoom, then lays the area out again, which can
// change the size of the paint box. Callers that need the box size must read it afterwards.
void TGrafik::UpdateScrollBars()
{
    if (FloorPlanMap.isNull())
        return;
    // Changing range or value would emit signals in the middle of the calculation.
    const QSignalBlocker bh(sb_horz), bv(sb_vert);
    const int zoomedHeight = RoundEven(FloorPlanMap.height() * ZoomFaktorV);
    const int zoomedWidth = RoundEven(FloorPlanMap.width() * ZoomFaktorH);
    // A page is an eighth of the range; a small step is 1/128 of it, or a whole page for ranges
    // below 257. For a maximum of 1000 this gives 125 and 7. Neither may be 0, or the bar would
    // not move, so a maximum of 5 gives 1 and 1.
    auto steps = [](QScrollBar *sb) {
        int large = sb->maximum() / 8;
        int small = sb->maximum() < 257 ? large : (sb->maximum() >> 7);
        sb->setPageStep(large == 0 ? 1 : large);
        sb->setSingleStep(small == 0 ? 1 : small);
    };
    if (BoxHeight() + TPlanArea::ScrollBarExtent < zoomedHeight) {
        sb_vert->setEnabled(true);
        sb_vert->show();
        sb_vert->setRange(0, zoomedHeight - BoxHeight());
    } else {
        // Back to 0 before hiding, since the position of a hidden bar still counts in each
        // conversion.
        sb_vert->setValue(0);
        sb_vert->setEnabled(false);
        sb_vert->hide();
    }
    steps(sb_vert);
    if (BoxWidth() + TPlanArea::ScrollBarExtent < zoomedWidth) {
        sb_horz->setEnabled(true);
        sb_horz->show();
        sb_horz->setRange(0, zoomedWidth - BoxWidth());
    } else {
        sb_horz->setValue(0);
        sb_horz->setEnabled(false);
        sb_horz->hide();
    }
    steps(sb_horz);
    FArea->Relayout();
}

// Turns a percentage into the factors; it neither paints nor scrolls. The result depends on the
// box size and the bars shown at the time of the call.
void TGrafik::CalcZoomFactors(int percent)
{
    if (FloorPlanMap.isNull())
        return;
    const int w = HBarVisible() ? TPlanArea::ScrollBarExtent : 0;
    const int h = VBarVisible() ? TPlanArea::ScrollBarExtent : 0;
    // One factor for both directions: at 100 % the whole plan fits into the
    // paint box with its proportions kept (the box beside it stays empty).
    const long double fitH = (long double)(BoxWidth() - 1 - w) / FloorPlanMap.width();
    const long double fitV = (long double)(BoxHeight() - 1 - h) / FloorPlanMap.height();
    // A plan of 2000 x 1000 in a box of 801 x 601 without bars fits with 0.4 and 0.6; the smaller
    // one counts, so 100 % is 0.4 and 250 % is 1.0. A box too small gives 0, not a negative
    // factor, and callers check for 0 before dividing.
    ZoomFaktorH = percent * std::max<long double>(0, std::min(fitH, fitV)) / 100;
    ZoomFaktorV = ZoomFaktorH;
}

void TGrafik::refreshLocal()
{
    if (FData && FData->FanLocalHandler)
        FData->FanLocalHandler->RefreshLocalDefinitions(FFanPositions->SelectedFans);
}

// The common way to a new zoom: factors, edit grid, ZoomChanged, painting and, after wheel steps,
// the scroll position. With DoNotPaint set it ends after the callback, so a caller can have the
// factors without a picture.
void TGrafik::Zoom(int zoomLevelPercent, bool setLocal)
{
    if (FData)
        FData->CancelHint();
    if (zoomLevelPercent > 3000)
        zoomLevelPercent = 3000;
    FLastZoomPercentage = zoomLevelPercent;
    CalcZoomFactors(zoomLevelPercent);
    if (zoomLevelPercent > 100) {
        // Stays set when the zoom goes back to 100 %, so that the branch below knows to use the
        // remembered factors; LoadBitMap resets it for a new plan.
        FCurrentFloorPlanIsZoomed = true;
    } else if (zoomLevelPercent == 100) {
        // The factors of the first 100 % view are kept. On the way back from a larger zoom the
        // bars are still shown and would make the factors just computed too small, so the kept
        // ones replace them.
        if (!FCurrentFloorPlanIsZoomed) {
            FZoom100H = ZoomFaktorH;
            FZoom100V = ZoomFaktorV;
        } else if (FZoom100H != 0 && FZoom100V != 0) {
            ZoomFaktorH = FZoom100H;
            ZoomFaktorV = FZoom100V;
        }
    }
    ZoomIdx = zoomLevelPercent;
    // In edit mode the grid and its ruler follow the plan as shown, also
    // when the plan's room changed beside the editor.
    if (FGraphicsMode == gmEdit && FGridAcquired)
        if (TGraphicsEditGrid *g = TGraphicsEditGrid::Instance();
            g && (g->XScale() != float(ZoomFaktorH) || g->YScale() != float(ZoomFaktorV))) {
            g->SetXScale(float(ZoomFaktorH));
            g->SetYScale(float(ZoomFaktorV));
        }
    if (ZoomChanged)
        ZoomChanged();
    if (DoNotPaint)
        return;
    // Must come before the scrolling below: Paint sets the bars' ranges for the new zoom, and a
    // position outside the old range would be cut off.
    Paint();
    if (setLocal)
        refreshLocal();
    // Keeps the plan point under the pointer in place. Pointer at 100, scroll 50 and zoom 1 give
    // the physical and logical start 150; at zoom 2 the new scroll is 300 + 50 - 150 = 200, and
    // plan point 150 again lies at 300 - 200 = 100.
    if (FGraphicsMode == gmZoom && FMouseWheelChanged) {
        FMouseWheelChanged = false;
        if (HBarVisible())
            SetHPos(std::max(0, RoundEven(FLogicalMouseWheelStartPos.x() * ZoomFaktorH) + HPos()
                                    - FPhysicalMouseWheelStartPos.x()));
        if (VBarVisible())
            SetVPos(std::max(0, RoundEven(FLogicalMouseWheelStartPos.y() * ZoomFaktorV) + VPos()
                                    - FPhysicalMouseWheelStartPos.y()));
    }
}

// Counts wheel steps in ZoomIdx and leaves the zooming to the timer, so that quick turning of the
// wheel draws once and not for each step.
void TGrafik::MouseWheel(int wheelDelta, const QPoint &mousePos)
{
    if (FGraphicsMode == gmEdit || (ZoomIdx == 0 && wheelDelta <= 0))
        return;
    // Only the first step of a run records the point under the pointer; later ones still belong to
    // the picture shown then. Zoom clears the flag when it has used the point.
    if (!FMouseWheelChanged) {
        FTimerZoom = false;
        FPhysicalMouseWheelStartPos = QPoint(mousePos.x() + HPos(), mousePos.y() + VPos());
        FLogicalMouseWheelStartPos = QPoint(RoundEven(FPhysicalMouseWheelStartPos.x() / ZoomFaktorH),
                                            RoundEven(FPhysicalMouseWheelStartPos.y() / ZoomFaktorV));
        FMouseWheelChanged = true;
    }
    if (wheelDelta <= 0) {
        // Steps of 50 points, never below 100: 120 becomes 70 and is raised to 100, and the whole
        // plan is shown at once.
        ZoomIdx -= 50;
        if (ZoomIdx < 100) {
            ZoomIdx = 100;
            Zoom(100, false);
        }
    } else {
        if (ZoomIdx < 100) {
            ZoomIdx = 100;
            Zoom(100, false);
        } else if (ZoomIdx >= 3000) {
            return;
        } else {
            ZoomIdx += 50;
        }
    }
    ZoomIdx = std::min(ZoomIdx, 3000);
    FTimerZoom = true;
    // start begins the wait again, so the zoom follows when the wheel has rested for the timer's
    // interval. MouseMove does not restart a running timer and so gets regular ticks during a long
    // move.
    FMouseMoveDelayTimer->start();
}

// The delayed work of wheel and mouse. A pending zoom comes first, as the drags below convert with
// its factors; then the zoom frame, the dragged fans or the rubber band follows the pointer,
// whichever is active.
void TGrafik::MouseMoveDelayTimerTick()
{
    FMouseMoveDelayTimer->stop();
    if (FTimerZoom) {
        FTimerZoom = false;
        Zoom(ZoomIdx, ZoomIdx != 100);
        // Painting has just set SelectedFans to the fans of the shown part, so the handler's old
        // list is emptied and filled with these.
        if (FData && FData->FanLocalHandler) {
            TLocalHandler *h = FData->FanLocalHandler.get();
            h->ResetAll();
            for (TStructureTreeNodeData *f : FFanPositions->SelectedFans)
                h->DefineLocal(f->FanAdress, f->FanInterfaceID);
            h->SendLocalDefinition();
        }
    }
    if (FMouseInZoomArea) {
        if (FloorPlanMap.isNull())
            return;
        // The way since the last tick in plan pixels, previous less present position. Moving 40
        // pixels to the right at zoom 2 gives -20, and subtracting that moves the frame 20 plan
        // pixels to the right.
        const int dx = RoundEven((FZoomShiftX - actMousePos.x()) / ZoomFaktorH);
        const int dy = RoundEven((FZoomShiftY - actMousePos.y()) / ZoomFaktorV);
        FZoomShiftX = actMousePos.x();
        FZoomShiftY = actMousePos.y();
        FPaintView.Left -= dx;
        FPaintView.Top -= dy;
        FPaintView.Left = std::max(0, FPaintView.Left);
        FPaintView.Top = std::max(0, FPaintView.Top);
        // Right and bottom come from the stored size, so pushing the frame against an edge moves
        // it back and does not shrink it.
        FPaintView.Right = FPaintView.Left + FViewWidth;
        FPaintView.Bottom = FPaintView.Top + FViewHeight;
        if (FPaintView.Right > FloorPlanMap.width()) {
            FPaintView.Right = FloorPlanMap.width();
            FPaintView.Left = FloorPlanMap.width() - FViewWidth;
        }
        if (FPaintView.Bottom > FloorPlanMap.height()) {
            FPaintView.Bottom = FloorPlanMap.height();
            FPaintView.Top = FloorPlanMap.height() - FViewHeight;
        }
        // The plan under the frame has not changed, so the output map is used again.
        Draw(false);
    } else if (Selection.FSelectionSpriteExists) {
        // Composed anew on each tick, because the sprite is blended into the output map and would
        // otherwise leave a trail. Draw(false) after it must not compose again, or the sprite
        // would be gone.
        ComposeOutputMap();
        // The sprite lies at the mouse's point of the shown part.
        FSampling.BlendOver(FOutputMap, Selection.FSprite,
                            QPoint(FShownViewArea.Left + RoundEven(actMousePos.x() / ZoomFaktorH),
                                   FShownViewArea.Top + RoundEven(actMousePos.y() / ZoomFaktorV))
                                - Selection.FGrip);
        Draw(false);
    } else if (Selection.FSelectingFans) {
        Selection.ChangeSelection(actMousePos.x(), actMousePos.y());
    }
}

// ---------------------------------------------------------------- mouse

void TGrafik::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    if (FData)
        FData->CancelHint();
    if (FloorPlanMap.isNull() || FanMap.isNull() || button != Qt::LeftButton)
        return;
    // A factor of 0 is replaced so that the conversions to plan pixels below can divide.
    if (ZoomFaktorH == 0)
        ZoomFaktorH = 1;
    if (ZoomFaktorV == 0)
        ZoomFaktorV = 1;
    const int px = RoundEven((x + HPos()) / ZoomFaktorH), py = RoundEven((y + VPos()) / ZoomFaktorV);
    // A press inside the zoom window's frame starts dragging it; one beside it removes the frame
    // and goes on as an ordinary press.
    if (FGraphicsMode == gmZoom && ZoomVisible) {
        if (px >= FPaintView.Left && px <= FPaintView.Right && py >= FPaintView.Top && py <= FPaintView.Bottom) {
            FMouseInZoomArea = true;
            FZoomShiftX = x;
            FZoomShiftY = y;
        } else {
            ZoomVisible = false;
        }
    }
    // A drag of fans in edit mode that would move nothing is refused aloud.
    auto moveRefused = [this, x, y] {
        // Answers true when the move was refused. The ChangeFan hook is the sign that the
        // structure editor is open; RefuseFanMove can give a further reason, and an empty text
        // allows the move.
        QString why;
        if (!TPlantViewHooks::ChangeFan)
            why = tr("Fans are moved on the plan only while the structure editor is open.");
        else if (TPlantViewHooks::RefuseFanMove)
            why = TPlantViewHooks::RefuseFanMove();
        if (why.isEmpty())
            return false;
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Verschieben abgelehnt: ") + why);
        if (FData)
            FData->ShowBalloon(FFloorPlanView->mapTo(FFloorPlanView->window(), QPoint(x, y)), tr("Edit mode"), why, true, 6000);
        return true;
    };
    // A press inside the present selection picks up all its fans together.
    if (!Selection.IsOutsideOfSelection(x, y)) {
        if (FGraphicsMode == gmEdit && !FFanPositions->SelectedFans.isEmpty() && moveRefused())
            return;
        if (!FFanPositions->SelectedFans.isEmpty()) {
            Draw(false);
            Selection.InitSprite(FFanPositions->SelectedFans, &FanMap);
            // The distance from the selection's corner to the pointer in plan pixels. Corner at
            // 100 and press at 108 give 8; releasing at 208 puts the corner at 200, so the fans do
            // not jump to the pointer.
            Selection.FGrip = QPoint(px - Selection.SelectedCoordsLogical.Left, py - Selection.SelectedCoordsLogical.Top);
        }
        return;
    }
    // In edit mode a press on a fan takes that fan and drags it at once; a
    // press beside the fans starts the rubber band.
    if (FGraphicsMode == gmEdit)
        if (TStructureTreeNodeData *fan = FanAtViewPoint(x, y)) {
            // Before the refusal is checked, so that the tree follows the press even when the fan
            // may not be moved.
            if (TPlantViewHooks::SelectFanNode)
                TPlantViewHooks::SelectFanNode(fan);
            if (moveRefused())
                return;
            Selection.DeleteSelection(true);
            // The fan becomes a selection of one, as if a rubber band had been drawn round its
            // box; from here it is dragged like any other selection.
            FFanPositions->SelectedFans = {fan};
            const QRect r = GetFanPos(fan, HPos(), VPos(), ZoomFaktorH, ZoomFaktorV);
            Selection.FCanvas = &FBuffer;
            Selection.FSbHPos = HPos();
            Selection.FSbVPos = VPos();
            // A QRect includes its last pixel, the selection rectangle ends one behind it.
            Selection.SelectedCoordsPhysical = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            Selection.FIsSelected = true;
            Selection.FSelectingFans = false;
            Draw(false);
            Selection.InitSprite(FFanPositions->SelectedFans, &FanMap);
            Selection.FGrip = QPoint(px - Selection.SelectedCoordsLogical.Left, py - Selection.SelectedCoordsLogical.Top);
            return;
        }
    Selection.StartSelection(&FBuffer, x, y);
    // Paints the plan again at the same zoom, which also determines the factors anew; that is why
    // they are checked for 0 once more.
    Zoom(FLastZoomPercentage, FLastZoomPercentage != 100);
    if (ZoomFaktorH == 0)
        ZoomFaktorH = 1;
    if (ZoomFaktorV == 0)
        ZoomFaktorV = 1;
    // In view mode a press on a fan starts the rubber band and also selects the fan in the tree.
    TStructureTreeNodeData *fan = FanAtViewPoint(x, y);
    if (!fan)
        return;
    if (FGraphicsMode == gmZoom) {
        if (SelectFanInTree)
            SelectFanInTree(fan);
    } else if (TPlantViewHooks::SelectFanNode) {
        TPlantViewHooks::SelectFanNode(fan);
    }
}

void TGrafik::crossHairLines(QImage &img) const
{
    QPainter p(&img);
    // This mode inverts the pixels under the lines whatever the pen's colour, so drawing the same
    // lines a second time restores the picture.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(QColor(0, 128, 0), 1, Qt::DashLine));
    const int x = actMousePos.x(), y = actMousePos.y();
    p.drawLine(x, y, 0, y);
    p.drawLine(x, y, img.width(), y);
    p.drawLine(x, y, x, 0);
    p.drawLine(x, y, x, img.height());
}

void TGrafik::DrawCrossHair()
{
    if (FBuffer.isNull())
        return;
    crossHairLines(FBuffer);
    FFloorPlanView->update();
}

// Takes note of the position only; the drawing for a drag is left to the timer's tick.
void TGrafik::MouseMove(int x, int y)
{
    if (FloorPlanMap.isNull())
        return;
    const bool crossHair = FGraphicsMode == gmEdit && CrossHairsVisible;
    if (x < 0 || y < 0 || x > BoxWidth() || y > BoxHeight())
        return;
    // Drawn at the old position first, which removes the lines there, then at the new one.
    // actMousePos may change only between these two calls, or old lines stay in the buffer.
    if (crossHair)
        DrawCrossHair();
    actMousePos = QPoint(x, y);
    if (crossHair)
        DrawCrossHair();
    if (!FMouseMoveDelayTimer->isActive())
        FMouseMoveDelayTimer->start();
}

// Ends what the press began, in the order zoom frame, dragged fans, rubber band; the first two
// return, so only a band reaches the selection code.
void TGrafik::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y)
{
    // A tick still waiting would draw the drag again after it has ended.
    FMouseMoveDelayTimer->stop();
    if (button != Qt::LeftButton)
        return;
    if (FMouseInZoomArea) {
        FMouseInZoomArea = false;
        Selection.FIsSelected = false;
        Selection.FSelectingFans = false;
        // The frame was moved on the screen only; its new corner goes to the zoom window now, in
        // plan pixels.
        if (ZoomWindow)
            ZoomWindow->InitMouseZoom(FPaintView.Left, FPaintView.Top);
        return;
    }
    if (Selection.FSelectionSpriteExists) {
        const int px = RoundEven((x + HPos()) / ZoomFaktorH), py = RoundEven((y + VPos()) / ZoomFaktorV);
        // The fans keep the point where they were gripped under the pointer.
        Selection.StopSprite(FFanPositions->SelectedFans, px - Selection.FGrip.x(), py - Selection.FGrip.y());
        Selection.DeleteSelection(true);
        // With the hook set, showing the moved fans is left to it; otherwise the plan is composed
        // again here.
        if (TPlantViewHooks::UpdateFan)
            TPlantViewHooks::UpdateFan();
        else
            Draw(true);
        // The move changed the fans' x, and the list is kept in that order.
        FFanPositions->SortByX();
        return;
    }
    // Mind the order of the arguments: the vertical position and factor come before the horizontal
    // ones.
    Selection.StopSelection(x, y, VPos(), HPos(), ZoomFaktorV, ZoomFaktorH);
    const TPlanRect &band = Selection.SelectedCoordsLogical;
    FFanPositions->DetermineSelectedFans(band);
    // Waiting events such as repaints are handled now, but no further mouse or key input may come
    // in while the band is being evaluated.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Selection.DrawSelectionRectangle(true);
    if (FGraphicsMode == gmEdit)
        return;
    if (Selection.FIsSelected) {
        Selection.FIsSelected = false;
        int percent;
        if (band.Width() > band.Height())
            percent = RoundEven((long double)(BoxWidth() - (VBarVisible() ? TPlanArea::ScrollBarExtent : 0)) * 100
                                / (band.Width() / ZoomFaktorH));
        else
            percent = RoundEven((long double)(BoxHeight() - (HBarVisible() ? TPlanArea::ScrollBarExtent : 0)) * 100
                                / (band.Height() / ZoomFaktorV));
        // band refers to Selection's own rectangle, so its corner is copied before the calls below
        // work on the view.
        const int left = band.Left, top = band.Top;
        if (ZoomWindow) {
            ZoomWindow->InitMouseZoom(left, top);
        } else {
            Zoom(percent, percent != 100);
            SetLogPosition(left, top);
        }
    } else if (ZoomWindow) {
        ZoomWindow->DrawZoomView();
    }
}

// Scrolls a plan point to the upper left corner of the box, two pixels below the edge. It works
// with the present factors, so the zoom has to be set first.
void TGrafik::SetLogPosition(int x, int y)
{
    if (FGraphicsMode == gmEdit)
        return;
    SetVPos(RoundEven(y * ZoomFaktorV) - 2);
    SetHPos(RoundEven(x * ZoomFaktorH));
}

// Scrolls a plan point to the middle of the box. For x 500, zoom 2 and a box 800 wide the position
// is 1000 - 400 = 600.
void TGrafik::CentreOn(long double x, long double y)
{
    if (FGraphicsMode == gmEdit)
        return;
    // The scroll bars keep the positions within their ranges.
    if (HBarVisible())
        SetHPos(std::max(0, int(std::llround(x * ZoomFaktorH - BoxWidth() / 2.0L))));
    if (VBarVisible())
        SetVPos(std::max(0, int(std::llround(y * ZoomFaktorV - BoxHeight() / 2.0L))));
}

// The plan point in the middle of what is shown. A plan smaller than the box counts with its own
// size: 300 pixels at zoom 2 fill 600 of 800, and the middle is 300 / 2 = 150, the plan's own
// centre. Without a plan or zoom the answer is (0, 0).
QPointF TGrafik::MiddleOfView() const
{
    if (FloorPlanMap.isNull() || ZoomFaktorH == 0 || ZoomFaktorV == 0)
        return {};
    const long double shownW = std::min<long double>(BoxWidth(), FloorPlanMap.width() * ZoomFaktorH);
    const long double shownH = std::min<long double>(BoxHeight(), FloorPlanMap.height() * ZoomFaktorV);
    return QPointF(double((HPos() + shownW / 2) / ZoomFaktorH), double((VPos() + shownH / 2) / ZoomFaktorV));
}

// Zooms so that a rectangle of the plan fills the view, with one plan pixel to spare on each side.
// An area without extent and a call in edit mode are logged and change nothing.
void TGrafik::GroupZoom(int x1, int y1, int x2, int y2)
{
    if (x2 - x1 < 1 || y2 - y1 < 1) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Gruppenzoom für Gruppe ohne Ausdehnung"));
        return;
    }
    if (FGraphicsMode == gmEdit) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Aufruf während des aktiven Edit-Modes nicht sinnvoll"));
        return;
    }
    if (FloorPlanMap.isNull())
        return;
    // As the whole plan fits at 100 %, the ratio of plan to area is the zoom wanted. For a plan of
    // 2000 x 1000 and an area of 398 x 198 both ratios are 5, which gives 500 %.
    const long double h = (long double)FloorPlanMap.width() / (x2 - x1 + 2);
    const long double v = (long double)FloorPlanMap.height() / (y2 - y1 + 2);
    int percent = trunc_(std::min(h, v) * 100);
    percent = std::clamp(percent, 100, 3000);
    // Holds to the end of the method, so the final Zoom runs without scroll signals too.
    const QSignalBlocker bh(sb_horz), bv(sb_vert);
    if (RoundEven(FloorPlanMap.height() * v) > BoxHeight() + TPlanArea::ScrollBarExtent)
        sb_vert->show();
    if (RoundEven(FloorPlanMap.width() * h) > BoxWidth() + TPlanArea::ScrollBarExtent)
        sb_horz->show();
    FArea->Relayout();
    // Factors and bars depend on each other: the first round may show or hide a bar and so change
    // the box, and the second one calculates with the new size.
    CalcZoomFactors(percent);
    UpdateScrollBars();
    CalcZoomFactors(percent);
    UpdateScrollBars();
    // Set after the ranges exist, as a value outside them is cut, and before Zoom, so that it
    // paints at the right place at once.
    SetHPos(trunc_(std::max(0, x1 - 1) * ZoomFaktorH));
    SetVPos(trunc_(std::max(0, y1 - 1) * ZoomFaktorV));
    Zoom(percent, percent != 100);
}

void TGrafik::SetSelZoom(int zoomFactor)
{
    Selection.DeleteSelection(false);
    Zoom(zoomFactor, zoomFactor != 100);
    // The selection keeps its place on the screen, but with the new zoom another part of the plan
    // lies under it, so the logical rectangle is worked out again.
    if (ZoomFaktorH != 0 && ZoomFaktorV != 0) {
        const TPlanRect &r = Selection.SelectedCoordsPhysical;
        Selection.SelectedCoordsLogical = {RoundEven((r.Left + HPos()) / ZoomFaktorH), RoundEven((r.Top + VPos()) / ZoomFaktorV),
                                           RoundEven((r.Right + HPos()) / ZoomFaktorH),
                                           RoundEven((r.Bottom + VPos()) / ZoomFaktorV)};
    }
    Selection.DeleteSelection(true);
}

// Fits the width of the fan boxes to how wide the picture is compared with the work area. The
// answer is true when a new AreaWidth was taken over by the lower part, even if the box width
// stayed.
bool TGrafik::InitScreenWidth(int workAreaWidth, int, int imageWidth)
{
    if (workAreaWidth <= 0)
        return false;
    const int p = imageWidth * 100 / workAreaWidth;
    auto applyWidth = [this] {
        if (FData && FData->Tree())
            FData->Tree()->InitFanWidth(FDisplaySettings->FanBoxWidth);
        ReinitFanMap(true, true);
    };
    // A picture narrower than the work area, and so was the last one: only the stored box width is
    // put back, if it was changed.
    if (p < 100 && AreaWidth < 100) {
        AreaWidth = p;
        if (FDisplaySettings->FanBoxWidth == FDisplaySettings->FanBoxWidthOrig)
            return false;
        FDisplaySettings->FanBoxWidth = FDisplaySettings->FanBoxWidthOrig;
        applyWidth();
        return false;
    }
    // Small changes up to 15 points are passed over, which saves loading and drawing all fans
    // again.
    if (std::abs(p - AreaWidth) <= 15)
        return false;
    AreaWidth = p;
    // The pixels taken off the box width. A picture of 2000 on a work area of 1600 gives 125 and
    // so 2 pixels. From 100 to 109 the value stays -1 and the present width is kept.
    int d = -1;
    if (p < 100)
        d = 0;
    else if (p >= 110 && p <= 120)
        d = 1;
    else if (p >= 121 && p <= 130)
        d = 2;
    else if (p >= 131 && p <= 140)
        d = 3;
    else if (p >= 141 && p <= 150)
        d = 4;
    else if (p >= 151 && p <= 160)
        d = 5;
    else if (p > 160)
        d = 6;
    if (d >= 0) {
        FDisplaySettings->FanBoxWidth = FDisplaySettings->FanBoxWidthOrig - d;
        applyWidth();
    }
    return true;
}

// ---------------------------------------------------------------- painting

void TGrafik::InvalidateFloorPlan()
{
    // An empty buffer differs in size from the paint box, so its next paintEvent has the view
    // paint everything.
    FBuffer = QImage();
    FFloorPlanView->update();
}

// Builds the whole picture: a substitute picture when no plan is loaded, otherwise bars, shown
// area, buffer and layers.
void TGrafik::Paint()
{
    if (DoNotPaint || FFloorPlanIsInitializing) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("TGrafik.Paint NoPaint/FFloorPlanIsInitializing Exit"));
        return;
    }
    Selection.FVisible = false;
    if (FloorPlanMap.isNull()) {
        FBuffer = QImage(FFloorPlanView->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        QPainter p(&FBuffer);
        if (FData && !FData->RootPlaceholderImage.isNull())
            p.drawImage(FBuffer.rect(), FData->RootPlaceholderImage);
        else if (!BackgroundImage.isNull())
            p.drawImage(FBuffer.rect(), BackgroundImage);
        else
            p.fillRect(FBuffer.rect(), QColor(0xF0, 0xF0, 0xF0));
        p.end();
        FFloorPlanView->update();
        return;
    }
    // The bars come first, because they settle the box size and the scroll position from which the
    // shown area and the buffer size follow.
    if (FGraphicsMode == gmZoom)
        UpdateScrollBars();
    UpdateShownViewArea();
    const QSize box = FFloorPlanView->size().expandedTo(QSize(1, 1));
    if (FBuffer.size() != box || FBuffer.format() != QImage::Format_RGB32)
        FBuffer = QImage(box, QImage::Format_RGB32);
    FBuffer.fill(Qt::white);
    Draw(true);
    if (FGraphicsMode == gmEdit && CrossHairsVisible)
        DrawCrossHair();
}

// Puts the picture together in FBuffer from bottom to top. With initWork false the output map of
// the last call is used again, which is enough when only something above the plan has changed.
void TGrafik::Draw(bool initWork)
{
    if (FloorPlanMap.isNull())
        return;
    if (FBuffer.size() != FFloorPlanView->size() || FBuffer.isNull())
        FBuffer = QImage(FFloorPlanView->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // A map of another size was sampled for another box and cannot be used again.
    if (initWork || FOutputMap.size() != FBuffer.size())
        ComposeOutputMap();
    {
        // The output is already stretched to the paint box.
        QPainter p(&FBuffer);
        p.drawImage(QPoint(0, 0), FOutputMap);
    }
    // The painter above is gone by now; the methods called from here open their own on the same
    // buffer.
    if (FansAreBars())
        PaintFanMarks(FBuffer);
    if (FGraphicsMode == gmZoom && ZoomIdx >= FDisplaySettings->ZoomLevel1)
        PaintFanMap(FBuffer, ZoomIdx, HPos(), VPos(), ZoomFaktorH, ZoomFaktorV, vtFloorPlan);
    if (FGraphicsMode == gmEdit && GridVisible)
        if (TGraphicsEditGrid *g = TGraphicsEditGrid::Instance())
            g->DrawGrid(FBuffer);
    PaintZoomArea();
    FFloorPlanView->update();
}

void TGrafik::ComposeOutputMap()
{
    if (DoNotPaint || FloorPlanMap.isNull())
        return;
    // The shown part of the plan as the paint box shows it, then the layers
    // over it with the same samples.
    // The part reaches beyond the plan where the plan at its proportions
    // does not fill the box; the sampling leaves that part clear.
    const TPlanRect &a = FShownViewArea;
    const QSize box = FFloorPlanView->size().expandedTo(QSize(1, 1));
    // Taken from the box and not from the cut area. In a box 800 wide at zoom 0.5 the part is 1600
    // wide even if the plan ends at 1200; sampling just 1200 would stretch the plan over the whole
    // box.
    const int partWidth = ZoomFaktorH > 0 ? RoundEven(box.width() / ZoomFaktorH) : a.Width();
    const int partHeight = ZoomFaktorV > 0 ? RoundEven(box.height() / ZoomFaktorV) : a.Height();
    const QRect part(a.Left, a.Top, std::max(1, partWidth), std::max(1, partHeight));
    FSampling.Update(part, FFloorPlanView->size().expandedTo(QSize(1, 1)));
    FSampling.Sample(FloorPlanMap, FOutputMap, QColor::fromRgba(kClear));
    if (FGraphicsMode == gmEdit)
        FHighlightGroups = false;
    if (FHighlightGroups) {
        PaintGroupMap();
        if (FDisplaySettings->ZoneView)
            FGroupMap.BlendSampled(FOutputMap, FSampling,
                                   std::clamp(FDisplaySettings->Colors().ZoneColorAlpha, 0, 255) / 255.0);
    }
    // In view mode the selected fans are those of the shown part, found anew here; PaintFanMap
    // draws from this list.
    if (FGraphicsMode == gmZoom)
        FFanPositions->DetermineSelectedFans(FShownViewArea);
    // Both arguments must be false: with painting on, ReinitFanMap would call Paint, which leads
    // back here.
    if (FGraphicsMode == gmZoom && ZoomIdx < FDisplaySettings->ZoomLevel1)
        ReinitFanMap(false, false);
    if (FGraphicsMode == gmEdit || ZoomIdx < FDisplaySettings->ZoomLevel1)
        FanMap.BlendSampled(FOutputMap, FSampling);
}

void TGrafik::PaintGroupMap()
{
    if (FGroupMap.isNull())
        return;
    // The map is cleared each time, so that the zone highlighted before disappears.
    FGroupMap.fill(QColor::fromRgba(kClear));
    TPlanRect r = FHighlightedGroupCoordinates;
    r.Right = std::min(r.Right, FGroupMap.width());
    r.Bottom = std::min(r.Bottom, FGroupMap.height());
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    // Source mode writes the colour as it is and does not mix it with what lies below; the
    // transparency set for zones is applied later, when the map is blended.
    FGroupMap.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), QColor::fromRgba(FDisplaySettings->Colors().ZoneColor32),
                       QPainter::CompositionMode_Source);
}

// Draws the state picture of each selected fan and, from ZoomLevel2 on, its info texts. The target
// decides which pair of text positions is stored at the fan, so the main plan and the zoom window
// do not overwrite each other's.
void TGrafik::PaintFanMap(QImage &image, int zoomIdx, int sbHorz, int sbVert, long double zoomH, long double zoomV,
                          TViewTarget target)
{
    if (image.isNull())
        return;
    QFont font = FFloorPlanView->font();
    font.setBold(true);
    const int size = FDisplaySettings->GetFontSizeForZoomLevel(uint16_t(std::clamp(ZoomIdx, 0, 65535)));
    if (size > 0)
        font.setPointSize(size);
    const bool modulation = FFanPositions->HasModulationColors();
    const TColor32 fontColor = ColorText::ColorToColor32(FDisplaySettings->Colors().FontColor);
    QPainter p(&image);
    for (TStructureTreeNodeData *fan : FFanPositions->SelectedFans) {
        const QRect r = GetFanPos(fan, sbHorz, sbVert, zoomH, zoomV);
        const int status = int(fan->FailureStatus());
        const bool scanned = fan->ShowAsScanned();
        QImage icon = FDisplaySettings->Bitmaps().GetFanStatusBitmap(status, scanned)
                          .convertToFormat(QImage::Format_ARGB32);
        if (modulation && (status == 8 || status == 9)) {
            // The pixel at (1, 1) gives the colour to be replaced by the modulation colour; pixels
            // of any other colour, such as an outline, stay. The icon is a copy of its own once
            // written to, so the shared status picture keeps its colours.
            const QRgb key = icon.width() > 1 && icon.height() > 1 ? icon.pixel(1, 1) : 0xFFFFFFFFu;
            const QRgb to = FFanPositions->GetColorFromPWM(fan);
            for (int yy = 0; yy < icon.height(); ++yy) {
                QRgb *line = reinterpret_cast<QRgb *>(icon.scanLine(yy));
                for (int xx = 0; xx < icon.width(); ++xx)
                    if (line[xx] == key)
                        line[xx] = to;
            }
        }
        if (FDisplaySettings->BitmapZoom)
            p.drawImage(r, icon);
        else
            p.drawImage(r.topLeft(), icon);
        if (zoomIdx >= FDisplaySettings->ZoomLevel2) {
            const int x = r.left();
            int y = r.top() + 1;
            // bottom() is the last row of the picture, so + 2 leaves one row free. An unscaled
            // picture can be higher or lower than the fan's box, so there its own height counts.
            if (FDisplaySettings->Colors().TextPosition == tpBelowIcon)
                y = FDisplaySettings->BitmapZoom ? r.bottom() + 1 + 1 : r.top() + icon.height() + 1;
            if (target == vtFloorPlan) {
                fan->TextPosNormalX = x;
                fan->TextPosNormalY = y;
            } else {
                fan->TextPosZoomViewX = x;
                fan->TextPosZoomViewY = y;
            }
            FanInfoTexts::TextZoom = zoomIdx;
            // DrawFanInfoTexts draws on the same image, so the painter has to let go of it
            // meanwhile.
            p.end();
            FanInfoTexts::DrawFanInfoTexts(fan, image, font, QColor::fromRgb(fontColor), FDisplaySettings->ZoomLevel2,
                                           target == vtZoomWindow);
            p.begin(&image);
        }
    }
}

// Reads the fans of the shown node from the tree again and redraws their layer; needed after
// positions or the box width have changed.
void TGrafik::ReinitFanMap(bool doPaint, bool doDeleteSelection)
{
    if (FloorPlanMap.isNull())
        return;
    if (doDeleteSelection)
        Selection.DeleteSelection(true);
    if (FanMap.size() != FloorPlanMap.size())
        FanMap.Reset(FloorPlanMap.size());
    if (FData && FData->Treeview && NodeBitmap)
        FFanPositions->Load(FData->Treeview.get(), NodeBitmap);
    FFanPositions->Paint(FanMap, ZoomIdx);
    if (doPaint)
        Paint();
}

// ---------------------------------------------------------------- zones and fans

void TGrafik::HighlightGroup(TStructureTreeNodeData *group)
{
    // Switched off first, so that each early return leaves no zone highlighted.
    FHighlightGroups = false;
    if (!group || group->NodeType == stFanNode)
        return;
    // A zone with a plan of its own, or without an area, has nothing to mark on this plan;
    // painting removes the old highlight.
    if (!group->FloorPlanFileName.trimmed().isEmpty()
        || (group->TopLeftX == 0 && group->TopLeftY == 0 && group->BottomRightX == 0 && group->BottomRightY == 0)) {
        Paint();
        return;
    }
    SelectFan(group);
    // One fan box and a margin of 2 are added. An area from (50, 40) to (300, 200) with boxes of
    // 20 x 10 becomes (48, 38) to (322, 212).
    FHighlightedGroupCoordinates = {std::max(1, group->TopLeftX - 2), std::max(1, group->TopLeftY - 2),
                                    group->BottomRightX + FDisplaySettings->FanBoxWidth + 2,
                                    group->BottomRightY + FDisplaySettings->FanBoxHeight + 2};
    FHighlightGroups = FGraphicsMode == gmZoom;
    if (FDisplaySettings->ZoneView)
        Paint();
    else
        FHighlightGroups = false;
}

// Scrolls just so far that the fan or zone comes into view, and not at all when it is visible
// already. Nodes without a place are passed over.
void TGrafik::SelectFan(TStructureTreeNodeData *fan)
{
    if (!fan || FloorPlanMap.isNull()
        || (fan->TopLeftX == 0 && fan->TopLeftY == 0 && fan->BottomRightX == 0 && fan->BottomRightY == 0))
        return;
    const int zoomedWidth = RoundEven(FloorPlanMap.width() * ZoomFaktorH);
    const QRect v = GetFanPos(fan, HPos(), VPos(), ZoomFaktorH, ZoomFaktorV);
    UpdateShownViewArea();
    const QRect icon = FDisplaySettings->Bitmaps().GetFanStatusBitmapRect(int(fan->FailureStatus()), fan->ShowAsScanned());
    // The margin kept to the edge, in plan pixels: a whole fan box when fans are drawn large, else
    // a quarter of the status picture.
    int m = ZoomIdx > FDisplaySettings->ZoomLevel1 ? FDisplaySettings->FanBoxWidth : (icon.width() >> 2);
    if (fan->TopLeftX < FShownViewArea.Left)
        SetHPos(std::max(0, v.left() - m));
    if (fan->TopLeftX + m + 4 > FShownViewArea.Right) {
        // With a margin of 20, the fan at 1000, the shown right edge at 900 and zoom 2, the view
        // moves by (1000 + 80 - 900) * 2 = 360 pixels.
        SetHPos(HPos() + RoundEven((fan->TopLeftX + 4 * m - FShownViewArea.Right) * ZoomFaktorH));
        UpdateShownViewArea();
        const int shownRight = RoundEven(FShownViewArea.Right * ZoomFaktorH);
        if (shownRight > zoomedWidth)
            SetHPos(HPos() - (shownRight - zoomedWidth));
    }
    m = ZoomIdx > FDisplaySettings->ZoomLevel1 ? FDisplaySettings->FanBoxHeight : (icon.height() >> 2);
    if (fan->NodeType == stGroupNode)
        m += 16;
    m += 4;
    if (fan->TopLeftY < FShownViewArea.Top)
        SetVPos(std::max(0, v.top() - m));
    if (FShownViewArea.Bottom < fan->TopLeftY + m)
        SetVPos(VPos() + RoundEven((fan->TopLeftY + 5 * m - FShownViewArea.Bottom) * ZoomFaktorV));
}

// Shows the balloon at the fan and returns the text for the status panel: the title in view mode,
// nothing in edit mode. A caller still gets the title when no balloon can be shown.
QString TGrafik::ShowFanHint(TStructureTreeNodeData *fan, bool editMode)
{
    if (!fan || fan->NodeType != stFanNode || fan->TopLeftX + fan->TopLeftY == 0)
        return QString();
    int x = RoundEven(fan->TopLeftX * ZoomFaktorH) - HPos() + FArea->x() + 2;
    if (!FDisplaySettings->BitmapZoom)
        x += RoundEven(FDisplaySettings->FanBoxWidthHalf * ZoomFaktorH);
    const int y = RoundEven(fan->TopLeftY * ZoomFaktorV) - VPos() + FArea->y() + 2 + FFloorPlanView->y();
    const QString title = fan->Title;
    QString text;
    const QString crlf = QStringLiteral("\r\n");
    if (editMode) {
        QString interfaceAddress;
        if (FData && FData->Com()) {
            InterfaceEntry e;
            // An interface that is not found leaves the address empty; the line itself still
            // appears.
            if (FData->Com()->GetInterfaceFromID(fan->FanInterfaceID, e) >= 0)
                interfaceAddress = e.interfaceadress;
        }
        // One "label: value" line each, whatever the language makes of the labels.
        const QString sep = QStringLiteral(": ");
        text = QStringLiteral("ID") + sep + QString::number(fan->ID) + crlf + QStringLiteral("x") + sep + QString::number(fan->TopLeftX)
               + crlf + QStringLiteral("y") + sep + QString::number(fan->TopLeftY) + crlf + tr("Interface") + sep + interfaceAddress + crlf
               + tr("Type") + sep + DeviceTypeText(fan->FanDeviceType);
    } else {
        text = crlf + tr("phys. Adr.") + QStringLiteral(": ") + fan->FanAdress + QStringLiteral(" @ ")
               + fan->FanInterfaceAddress + crlf + tr("log. Adr.") + QStringLiteral(": ") + title + crlf + tr("Type")
               + QStringLiteral(": ") + DeviceTypeText(fan->FanDeviceType);
    }
    // The structure window's status bar shows the fan's name (nothing
    // follows it there, so no " = " either).
    if (!FData)
        return editMode ? QString() : title;
    const int time = editMode ? 10000 : FDisplaySettings->TooltipTime;
    // The hint belongs to the plan: while another window of the program is
    // in front (the parameter editor that a double click opens, whose
    // selection reaches the plan after it opened, or a dialog) it would lie
    // over that window's values, so it is not shown then.
    const QWidget *active = QApplication::activeWindow();
    const QWidget *own = FFloorPlanView ? FFloorPlanView->window() : nullptr;
    if (active && own && active != own && !qobject_cast<const QDockWidget *>(active))
        return editMode ? QString() : title;
    FData->ShowBalloon(QPoint(x, y), title, text, false, time);
    return editMode ? QString() : title;
}

void TGrafik::ShowZoomSelection(const TPlanRect &view)
{
    // A rectangle of zeros means that no frame is to be shown.
    ZoomVisible = view.Left > 0 || view.Top > 0 || view.Right > 0 || view.Bottom > 0;
    FPaintView = view;
    // The size is remembered because dragging builds right and bottom from it again.
    FViewWidth = view.Width();
    FViewHeight = view.Height();
    if (ZoomVisible)
        Draw(false);
}

void TGrafik::PaintZoomArea()
{
    if (!ZoomVisible || FBuffer.isNull())
        return;
    QPainter p(&FBuffer);
    p.setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    // From plan to box pixels by way of the shown area: a frame starting at 300, with 100 as the
    // shown left edge and zoom 2, is drawn from 400.
    const int l = RoundEven((FPaintView.Left - FShownViewArea.Left) * ZoomFaktorH);
    const int t = RoundEven((FPaintView.Top - FShownViewArea.Top) * ZoomFaktorV);
    const int r = RoundEven((FPaintView.Right - FShownViewArea.Left) * ZoomFaktorH);
    const int b = RoundEven((FPaintView.Bottom - FShownViewArea.Top) * ZoomFaktorV);
    p.drawRect(QRect(QPoint(l, t), QPoint(r, b)));
}

// ---------------------------------------------------------------- edit mode

void TGrafik::SetGrafikMode(TGrafikMode value)
{
    // The grid is prepared only on the change into edit mode, not when the mode is set again.
    if (value != FGraphicsMode && value == gmEdit)
        InitEditGrid();
    FGraphicsMode = value;
}

void TGrafik::InitEditGrid()
{
    // Acquired once for each view, however often edit mode is entered, since the destructor
    // releases it once.
    if (!FGridAcquired) {
        TGraphicsEditGrid::Acquire();
        FGridAcquired = true;
    }
    TGraphicsEditGrid *g = TGraphicsEditGrid::Instance();
    if (FloorPlanMap.isNull())
        return;
    // The grid lies on the plan as the plan is shown.
    g->SetXScale(float(ZoomFaktorH));
    g->SetYScale(float(ZoomFaktorV));
    // The grid's fields have 16 bits; a larger plan is held at 65535 instead of wrapping round to
    // a small number.
    g->PlanWidth = uint16_t(std::min(FloorPlanMap.width(), 65535));
    g->PlanHeight = uint16_t(std::min(FloorPlanMap.height(), 65535));
    g->FanWidth = uint16_t(std::max(0, FDisplaySettings->FanBoxWidthOrig));
    g->FanHeight = uint16_t(std::max(0, FDisplaySettings->FanBoxHeight));
    g->FanMargin = uint16_t(std::max(0, FDisplaySettings->FanBoxMargin));
}

// Changes between viewing and editing. Editing shows the whole plan at 100 % without scroll bars,
// because scrolling and the wheel do nothing in that mode.
void TGrafik::SetEditMode(bool editMode)
{
    SetGrafikMode(editMode ? gmEdit : gmZoom);
    if (editMode)
        if (TGraphicsEditGrid *g = TGraphicsEditGrid::Instance()) {
            g->XOffset = 0;
            g->YOffset = 0;
        }
    if (FData)
        FData->ViewState = editMode ? TData::TViewState::Edit : TData::TViewState::View;
    if (FloorPlanMap.isNull())
        return;
    if (editMode) {
        // Only the factors for 100 % are wanted here, without a picture. View mode is set for the
        // call so that Zoom leaves the grid alone; InitEditGrid gives it the new scale below.
        DoNotPaint = true;
        FGraphicsMode = gmZoom;
        Zoom(100, false);
        FGraphicsMode = gmEdit;
        // Must be cleared before the next two calls, which return at once while the flag is set.
        DoNotPaint = false;
        UpdateShownViewArea();
        ComposeOutputMap();
        UpdateScrollBars();
        // SetGrafikMode has prepared the grid with the factors of the former zoom, so it is done
        // again with the new ones.
        InitEditGrid();
    }
    sb_horz->setVisible(FGraphicsMode == gmZoom && sb_horz->maximum() > 0);
    sb_vert->setVisible(FGraphicsMode == gmZoom && sb_vert->maximum() > 0);
    if (FGraphicsMode == gmEdit) {
        sb_horz->hide();
        sb_vert->hide();
    }
    FArea->Relayout();
    Paint();
}

// ---------------------------------------------------------------- plan loading

bool TGrafik::LoadFloorPlan(QImage &bitmap, const QString &fileName)
{
    QImageReader reader(fileName);
    const QString suffix = QFileInfo(fileName).suffix().toUpper();
    if (suffix == QLatin1String("JPG") || suffix == QLatin1String("JPEG"))
        reader.setFormat("jpeg");
    // Keeps a picture with huge dimensions from taking up the memory; reading then fails with an
    // error text like any other bad file.
    reader.setAllocationLimit(MaxPlanMegabytes);
    const QByteArray format = reader.format().toLower();
    QImage img;
    QString error;
    // Metafiles are refused by format as well as by suffix, before any attempt to read them.
    if (format == "emf" || format == "wmf" || suffix == QLatin1String("EMF") || suffix == QLatin1String("WMF"))
        error = QStringLiteral("Metadatei wird nicht unterstützt");
    else if (!reader.read(&img) || img.isNull())
        error = reader.errorString();
    if (!error.isEmpty()) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Lageplanladen ") + error);
        // After a failure the caller finds a null image, which is how LoadBitMap notices it.
        bitmap = QImage();
        return false;
    }
    // Converted in place where the format allows it (a second copy of a
    // large plan would double the peak while loading).
    img.convertTo(QImage::Format_ARGB32_Premultiplied);
    bitmap = std::move(img);
    FFloorPlanOK = true;
    return true;
}

// Shows another plan: drops all that belongs to the old one, reads the file, builds the layers,
// loads the node's fans and sets the zoom. An empty name or a null node leaves the view without a
// plan.
void TGrafik::LoadBitMap(const QString &fileNameIn, QStandardItem *node)
{
    // Held while old and new parts are mixed. Each way out has to clear it again before painting,
    // or the view stays still.
    DoNotPaint = true;
    Selection.DeleteSelection(true);
    // Name and node are kept even if loading fails, so that RepaintFan can try the same plan
    // again.
    FLastFloorPlanFileName = fileNameIn;
    FLastSelectedNode = node;
    Selection.FreeSprite();
    FloorPlanMap = QImage();
    FOutputMap = QImage();
    FanMap.Clear();
    FGroupMap.Clear();
    FFanPositions->Clear();
    QString fileName = fileNameIn.trimmed();
    if (fileName.isEmpty() || !node) {
        DoNotPaint = false;
        Paint();
        return;
    }
    FFloorPlanOK = false;
    // A relative name counts from the program's directory and not from the current one.
    if (QFileInfo(fileName).isRelative() && FData)
        fileName = QDir(FData->AppDir()).filePath(fileName);
    if (!QFileInfo(fileName).isFile()) {
        // Painted before the message, so that the old plan does not remain behind the dialog while
        // it waits.
        DoNotPaint = false;
        Paint();
        MessageBoxes::Error(tr("File \"%1\" cannot be read.").arg(fileName));
        return;
    }
    FFloorPlanIsInitializing = true;
    LoadFloorPlan(FloorPlanMap, fileName);
    if (FloorPlanMap.isNull()) {
        FFloorPlanIsInitializing = false;
        DoNotPaint = false;
        Paint();
        // A file that is there but is no picture this program can read.
        MessageBoxes::Error(tr("The floor plan \"%1\" is not a picture that can be shown (JPEG, PNG or bitmap).").arg(fileName));
        return;
    }
    if (FGraphicsMode == gmEdit)
        InitEditGrid();
    // Both layers get the plan's size, because they are sampled with the same part of the plan as
    // the picture itself.
    FanMap.Reset(FloorPlanMap.size());
    FanMap.fill(QColor::fromRgba(kClear));
    FGroupMap.Reset(FloorPlanMap.size());
    FGroupMap.fill(QColor::fromRgba(kClear));
    // ReinitFanMap loads the fans below this node again later.
    NodeBitmap = node;
    if (FData && FData->Treeview)
        FFanPositions->Load(FData->Treeview.get(), node);
    FFanPositions->Paint(FanMap, ZoomIdx);
    {
        const QSignalBlocker bh(sb_horz), bv(sb_vert);
        SetHPos(0);
        SetVPos(0);
    }
    // Reset before zooming, so that the factors of the new plan at 100 % are stored and not
    // replaced by those of the last one.
    FCurrentFloorPlanIsZoomed = false;
    SetSelZoom(100);
    DoNotPaint = false;
    FFloorPlanIsInitializing = false;
    try {
        // The first plan after the start opens with the zoom and position the main window had
        // last; a stored zoom below 100 counts as 100. Later plans open at 100 %.
        if (FIsFirstFloorPlanInit) {
            FIsFirstFloorPlanInit = false;
            ZoomIdx = FData && FData->MainWindowLastZoom >= 100 ? FData->MainWindowLastZoom : 100;
            if (FGraphicsMode == gmZoom && FData) {
                // The bars need their ranges for this zoom first, otherwise the stored position
                // would be cut to the old range.
                CalcZoomFactors(ZoomIdx);
                UpdateScrollBars();
                SetHPos(FData->MainWindowLastX);
                SetVPos(FData->MainWindowLastY);
            }
            Zoom(ZoomIdx, true);
        } else {
            ZoomIdx = 100;
            Zoom(100, false);
        }
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Bitmapladen 8 ") + QString::fromUtf8(ex.what()));
    }
}

void TGrafik::DisplayNonFloorplanImage()
{
    try {
        LoadBitMap(QString(), nullptr);
        // With the name forgotten, the next selection in the tree loads its plan even if it is the
        // one shown before.
        VisibleFloorPlan.clear();
        Paint();
        InvalidateFloorPlan();
    } catch (const std::exception &ex) {
        Log()->SendException(kSource, QStringLiteral("Fehler bei Anzeige Defaultgrafik"), ex);
    }
}

// Lets go of every node pointer held here; to be called before the tree's nodes are destroyed.
void TGrafik::ForgetTree()
{
    LoadBitMap(QString(), nullptr);
    // LoadBitMap returns early for a null node and does not touch this pointer, so it is cleared
    // here.
    NodeBitmap = nullptr;
    FLastSelectedNode = nullptr;
    FLastFloorPlanFileName.clear();
    VisibleFloorPlan.clear();
    FHighlightGroups = false;
}

// Loads the last plan again from its file, with the fans as the tree has them now; the view
// returns to 100 %. It does nothing while another load is under way.
void TGrafik::RepaintFan()
{
    if (!FLastFloorPlanFileName.trimmed().isEmpty() && FLastSelectedNode && !DoNotPaint) {
        LoadBitMap(FLastFloorPlanFileName, FLastSelectedNode);
        Paint();
    }
}

// ---------------------------------------------------------------- tree window

QString TGrafik::ApplyTreeSelection(QStandardItem *node, bool editorOpen)
{
    if (!FData || !FData->Treeview || !node)
        return QString();
    TVirtualTree *tree = FData->Treeview.get();
    TStructureTreeNodeData *d = tree->GetNodeData(node);
    if (!d)
        return QString();
    const bool fan = d->NodeType == stFanNode;
    // A fan lies on the plan already shown, so a plan is looked for only when a zone is selected
    // or none is visible.
    if (!fan || VisibleFloorPlan.isEmpty()) {
        QStandardItem *planNode = node;
        QString plan = d->FloorPlanFileName.trimmed();
        // Without a plan of its own the node uses the one the tree finds for it, which is loaded
        // only if it differs from the one shown. A node with its own plan clears the name and so
        // loads it each time.
        if (plan.isEmpty())
            plan = tree->GetFloorplanForNode(planNode).trimmed();
        else
            VisibleFloorPlan.clear();
        if (!plan.isEmpty()) {
            if (plan.compare(VisibleFloorPlan, Qt::CaseInsensitive) != 0) {
                VisibleFloorPlan = plan;
                // The mode is set before loading, as LoadBitMap prepares the grid and chooses the
                // zoom by it.
                SetEditMode(editorOpen);
                LoadBitMap(plan, planNode);
                Selection.DeleteSelection(true);
                Paint();
            }
        } else {
            DisplayNonFloorplanImage();
        }
    }
    // While the editor is open neither scrolling nor hint nor highlight follows the tree.
    if (editorOpen)
        return QString();
    QString hint;
    TStructureTreeNodeData *zone = d;
    if (fan) {
        SelectFan(d);
        hint = ShowFanHint(d, false);
        // For a fan, the zone it belongs to is the one highlighted.
        zone = d->ParentNodeData;
    }
    if (!zone)
        return hint;
    bool firstChildIsFan = false;
    if (!fan && node->rowCount() > 0)
        if (TStructureTreeNodeData *c = tree->GetNodeData(node->child(0)))
            firstChildIsFan = c->NodeType == stFanNode;
    // Only a zone whose first child is a fan is zoomed to fill the view; one that holds further
    // zones is just highlighted, as is the zone of a selected fan.
    if (FDisplaySettings->MaximizeGroup && !fan && firstChildIsFan) {
        if (FDisplaySettings->ZoneView)
            HighlightGroup(zone);
        // After the highlight, because HighlightGroup scrolls to the zone and the group zoom then
        // sets the final position.
        GroupZoom(zone->TopLeftX, zone->TopLeftY, zone->BottomRightX, zone->BottomRightY);
    } else {
        HighlightGroup(zone);
    }
    return hint;
}
