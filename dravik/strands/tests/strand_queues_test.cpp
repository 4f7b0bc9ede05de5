// The strand's building blocks on their own: answer queue, ad-hoc queue,
// scan queue, the automatic-addressing handler and the strand entry without
// a protocol library.

#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/InMemTables.h"
#include "dravik/strands/AbfrageQueue.h"
#include "dravik/strands/MODBUSAutoAddressHandler.h"
#include "dravik/strands/ScanQueue.h"
#include "dravik/strands/StrangAntwortQueue.h"
#include "dravik/strands/StrangEntry.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>

// Each part is driven directly with FCL lines, and what it returns, queues or reports through its
// callbacks is compared with literal texts. Much of the checking runs over tables of cases that
// build a fresh object per case; where one object takes a whole sequence of lines, later
// expectations depend on the earlier ones. Small helpers empty a queue or read a fixed number of
// lines, and two fixtures build scan queues and strand entries from lists of fans. The printer for
// QString sits in Qt's own namespace, since GoogleTest finds PrintTo by the namespace of the
// argument.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using dravik::TAntwortQueue;

namespace {

// Reading removes the lines, so the queue is empty afterwards and a second call returns an empty
// list. The order of the result is the order in which the lines would leave for the client.
QStringList Drain(TAntwortQueue &q)
{
    QStringList out;
    while (q.DataAvailable())
        out << q.Read();
    return out;
}

// The lines go in through AddQuery in the order given, but that is not the order of polling: the
// fan built from "b", "a" in ServesWhatThereIs is read as "a", "b".
TFanEntry Fan(const char *address, std::initializer_list<const char *> lines, int32_t device = 2)
{
    TFanEntry f;
    f.FAddress = QString::fromLatin1(address);
    f.FDeviceTypeID = device;
    for (const char *l : lines)
        f.AddQuery(QString::fromLatin1(l));
    return f;
}

// The scan queue is cyclic and does not run empty while a fan has lines, so the caller must say
// how many reads it wants. A read that finds nothing still counts and adds an empty string.
QStringList Reads(TScanQueue &q, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << q.Read().FCLCommand;
    return out;
}

// Stops at the first empty command, which is how the ad-hoc queue says it has nothing left. The
// lines are consumed on the way.
QStringList Lines(TAbfrageQueue &q)
{
    QStringList out;
    for (TQueueCommand c = q.Read(); !c.FCLCommand.isEmpty(); c = q.Read())
        out << c.FCLCommand;
    return out;
}

} // namespace

// ---- answer queue ----------------------------------------------------------

TEST(AntwortQueue, FailuresAndAcknowledgementsOvertakeAnswers)
{
    TAntwortQueue q;
    int notified = 0;
    q.SetNotify([&] { ++notified; });
    // Needed for the ERR_TIMEOUT line below: a queue that is not yet initialized drops timeouts
    // instead of queuing them.
    q.SetInitialized(true);
    q.Write(QStringLiteral("RETURN(GET(1:5, STATUS), 3);"));
    q.Write(QStringLiteral("RETURN(GET(1:6, STATUS), ERR_TIMEOUT);"));
    q.WriteACK(QStringLiteral("ACKGET(1:7, STATUS);"));
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(Drain(q), (QStringList{"RETURN(GET(1:6, STATUS), ERR_TIMEOUT);", "ACKGET(1:7, STATUS);",
                                     "RETURN(GET(1:5, STATUS), 3);"}));
    EXPECT_EQ(q.Read(), QString());
    // The queue has been read empty by now, so these are running totals and not fill levels: two
    // answers, three with the acknowledgement, one of them a failure.
    EXPECT_EQ(q.AnswerCount(), 2u);
    EXPECT_EQ(q.AnswerCountWithAck(), 3u);
    EXPECT_EQ(q.FailureCountSum(), 1u);
}

