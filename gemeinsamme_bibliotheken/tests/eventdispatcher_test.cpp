// The epoll event dispatcher as dravik uses it: installed for the main
// thread before the application object, and driven there by timers, socket
// notifiers, wake-ups from other threads and Qt's own sockets and
// processes. Every wait is bounded: a dispatcher that fails to wake fails
// the case instead of hanging it, and a case that still hangs ends the
// program with its name.

#include "gemeinsamme_bibliotheken/platform/EpollEventDispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The longest any awaited thing may take before its case fails.
constexpr int kBoundMs = 10000;
// Set in the child processes of the fallback cases: the error that
// epoll_pwait2 gives there.
constexpr char kDenyVariable[] = "EVENTDISPATCHER_TEST_DENY_PWAIT2";
constexpr int kCannotDeny = 77;

TEpollEventDispatcher *Dispatcher()
{
    return dynamic_cast<TEpollEventDispatcher *>(QAbstractEventDispatcher::instance());
}

// Runs the main loop until done() holds; false when the bound went by
// first. Checked before every wait: what a handler of the pass, or an event
// sent at its start, brought about ends the loop before it waits again (once:
// in a loop nested in a handler every pass would be interrupted).
bool RunUntil(const std::function<bool()> &done, int boundMs = kBoundMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool quit = false;
    QObject::connect(Dispatcher(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
        if (!quit && done()) {
            quit = true;
            loop.quit();
        }
    });
    bound.start(boundMs);
    loop.exec();
    return bound.isActive() && done();
}

// Holds the thread, as a busy handler would, until done() holds, serving
// nothing meanwhile; false when the bound went by first.
bool HoldUntil(const std::function<bool()> &done, int boundMs = kBoundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > boundMs)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// True while the thread sleeps in the kernel (state S in /proc).
bool ThreadSleeps(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.size() > close + 2 && text.at(close + 2) == 'S';
}

// A single-shot timer that ends with its scope: QTimer::singleShot's stay
// registered until they fire, and would end the waits of later cases.
class Shot : public QTimer
{
public:
    Shot(int ms, std::function<void()> onTimeout, Qt::TimerType type = Qt::PreciseTimer)
    {
        setSingleShot(true);
        setTimerType(type);
        connect(this, &QTimer::timeout, this, std::move(onTimeout));
        start(ms);
    }
};

// Passes that do not wait.
void RunPasses(int count)
{
    for (int i = 0; i < count; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Counts the passes of the main loop while it lives.
class PassCounter
{
public:
    PassCounter()
    {
        QObject::connect(Dispatcher(), &QAbstractEventDispatcher::awake, &FContext, [this] { ++FCount; });
    }
    int Count() const { return FCount; }

private:
    QObject FContext;
    int FCount = 0;
};

// A connected pair of non-blocking stream sockets.
struct SocketPair
{
    int a = -1;
    int b = -1;
    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
            a = fds[0];
            b = fds[1];
        }
    }
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;
    ~SocketPair()
    {
        for (const int fd : {a, b})
            if (fd >= 0)
                ::close(fd);
    }
    // A new pair under the same number for a, as when a socket is closed and
    // the next one opened gets the freed number.
    void Reopen()
    {
        SocketPair fresh;
        ::dup3(fresh.a, a, O_CLOEXEC);
        std::swap(b, fresh.b);
    }
};

void Send(int fd)
{
    const char c = 'x';
    ASSERT_EQ(::write(fd, &c, 1), 1);
}

qsizetype Drain(int fd)
{
    char buffer[4096];
    qsizetype total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        total += n;
    return total;
}

void Fill(int fd)
{
    const char buffer[4096] = {};
    while (::write(fd, buffer, sizeof buffer) > 0) {
    }
}

// Runs a function when its scope ends, however it ends.
struct AtEnd
{
    std::function<void()> run;
    ~AtEnd() { run(); }
};

// Records the timer events it gets and hands each to a function.
class TimerLog : public QObject
{
public:
    std::vector<int> fired;
    std::function<void(int id)> onTimer;

protected:
    void timerEvent(QTimerEvent *event) override
    {
        fired.push_back(event->timerId());
        if (onTimer)
            onTimer(event->timerId());
    }
};

// Counts the user events posted to it.
class Receiver : public QObject
{
public:
    std::atomic<int> count{0};
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++count;
        return true;
    }
};

QByteArray Pattern(qsizetype size, unsigned seed)
{
    QByteArray data(size, Qt::Uninitialized);
    std::minstd_rand random(seed);
    for (char &c : data)
        c = char(random());
    return data;
}

