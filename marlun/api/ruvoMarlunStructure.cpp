// Methods of the API object for the installation structure of the
// logged-in user's configuration: zones, fans, their placements and feature
// rows; the managers behind them and the caches that the logout empties.

#include "ruvoMarlun.h"

#include "MarlunBaudraten.h"
#include "MarlunComputer.h"
#include "MarlunGeraetetypen.h"
#include "MarlunGruppen.h"
#include "MarlunParitaet.h"
#include "MarlunSchnittstellen.h"
#include "MarlunStacks.h"
#include "MarlunVentilatoren.h"

void TruvoMarlun::CreateStructureManagers()
{
    FInterfaces = std::make_unique<TMarlunSchnittstellen>(*FDB, *FPermissionMgr);
    FComputers = std::make_unique<TMarlunComputer>(*FDB, *FPermissionMgr);
    FStacks = std::make_unique<TMarlunStacks>(*FDB, *FPermissionMgr);
    FDeviceTypes = std::make_unique<TMarlunGeraetetypen>(*FDB, *FPermissionMgr);
    FGroups = std::make_unique<TMarlunGruppen>(*FDB, *FPermissionMgr);
    FFans = std::make_unique<TMarlunVentilatoren>(*FDB, *FPermissionMgr, *FDeviceTypes, *FInterfaces);
    // Deleting zones deletes fans, and deleting every fan and zone empties
    // the zone cache: each manager hears of the other's deletes.
    FGroups->FansDeleted = [this](const std::vector<int32_t> &fans) { FFans->ForgetFans(fans); };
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
ILogicalGroupCacheReader &TruvoMarlun::ZoneCacheReader() { return *FGroups; }

// ---------------------------------------------------------------------------
// Zones

HRESULT TruvoMarlun::GetZonesCount(int32_t &Value)
{
    return Run("GetZonesCount", Value, -1, [&](int32_t &r) { r = FGroups->GetZonesCount(); });
}

HRESULT TruvoMarlun::GetZone(int32_t Index, ZoneEntry &Value)
{
    return Run("GetZone", Value, ZoneEntry(), [&](ZoneEntry &r) { FGroups->GetZone(Index, r); });
}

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

HRESULT TruvoMarlun::GetFanFromID(int32_t configurationID, int32_t fanID, FanEntry &Value)
{
    FanEntry start;
    start.LastFan = 2;
    return Run("GetFanFromID", Value, start, [&](FanEntry &r) { FFans->GetFanFromID(configurationID, fanID, r); });
}

HRESULT TruvoMarlun::DeleteAllFansAndZones(int32_t &Value)
{
    return Run("DeleteAllFansAndZones", Value, -1, [&](int32_t &r) { r = FFans->DeleteAllFansAndZones(); });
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

HRESULT TruvoMarlun::GetFanFeatures(int32_t fanID, FanFeatureEntry &Value)
{
    return Run("GetFanFeatures", Value, FanFeatureEntry(), [&](FanFeatureEntry &r) { FFans->GetFanFeatures(fanID, r); });
}
