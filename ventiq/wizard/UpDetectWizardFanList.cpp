/*
 * Keeps the fans the detect wizard works on, those already in the database and those found now,
 * and writes the differences back. An entry's status decides what a save does: a found fan is
 * inserted, a changed one moved and updated, a deleted one removed, an existing one left alone.
 * Replacing an id on a stored fan therefore marks it as changed. A group's id may be temporary
 * until the group is saved, so ids must be replaced before the fans are saved. Both save calls
 * work on one index, and each skips the entries meant for the other.
 */
#include "ventiq/wizard/UpDetectWizardFanList.h"

#include "ventiq/core/ComApi.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/core/VirtualTree.h"

#include <array>

TUpDetectWizardFanList::TUpDetectWizardFanList(Empty, IruvoMarlun *com)
    : FCom(com)
{
}

// Loads the fans of the structure tree. Any argument left null is taken from the data module when
// there is one; without a tree the list stays empty.
TUpDetectWizardFanList::TUpDetectWizardFanList(const TVirtualTree *tree, IruvoMarlun *com, const TFanProfileList *profiles,
                                               const TECInterfaceList *interfaces)
    : FCom(com)
{
    TData *d = TData::Data();
    if (d) {
        if (!FCom)
            FCom = d->Com();
        if (!tree)
            tree = d->Treeview.get();
        if (!profiles)
            profiles = d->FanDeviceTypes.get();
        if (!interfaces)
            interfaces = d->InterfaceList.get();
    }
    if (!tree)
        return;
    for (const TStructureTreeNodeData *n : tree->GetStructurList()) {
        if (n->NodeType != stFanNode || !n->ParentNodeData)
            continue;
        // A missing profile or interface does not drop the fan: its protocol id becomes -1 or its
        // stack name empty.
        const TFanProfile *profile = profiles ? profiles->GetDeviceTypeEntry(n->FanDeviceTypeID) : nullptr;
        const TECInterface *intf = interfaces ? interfaces->Read(n->FanInterfaceID) : nullptr;
        auto e = std::make_unique<TUpDetectWizardFanDataEntry>(n->FanAdress, n->ParentNodeData->NodeID, n->FanInterfaceID, n->FanInterfaceAddress,
                                                               n->FanDeviceTypeID, intf ? intf->StackName() : QString(),
                                                               profile ? profile->MinProtocolID : -1);
        e->FID = n->NodeID;
        e->FXPos = n->TopLeftX;
        e->FYPos = n->TopLeftY;
        e->FStoredName = n->Title;
        e->FStoredNameGenerated = n->Title == e->Location();
        FFoundFanList.push_back(std::move(e));
    }
}

// The returned pointer is borrowed. It survives further additions, because the entries are held by
// unique_ptr, but not the erasing in DeleteFan and DeleteFans.
TUpDetectWizardFanDataEntry *TUpDetectWizardFanList::AddFan(const QString &address, int32_t groupID, int32_t interfaceID,
                                                           const QString &interfaceAddress, const QString &stackName, int32_t fanType,
                                                           int32_t fanIdentification, TFanEntryType status)
{
    auto e = std::make_unique<TUpDetectWizardFanDataEntry>(address, groupID, interfaceID, interfaceAddress, fanType, stackName, fanIdentification);
    e->FStatus = status;
    FFoundFanList.push_back(std::move(e));
    return FFoundFanList.back().get();
}

// For a fan known only by its serial number. The address stays empty, and so takes no place in
// GetNextAvailableAddress, until SetFanAddressBySerialNumber fills it.
TUpDetectWizardFanDataEntry *TUpDetectWizardFanList::AddFanBySerial(const QString &serialNumber, int32_t interfaceID, const QString &interfaceAddr,
                                                                   int32_t groupID, const QString &stackName, int32_t fanType,
                                                                   int32_t fanIdentification)
{
    TUpDetectWizardFanDataEntry *e = AddFan(QString(), groupID, interfaceID, interfaceAddr, stackName, fanType, fanIdentification, feFound);
    e->FSerialNumber = serialNumber;
    return e;
}

