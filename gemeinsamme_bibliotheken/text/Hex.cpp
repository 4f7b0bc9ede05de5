/*
 * Converts numbers, bytes and characters to upper-case hex digits and back. The writers build on
 * each other, from nibble to byte to word to double word. The readers follow two rules for bad
 * digits: the byte and word readers compute with whatever they get, while HexToInt counts a
 * non-digit as 0.
 */
#include "gemeinsamme_bibliotheken/text/Hex.h"

namespace {

// Value of a digit as the frames' readers have always taken it: letters are
// upper-cased, codes below 'A' count from '0', the others from 'A' - 10.
// Non-digits give meaningless values; callers test with IsHex first.
unsigned looseDigit(QChar c)
{
    unsigned u = c.unicode();
    if (u >= 'a' && u <= 'z')
        u -= 'a' - 'A';
    // 'A' is 65, so 65 - 55 gives 10. A code below '0' wraps around as unsigned, and HexToByte
    // keeps only the low 8 bits of the result.
    return u < 'A' ? u - 48u : u - 55u;
}

} // namespace

QChar NibbleToHex(uint8_t value)
{
    return value < 10 ? QChar(char16_t('0' + value)) : QChar(char16_t(value + 55));
}

QString ByteToHex(uint8_t value)
{
    QString s(2, Qt::Uninitialized);
    s[0] = NibbleToHex(value >> 4);
    s[1] = NibbleToHex(value & 0x0F);
    return s;
}

QString WordToHex(uint16_t value) { return ByteToHex(uint8_t(value >> 8)) + ByteToHex(uint8_t(value)); }

QString DWordToHex(uint32_t value) { return WordToHex(uint16_t(value >> 16)) + WordToHex(uint16_t(value)); }

QString BytesToHex(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size() * 2);
    for (char b : bytes)
        out += ByteToHex(uint8_t(b));
    return out;
}

QString StringToHexBytes(const QString &text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (QChar c : text) {
        // The high byte is lost: U+20AC is written as "AC".
        out += ByteToHex(uint8_t(c.unicode() & 0xFF));
        out += QLatin1Char(' ');
    }
    return out;
}

QString HexBytesToString(const QString &hex)
{
    QString out;
    out.reserve(hex.size() / 2);
    // Blanks are not skipped, so the spaced output of StringToHexBytes does not read back here.
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        out += QChar(char16_t(HexToByte(hex.mid(i, 2))));
    return out;
}

uint8_t HexToByte(const QString &hex)
{
    if (hex.size() < 2)
        return 0;
    // "1G" gives 1 * 16 + 16 = 32 here, but 16 in HexToInt.
    return uint8_t(looseDigit(hex.at(0)) * 16u + looseDigit(hex.at(1)));
}

uint16_t HexToWord(const QString &hex)
{
    unsigned v = HexToByte(hex);
    if (hex.size() == 4)
        v = v * 256u + HexToByte(hex.mid(2, 2));
    return uint16_t(v);
}

int32_t HexToInt(const QString &hex)
{
    uint32_t v = 0;
    for (QChar c : hex) {
        if (c == QLatin1Char(' '))
            continue;
        const int d = HexDigitValue(c);
        // Beyond eight digits the leading ones are shifted out: "123456789" leaves 0x23456789. The
        // unsigned type keeps that overflow well defined.
        v = (v << 4) + uint32_t(d < 0 ? 0 : d);
    }
    return int32_t(v);
}

bool IsHex(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (HexDigitValue(c) < 0)
            return false;
    }
    return true;
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}