TEST(AntwortQueue, DropsInternalAnswersAndStartupTimeouts)
{
    // A line counts as a failure when it contains ERR_ or WAR_ in capitals with the underscore:
    // EERR_A matches, while ERRX, err_x and WAR) do not. INTERNAL must be followed by a comma to
    // be dropped, so "INTERNAL), ERR_OK" is queued and even counted as a failure, while a trailing
    // "INTERNAL," drops a line with ERR_A. Before initialization a timeout is dropped, but
    // ERR_NO_PERMISSION still gets through.
    struct Case
    {
        const char *line;
        bool initialized;
        bool queued;
        // Expected as a current failure count of 1. Dropped lines must leave the count at 0, even
        // if they carry an error code.
        bool failure;
    } cases[] = {
        {"RETURN(SET(1:5, INTERNAL, 7), ERR_OK);", true, false, false},
        {"RETURN(SET(1:5, INTERNAL, 7), ERR_TIMEOUT);", true, false, false},
        {"RETURN(GET(1:5, STATUS), ERR_TIMEOUT);", false, false, false},
        {"RETURN(GET(1:5, STATUS), ERR_TIMEOUT);", true, true, true},
        {"RETURN(GET(1:5, STATUS), ERR_NO_PERMISSION);", false, true, true},
        {"RETURN(GET(1:5, STATUS), WAR_RANGE);", true, true, true},
        {"RETURN(GET(1:5, STATUS), 12);", false, true, false},
        // the keys anywhere, also at the very end, and nothing that only
        // looks like them
        {"RETURN(GET(1:5, STATUS), ERR_", true, true, true},
        {"RETURN(GET(1:5, STATUS), WAR_", true, true, true},
        {"RETURN(GET(1:5, X), EERR_A);", true, true, true},
        {"RETURN(GET(1:5, STATUS), ERRX);", true, true, false},
        {"RETURN(GET(1:5, STATUS), err_x);", true, true, false},
        {"RETURN(GET(1:5, STATUS), WAR);", true, true, false},
        {"RETURN(SET(1:5, INTERNAL), ERR_OK);", true, true, true},
        {"RETURN(GET(1:5, X), ERR_A), INTERNAL,", true, false, false},
    };
    for (const Case &c : cases) {
        TAntwortQueue q;
        q.SetInitialized(c.initialized);
        q.Write(QString::fromLatin1(c.line));
        EXPECT_EQ(q.DataAvailable(), c.queued) << c.line;
        EXPECT_EQ(q.CurrentFailureCount(), c.failure ? 1u : 0u) << c.line;
    }
}

TEST(AntwortQueue, ReadingAcknowledgementsLeavesTheFailureCount)
{
    TAntwortQueue q;
    q.SetInitialized(true);
    q.WriteACK(QStringLiteral("ACKGET(1:5, STATUS);"));
    q.WriteACK(QStringLiteral("ACKGET(1:6, STATUS);"));
    q.Write(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_TIMEOUT);"));
    q.Write(QStringLiteral("RETURN(GET(1:6, STATUS), WAR_X);"));
    EXPECT_EQ(q.Read(), QStringLiteral("ACKGET(1:5, STATUS);"));
    EXPECT_EQ(q.Read(), QStringLiteral("ACKGET(1:6, STATUS);"));
    // Acknowledgements and failures come out in the order they were written, ahead of plain
    // answers, so the count may go down only when the line read is itself a failure. Here it stays
    // 2 after two acknowledgements, then falls to 1 and 0, while the sum stays 2.
    EXPECT_EQ(q.CurrentFailureCount(), 2u);
    q.Read();
    EXPECT_EQ(q.CurrentFailureCount(), 1u);
    q.Read();
    EXPECT_EQ(q.CurrentFailureCount(), 0u);
    EXPECT_EQ(q.FailureCountSum(), 2u);
}

TEST(AntwortQueue, CountersWrapAndListsAreBounded)
{
    // The counter restarts early: 0xFFFFFFFC goes to 0xFFFFFFFD and then straight to 0, without
    // passing through 0xFFFFFFFE and 0xFFFFFFFF.
    std::atomic<uint32_t> c{0xFFFFFFFCu};
    EXPECT_EQ(TAntwortQueue::Increment(c), 0xFFFFFFFDu);
    EXPECT_EQ(TAntwortQueue::Increment(c), 0u);

    TAntwortQueue q;
    // Ten lines more than fit. The surplus is discarded and not counted, so the answer count stops
    // at kMaxEntries.
    for (qsizetype i = 0; i < TAntwortQueue::kMaxEntries + 10; ++i)
        q.Write(QStringLiteral("RETURN(GET(1:5, STATUS), 1);"));
    EXPECT_EQ(q.AnswerCount(), uint32_t(TAntwortQueue::kMaxEntries));
    // Acknowledgements have their own room.
    q.WriteACK(QStringLiteral("ACKGET(1:5, STATUS);"));
    EXPECT_EQ(q.Read(), QStringLiteral("ACKGET(1:5, STATUS);"));
    EXPECT_GT(q.GetFillPercentage().AnswerQueue, 0);

    // Long lines are bounded by their characters, in both lists; a list that
    // was read empty takes lines again.
    const QString ack = QStringLiteral("ACKGET(1:5, ") + QString(1000, QLatin1Char('A')) + QStringLiteral(");");
    // An acknowledgement is 1014 characters long (12 + 1000 + 2) and a failure 1026 (16 + 1000 +
    // 10), so one round of the loop below offers 2040 characters.
    const QString failure = QStringLiteral("RETURN(GET(1:5, ") + QString(1000, QLatin1Char('B')) + QStringLiteral("), ERR_X);");
    TAntwortQueue big;
    big.SetInitialized(true);
    // The acknowledgements alone would already exceed the limit, by up to ten lines. With the
    // failures between them, the loop shows that both kinds draw on the same allowance of
    // characters.
    for (qsizetype i = 0; i < TAntwortQueue::kMaxCharacters / ack.size() + 10; ++i) {
        big.WriteACK(ack);
        big.Write(failure);
    }
    qsizetype characters = 0;
    for (QString line = big.Read(); !line.isEmpty(); line = big.Read())
        characters += line.size();
    EXPECT_LE(characters, TAntwortQueue::kMaxCharacters);
    // The lower bound makes sure that the character limit stopped the writing and not something
    // earlier: less than one acknowledgement plus one failure, 2040 characters, may remain unused.
    EXPECT_GT(characters, TAntwortQueue::kMaxCharacters - ack.size() - failure.size());
    big.Write(failure);
    EXPECT_EQ(big.Read(), failure);
}

