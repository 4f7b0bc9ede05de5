// The FCL interpreter on a fixture model and the scripted test protocol
// library: bus command texts and RETURN lines for one table of FCL lines.

#include "dravik/fcl/DynaFCLInterpreter.h"
#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/WriteKeyProvider.h"
#include "dravik/fcl/tests/InterpreterFixture.h"
#include "dravik/strands/StrangEntry.h"

#include <deque>
#include <vector>

namespace {

constexpr int32_t kDevice = 10; // a Modbus device type

struct KeyStub : TWriteKeyProvider
{
    QByteArray GetInfo(int32_t Selector) override { return Selector == 7 ? QByteArray("K\x01z", 3) : QByteArray(); }
};

// Reply text of the protocol library with the given data bytes.
std::string R(const char *data, const char *befehl = "03")
{
    return std::string("Adresse=0010;Befehl=") + befehl + ";Daten=" + data
           + ";Bereich=01;Adressbreitelog=;Datenbreitelog=;Adressbreitephys=;Datenbreitephys=;";
}

struct Attribute
{
    int32_t id;
    const char *name;
    int32_t type;
    const char *getSet;
    int32_t auth;
    const char *address;
    char format;
    std::vector<int32_t> deps = {};
    const char *toFcl = "";
    const char *toBus = "";
    float min = TInMemTables::kNoMinimum;
    float max = TInMemTables::kNoMaximum;
    bool readOnce = false;
    const char *regCount = "0001";
    const char *data = "";
    int32_t alias = 0;
};

void Fill(TInMemTables &t)
{
    t.AddDeviceType(kDevice, 2);
    t.AddRight(5000, QStringLiteral("LS"));
    t.AddRight(5001, QStringLiteral("L"));
    const Attribute attrs[] = {
        {1, "CURRENT_SPEED", 3, "L", 5000, "0010", 'I', {}, "X"},
        {2, "SET_VALUE", 3, "LS", 5000, "0020", 'I', {}, "", "", 0, 100},
        {3, "WRITE_ONLY", 3, "S", 5000, "0021", 'I'},
        {4, "READONLY_RIGHT", 3, "LS", 5001, "0022", 'I'},
        {5, "SECRET", 3, "S", 5002, "0023", 'I'},
        {6, "SERIAL", 3, "L", 5000, "0024", 'H', {}, "", "", TInMemTables::kNoMinimum, TInMemTables::kNoMaximum, true},
        {7, "C_VALUE", 3, "L", 5000, "0030", 'I'},
        {8, "B_VALUE", 4, "L", 5000, "0031", 'I', {7}, "A*X"},
        {9, "CHAIN", 4, "L", 5000, "0032", 'I', {8}, "A+B+X"},
        {10, "RING", 7, "L", 5000, "0000", 'I', {11}, "X", "A-2", 100, 200},
        {11, "POINTER", 3, "L", 5000, "0033", 'I'},
        {12, "RING_STATUS", 6, "L", 5000, "0000", 'I', {11}, "", "A+5", 100, 200, false, "0001", "", 14},
        {13, "RESET", 1, "LS", 5000, "0034", 'I', {}, "", "", TInMemTables::kNoMinimum, TInMemTables::kNoMaximum,
         false, "0001", "0001"},
        {14, "MODE", 2, "LS", 5000, "0035", 'I'},
        {15, "P_FACTOR", 8, "LS", 5000, "0036", 'F'},
        {16, "P_FACTOR_MULTIPLICATOR", 3, "LS", 5000, "0037", 'I'},
        {17, "INTERNAL", 1, "S", 5000, "0100", 'I', {}, "", "", TInMemTables::kNoMinimum, TInMemTables::kNoMaximum,
         false, "0002"},
        {18, "DEP_WRITE", 4, "LS", 5000, "0040", 'I', {7}, "", "X*A"},
        {19, "MULTI", 11, "LS", 5000, "0012", 'I', {7}, "", "X"},
        {20, "NO_DEPS", 4, "LS", 5000, "0041", 'I', {}, "", "X*2"},
        {21, "POINTER_ONCE", 3, "L", 5000, "0042", 'I', {}, "", "", TInMemTables::kNoMinimum, TInMemTables::kNoMaximum,
         true},
        {22, "RING_ONCE", 7, "L", 5000, "0000", 'I', {21}, "X", "A+1", 100, 200},
        {23, "P_FACTOR_CODE", 8, "LS", 5000, "0038", 'I'}, // its echo does not convert
    };
    for (const Attribute &a : attrs) {
        TFCLAttribute f;
        f.FAttributID = a.id;
        f.FFclName = QString::fromLatin1(a.name);
        f.FGetSet = QString::fromLatin1(a.getSet);
        f.FAttributType = a.type;
        f.FMinValue = a.min;
        f.FMaxValue = a.max;
        f.FFormulaToBus = QString::fromLatin1(a.toBus);
        f.FFormulaToFcl = QString::fromLatin1(a.toFcl);
        f.FAuthorizationID = a.auth;
        f.FStackCommandAddress = QString::fromLatin1(a.address);
        f.FStackReadCommand = QStringLiteral("03");
        f.FStackWriteCommand = a.id == 17 ? QStringLiteral("10") : QStringLiteral("06");
        f.FStackCommandData = QString::fromLatin1(a.data);
        f.FStackCommandLength = QString::fromLatin1(a.regCount);
        f.FReadOnce = a.readOnce ? QStringLiteral("X") : QString();
        f.FFormat = QString(QLatin1Char(a.format));
        f.FAliasAttributeID = a.alias;
        ASSERT_TRUE(t.AddAttribute(f, kDevice));
    }
    for (const Attribute &a : attrs)
        if (!a.deps.empty())
            t.SetDependencies(a.id, a.deps);
    t.AddFixParameter(14, QStringLiteral("ON"), 0x01, 1, 1);
    t.AddFixParameter(14, QStringLiteral("OFF"), 0x01, 0, 0);
}

struct Reply
{
    std::string text;
    bool silent = false;
    uint8_t err = 0;
    Reply(const char *t, uint8_t e = 0) : text(t ? t : ""), silent(t == nullptr), err(e) {} // nullptr: silence
    Reply(std::string t, uint8_t e = 0) : text(std::move(t)), err(e) {}
};

struct Case
{
    const char *line;
    std::vector<Reply> replies;
    std::vector<const char *> sent;    // bus command texts, in order
    std::vector<const char *> answers; // RETURN lines, in order
};

struct Interpreter : ::testing::Test
{
    TestBus bus{QStringLiteral("modbus.dll")};
    TInMemTables tables;
    TFanAnswerCache cache{4, 2};
    KeyStub keys;
    std::deque<TQueueCommand> queue;
    QStringList answers;
    std::unique_ptr<TDynaFCLInterpreter> interpreter;
    int32_t interfaceError = -1;

