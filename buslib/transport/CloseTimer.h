#pragma once
// Removes closed TCP connections from the handle table shortly after their
// session has closed (100 ms), outside the socket's own event handler.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <utility>
#include <vector>

namespace ruvocom {

class TCloseTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 100;

    TCloseTimer();

    // Queues the entry (handle and uid) and starts the timer.
    void Add(uint16_t handle, uint64_t entryUid);
    bool IsActive() const { return FTimer.isActive(); }
    int Interval() const { return FTimer.interval(); }

private:
    void OnTimer();

    QTimer FTimer;
    // The uid guards against removing a newer connection that got the same
    // handle number after the queued one was already removed.
    std::vector<std::pair<uint16_t, uint64_t>> FPending;
};

} // namespace ruvocom