TUpDetectWizardFanDataEntry *TUpDetectWizardFanList::GetFan(int index) const
{
    return index >= 0 && index < Count() ? FFoundFanList[size_t(index)].get() : nullptr;
}

TUpDetectWizardFanDataEntry *TUpDetectWizardFanList::GetFan(int32_t interfaceID, const QString &address) const
{
    for (const auto &e : FFoundFanList)
        if (e->FInterfaceID == interfaceID && e->FFanAddress == address)
            return e.get();
    return nullptr;
}

std::vector<TUpDetectWizardFanDataEntry *> TUpDetectWizardFanList::GetFansForGroup(int32_t groupID) const
{
    std::vector<TUpDetectWizardFanDataEntry *> r;
    for (const auto &e : FFoundFanList)
        if (e->FGroupID == groupID && e->FStatus != feDeleted)
            r.push_back(e.get());
    return r;
}

namespace {
// A fan the database holds, changed in this run or not: deleting it must
// reach the database. Any other entry was only found in this run.
bool isStored(const TUpDetectWizardFanDataEntry &e) { return e.FStatus == feExisting || e.FStatus == feChanged; }
} // namespace

void TUpDetectWizardFanList::DeleteFan(int32_t interfaceID, const QString &fanAddress)
{
    // An entry already deleted stays as it is: its deletion is still to be
    // saved, and a fan found at its address since is the one meant.
    for (auto it = FFoundFanList.begin(); it != FFoundFanList.end(); ++it)
        if ((*it)->FInterfaceID == interfaceID && (*it)->FFanAddress == fanAddress && (*it)->FStatus != feDeleted) {
            // Erasing frees the entry and moves the later indexes down by one; marking keeps both.
            if (isStored(**it))
                (*it)->FStatus = feDeleted;
            else
                FFoundFanList.erase(it);
            return;
        }
}

void TUpDetectWizardFanList::DeleteFans(int32_t interfaceID)
{
    for (auto it = FFoundFanList.begin(); it != FFoundFanList.end();) {
        if ((*it)->FInterfaceID == interfaceID && isStored(**it))
            (*it)->FStatus = feDeleted;
        else if ((*it)->FInterfaceID == interfaceID && (*it)->FStatus != feDeleted) {
            it = FFoundFanList.erase(it);
            continue;
        }
        ++it;
    }
}

void TUpDetectWizardFanList::UpdateStatusToFoundInThisSession()
{
    for (const auto &e : FFoundFanList)
        if (e->FStatus == feThisTime)
            e->FStatus = feFound;
}

// From here to EndIDReplacement each entry takes at most one new group id and one new interface
// id. Without this, replacing 5 by 6 and then 6 by 7 would carry a fan from 5 on to 7. The sets
// hold plain pointers, so no entry may be erased in between.
void TUpDetectWizardFanList::BeginIDReplacement()
{
    FOnce = true;
    FGroupReplaced.clear();
    FInterfaceReplaced.clear();
}

void TUpDetectWizardFanList::EndIDReplacement()
{
    FOnce = false;
    FGroupReplaced.clear();
    FInterfaceReplaced.clear();
}

void TUpDetectWizardFanList::ReplaceInterface(int32_t oldID, int32_t newID, const QString &name)
{
    for (const auto &e : FFoundFanList) {
        if (e->FInterfaceID != oldID || (FOnce && FInterfaceReplaced.count(e.get())))
            continue;
        e->FInterfaceID = newID;
        e->FInterfaceAddress = name;
        // Only a stored fan becomes changed. A found one is inserted with the new id anyway, and a
        // deleted one must stay deleted.
        if (e->FStatus == feExisting)
            e->FStatus = feChanged;
        if (FOnce)
            FInterfaceReplaced.insert(e.get());
    }
}

