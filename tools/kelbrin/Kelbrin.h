#pragma once
// kelbrin: stops and removes the Firebird server that the product installed.
//
// The server counts only when its installation is registered (the system
// setting "DefaultInstance"); a server of the distribution alone is never
// touched. Its service is stopped and disabled (systemctl when systemd runs,
// else the init script), then the Debian package that owns the registered
// folder is purged without questions.
//
// Exit codes: 0 after the steps (also after a failed step and Enter);
// 1 without a registered server folder; 2 without an owning package.

#include <QString>
#include <QStringList>

class QTextStream;

class TKelbrinRunner
{
public:
    virtual ~TKelbrinRunner() = default;

    // Runs a program by its absolute path with an argument list (no shell)
    // and waits for its end. The exit code, or -1 when the file does not
    // exist or cannot be started (*errorCode then holds the system's error
    // number). Standard output goes to *output when given.
    virtual int Run(const QString &program, const QStringList &arguments, QString *output, int *errorCode) = 0;
    // True when the file exists.
    virtual bool Exists(const QString &path) const = 0;
    // True when systemd manages the services of this computer.
    virtual bool SystemdRunning() const = 0;
};

// The runner of the real program: QProcess, DEBIAN_FRONTEND=noninteractive.
class TProcessRunner : public TKelbrinRunner
{
public:
    int Run(const QString &program, const QStringList &arguments, QString *output, int *errorCode) override;
    bool Exists(const QString &path) const override;
    bool SystemdRunning() const override;
};

namespace Kelbrin {

inline constexpr char kServiceName[] = "firebird3.0";

// Starts a program and waits for its end: false when the file name is empty,
// the file does not exist, it cannot be started or it ends with an exit code
// other than 0; *errorCode then holds the system's error number or the exit code.
bool RunAndWait(TKelbrinRunner &runner, const QString &program, const QStringList &arguments, int *errorCode);

// The whole program: its console lines go to out, the wait for Enter reads
// one line of in (and ends at the end of input). registeredFolder is the
// registered server folder (empty: none). Gives the exit code.
int Main(TKelbrinRunner &runner, const QString &registeredFolder, QTextStream &out, QTextStream &in);

} // namespace Kelbrin
