#pragma once
// Fills the main window's hooks of this area: the menu entries "Timer",
// "I/&O settings" and "&Manipulate time and date", the time switch's status
// and its start after the IO settings were activated.
void RegisterTimeSwitchWindows();
