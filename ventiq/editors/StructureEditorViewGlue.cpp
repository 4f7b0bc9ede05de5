/*
 * Joins the structure editor to the plan view by filling static function slots on both sides, so
 * that neither has to call the other directly. What gets compiled depends on the headers present:
 * with the view's hooks the view opens and closes the editor, and with the graphics headers as
 * well the editor also draws on the plan. Without the hooks the menu entry toggles the editor
 * alone. The view's fan and mouse hooks are set when the editor opens and cleared through its
 * OnClosed.
 */
#include "ventiq/editors/StructureEditorViewGlue.h"

#include "ventiq/core/MainWindow.h"
#include "ventiq/editors/TolvaEditFan.h"
#include "ventiq/editors/TolvaEditFanAdd.h"

#if __has_include("ventiq/core/PlantViewHooks.h")
#include "ventiq/core/PlantViewHooks.h"

#if __has_include("ventiq/core/Grafik.h") && __has_include("ventiq/core/GraphicsEditGrid.h")
#include "ventiq/core/Grafik.h"
#include "ventiq/core/GraphicsEditGrid.h"
#include "ventiq/editors/UpEditFan.h"

// The editor paints the edited zone's fans onto the view's overlay, moves
// the view to them, repaints the plan and sets the view's edit grid.
static void ConnectDrawing()
{
    // These slots ask for TGrafik::Global() on every call instead of keeping the pointer, so they
    // do nothing, or return null, while there is no view.
    TFanEdit::OverlaySlot() = []() -> TPlanLayer * {
        TGrafik *g = TGrafik::Global();
        return g && !g->FanMap.isNull() ? &g->FanMap : nullptr;
    };
    TFanEdit::ViewPositionSlot() = [](int x, int y) {
        if (TGrafik *g = TGrafik::Global())
            g->SetLogPosition(x, y);
    };
    TFanEdit::FansChangedSlot() = [] {
        if (TGrafik *g = TGrafik::Global())
            g->ReinitFanMap(false, false);
    };
    TFanEdit::RepaintSlot() = [] {
        if (TGrafik *g = TGrafik::Global()) {
            g->Draw(true);
            g->InvalidateFloorPlan();
        }
    };
    // Edit mode shows the zone's new plan at once (also where the zone had
    // none when edit mode began), at 100 % under the grid.
    TFanEdit::PlanChangedSlot() = [](TStructureTreeNodeData *zone) {
        TGrafik *g = TGrafik::Global();
        if (!g || !zone || !zone->Node || zone->NodeType == stFanNode)
            return;
        // A loaded plan that belongs to another node stays as it is; only the shown node, or a
        // view with no plan loaded, takes the new picture.
        if (!g->FloorPlanMap.isNull() && g->NodeBitmap != zone->Node)
            return;
        g->LoadBitMap(zone->FloorPlanFileName, zone->Node);
        if (g->GrafikMode() == gmEdit)
            g->SetEditMode(true);
    };
    TFrmEditFan::GridVisibleSlot() = [](bool grid, bool crossHairs) {
        if (TGrafik *g = TGrafik::Global()) {
            g->GridVisible = grid;
            g->CrossHairsVisible = crossHairs;
            g->Paint();
        }
    };
    TFrmEditFan::GridSlot() = []() -> TEditGridValues * {
        // Static, because the caller keeps the pointer while the grid dialog is open. The dialog
        // works on this copy, and GridChangedSlot writes it back to the grid once it is accepted.
        static TEditGridValues values;
        if (const TGraphicsEditGrid *grid = TGraphicsEditGrid::Instance()) {
            values.FXOffset = grid->XOffset;
            values.FYOffset = grid->YOffset;
            values.FPrimaryHorizontalInterval = grid->PrimaryHorizontalInterval;
            values.FPrimaryVerticalInterval = grid->PrimaryVerticalInterval;
            values.ThicknesShowsSpacing = grid->ThicknesShowsSpacing();
        }
        return &values;
    };
    TFrmEditFan::GridChangedSlot() = [](const TEditGridValues &values) {
        if (TGraphicsEditGrid *grid = TGraphicsEditGrid::Instance()) {
            grid->XOffset = values.FXOffset;
            grid->YOffset = values.FYOffset;
            grid->PrimaryHorizontalInterval = values.FPrimaryHorizontalInterval;
            grid->PrimaryVerticalInterval = values.FPrimaryVerticalInterval;
            grid->SetThicknesShowsSpacing(values.ThicknesShowsSpacing);
        }
    };
}
#else
// Leaves the drawing slots empty; the editor tests its grid slots before calling them and falls
// back to grid values of its own.
static void ConnectDrawing() {}
#endif

void ConnectStructureEditorToView()
{
    ConnectDrawing();
    // Returns whether an editor is open afterwards. The hooks below look up the global window
    // pointer on each call, since the window may have gone in the meantime.
    TPlantViewHooks::OpenStructureEditor = [](Tf_Struktur *main, QStandardItem *zone) {
        TFrmEditFan *w = OpenStructureEditor(main, zone);
        if (!w)
            return false;
        // The view's hooks live as long as the editor.
        TPlantViewHooks::ChangeFan = [](TStructureTreeNodeData *fan) {
            if (FrmEditFan)
                FrmEditFan->ChangeFan(fan);
        };
        TPlantViewHooks::SelectFanNode = [](TStructureTreeNodeData *fan) {
            if (FrmEditFan)
                FrmEditFan->SelectFanNode(fan);
        };
        TPlantViewHooks::UpdateFan = [] {
            if (FrmEditFan)
                FrmEditFan->UpdateFan();
        };
        // An empty text means that the move is allowed; any other text is the reason for refusing
        // it.
        TPlantViewHooks::RefuseFanMove = [] {
            return FrmEditFan ? FrmEditFan->RefuseFanMove() : QString();
        };
        TPlantViewHooks::MouseClick = [](int x, int y) {
            if (FrmAddFan)
                FrmAddFan->MouseClick(x, y);
        };
        w->OnClosed = [] {
            TPlantViewHooks::ChangeFan = nullptr;
            TPlantViewHooks::SelectFanNode = nullptr;
            TPlantViewHooks::UpdateFan = nullptr;
            TPlantViewHooks::RefuseFanMove = nullptr;
            TPlantViewHooks::MouseClick = nullptr;
        };
        return true;
    };
    TPlantViewHooks::CloseStructureEditor = [](Tf_Struktur *) { CloseStructureEditor(); };
}

#else

void ConnectStructureEditorToView()
{
    // Without the plant view the switch opens and closes the editor alone.
    Tf_Struktur::EditModeSlot() = [] { return !FrmEditFan.isNull(); };
    // Passes no zone, so OpenStructureEditor takes the tree's current node or else its first one.
    Tf_Struktur::MenuSlots().insert(QStringLiteral("mi_EditMode"), [](Tf_Struktur *main) {
        if (FrmEditFan)
            CloseStructureEditor();
        else
            OpenStructureEditor(main, nullptr);
    });
}

#endif
