#pragma once
// The fan-details cache: one table per bus interface (in the order of the
// interface list), each from a fan's bus address to its TFanEntry. The API
// object looks fans up here for every FCL line it routes and in its failure
// reaction; the fan list fills it. Nothing here reads the database.

#include "marlun/model/FanEntry.h"

#include <QString>

#include <cstdint>
#include <vector>

class TFanGroupCache;

class TFanDetailsCache
{
public:
    bool IsEmpty() const { return FInterfaces.empty(); }
    const std::vector<TIntRec> &Interfaces() const { return FInterfaces; }

    // Appends an empty table for the interface, sized for Size fans.
    void AddInterface(int32_t InterfaceID, int32_t Size);
    // A new entry under the address in the interface's table; nothing when
    // there is no table or the address is held (the held entry keeps its
    // state). True when an entry was made.
    bool AddFan(int32_t InterfaceID, const QString &Address, int32_t DeviceID);

    // The first table with that interface id, or null.
    TSZHash *GetInterfaceFans(int32_t InterfaceID) const;
    // With an interface above 0 only its table, else every table in order,
    // the first hit winning; null on a miss.
    TFanEntry *GetCachedFanDetails(int32_t InterfaceID, const QString &FanAddress) const;
    // Moves a fan to a new bus address: pending fields cleared, the entry
    // re-keyed (dropped when another entry holds the new address), and its
    // group-cache entries re-keyed from interface:old to interface:new.
    void UpdateCachedFanDetailsAddress(int32_t InterfaceID, const QString &OldFanAddress, const QString &NewFanAddress,
                                       TFanGroupCache &groups);
    // Frees every table with its entries.
    void Clear();

private:
    std::vector<TIntRec> FInterfaces;
};
