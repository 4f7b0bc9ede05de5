#pragma once
// Conversion between texts and the fixed, blank-padded character arrays of
// the bus libraries' boundary (TAddress 64, TAnswer 256 characters). The
// arrays hold 8-bit characters; texts convert byte for byte (Latin-1).

#include "buslib/include/ruvocomlibrary.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <stdexcept>

namespace buslib {

// Raised when a text does not fit its array; nothing is written then.
class EStringTooLong : public std::runtime_error
{
public:
    explicit EStringTooLong(const QString &text);
};

// Fills dest with blanks and copies the text's characters to its start.
// Throws EStringTooLong ("String zu lang! Inhalt: " + text) when the text is
// longer than the array.
void StringToAddress(const QString &text, TAddress &dest);
void StringToAnswer(const QString &text, TAnswer &dest);
void BytesToAddress(const QByteArray &text, TAddress &dest);

// The array's characters with leading and trailing blanks and control
// characters removed (a zero byte counts as a control character).
QString AddressToString(const TAddress &src);
QString AnswerToString(const TAnswer &src);
QByteArray AddressToBytes(const TAddress &src);

// The same characters in place, without a copy (valid as long as the array).
QLatin1StringView AddressView(const TAddress &src);
QLatin1StringView AnswerView(const TAnswer &src);

// The same for a pointer that may be null (an absent array reads as empty).
QString AddressToString(const TAddress *src);

} // namespace buslib
