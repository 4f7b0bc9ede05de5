// The IO engine with in-test readers, a capturing send callback, a recorded
// relay callback and a test clock on a wall clock the test moves; ticks are
// the handlers called by the test.

#include "marlun/model/FanCacheEntry.h"
#include "marlun/model/IFanCacheReader.h"
#include "marlun/model/ILogicalGroupCacheReader.h"
#include "marlun/services/io/IOSettingsEngine.h"
#include "marlun/services/io/MarlunZeitschaltuhr.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>

namespace
{
// Stands in for all three reader interfaces from plain maps that a test fills before activation.
// The maps can be changed later, and the engine sees the change when it next asks.
class Readers : public IMarlunIOSettingsReader, public ILogicalGroupCacheReader, public IFanCacheReader
{
public:
    std::map<int32_t, std::shared_ptr<TIOCacheEntry>> entries;
    std::map<int32_t, std::vector<TIOSettingsLink>> links;
    std::map<int32_t, std::vector<int32_t>> children; // zone -> end zones
    std::map<int32_t, TFanGroupList> zones;            // zone -> fans
    std::vector<TIOSettingsLink> walk;
    size_t pos = 0;

    std::shared_ptr<TIOCacheEntry> GetIOSettings(int32_t IOID) override
    {
        // An unknown IO yields the default entry and not null, so a link can exist for an IO that
        // is not stored.
        auto it = entries.find(IOID);
        return it == entries.end() ? TIOCacheEntry::Default() : it->second;
    }
    bool HasActiveIOSettings() override
    {
        for (auto &[io, e] : entries)
            if (e->Active())
                return true;
        return false;
    }
    TIOSettingsLink GetIOSettingsLinkFirst(int32_t IOID) override
    {
        // Copies the list, so changing links during a walk does not disturb it. There is one
        // cursor for the whole object: starting a second walk ends the first. An IO without links
        // gets an empty list.
        walk = links[IOID];
        pos = 0;
        return GetIOSettingsLinkNext();
    }
    // A default-constructed link marks the end of the walk.
    TIOSettingsLink GetIOSettingsLinkNext() override { return pos < walk.size() ? walk[pos++] : TIOSettingsLink{}; }

    std::vector<const TLogicalGroupCacheEntry *> getAllEndSubGroups(int32_t GroupID) const override
    {
        // The entries are made on demand and kept in zoneEntries, because the caller gets
        // pointers. A std::map does not move its nodes, so pointers handed out earlier stay valid
        // when more zones are added; emplace leaves an existing entry alone.
        std::vector<const TLogicalGroupCacheEntry *> r;
        auto it = children.find(GroupID);
        if (it != children.end())
            for (int32_t c : it->second)
                r.push_back(&zoneEntries.emplace(c, TLogicalGroupCacheEntry(c, GroupID)).first->second);
        return r;
    }
    const TFanGroupList *getFansForGroup(int32_t GroupID) const override
    {
        // Null for a zone without fans, which is how AnEmptyGroupStillSignalsItsConfirmRelay gets
        // its empty group.
        auto it = zones.find(GroupID);
        return it == zones.end() ? nullptr : &it->second;
    }
    const TFanCacheEntry *getFanByID(int32_t FanID) const override
    {
        for (const auto &[zone, list] : zones)
            for (const auto &node : list)
                if (node.Value->FID == FanID)
                    return node.Value.get();
        return nullptr;
    }

