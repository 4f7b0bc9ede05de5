/*
 * Creates static ARP entries either directly or through a helper program, depending on the rights
 * of the process. Create picks the implementation once, by the effective CAP_NET_ADMIN of the
 * process; both report success as true and otherwise a text in *returncode. CheckAdmin tells
 * beforehand whether one of the two ways is open, using the same helper path rule as Create.
 */
#include "gemeinsamme_bibliotheken/network/PrivilegedObject.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/staticarp/StaticArp.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/capability.h>
#include <unistd.h>

namespace {

constexpr int kHelperTimeoutMs = 30000;

// Calls the ARP code in this process; its return code 0 is success. On success *returncode is
// emptied, and a null returncode is accepted.
class InProcessObject : public IMyPrivilegedObject
{
public:
    bool CreateStaticARPEntry(const QString &MACAdr, const QString &IPadr, int IPIndex, QString *returncode) override
    {
        std::string error;
        const int rc = staticarp::CreateStaticARPEntry(MACAdr.toStdString(), IPadr.toStdString(),
                                                       std::to_string(IPIndex), &error);
        if (returncode)
            *returncode = rc == 0 ? QString() : QString::fromStdString(error);
        return rc == 0;
    }
};

// Starts the helper for each entry with address, IP and index as three separate arguments, so no
// shell parses them. A nested event loop keeps the caller's other events running while it waits.
class HelperObject : public IMyPrivilegedObject
{
public:
    explicit HelperObject(QString path)
        : FPath(std::move(path))
    {
    }

    bool CreateStaticARPEntry(const QString &MACAdr, const QString &IPadr, int IPIndex, QString *returncode) override
    {
        QProcess process;
        process.setProgram(FPath);
        process.setArguments({MACAdr, IPadr, QString::number(IPIndex)});
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // A program that cannot be started never emits finished, so this error has to end the loop
        // itself; after a crash finished still comes.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                loop.quit();
        });
        process.start();
        timer.start(kHelperTimeoutMs);
        // A start that failed at once has already sent its quit, which a loop not yet running
        // would lose; without this test the call would wait for the full 30 seconds.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        QString text;
        bool ok = false;
        // Start failure comes first, since there is no exit code then. A process still running at
        // this point means that the timer ended the loop.
        if (process.error() == QProcess::FailedToStart) {
            text = QStringLiteral("%1: %2").arg(FPath, process.errorString());
        } else if (process.state() != QProcess::NotRunning) {
            process.kill();
            // Waits up to a second for the killed process to end before the QProcess object is
            // destroyed.
            process.waitForFinished(1000);
            text = QStringLiteral("%1 did not answer").arg(FPath);
        } else {
            // The exit code counts only after a normal exit. The helper's error output becomes the
            // text, with the exit code as a substitute when it wrote nothing.
            ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
            text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
            if (!ok && text.isEmpty())
                text = QStringLiteral("%1 failed (exit code %2)").arg(FPath).arg(process.exitCode());
        }
        if (returncode)
            *returncode = ok ? QString() : text;
        return ok;
    }

private:
    QString FPath;
};

// Null caps or a failed query count as not held.
bool hasNetAdmin(cap_t caps, cap_flag_t set)
{
    cap_flag_value_t v = CAP_CLEAR;
    return caps && cap_get_flag(caps, CAP_NET_ADMIN, set, &v) == 0 && v == CAP_SET;
}

} // namespace

// For a program /opt/x/prog and an empty folder the result is /opt/x/halvrin.
QString HalvrinPath(const QString &folder)
{
    const QString dir = folder.isEmpty() ? QFileInfo(OwnExecutablePath()).absolutePath() : folder;
    return QDir(dir).filePath(QStringLiteral("halvrin"));
}

namespace CoMyPrivilegedObject {
std::unique_ptr<IMyPrivilegedObject> Create(const QString &helperPath)
{
    if (IsProcessElevated())
        return std::make_unique<InProcessObject>();
    return std::make_unique<HelperObject>(helperPath.isEmpty() ? HalvrinPath() : helperPath);
}
} // namespace CoMyPrivilegedObject

bool IsProcessElevated()
{
    cap_t caps = cap_get_proc();
    const bool result = hasNetAdmin(caps, CAP_EFFECTIVE);
    if (caps)
        cap_free(caps);
    return result;
}

bool CheckAdmin(const QString &helperPath)
{
    cap_t own = cap_get_proc();
    if (!own) {
        Log()->Send(TLogging::LevelError, QStringLiteral("CheckAdmin"),
                    QStringLiteral("Fehler in Admincheck: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const bool elevated = hasNetAdmin(own, CAP_EFFECTIVE);
    cap_free(own);
    if (elevated)
        return true;
    const QString path = helperPath.isEmpty() ? HalvrinPath() : helperPath;
    const QByteArray file = QFile::encodeName(path);
    // A helper that is missing or not executable by this user is an ordinary "no" and is not
    // logged.
    if (::access(file.constData(), X_OK) != 0)
        return false;
    cap_t fileCaps = cap_get_file(file.constData());
    if (!fileCaps) {
        // ENODATA only says that the file carries no capabilities; other errors are worth a log
        // entry.
        if (errno != ENODATA)
            Log()->Send(TLogging::LevelError, QStringLiteral("CheckAdmin"),
                        QStringLiteral("Fehler in Admincheck: %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // Permitted grants the right to the started helper, and the effective flag switches it on at
    // start, so the helper need not raise it itself.
    const bool result = hasNetAdmin(fileCaps, CAP_PERMITTED) && hasNetAdmin(fileCaps, CAP_EFFECTIVE);
    cap_free(fileCaps);
    return result;
}
