// Bluetooth connections, adapter configuration, pairing and search against
// a test stack (FakeBluetooth.h) in place of BlueZ.

#include "buslib/transport/Bluetooth.h"
#include "buslib/transport/tests/FakeBluetooth.h"
#include "buslib/transport/tests/TransportFixture.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>

using namespace ruvocom;

namespace {

const QString kAdapter = QStringLiteral("00:11:22:33:44:55");

// Answers every command with one OK, two for ATS325 and ATS326.
QList<QByteArray> answerOk(const QByteArray &command)
{
    // The line break before OK is part of the answer: a bare OK with only the trailing break is
    // refused, as AdapterAnswersDecideTheConfigurationResult checks.
    const QByteArray ok = "\r\nOK\r\n";
    if (command.startsWith("ATS325") || command.startsWith("ATS326"))
        return {ok, ok};
    return {ok};
}

// Shortens the waits so that timeouts and retries pass in milliseconds. Several tests lean on
// these numbers: the 250 ms lower bound between reconnects and the 700 ms quiet period both belong
// to reconnectMs = 300, so a change here has to be carried over there.
TBluetoothTimings fastTimings()
{
    TBluetoothTimings t;
    t.reconnectMs = 300;
    t.pairingSupervisionMs = 400;
    t.serialConnectStepMs = 2000;
    t.nameConnectStepMs = 2000;
    t.greetingMs = 20;
    t.nameLeadMs = 20;
    t.nameSettleMs = 20;
    t.commandMs = 400;
    t.commandGapMs = 10;
    t.pauseDisconnectMs = 2000;
    t.discoveryGuardMs = 500;
    t.discoveryExamineDelayMs = 10;
    return t;
}

// Keeps the order of writing and the closing carriage return, so expected lists must spell out the
// \r as well.
QStringList commandsOf(const std::vector<TWriteRecord> &writes)
{
    QStringList out;
    for (const TWriteRecord &w : writes)
        out << QString::fromLatin1(w.bytes);
    return out;
}

// Puts the fake stack, the short timings and a private settings directory under the common
// fixture. The stack is a member, so it is fresh for each test and still there while TearDown
// shuts the library down.
class BluetoothTest : public TransportTest
{
protected:
    void SetUp() override
    {
        EnsureApp();
        // Settings written by a test, such as the pairing PIN, go to the temporary directory and
        // leave the user's own settings alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        // Stack and timings are set before the base SetUp, because that one calls init.
        SetBluetoothStack(&stack);
        SetBluetoothTimings(fastTimings());
        TransportTest::SetUp();
        stack.script = answerOk;
    }
    void TearDown() override
    {
        // The library is shut down first, while the stack it uses is still installed; only then
        // are the stack and the default timings put back for the tests that follow.
        TransportTest::TearDown();
        SetBluetoothStack(nullptr);
        SetBluetoothTimings(TBluetoothTimings{});
    }

    // Opens a connection and waits until its link is up. The checks are EXPECT, since ASSERT
    // cannot be used in a function that returns a value. A recorder passed in must outlive the
    // connection, because the library keeps a pointer to it.
    int32_t openConnected(TReceiveRecorder *recorder = nullptr)
    {
        const int32_t handle = init_connection(ComTypeBluetooth, Addr(kAdapter), 0,
                                               recorder ? &TReceiveRecorder::Callback : nullptr, recorder);
        EXPECT_GE(handle, 100);
        EXPECT_TRUE(SpinUntil([&] { return BluetoothLinkState(handle) == TBluetoothConnection::StateConnected; }));
        return handle;
    }

