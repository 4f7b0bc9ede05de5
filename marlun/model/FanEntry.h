#pragma once
// The fan-details cache of the API library: per bus interface a hash table
// from a fan's bus address to what the library keeps about the fan while it
// runs (interface, device type, the last failure word the failure reaction
// recorded, the label of its reports, and bus addresses announced but not
// yet taken).

#include "gemeinsamme_bibliotheken/database/SZHash.h"

#include <QString>

#include <cstdint>
#include <memory>

struct TFanEntry
{
    int32_t FinterfaceID = 0;
    int32_t FdeviceID = 0;
    QString Flasterror;
    QString Flog_adr;
    QString FruvoBUSGroup;
    QString FruvoBUSAddr;
    QString FMODBUSAddr;
};

// One interface's table; the table owns its TFanEntry objects.
struct TIntRec
{
    int32_t InterfaceID = 0;
    std::unique_ptr<TSZHash> Fans;
};
