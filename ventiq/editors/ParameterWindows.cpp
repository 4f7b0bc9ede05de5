/*
 * Hooks the fan parameter dialog into the main windows: the structure tree's editor slot shows it,
 * a login creates it, and without TData at call time nothing happens.
 */
#include "ventiq/editors/ParameterWindows.h"

#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/editors/EditFanParams.h"

void RegisterParameterWindows()
{
    Tf_FanStruktur::ParameterEditorSlot() = [](Tf_FanStruktur *tree) {
        if (TData *d = TData::Data())
            ShowFanParamsDialog(d, tree);
    };
    Tf_Struktur::LoggedInSlot() = [](Tf_Struktur *) {
        if (TData *d = TData::Data())
            CreateFanParamsDialog(d);
    };
}
