#pragma once
// The API library's store of FCL answers. Every answer that reaches the
// library (from the communication processes or made by the library itself)
// waits here until the main program fetches it. For each answer the failure
// reaction first looks at status and time-out answers, then the sink hears
// of the new answer (event 201); the sink may fetch it from inside the event.

#include <QString>

#include <deque>
#include <functional>
#include <mutex>

class IruvoMarlunEvents;

// The failure reaction: takes one answer text.
using TErrorLogger = std::function<void(const QString &fcl)>;

class TAntwortQueue
{
public:
    TAntwortQueue(IruvoMarlunEvents *Event, TErrorLogger ErrorLogger);
    ~TAntwortQueue();

    TAntwortQueue(const TAntwortQueue &) = delete;
    TAntwortQueue &operator=(const TAntwortQueue &) = delete;

    // Stores one answer, lets the failure reaction see it when it is a
    // status or time-out answer, then raises event 201.
    void Add(const QString &fcl);
    // Removes and returns the oldest answer; empty when none waits.
    QString GetNextAnswer();
    int Count() const;

    // An answer that the failure reaction must see: it contains "STATUS" or
    // "ERR_TIMEOUT" and neither "ERR_FCLSYNTAX" nor "ERR_WRONG_INTERFACE"
    // (case-sensitive, anywhere in the text).
    static bool NeedsFailureReaction(const QString &fcl);

private:
    std::deque<QString> FQueue;
    mutable std::mutex FLock;
    IruvoMarlunEvents *FEvents;
    TErrorLogger FLogger;
};
