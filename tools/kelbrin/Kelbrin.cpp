/*
 * Stops and disables a service, looks up the Debian package that owns a registered folder and
 * purges that package. Main() does its outside work through the runner it is given, mostly by way
 * of RunAndWait(), which turns exit codes and start failures into one error number; TProcessRunner
 * carries out such calls with real processes. Failures to stop or disable the service are printed
 * and the run goes on, while a folder without an owning package ends it. Main() returns 1 for an
 * empty folder, 2 when no package is found and otherwise 0.
 */
#include "tools/kelbrin/Kelbrin.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

#include <cxxabi.h>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

const QString kSystemctl = QStringLiteral("/usr/bin/systemctl");
const QString kUpdateRcd = QStringLiteral("/usr/sbin/update-rc.d");
const QString kDpkgQuery = QStringLiteral("/usr/bin/dpkg-query");
const QString kAptGet = QStringLiteral("/usr/bin/apt-get");

QString serviceName()
{
    return QString::fromLatin1(Kelbrin::kServiceName);
}

// Flushing after each line keeps the order on the terminal right, because child processes write to
// it directly and not through this stream.
void line(QTextStream &out, const QString &text)
{
    out << text << '\n';
    out.flush();
}

void waitForEnter(QTextStream &out, QTextStream &in)
{
    line(out, QStringLiteral("Press enter to continue"));
    in.readLine();
}

QString className(const std::exception &e)
{
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter. If demangling
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}

} // namespace

// Returns the program's exit code, or -1 with an errno value in errorCode if it did not start or
// did not end normally. Without output, the child writes straight to this process's own streams.
int TProcessRunner::Run(const QString &program, const QStringList &arguments, QString *output, int *errorCode)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps debconf from asking questions during the purge, which would otherwise wait for an
    // answer.
    env.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    p.setProcessEnvironment(env);
    if (output)
        p.setProcessChannelMode(QProcess::SeparateChannels);
    else
        p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(-1)) {
        if (errorCode)
            *errorCode = p.error() == QProcess::FailedToStart ? ENOENT : EIO;
        return -1;
    }
    p.waitForFinished(-1);
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit) {
        if (errorCode)
            *errorCode = EINTR;
        return -1;
    }
    return p.exitCode();
}

bool TProcessRunner::Exists(const QString &path) const
{
    return QFileInfo::exists(path);
}

bool TProcessRunner::SystemdRunning() const
{
    // This folder exists only while systemd is the running init system; having systemctl installed
    // is not enough.
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

namespace Kelbrin {

bool RunAndWait(TKelbrinRunner &runner, const QString &program, const QStringList &arguments, int *errorCode)
{
    // Exists() checks a file path, so programs must be given with their full path; a bare name
    // would not be searched in PATH.
    if (program.isEmpty() || !runner.Exists(program)) {
        *errorCode = ENOENT;
        return false;
    }
    int err = 0;
    const int code = runner.Run(program, arguments, nullptr, &err);
    if (code == 0)
        return true;
    *errorCode = code < 0 ? err : code;
    return false;
}

int Main(TKelbrinRunner &runner, const QString &registeredFolder, QTextStream &out, QTextStream &in)
{
    line(out, QStringLiteral("Checking Firebird uninstallation, please wait..."));
    line(out, QStringLiteral("V2.00"));
    try {
        if (registeredFolder.isEmpty())
            return 1;
        QString folder = registeredFolder;
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        line(out, QStringLiteral("Path: ") + folder);
        line(out, QStringLiteral("Stoping services..."));
        const bool systemd = runner.SystemdRunning();
        const QString initScript = QStringLiteral("/etc/init.d/") + serviceName();
        int err = 0;
        const bool stopped = systemd ? RunAndWait(runner, kSystemctl, {QStringLiteral("stop"), serviceName()}, &err)
                                     : RunAndWait(runner, initScript, {QStringLiteral("stop")}, &err);
        if (!stopped)
            line(out, QStringLiteral("Stoping of services failed! Errorcode: ") + QString::number(err));
        const bool removed =
            systemd ? RunAndWait(runner, kSystemctl, {QStringLiteral("disable"), serviceName()}, &err)
                    : RunAndWait(runner, kUpdateRcd, {serviceName(), QStringLiteral("disable")}, &err);
        if (!removed)
            line(out, QStringLiteral("Stoping of services failed! Errorcode: ") + QString::number(err));

        // The uninstaller: the package that owns the registered folder.
        QString owners;
        int queryErr = 0;
        QString package;
        // The slash added above is cut off again, as dpkg records folders without one: "/opt/x"
        // became "/opt/x/" and is looked up as "/opt/x".
        if (runner.Exists(kDpkgQuery) &&
            runner.Run(kDpkgQuery, {QStringLiteral("-S"), folder.chopped(1)}, &owners, &queryErr) == 0) {
            // "pkg-a, pkg-b: /folder"
            const QString first = owners.section(QLatin1Char('\n'), 0, 0);
            // In the example, the part before the colon is "pkg-a, pkg-b", and the part before its
            // comma gives "pkg-a".
            if (first.contains(QLatin1Char(':')))
                package = first.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(','), 0, 0).trimmed();
        }
        if (package.isEmpty()) {
            line(out, QStringLiteral("Failure: uninstaller not found"));
            return 2;
        }
        line(out, QStringLiteral("File: ") + package);
        if (!RunAndWait(runner, kAptGet, {QStringLiteral("purge"), QStringLiteral("-y"), package}, &err)) {
            line(out, QStringLiteral("Uninstallation failed! Errorcode: ") + QString::number(err));
            waitForEnter(out, in);
        }
        return 0;
    } catch (const std::exception &e) {
        line(out, QStringLiteral("Failure") + className(e) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
        waitForEnter(out, in);
        return 0;
    }
}

} // namespace Kelbrin
