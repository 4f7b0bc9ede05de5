#include "StructureEditorViewGlue.h"

#include "MainWindow.h"
#include "TolvaEditFan.h"
#include "TolvaEditFanAdd.h"

#if __has_include("PlantViewHooks.h")
#include "PlantViewHooks.h"

void ConnectStructureEditorToView()
{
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
        TPlantViewHooks::MouseClick = [](int x, int y) {
            if (FrmAddFan)
                FrmAddFan->MouseClick(x, y);
        };
        w->OnClosed = [] {
            TPlantViewHooks::ChangeFan = nullptr;
            TPlantViewHooks::SelectFanNode = nullptr;
            TPlantViewHooks::UpdateFan = nullptr;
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
    Tf_Struktur::MenuSlots().insert(QStringLiteral("mi_EditMode"), [](Tf_Struktur *main) {
        if (FrmEditFan)
            CloseStructureEditor();
        else
            OpenStructureEditor(main, nullptr);
    });
}

#endif