    void SetUp() override
    {
        ASSERT_EQ(bus.loadResult, 0);
        Fill(tables);
        cache.AddFan(QStringLiteral("5"));
    }
    void Make(int32_t dataWidth = 16)
    {
        TInterfaceParams p;
        p.IntfID = 1;
        p.IntfType = ComTypeRS232;
        p.StackID = 2;
        p.Timeout = 100;
        interpreter = std::make_unique<TDynaFCLInterpreter>(
            bus.api, [this](const QString &a) { answers << a; },
            [this] {
                if (queue.empty())
                    return TQueueCommand{};
                TQueueCommand c = queue.front();
                queue.pop_front();
                return c;
            },
            QStringLiteral("/dev/ttyTEST"), interfaceError, nullptr, dataWidth, &cache, p, &tables, &keys);
    }
    void Run(const Case &c)
    {
        const int sentBefore = bus.sentCount();
        const int answersBefore = int(answers.size());
        for (const Reply &r : c.replies)
            bus.Reply(r.silent ? nullptr : r.text.c_str(), r.err, 1);
        queue.push_back({QString::fromLatin1(c.line), kDevice});
        const size_t expected = answersBefore + c.answers.size();
        ASSERT_TRUE(WaitFor([&] { return size_t(answers.size()) >= expected && !interpreter->Busy() && queue.empty(); }))
            << c.line;
        Spin(20); // nothing further may follow
        QStringList sent;
        for (int i = sentBefore; i < bus.sentCount(); ++i) {
            sent << QString::fromLatin1(bus.sent(i));
            EXPECT_STREQ(bus.sentFan(i), "05") << c.line;
        }
        QStringList expectedSent;
        for (const char *s : c.sent)
            expectedSent << QString::fromLatin1(s);
        EXPECT_EQ(sent, expectedSent) << c.line;
        QStringList expectedAnswers;
        for (const char *a : c.answers)
            expectedAnswers << QString::fromLatin1(a);
        EXPECT_EQ(answers.mid(answersBefore), expectedAnswers) << c.line;
    }
};

const char *const kReadSpeed = "Adresse=0010;Befehl=03;Bereich=0001;";
const char *const kReadC = "Adresse=0030;Befehl=03;Bereich=0001;";

} // namespace

