// The dravik program end to end: the real binary on the fixture database,
// with the fan simulator on a TCP listener (Modbus, interface 1) and on a
// pseudo-terminal (ruvoBUS, interface 2). Init notifications, FCL lines on
// the data connection, device search, pairing checks and temporary
// connections.

#include "dravik/testsupport/StrandFixture.h"
#include "dravik/testsupport/testclient.h"
#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <iterator>

// The fixture's helpers, with or without their own namespace.
namespace strandtest {
}
using namespace strandtest;
using namespace DravikFrames;

namespace {

std::string ReadModel(const char *name)
{
    QFile f(QString::fromLocal8Bit(qgetenv("VENTIQ_SOURCE_DIR")) + QStringLiteral("/marlun/model/sql/")
            + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

std::string Text(const std::optional<Notification> &n)
{
    return n ? (QByteArray::number(n->id) + ":" + n->data).toStdString() : std::string("none");
}

std::string Text(const Notification &n) { return Text(std::optional<Notification>(n)); }

// The report of interface 1 (TCP, three fans, no error).
const std::string kTcpReport = "4:000000010000000300000000";

class DravikEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureApp(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString program = QFileInfo(OwnExecutablePath()).absolutePath() + QStringLiteral("/dravik");
        ASSERT_TRUE(QFileInfo::exists(program));
        ASSERT_TRUE(m_db.IsValid()) << m_db.Error().toStdString();

        std::string error;
        // Fan 1 turns at 1401 rpm.
        std::string modbus = ReadModel("default-modbus.model");
        const auto speed = modbus.find("input D010 0000");
        ASSERT_NE(speed, std::string::npos);
        modbus.replace(speed, 15, "input D010 0579");
        ASSERT_TRUE(m_modbusSim.LoadModel(modbus, &error)) << error;
        ASSERT_TRUE(m_ruvoSim.LoadModel(ReadModel("default-ruvobus.model"), &error)) << error;
        ASSERT_TRUE(m_spareSim.LoadModel(modbus, &error)) << error;
        ASSERT_TRUE(m_modbusLine.ListenTcp(0, &error)) << error;
        ASSERT_TRUE(m_spareLine.ListenTcp(0, &error)) << error;
        m_spareLine.Start();
        ASSERT_TRUE(m_ruvoLine.OpenPty(&error)) << error;
        m_modbusLine.Start();
        m_ruvoLine.Start();
        {
            QSqlDatabase c = m_db.Open();
            // Configuration 1 of computer 1; configuration 2 has no interfaces.
            FillConfiguration(c, ModbusTcp(), QString::fromStdString(m_ruvoLine.PtyPath()));
        }

        // The program and this test meet in a runtime folder of their own;
        // the database needs no credentials file.
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.path() + QStringLiteral("/etc")).constData(), 1);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")).constData(), 1);
        setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(m_dir.filePath(QStringLiteral("none.conf"))).constData(), 1);
        // The device search finds the USB converters of the driver stand-in.
        m_usbDriver = QFileInfo(program).absolutePath() + QStringLiteral("/ftdi_double.so");
        if (QFileInfo::exists(m_usbDriver)) {
            QFile config(m_dir.filePath(QStringLiteral("ftdi.conf")));
            ASSERT_TRUE(config.open(QIODevice::WriteOnly));
            config.write("device FT0001 1 4 /nonexistent/ttyA Stick A\n"
                         "device FT0002 2 7 /nonexistent/ttyB Wandler B\n");
            config.close();
            setenv("VENTIQ_FTDI_LIBRARY", QFile::encodeName(m_usbDriver).constData(), 1);
            setenv("VENTIQ_FTDI_DOUBLE_CONFIG", QFile::encodeName(config.fileName()).constData(), 1);
        } else {
            m_usbDriver.clear();
        }

        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {QStringLiteral("/L"), QStringLiteral("/LL4095")});
        ASSERT_TRUE(m_process.waitForStarted(10000));
        const int port = ReadPort();
        ASSERT_GT(port, 0);
        ASSERT_TRUE(m_control.Connect(quint16(port)));
    }

    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_modbusLine.Stop();
        m_ruvoLine.Stop();
        m_spareLine.Stop();
    }

    QString ModbusTcp() const { return QStringLiteral("127.0.0.1:%1").arg(m_modbusLine.TcpPort()); }

    int ReadPort()
    {
        const QString path = PipeEndpoint::LocalPath();
        QByteArray answer;
        ::WaitFor([&] {
            if (!QFileInfo::exists(path))
                return false;
            answer = ReadLocalSocket(path, 3000);
            return !answer.isEmpty();
        }, 20000);
        EXPECT_EQ(answer.size(), 8);
        return PortFromAnswer(answer);
    }

    // Notifications of a start-up with this many interface reports (4).
    std::vector<std::string> Startup(int interfaceReports)
    {
        std::vector<std::string> out;
        for (const Notification &n : ReadStartup(m_control, interfaceReports))
            out.push_back(Text(n));
        return out;
    }

    // Connects data to the data port that the start-up's notifications name.
    static void ConnectData(const std::vector<Notification> &startup, TestClient &data)
    {
        const auto port = std::find_if(startup.begin(), startup.end(), [](const Notification &n) {
            return n.id == uint16_t(NotificationId::DataPortReady);
        });
        ASSERT_NE(port, startup.end());
        bool ok = false;
        const quint16 dataPort = quint16(port->data.toUShort(&ok, 16));
        ASSERT_TRUE(ok);
        ASSERT_TRUE(data.Connect(dataPort));
    }

    // Sends one FCL line and reads the data connection until its RETURN line
    // after its acknowledgement (the scan's own lines may come in between).
    std::string Ask(TestClient &data, int32_t interfaceId, int32_t deviceId, const QByteArray &fcl)
    {
        data.Send(BuildDataFrame(interfaceId, deviceId, fcl));
        const QByteArray head = "RETURN(" + fcl.left(fcl.size() - 1);
        bool acknowledged = false;
        while (auto a = data.NextAnswer(30000)) {
            if (*a == "ACK" + fcl)
                acknowledged = true;
            else if (acknowledged && a->startsWith(head))
                return a->toStdString();
        }
        return "none";
    }

    QTemporaryDir m_dir;
    TestDatabase m_db;
    fansim::TFanSimulator m_modbusSim;
    fansim::TFanSimulator m_ruvoSim;
    fansim::TSimulatorLine m_modbusLine{m_modbusSim};
    fansim::TSimulatorLine m_ruvoLine{m_ruvoSim};
    // A second Modbus line for temporary connections.
    fansim::TFanSimulator m_spareSim;
    fansim::TSimulatorLine m_spareLine{m_spareSim};
    QString m_usbDriver;
    QProcess m_process;
    TestClient m_control;
};

} // namespace

