#pragma once
// SIGTERM, SIGINT and SIGHUP (the session ends, the process is asked to
// stop) end the program through its quit order, whatever state it is in:
// settings saved, communication processes shut down, user logged out. The
// handler only writes one byte into a socket pair that the event loop
// watches (also inside the loops of modal dialogs).

#include <QSocketNotifier>

#include <memory>

// Makes the socket pair and installs the handlers; the watch lasts as long
// as the returned notifier (none when the pair could not be made: the
// signals keep their default action).
std::unique_ptr<QSocketNotifier> WatchStopSignals();
// The embedded database engine sets handlers of its own when it starts:
// ours are put back on top after each step that may start it.
void InstallStopSignalHandlers();
