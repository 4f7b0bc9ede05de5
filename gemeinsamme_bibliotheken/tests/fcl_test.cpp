/*
 * Runs tables of command lines, answer lines and bus reply texts through the parsers and compares
 * the fields they yield. The free functions fill a record and keep what they can of an odd line,
 * while the splitter objects also report by their result whether a line was accepted. Records are
 * prefilled and splitters reused between rows, so values left over from an earlier state show up
 * as failures. For the low-level text searches, the matching QString calls serve as the reference.
 */
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/fcl/FCLTools.h"

#include <gtest/gtest.h>

#include <cstring>

#include <ostream>

// Readable failure output.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// One table row: the input line and the fields expected from it, shared by the answer and the
// command tables. An empty string means that the field must come out empty, and an interfaceID of
// -1 means that the line gave no usable interface number.
struct Rec {
    const char *line;
    int32_t interfaceID;
    const char *ventilatoradresse;
    const char *FCLFanAddress;
    const char *befehl;
    const char *parameter;
    const char *wert;
    const char *status;
};

// Uses EXPECT throughout, so one bad row reports all its wrong fields and the loop goes on; the
// trace adds the input line to each failure.
void ExpectRecord(const Rec &c, const TAnswerRecord &r)
{
    SCOPED_TRACE(c.line);
    EXPECT_EQ(r.interfaceID, c.interfaceID);
    EXPECT_EQ(r.ventilatoradresse, QString::fromUtf8(c.ventilatoradresse));
    EXPECT_EQ(r.FCLFanAddress, QString::fromUtf8(c.FCLFanAddress));
    EXPECT_EQ(r.befehl, QString::fromUtf8(c.befehl));
    EXPECT_EQ(r.parameter, QString::fromUtf8(c.parameter));
    EXPECT_EQ(r.wert, QString::fromUtf8(c.wert));
    EXPECT_EQ(r.status, QString::fromUtf8(c.status));
}

} // namespace

