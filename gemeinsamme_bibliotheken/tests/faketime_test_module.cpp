// A module with the test clock built in, loaded by the test clock's test to
// show that a loaded library keeps a clock of its own.
#include "gemeinsamme_bibliotheken/platform/FakeTime.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT void faketime_module_set_date(double date)
{
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    clock->SetDate(date);
    // Held on purpose: the manipulation lives while the module holds it.
}

EXPORT int faketime_module_is_manipulating()
{
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    const bool manipulating = clock->FIsManipulating;
    clock->Free();
    return manipulating ? 1 : 0;
}