    QTemporaryDir settingsDir;
    TFakeStack stack;
};

TEST_F(BluetoothTest, LinkComesUpCarriesDataInPiecesAndNeverEchoes)
{
    TReceiveRecorder recorder;
    const int32_t handle = init_connection(ComTypeBluetooth, Addr(kAdapter), 0, &TReceiveRecorder::Callback, &recorder);
    // Handles are counted from 100 in a freshly started library, so the first one is known
    // exactly.
    ASSERT_EQ(100, handle);
    // Opening only starts the attempt; the link comes up later, while the event loop runs.
    EXPECT_EQ(TBluetoothConnection::StateConnecting, BluetoothLinkState(handle));
    ASSERT_TRUE(SpinUntil([&] { return BluetoothLinkState(handle) == TBluetoothConnection::StateConnected; }));
    EXPECT_TRUE(events->Has(1043, QStringLiteral("BlueZ")));
    EXPECT_STREQ("00:11:22:33:44:55", get_handle_interface(handle));

    const std::vector<TConnectRecord> connects = stack.Connects();
    ASSERT_EQ(1u, connects.size());
    // The stack gets the address in parentheses, while get_handle_interface returns it without
    // them.
    EXPECT_EQ(QStringLiteral("(00:11:22:33:44:55)"), connects[0].address);
    // Data links use channel 1; configuration uses channel 2, which is why later tests tell the
    // two apart by channel.
    EXPECT_EQ(1, connects[0].channel);
    EXPECT_EQ(10000, connects[0].timeoutMs);
    EXPECT_TRUE(connects[0].authenticate);
    EXPECT_FALSE(connects[0].encrypt);

    const QByteArray request = PatternBytes(40, 3);
    EXPECT_EQ(RC_OK, send_data(handle, reinterpret_cast<const uint8_t *>(request.constData()), int32_t(request.size())));
    // The request reaches the stack within send_data itself, as one write, with no run of the
    // event loop in between.
    ASSERT_EQ(1u, stack.Writes(1).size());
    EXPECT_EQ(request, stack.Writes(1)[0].bytes);

    const QByteArray reply = PatternBytes(600, 9);
    stack.SendFromAdapter(reply);
    // The reply is handed over in pieces of at most 256 bytes: 600 = 256 + 256 + 88.
    EXPECT_EQ((std::vector<int>{256, 256, 88}), recorder.Sizes());
    EXPECT_EQ(reply, recorder.All());
    EXPECT_EQ(QStringLiteral("(00:11:22:33:44:55)"), recorder.pieces.at(0).name);

    // The echo test sends nothing to a link and finds no echo.
    EXPECT_EQ(0, has_echo(handle));
    EXPECT_EQ(0, get_echo_state(handle));
    // Still the one write from the request above, so has_echo put nothing on the line.
    EXPECT_EQ(1u, stack.Writes(1).size());

    EXPECT_EQ(RC_OK, close_connection(handle));
    // A handle without a connection has no link state and gives -1.
    EXPECT_EQ(-1, BluetoothLinkState(handle));
    EXPECT_EQ(RC_INVALID_HANDLE, send_data(handle, reinterpret_cast<const uint8_t *>("x"), 1));
}

TEST_F(BluetoothTest, DataWithoutCallbackIsLoggedNotDelivered)
{
    // With no recorder the callback is null, so the received bytes have nowhere to go and only
    // event 1026 tells of them.
    openConnected();
    stack.SendFromAdapter("abc");
    EXPECT_TRUE(events->Has(1026, QStringLiteral("00:11:22:33:44:55"))) << events->Dump().toStdString();
}

TEST_F(BluetoothTest, ReceiveCallbackMayCloseItsOwnConnection)
{
    TReceiveRecorder recorder;
    const int32_t handle = openConnected(&recorder);
    // Closes the connection from inside its own delivery, so the library must not touch the
    // connection's data once the callback has returned.
    recorder.onPiece = [&] { EXPECT_EQ(RC_OK, close_connection(handle)); };
    stack.SendFromAdapter(PatternBytes(600));
    // Delivery ends with the piece whose callback closed the connection.
    EXPECT_EQ((std::vector<int>{256}), recorder.Sizes());
    EXPECT_EQ(0, check_handle(handle));
    // Lets the loop run, so that deletions put off until after the callback are carried out before
    // the adapter is opened again.
    Spin(50);
    // The same adapter can be opened again at once.
    EXPECT_EQ(100, init_connection(ComTypeBluetooth, Addr(kAdapter), 0, nullptr, nullptr));
}

TEST_F(BluetoothTest, LostLinkReconnectsAtOnceThenAtTheIntervalUntilTheAdapterAnswers)
{
    const int32_t handle = openConnected();
    ASSERT_EQ(1u, stack.Connects().size());

    stack.adapterOn = false;
    // The loop does not run between the loss and the next check, so the second attempt has to be
    // made while the loss is being reported.
    stack.DropLinks();
    // At once, without waiting for the interval.
    ASSERT_EQ(2u, stack.Connects().size());
    EXPECT_EQ(TBluetoothConnection::StateConnecting, BluetoothLinkState(handle));
    EXPECT_TRUE(BluetoothLinkRetrying(handle));
    // Sending while the link is down fails at once and queues nothing for later, yet the handle
    // stays valid.
    EXPECT_EQ(RC_SEND_FAILED, send_data(handle, reinterpret_cast<const uint8_t *>("x"), 1));

    // Then every interval while the adapter stays off.
    ASSERT_TRUE(SpinUntil([&] { return stack.Connects().size() >= 4; }, 10000));
    const std::vector<TConnectRecord> connects = stack.Connects();
    // Attempt 1 was the immediate one, so the interval counts from attempt 2 on. The interval is
    // 300 ms; the bound of 250 leaves room for timer tolerance.
    for (size_t i = 2; i < connects.size(); ++i) {
        EXPECT_GE(connects[i].atMs - connects[i - 1].atMs, 250) << i;
        EXPECT_EQ(1, connects[i].channel);
    }

    stack.adapterOn = true;
    ASSERT_TRUE(SpinUntil([&] { return BluetoothLinkState(handle) == TBluetoothConnection::StateConnected; }, 10000));
    EXPECT_FALSE(BluetoothLinkRetrying(handle));
    const size_t attempts = stack.Connects().size();
    // More than two intervals pass, so a retry timer still running after the reconnect would raise
    // the count.
    Spin(700);
    EXPECT_EQ(attempts, stack.Connects().size());
    EXPECT_EQ(RC_OK, send_data(handle, reinterpret_cast<const uint8_t *>("x"), 1));
}

TEST_F(BluetoothTest, OpeningWithoutRadioLeavesNoEntry)
{
    stack.radios.clear();
    // The second round shows that the first left nothing behind: it fails in the same way, and
    // handle 100 is still not taken.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(RC_CONNECT_FAILED, init_connection(ComTypeBluetooth, Addr(kAdapter), 0, nullptr, nullptr));
        EXPECT_EQ(0, check_handle(100));
    }
    // One event for each attempt, and the stack was never asked for a client, so the missing radio
    // is noticed before a link is tried.
    EXPECT_EQ(2, events->Count(1047));
    EXPECT_EQ(0, stack.ClientsMade());
}

