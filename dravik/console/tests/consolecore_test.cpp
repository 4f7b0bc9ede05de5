// Figures of the console (memory, allocator usage, low-memory watch) and the
// console password.

#include "dravik/console/ConsolePassword.h"
#include "dravik/console/SystemInfo.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Binary megabyte of 1024 * 1024 bytes, the unit GlobalMemoryRows divides by.
constexpr uint64_t MB = 1048576;

TEST(ConsoleMemory, MemInfoParsing)
{
    // Rows are filled by position, so the six figures must stay in the order in which they are
    // declared.
    struct Case
    {
        const char *name;
        QByteArray text;
        bool parsed;
        uint64_t totalPhys, availPhys, totalSwap, freeSwap, totalVirtual, availVirtual;
    };
    // The text gives kB and the expected figures are bytes, hence the factor 1024. Without
    // MemAvailable, the sum of MemFree, Buffers and Cached stands in: 100 + 50 + 150 = 300 kB.
    // Without CommitLimit, virtual memory is physical plus swap, 100 + 10 = 110 kB in the clamped
    // case, and counts as wholly free. With commit figures the free part is limit minus committed,
    // 5000000 - 3000000 = 2000000 kB, and it stops at 0 when 900 of 500 kB are committed, since an
    // unsigned difference would wrap.
    const Case cases[] = {
        {"typical",
         "MemTotal:        8000000 kB\nMemFree:  1000000 kB\nMemAvailable:    2000000 kB\nBuffers: 5 kB\n"
         "SwapTotal:       1000000 kB\nSwapFree:         250000 kB\nCommitLimit:     5000000 kB\n"
         "Committed_AS:    3000000 kB\nHugePages_Total:       0\n",
         true, 8000000ull * 1024, 2000000ull * 1024, 1000000ull * 1024, 250000ull * 1024, 5000000ull * 1024,
         2000000ull * 1024},
        {"old kernel without MemAvailable, no swap, no commit figures",
         "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 150 kB\n", true, 1000 * 1024, 300 * 1024, 0, 0,
         1000 * 1024, 1000 * 1024},
        {"over-committed: no free virtual memory",
         "MemTotal: 1000 kB\nMemAvailable: 10 kB\nCommitLimit: 500 kB\nCommitted_AS: 900 kB\n", true, 1000 * 1024,
         10 * 1024, 0, 0, 500 * 1024, 0},
        {"free figures above the totals are clamped",
         "MemTotal: 100 kB\nMemAvailable: 200 kB\nSwapTotal: 10 kB\nSwapFree: 20 kB\n", true, 100 * 1024, 100 * 1024,
         10 * 1024, 10 * 1024, 110 * 1024, 110 * 1024},
        {"garbage around the figures", "junk\n:\nMemTotal: abc kB\nMemTotal: 64 kB\nMemAvailable:\n\n", true,
         64 * 1024, 0, 0, 0, 64 * 1024, 64 * 1024},
        {"no MemTotal", "MemFree: 100 kB\n", false, 0, 0, 0, 0, 0, 0},
        {"empty", "", false, 0, 0, 0, 0, 0, 0},
        {"overflowing value", "MemTotal: 99999999999999999999 kB\n", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Puts the case name into any failure message of this pass, as the checks below don't name
        // it themselves.
        SCOPED_TRACE(c.name);
        const auto m = ParseMemInfo(c.text);
        ASSERT_EQ(bool(m), c.parsed);
        // A refused text has no figures to compare; going on would dereference an empty optional.
        if (!m)
            continue;
        EXPECT_EQ(m->totalPhys, c.totalPhys);
        EXPECT_EQ(m->availPhys, c.availPhys);
        EXPECT_EQ(m->totalSwap, c.totalSwap);
        EXPECT_EQ(m->freeSwap, c.freeSwap);
        EXPECT_EQ(m->totalVirtual, c.totalVirtual);
        EXPECT_EQ(m->availVirtual, c.availVirtual);
    }
    // The running system's figures can be read.
    const auto own = ReadSystemMemory();
    ASSERT_TRUE(own);
    EXPECT_GT(own->totalPhys, 0u);
}

TEST(ConsoleMemory, SharesAndRows)
{
    // The percentages round the free share and subtract it from 100. The order shows in the
    // virtual figures: 1 of 200 free gives 1 and so 99 used, while rounding the used 99.5 %
    // upwards would give 100.
    TSystemMemory m;
    m.totalPhys = 3 * MB + MB / 2; // 3.5 MB
    m.availPhys = MB + 1;          // free share 28.57 % -> used 71
    m.totalSwap = 0;               // no swap: 0 % used
    m.totalVirtual = 200;
    m.availVirtual = 1; // free 0.5 % rounds to 1 -> used 99
    EXPECT_EQ(m.PhysUsedPercent(), 71);
    EXPECT_EQ(m.SwapUsedPercent(), 0);
    EXPECT_EQ(m.VirtualUsedPercent(), 99);

    // Sizes in whole MB, cut down.
    const QList<TFigureRow> rows = GlobalMemoryRows(m);
    // Stops the test before the indexing below could reach past the end of the list.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].caption, QStringLiteral("Physikalischer Speicher"));
    EXPECT_EQ(rows[0].value, QStringLiteral("3"));
    EXPECT_EQ(rows[1].value, QStringLiteral("1"));
    EXPECT_EQ(rows[4].value, QStringLiteral("0"));
    EXPECT_EQ(rows[5].unit, QStringLiteral("MB"));
    // Without figures the rows stand with empty values.
    for (const TFigureRow &r : GlobalMemoryRows(std::nullopt))
        EXPECT_TRUE(r.value.isEmpty());

    // 4096 bytes show as 4, so this row counts in units of 1024 bytes and not in MB like the rows
    // above. The medium figures give 1000 / 3000 = 33 %. Fields left unset stand for pools with
    // nothing reserved, whose usage reads "n.a.".
    TMemManState s;
    s.smallCount = 4;
    s.smallBytes = 4096;
    s.mediumReserved = 3000;
    s.mediumAllocated = 1000; // 33 %
    const QList<TFigureRow> app = ApplicationMemoryRows(s);
    ASSERT_EQ(app.size(), 10);
    EXPECT_EQ(app[0].value, QStringLiteral("4"));
    EXPECT_EQ(app[1].value, QStringLiteral("4"));
    EXPECT_EQ(app[5].value, QStringLiteral("33"));
    EXPECT_EQ(app[9].value, QStringLiteral("n.a."));
}

TEST(ConsoleMemory, UsageText)
{
    // Usage is rounded half up: 2/3 = 66.7 gives 67, 1/200 = 0.5 gives 1, 1/201 = 0.498 gives 0.
    // With nothing reserved there is no share to compute, whatever the allocated figure says, so
    // the text is "n.a." and no division by zero arises.
    const struct
    {
        uint64_t allocated, reserved;
        const char *text;
    } cases[] = {{0, 0, "n.a."}, {5, 0, "n.a."}, {0, 10, "0"}, {1, 3, "33"}, {2, 3, "67"}, {1, 200, "1"},
                 {1, 201, "0"}, {10, 10, "100"}};
    for (const auto &c : cases)
        EXPECT_EQ(UsageText(c.allocated, c.reserved), QString::fromLatin1(c.text)) << c.allocated << "/" << c.reserved;
}

TEST(ConsoleMemory, LowMemoryIsReportedOnceUntilBothFallBelow90)
{
    // Builds figures whose used shares come out exactly: with a total of 1000, 90 % used leaves 10
    // * (100 - 90) = 100 free. A negative swapUsed means no swap at all, which counts as 0 % used.
    auto mem = [](int physUsed, int swapUsed) {
        TSystemMemory m;
        m.totalPhys = 1000;
        m.availPhys = uint64_t(10 * (100 - physUsed));
        m.totalSwap = swapUsed < 0 ? 0 : 1000;
        m.freeSwap = swapUsed < 0 ? 0 : uint64_t(10 * (100 - swapUsed));
        return m;
    };
    // The steps build on each other and can't be reordered. After the report at 90/0, the swap at
    // 95 holds the state low although the memory load is back at 50; 50/89 ends it, so 50/90
    // reports again. In the same way 10/-1 clears the state before 100/-1.
    const struct
    {
        int phys, swap;
        bool send;
    } steps[] = {
        {50, 10, false}, {89, 89, false}, {90, 0, true},  // memory load reaches 90
        {95, 95, false}, {50, 95, false},                 // still low: no second report
        {50, 89, false}, {50, 90, true},                  // both fell below, then swap reaches 90
        {10, -1, false}, {100, -1, true},                 // without swap only the memory load counts
    };
    // One watch serves the whole sequence, as it remembers between calls whether low memory was
    // already reported.
    TMemoryWatch watch;
    int i = 0;
    for (const auto &s : steps)
        EXPECT_EQ(watch.Check(mem(s.phys, s.swap)), s.send) << "step " << i++;
}

TEST(ConsoleMemory, MonitorReportsFromItsTimer)
{
    int argc = 1;
    char name[] = "consolecore_test";
    char *argv[] = {name, nullptr};
    // Qt timers and event loops need an application object. It keeps references to argc and argv,
    // so both are declared before it and outlive it.
    QCoreApplication app(argc, argv);
    int reports = 0;
    // 5 of 100 free is 95 % used, above the limit of 90 from the first reading on.
    TSystemMemory full;
    full.totalPhys = 100;
    full.availPhys = 5;
    // The callbacks hold references to reports and full, so both must outlive the monitor. The
    // short interval lets its timer fire soon once the loop runs.
    TMemoryMonitor monitor([&] { ++reports; }, [&] { return std::optional<TSystemMemory>(full); }, 20);
    QEventLoop loop;
    // Upper limit for the wait: if no report comes within ten seconds, the loop ends and the count
    // check fails instead of the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QTimer poll;
    // The report callback only counts, so a second timer looks at the counter and ends the loop.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (reports > 0)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    EXPECT_EQ(reports, 1);
    // Still full: no second report; unreadable figures change nothing.
    monitor.Check();
    // The interval is far longer than the test, which leaves the direct Check as the only reading.
    // An empty optional must not be taken for full memory.
    TMemoryMonitor unreadable([&] { ++reports; }, [] { return std::optional<TSystemMemory>(); }, 1000000);
    unreadable.Check();
    EXPECT_EQ(reports, 1);
}

TEST(ConsolePasswordTest, HashAndVerify)
{
    // The second argument is the iteration count; a small one keeps the test quick.
    const QString stored = ConsolePassword::MakeHash(QStringLiteral("Geheim-42"), 2000);
    EXPECT_FALSE(stored.contains(QStringLiteral("Geheim")));
    // A fresh salt each time.
    EXPECT_NE(stored, ConsolePassword::MakeHash(QStringLiteral("Geheim-42"), 2000));

    // Four fields joined by '$': scheme, iteration count, salt and key. The cases below swap
    // single fields, so the count is checked before indexing.
    const QStringList parts = stored.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4);
    // The damaged entries keep the right password, so the refusal comes from the stored text. An
    // empty password against an empty entry must fail too, otherwise a console without a password
    // set would open. "AAAA" is valid base64 but yields just three bytes, so the key length has to
    // be checked as well.
    const struct
    {
        const char *name;
        QString password;
        QString stored;
        bool ok;
    } cases[] = {
        {"right", QStringLiteral("Geheim-42"), stored, true},
        {"case differs", QStringLiteral("geheim-42"), stored, false},
        {"prefix", QStringLiteral("Geheim-4"), stored, false},
        {"empty", QString(), stored, false},
        {"nothing stored", QString(), QString(), false},
        {"the stored text itself", stored, stored, false},
        {"unknown scheme", QStringLiteral("Geheim-42"), QStringLiteral("md5") + stored.mid(stored.indexOf('$')), false},
        {"too few iterations", QStringLiteral("Geheim-42"),
         QStringList{parts[0], QStringLiteral("1"), parts[2], parts[3]}.join('$'), false},
        {"iteration count not a number", QStringLiteral("Geheim-42"),
         QStringList{parts[0], QStringLiteral("x"), parts[2], parts[3]}.join('$'), false},
        {"bad base64", QStringLiteral("Geheim-42"), QStringList{parts[0], parts[1], QStringLiteral("!!"), parts[3]}.join('$'),
         false},
        {"short key", QStringLiteral("Geheim-42"), QStringList{parts[0], parts[1], parts[2], QStringLiteral("AAAA")}.join('$'),
         false},
        {"missing part", QStringLiteral("Geheim-42"), parts.mid(0, 3).join('$'), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConsolePassword::Verify(c.password, c.stored), c.ok) << c.name;
}

TEST(ConsolePasswordTest, ConstantTimeEqual)
{
    // Differing lengths count as unequal even when one value is a prefix of the other. The last
    // pair differs only after a zero byte and needs the explicit length 3; a comparison that stops
    // at the zero would call them equal.
    const struct
    {
        QByteArray a, b;
        bool equal;
    } cases[] = {{"", "", true}, {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "ab", false},
                 {"", "a", false}, {QByteArray("a\0b", 3), QByteArray("a\0c", 3), false}};
    for (const auto &c : cases)
        EXPECT_EQ(ConsolePassword::ConstantTimeEqual(c.a, c.b), c.equal) << c.a.toHex().constData();
}

TEST(ConsolePasswordTest, StoredInTheSystemSettings)
{
    int argc = 1;
    char name[] = "consolecore_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Points the system-wide settings at the temporary directory. This has to come before the
    // first call of Stored or Store, which would otherwise work on the machine's real settings.
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path()).constData(), 1);
    EXPECT_TRUE(ConsolePassword::Stored().isEmpty());
    QString error;
    ASSERT_TRUE(ConsolePassword::Store(QStringLiteral("Adm1n!"), &error)) << error.toStdString();
    const QString stored = ConsolePassword::Stored();
    EXPECT_TRUE(ConsolePassword::Verify(QStringLiteral("Adm1n!"), stored));
    // Reads the file itself rather than going through Stored, which shows that the entry reached
    // the disk in the redirected directory. A failed open ends the test, since empty content would
    // pass the search for the plain password.
    QFile file(dir.path() + QStringLiteral("/Ruvomarvo/Ventiq.conf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("Adm1n!"));
}

} // namespace
