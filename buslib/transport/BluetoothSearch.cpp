/*
 * Runs one device discovery and appends the adapters it keeps to the caller's list. The discovery
 * hands its devices to a delayed examination, which filters them and then posts the message that
 * ends the wait. A guard timer posts the same message, so the search also ends when the discovery
 * does not report.
 */
#include "buslib/transport/BluetoothSearch.h"

#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/ThreadMessageWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::EventError;

namespace {
constexpr uint32_t kAdapterClass = 0x1F00;
constexpr int kAdapterServices = 2;

// Strips only a complete pair of parentheses: "(x)" becomes "x", while "(x" stays as it is.
QString plainAddress(QString address)
{
    if (address.startsWith(QLatin1Char('(')) && address.endsWith(QLatin1Char(')')))
        address = address.mid(1, address.size() - 2);
    return address;
}
} // namespace

// A negative count passes as unreadable, whereas 0, 1 or 3 services drop the device.
bool IsMakersAdapter(const TBluetoothDevice &device, int services)
{
    if (!device.name.startsWith(BluetoothNamePrefix(), Qt::CaseSensitive))
        return false;
    if (device.classOfDevice != kAdapterClass)
        return false;
    return services < 0 || services == kAdapterServices;
}

void AppendBluetoothDevices(std::deque<TDevice> &finds)
{
    // Without a stack or radio the list is left as it was; the caller gets no result code.
    if (!BluetoothLayer::Load()) {
        BtLog(EventError, CategoryConnect, 1029, {QStringLiteral("Gerätesuche"), QStringLiteral("12")});
        return;
    }
    TBluetoothRadio radio;
    if (!BluetoothLayer::ChooseRadio(&radio))
        return;
    const TBluetoothTimings timings = BluetoothTimings();
    TBluetoothStack &stack = BluetoothLayer::Stack();

    // Timers of this search die with it, whichever way the wait ends.
    QObject context;
    std::deque<TDevice> kept;
    auto examine = [&](const QList<TBluetoothDevice> &devices) {
        for (const TBluetoothDevice &device : devices) {
            // Name and class come with the device, so they are tested first and ServiceCount is
            // asked only for likely adapters.
            if (!device.name.startsWith(BluetoothNamePrefix(), Qt::CaseSensitive)
                || device.classOfDevice != kAdapterClass)
                continue;
            if (!IsMakersAdapter(device, stack.ServiceCount(radio, device.address)))
                continue;
            TDevice find;
            find.typ = ComTypeBluetooth;
            find.address = plainAddress(device.address);
            find.description = device.name;
            find.location = 0;
            find.paired = device.paired ? 1 : 0;
            kept.push_back(find);
        }
        TThreadMessageWait::Post(RUVOCOM_MSG_DISCOVERY_DONE);
    };
    // The device list is copied into the timer's function, because the examination runs after this
    // handler has returned.
    stack.StartDiscovery(radio, timings.discoveryInquiryMs, [&](const QList<TBluetoothDevice> &devices) {
        QTimer::singleShot(timings.discoveryExamineDelayMs, &context, [examine, devices] { examine(devices); });
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &context, [] { TThreadMessageWait::Post(RUVOCOM_MSG_DISCOVERY_DONE); });
    guard.start(timings.discoveryGuardMs);
    TThreadMessageWait::Wait({RUVOCOM_MSG_DISCOVERY_DONE}, -1);
    guard.stop();
    // Needed after the guard's time-out too, when the discovery may still be running.
    stack.StopDiscovery();
    // A second end report (the guard and the discovery at about the same
    // time) must not end the next search at once.
    QCoreApplication::removePostedEvents(QAbstractEventDispatcher::instance(), RUVOCOM_MSG_DISCOVERY_DONE);
    // Added behind the entries already there, in the order examined and without a check for
    // duplicates.
    for (TDevice &find : kept)
        finds.push_back(find);
}

} // namespace ruvocom
