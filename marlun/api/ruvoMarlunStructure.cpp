// Methods of the API object for the installation structure of the
// logged-in user's configuration: zones, fans, their placements and feature
// rows; the managers behind them and the caches that the logout empties.

#include "marlun/api/ruvoMarlun.h"

#include "marlun/model/MarlunBaudraten.h"
#include "marlun/model/MarlunComputer.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGeraetetypen.h"
#include "marlun/model/MarlunGruppen.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/MarlunParitaet.h"
#include "marlun/model/MarlunSchnittstellen.h"
#include "marlun/model/MarlunStacks.h"
#include "marlun/model/MarlunVentilatoren.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QHash>

#include <mutex>

// Builds and frees the managers behind the installation structure, passes the zone and fan calls
// on to them through Run, and replaces a whole structure in one transaction.
// CreateStructureManagers has to run before any other method here, since they use the manager
// pointers unchecked. FGroups and FFans share knowledge of deletions through callbacks, so that
// neither keeps cached entries the other has removed. replaceStructure drives FFans, FInterfaces
// and FGroups directly and clears their caches itself when the transaction does not go through.
void TruvoMarlun::CreateStructureManagers()
{
    FInterfaces = std::make_unique<TMarlunSchnittstellen>(*FDB, *FPermissionMgr);
    FComputers = std::make_unique<TMarlunComputer>(*FDB, *FPermissionMgr);
    FStacks = std::make_unique<TMarlunStacks>(*FDB, *FPermissionMgr);
    FDeviceTypes = std::make_unique<TMarlunGeraetetypen>(*FDB, *FPermissionMgr);
    FGroups = std::make_unique<TMarlunGruppen>(*FDB, *FPermissionMgr);
    // FFans is built with references to FDeviceTypes and FInterfaces, so both must exist before
    // it.
    FFans = std::make_unique<TMarlunVentilatoren>(*FDB, *FPermissionMgr, *FDeviceTypes, *FInterfaces);
    // Deleting zones deletes fans, and deleting every fan and zone empties
    // the zone cache: each manager hears of the other's deletes.
    FGroups->FansDeleted = [this](const std::vector<int32_t> &fans) { FFans->ForgetFans(fans); };
    // Clear alone is not enough here: the logout also calls it and yet keeps the zone cache, so
    // the cache needs its own ClearGroupCache.
    FFans->AllZonesDeleted = [this] {
        FGroups->Clear();
        FGroups->ClearGroupCache();
    };
    // Logout: the zones are counted again, the fan walks and caches, the
    // device types and the interface cache are emptied; the zone cache stays.
    ClearCaches = [this] {
        FGroups->Clear();
        FFans->Clear();
        FFans->ClearFanCache();
        FDeviceTypes->Clear();
        FInterfaces->ClearInterfaceCache();
    };
}

// ClearCaches goes first because its lambda uses the managers freed below. They then go in the
// reverse order of their creation, so FFans is gone before the FDeviceTypes and FInterfaces it
// refers to.
void TruvoMarlun::FreeStructureManagers()
{
    ClearCaches = nullptr;
    FParities.reset();
    FBaudrates.reset();
    FFans.reset();
    FGroups.reset();
    FDeviceTypes.reset();
    FStacks.reset();
    FComputers.reset();
    FInterfaces.reset();
}

IFanCacheReader &TruvoMarlun::FanCacheReader() { return FFans->GetFanGroupCache(); }
// The zone manager is itself the reader, so the reference is valid only until
// FreeStructureManagers.
ILogicalGroupCacheReader &TruvoMarlun::ZoneCacheReader() { return *FGroups; }

// ---------------------------------------------------------------------------
// Zones

HRESULT TruvoMarlun::GetZonesCount(int32_t &Value)
{
    return Run("GetZonesCount", Value, -1, [&](int32_t &r) { r = FGroups->GetZonesCount(); });
}

// GetZone fills the entry by reference instead of returning it, so fields it leaves alone keep the
// values of a fresh ZoneEntry.
HRESULT TruvoMarlun::GetZone(int32_t Index, ZoneEntry &Value)
{
    return Run("GetZone", Value, ZoneEntry(), [&](ZoneEntry &r) { FGroups->GetZone(Index, r); });
}

