/*
 * Reports the arrival and removal of USB devices through two callbacks. An event source, by
 * default a libudev monitor watched by a Qt socket notifier, passes action and device type to the
 * component, which filters them and calls the matching callback. The notifier needs a running Qt
 * event loop in its thread. A replacement source must be set before the component is constructed,
 * as the factory is asked only then.
 */
#include "marlun/services/io/USBDetect.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace
{
const QString kSource = QStringLiteral("USBDetect");

// The local static is created on first use, so setting the factory does not depend on the
// initialisation order of globals.
std::function<std::unique_ptr<TUSBEventSource>()> &sourceFactory()
{
    static std::function<std::unique_ptr<TUSBEventSource>()> factory;
    return factory;
}

// The udev monitor on the "udev" source (events after udevd has handled them).
class TUdevSource final : public TUSBEventSource
{
public:
    // A failed step is logged and ends the setup. The notifier is created last, so its existence
    // means that all steps succeeded, which is what Listening() tests.
    TUdevSource()
    {
        FUdev = udev_new();
        if (!FUdev) {
            fail(QStringLiteral("udev_new"));
            return;
        }
        FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
        if (!FMonitor) {
            fail(QStringLiteral("udev_monitor_new_from_netlink"));
            return;
        }
        // The filter is set before receiving starts, so no unfiltered events queue up. Matching
        // "usb_device" leaves out the separate events for a device's interfaces.
        if (udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "usb", "usb_device") < 0 ||
            udev_monitor_enable_receiving(FMonitor) < 0) {
            fail(QStringLiteral("udev_monitor_enable_receiving"));
            return;
        }
        const int fd = udev_monitor_get_fd(FMonitor);
        if (fd < 0) {
            fail(QStringLiteral("udev_monitor_get_fd"));
            return;
        }
        FNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
    bool Listening() const override { return FNotifier != nullptr; }
    ~TUdevSource() override
    {
        // The notifier goes first because it watches a descriptor owned by the monitor.
        FNotifier.reset();
        if (FMonitor)
            udev_monitor_unref(FMonitor);
        if (FUdev)
            udev_unref(FUdev);
    }

private:
    void fail(const QString &step)
    {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("USB-Überwachung nicht möglich: ") + step);
    }
    void readEvents()
    {
        // The monitor's socket is non-blocking: read what is there.
        while (udev_device *dev = udev_monitor_receive_device(FMonitor)) {
            const char *action = udev_device_get_action(dev);
            const char *devtype = udev_device_get_devtype(dev);
            // Copied before the unref, since udev owns both strings and frees them with the
            // device.
            const QString a = QString::fromLatin1(action ? action : "");
            const QString t = QString::fromLatin1(devtype ? devtype : "");
            udev_device_unref(dev);
            if (Deliver)
                Deliver(a, t);
        }
    }

    udev *FUdev = nullptr;
    udev_monitor *FMonitor = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
};
} // namespace

std::unique_ptr<TUSBEventSource> TComponentUSB::MakeUdevSource()
{
    return std::make_unique<TUdevSource>();
}

void TComponentUSB::SetSourceFactory(std::function<std::unique_ptr<TUSBEventSource>()> factory)
{
    sourceFactory() = std::move(factory);
}

TComponentUSB::TComponentUSB() : TComponentUSB(sourceFactory() ? sourceFactory()() : MakeUdevSource()) {}

TComponentUSB::TComponentUSB(std::unique_ptr<TUSBEventSource> source) : FSource(std::move(source))
{
    if (FSource)
        FSource->Deliver = [this](const QString &action, const QString &devtype) { HandleEvent(action, devtype); };
}

TComponentUSB::~TComponentUSB()
{
    // The handler captures this component, so it is detached before the members are destroyed.
    if (FSource)
        FSource->Deliver = nullptr;
}

// Other actions, such as "change" or "bind", are ignored. The type is tested here too, because a
// replacement source may not filter.
void TComponentUSB::HandleEvent(const QString &action, const QString &devtype)
{
    if (devtype != QLatin1String("usb_device"))
        return;
    if (action == QLatin1String("add")) {
        if (OnUSBArrival)
            OnUSBArrival(this, true);
    } else if (action == QLatin1String("remove")) {
        if (OnUSBRemove)
            OnUSBRemove(this, false);
    }
}