// Ends the program with the name of a case that keeps the loop from ever
// returning to it.
class Watchdog : public ::testing::EmptyTestEventListener
{
public:
    Watchdog() : FThread([this] { Watch(); }) {}
    ~Watchdog() override
    {
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    void OnTestStart(const ::testing::TestInfo &info) override
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FName = std::string(info.test_suite_name()) + "." + info.name();
        FStart = std::chrono::steady_clock::now();
        FRunning = true;
    }
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FRunning = false;
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(FMutex);
        while (!FStop) {
            FWake.wait_for(lock, 1s);
            if (FRunning && std::chrono::steady_clock::now() - FStart > 40s) {
                std::fprintf(stderr, "%s: still running after 40 s, the event loop hangs\n", FName.c_str());
                std::fflush(stderr);
                ::_exit(1);
            }
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::string FName;
    std::chrono::steady_clock::time_point FStart;
    bool FRunning = false;
    bool FStop = false;
    std::thread FThread;
};

// Makes epoll_pwait2 fail with the given error in this process, its threads
// and children, as an older kernel (ENOSYS) or a container's system call
// filter (EPERM) has it.
bool DenyNanosecondWait(int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_epoll_pwait2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (uint32_t(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{sizeof filter / sizeof filter[0], filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return false;
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    const timespec none{};
    const bool refused = ::epoll_pwait2(epoll, &event, 1, &none, nullptr) == -1 && errno == error;
    ::close(epoll);
    return refused;
}

} // namespace

TEST(EpollDispatcher, InstalledForTheMainThread)
{
    ASSERT_NE(Dispatcher(), nullptr);
    EXPECT_TRUE(Dispatcher()->IsValid());
}

// ---- timers --------------------------------------------------------------

// Started in another order than they are due: they fire by due time, also
// when all are due in one pass because the thread was busy meanwhile.
TEST(EpollTimers, FireInOrderOfDueTime)
{
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "all due in one pass" : "due one after the other");
        TimerLog log;
        const int late = log.startTimer(30, Qt::PreciseTimer);
        const int early = log.startTimer(10, Qt::CoarseTimer);
        const int middle = log.startTimer(20, Qt::PreciseTimer);
        log.onTimer = [&log](int id) { log.killTimer(id); };
        if (busy) {
            ASSERT_TRUE(HoldUntil([&] { return Dispatcher()->remainingTime(late) == 0; }));
        }
        ASSERT_TRUE(RunUntil([&] { return log.fired.size() == 3; }));
        EXPECT_EQ(log.fired, (std::vector<int>{early, middle, late}));
    }
}

// A single-shot timer of either type fires no earlier than asked: every
// timer is kept to the millisecond.
TEST(EpollTimers, SingleShotNeverEarly)
{
    for (const Qt::TimerType type : {Qt::PreciseTimer, Qt::CoarseTimer})
        for (const int ms : {1, 25}) {
            SCOPED_TRACE(testing::Message() << "timer type " << type << ", " << ms << " ms");
            QElapsedTimer clock;
            clock.start();
            qint64 firedNs = -1;
            const Shot shot(ms, [&] { firedNs = clock.nsecsElapsed(); }, type);
            ASSERT_TRUE(RunUntil([&] { return firedNs >= 0; }));
            EXPECT_GE(firedNs, ms * 1000000LL);
        }
}

// A repeating timer that fires late, because another handler keeps the
// thread busy across its due time, is next due one interval after the time
// it was due, not after its late firing; and none of its firings is early.
TEST(EpollTimers, RepeatingTimerKeepsItsRhythm)
{
    static constexpr int kInterval = 300;
    static constexpr int kBusyMs = 150;
    QElapsedTimer clock;
    clock.start();
    // Busy until the repeating timer is kBusyMs overdue.
    const Shot busy(kInterval - 10, [&clock] { HoldUntil([&clock] { return clock.elapsed() >= kInterval + kBusyMs; }); });
    TimerLog log;
    const int id = log.startTimer(kInterval, Qt::PreciseTimer);
    std::vector<qint64> firedMs;
    int remainingAfterLateFiring = -1;
    log.onTimer = [&](int) {
        firedMs.push_back(clock.elapsed());
        if (firedMs.size() == 1)
            remainingAfterLateFiring = Dispatcher()->remainingTime(id);
    };
    ASSERT_TRUE(RunUntil([&] { return firedMs.size() == 2; }));
    // About kInterval - kBusyMs; counted from the late firing it would be kInterval.
    EXPECT_LE(remainingAfterLateFiring, kInterval - kBusyMs / 2);
    for (size_t k = 0; k < firedMs.size(); ++k)
        EXPECT_GE(firedMs[k], qint64(k + 1) * kInterval) << "firing " << k + 1;
}

// A zero timer started in a handler fires in a later pass, never from within
// that handler; a repeating one fires once per pass and the sockets are
// served meanwhile.
TEST(EpollTimers, ZeroTimers)
{
    PassCounter passes;
    TimerLog log;
    bool inHandler = false, firedInHandler = false;
    int zero = -1, startedInPass = -1, firedInPass = -1;
    const int starter = log.startTimer(1);
    log.onTimer = [&](int id) {
        // The zero timer may get the number of the one just killed.
        log.killTimer(id);
        if (id == zero) {
            firedInHandler = inHandler;
            firedInPass = passes.Count();
        } else if (id == starter) {
            inHandler = true;
            zero = log.startTimer(0);
            startedInPass = passes.Count();
            inHandler = false;
        }
    };
    ASSERT_TRUE(RunUntil([&] { return firedInPass >= 0; }));
    EXPECT_FALSE(firedInHandler);
    EXPECT_GT(firedInPass, startedInPass);

    SocketPair pair;
    QSocketNotifier reader(pair.b, QSocketNotifier::Read);
    int reads = 0, zeroFirings = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        Drain(pair.b);
        ++reads;
    });
    log.onTimer = [&](int) {
        ++zeroFirings;
        Send(pair.a);
    };
    const int firstPass = passes.Count();
    const int repeating = log.startTimer(0);
    ASSERT_TRUE(RunUntil([&] { return reads >= 20; }));
    log.killTimer(repeating);
    EXPECT_LE(zeroFirings, passes.Count() - firstPass);
}

