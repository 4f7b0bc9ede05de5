#pragma once
// Named mutexes of the suite ("VentiqMutex", "VentiqServerMutex",
// "VentiqRestartSignal") as lock files in the per-user runtime folder.
//
// A process that creates or opens the mutex holds a shared open-file-
// description lock (fcntl F_OFD_SETLK) on "<name>.lock"; the kernel drops it
// when the descriptor is closed or the process dies, however it ends. The
// mutex "exists" while any process holds such a lock. Existence is asked with
// F_OFD_GETLK, which never takes the lock: a probe that held it for a moment
// could make a starting process believe that a second instance runs.
//
// The lock files themselves stay in place; removing them would race with a
// process that is just opening one.

#include <QList>
#include <QString>

class NamedMutex
{
public:
    // Names the mutex; nothing is opened yet. Only letters, digits, '_', '-'
    // and '.' (not leading) are allowed, so that a name cannot leave the folder.
    explicit NamedMutex(QString name);
    ~NamedMutex();

    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Creates the mutex, or opens it when it exists already, and holds it until
    // Release or destruction. Returns false (with *error) when the lock file
    // cannot be used. AlreadyExisted() tells whether another holder had it.
    bool Create(QString *error = nullptr);
    bool AlreadyExisted() const { return FAlreadyExisted; }
    bool IsHeld() const { return FFd >= 0; }
    // Lets go of the mutex; does nothing when it is not held.
    void Release();

    const QString &Name() const { return FName; }

    // True while any process (this one included) holds the named mutex. A
    // folder or file that cannot be read counts as "does not exist"; *error
    // then says why.
    static bool Exists(const QString &name, QString *error = nullptr);

    // The processes of this user other than this one that have the mutex's
    // lock file open, that is, hold it (or are just asking for it). An
    // open-file-description lock names no process, so they are found by
    // their open descriptors; empty when none can be seen.
    static QList<qint64> Holders(const QString &name);

    // Path of the lock file, or the empty text for an invalid name or an
    // unusable runtime folder (*error says which).
    static QString LockFilePath(const QString &name, QString *error = nullptr);
    static bool IsValidName(const QString &name);

private:
    QString FName;
    int FFd = -1;
    bool FAlreadyExisted = false;
};
