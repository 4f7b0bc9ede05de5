/*
 * Holds groups and fans in one flat list copied from the installation tree, where parent ids
 * express the hierarchy and FStatus records what has to happen to an entry. Edits change only this
 * list: a deleted group keeps its entry with a mark, so indexes and parent links stay usable.
 * SaveNewAndChanged and SaveDeleted then turn the marks of the group entries into InsertZone,
 * UpdateZone and DeleteZone calls. New groups carry temporary ids until the insert returns the
 * stored one, which is then written into the entries below them. The presenter applies the
 * operator's edits to the list and redraws the view from it after each one.
 */
#include "ventiq/wizard/UpDetectWizardGroupData.h"

#include "ventiq/core/ComApi.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VirtualTree.h"

#include <set>

static constexpr int kMaxGroupNameLength = 64;

TUpDetectWizardGroupData::TUpDetectWizardGroupData(const TVirtualTree *tree, IruvoMarlun *com)
    : FCom(com)
{
    TData *d = TData::Data();
    if (!FCom && d)
        FCom = d->Com();
    if (!tree && d)
        tree = d->Treeview.get();
    if (!tree)
        return;
    // A node that is not a fan node becomes a group entry. The tree's order is kept, and
    // HasOnlyOneFloorplan, GetFirstFanGroupID and the root setters depend on it because they take
    // the first match.
    for (const TStructureTreeNodeData *n : tree->GetStructurList()) {
        auto e = std::make_unique<TUpDetectWizardGroupDataEntry>(n->NodeType == stFanNode ? TFan : TGroup, n->NodeID, n->ParentID, n->Title,
                                                                 n->FanAdress, n->FanInterfaceID, n->FanInterfaceAddress, n->FloorPlanFileName);
        // The stored rectangle (the displayed one is widened to the fans).
        e->FTopLeftX = n->OldTopLeftX;
        e->FTopLeftY = n->OldTopLeftY;
        e->FBottomRightX = n->OldBottomRightX;
        e->FBottomRightY = n->OldBottomRightY;
        FGroupsAndFans.push_back(std::move(e));
    }
}

// The new entry goes to the end of the list, so a group created under an existing one comes after
// its parent, as the save pass needs. FStored stays false until InsertZone has succeeded, which
// keeps SaveDeleted from asking the database to delete a zone it never had.
void TUpDetectWizardGroupData::Add(TGroupType nodeType, int32_t nodeID, int32_t parentID, const QString &name, const QString &fanAddress)
{
    auto e = std::make_unique<TUpDetectWizardGroupDataEntry>(nodeType, nodeID, parentID, name, fanAddress, -1, QString(), QString());
    e->FStatus = sNew;
    e->FStored = false;
    FGroupsAndFans.push_back(std::move(e));
}

TGroupData TUpDetectWizardGroupData::GetGroup(int index) const
{
    TGroupData g;
    if (index < 0 || index >= GetCount())
        return g;
    const auto &e = *FGroupsAndFans[size_t(index)];
    g.ID = e.FID;
    g.parentID = e.FParentID;
    g.Name = e.FName;
    g.FanAddress = e.FFanAddress;
    g.Art = e.FNodeType;
    g.Status = e.FStatus;
    g.InterfaceID = e.FInterfaceID;
    g.InterfaceAdr = e.FInterfaceAdr;
    g.MapFileName = e.FMapFileName;
    // An area is reported only when it is more than one unit wide and high. The corners 0,0 and
    // 1,1 fail the test (1 > 0 + 1 is false), and Area then keeps its default value. QRect counts
    // both corner points as inside, so x from 0 to 10 gives a width of 11.
    if (e.FBottomRightX > e.FTopLeftX + 1 && e.FBottomRightY > e.FTopLeftY + 1)
        g.Area = QRect(QPoint(e.FTopLeftX, e.FTopLeftY), QPoint(e.FBottomRightX, e.FBottomRightY));
    return g;
}

int32_t TUpDetectWizardGroupData::GetMaxGroupID() const
{
    // Fans count as well as groups, so an id above the result is unused in the whole list. An
    // empty list gives -1, and CreateNewGroups then starts at 0.
    int32_t m = -1;
    for (const auto &e : FGroupsAndFans)
        m = std::max(m, e->FID);
    return m;
}