enum class Stop { Kill, DeleteOwner };

// Two timers due in one pass: the handler of the one that fires first stops
// the other, which then does not fire (a deleted owner would be reached
// after its end).
TEST(EpollTimers, TimerStoppedByAnotherHandlerOfThePassDoesNotFire)
{
    for (const Stop stop : {Stop::Kill, Stop::DeleteOwner}) {
        SCOPED_TRACE(stop == Stop::Kill ? "killed" : "owner deleted");
        std::unique_ptr<TimerLog> logs[2] = {std::make_unique<TimerLog>(), std::make_unique<TimerLog>()};
        int ids[2] = {};
        int firings = 0;
        for (const int i : {0, 1}) {
            ids[i] = logs[i]->startTimer(10, Qt::PreciseTimer);
            logs[i]->onTimer = [&, i](int id) {
                ++firings;
                logs[i]->killTimer(id);
                if (stop == Stop::Kill)
                    logs[1 - i]->killTimer(ids[1 - i]);
                else
                    logs[1 - i].reset();
            };
        }
        ASSERT_TRUE(HoldUntil([&] {
            return Dispatcher()->remainingTime(ids[0]) == 0 && Dispatcher()->remainingTime(ids[1]) == 0;
        }));
        bool later = false;
        const Shot shot(40, [&] { later = true; });
        ASSERT_TRUE(RunUntil([&] { return later; }));
        EXPECT_EQ(firings, 1);
        for (const int id : ids)
            EXPECT_EQ(Dispatcher()->remainingTime(id), -1);
    }
}

// A timer whose handler runs a loop of its own is not re-entered from it;
// the other timers and the sockets are served in that loop, and the loop
// waits as any other: a handler's timer counted as due would spin it.
TEST(EpollTimers, NestedLoopInATimerHandler)
{
    SocketPair pair;
    QSocketNotifier reader(pair.b, QSocketNotifier::Read);
    QTimer other, nesting;
    QEventLoop nested;
    int reads = 0, otherFirings = 0, entries = 0, reentries = 0, nestedPasses = -1;
    bool inside = false, spanOver = false, bounded = false;
    const auto quitWhenDone = [&] {
        if (spanOver && otherFirings >= 2 && reads >= 2)
            nested.quit();
    };
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        Drain(pair.b);
        ++reads;
        quitWhenDone();
    });
    other.setInterval(30);
    QObject::connect(&other, &QTimer::timeout, [&] {
        ++otherFirings;
        Send(pair.a);
        quitWhenDone();
    });
    nesting.setInterval(10);
    QObject::connect(&nesting, &QTimer::timeout, [&] {
        ++entries;
        if (inside)
            ++reentries;
        if (inside || entries > 1)
            return;
        inside = true;
        PassCounter passes;
        const Shot span(300, [&] {
            spanOver = true;
            quitWhenDone();
        });
        const Shot bound(kBoundMs, [&] {
            bounded = true;
            nested.quit();
        });
        other.start();
        nested.exec();
        other.stop();
        nestedPasses = passes.Count();
        inside = false;
    });
    nesting.start();
    ASSERT_TRUE(RunUntil([&] { return entries >= 3; })) << "the timer does not fire after its handler's loop";
    nesting.stop();
    EXPECT_FALSE(bounded) << otherFirings << " firings of the other timer, " << reads << " reads in the nested loop";
    EXPECT_EQ(reentries, 0);
    // About 20 passes for the other timer and the socket in the span.
    EXPECT_LT(nestedPasses, 300);
}

