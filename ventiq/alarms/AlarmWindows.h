#pragma once
// Puts the windows of failure alarms into the main window's menu: the
// failure list, the failure reactions and the e-mail settings.

void RegisterAlarmWindows();
