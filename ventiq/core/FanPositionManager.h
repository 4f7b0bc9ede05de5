#pragma once
// The fans of the node whose floor plan is shown, sorted by position: hit
// test, fans inside a rectangle, the display colour of each fan, and the
// fan layer with the fans as coloured bars.

#include "ventiq/core/ColorText.h"
#include "ventiq/core/PlanLayer.h"

#include <QImage>
#include <QList>
#include <QRect>

class QStandardItem;
class TGraphicsData;
class TPWMColorList;
class TStructureTreeNodeData;
class TVirtualTree;

// The rectangle of plan coordinates (left, top, right, bottom) as the view
// uses it: right and bottom are the coordinates themselves, not the last
// pixel, so width() here is right - left.
struct TPlanRect
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsZero() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
    bool operator==(const TPlanRect &o) const = default;
};

class TFanPositionManager
{
public:
    // display: the display settings (fan size, colours); colours: the
    // modulation colour table (empty: no modulation colouring). Not owned.
    TFanPositionManager(TGraphicsData *display, const TPWMColorList *colors);

    // The fans of the node's subtree (a top-level node only when it has a
    // floor plan), sorted by X, then Y.
    void Load(const TVirtualTree *tree, QStandardItem *node);
    // Takes the given fans (tests, tools), sorted.
    void SetFans(const QList<TStructureTreeNodeData *> &fans);
    void Clear();
    void SortByX();
    // Sets every fan's display colour and paints the bars into the layer
    // (bars only below the first zoom level).
    void Paint(TPlanLayer &layer, int zoomFactor);
    // The fan under a plan point (borders included), or null.
    TStructureTreeNodeData *FindFan(int x, int y) const;
    // The fans completely inside a plan rectangle (right edge inside,
    // bottom edge outside); a rectangle whose coordinates add up to 0
    // selects nothing. Returns their number.
    int DetermineSelectedFans(const TPlanRect &r);
    TColor32 GetColorFromPWM(const TStructureTreeNodeData *fan) const;
    // The modulation colour table is not empty.
    bool HasModulationColors() const;
    // The start index of a search from plan x.
    int FindStartIndex(int x) const;

    const QList<TStructureTreeNodeData *> &Fans() const { return FFanList; }
    QList<TStructureTreeNodeData *> SelectedFans;

private:
    TGraphicsData *FDisplaySettings;
    const TPWMColorList *FColors;
    QList<TStructureTreeNodeData *> FFanList;
};

