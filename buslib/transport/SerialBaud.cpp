// Baud rates without a termios constant go through the kernel's second
// settings structure, whose header cannot stand beside <termios.h>: this
// file includes only that one.

#include "buslib/transport/SerialLine.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace ruvocom {

bool SetCustomBaud(int fd, int32_t baud)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    t.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = speed_t(baud);
    t.c_ospeed = speed_t(baud);
    return ioctl(fd, TCSETS2, &t) == 0;
}

static_assert(sizeof(termios2) <= sizeof(TKernelSettings::bytes));

bool SaveKernelSettings(int fd, TKernelSettings &settings)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    std::memcpy(settings.bytes, &t, sizeof t);
    return true;
}

bool RestoreKernelSettings(int fd, const TKernelSettings &settings)
{
    struct termios2 t {};
    std::memcpy(&t, settings.bytes, sizeof t);
    return ioctl(fd, TCSETS2, &t) == 0;
}

} // namespace ruvocom
