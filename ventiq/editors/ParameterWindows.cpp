#include "ParameterWindows.h"

#include "EditFanParams.h"
#include "FanStructureWindow.h"
#include "MainWindow.h"
#include "TolvaData.h"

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
