// End to end in one process: the interpreter on the real protocol libraries
// (modbus.so, ruvobusv3.so, loaded through the binding) over a
// pseudo-terminal to the fan simulator. Each protocol runs in a process of
// its own (see interpreter_tests.cmake), as each is loaded once per process.

#include "dravik/fcl/DynaFCLInterpreter.h"
#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/tests/InterpreterFixture.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <deque>

namespace {

// Sends FCL lines through a real interpreter and checks both the RETURN line and the value the
// simulated fan then holds. Start() brings up the simulator, the pseudo-terminal and the protocol
// library before it builds the interpreter on the terminal's path; attributes made with Attr()
// join the tables afterwards, under the device type Start() chose. Ask() queues a line, which the
// interpreter fetches through one callback, and waits for the other callback to append the answer.
// TearDown() takes this apart in the opposite order, because the interpreter works through the
// library.
TFCLAttribute Attr(int32_t id, const char *name, const char *getSet, const char *address, const char *read,
                   const char *write, const char *regCount, const char *toFcl = "", const char *toBus = "")
{
    TFCLAttribute f;
    f.FAttributID = id;
    f.FFclName = QString::fromLatin1(name);
    f.FGetSet = QString::fromLatin1(getSet);
    f.FAttributType = 3;
    f.FMinValue = 0;
    // The range 0 to 5000 covers what the tests write (55 and 200), so no SET here is refused for
    // its range.
    f.FMaxValue = 5000;
    f.FFormulaToFcl = QString::fromLatin1(toFcl);
    f.FFormulaToBus = QString::fromLatin1(toBus);
    // Must be the object that Start() grants "LS" to; an attribute with an ungranted right is
    // answered with ERR_NO_PERMISSION.
    f.FAuthorizationID = 5000;
    f.FStackCommandAddress = QString::fromLatin1(address);
    f.FStackReadCommand = QString::fromLatin1(read);
    f.FStackWriteCommand = QString::fromLatin1(write);
    f.FStackCommandLength = QString::fromLatin1(regCount);
    f.FFormat = QStringLiteral("I");
    return f;
}

struct EndToEnd : ::testing::Test
{
    fansim::TFanSimulator sim;
    fansim::TSimulatorLine line{sim};
    tbusstackapi api;
    TInMemTables tables;
    std::unique_ptr<TFanAnswerCache> cache;
    std::deque<TQueueCommand> queue;
    QStringList answers;
    std::unique_ptr<TDynaFCLInterpreter> interpreter;
    int32_t device = 0;

    // ASSERT_* only leaves this function, not the test that calls it, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void Start(const char *library, const char *model, int32_t stack, const char *fan, int32_t dataWidth)
    {
        TestApp();
        std::string error;
        ASSERT_TRUE(sim.LoadModel(model, &error)) << error;
        ASSERT_TRUE(line.OpenPty(&error)) << error;
        line.Start();
        ASSERT_EQ(LoadBusstack(QString::fromLatin1(library), api, BinDir()), 0);
        api.init_dll();
        // Attributes are added under this type and Ask() queues each line with it, so both have to
        // use the same member.
        device = stack == 1 ? 20 : 10;
        tables.AddDeviceType(device, stack);
        tables.AddRight(5000, QStringLiteral("LS"));
        cache = std::make_unique<TFanAnswerCache>(4, stack);
        cache->AddFan(QString::fromLatin1(fan));
        TInterfaceParams p;
        p.IntfID = 3;
        p.IntfType = ComTypeRS232;
        p.StackID = stack;
        p.Timeout = 300;
        int32_t result = -1;
        interpreter = std::make_unique<TDynaFCLInterpreter>(
            api, [this](const QString &a) { answers << a; },
            [this] {
                if (queue.empty())
                    return TQueueCommand{};
                // Copied before pop_front(), which destroys the element that front() refers to.
                TQueueCommand c = queue.front();
                queue.pop_front();
                return c;
            },
            QString::fromStdString(line.PtyPath()), result, nullptr, dataWidth, cache.get(), p, &tables);
        ASSERT_EQ(result, 0);
    }
    void TearDown() override
    {
        interpreter.reset();
        // TearDown also runs when Start() gave up early, and then the library may not be loaded
        // and the pointer not set.
        if (api.shutdown_dll)
            api.shutdown_dll();
        UnloadBusstack(api);
        line.Stop();
    }
    QString Ask(const char *fcl)
    {
        const int before = int(answers.size());
        queue.push_back({QString::fromLatin1(fcl), device});
        // ASSERT_* cannot be used in a function that returns a value, so a timeout comes back as a
        // text that matches no expected RETURN line.
        if (!WaitFor([&] { return answers.size() > before; }, 15000))
            return QStringLiteral("no answer");
        return answers.at(before);
    }
};

} // namespace

