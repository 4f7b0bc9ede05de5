#include "gemeinsamme_bibliotheken/fcl/CRC16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        uint16_t c = uint16_t(v << 8);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
        t[v] = c;
    }
    return t;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();
static_assert(kTable[1] == 0x1021 && kTable[2] == 0x2042);

} // namespace

void UpdateCRC16(const void *data, uint16_t length, uint16_t &crc)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint16_t c = crc;
    for (uint16_t i = 0; i < length; ++i)
        c = uint16_t(kTable[(p[i] ^ (c >> 8)) & 0xFF] ^ (c << 8));
    crc = c;
}

void UpdateCRC16(QByteArrayView data, uint16_t &crc)
{
    const char *p = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const uint16_t n = left > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(left);
        UpdateCRC16(p, n, crc);
        p += n;
        left -= n;
    }
}

uint16_t CRC16(QByteArrayView data)
{
    uint16_t crc = 0;
    UpdateCRC16(data, crc);
    return crc;
}
