// Modbus RTU requests and reply cutting, driven in-process: requests are built
// by Send (the transport refuses them: no connection is open), replies are
// fed to the receive path as the transport would deliver them.

#include "buslib/busstack/tests/FrameTestSupport.h"
#include "buslib/modbus/ModbusLibrary.h"
#include "buslib/modbus/ModbusRTU.h"
#include "testsupport/simulator/FanSimulator.h"

#include <gtest/gtest.h>

using namespace prototest;
using buslib::TModbus;

namespace {

// An independent CRC (the simulator's) for the test frames.
QByteArray WithCrc(const char *hex)
{
    QByteArray b = Bytes(hex);
    const uint16_t crc = fansim::ModbusCrc(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()));
    b.append(char(crc & 0xFF));
    b.append(char(crc >> 8));
    return b;
}

class ModbusFrame : public TFrameTest<TModbus, &buslib::ModbusLibrary>
{
protected:
    void SetUp() override
    {
        TFrameTest::SetUp();
        m = connection.get();
    }
    TModbus *m = nullptr;
};

TEST(ModbusCrcTest, CheckValueAndFrameVectors)
{
    EXPECT_EQ(buslib::ModbusCrc(reinterpret_cast<const uint8_t *>("123456789"), 9), 0x4B37);
    const QByteArray req = Bytes("11 03 D1 00 00 01");
    EXPECT_EQ(buslib::ModbusCrc(reinterpret_cast<const uint8_t *>(req.constData()), 6), 0xA6BF); // BF A6 on the wire
}

TEST_F(ModbusFrame, BuildsRequests)
{
    struct Case
    {
        const char *device, *text, *frame;
    } cases[] = {
        {"11", "ADRESSE=D100;BEFEHL=03;BEREICH=0001;", "11 03 D1 00 00 01 BF A6"},
        {"11", "ADRESSE=D100;BEFEHL=06;DATEN=0012;", "11 06 D1 00 00 12 32 6B"},
        {"11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;", nullptr},
        {"11A1B2C3D4E5F6", "ADRESSE=D100;BEFEHL=43;BEREICH=0001;", nullptr},
        // three data digits: the frame has no data bytes, and no error
        {"11", "ADRESSE=D100;BEFEHL=06;DATEN=012;", nullptr},
    };
    for (const Case &c : cases) {
        const QString built = Request(c.device, c.text);
        if (c.frame) {
            EXPECT_EQ(built, QString::fromLatin1(c.frame)) << c.text;
        }
    }
    EXPECT_EQ(Request("11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;"),
              Hex(WithCrc("11 10 00 10 00 02 04 00 01 00 02")));
    EXPECT_EQ(Request("11A1B2C3D4E5F6", "ADRESSE=D100;BEFEHL=43;BEREICH=0001;"),
              Hex(WithCrc("11 43 A1 B2 C3 D4 E5 F6 D1 00 00 01")));
    EXPECT_EQ(Request("11", "ADRESSE=D100;BEFEHL=06;DATEN=012;"), Hex(WithCrc("11 06 D1 00")));
}

TEST_F(ModbusFrame, InvalidTextsSendNothing)
{
    struct Case
    {
        const char *device, *text;
        int result;
        uint32_t event;
    } cases[] = {
        {"11A1B2C3D4E5F6", "ADRESSE=D100;BEFEHL=03;BEREICH=0001;", 103, 7007}, // 14 digits but not 43/46
        {"11", "ADRESSE=D100;BEFEHL=43;BEREICH=0001;", 103, 7007},             // 43 needs a serial number
        {"11", "ADRESSE=D100;BEFEHL=05;", 103, 7007},                          // not in the table
        {"11", "ADRESSE=D100;BEFEHL=3;", 103, 7007},                           // one digit
        {"1G", "ADRESSE=D100;BEFEHL=03;", 103, 7007},
        {"11", "ADRESSE=XYZ;BEFEHL=03;", 103, 7007},                           // neither hex nor four characters
        {"11", "ADRESSE=D100;BEREICH=0001;", 103, 7005},                       // no BEFEHL
    };
    for (const Case &c : cases) {
        events.Clear();
        const QByteArray before = m->LastRequest();
        EXPECT_EQ(m->Send(QString::fromLatin1(c.device), QString::fromLatin1(c.text)), c.result) << c.text;
        EXPECT_TRUE(events.Has(c.event)) << c.text << events.Dump().toStdString();
        EXPECT_EQ(m->LastRequest(), before) << c.text;
        EXPECT_EQ(m->PacketsSent(), 0u);
    }
}

