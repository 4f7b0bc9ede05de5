/*
 * Takes FCL lines apart by cutting a working copy at parentheses, commas and colons, and builds
 * query lines for a few fixed ids. Apart from DETECT commands, both parsers take the interface
 * prefix first, let GetFCLFanAddress find the bus address, then go back to the full line for
 * command, attribute, value and status. Each DeleteThrough shortens the copy that the next step
 * reads, so the order of the cuts decides which text lands in which field. An empty bus address
 * ends either parser early.
 */
#include "gemeinsamme_bibliotheken/fcl/FCL.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <cstdint>
#include <cstring>

namespace fcltext {

int Pos(const QString &sub, const QString &s, int from)
{
    // indexOf counts a negative start from the end of the text, so smaller values are raised to 1.
    if (from < 1)
        from = 1;
    const qsizetype i = s.indexOf(sub, from - 1);
    return i < 0 ? 0 : int(i) + 1;
}

// The result is empty both when sub is missing and when s begins with it; a caller that must tell
// these apart needs Pos.
QString Before(const QString &s, const QString &sub)
{
    const int p = Pos(sub, s);
    return p == 0 ? QString() : s.left(p - 1);
}

void DeleteThrough(QString &s, const QString &sub)
{
    const int p = Pos(sub, s);
    // In "GET(5" the "(" is at 4, so 3 + 1 characters go and "5" stays.
    if (p > 0)
        s.remove(0, p - 1 + sub.size());
}

QString Trim(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString UpperCase(const QString &s)
{
    qsizetype firstLower = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        // One non-ASCII character hands the whole text to toUpper, because Unicode mapping can
        // change the length ("ß" becomes "SS").
        if (c >= 0x80)
            return s.toUpper();
        if (firstLower < 0 && c >= u'a' && c <= u'z')
            firstLower = i;
    }
    if (firstLower < 0)
        return s;
    QString out = s;
    // data() detaches the copy, so the caller's shared text stays unchanged.
    QChar *d = out.data();
    for (qsizetype i = firstLower; i < out.size(); ++i)
        if (d[i].unicode() >= u'a' && d[i].unicode() <= u'z')
            d[i] = QChar(char16_t(d[i].unicode() - (u'a' - u'A')));
    return out;
}

bool ContainsKey(QStringView text, QLatin1StringView key)
{
    const qsizetype n = key.size();
    if (n == 0)
        return true;
    const QChar *p = text.data();
    // Without the uchar step, Latin-1 characters from 0x80 up would turn negative where char is
    // signed and not match.
    const char16_t first = char16_t(uchar(key.data()[0]));
    for (qsizetype i = 0; i + n <= text.size(); ++i) {
        if (p[i].unicode() != first)
            continue;
        qsizetype k = 1;
        while (k < n && p[i + k].unicode() == char16_t(uchar(key.data()[k])))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

namespace {
// ASCII has nothing above bit 6 in any unit: a 64-bit word of units at a
// time is tested against the high bits of each, then the rest one by one.
template <typename Unit>
bool AsciiUnits(const Unit *p, qsizetype n, uint64_t highBits)
{
    constexpr qsizetype kPerWord = qsizetype(sizeof(uint64_t) / sizeof(Unit));
    qsizetype i = 0;
    for (; i + kPerWord <= n; i += kPerWord) {
        uint64_t word;
        // memcpy allows any alignment of p. The mask has the same pattern for each unit, so byte
        // order does not matter.
        std::memcpy(&word, p + i, sizeof word);
        if (word & highBits)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] >= 0x80)
            return false;
    return true;
}
} // namespace

bool IsAscii(QStringView text)
{
    return AsciiUnits(text.utf16(), text.size(), 0xFF80FF80FF80FF80ull);
}

bool IsAscii(const char *bytes, qsizetype size)
{
    // Read as unsigned bytes, because a signed char could not reach 0x80 in the comparison.
    return AsciiUnits(reinterpret_cast<const uint8_t *>(bytes), size, 0x8080808080808080ull);
}

// value is written only on success, so the caller's default survives a refusal.
bool ToInt32(const QString &text, int32_t &value)
{
    // Optional sign and ASCII digits only: no blanks, no embedded NUL, no
    // other digit sets, no overflow.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Refuses an empty text and a lone sign.
    if (i == text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // Stopping here keeps v far below the int64_t limit however many digits follow. The bound
        // is one above INT32_MAX to let -2147483648 through; the range check after the sign
        // refuses a positive 2147483648.
        if (v > int64_t(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        return false;
    value = int32_t(v);
    return true;
}

} // namespace fcltext

using namespace fcltext;

namespace {

// Cuts s at the first occurrence of sub (s stays whole when sub is absent).
QString CutAt(const QString &s, const QString &sub)
{
    const int p = Pos(sub, s);
    return p == 0 ? s : s.left(p - 1);
}

// Interface part of a line: fills interfaceID and the start of FCLFanAddress.
// A part that is not a number is refused here (interface -1, logged) instead
// of aborting the whole line.
void TakeInterfacePart(const QString &s, const QString &line, TAnswerRecord &rec)
{
    const QString part = Trim(Before(s, kColon));
    if (part.isEmpty())
        return;
    int32_t id = -1;
    if (!ToInt32(part, id)) {
        Log()->Send(TLogging::LevelError, QStringLiteral("fcl"),
                    QStringLiteral("Schnittstellennummer ist keine Zahl, Zeile ohne Schnittstelle behandelt: ")
                        + line.left(200));
        return;
    }
    // The prefix keeps the digits as written: "01" gives id 1 but the text "01:". The caller
    // appends the bus address to it.
    rec.interfaceID = id;
    rec.FCLFanAddress = part + kColon;
}

} // namespace

QString GetFCLFanAddress(const QString &line)
{
    QString s = line;
    // "RETURN(GET(1:12/3, STATUS), OK);" first loses "RETURN(", then "GET(", is cut at the comma
    // to "1:12/3" and ends as "12/3".
    if (s.startsWith(QStringLiteral("RETURN")))
        DeleteThrough(s, kOpen);
    if (Pos(kOpen, s) == 0)
        return QString();
    DeleteThrough(s, kOpen);
    const int a = Pos(kClose, s);
    const int b = Pos(kComma, s);
    // The address ends at the comma or the closing parenthesis, whichever comes first; with
    // neither, the rest of the line is kept.
    if (b == 0 || (a != 0 && a < b)) {
        if (a > 0)
            s.truncate(a - 1);
    } else {
        s.truncate(b - 1);
    }
    DeleteThrough(s, kColon);
    return Trim(s);
}

void ParseFCLAnswer(const QString &line, TAnswerRecord &rec)
{
    rec = TAnswerRecord();
    if (!line.toUpper().contains(QStringLiteral("RETURN")))
        return;

    QString s = line;
    // Two cuts skip "RETURN(GET(" and leave the text at the interface part.
    DeleteThrough(s, kOpen);
    DeleteThrough(s, kOpen);
    TakeInterfacePart(s, line, rec);

    // Upper-cased because GetFCLFanAddress recognises RETURN only in capitals; letters in the
    // address become capitals too.
    rec.ventilatoradresse = Trim(GetFCLFanAddress(line.toUpper()));
    if (rec.ventilatoradresse.isEmpty()) {
        // Drops a prefix such as "1:" that has no address to go with it; interfaceID keeps its
        // number.
        rec.FCLFanAddress.clear();
        return;
    }
    rec.FCLFanAddress += rec.ventilatoradresse;

    s = line;
    DeleteThrough(s, kOpen);
    rec.befehl = Trim(Before(s, kOpen)).toUpper();
    DeleteThrough(s, kComma);

    const bool isGet = rec.befehl == QStringLiteral("GET");
    const bool isSet = rec.befehl == QStringLiteral("SET");
    if (isGet || isSet || rec.befehl == QStringLiteral("DEFINE_SCANNING")
        || rec.befehl == QStringLiteral("UNDEFINE_SCANNING")) {
        // For "RETURN(SET(1:5, SET_VALUE_RPM, 800), ACK);" this first takes "SET_VALUE_RPM, 800",
        // which CutAt shortens to the attribute. The copy then stands at " 800), ACK);", from
        // which the value and status are read below.
        rec.parameter = Trim(Before(s, kClose));
        DeleteThrough(s, kComma);
        if (isSet)
            rec.parameter = CutAt(rec.parameter, kComma);
    }

    if (Pos(kComma, s) == 0) {
        if (isGet) {
            rec.wert = Trim(Before(s, kClose));
            // A GET answer with a single last part carries either a value or one of these error
            // words, which belongs in status.
            if (rec.wert == QStringLiteral("ERR_FCLSYNTAX") || rec.wert == QStringLiteral("ERR_DATACRASH")) {
                rec.status = rec.wert;
                rec.wert.clear();
            }
        } else {
            rec.status = Trim(Before(s, kClose));
        }
    } else {
        if (isSet) {
            rec.wert = CutAt(Trim(Before(s, kComma)), kClose);
            DeleteThrough(s, kComma);
        } else if (isGet) {
            // The value of a GET runs to the closing parenthesis, so "1,2,3" stays whole.
            rec.wert = CutAt(Trim(Before(s, kClose)), kClose);
            DeleteThrough(s, kClose);
        }
        rec.status = Trim(Before(s, kClose));
    }

    if (rec.wert.startsWith(QLatin1Char('"'))) {
        rec.wert.remove(0, 1);
        rec.wert.chop(1);
    }
}

void ParseFCLCommand(const QString &line, TAnswerRecord &rec)
{
    rec = TAnswerRecord();

    if (line.startsWith(QStringLiteral("DETECT"))) {
        rec.befehl = QStringLiteral("DETECT");
        const int open = Pos(kOpen, line);
        if (open > 0) {
            // For "DETECT(1)" open is 7 and close is 9, so mid(7, 1) gives "1". Without both
            // parentheses the parameter stays empty.
            const int close = Pos(kClose, line, open + 1);
            if (close > 0)
                rec.parameter = line.mid(open, close - open - 1);
        }
        return;
    }

    QString s = line;
    DeleteThrough(s, kOpen);
    // Only a line with a second "(", such as a RETURN line, is cut here; a plain command is left
    // as it is.
    DeleteThrough(s, kOpen);
    TakeInterfacePart(s, line, rec);

    rec.ventilatoradresse = Trim(GetFCLFanAddress(line));
    if (rec.ventilatoradresse.isEmpty()) {
        rec.FCLFanAddress.clear();
        return;
    }
    rec.FCLFanAddress += rec.ventilatoradresse;

    const int open = Pos(kOpen, line);
    rec.befehl = Trim(open <= 1 ? line : line.left(open - 1));

    const int comma = Pos(kComma, line);
    // comma is 1-based, so as a 0-based index it points just behind the comma.
    s = comma == 0 ? QString() : line.mid(comma);
    rec.parameter = Trim(Before(s, kClose));
    DeleteThrough(s, kComma);

    if (rec.befehl == QStringLiteral("CANCEL"))
        return;
    const bool isGet = rec.befehl == QStringLiteral("GET");
    const bool isSet = rec.befehl == QStringLiteral("SET");
    if (isSet)
        rec.parameter = CutAt(rec.parameter, kComma);
    if (Pos(kComma, s) == 0) {
        if (!isGet) {
            rec.wert = Trim(Before(s, kClose));
            // With no second comma nothing was cut since the parameter was read, so the same text
            // comes back and is not a value.
            if (rec.wert == rec.parameter)
                rec.wert.clear();
        }
    } else {
        rec.wert = Trim(Before(s, kComma));
        if (isSet)
            rec.wert = CutAt(rec.wert, kClose);
        DeleteThrough(s, kComma);
        rec.status = Trim(Before(s, kClose));
    }
}

// Id 6 with address "1:5" gives "GET(1:5, STATUS);"; the address is inserted unchecked.
QString GetStandardQuery(int32_t informationID, const QString &fanAddress)
{
    const char *attribute = nullptr;
    switch (informationID) {
    case 4: attribute = "CURRENT_SPEED"; break;
    case 5: attribute = "CURRENT_PWM"; break;
    case 6: attribute = "STATUS"; break;
    case 8: attribute = "SET_VALUE_RPM"; break;
    case 9: attribute = "SET_VALUE_PWM"; break;
    default: return QString();
    }
    return QStringLiteral("GET(") + fanAddress + QStringLiteral(", ") + QLatin1String(attribute) + QStringLiteral(");");
}
