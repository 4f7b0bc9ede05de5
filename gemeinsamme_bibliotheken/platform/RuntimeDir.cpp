/*
 * Chooses the per-user runtime folder, creates it if needed and checks it again on each request.
 * RuntimeDir takes the path from RuntimeDirCandidate, lets check return a problem text (empty
 * means usable) and logs that text through logOnce. No result is cached, so a folder that is
 * repaired while the program runs is accepted at the next call.
 */
#include "gemeinsamme_bibliotheken/platform/RuntimeDir.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Logs a failure once per distinct text: the folder is asked for on every lock
// probe, and a broken folder must not flood the log.
void logOnce(const QString &text)
{
    static std::mutex lock;
    static QString last;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (text == last)
            return;
        last = text;
    }
    // Sent after the guard's block has ended, so the mutex is not held while the log works.
    Log()->Send(TLogging::LevelError, QStringLiteral("RuntimeDir"), text);
}

QString check(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    // EEXIST is the normal case after the first call; the checks below then decide whether the
    // existing entry may be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("Laufzeitordner %1 kann nicht angelegt werden: %2").arg(dir, errnoText(errno));
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(path.constData(), &st) != 0)
        return QStringLiteral("Laufzeitordner %1 ist nicht lesbar: %2").arg(dir, errnoText(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("Laufzeitordner %1 ist kein Ordner (Datei oder Verweis); bitte entfernen").arg(dir);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("Laufzeitordner %1 gehoert nicht dem Benutzer %2, sondern %3")
            .arg(dir)
            .arg(::geteuid())
            .arg(st.st_uid);
    // Tests the group and other bits: 0755 leaves 0055 and is refused, 0700 leaves 0.
    if ((st.st_mode & 0077) != 0)
        return QStringLiteral("Laufzeitordner %1 hat die Rechte %2 statt 0700; bitte mit chmod 700 korrigieren")
            .arg(dir)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (::access(path.constData(), R_OK | W_OK | X_OK) != 0)
        return QStringLiteral("Laufzeitordner %1 ist nicht les- und schreibbar: %2").arg(dir, errnoText(errno));
    return QString();
}

} // namespace

QString RuntimeDirCandidate()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/')) {
        struct stat st {};
        if (::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            QString base = QFile::decodeName(xdg);
            // "/run/user/1000/" becomes "/run/user/1000", so that the result has no double slash.
            while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
                base.chop(1);
            return base + QStringLiteral("/ventiq");
        }
    }
    return QStringLiteral("/tmp/ventiq-%1").arg(::geteuid());
}

QString RuntimeDir(QString *error)
{
    const QString dir = RuntimeDirCandidate();
    const QString problem = check(dir);
    // On success this stores an empty text and so clears an older message.
    if (error)
        *error = problem;
    if (!problem.isEmpty()) {
        logOnce(problem);
        return QString();
    }
    return dir + QLatin1Char('/');
}
