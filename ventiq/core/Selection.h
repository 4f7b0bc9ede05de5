#pragma once
// The rubber band of the floor-plan view and the sprite with which selected
// fans are dragged in edit mode. The band is drawn inverted onto the view's
// buffer (drawing it twice removes it); a finished band is framed in red.

#include "ventiq/core/FanPositionManager.h"
#include "ventiq/core/PlanLayer.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <functional>

class TStructureTreeNodeData;

class TSelection
{
public:
    // Called after something was drawn onto the canvas (the view updates).
    std::function<void()> OnCanvasChanged;

    void StartSelection(QImage *canvas, int x, int y);
    void ChangeSelection(int x, int y);
    void StopSelection(int x, int y, int sbvert, int sbhorz, long double zoomV, long double zoomH);
    bool IsOutsideOfSelection(int x, int y);
    void DrawSelectionRectangle(bool drawFix);
    void DeleteSelection(bool delAll);
    void InitSprite(const QList<TStructureTreeNodeData *> &selected, const TPlanLayer *workmap);
    void DrawSprite(QImage *target, int x, int y) const;
    // Moves the listed fans so that the box's top-left lands on (x, y) in
    // plan coordinates, through the structure editor; without the editor
    // nothing moves.
    void StopSprite(const QList<TStructureTreeNodeData *> &selected, int x, int y);
    void FreeSprite();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int v) { FWidth = v == 0 ? 1 : v; }
    void SetHeight(int v) { FHeight = v == 0 ? 1 : v; }

    bool FSelectingFans = false;
    bool FVisible = false;
    bool FIsSelected = false;
    bool FIsStarted = false;
    QImage *FCanvas = nullptr;
    int FDx = 0, FDy = 0, FStartX = 0, FStartY = 0;
    QImage FSprite;
    bool FSelectionSpriteExists = false;
    int FSbHPos = 0, FSbVPos = 0;
    // Where the dragged box was gripped, from its top-left in plan points.
    QPoint FGrip;
    TPlanRect FActCoords;
    TPlanRect SelectedCoordsPhysical;
    TPlanRect SelectedCoordsLogical;

private:
    void changed();
    int FWidth = 1, FHeight = 1;
};
