#pragma once
// An event dispatcher for a headless thread on epoll: the descriptors of its
// socket notifiers stay registered with the kernel between passes of the
// loop, instead of being handed over (and each one polled and queued on) in
// every wait as poll() does, and its timers are kept in one sorted list.
// A communication process that wakes twice per bus transaction on every
// strand spends a good part of its time in the loop itself; this is the
// loop without that overhead.
//
// Behaves as Qt's own dispatchers do: posted events are sent at the start of
// every pass, then the wait (not when told not to wait, interrupted or woken),
// then the socket notifiers whose descriptors are ready, then the timers that
// were due when their turn came, earliest first, none of them twice in a
// pass and none re-entered from its own handler. Every timer is kept to the
// millisecond, whatever its type. Installed before the application object
// (QCoreApplication::setEventDispatcher); not for a thread with windows,
// whose platform needs its own dispatcher.

#include <QAbstractEventDispatcher>

#include <atomic>
#include <cstdint>
#include <vector>

class QSocketNotifier;

class TEpollEventDispatcher final : public QAbstractEventDispatcher
{
public:
    explicit TEpollEventDispatcher(QObject *parent = nullptr);
    ~TEpollEventDispatcher() override;

    // False when the kernel gave no epoll or event descriptor; the
    // dispatcher then must not be installed.
    bool IsValid() const { return FEpoll >= 0 && FWake >= 0; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier *notifier) override;
    void unregisterSocketNotifier(QSocketNotifier *notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject *object) override;
    QList<TimerInfo> registeredTimers(QObject *object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    // The notifiers of one descriptor, by type (QSocketNotifier::Read, Write,
    // Exception), and what the kernel was last told to watch for it.
    struct TDescriptor
    {
        QSocketNotifier *notifiers[3] = {};
        uint32_t registered = 0; // the events the epoll set holds; 0: not in it
        // Counts the notifiers put in, by type: tells a notifier registered
        // since the wait from the one that was ready, at the same address.
        uint32_t registrations[3] = {};
    };
    struct TTimer
    {
        int id = 0;
        qint64 intervalMs = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject *object = nullptr;
        qint64 dueNs = 0;
        bool inHandler = false;
    };

    static uint32_t WantedEvents(const TDescriptor &d);
    // Brings the epoll set in line with the notifiers of the descriptors
    // changed since the last wait: a notifier switched on and off again
    // within one pass (as a socket does around every write) costs no call.
    // A descriptor whose last notifier goes leaves the set at once.
    void SyncDescriptors();
    bool ActivateNotifiers(const void *events, int count);
    bool ActivateTimers();
    // The wait's time-out in nanoseconds from now: -1 without timers.
    qint64 NextTimeoutNs(qint64 nowNs) const;
    void Insert(const TTimer &timer);
    std::vector<TTimer>::iterator Find(int timerId);
    void ClearWake();

    int FEpoll = -1;
    int FWake = -1; // an eventfd: written by wakeUp() from any thread
    std::atomic<bool> FWakePending{false};
    std::atomic<bool> FInterrupted{false};
    std::vector<TDescriptor> FDescriptors; // by descriptor number
    std::vector<int> FChanged;             // descriptors to sync before the next wait
    int FAlwaysReady = 0;                  // descriptors that epoll refused
    // Sorted by due time, then by id: the earliest first.
    std::vector<TTimer> FTimers;
    std::vector<int> FDueIds; // scratch list of one activation pass
};
