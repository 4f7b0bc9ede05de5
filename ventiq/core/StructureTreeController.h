#pragma once
// The in-memory installation tree of the active configuration: one node per
// zone and fan, read from the API object at login. On the first load after
// login it starts the communication and waits for the interfaces' reports;
// it finds nodes by id and by bus address for the FCL answer handler, keeps
// the zone states in step with their fans, answers statistics and remote
// queries, and removes or inserts zones for the structure editor.

#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpInterfaces.h"

#include <functional>
#include <QHash>
#include <QPair>

#include <memory>
#include <vector>

class QLabel;
class QStandardItem;
class TGraphicsData;
class TVirtualTree;
class Tf_Wait;

// Field names are the JSON member names of the remote interface.
struct TFanInfo
{
    QString FanAddress;
    QString LogicalAddress;
    int32_t CurrentSpeed = 0;
    int32_t MaxSpeed = 0;
    int32_t SetValue = 0;
    QString HasFailure;
};

struct TGroupInfo
{
    int32_t GroupID = 0;
    QString LogicalName;
    int32_t TimeoutCount = 0;
    int32_t ZeroSpeedCount = 0;
    int32_t OtherFailuresCount = 0;
    int32_t ErrorSum = 0;
    int32_t WarningCount = 0;
    int32_t FanCount = 0;
};

// How long the start-up waits for interfaces that have not reported: each
// missing interface gets 10,000 ms, and with more than three interfaces the
// per-interface share grows to round((T - 3)^1.3 × 200) ms when that is
// longer. Both measured from the end of loading.
int64_t InterfaceWaitLimitMs(int totalInterfaces, int missing);
// True while the wait goes on after elapsed ms.
bool InterfaceWaitGoesOn(int totalInterfaces, int missing, int64_t elapsedMs);

class TStructureTreeController : public IStructureTree, public IFanAddressList, public IStatisticManagement
{
public:
    explicit TStructureTreeController(TGraphicsData *displaySettings);
    ~TStructureTreeController() override;

    void SetVST(TVirtualTree *tree) { VST = tree; }
    TVirtualTree *Tree() const { return VST; }

    // Loads the tree; with initConnections also reads computers and
    // interfaces, starts the communication and waits for the interfaces.
    // False (after a warning) when the configuration has no zones.
    bool LoadFromDatabase(bool initConnections);

    QStandardItem *GetFirstNode() const;
    QStandardItem *GetNextNode(QStandardItem *node) const;
    TStructureTreeNodeData *GetNodeData(QStandardItem *node) const;
    TStructureTreeNodeData *GetNodeDataForID(int32_t nodeID) const;
    // The first fan with exactly that bus address on that interface (any
    // interface for 0).
    TStructureTreeNodeData *GetFanDataByCommunicationAddress(int32_t interfaceID, const QString &fanAddress) const;
    bool IsFanGroup(QStandardItem *node) const;
    bool ContainsFansDirectly(QStandardItem *node) const;
    void GetChildFanData(QStandardItem *node, QList<TStructureTreeNodeData *> &childList) const;
    void GetChildListByNode(QStandardItem *node, QList<QStandardItem *> &childList) const;
    QList<TFanAddress> GetFanAddresses() override;
    void GetInfo(QStandardItem *node, QLabel *logicalAddress, QLabel *physicalAddress, QLabel *location, QLabel *fanDeviceType,
                 QLabel *fanSoftwareVersion) const;

    void ChangeNodeFailureStatus(int32_t id, int32_t status, bool hasBeenScanned);
    // Every zone from scratch: the worst state of the fans below it (0 to 3),
    // 0 with picture 6 when none has reported.
    void RecomputeZoneStates();
    // The fans whose interface belongs to the computer (the interfaces as
    // the data module's list holds them): no communication.
    void SetAllFansToCommunicationError(int32_t computerID) override;
    // The same for the fans of one bus interface whose line is lost.
    void SetInterfaceFansToCommunicationError(int32_t interfaceID) override;
    void ResetAllScannedFlags();

    TStatisticData GetGlobalStatistics() override;
    void ResetTimeoutCounter() override;
    void ResetZeroSpeedCounter() override;
    void ResetOtherFailureCounter() override;
    void ResetWarningCounter() override;

