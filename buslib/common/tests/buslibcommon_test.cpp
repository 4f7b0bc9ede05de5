// Shared modules of the bus libraries: text arrays, hex digits, event log
// texts and the capturing sink, file version.
#include "buslib/common/BusHex.h"
#include "buslib/common/EventCapture.h"
#include "buslib/common/Eventlog.h"
#include "buslib/common/StringTools.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QCoreApplication>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstring>

using namespace buslib;

namespace {

// One application object for the whole process, made on the first call and not deleted. argc and
// argv are static because QCoreApplication keeps referring to them as long as it exists.
QCoreApplication *app()
{
    static int argc = 1;
    static char name[] = "buslibcommon_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *a = new QCoreApplication(argc, argv);
    return a;
}

} // namespace

TEST(StringTools, AddressIsBlankPaddedAndTrimmedOnReading)
{
    TAddress a;
    // Filled with a letter first, so that a place the conversion leaves unwritten shows up in the
    // blank check.
    std::memset(a, 'x', sizeof a);
    StringToAddress(QStringLiteral("COM3"), a);
    EXPECT_EQ(0, std::memcmp(a, "COM3", 4));
    for (size_t i = 4; i < sizeof a; ++i)
        ASSERT_EQ(' ', a[i]) << i;
    EXPECT_EQ(QStringLiteral("COM3"), AddressToString(a));

    // Leading blanks, control characters and zero bytes go on reading.
    std::memset(a, 0, sizeof a);
    // The 18 bytes leave out the literal's terminator; the 46 places behind them keep their zeros,
    // which reading has to remove one by one since they are not blanks.
    std::memcpy(a, "  \t10.0.0.7:4001\r\n", 18);
    EXPECT_EQ(QStringLiteral("10.0.0.7:4001"), AddressToString(a));
    EXPECT_EQ(QString(), AddressToString(static_cast<const TAddress *>(nullptr)));
}

TEST(StringTools, TooLongTextIsRefusedAndNothingWritten)
{
    TAddress a;
    std::memset(a, 'x', sizeof a);
    // Fills the array to its last place without a terminator, so reading must go by the array's
    // size.
    const QString exact(64, QLatin1Char('a'));
    StringToAddress(exact, a);
    EXPECT_EQ(exact, AddressToString(a));

    // Refilled so that the loop after the catch can tell that the refused call wrote nothing.
    std::memset(a, 'x', sizeof a);
    const QString longer(65, QLatin1Char('b'));
    try {
        StringToAddress(longer, a);
        FAIL() << "no error for 65 characters";
    } catch (const EStringTooLong &e) {
        EXPECT_EQ(std::string("String zu lang! Inhalt: ") + longer.toStdString(), e.what());
    }
    for (char c : a)
        ASSERT_EQ('x', c);

    TAnswer answer;
    EXPECT_THROW(StringToAnswer(QString(257, QLatin1Char('c')), answer), EStringTooLong);
    StringToAnswer(QStringLiteral("BEFEHL=03;"), answer);
    EXPECT_EQ(' ', answer[255]);
    EXPECT_EQ(QStringLiteral("BEFEHL=03;"), AnswerToString(answer));
}

TEST(StringTools, EightBitCharactersRoundTrip)
{
    TAddress a;
    const QString text = QStringLiteral("L\u00fcfter \u00c4");
    StringToAddress(text, a);
    EXPECT_EQ(char(0xFC), a[1]);
    // The text ends in 0xC4, which is negative where char is signed; it survives only because
    // trimming compares unsigned values.
    EXPECT_EQ(text, AddressToString(a));

    // Outside Latin-1 each character is written as "?".
    StringToAddress(QStringLiteral("A\u20ACB\U0001F600"), a);
    // The euro sign is one UTF-16 unit and gives one question mark; U+1F600 is a surrogate pair
    // and gives two.
    EXPECT_EQ(QStringLiteral("A?B??"), AddressToString(a));

    // Blanks inside the text stay, however long the run of them.
    TAnswer answer;
    // The text takes 22 places and leaves 234 blanks. Skipping 29 blocks of eight brings the end
    // to 24, the block with the B stops it, and two single steps reach 22.
    const QString spaced = QStringLiteral("A") + QString(20, QLatin1Char(' ')) + QStringLiteral("B");
    StringToAnswer(spaced, answer);
    EXPECT_EQ(spaced, AnswerToString(answer));
}

