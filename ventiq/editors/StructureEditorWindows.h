#pragma once
// Fills the main window's hooks for the structure editor and the CSV
// structure file: the edit-mode switch and the two CSV entries of the menu.
void RegisterStructureEditorWindows();
