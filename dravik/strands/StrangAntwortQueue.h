#pragma once
// The answer queue of the communication process: every line that goes back
// to the client on the data connection. Acknowledgements and failure answers
// overtake ordinary answers; answers to the process's own internal commands
// are dropped; counters feed the statistics.
//
// Writers may run on any thread; the notification callback tells the owner
// that lines wait, and the owner drains the queue on its own thread.

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

namespace dravik {

struct TAnswerQueueFillPercentage
{
    int32_t FailureQueue = 0;
    int32_t AnswerQueue = 0;
};

class TAntwortQueue
{
public:
    // Lines and characters each list holds at most; a line beyond either is
    // dropped and logged. Together with the data server, which stops reading
    // the lines of a client that does not take its answers (and so stops the
    // acknowledgements and answers they cause), a client that never reads
    // cannot exhaust the memory: what waits for it is bounded here and in
    // the data server's socket.
    static constexpr qsizetype kMaxEntries = 200000;
    static constexpr qsizetype kMaxCharacters = 8 * 1024 * 1024;

    TAntwortQueue();
    ~TAntwortQueue();
    TAntwortQueue(const TAntwortQueue &) = delete;
    TAntwortQueue &operator=(const TAntwortQueue &) = delete;

    // An answer of a strand (ordinary answer or failure answer).
    void Write(const QString &FCLAnswer);
    // An acknowledgement: leaves ahead of the ordinary answers.
    void WriteACK(const QString &ACKAnswer);
    // Failures and acknowledgements first, in their order; "" when empty.
    QString Read();
    bool DataAvailable() const;
    TAnswerQueueFillPercentage GetFillPercentage() const;

    // Called after every write (from the writing thread).
    void SetNotify(std::function<void()> Notify) { FNotify = std::move(Notify); }
    // The server's start-up is complete: from now on time-outs are queued.
    void SetInitialized(bool Value) { FIsInitialized = Value; }
    bool IsInitialized() const { return FIsInitialized; }

    uint32_t FailureCountSum() const { return FFailureCountSum; }
    uint32_t CurrentFailureCount() const { return FCurrentFailureCount; }
    uint32_t AnswerCount() const { return FAnswerCount; }
    uint32_t AnswerCountWithAck() const { return FAnswerCountWithAck; }

    // Counters restart at 0 once they reach FFFFFFFE hex.
    static uint32_t Increment(std::atomic<uint32_t> &counter);

private:
    struct Entry
    {
        QString text;
        bool failure = false; // counted in FCurrentFailureCount
    };
    // Appends under the lock; false (logged once) when the list is full.
    template <typename T>
    bool Append(QList<T> &list, qsizetype &characters, QMutex &lock, T entry, const QString &text);
    // Takes the first line (under the lock); an emptied list frees its room.
    template <typename T>
    static T TakeFirst(QList<T> &list, qsizetype &characters, qsizetype size);
    void Notify();

    QList<Entry> FFailureQueue;
    QList<QString> FAnswerQueue;
    qsizetype FFailureCharacters = 0; // under FFailureLock
    qsizetype FAnswerCharacters = 0;  // under FAnswerLock
    mutable QMutex FFailureLock;
    mutable QMutex FAnswerLock;
    std::atomic<uint32_t> FFailureCountSum{0};
    std::atomic<uint32_t> FCurrentFailureCount{0};
    std::atomic<uint32_t> FAnswerCount{0};
    std::atomic<uint32_t> FAnswerCountWithAck{0};
    std::atomic<bool> FIsInitialized{false};
    std::atomic<bool> FOverflowLogged{false};
    std::function<void()> FNotify;
};

} // namespace dravik