TEST(BusHex, Table)
{
    EXPECT_EQ(QStringLiteral("0"), NibbleToHex(0));
    // Only the low four bits count.
    EXPECT_EQ(QStringLiteral("F"), NibbleToHex(0x1F));
    EXPECT_EQ(QStringLiteral("0A"), ByteToHex(0x0A));
    EXPECT_EQ(QStringLiteral("FF"), ByteToHex(0xFF));

    // The byte comes from the first two characters; the word equals the byte unless the text has
    // exactly four. For zz, 35 * 16 + 35 is 595, or 0x253, which leaves 0x53; for a blank and 1,
    // -255 leaves 0x01.
    struct Case { const char *text; unsigned byte; unsigned word; };
    const Case cases[] = {
        {"D100", 0xD1, 0xD100},
        {"d1", 0xD1, 0xD1},
        {"D1", 0xD1, 0xD1},
        {"00ff", 0x00, 0x00FF},
        {"7", 0, 0},
        {"", 0, 0},
        {"D1000", 0xD1, 0xD1},           // only exactly four characters make a word
        {"zz", (35 * 16 + 35) & 0xFF, (35 * 16 + 35) & 0xFF}, // unchecked letters, kept to eight bits
        {" 1", unsigned((-16 * 16 + 1) & 0xFF), unsigned((-16 * 16 + 1) & 0xFF)}, // blank reads as -16
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.byte, HexToByte(QString::fromLatin1(c.text))) << c.text;
        EXPECT_EQ(c.word, HexToWord(QString::fromLatin1(c.text))) << c.text;
    }

    struct HexCase { const char *text; bool hex; };
    // The empty text passes because it holds no wrong character; a 0x prefix or a blank fails.
    const HexCase hexCases[] = {{"", true}, {"0123456789abcdefABCDEF", true}, {"0x1F", false}, {"1G", false}, {" 1", false}};
    for (const HexCase &c : hexCases)
        EXPECT_EQ(c.hex, IsHex(QString::fromLatin1(c.text))) << c.text;
}

namespace {
// Shared by the log tests below. Id 1000 is the bare insert, so an entry's text is just what was
// passed in.
const TEventMessage kMessages[] = {
    {1000, "%1"},
    {1006, "Fehler beim TCP/UDP-Verbindungsaufbau zu %1. Fehlermeldung: %2"},
    {1004, "Globale Verwaltung beendet. PID = %1."},
};
}

