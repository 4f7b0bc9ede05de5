/*
 * Keeps a tree node's failure status and counters and carries changes up to the zones above it.
 * SetFailureStatus wipes a lost fan's readings and counts one timeout per loss along the parent
 * chain. Failures, warnings and zero speeds share setCounter and adjustParent, which call each
 * other upwards until the root or a counter's bound stops them. Path and time switch queries climb
 * the same ParentNodeData links.
 */
#include "ventiq/core/StructureTreeNodeData.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QStringList>

#include <chrono>

namespace {
const QString kSource = QStringLiteral("upReadStruktur");
}

// For example, 0xFF112233 is kept as 0x00332211.
TStructureTreeNodeData::TStructureTreeNodeData(TColor32 notInitColor)
{
    // Red and blue exchanged, alpha cleared: the form in which zones keep it.
    PWMColor = ((notInitColor & 0xFFu) << 16) | (notInitColor & 0xFF00u) | ((notInitColor >> 16) & 0xFFu);
}

TStructureTreeNodeData::~TStructureTreeNodeData()
{
    ParentNodeData = nullptr;
    Node = nullptr;
    EditModeNode = nullptr;
}

// A steady clock, so a change of the system time cannot distort the age of a value; only
// differences between readings mean anything.
int64_t TStructureTreeNodeData::ValueClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString TStructureTreeNodeData::GetNameAndPath() const
{
    QStringList parts;
    // The guard ends the walk should the parent links ever form a loop.
    int guard = 0;
    for (const TStructureTreeNodeData *n = this; n && guard < 100000; n = n->ParentNodeData, ++guard)
        parts.prepend(n->Title);
    return parts.join(QLatin1Char('\\'));
}

// A positive TimeSwitchID on the node itself or on any node above it is enough.
bool TStructureTreeNodeData::IsGlobalTimerMember() const
{
    int guard = 0;
    for (const TStructureTreeNodeData *n = this; n && guard < 100000; n = n->ParentNodeData, ++guard)
        if (n->TimeSwitchID > 0)
            return true;
    return false;
}

void TStructureTreeNodeData::SetFailureStatus(uint32_t value)
{
    const uint32_t before = FFailureStatus;
    FFailureStatus = value;
    // The readings are wiped at every 10, even a repeated one, but the loss counts only on the
    // change to 10.
    if (value == 10 && NodeType == stFanNode) {
        if (before != 10)
            ++FCommunicationLosses;
        // What the fan had before the loss may be gone (a fan that restarts
        // comes back with its defaults): nothing of it is shown as known.
        SetValuePWM = SetValueRPM = CurrentSpeedRPM = MaxSpeedRPM = CurrentSpeedPWM = -1;
        CurrentSpeedAt = MaxSpeedAt = SetValueAt = -1;
        FValuesToRead = true;
    }
    // A run of 10s counts as one timeout; any other status arms the flag again.
    if (value != 10)
        FTimeoutCounted = false;
    else if (!FTimeoutCounted)
        IncrementTimeout();
}

void TStructureTreeNodeData::IncrementTimeout()
{
    // A full counter also ends the climb, so the nodes above stay as they are.
    if (FTimeoutCount == kCounterLimit)
        return;
    FTimeoutCounted = true;
    ++FTimeoutCount;
    if (ParentNodeData)
        ParentNodeData->IncrementTimeout();
}

void TStructureTreeNodeData::IncrementAllTimeout()
{
    if (FAllTimeoutCount != kCardinalLimit)
        ++FAllTimeoutCount;
}

void TStructureTreeNodeData::IncrementAnswerCount()
{
    if (FAnswerCount != kCardinalLimit)
        ++FAnswerCount;
}

int32_t &TStructureTreeNodeData::counter(Counter c)
{
    switch (c) {
    case Counter::Failure: return FFailureCount;
    case Counter::Warning: return FWarningCount;
    case Counter::ZeroSpeed: break;
    }
    return FZeroSpeedCount;
}

void TStructureTreeNodeData::adjustParent(Counter c, int delta)
{
    TStructureTreeNodeData *p = ParentNodeData;
    if (!p)
        return;
    const int32_t current = p->counter(c);
    if (delta > 0 && current == kCounterLimit)
        return;
    // At zero nothing is taken off here or further up.
    if (delta < 0 && current - 1 < 0)
        return;
    p->setCounter(c, current + delta);
}

void TStructureTreeNodeData::setCounter(Counter c, int32_t value)
{
    int32_t &field = counter(c);
    if (NodeType == stFanNode) {
        if (value != 0 && value != 1) {
            // Indexed by int(c), so the texts must keep the order of the Counter values.
            static const char *const kWhat[] = {"Falsche Aufsummierung von Fehlern bei Ventilator ",
                                                "Falsche Aufsummierung von Warnungen bei Ventilator ",
                                                "Falsche Aufsummierung von ZeroSpeeds bei Ventilator "};
            Log()->Send(TLogging::LevelError, kSource, QString::fromLatin1(kWhat[int(c)]) + Title);
            return;
        }
        // Repeating a state must not count twice: a second 1 from the same fan leaves its zones
        // alone.
        if (value == field)
            return;
        field = value;
        adjustParent(c, value == 1 ? 1 : -1);
        return;
    }
    // A zone, adjusted from below: the zone above first, then the value.
    const int32_t old = field;
    // The parent moves by one whatever the difference, which fits adjustParent's single steps: a
    // fan going from 0 to 1 takes its zone from 2 to 3 and the zone above from 5 to 6.
    if (value != old)
        adjustParent(c, value > old ? 1 : -1);
    field = value;
}

void TStructureTreeNodeData::SetFailureCount(int32_t value) { setCounter(Counter::Failure, value); }
void TStructureTreeNodeData::SetWarningCount(int32_t value) { setCounter(Counter::Warning, value); }
void TStructureTreeNodeData::SetZeroSpeedCount(int32_t value) { setCounter(Counter::ZeroSpeed, value); }
