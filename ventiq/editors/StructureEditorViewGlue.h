#pragma once
// The structure editor meets the plant view here: the view's hooks (fan
// moved or clicked on the plan, redraw, plan double click for the add-fan
// dialog, the edit-mode switch) are filled with the editor's operations.
// Without the plant view the editor owns the edit-mode switch itself.
void ConnectStructureEditorToView();