// ---- ad-hoc queue ----------------------------------------------------------

TEST(AbfrageQueue, WriteKeyWrapsProtectedCommands)
{
    TInMemTables tables;
    TFCLAttribute a;
    a.FAttributID = 1;
    a.FFclName = QStringLiteral("SERIAL_NUMBER");
    a.FGetSet = QStringLiteral("LS");
    // This key is the number the expected "SET(1:5, INTERNAL, 7);" carries in front of a protected
    // command.
    a.FKey = 7;
    ASSERT_TRUE(tables.AddAttribute(a, 2));
    // The record is reused, so the second attribute keeps the key 7 and the access text of the
    // first.
    a.FAttributID = 2;
    a.FFclName = QStringLiteral("DATA_COMMUTATION_CONTROLLER");
    ASSERT_TRUE(tables.AddAttribute(a, 2));

    struct Case
    {
        const char *line;
        QStringList queued;
    } cases[] = {
        {"SET(1:5, SERIAL_NUMBER, 12);",
         {"SET(1:5, INTERNAL, 7);", "SET(1:5, SERIAL_NUMBER, 12);", "SET(1:5, INTERNAL, 0);"}},
        {"GET(1:5, SERIAL_NUMBER);", {"GET(1:5, SERIAL_NUMBER);"}},
        {"GET(1:5, DATA_COMMUTATION_CONTROLLER);",
         {"SET(1:5, INTERNAL, 7);", "GET(1:5, DATA_COMMUTATION_CONTROLLER);", "SET(1:5, INTERNAL, 0);"}},
        {"SET(1:5, STATUS, 1);", {"SET(1:5, STATUS, 1);"}},
    };
    // A SET of a keyed attribute is put between a line that writes the key to INTERNAL and one
    // that writes 0 there. A GET of SERIAL_NUMBER goes out bare although the attribute has a key,
    // while a GET of DATA_COMMUTATION_CONTROLLER is wrapped like a SET. STATUS is not in the
    // tables and passes unchanged.
    for (const Case &c : cases) {
        TAbfrageQueue q(1, 10, &tables);
        q.Write(QString::fromLatin1(c.line), 2);
        EXPECT_EQ(Lines(q), c.queued) << c.line;
    }
    TAbfrageQueue q(1, 1, &tables);
    // The result is 1 although the wrapped command puts three lines into the queue, so it must not
    // be read as the number of lines added.
    EXPECT_EQ(q.Write(QStringLiteral("SET(1:5, SERIAL_NUMBER, 12);"), 2), 1);
    // The first line read is the added key line, and it carries the device type of the command it
    // was made for.
    EXPECT_EQ(q.Read().DeviceTypeID, 2);
    Lines(q);
    // An empty queue does not block or fail: it returns an empty command with device type -1.
    const TQueueCommand empty = q.Read();
    EXPECT_EQ(empty.FCLCommand, QString());
    EXPECT_EQ(empty.DeviceTypeID, -1);
}

TEST(AbfrageQueue, CancelMatchesInterfaceFanAndAttributeExactly)
{
    // The lines are near misses of each other: 1:5 is the start of 1:50 and 1:500, SPEED is the
    // start of SPEED_MAX, 1:15 ends in 5, and 2:5 is the same fan number on another interface. A
    // plain text search would delete too much.
    const QStringList queued = {"GET(1:5, STATUS);",      "GET(1:50, STATUS);",      "GET(1:500, STATUS);",
                                "SET(1:5, SPEED, 3);",    "GET(2:5, STATUS);",       "GET(1:5, SPEED_MAX);",
                                "GET(1:5, SPEED);",       "GET(1:15, SPEED);"};
    struct Case
    {
        const char *fan;
        const char *attribute; // nullptr: all GETs of the fan
        QStringList left;
    } cases[] = {
        {"1:5", nullptr,
         {"GET(1:50, STATUS);", "GET(1:500, STATUS);", "SET(1:5, SPEED, 3);", "GET(2:5, STATUS);", "GET(1:15, SPEED);"}},
        {"1:5", "SPEED",
         {"GET(1:5, STATUS);", "GET(1:50, STATUS);", "GET(1:500, STATUS);", "GET(2:5, STATUS);", "GET(1:5, SPEED_MAX);",
          "GET(1:15, SPEED);"}},
        {"1:50", nullptr, {"GET(1:5, STATUS);", "GET(1:500, STATUS);", "SET(1:5, SPEED, 3);", "GET(2:5, STATUS);",
                           "GET(1:5, SPEED_MAX);", "GET(1:5, SPEED);", "GET(1:15, SPEED);"}},
    };
    // Without an attribute the SETs of the fan survive. With one, the SET goes as well: cancelling
    // SPEED for 1:5 removes both "SET(1:5, SPEED, 3);" and "GET(1:5, SPEED);". The remaining lines
    // keep their order.
    for (const Case &c : cases) {
        TAbfrageQueue q(1, 10, nullptr);
        for (const QString &l : queued)
            q.Write(l, 2);
        if (c.attribute)
            q.DeleteFCLCommandForFan(QString::fromLatin1(c.fan), QString::fromLatin1(c.attribute));
        else
            q.DeleteGetQueriesForFan(QString::fromLatin1(c.fan));
        EXPECT_EQ(Lines(q), c.left) << c.fan << " " << (c.attribute ? c.attribute : "");
    }
}

