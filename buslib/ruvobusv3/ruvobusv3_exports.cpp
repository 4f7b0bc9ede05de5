// Exports of ruvobusv3.so.
#include "buslib/include/busstack.h"

#include "buslib/busstack/BusStackExports.h"
#include "buslib/ruvobusv3/Ruvobusv3Library.h"

using buslib::RuvobusLibrary;

// Passes the accessor, whose first call builds the library state.
BUSSTACK_DEFINE_EXPORTS(RuvobusLibrary, nullptr)