    void io(int32_t n, bool active, int32_t v1, int32_t v2, TRelayOutputFunction out, TIOInputFunction in,
            const QString &times = QString())
    {
        // Puts a new entry in place of an old one; a test that wants to change the stored object
        // itself writes through entries instead.
        entries[n] = std::make_shared<TIOCacheEntry>(n, active, v1, v2, out, iotNormal, in, times);
    }
    // Fans first..last of a zone on interface 1, address "1:<id>".
    void fans(int32_t zone, int32_t first, int32_t last)
    {
        for (int32_t id = first; id <= last; ++id)
            zones[zone].Add(QStringLiteral("1:%1").arg(id),
                            std::make_unique<TFanCacheEntry>(id, zone, 1, QStringLiteral("1:%1").arg(id)));
    }
    void link(int32_t io, int32_t id, TIOSettingsLinkType type) { links[io].push_back({id, type}); }

private:
    mutable std::map<int32_t, TLogicalGroupCacheEntry> zoneEntries;
};

// One call of the relay callback: the bits to set and the bits to clear. IO n has bit n-1, so IO 3
// is 4, IO 4 is 8 and IO 5 is 16.
struct Relay
{
    uint8_t set, clear;
    bool operator==(const Relay &o) const { return set == o.set && clear == o.clear; }
};

class IOEngine : public ::testing::Test
{
protected:
    // The clock callback reads wall each time it is asked, so moving wall is enough to move the
    // engine's time.
    void SetUp() override { TManipulateDateTime::SetWallClock([this] { return wall; }); }
    void TearDown() override
    {
        // The engine goes before the wall clock is given back, so it cannot ask a clock that no
        // longer belongs to the test.
        engine.reset();
        TManipulateDateTime::SetWallClock({});
    }
    // The callbacks read the fixture's members when they are called, so a test can change inputs,
    // available or the result codes after the engine was made.
    void make()
    {
        engine = std::make_unique<TIOManager>(
            r, r, r,
            [this](uint8_t s, uint8_t c) {
                relays.push_back({s, c});
                return relayResult;
            },
            [this](uint8_t &in) {
                in = inputs;
                return inputResult;
            },
            [this] { return available; },
            [this](int32_t itf, const QString &fcl) {
                // The fans made by Readers::fans are all on interface 1, so another number would
                // mean a wrongly routed line.
                EXPECT_EQ(itf, 1);
                lines << fcl;
            },
            8);
    }
    // Keeps an engine that exists, so a second call in a test is a new activation of the same
    // engine and not a fresh start. Init comes first because it builds the lists that
    // ReapplyInputSetValues works on.
    void activate()
    {
        if (!engine)
            make();
        engine->Init();
        engine->ReapplyInputSetValues();
    }
    // Ticks until the sender stops; the number of ticks.
    int drain()
    {
        int ticks = 0;
        // FCurrentSwitchIO is -1 when no pass is under way. The limit of 1000 ticks turns a pass
        // that does not end into a failed expectation instead of a hanging test.
        while (engine->FCurrentSwitchIO >= 0 && ticks < 1000) {
            engine->OnSetvalueTimer();
            ++ticks;
        }
        return ticks;
    }
    // Last value each fan was SET to.
    std::map<QString, QString> lastValues() const
    {
        std::map<QString, QString> v;
        for (const QString &l : lines)
            if (l.startsWith(QLatin1String("SET("))) {
                // From "SET(1:7, SET_VALUE_IO, 80);" mid drops "SET(" and chopped drops ");",
                // which leaves three parts: the address 1:7, the type and the value 80. A later
                // SET for the same address overwrites the earlier one.
                const QStringList parts = l.mid(4).chopped(2).split(QStringLiteral(", "));
                v[parts[0]] = parts[2];
            }
        return v;
    }
    // Five seconds past the minute, as a tick rarely falls exactly on the switching point.
    void at(const QDate &d, int h, int m) { wall = QDateTime(d, QTime(h, m, 5)); }

