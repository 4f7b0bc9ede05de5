/*
 * Holds the fans of each zone in ordered lists and finds them by zone, address or fan id. The
 * lists own the entries, while the index by fan id holds raw pointers to them, so AddFan and
 * takeEntry change list, index and entry count together. Deleting and re-keying go through
 * takeEntry for that reason. A re-keyed entry is a new object, so older pointers to it are dead.
 */
#include "marlun/model/FanGroupCache.h"

#include <algorithm>
#include <tuple>

TFanGroupCache::~TFanGroupCache() { ClearCache(); }

std::unique_ptr<TFanGroupList> TFanGroupCache::CreateGroupList() { return std::make_unique<TFanGroupList>(); }

void TFanGroupCache::AddFan(int32_t GroupID, int32_t FanID, const QString &FanAddress, int32_t InterfaceID)
{
    const QString zone = QString::number(GroupID);
    TFanGroupList *list = FGroupCache.Find(zone);
    if (!list) {
        FGroupCache.Add(zone, CreateGroupList());
        list = FGroupCache.Find(zone);
    }
    if (list->Find(FanAddress))
        return;
    auto entry = std::make_unique<TFanCacheEntry>(FanID, GroupID, InterfaceID, FanAddress);
    TFanCacheEntry *raw = entry.get();
    list->Add(FanAddress, std::move(entry));
    FByFan[FanID].append(raw);
    ++FEntries;
}

// Returns a copy of the index record, which callers may walk while entries are taken out. The
// index is in order of adding, which can differ from walk order, hence the sort.
QVector<TFanCacheEntry *> TFanGroupCache::entriesOf(int32_t FanID) const
{
    QVector<TFanCacheEntry *> entries = FByFan.value(FanID);
    if (entries.size() < 2)
        return entries;
    // Walk order: the zone list's position, then the entry's within it.
    auto position = [this](const TFanCacheEntry *e) {
        uint64_t outer = 0, inner = 0;
        const QString zone = QString::number(e->FGroupID);
        FGroupCache.SeqOf(zone, outer);
        if (const TFanGroupList *list = FGroupCache.Find(zone))
            list->SeqOf(e->FAddress, inner);
        return std::make_tuple(outer, inner);
    };
    // Pairs compare by zone first: an entry at (1, 7) comes before one at (2, 0).
    std::sort(entries.begin(), entries.end(),
              [&](const TFanCacheEntry *a, const TFanCacheEntry *b) { return position(a) < position(b); });
    return entries;
}

// Null means the entry was not in its list, and then index and count are untouched. An emptied
// zone list stays in place, so the zone keeps its position.
std::unique_ptr<TFanCacheEntry> TFanGroupCache::takeEntry(TFanCacheEntry *entry)
{
    TFanGroupList *list = FGroupCache.Find(QString::number(entry->FGroupID));
    if (!list)
        return nullptr;
    std::unique_ptr<TFanCacheEntry> owned = list->Take(entry->FAddress);
    if (!owned)
        return nullptr;
    auto it = FByFan.find(entry->FID);
    if (it != FByFan.end()) {
        // The entry is still alive here because owned holds it; only its pointer leaves the index.
        it->removeOne(entry);
        if (it->isEmpty())
            FByFan.erase(it);
    }
    --FEntries;
    return owned;
}

void TFanGroupCache::DeleteFan(int32_t FanID)
{
    const QVector<TFanCacheEntry *> entries = entriesOf(FanID);
    if (!entries.isEmpty())
        takeEntry(entries.first());
}

void TFanGroupCache::DeleteFanEverywhere(int32_t FanID)
{
    // value() gives a copy, needed because takeEntry shrinks or erases the index record during the
    // loop. Each entry is freed as its returned pointer is dropped.
    for (TFanCacheEntry *e : FByFan.value(FanID))
        takeEntry(e);
}

void TFanGroupCache::DeleteFanFromGroup(int32_t FanID, int32_t GroupID)
{
    for (TFanCacheEntry *e : FByFan.value(FanID))
        if (e->FGroupID == GroupID)
            takeEntry(e);
}

void TFanGroupCache::rekey(TFanCacheEntry *entry, const QString &NewAddress, int32_t InterfaceID)
{
    // The old entry must leave first, or an unchanged address would count as a duplicate in
    // AddFan. It lives on in old to supply zone and fan id.
    std::unique_ptr<TFanCacheEntry> old = takeEntry(entry);
    if (old)
        AddFan(old->FGroupID, old->FID, NewAddress, InterfaceID);
}

void TFanGroupCache::UpdateAddress(int32_t FanID, const QString &NewAddress)
{
    const QVector<TFanCacheEntry *> entries = entriesOf(FanID);
    if (!entries.isEmpty())
        rekey(entries.first(), NewAddress, entries.first()->FInterfaceID);
}

void TFanGroupCache::UpdateAddress(const QString &OldAddress, const QString &NewAddress)
{
    for (const auto &zone : FGroupCache) {
        TFanCacheEntry *e = zone.Value->Find(OldAddress);
        if (e && e->FAddress == OldAddress) {
            rekey(e, NewAddress, e->FInterfaceID);
            return;
        }
    }
}

void TFanGroupCache::UpdateFanEverywhere(int32_t FanID, const QString &NewAddress, int32_t InterfaceID)
{
    // The loop runs over a snapshot, so the entries that rekey adds are not visited again.
    for (TFanCacheEntry *e : entriesOf(FanID))
        rekey(e, NewAddress, InterfaceID);
}

void TFanGroupCache::ClearCache()
{
    // The index goes first, so it never points to entries the lists have already freed.
    FByFan.clear();
    FGroupCache.Clear();
    FEntries = 0;
}

const TFanGroupList *TFanGroupCache::getFansForGroup(int32_t GroupID) const
{
    // Null when the zone never got a list since the last clear; a zone whose fans were all removed
    // gives an empty list.
    return FGroupCache.Find(QString::number(GroupID));
}

const TFanCacheEntry *TFanGroupCache::getFanByID(int32_t FanID) const
{
    const QVector<TFanCacheEntry *> entries = entriesOf(FanID);
    return entries.isEmpty() ? nullptr : entries.first();
}
