// The IO engine end to end: marlun.so loaded by name, a zone's fan on a
// simulated Modbus line behind the real communication process, the relay box
// through the stand-in driver with input 3 on. ActivateIOSettings sends the
// IO's set value through SendFCLCommand and dravik to the simulator, whose
// set-value register takes it (label ioengine).

#include "marlun/api/IruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "testsupport/database/TestDatabase.h"

#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/services/io/USBRelaisbox.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLibrary>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <dlfcn.h>
#include <signal.h>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
const QString kServerMutex = QStringLiteral("VentiqServerMutex");

QString bin(const QString &name) { return qEnvironmentVariable("VENTIQ_BIN_DIR") + QLatin1Char('/') + name; }

class IOLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(bin(QStringLiteral("dravik"))))
            GTEST_SKIP() << "no dravik program next to the tests";
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(RelayDriverSetting), bin(QStringLiteral("relaydouble.so"))));
        driver = dlopen(QFile::encodeName(bin(QStringLiteral("relaydouble.so"))).constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(driver, nullptr);
        reinterpret_cast<void (*)()>(dlsym(driver, "relaydouble_reset"))();
        reinterpret_cast<void (*)(uint8_t)>(dlsym(driver, "relaydouble_set_inputs"))(4); // input 3 on
        lib.setFileName(bin(QStringLiteral("marlun.so")));
        ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
        auto create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
        ASSERT_TRUE(create);
        ASSERT_EQ(create(&m), S_OK);
        ASSERT_EQ(m->Advise(&sink), S_OK);
    }
    void TearDown() override
    {
        if (m) {
            int32_t v = 0;
            m->PrepareCommunicationInterfaceShutdown();
            m->ShutdownCommunicationInterfaces();
            m->LogoutUser(v);
            m->Release();
        }
        WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000);
        line.Stop();
        if (driver)
            dlclose(driver);
    }

    // Zone 1 holds fan 10, the simulator's Modbus fan on interface 1 (TCP);
    // the library is logged in and has read the fans.
    void ZoneFanOnTheSimulator()
    {
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        std::string error;
        ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
        ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
        line.Start();
        {
            QSqlDatabase c = tdb.Open();
            QSqlQuery q(c);
            ASSERT_TRUE(q.prepare(QStringLiteral(
                "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp,"
                " baudrateid, timeout) values (1, 1, 1, ?, 2, 4, -1, 300)")));
            q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(line.TcpPort()));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) "
                                              "values (1, 10, '1', 2, 1)")));
            ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)")));
        }
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        ASSERT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
        }
    }

    TestDatabase tdb;
    QLibrary lib;
    IruvoMarlun *m = nullptr;
    RecordingSink sink;
    fansim::TFanSimulator fan;
    fansim::TSimulatorLine line{fan};
    void *driver = nullptr;
};
} // namespace