    Readers r;
    std::unique_ptr<TIOManager> engine;
    QStringList lines;
    std::vector<Relay> relays;
    uint8_t inputs = 0;
    int32_t inputResult = 0, relayResult = 0, available = 0;
    QDateTime wall{QDate(2027, 1, 6), QTime(9, 0, 5)}; // a Wednesday
    const QDate sunday{2027, 1, 3};
};

// Each fan takes two lines, so 45 fans at 20 per tick give 40, 40 and 10 lines.
TEST_F(IOEngine, FortyFiveFansGoOutTwentyPerTickCancelBeforeSet)
{
    r.io(3, true, 30, 80, ofNone, ifDigital);
    r.fans(10, 1, 45);
    r.link(3, 10, ltGroup);
    // Bit 2 is input 3, which selects the on value 80 of IO 3 rather than the off value 30.
    inputs = 4; // input 3 on when the engine starts
    activate();
    ASSERT_EQ(engine->FFanList.size(), 45u);

    const int perTick[] = {40, 40, 10};
    int before = 0;
    for (int expected : perTick) {
        ASSERT_TRUE(engine->SenderRunning());
        engine->OnSetvalueTimer();
        EXPECT_EQ(lines.size() - before, expected);
        before = int(lines.size());
    }
    EXPECT_FALSE(engine->SenderRunning());
    EXPECT_EQ(engine->FCurrentSwitchIO, -1);
    for (int fan = 1; fan <= 45; ++fan) {
        EXPECT_EQ(lines[2 * (fan - 1)], QStringLiteral("CANCEL(1:%1, SET_VALUE_IO);").arg(fan));
        EXPECT_EQ(lines[2 * (fan - 1) + 1], QStringLiteral("SET(1:%1, SET_VALUE_IO, 80);").arg(fan));
    }
}

// The change arrives when 20 fans have the on value and 25 have nothing. Going on from fan 21
// would leave the first 20 at 80, so the pass has to begin again.
TEST_F(IOEngine, InputOffMidPassRestartsWithTheOffValueForEveryFan)
{
    r.io(3, true, 30, 80, ofNone, ifDigital);
    r.fans(10, 1, 45);
    r.link(3, 10, ltGroup);
    inputs = 4;
    activate();
    engine->OnSetvalueTimer(); // fans 1 to 20 got 80
    inputs = 0;
    engine->OnInputTimer();
    lines.clear();
    drain();
    // 90 lines are two for each of the 45 fans, which shows that the first 20 were sent to again.
    EXPECT_EQ(lines.size(), 90);
    const auto values = lastValues();
    ASSERT_EQ(values.size(), 45u);
    for (const auto &[fan, value] : values)
        EXPECT_EQ(value, QStringLiteral("30")) << fan.toStdString();
    // A failing read changes nothing.
    inputs = 4;
    // The input is on again, but the callback now reports an error next to the value; the engine
    // must go by the result and not start a pass.
    inputResult = 1;
    engine->OnInputTimer();
    EXPECT_FALSE(engine->SenderRunning());
}

// The router's callers may run a nested event loop while a line is handed
// on: an input change or a new activation in there restarts the pass, and the
// tick touches nothing of what changed.
TEST_F(IOEngine, ChangesDuringASendRestartThePass)
{
    r.io(3, true, 30, 80, ofConfirmSwitch, ifDigital);
    r.fans(10, 1, 45);
    r.link(3, 10, ltGroup);
    inputs = 4;
    int calls = 0;
    engine = std::make_unique<TIOManager>(
        r, r, r,
        [this](uint8_t s, uint8_t c) {
            relays.push_back({s, c});
            return 0;
        },
        [this](uint8_t &in) {
            in = inputs;
            return 0;
        },
        [] { return 0; },
        [&](int32_t, const QString &fcl) {
            lines << fcl;
            // At two lines per fan, call 7 is the CANCEL of fan 4, so the input goes off between a
            // fan's two lines.
            if (++calls == 7)
                engine->OnInputChanged(0); // input 3 off
            // Init replaces the fan entries while the tick that is sending one of them is still on
            // the stack, so that tick must not use its old entry after the callback returns.
            if (calls == 31)
                engine->Init(); // fan entries made anew
        },
        8);
    activate();
    drain();
    // inputs stays at 4 throughout, so the value 30 at the end shows that the state given to
    // OnInputChanged outlives the Init.
    const auto values = lastValues();
    ASSERT_EQ(values.size(), 45u);
    for (const auto &[fan, value] : values)
        EXPECT_EQ(value, QStringLiteral("30")) << fan.toStdString();
    ASSERT_FALSE(relays.empty());
    // The last relay call must clear bit 4, the confirm relay of IO 3, whatever the interrupted
    // passes signalled before.
    EXPECT_EQ(relays.back(), (Relay{0, 4}));
}

TEST_F(IOEngine, TimerIOSwitchesAtTenAndTwelveOnSundayWithItsConfirmRelay)
{
    // A week has 7 * 24 * 4 = 672 quarter hours, one character each from Sunday 00:00. Character
    // 41 follows 40 quarters, so it is Sunday 10:00, and 48 is 11:45; the IO is therefore off
    // again at 12:00.
    QString times(672, QLatin1Char('0'));
    for (int n = 41; n <= 48; ++n)
        times[n - 1] = QLatin1Char('1');
    r.io(4, true, 1, 2, ofConfirmSwitch, ifTimer, times);
    r.fans(10, 1, 3);
    r.link(4, 10, ltGroup);
    at(sunday, 9, 40);
    activate();
    EXPECT_TRUE(engine->SwitchTimerRunning());
    drain(); // the state at 09:40: off
    EXPECT_EQ(lastValues().begin()->second, QStringLiteral("1"));
    lines.clear();
    relays.clear();

    // 10:00 stands in the list twice: the first tick switches, the second in the same quarter must
    // send nothing. The relay masks are those of IO 4, set for on and cleared for off.
    struct Step {
        int h, m;
        const char *value; // nullptr: nothing sent
        Relay relay;
    } steps[] = {{9, 45, nullptr, {}}, {10, 0, "2", {8, 0}},  {10, 0, nullptr, {}}, {10, 15, nullptr, {}},
                 {11, 45, nullptr, {}}, {12, 0, "1", {0, 8}}, {12, 15, nullptr, {}}};
    for (const Step &s : steps) {
        SCOPED_TRACE(QStringLiteral("%1:%2").arg(s.h).arg(s.m).toStdString());
        at(sunday, s.h, s.m);
        engine->OnSwitchTimer();
        drain();
        if (!s.value) {
            EXPECT_TRUE(lines.isEmpty());
            EXPECT_TRUE(relays.empty());
        } else {
            // Three fans with a CANCEL and a SET each.
            EXPECT_EQ(lines.size(), 6);
            for (const auto &[fan, value] : lastValues())
                EXPECT_EQ(value, QString::fromLatin1(s.value));
            ASSERT_EQ(relays.size(), 1u);
            EXPECT_EQ(relays[0], s.relay);
        }
        lines.clear();
        relays.clear();
    }
    // The lookup goes by the full address with its interface; the bare fan number is not found.
    EXPECT_TRUE(engine->IsFanIOTimer(QStringLiteral("1:2")));
    EXPECT_FALSE(engine->IsFanIOTimer(QStringLiteral("2")));
}

// The two clocks are set to disagree, so the value sent tells which one was asked: 10:31 lies in
// the quarter that begins at 10:30 and gives 2, the wall clock would give 1.
TEST_F(IOEngine, ReapplyFollowsTheTestClock)
{
    QString times(672, QLatin1Char('0'));
    times[SwitchTimes::CharacterNumber(1, 10, 30) - 1] = QLatin1Char('1'); // Sunday 10:30 on
    r.io(3, true, 1, 2, ofNone, ifTimer, times);
    r.fans(10, 1, 1);
    r.link(3, 10, ltGroup);
    make();
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    clock->SetDateTime(TManipulateDateTime::FromQDateTime(QDateTime(sunday, QTime(10, 31))));
    activate(); // the wall clock says Wednesday 09:00: off
    drain();
    // The manipulation ends before the first assertion, because a failing ASSERT leaves the test
    // body and would skip these two calls.
    clock->StopManipulation();
    clock->Free();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("SET(1:1, SET_VALUE_IO, 2);"));
}