TEST(AbfrageQueue, FullQueueRefusesNewLines)
{
    TAbfrageQueue q(1, 10, nullptr);
    // The same line is written each time and takes a new place each time, so the ad-hoc queue does
    // not merge duplicates.
    for (int i = 0; i < TAbfrageQueue::kMaxEntries; ++i)
        ASSERT_NE(q.Write(QStringLiteral("GET(1:5, STATUS);"), 2), TAbfrageQueue::kRefused);
    EXPECT_EQ(q.Write(QStringLiteral("GET(1:5, STATUS);"), 2), TAbfrageQueue::kRefused);
    EXPECT_EQ(q.GetFillcount(), TAbfrageQueue::kMaxEntries);
    EXPECT_EQ(q.GetFillpercentage(), 100);
}

// ---- scan queue ------------------------------------------------------------

struct ScanQueueTest : ::testing::Test
{
    // Starts out null and is passed by reference to the constructor of the scan queue, which
    // creates the cache. The fixture owns it, so it outlives the queue, which is a local of the
    // test body.
    std::unique_ptr<TFanAnswerCache> cache;
    std::unique_ptr<TScanQueue> Make(std::vector<TFanEntry> fans)
    {
        return std::make_unique<TScanQueue>(1, 1, fans, cache, 2, 0);
    }
};

TEST_F(ScanQueueTest, LocalAndOtherFansTakeTurns)
{
    auto q = Make({Fan("1", {"L1", "L2"}), Fan("2", {"A1"}), Fan("3", {"B1"})});
    q->Setlocal(QStringLiteral("1"));
    // One fan that is not local is served with its whole set, then the local fan with its whole
    // set, then the next other fan. Fan 1 is therefore polled twice in the time fans 2 and 3 are
    // polled once each.
    EXPECT_EQ(Reads(*q, 9), (QStringList{"A1", "L1", "L2", "B1", "L1", "L2", "A1", "L1", "L2"}));
}

TEST_F(ScanQueueTest, ServesWhatThereIs)
{
    struct Case
    {
        std::vector<TFanEntry> fans;
        QStringList local;
        // The length of this list also sets how many reads are made. Repeated lines check that the
        // round starts again, and "" stands for a read that found nothing.
        QStringList reads;
    } cases[] = {
        {{}, {}, {"", ""}},
        {{Fan("1", {}), Fan("2", {})}, {}, {"", ""}},
        {{Fan("1", {"b", "a"}), Fan("2", {}), Fan("3", {"c"})}, {}, {"a", "b", "c", "a", "b", "c"}},
        // Every fan local: the empty other round never serves a local fan.
        {{Fan("1", {"a"}), Fan("2", {"b"}), Fan("3", {"c"})}, {"1", "2", "3"}, {"a", "b", "c", "a", "b", "c"}},
        // Fan 0 is not of the served mark and no fan of it has lines.
        {{Fan("1", {"a"}), Fan("2", {}), Fan("3", {})}, {"1"}, {"a", "a", "a"}},
        {{Fan("1", {}), Fan("2", {}), Fan("3", {"c"})}, {"1", "2"}, {"c", "c"}},
    };
    // In the third case the lines of fan 1 come out sorted, and fan 2, which has none, is skipped
    // without an empty read in its place.
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto q = Make(cases[i].fans);
        for (const QString &l : cases[i].local)
            q->Setlocal(l);
        EXPECT_EQ(Reads(*q, int(cases[i].reads.size())), cases[i].reads) << "case " << i;
    }
}

