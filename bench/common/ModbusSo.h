#pragma once
// The bus library modbus.so loaded by file name as the communication process
// loads it, and the fixed 64-character address texts of its interface; for
// the benchmarks that time the bus library alone.

#include "buslib/include/busstack.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// A blank-padded 64-character address text.
struct TText64
{
    explicit TText64(const std::string &s) { Fill(a, sizeof a, s); }
    static void Fill(char *d, size_t n, const std::string &s)
    {
        std::memset(d, ' ', n);
        std::memcpy(d, s.data(), std::min(n, s.size()));
    }
    TAddress a;
};

struct TModbusSo
{
    void (*init_dll)() = nullptr;
    void (*shutdown_dll)() = nullptr;
    int32_t (*createConnection)(uint8_t, const TAddress *, const TAddress *, tbusCallback, void *, TTCPBusEvent,
                                void *) = nullptr;
    int32_t (*closeConnection)(const TAddress *) = nullptr;
    int32_t (*Send)(const TAddress *, const TAddress *, const TAnswer *) = nullptr;

    // Loads modbus.so from the folder; false with a message when it or one of
    // its entry points is missing.
    bool Load(const std::string &folder)
    {
        const std::string path = folder + "/modbus.so";
        void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
            return false;
        }
        init_dll = reinterpret_cast<void (*)()>(dlsym(h, "init_dll"));
        shutdown_dll = reinterpret_cast<void (*)()>(dlsym(h, "shutdown_dll"));
        createConnection = reinterpret_cast<decltype(createConnection)>(dlsym(h, "createConnection"));
        closeConnection = reinterpret_cast<decltype(closeConnection)>(dlsym(h, "closeConnection"));
        Send = reinterpret_cast<decltype(Send)>(dlsym(h, "Send"));
        return init_dll && shutdown_dll && createConnection && closeConnection && Send;
    }
};
