#pragma once
// What the rest of the transport library uses of the Bluetooth parts:
// links of connections (BluetoothConnection.h), adapter configuration,
// pairing and the Bluetooth device search.

#include "buslib/transport/BluetoothConnection.h"
#include "buslib/transport/BluetoothPair.h"
#include "buslib/transport/BluetoothSearch.h"
#include "buslib/transport/BluetoothStack.h"

#include <QString>

#include <cstdint>

namespace ruvocom {

// Serial parameters of an adapter by AT commands (set_communication_params
// on a Bluetooth connection): 0, 13, 15, 14, 9 or 19.
int32_t ConfigureBluetoothSerial(const QString &address, uint32_t baud, uint16_t parity, uint16_t dataBits,
                                 uint16_t stopBits);
// Renames an adapter: 0, 13, 15, 14, 9 or 19.
int32_t RenameBluetoothAdapter(const QString &address, const QString &name);

// Marks an adapter as being configured; false when it already is (a second
// configuration of the same adapter is refused with 20 meanwhile).
bool BeginAdapterConfiguration(const QString &address);
void EndAdapterConfiguration(const QString &address);

// State of the link of a connection (0 to 4), -1 without a link (tests).
RUVOCOM_VISIBLE int BluetoothLinkState(int32_t handle);
// Whether the link of a connection is retrying at the reconnect interval.
RUVOCOM_VISIBLE bool BluetoothLinkRetrying(int32_t handle);

} // namespace ruvocom
