/*
 * Checks a shared test clock that shows the wall clock until a date or time is set and then runs
 * on from that point. The fixture installs a source that reads a member, takes one hold with
 * Create and gives it back with Free; tests move that member or call the setters and compare
 * through read(). Holds are counted, so a manipulation outlives a Free while another hold is left.
 * The last test compares this clock with that of a loaded library.
 */
#include "gemeinsamme_bibliotheken/platform/FakeTime.h"

#include <QLibrary>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A test clock on a wall clock that the test moves; every hold is released
// at the end, so each test starts with a fresh clock.
class TestClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda reads wall at the time of the call, so assigning to wall moves the clock
        // without installing the source again.
        TManipulateDateTime::SetWallClock([this] { return wall; });
        clock = TManipulateDateTime::Create();
    }
    void TearDown() override
    {
        for (TManipulateDateTime *held : extra)
            held->Free();
        clock->Free();
        // The fixture is destroyed after this, so the lambda that refers to it must be gone first.
        TManipulateDateTime::SetWallClock({});
    }
    QDateTime read(TManipulateDateTime *c) const { return TManipulateDateTime::ToQDateTime(c->GetDateTime()); }
    static TDateTime day(int y, int m, int d) { return TManipulateDateTime::FromDate(QDate(y, m, d)); }
    static TDateTime time(int h, int min) { return TManipulateDateTime::FromTime(QTime(h, min)); }

    QDateTime wall{QDate(2026, 12, 18), QTime(3, 30, 0)};
    TManipulateDateTime *clock = nullptr;
    std::vector<TManipulateDateTime *> extra;
};

TEST_F(TestClock, ConversionKeepsDateAndMilliseconds)
{
    // The first value is day zero; the last lies before it, where the day number is negative but
    // the time of day must still come back as 06:00.
    const QDateTime values[] = {QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
                                QDateTime(QDate(2027, 1, 5), QTime(14, 3, 9, 250)),
                                QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59, 999)),
                                QDateTime(QDate(1899, 12, 29), QTime(6, 0))};
    for (const QDateTime &v : values)
        EXPECT_EQ(TManipulateDateTime::ToQDateTime(TManipulateDateTime::FromQDateTime(v)), v) << v.toString().toStdString();
    EXPECT_EQ(TManipulateDateTime::FromDate(QDate(1900, 1, 1)), 2.0);
    EXPECT_DOUBLE_EQ(TManipulateDateTime::FromTime(QTime(18, 0)), 0.75);
}

TEST_F(TestClock, FollowsTheWallClockUntilManipulated)
{
    EXPECT_FALSE(clock->FIsManipulating);
    EXPECT_EQ(read(clock), wall);
    wall = wall.addSecs(90);
    EXPECT_EQ(read(clock), wall);
    clock->StopManipulation(); // only logs
    EXPECT_EQ(read(clock), wall);
}

TEST_F(TestClock, SettersCombineDateAndTimeOfDay)
{
    // Time alone on a fresh clock: the zero date, 30 December 1899.
    clock->SetTime(time(14, 30));
    EXPECT_EQ(read(clock), QDateTime(QDate(1899, 12, 30), QTime(14, 30)));
    // Date after time keeps the time of day; time after date keeps the date.
    clock->SetDate(day(2027, 1, 5) + 0.9);
    // The fraction 0.9 would be 21:36; it is dropped from the date, so 14:30 stays.
    EXPECT_EQ(read(clock), QDateTime(QDate(2027, 1, 5), QTime(14, 30)));
    clock->SetTime(time(8, 15) + 3.0);
    EXPECT_EQ(read(clock), QDateTime(QDate(2027, 1, 5), QTime(8, 15)));
    // The simulated clock runs on with the real one.
    wall = wall.addSecs(60);
    EXPECT_EQ(read(clock), QDateTime(QDate(2027, 1, 5), QTime(8, 16)));
    // Stopped: wall clock again; a new time builds on the last simulated date.
    clock->StopManipulation();
    EXPECT_EQ(read(clock), wall);
    // The date kept is 5 January 2027 from before the stop, not the wall clock's 18 December 2026.
    clock->SetTime(time(22, 0));
    EXPECT_EQ(read(clock), QDateTime(QDate(2027, 1, 5), QTime(22, 0)));
    clock->SetDateTime(TManipulateDateTime::FromQDateTime(QDateTime(QDate(2030, 6, 1), QTime(1, 2, 3))));
    EXPECT_EQ(read(clock), QDateTime(QDate(2030, 6, 1), QTime(1, 2, 3)));
}

TEST_F(TestClock, DateAloneGivesMidnight)
{
    clock->SetDate(day(2027, 3, 7));
    EXPECT_EQ(read(clock), QDateTime(QDate(2027, 3, 7), QTime(0, 0)));
}

TEST_F(TestClock, HoldersShareOneClockUntilTheLastLetsGo)
{
    TManipulateDateTime *second = TManipulateDateTime::Create();
    EXPECT_EQ(second, clock);
    second->SetDate(day(2027, 3, 7));
    EXPECT_TRUE(clock->FIsManipulating);
    EXPECT_EQ(read(clock).date(), QDate(2027, 3, 7));
    second->Free();
    EXPECT_TRUE(clock->FIsManipulating); // one holder is left

    clock->Free();
    // A new hold is needed because TearDown frees clock once more.
    clock = TManipulateDateTime::Create();
    EXPECT_FALSE(clock->FIsManipulating);
    EXPECT_EQ(read(clock), wall);
}

TEST_F(TestClock, ALoadedModuleKeepsItsOwnClock)
{
    const QString dir = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VENTIQ_BIN_DIR"));
    QLibrary module(dir + QStringLiteral("/faketime_test_module.so"));
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    // The module exports with C linkage, so plain names resolve; the pointer types must be kept
    // equal to its functions by hand, since the cast checks nothing.
    auto setDate = reinterpret_cast<void (*)(double)>(module.resolve("faketime_module_set_date"));
    auto manipulating = reinterpret_cast<int (*)()>(module.resolve("faketime_module_is_manipulating"));
    ASSERT_TRUE(setDate && manipulating);

    clock->SetDate(day(2027, 1, 1));
    EXPECT_EQ(manipulating(), 0);
    clock->StopManipulation();
    setDate(day(2028, 1, 1));
    // The module still holds its clock from the call before, so the Create and Free inside this
    // query do not end the manipulation.
    EXPECT_EQ(manipulating(), 1);
    EXPECT_FALSE(clock->FIsManipulating);
    EXPECT_EQ(read(clock), wall);
}

} // namespace