TEST_F(BluetoothTest, ConnectionIsPausedAroundAConfigurationAndResumedAfterwards)
{
    const int32_t handle = openConnected();
    const uint8_t byte = 'x';
    std::vector<int32_t> sendsDuringConfiguration;
    std::vector<int> statesDuringConfiguration;
    // Host events keep being handled while the adapter is configured.
    QTimer probe;
    // Fires inside the event loop that pre_set_communication_params runs while it waits, so each
    // tick looks at the connection in the middle of the configuration.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        sendsDuringConfiguration.push_back(send_data(handle, &byte, 1));
        statesDuringConfiguration.push_back(BluetoothLinkState(handle));
    });
    probe.start(10);

    EXPECT_EQ(RC_OK, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 19200, 2, 8, 2));
    probe.stop();
    // Without this check the loops below would pass on empty lists if the timer had never fired.
    ASSERT_FALSE(sendsDuringConfiguration.empty());
    for (int32_t r : sendsDuringConfiguration)
        EXPECT_EQ(RC_SEND_FAILED, r);
    // The connection's link is closed (state 1) while the adapter is configured.
    for (int state : statesDuringConfiguration)
        EXPECT_EQ(TBluetoothConnection::StateClosed, state);
    EXPECT_TRUE(events->Has(1011, QStringLiteral("Bluetooth Adapter"))) << events->Dump().toStdString();
    EXPECT_TRUE(events->Has(1007, QStringLiteral("reconnect")));
    // The order matters: first the pause (1011), then the finished configuration (1048), then the
    // reconnect (1007).
    EXPECT_LT(events->IndexOf(1011, QStringLiteral("Bluetooth Adapter")), events->IndexOf(1048));
    EXPECT_LT(events->IndexOf(1048), events->IndexOf(1007, QStringLiteral("reconnect")));
    // The commands do not follow the argument order. The call passes baud rate 19200, parity 2,
    // data bits 8, stop bits 2, and they go out as ATS323 baud rate, ATS324 data bits, ATS325 stop
    // bits, ATS326 parity.
    EXPECT_EQ((QStringList{"ATS323=19200\r", "ATS324=8\r", "ATS325=2\r", "ATS326=2\r"}), commandsOf(stack.Writes(2)));

    // The connection's own link comes back on channel 1.
    const std::vector<TConnectRecord> connects = stack.Connects();
    // Three attempts in all: the connection's own link, the configuration link on channel 2, and
    // the connection's link again.
    ASSERT_EQ(3u, connects.size());
    EXPECT_EQ((std::vector<int>{1, 2, 1}),
              (std::vector<int>{connects[0].channel, connects[1].channel, connects[2].channel}));
    ASSERT_TRUE(SpinUntil([&] { return BluetoothLinkState(handle) == TBluetoothConnection::StateConnected; }));
    EXPECT_EQ(RC_OK, send_data(handle, &byte, 1));

    // set_communication_params on the connection pauses it the same way;
    // the values are checked first.
    EXPECT_EQ(RC_INVALID_VALUE, set_communication_params(handle, 9600, 0, 8, 1));
    EXPECT_EQ(RC_OK, set_communication_params(handle, 9600, 0, 8, 0));
    // One reconnect from the first configuration and one from the accepted call; the refused call
    // with stop bits 1 did not pause the connection and adds none.
    EXPECT_EQ(2, events->Count(1007, QStringLiteral("reconnect")));
}

