#pragma once
// One zone or fan of the loaded configuration: identity and parent, floor-plan
// rectangle, bus address and interface, the live values and failure state
// that FCL answers bring, and counters that add themselves up through the
// zones above it.

#include "ventiq/core/ColorText.h"
#include "ventiq/core/UpInterfaces.h"

#include <QString>

#include <array>
#include <cstdint>

class QStandardItem;

// An item of the tree wrapper: kind, id, parent id, title, picture and the
// model item that shows it.
class TVNodeItem
{
public:
    virtual ~TVNodeItem() = default;
    bool MayHaveChildNodes() const { return true; }

    TStructureTreeNodeType FType = stGroupNode;
    int32_t ID = 0;
    int32_t ParentID = 0;
    QString Title;
    int32_t ImageIndex = 0;
    QStandardItem *Node = nullptr;
};

class TStructureTreeNodeData : public TVNodeItem,
                               public IFanCommunicationStatisticData,
                               public IFanScanningData,
                               public IFanGroupData
{
public:
    static constexpr int32_t kCounterLimit = 2147483646;
    static constexpr uint32_t kCardinalLimit = 4294967294u;

    // notInitColor: the plant view's colour for fans without information
    // (stored with red and blue exchanged and no alpha, as loaders expect).
    explicit TStructureTreeNodeData(TColor32 notInitColor);
    ~TStructureTreeNodeData() override;

    // IFanCommunicationStatisticData, IFanScanningData, IFanGroupData
    TStructureTreeNodeType GetNodeType() const override { return NodeType; }
    QString GetTitle() const override { return Title; }
    uint32_t GetAllTimeouts() const override { return FAllTimeoutCount; }
    uint32_t GetAnswers() const override { return FAnswerCount; }
    int32_t GetID() const override { return ID; }
    int32_t GetFanID() const override { return NodeID; }
    QString GetFanAddress() const override { return FanAdress; }
    IFanGroupData *GetParentData() const override { return ParentNodeData; }
    QString GetFanCommunicationPath() const override { return FanAdress + QLatin1Char('@') + FanInterfaceAddress; }
    int32_t GetTimeouts() const { return FTimeoutCount; }

    // The titles from the root down to this node, joined by "\".
    QString GetNameAndPath() const;
    // Linked to the global time switch here or on an ancestor.
    bool IsGlobalTimerMember() const;
    bool ShowAsScanned() const { return ScanStatus == fsScannedShown; }

    uint32_t FailureStatus() const { return FFailureStatus; }
    int32_t FailureCount() const { return FFailureCount; }
    int32_t WarningCount() const { return FWarningCount; }
    int32_t ZeroSpeedCount() const { return FZeroSpeedCount; }
    int32_t TimeoutCount() const { return FTimeoutCount; }
    uint32_t AllTimeoutCount() const { return FAllTimeoutCount; }
    uint32_t AnswerCount() const { return FAnswerCount; }

    // A state change; every entry into state 10 counts once here and on
    // every zone above. A fan that loses its communication (10) forgets the
    // values it gave (they are unknown, -1) and waits for them to be read
    // again once it answers.
    void SetFailureStatus(uint32_t value);
    // How often the fan went out of communication: a value read before the
    // last time is not known to be the fan's any more.
    uint32_t CommunicationLosses() const { return FCommunicationLosses; }
    // The values were not read since the fan came (back) into communication.
    bool ValuesToRead() const { return FValuesToRead; }
    void SetValuesToRead(bool toRead) { FValuesToRead = toRead; }
    // Fans take 0 or 1; zones hold the number of fans below with 1.
    void SetFailureCount(int32_t value);
    void SetWarningCount(int32_t value);
    void SetZeroSpeedCount(int32_t value);
    void IncrementTimeout();
    void IncrementAllTimeout();
    void IncrementAnswerCount();
    void ResetOtherFailureCounter() { FFailureCount = 0; }
    void ResetTimeoutCounter()
    {
        FTimeoutCount = 0;
        FTimeoutCounted = false;
    }
    void ResetWarningsCounter() { FWarningCount = 0; }
    void ResetZeroSpeedCounter() { FZeroSpeedCount = 0; }

    TStructureTreeNodeType NodeType = stGroupNode;
    int32_t NodeID = 0;
    QString FloorPlanFileName;
    int32_t TopLeftX = 0, TopLeftY = 0, BottomRightX = 0, BottomRightY = 0;
    int32_t OldTopLeftX = 0, OldTopLeftY = 0, OldBottomRightX = 0, OldBottomRightY = 0;
    TColor32 PWMColor = 0;
    TFanScanningStatus ScanStatus = fsUnscanned;
    QString FanAdress;
    QString FanDeviceType;
    int32_t FanDeviceTypeID = 0;
    int32_t FanProtocolVersion = 0;
    QString MODBUSFanFeatures;
    int32_t FanInterfaceID = 0;
    QString FanInterfaceAddress;
    QString FanSoftware;
    // -1: unknown (not read yet, or the fan was out of communication since).
    int32_t SetValuePWM = -1, SetValueRPM = -1, CurrentSpeedRPM = -1, MaxSpeedRPM = -1, CurrentSpeedPWM = -1;
    // When the fan last answered CurrentSpeedRPM, MaxSpeedRPM and SetValueRPM
    // (ValueClockMs; -1 never, or not since a loss of communication): what
    // is given to a remote reader as the fan's value now is at most so old.
    int64_t CurrentSpeedAt = -1, MaxSpeedAt = -1, SetValueAt = -1;
    // The monotonic clock of those times, in ms.
    static int64_t ValueClockMs();
    QString FanStatusText = QStringLiteral("ERR_UNKNOWN");
    int32_t TextPosNormalX = 0, TextPosNormalY = 0, TextPosZoomViewX = 0, TextPosZoomViewY = 0;
    bool HasOwnIconInfoTexts = false;
    void *EditModeNode = nullptr;
    TStructureTreeNodeData *ParentNodeData = nullptr;
    QChar EditModeChangeType = QChar(0);
    int32_t GroupFanCount = 0;
    int32_t ErrorLogSize = 0;
    bool ErrorLogHasTime = false;
    int32_t TimeSwitchID = 0;
    std::array<int32_t, 3> DisplayInfoIDs{0, 0, 0};
    // Kept by the tree controller: the zone state a fan gives its zones
    // (0 to 3, -1 none), and on zones the number of fans below per state.
    int32_t ZoneShare = -1;
    std::array<int32_t, 4> FansBelowInState{0, 0, 0, 0};

private:
    enum class Counter { Failure, Warning, ZeroSpeed };
    int32_t &counter(Counter c);
    void setCounter(Counter c, int32_t value);
    void adjustParent(Counter c, int delta);

    uint32_t FFailureStatus = 12;
    int32_t FFailureCount = 0, FWarningCount = 0, FZeroSpeedCount = 0;
    bool FTimeoutCounted = false;
    bool FValuesToRead = true;
    uint32_t FCommunicationLosses = 0;
    int32_t FTimeoutCount = 0;
    uint32_t FAllTimeoutCount = 0;
    uint32_t FAnswerCount = 0;
};
