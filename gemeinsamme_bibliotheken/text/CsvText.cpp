/*
 * Turns text into file bytes and back, and fields into lines and back. Writing picks Windows-1252
 * when a round trip loses nothing, else UTF-8 with a byte-order mark, and that mark lets reading
 * choose the matching decoder. A file that is read goes from bytes to text, then to lines, then to
 * fields.
 */
#include "gemeinsamme_bibliotheken/text/CsvText.h"

#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QLocale>
#include <QStringDecoder>

namespace CsvText {

QChar ListSeparator()
{
    // With a decimal comma, 1,5 would fall apart at a comma separator.
    return QLocale().decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
}

bool FitsWindows1252(const QString &text)
{
    // The encoder writes '?' for what it cannot hold: a round trip shows it.
    return Windows1252::Decode(Windows1252::Encode(text)) == text;
}

QByteArray EncodeFile(const QString &text)
{
    if (FitsWindows1252(text))
        return Windows1252::Encode(text);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

namespace {
// UTF-16 read as UTF-8 is: what is no character (a surrogate without its
// partner, a last odd byte) reads as U+FFFD, so that every text of the file
// is valid and is written back as it was read.
QString decodeUtf16(QStringDecoder::Encoding encoding, const QByteArray &bytes)
{
    QStringDecoder d(encoding, QStringDecoder::Flag::Stateless);
    QString text = d(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A proper pair is stepped over whole, so its low half is not taken for a stray one on the
        // next turn.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}
} // namespace

QString DecodeFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16(QStringDecoder::Utf16LE, bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16(QStringDecoder::Utf16BE, bytes.mid(2));
    return Windows1252::Decode(bytes);
}

QString Quote(const QString &field, QChar quote)
{
    QString inner = field;
    // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
    inner.replace(quote, QString(2, quote));
    return quote + inner + quote;
}

// With ; as separator, "a;""b"x;c gives the fields a;"bx and c. A quote that is never closed takes
// the rest of the line, separators included.
QStringList SplitLine(const QString &line, QChar separator, QChar quote)
{
    QStringList fields;
    const int n = int(line.size());
    int i = 0;
    for (;;) {
        QString field;
        if (i < n && line[i] == quote) {
            ++i;
            while (i < n) {
                if (line[i] == quote) {
                    if (i + 1 < n && line[i + 1] == quote) {
                        field += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        }
        while (i < n && line[i] != separator)
            field += line[i++];
        fields << field;
        // Tested after the field is stored and before the separator is passed, so "a;" still
        // yields a second, empty field and an empty line yields one.
        if (i >= n)
            break;
        ++i; // the separator
    }
    return fields;
}

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    QString current;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << current;
            current.clear();
            // Without this skip the LF of a CR LF would add an empty line.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

} // namespace CsvText
