/*
 * Buffers answer lines between the threads that write them and the one that reads them. Write
 * sorts a line by its content into the failure list or the ordinary list, WriteACK puts
 * acknowledgements into the failure list, and Read empties that list before it touches the other.
 * Both lists go through Append and TakeFirst, which keep the character totals in step with the
 * lines. Each list has its own mutex, and the two are never held together.
 */
#include "dravik/strands/StrangAntwortQueue.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace dravik {

namespace {

const QString kCategory = QStringLiteral("AntwortQueue");

// What an answer line holds for the queues, in one pass over it: an answer
// to an internal write-key command (", INTERNAL,"), or a failure or warning
// ("ERR_" or "WAR_" anywhere).
struct TAnswerKind
{
    bool internal = false;
    bool failure = false;
};

// Leaves at the first internal mark; otherwise the whole line is searched, since a failure word
// may be followed by that mark. The lambda checks the remaining length first, so that a key cut
// off by the end of the line is not compared.
TAnswerKind Classify(QStringView line)
{
    const auto at = [line](qsizetype i, std::u16string_view key) {
        return line.size() - i >= qsizetype(key.size()) && std::equal(key.begin(), key.end(), line.utf16() + i);
    };
    TAnswerKind kind;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.utf16()[i];
        if ((c == u'E' && at(i, u"ERR_")) || (c == u'W' && at(i, u"WAR_")))
            kind.failure = true;
        else if (c == u',' && at(i, u", INTERNAL,"))
            return {true, kind.failure}; // dropped whatever else it holds
    }
    return kind;
}

// Halves go to the even neighbour in the default rounding mode: 1 of 8 is 12.5 and gives 12, 3 of
// 8 is 37.5 and gives 38.
int32_t Percentage(qsizetype count, qsizetype capacity)
{
    if (capacity <= 0)
        return 0;
    return int32_t(std::nearbyint(double(count) * 100.0 / double(capacity)));
}

} // namespace

TAntwortQueue::TAntwortQueue() = default;

TAntwortQueue::~TAntwortQueue() = default;

// A failed exchange loads the current count into value, so the next round starts from it and no
// concurrent increment is lost. From FFFFFFFD hex the count goes to 0; FFFFFFFE is never stored.
uint32_t TAntwortQueue::Increment(std::atomic<uint32_t> &counter)
{
    uint32_t value = counter.load();
    uint32_t next;
    do {
        next = value + 1;
        if (next >= 0xFFFFFFFEu)
            next = 0;
    } while (!counter.compare_exchange_weak(value, next));
    return next;
}

// Runs with neither mutex held, so the callback may call Read at once without a deadlock.
void TAntwortQueue::Notify()
{
    if (FNotify)
        FNotify();
}

template <typename T>
bool TAntwortQueue::Append(QList<T> &list, qsizetype &characters, QMutex &lock, T entry, const QString &text)
{
    {
        QMutexLocker locker(&lock);
        // Both limits count the new line: with 8388600 characters waiting, a line of 8 still fits
        // and one of 9 is refused.
        if (list.size() < kMaxEntries && characters + text.size() <= kMaxCharacters) {
            characters += text.size();
            list.append(std::move(entry));
            return true;
        }
    }
    // Outside the lock, so that logging does not hold up the other threads; exchange lets a single
    // thread write the message.
    if (!FOverflowLogged.exchange(true))
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Antwortliste voll, Antworten werden verworfen: ") + text.left(200));
    return false;
}

// The list must not be empty. The size comes in as a value, taken by the caller while the line is
// still in the list.
template <typename T>
T TAntwortQueue::TakeFirst(QList<T> &list, qsizetype &characters, qsizetype size)
{
    T first = list.takeFirst();
    characters -= size;
    // A list keeps the room of its longest backlog: give a large one back
    // once empty.
    if (list.isEmpty() && list.capacity() > 1024)
        list = QList<T>();
    return first;
}

void TAntwortQueue::Write(const QString &FCLAnswer)
{
    // Answers to internal write-key commands are not the client's business.
    const TAnswerKind kind = Classify(FCLAnswer);
    if (kind.internal)
        return;
    if (kind.failure) {
        // Time-outs during start-up are dropped before any counter sees them.
        if (!FIsInitialized && FCLAnswer.contains(QLatin1String("ERR_TIMEOUT")))
            return;
        if (!Append(FFailureQueue, FFailureCharacters, FFailureLock, Entry{FCLAnswer, true}, FCLAnswer))
            return;
        // Counted after Append succeeded, so a refused line appears in no counter.
        Increment(FFailureCountSum);
        Increment(FCurrentFailureCount);
    } else {
        if (!Append(FAnswerQueue, FAnswerCharacters, FAnswerLock, FCLAnswer, FCLAnswer))
            return;
    }
    Increment(FAnswerCount);
    Increment(FAnswerCountWithAck);
    Notify();
}

// Stored with failure = false, so that Read leaves the failure count alone when the line goes out.
void TAntwortQueue::WriteACK(const QString &ACKAnswer)
{
    if (!Append(FFailureQueue, FFailureCharacters, FFailureLock, Entry{ACKAnswer, false}, ACKAnswer))
        return;
    Notify();
    Increment(FAnswerCountWithAck);
}

QString TAntwortQueue::Read()
{
    {
        QMutexLocker lock(&FFailureLock);
        if (!FFailureQueue.isEmpty()) {
            const Entry e = TakeFirst(FFailureQueue, FFailureCharacters, FFailureQueue.first().text.size());
            // Only failures leave the failure count; an acknowledgement never was in it.
            if (e.failure) {
                // Lowers the count but stops at 0, since an unsigned count would otherwise wrap to
                // its highest value.
                uint32_t v = FCurrentFailureCount.load();
                while (v > 0 && !FCurrentFailureCount.compare_exchange_weak(v, v - 1)) {
                }
            }
            if (FFailureQueue.isEmpty() && FAnswerQueue.isEmpty())
                FOverflowLogged = false;
            return e.text;
        }
    }
    QMutexLocker lock(&FAnswerLock);
    if (FAnswerQueue.isEmpty())
        return QString();
    // The last ordinary answer is about to leave: the next overflow may be logged again.
    if (FAnswerQueue.size() == 1)
        FOverflowLogged = false;
    return TakeFirst(FAnswerQueue, FAnswerCharacters, FAnswerQueue.first().size());
}

bool TAntwortQueue::DataAvailable() const
{
    {
        QMutexLocker lock(&FFailureLock);
        if (!FFailureQueue.isEmpty())
            return true;
    }
    QMutexLocker lock(&FAnswerLock);
    return !FAnswerQueue.isEmpty();
}

// Measured against the room the lists have allocated at the moment, not against kMaxEntries. The
// failure figure uses the failure count and so leaves out waiting acknowledgements.
TAnswerQueueFillPercentage TAntwortQueue::GetFillPercentage() const
{
    TAnswerQueueFillPercentage p;
    {
        QMutexLocker lock(&FAnswerLock);
        p.AnswerQueue = Percentage(FAnswerQueue.size(), FAnswerQueue.capacity());
    }
    QMutexLocker lock(&FFailureLock);
    p.FailureQueue = Percentage(qsizetype(FCurrentFailureCount.load()), FFailureQueue.capacity());
    return p;
}

} // namespace dravik