// The quarter before Sunday 00:00 is the last of the string, Saturday 23:45, so the comparison has
// to wrap from character 1 to 672. Only a difference between the two may send: 0 to 1 gives the on
// value, 1 to 0 the off value.
TEST_F(IOEngine, SundayMidnightComparesTheFirstAndTheLastQuarter)
{
    struct Case {
        QChar first, last;
        const char *value;
    } cases[] = {{QLatin1Char('1'), QLatin1Char('0'), "2"}, {QLatin1Char('0'), QLatin1Char('1'), "1"},
                 {QLatin1Char('1'), QLatin1Char('1'), nullptr}, {QLatin1Char('0'), QLatin1Char('0'), nullptr}};
    for (const Case &c : cases) {
        QString times(672, QLatin1Char('0'));
        times[0] = c.first;
        times[671] = c.last;
        r = Readers();
        r.io(3, true, 1, 2, ofNone, ifTimer, times);
        r.fans(10, 1, 1);
        r.link(3, 10, ltGroup);
        // Without this, activate would keep the engine of the previous case together with the
        // state it last examined.
        engine.reset();
        at(sunday.addDays(-1), 23, 50);
        activate();
        drain();
        // Drops what the activation at Saturday 23:50 sent, so that the lines left come from the
        // midnight tick.
        lines.clear();
        at(sunday, 0, 0);
        engine->OnSwitchTimer();
        drain();
        if (c.value) {
            ASSERT_EQ(lines.size(), 2) << c.first.toLatin1() << c.last.toLatin1();
            EXPECT_EQ(lines[1], QStringLiteral("SET(1:1, SET_VALUE_IO, %1);").arg(QLatin1String(c.value)));
        } else {
            EXPECT_TRUE(lines.isEmpty()) << c.first.toLatin1() << c.last.toLatin1();
        }
    }
}

