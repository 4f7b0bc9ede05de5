// modbus.so and ruvobusv3.so as the communication process uses them: loaded
// by path, exports bound by name, against the fan simulator.

#include "buslib/busstack/tests/ProtocolTestSupport.h"
#include "buslib/include/busstack.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace prototest;

namespace {

// The fields of the packed library record are not aligned: a test binds them
// by reference, so it gets a copy.
template <typename T>
T Field(T value)
{
    return value;
}

// Function table of one protocol library, filled by Load. The signatures are written out by hand
// here and nothing compares them with the library, so a changed export must be changed in this
// table too, or the call passes wrong arguments.
struct TApi
{
    void *handle = nullptr;
    void (*init_dll)() = nullptr;
    void (*shutdown_dll)() = nullptr;
    void (*get_dll_info)(tdll_info *) = nullptr;
    int32_t (*createConnection)(uint8_t, const TAddress *, const TAddress *, tbusCallback, void *, TTCPBusEvent, void *) = nullptr;
    int32_t (*createConnectionEx)(uint8_t, const TAddress *, const TAddress *, tbusCallback, void *, TTCPBusEvent, void *,
                                  int32_t, int32_t, int32_t, int32_t) = nullptr;
    int32_t (*closeConnection)(const TAddress *) = nullptr;
    int32_t (*Send)(const TAddress *, const TAddress *, const TAnswer *) = nullptr;
    int32_t (*EnableDataCrashDetection)(const TAddress *) = nullptr;
    int32_t (*DisableDataCrashDetection)(const TAddress *) = nullptr;

    // T is deduced from the member passed in, so the cast always fits that member's declared
    // signature. A name the library lacks leaves the pointer null and gives false.
    template <typename T>
    bool Bind(T &f, const char *name)
    {
        f = reinterpret_cast<T>(dlsym(handle, name));
        return f != nullptr;
    }

    // Loads the library and binds every export; false names the first missing one.
    std::string Load(const char *file)
    {
        // Without VENTIQ_BIN_DIR the library is taken from the current directory, as
        // "./modbus.so". The slash makes dlopen use exactly this path and not the system's search
        // path.
        const std::string path = std::string(getenv("VENTIQ_BIN_DIR") ? getenv("VENTIQ_BIN_DIR") : ".") + "/" + file;
        // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test.
        // RTLD_LOCAL keeps the equally named exports of the two libraries apart.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return dlerror();
        // These names must exist in both libraries, including some that no test calls. The two
        // DataCrashDetection exports are left out because ruvobusv3.so is expected to lack at
        // least one of them.
        const char *names[] = {"init_dll", "shutdown_dll", "get_dll_info", "createConnection", "createConnectionEx",
                               "closeConnection", "Send", "pre_set_communication_params", "pre_set_adapter_name",
                               "get_first_device", "get_next_device", "BluetoothPair"};
        for (const char *n : names)
            if (!dlsym(handle, n))
                return std::string("missing export ") + n;
        Bind(init_dll, "init_dll");
        Bind(shutdown_dll, "shutdown_dll");
        Bind(get_dll_info, "get_dll_info");
        Bind(createConnection, "createConnection");
        Bind(createConnectionEx, "createConnectionEx");
        Bind(closeConnection, "closeConnection");
        Bind(Send, "Send");
        // The results of these two are ignored on purpose: a null pointer is a valid outcome that
        // ExportSetsDiffer looks at.
        Bind(EnableDataCrashDetection, "EnableDataCrashDetection");
        Bind(DisableDataCrashDetection, "DisableDataCrashDetection");
        return {};
    }
};

// Both libraries are loaded and initialised once for the whole suite, so their connection lists
// outlive a single test. A test has to close what it opens, or the connection counts and handle
// scans of later tests go wrong.
class ProtocolExports : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        App();
        // A failed ASSERT returns from this function, so init_dll is not called through a null
        // pointer after a failed load. The message then shows the text Load returned.
        ASSERT_EQ(modbus.Load("modbus.so"), "");
        ASSERT_EQ(ruvobus.Load("ruvobusv3.so"), "");
        modbus.init_dll();
        ruvobus.init_dll();
    }
    static void TearDownTestSuite()
    {
        modbus.shutdown_dll();
        ruvobus.shutdown_dll();
    }

    // Opens a connection with an empty local address and no TCP event callback. The recorder is
    // handed over by address, so it must live as long as the connection; the tests therefore
    // declare it first.
    static int Create(TApi &api, uint8_t type, const QString &name, TReplyRecorder &rec)
    {
        TAddr a(name), pc(QString{});
        return api.createConnection(type, &a.a, &pc.a, &TReplyRecorder::Callback, &rec, nullptr, nullptr);
    }
    static int Close(TApi &api, const QString &name)
    {
        TAddr a(name);
        return api.closeConnection(&a.a);
    }
    // The result only tells whether the request was accepted. The reply arrives later at the
    // recorder given to Create, which is why the tests follow up with WaitFor.
    static int Send(TApi &api, const QString &name, const char *device, const char *text)
    {
        TAddr a(name), d(QString::fromLatin1(device));
        TText t(QString::fromLatin1(text));
        return api.Send(&a.a, &d.a, &t.a);
    }

    // Static because SetUpTestSuite runs without a fixture object and each test gets a new one.
    static TApi modbus;
    static TApi ruvobus;
};

