#pragma once
// The fan parameter editor in the main program: "Change fan settings" and
// the double click of the structure tree open it, and the dialog is made
// hidden after every login so that the device types load in the background.

void RegisterParameterWindows();