    void InitFanTimerSettings();
    void ClearTimerSettings();
    void ChangeFanMetrics(int32_t newWidth, int32_t newHeight);
    void InitFanWidth(int32_t width);

    // A new zone below the parent (not yet in the tree or the database).
    TStructureTreeNodeData *InsertGroup(const QString &name, const QString &floorPlanFileName, QStandardItem *parentTreeNode);
    // Takes a node made by an editor (a new fan once it is stored) into the
    // list, so that it lives as long as the tree's other nodes.
    void AdoptNodeData(std::unique_ptr<TStructureTreeNodeData> data);
    // A zone already stored under its id: into the list and the tree below
    // the parent zone's node.
    TStructureTreeNodeData *AddStoredZone(int32_t id, const QString &name, QStandardItem *parentTreeNode);
    // Removes the node (or only the nodes below it) from the tree and the
    // database. False when the database refused a deletion: the operator is
    // told and the tree is loaded again from what is stored.
    bool DeleteNode(QStandardItem *node, bool deleteChildrenOnly, bool showConfirmation);
    void DeleteNodeFromDatabase(QStandardItem *node);

    // A fan moved to another bus address by an editor: the node takes the
    // address and the fan's answers are found under it at once, before the
    // tree is loaded again.
    void SetFanAddress(TStructureTreeNodeData *fan, const QString &address);

    bool TryGetFanInfo(const QString &fanAddress, TFanInfo &fanInfo);
    bool TryGetGroupInfo(const QString &groupAddress, TGroupInfo &groupInfo);
    // The address must be "<interface id>:<bus address>" of a fan in the
    // tree, the bus address digits with an optional "/" and digits; the line
    // is built from the fan's own data.
    bool SetFanRPMSetValue(const QString &fanAddress, int32_t setValue);
    bool SetGroupRPMSetValue(const QString &groupAddress, int32_t setValue);

    const std::vector<std::unique_ptr<TStructureTreeNodeData>> &List() const { return StructureTreeNodeDataList; }
    // The progress window while a load waits (null otherwise).
    Tf_Wait *WaitWindow() const { return f_Wait; }

private:
    // Status 10 with the image of a lost connection for every fan that had
    // reported and whose interface is concerned; then the zones.
    void markFansWithoutCommunication(const std::function<bool(int32_t interfaceID)> &concerned);
    void ClearAll();
    int ReadInterfacesAndComputers();
    // The communication's start of a load: the progress window, the
    // interfaces and computers read, the processes asked to start.
    void StartCommunication(int &totalInterfaces, int64_t &startTime);
    void FinishCommunication(int totalInterfaces, int64_t startTime);
    void ReadZones(int32_t zoneCount);
    void ReadFans();
    void InitFanIconInfo();
    void InitTreeFromDataList();
    void InitAllGroupDimensions();
    void shiftZoneShare(TStructureTreeNodeData *fan, int32_t share, bool showOnZones);
    void showZoneState(TStructureTreeNodeData *zone);
    void rebuildZoneCounts();
    void WaitForInterfaces(int total);
    void rebuildAddressIndex();
    TStructureTreeNodeData *findGroup(const QString &groupAddress) const;
    int fanCountBelow(QStandardItem *node) const;

    TVirtualTree *VST = nullptr;
    bool FIsDelete = false;
    TGraphicsData *FDisplaySettings;
    std::vector<std::unique_ptr<TStructureTreeNodeData>> StructureTreeNodeDataList;
    // First fan per (interface, address) and per address, in list order.
    QHash<QPair<int32_t, QString>, TStructureTreeNodeData *> FByAddress;
    QHash<QString, TStructureTreeNodeData *> FByAddressAnyInterface;
    QHash<int32_t, TStructureTreeNodeData *> FById;
    Tf_Wait *f_Wait = nullptr;
    // Zones may show other states than their counts give (after a lost
    // connection or a deletion): the next change recomputes all of them.
    bool FZonesStale = false;
    // Titles of the nodes whose deletion the database refused (during DeleteNode).
    QStringList FDeleteFailures;
};
