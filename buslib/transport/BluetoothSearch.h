#pragma once
// The Bluetooth part of the device search: a discovery on the chosen radio
// that keeps the maker's serial adapters only.

#include "buslib/transport/BluetoothStack.h"
#include "buslib/transport/DeviceSearch.h"

#include <QString>

#include <deque>

namespace ruvocom {

// Name prefix of the maker's adapters (exact case, trailing blank).
inline const QString &BluetoothNamePrefix()
{
    static const QString prefix = QStringLiteral("ruvomarvo ");
    return prefix;
}

// Whether a found device is one of the maker's adapters: its name begins
// with the prefix, its class of device is 0x1F00 and it offers exactly two
// services (services -1: they could not be read, which does not drop it).
bool IsMakersAdapter(const TBluetoothDevice &device, int services);

// Runs a discovery (the host's events keep being handled meanwhile; it ends
// when the stack reports it complete, after the guard time, or on thread
// message 2026) and appends a find of typ 5 for every adapter kept.
void AppendBluetoothDevices(std::deque<TDevice> &finds);

} // namespace ruvocom
