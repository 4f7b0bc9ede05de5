#pragma once
// The node kinds of the installation tree and the small interfaces through
// which other parts of the program read tree nodes, statistics and fan
// addresses. Plain abstract classes; nobody counts references: the tree
// controller's list owns every node.

#include <QList>
#include <QString>

#include <cstdint>

struct TFanAddress;

enum TStructureTreeNodeType { stGroupNode = 0, stFanNode = 1 };

enum TFanScanningStatus { fsUnscanned = 0, fsScannedNotShown = 1, fsScannedShown = 2, fsScannedAfterShow = 3 };

struct TStatisticData
{
    int32_t TimeoutCounter = 0;
    int32_t ZeroSpeedCounter = 0;
    int32_t OtherFailureCounter = 0;
    int32_t WarningCounter = 0;
};

class IFanCommunicationStatisticData
{
public:
    virtual ~IFanCommunicationStatisticData() = default;
    virtual TStructureTreeNodeType GetNodeType() const = 0;
    virtual QString GetTitle() const = 0;
    virtual uint32_t GetAllTimeouts() const = 0;
    virtual uint32_t GetAnswers() const = 0;
};

class IFanScanningData
{
public:
    virtual ~IFanScanningData() = default;
    virtual int32_t GetID() const = 0;
    virtual int32_t GetFanID() const = 0;
    virtual QString GetFanAddress() const = 0;
};

class IFanGroupData
{
public:
    virtual ~IFanGroupData() = default;
    virtual TStructureTreeNodeType GetNodeType() const = 0;
    virtual int32_t GetID() const = 0;
    virtual IFanGroupData *GetParentData() const = 0;
    virtual QString GetTitle() const = 0;
    virtual int32_t GetFanID() const = 0;
    virtual QString GetFanCommunicationPath() const = 0;
};

class IFanAddressList
{
public:
    virtual ~IFanAddressList() = default;
    virtual QList<TFanAddress> GetFanAddresses() = 0;
};

class IStatisticManagement
{
public:
    virtual ~IStatisticManagement() = default;
    virtual TStatisticData GetGlobalStatistics() = 0;
    virtual void ResetTimeoutCounter() = 0;
    virtual void ResetZeroSpeedCounter() = 0;
    virtual void ResetOtherFailureCounter() = 0;
    virtual void ResetWarningCounter() = 0;
};