// Every quarter hour the clock reaches is examined once, at its first tick,
// whatever quarter of the hour was examined last: the test clock jumping
// to 07:45 after a check at 06:45, a tick that comes late (08:07), a clock
// set back (07:50, then 08:00 again) and the same point a week later all
// switch; a second tick in a quarter does not. A jump decides by the states
// of the quarters it comes from and goes to: from 07:59 (on) to 09:20 (off)
// it switches off, from there to 07:30 (off) nothing.
TEST_F(IOEngine, EveryQuarterReachedIsExaminedOnce)
{
    QString times(672, QLatin1Char('0'));
    times[SwitchTimes::CharacterNumber(1, 7, 45) - 1] = QLatin1Char('1'); // Sunday 07:45 on, 08:00 off
    r.io(3, true, 1, 2, ofNone, ifTimer, times);
    r.fans(10, 1, 1);
    r.link(3, 10, ltGroup);
    // Activation examines the quarter of 06:45, so the first step, in the same quarter, has
    // nothing to do.
    at(sunday, 6, 45);
    activate();
    drain();
    lines.clear();
    // The steps build on each other, as each is compared with the quarter examined before it.
    // 07:50 switches on because the step before it was in the off quarter of 08:00, and 07:45 a
    // week later does so for the same reason.
    const struct {
        QDate day;
        int h, m;
        const char *value; // nullptr: nothing sent
    } steps[] = {{sunday, 6, 45, nullptr}, {sunday, 7, 45, "2"}, {sunday, 7, 46, nullptr},
                 {sunday, 8, 7, "1"},      {sunday, 8, 9, nullptr}, {sunday, 7, 50, "2"},
                 {sunday, 8, 0, "1"},      {sunday.addDays(7), 7, 45, "2"}, {sunday.addDays(7), 7, 59, nullptr},
                 {sunday.addDays(7), 9, 20, "1"}, {sunday.addDays(7), 7, 30, nullptr}};
    for (const auto &st : steps) {
        SCOPED_TRACE(QStringLiteral("%1 %2:%3").arg(st.day.toString(Qt::ISODate)).arg(st.h).arg(st.m).toStdString());
        at(st.day, st.h, st.m);
        engine->OnSwitchTimer();
        drain();
        if (st.value) {
            ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(lines[1], QStringLiteral("SET(1:1, SET_VALUE_IO, %1);").arg(QLatin1String(st.value)));
        } else {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char(' ')).toStdString();
        }
        lines.clear();
    }
}

// On the real clock (nothing manipulated): the next quarter hour of now is
// the switching point; three seconds before it the engine keeps the state
// it sent at activation, one second after it the first tick switches.
TEST_F(IOEngine, TheNextRealQuarterHourSwitches)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Rounds down to the quarter and adds one: 10:37 becomes 10:30 and then 10:45. Adding seconds
    // to a full date and time carries over midnight, so 23:50 gives 00:00 of the next day, and the
    // weekday below is taken from that day.
    const QDateTime point = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute() / 15 * 15)).addSecs(15 * 60);
    QString times(672, QLatin1Char('0'));
    times[SwitchTimes::CharacterNumber(SwitchTimes::Weekday(point.date()), point.time().hour(), point.time().minute()) - 1] = QLatin1Char('1');
    r.io(3, true, 1, 2, ofNone, ifTimer, times);
    r.fans(10, 1, 1);
    r.link(3, 10, ltGroup);
    // The real time merely picks the quarter; the engine's clock is still wall, so the test does
    // not wait for the point to come.
    wall = point.addSecs(-3);
    activate();
    drain();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("SET(1:1, SET_VALUE_IO, 1);"));
    lines.clear();
    // Still in the quarter that was examined at activation, so the tick must not start a pass.
    engine->OnSwitchTimer();
    EXPECT_FALSE(engine->SenderRunning());
    wall = point.addSecs(1);
    engine->OnSwitchTimer();
    drain();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("SET(1:1, SET_VALUE_IO, 2);"));
}

