#pragma once
// The FTDI driver library (libftdi1), loaded by name at run time and bound
// by the names of its entry points. Only the few types of its public
// interface that the transport needs are declared here.
//
// The library's file name is "libftdi1.so.2"; the environment variable
// VENTIQ_FTDI_LIBRARY names another file (tests load a double with it).

#include <QString>

#include <cstdint>

namespace ruvocom {

// The leading members of libftdi1's context: the two USB time-outs are set
// directly, as the library's own documentation does.
struct TFtdiContextHead
{
    void *usbContext;
    void *usbDevice;
    int usbReadTimeout;
    int usbWriteTimeout;
};

struct TFtdiDeviceList
{
    TFtdiDeviceList *next;
    void *dev; // libusb device
};

struct TFtdiDriver
{
    void *(*newContext)() = nullptr;
    void (*freeContext)(void *ctx) = nullptr;
    int (*findAll)(void *ctx, TFtdiDeviceList **list, int vendor, int product) = nullptr;
    void (*listFree)(TFtdiDeviceList **list) = nullptr;
    int (*getStrings)(void *ctx, void *dev, char *manufacturer, int mnfLen, char *description, int descLen,
                      char *serial, int serialLen) = nullptr;
    int (*openDev)(void *ctx, void *dev) = nullptr;
    int (*close)(void *ctx) = nullptr;
    int (*setBaudrate)(void *ctx, int baud) = nullptr;
    int (*setLineProperty)(void *ctx, int bits, int stopBits, int parity) = nullptr;
    int (*setFlowControl)(void *ctx, int flowControl) = nullptr;
    int (*writeData)(void *ctx, const unsigned char *buffer, int size) = nullptr;
    int (*readData)(void *ctx, unsigned char *buffer, int size) = nullptr;
    uint8_t (*busNumber)(void *dev) = nullptr;
    uint8_t (*portNumber)(void *dev) = nullptr;
};

// libftdi1's value for "no flow control".
constexpr int FtdiNoFlowControl = 0;

// The loaded driver, or nullptr when it is not loaded (completely).
const TFtdiDriver *UsbDriver();
bool UsbDriverLoaded();
// Loads and binds the driver unless it is loaded already. Events 1027 (not
// loadable), 1028 (loaded), 1034 per missing entry point; false unless every
// entry point is bound (an incomplete library is unloaded again).
bool LoadUsbDriverLibrary();
// Unloads the driver when it is loaded (event 1031, or 1032 with the message).
void UnloadUsbDriverLibrary();

} // namespace ruvocom