// An object's timers with their intervals and types, and the time to the
// next firing of each; -1 once it is gone.
TEST(EpollTimers, RemainingTimeAndRegisteredTimers)
{
    TEpollEventDispatcher *const dispatcher = Dispatcher();
    TimerLog log;
    const int precise = log.startTimer(100000, Qt::PreciseTimer);
    const int coarse = log.startTimer(200000, Qt::CoarseTimer);
    QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(&log);
    ASSERT_EQ(timers.size(), 2);
    if (timers[0].timerId != precise)
        std::swap(timers[0], timers[1]);
    EXPECT_EQ(timers[0].timerId, precise);
    EXPECT_EQ(timers[0].interval, 100000);
    EXPECT_EQ(timers[0].timerType, Qt::PreciseTimer);
    EXPECT_EQ(timers[1].timerId, coarse);
    EXPECT_EQ(timers[1].interval, 200000);
    EXPECT_EQ(timers[1].timerType, Qt::CoarseTimer);
    EXPECT_GT(dispatcher->remainingTime(precise), 0);
    EXPECT_LE(dispatcher->remainingTime(precise), 100000);
    EXPECT_GT(dispatcher->remainingTime(coarse), 100000);
    EXPECT_LE(dispatcher->remainingTime(coarse), 200000);

    log.killTimer(precise);
    EXPECT_EQ(dispatcher->remainingTime(precise), -1);
    timers = dispatcher->registeredTimers(&log);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0].timerId, coarse);

    // In its own handler a repeating timer counts to its next time.
    int inHandler = -2;
    const int repeating = log.startTimer(20, Qt::PreciseTimer);
    log.onTimer = [&](int id) {
        inHandler = dispatcher->remainingTime(id);
        EXPECT_EQ(dispatcher->registeredTimers(&log).size(), 2);
        log.killTimer(id);
    };
    ASSERT_TRUE(RunUntil([&] { return inHandler != -2; }));
    EXPECT_GE(inHandler, 0);
    EXPECT_LE(inHandler, 20);
    EXPECT_EQ(dispatcher->remainingTime(repeating), -1);
}

// An object deleted while its timers run takes them all with it.
TEST(EpollTimers, DeletedObjectLeavesNoTimers)
{
    auto log = std::make_unique<TimerLog>();
    const std::vector<int> ids{log->startTimer(0), log->startTimer(5), log->startTimer(100000)};
    log.reset();
    for (const int id : ids)
        EXPECT_EQ(Dispatcher()->remainingTime(id), -1);
    // Nothing of it fires later: a timer left behind would reach the deleted object.
    bool later = false;
    const Shot shot(30, [&] { later = true; });
    ASSERT_TRUE(RunUntil([&] { return later; }));
}

// ---- socket notifiers ----------------------------------------------------

// A read notifier reports data until it is read; a write notifier reports
// room and goes quiet while the socket's buffer is full.
TEST(EpollNotifiers, ReadAndWrite)
{
    SocketPair pair;
    QSocketNotifier reader(pair.b, QSocketNotifier::Read);
    QSocketNotifier writer(pair.a, QSocketNotifier::Write);
    int reads = 0, writes = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] { ++reads; });
    QObject::connect(&writer, &QSocketNotifier::activated, [&] { ++writes; });
    ASSERT_TRUE(RunUntil([&] { return writes > 0; }));
    EXPECT_EQ(reads, 0);

    Fill(pair.a);
    writes = 0;
    ASSERT_TRUE(RunUntil([&] { return reads > 0; }));
    RunPasses(3);
    EXPECT_EQ(writes, 0);

    Drain(pair.b);
    ASSERT_TRUE(RunUntil([&] { return writes > 0; }));
    writer.setEnabled(false);
    reads = 0;
    RunPasses(3);
    EXPECT_EQ(reads, 0);
}

