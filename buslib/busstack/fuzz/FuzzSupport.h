#pragma once
// Shared set-up of the protocol fuzz targets: a Qt application (the Modbus
// timers need one) and the library state, made once per process.

#include "buslib/busstack/BusStackLibrary.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstddef>

namespace protofuzz {

inline void EnsureApp()
{
    static int argc = 1;
    static char name[] = "protocol_fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Requests that set up "the last request" before the bytes arrive.
struct TRequest
{
    const char *device;
    const char *text;
};

} // namespace protofuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
