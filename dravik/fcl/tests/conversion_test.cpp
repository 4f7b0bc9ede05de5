// Value conversions between the bus and FCL: reply data to FCL values, SET
// values to write texts, and the final writes of dependent attributes.

#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/Formel.h"
#include "dravik/fcl/InMemTables.h"
#include "dravik/fcl/ReplyConversion.h"
#include "dravik/fcl/WriteConversion.h"
#include "dravik/fcl/WriteKeyProvider.h"
#include "dravik/fcl/ruvoBUSV3PIDHandler.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// gtest finds PrintTo by argument-dependent lookup, so the overload has to sit in the namespace of
// QString, which the two macros open and close even when Qt is built inside a namespace of its
// own. With it a failed comparison shows the string as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

#include <map>

namespace {

// Passed as the minimum in rows that write negative or oversized values, the lowest being -5, so
// that the conversion decides the result and not the lower limit.
constexpr float kNoRange = -999999.0f;
// The fan is added to the cache as "5" and the requests carry "5", but cached values are stored
// and found under this two-digit form.
const QString kFan = QStringLiteral("05"); // cache key of Modbus fan 5

// Builds the description of one register attribute. Its ID 100 is the one SetUp gives the fixed
// values A, B and C, so types that work with names find them without further setup. The command
// fields explain the expected write texts: address 0010 and write command 06 appear in them as
// they stand, while the register count 0001 leaves BEREICH empty. Tests that need another count,
// name or fixed data change the returned copy.
TAttributeDetails Attr(int type, char format, const char *toFcl = "", float min = TInMemTables::kNoMinimum,
                       float max = TInMemTables::kNoMaximum, const char *toBus = "")
{
    TAttributeDetails d;
    d.AttributID = 100;
    d.FCLName = QStringLiteral("ATTR");
    d.GetSet = QStringLiteral("LS");
    d.AttributeType = type;
    d.Format = QLatin1Char(format);
    d.FormulaToFCL = QString::fromLatin1(toFcl);
    d.FormulaToBus = QString::fromLatin1(toBus);
    d.MinValue = min;
    d.MaxValue = max;
    d.StackCommandAddress = QStringLiteral("0010");
    d.StackCommandRead = QStringLiteral("03");
    d.StackCommandWrite = QStringLiteral("06");
    d.StackCommandRegCount = QStringLiteral("0001");
    return d;
}

struct KeyStub : TWriteKeyProvider
{
    // The length 3 is given explicitly and the middle byte is not printable, so the expected
    // digits 4B017A show that raw bytes are written as hex. Any selector other than 7 yields an
    // empty array, which stands for "no key".
    QByteArray GetInfo(int32_t Selector) override { return Selector == 7 ? QByteArray("K\x01z", 3) : QByteArray(); }
};

// Common setup of the conversion tests. gtest builds a new object for each test, so cached values,
// added fixed values and a changed data width do not leak from one test into the next. The context
// only points at the members declared before it.
struct Conversions : ::testing::Test
{
    TInMemTables tables;
    TFanAnswerCache cache{4, 2};
    TFormel formel;
    TruvoBUSV3PIDHandler pid;
    TConversionContext ctx;

