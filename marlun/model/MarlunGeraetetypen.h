#pragma once
// The device types (RUVO_GERAETEKENNUNG, shared by all configurations), read
// once into memory in geraeteid order and emptied at logout. Users of the
// groups 1 and 2 see every type, all others only the officially available
// ones.

#include "marlun/types/MarlunRecords.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

struct TDeviceType
{
    int32_t DeviceTypeID = 0;
    QString DeviceTypeName;
    int32_t adressbreite_logisch = 0;
    int32_t adressbreite_physikalisch = 0;
    int32_t datenbreite_logisch = 0;
    int32_t datenbreite_physikalisch = 0;
    int32_t StackID = 0;
    int32_t StackDeviceID = 0;
    int32_t ErrorListEntryCount = 0;
    QString FailureTime;
    QString OfficiallyAvailable;
    int32_t MinProtocollID = -1;
    int32_t MaxProtocollID = -1;
    int32_t Selfdescribing = 0;
};

class TMarlunGeraetetypen
{
public:
    TMarlunGeraetetypen(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    // Fills the empty table; a failed read leaves it empty.
    void LoadDeviceTypes();
    void Clear();
    bool IsEmpty() const { return devicetypes.empty(); }
    // The loaded type with that id, or null.
    const TDeviceType *FindByID(int32_t DeviceTypeID) const;

    // Visible types; -1 when refused.
    int32_t GetDeviceTypeCount();
    // The visible type at a 1-based position (index 0 also gives the first
    // type to groups 1 and 2); ID -1 when none or not logged in, -2 locked.
    DeviceTypeEntry GetDeviceType(int32_t Index);

    std::vector<TDeviceType> devicetypes;

private:
    bool seesAll() const;

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    QHash<int32_t, size_t> FByID;
};
