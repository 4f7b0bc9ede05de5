/*
 * Holds the one library object that creates TModbus connections, and switches the data-crash mode
 * of a connection found by name in that same object.
 */
#include "buslib/modbus/ModbusLibrary.h"

#include "buslib/busstack/BusStackMessages.h"
#include "buslib/common/Eventlog.h"
#include "buslib/common/StringTools.h"
#include "buslib/modbus/ModbusRTU.h"

namespace buslib {

namespace {
const TEventMessage ModbusMessages[] = BUSSTACK_MESSAGES(7000, "modbus.dll");
}

TBusStackLibrary &ModbusLibrary()
{
    // Built on the first call, once even if threads race for it; later calls return the same
    // object with its connections.
    static TBusStackLibrary library(
        [] {
            TBusLibraryIdentity id;
            id.FileName = QStringLiteral("modbus.dll");
            id.SourceName = QStringLiteral("modbus");
            id.Description = QStringLiteral("Modbus");
            id.EventBase = 7000;
            id.Block = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
            id.DefaultBaud = 19200;
            id.DefaultParity = 2; // even
            id.TraceUsbStopBits = true;
            return id;
        }(),
        ModbusMessages,
        [](TBusStackLibrary &lib, const TConnectionParams &p) -> std::unique_ptr<TBusStackTemplate> {
            return std::make_unique<TModbus>(lib, p);
        });
    return library;
}

int32_t SetModbusDataCrash(const TAddress *address, bool on)
{
    // A null from Find stays null through the cast, so an unknown name and a connection of another
    // type both give 101.
    auto *c = dynamic_cast<TModbus *>(ModbusLibrary().Find(AddressToString(address)));
    if (!c)
        return 101;
    c->SetDataCrashDetection(on);
    return 0;
}

} // namespace buslib
