// Modbus RTU over real lines: the library with the real transport against
// the fan simulator on a pseudo-terminal and on a TCP port.

#include "buslib/busstack/tests/ProtocolTestSupport.h"
#include "buslib/common/EventCapture.h"
#include "buslib/modbus/ModbusLibrary.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace prototest;
using buslib::ModbusLibrary;

namespace {

// Runs the library against simulated fans over a pseudo-terminal, and once over TCP, through good
// exchanges, line faults, data crashes and calls made from inside callbacks. The library is
// initialised once for the suite, while each test gets a fresh simulator loaded with the two fans
// below, so a changed register or fault does not reach the next test. Create opens a connection,
// Send hands over a request, and replies land in rec, which Ask waits on. A fault that should act
// on connecting has to be switched on before Create.
const char *Model = R"(
modbus 11 serial A1B2C3D4E5F6
holding D100 0011 address
holding 0010 0001 0002 0003 0004
holding 0020 0000 ro
input 0100 1234 5678
modbus 12 serial 010203040506
holding D100 0012 address
holding 0010 0000
)";

class ModbusLine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        App();
        ModbusLibrary().InitDll();
    }
    static void TearDownTestSuite() { ModbusLibrary().ShutdownDll(); }

    // The model is loaded before the line starts, so no request can meet a simulator without fans.
    // Port 0 lets the system choose a free port, which TcpConverter reads back with TcpPort().
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(sim.LoadModel(Model, &error)) << error;
        ASSERT_TRUE(line.OpenPty(&error)) << error;
        ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
        line.Start();
        name = QString::fromStdString(line.PtyPath());
    }

    void TearDown() override
    {
        for (const QString &n : open)
            Close(n);
        line.Stop();
    }

    // rec is handed over as the callback's user pointer, so it has to outlive the connection. Only
    // a connection that was accepted is noted in open.
    int Create(uint8_t type, const QString &n)
    {
        TAddr a(n), pc(QString{});
        const int r = ModbusLibrary().CreateConnection(type, &a.a, &pc.a, &TReplyRecorder::Callback, &rec, nullptr, nullptr);
        if (r == 0)
            open.push_back(n);
        return r;
    }
    int Close(const QString &n)
    {
        TAddr a(n);
        open.removeAll(n);
        return ModbusLibrary().CloseConnection(&a.a);
    }
    // An empty on stands for the pseudo-terminal connection. The result tells only whether the
    // request was accepted, 0 if so and 101 for a name without a connection; the answer comes
    // later through the callback.
    int Send(const char *device, const char *text, const QString &on = {})
    {
        TAddr a(on.isEmpty() ? name : on), d(QString::fromLatin1(device));
        TText t(QString::fromLatin1(text));
        return ModbusLibrary().Send(&a.a, &d.a, &t.a);
    }
    // Sends and waits for the one reply.
    TReply Ask(const char *device, const char *text, const QString &on = {})
    {
        // The reply is picked by its index, so no earlier request may still be unanswered, or its
        // late reply would be taken for this one. On a time-out the caller gets an empty TReply.
        const size_t before = rec.replies.size();
        EXPECT_EQ(Send(device, text, on), 0) << text;
        if (!rec.WaitFor(before + 1))
            return {};
        return rec.replies[before];
    }
    buslib::TBusStackTemplate *Conn() { return ModbusLibrary().Find(name); }

    fansim::TFanSimulator sim;
    // Refers to sim, so it has to be declared after it: it is then built later and destroyed
    // earlier.
    fansim::TSimulatorLine line{sim};
    QString name;
    QStringList open;
    TReplyRecorder rec;
};

TEST_F(ModbusLine, ReadsAndWritesRegisters)
{
    ASSERT_EQ(Create(1, name), 0);
    TReply r = Ask("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0002;");
    EXPECT_EQ(r.text, Reply("0010", "03", "00 01 00 02 ", "02"));
    EXPECT_EQ(r.fan, "11");
    EXPECT_EQ(r.wandler, name);
    EXPECT_EQ(r.error, 0);

    EXPECT_EQ(Ask("11", "ADRESSE=0100;BEFEHL=04;BEREICH=0002;").text, Reply("0100", "04", "12 34 56 78 ", "02"));

    EXPECT_EQ(Ask("11", "ADRESSE=0011;BEFEHL=06;DATEN=00AB;").text, Reply("0011", "06", "00 AB ", "01"));
    EXPECT_EQ(sim.Holding(0x11, 0x0011), 0x00AB);

    EXPECT_EQ(Ask("12", "ADRESSE=0010;BEFEHL=10;BEREICH=0001;DATEN=BEEF;").text, Reply("0010", "10", "", "0001"));
    EXPECT_EQ(sim.Holding(0x12, 0x0010), 0xBEEF);

    // a refused write is an exception reply
    r = Ask("11", "ADRESSE=0020;BEFEHL=06;DATEN=0001;");
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.text, Reply("0020", "86", "", "00"));
    // Two reads and three writes; the refused write counts as received too, since an exception is
    // a valid reply.
    EXPECT_EQ(Conn()->PacketsSent(), 5u);
    EXPECT_EQ(Conn()->PacketsReceived(), 5u);
}

