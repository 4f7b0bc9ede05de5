// Start and end of the library, its information record, the parts that are
// not available in this build, and the thread messages that end its waits.
#include "buslib/transport/tests/TransportFixture.h"

#include "buslib/transport/ThreadMessageWait.h"

#include <QRegularExpression>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

// Defined in header_check.c, which is compiled as C. It returns the summed size of the two records
// as the C compiler lays them out.
extern "C" int ruvocom_header_is_c(void);

namespace {
class LibraryTest : public TransportTest
{
};

// A terminating zero makes this false, so it fits fields padded with spaces over their full width.
// A size of 0 gives true.
bool blank(const char *text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (text[i] != ' ')
            return false;
    return true;
}
} // namespace

TEST_F(LibraryTest, InitLogsTheLoadAndTheManagerStart)
{
    // Asserted, not just expected, because at(0) below needs at least one entry.
    ASSERT_TRUE(events->Has(1001)) << events->Dump().toStdString();
    const QString text = events->With(1001).at(0).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("ruvocomlibrary.dll \r\nVersion ")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Version [1-9]\\d*\\.\\d+\\.\\d+\\.\\d+ "))))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("transport_test")));
    EXPECT_EQ(QStringLiteral("ruvocomlibrary"), events->With(1001).at(0).source);
    EXPECT_TRUE(events->Has(1003, QStringLiteral("Globale Verwaltung gestartet. PID = ")));
    EXPECT_LT(events->IndexOf(1001), events->IndexOf(1003));
    // A second init makes nothing new.
    events->Clear();
    init();
    EXPECT_TRUE(events->Entries().isEmpty());
    // Balances the extra init above. Shutdowns are counted, so without this one the library would
    // stay loaded for one user too many.
    shutdown_dll();
}

TEST_F(LibraryTest, ShutdownClosesEveryConnectionBeforeTheManagerEnds)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(init_connection(ComTypeRS232, Addr(QStringLiteral("ttyVENTIQ%1").arg(i)), 0, nullptr, nullptr),
                  RUVOCOM_FIRST_HANDLE);
    // Drops the entries from opening, so that the counts and positions below cover the shutdown
    // alone.
    events->Clear();
    shutdown_dll();
    ASSERT_EQ(3, events->Count(1011)) << events->Dump().toStdString();
    const int end = events->IndexOf(1004);
    ASSERT_GE(end, 0);
    int last1011 = -1;
    // Each search starts one past the previous hit and the loop ends on a negative index.
    // Comparing the last 1011 entry, not the first, proves that no connection was closed after the
    // manager ended.
    for (int i = events->IndexOf(1011); i >= 0; i = events->IndexOf(1011, QString(), i + 1))
        last1011 = i;
    EXPECT_LT(last1011, end);
    // This also proves that 1002 was logged: a missing entry gives a negative index, and end is at
    // least 0.
    EXPECT_LT(end, events->IndexOf(1002));
    EXPECT_EQ(0, check_handle(100));
    // Nothing is written once the library has ended.
    events->Clear();
    // With no library there is nothing to close, which counts as success. A running library
    // answers RC_INVALID_HANDLE for an unknown handle.
    EXPECT_EQ(RC_OK, close_connection(100));
    EXPECT_TRUE(events->Entries().isEmpty());
}

TEST_F(LibraryTest, ShutdownIsCountedBetweenTheLibrariesThatShareIt)
{
    // The fixture's init and this one make two users. The first shutdown leaves one, so the handle
    // stays open (-1) and 1004 is absent; the second ends the manager and the handle check gives
    // 0.
    init(); // a second protocol library
    const int32_t h = init_connection(ComTypeRS232, Addr(QStringLiteral("ttyVENTIQ1")), 0, nullptr, nullptr);
    ASSERT_GE(h, RUVOCOM_FIRST_HANDLE);
    shutdown_dll();
    EXPECT_EQ(-1, check_handle(h));
    EXPECT_FALSE(events->Has(1004));
    shutdown_dll();
    EXPECT_EQ(0, check_handle(h));
    EXPECT_TRUE(events->Has(1004));
}