TEST_F(ScanQueueTest, EditsOfTheCyclicSets)
{
    auto q = Make({Fan("5", {"GET(1:5, STATUS);", "SET(1:5, SPEED, 7);"}), Fan("6", {})});
    // Adding a line that is already there reports success but stores nothing, so the set keeps its
    // two lines. An unknown fan gives false.
    EXPECT_TRUE(q->AddQueryEntry(QStringLiteral("5"), QStringLiteral("GET(1:5, STATUS);")));
    EXPECT_EQ(q->ReadAllQueryEntries(QStringLiteral("5")).size(), 2);
    EXPECT_FALSE(q->AddQueryEntry(QStringLiteral("7"), QStringLiteral("GET(1:7, STATUS);")));
    // The stored lines are rebuilt for the new address, and the value 7 of the SET is not carried
    // over.
    q->ChangeFanAddress(QStringLiteral("5"), QStringLiteral("7"));
    EXPECT_EQ(q->ReadAllQueryEntries(QStringLiteral("7")),
              (QStringList{"GET(1:7, STATUS);", "SET(1:7, SPEED);"}));
    EXPECT_TRUE(q->ReadAllQueryEntries(QStringLiteral("5")).isEmpty());
    EXPECT_TRUE(cache->HasFan(QStringLiteral("05"))); // keyed by the hex bus address

    q->AddFan(QStringLiteral("8"), 2);
    q->AddFan(QStringLiteral("8"), 2);
    q->AddFan(QString(), 2);
    // Fans 7, 6 and 8 remain: the second AddFan for 8 and the one with an empty address change
    // nothing.
    EXPECT_EQ(q->GetFanCount(), 3);
    q->Setlocal(QStringLiteral("8"));
    EXPECT_EQ(q->GetLocalCount(), 1);
    EXPECT_EQ(q->GetNonLocalCount(), 2);
    EXPECT_TRUE(q->DeleteFan(QStringLiteral("6")));
    EXPECT_FALSE(q->DeleteFan(QStringLiteral("6")));
    EXPECT_EQ(q->GetLocalCount(), 1);
    q->ResetLocal();
    EXPECT_EQ(q->GetLocalCount(), 0);
    // Fan 7 was the last one with lines, since fan 8 was added without a set, so the next read
    // finds nothing.
    q->DeleteAllQueueEntries(QStringLiteral("7"));
    EXPECT_EQ(q->Read().FCLCommand, QString());
}

TEST_F(ScanQueueTest, FanPlacedTwiceIsPolledOnceWithBothSets)
{
    // The second entry for fan 5 is merged into the first and keeps the first one's place before
    // fan 6. The line "s", present in both sets, is polled once per round.
    auto q = Make({Fan("5", {"a", "s"}), Fan("6", {"b"}), Fan("5", {"c", "s"})});
    EXPECT_EQ(q->GetFanCount(), 2);
    EXPECT_EQ(q->ReadAllQueryEntries(QStringLiteral("5")), (QStringList{"a", "c", "s"}));
    EXPECT_EQ(Reads(*q, 5), (QStringList{"a", "c", "s", "b", "a"}));
}

// ---- automatic addressing handler ------------------------------------------

TEST(AutoAddress, CommandsBecomeModbusTexts)
{
    // The decimal address 247 becomes the hex byte F7, while a 14-digit hex address is used as it
    // stands and selects Befehl 43 and 46 instead of 03 and 06. The value 18 is sent as the hex
    // word 0012. Commands that cannot be expressed this way are answered at once with err_syntax:
    // 999 does not fit a byte, 70000 does not fit 16 bits, and ZZ is not hex.
    struct Case
    {
        const char *fcl;
        const char *target; // nullptr: nothing sent
        const char *text;
        const char *immediate; // answer given without sending
    } cases[] = {
        {"GET(1:247, _DEVICE_ADDRESS);", "F7", "Adresse=D100;Befehl=03;Bereich=0001;", nullptr},
        {"SET(1:247, _DEVICE_ADDRESS, 18);", "F7", "Adresse=D100;Befehl=06;Daten=0012;Bereich=;", nullptr},
        {"SET(1:01020304050607, _DEVICE_ADDRESS, 18);", "01020304050607",
         "Adresse=D100;Befehl=46;Daten=0012;Bereich=;", nullptr},
        {"GET(1:01020304050607, _DEVICE_ADDRESS);", "01020304050607", "Adresse=D100;Befehl=43;Bereich=0001;", nullptr},
        {"GET(1:247, _RESET);", "F7", "Adresse=D000;Befehl=03;Daten=0002;Bereich=0001;", nullptr},
        {"SET(1:247, _RESET, 1);", "F7", "Adresse=D000;Befehl=06;Daten=0001;Bereich=;", nullptr},
        {"GET(1:247, _UNKNOWN);", nullptr, nullptr, "RETURN(GET(1:247, _UNKNOWN), err_syntax);"},
        {"SET(1:999, _DEVICE_ADDRESS, 18);", nullptr, nullptr, "RETURN(SET(1:999, _DEVICE_ADDRESS, 18), err_syntax);"},
        {"SET(1:247, _DEVICE_ADDRESS, 70000);", nullptr, nullptr,
         "RETURN(SET(1:247, _DEVICE_ADDRESS, 70000), err_syntax);"},
        {"SET(1:ZZ0203040506, _DEVICE_ADDRESS, 1);", nullptr, nullptr,
         "RETURN(SET(1:ZZ0203040506, _DEVICE_ADDRESS, 1), err_syntax);"},
    };
    for (const Case &c : cases) {
        QStringList sent, answers;
        // Target and text are added as two neighbouring entries, so a command that was sent once
        // gives a list of exactly two.
        TMODBUSAutoAddressHandler h([&](const QString &f, const QString &d) { sent << f << d; },
                                    [&](const QString &a) { answers << a; });
        TAnswerRecord rec;
        ParseFCLCommand(QString::fromLatin1(c.fcl), rec);
        h.SendFCL(rec);
        if (c.target)
            EXPECT_EQ(sent, (QStringList{c.target, c.text})) << c.fcl;
        else
            EXPECT_TRUE(sent.isEmpty()) << c.fcl;
        EXPECT_EQ(answers, c.immediate ? QStringList{c.immediate} : QStringList()) << c.fcl;
    }
}

