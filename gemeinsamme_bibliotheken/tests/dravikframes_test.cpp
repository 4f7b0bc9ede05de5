// Frames of the control and data connections: golden frames, checks, the
// fixed fields of the control commands and the line splitter.

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"

#include <gtest/gtest.h>

using namespace DravikFrames;

namespace {

// These five bytes close every frame. They come after the check and do not count towards the
// 1,024-byte line limit tested below.
const QByteArray kEnd("\x07\x08\x09\x0A\x0D", 5);

// The check is part of the literal instead of being computed here, so a fault in the CRC code
// cannot cancel itself out in the comparison.
QByteArray frameOf(const char *payloadAndCheck) { return QByteArray(payloadAndCheck) + kEnd; }

} // namespace

// Golden frames: the checks were computed independently (CRC-16/XMODEM).
TEST(DravikFrames, GoldenFrames)
{
    // The payload is the four-digit id 0002, and FAC8 is the check over those four characters, not
    // over the number 2.
    EXPECT_EQ(ShutdownCommandFrame(), frameOf("0002FAC8"));
    EXPECT_EQ(KeepAliveCommandFrame("0123456789ABCDEF0000"), frameOf("00030123456789ABCDEF000091D5"));
    EXPECT_EQ(NotificationFrame(KeepAliveEcho("0123456789ABCDEF0000")), frameOf("000C0123456789ABCDEF000009D5"));
    // A data frame has no command id: it starts with eight hex digits for the interface and eight
    // for the device, then the text and the check.
    EXPECT_EQ(BuildDataFrame(0, 0, "ACK GET(1:5, SPEED);"), frameOf("0000000000000000ACK GET(1:5, SPEED);AAB5"));
    // After the id 0001 come two four-digit fields, then 7, 3 and 2 with eight digits each. The
    // database text follows without a length, since it runs up to the check.
    EXPECT_EQ(InitCommandFrame(1, 7, 3, 2, "/var/lib/ventiq/ventiq.fdb"),
              frameOf("000100010001000000070000000300000002/var/lib/ventiq/ventiq.fdb810A"));
    EXPECT_EQ(CheckText("123456789"), QByteArray("31C3"));
}

TEST(DravikFrames, NotificationLengthsAndFields)
{
    struct Case {
        Notification n;
        // Length of the whole line: 4 id digits, the data, 4 check digits and 5 end bytes, so 13
        // plus the data. QueueInitDone has three eight-digit numbers, which gives 13 + 24 = 37.
        qsizetype length;
        QByteArray data;
    };
    // Numbers travel as upper-case hex of fixed width, for example 313 as 00000139 and port 9000
    // as 2328. A negative number is written in two's complement, so -1 becomes FFFFFFFF.
    const Case cases[] = {
        {ComputerNotification(NotificationId::StartupBegin, 3), 21, "00000003"},
        {DatabaseConnected(-1), 21, "FFFFFFFF"},
        {QueueInitDone(1, 50, 0), 37, "000000010000003200000000"},
        {StartupFailed(313, "0001"), 25, "000001390001"},
        {DataPortReady(9000), 17, "2328"},
        {WantsClose(), 13, ""},
        {KeepAliveEcho("ABCDEFGHIJKLMNOPQRST"), 33, "ABCDEFGHIJKLMNOPQRST"},
        {StatusNotification(NotificationId::PairingEnd, 317), 17, "013D"},
        {TemporaryConnectionCreated(12, 308), 21, "000C0134"},
    };
    for (const Case &c : cases) {
        const QByteArray line = NotificationFrame(c.n);
        EXPECT_EQ(line.size(), c.length) << c.n.id;
        const auto back = ParseNotification(line);
        ASSERT_TRUE(back) << c.n.id;
        EXPECT_EQ(back->id, c.n.id);
        EXPECT_EQ(back->data, c.data) << c.n.id;
    }
    // A long message stays within 128 characters.
    EXPECT_EQ(NotificationFrame(StartupFailed(302, QByteArray(200, 'x'))).size(), 21 + 128);

    // The data is 125 - 13 = 112 digits: 8 for the leading numbers, 40 for the address as 20
    // hex-coded characters, 62 for the name and 2 for the flag. The 17-character address fills 34
    // digits, so three blanks, 202020, complete its field.
    const Notification found = DeviceFound(2, 1, 5, "00:11:22:33:44:55", "Fan", true);
    EXPECT_EQ(NotificationFrame(found).size(), 125);
    EXPECT_EQ(found.data.mid(0, 8), QByteArray("02010005"));
    EXPECT_EQ(found.data.mid(8, 4), QByteArray("3030"));            // "00"
    EXPECT_EQ(found.data.mid(8 + 34, 6), QByteArray("202020"));     // address padded with blanks
    EXPECT_EQ(found.data.mid(48, 6), QByteArray("46616E"));         // "Fan"
    EXPECT_EQ(found.data.right(2), QByteArray("01"));
}

