#pragma once
// A fan's speed, highest speed and rpm set value for a remote reader: what
// the fan answered at most the remote servers' FanValueMaxAgeMs before the
// request is given as it is (the cyclic polling keeps the values of the
// plan current); an older value is read from the fan when asked, one GET
// per value, and the answer is built once every line was answered or
// FanValueWaitMs passed. What is still older then is given as -1.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class TStructureTreeNodeData;

class TFanValueRead : public QObject
{
    Q_OBJECT
public:
    // The fan of an address as a client sends it ("<interface>:<bus
    // address>", URL-encoded or not); null when there is none.
    static const TStructureTreeNodeData *FanOf(const QString &address);
    // Whether a value the fan answered at time at (ValueClockMs, -1 never)
    // may be given as current to a request made at askedAt.
    static bool Current(int64_t at, int64_t askedAt);
    // Reads what is not current of the fan at address, then calls done once
    // (at once when nothing is to be read). Main thread.
    static void Freshen(const QString &address, int64_t askedAt, std::function<void()> done);

private:
    explicit TFanValueRead(std::function<void()> done);
    void send(int32_t interfaceID, const QString &fanAddress, const QStringList &names);
    void finish();

    std::function<void()> FDone;
    int FPending = 0;
};