TEST_F(DravikEndToEnd, StartsStrandsAnswersFclAndSetsUpDevices)
{
    m_control.Send(InitCommandFrame(1, 1, 1, 1, m_db.Path().toLocal8Bit()));
    std::vector<std::string> texts = Startup(2);
    const std::string all = ::testing::PrintToString(texts);
    // One report per interface, each without an error: the TCP one once,
    // when its connection stands (after the database, before or after the
    // end of the start-up), ...
    const auto tcp = std::find(texts.begin(), texts.end(), kTcpReport);
    ASSERT_NE(tcp, texts.end()) << all;
    EXPECT_GT(tcp - texts.begin(), 1) << all;
    texts.erase(tcp);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kTcpReport), 0) << all;
    // ... the rest in order, with the serial one at once.
    ASSERT_EQ(texts.size(), 5u) << all;
    EXPECT_EQ(texts[0], "2:00000001");
    EXPECT_EQ(texts[1], "3:00000002");
    EXPECT_EQ(texts[2], "4:000000020000000100000000");
    ASSERT_EQ(texts[3].substr(0, 2), "9:");
    EXPECT_EQ(texts[4], "5:00000001");

    bool ok = false;
    const quint16 dataPort = QByteArray::fromStdString(texts[3].substr(2)).toUShort(&ok, 16);
    ASSERT_TRUE(ok);
    TestClient data;
    ASSERT_TRUE(data.Connect(dataPort));

    // The simulator's speed, and a set value read back on both buses.
    EXPECT_EQ(Ask(data, 1, 2, "GET(1:1, CURRENT_SPEED);"), "RETURN(GET(1:1, CURRENT_SPEED), 1401);");
    EXPECT_EQ(Ask(data, 1, 2, "SET(1:1, SET_VALUE_PWM, 50);"), "RETURN(SET(1:1, SET_VALUE_PWM, 50), ERR_OK);");
    EXPECT_EQ(m_modbusSim.Holding(0x01, 0xD001), 500);
    EXPECT_EQ(Ask(data, 1, 2, "GET(1:1, SET_VALUE_PWM);"), "RETURN(GET(1:1, SET_VALUE_PWM), 50);");
    EXPECT_EQ(Ask(data, 2, 1, "SET(2:1/1, START_PWM, 30);"), "RETURN(SET(2:1/1, START_PWM, 30), ERR_OK);");
    EXPECT_EQ(Ask(data, 2, 1, "GET(2:1/1, START_PWM);"), "RETURN(GET(2:1/1, START_PWM), 30);");

    // Device search: one notification per device, or one that says none.
    m_control.Send(DeviceDiscoveryCommandFrame(3));
    if (!m_usbDriver.isEmpty()) {
        EXPECT_EQ(Text(m_control.NextNotification()), Text(DeviceFound(2, 1, 3, "FT0001", "Stick A", false)));
        EXPECT_EQ(Text(m_control.NextNotification()), Text(DeviceFound(2, 2, 3, "FT0002", "Wandler B", false)));
    } else {
        EXPECT_EQ(Text(m_control.NextNotification()), Text(DeviceFound(0, 1, 0, "", "", false)));
    }

    // A temporary connection to the Modbus line serves FCL lines until it is
    // closed; one stop bit is taken.
    TemporaryConnectionCommand temporary;
    temporary.interfaceId = 7;
    temporary.interfaceType = 4;
    temporary.address = QByteArrayLiteral("127.0.0.1:") + QByteArray::number(m_spareLine.TcpPort());
    temporary.stackId = 2;
    temporary.baudrate = 19200;
    temporary.stopbits = 1;
    temporary.timeout = 300;
    m_control.Send(TemporaryConnectionCommandFrame(temporary));
    std::optional<Notification> created;
    // The new TCP interface may report its connection first.
    do
        created = m_control.NextNotification(20000);
    while (created && created->id == uint16_t(NotificationId::QueueInitDone));
    EXPECT_EQ(Text(created), "17:00070000");
    EXPECT_EQ(Ask(data, 7, 2, "GET(7:1, CURRENT_SPEED);"), "RETURN(GET(7:1, CURRENT_SPEED), 1401);");
    const unsigned hangUps = m_spareLine.TcpHangUps();
    m_control.Send(CloseTemporaryConnectionCommandFrame(7));
    // Once closed (its timer waits 50 ms; the converter sees its connection
    // go), a line for the interface is only acknowledged: no answer, not
    // even a time-out.
    ASSERT_TRUE(::WaitFor([&] { return m_spareLine.TcpHangUps() > hangUps; }, 20000));
    data.Send(BuildDataFrame(7, 2, "GET(7:1, SET_VALUE_RPM);"));
    bool acknowledged = false;
    // The scan of interface 1 keeps the connection busy: read for 3 s.
    const QDeadlineTimer quiet(3000);
    while (!quiet.hasExpired()) {
        const auto a = data.NextAnswer(int(qMax<qint64>(1, quiet.remainingTime())));
        if (!a)
            break;
        acknowledged = acknowledged || *a == "ACKGET(7:1, SET_VALUE_RPM);";
        EXPECT_FALSE(a->startsWith("RETURN(GET(7:")) << a->constData();
    }
    EXPECT_TRUE(acknowledged);

    // A Bluetooth address one character short is refused without a library
    // call. The test holds the restart signal as the API library does while
    // it pairs.
    ASSERT_TRUE(SignalRestart());
    m_control.Send(BluetoothPairingCommandFrame("00:11:22:33:44:5"));
    std::optional<Notification> paired;
    do
        paired = m_control.NextNotification(20000);
    while (paired && paired->id != uint16_t(NotificationId::PairingEnd));
    EXPECT_EQ(Text(paired), "14:013D");

    m_control.Send(ShutdownCommandFrame());
    std::optional<Notification> n;
    do
        n = m_control.NextNotification(20000);
    while (n && n->id != uint16_t(NotificationId::ShutdownBegin));
    EXPECT_EQ(Text(n), "7:00000001");
    EXPECT_EQ(Text(m_control.NextNotification()), "8:00000001");
    ReleaseRestartSignal();
    ASSERT_TRUE(::WaitFor([&] { return m_process.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(m_process.exitCode(), 0);
}

// Every writable attribute of the delivered Modbus fan (device type 2) is
// written through the program to the default model's fan: the SET answers
// ERR_OK, the registers hold the value as the bus carries it, and a
// readable attribute reads back what was set. Order matters where one
// attribute scales or masks another (sensor range, configuration bits).
// Keyed attributes and the write key itself need the key library and are
// left to the interpreter's tests; an attribute that this table does not
// know yet is at least read and written back with its own value.
TEST_F(DravikEndToEnd, WritesEveryWritableModbusAttributeOfTheSeed)
{
    m_control.Send(InitCommandFrame(1, 1, 1, 1, m_db.Path().toLocal8Bit()));
    const std::vector<Notification> startup = ReadStartup(m_control, 2);
    TestClient data;
    ASSERT_NO_FATAL_FAILURE(ConnectData(startup, data));

    struct Case
    {
        const char *name;
        const char *value;              // as written in the SET line
        uint16_t first;                 // first register written
        std::vector<uint16_t> words;    // the registers afterwards
        const char *readBack;           // GET answer; nullptr: not readable
    };
    const Case cases[] = {
        {"SET_VALUE_PWM", "50", 0xD001, {500}, "50"},
        {"SET_VALUE_RPM", "1500", 0xD002, {1500}, "1500"},
        {"SET_VALUE_RPM", "0", 0xD002, {0}, "0"},
        {"SET_VALUE_IO", "40", 0xD001, {400}, "40"},
        {"START_PWM", "30", 0xD003, {30}, "30"},
        {"OPERATING_MODE_P1", "CLOSED_LOOP_SENSOR_CONTROL", 0xD004, {1}, "CLOSED_LOOP_SENSOR_CONTROL"},
        // Scaled by the sensor range (1000 in the model).
        {"SENSOR_SETPOINT", "250", 0xD005, {250}, "250"},
        {"SENSOR_RANGE", "2000", 0xD006, {2000}, "2000"},
        {"MAX_SPEED", "2800", 0xD007, {2800}, "2800"},
        {"MIN_SPEED", "400", 0xD008, {400}, "400"},
        {"CONFIG_BITS", "00A4", 0xD009, {0x00A4}, "00A4"},
        // Sets bit 0 of the configuration bits, keeping the others.
        {"ALARM_RELAY", "ON", 0xD009, {0x00A5}, "ON"},
        {"SET_VALUE_FLOAT", "12.5", 0xD00A, {0x4148, 0x0000}, "12.5"},
        {"WARNING_ENABLE", "0", 0xD00C, {0}, "0"},
        {"SAVE_SET_VALUE", "ON", 0xD00D, {1}, "ON"},
        {"FAN_NAME", "\"VENTI 2\"", 0xD020, {0x5645, 0x4E54, 0x4920, 0x32FF}, nullptr},
        {"MIN_PWM_P1", "15", 0xD0E0, {15}, "15"},
        {"MAX_PWM_P1", "90", 0xD0E1, {90}, "90"},
        {"MIN_PWM_P2", "25", 0xD0E2, {25}, "25"},
        {"MAX_PWM_P2", "80", 0xD0E3, {80}, "80"},
        {"PARAMETER_SWITCH_INTERNAL", "P2", 0xD0E8, {1}, "P2"},
        // The fan keeps its address.
        {"DEVICE_ADDRESS", "1", 0xD100, {1}, "1"},
        {"RESET", "1", 0xD000, {1}, nullptr},
    };

    QSqlDatabase db = m_db.Open();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select distinct a.fclname, a.getset, a.schluessel from RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g "
        "on g.attributid = a.attributid where g.geraeteid = 2 and a.stackbefehlbefehlschreiben is not null "
        "and a.stackbefehlbefehlschreiben <> ''")));
    QStringList writable, unknown;
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        if (name == QLatin1String("INTERNAL") || q.value(2).toInt() != 0)
            continue;
        writable << name;
        if (std::none_of(std::begin(cases), std::end(cases), [&](const Case &c) { return name == QLatin1String(c.name); }))
            unknown << name + QLatin1Char('|') + q.value(1).toString().trimmed();
    }
    EXPECT_GE(writable.size(), 20) << writable.join(QLatin1Char(' ')).toStdString();

    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        EXPECT_TRUE(writable.contains(QLatin1String(c.name))) << "not a writable Modbus attribute of the seed";
        const QByteArray set = "SET(1:1, " + QByteArray(c.name) + ", " + c.value + ");";
        EXPECT_EQ(Ask(data, 1, 2, set), "RETURN(" + set.left(set.size() - 1).toStdString() + ", ERR_OK);");
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(m_modbusSim.Holding(0x01, uint16_t(c.first + i)), c.words[i]) << "register " << i;
        if (c.readBack) {
            const QByteArray get = "GET(1:1, " + QByteArray(c.name) + ");";
            EXPECT_EQ(Ask(data, 1, 2, get), "RETURN(" + get.left(get.size() - 1).toStdString() + ", " + c.readBack + ");");
        }
    }

    // Attributes added to the seed after this table: their own value goes
    // back to the fan unchanged.
    for (const QString &entry : unknown) {
        const QByteArray name = entry.section(QLatin1Char('|'), 0, 0).toLatin1();
        SCOPED_TRACE(name.toStdString());
        if (!entry.section(QLatin1Char('|'), 1).contains(QLatin1Char('L')))
            continue;
        const std::string got = Ask(data, 1, 2, "GET(1:1, " + name + ");");
        const std::string head = "RETURN(GET(1:1, " + name.toStdString() + "), ";
        ASSERT_EQ(got.rfind(head, 0), 0u) << got;
        const std::string value = got.substr(head.size(), got.size() - head.size() - 2);
        ASSERT_EQ(value.rfind("ERR_", 0), std::string::npos) << got;
        const QByteArray set = "SET(1:1, " + name + ", " + QByteArray::fromStdString(value) + ");";
        EXPECT_EQ(Ask(data, 1, 2, set), "RETURN(" + set.left(set.size() - 1).toStdString() + ", ERR_OK);");
    }
}