TEST_F(LibraryTest, InformationRecord)
{
    TComLibInfo info;
    // With this fill, a field that get_dll_info leaves untouched shows up as a wrong value, even
    // where 0 is expected.
    std::memset(&info, 0xEE, sizeof info);
    get_dll_info(&info);
    // The unary plus passes a copy of the field. EXPECT_EQ takes its arguments by reference, which
    // a field of a packed record cannot give.
    EXPECT_EQ(512, +info.info_version);
    EXPECT_EQ(0u, +info.reserved);
    EXPECT_EQ(29, +info.supported_types);
    EXPECT_EQ(100, +info.max_connections);
    const uint16_t limits[5] = {20, 20, 100, 100, 7};
    EXPECT_EQ(0, std::memcmp(limits, info.type_limits, sizeof limits));
    EXPECT_EQ(256u, +info.receive_piece);
    EXPECT_EQ(50, +info.fifty);
    EXPECT_EQ('A', +info.echo_char);
    EXPECT_EQ(0, +info.usb_poll_interval);
    EXPECT_EQ(0, +info.connection_open);
    EXPECT_EQ(0, std::memcmp("\0\0\0\0", info.bluetooth_version, 4));

    set_test_char('Z');
    ASSERT_GE(init_connection(ComTypeRS232, Addr(QStringLiteral("ttyVENTIQ1")), 0, nullptr, nullptr),
              RUVOCOM_FIRST_HANDLE);
    get_dll_info(&info);
    EXPECT_EQ('Z', +info.echo_char);
    // The flag is -1 while a connection is open, not 1, and returns to 0 after the close of handle
    // 100, the first number given out.
    EXPECT_EQ(-1, +info.connection_open);
    close_connection(100);
    get_dll_info(&info);
    EXPECT_EQ(0, +info.connection_open);
}

TEST_F(LibraryTest, DeviceSearchWithoutDriverOrStackFindsNothing)
{
    tautodetect_info info;
    std::memset(&info, 0x55, sizeof info);
    // Called before any get_first_device: the record must still be overwritten with an empty
    // result, not left with the 0x55 fill.
    get_next_device(&info);
    EXPECT_EQ(0, +info.typ);
    EXPECT_TRUE(blank(info.adress, 64));
    EXPECT_TRUE(blank(info.description, 64));
    EXPECT_EQ(0, +info.location);
    EXPECT_EQ(0, +info.paired);

    struct Case { uint16_t kind; uint32_t cause; };
    // Both kinds end in 1033, but each logs its own cause: kind 3 the missing USB driver (1027),
    // kind 5 the missing Bluetooth stack (1044).
    for (const Case c : {Case{3, 1027}, Case{5, 1044}}) {
        events->Clear();
        std::memset(&info, 0x55, sizeof info);
        get_first_device(&info, c.kind);
        EXPECT_EQ(0, +info.typ) << c.kind;
        EXPECT_TRUE(blank(info.adress, 64)) << c.kind;
        EXPECT_TRUE(events->Has(c.cause)) << c.kind;
        EXPECT_TRUE(events->Has(1033, QStringLiteral("Nichts gefunden"))) << c.kind;
        get_next_device(&info);
        EXPECT_EQ(0, +info.typ);
    }
    // The loop clears the events before each kind, so this entry comes from the search for kind 5.
    EXPECT_TRUE(events->Has(1029, QStringLiteral("Gerätesuche Fehlercode: 12")));
}

