#pragma once
// The Bluetooth layer is not part of this build: loading it fails the way a
// PC without a Bluetooth stack does (with the events of that case).

#include <QString>

#include <cstdint>

namespace ruvocom {

// Loads the Bluetooth layer; false (event 1044) when no stack is there.
bool LoadBluetoothLayer();
// Link connect of a Bluetooth adapter: 0, or 15 (no stack; event 1029 with
// the address and "12"), 14 (no radio) or 9.
int32_t ConnectBluetoothLink(const QString &address);
// Serial parameters of a Bluetooth adapter by AT commands: 13 for values the
// adapter does not take (before any radio traffic), else the link result.
int32_t ConfigureBluetoothSerial(const QString &address, uint32_t baud, uint16_t parity, uint16_t dataBits,
                                 uint16_t stopBits);
// Renames a Bluetooth adapter: 13 for a name it does not take, else the link result.
int32_t RenameBluetoothAdapter(const QString &address, const QString &name);
// Pairs the PC with a Bluetooth device (BluetoothPair).
int32_t PairBluetooth(const QString &address);

} // namespace ruvocom
