#pragma once
// What the plant view calls in the structure editor and its add-fan dialog.
// The editor fills these hooks while it is open and empties them when it
// closes; an empty hook means the window is not open (a drop of dragged fans
// then moves nothing, a double click on the plan goes to the zoom window and
// the parameter dialog as usual).

#include <QString>

#include <functional>

class QStandardItem;
class TStructureTreeNodeData;
class Tf_Struktur;

struct TPlantViewHooks
{
    // The structure editor: a dragged fan has new plan coordinates (all
    // four rectangle coordinates were moved); the editor records it as
    // changed (stored only when the editor saves).
    static inline std::function<void(TStructureTreeNodeData *fan)> ChangeFan;
    // The structure editor: select and focus this fan in the editor's tree
    // (a click on the plan in edit mode).
    static inline std::function<void(TStructureTreeNodeData *fan)> SelectFanNode;
    // The structure editor: redraw its zone drawing, then the plan with a
    // fresh composition (after a drop of dragged fans).
    static inline std::function<void()> UpdateFan;
    // The structure editor: why the user may not move fans on the plan
    // (empty: they may).
    static inline std::function<QString()> RefuseFanMove;
    // The add-fan dialog: a double click on the plan at this plan point.
    static inline std::function<void(int x, int y)> MouseClick;

    // The edit-mode switch of the main window: open the structure editor on
    // a zone (true when it opened) and close it. Empty: the switch does the
    // plant view's side only.
    static inline std::function<bool(Tf_Struktur *main, QStandardItem *zone)> OpenStructureEditor;
    static inline std::function<void(Tf_Struktur *main)> CloseStructureEditor;
};
