#pragma once
// Registers the windows of every area of the program with the main window's
// window registry: the program does it before its main window exists, and
// so do the tests that run the whole program's windows.

#include "ventiq/alarms/AlarmWindows.h"
#include "ventiq/editors/ParameterWindows.h"
#include "ventiq/editors/StructureEditorWindows.h"
#include "ventiq/remote/RemoteWindows.h"
#include "ventiq/settings/DisplayWindows.h"
#include "ventiq/timeswitch/TimeSwitchWindows.h"
#include "ventiq/wizard/WizardWindows.h"

inline void RegisterProgramWindows()
{
    RegisterDisplayWindows();
    RegisterStructureEditorWindows();
    RegisterTimeSwitchWindows();
    RegisterRemoteWindows();
    RegisterParameterWindows();
    RegisterWizardWindows();
    RegisterAlarmWindows();
}
