#pragma once
// The one library state of modbus.so.

#include "buslib/busstack/BusStackLibrary.h"

namespace buslib {

TBusStackLibrary &ModbusLibrary();
// EnableDataCrashDetection / DisableDataCrashDetection: 0, or 101 for an unknown name.
int32_t SetModbusDataCrash(const TAddress *address, bool on);

} // namespace buslib