// A temporary connection to the address of a configured interface is
// refused by the protocol library (0x69: the name is open already); its close
// must leave the configured interface's connection alone.
TEST_F(DravikEndToEnd, RefusedTemporaryConnectionOnAConfiguredAddressLeavesThatInterfaceAlone)
{
    m_control.Send(InitCommandFrame(1, 1, 1, 1, m_db.Path().toLocal8Bit()));
    // Both interface reports are read here, so that a report of interface 1
    // further down can only come from the close.
    const std::vector<Notification> startup = ReadStartup(m_control, 2);
    ASSERT_EQ(startup.size(), 6u);
    TestClient data;
    ASSERT_NO_FATAL_FAILURE(ConnectData(startup, data));
    EXPECT_EQ(Ask(data, 1, 2, "GET(1:1, CURRENT_SPEED);"), "RETURN(GET(1:1, CURRENT_SPEED), 1401);");

    auto temporary = [](uint16_t id, const QString &address) {
        TemporaryConnectionCommand t;
        t.interfaceId = id;
        t.interfaceType = 4;
        t.address = address.toLatin1();
        t.stackId = 2;
        t.baudrate = 19200;
        t.timeout = 300;
        return TemporaryConnectionCommandFrame(t);
    };
    // Everything up to the creation report of the interface.
    std::vector<std::string> seen;
    auto untilCreated = [&](uint16_t id) -> std::string {
        while (auto n = m_control.NextNotification(20000)) {
            seen.push_back(Text(n));
            if (n->id == uint16_t(NotificationId::TemporaryConnectionCreated)
                && n->data.startsWith(QByteArray::number(id, 16).rightJustified(4, '0')))
                return seen.back();
        }
        return "none";
    };
    m_control.Send(temporary(8, ModbusTcp()));
    EXPECT_EQ(untilCreated(8), "17:00080069");
    m_control.Send(CloseTemporaryConnectionCommandFrame(8));
    // A pending close runs before a pending temporary connection: once this
    // one is reported, the close has run.
    m_control.Send(temporary(9, QStringLiteral("127.0.0.1:%1").arg(m_spareLine.TcpPort())));
    EXPECT_EQ(untilCreated(9), "17:00090000");
    for (const std::string &n : seen)
        EXPECT_NE(n.substr(0, 10), "4:00000001") << ::testing::PrintToString(seen);

    EXPECT_EQ(Ask(data, 1, 2, "GET(1:1, CURRENT_SPEED);"), "RETURN(GET(1:1, CURRENT_SPEED), 1401);");
}

