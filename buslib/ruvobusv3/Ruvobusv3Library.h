#pragma once
// The one library state of ruvobusv3.so.

#include "buslib/busstack/BusStackLibrary.h"

namespace buslib {

TBusStackLibrary &RuvobusLibrary();

} // namespace buslib
