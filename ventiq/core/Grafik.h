#pragma once
// The floor-plan view: draws the plan of the zone selected in the
// installation tree with the live state of its fans (coloured bars, from the
// first zoom level on status icons with up to three lines of information),
// zooms, scrolls and highlights zones, and in edit mode shows the edit grid
// and crosshair and lets fans be selected and dragged.
//
// The view holds the plan picture and one copy at the paint box's size: the
// shown part of the plan stretched over the paint box with the zone and fan
// layers blended in (the output), from which the buffer is drawn. The zone
// and fan layers keep their rectangles, not plan-sized bitmaps (TPlanLayer),
// and are composed at the paint box's size with the same samples the stretch
// takes, so the picture is the same as composing at the plan's size and
// stretching afterwards. The view paints into a buffer of the paint box's
// size; the paint box's paint event copies it. What is drawn outside a paint
// event (crosshair, rubber band, frames) goes onto the buffer followed by an
// update.

#include "ventiq/core/FanPositionManager.h"
#include "ventiq/core/PlanLayer.h"
#include "ventiq/core/Selection.h"

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cmath>
#include <functional>
#include <memory>

class QScrollBar;
class QStandardItem;
class QTimer;
class TData;
class TGraphicsData;
class TStructureTreeNodeData;
class TGrafik;

enum TGrafikMode { gmZoom, gmEdit };
enum TViewTarget { vtFloorPlan, vtZoomWindow };

// Rounding of the view's arithmetic: halves to even.
inline int RoundEven(long double v) { return int(std::nearbyint(v)); }

// The paint box: shows the view's buffer and hands its input on.
class TPlanPaintBox : public QWidget
{
    Q_OBJECT
public:
    explicit TPlanPaintBox(QWidget *parent = nullptr);
    TGrafik *View = nullptr;
    // Input of the paint box (the main window's side fills these).
    std::function<void(QMouseEvent *)> OnMouseDown, OnMouseMove, OnMouseUp, OnDoubleClick;
    std::function<void(QWheelEvent *)> OnWheel;
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
};

// The plan area: the paint box with its two scroll bars (right and bottom),
// laid out by hand so that showing or hiding a bar resizes the paint box at
// once.
class TPlanArea : public QWidget
{
    Q_OBJECT
public:
    explicit TPlanArea(QWidget *parent = nullptr);
    TPlanPaintBox *i_Raumplan = nullptr;
    QScrollBar *sc_horizontal = nullptr;
    QScrollBar *sc_vertikal = nullptr;
    void Relayout();
    static constexpr int ScrollBarExtent = 17;

protected:
    void resizeEvent(QResizeEvent *e) override;
};

// The zoom window as the view sees it (it may be absent).
class IZoomWindow
{
public:
    virtual ~IZoomWindow() = default;
    virtual void InitMouseZoom(int left, int top) = 0;
    virtual void DrawZoomView() = 0;
};

class TGrafik : public QObject
{
    Q_OBJECT
public:
    // data may be null (no tree, hints, local definitions, placeholder).
    TGrafik(TPlanArea *area, TGraphicsData *display, TFanPositionManager *fans, TData *data);
    ~TGrafik() override;

    // The view of the main window, or null.
    static TGrafik *Global();
    static void SetGlobal(TGrafik *g);

    // Plan
    void LoadBitMap(const QString &fileName, QStandardItem *node);
    bool LoadFloorPlan(QImage &bitmap, const QString &fileName);
    void DisplayNonFloorplanImage();
    void RepaintFan();
    // The installation tree is about to be rebuilt: the view lets go of its
    // nodes and shows no plan until a node is selected again.
    void ForgetTree();
    // Largest plan image read, in megabytes (QImageReader's allocation limit).
    static int MaxPlanMegabytes;

    // Drawing
    void Paint();
    void Draw(bool initWork);
    void InvalidateFloorPlan();
    void ReinitFanMap(bool doPaint, bool doDeleteSelection);
    void ComposeOutputMap();
    void PaintGroupMap();
    void PaintFanMap(QImage &image, int zoomIdx, int sbHorz, int sbVert, long double zoomH, long double zoomV,
                     TViewTarget target);
    QRect GetFanPos(const TStructureTreeNodeData *fan, int sbHorz, int sbVert, long double zoomH,
                    long double zoomV) const;
    // Where a fan shows while it is drawn as a bar (below the first zoom
    // level, and in edit mode): its rectangle on the paint box, at least as
    // large as the stored fan box (screen pixels), so that a fan stays a
    // visible mark when a large plan is shown whole. Empty for a fan that is
    // not drawn (at x or y 0, or outside the plan).
    QRect FanMarkRect(const TStructureTreeNodeData *fan) const;
    bool FansAreBars() const;
    // The marks over the output, then the fans' names beside them where a
    // name fits without covering another fan or name.
    void PaintFanMarks(QImage &image);
    void PaintFanLabels(QImage &image, const QList<QPair<TStructureTreeNodeData *, QRect>> &shown);
    // The fan under a point of the paint box: the fan at the plan point, else
    // the fan whose mark covers the point.
    TStructureTreeNodeData *FanAtViewPoint(int x, int y) const;

    // Zoom and scrolling
    void CalcZoomFactors(int percent);
    void UpdateShownViewArea();
    void UpdateScrollBars();
    void Zoom(int zoomLevelPercent, bool setLocal);
    void GroupZoom(int x1, int y1, int x2, int y2);
    // Scrolls so that the plan point (plan pixels) is in the middle of the
    // view, as far as the plan reaches.
    void CentreOn(long double x, long double y);
    // The plan point (plan pixels) in the middle of the part of the plan
    // shown.
    QPointF MiddleOfView() const;
    void SetSelZoom(int zoomFactor);
    void SetLogPosition(int x, int y);
    bool InitScreenWidth(int workAreaWidth, int desktopWidth, int imageWidth);

