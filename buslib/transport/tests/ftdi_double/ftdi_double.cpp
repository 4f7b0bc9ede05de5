// A stand-in for the FTDI driver library (libftdi1) for the tests: it
// exports the functions the transport binds, with the same signatures, and
// plays each configured device on a pseudo-terminal.
//
// VENTIQ_FTDI_DOUBLE_CONFIG names a text file, read again at every call, so
// that a test can plug, unplug and break devices while they are in use:
//   device SERIAL BUS PORT PTY-PATH DESCRIPTION...
//   fail SERIAL WHAT      WHAT: write0 (writes nothing), write (error),
//                         read (error), baud, line, strings
// A device that is open in this process cannot be listed (its strings fail),
// as with the real driver.
//
// VENTIQ_FTDI_DOUBLE_LOG names a file that gets one line per driver call:
//   open S | close S | baud S N | line S BITS STOP PARITY |
//   flow S F TIMEOUTS R W | write S N
// Built once more without ftdi_read_data (FTDI_DOUBLE_WITHOUT_READ).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Device
{
    std::string serial;
    int bus = 0;
    int port = 0;
    std::string pty;
    std::string description;
};

struct Context
{
    // Same leading members as libftdi1's context.
    void *usbContext = nullptr;
    void *usbDevice = nullptr;
    int usbReadTimeout = 5000;
    int usbWriteTimeout = 5000;
    int fd = -1;
    std::string serial;
};

struct ListNode
{
    ListNode *next;
    Device *dev;
};

std::set<std::string> openSerials;

struct Config
{
    std::vector<Device> devices;
    std::set<std::string> failures; // "SERIAL WHAT"
};

Config readConfig()
{
    Config config;
    const char *path = std::getenv("VENTIQ_FTDI_DOUBLE_CONFIG");
    if (!path)
        return config;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "device") {
            Device d;
            words >> d.serial >> d.bus >> d.port >> d.pty;
            std::getline(words >> std::ws, d.description);
            config.devices.push_back(d);
        } else if (kind == "fail") {
            std::string serial, what;
            words >> serial >> what;
            config.failures.insert(serial + " " + what);
        }
    }
    return config;
}

bool fails(const std::string &serial, const char *what)
{
    return readConfig().failures.count(serial + " " + what) > 0;
}

bool present(const std::string &serial)
{
    for (const Device &d : readConfig().devices)
        if (d.serial == serial)
            return true;
    return false;
}

void logLine(const std::string &text)
{
    const char *path = std::getenv("VENTIQ_FTDI_DOUBLE_LOG");
    if (!path)
        return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
    }
}

void copyOut(const std::string &text, char *buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    std::strncpy(buffer, text.c_str(), size_t(length - 1));
    buffer[length - 1] = 0;
}

} // namespace

EXPORT void *ftdi_new()
{
    return new Context;
}

EXPORT void ftdi_free(void *ctx)
{
    delete static_cast<Context *>(ctx);
}

EXPORT int ftdi_usb_find_all(void *, ListNode **list, int, int)
{
    const Config config = readConfig();
    *list = nullptr;
    ListNode **tail = list;
    int count = 0;
    for (const Device &d : config.devices) {
        *tail = new ListNode{nullptr, new Device(d)};
        tail = &(*tail)->next;
        ++count;
    }
    return count;
}

EXPORT void ftdi_list_free(ListNode **list)
{
    ListNode *node = *list;
    while (node) {
        ListNode *next = node->next;
        delete node->dev;
        delete node;
        node = next;
    }
    *list = nullptr;
}

EXPORT int ftdi_usb_get_strings(void *, Device *dev, char *manufacturer, int mnfLen, char *description, int descLen,
                                char *serial, int serialLen)
{
    if (openSerials.count(dev->serial) || fails(dev->serial, "strings"))
        return -4;
    copyOut("FTDI", manufacturer, mnfLen);
    copyOut(dev->description, description, descLen);
    copyOut(dev->serial, serial, serialLen);
    return 0;
}

EXPORT int ftdi_usb_open_dev(void *ctx, Device *dev)
{
    auto *c = static_cast<Context *>(ctx);
    if (openSerials.count(dev->serial))
        return -8;
    const int fd = ::open(dev->pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -4;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    c->fd = fd;
    c->serial = dev->serial;
    c->usbDevice = c;
    openSerials.insert(dev->serial);
    logLine("open " + dev->serial);
    return 0;
}

EXPORT int ftdi_usb_close(void *ctx)
{
    auto *c = static_cast<Context *>(ctx);
    if (c->fd >= 0) {
        ::close(c->fd);
        c->fd = -1;
        openSerials.erase(c->serial);
        logLine("close " + c->serial);
    }
    c->usbDevice = nullptr;
    return 0;
}

EXPORT int ftdi_set_baudrate(void *ctx, int baud)
{
    auto *c = static_cast<Context *>(ctx);
    logLine("baud " + c->serial + " " + std::to_string(baud));
    return fails(c->serial, "baud") || baud <= 0 ? -1 : 0;
}

EXPORT int ftdi_set_line_property(void *ctx, int bits, int stopBits, int parity)
{
    auto *c = static_cast<Context *>(ctx);
    logLine("line " + c->serial + " " + std::to_string(bits) + " " + std::to_string(stopBits) + " "
            + std::to_string(parity));
    return fails(c->serial, "line") ? -1 : 0;
}

EXPORT int ftdi_setflowctrl(void *ctx, int flow)
{
    auto *c = static_cast<Context *>(ctx);
    logLine("flow " + c->serial + " " + std::to_string(flow) + " TIMEOUTS " + std::to_string(c->usbReadTimeout) + " "
            + std::to_string(c->usbWriteTimeout));
    return 0;
}

EXPORT int ftdi_write_data(void *ctx, const unsigned char *buffer, int size)
{
    auto *c = static_cast<Context *>(ctx);
    if (c->fd < 0 || !present(c->serial) || fails(c->serial, "write"))
        return -666;
    if (fails(c->serial, "write0"))
        return 0;
    const ssize_t n = ::write(c->fd, buffer, size_t(size));
    logLine("write " + c->serial + " " + std::to_string(n));
    return n < 0 ? -1 : int(n);
}

#ifndef FTDI_DOUBLE_WITHOUT_READ
EXPORT int ftdi_read_data(void *ctx, unsigned char *buffer, int size)
{
    auto *c = static_cast<Context *>(ctx);
    if (c->fd < 0 || !present(c->serial) || fails(c->serial, "read"))
        return -666;
    const ssize_t n = ::read(c->fd, buffer, size_t(size));
    if (n < 0)
        return errno == EAGAIN ? 0 : -1;
    return int(n);
}
#endif

EXPORT unsigned char libusb_get_bus_number(Device *dev)
{
    return static_cast<unsigned char>(dev->bus);
}

EXPORT unsigned char libusb_get_port_number(Device *dev)
{
    return static_cast<unsigned char>(dev->port);
}