TEST_F(BluetoothTest, RetryingConnectionStaysQuietWhilePaused)
{
    TBluetoothTimings timings = fastTimings();
    // A greeting of 600 ms against an interval of 100 ms: a retry timer left running during the
    // pause would fire about five times before the first command.
    timings.reconnectMs = 100;
    timings.greetingMs = 600;
    SetBluetoothTimings(timings);
    stack.adapterOn = false;
    const int32_t handle = init_connection(ComTypeBluetooth, Addr(kAdapter), 0, nullptr, nullptr);
    ASSERT_GE(handle, 100);
    ASSERT_TRUE(SpinUntil([&] { return BluetoothLinkRetrying(handle); }));
    // The adapter answers again before the configuration, so that its link on channel 2 can come
    // up.
    stack.adapterOn = true;
    // Counts only the attempts of the connection itself; the configuration's own attempt is on
    // channel 2.
    auto channelOneConnects = [&] {
        int n = 0;
        for (const TConnectRecord &c : stack.Connects())
            n += c.channel == 1 ? 1 : 0;
        return n;
    };
    const int before = channelOneConnects();
    EXPECT_EQ(RC_OK, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 0, 8, 0));
    // Only the reconnect after the configuration, none during it.
    EXPECT_EQ(before + 1, channelOneConnects());
    ASSERT_TRUE(SpinUntil([&] { return BluetoothLinkState(handle) == TBluetoothConnection::StateConnected; }));
}

TEST_F(BluetoothTest, ARetryingLinkIsClosingOnRequestWhilePaused)
{
    // A link between two attempts has no link to end: it stays in state 4
    // (closing on request) while paused and connects again afterwards.
    TBluetoothTimings timings = fastTimings();
    // With an interval of one minute the retry timer cannot bring the link up within the test, so
    // the reconnect at the end has to come from the end of the pause.
    timings.reconnectMs = 60000;
    SetBluetoothTimings(timings);
    stack.adapterOn = false;
    const int32_t handle = init_connection(ComTypeBluetooth, Addr(kAdapter), 0, nullptr, nullptr);
    ASSERT_GE(handle, 100);
    // The first attempt is still running here; the retrying state begins only after it has failed.
    EXPECT_EQ(TBluetoothConnection::StateConnecting, BluetoothLinkState(handle));
    ASSERT_TRUE(SpinUntil([&] { return BluetoothLinkRetrying(handle); }));
    stack.adapterOn = true;
    std::vector<int> states;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { states.push_back(BluetoothLinkState(handle)); });
    probe.start(5);
    EXPECT_EQ(RC_OK, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 0, 8, 0));
    probe.stop();
    // The probe must have run at least once, or the loop below would check nothing.
    ASSERT_FALSE(states.empty());
    for (int state : states)
        EXPECT_EQ(TBluetoothConnection::StateClosing, state);
    ASSERT_TRUE(SpinUntil([&] { return BluetoothLinkState(handle) == TBluetoothConnection::StateConnected; }));
    EXPECT_FALSE(BluetoothLinkRetrying(handle));
}

TEST_F(BluetoothTest, AConnectionClosedWhilePausedForAConfiguration)
{
    struct Case
    {
        const char *what;
        bool rename;
        int32_t result;
    };
    // Setting the line of a connection that is gone fails; renaming the
    // adapter needs no connection and goes on.
    const Case cases[] = {{"serial parameters", false, RC_INVALID_HANDLE}, {"name", true, RC_OK}};
    // Both rounds use the same library and adapter address, so a pause left over from the first
    // would disturb the second.
    for (const Case &c : cases) {
        const int32_t handle = openConnected();
        // Queued now, so it runs in the first wait of the pause.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { EXPECT_EQ(RC_OK, close_connection(handle)); },
            Qt::QueuedConnection);
        // The queued close runs inside this call, after the connection has been paused, so the
        // call has to cope with a connection that vanishes while it waits.
        const int32_t result = c.rename ? pre_set_adapter_name(Addr(kAdapter), Addr(QStringLiteral("fan")))
                                        : pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 0, 8, 0);
        EXPECT_EQ(c.result, result) << c.what;
        EXPECT_EQ(0, check_handle(handle)) << c.what;
        // Nothing is left of it: the adapter can be configured again.
        EXPECT_EQ(RC_OK, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 0, 8, 0)) << c.what;
    }
}