enum class Change { Disable, Delete, ReopenDisabled, ReopenDeleted };

class NotifierChange : public ::testing::TestWithParam<Change>
{
};

// Two sockets readable in one pass: the handler of whichever is reported
// first changes the other's notifier. Disabled or deleted, that one is not
// activated in the pass. Reopened (the notifier disabled, or deleted, first,
// as Qt's sockets do it; the descriptor closed and a new one opened under
// the same number, with a new notifier, for a deleted one in the very place
// of the old), the new notifier is not activated for the old descriptor's
// data, and it is for its own.
TEST_P(NotifierChange, ByAnotherHandlerOfThePass)
{
    const Change change = GetParam();
    const bool reopen = change == Change::ReopenDisabled || change == Change::ReopenDeleted;
    SocketPair pairs[2];
    alignas(QSocketNotifier) unsigned char storage[2][sizeof(QSocketNotifier)];
    QSocketNotifier *notifiers[2] = {};
    std::unique_ptr<QSocketNotifier> heapReplacement;
    QSocketNotifier *replacement = nullptr;
    const AtEnd destroyInPlace{[&] {
        for (QSocketNotifier *n : notifiers)
            if (n)
                n->~QSocketNotifier();
        if (change == Change::ReopenDeleted && replacement)
            replacement->~QSocketNotifier();
    }};
    int activations[2] = {}, replacementActivations = 0, first = -1;
    const auto changeOther = [&](int other) {
        if (change != Change::Delete && change != Change::ReopenDeleted)
            notifiers[other]->setEnabled(false);
        if (change == Change::Delete || change == Change::ReopenDeleted) {
            notifiers[other]->~QSocketNotifier();
            notifiers[other] = nullptr;
        }
        if (!reopen)
            return;
        pairs[other].Reopen();
        if (change == Change::ReopenDeleted) {
            replacement = new (storage[other]) QSocketNotifier(pairs[other].a, QSocketNotifier::Read);
        } else {
            heapReplacement = std::make_unique<QSocketNotifier>(pairs[other].a, QSocketNotifier::Read);
            replacement = heapReplacement.get();
        }
        QObject::connect(replacement, &QSocketNotifier::activated, [&, other] {
            Drain(pairs[other].a);
            ++replacementActivations;
        });
    };
    for (const int i : {0, 1}) {
        Send(pairs[i].b);
        notifiers[i] = new (storage[i]) QSocketNotifier(pairs[i].a, QSocketNotifier::Read);
        QObject::connect(notifiers[i], &QSocketNotifier::activated, [&, i] {
            ++activations[i];
            if (first >= 0)
                return;
            first = i;
            notifiers[i]->setEnabled(false);
            changeOther(1 - i);
        });
    }
    ASSERT_TRUE(RunUntil([&] { return first >= 0; }));
    RunPasses(3);
    EXPECT_EQ(activations[1 - first], 0);
    if (reopen) {
        EXPECT_EQ(replacementActivations, 0) << "activated for the data of the closed descriptor";
        Send(pairs[1 - first].b);
        EXPECT_TRUE(RunUntil([&] { return replacementActivations > 0; }))
            << "the new descriptor under the old number is not watched";
    }
}

INSTANTIATE_TEST_SUITE_P(EpollNotifiers, NotifierChange,
                         ::testing::Values(Change::Disable, Change::Delete, Change::ReopenDisabled,
                                           Change::ReopenDeleted),
                         [](const ::testing::TestParamInfo<Change> &info) {
                             switch (info.param) {
                             case Change::Disable: return "Disable";
                             case Change::Delete: return "Delete";
                             case Change::ReopenDisabled: return "ReopenDisabled";
                             case Change::ReopenDeleted: return "ReopenDeleted";
                             }
                             return "";
                         });

