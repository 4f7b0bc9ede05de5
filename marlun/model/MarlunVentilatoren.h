#pragma once
// The fans of the logged-in user's configuration: the fan rows
// (RUVO_LUEFTER), their feature rows (RUVO_LUEFTERFUNKTIONEN), their
// placements in zones (RUVO_ZONENLUEFTER), the fan list through which the
// main program loads its installation, and the caches the rest of the
// library reads: the fan-details tables (FCL routing, failure reaction), the
// fan group cache (IO engine) and the insert backlog.
//
// Walks read their rows when they start and serve them from memory: the fan
// list (GetFanFirst, GetFanNext) and the fans of a zone (GetFanFromZone, read
// again for another zone, after its last index and when its count was
// reset). No other call ends a walk.
//
// Deleting a fan or a zone deletes what is keyed by the fan (placements,
// icon entries, IO and time-switch links, feature row) in the same
// transaction, and drops exactly the deleted fans' and placements' entries
// from the group cache.

#include "marlun/model/FanDetailsCache.h"
#include "marlun/model/FanGroupCache.h"
#include "marlun/types/MarlunRecords.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TMarlunBerechtigungen;
class TMarlunDatenbank;
class TMarlunGeraetetypen;
class TMarlunSchnittstellen;

class TMarlunVentilatoren
{
public:
    TMarlunVentilatoren(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr,
                        TMarlunGeraetetypen &DeviceTypes, TMarlunSchnittstellen &Interfaces);

    // Fans of the configuration; -1 refused or on an error.
    int32_t GetFanCount();
    // Fans on one interface; -1 not logged in or error, -2 locked.
    int32_t GetFanCountForInterface(int32_t InterfaceID);

    // New id; -1 refused or failed; -2 without "S" on 1005.
    int32_t InsertFan(const QString &Address, int32_t ModelID, int32_t HWInterfaceID, const QString &Location,
                      const QString &SWVersion);
    int32_t UpdateFan(int32_t FanID, const QString &Address, int32_t ModelID, int32_t HWInterfaceID,
                      const QString &Location, const QString &SWVersion);
    int32_t DeleteFan(int32_t FanID);
    // -1 also when the fan has a feature row already.
    int32_t InsertFanFeatures(int32_t FanID, const QString &Features, int32_t ProtocolID);
    // -2 without "S" on 1004.
    int32_t DeleteFanFeatures(int32_t FanID);
    // The record as passed when refused; empty text and 0 without a row.
    void GetFanFeatures(int32_t FanID, FanFeatureEntry &Entry);

    // 0 the list is open, -1 refused or failed.
    int32_t GetFanFirst();
    // One placement per call: LastFan 0; then LastFan 1 without fan data,
    // again and again; -1 on a read error. The record as passed when refused.
    void GetFanNext(FanEntry &Entry);
    // LastFan 2; fanID the fan's id when found. The record as passed when refused.
    void GetFanFromID(int32_t ConfigurationID, int32_t FanID, FanEntry &Entry);
    // 0; -1 refused; -2 without "S" on 1003, 1004 or 1005 (tested in this
    // order); -3 failed (nothing changed).
    int32_t DeleteAllFansAndZones();

    // Placements.
    int32_t GetFanCountForZone(int32_t GroupID);
    void GetFanFromZone(int32_t GroupID, int32_t Index, FanEntry &Entry);
    int32_t InsertFanIntoZone(int32_t FanID, int32_t GroupID, int32_t PosX, int32_t PosY);
    int32_t UpdateFanInZone(int32_t FanID, int32_t GroupID, int32_t PosX, int32_t PosY);
    int32_t DeleteFanFromZone(int32_t FanID, int32_t GroupID);

    // Caches.
    TFanEntry *GetCachedFanDetails(int32_t InterfaceID, const QString &FanAddress) const
    {
        return FInterfaces.GetCachedFanDetails(InterfaceID, FanAddress);
    }
    void UpdateCachedFanDetailsAddress(int32_t InterfaceID, const QString &OldFanAddress, const QString &NewFanAddress)
    {
        FInterfaces.UpdateCachedFanDetailsAddress(InterfaceID, OldFanAddress, NewFanAddress, FFanCache);
    }
    TSZHash *GetInterfaceFans(int32_t InterfaceID) const { return FInterfaces.GetInterfaceFans(InterfaceID); }
    TFanGroupCache &GetFanGroupCache() { return FFanCache; }
    const TFanDetailsCache &FanDetails() const { return FInterfaces; }
    void ClearFanCache();
    // Resets the walks (logout).
    void Clear();
    // Drops every group-cache entry of fans deleted elsewhere (a zone's delete).
    void ForgetFans(const std::vector<int32_t> &FanIDs);

    // Called after DeleteAllFansAndZones committed: every zone went.
    std::function<void()> AllZonesDeleted;

private:
    int32_t configuration() const;
    void closeFanWalk();
    void closeZoneWalk();
    std::vector<FanEntry> readZoneRows(int32_t GroupID);
    void openZoneWalk(int32_t GroupID, std::vector<FanEntry> Rows);
    void fillDeviceType(FanEntry &Entry) const;

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    TMarlunGeraetetypen &FDeviceTypes;
    TMarlunSchnittstellen &FInterfaceMgr;

    // The fan list: its rows, the next one, and whether it is open.
    std::vector<FanEntry> FFanRows;
    size_t FFanNext = 0;
    bool FFanWalkOpen = false;
    // The features of the configuration's fans, read with the fan list and
    // answered from while it is open (the tree load asks for every fan's);
    // dropped when the list closes or this object changes features.
    QHash<int32_t, FanFeatureEntry> FWalkFeatures;
    bool FWalkFeaturesValid = false;

    // The fans of one zone: the rows of its walk, read by the count that
    // starts the walk (or by the walk's first call) and kept until its end.
    int32_t FLastReadGroupID = -1;
    int32_t FFansInGroupCount = -1;
    bool FZoneWalkOpen = false;
    std::vector<FanEntry> FZoneRows;

    TFanDetailsCache FInterfaces;
    TFanGroupCache FFanCache;
    // Fan id -> interface id ":" address, for fans inserted while this lives.
    QHash<int32_t, QString> FFanCacheInsertBacklog;
};
