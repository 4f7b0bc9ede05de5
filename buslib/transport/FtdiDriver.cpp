/*
 * Loads the FTDI library with dlopen, resolves its functions into one table and lends that table
 * out as a pointer. Callers get either the fully bound table or nullptr, since the completeness
 * flag is set only after each name was found. A pointer from UsbDriver must not be used after
 * UnloadUsbDriverLibrary, which clears the table before it closes the module.
 */
#include "buslib/transport/FtdiDriver.h"

#include "buslib/transport/ComLibrary.h"

#include <dlfcn.h>

#include <cstdlib>

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::EventError;
using buslib::EventInformation;

namespace {

void *module = nullptr;
TFtdiDriver driver;
bool complete = false;

QByteArray libraryName()
{
    const char *name = std::getenv("VENTIQ_FTDI_LIBRARY");
    // A variable that is set but empty counts as unset.
    return (name && *name) ? QByteArray(name) : QByteArrayLiteral("libftdi1.so.2");
}

// dlsym also searches the libraries the module depends on, which is how the libusb names are
// found. F comes from the table's member, and nothing checks it against the real function, so the
// declared signature has to match.
template <class F>
bool bind(F &target, const char *name)
{
    dlerror();
    target = reinterpret_cast<F>(dlsym(module, name));
    if (!target) {
        LogEvent(EventError, CategoryConnect, 1034, {QString::fromLatin1(name)});
        return false;
    }
    return true;
}

} // namespace

const TFtdiDriver *UsbDriver()
{
    return complete ? &driver : nullptr;
}

bool UsbDriverLoaded()
{
    return complete;
}

bool LoadUsbDriverLibrary()
{
    if (complete)
        return true;
    module = dlopen(libraryName().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        LogEvent(EventError, CategoryConnect, 1027);
        return false;
    }
    // Logged before the binding, so event 1028 alone does not mean that the driver is usable.
    LogEvent(EventInformation, CategoryConnect, 1028);
    driver = TFtdiDriver();
    bool ok = true;
    // Every entry is tried, so that each missing one is logged.
    ok = bind(driver.newContext, "ftdi_new") && ok;
    ok = bind(driver.freeContext, "ftdi_free") && ok;
    ok = bind(driver.findAll, "ftdi_usb_find_all") && ok;
    ok = bind(driver.listFree, "ftdi_list_free") && ok;
    ok = bind(driver.getStrings, "ftdi_usb_get_strings") && ok;
    ok = bind(driver.openDev, "ftdi_usb_open_dev") && ok;
    ok = bind(driver.close, "ftdi_usb_close") && ok;
    ok = bind(driver.setBaudrate, "ftdi_set_baudrate") && ok;
    ok = bind(driver.setLineProperty, "ftdi_set_line_property") && ok;
    ok = bind(driver.setFlowControl, "ftdi_setflowctrl") && ok;
    ok = bind(driver.writeData, "ftdi_write_data") && ok;
    ok = bind(driver.readData, "ftdi_read_data") && ok;
    // The USB library under the driver, reached through the driver's module.
    ok = bind(driver.busNumber, "libusb_get_bus_number") && ok;
    ok = bind(driver.portNumber, "libusb_get_port_number") && ok;
    if (!ok) {
        // Nothing may call through an entry that is missing.
        driver = TFtdiDriver();
        dlclose(module);
        module = nullptr;
        return false;
    }
    complete = true;
    return true;
}

void UnloadUsbDriverLibrary()
{
    if (!module)
        return;
    // Cleared first, so that UsbDriver returns nullptr by the time the module is closed and the
    // result is logged.
    complete = false;
    driver = TFtdiDriver();
    void *m = module;
    module = nullptr;
    if (dlclose(m) != 0)
        LogEvent(EventError, CategoryConnect, 1032, {QString::fromLocal8Bit(dlerror())});
    else
        LogEvent(EventInformation, CategoryConnect, 1031);
}

} // namespace ruvocom