TEST_F(ModbusFrame, EightBitSendMatchesTextSend)
{
    // The exported Send parses the caller's 8-bit text in place into the
    // strings of the previous request: it must build the same request and
    // write the same events as the general path, request after request.
    buslib::TConnectionParams p;
    p.ComType = 1;
    p.Name = QStringLiteral("COMTEST");
    TModbus general(buslib::ModbusLibrary(), p);
    const char *cases[][2] = {
        {"11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;"},
        // the same request again, then to another fan, then back: a repeated
        // request is sent again without being parsed and built anew
        {"11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;"},
        {"12", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;"},
        {"11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;"},
        {"11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010003;"},
        // a strand polling two values in turn: each is sent again as built,
        // with its own command to check the reply against
        {"11", "ADRESSE=D012;BEFEHL=04;BEREICH=0001;"},
        {"11", "ADRESSE=D011;BEFEHL=03;BEREICH=0002;"},
        {"11", "ADRESSE=D012;BEFEHL=04;BEREICH=0001;"},
        {"11", "ADRESSE=D011;BEFEHL=03;BEREICH=0002;"},
        {"11", "befehl=03;adresse=d100;bereich=0001"},
        {"11", "BEFEHL=06;DATEN=0012;"}, // ADRESSE and BEREICH of the previous request must not stay
        {"11", "ADRESSBREITELOG=01;ADRESSE=D100;BEFEHL=03;BEREICH=0001;"},
        {"11", "DATENBREITELOG=01;DATEN=1234;BEFEHL=08;ADRESSE=0000;"},
        {"11", "BEFEHL=08;ADRESSE=0000;DATEN=12;DATEN=34;"},
        {"11", "adresse=d100;bereich=0001;"},            // refused
        {"11", "adresse=d100;bereich=0001;"},            // refused again, with its event
        {"1", "befehl=03;adresse=d100;bereich=0001"},    // built as invalid
        {"1", "befehl=03;adresse=d100;bereich=0001"},
        {"11", "adresse=d100;daten=\xe4\xdf;befehl=06;"}, // outside ASCII
        {"11", "adre\xdf" "e=d100;befehl=03;bereich=0001;"}, // the sharp s upper-cases to "SS": ADRESSE is found
        {"11", "BEFEHL=03;ADRESSE=D100;BEREICH="},
        {"11", "BEFEHL=03;ADRESSE;BEREICH=0001"},
        {"11a1b2c3d4e5f6", "adresse=d100;befehl=43;bereich=0001;"},
        {"11", ""},
    };
    for (const auto &c : cases) {
        events.Clear();
        const int32_t expected = general.Send(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]));
        const QString expectedEvents = events.Dump();
        events.Clear();
        EXPECT_EQ(m->Send(QLatin1StringView(c[0]), QLatin1StringView(c[1])), expected) << c[1];
        EXPECT_EQ(Hex(m->LastRequest()), Hex(general.LastRequest())) << c[1];
        EXPECT_EQ(m->LastCommand().Daten, general.LastCommand().Daten) << c[1];
        EXPECT_EQ(m->LastCommand().Befehl, general.LastCommand().Befehl) << c[1];
        EXPECT_EQ(m->LastCommand().Adresse, general.LastCommand().Adresse) << c[1];
        EXPECT_EQ(m->LastCommand().Bereich, general.LastCommand().Bereich) << c[1];
        EXPECT_EQ(events.Dump(), expectedEvents) << c[1];
    }
    // A refused text is logged upper-cased as a whole, also outside ASCII.
    events.Clear();
    EXPECT_EQ(m->Send(QLatin1StringView("11"), QLatin1StringView("adresse=d100;daten=\xe4;")), 103);
    EXPECT_TRUE(events.Has(7005, QString::fromUtf8("Inhalt: ADRESSE=D100;DATEN=\xc3\x84; Ziel: COMTEST")))
        << events.Dump().toStdString();
}

