#include "gemeinsamme_bibliotheken/database/SZHash.h"
#include "gemeinsamme_bibliotheken/fcl/CRC16.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <gtest/gtest.h>

#include <cmath>

// --- CRC-16 -----------------------------------------------------------------

TEST(CRC16, CheckValuesAndFolding)
{
    struct Case {
        QByteArray data;
        uint16_t start;
        uint16_t expected;
    } cases[] = {
        {"123456789", 0, 0x31C3},  // CRC-16/XMODEM check value
        {"", 0, 0x0000},           // no bytes: the start value
        {"", 0xBEEF, 0xBEEF},
        {QByteArray(1, '\x01'), 0, 0x1021}, // table entries 1 and 2
        {QByteArray(1, '\x02'), 0, 0x2042},
        {"123456789", 0xFFFF, 0x29B1}, // same table, other start (CRC-16/CCITT-FALSE)
    };
    for (const Case &c : cases) {
        uint16_t crc = c.start;
        UpdateCRC16(c.data.constData(), uint16_t(c.data.size()), crc);
        EXPECT_EQ(crc, c.expected) << c.data.toStdString();
    }

    // Folding a buffer in two calls gives the one-call value, at every split.
    const QByteArray frame = "0001000000010000000100000001";
    const uint16_t whole = CRC16(frame);
    for (int split = 0; split <= frame.size(); ++split) {
        uint16_t crc = 0;
        UpdateCRC16(frame.constData(), uint16_t(split), crc);
        UpdateCRC16(frame.constData() + split, uint16_t(frame.size() - split), crc);
        EXPECT_EQ(crc, whole) << split;
    }
}

TEST(CRC16, BuffersLongerThanSixteenBitLengths)
{
    // The byte-count overload must not cut a long buffer at 65535 bytes.
    QByteArray big(70000, 'x');
    big[69999] = 'y';
    uint16_t folded = 0;
    UpdateCRC16(big.constData(), 60000, folded);
    UpdateCRC16(big.constData() + 60000, 10000, folded);
    EXPECT_EQ(CRC16(big), folded);
    EXPECT_NE(CRC16(big), CRC16(big.left(65535)));
}

// --- Hex ----------------------------------------------------------------------

