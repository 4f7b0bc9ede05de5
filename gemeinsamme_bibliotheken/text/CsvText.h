#pragma once
// Text files with separated values (structure files, failure lists, logs):
// the list separator of the process locale, the character set, quoting of
// fields and splitting of lines.
//
// Separator: ";" when the decimal separator of QLocale() is ",", else ",".
// Character set: Windows-1252 without byte-order mark; a text that
// Windows-1252 cannot hold makes the whole file UTF-8 with a byte-order mark.
// Readers take a byte-order mark (UTF-8, UTF-16 LE/BE) and otherwise read
// Windows-1252.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace CsvText {

// The list separator of the process locale.
QChar ListSeparator();

// The bytes of a whole file: Windows-1252 when every character fits,
// else UTF-8 with a byte-order mark.
QByteArray EncodeFile(const QString &text);
// True when EncodeFile would write Windows-1252.
bool FitsWindows1252(const QString &text);
// The text of a file's bytes (byte-order mark selects UTF-8 or UTF-16).
// What is no character in UTF-8 or UTF-16 reads as U+FFFD.
QString DecodeFile(const QByteArray &bytes);

// A field in double quotes, inner double quotes doubled.
QString Quote(const QString &field, QChar quote = QLatin1Char('"'));
// Splits a line at the separator; a field that begins with the quote
// character runs to the closing quote (a doubled quote inside stands for one
// quote character). Text after a closing quote up to the separator is kept.
QStringList SplitLine(const QString &line, QChar separator, QChar quote = QLatin1Char('"'));
// The lines of a text (CR LF, LF or CR ends a line); a last empty line after
// the final line end is not returned.
QStringList SplitLines(const QString &text);

} // namespace CsvText
