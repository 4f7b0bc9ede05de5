#pragma once
// URL encoding of names and addresses on the remote interface: letters,
// digits and * ' ( ) @ $ ! - . _ stay, a blank becomes "+", every other
// character becomes %XX per UTF-8 byte in upper-case hexadecimal
// ("1:5/3" -> "1%3A5%2F3"). Decoding takes %XX and "+"; a "%" without two
// hexadecimal digits stays as it is.

#include <QString>

namespace UrlCoding {
QString Encode(const QString &text);
QString Decode(const QString &text);
} // namespace UrlCoding