TEST(Hex, NumbersToDigits)
{
    EXPECT_EQ(WordToHex(0x1234), QStringLiteral("1234"));
    EXPECT_EQ(DWordToHex(255), QStringLiteral("000000FF"));
    EXPECT_EQ(DWordToHex(0xFFFFFFFFu), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(ByteToHex(0xAB), QStringLiteral("AB"));
    EXPECT_EQ(ByteToHex(0x07), QStringLiteral("07"));
    EXPECT_EQ(NibbleToHex(9), QLatin1Char('9'));
    EXPECT_EQ(NibbleToHex(15), QLatin1Char('F'));
    EXPECT_EQ(NibbleToHex(16), QLatin1Char('G')); // value + 55
    EXPECT_EQ(StringToHexBytes(QStringLiteral("AB")), QStringLiteral("41 42 "));
    EXPECT_EQ(StringToHexBytes(QString(QChar(0x20AC))), QStringLiteral("AC ")); // low 8 bits
    EXPECT_EQ(StringToHexBytes(QString()), QString());
    EXPECT_EQ(BytesToHex(QByteArrayView("\x0A\xFF\x00\x7F", 4)), QStringLiteral("0AFF007F"));
    EXPECT_EQ(BytesToHex(QByteArrayView()), QString());
}

TEST(Hex, DigitsToNumbers)
{
    struct Case {
        const char *text;
        uint8_t byte;
        uint16_t word;
        int32_t integer;
        bool isHex;
    } cases[] = {
        {"12AB", 0x12, 4779, 0x12AB, true},
        {"12A", 0x12, 18, 0x12A, true},
        {"12ab", 0x12, 4779, 0x12AB, true},
        {"0a9F", 0x0A, 0x0A9F, 0x0A9F, true},
        {"1 F", 0, 0, 31, false}, // HexToInt skips blanks
        {"1G", 0x10, 0x10, 16, false},
        {"F", 0, 0, 15, true},
        {"", 0, 0, 0, false},
        {"12 3", 0x12, 0x12, 0x123, false},
        {"FFFFFFFF", 0xFF, 0xFF, -1, true},
        {"7FFFFFFF", 0x7F, 0x7F, 0x7FFFFFFF, true},
        {"123456789", 0x12, 0x12, 0x23456789, true}, // the first digit is shifted out
    };
    for (const Case &c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(IsHex(t), c.isHex) << c.text;
        bool digits = !t.isEmpty();
        for (QChar ch : t)
            digits = digits && HexDigitValue(ch) >= 0;
        EXPECT_EQ(digits, c.isHex) << c.text;
        EXPECT_EQ(HexToInt(t), c.integer) << c.text;
        if (c.isHex || t.size() < 2) {
            EXPECT_EQ(HexToByte(t), c.byte) << c.text;
            EXPECT_EQ(HexToWord(t), c.word) << c.text;
        }
    }
    // Every value survives the round trip.
    for (uint32_t v : {0u, 1u, 0x7Fu, 0xFFFFu, 0x12345678u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(uint32_t(HexToInt(DWordToHex(v))), v);
        EXPECT_EQ(HexToWord(WordToHex(uint16_t(v))), uint16_t(v));
    }
}

TEST(Hex, LongTextsAreReadWhole)
{
    // A text of 256 or more characters is read at its full length: a 256-digit
    // text is not "empty", and a non-digit after position 256 is seen.
    const QString digits(256, QLatin1Char('A'));
    EXPECT_TRUE(IsHex(digits));
    EXPECT_FALSE(IsHex(digits + QLatin1Char('x')));
    EXPECT_FALSE(IsHex(QString(300, QLatin1Char('0')) + QLatin1Char('G')));
    EXPECT_EQ(HexToInt(QString(300, QLatin1Char('0')) + QStringLiteral("1F")), 31);
}

TEST(Hex, TextRoundTrip)
{
    EXPECT_EQ(HexBytesToString(QStringLiteral("414")), QStringLiteral("A"));
    EXPECT_EQ(HexBytesToString(QStringLiteral("")), QString());
    EXPECT_EQ(HexBytesToString(QStringLiteral("4142")), QStringLiteral("AB"));
    // The 62 digits of a 31-character device name come back as the name.
    const QString name = QStringLiteral("Halle 3 / Zuluft (\u00e4\u00f6\u00fc)  ");
    QString hex;
    for (QChar c : name)
        hex += ByteToHex(uint8_t(c.unicode()));
    EXPECT_EQ(HexBytesToString(hex), name);
    EXPECT_EQ(HexBytesToString(hex.toLower()), name);
}

// --- TSZHash ------------------------------------------------------------------

TEST(SZHash, PrimeSizes)
{
    struct Case {
        int32_t requested;
        int32_t size;
    } cases[] = {{1023, 1021}, {63, 61}, {4, 5}, {0, 5}, {-7, 5}, {5, 5}, {1, 5}, {100, 97}, {25, 23}, {30, 31}, {1021, 1021}};
    for (const Case &c : cases)
        EXPECT_EQ(TSZHash(c.requested, 2, true).Size(), c.size) << c.requested;

    for (int64_t n : {2, 3, 5, 7, 11, 13, 29, 61, 1021, 65521})
        EXPECT_TRUE(TSZHash::IsPrime(n)) << n;
    for (int64_t n : {-1, 0, 1, 4, 9, 25, 35, 49, 1023, 65535})
        EXPECT_FALSE(TSZHash::IsPrime(n)) << n;
}

TEST(SZHash, HashFunctions)
{
    // h over the first n bytes of the UTF-16LE text, n = number of characters.
    struct Case {
        int32_t type;
        const char *key;
        uint32_t h; // before "mod size"
    } cases[] = {
        {1, "A", 0x41},
        {1, "AB", 0x41 * 43},            // bytes 0x41, 0x00
        {1, "ABC", (0x41 * 43) * 43 ^ 0x42},
        {2, "AB", 0x41 << 5},
        {2, "ABCD", ((((0x41u << 5) << 5) ^ 0x42) << 5)},
        {3, "AB", 0x41 * 31},
        {4, "AB", 0x41 << 4},
        {4, "ABCDEFGHIJKLMNOPQ", 0},     // filled in below with the ELF reference
        {9, "AB", 0x41 * 43},            // unknown types use type 1
    };
    auto elf = [](const QByteArray &bytes) {
        uint32_t h = 0;
        for (unsigned char c : bytes) {
            h = (h << 4) + c;
            uint32_t g = h & 0xF0000000u;
            if (g)
                h ^= g >> 24;
            h &= ~g;
        }
        return h;
    };
    for (Case c : cases) {
        const QString key = QString::fromLatin1(c.key);
        if (c.type == 4 && key.size() > 4) {
            QByteArray utf16le(reinterpret_cast<const char *>(key.utf16()), key.size() * 2);
            c.h = elf(utf16le.left(key.size()));
        }
        TSZHash t(63, c.type, false);
        EXPECT_EQ(t.HashValue(key), c.h % 61u) << c.type << " " << c.key;
    }
    TSZHash unknown(63, 9, false);
    EXPECT_EQ(unknown.HashType(), 9);
    unknown.HashValue(QStringLiteral("x"));
    EXPECT_EQ(unknown.HashType(), 1);
}

namespace {
struct Tracked
{
    explicit Tracked(int *c) : count(c) {}
    ~Tracked() { ++*count; }
    int *count;
};
} // namespace

TEST(SZHash, AddSearchDeleteAndOwnership)
{
    int freed = 0;
    {
        TSZHash t(63, 2, true);
        EXPECT_TRUE(t.Add(1, QStringLiteral("A")));
        EXPECT_FALSE(t.Add(2, QStringLiteral("A")));
        EXPECT_EQ(t.Count(-1), 1);
        EXPECT_EQ(t.Search(QStringLiteral("A"))->Int, 1);
        EXPECT_EQ(t.Search(QStringLiteral("a")), nullptr); // keys are case-sensitive

        EXPECT_TRUE(t.Add(7, new Tracked(&freed), QStringLiteral("B")));
        auto *second = new Tracked(&freed);
        EXPECT_FALSE(t.Add(second, QStringLiteral("B"))); // refused: the caller keeps it
        delete second;
        EXPECT_EQ(freed, 1);
        EXPECT_TRUE(t.Add(new Tracked(&freed), QStringLiteral("C")));
        EXPECT_EQ(t.Search(QStringLiteral("C"))->Int, 0);

        // Delete keeps the object alive for the caller who took it out.
        Tracked *kept = t.Search(QStringLiteral("C"))->As<Tracked>();
        EXPECT_TRUE(t.Delete(QStringLiteral("C")));
        EXPECT_FALSE(t.Delete(QStringLiteral("C")));
        EXPECT_EQ(freed, 1);
        delete kept;
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(t.Count(-1), 2);

        t.CleanupObjects(); // frees B's object, entries stay
        EXPECT_EQ(freed, 3);
        EXPECT_EQ(t.Search(QStringLiteral("B"))->Ptr, nullptr);
        EXPECT_EQ(t.Count(-1), 2);
        t.Search(QStringLiteral("B"))->SetPtr(new Tracked(&freed));
    }
    EXPECT_EQ(freed, 4); // freed with the table made with cleanup

    int notOwned = 0;
    Tracked outside(&notOwned);
    {
        TSZHash t(63, 1, false);
        t.Add(&outside, QStringLiteral("X"));
    }
    EXPECT_EQ(notOwned, 0);
}

TEST(SZHash, BucketsAndStatistics)
{
    TSZHash t(4, 1, false); // 5 buckets
    EXPECT_EQ(t.Stdev(), 0.0);
    EXPECT_EQ(t.OccupatedCount(), 0);
    // Keys of one character hash to their code: pick keys per bucket (code mod 5).
    // bucket 0: "A"(65) ; bucket 1: "B"(66) ; bucket 2: "C","H","M","R" (67,72,77,82)
    for (const char *k : {"A", "B", "C", "H", "M", "R"})
        ASSERT_TRUE(t.Add(0, QString::fromLatin1(k)));
    EXPECT_EQ(t.Count(0), 1);
    EXPECT_EQ(t.Count(1), 1);
    EXPECT_EQ(t.Count(2), 4);
    EXPECT_EQ(t.Count(3), 0);
    EXPECT_EQ(t.Count(5), 0);
    EXPECT_EQ(t.Count(-1), 6);
    EXPECT_EQ(t.OccupatedCount(), 3);
    EXPECT_NEAR(t.Stdev(), std::sqrt(2.0), 1e-12);

    // The search count is 1 plus the entries compared.
    t.Add(0, QStringLiteral("W")); // bucket 2, compared 4 entries
    EXPECT_EQ(t.LastSearchCount(), 5);
    t.Add(0, QStringLiteral("C")); // present: first of its bucket
    EXPECT_EQ(t.LastSearchCount(), 2);
    EXPECT_FALSE(t.Sort());
}

// --- Windows-1252 ---------------------------------------------------------------

TEST(Windows1252, HighBytesAndRoundTrip)
{
    struct Case {
        unsigned char byte;
        char16_t ch;
    } cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8F, 0x008F},
        {0x90, 0x0090}, {0x93, 0x201C}, {0x96, 0x2013}, {0x9D, 0x009D}, {0x9F, 0x0178}, {0xA0, 0x00A0},
        {0xC4, 0x00C4}, {0xDF, 0x00DF}, {0xFC, 0x00FC}, {0x41, 0x0041}, {0x00, 0x0000},
    };
    for (const Case &c : cases) {
        const QByteArray b(1, char(c.byte));
        EXPECT_EQ(Windows1252::Decode(b), QString(QChar(c.ch))) << int(c.byte);
        EXPECT_EQ(Windows1252::Encode(QString(QChar(c.ch))), b) << int(c.byte);
    }
    // Every byte sequence survives, with the codec and with the table alike.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(Windows1252::Encode(Windows1252::Decode(all)), all);
    EXPECT_EQ(Windows1252::DecodeWithTable(all), Windows1252::Decode(all));
    EXPECT_EQ(Windows1252::EncodeWithTable(Windows1252::Decode(all)), all);
    EXPECT_EQ(Windows1252::Decode(all).size(), 256);
    // Plain ASCII takes a shorter way; it must give what the table gives.
    const QByteArray ascii = all.left(128);
    EXPECT_EQ(Windows1252::Decode(ascii), Windows1252::DecodeWithTable(ascii));
    EXPECT_EQ(Windows1252::Encode(Windows1252::Decode(ascii)), ascii);
}

TEST(Windows1252, CharactersOutsideTheCodePage)
{
    // One '?' per UTF-16 unit it cannot hold (so a surrogate pair gives two),
    // the same with or without the codec.
    const QString text = QStringLiteral("L\u00fcfter \u20ac \u4e2d\U0001F600!");
    const QByteArray expected = QByteArray("L\xfc" "fter \x80 ???") + "!";
    EXPECT_EQ(Windows1252::Encode(text), expected);
    EXPECT_EQ(Windows1252::EncodeWithTable(text), expected);
    EXPECT_EQ(Windows1252::Encode(QString()), QByteArray());
}
