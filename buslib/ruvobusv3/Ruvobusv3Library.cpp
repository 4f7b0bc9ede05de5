/*
 * Joins the protocol's identity, its event messages and a factory for TRuvobusv3 objects into one
 * library state. The state is a function-local static, so the first call of RuvobusLibrary()
 * builds it and later calls return the same object.
 */
#include "buslib/ruvobusv3/Ruvobusv3Library.h"

#include "buslib/busstack/BusStackMessages.h"
#include "buslib/common/Eventlog.h"
#include "buslib/ruvobusv3/Ruvobusv3Handler.h"

namespace buslib {

namespace {
// The base 3000 appears again as EventBase below; change both together.
const TEventMessage RuvobusMessages[] = BUSSTACK_MESSAGES(3000, "ruvobusv3.dll");
}

TBusStackLibrary &RuvobusLibrary()
{
    static TBusStackLibrary library(
        [] {
            TBusLibraryIdentity id;
            id.FileName = QStringLiteral("ruvobusv3.dll");
            id.SourceName = QStringLiteral("ruvobusv3");
            id.Description = QStringLiteral("ruvoBUS V3");
            id.EventBase = 3000;
            id.DefaultBaud = 9600;
            id.DefaultParity = 0; // none
            id.CheckPerformanceCounter = true;
            return id;
        }(),
        RuvobusMessages,
        [](TBusStackLibrary &lib, const TConnectionParams &p) -> std::unique_ptr<TBusStackTemplate> {
            return std::make_unique<TRuvobusv3>(lib, p);
        });
    return library;
}

} // namespace buslib