// A result above 0 is the new zone's ID; replaceStructure relies on this and passes parentid 0 for
// a zone without a parent.
HRESULT TruvoMarlun::InsertZone(int32_t parentid, const QString &name, const QString &filename, int32_t upperleftx,
                                int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value)
{
    return Run("InsertZone", Value, -1, [&](int32_t &r) {
        r = FGroups->InsertZone(parentid, name, filename, upperleftx, upperlefty, lowerrightx, lowerrighty);
    });
}

HRESULT TruvoMarlun::UpdateZone(int32_t zoneid, int32_t newparentid, const QString &newname, const QString &newfilename,
                                int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty,
                                int32_t &Value)
{
    return Run("UpdateZone", Value, -1, [&](int32_t &r) {
        r = FGroups->UpdateZone(zoneid, newparentid, newname, newfilename, upperleftx, upperlefty, lowerrightx,
                                lowerrighty);
    });
}

// Fans deleted along with the zone are reported through FansDeleted, which makes FFans forget
// them.
HRESULT TruvoMarlun::DeleteZone(int32_t zoneid, int32_t &Value)
{
    return Run("DeleteZone", Value, -1, [&](int32_t &r) { r = FGroups->DeleteZone(zoneid); });
}

// ---------------------------------------------------------------------------
// Fans and placements

HRESULT TruvoMarlun::GetFanCountForZone(int32_t zoneid, int32_t &Value)
{
    return Run("GetFanCountForZone", Value, -1, [&](int32_t &r) { r = FFans->GetFanCountForZone(zoneid); });
}

HRESULT TruvoMarlun::GetFanFromZone(int32_t zoneid, int32_t Index, FanEntry &Value)
{
    return Run("GetFanFromZone", Value, FanEntry(), [&](FanEntry &r) { FFans->GetFanFromZone(zoneid, Index, r); });
}

// Creates the fan only; its place in a zone is a second step through InsertFanIntoZone. The two
// report success differently: here it is an ID above 0, there it is 0.
HRESULT TruvoMarlun::InsertFan(const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location,
                               const QString &swversion, int32_t &Value)
{
    return Run("InsertFan", Value, -1,
               [&](int32_t &r) { r = FFans->InsertFan(adress, modelID, hwinterfaceID, location, swversion); });
}

HRESULT TruvoMarlun::UpdateFan(int32_t fanID, const QString &adress, int32_t modelID, int32_t hwinterfaceID,
                               const QString &location, const QString &swversion, int32_t &Value)
{
    return Run("UpdateFan", Value, -1,
               [&](int32_t &r) { r = FFans->UpdateFan(fanID, adress, modelID, hwinterfaceID, location, swversion); });
}

HRESULT TruvoMarlun::DeleteFan(int32_t fanID, int32_t &Value)
{
    return Run("DeleteFan", Value, -1, [&](int32_t &r) { r = FFans->DeleteFan(fanID); });
}

HRESULT TruvoMarlun::InsertFanIntoZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value)
{
    return Run("InsertFanIntoZone", Value, -1,
               [&](int32_t &r) { r = FFans->InsertFanIntoZone(fanID, zoneid, posx, posy); });
}

HRESULT TruvoMarlun::UpdateFanInZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value)
{
    return Run("UpdateFanInZone", Value, -1, [&](int32_t &r) { r = FFans->UpdateFanInZone(fanID, zoneid, posx, posy); });
}

HRESULT TruvoMarlun::DeleteFanFromZone(int32_t fanID, int32_t zoneid, int32_t &Value)
{
    return Run("DeleteFanFromZone", Value, -1, [&](int32_t &r) { r = FFans->DeleteFanFromZone(fanID, zoneid); });
}

// Returns a number and no fan; the entries come from GetFanNext. The walk is held in FFans, so
// clearing the caches, as at logout, ends it.
HRESULT TruvoMarlun::GetFanFirst(int32_t &Value)
{
    return Run("GetFanFirst", Value, -1, [&](int32_t &r) { r = FFans->GetFanFirst(); });
}

