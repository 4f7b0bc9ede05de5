#pragma once
// The main window's side of the plant view: mouse, wheel and keys on the
// plan, the zoom and multi-monitor entries, docking of the tree window, the
// status bar layout, the scroll steps, the saved window layout and the
// edit-mode switch. Owned by the main window, which forwards to it.

#include "ventiq/core/FanPositionManager.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <memory>

class QMouseEvent;
class QWheelEvent;
class TData;
class TGrafik;
class TPlanArea;
class Tf_Struktur;
class Tf_SekundMain;

// Monitors as the view needs them; tests put a fake in place.
class IScreenInfo
{
public:
    virtual ~IScreenInfo() = default;
    virtual int Count() const = 0;
    virtual QRect Bounds(int index) const = 0;
    // Work area of the screen the window is on (first screen if none).
    virtual QRect WorkArea() const = 0;
    virtual QRect VirtualDesktop() const = 0;
    // The monitors of the system (QGuiApplication::screens()); a fake
    // replaces it for tests.
    static IScreenInfo *Current();
    static void SetCurrent(IScreenInfo *info);
};

class TPlanInteraction : public QObject
{
    Q_OBJECT
public:
    TPlanInteraction(Tf_Struktur *main, TData *data, TPlanArea *area);
    ~TPlanInteraction() override;

    TGrafik *View() const { return FView.get(); }
    TFanPositionManager *FanPositions() const { return FFans.get(); }

    // Paint box input (view coordinates).
    void PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos);
    void PaintBoxMouseMove(QPoint pos);
    void PaintBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos);
    void PaintBoxDoubleClick();
    // Why the settings of a fan without communication (or not yet
    // initialised) cannot be opened: a balloon at the point of the main
    // window and the offer of the troubleshooting help.
    static void ExplainUnknownStatus(TData *data, QPoint at);
    // The wheel at a point of the paint box; false when not taken.
    bool Wheel(int delta, QPoint pos);
    // A key seen by the window; true when consumed.
    bool Key(int key, Qt::KeyboardModifiers mods, bool keypad);
    void ScrollChanged();
    void Resized();

    void Zoom100();
    void ZoomIn();
    void ZoomOut();
    void ZoomTo(int percent);
    // The zoom and the plan point in the middle of the view, to show the
    // same again after a reload.
    struct TPlace
    {
        int Zoom = 0;
        QPointF Middle;
    };
    TPlace Place() const;
    void RestorePlace(const TPlace &place);
    void UpdateMultiMonitorChecks();
    // "Big window" and its tool button show only with two monitors or more.
    void ShowWideScreenEntries();
    void BigWindow();
    void SeparateWindows();
    void MultiMonitorOff();
    void TreeUndocked();
    void TreeDocked();
    void LayoutStatusBar();
    void UpdateScrollSteps();
    // The display settings into the view, the zoom window and the tree's fan
    // boxes; reloadStored first reads the stored settings and layout again.
    void ApplyDisplayOptions(bool reloadStored = true);
    // The zoom label over status panels 1 and 2, written when the view's
    // zoom value changed since it was last shown.
    void UpdateZoomLabel();
    void SaveWindowLayout();
    void RestoreWindowLayout();
    void ToggleEditMode();
    // The view side of leaving edit mode (once).
    void LeaveEditMode();
    void ShowTitles(bool on);
    void AssignDoubleClickHandler();
    // One heartbeat tick (hint of the fan under the mouse in edit mode).
    void HeartbeatTick();

    Tf_SekundMain *ZoomWindow() const;

    QPoint FLastMousePosPhys{-1, -1};
    QPoint FLastMousePosLog{-1, -1};
    bool FisEditMode = false;
    int FEditModeTooltipMode = 0;
    bool FInitWideWindow = false;
    // The zoom value last shown in the zoom label.
    int FOldZoomidx = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect placeBesidePlan(QWidget *tree, int width, int minimum);
    void releaseTreeStrip();
    Tf_Struktur *FMain;
    TData *FData;
    TPlanArea *FArea;
    std::unique_ptr<TFanPositionManager> FFans;
    std::unique_ptr<TGrafik> FView;
    bool FDoubleClickAssigned = false;
};