TEST(Eventlog, InsertsFillTheMessageText)
{
    TEventlog log(QStringLiteral("ruvocomlibrary"), kMessages);
    // The second insert itself contains %2, which must come out literally and not be replaced
    // again.
    EXPECT_EQ(QStringLiteral("Fehler beim TCP/UDP-Verbindungsaufbau zu a:1. Fehlermeldung: b %2"),
              log.Format(1006, {QStringLiteral("a:1"), QStringLiteral("b %2")}));
    // A missing insert stays as it is; an unknown id gives the inserts.
    EXPECT_EQ(QStringLiteral("Fehler beim TCP/UDP-Verbindungsaufbau zu x. Fehlermeldung: %2"),
              log.Format(1006, {QStringLiteral("x")}));
    // 4711 is not in the table, so the inserts are joined with a blank.
    EXPECT_EQ(QStringLiteral("a b"), log.Format(4711, {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(QStringLiteral("ruvobusv3"), TEventlog::SourceNameOf(QStringLiteral("/opt/x/ruvobusv3.so")));
}

TEST(Eventlog, CaptureSeesEntriesOnlyWhileTheSourceIsOpen)
{
    app();
    TEventCapture capture;
    TEventlog log(QStringLiteral("modbus"), kMessages);
    // The capture already exists here, but the source is not open yet, so nothing may arrive.
    log.Write(EventInformation, CategoryStartEnd, 1004, {QStringLiteral("1")});
    EXPECT_TRUE(capture.Entries().isEmpty());

    log.Open();
    log.Write(EventInformation, CategoryStartEnd, 1004, {QStringLiteral("42")});
    log.Write(EventError, CategoryConnect, 1006, {QStringLiteral("h:1"), QStringLiteral("refused")});
    log.Close();
    log.Write(EventInformation, CategoryStartEnd, 1004, {QStringLiteral("43")});

    // Two of the four writes fall between Open and Close. ASSERT ends the test on a wrong count,
    // before the entries are accessed by index.
    ASSERT_EQ(2, capture.Entries().size()) << capture.Dump().toStdString();
    const TCapturedEvent &e = capture.Entries().at(0);
    EXPECT_EQ(QStringLiteral("modbus"), e.source);
    EXPECT_EQ(1004u, e.id);
    EXPECT_EQ(EventInformation, e.type);
    EXPECT_EQ(CategoryStartEnd, e.category);
    EXPECT_EQ(QStringLiteral("Globale Verwaltung beendet. PID = 42."), e.text);
    EXPECT_TRUE(capture.Has(1006, QStringLiteral("refused")));
    EXPECT_EQ(1, capture.IndexOf(1006));
    // The only entry with id 1006 is at index 1, so a search with 2 as its third argument must
    // miss it.
    EXPECT_EQ(-1, capture.IndexOf(1006, QString(), 2));
}

TEST(Eventlog, NestedCapturesRestoreTheOuterOne)
{
    app();
    TEventlog log(QStringLiteral("ruvocomlibrary"), kMessages);
    // Opened before either capture exists: a capture also receives entries of a source that is
    // already open.
    log.Open();
    TEventCapture outer;
    {
        // Takes over from the outer capture until the end of this block, where its destruction
        // makes the outer one active again.
        TEventCapture inner;
        log.Write(EventInformation, CategoryStartEnd, 1000, {QStringLiteral("inner")});
        EXPECT_EQ(1, inner.Entries().size());
    }
    log.Write(EventInformation, CategoryStartEnd, 1000, {QStringLiteral("outer")});
    // A count of one also proves that the entry written inside the block did not reach the outer
    // capture.
    ASSERT_EQ(1, outer.Entries().size());
    EXPECT_EQ(QStringLiteral("outer"), outer.Entries().at(0).text);
}

TEST(VersionsInfo, BusLibrariesReadTheEmbeddedVersion)
{
    // The address of a function leads to the module that contains it, which must be this program.
    const QString self = ModulePathOf(reinterpret_cast<const void *>(&OwnExecutablePath));
    EXPECT_EQ(OwnExecutablePath(), self);
    // The test program carries no embedded version; a missing file neither.
    EXPECT_EQ(QStringLiteral("0.0.0.0"), GetFileVersionText(QStringLiteral("/nonexistent/file.so")));
    EXPECT_EQ(0u, GetPackedFileVersion(QStringLiteral("/nonexistent/file.so")));
    // A marker without a version before the real one (every module that reads
    // versions holds the marker text) does not hide the version. The marker
    // is built here so that this program does not carry a version itself.
    const QByteArray marker = QByteArray("\001VENTIQ") + QByteArray("FILEVERSION=");
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    // Two zero bytes follow the first marker, so the search has to go on to the second one; the
    // closing \001 is not part of the version text.
    f.write(marker + QByteArray(2, '\0') + marker + QByteArray("2.3.4.5\001"));
    // Closing writes out the buffered bytes before the file is read by name; the file itself stays
    // until f is destroyed.
    f.close();
    EXPECT_EQ(QStringLiteral("2.3.4.5"), GetFileVersionText(f.fileName()));
    // Each part takes one byte, the major version highest.
    EXPECT_EQ(0x02030405u, GetPackedFileVersion(f.fileName()));
}