// This test takes at least 2.3 seconds, from the greeting wait and three gaps between the four
// commands.
TEST_F(BluetoothTest, SerialParametersAreSentWithTheirGapsAfterTheGreeting)
{
    // The real intervals: greeting 2,000 ms, 100 ms between commands.
    TBluetoothTimings timings = fastTimings();
    timings.greetingMs = 2000;
    timings.commandGapMs = 100;
    SetBluetoothTimings(timings);
    EXPECT_EQ(RC_OK, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 0, 8, 0));

    const std::vector<TConnectRecord> connects = stack.Connects();
    ASSERT_EQ(1u, connects.size());
    EXPECT_EQ(2, connects[0].channel);
    // A configuration link may take 25 seconds to come up, against 10 seconds for a data link.
    EXPECT_EQ(25000, connects[0].timeoutMs);
    const std::vector<TWriteRecord> writes = stack.Writes(2);
    // Stop bits 0 are one stop bit.
    ASSERT_EQ((QStringList{"ATS323=9600\r", "ATS324=8\r", "ATS325=1\r", "ATS326=0\r"}), commandsOf(writes));
    // The span is measured from the start of the connect attempt, with 100 ms of tolerance on the
    // 2,000 ms greeting.
    EXPECT_GE(writes[0].atMs - connects[0].atMs, 1900);
    // Four writes have three gaps; each may fall short of the 100 ms by 5 ms of clock tolerance.
    for (size_t i = 1; i < writes.size(); ++i)
        EXPECT_GE(writes[i].atMs - writes[i - 1].atMs, 95) << i;
    EXPECT_TRUE(events->Has(1048));
    EXPECT_EQ(1, events->Count(1052));
    EXPECT_EQ(1, events->Count(1053));
    EXPECT_FALSE(events->Has(1035));
}

// Runs one configuration for each way an adapter may answer. commandsSent shows where it stopped:
// a bad answer ends the configuration, and the commands after it are never sent. An error to
// ATS324, the second command, therefore gives 2.
TEST_F(BluetoothTest, AdapterAnswersDecideTheConfigurationResult)
{
    struct Case
    {
        const char *what;
        TAdapterScript script;
        int32_t result;
        int commandsSent;
    };
    const Case cases[] = {
        {"answers split across receptions",
         [](const QByteArray &c) {
             // Joined, the pieces read \r\nOK\r\n, so the library has to collect received data
             // until the answer is complete instead of judging each piece.
             QList<QByteArray> a{"\r\nO", "K\r", "\n"};
             // The second OK for these two commands is split as well, between the carriage return
             // and the line feed.
             if (c.startsWith("ATS325") || c.startsWith("ATS326"))
                 a += QList<QByteArray>{"\r", "\nOK\r\n"};
             return a;
         },
         RC_OK, 4},
        {"error text for ATS324",
         [](const QByteArray &c) {
             return c.startsWith("ATS324") ? QList<QByteArray>{"\r\nERROR\r\n"} : answerOk(c);
         },
         RC_CONFIG_FAILED, 2},
        {"silence", [](const QByteArray &) { return QList<QByteArray>{}; }, RC_CONFIG_FAILED, 1},
        {"one OK where two are expected",
         [](const QByteArray &c) {
             // ATS325 needs two OKs, so one is an unfinished answer. It is the third command,
             // hence 3 sent.
             return c.startsWith("ATS325") ? QList<QByteArray>{"\r\nOK\r\n"} : answerOk(c);
         },
         RC_CONFIG_FAILED, 3},
        {"OK without the line start",
         [](const QByteArray &) { return QList<QByteArray>{"OK\r\n"}; }, RC_CONFIG_FAILED, 1},
    };
    for (const Case &c : cases) {
        // A stack for each case, so that Writes(2) counts only this case's commands.
        TFakeStack local;
        local.script = c.script;
        SetBluetoothStack(&local);
        // Event 1048 from an earlier case would otherwise be taken for this one.
        events->Clear();
        EXPECT_EQ(c.result, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 0, 8, 2)) << c.what;
        EXPECT_EQ(c.commandsSent, int(local.Writes(2).size())) << c.what;
        EXPECT_EQ(c.result == RC_OK, events->Has(1048)) << c.what;
        // The local stack ends with the loop body, so the fixture's stack has to be back in place
        // before that.
        SetBluetoothStack(&stack);
    }
}

