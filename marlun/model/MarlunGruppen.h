#pragma once
// The zones of the logged-in user's configuration (RUVO_LUEFTERZONEN): count,
// read, insert, change and delete them, the cache of the parent links of the
// zones this manager has seen, and the IO engine's question which zones lie
// at the ends of the tree below a zone (ILogicalGroupCacheReader). Zones and
// fans of a configuration share one id space (GetNewParent).
//
// GetZone serves its indices from the rows read at the first call of a
// read-out; the rows are read again when the count was reset, after the last
// index was served, and after a write of this manager.

#include "marlun/model/ILogicalGroupCacheReader.h"
#include "marlun/model/OrderedHash.h"
#include "marlun/types/MarlunRecords.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

// New id for a zone or a fan: the larger of the highest zone id and the
// highest fan id of the configuration, plus one; read in the caller's
// transaction. -1 while the application is locked or when either cannot be
// read.
int32_t GetNewParent(TMarlunDatenbank &Database, int32_t ConfigurationID);

class TMarlunGruppen final : public ILogicalGroupCacheReader
{
public:
    TMarlunGruppen(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);
    ~TMarlunGruppen() override = default;
    TMarlunGruppen(const TMarlunGruppen &) = delete;
    TMarlunGruppen &operator=(const TMarlunGruppen &) = delete;

    // Number of zones; -1 when refused or on an error.
    int32_t GetZonesCount();
    // The zone at the 1-based index in zone-id order. Not logged in: zoneid
    // -1; locked, or an index outside the zones: the record as passed; no
    // zones: zoneid -1.
    void GetZone(int32_t Index, ZoneEntry &Entry);
    // New zone id; -1 refused or failed; -2 without "S" on 1003.
    int32_t InsertZone(int32_t ParentID, const QString &Name, const QString &FileName, int32_t UpperLeftX,
                       int32_t UpperLeftY, int32_t LowerRightX, int32_t LowerRightY);
    // 0; -1 refused, failed, or a parent that is the zone or below it; -2 no right.
    int32_t UpdateZone(int32_t GroupID, int32_t NewParentID, const QString &NewName, const QString &NewFileName,
                       int32_t UpperLeftX, int32_t UpperLeftY, int32_t LowerRightX, int32_t LowerRightY);
    // Deletes the zone, every zone below it, every fan placed in any of them
    // (with all its placements), and what is keyed by those zones and fans,
    // in one transaction: 0; -1 refused; -2 no right; -3 failed (nothing
    // changed).
    int32_t DeleteZone(int32_t GroupID);

    // The zones must be counted again (logout, and when all zones went).
    void Clear();
    // Forgets every cached zone (all zones of the configuration went).
    void ClearGroupCache();
    // Adds the zone's parent link or sets the parent of a cached zone.
    void AddToGroupCache(int32_t GroupID, int32_t ParentID);
    qsizetype CachedZoneCount() const { return FGroupsCache.Count(); }

    std::vector<const TLogicalGroupCacheEntry *> getAllEndSubGroups(int32_t GroupID) const override;

    // Called after DeleteZone committed, with the ids of the fans it deleted.
    std::function<void(const std::vector<int32_t> &FanIDs)> FansDeleted;

    int32_t FGroupCount = -1;

private:
    int32_t configuration() const;
    void closeWalk();

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    TOrderedHash<TLogicalGroupCacheEntry> FGroupsCache;
    bool FWalkOpen = false;
    std::vector<ZoneEntry> FWalkRows;
};
