/*
 * Turns bytes into upper-case hex digits and reads them back, with digitValue giving each
 * character its value and HexToWord building on HexToByte. Only IsHex tests the characters, so a
 * caller that must refuse bad text has to ask it first.
 */
#include "buslib/common/BusHex.h"

namespace buslib {

namespace {

char16_t upper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

int digitValue(char16_t c)
{
    c = upper(c);
    return c < u'A' ? int(c) - int(u'0') : int(c) - int(u'A') + 10;
}

} // namespace

QString NibbleToHex(uint8_t n)
{
    return QString(QLatin1Char(HexDigit(n)));
}

QString ByteToHex(uint8_t b)
{
    // One allocation: this runs for every field of every reply.
    const QChar pair[2] = {QLatin1Char(HexDigit(b >> 4)), QLatin1Char(HexDigit(b))};
    return QString(pair, 2);
}

uint8_t HexToByte(QStringView text)
{
    if (text.size() < 2)
        return 0;
    // Unchecked characters can exceed a byte: "G0" gives 16 * 16 + 0 = 256, which the mask cuts to
    // 0.
    const int value = digitValue(text.at(0).unicode()) * 16 + digitValue(text.at(1).unicode());
    return uint8_t(unsigned(value) & 0xFFu);
}

uint16_t HexToWord(QStringView text)
{
    uint16_t value = HexToByte(text);
    if (text.size() == 4)
        value = uint16_t(value * 256 + HexToByte(text.mid(2, 2)));
    return value;
}

bool IsHex(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = upper(ch.unicode());
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace buslib
