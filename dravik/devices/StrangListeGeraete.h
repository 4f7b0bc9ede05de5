#pragma once
// What a device search of the strand list finds, and the pending objects of
// its device set-up.

#include "PriorityTimers.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One device found by a search (not the device classes of the libraries).
class TDevice
{
public:
    TDevice(uint16_t DeviceType, const QString &Address, const QString &Description, uint16_t Location, bool Paired)
        : FTyp(DeviceType), FAddress(Address), FDescription(Description), FLocation(Location), FPaired(Paired)
    {
    }

    uint16_t FTyp;
    QString FAddress;
    QString FDescription;
    uint16_t FLocation;
    bool FPaired;
};

using TDeviceList = std::vector<std::unique_ptr<TDevice>>;