TEST_F(IOLibrary, AnInputSwitchesTheSetValueOfAZonesFan)
{
    EXPECT_EQ(sink.Heard, QStringList{QStringLiteral("218:0")});

    ZoneFanOnTheSimulator();
    ASSERT_FALSE(HasFatalFailure());
    sink.Heard.clear();
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("217")) && sink.Heard.contains(QStringLiteral("205:1:1:0")); },
                        60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();

    // IO 3: digital, 30 off, 45 on, confirmed on relay 3; linked to zone 1.
    ASSERT_EQ(VAL(int32_t, m->SetIOSettings(3, 1, 30, 45, 2, 0, QString(), v)), 0);
    ASSERT_EQ(VAL(int32_t, m->AddIOSettingsLink(3, 1, 0, v)), 0);
    ASSERT_EQ(m->ActivateIOSettings(), S_OK);
    // Set value 45 % on the PWM set point (x10).
    ASSERT_TRUE(WaitFor([&] { return fan.Holding(0x01, 0xD001) == std::optional<uint16_t>(450); }, 30000))
        << (fan.Holding(0x01, 0xD001) ? *fan.Holding(0x01, 0xD001) : -1);
    ASSERT_TRUE(WaitFor([&] { return reinterpret_cast<uint8_t (*)()>(dlsym(driver, "relaydouble_relays"))() == 4; }, 5000));

    // Input 3 off: the poll sees it and the fan gets 30 %.
    reinterpret_cast<void (*)(uint8_t)>(dlsym(driver, "relaydouble_set_inputs"))(0);
    ASSERT_TRUE(WaitFor([&] { return fan.Holding(0x01, 0xD001) == std::optional<uint16_t>(300); }, 30000));
    // Another set value meanwhile; a second activation sends the IO's value again.
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("SET(1:1, SET_VALUE_PWM, 12);")), S_OK);
    ASSERT_TRUE(WaitFor([&] { return fan.Holding(0x01, 0xD001) == std::optional<uint16_t>(120); }, 30000));
    ASSERT_EQ(m->ActivateIOSettings(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return fan.Holding(0x01, 0xD001) == std::optional<uint16_t>(300); }, 30000));
    int32_t timer = -1;
    EXPECT_EQ(m->IsFanIOTimer(QStringLiteral("1:1"), timer), S_OK);
    EXPECT_EQ(timer, 0);
}


// A timer IO switching at a point the test clock reaches, as an engineer
// checks a week program: IO 3 on the zone's fan, 80 % off, 30 % on, Thursday
// 17:45 to 18:15 on. The clock passed a quarter past some hour before (at
// 10:15); set to 17:46 and saved, the fan gets 30 %; set a few seconds
// before 18:15, the engine's own tick sends 80 % at 18:15. Checked twice,
// as the engineer repeats a check, the second run switches too.
TEST_F(IOLibrary, ATimerIOSwitchesAtATestClockPoint)
{
    reinterpret_cast<void (*)(uint8_t)>(dlsym(driver, "relaydouble_set_inputs"))(0); // no input switches IO 3
    ZoneFanOnTheSimulator();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();

    QDate thursday = QDate::currentDate();
    while (thursday.dayOfWeek() != Qt::Thursday)
        thursday = thursday.addDays(1);
    const auto clockAt = [&](const QTime &time) {
        return m->SetFakeDateForIOTimer(DateTexts::DateToText(thursday)) == S_OK &&
               m->SetFakeTimeForIOTimer(DateTexts::TimeToText(time)) == S_OK;
    };
    const auto setPoint = [&] { return fan.Holding(0x01, 0xD001).value_or(0); };
    QString times(672, QLatin1Char('0'));
    times[(5 - 1) * 96 + 17 * 4 + 3] = QLatin1Char('1'); // Thursday 17:45
    times[(5 - 1) * 96 + 18 * 4 + 0] = QLatin1Char('1'); // and 18:00
    ASSERT_EQ(VAL(int32_t, m->SetIOSettings(3, 1, 80, 30, 0, 1, times, v)), 0);
    ASSERT_EQ(VAL(int32_t, m->AddIOSettingsLink(3, 1, 0, v)), 0);
    ASSERT_TRUE(clockAt(QTime(10, 14, 57)));
    ASSERT_EQ(m->ActivateIOSettings(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return setPoint() == 800; }, 30000)) << setPoint();
    WaitFor([] { return false; }, 5000); // the engine's ticks pass 10:15
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(clockAt(QTime(17, 46)));
        ASSERT_EQ(m->ActivateIOSettings(), S_OK);
        ASSERT_TRUE(WaitFor([&] { return setPoint() == 300; }, 30000)) << setPoint();
        ASSERT_TRUE(clockAt(QTime(18, 14, 56)));
        ASSERT_TRUE(WaitFor([&] { return setPoint() == 800; }, 20000)) << setPoint();
    }
    EXPECT_EQ(m->StopFakeDateTime(), S_OK);
}

int main(int argc, char **argv)
{
    return RunApiTests(argc, argv);
}
