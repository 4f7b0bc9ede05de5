#include "Delivery.h"

#include "StringTools.h"

#include <algorithm>
#include <cstring>

namespace ruvocom {

bool DeliverPieces(TReceiveCallback code, void *object, const QByteArray &bytes, const QString &name,
                   const std::function<bool()> &stillWanted)
{
    TAddress address;
    try {
        buslib::StringToAddress(name, address);
    } catch (const buslib::EStringTooLong &) {
        return false;
    }
    uint8_t buffer[RUVOCOM_RECEIVE_PIECE];
    qsizetype offset = 0;
    while (offset < bytes.size() && code) {
        const qsizetype count = std::min<qsizetype>(RUVOCOM_RECEIVE_PIECE, bytes.size() - offset);
        std::memset(buffer, 0, sizeof buffer);
        std::memcpy(buffer, bytes.constData() + offset, size_t(count));
        offset += count;
        code(object, buffer, int32_t(count), &address);
        if (stillWanted && !stillWanted())
            break;
    }
    return true;
}

} // namespace ruvocom
