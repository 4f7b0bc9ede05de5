// Exports of ruvobusv3.so.
#include "busstack.h"

#include "BusStackExports.h"
#include "Ruvobusv3Library.h"

using buslib::RuvobusLibrary;

BUSSTACK_DEFINE_EXPORTS(RuvobusLibrary, nullptr)
