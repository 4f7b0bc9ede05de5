/*
 * Queues answer texts under a mutex in order of arrival and reports each new one to the failure
 * reaction and the event sink, with the lock already released.
 */
#include "marlun/model/MarlunAntwortQueue.h"

#include "marlun/types/IruvoMarlunEvents.h"

TAntwortQueue::TAntwortQueue(IruvoMarlunEvents *Event, TErrorLogger ErrorLogger)
    : FEvents(Event), FLogger(std::move(ErrorLogger))
{
}

TAntwortQueue::~TAntwortQueue() = default;

bool TAntwortQueue::NeedsFailureReaction(const QString &fcl)
{
    // A text with both ERR_TIMEOUT and ERR_WRONG_INTERFACE gives false: the exclusions win.
    const bool failure = fcl.contains(QLatin1String("STATUS")) || fcl.contains(QLatin1String("ERR_TIMEOUT"));
    return failure && !fcl.contains(QLatin1String("ERR_FCLSYNTAX")) &&
           !fcl.contains(QLatin1String("ERR_WRONG_INTERFACE"));
}

void TAntwortQueue::Add(const QString &fcl)
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        FQueue.push_back(fcl);
    }
    // Neither the failure reaction nor the event runs under the lock: the
    // sink fetches answers from inside the event.
    if (FLogger && NeedsFailureReaction(fcl))
        FLogger(fcl);
    // Another thread may fetch the answer before the sink reacts, so the sink can find the queue
    // empty.
    if (FEvents)
        FEvents->OnFCLQueryResultAvailable();
}

QString TAntwortQueue::GetNextAnswer()
{
    std::lock_guard<std::mutex> guard(FLock);
    if (FQueue.empty())
        return QString();
    QString answer = std::move(FQueue.front());
    FQueue.pop_front();
    return answer;
}

int TAntwortQueue::Count() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return int(FQueue.size());
}