// Like ReplaceInterface but keeps the interface address. Both share one set, so within a
// replacement run an entry taken by either is passed over by the other.
void TUpDetectWizardFanList::ReplaceInterfaceID(int32_t oldID, int32_t newID)
{
    for (const auto &e : FFoundFanList) {
        if (e->FInterfaceID != oldID || (FOnce && FInterfaceReplaced.count(e.get())))
            continue;
        e->FInterfaceID = newID;
        if (e->FStatus == feExisting)
            e->FStatus = feChanged;
        if (FOnce)
            FInterfaceReplaced.insert(e.get());
    }
}

void TUpDetectWizardFanList::ReplaceGroupID(int32_t oldID, int32_t newID)
{
    for (const auto &e : FFoundFanList) {
        if (e->FGroupID != oldID || (FOnce && FGroupReplaced.count(e.get())))
            continue;
        // FOldGroupID stays the group the fan is stored in: a fan moved to a
        // new group, whose id is replaced again when the group is saved, is
        // taken out of its stored group, not out of the temporary one.
        e->FGroupID = newID;
        if (e->FStatus == feExisting)
            e->FStatus = feChanged;
        if (FOnce)
            FGroupReplaced.insert(e.get());
    }
}

void TUpDetectWizardFanList::SetFanAddressBySerialNumber(const QString &serialNumber, const QString &address)
{
    for (const auto &e : FFoundFanList)
        if (e->FSerialNumber == serialNumber) {
            e->FFanAddress = address;
            return;
        }
}

// Gives the lowest free address on the interface, the delivery address last, or a null string when
// none is free or the stack is neither 1 nor 2. Status plays no part: the address of a deleted
// entry still counts as taken.
QString TUpDetectWizardFanList::GetNextAvailableAddress(const QString &, int32_t interfaceID, int32_t stackID) const
{
    if (stackID == 1) {
        // One word per group 1..255; bit 31 stands for the missing fan 32.
        std::array<uint32_t, 256> used;
        // Fan f of group g is bit f - 1: with 2/3 taken, word 2 is 0x80000004. A group is full at
        // 0xFFFFFFFF.
        used.fill(0x80000000u);
        for (const auto &e : FFoundFanList) {
            if (e->FInterfaceID != interfaceID)
                continue;
            const QStringList parts = e->FFanAddress.split(QLatin1Char('/'));
            if (parts.size() != 2)
                continue;
            bool okG = false, okF = false;
            const int g = parts[0].toInt(&okG), f = parts[1].toInt(&okF);
            if (okG && okF && g >= 1 && g <= 255 && f >= 1 && f <= 31)
                used[size_t(g)] |= 1u << (f - 1);
        }
        bool deliveryFree = false;
        for (int g = 1; g <= 255; ++g) {
            uint32_t w = used[size_t(g)];
            if (w == 0xFFFFFFFFu)
                continue;
            int bit = 0;
            // Ends because w is not full. With 1/1 and 1/2 taken, w is 0x80000003, bit 2 is clear
            // and the answer is 1/3.
            while (w & (1u << bit))
                ++bit;
            // On an empty interface this passes over 1/1 and gives 1/2.
            if (g == 1 && bit == 0) {
                // "1/1" is the delivery address: handed out only when nothing else is free.
                deliveryFree = true;
                w |= 1u;
                // If 1/1 was the last free place of group 1, go on to group 2; the search below
                // would find no clear bit.
                if (w == 0xFFFFFFFFu)
                    continue;
                bit = 0;
                while (w & (1u << bit))
                    ++bit;
            }
            return QStringLiteral("%1/%2").arg(g).arg(bit + 1);
        }
        return deliveryFree ? QStringLiteral("1/1") : QString();
    }
    if (stackID == 2) {
        std::set<int> taken;
        for (const auto &e : FFoundFanList) {
            bool ok = false;
            const int a = e->FFanAddress.toInt(&ok);
            if (e->FInterfaceID == interfaceID && ok)
                taken.insert(a);
        }
        // 1 is the delivery address of new fans: handed out last.
        int b = 0;
        bool oneFree = false;
        // The set is sorted, so the first jump of more than one from b is the lowest gap: with 1,
        // 2 and 4 taken, 4 is above 3 and the answer is 3.
        for (int c : taken) {
            if (c > b + 1) {
                if (b + 1 != 1)
                    return QString::number(b + 1);
                oneFree = true;
                // Address 1 is free and so is 2: b is set to 1, so that 2 is the next candidate.
                // With only 3 taken the answer is 2.
                if (c > 2)
                    c = 1;
            }
            b = c;
        }
        // Nothing taken: step over 1, so that the first fan gets 2.
        if (b == 0 && !oneFree)
            b = 1;
        if (b + 1 <= 247)
            return QString::number(b + 1);
        return oneFree ? QStringLiteral("1") : QString();
    }
    return QString();
}

