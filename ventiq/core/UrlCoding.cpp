/*
 * Converts text to and from its URL form by going over the UTF-8 bytes one at a time, so a
 * character outside ASCII becomes several %XX groups and is only put together again when the whole
 * byte string is read back as UTF-8.
 */
#include "ventiq/core/UrlCoding.h"

#include <QByteArray>

namespace UrlCoding {

QString Encode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // The longest case, in which each byte turns into three characters.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Unsigned because char may be signed: the byte 0xC3 would be negative, and c >> 4 would
        // then index before the start of hex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '\'' || c == '('
            || c == ')' || c == '@' || c == '$' || c == '!' || c == '-' || c == '.' || c == '_')
            out += char(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return QString::fromLatin1(out);
}

QString Decode(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+')
            out += ' ';
        else if (c == '%' && i + 2 < in.size() && digit(in[i + 1]) >= 0 && digit(in[i + 2]) >= 0) {
            // "%3A" gives 3 * 16 + 10 = 58, the colon; the two digits are then skipped and the
            // loop's own step passes the "%".
            out += char(digit(in[i + 1]) * 16 + digit(in[i + 2]));
            i += 2;
        } else
            out += c;
    }
    return QString::fromUtf8(out);
}

} // namespace UrlCoding