TEST_F(Interpreter, OpensTheConnectionWithTheStackDefaults)
{
    Make();
    EXPECT_EQ(interfaceError, 0);
    int32_t type, baud, databits, stopbits, parity;
    bus.lastCreate(&type, &baud, &databits, &stopbits, &parity);
    EXPECT_EQ(type, ComTypeRS232);
    EXPECT_EQ(baud, 19200); // Modbus defaults: 19200 baud, even parity, one stop bit
    EXPECT_EQ(databits, 8);
    EXPECT_EQ(stopbits, 1);
    EXPECT_EQ(parity, 2);
    EXPECT_TRUE(interpreter->SwitchDataCrashDetectionMode(true));
    EXPECT_EQ(bus.crashSwitch(), 1);
    EXPECT_TRUE(interpreter->SwitchDataCrashDetectionMode(false));
    EXPECT_EQ(bus.crashSwitch(), 0);
}

TEST_F(Interpreter, CommandTable)
{
    Make();
    const Case cases[] = {
        // Error words, and the order of the checks.
        {"FOO(1:5, CURRENT_SPEED);", {}, {}, {"RETURN(FOO(1:5, CURRENT_SPEED), ERR_SYNTAX_ERROR);"}},
        {"SET(1:5, SET_VALUE, 1,2);", {}, {}, {"RETURN(SET(1:5, SET_VALUE, 1,2), ERR_SYNTAX_ERROR);"}},
        {"GET(x:5, CURRENT_SPEED);", {}, {}, {"RETURN(GET(x:5, CURRENT_SPEED), ERR_SYNTAX_ERROR);"}},
        {"GET(1:abc, CURRENT_SPEED);", {}, {}, {"RETURN(GET(1:abc, CURRENT_SPEED), ERR_SYNTAX_ERROR);"}},
        {"GET(1:5, current_speed);", {}, {}, {"RETURN(GET(1:5, current_speed), ERR_ATTRIBUTE_NOT_AVAILABLE);"}},
        {"GET(1:5, NOPE);", {}, {}, {"RETURN(GET(1:5, NOPE), ERR_ATTRIBUTE_NOT_AVAILABLE);"}},
        {"SET(1:5, MODE, MAYBE);", {}, {}, {"RETURN(SET(1:5, MODE, MAYBE), ERR_WRONG_PARAMETER);"}},
        {"GET(1:5, WRITE_ONLY);", {}, {}, {"RETURN(GET(1:5, WRITE_ONLY), ERR_WRONG_COMMAND);"}},
        {"SET(1:5, CURRENT_SPEED, 1);", {}, {}, {"RETURN(SET(1:5, CURRENT_SPEED, 1), ERR_WRONG_COMMAND);"}},
        {"SET(1:5, SET_VALUE, abc);", {}, {}, {"RETURN(SET(1:5, SET_VALUE, abc), ERR_CONVERT_ERROR);"}},
        {"GET(1:5, SECRET);", {}, {}, {"RETURN(GET(1:5, SECRET), ERR_NO_PERMISSION);"}}, // right before letters
        {"SET(1:5, READONLY_RIGHT, 1);", {}, {}, {"RETURN(SET(1:5, READONLY_RIGHT, 1), ERR_NO_PERMISSION);"}},
        {"SET(1:5, SET_VALUE, 101);", {}, {}, {"RETURN(SET(1:5, SET_VALUE, 101), ERR_VALUE_OUT_OF_RANGE);"}},
        {"GET(1:5, CURRENT_SPEED);", {{"Adresse=0010;Befehl=83;Daten=;Bereich=00;", 1}}, {kReadSpeed},
         {"RETURN(GET(1:5, CURRENT_SPEED), ERR_NO_PERMISSION);"}},
        {"GET(1:5, CURRENT_SPEED);", {{"Adresse=0010;Befehl=03;Bereich=01;"}}, {kReadSpeed},
         {"RETURN(GET(1:5, CURRENT_SPEED), ERR_CONVERT_ERROR);"}},
        {"GET(1:5, CURRENT_SPEED);", {{nullptr}, {nullptr}, {nullptr}}, {kReadSpeed, kReadSpeed, kReadSpeed},
         {"RETURN(GET(1:5, CURRENT_SPEED), ERR_TIMEOUT);"}},

        // Plain reads and writes, exact text forms.
        {"GET(1:5, CURRENT_SPEED); trailing", {{R("04 D2 ")}}, {kReadSpeed},
         {"RETURN(GET(1:5, CURRENT_SPEED), 1234);"}},
        {"SET(1:5, set_value, 50);", {{R("00 32 ", "06")}}, {"Adresse=0020; Befehl=06; Daten=0032; Bereich=;"},
         {"RETURN(SET(1:5, set_value, 50), ERR_OK);"}},
        {"SET(1:5, set_value, 51);", {{"Adresse=;Befehl=06;Daten=;Bereich=;"}},
         {"Adresse=0020; Befehl=06; Daten=0033; Bereich=;"}, {"RETURN(SET(1:5, set_value, 51), ERR_OK);"}},
        {"GET(1:5, CURRENT_SPEED);", {{"Adresse=0010;Befehl=03;Daten=;Bereich=01;"}}, {kReadSpeed},
         {"RETURN(GET(1:5, CURRENT_SPEED), ERR_CONVERT_ERROR);"}},
        {"SET(1:5, MODE, ON);", {{R("00 01 ", "06")}}, {"Adresse=0035; Befehl=06; Daten=0001; Bereich=;"},
         {"RETURN(SET(1:5, MODE, ON), ERR_OK);"}},
        {"SET(1:5, INTERNAL, 7);", {{R("00 01 ", "10")}}, {"Adresse=0100; Befehl=10; Daten=4B017A; Bereich=0002;"},
         {"RETURN(SET(1:5, INTERNAL, 7), ERR_OK);"}},

        // Read once: the bus is asked once, until a RESET clears the fan's cache.
        {"GET(1:5, SERIAL);", {{R("AB CD ")}}, {"Adresse=0024;Befehl=03;Bereich=0001;"},
         {"RETURN(GET(1:5, SERIAL), ABCD);"}},
        {"GET(1:5, SERIAL);", {}, {}, {"RETURN(GET(1:5, SERIAL), ABCD);"}},
        {"GET(5, SERIAL);", {}, {}, {"RETURN(GET(5, SERIAL), ABCD);"}},
        {"SET(1:5, RESET, 1);", {{R("00 01 ", "06")}}, {"Adresse=0034; Befehl=06; Daten=0001; Bereich=;"},
         {"RETURN(SET(1:5, RESET, 1), ERR_OK);"}},
        {"GET(1:5, SERIAL);", {{R("AB CE ")}}, {"Adresse=0024;Befehl=03;Bereich=0001;"},
         {"RETURN(GET(1:5, SERIAL), ABCE);"}},

        // Dependency chain: C then B then the attribute; their values are A and B.
        {"GET(1:5, CHAIN);", {{R("00 02 ")}, {R("00 03 ")}, {R("00 01 ")}},
         {kReadC, "Adresse=0031;Befehl=03;Bereich=0001;", "Adresse=0032;Befehl=03;Bereich=0001;"},
         {"RETURN(GET(1:5, CHAIN), 9);"}},
        // A dependency that times out ends the command, with no further read.
        {"GET(1:5, CHAIN);", {{nullptr}, {nullptr}, {nullptr}}, {kReadC, kReadC, kReadC},
         {"RETURN(GET(1:5, CHAIN), ERR_TIMEOUT);"}},
        {"SET(1:5, DEP_WRITE, 5);", {{nullptr}, {nullptr}, {nullptr}}, {kReadC, kReadC, kReadC},
         {"RETURN(SET(1:5, DEP_WRITE), ERR_TIMEOUT);"}},

        // Ring buffers: the address follows the pointer read first.
        {"GET(1:5, RING);", {{R("00 65 ")}, {R("00 07 ")}},
         {"Adresse=0033;Befehl=03;Bereich=0001;", "Adresse=00C9;Befehl=03;Bereich=0001;"},
         {"RETURN(GET(1:5, RING), 7);"}},
        {"GET(1:5, RING_STATUS);", {{R("00 65 ")}, {R("00 01 ")}},
         {"Adresse=0033;Befehl=03;Bereich=0001;", "Adresse=006A;Befehl=03;Bereich=0001;"},
         {"RETURN(GET(1:5, RING_STATUS), ON);"}},

        // A read-once pointer is read once; later reads of the ring use its cached value.
        {"GET(1:5, RING_ONCE);", {{R("00 70 ")}, {R("00 05 ")}},
         {"Adresse=0042;Befehl=03;Bereich=0001;", "Adresse=0071;Befehl=03;Bereich=0001;"},
         {"RETURN(GET(1:5, RING_ONCE), 5);"}},
        {"GET(1:5, RING_ONCE);", {{R("00 06 ")}}, {"Adresse=0071;Befehl=03;Bereich=0001;"},
         {"RETURN(GET(1:5, RING_ONCE), 6);"}},

        // Dependent writes.
        {"SET(1:5, DEP_WRITE, 5);", {{R("00 02 ")}, {R("00 0A ", "06")}},
         {kReadC, "Adresse=0040;Befehl=06;Bereich=;Daten=000A;"}, {"RETURN(SET(1:5, DEP_WRITE, 5), ERR_OK);"}},
        {"SET(1:5, NO_DEPS, 5);", {{R("00 0A ", "06")}}, {"Adresse=0041;Befehl=06;Bereich=;Daten=000A;"},
         {"RETURN(SET(1:5, NO_DEPS, 5), ERR_OK);"}},
        {"SET(1:5, MULTI, 66051);",
         {{R("00 02 ")}, {R("01", "06")}, {R("03", "06")}, {R("02", "06")}},
         {kReadC, "Adresse=10;Befehl=06;Bereich=;Daten=01;", "Adresse=12;Befehl=06;Bereich=;Daten=03;",
          "Adresse=11;Befehl=06;Bereich=;Daten=02;"},
         {"RETURN(SET(1:5, MULTI, 66051), ERR_OK);"}},

        // A failing byte ends a multi-byte write: one answer, no further byte.
        {"SET(1:5, MULTI, 66051);",
         {{R("00 02 ")}, {R("01", "06")}, {Reply("Adresse=0010;Befehl=86;Daten=;Bereich=00;", 1)}},
         {kReadC, "Adresse=10;Befehl=06;Bereich=;Daten=01;", "Adresse=12;Befehl=06;Bereich=;Daten=03;"},
         {"RETURN(SET(1:5, MULTI, 66051), ERR_NO_PERMISSION);"}},

        // A P factor that needs the multiplier 4 is followed by its write.
        {"SET(1:5, P_FACTOR, 1000);", {{R("26", "06")}, {R("00 04 ", "06")}},
         {"Adresse=0036; Befehl=06; Daten=26; Bereich=;", "Adresse=0037; Befehl=06; Daten=0004; Bereich=;"},
         {"RETURN(SET(1:5, P_FACTOR, 1000), ERR_OK);", "RETURN(SET(1:5, P_FACTOR_MULTIPLICATOR, 4), ERR_OK);"}},
        // A factor write that fails is not followed by the multiplier.
        {"SET(1:5, P_FACTOR, 1000);", {{nullptr}, {nullptr}, {nullptr}},
         {"Adresse=0036; Befehl=06; Daten=26; Bereich=;", "Adresse=0036; Befehl=06; Daten=26; Bereich=;",
          "Adresse=0036; Befehl=06; Daten=26; Bereich=;"},
         {"RETURN(SET(1:5, P_FACTOR, 1000), ERR_TIMEOUT);"}},
        {"SET(1:5, P_FACTOR, 1000);", {Reply("Adresse=0036;Befehl=86;Daten=;Bereich=00;", 1)},
         {"Adresse=0036; Befehl=06; Daten=26; Bereich=;"}, {"RETURN(SET(1:5, P_FACTOR, 1000), ERR_NO_PERMISSION);"}},
        // A factor the device took is followed by the multiplier even when its echo does not convert.
        {"SET(1:5, P_FACTOR_CODE, 1000);", {{R("26", "06")}, {R("00 04 ", "06")}},
         {"Adresse=0038; Befehl=06; Daten=26; Bereich=;", "Adresse=0037; Befehl=06; Daten=0004; Bereich=;"},
         {"RETURN(SET(1:5, P_FACTOR_CODE, 1000), ERR_CONVERT_ERROR);",
          "RETURN(SET(1:5, P_FACTOR_MULTIPLICATOR, 4), ERR_OK);"}},
    };
    for (const Case &c : cases) {
        Run(c);
        if (HasFatalFailure())
            return;
    }
}

