// The bus-stack sender: supervision interval, three sends then ERR_TIMEOUT,
// the pause after a reception, dropped late replies, automatic addressing.

#include "dravik/fcl/BusstackSender.h"
#include "dravik/fcl/tests/InterpreterFixture.h"

#include <QElapsedTimer>

#include <stdexcept>
#include <vector>

namespace {

// One call of the send function, with its arguments turned into texts during the call. The time is
// in milliseconds since SetUp started the clock.
struct SentRecord
{
    QString intf, fan, text;
    qint64 at;
};
// These are globals because the send function is a plain function pointer and cannot capture the
// fixture. SetUp must clear them, or sends of an earlier test would be counted.
std::vector<SentRecord> gSends;
QElapsedTimer gClock;

int32_t RecordingSend(const TAddress *intf, const TAddress *fan, const TAnswer *text)
{
    gSends.push_back({AddressToString(*intf), AddressToString(*fan), AnswerToString(*text), gClock.elapsed()});
    return 0;
}

// One call of the sender's answer handler, stamped with the same clock as the sends so that the
// two can be compared.
struct Received
{
    QString fan, data;
    bool error;
    qint64 at;
};

// Puts the sender between two fakes: RecordingSend takes what goes to the bus, and Reply plays the
// protocol library's answer. Make must come before Reply, which uses the sender. The sender is
// declared after the received list and is therefore destroyed first, so its handler cannot write
// to a list that is gone.
struct SenderFixture : ::testing::Test
{
    std::vector<Received> received;
    std::unique_ptr<TBusstackSender> sender;

    void SetUp() override
    {
        TestApp();
        gSends.clear();
        gClock.start();
    }
    void Make(int32_t type, int32_t stack, int32_t baud, int32_t timeout)
    {
        sender = std::make_unique<TBusstackSender>(
            &RecordingSend,
            [this](const QString &fan, const QString &data, bool error) {
                received.push_back({fan, data, error, gClock.elapsed()});
            },
            QStringLiteral("/dev/pts/77"), type, stack, baud, timeout);
    }
    // Enters through the static callback with the sender's callback object, as the library would.
    // Delivery happens within this call, which is why tests check the received list right after it
    // without waiting.
    void Reply(const QString &fan, const QString &text, uint8_t err)
    {
        TAddress i, f;
        TAnswer t;
        StringToAddress(QStringLiteral("/dev/pts/77"), i);
        StringToAddress(fan, f);
        StringToAnswer(text, t);
        TBusstackSender::AnswerCallback(sender->CallbackObject(), &i, &f, &t, err);
    }
};

} // namespace

TEST(BusstackSenderTiming, IntervalAndGapTables)
{
    // The floor is applied before the line extra is added: 50 is raised to 100 and then gets 46,
    // which makes 146. Adding first would give 96 and end at the floor of 100. In the last row
    // 70000 wraps to 70000 - 65536 = 4464.
    const struct {
        int32_t type, stack, baud, timeout, interval;
    } intervals[] = {
        {ComTypeBluetooth, 1, 9600, 50, 200},  // Bluetooth floor
        {ComTypeRS232, 2, 9600, 50, 146},      // 100 floor + 46 at 9600 on Modbus
        {ComTypeRS232, 1, 2400, 300, 300},     // ruvoBUS: no extra
        {ComTypeRS232, 2, 4800, 100, 192},     // +92
        {ComTypeRS232, 2, 2400, 100, 283},     // +183
        {ComTypeRS232, 2, 19200, 100, 100},    // fast line: no extra
        {ComTypeBluetooth, 2, 9600, 500, 546}, // above the floor
        {ComTypeTCP, 2, 0, 50, 100},           // baud rate unset: no extra, no division by zero
        {ComTypeRS232, 1, 9600, 70000, 4464},  // compared as 16-bit value
    };
    for (const auto &c : intervals)
        EXPECT_EQ(TBusstackSender::TimeoutInterval(c.type, c.stack, c.baud, c.timeout), c.interval)
            << c.type << "/" << c.stack << "/" << c.baud << "/" << c.timeout;

    // 5 ms is the least gap. Only slow lines on stack 2 need more, so 1200 baud gives 33 there but
    // stays at 5 on stack 1, and an unset baud rate falls back to 5.
    const struct {
        int32_t stack, baud, gap;
    } gaps[] = {{1, 1200, 5}, {2, 19200, 5}, {2, 9600, 5}, {2, 4800, 9}, {2, 1200, 33}, {2, 0, 5}};
    for (const auto &c : gaps)
        EXPECT_EQ(TBusstackSender::MinimumGap(c.stack, c.baud), c.gap) << c.stack << "/" << c.baud;
}