TEST_F(DravikEndToEnd, StartupFailuresReportTheirCodes)
{
    struct Case
    {
        uint16_t databaseType;
        int32_t configuration;
        bool withPath;
        std::vector<std::string> expected; // besides 2, 9 and 5 (a failed start ends so too)
    };
    const QByteArray path = m_db.Path().toLocal8Bit();
    const Case cases[] = {
        {2, 1, true, {"6:00000131", "3:00000002", kTcpReport, "4:000000020000000100000000"}},
        {1, 1, false, {"6:00000132", "6:0000012E", "6:0000012E"}},
        {1, 2, true, {"6:0000012F", "6:0000012F"}},
    };
    for (const Case &c : cases) {
        m_control.Send(InitCommandFrame(c.databaseType, c.configuration, 1, 1, c.withPath ? path : QByteArray()));
        const auto reports = std::count_if(c.expected.begin(), c.expected.end(),
                                           [](const std::string &t) { return t.substr(0, 2) == "4:"; });
        std::vector<std::string> texts;
        // Failures (6) by their code, without their text.
        for (const std::string &t : Startup(int(reports)))
            texts.push_back(t.substr(0, 2) == "6:" ? t.substr(0, 10) : t);
        const std::string all = ::testing::PrintToString(texts);
        // The TCP interface reports when its connection stands, which may be
        // after the end of the start-up; the rest comes between 2 and 9.
        std::vector<std::string> framed;
        std::copy_if(texts.begin(), texts.end(), std::back_inserter(framed),
                     [](const std::string &t) { return t != kTcpReport; });
        const size_t lateReports = texts.size() - framed.size();
        ASSERT_GE(framed.size(), 3u) << all;
        EXPECT_EQ(framed.front(), "2:00000001") << all;
        EXPECT_EQ(framed[framed.size() - 2].substr(0, 2), "9:") << all;
        EXPECT_EQ(framed.back(), "5:00000001") << all;
        std::vector<std::string> between(framed.begin() + 1, framed.end() - 2);
        between.insert(between.end(), lateReports, kTcpReport);
        // The interface reports may come in either order.
        std::sort(between.begin(), between.end());
        std::vector<std::string> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(between, expected) << all;
    }
}