// A line polled again and again is checked against the model as it is now:
// rights taken away refuse it, given back let it read the bus again.
TEST_F(Interpreter, RepeatedLineFollowsAChangedModel)
{
    Make();
    const Case read{"GET(1:5, CURRENT_SPEED);", {{R("04 D2 ")}}, {kReadSpeed}, {"RETURN(GET(1:5, CURRENT_SPEED), 1234);"}};
    Run(read);
    Run(read);
    tables.AddRight(5000, QString());
    Run({"GET(1:5, CURRENT_SPEED);", {}, {}, {"RETURN(GET(1:5, CURRENT_SPEED), ERR_NO_PERMISSION);"}});
    tables.AddRight(5000, QStringLiteral("LS"));
    Run(read);
    // The same attribute of a fan without an interface part, after one with it.
    Run({"GET(5, CURRENT_SPEED);", {{R("00 07 ")}}, {kReadSpeed}, {"RETURN(GET(5, CURRENT_SPEED), 7);"}});
    Run(read);
}

TEST_F(Interpreter, LateReplyIsNotTakenForTheNextCommand)
{
    Make();
    Run({"GET(1:5, CURRENT_SPEED);", {{nullptr}, {nullptr}, {nullptr}}, {kReadSpeed, kReadSpeed, kReadSpeed},
         {"RETURN(GET(1:5, CURRENT_SPEED), ERR_TIMEOUT);"}});
    bus.deliver("/dev/ttyTEST", "05", R("00 63 ").c_str(), 0); // the device answers after all
    Spin(30);
    Run({"GET(1:5, CURRENT_SPEED);", {{R("00 07 ")}}, {kReadSpeed}, {"RETURN(GET(1:5, CURRENT_SPEED), 7);"}});
}