TEST_F(EndToEnd, ModbusReadsAndWritesRealValues)
{
    // The model is written in hex and the FCL address in decimal: fan 11 is "17", and 04D2 in
    // register 0010 reads as 1234.
    ASSERT_NO_FATAL_FAILURE(Start("modbus.dll", "modbus 11\nholding 0010 04D2\nholding 0020 0000\n", 2, "17", 16));
    ASSERT_TRUE(tables.AddAttribute(Attr(1, "CURRENT_SPEED", "L", "0010", "03", "06", "0001"), device));
    ASSERT_TRUE(tables.AddAttribute(Attr(2, "SET_VALUE_PWM", "LS", "0020", "03", "06", "0001", "X/10", "X*10"), device));
    EXPECT_EQ(Ask("GET(3:17, CURRENT_SPEED);"), QStringLiteral("RETURN(GET(3:17, CURRENT_SPEED), 1234);"));
    EXPECT_EQ(Ask("SET(3:17, SET_VALUE_PWM, 55);"), QStringLiteral("RETURN(SET(3:17, SET_VALUE_PWM, 55), ERR_OK);"));
    // Looks into the simulator itself: 55 goes through X*10 to 550. The GET below would also
    // return 55 if both formulas were left out.
    EXPECT_EQ(sim.Holding(0x11, 0x0020), 550);
    EXPECT_EQ(Ask("GET(3:17, SET_VALUE_PWM);"), QStringLiteral("RETURN(GET(3:17, SET_VALUE_PWM), 55);"));
    // A fan that is not on the line.
    EXPECT_EQ(Ask("GET(3:18, CURRENT_SPEED);"), QStringLiteral("RETURN(GET(3:18, CURRENT_SPEED), ERR_TIMEOUT);"));
}

TEST_F(EndToEnd, RuvobusReadsAndWritesRealValues)
{
    // The parameters are one byte wide here, hence data width 8: 2A reads as 42, and the 200
    // written below still fits.
    ASSERT_NO_FATAL_FAILURE(Start("ruvobusv3.dll", "ruvobus 01/05\nparam 10 2A\nparam 11 00\n", 1, "1/5", 8));
    ASSERT_TRUE(tables.AddAttribute(Attr(1, "CURRENT_SPEED", "L", "10", "00", "06", ""), device));
    ASSERT_TRUE(tables.AddAttribute(Attr(2, "SET_VALUE_PWM", "LS", "11", "00", "06", ""), device));
    EXPECT_EQ(Ask("GET(3:1/5, CURRENT_SPEED);"), QStringLiteral("RETURN(GET(3:1/5, CURRENT_SPEED), 42);"));
    EXPECT_EQ(Ask("SET(3:1/5, SET_VALUE_PWM, 200);"), QStringLiteral("RETURN(SET(3:1/5, SET_VALUE_PWM, 200), ERR_OK);"));
    EXPECT_EQ(sim.Param(1, 5, 0x11), 200);
    EXPECT_EQ(Ask("GET(3:1/5, SET_VALUE_PWM);"), QStringLiteral("RETURN(GET(3:1/5, SET_VALUE_PWM), 200);"));
}
