/*
 * Keeps the state of a rubber band and, once a band is finished, of the fan image dragged in its
 * place. A band runs through StartSelection, ChangeSelection and StopSelection, which turns view
 * pixels into plan coordinates. InitSprite then replaces that plan rectangle with the bounding box
 * of the fans, and StopSprite measures the drop against it. FVisible tells whether the inverted
 * frame is on the canvas, so the frame must be erased before its corners change.
 */
#include "ventiq/core/Selection.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/PlantViewHooks.h"
#include "ventiq/core/StructureTreeNodeData.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Ties go to the even number under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int roundEven(long double v) { return int(std::nearbyint(v)); }

TPlanRect normalised(const TPlanRect &r)
{
    return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)};
}
} // namespace

void TSelection::changed()
{
    if (OnCanvasChanged)
        OnCanvasChanged();
}

void TSelection::StartSelection(QImage *canvas, int x, int y)
{
    FCanvas = canvas;
    FSelectingFans = true;
    FreeSprite();
    // Erases the old frame while its corners are still stored; the new start point overwrites them
    // below.
    if (FVisible)
        DrawSelectionRectangle(false);
    FIsSelected = false;
    FIsStarted = true;
    // -1 marks a missing end point; DrawSelectionRectangle draws nothing until both end
    // coordinates are set.
    SelectedCoordsPhysical = {x, y, -1, -1};
}

void TSelection::ChangeSelection(int x, int y)
{
    // With a finished band the mouse drags it: only the offset from its top-left is recorded and
    // the corners stay.
    if (FIsSelected) {
        FDx = x - SelectedCoordsPhysical.Left;
        FDy = y - SelectedCoordsPhysical.Top;
        return;
    }
    if (!FSelectingFans)
        return;
    if (FVisible)
        DrawSelectionRectangle(false);
    // A press counts as a click until the mouse has moved 5 pixels on one axis. From (100, 100),
    // (104, 103) is ignored and (105, 100) starts the band.
    if (FIsStarted && std::abs(SelectedCoordsPhysical.Left - x) < 5 && std::abs(SelectedCoordsPhysical.Top - y) < 5)
        return;
    FIsStarted = false;
    SelectedCoordsPhysical.Right = x;
    SelectedCoordsPhysical.Bottom = y;
    DrawSelectionRectangle(false);
}

void TSelection::DrawSelectionRectangle(bool drawFix)
{
    if (!FCanvas || FCanvas->isNull() || SelectedCoordsPhysical.Right == -1 || SelectedCoordsPhysical.Bottom == -1)
        return;
    FVisible = !FVisible;
    FActCoords = normalised(SelectedCoordsPhysical);
    // Right and Bottom are exclusive here, QRect corners inclusive. A one-pixel pen also paints
    // one pixel beyond the rectangle's size, hence the further -1 below: Left 10 and Right 20
    // paint columns 10 to 19.
    const QRect r(QPoint(FActCoords.Left, FActCoords.Top), QPoint(FActCoords.Right - 1, FActCoords.Bottom - 1));
    QPainter p(FCanvas);
    if (!drawFix) {
        // The focus frame: every other pixel inverted; a second draw restores it.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        QPen pen(Qt::white, 1, Qt::DotLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        p.setPen(QPen(Qt::red, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawRect(r.adjusted(1, 1, -2, -2));
        // The red frame cannot be removed by drawing it again, so it does not count as a visible
        // inverted frame.
        FVisible = false;
    }
    p.end();
    changed();
}