TEST(AutoAddress, RepliesBecomeLowerCaseWords)
{
    // The data word 00 11 is answered as decimal 17, but a GET to a 14-digit address is answered
    // with that address. The same reply with Befehl=86 gives err_syntax for error 1 and
    // err_unknown for error 5, so the error number decides. Error 2 is answered even with an empty
    // fan and reply.
    struct Case
    {
        const char *fcl;
        const char *fan;
        const char *reply;
        int error;
        QStringList answers;
    } cases[] = {
        {"GET(1:247, _DEVICE_ADDRESS);", "F7", "Adresse=D100;Befehl=03;Daten=00 11;Bereich=01;", 0,
         {"RETURN(GET(1:247, _DEVICE_ADDRESS), 17);"}},
        {"GET(1:01020304050607, _DEVICE_ADDRESS);", "01020304050607", "Adresse=D100;Befehl=43;Daten=00 11;Bereich=01;",
         0, {"RETURN(GET(1:01020304050607, _DEVICE_ADDRESS), 01020304050607);"}},
        {"SET(1:247, _DEVICE_ADDRESS, 18);", "F7", "Adresse=D100;Befehl=06;Daten=00 12;Bereich=01;", 0,
         {"RETURN(SET(1:247, _DEVICE_ADDRESS, 18), err_ok);"}},
        {"SET(1:247, _DEVICE_ADDRESS, 18);", "F7", "Adresse=D100;Befehl=86;Daten=02;Bereich=01;", 1,
         {"RETURN(SET(1:247, _DEVICE_ADDRESS, 18), err_syntax);"}},
        {"SET(1:247, _DEVICE_ADDRESS, 18);", "F7", "Adresse=D100;Befehl=86;Daten=02;Bereich=01;", 5,
         {"RETURN(SET(1:247, _DEVICE_ADDRESS, 18), err_unknown);"}},
        {"GET(1:247, _RESET);", "F7", "Adresse=D000;Befehl=03;Daten=00 00;Bereich=01;", 0,
         {"RETURN(GET(1:247, _RESET), err_syntax);"}},
        {"GET(1:247, _DEVICE_ADDRESS);", "", "", 2, {"RETURN(GET(1:247, _DEVICE_ADDRESS), err_datacrash);"}},
        // Replies of other registers and texts that do not split are no answers.
        {"GET(1:247, _DEVICE_ADDRESS);", "F7", "Adresse=D001;Befehl=03;Daten=00 11;Bereich=01;", 0, {}},
        {"GET(1:247, _DEVICE_ADDRESS);", "F7", "garbage", 0, {}},
    };
    for (const Case &c : cases) {
        QStringList answers;
        TMODBUSAutoAddressHandler h([](const QString &, const QString &) {}, [&](const QString &a) { answers << a; });
        TAnswerRecord rec;
        ParseFCLCommand(QString::fromLatin1(c.fcl), rec);
        // Must come before OnAnswer: the reply does not contain the FCL command, yet the answer
        // repeats it, so the handler has to remember it from here.
        h.SendFCL(rec);
        h.OnAnswer(QString::fromLatin1(c.fan), QString::fromLatin1(c.reply), c.error);
        EXPECT_EQ(answers, c.answers) << c.fcl << " " << c.reply;
    }
}

// ---- strand entry without a protocol library -------------------------------

struct StrandEntryTest : ::testing::Test
{
    QStringList answers;
    std::unique_ptr<TStrangEntry> Make(int32_t stack, std::vector<TFanEntry> fans, int32_t iface = 1)
    {
        TStrangEntry::Setup s;
        s.ConfigurationID = 1;
        s.Writer = [this](const QString &a) { answers << a; };
        s.Fans = std::move(fans);
        s.IntfParams.IntfID = iface;
        s.IntfParams.StackID = stack;
        // An arbitrary mark: without a protocol library the constructor must leave the result
        // untouched, which the check below confirms.
        int32_t result = -7;
        auto e = std::make_unique<TStrangEntry>(std::move(s), result);
        EXPECT_EQ(result, -7);
        return e;
    }
};

TEST_F(StrandEntryTest, AdhocBrakeLetsOneScanLineThrough)
{
    for (auto [stack, brake] : {std::pair{1, 5}, std::pair{2, 15}, std::pair{3, 10}}) {
        auto e = Make(stack, {Fan("7", {"GET(1:7, STATUS);"})});
        EXPECT_EQ(e->AdhocBremse(), brake);
        // Enough ad-hoc lines that they cannot run out: the reads below take 2 * brake of them.
        // For stack 1 with a brake of 5 the pattern is aaaaaSaaaaaS, where the S is the cyclic
        // line of fan 7.
        for (int i = 0; i < 3 * brake; ++i)
            e->Write(QStringLiteral("GET(1:9, SPEED);"), 2);
        QString pattern;
        for (int i = 0; i < 2 * (brake + 1); ++i)
            pattern += e->Read().FCLCommand.contains(QLatin1String("1:7")) ? QLatin1Char('S') : QLatin1Char('a');
        EXPECT_EQ(pattern, (QString(brake, QLatin1Char('a')) + QLatin1Char('S')).repeated(2)) << stack;
    }
}

