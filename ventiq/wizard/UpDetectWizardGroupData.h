#pragma once
// The wizard's working list of groups (zones) and existing fans: groups are
// added, renamed and deleted here, and reach the database only in the save
// step, parents before their children.

#include "ventiq/wizard/UpDetectWizardTypes.h"

#include <memory>
#include <vector>

class IruvoMarlun;
class TVirtualTree;

// What the automatic fan placement reads of the group list. The reader does
// not own the object.
class IFanLayoutGroupData
{
public:
    virtual bool HasOnlyOneFloorplan() const = 0;
    virtual TGroupData GetGroup(int index) const = 0;
    virtual int GetCount() const = 0;

protected:
    ~IFanLayoutGroupData() = default;
};

class TUpDetectWizardGroupData
{
public:
    // Filled from the installation tree in its order (the data module's tree
    // and API object when null).
    explicit TUpDetectWizardGroupData(const TVirtualTree *tree = nullptr, IruvoMarlun *com = nullptr);

    void Add(TGroupType nodeType, int32_t nodeID, int32_t parentID, const QString &name, const QString &fanAddress);
    int GetCount() const { return int(FGroupsAndFans.size()); }
    TGroupData GetGroup(int index) const;
    int32_t GetMaxGroupID() const;
    int32_t GetFirstFanGroupID() const;
    bool HasSubGroups(int32_t groupID) const;
    bool HasChildren(int32_t groupID) const;
    bool HasOnlyOneFloorplan() const;
    // The root's floor plan as chosen in this run (the root is saved on its
    // own; the placement of new fans reads the plan from this list).
    void SetRootFloorPlan(const QString &file);
    // The root's name as this run has it (stored with the root data, so the
    // row is not marked changed).
    void SetRootName(const QString &name);
    void RenameGroup(int32_t groupID, const QString &newName);
    void DeleteGroup(int32_t groupID);
    void MarkGroupForDeletion(int32_t groupID);
    void MoveChildren(int32_t oldParentID, int32_t newParentID);
    bool IsInterfaceInUse(int32_t interfaceID) const;
    bool CanMoveFansInterface(int32_t oldInterfaceID, int32_t newInterfaceID) const;
    void MoveFansInterface(int32_t oldInterfaceID, int32_t newInterfaceID);
    TSaveResult SaveNewAndChanged(const TUpdateGroupIDs &updateIDs);
    TSaveResult SaveDeleted();
    // The group entry with that id; null when there is none.
    TUpDetectWizardGroupDataEntry *FindGroup(int32_t groupID) const;

private:
    IruvoMarlun *FCom;
    std::vector<std::unique_ptr<TUpDetectWizardGroupDataEntry>> FGroupsAndFans;
};

class TUpDetectWizardGroupPresenter : public IFanLayoutGroupData
{
public:
    explicit TUpDetectWizardGroupPresenter(const TolvaDetectWizardGroupFull_Intf &view, const TVirtualTree *tree = nullptr,
                                           IruvoMarlun *com = nullptr);
    virtual ~TUpDetectWizardGroupPresenter() = default;

    void ShowGroups() { ShowGroups(FView); }
    void ShowGroups(const TolvaDetectWizardGroupFull_Intf &targetView);
    void CreateNewGroups(const QString &name, int count, int32_t parentID);
    void RenameGroup(int32_t groupID, const QString &newName);
    void DeleteGroup(int32_t groupID, const TUpdateGroupIDs &updateFanCallback);
    bool HasDeletedParent(int32_t groupID) const;

    int GetCount() const override { return FData->GetCount(); }
    TGroupData GetGroup(int index) const override { return FData->GetGroup(index); }
    bool HasOnlyOneFloorplan() const override { return FData->HasOnlyOneFloorplan(); }
    void SetRootFloorPlan(const QString &file) { FData->SetRootFloorPlan(file); }
    void SetRootName(const QString &name) { FData->SetRootName(name); }
    int32_t GetFirstFanGroup() const { return FData->GetFirstFanGroupID(); }
    bool HasChildren(int32_t id) const { return FData->HasChildren(id); }
    bool HasSubGroups(int32_t id) const { return FData->HasSubGroups(id); }
    bool IsInterfaceInUse(int32_t id) const { return FData->IsInterfaceInUse(id); }
    bool CanMoveFansInterface(int32_t oldID, int32_t newID) const { return FData->CanMoveFansInterface(oldID, newID); }
    void MoveFansInterface(int32_t oldID, int32_t newID) { FData->MoveFansInterface(oldID, newID); }
    TSaveResult SaveNewAndChanged(const TUpdateGroupIDs &updateIDs) { return FData->SaveNewAndChanged(updateIDs); }
    TSaveResult SaveDeleted() { return FData->SaveDeleted(); }
    TUpDetectWizardGroupData *Data() const { return FData.get(); }

private:
    std::unique_ptr<TUpDetectWizardGroupData> FData;
    TolvaDetectWizardGroupFull_Intf FView;
};