    // The fan must be known to the cache before Dep stores values for it.
    void SetUp() override
    {
        cache.AddFan(QStringLiteral("5"));
        // Fixed values of attribute 100 (masks 0x03 and 0x04) and of the alias 200.
        tables.AddFixParameter(100, QStringLiteral("A"), 0x03, 1, 3);
        // The number after the mask is compared with the masked reply, the last one is what a
        // write sends. For B a reply of 0002 gives 2 & 0x03 = 2 and reads as "B", while writing B
        // sends 5. A status can match several entries: 0005 gives 5 & 0x03 = 1 for A and 5 & 0x04
        // = 4 for C, hence "A, C".
        tables.AddFixParameter(100, QStringLiteral("B"), 0x03, 2, 5);
        tables.AddFixParameter(100, QStringLiteral("C"), 0x04, 4, 4);
        tables.AddFixParameter(200, QStringLiteral("ERR_HOT"), 0x01, 1, 1);
        // 16 is the data width in bits, so a plain write sends four hex digits. Tests that need
        // another width set ctx.DataWidth themselves.
        ctx = TConversionContext{&tables, &cache, &formel, &pid, 16, {}};
    }
    // Caches a value as a dependency of the fan. The letter is the name under which formulas see
    // it, so Dep(11, "3", 'A', 'I') makes A count 3 in "A*X+B".
    void Dep(int id, const char *value, char var, char format)
    {
        cache.AddAttributeCacheData(kFan, id, QString::fromLatin1(value), TAttributCacheEntryType::dependency,
                                    QLatin1Char(var), QLatin1Char(format));
    }
    // Returns the text even when the conversion fails, because it may then hold an error word such
    // as ERR_CONVERT_ERROR.
    std::pair<bool, QString> Reply(const TAttributeDetails &d, const char *data)
    {
        QString value;
        const bool ok = ConvertReply(kFan, QString::fromLatin1(data), value, d, ctx);
        return {ok, value};
    }
    // Runs one SET value through BuildWrite. Interface 1 and fan address 5 come back in follow-up
    // commands as "1:5". The key provider matters to the INTERNAL attribute and may be null.
    TWriteResult Write(const TAttributeDetails &d, const char *value, TWriteKeyProvider *keys = nullptr)
    {
        TWriteRequest r;
        r.Value = QString::fromLatin1(value);
        r.FanAddress = QStringLiteral("5");
        r.InterfaceID = 1;
        r.CacheKey = kFan;
        r.KeyProvider = keys;
        return BuildWrite(d, r, ctx);
    }
    // Same request as in Write but without a key provider, passed to the function that forms the
    // final write once the dependency values are in the cache.
    TWriteResult DependentWrite(const TAttributeDetails &d, const char *value)
    {
        TWriteRequest r;
        r.Value = QString::fromLatin1(value);
        r.FanAddress = QStringLiteral("5");
        r.InterfaceID = 1;
        r.CacheKey = kFan;
        return DependentWriteText(d, r, ctx);
    }
};

} // namespace