TEST_F(SenderFixture, SilentFanGetsThreeSendsThenTimeout)
{
    Make(ComTypeRS232, 1, 9600, 150);
    // 150 lies above the floor and stack 1 adds no extra, so the time limits below can be counted
    // in plain multiples of 150.
    ASSERT_EQ(sender->Interval(), 150);
    sender->StackSend(QStringLiteral("0C/03"), QStringLiteral("Adresse=10;Befehl=00;Bereich=;"));
    ASSERT_TRUE(WaitFor([&] { return !received.empty(); }));
    ASSERT_EQ(gSends.size(), 3u);
    for (const auto &s : gSends) {
        EXPECT_EQ(s.intf, QStringLiteral("/dev/pts/77"));
        EXPECT_EQ(s.fan, QStringLiteral("0C/03"));
        EXPECT_EQ(s.text, QStringLiteral("Adresse=10;Befehl=00;Bereich=;"));
    }
    // Repeats follow one interval apart; the answer comes after the third.
    EXPECT_GE(gSends[1].at - gSends[0].at, 145);
    // The 5 ms below the interval leaves room for timer tolerance and for clock readings cut to
    // whole milliseconds.
    EXPECT_GE(gSends[2].at - gSends[1].at, 145);
    // The third send also gets its full interval: sends at about 0, 150 and 300, then the timeout
    // at about 450.
    EXPECT_GE(received[0].at - gSends[0].at, 3 * 150 - 5);
    EXPECT_EQ(received[0].fan, QStringLiteral("0C/03"));
    EXPECT_EQ(received[0].data, QStringLiteral("ERR_TIMEOUT"));
    EXPECT_TRUE(received[0].error);
    // More than two further intervals, long enough for a fourth send or a second timeout to show
    // up.
    Spin(400);
    EXPECT_EQ(gSends.size(), 3u);
    EXPECT_EQ(received.size(), 1u);
}

// A request sent while the supervision of an answered one would still run
// gets its own full interval before it is repeated.
TEST_F(SenderFixture, EachRequestIsSupervisedFromItsOwnSend)
{
    Make(ComTypeRS232, 1, 9600, 150);
    sender->StackSend(QStringLiteral("0C/03"), QStringLiteral("first"));
    Reply(QStringLiteral("0C/03"), QStringLiteral("r"), 0);
    ASSERT_EQ(received.size(), 1u);
    // Leaves about 70 ms of the first request's interval. If that supervision still ran, it would
    // repeat "second" after some 70 ms, and the limit of 145 below would catch it.
    Spin(80);
    sender->StackSend(QStringLiteral("0C/03"), QStringLiteral("second"));
    ASSERT_EQ(gSends.size(), 2u);
    ASSERT_TRUE(WaitFor([&] { return gSends.size() == 3; }));
    EXPECT_EQ(gSends[2].text, QStringLiteral("second"));
    EXPECT_GE(gSends[2].at - gSends[1].at, 145);
    Reply(QStringLiteral("0C/03"), QStringLiteral("r2"), 0);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].data, QStringLiteral("r2"));
    Spin(400); // nothing more: the answered request is not repeated
    EXPECT_EQ(gSends.size(), 3u);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(SenderFixture, ReplyAfterSecondSendIsDeliveredAndLateRepliesAreDropped)
{
    // A timeout of 100 on stack 1 gives an interval of 100, so the wait of 350 below spans three
    // of them.
    Make(ComTypeRS232, 1, 9600, 100);
    sender->StackSend(QStringLiteral("01"), QStringLiteral("A"));
    ASSERT_TRUE(WaitFor([&] { return gSends.size() == 2; }));
    Reply(QStringLiteral("01"), QStringLiteral("Adresse=10;Befehl=00;Daten=2A;Bereich=;"), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(received[0].error);
    EXPECT_EQ(received[0].data, QStringLiteral("Adresse=10;Befehl=00;Daten=2A;Bereich=;"));
    Spin(350);
    EXPECT_EQ(gSends.size(), 2u); // supervision stopped

    // A second reply with nothing outstanding goes nowhere.
    Reply(QStringLiteral("01"), QStringLiteral("late"), 0);
    EXPECT_EQ(received.size(), 1u);

    // A reply after ERR_TIMEOUT is not taken as the answer to the next request.
    received.clear();
    // Emptied so that the counts below start with B: its three sends plus the first one of C make
    // 4.
    gSends.clear();
    sender->StackSend(QStringLiteral("02"), QStringLiteral("B"));
    ASSERT_TRUE(WaitFor([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].data, QStringLiteral("ERR_TIMEOUT"));
    // Nothing is outstanding once ERR_TIMEOUT has been delivered, so this reply is dropped and not
    // kept for C.
    Reply(QStringLiteral("02"), QStringLiteral("too late"), 0);
    EXPECT_EQ(received.size(), 1u);
    sender->StackSend(QStringLiteral("03"), QStringLiteral("C"));
    ASSERT_TRUE(WaitFor([&] { return gSends.size() == 4; }));
    Reply(QStringLiteral("03"), QStringLiteral("answer to C"), 0);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].data, QStringLiteral("answer to C"));
    EXPECT_EQ(gSends.size(), 4u); // count restarted at 1 for C
}

