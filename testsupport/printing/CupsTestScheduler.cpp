/*
 * Runs a cupsd process whose configuration, spool and socket lie in one temporary folder, and
 * collects what its queues send. Start() must succeed before AddQueue() or RemoveQueue(): it sets
 * CUPS_SERVER in this process, and the lpadmin children inherit it and so reach this scheduler. A
 * failing step leaves its reason in FError and returns false. PrintListener works from Qt signals,
 * which are delivered while waitFor() spins its event loop, so a test can print and wait on one
 * thread.
 */
#include "testsupport/printing/CupsTestScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace
{
QString findTool(const QString &name)
{
    // Ordinary users often lack the sbin folders in PATH, and cupsd is usually installed there, so
    // a miss is followed by a search in those two. The result is empty when both searches fail.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text.toUtf8()) >= 0;
}

// Waits in a nested event loop until done() or the limit; checks every 20 ms.
template <typename F>
bool waitFor(F done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so a limit of 0 still succeeds when done()
    // already holds.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
} // namespace

CupsTestScheduler::CupsTestScheduler() = default;

CupsTestScheduler::~CupsTestScheduler()
{
    // cupsd has to end before the members are destroyed, because deleting FDir removes the folders
    // it writes to. It gets 10 s to end on the terminate request and is killed after that.
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        FProcess->terminate();
        if (!FProcess->waitForFinished(10000)) {
            FProcess->kill();
            FProcess->waitForFinished(5000);
        }
    }
}

QString CupsTestScheduler::Unavailable()
{
    if (findTool(QStringLiteral("cupsd")).isEmpty())
        return QStringLiteral("cupsd is not installed (package cups)");
    if (findTool(QStringLiteral("lpadmin")).isEmpty())
        return QStringLiteral("lpadmin is not installed (package cups-client)");
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/cups/backend/socket")))
        return QStringLiteral("the CUPS socket backend is missing");
    return QString();
}

QString CupsTestScheduler::Socket() const
{
    return FDir ? FDir->filePath(QStringLiteral("cups.sock")) : QString();
}

