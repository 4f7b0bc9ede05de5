#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ends, the process is asked to
// stop) end the program through its quit order, whatever state it is in:
// settings saved, communication processes shut down, user logged out. The
// handler only writes the signal into a socket pair that the event loop
// watches (also inside the loops of modal dialogs).

#include "gemeinsamme_bibliotheken/platform/StopSignals.h"

#include <memory>

// Makes the socket pair and installs the handlers; the watch lasts as long
// as the returned object (none when the pair could not be made: the signals
// keep their default action).
std::unique_ptr<TStopSignals> WatchStopSignals();
// The embedded database engine sets handlers of its own when it starts:
// ours are put back on top after each step that may start it.
void InstallStopSignalHandlers();