// Each row gives an attribute, the hex text of the reply and the expected outcome. Limits apply
// after the formula: 0FA0 is 4000, X/10 makes it 400, and the maximum cuts it to 300. "X" takes
// the low byte as signed, so 01C8 is 200 - 256 = -56, "L" takes the low byte unsigned and "M" the
// high byte (1234 gives 52 and 18). "R" swaps the two-byte words of a text, "U" the bytes within
// each word. Type 9 applies its formula before it looks up names: 000A becomes 5, which reads "A,
// C".
TEST_F(Conversions, ReplyByTypeAndFormat)
{
    // The names come from attribute 200 instead of the attribute's own ID: under 100 a reply of
    // 0001 would match A, under 200 it matches ERR_HOT.
    TAttributeDetails alias = Attr(6, 'I');
    alias.AliasAttributID = 200;
    // Reply code 0005 is turned into a factor for P_FACTOR in format "F" and refused for I_FACTOR
    // in format "I".
    TAttributeDetails pFactor = Attr(8, 'F');
    pFactor.FCLName = QStringLiteral("P_FACTOR");
    TAttributeDetails iFactorInt = Attr(8, 'I');
    iFactorInt.FCLName = QStringLiteral("I_FACTOR");
    const struct {
        TAttributeDetails d;
        const char *data;
        bool ok;
        const char *value;
    } cases[] = {
        {Attr(3, 'I', "X/10", 0, 300), "03E8", true, "100"},
        {Attr(3, 'I', "X/10", 0, 300), "0FA0", true, "300"}, // limited to the maximum
        {Attr(3, 'F', "X/10"), "0019", true, "2.5"},
        {Attr(3, 'F', "X/10"), "00 19 ", true, "2.5"}, // the blanks of the reply text
        {Attr(3, 'Z', "X/10"), "0000", true, "0"},
        {Attr(3, 'Z', "X/10"), "0064", true, "10"},
        {Attr(3, 'E', "X*2"), "0000C03F", true, "3"}, // bytes reversed: 1.5
        {Attr(3, 'V', "X"), "FFC8", true, "-56"},
        {Attr(3, 'X', "X"), "01C8", true, "-56"},
        {Attr(3, 'L', "X"), "1234", true, "52"},
        {Attr(3, 'M', "X"), "1234", true, "18"},
        {Attr(3, 'I', "X/0"), "0010", false, "ERR_VALUE_OUT_OF_RANGE"},
        {Attr(3, 'I'), "00C8", true, "200"},
        {Attr(3, 'I'), "00c8", true, "200"},
        {Attr(3, 'I'), "0000000000C8", true, "200"}, // leading zeros do not count to the eight digits
        {Attr(3, 'I'), "000000000", true, "0"},
        {Attr(3, 'I', "", 0, 100), "00C8", true, "100"},
        {Attr(3, 'V'), "FFC8", true, "-56"},
        {Attr(3, 'X'), "00C8", true, "-56"},
        {Attr(3, 'M'), "1234", true, "18"},
        {Attr(3, 'F'), "0019", true, "25"},
        {Attr(3, 'S'), "40490FDB", true, "3.14159274101257"},
        {Attr(7, 'I', "X+1"), "0009", true, "10"},
        {Attr(3, 'T'), "414243", true, "\"ABC\""},
        {Attr(3, 'T'), "41074220430A", true, "\"AB C\""}, // control characters dropped
        {Attr(3, 'R'), "41424344", true, "\"CDAB\""},
        {Attr(3, 'U'), "42414443", true, "\"ABCD\""},
        {Attr(3, 'H'), "12 AB ", true, "12AB"},
        {Attr(1, 'I'), "0001", true, ""},
        {Attr(2, 'I'), "0002", true, "B"},
        {Attr(2, 'I'), "0000", false, ""},
        {Attr(5, 'I'), "0000", true, "FAN_OK"},
        {Attr(5, 'I'), "0005", true, "A, C"},
        {alias, "0001", true, "ERR_HOT"},
        {Attr(9, 'I', "X/2"), "000A", true, "A, C"},
        {pFactor, "0005", true, "62.5"}, // code 05 is row 20 of the factor table
        {iFactorInt, "0005", false, ""},
        // Bad reply data.
        {Attr(3, 'I'), "ERR_TIMEOUT", false, "ERR_CONVERT_ERROR"},
        {Attr(3, 'I'), "", false, "ERR_CONVERT_ERROR"},
        {Attr(3, 'I'), "12G4", false, "ERR_CONVERT_ERROR"},
        {Attr(3, 'I'), "123456789", false, "ERR_CONVERT_ERROR"},
        {Attr(3, 'T'), "414", false, "ERR_CONVERT_ERROR"},
        {Attr(3, 'T'), "4X", false, "ERR_CONVERT_ERROR"},
        {Attr(99, 'I'), "0001", false, ""},
    };
    for (const auto &c : cases) {
        const auto [ok, value] = Reply(c.d, c.data);
        EXPECT_EQ(ok, c.ok) << "type " << c.d.AttributeType << " format " << c.d.Format.toLatin1() << " data " << c.data;
        // After a failure the text is compared only if it is an error word. Rows that expect
        // failure with an empty text therefore leave open what the value holds, except that it
        // must not start with "ERR_".
        if (c.ok || value.startsWith(QLatin1String("ERR_"))) {
            EXPECT_EQ(value, QString::fromUtf8(c.value))
                << "type " << c.d.AttributeType << " format " << c.d.Format.toLatin1() << " data " << c.data;
        }
    }
}

// A status read again and again keeps its names only while the tables stay
// as they are: a fixed value added since shows in the next reply.
TEST_F(Conversions, StatusNamesFollowTheTables)
{
    // Read twice on purpose, so that names kept from the first reply are in use when the table
    // changes below.
    EXPECT_EQ(Reply(Attr(5, 'I'), "0005").second, QStringLiteral("A, C"));
    EXPECT_EQ(Reply(Attr(5, 'I'), "0005").second, QStringLiteral("A, C"));
    // D shares bit 0 with A. Both match status 0005 (5 & 0x01 = 1), so the new name is added to
    // the list and does not replace A.
    tables.AddFixParameter(100, QStringLiteral("D"), 0x01, 1, 6);
    EXPECT_EQ(Reply(Attr(5, 'I'), "0005").second, QStringLiteral("A, C, D"));
    // A different status in between must give its own text, and the next line must return to the
    // full list.
    EXPECT_EQ(Reply(Attr(5, 'I'), "0000").second, QStringLiteral("FAN_OK"));
    EXPECT_EQ(Reply(Attr(5, 'I'), "0005").second, QStringLiteral("A, C, D"));
}