bool CupsTestScheduler::Start()
{
    FDir = std::make_unique<QTemporaryDir>();
    if (!FDir->isValid()) {
        FError = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = FDir->path();
    // QTemporaryDir creates its folder for the owner alone. When the test runs as root, lp must be
    // able to pass through it to reach the spool.
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const char *sub : {"spool", "cache", "state", "log", "root", "root/ppd", "tmp", "home"})
        QDir(d).mkpath(QString::fromLatin1(sub));
    QString user, groupName;
    if (::geteuid() == 0) {
        // The scheduler refuses to run its filters as root: lp owns its folders.
        const passwd *pw = ::getpwnam("lp");
        const struct group *gr = ::getgrnam("lp");
        if (!pw || !gr) {
            FError = QStringLiteral("no user lp to run the scheduler's jobs");
            return false;
        }
        for (const char *sub : {"spool", "cache", "state", "log", "tmp"})
            if (::chown(QFile::encodeName(d + QLatin1Char('/') + QString::fromLatin1(sub)).constData(), pw->pw_uid, gr->gr_gid) != 0) {
                FError = QStringLiteral("cannot hand the scheduler's folders to lp");
                return false;
            }
        user = QStringLiteral("lp");
        groupName = QStringLiteral("lp");
    } else {
        const passwd *pw = ::getpwuid(::geteuid());
        const struct group *gr = ::getgrgid(::getegid());
        user = pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
        groupName = gr ? QString::fromLocal8Bit(gr->gr_name) : QString();
    }
    QFile::setPermissions(d + QStringLiteral("/tmp"), QFileDevice::Permissions(0x7777));
    const QString conf = QStringLiteral(
        "Listen %1/cups.sock\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n  SubscriptionPrivateAccess all\n"
        "  SubscriptionPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n").arg(d);
    QString files = QStringLiteral(
        "ServerRoot %1/root\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\nTempDir %1/tmp\n"
        "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
        "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\n").arg(d);
    // Without a name for the current user these three lines are left out and cupsd falls back to
    // its own defaults.
    if (!user.isEmpty())
        files += QStringLiteral("User %1\nGroup %2\nSystemGroup %3\n").arg(user, groupName, ::geteuid() == 0 ? QStringLiteral("root") : groupName);
    if (!writeFile(d + QStringLiteral("/cupsd.conf"), conf) || !writeFile(d + QStringLiteral("/cups-files.conf"), files)) {
        FError = QStringLiteral("cannot write the scheduler's configuration");
        return false;
    }
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    // -f keeps cupsd in the foreground, so FProcess is the scheduler itself and its state and
    // termination can be followed here.
    FProcess->start(findTool(QStringLiteral("cupsd")),
                    {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                     d + QStringLiteral("/cups-files.conf")});
    if (!FProcess->waitForStarted(10000)) {
        FError = QStringLiteral("cupsd did not start: ") + FProcess->errorString();
        return false;
    }
    const QString sock = Socket();
    // The wait ends when the socket file appears or when cupsd exits, so the state is checked once
    // more to tell the two apart. An early exit and a timeout both report the process output
    // followed by the error log.
    if (!waitFor([&] { return QFileInfo::exists(sock) || FProcess->state() == QProcess::NotRunning; }, 20000) ||
        FProcess->state() == QProcess::NotRunning) {
        QFile log(d + QStringLiteral("/log/error_log"));
        log.open(QIODevice::ReadOnly);
        FError = QStringLiteral("cupsd is not listening: ") + QString::fromLocal8Bit(FProcess->readAll()) + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    // libcups takes a CUPS_SERVER value that begins with a slash as the path of a local socket.
    // Both variables are set last, so a failed Start() leaves the environment as it was.
    qputenv("CUPS_SERVER", QFile::encodeName(sock));
    qputenv("HOME", QFile::encodeName(d + QStringLiteral("/home")));
    return true;
}

bool CupsTestScheduler::lpadmin(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(findTool(QStringLiteral("lpadmin")), args);
    // waitForFinished() is also false when lpadmin could not be started; the message then ends
    // after the arguments, as there is no output.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        FError = QStringLiteral("lpadmin %1: %2").arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

bool CupsTestScheduler::AddQueue(const QString &name, int port, bool makeDefault)
{
    // -E after -p enables the queue and lets it accept jobs; before -p it would ask for
    // encryption. The default is set by a second call, so if only that one fails the queue exists
    // although the result is false.
    if (!lpadmin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                  QStringLiteral("socket://127.0.0.1:%1").arg(port), QStringLiteral("-m"), QStringLiteral("raw")}))
        return false;
    return !makeDefault || lpadmin({QStringLiteral("-d"), name});
}

bool CupsTestScheduler::RemoveQueue(const QString &name)
{
    return lpadmin({QStringLiteral("-x"), name});
}

PrintListener::PrintListener()
{
    // Port 0 lets the system pick a free port, which Port() then reports for AddQueue().
    FServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *s = FServer.nextPendingConnection()) {
            ++FOpen;
            // Both handlers share this buffer, and it is freed with the socket's connections.
            auto data = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, data] { data->append(s->readAll()); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s, data] {
                // The sender marks the end of a document by closing, so only here is it complete.
                // Bytes still buffered are fetched first.
                data->append(s->readAll());
                FDone << *data;
                --FOpen;
                s->deleteLater();
            });
        }
    });
}

QList<QByteArray> PrintListener::Documents(int count, int timeoutMs)
{
    // count is the total since construction, because FDone is not emptied: after one document,
    // wait for the next with 2. On a timeout the list is shorter, so check its size.
    waitFor([&] { return FDone.size() >= count; }, timeoutMs);
    return FDone;
}
