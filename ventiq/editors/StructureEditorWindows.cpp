/*
 * Fills the main window's CSV menu entries and import slot, each call using a fresh TSaveLoadCSV,
 * and then connects the editor to the plan view; only the import slot returns the loader's result.
 */
#include "ventiq/editors/StructureEditorWindows.h"

#include "ventiq/core/MainWindow.h"
#include "ventiq/editors/StructureEditorViewGlue.h"
#include "ventiq/editors/UpSaveLoadCSV.h"

void RegisterStructureEditorWindows()
{
    auto &slots = Tf_Struktur::MenuSlots();
    slots.insert(QStringLiteral("mi_SaveCSV"), [](Tf_Struktur *main) { TSaveLoadCSV().SaveKonfiguration(main); });
    slots.insert(QStringLiteral("mi_LoadCSV"), [](Tf_Struktur *main) { TSaveLoadCSV().LoadKonfiguration(main); });
    Tf_Struktur::CsvImportSlot() = [](Tf_Struktur *main) { return TSaveLoadCSV().LoadKonfiguration(main); };
    ConnectStructureEditorToView();
}
