/*
 * Collects devices of the requested kinds in a queue and gives them out one per call as
 * fixed-width, space-padded records. First empties the queue, fills it from the serial ports, the
 * network adapters, the USB driver and the Bluetooth search in that order, and returns the front
 * entry. Next only takes what is left, so a device plugged in later appears after another First.
 */
#include "buslib/transport/DeviceSearch.h"

#include "buslib/common/StringTools.h"
#include "buslib/transport/BluetoothSearch.h"
#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/FtdiTransport.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSerialPortInfo>

#include <cstring>

namespace ruvocom {

namespace {
// Fills all 64 bytes and adds no terminating zero: a four-letter name is followed by 60 spaces,
// and text beyond 64 Latin-1 bytes is cut.
void copyText(const QString &text, char (&dest)[64])
{
    std::memset(dest, ' ', sizeof dest);
    const QByteArray bytes = text.toLatin1().left(64);
    std::memcpy(dest, bytes.constData(), size_t(bytes.size()));
}
} // namespace

void TDeviceSearch::Clear(tautodetect_info &info)
{
    info.typ = 0;
    std::memset(info.adress, ' ', sizeof info.adress);
    std::memset(info.description, ' ', sizeof info.description);
    info.location = 0;
    info.paired = 0;
}

void TDeviceSearch::First(tautodetect_info &info, uint16_t kind)
{
    Clear(info);
    FFinds.clear();
    if (kind == 0 || kind == 1)
        ListSerialPorts();
    if (kind == 0 || kind == 2 || kind == 4)
        ListNetworkAdapters();
    if (kind == 0 || kind == 3)
        ListUsbDevices();
    if (kind == 0 || kind == 5)
        ListBluetoothAdapters();
    if (!TakeFirst(info))
        LogEvent(buslib::EventError, buslib::CategoryConnect, 1033, {QStringLiteral("Nichts gefunden")});
    // The length is passed because adress has no terminating zero; trimming removes the padding.
    LogEvent(buslib::EventInformation, buslib::CategoryConnect, 1033,
             {QString::fromLatin1(info.adress, sizeof info.adress).trimmed()});
}

// Once the queue is empty the caller gets the cleared record, with typ 0.
void TDeviceSearch::Next(tautodetect_info &info)
{
    Clear(info);
    TakeFirst(info);
}

bool TDeviceSearch::TakeFirst(tautodetect_info &info)
{
    if (FFinds.empty())
        return false;
    // Taken as a copy, because pop_front destroys the element.
    const TDevice d = FFinds.front();
    FFinds.pop_front();
    info.typ = d.typ;
    copyText(d.address, info.adress);
    copyText(d.description, info.description);
    info.location = d.location;
    info.paired = d.paired;
    return true;
}

void TDeviceSearch::ListSerialPorts()
{
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        bool listed = false;
        for (const TDevice &d : FFinds)
            listed = listed || (d.typ == 1 && d.address == port.portName());
        // A name over 64 bytes is skipped rather than cut, as a shortened name would no longer
        // identify the port.
        if (listed || port.portName().toLatin1().size() > 64)
            continue;
        TDevice d;
        d.typ = 1;
        d.address = port.portName();
        FFinds.push_back(d);
    }
}

void TDeviceSearch::ListNetworkAdapters()
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        QString ip;
        // The first IPv4 address stands for the adapter; an adapter without one is not listed.
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                ip = entry.ip().toString();
                break;
            }
        }
        if (ip.isEmpty())
            continue;
        TDevice d;
        d.typ = 2;
        d.address = ip;
        d.description = AdapterDescription(iface.humanReadableName());
        FFinds.push_back(d);
    }
}

void TDeviceSearch::ListUsbDevices()
{
    AppendUsbDevices(FFinds);
}

void TDeviceSearch::ListBluetoothAdapters()
{
    AppendBluetoothDevices(FFinds);
}

} // namespace ruvocom
