// An independent peer: Debian's libmodbus as an RTU server on one end of a
// pseudo-terminal pair, our library as master on the other end.

#include "buslib/busstack/tests/ProtocolTestSupport.h"
#include "buslib/modbus/ModbusLibrary.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <modbus/modbus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace prototest;
using buslib::ModbusLibrary;

namespace {

// Checks the library's requests and reply texts against a second implementation of the protocol.
// Start opens the device as slave 0x11, fills a register map and launches a thread that answers
// requests from it; the test sends through the library and compares the reply text and, after a
// write, the register itself. The thread and the test share the map under one mutex. Register
// needs a Start that succeeded, as the map is null before it.
class LibmodbusServer
{
public:
    bool Start(const std::string &path)
    {
        ctx = modbus_new_rtu(path.c_str(), 19200, 'E', 8, 1);
        if (!ctx || modbus_set_slave(ctx, 0x11) != 0 || modbus_connect(ctx) != 0)
            return false;
        // Without this limit modbus_receive would wait for a request for ever; now it gives up
        // after 100 ms and the loop looks at stop again, so the destructor's join can end.
        modbus_set_indication_timeout(ctx, 0, 100000);
        // Stray bytes (the echo test's character at connect) are dropped after 50 ms.
        modbus_set_byte_timeout(ctx, 0, 50000);
        // No coils or discrete inputs, eight holding registers from D100 and two input registers
        // from 0100. tab_registers counts from the start address, so D103 is index 3.
        map = modbus_mapping_new_start_address(0, 0, 0, 0, 0xD100, 8, 0x0100, 2);
        if (!map)
            return false;
        for (int i = 0; i < 8; ++i)
            map->tab_registers[i] = uint16_t(0x1000 + i);
        map->tab_input_registers[0] = 0xCAFE;
        map->tab_input_registers[1] = 0x0042;
        thread = std::thread([this] {
            uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!stop) {
                const int n = modbus_receive(ctx, query);
                if (n > 0) {
                    // Taken after the receive, so waiting for a request does not block Register.
                    // modbus_reply stores a written value before it sends the answer, so a test
                    // that has the reply finds the new value.
                    std::lock_guard lock(mutex);
                    modbus_reply(ctx, query, n, map);
                }
            }
        });
        return true;
    }
    ~LibmodbusServer()
    {
        // The thread uses ctx and map, so it must have ended before either is freed; both may
        // still be null if Start failed early.
        stop = true;
        if (thread.joinable())
            thread.join();
        if (map)
            modbus_mapping_free(map);
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
    uint16_t Register(int i)
    {
        std::lock_guard lock(mutex);
        return map->tab_registers[i];
    }

    modbus_t *ctx = nullptr;
    modbus_mapping_t *map = nullptr;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST(ModbusLibmodbusPeer, AnswersFunctions03040610AndExceptions)
{
    App();
    ModbusLibrary().InitDll();
    fansim::TPtyBridge bridge;
    std::string error;
    ASSERT_TRUE(bridge.Open(&error)) << error;
    LibmodbusServer server;
    ASSERT_TRUE(server.Start(bridge.PathB()));

    TReplyRecorder rec;
    const QString name = QString::fromStdString(bridge.PathA());
    TAddr a(name), pc(QString{});
    ASSERT_EQ(ModbusLibrary().CreateConnection(1, &a.a, &pc.a, &TReplyRecorder::Callback, &rec, nullptr, nullptr), 0);
    Pump(200); // the server forgets the echo test's character first

    auto ask = [&](const char *text) {
        const size_t before = rec.replies.size();
        TAddr d(QStringLiteral("11"));
        TText t(QString::fromLatin1(text));
        EXPECT_EQ(ModbusLibrary().Send(&a.a, &d.a, &t.a), 0) << text;
        EXPECT_TRUE(rec.WaitFor(before + 1)) << text;
        return rec.replies.size() > before ? rec.replies[before] : TReply{};
    };

    TReply r = ask("ADRESSE=D100;BEFEHL=03;BEREICH=0002;");
    EXPECT_EQ(r.text, Reply("D100", "03", "10 00 10 01 ", "02"));
    EXPECT_EQ(r.fan, "11");
    EXPECT_EQ(r.error, 0);

    EXPECT_EQ(ask("ADRESSE=0100;BEFEHL=04;BEREICH=0002;").text, Reply("0100", "04", "CA FE 00 42 ", "02"));

    EXPECT_EQ(ask("ADRESSE=D103;BEFEHL=06;DATEN=1234;").text, Reply("D103", "06", "12 34 ", "01"));
    EXPECT_EQ(server.Register(3), 0x1234);

    EXPECT_EQ(ask("ADRESSE=D105;BEFEHL=10;BEREICH=0002;DATEN=ABCD0102;").text, Reply("D105", "10", "", "0002"));
    EXPECT_EQ(server.Register(5), 0xABCD);
    EXPECT_EQ(server.Register(6), 0x0102);
    // read back what was written
    EXPECT_EQ(ask("ADRESSE=D103;BEFEHL=03;BEREICH=0001;").text, Reply("D103", "03", "12 34 ", "01"));

    // an address outside libmodbus's map: exception 02
    r = ask("ADRESSE=0000;BEFEHL=03;BEREICH=0001;");
    // libmodbus refuses with the function code plus 80 hex, so 03 comes back as 83, without data
    // and with error 1.
    EXPECT_EQ(r.error, 1);
    EXPECT_EQ(r.text, Reply("0000", "83", "", "00"));

    EXPECT_EQ(ModbusLibrary().CloseConnection(&a.a), 0);
    ModbusLibrary().ShutdownDll();
}

} // namespace