TEST_F(Conversions, ReplyOfDependentTypesUsesTheCachedVariables)
{
    // With A = 3, B = 2.5 and X = 10 (000A) the formula A*X+B gives 32.5. Format "F" keeps the
    // fraction, format "I" has to round it.
    Dep(11, "3", 'A', 'I');
    Dep(12, "2.5", 'B', 'F');
    EXPECT_EQ(Reply(Attr(4, 'I', "A*X+B"), "000A"), std::make_pair(true, QStringLiteral("32"))); // 32.5 to even
    EXPECT_EQ(Reply(Attr(4, 'F', "A*X+B"), "000A"), std::make_pair(true, QStringLiteral("32.5")));
    EXPECT_EQ(Reply(Attr(4, 'I'), "000A"), std::make_pair(true, QStringLiteral("10")));
    // There is no formula here and the reply is zero: the text is the cached values "3" and "2.5"
    // put one after the other, not the calculated 32.5.
    EXPECT_EQ(Reply(Attr(4, 'T'), "0000"), std::make_pair(true, QStringLiteral("\"32.5\"")));
    EXPECT_FALSE(Reply(Attr(4, 'I', "A*X+C"), "000A").first); // C is not set
    // Results beyond 64 bits saturate instead of overflowing.
    EXPECT_EQ(Reply(Attr(4, 'I', "X*1000000000000*1000000000000"), "0001"), std::make_pair(true, QStringLiteral("9223372036854775807")));
    EXPECT_EQ(Reply(Attr(3, 'I', "0-X*1000000000000*1000000000000"), "0001"), std::make_pair(true, QStringLiteral("-9223372036854775808")));

    // Type 14: high and low byte in decimal, "00", the one dependency value without its ends.
    cache.ClearAttributCache(kFan, TAttributCacheClearMethod::clearall);
    // The cache is cleared first because type 14 needs exactly one dependency value. The quotes
    // around the stored text are the ends that get dropped.
    Dep(11, "'V1.2'", 'A', 'T');
    // 0C is 12 and 02 is written with two digits as "02"; then follow the fixed "00" and the text
    // V1.2.
    EXPECT_EQ(Reply(Attr(14, 'I'), "0C02"), std::make_pair(true, QStringLiteral("120200V1.2")));
    // With a second dependency value in the cache the same reply is refused.
    Dep(12, "x", 'B', 'T');
    EXPECT_FALSE(Reply(Attr(14, 'I'), "0C02").first);

    // Type 12: I and J are floats packed from the bytes A..H (I = E, D, C, A).
    cache.ClearAttributCache(kFan, TAttributCacheClearMethod::clearall);
    // A holds the top byte 63 = 0x3F and C the next one, 128 = 0x80; D and E are the low bytes. B
    // does not take part in I. The loop gives the eight values the letters A to H in this order.
    const char *bytes[] = {"63", "0", "128", "0", "0", "0", "0", "0"}; // I = 0x3F800000 = 1.0
    for (int i = 0; i < 8; ++i)
        Dep(20 + i, bytes[i], char('A' + i), 'I');
    EXPECT_EQ(Reply(Attr(12, 'F', "I+X"), "0002"), std::make_pair(true, QStringLiteral("3")));

    // Type 13 without a formula: the P factor of the code, in decimal formats.
    cache.ClearAttributCache(kFan, TAttributCacheClearMethod::clearall);
    Dep(30, "0", 'A', 'I');
    Dep(31, "1", 'B', 'I');
    EXPECT_EQ(Reply(Attr(13, 'F'), "0014"), std::make_pair(true, QStringLiteral("15.625"))); // code 20, row 5
    // Format "I" skips the factor table and returns the code itself, 0x14 = 20.
    EXPECT_EQ(Reply(Attr(13, 'I'), "0014"), std::make_pair(true, QStringLiteral("20")));
}

