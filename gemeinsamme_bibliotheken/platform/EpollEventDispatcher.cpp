#include "gemeinsamme_bibliotheken/platform/EpollEventDispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <QVarLengthArray>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

qint64 NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec ToTimespec(qint64 ns)
{
    return timespec{time_t(ns / 1000000000), long(ns % 1000000000)};
}

// Not every kernel has the wait with a nanosecond time-out, and a system
// call filter (a container's) may refuse it with EPERM, which the call
// itself never gives; without it the time-out is rounded up to whole
// milliseconds, so that a timer never fires early.
int Wait(int epoll, epoll_event *events, int capacity, qint64 timeoutNs)
{
    static bool withNanoseconds = true;
    if (withNanoseconds) {
        const timespec t = ToTimespec(std::max<qint64>(0, timeoutNs));
        const int n = epoll_pwait2(epoll, events, capacity, timeoutNs < 0 ? nullptr : &t, nullptr);
        if (n >= 0 || (errno != ENOSYS && errno != EPERM))
            return n;
        withNanoseconds = false;
    }
    const int ms = timeoutNs < 0 ? -1 : int(std::min<qint64>(INT_MAX, (timeoutNs + 999999) / 1000000));
    return epoll_wait(epoll, events, capacity, ms);
}

constexpr int kCapacity = 64;
// Marks a descriptor that epoll refuses (a regular file): always ready.
constexpr uint32_t kAlwaysReady = 1u << 31;
// By notifier type: the events the notifier watches, and those that
// activate it (a hang-up or error reads as readable, as Qt's own
// dispatchers have it).
constexpr uint32_t kWatched[3] = {EPOLLIN, EPOLLOUT, EPOLLPRI};
constexpr uint32_t kActivating[3] = {EPOLLIN | EPOLLHUP | EPOLLERR, EPOLLOUT | EPOLLERR, EPOLLPRI};

} // namespace

TEpollEventDispatcher::TEpollEventDispatcher(QObject *parent) : QAbstractEventDispatcher(parent)
{
    FEpoll = epoll_create1(EPOLL_CLOEXEC);
    FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FEpoll < 0 || FWake < 0) {
        qWarning("TEpollEventDispatcher: no epoll or event descriptor (errno %d)", errno);
        return;
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = FWake;
    if (epoll_ctl(FEpoll, EPOLL_CTL_ADD, FWake, &e) != 0) {
        qWarning("TEpollEventDispatcher: event descriptor not watched (errno %d)", errno);
        close(FWake);
        FWake = -1;
    }
}

TEpollEventDispatcher::~TEpollEventDispatcher()
{
    if (FWake >= 0)
        close(FWake);
    if (FEpoll >= 0)
        close(FEpoll);
}

// ---- waking --------------------------------------------------------------

