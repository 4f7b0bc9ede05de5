// Converter scripts and the telnet configuration engine against a converter's
// telnet side on loopback (a server of the test that records every byte).

#include "gemeinsamme_bibliotheken/network/TelnetConfiguration.h"
#include "gemeinsamme_bibliotheken/network/TnScript.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "testsupport/netconverter/FakeConverterPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Checks the scripted telnet configuration from the bottom up. Tables first feed text and bytes
// straight to the script parser, the telnet filter and the prompt matcher, with no network. The
// TelnetRun tests then drive whole runs: script lines become commands and events, prompts from a
// fake peer on loopback fire the events, and these release the next command. The fixture gathers
// status reports, error texts and terminal output in lists that the tests compare. Most waiting
// happens in nested event loops on the test's own thread, so peer and engine take turns there.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads must
// stand in Qt's namespace, which the macros open if Qt was built with one. Failed comparisons then
// show quoted text.
inline void PrintTo(const QByteArray &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Runs the event loop until the predicate holds (checked whenever the
// sender signals) or the time is up.
template<typename Sender, typename Signal>
bool waitFor(Sender *sender, Signal signal, const std::function<bool()> &done, int ms = 10000)
{
    // The condition may hold before the wait begins. With no later signal to wake the loop,
    // connecting first would cost the whole time-out.
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context object of the connection, so the lambda is disconnected when this
    // function returns and cannot run with dead references.
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    timer.start(ms);
    loop.exec();
    // Asks again instead of noting which side ended the loop: a condition that came true without
    // the signal still counts as success after the time-out.
    return done();
}

// One call of the engine's status callback. The members stand in the order of the callback's
// arguments, because the tests fill the struct by position from {t, m, a, f, x}; reordering maxCmd
// and actCmd would still compile and swap their meaning.
struct Status
{
    QString text;
    int maxCmd, actCmd;
    bool finished, failed;
    bool operator==(const Status &o) const
    {
        return text == o.text && maxCmd == o.maxCmd && actCmd == o.actCmd && finished == o.finished && failed == o.failed;
    }
};

// Lets GoogleTest print a status in a failed comparison; it must stay in the namespace of Status
// to be found.
std::ostream &operator<<(std::ostream &os, const Status &s)
{
    return os << "{" << s.text.toStdString() << ", " << s.maxCmd << ", " << s.actCmd << ", " << s.finished << ", "
              << s.failed << "}";
}

const QString kDone = QStringLiteral("Configuration done. Click \"finish\".");

// Writes both section lines even when commands or events are empty. Cases that need a section line
// missing or misspelt therefore build their list by hand.
QStringList script(const QStringList &header, const QStringList &commands, const QStringList &events)
{
    return header + QStringList{QStringLiteral("[COMMANDS]")} + commands + QStringList{QStringLiteral("[EVENTS]")} + events;
}

// These values reappear in the expected bytes: 9600 for <BAUDRATE> and 2 for <PARITAET>. Changing
// one here breaks the parser table and the runs that send the baud rate.
const QStringList kHeader = {QStringLiteral("VERSION=2"), QStringLiteral("NAME=Test"), QStringLiteral("defaultbaudrate=9600"),
                             QStringLiteral("defaultparity=2"), QStringLiteral("defaultstoppbits=1")};

} // namespace

// The parser's cases: each script gives a fault, or the listed commands and events.
TEST(ConverterScript, ParserTable)
{
    const QByteArray noBytes;
    // Each row gives the script lines and what parsing must yield. Commands are pairs of hex
    // digits up to the semicolon, followed by the description, so "0D0A;Linefeed" gives CR LF. A
    // line without a semicolon gives a command of one zero byte, not an empty one.
    const struct
    {
        const char *name;
        QStringList lines;
        TTelnetOptions options;
        TScriptFault fault;
        QList<QByteArray> commands;
        QStringList descriptions;
        // Event ids are hex, so "C8" is expected as 200. In patterns # starts a two-digit hex
        // code: "login:#20" ends in a blank. The result of #23 is itself a # that takes the next
        // two digits, so "a#2341" becomes "a#41" and then "aA".
        QList<QPair<int, QByteArray>> events;
    } cases[] = {
        {"0D0A", script(kHeader, {"0D0A;Linefeed"}, {}), TTelnetOptions::Configurator(), TScriptFault::None,
         {"\r\n"}, {"Linefeed"}, {}},
        {"lower-case digits, comments and blank lines skipped",
         script(kHeader, {"", "; comment", "0d0a;x"}, {"", ";01;x"}), TTelnetOptions::Configurator(),
         TScriptFault::None, {"\r\n"}, {"x"}, {}},
        {"<BAUDRATE> alone", script(kHeader, {"<BAUDRATE>;Baud"}, {}), TTelnetOptions::Configurator(),
         TScriptFault::None, {"9600"}, {"Baud"}, {}},
        {"41 <PARITAET> 42", script(kHeader, {"41<PARITAET>42;P"}, {}), TTelnetOptions::Configurator(),
         TScriptFault::None, {"A2B"}, {"P"}, {}},
        {"<SUBNETMASK> in lower case", script(kHeader, {"<subnetmask>0D;M"}, {}), TTelnetOptions::Configurator(),
         TScriptFault::None, {"255.255.255.0\r"}, {"M"}, {}},
        {"no semicolon: empty command, whole line description", script(kHeader, {"0D0A"}, {}),
         TTelnetOptions::Configurator(), TScriptFault::None, {QByteArray(1, '\0')}, {"0D0A"}, {}},
        {"odd digit dropped", script(kHeader, {"414;x"}, {}), TTelnetOptions::Configurator(), TScriptFault::None,
         {"A"}, {"x"}, {}},
        {"one-digit event id ignored, login:#20", script(kHeader, {}, {"1;ignored", "01;login:#20", "C8;done#0D#0A"}),
         TTelnetOptions::Configurator(), TScriptFault::None, {}, {}, {{1, "login: "}, {200, "done\r\n"}}},
        {"#23 starts a further escape", script(kHeader, {}, {"02;a#2341"}), TTelnetOptions::Configurator(),
         TScriptFault::None, {}, {}, {{2, "aA"}}},
        {"lower-case section lines", QStringList(kHeader) << "[commands]" << "41;a" << "[events]" << "01;>",
         TTelnetOptions::Configurator(), TScriptFault::None, {"A"}, {"a"}, {{1, ">"}}},
        {"trailing blank on the section line", QStringList(kHeader) << "[COMMANDS] " << "41;a" << "[EVENTS]",
         TTelnetOptions::Configurator(), TScriptFault::Parse, {}, {}, {}},
        {"no [EVENTS]", QStringList(kHeader) << "[COMMANDS]" << "41;a", TTelnetOptions::Configurator(),
         TScriptFault::Parse, {}, {}, {}},
        {"no [COMMANDS]", QStringList(kHeader) << "[EVENTS]", TTelnetOptions::Configurator(), TScriptFault::Parse,
         {}, {}, {}},
        {"no defaultparity", script({"VERSION=2", "NAME=x", "defaultbaudrate=9600", "defaultstoppbits=1"}, {}, {}),
         TTelnetOptions::Configurator(), TScriptFault::Incomplete, {}, {}, {}},
        {"header value no number", script(QStringList(kHeader) << "defaultparity=even", {}, {}),
         TTelnetOptions::Configurator(), TScriptFault::Parse, {}, {}, {}},
        {"later header line overrides", script(QStringList(kHeader) << "x defaultbaudrate=19200", {"<BAUDRATE>;b"}, {}),
         TTelnetOptions::Configurator(), TScriptFault::None, {"19200"}, {"b"}, {}},
        // The wizard's variant: serial values given, header unread, all placeholders in order.
        {"wizard: all placeholders in order", script({"defaultbaudrate=abc"}, {"<BAUDRATE>2C<PARITAET>;bp"}, {}),
         TTelnetOptions::Wizard(3, 0, 1), TScriptFault::None, {"3,0"}, {"bp"}, {}},
        {"wizard: no header values needed", script({"VERSION=2"}, {"<STOPPBITS>;s"}, {}),
         TTelnetOptions::Wizard(9600, 2, 2), TScriptFault::None, {"2"}, {"s"}, {}},
        {"wizard: no [EVENTS] still a parse fault", QStringList{"[COMMANDS]", "41;a"}, TTelnetOptions::Wizard(1, 1, 1),
         TScriptFault::Parse, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TTnScript terminal;
        // The first address is the subnet mask that <SUBNETMASK> inserts. The status callback is
        // empty and the terminal stays unconnected, since these cases parse without running.
        TTelnetConfiguration cfg(&terminal, {255, 255, 255, 0}, {192, 168, 0, 10}, {}, c.options);
        // Parse empties the list it is given, after a fault as well as after success, so it gets a
        // copy and the constant table stays intact.
        QStringList lines = c.lines;
        EXPECT_EQ(cfg.Parse(lines), c.fault);
        EXPECT_TRUE(lines.isEmpty());
        // Rows that expect a fault leave commands and events blank; what the engine holds after a
        // failed parse is not compared.
        if (c.fault != TScriptFault::None)
            continue;
        // Gathered into plain lists so that one comparison covers count, order and content.
        QList<QByteArray> commands;
        QStringList descriptions;
        for (const TCommandEntry &e : cfg.Commands()) {
            commands << e.Command;
            descriptions << e.Description;
        }
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(descriptions, c.descriptions);
        QList<QPair<int, QByteArray>> events;
        for (const auto &e : cfg.Events())
            events.append({e.id, e.pattern});
        EXPECT_EQ(events, c.events);
    }
}

TEST(ConverterScript, ConfiguratorReplacesOnlyTheFirstPlaceholderKind)
{
    // The values are mask, baud rate, parity and stop bits. They are inserted as the hex codes of
    // their digits, because the result is still script text to be decoded later: 9600 becomes
    // 39363030.
    TTelnetConfiguration::PlaceholderValues v{{255, 255, 0, 0}, 9600, 2, 1};
    // With false, both <BAUDRATE> marks are replaced but <PARITAET> stays. The x coming back as X
    // shows that the text is also turned to upper case.
    EXPECT_EQ(TTelnetConfiguration::ReplaceScriptPlaceholders("<BAUDRATE>x<BAUDRATE><PARITAET>", v, false),
              QStringLiteral("39363030X39363030<PARITAET>"));
    // With true, the kinds are replaced one after another: 39363030 for 9600, 32 for 2 and 31 for
    // 1.
    EXPECT_EQ(TTelnetConfiguration::ReplaceScriptPlaceholders("<BAUDRATE><PARITAET><STOPPBITS>", v, true),
              QStringLiteral("393630303231"));
    EXPECT_EQ(TTelnetConfiguration::ReplaceScriptPlaceholders("41<NOPE>", v, false), QStringLiteral("41<NOPE>"));
    // The wizard's order: a placeholder before an earlier one of the order stays.
    EXPECT_EQ(TTelnetConfiguration::ReplaceScriptPlaceholders("<PARITAET>2C<BAUDRATE>", v, true),
              QStringLiteral("322C<BAUDRATE>"));
}

TEST(ConverterScript, PortLineAndFaultTexts)
{
    // The first port line wins, whatever its case: 2323 is taken and the later PORT=1 ignored.
    EXPECT_EQ(ScriptPort({"VERSION=2", "port=2323", "PORT=1"}, true), 2323);
    EXPECT_EQ(ScriptPort({"VERSION=2"}, true), 1111);
    // A port that is no number counts like a missing line. The flag decides what the caller gets
    // then: 1111 with true, no value with false.
    EXPECT_EQ(ScriptPort({"PORT=abc"}, true), 1111);
    EXPECT_EQ(ScriptPort({"PORT=abc"}, false), std::nullopt);
    EXPECT_EQ(ScriptFaultText(TScriptFault::Parse),
              QStringLiteral("Failure during parsing of settings script,\r\nterminating application!"));
    EXPECT_EQ(ScriptFaultExitCode(TScriptFault::Parse), 2);
    EXPECT_EQ(ScriptFaultText(TScriptFault::Incomplete),
              QStringLiteral("Settings script is incomplete,\r\nterminating application!"));
    EXPECT_EQ(ScriptFaultExitCode(TScriptFault::Incomplete), 3);
}

TEST(ConverterScript, FileIsReadAsWindows1252WithEveryByte)
{
    // The process id in the name keeps test programs running at the same time from sharing the
    // file.
    const QString path = QDir::temp().filePath(QStringLiteral("vq-cdef-%1.cdef").arg(QCoreApplication::applicationPid()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three kinds of bytes are tried: E4 has the same code in Unicode, 80 is the euro sign, and 81
    // has no character in Windows-1252 and must come through as U+0081 instead of being lost. The
    // last line has no line end and must still be counted.
    f.write("VERSION=2\r\nNAME=K\xe4lte \x80\x81\r\nlast");
    f.close();
    QStringList lines;
    QString error;
    ASSERT_TRUE(LoadScriptLines(path, lines, &error));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(1), QStringLiteral("NAME=K\u00e4lte \u20ac\u0081"));
    QFile::remove(path);
    // The file is gone now, so loading must fail and give an error text.
    EXPECT_FALSE(LoadScriptLines(path, lines, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(TelnetReceiver, RemovesEveryIacSequenceAndRefusesOptions)
{
    // A request to switch an option on is refused with the opposite answer: FF FD 01 gets FF FC
    // 01, and FF FB 03 gets FF FE 03. Refusals from the peer (FC, FE) get no reply, since
    // answering them could start an endless exchange. A doubled FF is one data byte, and a block
    // from FF FA to FF F0 vanishes.
    const struct
    {
        // Literals such as "\x01" "b" are split because a hex escape takes in all hex digits that
        // follow; joined, the b would become part of the number.
        QList<QByteArray> chunks;
        QByteArray data;
        QByteArray replies;
    } cases[] = {
        {{"a\xff\xfd\x01" "b"}, "ab", "\xff\xfc\x01"},
        {{"\xff\xfb\x03x"}, "x", "\xff\xfe\x03"},
        {{"\xff\xfc\x01\xff\xfe\x02y"}, "y", ""},
        {{"1\xff\xff" "2"}, "1\xff" "2", ""},
        {{"a\xff\xfa\x18\x01\xff\xf0" "b"}, "ab", ""},
        {{"\xff", "\xfd", "\x18z"}, "z", "\xff\xfc\x18"},
        {{"p\xff\xf1q"}, "pq", ""},
    };
    for (const auto &c : cases) {
        // One receiver serves all chunks of a row, as it must remember a sequence cut between
        // reads: FF, FD and 18 arrive separately and still give one refusal.
        TTelnetReceiver r;
        QByteArray data, replies;
        for (const QByteArray &chunk : c.chunks)
            data += r.Feed(chunk, &replies);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(replies, c.replies);
    }
}

TEST(TelnetReceiver, EachOccurrenceFiresOnce)
{
    // The chunks of a row go to one matcher. "log" and "in:" must fire together as one prompt, and
    // the following " pass" must not fire it again.
    const struct
    {
        QList<QByteArray> chunks;
        QList<int> fired;
    } cases[] = {
        {{"login:login:"}, {1, 1}},
        {{"log", "in:", " pass"}, {1}},
        {{"Password: login:"}, {100, 1}},
        {{"xxPASSWORD:"}, {}},
        {{"ok>ok>"}, {2, 2}},
    };
    for (const auto &c : cases) {
        // The two flags are persistent and case-sensitive. "ok>" therefore fires the pattern
        // "OK>", while "xxPASSWORD:" fires nothing.
        TPatternMatcher m;
        m.Add({1, "login:", true, true});
        m.Add({100, "Password:", true, true});
        m.Add({2, "OK>", true, false});
        QList<int> fired;
        for (const QByteArray &chunk : c.chunks)
            fired += m.Feed(chunk);
        EXPECT_EQ(fired, c.fired);
    }
    // Once only when not persistent; the kept tail stays shorter than the longest pattern.
    TPatternMatcher m;
    m.Add({5, "done", false, true});
    EXPECT_EQ(m.Feed("done done"), QList<int>{5});
    m.Add({6, "abcdef", true, true});
    m.Feed(QByteArray(100000, 'x'));
    // Five kept bytes are enough to complete "abcdef" with the next chunk, so the buffer need not
    // grow with the 100000 bytes fed.
    EXPECT_LT(m.BufferedSize(), 6);
}

// Holds the terminal, the options and everything a run reports. Lists fill up across several runs
// within one test, so tests that loop clear them before the next run.
class TelnetRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOptions.showError = [this](const QString &text) { FErrors << text; };
        // The password contains # and ;, which have a meaning in script lines. It must reach the
        // converter unchanged, so it must not pass through the script's decoding.
        FOptions.password = QStringLiteral("Sec#ret;pw");
        // With local echo on, sent text also reaches FDisplay, which lets a test check what the
        // terminal shows of the password.
        FTerminal.SetLocalEcho(true);
        QObject::connect(&FTerminal, &TTnScript::DisplayText, [this](const QString &t) { FDisplay += t; });
    }

    // Create parses the script, connects and returns when the run has ended, not when it has
    // begun. The peer must already be listening, as its port is read here. The lines are taken by
    // value because parsing empties them. Callers keep the returned object, since confirmations
    // can still arrive after the run.
    std::unique_ptr<TTelnetConfiguration> run(TFakeConverterPeer &peer, QStringList lines)
    {
        FTerminal.SetHost(QStringLiteral("127.0.0.1"));
        FTerminal.SetPort(peer.Port());
        TScriptFault fault = TScriptFault::None;
        auto cfg = TTelnetConfiguration::Create(
            &FTerminal, {255, 255, 255, 0}, {127, 0, 0, 1},
            [this](const QString &t, int m, int a, bool f, bool x) { FStatuses.append({t, m, a, f, x}); }, lines,
            FOptions, &fault);
        EXPECT_EQ(fault, TScriptFault::None);
        return cfg;
    }

    TTelnetOptions FOptions = TTelnetOptions::Configurator();
    TTnScript FTerminal;
    QList<Status> FStatuses;
    QStringList FErrors;
    QString FDisplay;
};

TEST_F(TelnetRun, ThreePromptsTwoCommandsWithOptionRequests)
{
    // Option requests before and inside the first prompt, which arrives split.
    TFakeConverterPeer peer({QByteArray("\xff\xfd\x01Welcome\r\nlog\xff\xfb\x03in: "), "login: ", "login: "});
    ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
    auto cfg = run(peer, script(kHeader, {"<BAUDRATE>0D;Baud rate", "736176650D;Save"}, {"01;login:#20"}));
    ASSERT_TRUE(cfg);
    // The run ends when the last command is sent; the third prompt, after the
    // run, confirms that command.
    ASSERT_TRUE(waitFor(&FTerminal, &TTnScript::EventFired, [&] { return FStatuses.size() == 4; }));
    // A command is reported when the prompt after it arrives. The second prompt confirms "Baud
    // rate" (index 0 of 2) and releases "Save"; as that is the last command, the run reports done
    // at once, and "Save" follows with the third prompt.
    const QList<Status> expected = {{"Connecting...", 0, 1000, false, false},
                                    {"Baud rate", 2, 0, false, false},
                                    {kDone, 1, 1, true, false},
                                    {"Save", 2, 1, false, false}};
    EXPECT_EQ(FStatuses, expected);
    // ReceivedData leaves out the telnet replies, which are looked for in Received below.
    EXPECT_EQ(peer.ReceivedData(), QByteArray("9600\rsave\r"));
    EXPECT_TRUE(peer.Received().contains("\xff\xfc\x01"));
    EXPECT_TRUE(peer.Received().contains("\xff\xfe\x03"));
    EXPECT_TRUE(FErrors.isEmpty());
    EXPECT_EQ(cfg->CommandIndex(), 2);
}

TEST_F(TelnetRun, ASessionThatFollowsTheLastAtOnceIsServed)
{
    // The wizard ends its last session and connects anew in one go: the
    // converter sees the closing and the new connection together.
    TFakeConverterPeer peer({"login: ", "ok\r\n", "login: ", "ok\r\n"});
    ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
    const QStringList lines = script(kHeader, {"736176650D;Save"}, {"01;login:#20"});
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        // Ends the previous session directly before the next connect, with no event loop in
        // between; in the first round there is nothing to end.
        FTerminal.Disconnect();
        FStatuses.clear();
        auto cfg = run(peer, lines);
        ASSERT_TRUE(cfg);
        ASSERT_FALSE(FStatuses.isEmpty());
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // commas inside the braces.
        EXPECT_EQ(FStatuses.last(), (Status{kDone, 1, 1, true, false}));
    }
    EXPECT_EQ(peer.Connections(), 2);
    // The run ends once the last command is sent, which can be before the peer has read it, so the
    // bytes of both sessions are waited for.
    EXPECT_TRUE(waitFor(&peer, &TFakeConverterPeer::DataReceived, [&] { return peer.ReceivedData() == "save\rsave\r"; }))
        << peer.ReceivedData().toHex().toStdString();
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('|').toStdString();
}

TEST_F(TelnetRun, EmptyCommandListIsDoneAtConnection)
{
    TFakeConverterPeer peer({"login: "});
    ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
    auto cfg = run(peer, script(kHeader, {}, {"01;login:#20"}));
    ASSERT_TRUE(cfg);
    // With nothing to send, the run is done without waiting for the login prompt, and the
    // connection stays open.
    const QList<Status> expected = {{"Connecting...", 0, 1000, false, false}, {kDone, 1, 1, true, false}};
    EXPECT_EQ(FStatuses, expected);
    EXPECT_TRUE(FTerminal.IsConnected());
    EXPECT_TRUE(peer.ReceivedData().isEmpty());
}

TEST_F(TelnetRun, PasswordPromptGetsPasswordAndCrThatNeitherLogNorTerminalShow)
{
    TFakeConverterPeer peer({"Password: ", "cmd> ", "cmd> bye\r\n"});
    ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
    // Id 64 is hex for 100, the password event, and C8 is 200, the completion event. The password
    // goes out at the first prompt and "A" at the second. The third chunk holds both a prompt,
    // which confirms "A", and "bye", which reports done a second time.
    auto cfg = run(peer, script(kHeader, {"410D;A"}, {"64;Password:#20", "02;cmd>#20", "C8;bye"}));
    ASSERT_TRUE(cfg);
    // Connecting, done (last command sent), "A" confirmed, completion event.
    ASSERT_TRUE(waitFor(&FTerminal, &TTnScript::EventFired, [&] { return FStatuses.size() == 4; }));
    EXPECT_EQ(FStatuses.at(2), (Status{"A", 1, 0, false, false}));
    EXPECT_EQ(peer.ReceivedData(), QByteArray("Sec#ret;pw\rA\r"));
    EXPECT_FALSE(FDisplay.contains(QStringLiteral("Sec#ret")));
    // Ten asterisks, one for each character of the password, then the CR.
    EXPECT_TRUE(FDisplay.contains(QStringLiteral("**********\r")));
    EXPECT_EQ(FStatuses.back(), (Status{kDone, 1, 1, true, false}));
    // This program's log (switched on through its command line) holds no password.
    const QString logFile = Log()->FileName();
    // Without a log file there is nothing to search, so this part of the check is skipped.
    if (!logFile.isEmpty()) {
        QFile f(logFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("Sec#ret"));
    }
}

TEST_F(TelnetRun, PasswordDefaultsToTheSetting)
{
    // Points the system-wide configuration search at a directory name made up for this process, so
    // that a setting installed on the machine does not replace the default.
    qputenv("XDG_CONFIG_DIRS", QDir::temp().filePath(QStringLiteral("vq-nosuchdir-%1").arg(QCoreApplication::applicationPid())).toLocal8Bit());
    EXPECT_EQ(ConverterPassword(), QStringLiteral("KTunDRAV6153"));
}

TEST_F(TelnetRun, NoConnectionReportsAndSendsNothing)
{
    quint16 port = 0;
    {
        // The system picks a free port, and the listener closes at the end of the block. The port
        // is then known but unserved, so the connection attempt is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    FTerminal.SetHost(QStringLiteral("127.0.0.1"));
    FTerminal.SetPort(port);
    QStringList lines = script(kHeader, {"41;A"}, {"01;>"});
    TScriptFault fault = TScriptFault::None;
    auto cfg = TTelnetConfiguration::Create(
        &FTerminal, {255, 0, 0, 0}, {127, 0, 0, 1},
        [this](const QString &t, int m, int a, bool f, bool x) { FStatuses.append({t, m, a, f, x}); }, lines,
        FOptions, &fault);
    // A failed connection is no script fault: an engine is still returned, and the failure shows
    // in the last status and the error text.
    ASSERT_TRUE(cfg);
    const QList<Status> expected = {{"Connecting...", 0, 1000, false, false},
                                    {"Configuration failed (connection)! Click \"finish\".", 1, 1, true, true}};
    EXPECT_EQ(FStatuses, expected);
    EXPECT_EQ(FErrors, QStringList{"Cannot connect to the device. Make sure that the device is properly connected and "
                                    "nobody else is connected yet then run this configuration program again."});
}

TEST_F(TelnetRun, SilentOrFloodingConverterEndsAtTheTimeOut)
{
    for (bool flood : {false, true}) {
        SCOPED_TRACE(flood ? "flood" : "silent");
        FStatuses.clear();
        FErrors.clear();
        TFakeConverterPeer peer({"hello\r\n"});
        // The flood keeps data coming in without a prompt, to show that steady traffic does not
        // put off the time-out.
        if (flood)
            peer.SetFlood(QByteArray(4096, 'x'));
        ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
        // Shortens the run to 1.5 seconds for the test; it must be set before run() hands over the
        // options.
        FOptions.runTimeoutMs = 1500;
        auto cfg = run(peer, script(kHeader, {"41;A"}, {"01;login:"}));
        ASSERT_TRUE(cfg);
        EXPECT_EQ(FStatuses.back(),
                  (Status{"Configuration failed (timeout)! Click \"finish\".", 1, 1, true, true}));
        EXPECT_EQ(FErrors, QStringList{"Timeout during configuration. The configuration process took too long. Make "
                                        "sure that the device is properly connected then run this configuration "
                                        "program again."});
        EXPECT_FALSE(FTerminal.IsConnected());
        // The terminal has closed its side already, but the peer learns of it through the event
        // loop.
        EXPECT_TRUE(waitFor(&peer, &TFakeConverterPeer::ClientGone, [&] { return !peer.ClientConnected(); }));
        EXPECT_TRUE(peer.ReceivedData().isEmpty());
    }
}

TEST_F(TelnetRun, AbortEndsTheRunWithoutMessageOrReport)
{
    TFakeConverterPeer peer({"hello\r\n"});
    ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
    FTerminal.SetHost(QStringLiteral("127.0.0.1"));
    FTerminal.SetPort(peer.Port());
    // Built by hand instead of through Create, which returns after the run and would leave nothing
    // to abort. Parse must then come before Run.
    TTelnetConfiguration cfg(&FTerminal, {255, 0, 0, 0}, {127, 0, 0, 1},
                             [this](const QString &t, int m, int a, bool f, bool x) { FStatuses.append({t, m, a, f, x}); },
                             FOptions);
    QStringList lines = script(kHeader, {"41;A"}, {"01;login:"});
    ASSERT_EQ(cfg.Parse(lines), TScriptFault::None);
    // Fires inside the event loop of Run, which blocks this thread, so the abort has to be
    // scheduled beforehand.
    QTimer::singleShot(300, [&] { cfg.Abort(); });
    EXPECT_EQ(cfg.Run(), TTelnetConfiguration::Outcome::Aborted);
    EXPECT_FALSE(FTerminal.IsConnected());
    // The one status is the report of connecting; an abort adds none.
    EXPECT_EQ(FStatuses.size(), 1);
    EXPECT_TRUE(FErrors.isEmpty());
}

int main(int argc, char **argv)
{
    // Sockets, timers and event loops need an application object, so it is created before any test
    // runs and outlives them all.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