// Each row is written with its own data width, and the whole command text is compared, not just
// the data digits.
TEST_F(Conversions, WriteTextByTypeAndFormat)
{
    // Four registers hold eight bytes. "AB" fills two of them and the rest is padded with FF; the
    // quotes around the value are not sent.
    TAttributeDetails text4 = Attr(3, 'T');
    text4.StackCommandRegCount = QStringLiteral("0004");
    // Without a register count there is no length to fill, so the text is sent as it is, without
    // padding.
    TAttributeDetails textNoRegs = Attr(3, 'T');
    textNoRegs.StackCommandRegCount.clear();
    // Two registers widen the number to eight digits (00000003), yet BEREICH stays empty for this
    // type.
    TAttributeDetails enum2 = Attr(2, 'I');
    enum2.StackCommandRegCount = QStringLiteral("0002");
    // The number of hex digits must fit the registers exactly: 2 registers of 16 bits need 8
    // digits, at 8 bits they need 4. So "12AB" is accepted at width 8 and refused at width 16.
    TAttributeDetails hex2 = Attr(3, 'H');
    hex2.StackCommandRegCount = QStringLiteral("0002");
    // 1.5 * 2 = 3.0 is 0x40400000 as a float; "E" sends the bytes in reverse, 00004040.
    TAttributeDetails eFormula = Attr(3, 'E', "", TInMemTables::kNoMinimum, TInMemTables::kNoMaximum, "X*2");
    eFormula.StackCommandRegCount = QStringLiteral("0002");
    // The data comes from the attribute itself, so the value of the SET command may be empty.
    TAttributeDetails fixed = Attr(1, 'I');
    fixed.StackCommandData = QStringLiteral("0001");
    TAttributeDetails float2 = Attr(3, 'S', "", 0, 100);
    float2.StackCommandRegCount = QStringLiteral("0002");
    // The write text of a 107-character text is exactly 256 bytes, the most
    // the protocol library takes; one character more would be cut off.
    const std::string fits(107, 'A'), tooLong(108, 'A');
    // Every A becomes the two digits 41, so 107 characters give 214 digits. The rest of the
    // command text takes 42 characters, together 256.
    std::string fitsData;
    for (size_t i = 0; i < fits.size(); ++i)
        fitsData += "41";

    // Limits are checked on the value as entered, before the formula: with a maximum of 100 and
    // X*10, 12.34 is accepted and sent as 123 (007B), while 100.5 is refused. Numbers wider than
    // the register keep their low bits, so 70000 = 0x11170 is sent as 1170. "V" sends the low byte
    // with its sign extended at 16 bits, so 200 becomes FFC8. "I" takes whole numbers only, even
    // with a formula, and a decimal comma is refused. Names of fixed values are case-sensitive.
    const struct {
        TAttributeDetails d;
        int width;
        const char *value;
        const char *data;     // DATEN, or the error word
        const char *regCount; // BEREICH
    } cases[] = {
        {Attr(3, 'I', "", 0, 100), 16, "100", "0064", ""},
        {Attr(3, 'I', "", 0, 100), 16, "101", "ERR_VALUE_OUT_OF_RANGE", ""},
        {Attr(3, 'I', "", 0, 100), 16, "-1", "ERR_VALUE_OUT_OF_RANGE", ""},
        {Attr(3, 'I', "", 0, 100), 16, "abc", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'I', "", 0, 100), 16, "1.5", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'I', "", kNoRange), 16, "70000", "1170", ""},
        {Attr(3, 'I', "", kNoRange), 8, "200", "C8", ""},
        {Attr(3, 'I', "", kNoRange), 32, "200", "ERR_DATAWIDTH_NOT_SUPPORTED", ""},
        {Attr(3, 'V', "", kNoRange), 16, "200", "FFC8", ""},
        {Attr(3, 'V', "", kNoRange), 8, "200", "C8", ""},
        {Attr(3, 'X', "", kNoRange), 16, "-2", "FFFE", ""},
        {Attr(3, 'L', "", kNoRange), 16, "300", "012C", ""},
        {Attr(3, 'E'), 16, "1.5", "0000C03F", ""},
        {Attr(3, 'E'), 16, "1,5", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'F', "", 0, 100, "X*10"), 16, "12.34", "007B", ""},
        {Attr(3, 'F', "", 0, 100, "X*10"), 16, "100.5", "ERR_VALUE_OUT_OF_RANGE", ""},
        {Attr(3, 'F', "", 0, 100, "X*10"), 16, "12,34", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'F', "", 0, 100, "X*10"), 8, "2.5", "19", ""},
        {Attr(3, 'I', "", 0, 100, "X*10"), 16, "2.5", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'I', "", kNoRange, 100, "X-10"), 16, "5", "FFFB", ""},
        {Attr(3, 'F', "", 0, 100, "X/0"), 16, "5", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'F', "", 0, 100, "X*10"), 32, "5", "ERR_DATAWIDTH_NOT_SUPPORTED", ""},
        {Attr(3, 'Z', "", 0, 100, "X/0"), 16, "0", "0000", ""}, // 0 is written without formula
        {Attr(3, 'F', "", 0, 100, "X*0.5"), 16, "5", "0002", ""}, // 2.5 to even
        // Without a formula "Z" writes the value itself, "S" the float over
        // two registers (high word first); a letter without a conversion is
        // refused rather than written without data.
        {Attr(3, 'Z', "", 0, 10000), 16, "1500", "05DC", ""},
        {Attr(3, 'Z', "", 0, 10000), 16, "0", "0000", ""},
        {Attr(3, 'Z', "", 0, 10000), 16, "2.5", "0002", ""},
        {Attr(3, 'Z', "", 0, 10000), 8, "200", "C8", ""},
        {Attr(3, 'Z', "", 0, 10000), 16, "10001", "ERR_VALUE_OUT_OF_RANGE", ""},
        {Attr(3, 'Z', "", 0, 10000), 16, "fast", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'Z', "", 0, 10000), 32, "1", "ERR_DATAWIDTH_NOT_SUPPORTED", ""},
        {float2, 16, "12.5", "41480000", "0002"},
        {float2, 16, "100.5", "ERR_VALUE_OUT_OF_RANGE", ""},
        {float2, 16, "1,5", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'Y', "", kNoRange), 16, "-5", "ERR_CONVERT_ERROR", ""},
        {Attr(3, 'L', "", kNoRange, 100, "X*2"), 16, "5", "ERR_CONVERT_ERROR", ""},
        {eFormula, 16, "1.5", "00004040", "0002"},
        {text4, 16, "\"AB\"", "4142FFFFFFFFFFFF", "0004"},
        {textNoRegs, 16, "AB", "4142", ""},
        {textNoRegs, 16, fits.c_str(), fitsData.c_str(), ""},
        {textNoRegs, 16, tooLong.c_str(), "ERR_CONVERT_ERROR", ""},
        {hex2, 16, "12ab34CD", "12AB34CD", "0002"},
        {hex2, 8, "12AB", "12AB", "0002"},
        {hex2, 16, "12AB", "ERR_CONVERT_ERROR", ""},
        {hex2, 16, "12;B=4CD", "ERR_CONVERT_ERROR", ""}, // nothing but hex reaches the command text
        {Attr(2, 'I'), 16, "A", "0003", ""},
        {enum2, 16, "A", "00000003", ""},
        {Attr(2, 'I'), 16, "a", "ERR_WRONG_PARAMETER", ""},
        {Attr(2, 'I'), 16, "NONE", "ERR_WRONG_PARAMETER", ""},
        {fixed, 16, "", "0001", ""},
        {Attr(5, 'I'), 16, "1", "", ""},
    };
    for (const auto &c : cases) {
        // The conversion takes the width from the shared context, so it has to be set before each
        // write.
        ctx.DataWidth = c.width;
        const TWriteResult w = Write(c.d, c.value);
        const QString expected = QString::fromLatin1(c.data);
        const QString where = QStringLiteral("type %1 format %2 width %3 value %4")
                                  .arg(c.d.AttributeType)
                                  .arg(c.d.Format)
                                  .arg(c.width)
                                  .arg(QString::fromLatin1(c.value));
        // A refused value must also leave the text empty, so that no half-built command can be
        // sent. BEREICH of such rows is not looked at.
        if (expected.startsWith(QLatin1String("ERR_"))) {
            EXPECT_EQ(w.Error, expected) << where.toStdString();
            EXPECT_TRUE(w.Text.isEmpty()) << where.toStdString();
        } else {
            EXPECT_TRUE(w.Ok()) << where.toStdString() << " " << w.Error.toStdString();
            EXPECT_EQ(w.Text, QStringLiteral("Adresse=0010; Befehl=06; Daten=") + expected + QStringLiteral("; Bereich=")
                                  + QString::fromLatin1(c.regCount) + QStringLiteral(";"))
                << where.toStdString();
        }
    }
}

