#pragma once
// Keeps the fan-details cache keyed by the addresses the fans answer to while
// FCL lines change them. A line that sets DEVICE_ADDRESS, FAN_ADDRESS or
// FAN_GROUP only announces the new address: it waits in the fan's entry until
// the SET of RESET, which makes it the fan's key (the MODBUS address, else
// group "/" bus address). An answer that reports DEVICE_ADDRESS_OEM or
// DEVICE_ADDRESS_QRV re-keys the fan at once.

#include <QString>

#include <cstdint>

class TMarlunVentilatoren;
struct TFanEntry;

class TFanAddressTracker
{
public:
    explicit TFanAddressTracker(TMarlunVentilatoren &fans) : FFans(fans) {}

    // A line on its way to the cached fan at interfaceID and address.
    void FollowCommand(int32_t interfaceID, const QString &address, TFanEntry &fan, const QString &fcl);
    // An answer on its way to the host.
    void FollowAnswer(const QString &answer);

private:
    TMarlunVentilatoren &FFans;
};