TEST(FCLText, FanAddressOfLines)
{
    // The address starts after the colon, or at the start of the argument if there is none, and
    // ends at a comma, a closing parenthesis or the end of the text: "GET(1:5" still gives "5".
    // Spaces around it are dropped, and in an answer it comes from the inner call.
    const struct {
        const char *line;
        const char *address;
    } cases[] = {
        {"RETURN(GET(1:12/3, STATUS), FAN_OK);", "12/3"},
        {"CANCEL(1:7);", "7"},
        {"GET(1:5);", "5"},
        {"GET(17, CURRENT_SPEED);", "17"},
        {"GET( 2 : 12/3 , STATUS);", "12/3"},
        {"GET(1:5", "5"},
        {"UNDEFINE_LOCAL_ALL;", ""},
        {"", ""},
        {"RETURN", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetFCLFanAddress(QString::fromUtf8(c.line)), QString::fromUtf8(c.address)) << c.line;
}

TEST(FCLText, AnswerLines)
{
    // Where the last part of an answer goes depends on the inner command. For GET it is the value,
    // except that ERR_FCLSYNTAX and ERR_DATACRASH go to the status and leave the value empty. For
    // SET and CANCEL it is the status, so the SET row with 80 and ERR_OK fills both fields. The
    // command word comes out in upper case, the attribute keeps its case, and quotes around a
    // value are removed. Lines without a RETURN around a call leave the record empty.
    const Rec cases[] = {
        {"RETURN(GET(1:12/3, STATUS), FAN_OK);", 1, "12/3", "1:12/3", "GET", "STATUS", "FAN_OK", ""},
        {"RETURN(SET(1:5, SET_VALUE_PWM, 80), ERR_OK);", 1, "5", "1:5", "SET", "SET_VALUE_PWM", "80", "ERR_OK"},
        {"RETURN(GET(1:5, CURRENT_SPEED), 1200);", 1, "5", "1:5", "GET", "CURRENT_SPEED", "1200", ""},
        {"RETURN(GET(1:5, STATUS), ERR_FCLSYNTAX);", 1, "5", "1:5", "GET", "STATUS", "", "ERR_FCLSYNTAX"},
        {"RETURN(GET(1:5, SPEED), ERR_DATACRASH);", 1, "5", "1:5", "GET", "SPEED", "", "ERR_DATACRASH"},
        // Other error words of a GET stay in the value.
        {"RETURN(GET(7:5, STATUS), ERR_WRONG_INTERFACE);", 7, "5", "7:5", "GET", "STATUS", "ERR_WRONG_INTERFACE", ""},
        {"RETURN(SET(1:5, ATTR), ERR_TIMEOUT);", 1, "5", "1:5", "SET", "ATTR", "", "ERR_TIMEOUT"},
        {"RETURN(CANCEL(1:5), ERR_OK);", 1, "5", "1:5", "CANCEL", "", "", "ERR_OK"},
        {"RETURN(GET(1:5, NAME), a,b);", 1, "5", "1:5", "GET", "NAME", "a,b", ""},
        {"RETURN(GET(1:5, NAME), \"Fan 1\");", 1, "5", "1:5", "GET", "NAME", "Fan 1", ""},
        {"return(get(1:5, status), fan_ok);", 1, "5", "1:5", "GET", "status", "fan_ok", ""},
        {"RETURN(GET(1:5, STATUS), FAN_OK); trailing text", 1, "5", "1:5", "GET", "STATUS", "FAN_OK", ""},
        {"RETURN(GET(12/3, STATUS), FAN_OK);", -1, "12/3", "12/3", "GET", "STATUS", "FAN_OK", ""},
        // A non-numeric interface part: treated as no interface, the rest is kept.
        {"RETURN(GET(x:5, STATUS), FAN_OK);", -1, "5", "5", "GET", "STATUS", "FAN_OK", ""},
        {"RETURN(GET(99999999999:5, STATUS), FAN_OK);", -1, "5", "5", "GET", "STATUS", "FAN_OK", ""},
        {"GET(1:5, STATUS);", -1, "", "", "", "", "", ""},
        {"UNDEFINE_LOCAL_ALL;", -1, "", "", "", "", "", ""},
        {"RETURN();", -1, "", "", "", "", "", ""},
        {"", -1, "", "", "", "", "", ""},
    };
    for (const Rec &c : cases) {
        TAnswerRecord r;
        // Starting values that no row expects: the parser has to reset the record even for lines
        // it cannot read, such as "RETURN();".
        r.interfaceID = 42;
        r.wert = QStringLiteral("stale");
        ParseFCLAnswer(QString::fromUtf8(c.line), r);
        ExpectRecord(c, r);
    }
}

TEST(FCLText, CommandLines)
{
    // Arguments go by position to address, parameter, value and status. A comma therefore splits a
    // value here: "a,b" gives value "a" and status "b", while ParseFCLAnswer keeps "a,b" whole.
    // The argument of DETECT goes to the parameter and leaves the address empty. An answer line
    // passed in here yields RETURN as its command, not the inner GET.
    const Rec cases[] = {
        {"SET(1:5, SET_VALUE_PWM, 80);", 1, "5", "1:5", "SET", "SET_VALUE_PWM", "80", ""},
        {"GET(1:12/3, CURRENT_SPEED);", 1, "12/3", "1:12/3", "GET", "CURRENT_SPEED", "", ""},
        {"GET(1:5);", 1, "5", "1:5", "GET", "", "", ""},
        {"CANCEL(1:5, STATUS);", 1, "5", "1:5", "CANCEL", "STATUS", "", ""},
        {"CANCEL(1:0);", 1, "0", "1:0", "CANCEL", "", "", ""},
        {"DEFINE_SCANNING(1:5, STATUS);", 1, "5", "1:5", "DEFINE_SCANNING", "STATUS", "", ""},
        {"DEFINE_LOCAL(3:12/3);", 3, "12/3", "3:12/3", "DEFINE_LOCAL", "", "", ""},
        {"UNDEFINE_LOCAL_ALL;", -1, "", "", "", "", "", ""},
        {"DETECT(192.168.1.10);", -1, "", "", "DETECT", "192.168.1.10", "", ""},
        {"DETECT", -1, "", "", "DETECT", "", "", ""},
        // The command word keeps its case; so does the attribute.
        {"get(1:5, status);", 1, "5", "1:5", "get", "status", "", ""},
        {"GET(1:12/3, STATUS); trailing", 1, "12/3", "1:12/3", "GET", "STATUS", "", ""},
        {"SET(1:5, NAME, a,b);", 1, "5", "1:5", "SET", "NAME", "a", "b"},
        {"RETURN(GET(1:5, STATUS), FAN_OK);", 1, "5", "1:5", "RETURN", "STATUS", "FAN_OK", ""},
        {"GET(12/3, STATUS);", -1, "12/3", "12/3", "GET", "STATUS", "", ""},
        {"GET(a:5, STATUS);", -1, "5", "5", "GET", "STATUS", "", ""},
        {"", -1, "", "", "", "", "", ""},
    };
    for (const Rec &c : cases) {
        TAnswerRecord r;
        // Has to become -1 for lines without an interface, such as "UNDEFINE_LOCAL_ALL;".
        r.interfaceID = 42;
        ParseFCLCommand(QString::fromUtf8(c.line), r);
        ExpectRecord(c, r);
    }
}

TEST(FCLText, InterfacePartMustBeDecimal)
{
    const struct {
        // A QString and not a C string, because the row with the embedded NUL would be cut off
        // there.
        QString part;
        int32_t id;
    } cases[] = {
        {QStringLiteral("7"), 7},
        {QStringLiteral("+7"), 7},
        {QStringLiteral(" 2147483647 "), 2147483647},
        {QStringLiteral("2147483648"), -1},
        {QStringLiteral("2\u00002"), -1}, // embedded NUL
        {QString::fromUtf8("\xd9\xa3"), -1}, // a digit of another script
        {QStringLiteral("0x1F"), -1},
        {QStringLiteral("1 2"), -1},
    };
    for (const auto &c : cases) {
        TAnswerRecord r;
        ParseFCLAnswer(QStringLiteral("RETURN(GET(") + c.part + QStringLiteral(":5, STATUS), FAN_OK);"), r);
        EXPECT_EQ(r.interfaceID, c.id) << c.part.toStdString();
        // A refused interface part costs just the number; the fan address after the colon is kept.
        EXPECT_EQ(r.ventilatoradresse, QStringLiteral("5"));
        ParseFCLCommand(QStringLiteral("GET(") + c.part + QStringLiteral(":5, STATUS);"), r);
        EXPECT_EQ(r.interfaceID, c.id) << c.part.toStdString();
        TFCLSplitter sp;
        // The splitter is stricter than the two functions above: the same bad interface part makes
        // it refuse the whole line. It is created anew for each part because it remembers the last
        // interface.
        EXPECT_EQ(sp.SplittFCL(QStringLiteral("GET(") + c.part + QStringLiteral(":5, STATUS);")), c.id != -1);
    }
}

// The key search of answer lines finds what QString::contains finds.
TEST(FCLText, KeysInAnswerLines)
{
    // Covers a key at the very start, texts shorter than the key, wrong case and characters
    // outside ASCII. In "EERR_OK" the first E starts a match that fails, and the search must still
    // find the one beginning at the second E. The literals are split after \xa4 because the E that
    // follows is a hex digit and would be read as part of the escape.
    const char *const lines[] = {"RETURN(GET(1:5, STATUS), ERR_TIMEOUT);", "ERR_", "ERR", "RETURN(x), EERR_OK);",
                                 "RETURN(GET(1:5, A), err_x);", "", "\xc3\xa4" "ERR_\xc3\xa4", "E\xc3\x89RR_"};
    for (const char *line : lines)
        for (const char *key : {"ERR_", "E", ", INTERNAL,"}) {
            const QString text = QString::fromUtf8(line);
            EXPECT_EQ(fcltext::ContainsKey(text, QLatin1StringView(key)), text.contains(QLatin1String(key))) << line << key;
        }
}

// The ASCII test that reply texts pass: one character outside ASCII at any
// place of any length is found, whether it falls in a checked word or in
// the rest; every character below 0x80 is ASCII.
TEST(FCLText, AsciiAtEveryPlace)
{
    // Lengths from empty up to several machine words with a remainder: with eight bytes to a word,
    // 19 bytes are two words and three bytes, and 19 UTF-16 characters are four words and three
    // characters.
    for (qsizetype n = 0; n <= 19; ++n) {
        // 0x7F is the highest ASCII value, so the filler sets each bit that is still allowed.
        QString text(n, QChar(0x7F));
        QByteArray bytes(n, '\x7F');
        EXPECT_TRUE(fcltext::IsAscii(text)) << n;
        EXPECT_TRUE(fcltext::IsAscii(bytes.constData(), n)) << n;
        for (qsizetype at = 0; at < n; ++at) {
            // 0x100 and 0x4100 have both of their bytes below 0x80, so a check of the top bit of
            // each byte would take them for ASCII.
            for (const char16_t c : {char16_t(0x80), char16_t(0xFF), char16_t(0x100), char16_t(0x4100), char16_t(0xFFFF)}) {
                QString t = text;
                t[at] = QChar(c);
                EXPECT_FALSE(fcltext::IsAscii(t)) << n << " " << at << " " << int(c);
            }
            for (const char c : {'\x80', '\xFF'}) {
                QByteArray b = bytes;
                b[at] = c;
                // The cast makes the message show 128 for '\x80' where char is signed, instead of
                // -128.
                EXPECT_FALSE(fcltext::IsAscii(b.constData(), n)) << n << " " << at << " " << int(uint8_t(c));
            }
        }
    }
}

TEST(FCLText, StandardQueries)
{
    const QString a = QStringLiteral("2:12/3");
    EXPECT_EQ(GetStandardQuery(4, a), QStringLiteral("GET(2:12/3, CURRENT_SPEED);"));
    EXPECT_EQ(GetStandardQuery(5, a), QStringLiteral("GET(2:12/3, CURRENT_PWM);"));
    EXPECT_EQ(GetStandardQuery(6, a), QStringLiteral("GET(2:12/3, STATUS);"));
    EXPECT_EQ(GetStandardQuery(8, a), QStringLiteral("GET(2:12/3, SET_VALUE_RPM);"));
    EXPECT_EQ(GetStandardQuery(9, a), QStringLiteral("GET(2:12/3, SET_VALUE_PWM);"));
    // Ids without a query give an empty string, also 7, which lies between two valid ones.
    for (int id : {0, 1, 7, 10, -1})
        EXPECT_TRUE(GetStandardQuery(id, a).isEmpty()) << id;
}

TEST(FCLSplitter, GetAndSetLines)
{
    // SET turns the attribute into upper case, while GET leaves "current_speed" as it is. Quotes
    // stay in the parameter, unlike in ParseFCLAnswer. A second comma in the parameter, a space
    // before the parenthesis, or an empty address or attribute makes the line refused.
    const struct {
        const char *line;
        bool ok;
        int32_t interfaceID;
        const char *fan, *command, *attribute, *parameter;
    } cases[] = {
        {"SET(2:12/3, set_value_pwm, 55);", true, 2, "12/3", "SET", "SET_VALUE_PWM", "55"},
        {"GET(1:5, current_speed);", true, 1, "5", "GET", "current_speed", ""},
        {"  get(3:17, STATUS);  ", true, 3, "17", "GET", "STATUS", ""},
        {"GET(1:5, STATUS) extra);", true, 1, "5", "GET", "STATUS", "extra"},
        {"GET(1:5, STATUS, 7);", true, 1, "5", "GET", "STATUS", "7"},
        {"SET(4:12/3, NAME, \"a b\");", true, 4, "12/3", "SET", "NAME", "\"a b\""},
        {"GET(12/3, STATUS);", true, 4, "12/3", "GET", "STATUS", ""}, // keeps the last interface
        {"SET(1:5, TEXT_ATTR, a,b);", false, 1, "", "", "", ""},
        {"PUT(1:5, STATUS);", false, 1, "", "", "", ""},
        {"GET (1:5, STATUS);", false, 1, "", "", "", ""},
        {"GET(1:5);", false, 1, "", "", "", ""},
        {"GET(1:, STATUS);", false, 1, "", "", "", ""},
        {"GET(1:5, );", false, 1, "", "", "", ""},
        {"UNDEFINE_LOCAL_ALL;", false, 1, "", "", "", ""},
        {"", false, 1, "", "", "", ""},
    };
    // One splitter runs through all rows, so their order matters. "GET(12/3, STATUS);" expects
    // interface 4 from the row before it. The refused "SET(1:5, TEXT_ATTR, a,b);" still stores
    // interface 1, which the later refused rows then show, while the text fields are emptied. A
    // row added or moved can change what its followers must expect.
    TFCLSplitter sp;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(sp.SplittFCL(QString::fromUtf8(c.line)), c.ok);
        EXPECT_EQ(sp.InterfaceID(), c.interfaceID);
        EXPECT_EQ(sp.FanAddress(), QString::fromUtf8(c.fan));
        EXPECT_EQ(sp.Command(), QString::fromUtf8(c.command));
        EXPECT_EQ(sp.Attribute(), QString::fromUtf8(c.attribute));
        EXPECT_EQ(sp.Parameter(), QString::fromUtf8(c.parameter));
    }
    // A non-numeric interface part is refused and leaves the interface alone.
    EXPECT_FALSE(sp.SplittFCL(QStringLiteral("GET(x:5, STATUS);")));
    EXPECT_EQ(sp.InterfaceID(), 1);
}

