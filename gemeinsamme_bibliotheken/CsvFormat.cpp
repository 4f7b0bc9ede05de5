/*
 * Settles the encoding by a round trip: the text is encoded and decoded again, and a difference
 * sends the whole file to UTF-8.
 */
#include "CsvFormat.h"

#include "Windows1252.h"

#include <QLocale>

namespace CsvFormat {

QChar ListSeparator()
{
    return QLocale().decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
}

QByteArray EncodeFile(const QString &text)
{
    const QByteArray ansi = Windows1252::Encode(text);
    if (Windows1252::Decode(ansi) == text)
        return ansi;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString DecodeFile(const QByteArray &bytes)
{
    // Dropping the three mark bytes keeps U+FEFF out of the text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return Windows1252::Decode(bytes);
}

} // namespace CsvFormat
