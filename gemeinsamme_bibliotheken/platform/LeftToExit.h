#pragma once
// Objects that are left to the end of the process on purpose (a library that
// ends after Qt's registries are gone leaves its objects instead of running
// their destructors). The leak checker of the sanitizer build is told so, and
// everything reachable from them counts as reachable too.

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define VENTIQ_HAS_LSAN 1
#endif

template <typename T>
T *LeftToExit(T *object)
{
#ifdef VENTIQ_HAS_LSAN
    if (object)
        __lsan_ignore_object(object);
#endif
    return object;
}