// A second interpreter on an address whose connection is open already is
// refused by the library; it must not use the first one's connection, which
// the library would find by the same name.
TEST_F(Interpreter, RefusedOpenUsesNothingOfTheConnectionOfItsName)
{
    Make();
    ASSERT_EQ(interfaceError, 0);
    EXPECT_TRUE(interpreter->ConnectionOpen());
    TInterfaceParams p;
    p.IntfID = 8;
    p.IntfType = ComTypeRS232;
    p.StackID = 2;
    p.Timeout = 100;
    std::deque<TQueueCommand> second;
    QStringList secondAnswers;
    int32_t secondError = -1;
    TDynaFCLInterpreter refused(
        bus.api, [&](const QString &a) { secondAnswers << a; },
        [&] {
            if (second.empty())
                return TQueueCommand{};
            TQueueCommand c = second.front();
            second.pop_front();
            return c;
        },
        QStringLiteral("/dev/ttyTEST"), secondError, nullptr, 16, &cache, p, &tables, &keys);
    EXPECT_EQ(secondError, RC_NAME_EXISTS);
    EXPECT_FALSE(refused.ConnectionOpen());

    second.push_back({QStringLiteral("GET(8:5, CURRENT_SPEED);"), kDevice});
    ASSERT_TRUE(WaitFor([&] { return !secondAnswers.isEmpty(); }));
    EXPECT_EQ(secondAnswers, QStringList{QStringLiteral("RETURN(GET(8:5, CURRENT_SPEED), ERR_TIMEOUT);")});
    EXPECT_EQ(bus.sentCount(), 0);
    EXPECT_FALSE(refused.SwitchDataCrashDetectionMode(true));
    EXPECT_EQ(bus.crashSwitch(), 0);
    // The first interpreter's connection is untouched.
    Run({"GET(1:5, CURRENT_SPEED);", {{R("00 07 ")}}, {kReadSpeed}, {"RETURN(GET(1:5, CURRENT_SPEED), 7);"}});
}