TEST_F(BluetoothTest, RefusedValuesCauseNoRadioTraffic)
{
    struct Params
    {
        uint32_t baud;
        uint16_t parity, databits, stopbits;
    };
    // Each set has one bad value among good ones: parity 3, data bits 7, baud rate 1234, parity 4.
    for (const Params p : {Params{9600, 3, 8, 0}, Params{9600, 0, 7, 0}, Params{1234, 0, 8, 0}, Params{9600, 4, 8, 2}})
        EXPECT_EQ(RC_INVALID_VALUE, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), p.baud, p.parity,
                                                                 p.databits, p.stopbits))
            << p.baud << " " << p.parity << " " << p.databits;
    // Two names are too long, since 31 characters is the longest accepted, as AdapterIsRenamed
    // shows. The others hold a character that is refused: an umlaut, an underscore and a dot.
    for (const QString &name : {QString(32, QLatin1Char('a')), QString(40, QLatin1Char('b')),
                                QStringLiteral("L\u00fcfter"), QStringLiteral("fan_1"), QStringLiteral("a.b")})
        EXPECT_EQ(RC_INVALID_VALUE, pre_set_adapter_name(Addr(kAdapter), Addr(name))) << name.toStdString();
    // No client was made and the stack was not even loaded, so the values are checked before
    // anything touches Bluetooth.
    EXPECT_EQ(0, stack.ClientsMade());
    EXPECT_EQ(0, stack.Loads());
    // The values are fine here; only the connection type is refused, with a code of its own.
    EXPECT_EQ(RC_WRONG_TYPE, pre_set_communication_params(ComTypeTCP, Addr(kAdapter), 9600, 0, 8, 0));

    // Nor is an open connection to the adapter paused for them.
    const int32_t handle = openConnected();
    EXPECT_EQ(RC_INVALID_VALUE, set_communication_params(handle, 9600, 3, 8, 0));
    EXPECT_EQ(RC_INVALID_VALUE, set_communication_params(handle, 1234, 0, 8, 0));
    EXPECT_EQ(RC_INVALID_VALUE, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 4, 8, 0));
    EXPECT_EQ(RC_INVALID_VALUE, pre_set_adapter_name(Addr(kAdapter), Addr(QStringLiteral("L\u00fcfter"))));
    // Still the single attempt that opened the connection, so neither a pause nor a configuration
    // link took place.
    EXPECT_EQ(1u, stack.Connects().size());
    EXPECT_EQ(TBluetoothConnection::StateConnected, BluetoothLinkState(handle));
    EXPECT_FALSE(events->Has(1007, QStringLiteral("reconnect"))) << events->Dump().toStdString();
}

TEST_F(BluetoothTest, AdapterIsRenamed)
{
    // The fixed part has 17 characters including both blanks; 14 more make 31, the longest name
    // accepted.
    const QString name = QStringLiteral("ruvomarvo 4711-B ") + QString(14, QLatin1Char('x')); // 31 characters
    ASSERT_EQ(31, name.size());
    EXPECT_EQ(RC_OK, pre_set_adapter_name(Addr(kAdapter), Addr(name)));
    // The name goes out unchanged in a single command, blanks and hyphen included.
    EXPECT_EQ((QStringList{QStringLiteral("ATS301=") + name + QLatin1Char('\r')}), commandsOf(stack.Writes(2)));
    EXPECT_TRUE(events->Has(1051));

    stack.script = [](const QByteArray &) { return QList<QByteArray>{"\r\nERROR\r\n"}; };
    EXPECT_EQ(RC_CONFIG_FAILED, pre_set_adapter_name(Addr(kAdapter), Addr(QStringLiteral("fan 2"))));
    // Still only the event from the successful renaming; the refused one adds none.
    EXPECT_EQ(1, events->Count(1051));
}

TEST_F(BluetoothTest, ConfigurationOfAnAdapterThatDoesNotComeUpFails)
{
    // Goes through three causes from the outside in, each with a result of its own: an adapter
    // that does not answer, no radio, and no stack.
    stack.adapterOn = false;
    EXPECT_EQ(RC_CONFIG_FAILED, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 0, 8, 0));
    EXPECT_TRUE(stack.Writes(2).empty());
    stack.radios.clear();
    SetBluetoothStack(&stack); // chooses the radio again
    EXPECT_EQ(RC_NO_RADIO, pre_set_communication_params(ComTypeBluetooth, Addr(kAdapter), 9600, 0, 8, 0));
    stack.available = false;
    SetBluetoothStack(&stack); // loads the stack again
    EXPECT_EQ(RC_NO_STACK, pre_set_adapter_name(Addr(kAdapter), Addr(QStringLiteral("fan"))));
}

TEST_F(BluetoothTest, PairingResults)
{
    struct Case
    {
        QString error;
        int32_t result;
        // Text that event 1062 has to contain for this outcome.
        const char *number;
    };
    const Case cases[] = {
        {QString(), RC_OK, "0"},
        {QStringLiteral("org.bluez.Error.AlreadyExists"), RC_OK, "30"},
        {QStringLiteral("org.bluez.Error.AuthenticationRejected"), 17, "31"},
        {QStringLiteral("org.bluez.Error.AuthenticationCanceled"), 18, "33"},
        {QStringLiteral("org.bluez.Error.AuthenticationFailed"), RC_PAIRING_FAILED, "1"},
        {QStringLiteral("org.bluez.Error.ConnectionAttemptFailed"), RC_PAIRING_FAILED, "1"},
        {QStringLiteral("never"), RC_PAIRING_FAILED, "43"},
    };
    // All cases pair the same address in turn, so each outcome, failures included, must leave the
    // address free for the next.
    for (const Case &c : cases) {
        stack.pairingError = c.error;
        events->Clear();
        EXPECT_EQ(c.result, BluetoothPair(Addr(kAdapter))) << c.error.toStdString();
        // Event 1062 is expected for success as well as failure. AlreadyExists carries number 30
        // and still counts as RC_OK, so 1050, the event for a failure, must be absent there.
        EXPECT_TRUE(events->Has(1062, QString::fromLatin1(c.number))) << c.error.toStdString();
        EXPECT_EQ(c.result != RC_OK, events->Has(1050)) << c.error.toStdString();
        // Only the pairing that gets no answer is ended by the supervision time, 400 ms here, and
        // only that one logs 1061.
        EXPECT_EQ(c.error == QLatin1String("never"), events->Has(1061)) << c.error.toStdString();
        EXPECT_TRUE(events->Has(1060)) << c.error.toStdString();
    }
    EXPECT_EQ(int(std::size(cases)), stack.PairingsStarted());

    // Already paired: no pairing at all.
    stack.pairedAddresses << kAdapter;
    // A pairing that was tried would now fail, so RC_OK can only come from the address being
    // paired already.
    stack.pairingError = QStringLiteral("org.bluez.Error.AuthenticationFailed");
    EXPECT_EQ(RC_OK, BluetoothPair(Addr(kAdapter)));
    EXPECT_EQ(int(std::size(cases)), stack.PairingsStarted());
}