TEST(DravikFrames, LongStartupMessagesEndAtAWordWithAMark)
{
    // A lock manager's I/O error as the server gives it: far over 128 bytes.
    const QByteArray lockError =
        "I/O error during \"open\" operation for file \"/var/lib/ventiq/firebird/lock/fb_lock_mgr\"\n"
        "-Error while trying to open file\n-Permission denied in the lock manager of the database server";
    // Guards the test's own input: a message of 128 bytes or fewer would never be shortened, and
    // the words case would check nothing.
    ASSERT_GT(lockError.size(), 128);
    struct Case {
        const char *what;
        QByteArray in;
        QByteArray out;
    };
    const QByteArray exact(128, 'a');
    // The mark takes one byte of the limit, so at most 127 bytes of the message remain. In
    // lockError the last space up to index 126 is at 114, behind "open", which gives 114 bytes
    // plus the mark; the line break at 119 does not count as a word end. In the last case the
    // space sits at index 127, so all 127 bytes before it are kept.
    const Case cases[] = {
        {"fits", "Datenbank nicht geöffnet", "Datenbank nicht geöffnet"},
        {"exactly the limit", exact, exact},
        {"without spaces", QByteArray(200, 'x'), QByteArray(127, 'x') + "\x85"},
        {"words", lockError, lockError.left(lockError.lastIndexOf(' ', 126)) + "\x85"},
        {"boundary right at the cut", QByteArray(127, 'b') + " tail" + QByteArray(50, 'c'), QByteArray(127, 'b') + "\x85"},
    };
    for (const Case &c : cases) {
        const QByteArray got = ShortenedMessage(c.in, 128);
        EXPECT_EQ(got, c.out) << c.what;
        EXPECT_LE(got.size(), 128) << c.what;
        // The same limit must apply when the message is sent as a notification; mid(8) skips the
        // eight digits of the error code.
        const auto back = ParseNotification(NotificationFrame(StartupFailed(302, c.in)));
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->data.mid(8), c.out) << c.what;
    }
    // The words case ends with a whole word, never inside one.
    const QByteArray words = ShortenedMessage(lockError, 128);
    // Without the mark the result must be a prefix of the original, and the first byte left out
    // must be the space after the last whole word.
    EXPECT_TRUE(lockError.startsWith(words.chopped(1)));
    EXPECT_EQ(lockError.at(words.size() - 1), ' ');
}

