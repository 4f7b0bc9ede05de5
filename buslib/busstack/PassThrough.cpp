/*
 * Forwards set-up, device search and pairing calls to the transport's ruvocom functions, passing
 * arguments and return values on as they come. Two small helpers turn an address array into text
 * and send a trace line to the log.
 */
#include "buslib/busstack/PassThrough.h"

#include "buslib/common/StringTools.h"
#include "buslib/include/ruvocomlibrary.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

namespace buslib {

int32_t PassPreSetCommunicationParams(uint32_t art, const char (*address)[64], uint32_t baud, uint16_t parity,
                                      uint16_t databits, uint16_t stoppbits)
{
    return ruvocom_pre_set_communication_params(art, address, baud, parity, databits, stoppbits);
}

int32_t PassPreSetAdapterName(const char (*address)[64], const char (*name)[64])
{
    return ruvocom_pre_set_adapter_name(address, name);
}

void PassGetFirstDevice(void *info, uint16_t dtyp)
{
    // The cast is unchecked: info must point to a tautodetect_info, which the plain void pointer
    // cannot enforce.
    ruvocom_get_first_device(static_cast<tautodetect_info *>(info), dtyp);
}

void PassGetNextDevice(void *info)
{
    ruvocom_get_next_device(static_cast<tautodetect_info *>(info));
}

int32_t PassBluetoothPair(const char (*address)[64])
{
    return ruvocom_BluetoothPair(address);
}

QString ArrayToText(const char (*address)[64])
{
    return AddressToString(address);
}

void DebugTrace(const char *category, const QString &text)
{
    Log()->Send(TLogging::LevelDetail, QString::fromLatin1(category), text);
}

} // namespace buslib
