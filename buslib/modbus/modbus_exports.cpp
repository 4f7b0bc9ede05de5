// Exports of modbus.so.
#include "buslib/include/busstack.h"

#include "buslib/busstack/BusStackExports.h"
#include "buslib/modbus/ModbusLibrary.h"

using buslib::ModbusLibrary;

BUSSTACK_DEFINE_EXPORTS(ModbusLibrary, "modbus")

extern "C" {

// Sets the flag that StartTimer checks before it starts supervision.
BUSSTACK_EXPORT int32_t EnableDataCrashDetection(const TAddress *address)
{
    return buslib::Guarded([&] { return buslib::SetModbusDataCrash(address, true); }, int32_t(RC_NOT_FOUND));
}

// Clears the flag, so no new supervision starts; a timer already running still reports unless a
// send or reply stops it.
BUSSTACK_EXPORT int32_t DisableDataCrashDetection(const TAddress *address)
{
    return buslib::Guarded([&] { return buslib::SetModbusDataCrash(address, false); }, int32_t(RC_NOT_FOUND));
}

} // extern "C"
