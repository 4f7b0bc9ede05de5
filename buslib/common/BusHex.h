#pragma once
// Hex digits of the bus libraries. These differ from the common hex module
// of the suite: IsHex("") is true here, and HexToByte checks no character.

#include <QString>
#include <QStringView>

#include <cstdint>

namespace buslib {

// The upper-case hex digit of the low four bits of n.
inline char HexDigit(uint8_t n)
{
    return "0123456789ABCDEF"[n & 0x0F];
}

// "0".."9", "A".."F" for the low four bits of n.
QString NibbleToHex(uint8_t n);
// Two upper-case digits, high nibble first.
QString ByteToHex(uint8_t b);
// The value of the first two characters (upper-cased; below "A" read as
// character - "0", else as character - "A" + 10), kept to eight bits; no
// character is checked; fewer than two characters give 0.
uint8_t HexToByte(QStringView text);
// HexToByte of the first two characters; for a text of exactly four
// characters that value times 256 plus HexToByte of the last two.
uint16_t HexToWord(QStringView text);
// True when every character, upper-cased, is 0-9 or A-F (also for "").
bool IsHex(QStringView text);

} // namespace buslib