TEST_F(BluetoothTest, PairingUsesThePinSettingAndNeverLogsIt)
{
    // Nothing is set yet in the fresh settings directory, so the library falls back on its
    // built-in PIN.
    EXPECT_EQ(RC_OK, BluetoothPair(Addr(kAdapter)));
    EXPECT_EQ(QByteArray("830274"), stack.LastPin());
    {
        // The block ends the life of the settings object, which writes the value out before the
        // next pairing reads it.
        QSettings settings(QSettings::UserScope, QStringLiteral("Ruvomarvo"), QStringLiteral("Ventiq"));
        settings.setValue(QStringLiteral("Bluetooth/PairingPin"), QStringLiteral("402117"));
    }
    EXPECT_EQ(RC_OK, BluetoothPair(Addr(kAdapter)));
    EXPECT_EQ(QByteArray("402117"), stack.LastPin());
    EXPECT_TRUE(events->Has(1057, QStringLiteral("00:11:22:33:44:55")));
    // The capture covers both pairings, so neither the built-in PIN nor the one from the settings
    // may appear in a text.
    for (const buslib::TCapturedEvent &e : events->Entries()) {
        EXPECT_FALSE(e.text.contains(QLatin1String("830274"))) << e.text.toStdString();
        EXPECT_FALSE(e.text.contains(QLatin1String("402117"))) << e.text.toStdString();
    }
    // A PIN setting that is not six digits fails the pairing without trying.
    {
        QSettings settings(QSettings::UserScope, QStringLiteral("Ruvomarvo"), QStringLiteral("Ventiq"));
        settings.setValue(QStringLiteral("Bluetooth/PairingPin"), QStringLiteral("12ab"));
    }
    // An unchanged count afterwards shows that the PIN was refused before the stack was asked to
    // pair.
    const int started = stack.PairingsStarted();
    EXPECT_EQ(RC_PAIRING_FAILED, BluetoothPair(Addr(kAdapter)));
    EXPECT_EQ(started, stack.PairingsStarted());
}

TEST_F(BluetoothTest, SecondPairingOfTheSameAddressMeanwhileIsBusy)
{
    stack.pairingDelayMs = 300;
    // Starts at -1 so that a timer that never fired is not mistaken for a result.
    int32_t second = -1;
    int32_t other = -1;
    // Runs on the host's thread while the first pairing is waited for.
    QTimer::singleShot(50, [&] {
        second = BluetoothPair(Addr(kAdapter));
    });
    // The busy answer to the inner call must not disturb this outer one, which still ends with
    // RC_OK.
    EXPECT_EQ(RC_OK, BluetoothPair(Addr(kAdapter)));
    EXPECT_EQ(RC_BUSY, second);
    // Afterwards the address is free again.
    stack.pairingDelayMs = 10;
    other = BluetoothPair(Addr(kAdapter));
    EXPECT_EQ(RC_OK, other);
}

TEST_F(BluetoothTest, PairingWithoutStackOrRadio)
{
    stack.radios.clear();
    EXPECT_EQ(RC_NO_RADIO, BluetoothPair(Addr(kAdapter)));
    EXPECT_TRUE(events->Has(1047));
    stack.available = false;
    // Setting the stack again makes the library load it anew. The radios are still empty, so
    // RC_NO_STACK also shows that the stack is checked before the radio.
    SetBluetoothStack(&stack);
    EXPECT_EQ(RC_NO_STACK, BluetoothPair(Addr(kAdapter)));
    EXPECT_TRUE(events->Has(1044));
}

TBluetoothDevice device(const char *address, const char *name, uint32_t cod, bool paired = false)
{
    TBluetoothDevice d;
    d.address = QString::fromLatin1(address);
    d.name = QString::fromUtf8(name);
    d.classOfDevice = cod;
    d.paired = paired;
    return d;
}