void TEpollEventDispatcher::wakeUp()
{
    // One write until the loop has taken it: a burst of posted events from
    // other threads costs one system call, not one each.
    if (FWakePending.exchange(true, std::memory_order_acq_rel))
        return;
    const uint64_t one = 1;
    while (write(FWake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TEpollEventDispatcher::interrupt()
{
    FInterrupted.store(true, std::memory_order_release);
    wakeUp();
}

void TEpollEventDispatcher::ClearWake()
{
    // The flag first: a wake-up from now on writes again and ends the next
    // wait, even if this read takes its count.
    FWakePending.store(false, std::memory_order_release);
    uint64_t count = 0;
    while (read(FWake, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

// ---- the pass ------------------------------------------------------------

bool TEpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    // An interrupt that came since the last pass (as QEventLoop::exit from
    // another thread between two passes) keeps this one from waiting: its
    // wake-up is taken below along with those of the posted events.
    const bool interrupted = FInterrupted.exchange(false, std::memory_order_acq_rel);
    Q_EMIT awake();
    // Events posted up to here are sent now; the wake-up they left behind
    // would only end the coming wait for nothing.
    if (FWakePending.load(std::memory_order_acquire))
        ClearWake();
    QCoreApplication::sendPostedEvents();

    const bool timers = !(flags & QEventLoop::X11ExcludeTimers);
    const bool notifiers = !(flags & QEventLoop::ExcludeSocketNotifiers);
    const bool wait =
        (flags & QEventLoop::WaitForMoreEvents) && !interrupted && !FInterrupted.load(std::memory_order_acquire);
    qint64 timeoutNs = 0;
    if (wait) {
        timeoutNs = timers ? NextTimeoutNs(NowNs()) : -1;
        Q_EMIT aboutToBlock();
        // A handler of aboutToBlock may have posted.
        if (FWakePending.load(std::memory_order_acquire))
            timeoutNs = 0;
    }
    if (FInterrupted.exchange(false, std::memory_order_acq_rel))
        return false;

    bool activated = false;
    if (notifiers) {
        SyncDescriptors();
        // Room for every descriptor that is always ready after a full wait.
        QVarLengthArray<epoll_event, kCapacity> events(kCapacity + FAlwaysReady);
        int count = Wait(FEpoll, events.data(), kCapacity, FAlwaysReady > 0 ? 0 : timeoutNs);
        if (count < 0) {
            if (errno != EINTR)
                qWarning("TEpollEventDispatcher: wait failed (errno %d)", errno);
            count = 0;
        }
        // Descriptors epoll does not take (regular files) are always ready.
        for (int fd = 0; FAlwaysReady > 0 && fd < int(FDescriptors.size()) && count < events.size(); ++fd)
            if (FDescriptors[size_t(fd)].registered & kAlwaysReady) {
                events[count].data.fd = fd;
                events[count].events = FDescriptors[size_t(fd)].registered & ~kAlwaysReady;
                ++count;
            }
        activated = ActivateNotifiers(events.data(), count);
    } else {
        // Only a wake-up may end this wait: the sockets stay unwatched.
        pollfd p{FWake, POLLIN, 0};
        const timespec t = ToTimespec(std::max<qint64>(0, timeoutNs));
        if (ppoll(&p, 1, timeoutNs < 0 ? nullptr : &t, nullptr) > 0)
            ClearWake();
    }
    if (timers)
        activated = ActivateTimers() || activated;
    return activated;
}

// ---- socket notifiers ----------------------------------------------------

uint32_t TEpollEventDispatcher::WantedEvents(const TDescriptor &d)
{
    uint32_t wanted = 0;
    for (int type = 0; type < 3; ++type)
        if (d.notifiers[type])
            wanted |= kWatched[type];
    return wanted;
}

void TEpollEventDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    if (fd < 0) {
        qWarning("TEpollEventDispatcher: socket notifier without a descriptor");
        return;
    }
    if (size_t(fd) >= FDescriptors.size())
        FDescriptors.resize(size_t(fd) + 1);
    TDescriptor &d = FDescriptors[size_t(fd)];
    QSocketNotifier *&slot = d.notifiers[notifier->type()];
    if (slot && slot != notifier)
        qWarning("TEpollEventDispatcher: a second socket notifier of one type for descriptor %d replaces the first", fd);
    if (slot != notifier)
        ++d.registrations[notifier->type()];
    slot = notifier;
    FChanged.push_back(fd);
}

void TEpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = int(notifier->socket());
    if (fd < 0 || size_t(fd) >= FDescriptors.size())
        return;
    TDescriptor &d = FDescriptors[size_t(fd)];
    if (d.notifiers[notifier->type()] == notifier)
        d.notifiers[notifier->type()] = nullptr;
    if (WantedEvents(d) != 0 || d.registered == 0) {
        FChanged.push_back(fd);
        return;
    }
    // The last notifier of the descriptor: it leaves the set now, while the
    // descriptor is still open. Once closed, its number may come back for a
    // new socket within this pass, which must then be added afresh.
    if (d.registered & kAlwaysReady) {
        --FAlwaysReady;
    } else {
        epoll_event e{};
        epoll_ctl(FEpoll, EPOLL_CTL_DEL, fd, &e);
    }
    d.registered = 0;
}

void TEpollEventDispatcher::SyncDescriptors()
{
    for (const int fd : FChanged) {
        TDescriptor &d = FDescriptors[size_t(fd)];
        const uint32_t wanted = WantedEvents(d);
        const uint32_t held = d.registered & ~kAlwaysReady;
        // A descriptor left without notifiers has left the set already.
        if (wanted == held || wanted == 0)
            continue;
        if (d.registered & kAlwaysReady) {
            d.registered = wanted | kAlwaysReady;
            continue;
        }
        epoll_event e{};
        e.events = wanted;
        e.data.fd = fd;
        // The number may belong to a new descriptor by now, or the old one
        // may have left the set when it was closed: the other call then.
        int r = epoll_ctl(FEpoll, held ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &e);
        if (r != 0 && (errno == ENOENT || errno == EEXIST))
            r = epoll_ctl(FEpoll, errno == ENOENT ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &e);
        if (r == 0) {
            d.registered = wanted;
        } else if (errno == EPERM) {
            d.registered = wanted | kAlwaysReady;
            ++FAlwaysReady;
        } else {
            qWarning("TEpollEventDispatcher: descriptor %d not watched (errno %d)", fd, errno);
            d.registered = 0;
        }
    }
    FChanged.clear();
}

bool TEpollEventDispatcher::ActivateNotifiers(const void *eventsIn, int count)
{
    const auto *events = static_cast<const epoll_event *>(eventsIn);
    // The notifiers that were ready, taken before any of them runs: one that
    // a handler switches off or deletes is skipped, one it switches on waits
    // for the next pass.
    struct TPending
    {
        QSocketNotifier *notifier;
        int fd;
        int type;
        uint32_t registration;
    };
    QVarLengthArray<TPending, kCapacity * 3> pending;
    for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        const uint32_t ready = events[i].events;
        if (fd == FWake) {
            ClearWake();
            continue;
        }
        if (fd < 0 || size_t(fd) >= FDescriptors.size())
            continue;
        const TDescriptor &d = FDescriptors[size_t(fd)];
        for (int type = 0; type < 3; ++type)
            if (d.notifiers[type] && (ready & kActivating[type]))
                pending.append({d.notifiers[type], fd, type, d.registrations[type]});
    }
    int sent = 0;
    for (const TPending &p : pending) {
        const TDescriptor &d = FDescriptors[size_t(p.fd)];
        // A notifier registered since, even a new one in a deleted one's
        // place in memory, waits for the next pass.
        if (d.notifiers[p.type] != p.notifier || d.registrations[p.type] != p.registration)
            continue;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(p.notifier, &event);
        ++sent;
    }
    return sent > 0;
}

// ---- timers --------------------------------------------------------------

namespace {
bool Earlier(qint64 dueA, int idA, qint64 dueB, int idB)
{
    return dueA < dueB || (dueA == dueB && idA < idB);
}
} // namespace

void TEpollEventDispatcher::Insert(const TTimer &timer)
{
    const auto at = std::upper_bound(FTimers.begin(), FTimers.end(), timer, [](const TTimer &a, const TTimer &b) {
        return Earlier(a.dueNs, a.id, b.dueNs, b.id);
    });
    FTimers.insert(at, timer);
}

std::vector<TEpollEventDispatcher::TTimer>::iterator TEpollEventDispatcher::Find(int timerId)
{
    return std::find_if(FTimers.begin(), FTimers.end(), [timerId](const TTimer &t) { return t.id == timerId; });
}

void TEpollEventDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    if (timerId < 1 || interval < 0 || !object) {
        qWarning("TEpollEventDispatcher: invalid timer registration");
        return;
    }
    const auto old = Find(timerId);
    if (old != FTimers.end())
        FTimers.erase(old);
    TTimer t;
    t.id = timerId;
    t.intervalMs = interval;
    t.type = timerType;
    t.object = object;
    t.dueNs = NowNs() + interval * 1000000;
    Insert(t);
}

bool TEpollEventDispatcher::unregisterTimer(int timerId)
{
    const auto it = Find(timerId);
    if (it == FTimers.end())
        return false;
    FTimers.erase(it);
    return true;
}

bool TEpollEventDispatcher::unregisterTimers(QObject *object)
{
    const auto end = std::remove_if(FTimers.begin(), FTimers.end(), [object](const TTimer &t) { return t.object == object; });
    const bool any = end != FTimers.end();
    FTimers.erase(end, FTimers.end());
    return any;
}

QList<QAbstractEventDispatcher::TimerInfo> TEpollEventDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> list;
    for (const TTimer &t : FTimers)
        if (t.object == object)
            list.append(TimerInfo(t.id, int(std::min<qint64>(INT_MAX, t.intervalMs)), t.type));
    return list;
}