TEST_F(Conversions, WriteKeyAndPidFactors)
{
    // A type 1 attribute named INTERNAL sends a key instead of fixed data. The SET value is the
    // selector handed to the key provider, and the result is marked confidential.
    TAttributeDetails internal = Attr(1, 'I');
    internal.FCLName = QStringLiteral("INTERNAL");
    internal.StackCommandRegCount = QStringLiteral("0002");
    KeyStub keys;
    TWriteResult w = Write(internal, "7", &keys);
    EXPECT_EQ(w.Text, QStringLiteral("Adresse=0010; Befehl=06; Daten=4B017A; Bereich=0002;"));
    EXPECT_TRUE(w.Confidential);
    // Without a key, be it from an unknown selector or a null provider, the command is still
    // formed, but with empty data. Only a selector that is not a number is an error.
    EXPECT_EQ(Write(internal, "0", &keys).Text, QStringLiteral("Adresse=0010; Befehl=06; Daten=; Bereich=0002;"));
    EXPECT_EQ(Write(internal, "7", nullptr).Text, QStringLiteral("Adresse=0010; Befehl=06; Daten=; Bereich=0002;"));
    EXPECT_EQ(Write(internal, "x", &keys).Error, QStringLiteral("ERR_CONVERT_ERROR"));

    // The key library: its bytes become hex digits; no key below length 1.
    TRelvoWriteKeyProvider relvo(QString::fromLocal8Bit(qgetenv("VENTIQ_BIN_DIR")) + QStringLiteral("/testrelvo.so"));
    // The library is looked for in the directory named by VENTIQ_BIN_DIR. If it does not load, the
    // test stops here, since the key checks below depend on it.
    ASSERT_TRUE(relvo.Loaded());
    EXPECT_EQ(relvo.GetInfo(7), QByteArray("KEY7"));
    EXPECT_TRUE(relvo.GetInfo(0).isEmpty());
    // Selector 3 gives the bytes of "KEY3", which are 4B 45 59 33.
    EXPECT_EQ(Write(internal, "3", &relvo).Text, QStringLiteral("Adresse=0010; Befehl=06; Daten=4B455933; Bereich=0002;"));

    // A library path that does not load gives no key rather than failing.
    TRelvoWriteKeyProvider missing(QStringLiteral("/nonexistent/relvo.so"));
    EXPECT_FALSE(missing.Loaded());
    EXPECT_TRUE(missing.GetInfo(7).isEmpty());

    TAttributeDetails p = Attr(8, 'F');
    p.FCLName = QStringLiteral("P_FACTOR");
    // The factor is looked up in the table and sent as its code with two digits, even at a data
    // width of 16. A P factor also needs its multiplier set, which the follow-up command does.
    w = Write(p, "15.625");
    EXPECT_EQ(w.Text, QStringLiteral("Adresse=0010; Befehl=06; Daten=14; Bereich=;")); // 15.625 is row 5, code 14
    EXPECT_EQ(w.FollowUp, QStringLiteral("SET(1:5, P_FACTOR_MULTIPLICATOR, 1);"));
    w = Write(p, "1000");
    EXPECT_TRUE(w.Ok());
    EXPECT_EQ(w.FollowUp, QStringLiteral("SET(1:5, P_FACTOR_MULTIPLICATOR, 4);"));
    TAttributeDetails i = Attr(8, 'F');
    i.FCLName = QStringLiteral("I_FACTOR");
    w = Write(i, "15.625");
    EXPECT_EQ(w.Text, QStringLiteral("Adresse=0010; Befehl=06; Daten=14; Bereich=;"));
    EXPECT_TRUE(w.FollowUp.isEmpty());
    EXPECT_EQ(Write(i, "fast").Error, QStringLiteral("ERR_CONVERT_ERROR"));
}