// epoll refuses regular files: their notifiers are served as always ready,
// as poll() reports them, and once they are off the loop waits again.
TEST(EpollNotifiers, RegularFileIsAlwaysReady)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("data");
    file.flush();
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        QSocketNotifier reader(fd, QSocketNotifier::Read), writer(fd, QSocketNotifier::Write);
        int reads = 0, writes = 0;
        QObject::connect(&reader, &QSocketNotifier::activated, [&] { ++reads; });
        QObject::connect(&writer, &QSocketNotifier::activated, [&] { ++writes; });
        ASSERT_TRUE(RunUntil([&] { return reads >= 3 && writes >= 3; }));
        // Off one at a time: the descriptor keeps its writer for a pass, then loses its last notifier.
        reader.setEnabled(false);
        RunPasses(1);
        writer.setEnabled(false);
    }
    PassCounter passes;
    bool over = false;
    const Shot shot(200, [&] { over = true; });
    ASSERT_TRUE(RunUntil([&] { return over; }));
    EXPECT_LT(passes.Count(), 20);
    ::close(fd);
}

// More descriptors ready than one wait takes in, and a file among them:
// every notifier is served, none starves.
TEST(EpollNotifiers, MoreReadyThanOneWaitTakes)
{
    constexpr int kSockets = 150;
    std::vector<int> activations(kSockets + 1);
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (int i = 0; i < kSockets; ++i) {
        pairs.push_back(std::make_unique<SocketPair>());
        ASSERT_GE(pairs.back()->a, 0);
        Send(pairs.back()->b);
        notifiers.push_back(std::make_unique<QSocketNotifier>(pairs.back()->a, QSocketNotifier::Read));
    }
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    notifiers.push_back(std::make_unique<QSocketNotifier>(file.handle(), QSocketNotifier::Read));
    for (size_t i = 0; i < notifiers.size(); ++i)
        QObject::connect(notifiers[i].get(), &QSocketNotifier::activated, [&activations, i] { ++activations[i]; });
    const bool all = RunUntil([&] { return std::count(activations.begin(), activations.end(), 0) == 0; });
    EXPECT_TRUE(all) << std::count(activations.begin(), activations.end() - 1, 0) << " sockets never served, the file "
                     << (activations.back() ? "served" : "never served");
}

// Told to leave the sockets out, a pass does not report a readable one, and
// its wait still ends for a timer, or for an event posted from another
// thread while it waits (sent in the next pass).
TEST(EpollNotifiers, ExcludeSocketNotifiers)
{
    SocketPair pair;
    Send(pair.b);
    QSocketNotifier reader(pair.a, QSocketNotifier::Read);
    int reads = 0;
    QObject::connect(&reader, &QSocketNotifier::activated, [&] {
        Drain(pair.a);
        ++reads;
    });
    const auto flags = QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeSocketNotifiers;
    const Shot bound(kBoundMs, [] {});
    bool timer = false;
    const Shot shot(20, [&] { timer = true; });
    while (!timer && bound.isActive())
        QCoreApplication::processEvents(flags);
    EXPECT_TRUE(timer);

    Receiver receiver;
    QObject context;
    std::atomic<bool> blocking{false};
    QObject::connect(Dispatcher(), &QAbstractEventDispatcher::aboutToBlock, &context, [&blocking] { blocking = true; });
    std::thread poster([&] {
        while (!blocking)
            std::this_thread::yield();
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    });
    QCoreApplication::processEvents(flags);
    poster.join();
    EXPECT_TRUE(bound.isActive()) << "the wait did not end for the posted event";
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    EXPECT_EQ(receiver.count, 1);
    EXPECT_EQ(reads, 0);
    ASSERT_TRUE(RunUntil([&] { return reads > 0; }));
}

// ---- waking ----------------------------------------------------------------

// Events posted from another thread, each after the last one was received,
// at varying moments of the loop's pass: every one ends the wait it comes in.
TEST(EpollWaking, PostedFromAnotherThreadEndsTheWait)
{
    constexpr int kEvents = 300;
    Receiver receiver;
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        std::minstd_rand random(7);
        for (int i = 0; i < kEvents && !stop; ++i) {
            while (receiver.count < i && !stop)
                std::this_thread::yield();
            if (random() % 2)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        }
    });
    const bool all = RunUntil([&] { return receiver.count == kEvents; });
    stop = true;
    poster.join();
    EXPECT_TRUE(all) << receiver.count << " of " << kEvents << " events received";
}

// QEventLoop::exit from another thread ends exec wherever the loop is in its
// pass: the thread posts an event and exits the loop right after it.
TEST(EpollWaking, ExitFromAnotherThreadEndsExec)
{
    std::minstd_rand random(11);
    for (int round = 1; round <= 50; ++round) {
        QEventLoop loop;
        Receiver receiver;
        QObject context;
        std::atomic<bool> running{false};
        QTimer::singleShot(0, &context, [&] { running = true; });
        const Shot bound(kBoundMs, [&] { loop.exit(-1); });
        const auto pause = std::chrono::microseconds(random() % 200);
        std::thread exiter([&] {
            while (!running)
                std::this_thread::yield();
            std::this_thread::sleep_for(pause);
            QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
            loop.exit(round);
        });
        const int code = loop.exec();
        exiter.join();
        ASSERT_EQ(code, round) << "the exit did not end the loop's wait";
    }
}