HRESULT TruvoMarlun::GetFanNext(FanEntry &Value)
{
    return Run("GetFanNext", Value, FanEntry(), [&](FanEntry &r) { FFans->GetFanNext(r); });
}

HRESULT TruvoMarlun::GetFanCount(int32_t &Value)
{
    return Run("GetFanCount", Value, -1, [&](int32_t &r) { r = FFans->GetFanCount(); });
}

// Starts from an entry with LastFan 2 instead of a plain FanEntry, so that value stays if the
// manager does not set the field. This is also the one method here that takes the configuration
// from its caller.
HRESULT TruvoMarlun::GetFanFromID(int32_t configurationID, int32_t fanID, FanEntry &Value)
{
    FanEntry start;
    start.LastFan = 2;
    return Run("GetFanFromID", Value, start, [&](FanEntry &r) { FFans->GetFanFromID(configurationID, fanID, r); });
}

// Answers 0 on success. The zone cache lies in the other manager and is emptied through
// AllZonesDeleted.
HRESULT TruvoMarlun::DeleteAllFansAndZones(int32_t &Value)
{
    return Run("DeleteAllFansAndZones", Value, -1, [&](int32_t &r) { r = FFans->DeleteAllFansAndZones(); });
}

HRESULT TruvoMarlun::ReplaceStructure(const StructureEntry &Structure, int32_t &FailedTag, int32_t &Value)
{
    // Set outside the lambda, so the caller gets a defined tag even if the lambda does not run.
    FailedTag = 0;
    return Run("ReplaceStructure", Value, -1, [&](int32_t &r) { r = replaceStructure(Structure, FailedTag); });
}

