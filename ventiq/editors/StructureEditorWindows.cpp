#include "StructureEditorWindows.h"

#include "MainWindow.h"
#include "StructureEditorViewGlue.h"
#include "UpSaveLoadCSV.h"

void RegisterStructureEditorWindows()
{
    auto &slots = Tf_Struktur::MenuSlots();
    slots.insert(QStringLiteral("mi_SaveCSV"), [](Tf_Struktur *main) { TSaveLoadCSV().SaveKonfiguration(main); });
    slots.insert(QStringLiteral("mi_LoadCSV"), [](Tf_Struktur *main) { TSaveLoadCSV().LoadKonfiguration(main); });
    Tf_Struktur::CsvImportSlot() = [](Tf_Struktur *main) { return TSaveLoadCSV().LoadKonfiguration(main); };
    ConnectStructureEditorToView();
}
