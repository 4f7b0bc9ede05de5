#pragma once
// One fan of a zone's list in the fan group cache: which fan, in which zone,
// through which bus interface, and the fan address that FCL lines to it
// carry (interface id, ":", the bus address, for example 3:12/4).

#include <QString>

#include <cstdint>

struct TFanCacheEntry
{
    TFanCacheEntry(int32_t ID, int32_t GroupID, int32_t InterfaceID, const QString &Address)
        : FID(ID), FGroupID(GroupID), FInterfaceID(InterfaceID), FAddress(Address)
    {
    }

    int32_t FID;
    int32_t FGroupID;
    int32_t FInterfaceID;
    QString FAddress;
};
