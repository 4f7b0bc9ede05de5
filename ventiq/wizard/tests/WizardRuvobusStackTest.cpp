// The lines of the detect wizard to a ruvoBUS V3 line through the real
// stack: marlun.so starts dravik, which talks to the fan simulator's
// default ruvoBUS fan (group 1, fan 1) on a TCP interface. The broadcast
// read answers with the fan's group and address as four hex digits, and a
// reset is a SET without a value. Also: the German catalogue holds the
// wizard's messages.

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
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <signal.h>

namespace {
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }
} // namespace

// One ruvoBUS interface on the simulator's default fan, the data module
// logged in and the communication started.
class WizardRuvobusStack : public OneInterfaceStack
{
protected:
    WizardRuvobusStack()
        : OneInterfaceStack("default-ruvobus.model", 1)
    {
    }
};

TEST_F(WizardRuvobusStack, BroadcastReadAndResetAnswerAsTheWizardExpects)
{
    EXPECT_EQ(Ask(QStringLiteral("GET(1:0/0, ADDRESSBROADCAST);")), QStringLiteral("RETURN(GET(1:0/0, ADDRESSBROADCAST), 0101);"));
    // After the fan moved to group 2, fan 3 the broadcast says so.
    std::string error;
    ASSERT_TRUE(fan.Command("device 01/01", &error)) << error;
    EXPECT_TRUE(Ask(QStringLiteral("SET(1:1/1, FAN_GROUP, 2);")).endsWith(QStringLiteral("ERR_OK);")));
    EXPECT_TRUE(Ask(QStringLiteral("SET(1:1/1, FAN_ADDRESS, 3);")).endsWith(QStringLiteral("ERR_OK);")));
    const QString reset = Ask(QStringLiteral("SET(1:1/1, RESET);"));
    EXPECT_EQ(reset, QStringLiteral("RETURN(SET(1:1/1, RESET), ERR_OK);"));
    EXPECT_EQ(Ask(QStringLiteral("GET(1:0/0, ADDRESSBROADCAST);")), QStringLiteral("RETURN(GET(1:0/0, ADDRESSBROADCAST), 0203);"));
    EXPECT_TRUE(Ask(QStringLiteral("GET(1:2/3, DETECT);")).endsWith(QStringLiteral(", 1);")));
}

TEST_F(WizardRuvobusStack, BroadcastSearchFindsTheLinesFan)
{
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, data->Com());
    int finished = 0;
    QStringList added;
    TolvaDetectWizardFans view;
    view.Finished = [&] { ++finished; };
    view.AddFan = [&](const QString &a, const QString &, const QString &, const QString &type, int32_t, int32_t, TFanEntryType) {
        added << a + QLatin1Char(' ') + type;
    };
    TUpDetectWizardInterfacePresenter interfaces({}, data->Com());
    TUpDetectWizardFanPresenter p(&list, view, &interfaces, data->FanDeviceTypes.get());
    p.SetSender([this](int32_t id, const QString &l, const TFCLAdhocAnswer &cb) { handler.SendFCL(id, l, cb); });
    p.StartDetectBroadcastSingle(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 60000));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0], QStringLiteral("1/1 ") + DeviceTypeText(data->FanDeviceTypes->GetDeviceType(1, 1)));
}

// The German catalogue holds the wizard's messages.
TEST(WizardCatalogue, GermanMessages)
{
    const QString base = binDir() + QStringLiteral("/Ventiq");
    ASSERT_TRUE(ApplyLanguage(1031, true, base));
    EXPECT_EQ(QCoreApplication::translate("UpDetectWizard", "Unknown device type"), QStringLiteral("Unbekannter Gerätetyp"));
    EXPECT_EQ(QCoreApplication::translate("UpDetectWizard", "Maximum number of MODBUS fans reached!\r\nStopping further address assignment."),
              QStringLiteral("Maximale Anzahl an MODBUS-Ventilatoren erreicht!\r\nEs werden keine weiteren Adressen vergeben."));
    EXPECT_EQ(QCoreApplication::translate("UpDetectWizard", "Timeout on stopping pending run indications"),
              QStringLiteral("Zeitüberschreitung beim Beenden der laufenden Laufanzeigen"));
    UnloadLanguageLibrary();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(QCoreApplication::translate("UpDetectWizard", "Unknown device type"), QStringLiteral("Unknown device type"));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
