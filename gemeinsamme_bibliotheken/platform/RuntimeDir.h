#pragma once
// The per-user runtime folder of the suite. Lock files of the named mutexes
// and the local endpoints of the named pipes live here.
//
// $XDG_RUNTIME_DIR/ventiq/ when XDG_RUNTIME_DIR names an existing folder,
// else /tmp/ventiq-<uid>/. The folder is created with mode 0700; an existing
// one is only used when it is a real folder (no symbolic link), belongs to the
// current user and grants nothing to group or others. Another user could
// otherwise plant lock files or sockets that our processes would trust.

#include <QString>

// The folder with a trailing '/', or the empty text when it cannot be used;
// then *error (when given) says why. The reason is also logged (level 8,
// category "RuntimeDir"), once per distinct reason.
QString RuntimeDir(QString *error = nullptr);

// The folder's path as it would be chosen, without creating or checking it.
QString RuntimeDirCandidate();