enum class InterruptAt { BeforeThePass, AboutToBlock, DuringTheWait };

class InterruptPass : public ::testing::TestWithParam<InterruptAt>
{
};

// interrupt() keeps the pass it comes before from waiting, or ends its
// wait; only a bound timer far away would end that wait otherwise.
TEST_P(InterruptPass, DoesNotWait)
{
    TEpollEventDispatcher *const dispatcher = Dispatcher();
    const Shot bound(kBoundMs, [] {});
    QObject context;
    std::atomic<bool> blocking{false};
    std::thread other;
    switch (GetParam()) {
    case InterruptAt::BeforeThePass:
        dispatcher->interrupt();
        break;
    case InterruptAt::AboutToBlock:
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context,
                         [dispatcher] { dispatcher->interrupt(); });
        break;
    case InterruptAt::DuringTheWait:
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context,
                         [&blocking] { blocking = true; });
        other = std::thread([&, mainThread = pid_t(syscall(SYS_gettid))] {
            while (!blocking)
                std::this_thread::yield();
            // Once the pass sleeps in its wait (or, should it never, after a
            // while).
            HoldUntil([&] { return ThreadSleeps(mainThread); }, 2000);
            dispatcher->interrupt();
        });
        break;
    }
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    if (other.joinable())
        other.join();
    EXPECT_TRUE(bound.isActive()) << "the pass waited for the bound timer";
}

INSTANTIATE_TEST_SUITE_P(EpollWaking, InterruptPass,
                         ::testing::Values(InterruptAt::BeforeThePass, InterruptAt::AboutToBlock,
                                           InterruptAt::DuringTheWait),
                         [](const ::testing::TestParamInfo<InterruptAt> &info) {
                             switch (info.param) {
                             case InterruptAt::BeforeThePass: return "BeforeThePass";
                             case InterruptAt::AboutToBlock: return "AboutToBlock";
                             case InterruptAt::DuringTheWait: return "DuringTheWait";
                             }
                             return "";
                         });

// ---- Qt's classes on the dispatcher ----------------------------------------

namespace {

// One end of a byte stream exchange: writes its data in chunks, the next one
// once the last went out (the device switches its write notifier on and off
// around each), and keeps what it reads.
class StreamEnd
{
public:
    void Start(QIODevice *device, const QByteArray &data)
    {
        FDevice = device;
        FOut = data;
        QObject::connect(device, &QIODevice::readyRead, device, [this] { in += FDevice->readAll(); });
        QObject::connect(device, &QIODevice::bytesWritten, device, [this] {
            if (FDevice->bytesToWrite() == 0)
                WriteNext();
        });
        WriteNext();
    }
    QByteArray in;

private:
    void WriteNext()
    {
        constexpr qsizetype kChunk = 64 * 1024;
        const qsizetype n = std::min(kChunk, FOut.size() - FSent);
        if (n > 0)
            FDevice->write(FOut.constData() + FSent, n);
        FSent += n;
    }
    QIODevice *FDevice = nullptr;
    QByteArray FOut;
    qsizetype FSent = 0;
};

constexpr qsizetype kExchangeBytes = 384 * 1024;

bool BothDone(const StreamEnd &x, const StreamEnd &y)
{
    return x.in.size() >= kExchangeBytes && y.in.size() >= kExchangeBytes;
}

} // namespace

TEST(EpollQtClasses, TcpExchangeOnLoopback)
{
    StreamEnd clientEnd, serverEnd;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    QObject::connect(&server, &QTcpServer::newConnection,
                     [&] { serverEnd.Start(server.nextPendingConnection(), Pattern(kExchangeBytes, 2)); });
    QObject::connect(&client, &QTcpSocket::connected, [&] { clientEnd.Start(&client, Pattern(kExchangeBytes, 1)); });
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(RunUntil([&] { return BothDone(clientEnd, serverEnd); }))
        << "client got " << clientEnd.in.size() << ", server got " << serverEnd.in.size();
    EXPECT_TRUE(clientEnd.in == Pattern(kExchangeBytes, 2));
    EXPECT_TRUE(serverEnd.in == Pattern(kExchangeBytes, 1));
}

