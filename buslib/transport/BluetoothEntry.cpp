/*
 * Entry points over the Bluetooth classes: two build a TBluetoothConfigure and run it to its end,
 * two mark an address as being configured and release it, and two look up a connection's link by
 * handle to report on it. The marks are kept in one set for the whole process.
 */
#include "buslib/transport/Bluetooth.h"

#include "buslib/transport/BluetoothConfigure.h"
#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/HandleList.h"

#include <QSet>

namespace ruvocom {

int32_t ConfigureBluetoothSerial(const QString &address, uint32_t baud, uint16_t parity, uint16_t dataBits,
                                 uint16_t stopBits)
{
    TBluetoothConfigure configure(address, TBluetoothConfigure::ModeSerial, baud, parity, dataBits, stopBits, QString());
    return configure.Run();
}

int32_t RenameBluetoothAdapter(const QString &address, const QString &name)
{
    TBluetoothConfigure configure(address, TBluetoothConfigure::ModeName, 0, 0, 0, 0, name);
    return configure.Run();
}

namespace {
QSet<QString> &configuring()
{
    static QSet<QString> *addresses = new QSet<QString>;
    return *addresses;
}

TBluetoothConnection *linkOf(int32_t handle)
{
    THandleList *handles = Lib().handles.get();
    // Only the low 16 bits select the entry: handle 0x00030005 looks up 5.
    THandleEntry *entry = handles ? handles->Find(uint16_t(uint32_t(handle) & 0xFFFFu)) : nullptr;
    return entry ? entry->bluetooth.get() : nullptr;
}
} // namespace

// Call EndAdapterConfiguration only after true: after false the mark belongs to another run, and
// removing it would let a third one in.
bool BeginAdapterConfiguration(const QString &address)
{
    if (configuring().contains(address))
        return false;
    configuring().insert(address);
    return true;
}

void EndAdapterConfiguration(const QString &address)
{
    configuring().remove(address);
}

// Gives -1 without a link, which no TState value uses.
int BluetoothLinkState(int32_t handle)
{
    const TBluetoothConnection *link = linkOf(handle);
    return link ? link->State() : -1;
}

bool BluetoothLinkRetrying(int32_t handle)
{
    const TBluetoothConnection *link = linkOf(handle);
    return link && link->ReconnectTimerActive();
}

} // namespace ruvocom
