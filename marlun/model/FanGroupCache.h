#pragma once
// The fan group cache: per zone the list of fans placed in it, each with the
// fan address its FCL lines carry. The IO engine reads it to find the fans
// it switches (IFanCacheReader); the fan manager fills and changes it.
//
// Lists are keyed by the zone id's decimal text and kept in the order they
// were made; a list is keyed by fan address and ignores an address it holds.
// Looking a fan up by its id goes through an index that knows the fan's
// entries and picks the first in walk order.

#include "marlun/model/IFanCacheReader.h"

#include <QHash>
#include <QVector>

#include <memory>

class TFanGroupCache final : public IFanCacheReader
{
public:
    TFanGroupCache() = default;
    ~TFanGroupCache() override;
    TFanGroupCache(const TFanGroupCache &) = delete;
    TFanGroupCache &operator=(const TFanGroupCache &) = delete;

    // A new, empty list that ignores duplicate keys.
    static std::unique_ptr<TFanGroupList> CreateGroupList();

    // Adds the fan to the zone's list (made when missing) under FanAddress,
    // unless the list holds that address.
    void AddFan(int32_t GroupID, int32_t FanID, const QString &FanAddress, int32_t InterfaceID);
    // Removes the fan's first entry in walk order; its other entries stay.
    void DeleteFan(int32_t FanID);
    // Removes every entry of the fan.
    void DeleteFanEverywhere(int32_t FanID);
    // Removes the fan's entry in that zone's list.
    void DeleteFanFromGroup(int32_t FanID, int32_t GroupID);
    // The fan's first entry takes the new address and goes to the end of its
    // list (dropped when the list holds the address already).
    void UpdateAddress(int32_t FanID, const QString &NewAddress);
    // The first list whose entry under OldAddress has exactly that address:
    // that entry is re-keyed as above.
    void UpdateAddress(const QString &OldAddress, const QString &NewAddress);
    // Every entry of the fan takes the new address and interface.
    void UpdateFanEverywhere(int32_t FanID, const QString &NewAddress, int32_t InterfaceID);
    void ClearCache();

    // Entries in all lists.
    qsizetype EntryCount() const { return FEntries; }

    const TFanGroupList *getFansForGroup(int32_t GroupID) const override;
    const TFanCacheEntry *getFanByID(int32_t FanID) const override;

private:
    // The fan's entries, first in walk order first.
    QVector<TFanCacheEntry *> entriesOf(int32_t FanID) const;
    // Takes the entry out of its list (and the index) and hands it back.
    std::unique_ptr<TFanCacheEntry> takeEntry(TFanCacheEntry *entry);
    void rekey(TFanCacheEntry *entry, const QString &NewAddress, int32_t InterfaceID);

    TOrderedHash<TFanGroupList> FGroupCache;
    QHash<int32_t, QVector<TFanCacheEntry *>> FByFan;
    qsizetype FEntries = 0;
};