// Takes all 64 characters and trims the blanks at the end. Zero bytes are not trimmed, so a
// comparison also demands that the field is padded with blanks.
QString text(const char (&field)[64])
{
    return QString::fromLatin1(field, 64).trimmed();
}

// Of eight devices found only 01 and 06 may remain. An adapter is kept if its name starts with
// "ruvomarvo ", matching case and blank, its class is 0x1F00 and it offers exactly two services; a
// service count that cannot be read does not rule it out.
TEST_F(BluetoothTest, SearchKeepsOnlyTheMakersAdapters)
{
    stack.discovered = {
        device("00:00:00:00:00:01", "ruvomarvo 0001", 0x1F00, true),
        device("00:00:00:00:00:02", "Ruvomarvo 0002", 0x1F00),    // case differs
        device("00:00:00:00:00:03", "ruvomarvo0003", 0x1F00),     // no blank
        device("00:00:00:00:00:04", "ruvomarvo 0004", 0x1F04),    // other class
        device("00:00:00:00:00:05", "ruvomarvo 0005", 0x1F00),    // three services
        device("(00:00:00:00:00:06)", "ruvomarvo 0006", 0x1F00),  // services unreadable: kept
        device("00:00:00:00:00:07", "phone", 0x5A020C),
        device("00:00:00:00:00:08", "ruvomarvo 0008", 0x1F00),    // one service
    };
    // Device 06 has no entry here, which makes its services unreadable.
    stack.services = {{"00:00:00:00:00:01", 2}, {"00:00:00:00:00:02", 2}, {"00:00:00:00:00:03", 2},
                      {"00:00:00:00:00:04", 2}, {"00:00:00:00:00:05", 3}, {"00:00:00:00:00:07", 2},
                      {"00:00:00:00:00:08", 1}};
    tautodetect_info info;
    get_first_device(&info, 5);
    EXPECT_EQ(5, int(info.typ));
    EXPECT_EQ(QStringLiteral("00:00:00:00:00:01"), text(info.adress));
    EXPECT_EQ(QStringLiteral("ruvomarvo 0001"), text(info.description));
    EXPECT_EQ(0, int(info.location));
    EXPECT_EQ(1, int(info.paired));
    get_next_device(&info);
    EXPECT_EQ(5, int(info.typ));
    // Discovered with parentheses around its address, the device is reported without them.
    EXPECT_EQ(QStringLiteral("00:00:00:00:00:06"), text(info.adress));
    EXPECT_EQ(0, int(info.paired));
    get_next_device(&info);
    // A typ of 0 ends the list after the two adapters.
    EXPECT_EQ(0, int(info.typ));
    EXPECT_TRUE(events->Has(1033, QStringLiteral("00:00:00:00:00:01")));
}

TEST_F(BluetoothTest, SearchEndsAtTheGuardWhenDiscoveryNeverCompletes)
{
    // Only the guard, 500 ms in fastTimings, can end this search.
    stack.discoveryCompletes = false;
    tautodetect_info info;
    get_first_device(&info, 5);
    EXPECT_EQ(0, int(info.typ));
    // The event says in German that nothing was found.
    EXPECT_TRUE(events->Has(1033, QStringLiteral("Nichts gefunden")));
}

TEST_F(BluetoothTest, HostMessageEndsTheDiscoveryWait)
{
    stack.discoveryCompletes = false;
    SetBluetoothTimings([] {
        TBluetoothTimings t = fastTimings();
        // The guard is put far beyond the 30 seconds allowed below, so only the posted message can
        // end the wait in time.
        t.discoveryGuardMs = 60000;
        return t;
    }());
    // Runs inside the loop in which get_first_device waits, since the timer belongs to the same
    // thread.
    QTimer::singleShot(50, [] { post_thread_message(RUVOCOM_MSG_DISCOVERY_DONE); });
    tautodetect_info info;
    const qint64 start = TFakeStack::NowMs();
    get_first_device(&info, 5);
    EXPECT_EQ(0, int(info.typ));
    EXPECT_LT(TFakeStack::NowMs() - start, 30000);
}

TEST_F(BluetoothTest, InformationRecordCarriesTheStackVersionOnceLoaded)
{
    TComLibInfo info;
    get_dll_info(&info);
    // The stack is loaded only when first needed, so before any connection the version is all
    // zeros.
    EXPECT_EQ(0, info.bluetooth_version[0]);
    // Opening a connection loads the stack, after which its version can be read.
    openConnected();
    get_dll_info(&info);
    EXPECT_EQ((std::vector<int>{5, 66, 0, 0}), (std::vector<int>{info.bluetooth_version[0], info.bluetooth_version[1],
                                                                 info.bluetooth_version[2], info.bluetooth_version[3]}));
}

} // namespace