// A repeated init that names another configuration or computer (no
// interface of its own: 303 twice) leaves no strand: every line is answered
// with ERR_WRONG_INTERFACE, and the next good init serves the fans again.
TEST_F(DravikEndToEnd, ARepeatedInitWithoutInterfacesAnswersEveryLine)
{
    const struct
    {
        const char *what;
        int32_t configuration, computer;
    } cases[] = {{"other configuration", 2, 1}, {"other computer", 1, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_control.Send(InitCommandFrame(1, 1, 1, 1, m_db.Path().toLocal8Bit()));
        std::vector<Notification> startup = ReadStartup(m_control, 2);
        TestClient data;
        ASSERT_NO_FATAL_FAILURE(ConnectData(startup, data));
        EXPECT_EQ(Ask(data, 1, 2, "GET(1:1, CURRENT_SPEED);"), "RETURN(GET(1:1, CURRENT_SPEED), 1401);");

        m_control.Send(InitCommandFrame(1, c.configuration, c.computer, 1, m_db.Path().toLocal8Bit()));
        startup = ReadStartup(m_control, 0);
        std::vector<std::string> texts;
        for (const Notification &n : startup)
            texts.push_back(Text(n).substr(0, 10));
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "6:0000012F"), 2) << ::testing::PrintToString(texts);
        TestClient again;
        ASSERT_NO_FATAL_FAILURE(ConnectData(startup, again));
        for (const QByteArray &fcl : {QByteArray("GET(1:1, CURRENT_SPEED);"), QByteArray("SET(2:1, SET_VALUE_RPM, 500);")})
            EXPECT_EQ(Ask(again, fcl.startsWith("GET(1") ? 1 : 2, 2, fcl),
                      ("RETURN(" + fcl.left(fcl.size() - 1) + ", ERR_WRONG_INTERFACE);").toStdString());
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