// A week program repeats every week: "off until Monday 06:00, on after"
// switches off at Sunday 00:00 and on at Monday 06:00 in each of three weeks.
TEST_F(IOEngine, AWeekProgramSwitchesEveryWeek)
{
    QString times(672, QLatin1Char('0'));
    // Sets everything from Monday 06:00 to the end of Saturday to on, which leaves Sunday and
    // early Monday off.
    for (int n = SwitchTimes::CharacterNumber(2, 6, 0); n <= 672; ++n)
        times[n - 1] = QLatin1Char('1');
    r.io(3, true, 1, 2, ofNone, ifTimer, times);
    r.fans(10, 1, 1);
    r.link(3, 10, ltGroup);
    at(sunday.addDays(-1), 23, 50);
    activate();
    drain();
    lines.clear();
    // The engine is kept over the weeks: each Sunday 00:00 is compared with the Saturday 23:45 of
    // the week before, on to off. The jump from Sunday 00:00 to Monday 05:45 goes from off to off
    // and sends nothing.
    for (int week = 0; week < 3; ++week) {
        const QDate sun = sunday.addDays(7 * week);
        const struct {
            QDate day;
            int h, m;
            const char *value; // nullptr: nothing sent
        } steps[] = {{sun, 0, 0, "1"},   {sun.addDays(1), 5, 45, nullptr}, {sun.addDays(1), 6, 0, "2"},
                     {sun.addDays(1), 6, 15, nullptr}, {sun.addDays(6), 23, 45, nullptr}};
        for (const auto &st : steps) {
            SCOPED_TRACE(QStringLiteral("week %1, %2 %3:%4").arg(week + 1).arg(st.day.toString(Qt::ISODate)).arg(st.h).arg(st.m).toStdString());
            at(st.day, st.h, st.m);
            engine->OnSwitchTimer();
            drain();
            if (st.value) {
                ASSERT_EQ(lines.size(), 2);
                EXPECT_EQ(lines[1], QStringLiteral("SET(1:1, SET_VALUE_IO, %1);").arg(QLatin1String(st.value)));
            } else {
                EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char(' ')).toStdString();
            }
            lines.clear();
        }
    }
}

// The relay reports the state of the IO and not the sending, so it must follow the input even when
// there is no fan to send to.
TEST_F(IOEngine, AnEmptyGroupStillSignalsItsConfirmRelay)
{
    r.io(5, true, 0, 50, ofConfirmSwitch, ifDigital);
    r.link(5, 99, ltGroup); // no fan cached
    activate();
    drain();
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_EQ(relays.size(), 1u);
    // The input is off at activation, so the relay bit of IO 5 is cleared first.
    EXPECT_EQ(relays[0], (Relay{0, 16}));
    relays.clear();
    engine->OnInputChanged(16);
    // One tick is enough to finish an IO without fans, and the relay call must come out of it.
    EXPECT_EQ(drain(), 1);
    ASSERT_EQ(relays.size(), 1u);
    EXPECT_EQ(relays[0], (Relay{16, 0}));
}

TEST_F(IOEngine, FanErrorSetsTheGroupFailureRelaysOnly)
{
    r.io(4, true, 0, 0, ofGroupFailure, ifDigital);
    r.io(6, true, 0, 0, ofConfirmSwitch, ifDigital);
    r.fans(10, 1, 2);
    r.link(4, 1, ltFan);
    r.link(6, 10, ltGroup);
    r.link(6, 1, ltFan); // fan 1 twice on IO 6
    activate();
    drain();
    // Index 5 is IO 6. The group brings fans 1 and 2 and the direct link brings fan 1 once more;
    // the list keeps the duplicate.
    EXPECT_EQ(engine->FInputList[5]->FFans.size(), 3u);
    relays.clear();
    engine->SignalFanError(QStringLiteral("1:1"));
    // A fan that is driven still leads to a relay call, here with mask 0 because its one IO has a
    // confirm relay and no failure relay. An unknown address leads to no call, hence two calls in
    // all.
    engine->SignalFanError(QStringLiteral("1:2")); // IO 6 only: mask 0
    engine->SignalFanError(QStringLiteral("1:77")); // not driven: nothing
    ASSERT_EQ(relays.size(), 2u);
    EXPECT_EQ(relays[0], (Relay{8, 0}));
    EXPECT_EQ(relays[1], (Relay{0, 0}));
}