    // Mouse (view coordinates)
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseWheel(int wheelDelta, const QPoint &mousePos);
    void MouseMoveDelayTimerTick();

    // Zones and fans
    void HighlightGroup(TStructureTreeNodeData *group);
    void SelectFan(TStructureTreeNodeData *fan);
    QString ShowFanHint(TStructureTreeNodeData *fan, bool editMode);
    void ShowZoomSelection(const TPlanRect &view);
    void PaintZoomArea();

    // Edit mode
    void SetEditMode(bool editMode);
    void SetGrafikMode(TGrafikMode value);
    TGrafikMode GrafikMode() const { return FGraphicsMode; }
    void InitEditGrid();
    void DeleteSelection() { Selection.DeleteSelection(true); }
    void CancelSelectionSpriteExists() { Selection.FSelectionSpriteExists = false; }
    void DrawCrossHair();

    // The tree window's selection applied to the view: loads the plan of a
    // zone (or of a fan while no plan is shown), then highlights, zooms to or
    // selects the node. Returns the fan hint for the status panel.
    QString ApplyTreeSelection(QStandardItem *node, bool editorOpen);

    bool FloorPlanOK() const { return FFloorPlanOK; }
    bool HasPlan() const { return !FloorPlanMap.isNull(); }
    int PlanWidth() const { return FloorPlanMap.width(); }
    int PlanHeight() const { return FloorPlanMap.height(); }
    int HPos() const;
    int VPos() const;
    void SetHPos(int v);
    void SetVPos(int v);
    bool HBarVisible() const;
    bool VBarVisible() const;
    int BoxWidth() const;
    int BoxHeight() const;
    // The font of the names beside the fan marks (the paint box's font at 11
    // pixels), and the room one name takes there.
    static QFont FanLabelFont(const QWidget *paintBox);
    static QSize FanLabelSize(const QFontMetrics &fm, const QString &name) { return QSize(fm.horizontalAdvance(name) + 4, fm.height()); }
    const QImage &Buffer() const { return FBuffer; }
    TFanPositionManager *Fans() const { return FFanPositions; }
    TGraphicsData *Display() const { return FDisplaySettings; }
    TPlanPaintBox *PaintBox() const { return FFloorPlanView; }
    TPlanArea *Area() const { return FArea; }

    // State (names as the design gives them). FloorPlanMap: the plan
    // picture; FanMap, FGroupMap: the fan and zone layers (plan coordinates);
    // FOutputMap: the shown part with its layers at the paint box's size.
    QImage FloorPlanMap;
    TPlanLayer FanMap, FGroupMap;
    QImage FOutputMap;
    TPlanRect FShownViewArea;
    TPlanRect FHighlightedGroupCoordinates;
    bool FHighlightGroups = false;
    bool FTimerZoom = false;
    QPoint FPhysicalMouseWheelStartPos, FLogicalMouseWheelStartPos;
    bool FMouseWheelChanged = false;
    bool FFloorPlanIsInitializing = false;
    bool FCurrentFloorPlanIsZoomed = false;
    long double FZoom100H = 0, FZoom100V = 0;
    TPlanRect FPaintView;
    int FZoomShiftX = 0, FZoomShiftY = 0;
    bool FMouseInZoomArea = false;
    int FViewHeight = 0, FViewWidth = 0;
    int FLastZoomPercentage = 0;
    QString FLastFloorPlanFileName;
    QStandardItem *FLastSelectedNode = nullptr;
    bool FFloorPlanOK = false;
    bool FIsFirstFloorPlanInit = true;
    bool GridVisible = true, CrossHairsVisible = true;
    int ZoomIdx = 0;
    int AreaWidth = 0;
    TSelection Selection;
    bool ZoomVisible = false;
    long double ZoomFaktorH = 1.0L, ZoomFaktorV = 1.0L;
    QStandardItem *NodeBitmap = nullptr;
    bool DoNotPaint = false;
    QPoint actMousePos;
    // Shown without a plan when there is no placeholder (the login background).
    QImage BackgroundImage;
    // The plan file shown (the tree window compares against it).
    QString VisibleFloorPlan;
    // The zoom window, when open.
    IZoomWindow *ZoomWindow = nullptr;
    // The structure tree window's selection of a fan (click on the plan).
    std::function<void(TStructureTreeNodeData *)> SelectFanInTree;
    // Called after every zoom (the percentage is in ZoomIdx).
    std::function<void()> ZoomChanged;
    QTimer *MouseMoveDelayTimer() const { return FMouseMoveDelayTimer; }

private:
    void crossHairLines(QImage &img) const;
    QImage scaledPart(const QImage &src, const TPlanRect &r) const;
    void refreshLocal();
    // The width of a fan's name in the label font, kept from paint to paint:
    // measuring thousands of names is most of what the labels cost.
    int labelWidth(const QFontMetrics &fm, const QFont &font, const QString &name);
    QHash<QString, int> FLabelWidths;
    QFont FLabelWidthsFont;
    TPlanArea *FArea;
    // The main window deletes its children in creation order, the paint box
    // before this view: the guarded pointer is empty once the box is gone.
    QPointer<TPlanPaintBox> FFloorPlanView;
    QScrollBar *sb_horz, *sb_vert;
    TGraphicsData *FDisplaySettings;
    TFanPositionManager *FFanPositions;
    TData *FData;
    TGrafikMode FGraphicsMode = gmZoom;
    QTimer *FMouseMoveDelayTimer;
    QImage FBuffer;
    // Which plan pixel each output pixel shows.
    TPlanSampling FSampling;
    bool FGridAcquired = false;
    bool FPainting = false;
    friend class TPlanPaintBox;
};
