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

// The check of a byte followed by a zero byte: two bytes are then taken in
// one step, their two lookups independent of each other (the check is
// linear, so the step of the pair is the sum of the two).
constexpr std::array<uint16_t, 256> makePairTable()
{
    std::array<uint16_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = uint16_t(((kTable[v] & 0xFF) << 8) ^ kTable[kTable[v] >> 8]);
    return t;
}

constexpr std::array<uint16_t, 256> kPairTable = makePairTable();

} // namespace

void UpdateCRC16(const void *data, uint16_t length, uint16_t &crc)
{
    const auto *p = static_cast<const uint8_t *>(data);
    uint16_t c = crc;
    uint16_t i = 0;
    for (; i + 1 < length; i += 2)
        c = uint16_t(kPairTable[(p[i] ^ (c >> 8)) & 0xFF] ^ kTable[(p[i + 1] ^ c) & 0xFF]);
    if (i < length)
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
