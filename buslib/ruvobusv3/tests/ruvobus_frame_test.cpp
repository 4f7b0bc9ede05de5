// ruvoBUS V3 requests and reply cutting, driven in-process.

#include "buslib/busstack/tests/FrameTestSupport.h"
#include "buslib/ruvobusv3/Ruvobusv3Handler.h"
#include "buslib/ruvobusv3/Ruvobusv3Library.h"
#include "testsupport/simulator/FanSimulator.h"

#include <gtest/gtest.h>

using namespace prototest;
using buslib::TRuvobusv3;

namespace {

// Appends the checksum computed independently (the simulator's).
QByteArray WithSum(const char *hex)
{
    QByteArray b = Bytes(hex);
    b.append(char(fansim::RuvobusChecksum(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()))));
    return b;
}

class RuvobusFrame : public TFrameTest<TRuvobusv3, &buslib::RuvobusLibrary>
{
protected:
    void SetUp() override
    {
        TFrameTest::SetUp();
        r = connection.get();
    }
    TRuvobusv3 *r = nullptr;
};

TEST_F(RuvobusFrame, BuildsRequests)
{
    struct Case
    {
        const char *device, *text;
        QByteArray frame;
    } cases[] = {
        {"01/05", "BEFEHL=00;ADRESSE=10;", Bytes("35 05 01 10 DE")},
        {"00/00", "BEFEHL=00;ADRESSE=00;", Bytes("1D 00 00 E2")},
        {"00/00", "BEFEHL=00;ADRESSE=1000;", WithSum("1D 00 00 10")}, // four characters: the parameter (first two) is sent
        {"01/05", "BEFEHL=FF;", WithSum("15 00 01")},
        {"01/05", "BEFEHL=06;ADRESSE=10;DATEN=2A;", WithSum("55 C5 01 10 2A")},
        {"01/05", "BEFEHL=02;DATEN=7F;", WithSum("35 45 01 7F")},
        {"0A/1F", "BEFEHL=01;", WithSum("15 3F 0A")},
        {"01/05", "BEFEHL=05;DATEN=01020304050607;", WithSum("F5 A5 01 01 02 03 04 05 06 07")},
        {"01/05", "BEFEHL=07;ADRESSE=21;", WithSum("35 E5 01 21")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Request(c.device, c.text), Hex(c.frame)) << c.device << " " << c.text;
}

TEST_F(RuvobusFrame, InvalidTextsSendNothing)
{
    struct Case
    {
        const char *device, *text;
    } cases[] = {
        {"01/05", "BEFEHL=04;"},           // not in the table
        {"01/20", "BEFEHL=00;ADRESSE=10;"}, // address not below 20
        {"01-05", "BEFEHL=00;ADRESSE=10;"},
        {"01/05/", "BEFEHL=00;ADRESSE=10;"},
        {"0", "BEFEHL=00;ADRESSE=10;"},     // too short to hold a "/"
        // the address after "/" is two hex digits, never a guess at another device
        {"01/5", "BEFEHL=00;ADRESSE=10;"},
        {"01/", "BEFEHL=00;ADRESSE=10;"},
        {"01/G5", "BEFEHL=00;ADRESSE=10;"},
        {"01/0 ", "BEFEHL=00;ADRESSE=10;"},
        {"01/05", "BEFEHL=0;"},
        {"01/05", "BEFEHL=00;ADRESSE=XYZ;"}, // neither hex nor two or four characters
        {"01/05", "BEFEHL=02;DATEN=XY;"},
    };
    for (const Case &c : cases) {
        events.Clear();
        EXPECT_EQ(r->Send(QString::fromLatin1(c.device), QString::fromLatin1(c.text)), 103) << c.device << c.text;
        EXPECT_TRUE(events.Has(3007)) << c.device << c.text;
    }
    EXPECT_TRUE(r->LastRequest().isEmpty());
}

struct CutCase
{
    const char *name;
    const char *device;
    const char *text;
    QByteArray reception;
    std::vector<TReply> expected;
    uint32_t faulty;
};

class RuvobusCut : public RuvobusFrame, public ::testing::WithParamInterface<CutCase>
{
};

TEST_P(RuvobusCut, DeliversReplies)
{
    const CutCase &c = GetParam();
    if (c.text)
        Request(c.device, c.text);
    Receive(c.reception);
    ASSERT_EQ(rec.replies.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(rec.replies[i].fan, c.expected[i].fan) << i;
        EXPECT_EQ(rec.replies[i].text, c.expected[i].text) << i;
        EXPECT_EQ(rec.replies[i].error, c.expected[i].error) << i;
    }
    EXPECT_EQ(r->PacketsFaulty(), c.faulty);
}

const char *ReadParam = "BEFEHL=00;ADRESSE=10;";

INSTANTIATE_TEST_SUITE_P(
    Cases, RuvobusCut,
    ::testing::Values(
        CutCase{"ReadParameter", "01/05", ReadParam, Bytes("40 05 01 2A 10 81"), {{"", "01/05", Reply("10", "00", "2A", ""), 0}}, 0},
        // a reply of another device than the one asked is not its answer
        CutCase{"AnotherDeviceAnswered", "01/06", ReadParam, Bytes("40 05 01 2A 10 81"), {}, 1},
        CutCase{"AddressWith00IsNeverAnother", "00/06", ReadParam, Bytes("40 05 01 2A 10 81"),
                {{"", "01/05", Reply("10", "00", "2A", ""), 0}}, 0},
        CutCase{"BroadcastRead", "00/00", "BEFEHL=00;ADRESSE=00;", Bytes("20 03 02 2A F4"),
                {{"", "", Reply("00", "00", "02 03", ""), 0}}, 0},
        // the request itself at the head of the buffer is skipped byte by byte
        CutCase{"RequestBeforeReply", "01/05", ReadParam, Bytes("35 05 01 10 DE 40 05 01 2A 10 81"),
                {{"", "01/05", Reply("10", "00", "2A", ""), 0}}, 0},
        CutCase{"Status", "01/05", "BEFEHL=01;", WithSum("20 25 01 7F"), {{"", "01/05", Reply("", "01", "7F ", "01"), 0}}, 0},
        CutCase{"Ack02", "01/05", "BEFEHL=02;DATEN=7F;", WithSum("00 45 01"), {{"", "01/05", Reply("", "02", "", ""), 0}}, 0},
        CutCase{"Ack03", "01/05", "BEFEHL=03;", WithSum("00 65 01"), {{"", "01/05", Reply("", "03", "", "00"), 0}}, 0},
        CutCase{"Block05", "01/05", "BEFEHL=05;DATEN=11223344556677;", WithSum("60 A5 01 11 22 33"),
                {{"", "01/05", Reply("2233", "05", "11 22 33 ", "03"), 0}}, 0},
        // a short 05 reply: "Adresse" takes no bytes from behind the frame
        // (the second, same reply is not taken twice)
        CutCase{"Block05Short", "01/05", "BEFEHL=05;DATEN=11223344556677;", WithSum("00 A5 01") + WithSum("00 A5 01"),
                {{"", "01/05", Reply("", "05", "", "00"), 0}}, 1},
        CutCase{"Extended07", "01/05", "BEFEHL=07;ADRESSE=21;", WithSum("40 E5 01 2A 21"),
                {{"", "01/05", Reply("21", "07", "2A ", "01"), 0}}, 0},
        CutCase{"Parameter0", "01/05", "BEFEHL=00;ADRESSE=00;", WithSum("20 05 01 33"),
                {{"", "01/05", Reply("00", "00", "33", ""), 0}}, 0},
        // a one-byte parameter reply to a request for parameter 10 is no reply
        CutCase{"ShortParameterReply", "01/05", ReadParam, WithSum("20 05 01 33"), {}, 1},
        CutCase{"ShortParameterReplyWithoutRequest", nullptr, nullptr, WithSum("20 05 01 33"), {}, 1},
        CutCase{"ChecksumError", "01/05", ReadParam, Bytes("40 05 01 2A 10 80"), {}, 1},
        CutCase{"Command4IsNoReply", "01/05", ReadParam, Bytes("00 85 01 7B"), {}, 1}),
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

class RuvobusMatch : public RuvobusFrame, public ::testing::WithParamInterface<MatchCase>
{
};

TEST_P(RuvobusMatch, TakesOnlyTheAnswerOfTheCurrentRequest)
{
    const MatchCase &c = GetParam();
    for (const auto &[device, text] : c.requests)
        Request(device, text);
    for (const QByteArray &b : c.receptions)
        Receive(b);
    ASSERT_EQ(rec.replies.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(rec.replies[i].fan, c.expected[i].fan) << i;
        EXPECT_EQ(rec.replies[i].text, c.expected[i].text) << i;
        EXPECT_EQ(rec.replies[i].error, c.expected[i].error) << i;
    }
    EXPECT_EQ(r->PacketsFaulty(), c.faulty);
}

const QByteArray ParamReply = Bytes("40 05 01 2A 10 81"); // 01/05, parameter 10 = 2A
const TReply ParamOk{"", "01/05", Reply("10", "00", "2A", ""), 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, RuvobusMatch,
    ::testing::Values(
        MatchCase{"LateReplyOfAnotherCommand", {{"01/05", "BEFEHL=01;"}, {"01/05", ReadParam}},
                  {WithSum("20 25 01 7F"), ParamReply}, {ParamOk}, 1},
        MatchCase{"LateReplyOfAnotherAddress", {{"01/06", ReadParam}, {"01/05", ReadParam}},
                  {WithSum("40 06 01 2B 10"), ParamReply}, {ParamOk}, 1},
        MatchCase{"LateReplyOfAnotherGroup", {{"02/05", ReadParam}, {"01/05", ReadParam}},
                  {WithSum("40 05 02 2B 10"), ParamReply}, {ParamOk}, 1},
        MatchCase{"LateReplyOfAnotherParameter", {{"01/05", "BEFEHL=00;ADRESSE=11;"}, {"01/05", ReadParam}},
                  {WithSum("40 05 01 55 11"), ParamReply}, {ParamOk}, 1},
        MatchCase{"LateReplyOfTheSetPoint", {{"01/05", "BEFEHL=00;ADRESSE=00;"}, {"01/05", ReadParam}},
                  {WithSum("20 05 01 33"), ParamReply}, {ParamOk}, 1},
        // the same device and command, no parameter in the reply: only the order tells them apart
        MatchCase{"LateAcknowledgementOfAnotherWrite",
                  {{"01/05", "BEFEHL=06;ADRESSE=10;DATEN=2A;"}, {"01/05", "BEFEHL=06;ADRESSE=11;DATEN=2B;"}},
                  {WithSum("00 C5 01"), WithSum("00 C5 01")}, {{"", "01/05", Reply("", "06", "", ""), 0}}, 1},
        MatchCase{"LateRepliesQueuedTogether",
                  {{"01/06", ReadParam}, {"01/06", ReadParam}, {"01/05", "BEFEHL=01;"}, {"01/05", ReadParam}},
                  {WithSum("40 06 01 2B 10") + WithSum("40 06 01 2B 10") + WithSum("20 25 01 7F") + ParamReply},
                  {ParamOk}, 1},
        MatchCase{"DoubledReply", {{"01/05", ReadParam}}, {ParamReply, ParamReply}, {ParamOk}, 1},
        MatchCase{"ReplyOfADeviceNotAsked", {{"01/05", ReadParam}}, {WithSum("40 07 01 2A 10"), ParamReply}, {ParamOk}, 1},
        // the broadcast read is answered by every device on the line
        MatchCase{"BroadcastReadAnsweredByEveryDevice", {{"00/00", "BEFEHL=00;ADRESSE=00;"}},
                  {Bytes("20 03 02 2A F4"), WithSum("20 04 02 2A")},
                  {{"", "", Reply("00", "00", "02 03", ""), 0}, {"", "", Reply("00", "00", "02 04", ""), 0}}, 0},
        // a d=0 reply that is not the answer is counted, also with a frame behind it
        MatchCase{"ShortParameterReplyBeforeTheAnswer", {{"01/05", ReadParam}}, {WithSum("20 05 01 33") + ParamReply},
                  {ParamOk}, 1},
        // a command 4 candidate is counted also after a frame of the same reception
        MatchCase{"Command4AfterTheAnswer", {{"01/05", ReadParam}}, {ParamReply + Bytes("00 85 01 7B")}, {ParamOk}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RuvobusFrame, EchoedRequestIsStripped)
{
    r->SetEchoLine(true);
    Request("01/05", ReadParam);
    Receive(Bytes("35 05 01"));
    EXPECT_TRUE(rec.replies.empty());
    Receive(Bytes("10 DE 40 05 01 2A 10 81"));
    ASSERT_EQ(rec.replies.size(), 1u);
    EXPECT_EQ(rec.replies[0].fan, "01/05");
}

} // namespace
