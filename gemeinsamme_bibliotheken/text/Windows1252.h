#pragma once
// The 8-bit texts of the system (frames, files, fixed-size text fields) are
// Windows-1252. Decoding maps every byte to one character (the five bytes that
// code page leaves undefined become the control characters U+0081, U+008D,
// U+008F, U+0090, U+009D), so any byte sequence survives a round trip.
// Encoding writes '?' for a character that the code page cannot hold.
//
// Qt's "windows-1252" codec (ICU) is used when it is present; the built-in
// table gives the same results without it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Windows1252 {

QString Decode(QByteArrayView bytes);
QByteArray Encode(QStringView text);

// True when Qt offers the codec (else the table serves).
bool CodecAvailable();

// The built-in table alone.
QString DecodeWithTable(QByteArrayView bytes);
QByteArray EncodeWithTable(QStringView text);

} // namespace Windows1252
