#pragma once
// The device search behind get_first_device and get_next_device: collects
// the finds of one search and hands them out one by one.

#include "buslib/include/ruvocomlibrary.h"

#include <QString>

#include <cstdint>
#include <deque>

namespace ruvocom {

struct TDevice
{
    uint16_t typ = 0;
    uint16_t location = 0;
    QString address;
    QString description;
    uint8_t paired = 0;
};

class TDeviceSearch
{
public:
    // kind: 0 all, 1 COM ports, 2 or 4 network adapters, 3 FTDI, 5 Bluetooth.
    void First(tautodetect_info &info, uint16_t kind);
    void Next(tautodetect_info &info);

    static void Clear(tautodetect_info &info);
    // An adapter's description as listed: one that begins with "{" loses
    // everything up to and including the first "}".
    static QString AdapterDescription(const QString &description)
    {
        if (!description.startsWith(QLatin1Char('{')))
            return description;
        const qsizetype close = description.indexOf(QLatin1Char('}'));
        return close >= 0 ? description.mid(close + 1) : QString();
    }

private:
    void ListSerialPorts();
    void ListNetworkAdapters();
    void ListUsbDevices();
    void ListBluetoothAdapters();
    bool TakeFirst(tautodetect_info &info);

    std::deque<TDevice> FFinds;
};

} // namespace ruvocom
