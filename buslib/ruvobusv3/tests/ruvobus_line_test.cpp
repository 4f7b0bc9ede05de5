// ruvoBUS V3 over a real line: the library with the real transport against
// the fan simulator on a pseudo-terminal.

#include "buslib/busstack/tests/ProtocolTestSupport.h"
#include "buslib/ruvobusv3/Ruvobusv3Library.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <gtest/gtest.h>

using namespace prototest;
using buslib::RuvobusLibrary;

namespace {

// Each "ruvobus" line opens a device and the lines below it describe that device. The values come
// back in the expected replies, such as 2A for parameter 10 of 01/05.
const char *Model = R"(
ruvobus 01/05
param 10 2A
param 00 33
extended 21 44
status 7F
ruvobus 02/03
status 2A
)";

// The library is initialised once for the whole suite, while simulator, pseudo-terminal and
// recorder are new for each test.
class RuvobusLine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        App();
        RuvobusLibrary().InitDll();
    }
    static void TearDownTestSuite() { RuvobusLibrary().ShutdownDll(); }

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(sim.LoadModel(Model, &error)) << error;
        ASSERT_TRUE(line.OpenPty(&error)) << error;
        line.Start();
        name = QString::fromStdString(line.PtyPath());
    }
    void TearDown() override
    {
        // The connection holds a pointer to rec as its callback context, so it is closed while rec
        // still exists and before the line stops.
        TAddr a(name);
        RuvobusLibrary().CloseConnection(&a.a);
        line.Stop();
    }
    int Create()
    {
        TAddr a(name), pc(QString{});
        return RuvobusLibrary().CreateConnection(1, &a.a, &pc.a, &TReplyRecorder::Callback, &rec, nullptr, nullptr);
    }
    int Send(const char *device, const char *text)
    {
        TAddr a(name), d(QString::fromLatin1(device));
        TText t(QString::fromLatin1(text));
        return RuvobusLibrary().Send(&a.a, &d.a, &t.a);
    }
    TReply Ask(const char *device, const char *text)
    {
        // Counted before sending, so the reply to this request is the one at index "before",
        // whatever earlier requests left in the list. Without a reply the empty TReply makes the
        // caller's text comparison fail.
        const size_t before = rec.replies.size();
        EXPECT_EQ(Send(device, text), 0) << text;
        if (!rec.WaitFor(before + 1))
            return {};
        return rec.replies[before];
    }

    fansim::TFanSimulator sim;
    fansim::TSimulatorLine line{sim};
    QString name;
    TReplyRecorder rec;
};

TEST_F(RuvobusLine, CommandsAndReplies)
{
    ASSERT_EQ(Create(), 0);
    TReply r = Ask("01/05", "BEFEHL=00;ADRESSE=10;");
    EXPECT_EQ(r.text, Reply("10", "00", "2A", ""));
    EXPECT_EQ(r.fan, "01/05");
    EXPECT_EQ(r.error, 0);

    EXPECT_EQ(Ask("01/05", "BEFEHL=00;ADRESSE=00;").text, Reply("00", "00", "33", ""));
    EXPECT_EQ(Ask("01/05", "BEFEHL=01;").text, Reply("", "01", "7F ", "01"));
    EXPECT_EQ(Ask("01/05", "BEFEHL=07;ADRESSE=21;").text, Reply("21", "07", "44 ", "01"));

    // The acknowledgement carries no value, so the simulator's own state is read to prove the
    // write.
    EXPECT_EQ(Ask("01/05", "BEFEHL=06;ADRESSE=11;DATEN=5A;").text, Reply("", "06", "", ""));
    EXPECT_EQ(sim.Param(1, 5, 0x11), 0x5A);
    // Command 02 has no parameter number; its value lands in parameter 00, which goes from 33 to
    // 64.
    EXPECT_EQ(Ask("01/05", "BEFEHL=02;DATEN=64;").text, Reply("", "02", "", ""));
    EXPECT_EQ(sim.Param(1, 5, 0x00), 0x64);
    EXPECT_EQ(Ask("01/05", "BEFEHL=03;").text, Reply("", "03", "", "00"));
    // Seven bytes go out and three come back: 01 02 03 as data, the last two again as 0203, and 03
    // as their count.
    EXPECT_EQ(Ask("02/03", "BEFEHL=05;DATEN=01020304050607;").text, Reply("0203", "05", "01 02 03 ", "03"));
}

TEST_F(RuvobusLine, BroadcastReadFindsTheOneDevice)
{
    // Silences 01/05, the device just selected, which leaves 02/03 as the one to answer. Its
    // address arrives as the data "02 03" and the fan text stays empty.
    ASSERT_TRUE(sim.Command("device 01/05"));
    ASSERT_TRUE(sim.Command("silent on"));
    ASSERT_EQ(Create(), 0);
    const TReply r = Ask("00/00", "BEFEHL=00;ADRESSE=00;");
    EXPECT_EQ(r.text, Reply("00", "00", "02 03", ""));
    EXPECT_EQ(r.fan, "");
    EXPECT_EQ(r.error, 0);
}

TEST_F(RuvobusLine, AnotherDeviceAnswered)
{
    // A device listening to 02/04 that answers as 02/03.
    ASSERT_TRUE(sim.Command("ruvobus 02/04 replyas 02/03"));
    ASSERT_TRUE(sim.Command("status 11"));
    ASSERT_EQ(Create(), 0);
    // Its reply is not the answer of 02/04: dropped and counted.
    const buslib::TBusStackTemplate *c = RuvobusLibrary().Find(QStringView(name));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Send("02/04", "BEFEHL=01;"), 0);
    // Waiting for the counter proves that the foreign reply came in and was judged; only then does
    // an empty reply list mean anything.
    EXPECT_TRUE(PumpUntil([&] { return c->PacketsFaulty() == 1; }));
    EXPECT_TRUE(rec.replies.empty());
    // the right device answers
    TReply r = Ask("02/03", "BEFEHL=01;");
    EXPECT_EQ(r.fan, "02/03");
    EXPECT_EQ(r.error, 0);
}

TEST_F(RuvobusLine, FaultsOnTheLine)
{
    ASSERT_TRUE(sim.Command("fault echo on"));
    ASSERT_TRUE(sim.Command("fault split 3 15"));
    ASSERT_TRUE(sim.Command("fault noise 00"));
    ASSERT_EQ(Create(), 0);
    // Three rounds leave three replies in rec, which the count of 4 below builds on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Ask("01/05", "BEFEHL=00;ADRESSE=10;").text, Reply("10", "00", "2A", "")) << i;
    ASSERT_TRUE(sim.Command("fault badcrc on"));
    EXPECT_EQ(Send("01/05", "BEFEHL=00;ADRESSE=10;"), 0);
    // A fourth reply would be the one with the bad checksum, so this wait has to run out.
    EXPECT_FALSE(rec.WaitFor(4, 300));
}

} // namespace
