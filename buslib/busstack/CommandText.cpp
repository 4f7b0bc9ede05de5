/*
 * Turns a command text into the fields of a TBusCommand and builds the texts that go back. Both
 * parsers walk one key table, cutting each key found out of the text before searching the next.
 * The 8-bit parser hands text outside ASCII to the QString one. In the other direction ReplyText
 * joins four values into a new string, while TTextWriter fills a caller's array and remembers an
 * overflow.
 */
#include "buslib/busstack/CommandText.h"

#include "buslib/common/BusHex.h"

#include <QVarLengthArray>

#include <cstring>
#include <string_view>

namespace buslib {

namespace {

// The keys of a command text in the order they are searched, and the field
// each fills.
struct TCommandKey
{
    std::string_view name;
    QString TBusCommand::*field;
};

// With "DATENBREITELOG=8;DATEN=12;" DATEN matches at 0, its value starts at 6 and becomes
// "REITELOG=8", and "DATEN=12;" is left for the later keys. Changing the order of this table
// changes such results in both parsers.
constexpr TCommandKey CommandKeys[] = {
    {"ADRESSE", &TBusCommand::Adresse},
    {"BEFEHL", &TBusCommand::Befehl},
    {"DATEN", &TBusCommand::Daten},
    {"BEREICH", &TBusCommand::Bereich},
    {"ADRESSBREITELOG", &TBusCommand::AdressbreiteLog},
    {"ADRESSBREITEPHYS", &TBusCommand::AdressbreitePhys},
    {"DATENBREITELOG", &TBusCommand::DatenbreiteLog},
    {"DATENBREITEPHYS", &TBusCommand::DatenbreitePhys},
};

} // namespace

TBusCommand ParseBusCommand(const QString &text, QString *upperText)
{
    QString rest = text.toUpper();
    if (upperText)
        *upperText = rest;
    TBusCommand c;
    for (const TCommandKey &k : CommandKeys) {
        const QLatin1StringView key(k.name.data(), qsizetype(k.name.size()));
        const qsizetype at = rest.indexOf(key);
        if (at < 0)
            continue;
        // For "ADRESSE=10;BEFEHL=00;" at is 0, start 8 and end 10, so the value is "10" and eleven
        // characters are cut.
        const qsizetype start = at + key.size() + 1; // the "=" is skipped unchecked
        qsizetype end = start < rest.size() ? rest.indexOf(QLatin1Char(';'), start) : -1;
        if (start >= rest.size()) {
            c.*k.field = QString();
            rest.truncate(at);
            continue;
        }
        if (end < 0)
            end = rest.size();
        c.*k.field = rest.mid(start, end - start);
        rest.remove(at, std::min(end + 1, rest.size()) - at);
    }
    return c;
}

// Must give the same fields as the QString version; the fuzz target traps on a difference.
void ParseBusCommand(QLatin1StringView text, TBusCommand &c)
{
    const char *src = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(src[i]) >= 0x80) {
            c = ParseBusCommand(QString(text));
            return;
        }
    // The same steps as above on a plain ASCII copy: upper-case, find each
    // key in what is left, take its value, cut key, value and ";" out.
    QVarLengthArray<char, 256> buffer(n);
    char *rest = buffer.data();
    for (qsizetype i = 0; i < n; ++i)
        rest[i] = (src[i] >= 'a' && src[i] <= 'z') ? char(src[i] - 'a' + 'A') : src[i];
    qsizetype size = n;
    for (const TCommandKey &k : CommandKeys) {
        QString &field = c.*k.field;
        // Emptied, not released: the next request reuses the storage.
        field.truncate(0);
        const std::string_view view(rest, size_t(size));
        const size_t found = view.find(k.name);
        if (found == std::string_view::npos)
            continue;
        const qsizetype at = qsizetype(found);
        const qsizetype start = at + qsizetype(k.name.size()) + 1;
        if (start >= size) {
            size = at;
            continue;
        }
        const size_t semicolon = view.find(';', size_t(start));
        const qsizetype end = semicolon == std::string_view::npos ? size : qsizetype(semicolon);
        // The value has to be copied out before the move below writes over its bytes.
        field = QLatin1StringView(rest + start, end - start);
        // Without a closing ";" end equals size, and the cap keeps the cut inside the text.
        const qsizetype cutEnd = std::min(end + 1, size);
        std::memmove(rest + at, rest + cutEnd, size_t(size - cutEnd));
        size -= cutEnd - at;
    }
}

QString ReplyText(const QString &adresse, const QString &befehl, const QString &daten, const QString &bereich)
{
    auto latin1 = [](std::string_view s) { return QLatin1StringView(s.data(), qsizetype(s.size())); };
    QString text;
    text.reserve(qsizetype(ReplyAdresse.size() + ReplyBefehl.size() + ReplyDaten.size() + ReplyBereich.size()
                           + ReplyTail.size())
                 + adresse.size() + befehl.size() + daten.size() + bereich.size());
    text += latin1(ReplyAdresse);
    text += adresse;
    text += latin1(ReplyBefehl);
    text += befehl;
    text += latin1(ReplyDaten);
    text += daten;
    text += latin1(ReplyBereich);
    text += bereich;
    text += latin1(ReplyTail);
    return text;
}

// A piece goes in whole or not at all, and one that exactly fills the array still fits. After the
// first refusal later pieces are dropped too, even short ones.
void TTextWriter::Text(std::string_view s)
{
    if (FOverflow || FSize + int(s.size()) > FCapacity) {
        FOverflow = true;
        return;
    }
    std::memcpy(FDest + FSize, s.data(), s.size());
    FSize += int(s.size());
}

void TTextWriter::Hex(uint8_t b)
{
    const char pair[2] = {HexDigit(b >> 4), HexDigit(b)};
    Text(std::string_view(pair, 2));
}

void TTextWriter::HexBytes(const char *data, qsizetype size, qsizetype from, qsizetype count, bool blankAfterEach)
{
    // A negative from starts at byte 0 but the end stays from + count: from -2 with count 5 gives
    // bytes 0 to 2.
    for (qsizetype i = std::max<qsizetype>(from, 0); i < from + count && i < size; ++i) {
        const uint8_t b = uint8_t(data[i]);
        const char digits[3] = {HexDigit(b >> 4), HexDigit(b), ' '};
        Text(std::string_view(digits, blankAfterEach ? 3 : 2));
    }
}

void TTextWriter::Finish()
{
    // No terminating zero is written, so readers must go by the capacity.
    if (!FOverflow)
        std::memset(FDest + FSize, ' ', size_t(FCapacity - FSize));
}

} // namespace buslib