TEST_F(StrandEntryTest, IdleLineWhenBothQueuesAreEmpty)
{
    // The idle line is fixed. It uses neither interface 4 nor fan 7 nor the fan's device type 2,
    // but it needs a fan on the strand: without one the read stays empty.
    auto e = Make(2, {Fan("7", {})}, 4);
    const TQueueCommand c = e->Read();
    EXPECT_EQ(c.FCLCommand, QStringLiteral("GET(1:1, START_PWM);"));
    EXPECT_EQ(c.DeviceTypeID, 1);
    auto none = Make(2, {});
    EXPECT_EQ(none->Read().FCLCommand, QString());
}

TEST_F(StrandEntryTest, LinesOfTheStrand)
{
    auto e = Make(2, {Fan("7", {"GET(1:7, STATUS);"}), Fan("8", {})});
    struct Case
    {
        const char *line;
        // False does not mean that the line failed: CANCEL and DEFINE_LOCAL return false and still
        // take effect, as the checks after the loop show.
        bool result;
    } cases[] = {
        {"GET(1:7, SPEED);", true},
        {"GET(1:70, SPEED);", true},
        {"SET(1:7, STATUS, 1);", true},
        {"GET(1:7, STATUS);", true},
        {"CANCEL(1:7, STATUS);", false},
        {"DEFINE_SCANNING(1:7, SPEED);", true},
        {"DEFINE_SCANNING(1:9, SPEED);", false},
        {"UNDEFINE_SCANNING(1:7, STATUS);", true},
        {"DEFINE_LOCAL(1:8);", false},
        {"SET(1:7, _UNKNOWN, 1);", false},
    };
    // The lines build on each other and their order matters. CANCEL removes both the SET and the
    // GET of STATUS queued before it, leaving the two SPEED lines. DEFINE_SCANNING adds SPEED to
    // the cyclic set of fan 7 as a GET, and UNDEFINE_SCANNING then takes STATUS out.
    for (const Case &c : cases)
        EXPECT_EQ(e->Write(QString::fromLatin1(c.line), 2), c.result) << c.line;
    EXPECT_EQ(e->ScanQueue()->ReadAllQueryEntries(QStringLiteral("7")), QStringList{"GET(1:7, SPEED);"});
    EXPECT_EQ(e->ScanQueue()->GetLocalCount(), 1);
    e->Write(QStringLiteral("UNDEFINE_LOCAL_ALL;"), 0);
    EXPECT_EQ(e->ScanQueue()->GetLocalCount(), 0);
    // This also empties the ad-hoc queue for the next step, where CANCEL with fan 0 must clear the
    // lines of both fan 7 and fan 8.
    EXPECT_EQ(Lines(*e->AdhocQueue()), (QStringList{"GET(1:7, SPEED);", "GET(1:70, SPEED);"}));

    e->Write(QStringLiteral("GET(1:7, SPEED);"), 2);
    e->Write(QStringLiteral("GET(1:8, SPEED);"), 2);
    e->Write(QStringLiteral("CANCEL(1:0);"), 2);
    EXPECT_EQ(e->GetFillCount(), 0);
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(StrandEntryTest, AddressChangeMovesTheFanAfterReset)
{
    auto e = Make(1, {Fan("12/3", {"GET(1:12/3, STATUS);"})});
    // The cache is keyed by the hex form of the address: 12/3 is 0C/03 here, and after the move
    // 14/5 is 0E/05.
    e->AnswerCache()->AddAttributeCacheData(QStringLiteral("0C/03"), 5, QStringLiteral("9"),
                                            TAttributCacheEntryType::onetime, QLatin1Char('A'), QLatin1Char('I'));
    e->Write(QStringLiteral("SET(1:12/3, FAN_GROUP, 14);"), 1);
    EXPECT_EQ(e->PendingAddress(QStringLiteral("12/3")), QStringLiteral("14/3"));
    e->Write(QStringLiteral("SET(1:12/3, FAN_ADDRESS, 5);"), 1);
    EXPECT_EQ(e->PendingAddress(QStringLiteral("12/3")), QStringLiteral("14/5"));
    // Until the RESET the fan is still polled under its old address; the new one is only
    // remembered.
    EXPECT_EQ(e->ScanQueue()->ReadAllQueryEntries(QStringLiteral("12/3")).size(), 1);
    e->Write(QStringLiteral("SET(1:12/3, RESET, 1);"), 1);
    EXPECT_EQ(e->PendingAddress(QStringLiteral("12/3")), QString());
    EXPECT_EQ(e->ScanQueue()->ReadAllQueryEntries(QStringLiteral("14/5")), QStringList{"GET(1:14/5, STATUS);"});
    EXPECT_EQ(e->AnswerCache()->GetAttributeCacheData(5, QStringLiteral("0E/05")).StackCommandData, QStringLiteral("9"));
    // The address handling does not swallow the commands: the two address SETs and the RESET are
    // also queued for the device.
    EXPECT_EQ(e->GetFillCount(), 3);

    // A later address request replaces a pending one.
    e->Write(QStringLiteral("SET(1:14/5, DEVICE_ADDRESS, 16/1);"), 1);
    e->Write(QStringLiteral("SET(1:14/5, DEVICE_ADDRESS, 16/2);"), 1);
    EXPECT_EQ(e->PendingAddress(QStringLiteral("14/5")), QStringLiteral("16/2"));
}

TEST_F(StrandEntryTest, GroupOrNumberAloneKeepsTheOtherPartOfTheAddress)
{
    struct Case
    {
        QStringList lines;
        const char *moved;
    } cases[] = {
        {{"SET(1:12/3, FAN_GROUP, 14);"}, "14/3"},
        {{"SET(1:12/3, FAN_ADDRESS, 5);"}, "12/5"},
        {{"SET(1:12/3, FAN_ADDRESS, 5);", "SET(1:12/3, FAN_GROUP, 14);"}, "14/5"},
        {{"SET(1:12/3, FAN_GROUP, 14);", "SET(1:12/3, FAN_GROUP, 15);"}, "15/3"},
    };
    // Each part is changed on top of what is already pending, so number and group may come in
    // either order, and a second group replaces the first while number 3 stays.
    for (const Case &c : cases) {
        auto e = Make(1, {Fan("12/3", {"GET(1:12/3, STATUS);"})});
        for (const QString &line : c.lines)
            e->Write(line, 1);
        e->Write(QStringLiteral("SET(1:12/3, RESET, 1);"), 1);
        const QString moved = QString::fromLatin1(c.moved);
        EXPECT_EQ(e->ScanQueue()->ReadAllQueryEntries(moved), QStringList{"GET(1:" + moved + ", STATUS);"})
            << c.lines.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(StrandEntryTest, PendingAddressChangesAreBounded)
{
    auto e = Make(1, {Fan("12/3", {"GET(1:12/3, STATUS);"})});
    e->Write(QStringLiteral("SET(1:12/3, FAN_GROUP, 14);"), 1);
    // Offers the addresses 1000 to 2999. When the limit is reached, new fans are turned away and
    // older entries are kept, so 1000 is still pending and 2999 is not.
    for (int i = 0; i < 2000; ++i)
        e->Write(QStringLiteral("SET(1:%1, DEVICE_ADDRESS, 7);").arg(1000 + i), 1);
    EXPECT_EQ(e->PendingAddress(QStringLiteral("1000")), QStringLiteral("7"));
    EXPECT_EQ(e->PendingAddress(QStringLiteral("2999")), QString());
    // A fan already waiting for its change still gets it.
    e->Write(QStringLiteral("SET(1:12/3, FAN_ADDRESS, 5);"), 1);
    e->Write(QStringLiteral("SET(1:12/3, RESET, 1);"), 1);
    EXPECT_EQ(e->ScanQueue()->ReadAllQueryEntries(QStringLiteral("14/5")), QStringList{"GET(1:14/5, STATUS);"});
}

TEST_F(StrandEntryTest, FloodedStrandRefusesWithAnError)
{
    auto e = Make(2, {Fan("7", {})});
    for (int i = 0; i < TAbfrageQueue::kMaxEntries; ++i)
        e->Write(QStringLiteral("GET(1:7, SPEED);"), 2);
    EXPECT_TRUE(answers.isEmpty());
    // A line refused for lack of room is reported twice over: by the result and by an answer that
    // quotes the command, so the sender is not left waiting.
    EXPECT_FALSE(e->Write(QStringLiteral("GET(1:7, STATUS);"), 2));
    EXPECT_EQ(answers, QStringList{"RETURN(GET(1:7, STATUS), ERR_UNKNOWN);"});

    // The cyclic set of one fan is bounded too; a fan the strand does not
    // have still changes nothing without an answer.
    answers.clear();
    // These lines go to the cyclic set and are accepted although the ad-hoc queue is still full.
    // Fan 7 starts with no lines, so exactly kMaxLinesPerFan different ones fit.
    for (int i = 0; i < TScanQueue::kMaxLinesPerFan; ++i)
        EXPECT_TRUE(e->Write(QStringLiteral("DEFINE_SCANNING(1:7, A%1);").arg(i), 2)) << i;
    // A line already in the full set needs no new place and still succeeds.
    EXPECT_TRUE(e->Write(QStringLiteral("DEFINE_SCANNING(1:7, A0);"), 2));
    EXPECT_FALSE(e->Write(QStringLiteral("DEFINE_SCANNING(1:8, B);"), 2));
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_FALSE(e->Write(QStringLiteral("DEFINE_SCANNING(1:7, B);"), 2));
    EXPECT_EQ(answers, QStringList{"RETURN(DEFINE_SCANNING(1:7, B), ERR_UNKNOWN);"});
}

int main(int argc, char **argv)
{
    // Lives until the tests have finished, so that Qt code that expects an application object
    // finds one.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
