#pragma once
// The windows of the settings area of the main program: display settings,
// colour palette, statistics, about box, rights view, the password change and
// the user administration. Registers their handlers with the main window's
// menu entries.

void RegisterDisplayWindows();