void TSelection::StopSelection(int x, int y, int sbvert, int sbhorz, long double zoomV, long double zoomH)
{
    FSbVPos = sbvert;
    FSbHPos = sbhorz;
    if (!FSelectingFans)
        return;
    if (FVisible)
        DrawSelectionRectangle(false);
    // Still below the drag threshold: a plain click, which selects nothing.
    if (FIsStarted) {
        FIsSelected = false;
        SelectedCoordsLogical = {};
    } else {
        SelectedCoordsPhysical.Right = x;
        SelectedCoordsPhysical.Bottom = y;
        SelectedCoordsPhysical = normalised(SelectedCoordsPhysical);
        FIsSelected = true;
        SetWidth(SelectedCoordsPhysical.Width());
        SetHeight(SelectedCoordsPhysical.Height());
        DrawSelectionRectangle(true);
        if (zoomH == 0)
            zoomH = 1;
        if (zoomV == 0)
            zoomV = 1;
        // Scroll offset plus view pixel, divided by the zoom, gives the plan point: scrolled by
        // 100, pixel 50 at zoom 0.5 is plan 300.
        SelectedCoordsLogical = {roundEven((sbhorz + SelectedCoordsPhysical.Left) / zoomH),
                                 roundEven((sbvert + SelectedCoordsPhysical.Top) / zoomV),
                                 roundEven((sbhorz + SelectedCoordsPhysical.Right) / zoomH),
                                 roundEven((sbvert + SelectedCoordsPhysical.Bottom) / zoomV)};
    }
    FSelectingFans = false;
}

// Not a pure test: a hit, edges included, stores the point as drag start, while a miss drops the
// selection.
bool TSelection::IsOutsideOfSelection(int x, int y)
{
    const int px = x + FSbHPos, py = y + FSbVPos;
    const TPlanRect &r = SelectedCoordsPhysical;
    if (FIsSelected && px >= r.Left && px <= r.Right && py >= r.Top && py <= r.Bottom) {
        FStartX = x;
        FStartY = y;
        return false;
    }
    FIsSelected = false;
    return true;
}

void TSelection::DeleteSelection(bool delAll)
{
    if (FIsSelected) {
        if (FCanvas && FVisible)
            DrawSelectionRectangle(false);
        // Without delAll a finished band keeps its state and only a visible inverted frame is
        // erased.
        if (!delAll)
            return;
        SelectedCoordsPhysical = {};
    } else {
        FIsStarted = false;
    }
    FVisible = false;
    FSelectingFans = false;
    FIsSelected = false;
}

void TSelection::InitSprite(const QList<TStructureTreeNodeData *> &selected, const TPlanLayer *workmap)
{
    if (!workmap || workmap->isNull()) {
        Log()->Send(TLogging::LevelError, QStringLiteral("UpSelection"), QStringLiteral("InitSprite: Workmap ist nil"));
        return;
    }
    FreeSprite();
    if (!FIsSelected || selected.isEmpty())
        return;
    // Starts inside out, so the first fan sets all four sides.
    TPlanRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const TStructureTreeNodeData *f : selected) {
        box.Left = std::min(box.Left, f->TopLeftX);
        box.Top = std::min(box.Top, f->TopLeftY);
        box.Right = std::max(box.Right, f->BottomRightX);
        box.Bottom = std::max(box.Bottom, f->BottomRightY);
    }
    SelectedCoordsLogical = box;
    FSelectionSpriteExists = true;
    SetWidth(box.Width());
    SetHeight(box.Height());
    FSprite = workmap->Copy(QRect(box.Left, box.Top, Width(), Height()));
}

void TSelection::DrawSprite(QImage *target, int x, int y) const
{
    if (FSprite.isNull() || !target || target->isNull())
        return;
    QPainter p(target);
    p.drawImage(x, y, FSprite);
}

void TSelection::StopSprite(const QList<TStructureTreeNodeData *> &selected, int x, int y)
{
    FIsSelected = false;
    if (TPlantViewHooks::ChangeFan) {
        // One offset for all fans keeps their spacing: with the box's left at 200 and a drop at
        // 260, each moves by 60.
        const int dx = x - SelectedCoordsLogical.Left, dy = y - SelectedCoordsLogical.Top;
        for (TStructureTreeNodeData *f : selected) {
            f->TopLeftX += dx;
            f->TopLeftY += dy;
            f->BottomRightX += dx;
            f->BottomRightY += dy;
            TPlantViewHooks::ChangeFan(f);
        }
    }
    FreeSprite();
}

void TSelection::FreeSprite()
{
    FSprite = QImage();
    FSelectionSpriteExists = false;
    FGrip = QPoint();
}
