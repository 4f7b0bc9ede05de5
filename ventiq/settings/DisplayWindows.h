#pragma once
// The windows of the display area of the main program: display settings,
// colour palette, statistics, about box and rights view. Registers their
// handlers with the main window's menu entries.

void RegisterDisplayWindows();
