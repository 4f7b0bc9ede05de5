// A fan that drops out of communication and comes back, on the real stack
// (marlun.so, dravik, the fan simulator on a TCP line, the embedded
// database): while it is gone nothing the program holds of it is shown as
// known; when it answers again its set value, highest speed and
// identification are read again, so that the node, the remote fan info and
// the plan show what the fan has now. Nothing is written to the fan.

#include "ventiq/core/tests/ShellTestSupport.h"
#include "ventiq/core/tests/SimulatorStackFixture.h"

#include "ventiq/core/StructureTreeNodeData.h"

#include <QTest>

namespace {
// The Modbus fan's registers: D002 set value in rpm (the one in effect),
// D007 highest speed, D01F identification number.
constexpr uint16_t kSetValue = 0xD002;
} // namespace

class FanReturnStack : public OneInterfaceStack
{
protected:
    FanReturnStack()
        : OneInterfaceStack("default-modbus.model", 2)
    {
    }
    // Fan 10 (Modbus type 2, bus address 1) in zone 2; it runs at 1500 rpm.
    void Seed(QSqlQuery &q) override
    {
        OneInterfaceStack::Seed(q);
        Exec(q, {QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) values (1, 2, 1, 'Halle', '', 0, 0, 0, 0)"),
                 QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 10, '1', 2, 1, 'Nord')"),
                 QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 10, 10, 10)")});
        Command("device 01");
        Command("holding D002 05DC");
    }
    void Command(const char *line)
    {
        std::string error;
        ASSERT_TRUE(fan.Command(line, &error)) << line << ": " << error;
    }
    TStructureTreeNodeData *node() { return data->Tree()->GetNodeDataForID(10); }
    // Asks for the status until the fan's node shows the state (the
    // process's own cyclic queries may still bring the older one).
    void WaitForState(uint32_t state)
    {
        for (int i = 0; i < 40 && node()->FailureStatus() != state; ++i)
            Ask(QStringLiteral("GET(1:1, STATUS);"));
        ASSERT_EQ(node()->FailureStatus(), state);
    }
    TFanInfo Info()
    {
        TFanInfo i;
        EXPECT_TRUE(data->Tree()->TryGetFanInfo(QStringLiteral("1:1"), i));
        return i;
    }
    // The fan stops answering (its supply is off), takes its defaults and
    // the given changes, and answers again.
    void RestartFan(const std::vector<const char *> &changes)
    {
        Command("device 01");
        Command("silent on");
        ASSERT_NO_FATAL_FAILURE(WaitForState(10));
        Command("holding D002 0000");
        for (const char *c : changes)
            Command(c);
        Command("silent off");
        ASSERT_NO_FATAL_FAILURE(WaitForState(8));
    }
    // The first contact read the fan's values without OPC access being on.
    void WaitForFirstValues()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return node()->SetValueRPM == 1500 && node()->MaxSpeedRPM == 3000; }, 30000))
            << node()->SetValueRPM << " " << node()->MaxSpeedRPM;
    }
};

TEST_F(FanReturnStack, ValuesFollowAFanThatRestartedAndNothingIsWrittenToIt)
{
    ASSERT_TRUE(StackUp());
    RemoteSettings remote;
    ASSERT_EQ(data->Com()->GetRemoteSettings(remote), S_OK);
    ASSERT_EQ(remote.OPC, 0);
    ASSERT_NO_FATAL_FAILURE(WaitForFirstValues());
    TFanInfo before = Info();
    EXPECT_EQ(before.SetValue, 1500);
    EXPECT_EQ(before.MaxSpeed, 3000);
    EXPECT_EQ(before.HasFailure, QStringLiteral("False"));
    fan.ClearWrites();

    Command("device 01");
    Command("silent on");
    ASSERT_NO_FATAL_FAILURE(WaitForState(10));
    // Gone: nothing of before is shown as known.
    EXPECT_EQ(node()->SetValueRPM, -1);
    EXPECT_EQ(node()->MaxSpeedRPM, -1);
    EXPECT_EQ(node()->CurrentSpeedRPM, -1);
    const TFanInfo gone = Info();
    EXPECT_EQ(gone.SetValue, -1);
    EXPECT_EQ(gone.MaxSpeed, -1);
    EXPECT_EQ(gone.HasFailure, QStringLiteral("na"));

    // It restarted with its set value at 0 and answers again.
    Command("holding D002 0000");
    Command("silent off");
    ASSERT_NO_FATAL_FAILURE(WaitForState(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return node()->SetValueRPM == 0 && node()->MaxSpeedRPM == 3000; }, 30000))
        << node()->SetValueRPM << " " << node()->MaxSpeedRPM;
    const TFanInfo back = Info();
    EXPECT_EQ(back.SetValue, 0);
    EXPECT_EQ(back.MaxSpeed, 3000);
    EXPECT_EQ(back.HasFailure, QStringLiteral("False"));
    // The program read the fan and wrote nothing: it runs at what it has.
    EXPECT_TRUE(fan.Writes().empty()) << fan.Writes().size();
    EXPECT_EQ(fan.Holding(0x01, kSetValue).value_or(9999), 0);
}

// Bad input: the fan comes back as another model, whose identification
// differs and whose highest speed cannot be read. The new identification is
// taken; the highest speed is unknown (-1), not the old 3000 and not 0; the
// fan is in communication and has no failure.
TEST_F(FanReturnStack, AFanBackAsAnotherModelWithAnUnreadableValueShowsItUnknown)
{
    ASSERT_TRUE(StackUp());
    ASSERT_NO_FATAL_FAILURE(WaitForFirstValues());
    ASSERT_TRUE(QTest::qWaitFor([&] { return node()->FanProtocolVersion == 7; }, 30000)) << node()->FanProtocolVersion;
    LogMark log;
    ASSERT_NO_FATAL_FAILURE(RestartFan({"holding D007 0BB8 wo", "input D01F 0009"}));
    // The identification is read after the highest speed, on the same line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return node()->FanProtocolVersion == 9; }, 30000)) << node()->FanProtocolVersion;
    FanFeatureEntry features;
    ASSERT_EQ(data->Com()->GetFanFeatures(10, features), S_OK);
    EXPECT_EQ(features.protocolID, 9);
    EXPECT_EQ(node()->SetValueRPM, 0);
    EXPECT_EQ(node()->MaxSpeedRPM, -1);
    const TFanInfo back = Info();
    EXPECT_EQ(back.MaxSpeed, -1);
    EXPECT_EQ(back.SetValue, 0);
    EXPECT_EQ(back.HasFailure, QStringLiteral("False"));
    EXPECT_EQ(node()->FailureStatus(), 8u);
    EXPECT_EQ(log.Count(QStringLiteral("AUSNAHM")), 0) << log.Text().toStdString();
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
