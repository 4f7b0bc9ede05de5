// A write-key library for the tests: GetInfo gives "KEY" and the selector's
// digit for selectors 1 to 9, and no key otherwise.

#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) void GetInfo(char *buffer, int32_t selector, int32_t *length)
{
    if (*length != 64 || selector < 1 || selector > 9) {
        *length = 0;
        return;
    }
    std::memcpy(buffer, "KEY", 3);
    buffer[3] = char('0' + selector);
    *length = 4;
}
