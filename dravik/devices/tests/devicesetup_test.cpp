// Device set-up of the strand list on the fixture database with the real
// protocol libraries: checks of addresses and libraries, the order in which
// pending set-up requests run, temporary connections to the fan simulator
// (TCP and a pseudo-terminal) and the device search through the stand-in of
// the USB driver.

#include "dravik/testsupport/StrandFixture.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

// The fixture's helpers, with or without their own namespace.
namespace strandtest {
}
using namespace strandtest;

namespace {

std::string ReadModel(const char *name)
{
    QFile f(QString::fromLocal8Bit(qgetenv("VENTIQ_SOURCE_DIR")) + QStringLiteral("/marlun/model/sql/")
            + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Records every set-up report in the order it arrives, with the number of
// strands at that moment.
class SetupHost : public RecordingHost
{
public:
    QStringList events;
    // Whether the list counted a library call running at each report.
    QList<bool> inLibraryCall;
    const TStrangListe *strands = nullptr;

    void ReportDeviceConfigureStatus(int32_t status) override { Add(QStringLiteral("configure %1").arg(status)); }
    void ReportAdapterRenameStatus(int32_t status) override { Add(QStringLiteral("rename %1").arg(status)); }
    void ReportTemporaryInterfaceCreateStatus(int32_t id, int32_t status) override
    {
        Add(QStringLiteral("temporary %1 %2").arg(id).arg(status));
    }

private:
    void Add(const QString &e)
    {
        events << (strands ? e + QStringLiteral(" [%1]").arg(strands->Straenge().size()) : e);
        inLibraryCall << (strands && strands->LibraryCallRunning());
    }
};

DravikFrames::TemporaryConnectionCommand Temporary(uint16_t id, uint16_t type, uint16_t stack, const QString &address,
                                                   uint16_t stopbits = 0)
{
    DravikFrames::TemporaryConnectionCommand c;
    c.interfaceId = id;
    c.interfaceType = type;
    c.stackId = stack;
    c.address = address.toLatin1();
    c.baudrate = 19200;
    c.stopbits = stopbits;
    c.parity = 0;
    c.timeout = 300;
    return c;
}

DravikFrames::ConfigureDeviceCommand Configure(uint16_t type, const QByteArray &address)
{
    DravikFrames::ConfigureDeviceCommand c;
    c.deviceType = type;
    c.address = address;
    c.baudrate = 19200;
    c.databits = 8;
    c.stopbits = 0;
    c.parity = 0;
    return c;
}

const QString kAddress17 = QStringLiteral("00:11:22:33:44:55");
const QString kAddress16 = QStringLiteral("00:11:22:33:44:5");

struct DeviceSetup : ::testing::Test
{
    TestDatabase db;
    fansim::TFanSimulator modbusSim;
    fansim::TFanSimulator ruvoSim;
    fansim::TSimulatorLine modbusLine{modbusSim};
    fansim::TSimulatorLine ruvoLine{ruvoSim};
    SetupHost host;
    std::unique_ptr<TStrangListe> list;
    bool filled = false;

    void SetUp() override
    {
        ASSERT_TRUE(db.IsValid()) << db.Error().toStdString();
        std::string error;
        ASSERT_TRUE(modbusSim.LoadModel(ReadModel("default-modbus.model"), &error)) << error;
        ASSERT_TRUE(ruvoSim.LoadModel(ReadModel("default-ruvobus.model"), &error)) << error;
        ASSERT_TRUE(modbusLine.ListenTcp(0, &error)) << error;
        ASSERT_TRUE(ruvoLine.OpenPty(&error)) << error;
        modbusLine.Start();
        ruvoLine.Start();
    }
    void TearDown() override
    {
        host.list = nullptr;
        host.strands = nullptr;
        list.reset();
        modbusLine.Stop();
        ruvoLine.Stop();
    }
    // The fixture configuration with unreachable interfaces (both stacks loaded).
    void Create(bool withDatabase = true)
    {
        if (!filled) {
            QSqlDatabase c = db.Open();
            FillConfiguration(c, QStringLiteral("127.0.0.1:1"), QStringLiteral("/nonexistent/ttyStrand"));
            filled = true;
        }
        TStrangListeStart start = StartFor(db);
        if (!withDatabase)
            start.databaseText.clear();
        list = std::make_unique<TStrangListe>(start, host, OptionsFor(db));
        host.list = list.get();
        host.strands = list.get();
        list->MarkInitialized();
    }
    bool WaitAnswer(const QString &line) { return WaitFor([&] { return host.answers.contains(line); }); }
    QString ModbusTcp() const { return QStringLiteral("127.0.0.1:%1").arg(modbusLine.TcpPort()); }
};

} // namespace

TEST_F(DeviceSetup, AddressAndLibraryChecksAnswerAtOnce)
{
    // Without a database no protocol library is loaded.
    Create(false);
    ASSERT_TRUE(list->BusStacks().empty());
    EXPECT_EQ(list->BluetoothPair(kAddress17), 316);
    EXPECT_TRUE(list->DeviceDiscovery(0).isEmpty());
    list->ConfigureDevice(Configure(3, "FT1234"));
    list->RenameAdapter(kAddress17, QStringLiteral("Halle"));
    EXPECT_EQ(host.events, (QStringList{"configure 316 [0]", "rename 316 [0]"}));
    // No stack list: a close is not even queued, a temporary connection finds
    // no library file name.
    list->CloseTemporaryConnection(1);
    list->CreateTemporaryConnection(Temporary(7, ComTypeTCP, 2, ModbusTcp()));
    EXPECT_TRUE(WaitFor([&] { return host.events.size() == 3; }));
    EXPECT_EQ(host.events.value(2), QStringLiteral("temporary 7 308 [0]"));

    list.reset();
    host.events.clear();
    Create();
    ASSERT_FALSE(list->BusStacks().empty());
    EXPECT_EQ(list->BluetoothPair(kAddress16), 317);
    EXPECT_EQ(list->BluetoothPair(kAddress16 + QStringLiteral("55")), 317);
    // A Bluetooth converter needs a complete address; other devices do not.
    list->ConfigureDevice(Configure(5, kAddress16.toLatin1()));
    list->RenameAdapter(kAddress16, QStringLiteral("Halle"));
    EXPECT_EQ(host.events, (QStringList{"configure 317 [2]", "rename 317 [2]"}));
    list->ConfigureDevice(Configure(3, "FT1"));
    EXPECT_EQ(host.events.size(), 2) << "runs from its timer";
    ASSERT_TRUE(WaitFor([&] { return host.events.size() == 3; }));
    EXPECT_NE(host.events.value(2), QStringLiteral("configure 316 [2]"));
    EXPECT_NE(host.events.value(2), QStringLiteral("configure 317 [2]"));
    // A stack id without a library.
    list->CreateTemporaryConnection(Temporary(7, ComTypeTCP, 99, ModbusTcp()));
    ASSERT_TRUE(WaitFor([&] { return host.events.size() == 4; }));
    EXPECT_EQ(host.events.value(3), QStringLiteral("temporary 7 308 [2]"));
    EXPECT_EQ(list->Straenge().size(), 2u);
}

TEST_F(DeviceSetup, PendingRequestsRunByPriorityAndRepeatsAreDropped)
{
    Create();
    // Asked in the reverse order of their priorities; the second request of
    // each kind is dropped while the first is pending.
    list->CreateTemporaryConnection(Temporary(7, ComTypeTCP, 2, ModbusTcp()));
    list->CreateTemporaryConnection(Temporary(8, ComTypeTCP, 2, ModbusTcp()));
    list->RenameAdapter(kAddress17, QStringLiteral("Halle"));
    list->RenameAdapter(kAddress17, QStringLiteral("Lager"));
    list->ConfigureDevice(Configure(3, "FT1"));
    list->ConfigureDevice(Configure(3, "FT2"));
    list->CloseTemporaryConnection(2);
    list->CloseTemporaryConnection(1);
    EXPECT_FALSE(list->Geraete().NoPendingOperation(TTemporaryDisconnectTimer::kPriority));
    EXPECT_FALSE(list->Geraete().AsyncFunctionAllowed(TConfigureTimer::kPriority));
    EXPECT_TRUE(list->Geraete().AsyncFunctionAllowed(TTemporaryDisconnectTimer::kPriority));

    ASSERT_TRUE(WaitFor([&] { return host.events.size() == 3; }));
    Spin(1200);
    ASSERT_EQ(host.events.size(), 3) << host.events.join(QLatin1Char('|')).toStdString();
    // The close of interface 2 ran first (one strand left), the temporary
    // strand came last.
    EXPECT_TRUE(host.events[0].startsWith(QStringLiteral("configure "))) << host.events[0].toStdString();
    EXPECT_TRUE(host.events[0].endsWith(QStringLiteral(" [1]")));
    EXPECT_TRUE(host.events[1].startsWith(QStringLiteral("rename "))) << host.events[1].toStdString();
    EXPECT_EQ(host.events[2], QStringLiteral("temporary 7 0 [2]"));
    ASSERT_EQ(list->Straenge().size(), 2u);
    EXPECT_EQ(list->Straenge()[0]->InterfaceID(), 1);
    EXPECT_EQ(list->Straenge()[1]->InterfaceID(), 7);
    EXPECT_TRUE(list->Geraete().NoPendingOperation(TTemporaryConnectTimer::kPriority));

    // The temporary strand serves FCL lines like any other, until it is closed.
    list->Write(7, 2, QStringLiteral("GET(7:1, SET_VALUE_RPM);"));
    EXPECT_TRUE(WaitFor([&] {
        return !host.With(QStringLiteral("RETURN(GET(7:1, SET_VALUE_RPM), ")).isEmpty();
    })) << host.answers.join(QLatin1Char('|')).toStdString();
    list->CloseTemporaryConnection(7);
    ASSERT_TRUE(WaitFor([&] { return list->Straenge().size() == 1; }));
    EXPECT_EQ(list->Straenge()[0]->InterfaceID(), 1);
    // A close of an interface that is not there changes nothing.
    list->CloseTemporaryConnection(42);
    ASSERT_TRUE(WaitFor([&] { return list->Geraete().NoPendingOperation(TTemporaryDisconnectTimer::kPriority); }));
    EXPECT_EQ(list->Straenge().size(), 1u);

    // Pending requests end with the strand list, without running.
    host.events.clear();
    list->ConfigureDevice(Configure(3, "FT1"));
    list->CreateTemporaryConnection(Temporary(8, ComTypeTCP, 2, ModbusTcp()));
    host.list = nullptr;
    host.strands = nullptr;
    list.reset();
    Spin(1000);
    EXPECT_TRUE(host.events.isEmpty()) << host.events.join(QLatin1Char('|')).toStdString();
}

// Closing a connected TCP strand waits for the transport's close timer in a
// nested event loop, so the end of a list with several of them outlasts the
// interval of a queued temporary connection. That request must end with the
// list, without running inside one of those loops and adding a strand to the
// list that is being torn down.
TEST_F(DeviceSetup, QueuedTemporaryConnectionDoesNotRunWhileTheListCloses)
{
    // Listeners that never accept: the system completes every connection.
    // One address each, since a second strand on an address shares its
    // connection.
    constexpr uint16_t kConnected = 8;
    std::vector<int> listeners;
    auto listenOnLoopback = [&listeners]() -> QString {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return QString();
        listeners.push_back(fd);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return QString();
        return QStringLiteral("127.0.0.1:%1").arg(ntohs(addr.sin_port));
    };

    Create();
    for (uint16_t id = 10; id < 10 + kConnected; ++id) {
        const QString address = listenOnLoopback();
        ASSERT_FALSE(address.isEmpty());
        host.events.clear();
        list->CreateTemporaryConnection(Temporary(id, ComTypeTCP, 2, address));
        ASSERT_TRUE(WaitFor([&] { return !host.events.isEmpty(); }));
        ASSERT_EQ(host.events[0], QStringLiteral("temporary %1 0 [%2]").arg(id).arg(2 + id - 9));
    }
    const QString address = listenOnLoopback();
    ASSERT_FALSE(address.isEmpty());
    host.events.clear();
    list->CreateTemporaryConnection(Temporary(30, ComTypeTCP, 2, address));
    host.list = nullptr;
    host.strands = nullptr;
    list.reset();
    Spin(700);
    EXPECT_TRUE(host.events.isEmpty()) << host.events.join(QLatin1Char('|')).toStdString();
    for (const int fd : listeners)
        ::close(fd);
}

// The server object keeps the list alive while it is inside a library call:
// the list must count each timed request's call until it has returned.
TEST_F(DeviceSetup, TimedRequestsCountAsLibraryCallsUntilTheyReturn)
{
    Create();
    list->ConfigureDevice(Configure(5, kAddress16.toLatin1())); // refused at once: no call
    list->ConfigureDevice(Configure(3, "FT1"));
    list->RenameAdapter(kAddress17, QStringLiteral("Halle"));
    list->CreateTemporaryConnection(Temporary(7, ComTypeTCP, 2, ModbusTcp()));
    EXPECT_FALSE(list->LibraryCallRunning());
    ASSERT_TRUE(WaitFor([&] { return host.events.size() == 4; })) << host.events.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(host.inLibraryCall, (QList<bool>{false, true, true, true}));
    ASSERT_TRUE(WaitFor([&] { return list->Geraete().NoPendingOperation(TTemporaryConnectTimer::kPriority); }));
    EXPECT_FALSE(list->LibraryCallRunning());
}

TEST_F(DeviceSetup, TemporaryConnectionLoadsItsLibraryAndPassesOneStopBitAsZero)
{
    // Only the Modbus interface: the ruvoBUS library is not loaded.
    QSqlDatabase c = db.Open();
    FillConfiguration(c, QStringLiteral("127.0.0.1:1"), QStringLiteral("/nonexistent/ttyStrand"));
    Exec(c, QStringLiteral("delete from RUVO_LUEFTER where interfaceid = 2"));
    Exec(c, QStringLiteral("delete from RUVO_INTERFACE where interfaceid = 2"));
    list = std::make_unique<TStrangListe>(StartFor(db), host, OptionsFor(db));
    host.list = list.get();
    list->MarkInitialized();
    ASSERT_EQ(list->BusStacks().size(), 1u);

    const QString pty = QString::fromStdString(ruvoLine.PtyPath());
    struct Case { uint16_t stopbits; bool twoStopBits; };
    for (const Case cs : {Case{1, false}, Case{2, true}}) {
        host.events.clear();
        list->CreateTemporaryConnection(Temporary(9, ComTypeRS232, 1, pty, cs.stopbits));
        ASSERT_TRUE(WaitFor([&] { return !host.events.isEmpty(); }));
        EXPECT_EQ(host.events[0], QStringLiteral("temporary 9 0")) << cs.stopbits;
        EXPECT_EQ(list->BusStacks().size(), 2u);
        const int fd = ::open(QFile::encodeName(pty).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios t{};
        EXPECT_EQ(tcgetattr(fd, &t), 0);
        ::close(fd);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), cs.twoStopBits) << cs.stopbits;

        const int from = int(host.answers.size());
        list->Write(9, 1, QStringLiteral("GET(9:1/1, START_PWM);"));
        EXPECT_TRUE(WaitFor([&] { return !host.With(QStringLiteral("RETURN(GET(9:1/1, START_PWM), 20);"), from).isEmpty(); }))
            << host.answers.join(QLatin1Char('|')).toStdString();
        list->CloseTemporaryConnection(9);
        ASSERT_TRUE(WaitFor([&] { return list->Straenge().size() == 1; }));
        // The library stays loaded for later use.
        EXPECT_EQ(list->BusStacks().size(), 2u);
    }
}

// A strand whose open was refused shares its address with the strand that
// holds the connection, and it may outlive that holder: closing it must never
// close the connection that a later strand opened under the same address.
TEST_F(DeviceSetup, StrandWithARefusedOpenClosesNoConnectionWhenRemoved)
{
    const QString pty = QString::fromStdString(ruvoLine.PtyPath());
    {
        QSqlDatabase c = db.Open();
        FillConfiguration(c, QStringLiteral("127.0.0.1:1"), pty);
        filled = true;
    }
    Create();
    auto temporary = [&](uint16_t id) {
        host.events.clear();
        list->CreateTemporaryConnection(Temporary(id, ComTypeRS232, 1, pty));
        return WaitFor([&] { return !host.events.isEmpty(); }) ? host.events[0] : QStringLiteral("none");
    };
    auto closeStrand = [&](int32_t id) {
        const size_t before = list->Straenge().size();
        list->CloseTemporaryConnection(id);
        return WaitFor([&] { return list->Straenge().size() == before - 1; });
    };
    auto ask = [&] {
        const int from = int(host.answers.size());
        const QString head = QStringLiteral("RETURN(GET(8:1/1, START_PWM), ");
        list->Write(8, 1, QStringLiteral("GET(8:1/1, START_PWM);"));
        return WaitFor([&] { return !host.With(head, from).isEmpty(); }) ? host.With(head, from).join(QLatin1Char('|'))
                                                                         : QStringLiteral("none");
    };
    // Interface 2 holds the line: the first temporary strand is refused.
    EXPECT_EQ(temporary(7), QStringLiteral("temporary 7 105 [3]"));
    EXPECT_FALSE(list->Straenge()[2]->ConnectionOpen());
    // Once interface 2 is closed, the next temporary strand opens the line.
    ASSERT_TRUE(closeStrand(2));
    EXPECT_EQ(temporary(8), QStringLiteral("temporary 8 0 [3]"));
    EXPECT_EQ(ask(), QStringLiteral("RETURN(GET(8:1/1, START_PWM), 20);"));
    // The refused strand goes without touching that line.
    ASSERT_TRUE(closeStrand(7));
    EXPECT_EQ(ask(), QStringLiteral("RETURN(GET(8:1/1, START_PWM), 20);"));
}

TEST_F(DeviceSetup, DeviceSearchListsWhatTheDriverFinds)
{
    const QString driver = BinDir() + QStringLiteral("/ftdi_double.so");
    if (!QFileInfo::exists(driver))
        GTEST_SKIP() << "no stand-in for the USB driver";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("ftdi.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("device FT0001 1 4 /nonexistent/ttyA Stick A\n"
                 "device FT0002 2 7 /nonexistent/ttyB  Wandler B \n");
    config.close();
    // The driver is bound once per process, at the first search.
    setenv("VENTIQ_FTDI_LIBRARY", QFile::encodeName(driver).constData(), 1);
    setenv("VENTIQ_FTDI_DOUBLE_CONFIG", QFile::encodeName(config.fileName()).constData(), 1);

    Create();
    TDeviceList devices;
    devices.push_back(std::make_unique<TDevice>(1, QStringLiteral("old"), QString(), 0, false));
    list->Geraete().DeviceDiscovery(3, devices);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->FTyp, ComTypeUSB);
    EXPECT_EQ(devices[0]->FAddress, QStringLiteral("FT0001"));
    EXPECT_EQ(devices[0]->FDescription, QStringLiteral("Stick A"));
    EXPECT_EQ(devices[0]->FLocation, (1 << 8) | 4);
    EXPECT_EQ(devices[1]->FAddress, QStringLiteral("FT0002"));
    EXPECT_EQ(devices[1]->FDescription, QStringLiteral("Wandler B"));
    EXPECT_FALSE(devices[1]->FPaired);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