TEST_F(ModbusLine, DiagnosticsAndSerialNumberFunctions)
{
    ASSERT_EQ(Create(1, name), 0);
    EXPECT_EQ(Ask("11", "ADRESSE=0000;BEFEHL=08;DATEN=A5C3;").text, Reply("0000", "08", "A5 C3 ", "01"));

    // The device is the two-digit address followed by the twelve-digit serial number, 11 and
    // A1B2C3D4E5F6 here, and the reply names the fan in the same long form.
    TReply r = Ask("11A1B2C3D4E5F6", "ADRESSE=D100;BEFEHL=43;BEREICH=0001;");
    EXPECT_EQ(r.fan, "11A1B2C3D4E5F6");
    EXPECT_EQ(r.text, Reply("D100", "43", "00 11 ", "01"));

    // writing the address register by serial number moves that fan
    r = Ask("12010203040506", "ADRESSE=D100;BEFEHL=46;DATEN=0030;");
    EXPECT_EQ(r.text, Reply("D100", "46", "00 30 ", "01"));
    EXPECT_EQ(Ask("30", "ADRESSE=D100;BEFEHL=03;BEREICH=0001;").text, Reply("D100", "03", "00 30 ", "01"));
}

struct FaultCase
{
    const char *name;
    const char *fault; // model line switched on before the connection is made
};