TApi ProtocolExports::modbus;
TApi ProtocolExports::ruvobus;

TEST_F(ProtocolExports, ExportSetsDiffer)
{
    EXPECT_NE(modbus.EnableDataCrashDetection, nullptr);
    EXPECT_NE(modbus.DisableDataCrashDetection, nullptr);
    EXPECT_EQ(ruvobus.EnableDataCrashDetection, nullptr);
}

TEST_F(ProtocolExports, DllInfoIdentifiesTheLibrary)
{
    struct Case
    {
        TApi *api;
        const char *name;
        uint8_t block8;
    } cases[] = {{&modbus, "Modbus", 1}, {&ruvobus, "ruvoBUS V3", 0}};
    for (const Case &c : cases) {
        tdll_info info;
        // The record is filled with a non-zero pattern first, so a byte the library leaves
        // unwritten shows up in the checks below instead of passing as 0.
        memset(&info, 0xEE, sizeof info);
        c.api->get_dll_info(&info);
        EXPECT_STREQ(info.protokollname, c.name);
        EXPECT_EQ(info.protokollname[63], 0);
        const auto *raw = reinterpret_cast<const uint8_t *>(&info);
        EXPECT_EQ(raw[0], 1) << "major version";
        EXPECT_EQ(raw[3], 1) << "build";
        EXPECT_EQ(Field(info.debug_build), 0);
        EXPECT_EQ(Field(info.firmwareupdate), 0);
        // The tail of the record must be zero up to byte 255, except for byte 254, which is 1 for
        // modbus and 0 for ruvobus.
        for (int i = 119; i < 256; ++i)
            EXPECT_EQ(raw[i], i == 254 ? c.block8 : 0) << c.name << " offset " << i;
    }
}