TEST(EpollQtClasses, LocalSocketExchange)
{
    const QString name = QStringLiteral("eventdispatcher_test_%1").arg(QCoreApplication::applicationPid());
    QLocalServer::removeServer(name);
    StreamEnd clientEnd, serverEnd;
    QLocalServer server;
    ASSERT_TRUE(server.listen(name)) << server.errorString().toStdString();
    QLocalSocket client;
    QObject::connect(&server, &QLocalServer::newConnection,
                     [&] { serverEnd.Start(server.nextPendingConnection(), Pattern(kExchangeBytes, 4)); });
    QObject::connect(&client, &QLocalSocket::connected, [&] { clientEnd.Start(&client, Pattern(kExchangeBytes, 3)); });
    client.connectToServer(name);
    ASSERT_TRUE(RunUntil([&] { return BothDone(clientEnd, serverEnd); }))
        << "client got " << clientEnd.in.size() << ", server got " << serverEnd.in.size();
    EXPECT_TRUE(clientEnd.in == Pattern(kExchangeBytes, 4));
    EXPECT_TRUE(serverEnd.in == Pattern(kExchangeBytes, 3));
}

// A process that echoes what it is written, read to its end.
TEST(EpollQtClasses, ProcessReadToItsEnd)
{
    if (!QFileInfo::exists(QStringLiteral("/bin/cat")))
        GTEST_SKIP() << "no /bin/cat";
    const QByteArray input = Pattern(256 * 1024, 5);
    QByteArray output;
    bool finished = false;
    QProcess cat;
    QObject::connect(&cat, &QProcess::started, [&] {
        cat.write(input);
        cat.closeWriteChannel();
    });
    QObject::connect(&cat, &QProcess::readyReadStandardOutput, [&] { output += cat.readAllStandardOutput(); });
    QObject::connect(&cat, &QProcess::finished, [&] { finished = true; });
    cat.start(QStringLiteral("/bin/cat"), {});
    ASSERT_TRUE(RunUntil([&] { return finished; })) << output.size() << " bytes read";
    output += cat.readAllStandardOutput();
    EXPECT_EQ(cat.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cat.exitCode(), 0);
    EXPECT_EQ(output.size(), input.size());
    EXPECT_TRUE(output == input);
}

// ---- without the wait in nanoseconds ---------------------------------------

class WithoutNanosecondWait : public ::testing::TestWithParam<int>
{
};

// Where the kernel lacks the wait with a nanosecond time-out, or a system
// call filter refuses it, the dispatcher waits in milliseconds: the timer,
// notifier and waking cases run again in a child process of this program
// that has it refused.
TEST_P(WithoutNanosecondWait, TimersNotifiersAndWakingAsWithIt)
{
    if (std::getenv(kDenyVariable))
        GTEST_SKIP() << "in a child process already";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kDenyVariable), QString::number(GetParam()));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    bool finished = false;
    // The end of what it writes: a dispatcher that cannot wait writes a warning per pass.
    QObject::connect(&child, &QProcess::readyRead, [&] { output = (output + child.readAll()).right(32 * 1024); });
    QObject::connect(&child, &QProcess::finished, [&] { finished = true; });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=EpollTimers.*:EpollNotifiers.ReadAndWrite:"
                                "EpollNotifiers.RegularFileIsAlwaysReady:EpollWaking.*:EpollWaking/*")});
    ASSERT_TRUE(RunUntil([&] { return finished; }, 35000)) << output.toStdString();
    if (child.exitCode() == kCannotDeny)
        GTEST_SKIP() << "no system call filter here: " << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EpollFallback, WithoutNanosecondWait, ::testing::Values(ENOSYS, EPERM),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == ENOSYS ? "ENOSYS" : "EPERM";
                         });

int main(int argc, char **argv)
{
    if (const char *deny = std::getenv(kDenyVariable)) {
        if (!DenyNanosecondWait(std::atoi(deny))) {
            std::fprintf(stderr, "epoll_pwait2 not refused: no system call filter here (errno %d)\n", errno);
            return kCannotDeny;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    auto *dispatcher = new TEpollEventDispatcher;
    if (!dispatcher->IsValid()) {
        std::fprintf(stderr, "no epoll event dispatcher here\n");
        return 1;
    }
    QCoreApplication::setEventDispatcher(dispatcher);
    QCoreApplication application(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return RUN_ALL_TESTS();
}