class ModbusLineFault : public ModbusLine, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(ModbusLineFault, ReplyStillArrivesWhole)
{
    ASSERT_TRUE(sim.Command(GetParam().fault));
    ASSERT_EQ(Create(1, name), 0);
    // Repeated because bytes left over from one exchange, an echo or noise, could spoil the next
    // one rather than the first.
    for (int i = 0; i < 3; ++i) {
        const TReply r = Ask("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;");
        EXPECT_EQ(r.text, Reply("0010", "03", "00 01 ", "01")) << i;
        EXPECT_EQ(r.error, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ModbusLineFault,
                         ::testing::Values(FaultCase{"EchoingLine", "fault echo on"},
                                           FaultCase{"StrayBytes", "fault noise 00 FF"},
                                           FaultCase{"SplitInThree", "fault split 3 15"},
                                           FaultCase{"Delay", "fault delay 100"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ModbusLine, EchoingLineIsDetectedAtConnect)
{
    ASSERT_TRUE(sim.Command("fault echo on"));
    // Set up before Create, because the echo test runs while connecting and its event would
    // otherwise be missed.
    buslib::TEventCapture events;
    ASSERT_EQ(Create(1, name), 0);
    EXPECT_TRUE(Conn()->EchoLine());
    EXPECT_TRUE(events.Has(7004, "An")) << events.Dump().toStdString();
}

TEST_F(ModbusLine, CorruptChecksumAndSilenceGiveNoReply)
{
    ASSERT_EQ(Create(1, name), 0);
    ASSERT_TRUE(sim.Command("fault badcrc on"));
    EXPECT_EQ(Send("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), 0);
    // The reply came and was counted as faulty; nobody hears of it.
    ASSERT_TRUE(PumpUntil([&] { return Conn()->PacketsFaulty() == 1; }));
    EXPECT_FALSE(rec.WaitFor(1, 400));
    // Read again after the wait: the rest of the same bad reply must not be counted a second time.
    EXPECT_EQ(Conn()->PacketsFaulty(), 1u);

    ASSERT_TRUE(sim.Command("fault badcrc off"));
    ASSERT_TRUE(sim.Command("device 11"));
    ASSERT_TRUE(sim.Command("silent on"));
    EXPECT_EQ(Send("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), 0);
    EXPECT_FALSE(rec.WaitFor(1, 400));
}

TEST_F(ModbusLine, TwoFansAnsweringAtOnceIsADataCrash)
{
    // A second fan with the same address: both answer every request.
    ASSERT_TRUE(sim.Command("modbus 11"));
    ASSERT_TRUE(sim.Command("holding D100 0011"));
    ASSERT_EQ(Create(1, name), 0);

    EXPECT_EQ(Send("11", "ADRESSE=D100;BEFEHL=03;BEREICH=0001;"), 0);
    // The garble is there (counted as faulty) before data-crash mode goes on.
    ASSERT_TRUE(PumpUntil([&] { return Conn()->PacketsFaulty() == 1; }));
    EXPECT_FALSE(rec.WaitFor(1, 400)) << "without data-crash mode the garble is skipped";

    TAddr a(name);
    ASSERT_EQ(buslib::SetModbusDataCrash(&a.a, true), 0);
    EXPECT_EQ(Send("11", "ADRESSE=D100;BEFEHL=03;BEREICH=0001;"), 0);
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.replies[0].error, 2);
    EXPECT_TRUE(rec.replies[0].blank);

    // one answering fan again: valid replies in data-crash mode
    ASSERT_TRUE(sim.Command("silent on"));
    // Both fans hold 0011 in D100, so the text is the same whichever of them went silent.
    EXPECT_EQ(Ask("11", "ADRESSE=D100;BEFEHL=03;BEREICH=0001;").text, Reply("D100", "03", "00 11 ", "01"));
    // Time for a surplus report to show up; the crash and the valid answer make exactly two.
    Pump(150);
    EXPECT_EQ(rec.replies.size(), 2u);
    TAddr unknown(QStringLiteral("nope"));
    EXPECT_EQ(buslib::SetModbusDataCrash(&unknown.a, true), 101);
}

TEST_F(ModbusLine, CallbackMaySendAgainAndClose)
{
    ASSERT_EQ(Create(1, name), 0);
    // The next request goes out from inside the reply callback; the third
    // reply closes the connection from inside the callback.
    rec.onReply = [this](const TReply &) {
        // The reply being delivered is already in the list: sizes 1 and 2 send again, size 3
        // closes, which gives the three replies waited for below.
        if (rec.replies.size() < 3)
            EXPECT_EQ(Send("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), 0);
        else
            EXPECT_EQ(Close(name), 0);
    };
    EXPECT_EQ(Send("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), 0);
    ASSERT_TRUE(rec.WaitFor(3));
    EXPECT_EQ(ModbusLibrary().Find(name), nullptr);
    // With a fourth reply the handler would take the closing branch again and shut the new
    // connection.
    rec.onReply = nullptr;
    EXPECT_EQ(Send("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), 101);
    // the name is free again
    EXPECT_EQ(Create(1, name), 0);
    EXPECT_EQ(Ask("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;").error, 0);
}

TEST_F(ModbusLine, DataCrashCallbackMayClose)
{
    ASSERT_EQ(Create(1, name), 0);
    TAddr a(name);
    ASSERT_EQ(buslib::SetModbusDataCrash(&a.a, true), 0);
    rec.onReply = [this](const TReply &) { EXPECT_EQ(Close(name), 0); };
    ASSERT_TRUE(sim.Command("fault badcrc on"));
    EXPECT_EQ(Send("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), 0);
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.replies[0].error, 2);
    rec.onReply = nullptr;
    // Lets anything still pending for the closed connection run before the name is used again.
    Pump(150);
    EXPECT_EQ(Create(1, name), 0);
}

namespace {
std::vector<int> tcpStatus;
// Ignores its user pointer and writes to a file-wide list, so the test has to clear that list
// first.
void OnTcpStatus(void *, int32_t status, int32_t) { tcpStatus.push_back(status); }
} // namespace

TEST_F(ModbusLine, TcpConverter)
{
    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(line.TcpPort());
    TAddr ta(tcp), pc(QString{});
    tcpStatus.clear();
    ASSERT_EQ(ModbusLibrary().CreateConnection(4, &ta.a, &pc.a, &TReplyRecorder::Callback, &rec, &OnTcpStatus, nullptr), 0);
    // Create passes no status callback, so this test connects by itself and has to note the name
    // in open too.
    open.push_back(tcp);
    // the TCP connection comes up asynchronously
    int result = -1;
    // Retries until one send is accepted, for up to 20 seconds. Just one request gets through, so
    // replies[0] is its answer.
    for (QDeadlineTimer deadline(20000); result != 0 && !deadline.hasExpired();) {
        result = Send("11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;", tcp);
        if (result != 0)
            Pump(20);
    }
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.replies[0].text, Reply("0010", "03", "00 01 ", "01"));
    EXPECT_EQ(rec.replies[0].wandler, tcp);
    // the transport's status reports reach the host unchanged: 10 for the
    // sends before the socket was up, 0 once it connected
    EXPECT_NE(std::find(tcpStatus.begin(), tcpStatus.end(), 0), tcpStatus.end());
}

} // namespace