TEST(DravikFrames, VerifyRejectsBadLines)
{
    const QByteArray good = ShutdownCommandFrame();
    QByteArray badCrc = good;
    // Index 5 is the second check digit, behind the four payload digits. It turns FAC8 into F0C8
    // and leaves the payload intact.
    badCrc[5] = badCrc[5] == '0' ? '1' : '0';
    const QByteArray lowerCheck = QByteArray("0002fac8") + kEnd;
    QByteArray noEnd = good;
    noEnd.chop(1);
    const struct {
        const char *what;
        QByteArray line;
        bool ok;
    } cases[] = {
        {"good", good, true},
        {"bad check", badCrc, false},
        {"lower-case check", lowerCheck, false},
        {"no end sequence", noEnd, false},
        {"too short", QByteArray("FAC") + kEnd, false},
        {"empty payload", QByteArray("0000") + kEnd, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VerifyFrame(c.line).has_value(), c.ok) << c.what;
}

TEST(DravikFrames, DataFrames)
{
    // 1,004 characters fill the line to 1,024 bytes before the end; 1,005 do not fit.
    const QByteArray fits = BuildDataFrame(0, 0, QByteArray(1004, 'a'));
    EXPECT_EQ(fits.size(), 1024 + 5);
    // An empty array is how BuildDataFrame reports a text that does not fit, so a caller has to
    // test for it before sending.
    EXPECT_TRUE(BuildDataFrame(0, 0, QByteArray(1005, 'a')).isEmpty());
    // Negative ids are written as 0.
    EXPECT_TRUE(BuildDataFrame(-5, -1, "X;").startsWith("0000000000000000X;"));

    const auto line = ParseDataFrame(BuildDataFrame(0x12AB, 7, "GET(1:5, SPEED);"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->interfaceId, 0x12AB);
    EXPECT_EQ(line->deviceId, 7);
    EXPECT_EQ(line->text, QByteArray("GET(1:5, SPEED);"));

    // Lower-case header digits are read; a header that is not hex, or a line
    // of 20 bytes or less, is not.
    const QByteArray lower = BuildFrame("000012ab00000007X;");
    // BuildFrame only adds the check and the end to a payload, which lets the test write headers
    // that BuildDataFrame would not produce.
    ASSERT_TRUE(ParseDataFrame(lower));
    EXPECT_EQ(ParseDataFrame(lower)->interfaceId, 0x12AB);
    EXPECT_FALSE(ParseDataFrame(BuildFrame("0000G00000000007X;")));
    EXPECT_FALSE(ParseDataFrame(BuildFrame("00000000000"))); // 20 bytes
}

// An ASCII answer framed from its text is the frame of its bytes, appended
// behind what is gathered already; a text too long leaves the buffer as it was.
TEST(DravikFrames, AsciiDataFramesAreTheFramesOfTheirBytes)
{
    QByteArray gathered = BuildDataFrame(0, 0, "X;");
    const QByteArray first = gathered;
    // The buffer already holds one frame, so this shows that the check covers only the new frame
    // and not the bytes gathered before it.
    ASSERT_TRUE(AppendAsciiDataFrame(gathered, 0, 0, u"ACK GET(1:5, SPEED);"));
    EXPECT_EQ(gathered, first + frameOf("0000000000000000ACK GET(1:5, SPEED);AAB5"));
    for (const QString &text : {QStringLiteral("RETURN(GET(1:1, STATUS), FAN_OK);"), QStringLiteral("A"), QString()}) {
        QByteArray one;
        ASSERT_TRUE(AppendAsciiDataFrame(one, 0x12AB, 7, text));
        EXPECT_EQ(one, BuildDataFrame(0x12AB, 7, text.toLatin1())) << text.toStdString();
    }
    const QByteArray before = gathered;
    // The refusal must come without a partly written header left behind, or the next frame
    // appended would be unreadable.
    EXPECT_FALSE(AppendAsciiDataFrame(gathered, 0, 0, QString(1005, QLatin1Char('a'))));
    EXPECT_EQ(gathered, before);
    EXPECT_TRUE(AppendAsciiDataFrame(gathered, 0, 0, QString(1004, QLatin1Char('a'))));
    EXPECT_EQ(gathered.size(), before.size() + 1024 + 5);
}

TEST(DravikFrames, EmptyDataTextAndCommandSplit)
{
    // Sixteen header digits with nothing behind them are a valid line of 25 bytes, with empty
    // text.
    const auto empty = ParseDataFrame(BuildFrame("0000000100000002"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->text.isEmpty());

    // The split falls behind the first semicolon, which stays with the command; without one the
    // whole text is the command. keepAlive tells that KEEPALIVE; follows another command, so a
    // KEEPALIVE; standing alone leaves it false.
    const struct {
        const char *text, *command, *rest;
        bool keepAlive;
    } cases[] = {
        {"GET(1:5, SPEED);GET(1:6, SPEED);", "GET(1:5, SPEED);", "GET(1:6, SPEED);", false},
        {"GET(1:5, SPEED);KEEPALIVE;", "GET(1:5, SPEED);", "KEEPALIVE;", true},
        {"KEEPALIVE;", "KEEPALIVE;", "", false},
        {"NOSEMICOLON", "NOSEMICOLON", "", false},
    };
    for (const auto &c : cases) {
        const DataCommand d = SplitDataCommand(c.text);
        EXPECT_EQ(d.command, QByteArray(c.command)) << c.text;
        EXPECT_EQ(d.rest, QByteArray(c.rest)) << c.text;
        EXPECT_EQ(d.keepAlive, c.keepAlive) << c.text;
    }
}

TEST(DravikFrames, ControlCommandsRoundTrip)
{
    // One object serves all the parses below, so after each parse only the fields belonging to
    // that command are compared.
    ControlCommand c;
    // The result of VerifyFrame is dereferenced without a test, which holds only while the frame
    // builders produce valid frames. The computer id -2 must come back with its sign.
    ASSERT_EQ(ParseControlCommand(*VerifyFrame(InitCommandFrame(1, 7, -2, 3, "db:/x.fdb")), c), ControlParse::Ok);
    EXPECT_EQ(c.id, ControlId::Init);
    EXPECT_EQ(c.init.protocolVersion, 1);
    EXPECT_EQ(c.init.databaseType, 1);
    EXPECT_EQ(c.init.configurationId, 7);
    EXPECT_EQ(c.init.computerId, -2);
    EXPECT_EQ(c.init.userGroupId, 3);
    EXPECT_EQ(c.init.databaseText, QByteArray("db:/x.fdb"));

    ConfigureDeviceCommand cfg{5, "00:11:22:33:44:55", 115200, 8, 1, 2};
    ASSERT_EQ(ParseControlCommand(*VerifyFrame(ConfigureDeviceCommandFrame(cfg)), c), ControlParse::Ok);
    EXPECT_EQ(c.configure.deviceType, 5);
    EXPECT_EQ(c.configure.address, cfg.address);
    EXPECT_EQ(c.configure.baudrate, 115200u);
    EXPECT_EQ(c.configure.databits, 8);
    EXPECT_EQ(c.configure.stopbits, 1);
    EXPECT_EQ(c.configure.parity, 2);

    ASSERT_EQ(ParseControlCommand(*VerifyFrame(RenameAdapterCommandFrame("00:11:22:33:44:55", "Halle 3")), c),
              ControlParse::Ok);
    EXPECT_EQ(c.rename.address, QByteArray("00:11:22:33:44:55"));
    // The name comes back with the blanks that fill its 31-character field; removing them is left
    // to the caller.
    EXPECT_EQ(c.rename.newName, QByteArray("Halle 3").leftJustified(31, ' '));

    // The address has a leading blank, and the parsed one is expected without it, unlike the
    // adapter name above, which keeps its padding.
    TemporaryConnectionCommand t{3, 2, " 192.168.1.20", 4, 19200, 1, 0, 300};
    ASSERT_EQ(ParseControlCommand(*VerifyFrame(TemporaryConnectionCommandFrame(t)), c), ControlParse::Ok);
    EXPECT_EQ(c.temporary.interfaceId, 3);
    EXPECT_EQ(c.temporary.interfaceType, 2);
    EXPECT_EQ(c.temporary.address, QByteArray("192.168.1.20"));
    EXPECT_EQ(c.temporary.stackId, 4);
    EXPECT_EQ(c.temporary.baudrate, 19200u);
    EXPECT_EQ(c.temporary.timeout, 300);

    ASSERT_EQ(ParseControlCommand(*VerifyFrame(CloseTemporaryConnectionCommandFrame(0x1234)), c), ControlParse::Ok);
    EXPECT_EQ(c.closeInterfaceId, 0x1234);
    ASSERT_EQ(ParseControlCommand(*VerifyFrame(BluetoothPairingCommandFrame("00:11:22:33:44:5")), c), ControlParse::Ok);
    EXPECT_EQ(c.pairingAddress, QByteArray("00:11:22:33:44:5"));
    ASSERT_EQ(ParseControlCommand(*VerifyFrame(DeviceDiscoveryCommandFrame(0xa)), c), ControlParse::Ok);
    EXPECT_EQ(c.discoveryType, 10);
}

TEST(DravikFrames, ControlCommandsRejected)
{
    // The fixed fields take 4 + 4 + 4 + 8 + 8 + 8 = 36 digits; the database text behind them may
    // be missing.
    const QByteArray init = QByteArray("000100010001000000070000000300000002");
    const struct {
        const char *what;
        QByteArray payload;
        ControlParse result;
    } cases[] = {
        {"init with fixed fields only", init, ControlParse::Ok},
        {"lower-case id and fields", "0001000100010000000a0000000b0000000c", ControlParse::Ok},
        {"init one short", init.left(35), ControlParse::TooShort},
        {"init of a 42-byte line", init.left(33), ControlParse::TooShort},
        {"init config id not hex", "00010001000100000G070000000300000002", ControlParse::BadField},
        {"init user group not hex", "0001000100010000000700000003000000X2", ControlParse::BadField},
        {"init version not hex", "0001000Z00010000000700000003000000002", ControlParse::BadField},
        {"shutdown", "0002", ControlParse::Ok},
        {"shutdown with an extra byte", "00020", ControlParse::TooShort},
        {"keep-alive short", "0003ABC", ControlParse::TooShort},
        {"discovery short", "0004", ControlParse::TooShort},
        {"discovery not hex", "0004XYZW", ControlParse::BadField},
        {"configure short", "00060005", ControlParse::TooShort},
        {"close temporary not hex", "0009--12", ControlParse::BadField},
        {"id 0", "0000", ControlParse::UnknownId},
        {"id 10", "000A", ControlParse::UnknownId},
        {"id not hex", "00x1", ControlParse::UnknownId},
        {"three bytes", "000", ControlParse::UnknownId},
    };
    for (const auto &c : cases) {
        ControlCommand out;
        EXPECT_EQ(ParseControlCommand(c.payload, out), c.result) << c.what;
    }
    ControlCommand out;
    ASSERT_EQ(ParseControlCommand("0001000100010000000a0000000b0000000c", out), ControlParse::Ok);
    // Lower-case digits must give the right values, not merely be accepted: 0a is 10 and 0c is 12.
    EXPECT_EQ(out.init.configurationId, 10);
    EXPECT_EQ(out.init.userGroupId, 12);
}

TEST(DravikFrames, LineReaderSplitsAndDiscardsOverlongLines)
{
    LineReader reader(1024);
    QList<QByteArray> lines;
    const QByteArray a = ShutdownCommandFrame();
    const QByteArray b = KeepAliveCommandFrame("0123456789ABCDEF0000");

    // Byte by byte, an end sequence split across chunks still ends the line.
    for (char ch : a + b)
        reader.Feed(QByteArrayView(&ch, 1), lines);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], a);
    EXPECT_EQ(lines[1], b);

    // Exactly 1,024 bytes before the end pass; 1,025 are dropped up to the next
    // end sequence, even when they arrive in pieces without an end in sight.
    lines.clear();
    reader.Feed(QByteArray(1024, 'x') + kEnd, lines);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].size(), 1029);
    lines.clear();
    // 100,000 bytes without an end, then an end split after its second byte. The reader must
    // recognise that end while discarding, otherwise the good frame behind it would be lost too.
    for (int i = 0; i < 100; ++i)
        reader.Feed(QByteArray(1000, 'y'), lines);
    reader.Feed(QByteArray("yy\x07\x08", 4), lines);
    reader.Feed(QByteArray("\x09\x0A\x0D", 3) + a, lines);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], a);
    // The whole run counts as one discarded line however many pieces it came in, and reading the
    // counter sets it back to 0.
    EXPECT_EQ(reader.TakeDiscarded(), 1);
    EXPECT_EQ(reader.TakeDiscarded(), 0);

    // An over-long line that arrives complete in one piece.
    reader.Feed(QByteArray(1025, 'z') + kEnd + a, lines);
    // The list was not cleared, so it holds the frame from the step before and the one after the
    // over-long line.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(reader.TakeDiscarded(), 1);
}

