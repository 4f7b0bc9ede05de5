/*
 * Cuts received bytes into fixed-size buffers and passes them to the receive callback one after
 * another. One overload first turns the connection's name into a TAddress, then leaves the copying
 * and calling to the other.
 */
#include "buslib/transport/Delivery.h"

#include "buslib/common/StringTools.h"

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
    DeliverPieces(code, object, bytes.constData(), bytes.size(), address, stillWanted);
    return true;
}

// For 600 bytes the callback runs with counts 256, 256 and 88, the last with 168 zero bytes behind
// its data. The source is read again after each callback, so it must stay valid until stillWanted
// returns false.
void DeliverPieces(TReceiveCallback code, void *object, const char *data, qsizetype size, const TAddress &name,
                   const std::function<bool()> &stillWanted)
{
    uint8_t buffer[RUVOCOM_RECEIVE_PIECE];
    qsizetype offset = 0;
    while (offset < size && code) {
        const qsizetype count = std::min<qsizetype>(RUVOCOM_RECEIVE_PIECE, size - offset);
        std::memcpy(buffer, data + offset, size_t(count));
        // The rest of the piece's buffer is zero, as the receiver may read all of it.
        if (count < RUVOCOM_RECEIVE_PIECE)
            std::memset(buffer + count, 0, sizeof buffer - size_t(count));
        offset += count;
        code(object, buffer, int32_t(count), &name);
        if (stillWanted && !stillWanted())
            break;
    }
}

} // namespace ruvocom