TEST(FCLSplitter, LongLines)
{
    const QString big(10000, QLatin1Char('a'));
    TFCLSplitter sp;
    ASSERT_TRUE(sp.SplittFCL(QStringLiteral("SET(1:5, NAME, ") + big + QStringLiteral(");")));
    EXPECT_EQ(sp.Parameter(), big);
    EXPECT_FALSE(sp.SplittFCL(big));

    TAnswerRecord r;
    ParseFCLAnswer(QStringLiteral("RETURN(GET(1:5, NAME), ") + big + QStringLiteral(");"), r);
    EXPECT_EQ(r.wert, big);
    // There is no closing parenthesis, so the address runs to the end of the text.
    ParseFCLCommand(big + QStringLiteral("(") + big, r);
    EXPECT_EQ(r.ventilatoradresse, big);
    // The address begins after the first parenthesis; the other 9999 are taken as plain text, not
    // as nested calls.
    EXPECT_EQ(GetFCLFanAddress(QString(10000, QLatin1Char('('))).size(), 9999);
}

TEST(BusstackSplitter, ReplyTexts)
{
    // Keys may come in any order and case. A text is refused when its data is empty or missing,
    // but the fields that were found are still filled in. Upper-casing goes beyond ASCII: \xc3\xa4
    // becomes \xc3\x84.
    const struct {
        const char *text;
        bool ok;
        const char *command, *address, *data, *regCount;
    } cases[] = {
        {"Adresse=0C/03;Befehl=01;Daten=12;Bereich=01;", true, "01", "0C/03", "12", "01"},
        {"BEFEHL=03;ADRESSE=11;BEREICH=02;DATEN=00FF00A0", true, "03", "11", "00FF00A0", "02"},
        // Values come upper-cased; a key is found inside a longer word too.
        {"adresse=0c/03;befehl=01;xdaten=ab;bereich=01", true, "01", "0C/03", "AB", "01"},
        {"ADRESSE=11;BEFEHL=03;BEREICH=01;DATEN=\xc3\xa4" "1f;", true, "03", "11", "\xc3\x84" "1F", "01"},
        {"ADRESSE=0C/03;BEFEHL=01;DATEN=;BEREICH=01;", false, "01", "0C/03", "", "01"},
        // A missing key is refused instead of taking another key's value.
        {"ADRESSE=0C/03;BEFEHL=01;BEREICH=01;", false, "01", "0C/03", "", "01"},
        {"", false, "", "", "", ""},
        {"garbage", false, "", "", "", ""},
    };
    // Reused for all rows, so the last two also show that a text without keys clears the fields of
    // the one before.
    TBusstackSplitter sp;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sp.SplittBusstack(QString::fromUtf8(c.text)), c.ok);
        EXPECT_EQ(sp.Command(), QString::fromUtf8(c.command));
        EXPECT_EQ(sp.Address(), QString::fromUtf8(c.address));
        EXPECT_EQ(sp.Data(), QString::fromUtf8(c.data));
        // The static function has to agree with the splitter on refused texts as well.
        EXPECT_EQ(TBusstackSplitter::DataOf(QString::fromUtf8(c.text)), QString::fromUtf8(c.data));
        EXPECT_EQ(sp.RegCount(), QString::fromUtf8(c.regCount));
    }
    // Whether the key stands in the text at all, in any case, with and
    // without characters outside ASCII.
    for (const char *text : {"ADRESSE=11;daten=;", "xDaTeN=1", "ADRESSE=11;BEFEHL=03;", "DATEN;DATEN", "",
                             "\xc3\xa4;daten=1f", "\xc3\xa4;DATE=1f", "DATEN\xc3\xa4=1"}) {
        // Starts at the opposite of the right answer where that can be told simply: without "="
        // the key cannot be there, so "DATEN;DATEN" starts at true and must be set to false, while
        // "xDaTeN=1" starts at false and must be set to true.
        bool hasKey = !std::strstr(text, "=");
        TBusstackSplitter::DataOf(QString::fromUtf8(text), &hasKey);
        // An empty value still counts as a key that is present, so "daten=;" expects true although
        // its data is empty.
        EXPECT_EQ(hasKey, QString::fromUtf8(text).toUpper().contains(QLatin1String("DATEN="))) << text;
    }
}