TEST_F(SenderFixture, ErrorReplyKinds)
{
    Make(ComTypeRS232, 2, 19200, 100);
    // Only err 1 marks the answer as an error. With err 2 the address and the text are empty, yet
    // the reply still reaches the handler and counts as the answer to the request sent to 11.
    const struct {
        uint8_t err;
        const char *text;
        bool error;
    } cases[] = {{0, "Daten=01;", false}, {1, "Befehl=83;", true}, {2, "", false}};
    for (const auto &c : cases) {
        received.clear();
        sender->StackSend(QStringLiteral("11"), QStringLiteral("X"));
        // From the second round on, the pause after the previous reply can hold the send back, so
        // it has to be waited for. Clearing the sends at the end of each round keeps this wait
        // from being met by an old one.
        ASSERT_TRUE(WaitFor([&] { return !gSends.empty(); }));
        Reply(c.err == 2 ? QString() : QStringLiteral("11"), QString::fromLatin1(c.text), c.err);
        ASSERT_EQ(received.size(), 1u) << int(c.err);
        EXPECT_EQ(received[0].error, c.error) << int(c.err);
        EXPECT_EQ(received[0].data, QString::fromLatin1(c.text));
        gSends.clear();
    }
}

TEST_F(SenderFixture, NextRequestWaitsForTheGapWithoutBlocking)
{
    Make(ComTypeRS232, 2, 1200, 500); // 33 ms gap on a 1200 baud Modbus line
    ASSERT_EQ(sender->Gap(), 33);
    sender->StackSend(QStringLiteral("11"), QStringLiteral("first"));
    // Nothing has been received yet, so there is no pause to keep and the first request goes out
    // within StackSend itself.
    ASSERT_EQ(gSends.size(), 1u);
    Reply(QStringLiteral("11"), QStringLiteral("r"), 0);
    // Read after Reply has returned, so slightly later than the reception from which the gap runs.
    // The limit below is therefore 32 and not 33.
    const qint64 replyAt = gClock.elapsed();
    sender->StackSend(QStringLiteral("11"), QStringLiteral("second"));
    EXPECT_EQ(gSends.size(), 1u); // not yet: StackSend returned without sleeping
    ASSERT_TRUE(WaitFor([&] { return gSends.size() == 2; }));
    EXPECT_GE(gSends[1].at - replyAt, 32);
}