TEST(DravikFrames, LineReaderTakesLargeReceptionsInAnyPieces)
{
    // Lines of every length around the limit, whose ends fall anywhere
    // within the reader's internal pieces, then a line without its end.
    QByteArray stream;
    QList<QByteArray> expected;
    int overlong = 0;
    // Lengths 0 to 2093 in steps of 7 make 300 lines: 147 up to 1,022 bytes pass and 153 are too
    // long. Length 0 is a bare end sequence and still counts as a line.
    for (int length = 0; length < 2100; length += 7) {
        const QByteArray line = QByteArray(length, char('a' + length % 26)) + kEnd;
        stream += line;
        if (length <= 1024)
            expected << line;
        else
            ++overlong;
    }
    stream += QByteArray(1000, 'p');
    // Everything at once, exactly one longest line with its end (1,024 + 5), one byte more, a
    // larger block, and three bytes, which is shorter than the end sequence and so always splits
    // it.
    const int pieces[] = {int(stream.size()), 1029, 1030, 4096, 3};
    for (int piece : pieces) {
        LineReader reader(1024);
        QList<QByteArray> lines;
        // The last piece is usually shorter, and sliced must not reach past the end of the stream,
        // hence the qMin.
        for (qsizetype at = 0; at < stream.size(); at += piece)
            reader.Feed(QByteArrayView(stream).sliced(at, qMin<qsizetype>(piece, stream.size() - at)), lines);
        EXPECT_EQ(lines, expected) << "pieces of " << piece;
        EXPECT_EQ(reader.TakeDiscarded(), overlong) << "pieces of " << piece;
        // The 1,000 bytes at the end of the stream are within the limit, so they wait as a partial
        // line and are not counted as discarded.
        EXPECT_TRUE(reader.HasPartialLine());
        // The partial line is forgotten; what follows starts a new line.
        reader.Clear();
        EXPECT_FALSE(reader.HasPartialLine());
        lines.clear();
        reader.Feed(QByteArray("q") + kEnd, lines);
        // Had Clear kept the old bytes, this line would start with the 1,000 p characters instead
        // of being just q and the end.
        EXPECT_EQ(lines, QList<QByteArray>{QByteArray("q") + kEnd});
    }
}
