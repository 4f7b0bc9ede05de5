#pragma once
// The form of CSV and log files written for the user: the list separator
// follows the decimal separator of QLocale() (";" where numbers are written
// with a decimal comma, "," otherwise), and the file is Windows-1252 unless
// one of its texts cannot be held there; then the whole file is UTF-8 with a
// byte-order mark, so that nothing is lost to "?". Readers accept both.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace CsvFormat {

// ";" when QLocale()'s decimal separator is ",", else ",".
QChar ListSeparator();
// The bytes of a finished text: Windows-1252 when it can hold every
// character, else UTF-8 with a byte-order mark.
QByteArray EncodeFile(const QString &text);
// Reads what EncodeFile writes (a byte-order mark selects UTF-8).
QString DecodeFile(const QByteArray &bytes);

} // namespace CsvFormat