int32_t TUpDetectWizardGroupData::GetFirstFanGroupID() const
{
    for (const auto &e : FGroupsAndFans)
        if (e->FNodeType == TGroup && !HasSubGroups(e->FID))
            return e->FID;
    return -1;
}

bool TUpDetectWizardGroupData::HasSubGroups(int32_t groupID) const
{
    for (const auto &e : FGroupsAndFans)
        if (e->FNodeType == TGroup && e->FParentID == groupID)
            return true;
    return false;
}

bool TUpDetectWizardGroupData::HasChildren(int32_t groupID) const
{
    for (const auto &e : FGroupsAndFans)
        if (e->FParentID == groupID)
            return true;
    return false;
}

bool TUpDetectWizardGroupData::HasOnlyOneFloorplan() const
{
    // The single plan has to belong to the first entry of the list. A plan on a later entry gives
    // false, even when it is the only one.
    if (FGroupsAndFans.empty() || FGroupsAndFans.front()->FMapFileName.isEmpty())
        return false;
    for (size_t i = 1; i < FGroupsAndFans.size(); ++i)
        if (!FGroupsAndFans[i]->FMapFileName.isEmpty())
            return false;
    return true;
}

void TUpDetectWizardGroupData::SetRootFloorPlan(const QString &file)
{
    for (const auto &e : FGroupsAndFans)
        if (e->FNodeType == TGroup && e->FParentID <= 0) {
            e->FMapFileName = file;
            return;
        }
}

void TUpDetectWizardGroupData::SetRootName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return;
    for (const auto &e : FGroupsAndFans)
        if (e->FNodeType == TGroup && e->FParentID <= 0) {
            e->FName = name;
            return;
        }
}

TUpDetectWizardGroupDataEntry *TUpDetectWizardGroupData::FindGroup(int32_t groupID) const
{
    for (const auto &e : FGroupsAndFans)
        if (e->FNodeType == TGroup && e->FID == groupID)
            return e.get();
    return nullptr;
}

void TUpDetectWizardGroupData::RenameGroup(int32_t groupID, const QString &newName)
{
    if (auto *e = FindGroup(groupID)) {
        e->FName = newName;
        // A new group has to stay sNew, otherwise the save would call UpdateZone for an id the
        // database does not know. A deleted group stays deleted.
        if (e->FStatus != sNew && e->FStatus != sDeleted)
            e->FStatus = sChanged;
    }
}

void TUpDetectWizardGroupData::DeleteGroup(int32_t groupID)
{
    // The mark also replaces sNew. A group that was created and deleted in the same run is
    // therefore neither inserted (not sNew) nor deleted in the database (not stored).
    if (auto *e = FindGroup(groupID))
        e->FStatus = sDeleted;
}

void TUpDetectWizardGroupData::MarkGroupForDeletion(int32_t groupID)
{
    if (auto *e = FindGroup(groupID))
        e->FStatus = sDeletionPending;
}

// Moves child groups and fans alike. Just the status sNone turns into sChanged, so new entries are
// still inserted and deleted ones stay deleted.
void TUpDetectWizardGroupData::MoveChildren(int32_t oldParentID, int32_t newParentID)
{
    for (const auto &e : FGroupsAndFans)
        if (e->FParentID == oldParentID) {
            e->FParentID = newParentID;
            if (e->FStatus == sNone)
                e->FStatus = sChanged;
        }
}

bool TUpDetectWizardGroupData::IsInterfaceInUse(int32_t interfaceID) const
{
    // A fan marked sDeletionPending still occupies its interface; one marked sDeleted does not.
    for (const auto &e : FGroupsAndFans)
        if (e->FNodeType == TFan && e->FInterfaceID == interfaceID && e->FStatus != sDeleted)
            return true;
    return false;
}

