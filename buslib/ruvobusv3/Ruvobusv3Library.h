#pragma once
// The one library state of ruvobusv3.so.

#include "BusStackLibrary.h"

namespace buslib {

TBusStackLibrary &RuvobusLibrary();

} // namespace buslib