TEST_F(SenderFixture, ConfidentialDataIsRedacted)
{
    // The key is matched in either case, and its value is replaced up to the next semicolon or the
    // end of the text. The fixed *** does not show the length of the data. Spacing, the other
    // fields and a missing final semicolon stay as they are.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"Adresse=0001; Befehl=10; Daten=41424344; Bereich=0002;", "Adresse=0001; Befehl=10; Daten=***; Bereich=0002;"},
        {"adresse=1;befehl=10;daten=FF", "adresse=1;befehl=10;daten=***"},
        {"Adresse=1;Befehl=03;Bereich=1;", "Adresse=1;Befehl=03;Bereich=1;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TBusstackSender::RedactData(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
}

TEST_F(SenderFixture, AutoAddressingTakesRepliesAndEndsTheOutstandingRequest)
{
    Make(ComTypeRS232, 2, 19200, 100);
    std::vector<std::pair<QString, int32_t>> autoReplies;
    sender->StackSend(QStringLiteral("11"), QStringLiteral("pending"));
    // While this callback is set, replies go to it and not to the normal handler. It gets the
    // error number itself, where the handler gets only a bool.
    sender->SetAutoAddrCallback([&](const QString &, const QString &data, int32_t err) {
        autoReplies.emplace_back(data, err);
    });
    Reply(QStringLiteral("05"), QStringLiteral("auto"), 2);
    sender->RawSend(QStringLiteral("05"), QStringLiteral("raw"));
    // Longer than three intervals of 100, in which "pending" would otherwise have been repeated
    // twice and timed out. The two sends counted below are "pending" and "raw", so RawSend is not
    // repeated either.
    Spin(350);
    EXPECT_TRUE(received.empty());
    ASSERT_EQ(autoReplies.size(), 1u);
    EXPECT_EQ(autoReplies[0].second, 2);
    EXPECT_EQ(gSends.size(), 2u); // no repetition while the addressing runs

    // Ending the addressing closes the request that was held up: its caller gets one ERR_TIMEOUT,
    // and it is not sent again.
    sender->SetAutoAddrCallback(nullptr);
    ASSERT_TRUE(WaitFor([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].fan, QStringLiteral("11"));
    EXPECT_EQ(received[0].data, QStringLiteral("ERR_TIMEOUT"));
    EXPECT_EQ(gSends.size(), 2u);

    // Nothing outstanding at the start: nothing to end.
    received.clear();
    sender->SetAutoAddrCallback([](const QString &, const QString &, int32_t) {});
    sender->SetAutoAddrCallback(nullptr);
    Spin(300);
    EXPECT_TRUE(received.empty());
}

TEST_F(SenderFixture, ThrowingHandlerGetsOneTimeoutAndStaleObjectsReachNothing)
{
    int calls = 0;
    QString last;
    // Built without Make because the handler has to throw. It refers to locals of this test, while
    // the sender belongs to the fixture and would outlive them without the reset further down.
    sender = std::make_unique<TBusstackSender>(
        &RecordingSend,
        [&](const QString &, const QString &data, bool) {
            ++calls;
            last = data;
            // Only the first call throws. The count is raised before that, so the second call,
            // which brings the timeout, returns normally.
            if (calls == 1)
                throw std::runtime_error("handler failed");
        },
        QStringLiteral("/dev/pts/77"), ComTypeRS232, 1, 9600, 100);
    sender->StackSend(QStringLiteral("01/01"), QStringLiteral("X"));
    Reply(QStringLiteral("01/01"), QStringLiteral("data"), 0);
    // The exception stays inside the sender and does not come out of Reply. The request is closed
    // by a second handler call with ERR_TIMEOUT, so the caller still gets a final answer.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last, QStringLiteral("ERR_TIMEOUT"));

    // Has to be fetched while the sender exists. Afterwards it stands for the pointer that a
    // protocol library may still hold and use for a late reply.
    void *stale = sender->CallbackObject();
    sender.reset();
    TAddress i, f;
    TAnswer t;
    StringToAddress(QString(), i);
    StringToAddress(QString(), f);
    StringToAnswer(QStringLiteral("x"), t);
    TBusstackSender::AnswerCallback(stale, &i, &f, &t, 0); // must not touch the freed sender
    EXPECT_EQ(calls, 2);
}
