/*
 * Shows an enlarged part of the floor plan with its fans in a tool window of its own. SelView
 * holds the shown part in plan pixels; scrolling, resizing, the wheel and the ZoomWindow functions
 * change it or the zoom, and DrawZoomView then samples the plan into a buffer that the paint box
 * copies to the screen. CalcFactors must run before plan and box pixels are converted, and it
 * needs a view with a plan. Timers collect quick scroll and wheel steps into one update. At most
 * one window is reachable through gZoom, which the free functions use.
 */
#include "ventiq/core/ZoomView.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/FCLScript.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/PlanInteraction.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {
const QString kSource = QStringLiteral("TolvaZoomView");
// Turns null by itself when the window is deleted, which WA_DeleteOnClose does after closing.
QPointer<Tf_SekundMain> gZoom;

// The zoom window's paint box: shows the window's buffer.
class ZoomPaintBox : public QWidget
{
public:
    explicit ZoomPaintBox(Tf_SekundMain *owner)
        : QWidget(owner)
        , FOwner(owner)
    {
        setObjectName(QStringLiteral("i_ZoomRaumplan"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Until the first drawing there is no buffer worth showing, so the placeholder picture, or
        // the plain window colour without one, fills the box.
        if (FOwner->isStart) {
            TData *d = TData::Data();
            if (d && !d->RootPlaceholderImage.isNull())
                p.drawImage(rect(), d->RootPlaceholderImage);
            else
                p.fillRect(rect(), palette().window());
            return;
        }
        // A buffer of another size is drawn anew before it is copied; without a plan DrawZoomView
        // returns early and the buffer stays as it is.
        if (FOwner->Buffer().size() != size())
            FOwner->DrawZoomView();
        p.drawImage(0, 0, FOwner->Buffer());
    }
    void mousePressEvent(QMouseEvent *e) override { FOwner->Click(e->position().toPoint()); }

private:
    Tf_SekundMain *FOwner;
};
} // namespace

Tf_SekundMain::Tf_SekundMain(QWidget *owner, TGraphicsData *display, TGrafik *view, TData *data)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
    , FDisplaySettings(display)
    , FView(view)
    , FData(data)
{
    setObjectName(QStringLiteral("f_SekundMain"));
    // The window deletes itself on close, so other code must hold it through a QPointer or let the
    // destructor clear the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Zoom window"));
    setMinimumSize(200, 200);
    FInitialCaption = windowTitle();
    i_ZoomRaumplan = new ZoomPaintBox(this);
    sb_horz = new QScrollBar(Qt::Horizontal, this);
    sb_vert = new QScrollBar(Qt::Vertical, this);
    T_TimerZoom = new QTimer(this);
    T_TimerZoom->setInterval(500);
    TimerLocal = new QTimer(this);
    TimerLocal->setInterval(50);
    MouseWheelTimer = new QTimer(this);
    MouseWheelTimer->setInterval(25);
    // Each of the three timers stops itself in its handler and so fires once per start. A start
    // while it runs begins the interval anew, so a burst of events ends in a single update.
    connect(T_TimerZoom, &QTimer::timeout, this, [this] {
        T_TimerZoom->stop();
        DrawZoomView();
    });
    connect(TimerLocal, &QTimer::timeout, this, [this] {
        TimerLocal->stop();
        if (FData && FData->FanLocalHandler && FView)
            FData->FanLocalHandler->RefreshLocalDefinitions(FView->Fans()->SelectedFans);
    });
    connect(MouseWheelTimer, &QTimer::timeout, this, [this] {
        MouseWheelTimer->stop();
        ZoomWindowSetStandardZoom(FDisplaySettings->StandardZoomFact);
    });
    connect(sb_horz, &QScrollBar::valueChanged, this, [this] { ScrollChanged(true); });
    connect(sb_vert, &QScrollBar::valueChanged, this, [this] { ScrollChanged(false); });
    if (FView)
        FView->ZoomWindow = this;
    layoutChildren();
}

Tf_SekundMain::~Tf_SekundMain()
{
    // Cleared only if the view still points here; the entry of another zoom window stays
    // untouched.
    if (FView && FView->ZoomWindow == this) {
        FView->ZoomWindow = nullptr;
        FView->ZoomVisible = false;
    }
}

void Tf_SekundMain::layoutChildren()
{
    const int e = TPlanArea::ScrollBarExtent;
    // Sizes are kept at 1 or more, so the factors computed from the box do not become zero through
    // a tiny window.
    i_ZoomRaumplan->setGeometry(0, 0, std::max(1, width() - e), std::max(1, height() - e));
    sb_vert->setGeometry(width() - e, 0, e, std::max(1, height() - e));
    sb_horz->setGeometry(0, height() - e, std::max(1, width() - e), e);
}

void Tf_SekundMain::InitPosition()
{
    IScreenInfo *screens = IScreenInfo::Current();
    // With a second screen the window fills it; on a single screen it opens as a 500 x 500 square
    // near the corner.
    if (screens->Count() < 2)
        setGeometry(1, 1, 500, 500);
    else
        setGeometry(screens->Bounds(1));
    isStart = true;
    // Must be set before FormResize, which multiplies it into CurrentZoom.
    StandardZoom = FDisplaySettings->StandardZoomFact;
    FormResize();
}

void Tf_SekundMain::CalcFactors()
{
    if (!FView || !FView->HasPlan())
        return;
    // Box pixels per plan pixel; at 100 percent the whole plan fits the box. A box 484 wide, a
    // plan 2420 wide and 400 percent give 0.8, so 605 plan pixels, a quarter of the plan, are
    // shown across.
    ZoomFaktorH1 = (long double)i_ZoomRaumplan->width() / FView->PlanWidth() * CurrentZoom / 100;
    ZoomFaktorV1 = (long double)i_ZoomRaumplan->height() / FView->PlanHeight() * CurrentZoom / 100;
}

void Tf_SekundMain::FormResize()
{
    layoutChildren();
    const qint64 area = qint64(std::max(1, width())) * std::max(1, height());
    // MaxArea only grows: it remembers the largest size this window has had.
    MaxArea = std::max(MaxArea, area);
    // The smaller the window against its largest size, the stronger the zoom, by a whole factor
    // from 1 to 4. After 1000 x 800, a size of 500 x 400 gives 4; at 400 x 400 the quotient is 5
    // and is held at 4.
    qint64 k = MaxArea / area;
    if (k >= 5)
        k = 4;
    CurrentZoom = int(k * StandardZoom);
    // A zero SelView means no part was chosen yet, so there is nothing to redraw.
    if (!SelView.IsZero())
        InitMouseZoom(SelView.Left, SelView.Top);
}

void Tf_SekundMain::InitMouseZoom(int left, int top)
{
    if (!FView || !FView->HasPlan())
        return;
    CalcFactors();
    // The upper left corner stays as given and only the far edges follow from the box size and the
    // factors.
    SelView = {left, top, left + RoundEven(i_ZoomRaumplan->width() / ZoomFaktorH1),
               top + RoundEven(i_ZoomRaumplan->height() / ZoomFaktorV1)};
    DrawZoomView();
    InitScrollbars();
    DisplayZoomFactor();
}

void Tf_SekundMain::ShowPoint(int x, int y, int hpos, int vpos)
{
    isStart = false;
    if (i_ZoomRaumplan->width() < 800 && FView && FView->HasPlan()) {
        // Doubling stops before the shown area would be smaller than one
        // plan pixel across or down (and long before the percentage would
        // overflow).
        const qint64 limit = qint64(std::min(FView->PlanWidth(), FView->PlanHeight())) * 100;
        // The doubling adds up over repeated calls until FormResize computes CurrentZoom afresh.
        // The product is taken in 64 bits so that the comparison itself cannot overflow.
        if (qint64(CurrentZoom) * 2 <= limit)
            CurrentZoom *= 2;
    }
    if (FView && FView->ZoomFaktorH != 0 && FView->ZoomFaktorV != 0) {
        // The point comes in pixels of the main view; adding its scroll position and dividing by
        // its factor gives the plan pixel that UpdateView centres on.
        logx = RoundEven((x + hpos) / FView->ZoomFaktorH);
        logy = RoundEven((y + vpos) / FView->ZoomFaktorV);
    }
    UpdateView(false);
    InitScrollbars();
}

void Tf_SekundMain::UpdateView(bool keep)
{
    if (!FView || !FView->HasPlan())
        return;
    CalcFactors();
    const int w = i_ZoomRaumplan->width(), h = i_ZoomRaumplan->height();
    // With keep the upper left corner stays and only the extent is recomputed; otherwise the part
    // is centred on logx and logy. A box 400 wide at factor 0.5 shows 800 plan pixels, so logx
    // 1000 gives Left 600.
    if (!keep) {
        SelView.Left = logx - RoundEven((w / 2) / ZoomFaktorH1);
        SelView.Top = logy - RoundEven((h / 2) / ZoomFaktorV1);
    }
    SelView.Left = std::max(0, SelView.Left);
    SelView.Top = std::max(0, SelView.Top);
    SelView.Right = SelView.Left + RoundEven(w / ZoomFaktorH1);
    SelView.Bottom = SelView.Top + RoundEven(h / ZoomFaktorV1);
    // Moves the part back by its overhang: Left 600 and Right 1400 on a plan 1300 wide become 501
    // and 1299.
    if (SelView.Right > FView->PlanWidth()) {
        SelView.Left -= SelView.Right - FView->PlanWidth() - 1;
        SelView.Right = FView->PlanWidth() - 1;
    }
    if (SelView.Bottom > FView->PlanHeight()) {
        SelView.Top -= SelView.Bottom - FView->PlanHeight() - 1;
        SelView.Bottom = FView->PlanHeight() - 1;
    }
    DrawZoomView();
}

void Tf_SekundMain::DrawZoomView()
{
    if (!FView || !FView->HasPlan())
        return;
    CalcFactors();
    // The shown part stretched over the paint box, sampled straight from the
    // view's plan; beside the plan the part shows the light veil.
    const QRect part(SelView.Left, SelView.Top, std::max(1, SelView.Width()), std::max(1, SelView.Height()));
    const QSize box = i_ZoomRaumplan->size().expandedTo(QSize(1, 1));
    FSampling.Update(part, box);
    FSampling.Sample(FView->FloorPlanMap, ShowMap, QColor::fromRgba(0x7FFFFFFF));
    // Selects the fans inside the shown part; the refresh that TimerLocal starts below works on
    // this selection.
    FView->Fans()->DetermineSelectedFans(SelView);
    // The image is allocated anew only when the box size changed.
    if (FBuffer.size() != box)
        FBuffer = QImage(box, QImage::Format_RGB32);
    // Black under the part: what shows through the veil beside the plan.
    FBuffer.fill(Qt::black);
    {
        QPainter p(&FBuffer);
        p.drawImage(QPoint(0, 0), ShowMap);
    }
    // The fans are drawn over the plan, with the part's corner given in zoomed pixels: Left 600 at
    // factor 0.5 is an offset of 300.
    FView->PaintFanMap(FBuffer, CurrentZoom, RoundEven(SelView.Left * ZoomFaktorH1), RoundEven(SelView.Top * ZoomFaktorV1),
                       ZoomFaktorH1, ZoomFaktorV1, vtZoomWindow);
    FView->ShowZoomSelection(SelView);
    // The refresh of the local definitions waits 50 ms, so several drawings in a row cause only
    // one.
    TimerLocal->start();
    isStart = false;
    i_ZoomRaumplan->update();
}

void Tf_SekundMain::InitScrollbars()
{
    if (!FView || !FView->HasPlan())
        return;
    // Setting range and value emits valueChanged; the flag keeps ScrollChanged from moving SelView
    // and starting a redraw in response.
    isInit = true;
    auto set = [](QScrollBar *sb, int max, int pos) {
        sb->setEnabled(true);
        sb->show();
        sb->setRange(0, max);
        sb->setValue(pos);
        sb->setPageStep(std::max(1, max / 16));
        // A step is 1/128 of the plan, 20 pixels for 2560. Small plans use 1, because the shift
        // would yield 0 below 128.
        sb->setSingleStep(max > 256 ? (max >> 7) : 1);
    };
    set(sb_horz, FView->PlanWidth(), SelView.Left);
    set(sb_vert, FView->PlanHeight(), SelView.Top);
    isInit = false;
}

void Tf_SekundMain::ScrollChanged(bool horizontal)
{
    if (isInit || !FView || !FView->HasPlan())
        return;
    // Scrolling can come before any factor was computed; 1 avoids a division by zero below.
    if (ZoomFaktorH1 == 0)
        ZoomFaktorH1 = 1;
    if (ZoomFaktorV1 == 0)
        ZoomFaktorV1 = 1;
    // The shown area starts at the bar; past the plan's far edge it is
    // pulled back inside.
    auto follow = [](auto &first, auto &last, int start, int extent, int planExtent) {
        first = start;
        last = first + extent;
        // Up to 50 plan pixels of overhang are allowed; beyond that the part ends 20 past the
        // edge. With a plan of 1000 and an extent of 400, a bar at 800 gives 1200, which becomes
        // 620 to 1020.
        if (last > planExtent + 50) {
            last = planExtent + 20;
            first = planExtent - extent + 20;
        }
    };
    if (horizontal)
        follow(SelView.Left, SelView.Right, sb_horz->value(), RoundEven(i_ZoomRaumplan->width() / ZoomFaktorH1), FView->PlanWidth());
    else
        follow(SelView.Top, SelView.Bottom, sb_vert->value(), RoundEven(i_ZoomRaumplan->height() / ZoomFaktorV1),
               FView->PlanHeight());
    // Only SelView has moved so far; the picture follows 500 ms after the last bar movement.
    T_TimerZoom->start();
    TimerLocal->start();
}

void Tf_SekundMain::Wheel(int delta)
{
    const int before = FDisplaySettings->StandardZoomFact;
    int v = before;
    if (delta < 0 && v > 100)
        v -= 10;
    else if (delta > 0 && v < 3000)
        v += 10;
    // The configured ZoomLevel3 is a lower bound of its own and can lie above the 100 tested
    // before.
    if (v < FDisplaySettings->ZoomLevel3)
        v = FDisplaySettings->ZoomLevel3;
    FDisplaySettings->SetStandardZoomFact(v);
    // The setting is read back rather than v, so the timer starts only when the stored value
    // really changed.
    if (FDisplaySettings->StandardZoomFact != before)
        MouseWheelTimer->start();
}

void Tf_SekundMain::DisplayZoomFactor()
{
    // Shows the standard zoom, not CurrentZoom, which also depends on the window size and on
    // ShowPoint.
    setWindowTitle(FInitialCaption + QLatin1Char(' ') + QString::number(StandardZoom) + QLatin1Char('%'));
}

void Tf_SekundMain::Click(QPoint pos)
{
    if (ZoomFaktorH1 == 0 || ZoomFaktorV1 == 0 || !FView)
        return;
    // The reverse of drawing: at factor 0.5 with Left 600, a click at x 100 means plan pixel 800.
    // Factors of 0 mean nothing was computed yet and were turned away above.
    const int x = RoundEven(pos.x() / ZoomFaktorH1) + SelView.Left;
    const int y = RoundEven(pos.y() / ZoomFaktorV1) + SelView.Top;
    TStructureTreeNodeData *fan = FView->Fans()->FindFan(x, y);
    if (!fan)
        return;
    FView->ShowFanHint(fan, false);
    if (FView->SelectFanInTree)
        FView->SelectFanInTree(fan);
    // The structure window is looked up among the owner's children, so without an owner or without
    // that window the click ends with the hint and the tree selection.
    if (FData)
        if (auto *tree = qobject_cast<Tf_FanStruktur *>(parentWidget() ? parentWidget()->findChild<Tf_FanStruktur *>() : nullptr))
            tree->OpenParameterEditor(false);
}

void Tf_SekundMain::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

void Tf_SekundMain::wheelEvent(QWheelEvent *e)
{
    Wheel(e->angleDelta().y());
    e->accept();
}

bool Tf_SekundMain::eventFilter(QObject *o, QEvent *e) { return QWidget::eventFilter(o, e); }

void Tf_SekundMain::changeEvent(QEvent *e)
{
    // A hint must not remain on screen once the window loses the focus.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && FData)
        FData->CancelHint();
    QWidget::changeEvent(e);
}

void Tf_SekundMain::closeEvent(QCloseEvent *e)
{
    if (FData && FData->FanLocalHandler)
        FData->FanLocalHandler->ResetAll();
    // A refresh still pending would set up local definitions again right after the reset.
    TimerLocal->stop();
    if (FView) {
        FView->ZoomVisible = false;
        // The view must let go of the window here, because deletion follows only after this event.
        if (FView->ZoomWindow == this)
            FView->ZoomWindow = nullptr;
    }
    ShowMap = QImage();
    e->accept();
}

Tf_SekundMain *ZoomWindowInstance() { return gZoom.data(); }

void ToggleZoomWindow(QWidget *owner, TGraphicsData *display)
{
    if (gZoom) {
        Tf_SekundMain *z = gZoom.data();
        // Cleared before close, so the functions below already find no window while it closes and
        // waits for its deletion.
        gZoom.clear();
        z->close();
        return;
    }
    if (!owner) {
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Zoomfenster wurde geschlossen"));
        return;
    }
    gZoom = new Tf_SekundMain(owner, display, TGrafik::Global(), TData::Data());
    gZoom->show();
    // Runs after show, so the position and size set here are the ones that stand.
    gZoom->InitPosition();
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Zoomfenster wird angezeigt"));
}

void ZoomWindowShowPoint(int x, int y, int hpos, int vpos)
{
    if (gZoom)
        gZoom->ShowPoint(x, y, hpos, vpos);
}

void ZoomWindowSetStandardZoom(int percent)
{
    if (!gZoom)
        return;
    gZoom->isStart = false;
    gZoom->StandardZoom = percent;
    // FormResize needs the new StandardZoom to compute CurrentZoom; UpdateView(true) then keeps
    // the corner and pulls the part back inside the plan.
    gZoom->FormResize();
    gZoom->UpdateView(true);
    gZoom->DisplayZoomFactor();
}

bool ZoomWindowInitMouseZoom(int left, int top)
{
    // False tells the caller that no zoom window is open; true does not say that a plan was there
    // to draw.
    if (!gZoom)
        return false;
    gZoom->InitMouseZoom(left, top);
    return true;
}

void ZoomWindowDraw()
{
    if (gZoom)
        gZoom->DrawZoomView();
}
