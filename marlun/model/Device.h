#pragma once
// One device that a device discovery of a communication process reported.

#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TDevice
{
public:
    // The 8-bit texts arrive from the control connection (Windows-1252).
    TDevice(uint16_t InterfaceType, const QByteArray &Address, const QByteArray &Description, uint16_t Location,
            bool Paired)
        : FInterfaceType(InterfaceType), FAddress(Windows1252::Decode(Address)),
          FDescription(Windows1252::Decode(Description)), FLocation(Location), FPaired(Paired)
    {
    }

    uint16_t FInterfaceType; // connection type of the found device
    QString FAddress;        // port name, IP address, USB serial number or Bluetooth address
    QString FDescription;
    uint16_t FLocation;
    bool FPaired;            // a Bluetooth device is already paired
};
