#pragma once

// Folders for the parts of a test that run as an unprivileged user (user
// nobody through setpriv). The build folder may lie where that user cannot
// enter (a clone under root's home, mode 0700), so those parts get a private
// temporary folder of their own: on the first of the build folder's parent,
// /var/tmp and /tmp that user nobody can enter and whose file system keeps
// file capabilities (setcap works there and getcap reads it back).

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A new private folder (mode 0755, removed with the object) that user nobody
// can enter, named after prefix; null with *reason set when none can be made.
std::unique_ptr<QTemporaryDir> MakeReachableFolder(const QString &prefix, QString *reason);

// Why no such folder can be made, empty when one can.
QString ReachableFolderUnavailableReason();

// Copies a program (a test program that runs itself again, say) into folder
// so that user nobody can run it; the copy's path, empty when it failed.
QString CopyProgramInto(const QString &program, const QString &folder);
