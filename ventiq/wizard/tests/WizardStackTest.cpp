// The preconfigured search on the real stack: marlun.so starts dravik, which
// talks to the fan simulator's default Modbus fan on a TCP interface; the
// search's lines go through the real FCL answer handler.

#include "testsupport/database/OwnProcesses.h"
#include "ventiq/core/tests/ShellTestSupport.h"
#include "ventiq/core/tests/SimulatorStackFixture.h"

#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/wizard/UpDetectWizardFanPresenter.h"
#include "ventiq/wizard/UpDetectWizardInitialState.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <signal.h>

// One Modbus interface on the simulator's default fan (slave 1, which moves
// to a written address right after its reply), the data module logged in
// and the communication started.
class WizardStack : public OneInterfaceStack
{
protected:
    WizardStack()
        : OneInterfaceStack("default-modbus.model", 2)
    {
    }
    TFCLSend Sender()
    {
        return [this](int32_t id, const QString &l, const TFCLAdhocAnswer &cb) { handler.SendFCL(id, l, cb); };
    }
};

TEST_F(WizardStack, PreconfiguredSearchFindsTheSimulatorsFan)
{
    // Every address but 1 and 17 is held: the search asks those two; the
    // simulator's fan answers at 1, 17 stays silent.
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, data->Com());
    for (int a = 2; a <= 247; ++a)
        if (a != 17)
            list.AddFan(QString::number(a), 1, 1, QString(), QStringLiteral("MODBUS"), 2, 1, feExisting);
    int finished = 0;
    QStringList added;
    TolvaDetectWizardFans view;
    view.Finished = [&] { ++finished; };
    view.AddFan = [&](const QString &a, const QString &, const QString &, const QString &type, int32_t, int32_t, TFanEntryType) {
        added << a + QLatin1Char(' ') + type;
    };
    TUpDetectWizardInterfacePresenter interfaces({}, data->Com());
    TUpDetectWizardFanPresenter p(&list, view, &interfaces, data->FanDeviceTypes.get());
    p.SetSender(Sender());
    LogMark mark;
    p.StartDetectPreassigned(dmSmall, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 60000));
    // Addresses that are not in the structure yet are what a search asks:
    // nothing of it is an error.
    EXPECT_EQ(mark.Count(QStringLiteral("[FEHLER")), 0) << mark.Text().toStdString();
    EXPECT_GT(mark.Count(QStringLiteral("Ventilator nicht im Cache gefunden")), 0) << mark.Text().toStdString();
    ASSERT_EQ(added.size(), 1);
    // The type as the interface shows it (English here).
    EXPECT_EQ(added[0], QStringLiteral("1 ") + DeviceTypeText(data->FanDeviceTypes->GetDeviceType(2, 1)));
    EXPECT_EQ(added[0], QStringLiteral("1 MODBUS fan"));
    const TUpDetectWizardFanDataEntry *f = list.GetFan(1, QStringLiteral("1"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FFanType, 2);
    EXPECT_EQ(f->FFanIdentification, 1);
    EXPECT_EQ(list.GetFan(1, QStringLiteral("17")), nullptr);
}

TEST_F(WizardStack, NewFanIsAddressedAndResetAtItsNewAddressAfterFourTimeOuts)
{
    // The simulated fan moves as soon as its address is written, so the
    // reset at the delivery address times out; after the fourth the reset
    // goes to the new address, whose answer leads to the check there.
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, data->Com());
    int may = 0;
    TolvaDetectWizardFans view;
    view.MayConnectNext = [&] { ++may; };
    TInitialFanDetectStateMachine m(2, 1, view, &list, QStringLiteral("127.0.0.1"), QStringLiteral("MODBUS"), Sender(), data->FanDeviceTypes.get());
    LogMark mark;
    m.StartDetectMultipleInitial(0, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return may == 1; }, 60000));
    EXPECT_EQ(mark.Count(QStringLiteral("Zuviele Reset Timeouts")), 1);
    // The switch of the reset is the search's ordinary way.
    EXPECT_EQ(mark.Count(QStringLiteral("[FEHLER")), 0) << mark.Text().toStdString();
    const TUpDetectWizardFanDataEntry *f = list.GetFan(1, QStringLiteral("2"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->FFanType, 2);
    EXPECT_EQ(f->FStatus, feThisTime);
    m.CancelDetection();
    m.CancelRunIndications();
}

TEST_F(WizardStack, AutomaticAddressingGivesAddressesInSerialOrder)
{
    // Three new fans with serial numbers next to the default fan, which has
    // none and so stays at address 1 whatever the serial writes say.
    std::string error;
    for (const char *serial : {"120541314230", "110541314231", "110541314232"})
        for (const std::string &l : {std::string("modbus 09 serial ") + serial, std::string("holding D000 0000"), std::string("holding D100 0009 address")})
            ASSERT_TRUE(fan.Command(l, &error)) << l << ": " << error;
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, data->Com());
    QStringList finals;
    TolvaDetectWizardFans view;
    view.ChangeFanAutoaddress = [&](const QString &, const QString &final, const QString &serial) {
        if (!final.isEmpty())
            finals << final + QLatin1Char(' ') + serial;
    };
    TUpDetectWizardAutoAddressing p(&list, view);
    p.SetFCLSend(Sender());
    ASSERT_TRUE(p.StartMODBUSAutoaddressing(1, 1));
    // The default fan answers at 1: not possible, its partners at 247 go back.
    EXPECT_FALSE(p.CheckAutoaddressingPossible());
    ASSERT_TRUE(fan.Command("device 01", &error)) << error;
    ASSERT_TRUE(fan.Command("silent on", &error)) << error;
    ASSERT_TRUE(p.StartMODBUSAutoaddressing(1, 1));
    ASSERT_TRUE(p.CheckAutoaddressingPossible());
    p.DoAutoaddressing();
    EXPECT_EQ(finals, (QStringList{"2 17/05 A1B1", "3 17/05 A1B2", "4 18/05 A1B0"}));
    QStringList addresses;
    for (int i = 0; i < list.Count(); ++i)
        addresses << list.GetFan(i)->FSerialNumber.toUpper() + QLatin1Char('=') + list.GetFan(i)->FFanAddress;
    addresses.sort();
    EXPECT_EQ(addresses, (QStringList{"110541314231=2", "110541314232=3", "120541314230=4"}));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
