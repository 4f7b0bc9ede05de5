/*
 * Finds a base folder by trying it out, not by judging its modes, and then makes temporary folders
 * there. The search runs once per process and leaves its result in two shared strings: afterwards
 * either chosen or why is filled, never both. MakeReachableFolder and
 * ReachableFolderUnavailableReason both start the search if it has not run, so they can be called
 * in either order. CopyProgramInto does not use the result and takes whatever folder it is given.
 */
#include "testsupport/netconverter/ReachableFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both output channels are merged and handed over even on a non-zero exit code, because the
// callers quote the error text in their reason. After a failed start or a timeout *out is
// unchanged.
bool runs(const QString &program, const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return false;
    if (out)
        *out = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// QTemporaryDir makes folders that only their owner can enter, so the mode has to be opened
// explicitly; chmod, unlike mkdir, ignores the umask.
bool makeOpen(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Why base cannot hold the folders, empty when it can: user nobody must run
// a program in a folder made there, and a capability set there must stay.
QString unusableBecause(const QString &base)
{
    if (!QFileInfo(base).isDir())
        return QStringLiteral("%1 is no folder").arg(base);
    // Removed with everything in it on each return below.
    QTemporaryDir probe(QDir(base).filePath(QStringLiteral("vq-reach-XXXXXX")));
    if (!probe.isValid())
        return QStringLiteral("no folder can be made in %1").arg(base);
    const QString program = probe.filePath(QStringLiteral("probe"));
    if (!QFile::copy(QStringLiteral("/bin/true"), program) || !makeOpen(probe.path(), 0755) || !makeOpen(program, 0755))
        return QStringLiteral("no program can be put into %1").arg(probe.path());
    QString out;
    // The word after the -c text becomes $0, so the shell, already running as nobody, replaces
    // itself with the probe, even if the path holds spaces. This fails if a parent folder is
    // closed to nobody or the mount forbids execution. Clearing the groups keeps root's own from
    // granting access.
    if (!runs(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/bin/sh", "-c",
                                          "exec \"$0\"", program},
              &out))
        return QStringLiteral("user nobody cannot run a program in %1 (%2)").arg(base, out.trimmed());
    if (!runs(QStringLiteral("setcap"), {"cap_net_admin+ep", program}, &out))
        return QStringLiteral("setcap fails in %1 (%2)").arg(base, out.trimmed());
    // getcap can succeed and print nothing for a file without capabilities, so the text is checked
    // too.
    if (!runs(QStringLiteral("getcap"), {program}, &out) || !out.contains(QStringLiteral("cap_net_admin")))
        return QStringLiteral("the file system of %1 drops file capabilities").arg(base);
    return QString();
}

} // namespace

namespace {

// Found once per test program: the first base that serves.
QString chosen;
QString why;

void chooseBase()
{
    static bool looked = false;
    if (!looked) {
        // Set before the search, so a failed one is not repeated and later calls report the same
        // reason.
        looked = true;
        const QByteArray bin = qgetenv("VENTIQ_BIN_DIR");
        const QString binDir = bin.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(bin);
        QStringList refused;
        // Only root runs parts as another user; anyone else keeps the
        // build folder's parent.
        if (::geteuid() != 0)
            chosen = QDir::cleanPath(binDir + QStringLiteral("/.."));
        // With a program folder of /w/build/bin the first candidate is /w/build. If chosen is
        // already filled, the loop ends before any probe.
        for (const QString &base : {QDir::cleanPath(binDir + QStringLiteral("/..")), QStringLiteral("/var/tmp"), QStringLiteral("/tmp")}) {
            if (!chosen.isEmpty())
                break;
            const QString because = unusableBecause(base);
            if (because.isEmpty()) {
                chosen = base;
                break;
            }
            refused << because;
        }
        if (chosen.isEmpty())
            why = QStringLiteral("no folder for the unprivileged runs: ") + refused.join(QStringLiteral("; "));
    }
}

} // namespace

QString ReachableFolderUnavailableReason()
{
    chooseBase();
    return why;
}

std::unique_ptr<QTemporaryDir> MakeReachableFolder(const QString &prefix, QString *reason)
{
    chooseBase();
    if (chosen.isEmpty()) {
        if (reason)
            *reason = why;
        return nullptr;
    }
    auto dir = std::make_unique<QTemporaryDir>(QDir(chosen).filePath(prefix + QStringLiteral("-XXXXXX")));
    if (!dir->isValid() || !makeOpen(dir->path(), 0755)) {
        if (reason)
            *reason = QStringLiteral("no folder can be made in ") + chosen;
        return nullptr;
    }
    return dir;
}

QString CopyProgramInto(const QString &program, const QString &folder)
{
    const QString copy = QDir(folder).filePath(QFileInfo(program).fileName());
    // QFile::copy does not overwrite, so an earlier copy has to go first. The program itself must
    // therefore not already lie in folder.
    QFile::remove(copy);
    if (!QFile::copy(program, copy) || !makeOpen(copy, 0755))
        return QString();
    return copy;
}