TEST_F(Conversions, DependentWrites)
{
    // A stays 2 for all type 4 cases below. Their attributes have 0 as minimum and maximum, which
    // does not restrict the value here: the limits checked are those of the register.
    Dep(11, "2", 'A', 'I');
    // Dependent writes use a different text from BuildWrite: no blanks, and an empty BEREICH
    // before DATEN.
    const auto form = [](const char *address, const char *data) {
        return QStringLiteral("Adresse=%1;Befehl=06;Bereich=;Daten=%2;").arg(QLatin1String(address), QLatin1String(data));
    };
    // Type 4: scaled with the dependency values, limited to 0..65535.
    EXPECT_EQ(DependentWrite(Attr(4, 'I', "", 0, 0, "A*X"), "10").Text, form("0010", "0014"));
    EXPECT_EQ(DependentWrite(Attr(4, 'I', "", 0, 0, "A*X"), "10.9").Text, form("0010", "0014")); // cut at "."
    EXPECT_EQ(DependentWrite(Attr(4, 'F', "", 0, 0, "A*X"), "1.25").Text, form("0010", "0002")); // 2.5 to even
    EXPECT_EQ(DependentWrite(Attr(4, 'I', "", 0, 0, "A*X"), "-10").Text, form("0010", "0000"));
    EXPECT_EQ(DependentWrite(Attr(4, 'I', "", 0, 0, "A*X"), "40000").Text, form("0010", "FFFF"));
    // 2 * 200 = 400 = 0x0190; "L" keeps the low byte 90 and still fills the width of the register.
    EXPECT_EQ(DependentWrite(Attr(4, 'L', "", 0, 0, "A*X"), "200").Text, form("0010", "0090"));
    // B has no cached value, so the formula cannot be calculated and nothing is written.
    EXPECT_EQ(DependentWrite(Attr(4, 'I', "", 0, 0, "B*X"), "10").Error, QStringLiteral("ERR_CONVERT_ERROR"));
    EXPECT_EQ(DependentWrite(Attr(4, 'I', "", 0, 0, "A*X"), "x").Error, QStringLiteral("ERR_CONVERT_ERROR"));
    ctx.DataWidth = 8;
    EXPECT_EQ(DependentWrite(Attr(4, 'I', "", 0, 0, "A*X"), "10").Text, form("0010", "14"));

    // Type 10: the named bits set into the register value read first.
    cache.ClearAttributCache(kFan, TAttributCacheClearMethod::clearall);
    // 240 is 0xF0 and B sends 5, so the register gets 0xF0 | 0x05 = 0xF5 and keeps its upper bits.
    // The width is still 8 here, hence two digits.
    Dep(11, "240", 'A', 'I');
    EXPECT_EQ(DependentWrite(Attr(10, 'I'), "B").Text, form("0010", "F5"));
    ctx.DataWidth = 16;
    EXPECT_EQ(DependentWrite(Attr(10, 'I'), "B").Text, form("0010", "00F5"));
    EXPECT_EQ(DependentWrite(Attr(10, 'I'), "Z").Error, QStringLiteral("ERR_WRONG_PARAMETER"));
    // A register of format "H" is cached as its hex digits: read as hex.
    cache.ClearAttributCache(kFan, TAttributCacheClearMethod::clearall);
    Dep(11, "00F0", 'A', 'H');
    EXPECT_EQ(DependentWrite(Attr(10, 'I'), "B").Text, form("0010", "00F5"));
    cache.ClearAttributCache(kFan, TAttributCacheClearMethod::clearall);
    Dep(11, "00G0", 'A', 'H');
    EXPECT_EQ(DependentWrite(Attr(10, 'I'), "B").Error, QStringLiteral("ERR_CONVERT_ERROR"));

    // Type 11: multi-byte writes, the last byte first.
    TAttributeDetails multi = Attr(11, 'I', "", 0, 0, "X");
    // The lowest byte 03 goes to address 10, and each further byte to the address one below.
    // Multibyte holds these writes in order; the last one, 01 to 0E, is returned as Text.
    TWriteResult w = DependentWrite(multi, "66051"); // 0x010203
    EXPECT_EQ(w.Text, form("0E", "01"));
    EXPECT_EQ(w.Multibyte, QStringList({form("10", "03"), form("0F", "02")}));
    multi.Format = QLatin1Char('S');
    // A float takes four addresses, 10 down to 0D, so three writes land in Multibyte and the
    // fourth in Text.
    w = DependentWrite(multi, "1.5"); // 0x3FC00000, most significant first
    EXPECT_EQ(w.Text, form("0D", "00"));
    EXPECT_EQ(w.Multibyte, QStringList({form("10", "3F"), form("0F", "C0"), form("0E", "00")}));
    multi.FormulaToBus = QStringLiteral("X/0");
    EXPECT_EQ(DependentWrite(multi, "1.5").Error, QStringLiteral("ERR_CONVERT_ERROR"));

    // Type 12: limited to one byte.
    EXPECT_EQ(DependentWrite(Attr(12, 'I', "", 0, 0, "X"), "300").Text, form("0010", "FF"));
    EXPECT_EQ(DependentWrite(Attr(12, 'I', "", 0, 0, "X"), "-3").Text, form("0010", "00"));

    // Type 13: a P factor computed from the value, with the multiplier follow-up.
    TAttributeDetails p13 = Attr(13, 'F', "", 0, 0, "X");
    w = DependentWrite(p13, "15.625");
    bool multiplier = false;
    // The expected code is asked of the PID handler itself, with 15.625 rounded to 16, so the
    // check does not repeat a table value. The pointer from qPrintable below is valid only until
    // the end of its statement, which is long enough for form to copy the digits.
    const uint8_t code = pid.GetEEPROMValue(16, TFactor::pfactor, multiplier);
    EXPECT_EQ(w.Text, form("0010", qPrintable(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper())));
    EXPECT_EQ(w.FollowUp, QStringLiteral("SET(1:5, P_FACTOR_MULTIPLICATOR, 1);"));
}