// FAvailableLogMsg is true while the warning is still owed. The first fan error without a box uses
// it up, and the next loss of the box arms it again.
TEST_F(IOEngine, MissingBoxWarningIsArmedOncePerAbsence)
{
    r.io(4, true, 0, 0, ofGroupFailure, ifDigital);
    r.fans(10, 1, 1);
    r.link(4, 10, ltGroup);
    available = -2;
    activate();
    EXPECT_FALSE(engine->FRelaisAvailable);
    relays.clear();
    engine->SignalFanError(QStringLiteral("1:1"));
    EXPECT_FALSE(engine->FAvailableLogMsg);
    engine->SignalFanError(QStringLiteral("1:1"));
    EXPECT_FALSE(engine->FAvailableLogMsg);
    // While the box is missing, the relay callback must not be called at all.
    EXPECT_TRUE(relays.empty());
    engine->OnRelaisboxAvailableChanged(true);
    engine->SignalFanError(QStringLiteral("1:1"));
    EXPECT_EQ(relays.size(), 1u);
    engine->OnRelaisboxAvailableChanged(false);
    EXPECT_TRUE(engine->FAvailableLogMsg);
    engine->SignalFanError(QStringLiteral("1:1"));
    EXPECT_FALSE(engine->FAvailableLogMsg);
}

TEST_F(IOEngine, AnIOStoredAfterTheEngineWasMadeIsDrivenAtTheNextActivation)
{
    r.io(3, true, 10, 20, ofNone, ifDigital);
    r.fans(10, 1, 1);
    r.fans(11, 2, 2);
    r.link(3, 10, ltGroup);
    // The link for IO 7 exists before its settings do, so the first activation meets the reader's
    // default entry and fan 2 gets nothing.
    r.link(7, 11, ltGroup);
    activate();
    drain();
    EXPECT_EQ(lastValues().size(), 1u);
    r.io(7, true, 70, 71, ofNone, ifDigital); // stored later
    lines.clear();
    activate();
    drain();
    const auto values = lastValues();
    ASSERT_EQ(values.size(), 2u);
    // The inputs are 0, so the off value 70 is expected and not 71.
    EXPECT_EQ(values.at(QStringLiteral("1:2")), QStringLiteral("70"));
    // The store changes its entry in place: the next activation sends the new value.
    r.entries[7]->FSetValue1 = 75;
    // The entry is still the same object, so an engine that compared pointers to find changes
    // would miss the new value.
    lines.clear();
    activate();
    drain();
    EXPECT_EQ(lastValues().at(QStringLiteral("1:2")), QStringLiteral("75"));
}

TEST_F(IOEngine, AFailingSendDoesNotStopThePass)
{
    r.io(3, true, 1, 2, ofNone, ifDigital);
    r.fans(10, 1, 3);
    r.link(3, 10, ltGroup);
    engine = std::make_unique<TIOManager>(
        r, r, r, [](uint8_t, uint8_t) { return 0; }, [](uint8_t &in) { in = 0; return 0; }, [] { return 0; },
        [this](int32_t, const QString &fcl) {
            // The line is recorded before the throw, so fan 2's failed CANCEL counts: two lines
            // for fan 1, one for fan 2 and two for fan 3 make five.
            lines << fcl;
            if (fcl.contains(QLatin1String("1:2")))
                throw std::runtime_error("send failed");
        },
        8);
    activate();
    drain();
    EXPECT_EQ(lines.size(), 5); // fan 2's CANCEL failed, its SET was not sent
    EXPECT_TRUE(lines.last().startsWith(QLatin1String("SET(1:3")));
}

} // namespace

int main(int argc, char **argv)
{
    // The application object exists for the Qt classes in use, but exec is not called, so no timer
    // fires by itself and the tests alone decide when a tick happens.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