TSaveResult TUpDetectWizardFanList::SaveNewAndChangedFan(int index)
{
    TUpDetectWizardFanDataEntry *e = GetFan(index);
    if (!e)
        return rOK;
    int32_t r = 0;
    if (e->FStatus == feFound || e->FStatus == feThisTime) {
        OleCheck(FCom->InsertFan(e->FFanAddress, e->FFanType, e->FInterfaceID, e->Location(), QString(), r), "InsertFan");
        // A negative result is an error code; otherwise it is the new fan's id.
        if (r < 0)
            return SaveResultOf(r);
        e->FID = r;
        OleCheck(FCom->InsertFanIntoZone(e->FID, e->FGroupID, e->FXPos, e->FYPos, r), "InsertFanIntoZone");
        if (e->FFanFeatures.size() == 8)
            OleCheck(FCom->InsertFanFeatures(e->FID, e->FFanFeatures.join(QString()), e->FFanIdentification, r), "InsertFanFeatures");
        // Stored once: a second pass must not insert it again.
        e->FStatus = feExisting;
        return rOK;
    }
    if (e->FStatus == feChanged) {
        // Taken out of the stored group even if only the interface changed, then put into the
        // present one. A failure on the way returns with the status still feChanged.
        OleCheck(FCom->DeleteFanFromZone(e->FID, e->FOldGroupID, r), "DeleteFanFromZone");
        if (r < 0)
            return SaveResultOf(r);
        OleCheck(FCom->InsertFanIntoZone(e->FID, e->FGroupID, e->FXPos, e->FYPos, r), "InsertFanIntoZone");
        if (r < 0)
            return SaveResultOf(r);
        OleCheck(FCom->UpdateFan(e->FID, e->FFanAddress, e->FFanType, e->FInterfaceID, e->ChangedName(), QString(), r), "UpdateFan");
        if (r < 0)
            return SaveResultOf(r);
        e->FStatus = feExisting;
        e->FOldGroupID = e->FGroupID;
    }
    return rOK;
}

TSaveResult TUpDetectWizardFanList::SaveDeletedFan(int index)
{
    TUpDetectWizardFanDataEntry *e = GetFan(index);
    if (!e || e->FStatus != feDeleted)
        return rOK;
    int32_t r = 0;
    // The zone the database holds it in: a fan moved to another group in
    // this run and then deleted was never saved in the new one.
    OleCheck(FCom->DeleteFanFromZone(e->FID, e->FOldGroupID, r), "DeleteFanFromZone");
    if (r < 0)
        return SaveResultOf(r);
    // Features go before the fan they belong to, and the fan itself last.
    if (e->FStackName.toUpper() == QLatin1String("MODBUS")) {
        OleCheck(FCom->DeleteFanFeatures(e->FID, r), "DeleteFanFeatures");
        if (r < 0)
            return SaveResultOf(r);
    }
    OleCheck(FCom->DeleteFan(e->FID, r), "DeleteFan");
    return SaveResultOf(r);
}
