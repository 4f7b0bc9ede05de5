#pragma once
// Remote access in the main window: step 12 of the start-up makes the
// remote logic with its servers, "Re&mote control settings" opens the
// settings dialog, the development menu gets the relay-box simulation and
// "Simulation &relais" shows it.

#include <QString>

void RegisterRemoteWindows();

namespace RemoteWindows {
// Where the TLS files Rest1.dat and Rest2.dat are read; empty (the
// default): the program folder. Tests put their own.
QString &TlsFolder();
} // namespace RemoteWindows
