/*
 * Moves texts into the fixed arrays and back. The writing functions go through one of two fill
 * helpers, which check the length, blank the whole array and then copy. The reading functions
 * share trimmedView, whose view points into the array, and the owning results are copied from it.
 * Blanks at the ends of a text are therefore lost in a round trip.
 */
#include "buslib/common/StringTools.h"

#include <cstring>

namespace buslib {

namespace {

void fill(const QByteArray &bytes, char *dest, size_t size, const QString &original)
{
    // Stands before the memset so that a refused text leaves dest as it was.
    if (size_t(bytes.size()) > size)
        throw EStringTooLong(original);
    std::memset(dest, ' ', size);
    std::memcpy(dest, bytes.constData(), size_t(bytes.size()));
}

// As toLatin1() writes it (a character outside Latin-1 becomes "?"), without
// the intermediate array: this runs several times for every transaction.
void fillLatin1(const QString &text, char *dest, size_t size)
{
    // Counts UTF-16 units, so a character beyond U+FFFF takes two places and becomes two question
    // marks.
    if (size_t(text.size()) > size)
        throw EStringTooLong(text);
    std::memset(dest, ' ', size);
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        dest[i] = c > 0xFF ? '?' : char(c);
    }
}

bool isTrimmed(unsigned char c)
{
    // The unsigned type matters: as a signed char, 0xC4 would be negative and be trimmed like a
    // blank.
    return c <= 0x20;
}

QLatin1String trimmedView(const char *src, size_t size)
{
    size_t begin = 0;
    size_t end = size;
    while (begin < end && isTrimmed(static_cast<unsigned char>(src[begin])))
        ++begin;
    // Fixed-size texts are mostly blank padding: skip it eight blanks at a time.
    static constexpr char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // With COM3 in 64 places, seven steps take end from 64 to 8, where the block holds letters;
    // the loop below removes the last four blanks.
    while (end >= begin + 8 && std::memcmp(src + end - 8, blanks, 8) == 0)
        end -= 8;
    while (end > begin && isTrimmed(static_cast<unsigned char>(src[end - 1])))
        --end;
    return QLatin1String(src + begin, qsizetype(end - begin));
}

QByteArray trimmed(const char *src, size_t size)
{
    const QLatin1String view = trimmedView(src, size);
    return QByteArray(view.data(), view.size());
}

} // namespace

EStringTooLong::EStringTooLong(const QString &text)
    : std::runtime_error((QStringLiteral("String zu lang! Inhalt: ") + text).toStdString())
{
}

void StringToAddress(const QString &text, TAddress &dest)
{
    fillLatin1(text, dest, sizeof(TAddress));
}

void StringToAnswer(const QString &text, TAnswer &dest)
{
    fillLatin1(text, dest, sizeof(TAnswer));
}

void BytesToAddress(const QByteArray &text, TAddress &dest)
{
    fill(text, dest, sizeof(TAddress), QString::fromLatin1(text));
}

QString AddressToString(const TAddress &src)
{
    return QString(trimmedView(src, sizeof(TAddress)));
}

QString AnswerToString(const TAnswer &src)
{
    return QString(trimmedView(src, sizeof(TAnswer)));
}

QLatin1StringView AddressView(const TAddress &src)
{
    return trimmedView(src, sizeof(TAddress));
}

QLatin1StringView AnswerView(const TAnswer &src)
{
    return trimmedView(src, sizeof(TAnswer));
}

QByteArray AddressToBytes(const TAddress &src)
{
    return trimmed(src, sizeof(TAddress));
}

QString AddressToString(const TAddress *src)
{
    return src ? AddressToString(*src) : QString();
}

} // namespace buslib
