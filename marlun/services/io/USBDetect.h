#pragma once
// Arrival and removal of any USB device, as two events. The relay box wrapper
// re-examines the box on every event; which device it was does not matter.
//
// The events come from an event source: on this system a udev monitor
// (subsystem "usb", device type "usb_device") whose descriptor sits in a
// QSocketNotifier on the creating thread; tests put in a source they feed.
// Without a running udev daemon the monitor opens cleanly and never reports.

#include <QString>

#include <functional>
#include <memory>

class TComponentUSB;

// Where device events come from: it calls Deliver with udev's action and
// device type for every event it sees.
class TUSBEventSource
{
public:
    virtual ~TUSBEventSource() = default;
    // The source could be set up and is listening.
    virtual bool Listening() const { return true; }
    std::function<void(const QString &action, const QString &devtype)> Deliver;
};

// Attached: true for an arrival, false for a removal.
using TUSBChangeEvent = std::function<void(TComponentUSB *Sender, bool Attached)>;

class TComponentUSB
{
public:
    // The process's source (the udev monitor unless a test set a factory).
    TComponentUSB();
    explicit TComponentUSB(std::unique_ptr<TUSBEventSource> source);
    ~TComponentUSB();

    TUSBChangeEvent OnUSBArrival;
    TUSBChangeEvent OnUSBRemove;

    // "add" of a usb_device is an arrival, "remove" a removal; every other
    // action or device type is ignored.
    void HandleEvent(const QString &action, const QString &devtype);

    // Tests: the sources that components made from now on get (empty: udev).
    static void SetSourceFactory(std::function<std::unique_ptr<TUSBEventSource>()> factory);
    static std::unique_ptr<TUSBEventSource> MakeUdevSource();
    bool Listening() const { return FSource && FSource->Listening(); }

private:
    std::unique_ptr<TUSBEventSource> FSource;
};