TEST_F(Interpreter, UnsupportedDataWidth)
{
    Make(12);
    Run({"SET(1:5, SET_VALUE, 5);", {}, {}, {"RETURN(SET(1:5, SET_VALUE, 5), ERR_DATAWIDTH_NOT_SUPPORTED);"}});
}

// A strand with nothing to do polls its queues; a line written to it then
// goes to the bus on the next pass of the event loop. Only posted events run
// between the write and the check, no timer, so the poll cannot be what sent
// it. The second line waits for the first one's answer: one request in
// flight, and the answers in the order of the lines.
TEST_F(Interpreter, IdleStrandSendsANewLineWithoutWaitingForItsPoll)
{
    TStrangEntry::Setup s;
    s.Connection = bus.api;
    s.remoteadr = QStringLiteral("/dev/ttyTEST");
    s.ConfigurationID = 1;
    s.Writer = [this](const QString &a) { answers << a; };
    s.IntfParams.IntfID = 1;
    s.IntfParams.StackID = 2;
    s.IntfParams.Timeout = 100;
    s.Tables = &tables;
    int32_t result = -1;
    TStrangEntry strand(std::move(s), result);
    ASSERT_EQ(result, 0);
    Spin(30); // the empty strand has polled a few times

    bus.Reply(R("00 07 ").c_str(), 0, 1);
    bus.Reply(R("00 2A ").c_str(), 0, 1);
    strand.Write(QStringLiteral("GET(1:5, CURRENT_SPEED);"), kDevice);
    strand.Write(QStringLiteral("GET(1:5, SET_VALUE);"), kDevice);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bus.Sent(), QStringList{kReadSpeed});
    EXPECT_EQ(strand.GetFillCount(), 1);

    ASSERT_TRUE(WaitFor([&] { return answers.size() >= 2; }));
    EXPECT_EQ(bus.Sent(), (QStringList{kReadSpeed, "Adresse=0020;Befehl=03;Bereich=0001;"}));
    EXPECT_EQ(answers, (QStringList{"RETURN(GET(1:5, CURRENT_SPEED), 7);", "RETURN(GET(1:5, SET_VALUE), 42);"}));
}