struct CutCase
{
    const char *name;
    const char *device;
    const char *text;
    std::vector<QByteArray> receptions;
    std::vector<TReply> expected; // fan, text and error compared
    uint32_t faulty;
};

class ModbusCut : public ModbusFrame, public ::testing::WithParamInterface<CutCase>
{
};

TEST_P(ModbusCut, DeliversReplies)
{
    const CutCase &c = GetParam();
    if (c.text)
        Request(c.device, c.text);
    for (const QByteArray &r : c.receptions)
        Receive(r);
    ASSERT_EQ(rec.replies.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(rec.replies[i].wandler, QStringLiteral("COMTEST"));
        EXPECT_EQ(rec.replies[i].fan, c.expected[i].fan) << i;
        EXPECT_EQ(rec.replies[i].text, c.expected[i].text) << i;
        EXPECT_EQ(rec.replies[i].error, c.expected[i].error) << i;
    }
    EXPECT_EQ(m->PacketsFaulty(), c.faulty);
    EXPECT_EQ(m->PacketsReceived(), c.expected.size());
}

const char *Read = "ADRESSE=D100;BEFEHL=03;BEREICH=0001;";
const QString ReadOk = Reply("D100", "03", "00 2A ", "01");

INSTANTIATE_TEST_SUITE_P(
    Cases, ModbusCut,
    ::testing::Values(
        CutCase{"Read", "11", Read, {Bytes("11 03 02 00 2A F8 58")}, {{"", "11", ReadOk, 0}}, 0},
        CutCase{"Exception", "11", Read, {WithCrc("11 83 02")}, {{"", "11", Reply("D100", "83", "", "00"), 1}}, 0},
        CutCase{"SplitInTwo", "11", Read, {Bytes("11 03 02"), Bytes("00 2A F8 58")}, {{"", "11", ReadOk, 0}}, 0},
        CutCase{"SplitInThree", "11", Read, {Bytes("11 03"), Bytes("02 00 2A"), Bytes("F8 58")}, {{"", "11", ReadOk, 0}}, 0},
        CutCase{"NoiseByte", "11", Read, {Bytes("55 11 03 02 00 2A F8 58")}, {{"", "11", ReadOk, 0}}, 1},
        CutCase{"CrcError", "11", Read, {Bytes("11 03 02 00 2A F8 59")}, {}, 1},
        CutCase{"Read04", "11", "ADRESSE=D100;BEFEHL=04;BEREICH=0001;", {WithCrc("11 04 02 01 FF")},
                {{"", "11", Reply("D100", "04", "01 FF ", "01"), 0}}, 0},
        CutCase{"Write06", "11", "ADRESSE=D100;BEFEHL=06;DATEN=0012;", {Bytes("11 06 D1 00 00 12 32 6B")},
                {{"", "11", Reply("D100", "06", "00 12 ", "01"), 0}}, 0},
        CutCase{"Exception06CountsFaulty", "11", "ADRESSE=D100;BEFEHL=06;DATEN=0012;", {WithCrc("11 86 04")},
                {{"", "11", Reply("D100", "86", "", "00"), 1}}, 1},
        CutCase{"Write10", "11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;", {WithCrc("11 10 00 10 00 02")},
                {{"", "11", Reply("0010", "10", "", "0002"), 0}}, 0},
        // "Adresse" is the frame's bytes 2 and 3 here too: the exception code and the first CRC byte
        CutCase{"Exception10", "11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;", {Bytes("11 90 02 CC 04")},
                {{"", "11", Reply("02CC", "90", "", "0000"), 1}}, 0},
        CutCase{"Diagnostics08", "11", "ADRESSE=0000;BEFEHL=08;DATEN=1234;", {WithCrc("11 08 00 00 12 34")},
                {{"", "11", Reply("0000", "08", "12 34 ", "01"), 0}}, 0},
        // an 08 reply with no 08 request has no length: skipped, never a hang
        CutCase{"Diagnostics08WithoutRequest", nullptr, nullptr, {WithCrc("11 08 00 00 12 34")}, {}, 1},
        CutCase{"Diagnostics08AfterRead", "11", Read, {WithCrc("11 08 00 00 12 34")}, {}, 1},
        CutCase{"Serial43", "11A1B2C3D4E5F6", "ADRESSE=D100;BEFEHL=43;BEREICH=0001;",
                {WithCrc("11 43 A1 B2 C3 D4 E5 F6 02 00 11")},
                {{"", "11A1B2C3D4E5F6", Reply("D100", "43", "00 11 ", "01"), 0}}, 0},
        // a 43 reply answers no 03 request: dropped and counted
        CutCase{"Serial43AfterRead", "11", Read, {WithCrc("11 43 A1 B2 C3 D4 E5 F6 02 00 11")}, {}, 1},
        CutCase{"Serial46", "11A1B2C3D4E5F6", "ADRESSE=D100;BEFEHL=46;DATEN=0012;",
                {WithCrc("11 46 A1 B2 C3 D4 E5 F6 D1 00 00 12")},
                {{"", "11A1B2C3D4E5F6", Reply("D100", "46", "00 12 ", "01"), 0}}, 0},
        // an exception frame (of another slave, not asked: dropped) does not
        // change how the next frame of the same reception is cut
        CutCase{"ExceptionDoesNotCarryOver", "11", Read, {WithCrc("12 83 02") + Bytes("11 03 02 00 2A F8 58")},
                {{"", "11", ReadOk, 0}}, 1},
        // a read reply without any request answers nothing: dropped and counted
        CutCase{"ReplyWithoutRequest", nullptr, nullptr, {Bytes("11 03 02 00 2A F8 58")}, {}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A reply belongs to its request or to none. The requests are sent in
// order (the last is the current one; the earlier ones have timed out), then
// the receptions arrive: a late, doubled or foreign reply is dropped and
// counted, the answer to the current request is still taken.
struct MatchCase
{
    const char *name;
    std::vector<std::pair<const char *, const char *>> requests; // device, text
    std::vector<QByteArray> receptions;
    std::vector<TReply> expected;
    uint32_t faulty;
};

class ModbusMatch : public ModbusFrame, public ::testing::WithParamInterface<MatchCase>
{
};

TEST_P(ModbusMatch, TakesOnlyTheAnswerOfTheCurrentRequest)
{
    const MatchCase &c = GetParam();
    for (const auto &[device, text] : c.requests)
        Request(device, text);
    for (const QByteArray &r : c.receptions)
        Receive(r);
    ASSERT_EQ(rec.replies.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(rec.replies[i].fan, c.expected[i].fan) << i;
        EXPECT_EQ(rec.replies[i].text, c.expected[i].text) << i;
        EXPECT_EQ(rec.replies[i].error, c.expected[i].error) << i;
    }
    EXPECT_EQ(m->PacketsFaulty(), c.faulty);
}

// Input registers of a fan: D011 status, D012 PWM (500 = 01F4).
const char *Status = "ADRESSE=D011;BEFEHL=04;BEREICH=0001;";
const char *Pwm = "ADRESSE=D012;BEFEHL=04;BEREICH=0001;";
const QByteArray StatusReply = WithCrc("11 04 02 00 00");
const QByteArray PwmReply = WithCrc("11 04 02 01 F4");
const TReply StatusOk{"", "11", Reply("D011", "04", "00 00 ", "01"), 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, ModbusMatch,
    ::testing::Values(
        MatchCase{"LateReplyOfAnotherSlave", {{"12", Status}, {"11", Status}},
                  {WithCrc("12 04 02 00 04"), StatusReply}, {StatusOk}, 1},
        MatchCase{"LateReplyOfAnotherFunction", {{"11", "ADRESSE=D001;BEFEHL=03;BEREICH=0001;"}, {"11", Status}},
                  {WithCrc("11 03 02 01 F4"), StatusReply}, {StatusOk}, 1},
        MatchCase{"LateReplyOfAnotherRegisterCount", {{"11", "ADRESSE=D010;BEFEHL=04;BEREICH=0003;"}, {"11", Status}},
                  {WithCrc("11 04 06 05 79 00 00 01 F4"), StatusReply}, {StatusOk}, 1},
        // the same slave, function and count: only the order tells them apart
        MatchCase{"LatePwmIsNoStatus", {{"11", Pwm}, {"11", Status}}, {PwmReply, StatusReply}, {StatusOk}, 1},
        MatchCase{"LateWriteOfAnotherRegister",
                  {{"11", "ADRESSE=D001;BEFEHL=06;DATEN=01F4;"}, {"11", "ADRESSE=D002;BEFEHL=06;DATEN=0000;"}},
                  {WithCrc("11 06 D0 01 01 F4"), WithCrc("11 06 D0 02 00 00")},
                  {{"", "11", Reply("D002", "06", "00 00 ", "01"), 0}}, 1},
        // a converter that resumes answers every request it holds at once
        MatchCase{"LateRepliesQueuedTogether", {{"11", Pwm}, {"11", Pwm}, {"11", Pwm}, {"12", Pwm}, {"11", Status}},
                  {PwmReply + PwmReply + PwmReply + WithCrc("12 04 02 01 F4") + StatusReply}, {StatusOk}, 1},
        MatchCase{"LateRepliesThenTheAnswer", {{"11", Pwm}, {"11", Pwm}, {"12", Pwm}, {"11", Status}},
                  {PwmReply + PwmReply, WithCrc("12 04 02 01 F4"), StatusReply}, {StatusOk}, 2},
        MatchCase{"DoubledReply", {{"11", Status}}, {StatusReply, StatusReply}, {StatusOk}, 1},
        // the reply to the first sending of a repeated request answers it
        MatchCase{"RepeatedRequestAnsweredOnce", {{"11", Status}, {"11", Status}}, {StatusReply, StatusReply},
                  {StatusOk}, 1},
        MatchCase{"ReplyOfASlaveNotAsked", {{"11", Status}}, {WithCrc("33 04 02 00 07"), StatusReply}, {StatusOk}, 1},
        // the last four foreign bytes wait for more and are skipped in the next reception too
        MatchCase{"ForeignBytes", {{"11", Status}}, {Bytes("55 66 77 88 99"), StatusReply}, {StatusOk}, 2},
        MatchCase{"NoiseAfterTheAnswer", {{"11", Status}}, {StatusReply + Bytes("55 66 77 88 99")}, {StatusOk}, 1},
        // a request that could not be built replaces the one before all the same
        MatchCase{"ReplyAfterARefusedRequest", {{"11", Status}, {"1", Status}}, {StatusReply}, {}, 1},
        MatchCase{"ExceptionOfTheRightSlave", {{"11", Pwm}, {"11", "ADRESSE=D001;BEFEHL=03;BEREICH=0001;"}},
                  {WithCrc("11 84 02"), WithCrc("11 83 02")}, {{"", "11", Reply("D001", "83", "", "00"), 1}}, 1},
        // a search by serial number mask: every device that fits answers
        MatchCase{"SearchIsAnsweredByEveryDevice", {{"F7A1B2C3000000", "ADRESSE=D100;BEFEHL=43;BEREICH=0001;"}},
                  {WithCrc("F7 43 A1 B2 C3 D4 E5 F6 02 00 F7"), WithCrc("F7 43 A1 B2 C4 D4 E5 F6 02 00 F7"),
                   WithCrc("F7 43 A1 B2 C3 11 22 33 02 00 F7")},
                  {{"", "F7A1B2C3D4E5F6", Reply("D100", "43", "00 F7 ", "01"), 0},
                   {"", "F7A1B2C3112233", Reply("D100", "43", "00 F7 ", "01"), 0}},
                  1}),
    [](const auto &info) { return std::string(info.param.name); });

// After a silent line the answer to the current request fits the unanswered
// reads of the same slave and size as well: it is taken once nothing follows
// it, and those reads are never waited for again.
TEST_F(ModbusFrame, AnAnswerAfterASilenceIsTakenWhenNothingFollowsIt)
{
    Request("11", Pwm);
    Request("11", Pwm);
    Request("11", Status);
    Receive(StatusReply);
    EXPECT_TRUE(rec.replies.empty()); // a replaying line would send more now
    ASSERT_TRUE(PumpUntil([&] { return rec.replies.size() == 1; }, 5000));
    EXPECT_EQ(rec.replies[0].text, StatusOk.text);
    EXPECT_EQ(m->PacketsFaulty(), 0u);
    EXPECT_EQ(m->PendingRequests(), 0);

    Request("11", Pwm);
    Receive(PwmReply);
    EXPECT_EQ(rec.replies.size(), 2u);
}

TEST_F(ModbusFrame, ARepeatedRequestEndsTheWaitOfAHeldReply)
{
    Request("11", Pwm);
    Request("11", Status);
    Receive(StatusReply);
    // The host repeats before the settle time: the held reply is dropped,
    // the unanswered PWM read forgotten, the repetition's answer taken at once.
    Request("11", Status);
    Receive(StatusReply);
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0].text, StatusOk.text);
    PumpUntil([] { return false; }, TModbus::kSettleMs + 100);
    EXPECT_EQ(rec.replies.size(), 1u);
}

// A fan slower than the time-out answers both sendings of a repeated read;
// the host took the first and sent the next read of the same slave: the
// second reply is not its answer.
TEST_F(ModbusFrame, ASlowFansSecondReplyIsNotTheNextAnswer)
{
    Request("11", Pwm);
    Request("11", Pwm);
    Receive(PwmReply);
    ASSERT_EQ(rec.replies.size(), 1u);
    Request("11", Status);
    Receive(PwmReply);
    Receive(StatusReply);
    ASSERT_EQ(rec.replies.size(), 2u);
    EXPECT_EQ(rec.replies[1].text, StatusOk.text);
    EXPECT_EQ(m->PacketsFaulty(), 1u);
}

TEST_F(ModbusFrame, ExceptionReplyWritesCommandMismatch)
{
    Request("11", Read);
    Receive(WithCrc("11 83 02"));
    EXPECT_TRUE(events.Has(7013)) << events.Dump().toStdString();
}

TEST_F(ModbusFrame, ReplyTooLongForTheTextIsReportedAsFaulty)
{
    // 24 registers (48 bytes) fit a reply text; 25 registers do not.
    Request("11", "ADRESSE=0000;BEFEHL=03;BEREICH=0018;");
    Receive(WithCrc(QByteArray("11 03 30 " + QByteArray(48 * 3, ' ').replace("   ", "07 ")).constData()));
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_LE(rec.replies[0].text.size(), 256);
    EXPECT_TRUE(rec.replies[0].text.contains("07 07 ;Bereich=18;"));

    EXPECT_EQ(m->PacketsFaulty(), 0u);

    Request("11", "ADRESSE=0000;BEFEHL=03;BEREICH=0019;");
    Receive(WithCrc(QByteArray("11 03 32 " + QByteArray(50 * 3, ' ').replace("   ", "07 ")).constData()));
    EXPECT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(m->PacketsFaulty(), 1u);
    EXPECT_TRUE(events.Has(7008)) << events.Dump().toStdString();
}

TEST_F(ModbusFrame, EchoIsStripped)
{
    m->SetEchoLine(true);
    const QByteArray request = Bytes(Request("11", Read).toLatin1().constData());
    // echo and reply in one reception
    Receive(request + Bytes("11 03 02 00 2A F8 58"));
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0].text, ReadOk);

    // two stray bytes before the echo go with it
    Request("11", Read);
    Receive(Bytes("FF 00") + request + Bytes("11 03 02 00 2A F8 58"));
    ASSERT_EQ(rec.replies.size(), 2u);

    // a reception shorter than the request waits; the next completes it
    Request("11", Read);
    Receive(request.left(5));
    EXPECT_EQ(rec.replies.size(), 2u);
    Receive(request.mid(5) + Bytes("11 03 02 00 2A F8 58"));
    EXPECT_EQ(rec.replies.size(), 3u);
}

