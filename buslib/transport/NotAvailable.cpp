/*
 * Answers Bluetooth requests when there is no stack to serve them. Names and serial settings are
 * tested first, so a bad value gives RC_INVALID_VALUE; good ones go on to ConnectBluetoothLink(),
 * where LoadBluetoothLayer() logs event 1044 and returns false, and the result is RC_NO_STACK.
 * Events 1052 and 1053 frame both of these requests, whatever the result.
 */
#include "NotAvailable.h"

#include "ComLibrary.h"
#include "ruvocomlibrary.h"

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::CategoryStartEnd;
using buslib::EventError;
using buslib::EventInformation;

namespace {
QString pairingAddress;

// Takes ASCII letters, digits, spaces and hyphens, 31 characters at most. An umlaut is refused,
// and an empty name passes because the loop has nothing to refuse.
bool validName(const QString &name)
{
    if (name.size() >= 32)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' '
                        || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

bool LoadBluetoothLayer()
{
    LogEvent(EventError, CategoryStartEnd, 1044);
    return false;
}

int32_t ConnectBluetoothLink(const QString &address)
{
    if (!LoadBluetoothLayer()) {
        LogEvent(EventError, CategoryConnect, 1029, {address, QStringLiteral("12")});
        return RC_NO_STACK;
    }
    return RC_CONNECT_FAILED;
}

int32_t ConfigureBluetoothSerial(const QString &address, uint32_t baud, uint16_t parity, uint16_t dataBits,
                                 uint16_t stopBits)
{
    static const uint32_t bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    bool baudOk = false;
    for (uint32_t b : bauds)
        baudOk = baudOk || b == baud;
    LogEvent(EventInformation, CategoryStartEnd, 1052);
    int32_t result;
    // 9600 baud with 8 data bits, 1 stop bit and parity 0 goes on to the link; 14400 baud or 7
    // data bits is refused here.
    if (!baudOk || dataBits != 8 || stopBits > 2 || parity > 2)
        result = RC_INVALID_VALUE;
    else
        result = ConnectBluetoothLink(address);
    LogEvent(EventInformation, CategoryStartEnd, 1053);
    return result;
}

int32_t RenameBluetoothAdapter(const QString &address, const QString &name)
{
    LogEvent(EventInformation, CategoryStartEnd, 1052);
    const int32_t result = validName(name) ? ConnectBluetoothLink(address) : RC_INVALID_VALUE;
    LogEvent(EventInformation, CategoryStartEnd, 1053);
    return result;
}

int32_t PairBluetooth(const QString &address)
{
    LogEvent(EventInformation, CategoryStartEnd, 1063, {address});
    if (!pairingAddress.isEmpty() && pairingAddress == address)
        return RC_BUSY;
    // Holds the address only while this call runs, so RC_BUSY can only meet a second call for the
    // same address made before the first returns.
    pairingAddress = address;
    int32_t result = RC_NO_STACK;
    if (!LoadBluetoothLayer())
        LogEvent(EventError, CategoryConnect, 1029, {address, QStringLiteral("12")});
    pairingAddress.clear();
    return result;
}

} // namespace ruvocom