// Returns 0 when everything is committed, -1 when the guard refuses and -3 when the transaction
// cannot begin or commit. An entry that cannot be inserted gives -4 and puts its Tag into
// failedTag. A -2 from a manager is passed on without a tag, and a failed deletion of fans and
// zones keeps the manager's own code.
int32_t TruvoMarlun::replaceStructure(const StructureEntry &s, int32_t &failedTag)
{
    // The managers' own transactions join the one begun here, so the deletion
    // and every insert are committed together or rolled back together. The
    // SQL layer's lock is held throughout: no statement of another thread can
    // run inside this transaction.
    std::lock_guard<std::recursive_mutex> lock(FDB->FLock);
    const QString source = QStringLiteral("ReplaceStructure");
    // Nobody logged in or the application locked: refused before anything starts.
    const TMarlunGuard guard{source, source + QStringLiteral(": Aufruf vor Anmeldung"),
                             source + QStringLiteral(": versuchter Funktionsaufruf trotz gesperrter Anwendung"), 0, QChar(), QString(), -1, -2};
    if (CheckGuard(guard, *FPermissionMgr, *FDB) != TGuardRefusal::None)
        return -1;
    int32_t result = 0;
    bool committed = false;
    try {
        // Declared inside the try block so that it is destroyed, and an uncommitted transaction
        // rolled back, before the catch block or the check of committed below clears the caches.
        TMarlunTransaction transaction(*FDB);
        // Nothing has been deleted yet, so this return can leave the caches as they are.
        if (!transaction.Active())
            return -3;
        // Fans refer to interfaces, so they go before the interfaces do.
        result = FFans->DeleteAllFansAndZones();
        if (result == 0) {
            const int32_t r = FInterfaces->DeleteAllInterfaces();
            // Keeps 0 and -2 and folds every other code into -3; a -1, for example, becomes -3.
            result = r == 0 ? 0 : r == -2 ? -2 : -3;
        }
        // Map the IDs used inside the given structure to those the database assigns. If an
        // interface with id 7 is inserted as 42, a fan naming interface 7 is stored with 42.
        QHash<int32_t, int32_t> interfaceIDs, zoneIDs;
        // The test of result in the loop condition stops at the first failure and also skips both
        // loops when the deletion failed.
        for (qsizetype i = 0; result == 0 && i < s.Interfaces.size(); ++i) {
            const StructureInterfaceEntry &e = s.Interfaces[i];
            const int32_t id = FInterfaces->InsertInterface(e.computerid, e.interfaceadress, e.stackID, e.interfacetype,
                                                            QString(), 0, 0, 0, 100);
            if (id <= 0) {
                // An id of -1 gives result -4 with the entry's Tag; an id of -2 gives -2 with tag
                // 0, as it is not blamed on the entry.
                result = id == -2 ? -2 : -4;
                failedTag = result == -4 ? e.Tag : 0;
            } else {
                interfaceIDs.insert(e.id, id);
            }
        }
        for (qsizetype i = 0; result == 0 && i < s.Nodes.size(); ++i) {
            const StructureNodeEntry &e = s.Nodes[i];
            int32_t r = 0;
            if (!e.IsFan) {
                // A parent has to stand before its children in Nodes. Zone 5 with parent 0,
                // inserted as 31, lets a later zone 9 with parent 5 find 31; in the opposite order
                // the lookup gives -1 and the whole replacement ends with -4.
                const int32_t parent = e.parentid == 0 ? 0 : zoneIDs.value(e.parentid, -1);
                r = parent < 0 ? -1 : FGroups->InsertZone(parent, e.name, e.floorplan, 0, 0, 0, 0);
                if (r > 0)
                    zoneIDs.insert(e.id, r);
            } else if (!zoneIDs.contains(e.parentid) || !interfaceIDs.contains(e.interfaceID)) {
                // A fan needs a zone inserted earlier in this loop and an interface from the same
                // structure; without either it counts as a failed entry.
                r = -1;
            } else {
                r = FFans->InsertFan(e.fanadress, e.modelID, interfaceIDs.value(e.interfaceID), e.name, QString());
                // Here r holds the new fan's ID and is passed on as such. The placement answers 0
                // on success, which is turned into 1 because the check below takes 0 for a
                // failure.
                if (r > 0)
                    r = FFans->InsertFanIntoZone(r, zoneIDs.value(e.parentid), e.posx, e.posy) == 0 ? 1 : -1;
            }
            if (r <= 0) {
                result = r == -2 ? -2 : -4;
                failedTag = result == -4 ? e.Tag : 0;
            }
        }
        if (result == 0) {
            committed = transaction.Commit();
            if (!committed)
                result = -3;
        }
    } catch (...) {
        // The transaction has been rolled back; the caches may hold entries of it.
        if (ClearCaches)
            ClearCaches();
        // ClearCaches leaves the zone cache alone, so zones inserted by the lost transaction have
        // to be dropped separately.
        FGroups->ClearGroupCache();
        throw;
    }
    if (!committed) {
        // Rolled back: the caches filled or emptied on the way no longer match
        // the database; they are read again on the next load.
        if (ClearCaches)
            ClearCaches();
        FGroups->ClearGroupCache();
        Log()->Send(TLogging::LevelError, source,
                    QStringLiteral("Struktur nicht ersetzt, nichts geändert. Code: %1, Eintrag: %2").arg(result).arg(failedTag));
        // The tag is other than 0 only together with -4, where it names the entry that stopped the
        // replacement.
        return result;
    }
    Log()->Send(TLogging::LevelDetail, source,
                QStringLiteral("Struktur ersetzt: %1 Schnittstellen, %2 Zonen und Lüfter").arg(s.Interfaces.size()).arg(s.Nodes.size()));
    return 0;
}

HRESULT TruvoMarlun::InsertFanFeatures(int32_t fanID, const QString &features, int32_t protocolID, int32_t &Value)
{
    return Run("InsertFanFeatures", Value, -1,
               [&](int32_t &r) { r = FFans->InsertFanFeatures(fanID, features, protocolID); });
}

HRESULT TruvoMarlun::DeleteFanFeatures(int32_t fanID, int32_t &Value)
{
    return Run("DeleteFanFeatures", Value, -1, [&](int32_t &r) { r = FFans->DeleteFanFeatures(fanID); });
}

// Filled by reference like the fan and zone entries, starting from an empty FanFeatureEntry.
HRESULT TruvoMarlun::GetFanFeatures(int32_t fanID, FanFeatureEntry &Value)
{
    return Run("GetFanFeatures", Value, FanFeatureEntry(), [&](FanFeatureEntry &r) { FFans->GetFanFeatures(fanID, r); });
}