TEST_F(ModbusFrame, FaultyCounterGrowsOncePerReception)
{
    Request("11", Read);
    Receive(Bytes("55 66 77 88 99 AA BB"));
    EXPECT_EQ(m->PacketsFaulty(), 1u);
}

// ---- data-crash mode: reports after 60 ms, driven by the event loop

TEST_F(ModbusFrame, DataCrashReportsUnfinishedReply)
{
    m->SetDataCrashDetection(true);
    Request("11", Read);
    // shorter than the smallest frame: reported all the same
    Receive(Bytes("11 03 02"));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.replies[0].error, 2);
    EXPECT_TRUE(rec.replies[0].blank);
    EXPECT_TRUE(m->ReceiveBuffer().isEmpty());
    Pump(200);
    EXPECT_EQ(rec.replies.size(), 1u) << "one report per reception";

    Request("11", Read);
    Receive(Bytes("11 03 02 00 2A"));
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.replies[1].error, 2);
}

TEST_F(ModbusFrame, DataCrashReportsNoiseAndCollision)
{
    m->SetDataCrashDetection(true);
    Request("11", Read);
    Receive(Bytes("55 11 03 02 00 2A F8 58"));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.replies.back().error, 2);

    Request("11", Read);
    Receive(Bytes("11 03 02 00 2A F8 59"));
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.replies.back().error, 2);
}

TEST_F(ModbusFrame, DataCrashReportsOnceWhenBothTimersRun)
{
    m->SetDataCrashDetection(true);
    Request("11", Read);
    Receive(Bytes("11 03 02")); // unfinished: the incomplete timer runs
    Receive(Bytes("00 2A F8 59")); // completed with a bad CRC: the error timer starts too
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.replies[0].error, 2);
    Pump(250);
    EXPECT_EQ(rec.replies.size(), 1u) << "one report for one reception";
}

TEST_F(ModbusFrame, DataCrashSendStopsTheTimers)
{
    m->SetDataCrashDetection(true);
    Request("11", Read);
    Receive(Bytes("11 03 02"));
    Request("11", Read);
    Pump(250);
    EXPECT_TRUE(rec.replies.empty());
}

TEST_F(ModbusFrame, WithoutDataCrashModeNothingIsReported)
{
    Request("11", Read);
    Receive(Bytes("11 03 02"));
    Pump(200);
    EXPECT_TRUE(rec.replies.empty());
    Receive(Bytes("00 2A F8 58"));
    EXPECT_EQ(rec.replies.size(), 1u);
}

} // namespace