TEST_F(LibraryTest, BluetoothWithoutStackGivesTheStackCodes)
{
    const Addr adapter(QStringLiteral("00:11:22:33:44:55"));
    // The second attempt shows that a failed connect leaves no entry behind: a name still in use
    // would give RC_DUPLICATE_NAME instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(RC_CONNECT_FAILED, init_connection(ComTypeBluetooth, adapter, 0, nullptr, nullptr)) << attempt;
        EXPECT_EQ(0, check_handle(100));
    }
    EXPECT_TRUE(events->Has(1044));
    EXPECT_TRUE(events->Has(1029, QStringLiteral("00:11:22:33:44:55 Fehlercode: 12")));

    EXPECT_EQ(RC_NO_STACK, BluetoothPair(adapter));
    EXPECT_TRUE(events->Has(1063, QStringLiteral("00:11:22:33:44:55")));

    struct Params { uint32_t art, baud; uint16_t parity, databits, stopbits; int32_t result; };
    // The results show the order of the checks. A wrong type is refused although its values are
    // good, and bad values are refused before the missing stack is noticed. Parity 3 and 5, 7 data
    // bits, stop bits 1 and baud 1234 fail; the last two rows pass and so reach RC_NO_STACK.
    const Params params[] = {
        {4, 9600, 0, 8, 0, RC_WRONG_TYPE}, {1, 9600, 0, 8, 0, RC_WRONG_TYPE},
        {5, 9600, 3, 8, 0, RC_INVALID_VALUE}, {5, 9600, 0, 7, 0, RC_INVALID_VALUE},
        {5, 9600, 0, 8, 1, RC_INVALID_VALUE}, {5, 9600, 5, 8, 0, RC_INVALID_VALUE},
        {5, 1234, 0, 8, 0, RC_INVALID_VALUE}, {5, 9600, 0, 8, 0, RC_NO_STACK}, {5, 115200, 2, 8, 2, RC_NO_STACK},
    };
    for (const Params &p : params)
        EXPECT_EQ(p.result, pre_set_communication_params(p.art, adapter, p.baud, p.parity, p.databits, p.stopbits))
            << p.art << " " << p.baud << " " << p.parity << " " << p.databits << " " << p.stopbits;

    struct Rename { QString name; int32_t result; };
    // Refused are a name of 32 characters, one with an umlaut and one with an underscore. The
    // last, 16 characters of letters, digits, a space and a hyphen, is accepted and gets as far as
    // the missing stack.
    const Rename renames[] = {
        {QString(32, QLatin1Char('a')), RC_INVALID_VALUE},
        {QStringLiteral("L\u00fcfter 1"), RC_INVALID_VALUE},
        {QStringLiteral("fan_1"), RC_INVALID_VALUE},
        {QStringLiteral("ruvomarvo 4711-B"), RC_NO_STACK},
    };
    for (const Rename &r : renames)
        EXPECT_EQ(r.result, pre_set_adapter_name(adapter, Addr(r.name))) << r.name.toStdString();
    // The temporary entries are gone.
    EXPECT_EQ(100, init_connection(ComTypeRS232, Addr(QStringLiteral("ttyVENTIQ1")), 0, nullptr, nullptr));
}

TEST(ThreadMessages, APostedMessageEndsAWaitForIt)
{
    EnsureApp();
    ruvocom::TThreadMessageWait::Post(0); // out of range: ignored
    // The timer fires inside the Wait below, which has to run this thread's event loop for that.
    // The first message is not in the waited set and must not end the wait; the second does.
    QTimer::singleShot(10, [] {
        post_thread_message(RUVOCOM_MSG_CONFIG_TIMEOUT); // not waited for
        post_thread_message(RUVOCOM_MSG_LINK_DISCONNECTED);
    });
    EXPECT_EQ(uint32_t(RUVOCOM_MSG_LINK_DISCONNECTED),
              ruvocom::TThreadMessageWait::Wait({RUVOCOM_MSG_DISCOVERY_DONE, RUVOCOM_MSG_LINK_DISCONNECTED}, 30000));
    // 0 means that the time ran out, so it cannot serve as a message number.
    EXPECT_EQ(0u, ruvocom::TThreadMessageWait::Wait({RUVOCOM_MSG_DISCOVERY_DONE}, 50));
}

TEST(Exports, EveryFunctionIsFoundByNameUnderBothNames)
{
    // 133 bytes for tautodetect_info, whose two text fields alone take 128, and 37 for
    // TComLibInfo: 170 in all. Only the sum is compared here.
    EXPECT_EQ(133 + 37, ruvocom_header_is_c());
    const char *dir = std::getenv("VENTIQ_BIN_DIR");
    ASSERT_NE(nullptr, dir);
    const std::string path = std::string(dir) + "/ruvocomlibrary.so";
    // RTLD_NOW resolves every function at load, so a missing dependency fails here with a dlerror
    // text and not at a later call.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    const char *names[] = {"init", "init_connection", "send_data", "close_connection", "set_communication_params",
                           "pre_set_communication_params", "pre_set_adapter_name", "get_dll_info", "get_first_device",
                           "get_next_device", "set_test_char", "has_echo", "get_echo_state", "check_handle",
                           "init_udp_receive", "init_tcp_eventchannel", "get_handle_interface", "shutdown_dll",
                           "BluetoothPair"};
    for (const char *name : names) {
        EXPECT_NE(nullptr, dlsym(lib, name)) << name;
        // Each export also exists with a prefix, for example init and ruvocom_init;
        // post_thread_message below is checked under its plain name only.
        EXPECT_NE(nullptr, dlsym(lib, (std::string("ruvocom_") + name).c_str())) << name;
    }
    EXPECT_NE(nullptr, dlsym(lib, "post_thread_message"));
    // Internals stay hidden.
    EXPECT_EQ(nullptr, dlsym(lib, "_ZN7ruvocom3LibEv"));
    dlclose(lib);
}
