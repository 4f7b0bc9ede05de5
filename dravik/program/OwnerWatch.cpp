/*
 * Waits for another process to end and then runs a callback a single time. The constructor settles
 * on a process descriptor, an immediate report or polling. Each route reaches ended() through the
 * event loop, so the callback never runs inside the constructor.
 */
#include "dravik/program/OwnerWatch.h"

#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Without a process descriptor (an old kernel) the owner is asked this often.
constexpr int kPollMs = 1000;

// Signal 0 only tests for existence; EPERM means that the process exists but may not be signalled.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }
} // namespace

TOwnerWatch::TOwnerWatch(pid_t owner, std::function<void()> gone, QObject *parent)
    : QObject(parent)
    , FOwner(owner)
    , FGone(std::move(gone))
{
#ifdef SYS_pidfd_open
    FPidFd = int(::syscall(SYS_pidfd_open, owner, 0));
#endif
    if (FPidFd >= 0) {
        // The descriptor turns readable when the process ends; unlike a
        // process id it cannot come to name another process meanwhile.
        FNotifier = new QSocketNotifier(FPidFd, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, [this] { ended(); });
        return;
    }
    if (errno == ESRCH || !alive(owner)) {
        QTimer::singleShot(0, this, [this] { ended(); });
        return;
    }
    FPoll = new QTimer(this);
    FPoll->setInterval(kPollMs);
    connect(FPoll, &QTimer::timeout, this, [this] {
        if (!alive(FOwner))
            ended();
    });
    FPoll->start();
}

TOwnerWatch::~TOwnerWatch()
{
    // The notifier must go before its descriptor is closed; as a child object it would otherwise
    // outlive this body.
    delete FNotifier;
    if (FPidFd >= 0)
        ::close(FPidFd);
}

pid_t TOwnerWatch::FromArguments(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--owner"));
    if (at < 0 || at + 1 >= arguments.size())
        return 0;
    bool ok = false;
    const long long pid = arguments.at(at + 1).toLongLong(&ok);
    // Refuses 0, 1 and negative numbers, which kill would take for process groups or init.
    return ok && pid > 1 && pid <= 0x7fffffff ? pid_t(pid) : 0;
}

void TOwnerWatch::ended()
{
    if (FNotifier)
        FNotifier->setEnabled(false);
    if (FPoll)
        FPoll->stop();
    // FGone is emptied before the call, so a repeated ended() does nothing.
    if (auto gone = std::exchange(FGone, nullptr))
        gone();
}