TEST_F(ProtocolExports, ResultCodes)
{
    TReplyRecorder rec;
    fansim::TFanSimulator sim;
    ASSERT_TRUE(sim.LoadModel("modbus 11\nholding 0010 0001\n"));
    fansim::TSimulatorLine line(sim);
    ASSERT_TRUE(line.OpenPty());
    line.Start();
    const QString pty = QString::fromStdString(line.PtyPath());

    EXPECT_EQ(Create(modbus, 7, QStringLiteral("COMX"), rec), 12);
    ASSERT_EQ(Create(modbus, 1, pty, rec), 0);
    // A name can be open only once per library; the second attempt gives 105 and leaves the first
    // connection usable, as the later sends show.
    EXPECT_EQ(Create(modbus, 1, pty, rec), 105);
    // the same name is free in the other library (one list per library)
    EXPECT_EQ(Send(modbus, QStringLiteral("never"), "11", "BEFEHL=03;"), 101);
    EXPECT_EQ(Close(modbus, QStringLiteral("never")), 101);
    // a text that fails validation sends nothing
    EXPECT_EQ(Send(modbus, pty, "11", "BEFEHL=05;"), 103);
    EXPECT_EQ(Send(modbus, pty, "11", "ADRESSE=0010;"), 103);
    // Gives a wrongly sent request time to reach the simulator, so that the zero below means
    // something.
    Pump(100);
    EXPECT_EQ(sim.RequestsSeen(), 0u);
    EXPECT_EQ(Send(modbus, pty, "11", "ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), 0);
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(sim.RequestsSeen(), 1u);
    TAddr a(pty), unknown(QStringLiteral("never"));
    EXPECT_EQ(modbus.EnableDataCrashDetection(&a.a), 0);
    EXPECT_EQ(modbus.DisableDataCrashDetection(&unknown.a), 101);
    // a USB converter that cannot be opened: the transport made nothing
    EXPECT_EQ(Create(modbus, 3, QStringLiteral("FTNOSUCH"), rec), 9);
    // 101 is the answer for a name that is not in the list, so the failed create above must not
    // have left an entry behind.
    EXPECT_EQ(Send(modbus, QStringLiteral("FTNOSUCH"), "11", "BEFEHL=03;"), 101);
    EXPECT_EQ(Close(modbus, pty), 0);
    EXPECT_EQ(Close(modbus, pty), 101);

    // UDP converters get no transport handle; the listener's start decides
    TAddr udp(QStringLiteral("127.0.0.1:5020")), udp2(QStringLiteral("127.0.0.1:5021")), local(QStringLiteral("127.0.0.1:0"));
    // Local port 0 lets the system pick a free port, so the two listeners cannot collide with each
    // other or with another program.
    EXPECT_EQ(modbus.createConnection(2, &udp.a, &local.a, &TReplyRecorder::Callback, &rec, nullptr, nullptr), 0);
    EXPECT_EQ(modbus.createConnection(2, &udp2.a, &local.a, &TReplyRecorder::Callback, &rec, nullptr, nullptr), 0);
    tdll_info info;
    modbus.get_dll_info(&info);
    // Only the two UDP connections count: the serial one was closed above and the USB one never
    // came to exist.
    EXPECT_EQ(Field(info.aktconnections), 2);
    EXPECT_EQ(modbus.closeConnection(&udp.a), 0);
    EXPECT_EQ(modbus.closeConnection(&udp2.a), 0);
}

TEST_F(ProtocolExports, APortThatIsNoNumberIsRefused)
{
    TReplyRecorder rec;
    struct Case
    {
        uint8_t type;
        const char *name, *local;
    } cases[] = {
        {4, "127.0.0.1:70555", ""}, // not cut to port 5019
        {4, "127.0.0.1:50a2", ""},
        {4, "127.0.0.1:", ""},
        {2, "127.0.0.1:99999", "127.0.0.1:0"},
    };
    // Each name must be refused with 9 and must also be absent from the list afterwards, which the
    // 101 from Close proves. The UDP row has a valid local address, so its refusal comes from port
    // 99999 alone.
    for (const Case &c : cases) {
        TAddr a(QString::fromLatin1(c.name)), pc(QString::fromLatin1(c.local));
        EXPECT_EQ(modbus.createConnection(c.type, &a.a, &pc.a, &TReplyRecorder::Callback, &rec, nullptr, nullptr), 9)
            << c.name << " " << c.local;
        EXPECT_EQ(Close(modbus, QString::fromLatin1(c.name)), 101) << c.name;
    }
    // a port in range still opens (the transport keeps trying to connect)
    EXPECT_EQ(Create(modbus, 4, QStringLiteral("127.0.0.1:5019"), rec), 0);
    EXPECT_EQ(Close(modbus, QStringLiteral("127.0.0.1:5019")), 0);
}

TEST_F(ProtocolExports, CreateConnectionExSetsTheLineOrRefusesItsSettings)
{
    TReplyRecorder rec;
    fansim::TFanSimulator sim;
    ASSERT_TRUE(sim.LoadModel("modbus 11\nholding 0010 0001\n"));
    fansim::TSimulatorLine line(sim);
    ASSERT_TRUE(line.OpenPty());
    line.Start();
    const QString pty = QString::fromStdString(line.PtyPath());
    // A second descriptor on the same terminal lets the test read the line settings the library
    // made, since they belong to the terminal and not to one descriptor. It stays open across all
    // cases, and O_NOCTTY keeps the terminal from becoming the controlling one.
    const int fd = open(line.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    struct Case
    {
        // The first four values go to createConnectionEx in this order. speed and twoStopBits are
        // read only in rows whose result is 0.
        int32_t baud, databits, stopbits, parity, result;
        speed_t speed;
        bool twoStopBits;
    } cases[] = {
        {4800, 8, 1, 0, 0, B4800, true}, // any stop bits but 0 are two
        {19200, 8, 0, 2, 0, B19200, false},
        {38400, 7, 2, 4, 0, B38400, true},
        {19200, 6, 0, 0, 13, 0, false}, // refused, not opened at the defaults
        {19200, 8, 0, 5, 13, 0, false},
        {19200, 8, 0, -1, 13, 0, false},
    };
    TAddr a(pty), pc(QString{});
    for (const Case &c : cases) {
        EXPECT_EQ(modbus.createConnectionEx(1, &a.a, &pc.a, &TReplyRecorder::Callback, &rec, nullptr, nullptr, c.baud,
                                            c.databits, c.stopbits, c.parity),
                  c.result)
            << c.baud << " " << c.databits << " " << c.stopbits << " " << c.parity;
        // A refused setting must not leave a connection under the name, otherwise the next row
        // would fail with 105.
        if (c.result != 0) {
            EXPECT_EQ(Close(modbus, pty), 101);
            continue;
        }
        // The settings are read while the connection is still open. Only speed and stop bits are
        // compared; data bits and parity are judged by the result code alone.
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits) << c.baud;
        EXPECT_EQ(Close(modbus, pty), 0);
    }
    close(fd);
}

TEST_F(ProtocolExports, DllInfoCountsPerConnectionType)
{
    TReplyRecorder rec;
    fansim::TFanSimulator simA, simB;
    ASSERT_TRUE(simA.LoadModel("modbus 11\nholding 0010 0001\n"));
    ASSERT_TRUE(simB.LoadModel("modbus 11\nholding 0010 0001\n"));
    fansim::TSimulatorLine lineA(simA), lineB(simB);
    // Line B is reachable through its terminal and through TCP, so two simulators serve three
    // connections.
    ASSERT_TRUE(lineA.OpenPty() && lineB.OpenPty() && lineB.ListenTcp());
    lineA.Start();
    lineB.Start();
    const QString a = QString::fromStdString(lineA.PtyPath()), b = QString::fromStdString(lineB.PtyPath());
    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(lineB.TcpPort());
    ASSERT_EQ(Create(modbus, 1, a, rec), 0);
    ASSERT_EQ(Create(modbus, 1, b, rec), 0);
    ASSERT_EQ(Create(modbus, 4, tcp, rec), 0);

    const char *read = "ADRESSE=0010;BEFEHL=03;BEREICH=0001;";
    ASSERT_EQ(Send(modbus, a, "11", read), 0);
    ASSERT_TRUE(rec.WaitFor(1));
    ASSERT_EQ(Send(modbus, b, "11", read), 0);
    ASSERT_TRUE(rec.WaitFor(2));
    // From here on simulator A answers with a wrong checksum. Its good reply was awaited before,
    // so exactly one later reply is damaged.
    ASSERT_TRUE(simA.Command("fault badcrc on"));
    ASSERT_EQ(Send(modbus, a, "11", read), 0);
    int result = -1;
    // The TCP connection is set up in the background, so Send is repeated until it is accepted, at
    // most 200 times. Refused attempts must not count as sent: the test expects one TCP packet
    // below.
    for (int i = 0; i < 200 && result != 0; ++i) {
        result = Send(modbus, tcp, "11", read);
        if (result != 0)
            Pump(20);
    }
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(rec.WaitFor(3));
    // Nothing waits for the damaged reply on line A by itself, so this leaves time for it to be
    // counted before the record is read.
    Pump(100);

    tdll_info info;
    modbus.get_dll_info(&info);
    EXPECT_EQ(Field(info.aktconnections), 3);
    // Line A sent two requests and line B one, which makes 3. Two replies were good and the third
    // had the bad checksum, hence 2 received and 1 error.
    EXPECT_EQ(Field(info.serpacketssend), 3u);
    EXPECT_EQ(Field(info.serpacketsrec), 2u);
    EXPECT_EQ(Field(info.serpacketserr), 1u);
    EXPECT_EQ(Field(info.tcppacketssend), 1u);
    EXPECT_EQ(Field(info.tcppacketsrec), 1u);
    EXPECT_EQ(Field(info.tcppacketserr), 0u);
    // The sum is a temporary value, so no Field copy is needed here.
    EXPECT_EQ(info.udppacketssend + info.usbpacketssend, 0u);
    // the other library counts its own connections only
    tdll_info other;
    ruvobus.get_dll_info(&other);
    EXPECT_EQ(other.aktconnections, 0);

    for (const QString &n : {a, b, tcp})
        EXPECT_EQ(Close(modbus, n), 0);
    modbus.get_dll_info(&info);
    EXPECT_EQ(Field(info.aktconnections), 0);
}

TEST_F(ProtocolExports, BothLibrariesShareOneTransport)
{
    // ruvocomlibrary.so is already in the process (both link it): no second copy.
    const std::string path = std::string(getenv("VENTIQ_BIN_DIR") ? getenv("VENTIQ_BIN_DIR") : ".") + "/ruvocomlibrary.so";
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so a null result
    // means it was not loaded. The handle still counts as a reference, which the dlclose at the
    // end gives back.
    void *transport = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(transport, nullptr);
    auto check = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(transport, "ruvocom_check_handle"));
    auto iface = reinterpret_cast<const char *(*)(int32_t)>(dlsym(transport, "ruvocom_get_handle_interface"));
    ASSERT_TRUE(check && iface);

    TReplyRecorder rec;
    fansim::TFanSimulator simA, simB;
    ASSERT_TRUE(simA.LoadModel("modbus 11\n") && simB.LoadModel("ruvobus 01/05\n"));
    fansim::TSimulatorLine lineA(simA), lineB(simB);
    ASSERT_TRUE(lineA.OpenPty() && lineB.OpenPty());
    const QString a = QString::fromStdString(lineA.PtyPath()), b = QString::fromStdString(lineB.PtyPath());
    ASSERT_EQ(Create(modbus, 1, a, rec), 0);
    ASSERT_EQ(Create(ruvobus, 1, b, rec), 0);
    QStringList names;
    // Handle numbers 100 to 109 are probed for open ones. Exactly two are expected, one from each
    // protocol library, so a handle left open by an earlier test would also break this count.
    for (int h = 100; h < 110; ++h)
        if (check(h))
            names << QString::fromLatin1(iface(h));
    EXPECT_EQ(names.size(), 2) << names.join(",").toStdString();
    // one library's shutdown leaves the other's connection open
    modbus.shutdown_dll();
    // Neither line was started, so only the result code is checked and no reply is awaited.
    EXPECT_EQ(Send(ruvobus, b, "01/05", "BEFEHL=01;"), 0);
    // The library has to be initialised again because the other tests and TearDownTestSuite go on
    // using it.
    modbus.init_dll();
    EXPECT_EQ(Close(ruvobus, b), 0);
    dlclose(transport);
}

} // namespace