int TEpollEventDispatcher::remainingTime(int timerId)
{
    const auto it = Find(timerId);
    if (it == FTimers.end())
        return -1;
    const qint64 leftNs = it->dueNs - NowNs();
    return leftNs <= 0 ? 0 : int(std::min<qint64>(INT_MAX, (leftNs + 999999) / 1000000));
}

qint64 TEpollEventDispatcher::NextTimeoutNs(qint64 nowNs) const
{
    // A timer whose handler is running (a loop started inside it) does not
    // count: it cannot fire before its handler returns.
    for (const TTimer &t : FTimers)
        if (!t.inHandler)
            return std::max<qint64>(0, t.dueNs - nowNs);
    return -1;
}

bool TEpollEventDispatcher::ActivateTimers()
{
    if (FTimers.empty())
        return false;
    const qint64 now = NowNs();
    // The timers due now, earliest first; one that a handler starts or
    // restarts waits for the next pass.
    FDueIds.clear();
    for (const TTimer &t : FTimers) {
        if (t.dueNs > now)
            break;
        if (!t.inHandler)
            FDueIds.push_back(t.id);
    }
    if (FDueIds.empty())
        return false;
    // A nested pass (a loop run from a handler) must not reuse the list.
    std::vector<int> due = std::move(FDueIds);
    FDueIds.clear();
    bool sent = false;
    for (const int id : due) {
        auto it = Find(id);
        if (it == FTimers.end() || it->inHandler || it->dueNs > now)
            continue;
        TTimer t = *it;
        FTimers.erase(it);
        // The next time from the due time, so that a repeating timer keeps
        // its rhythm; from now when it fell behind.
        t.dueNs += t.intervalMs * 1000000;
        if (t.dueNs <= now)
            t.dueNs = now + t.intervalMs * 1000000;
        t.inHandler = true;
        QObject *object = t.object;
        Insert(t);
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        it = Find(id);
        if (it != FTimers.end())
            it->inHandler = false;
        sent = true;
    }
    FDueIds = std::move(due);
    return sent;
}
