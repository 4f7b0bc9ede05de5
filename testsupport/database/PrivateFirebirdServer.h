#pragma once
// A private Firebird server for tests: its own root folder (engine parts
// linked from the system, its own firebird.conf), its own security database
// whose SYSDBA password is generated and set through the embedded engine,
// its own lock folder and a free port on 127.0.0.1. Nothing of the system's
// server is used or changed. Stopped with the object.
//
// Needs the system's server program (firebird3.0-server) and the helper
// db_probe in $VENTIQ_BIN_DIR (a test that uses this depends on it).

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateFirebirdServer
{
public:
    PrivateFirebirdServer() = default;
    ~PrivateFirebirdServer();

    PrivateFirebirdServer(const PrivateFirebirdServer &) = delete;
    PrivateFirebirdServer &operator=(const PrivateFirebirdServer &) = delete;

    // False when the server program is not installed (the test skips).
    static bool Available();

    // The address the server listens on (before Start): 127.0.0.1 unless a
    // test's other computers must reach it, 0.0.0.0 then (in a network
    // namespace of the test's own).
    void SetBindAddress(const QString &address) { FBindAddress = address; }

    // Starts the server; false with *error when it does not come up.
    bool Start(QString *error);
    // Kills the server now (SIGKILL), as a failing machine would end it;
    // returns once it has ended.
    bool Kill();
    // Starts the killed server again on the same port and folder, as a
    // server that comes back; false with *error when it does not listen.
    bool Restart(QString *error);

    // "127.0.0.1/<port>:<folder>/<file>": a file of the server's own folder.
    QString Text(const QString &file) const;
    // "127.0.0.1/<port>:<path>": any file path on this computer.
    QString TextForPath(const QString &path) const;
    QString Folder() const { return FDir.path(); }
    // The generated SYSDBA password.
    QString Password() const { return FPassword; }
    int Port() const { return FPort; }

private:
    QTemporaryDir FDir;
    bool launch(QString *error);

    QProcess FProcess;
    QString FSecurity;
    QString FPassword;
    int FPort = -1;
    QString FBindAddress = QStringLiteral("127.0.0.1");
};