// Tells whether the fans of the old interface can join the new one without two fans sharing an
// address. The two ids must differ: with the same id a live fan would be compared with itself and
// the answer would be false.
bool TUpDetectWizardGroupData::CanMoveFansInterface(int32_t oldInterfaceID, int32_t newInterfaceID) const
{
    // Finds the first and last list index of an interface's fans, to narrow the comparison below.
    // The range may contain foreign entries: with fans of interface 1 at 2 and 5 and one of
    // interface 3 at 4, the range for interface 1 is 2 to 5, and live() skips the entries in
    // between.
    auto span = [this](int32_t id, int &first, int &last) {
        first = last = -1;
        for (int i = 0; i < GetCount(); ++i) {
            const auto &e = *FGroupsAndFans[size_t(i)];
            if (e.FNodeType == TFan && e.FInterfaceID == id) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
    };
    int oldFirst, oldLast, newFirst, newLast;
    span(oldInterfaceID, oldFirst, oldLast);
    span(newInterfaceID, newFirst, newLast);
    // An interface without fans cannot cause a clash.
    if (oldFirst < 0 || newFirst < 0)
        return true;
    auto live = [](const TUpDetectWizardGroupDataEntry &e, int32_t id) {
        return e.FNodeType == TFan && e.FInterfaceID == id && e.FStatus != sDeleted && e.FStatus != sDeletionPending;
    };
    for (int i = newFirst; i <= newLast; ++i) {
        const auto &n = *FGroupsAndFans[size_t(i)];
        if (!live(n, newInterfaceID))
            continue;
        for (int j = oldFirst; j <= oldLast; ++j) {
            const auto &o = *FGroupsAndFans[size_t(j)];
            if (live(o, oldInterfaceID) && o.FFanAddress == n.FFanAddress)
                return false;
        }
    }
    return true;
}

// Addresses are not compared here, so CanMoveFansInterface has to be asked first.
void TUpDetectWizardGroupData::MoveFansInterface(int32_t oldInterfaceID, int32_t newInterfaceID)
{
    for (const auto &e : FGroupsAndFans)
        if (e->FNodeType == TFan && e->FInterfaceID == oldInterfaceID) {
            e->FInterfaceID = newInterfaceID;
            if (e->FStatus == sNone)
                e->FStatus = sChanged;
        }
}

// Walks the list once. A parent has to come before its new children, because its insert supplies
// the id that their own InsertZone call passes as parent. The first negative result ends the pass;
// groups handled before it stay saved and keep the status sNone.
TSaveResult TUpDetectWizardGroupData::SaveNewAndChanged(const TUpdateGroupIDs &updateIDs)
{
    // A stored id may equal the temporary id of a later new group. Each
    // parent link is therefore replaced at most once per pass, and only the
    // entries whose own id was given by the database are skipped as
    // replacement targets.
    std::set<const TUpDetectWizardGroupDataEntry *> parentReplaced;
    for (const auto &p : FGroupsAndFans) {
        TUpDetectWizardGroupDataEntry &e = *p;
        if (e.FNodeType != TGroup)
            continue;
        int32_t r = 0;
        if (e.FStatus == sNew) {
            OleCheck(FCom->InsertZone(e.FParentID, e.FName, QString(), 0, 0, 1, 1, r), "InsertZone");
            if (r < 0)
                return SaveResultOf(r);
            // Kept aside because the links below still hold the temporary id while e.FID is about
            // to change.
            const int32_t temporary = e.FID;
            if (updateIDs)
                updateIDs(temporary, r);
            // Example: A has the temporary id 11 and its child B has 12. The database stores A as
            // 12, so B's parent becomes 12. When B is stored as 13, the search for children of 12
            // meets B itself; the set excludes it, otherwise B would become its own parent.
            for (const auto &c : FGroupsAndFans)
                if (c->FParentID == temporary && !parentReplaced.count(c.get())) {
                    c->FParentID = r;
                    parentReplaced.insert(c.get());
                }
            e.FID = r;
            e.FStatus = sNone;
            e.FStored = true;
        } else if (e.FStatus == sChanged) {
            OleCheck(FCom->UpdateZone(e.FID, e.FParentID, e.FName, e.FMapFileName, e.FTopLeftX, e.FTopLeftY, e.FBottomRightX,
                                      e.FBottomRightY, r),
                     "UpdateZone");
            if (r < 0)
                return SaveResultOf(r);
            e.FStatus = sNone;
        }
    }
    return rOK;
}

TSaveResult TUpDetectWizardGroupData::SaveDeleted()
{
    for (const auto &e : FGroupsAndFans) {
        // Groups still pending deletion are removed too. On a negative result the method returns
        // at once and the group keeps its mark.
        if (e->FNodeType != TGroup || (e->FStatus != sDeleted && e->FStatus != sDeletionPending) || !e->FStored)
            continue;
        int32_t r = 0;
        OleCheck(FCom->DeleteZone(e->FID, r), "DeleteZone");
        if (r < 0)
            return SaveResultOf(r);
        e->FStatus = sDeleted;
    }
    return rOK;
}

TUpDetectWizardGroupPresenter::TUpDetectWizardGroupPresenter(const TolvaDetectWizardGroupFull_Intf &view, const TVirtualTree *tree,
                                                             IruvoMarlun *com)
    : FData(std::make_unique<TUpDetectWizardGroupData>(tree, com))
    , FView(view)
{
}

void TUpDetectWizardGroupPresenter::ShowGroups(const TolvaDetectWizardGroupFull_Intf &v)
{
    // The view is rebuilt from scratch. Groups pending deletion are still shown, those marked
    // sDeleted are not.
    CallView(v.ClearGroupTree);
    for (int i = 0; i < FData->GetCount(); ++i) {
        const TGroupData g = FData->GetGroup(i);
        if (g.Status != sDeleted)
            CallView(v.AddGroupToTree, g.Art, g.ID, g.parentID, g.Name, g.FanAddress, g.InterfaceID, g.InterfaceAdr, g.MapFileName);
    }
}

void TUpDetectWizardGroupPresenter::CreateNewGroups(const QString &name, int count, int32_t parentID)
{
    int32_t id = FData->GetMaxGroupID() + 1;
    // A count below 2, including 0, creates one group with the name as given and no number added.
    if (count < 2) {
        FData->Add(TGroup, id, parentID, name, QString());
    } else {
        QString base = name;
        for (int k = 1; k <= count; ++k) {
            const QString number = QString::number(k);
            // The base is shortened just enough for the number to fit into 64 characters. With a
            // name of 64 characters, number 1 cuts the base to 63 and number 10 cuts it to 62, so
            // both results are exactly 64 long.
            if (base.size() + number.size() > kMaxGroupNameLength)
                base.truncate(kMaxGroupNameLength - int(number.size()));
            FData->Add(TGroup, id++, parentID, base + number, QString());
        }
    }
    ShowGroups();
}

void TUpDetectWizardGroupPresenter::RenameGroup(int32_t groupID, const QString &newName)
{
    FData->RenameGroup(groupID, newName);
    ShowGroups();
}

void TUpDetectWizardGroupPresenter::DeleteGroup(int32_t groupID, const TUpdateGroupIDs &updateFanCallback)
{
    // A group with children needs a new parent for them first. A negative answer leaves the list
    // and the view untouched. The callback runs after the links have moved and receives the old
    // and the new parent id.
    if (FData->HasChildren(groupID)) {
        // Without a dialog there is no choice: the same as a cancel.
        const int32_t newParent = FView.SelectNewParentGroupNode ? FView.SelectNewParentGroupNode(groupID) : -1;
        if (newParent < 0)
            return;
        FData->MarkGroupForDeletion(groupID);
        FData->MoveChildren(groupID, newParent);
        FData->DeleteGroup(groupID);
        if (updateFanCallback)
            updateFanCallback(groupID, newParent);
    } else {
        FData->DeleteGroup(groupID);
    }
    ShowGroups();
}

// The group itself is checked first, then its ancestors. The walk ends with false at a parent id
// of 0 or at an id that no group has.
bool TUpDetectWizardGroupPresenter::HasDeletedParent(int32_t groupID) const
{
    int32_t id = groupID;
    // A chain without a cycle visits at most GetCount() groups, so the limit of one step more is
    // reached only when the links run in a circle.
    for (int guard = 0; guard <= FData->GetCount(); ++guard) {
        const TUpDetectWizardGroupDataEntry *e = FData->FindGroup(id);
        if (!e)
            return false;
        if (e->FStatus == sDeleted || e->FStatus == sDeletionPending)
            return true;
        if (e->FParentID == 0)
            return false;
        id = e->FParentID;
    }
    return false; // a cycle in the parent links
}
