/*
 * Turns a lock file in the runtime folder into a mutex that several processes can hold at once.
 * What counts is the lock on the file: the file stays after release and is used again. Create
 * opens the file and keeps a shared lock through FFd, Release closes that descriptor, and Exists
 * asks the kernel from outside whether a lock is in the way. Holders instead searches /proc for
 * processes that have the file open.
 */
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"

#include "gemeinsamme_bibliotheken/platform/RuntimeDir.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// One open-file-description lock request over the whole file; cmd is
// F_OFD_SETLK (take or change) or F_OFD_GETLK (ask, fl gets the answer).
int ofdLock(int fd, int cmd, short type, struct flock &fl)
{
    // Clearing the structure also sets l_pid to 0, which the F_OFD commands demand; a length of 0
    // covers the file to its end, even when it is empty.
    fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    int rc;
    do {
        rc = ::fcntl(fd, cmd, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// F_OFD_SETLK does not wait: a conflicting lock gives -1 at once, with the reason in errno.
int setLock(int fd, short type)
{
    struct flock fl {};
    return ofdLock(fd, F_OFD_SETLK, type, fl);
}

// POSIX allows either code for a lock held elsewhere.
bool isBusy(int err) { return err == EAGAIN || err == EACCES; }

// Opens the lock file without following a symbolic link; only regular files
// owned by us are accepted.
int openLockFile(const QString &path, int flags, QString *error)
{
    const QByteArray p = QFile::encodeName(path);
    // Without O_CLOEXEC a started program would inherit the descriptor and keep the lock alive
    // after this process let go.
    const int fd = ::open(p.constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("Sperrdatei %1 kann nicht geoeffnet werden: %2").arg(path, errnoText(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("Sperrdatei %1 ist keine eigene Datei").arg(path);
        return -1;
    }
    return fd;
}

} // namespace

NamedMutex::NamedMutex(QString name) : FName(std::move(name)) {}

NamedMutex::~NamedMutex() { Release(); }

bool NamedMutex::IsValidName(const QString &name)
{
    // Only ASCII passes, so 200 characters plus ".lock" make 205 bytes, below the usual limit of
    // 255 for a file name. With "/" and a leading dot refused, the name cannot lead out of the
    // folder.
    if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

QString NamedMutex::LockFilePath(const QString &name, QString *error)
{
    if (!IsValidName(name)) {
        if (error)
            *error = QStringLiteral("Ungueltiger Mutex-Name: %1").arg(name);
        return QString();
    }
    const QString dir = RuntimeDir(error);
    if (dir.isEmpty())
        return QString();
    // No separator is added here, so the folder must come with its trailing slash.
    return dir + name + QStringLiteral(".lock");
}

bool NamedMutex::Create(QString *error)
{
    if (FFd >= 0)
        return true;
    FAlreadyExisted = false;
    const QString path = LockFilePath(FName, error);
    if (path.isEmpty())
        return false;
    const int fd = openLockFile(path, O_RDWR | O_CREAT, error);
    if (fd < 0)
        return false;
    // The exclusive lock decides, free of races, who created the mutex; it is
    // turned into a shared one at once so that others can open it too.
    if (setLock(fd, F_WRLCK) == 0) {
        if (setLock(fd, F_RDLCK) != 0) {
            // Saved first, because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            if (error)
                *error = QStringLiteral("Sperre %1 kann nicht gesetzt werden: %2").arg(path, errnoText(err));
            return false;
        }
        FFd = fd;
        return true;
    }
    if (!isBusy(errno)) {
        const int err = errno;
        ::close(fd);
        if (error)
            *error = QStringLiteral("Sperre %1 kann nicht gesetzt werden: %2").arg(path, errnoText(err));
        return false;
    }
    // A leftover file without a lock does not lead here; that caller took the exclusive lock above
    // and counts as the creator.
    FAlreadyExisted = true;
    // Another holder exists. It holds its exclusive lock only for the moment
    // between creating and sharing, so a few tries suffice.
    for (int attempt = 0; attempt < 200; ++attempt) {
        // 200 tries with pauses of 500 microseconds wait about 0.1 seconds in all; an error other
        // than busy ends the loop early.
        if (setLock(fd, F_RDLCK) == 0) {
            FFd = fd;
            return true;
        }
        if (!isBusy(errno))
            break;
        ::usleep(500);
    }
    const int err = errno;
    ::close(fd);
    if (error)
        *error = QStringLiteral("Sperre %1 kann nicht geteilt werden: %2").arg(path, errnoText(err));
    return false;
}

void NamedMutex::Release()
{
    if (FFd >= 0) {
        ::close(FFd);
        // Makes a second call harmless and lets Create start afresh.
        FFd = -1;
    }
}

bool NamedMutex::Exists(const QString &name, QString *error)
{
    // False can mean not held or not answerable; only a filled error text tells them apart.
    if (error)
        error->clear();
    const QString path = LockFilePath(name, error);
    if (path.isEmpty())
        return false;
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // lstat sees a dangling link as present, so it goes on to openLockFile and is refused there.
    if (::lstat(p.constData(), &st) != 0 && errno == ENOENT)
        return false; // never created
    const int fd = openLockFile(path, O_RDONLY, error);
    if (fd < 0)
        return false;
    struct flock fl {};
    // Asking for a write lock makes even shared locks conflict. The descriptor is newly opened, so
    // a hold by this same process is reported too.
    const int rc = ofdLock(fd, F_OFD_GETLK, F_WRLCK, fl);
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        if (error)
            *error = QStringLiteral("Sperre %1 kann nicht abgefragt werden: %2").arg(path, errnoText(err));
        return false;
    }
    // The kernel sets F_UNLCK when nothing conflicts, otherwise it describes the lock in the way.
    return fl.l_type != F_UNLCK;
}

QList<qint64> NamedMutex::Holders(const QString &name)
{
    QList<qint64> holders;
    const QString path = LockFilePath(name);
    struct stat lock {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &lock) != 0)
        return holders;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return holders;
    const pid_t self = ::getpid();
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // "1234" passes, while "self" yields 0 and is skipped.
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        // Only this user's processes show their descriptors.
        const QByteArray fdFolder = QByteArray("/proc/") + entry->d_name + "/fd";
        DIR *fds = ::opendir(fdFolder.constData());
        if (!fds)
            continue;
        while (const dirent *fd = ::readdir(fds)) {
            struct stat st {};
            // stat follows the /proc link to the opened file; device and inode together identify
            // it whatever path was used.
            if (fd->d_name[0] != '.' && ::stat((fdFolder + '/' + fd->d_name).constData(), &st) == 0 &&
                st.st_dev == lock.st_dev && st.st_ino == lock.st_ino) {
                holders.append(pid);
                // One match is enough, so a process is listed once.
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return holders;
}
