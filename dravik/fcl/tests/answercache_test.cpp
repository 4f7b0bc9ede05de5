/*
 * Checks the cache of fan answers through its public calls. Addresses as written are first turned
 * into hex keys, since values are stored and looked up by key. The later tests then follow a
 * value's life: it is added or updated, listed as a dependency value, cleared by the different
 * methods, and moved when the fan's address changes. Each test builds its own cache, so none
 * depends on another.
 */
#include "dravik/fcl/FanAnswerCache.h"

#include <gtest/gtest.h>

using E = TAttributCacheEntryType;

namespace {

QString Vars(TFanAnswerCache &c, const QString &fan)
{
    // GetDependantCacheValues appends, so each call needs a fresh list.
    std::vector<TAttributCacheDependencyData> list;
    c.GetDependantCacheValues(fan, &list);
    QString s;
    for (const auto &d : list)
        s += d.FVariableName + QLatin1Char('=') + d.FCachedData + QLatin1Char(' ');
    return s.trimmed();
}

} // namespace

TEST(AnswerCache, KeysPerStack)
{
    // Stack 1 needs two numbers joined by "/", and stack 2 a single number from 0 to 255; each
    // becomes two hex digits, so 12/3 gives 0C/03 and 247 gives F7. Blanks around the numbers are
    // dropped. Whatever does not fit, and stack 3, gives an empty key.
    const struct {
        const char *address;
        int stack;
        const char *key;
    } cases[] = {
        {"12/3", 1, "0C/03"}, {"0/31", 1, "00/1F"}, {"255/0", 1, "FF/00"}, {" 12 / 3 ", 1, "0C/03"},
        {"12", 1, ""},        {"a/3", 1, ""},       {"12/", 1, ""},         {"256/1", 1, ""},
        {"17", 2, "11"},      {"247", 2, "F7"},     {"12/3", 2, ""},        {"x", 2, ""},
        {"-1", 2, ""},        {"256", 2, ""},       {"", 2, ""},            {"17", 3, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFanAnswerCache::CacheKey(QString::fromUtf8(c.address), c.stack), QString::fromUtf8(c.key))
            << c.address << " stack " << c.stack;

    QString error;
    TFanAnswerCache::CacheKey(QStringLiteral("300"), 2, &error);
    EXPECT_FALSE(error.isEmpty());

    // The second constructor argument selects the stack. AddFan takes the written address, HasFan
    // the converted key.
    TFanAnswerCache ruvo(10, 1);
    ruvo.AddFan(QStringLiteral("12/3"));
    ruvo.AddFan(QStringLiteral("12")); // no "/": no entry
    EXPECT_TRUE(ruvo.HasFan(QStringLiteral("0C/03")));
    // The failed AddFan above must not leave an entry under the empty key.
    EXPECT_FALSE(ruvo.HasFan(QString()));
    TFanAnswerCache modbus(10, 2);
    modbus.AddFan(QStringLiteral("17"));
    EXPECT_TRUE(modbus.HasFan(QStringLiteral("11")));
}

TEST(AnswerCache, EntriesAndLookups)
{
    TFanAnswerCache c(4, 2);
    const QString fan = QStringLiteral("11");
    // A fan that was never added takes nothing.
    c.AddAttributeCacheData(fan, 7, QStringLiteral("1"), E::onetime, QLatin1Char(' '), QLatin1Char('D'));
    // A miss gives a record with empty data and the type dependency. The attribute ID comes before
    // the fan here, the reverse of AddAttributeCacheData.
    TAttributCacheData d = c.GetAttributeCacheData(7, fan);
    EXPECT_TRUE(d.StackCommandData.isEmpty());
    EXPECT_EQ(d.EntryType, E::dependency);

    c.AddFan(QStringLiteral("17"));
    c.AddFan(QStringLiteral("17")); // twice: still one list
    c.AddAttributeCacheData(fan, 7, QStringLiteral("1"), E::onetime, QLatin1Char(' '), QLatin1Char('D'));
    c.AddAttributeCacheData(fan, 7, QStringLiteral("2"), E::onetimedependency, QLatin1Char('A'), QLatin1Char('H'));
    d = c.GetAttributeCacheData(7, fan);
    EXPECT_EQ(d.StackCommandData, QStringLiteral("2")); // updated, not appended
    EXPECT_EQ(d.EntryType, E::onetimedependency);
    EXPECT_EQ(d.VariableName, QLatin1Char('A'));
    EXPECT_EQ(d.EntryFormat, QLatin1Char('H'));
    // With its new type and the variable A, the entry now counts as a dependency value too.
    EXPECT_EQ(Vars(c, fan), QStringLiteral("A=2"));
    EXPECT_EQ(c.GetAttributeCacheData(8, fan).EntryType, E::dependency);
}

TEST(AnswerCache, DependencyValuesSortedByVariable)
{
    TFanAnswerCache c(4, 1);
    c.AddFan(QStringLiteral("1/2"));
    const QString fan = QStringLiteral("01/02");
    // The variables are added in the order C, A, B and must come out as A, B, C; the onetime entry
    // 40 is left out.
    c.AddAttributeCacheData(fan, 30, QStringLiteral("c"), E::dependency, QLatin1Char('C'), QLatin1Char('D'));
    c.AddAttributeCacheData(fan, 10, QStringLiteral("a"), E::onetimedependency, QLatin1Char('A'), QLatin1Char('D'));
    c.AddAttributeCacheData(fan, 40, QStringLiteral("r"), E::onetime, QLatin1Char(' '), QLatin1Char('D'));
    c.AddAttributeCacheData(fan, 20, QStringLiteral("b"), E::dependency, QLatin1Char('B'), QLatin1Char('D'));
    EXPECT_EQ(Vars(c, fan), QStringLiteral("A=a B=b C=c"));

    // Appends to what the list holds and sorts the whole list.
    std::vector<TAttributCacheDependencyData> list{{QStringLiteral("z"), QLatin1Char('Z'), QLatin1Char('D')},
                                                   {QStringLiteral("0"), QLatin1Char('0'), QLatin1Char('D')}};
    c.GetDependantCacheValues(fan, &list);
    // Two values already held plus three cached ones make five; '0' sorts before 'A' by character
    // code.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.front().FVariableName, QLatin1Char('0'));
    EXPECT_EQ(list[1].FVariableName, QLatin1Char('A'));
    EXPECT_EQ(list.back().FVariableName, QLatin1Char('Z'));
    // A null list must be accepted: the call only has to return.
    c.GetDependantCacheValues(fan, nullptr);
}

TEST(AnswerCache, ClearingKeepsReadOnceValues)
{
    TFanAnswerCache c(4, 2);
    c.AddFan(QStringLiteral("5"));
    const QString fan = QStringLiteral("05");
    // One entry of each type; running it again restores what a clearing step removed or changed.
    auto fill = [&] {
        c.AddAttributeCacheData(fan, 1, QStringLiteral("once"), E::onetime, QLatin1Char(' '), QLatin1Char('D'));
        c.AddAttributeCacheData(fan, 2, QStringLiteral("dep"), E::dependency, QLatin1Char('A'), QLatin1Char('D'));
        c.AddAttributeCacheData(fan, 3, QStringLiteral("both"), E::onetimedependency, QLatin1Char('B'),
                                QLatin1Char('H'));
    };

    fill();
    c.CleanupDependencyCache(fan);
    EXPECT_EQ(c.GetAttributeCacheData(1, fan).StackCommandData, QStringLiteral("once"));
    EXPECT_TRUE(c.GetAttributeCacheData(2, fan).StackCommandData.isEmpty());
    TAttributCacheData kept = c.GetAttributeCacheData(3, fan);
    EXPECT_EQ(kept.StackCommandData, QStringLiteral("both"));
    // The read-once half survives: the entry becomes onetime with a blank variable and so drops
    // out of the dependency list.
    EXPECT_EQ(kept.EntryType, E::onetime);
    EXPECT_EQ(kept.VariableName, QLatin1Char(' '));
    EXPECT_EQ(Vars(c, fan), QString());
    c.CleanupDependencyCache(QString()); // logged and ignored

    fill();
    // Unlike CleanupDependencyCache, this removes the pure dependency A but leaves entry 3 its
    // variable B.
    c.ClearAttributCache(fan, TAttributCacheClearMethod::dependencyonly);
    EXPECT_EQ(Vars(c, fan), QStringLiteral("B=both"));
    EXPECT_EQ(c.GetAttributeCacheData(1, fan).StackCommandData, QStringLiteral("once"));

    // Clearing by ID removes even a onetime value and leaves the fan's other values alone.
    c.ClearAttributCacheForAttributID(fan, 1);
    EXPECT_TRUE(c.GetAttributeCacheData(1, fan).StackCommandData.isEmpty());
    EXPECT_EQ(Vars(c, fan), QStringLiteral("B=both"));

    c.ClearAttributCache(fan, TAttributCacheClearMethod::clearall);
    EXPECT_TRUE(c.GetAttributeCacheData(3, fan).StackCommandData.isEmpty());
    EXPECT_TRUE(c.HasFan(fan)); // the fan stays, without values
}

TEST(AnswerCache, AddressChangeMovesTheValues)
{
    TFanAnswerCache c(4, 1);
    c.AddFan(QStringLiteral("1/2"));
    c.AddFan(QStringLiteral("1/9"));
    c.AddAttributeCacheData(QStringLiteral("01/02"), 5, QStringLiteral("v"), E::onetime, QLatin1Char(' '),
                            QLatin1Char('D'));
    c.AddAttributeCacheData(QStringLiteral("01/09"), 6, QStringLiteral("w"), E::onetime, QLatin1Char(' '),
                            QLatin1Char('D'));

    // Takes addresses as written, while the lookups take keys: 3/4 is then found under 03/04.
    c.ChangeFanAddress(QStringLiteral("1/2"), QStringLiteral("3/4"));
    EXPECT_FALSE(c.HasFan(QStringLiteral("01/02")));
    EXPECT_EQ(c.GetAttributeCacheData(5, QStringLiteral("03/04")).StackCommandData, QStringLiteral("v"));

    // Onto an address that is taken: the moved values replace the old ones.
    c.ChangeFanAddress(QStringLiteral("3/4"), QStringLiteral("1/9"));
    EXPECT_FALSE(c.HasFan(QStringLiteral("03/04")));
    EXPECT_EQ(c.GetAttributeCacheData(5, QStringLiteral("01/09")).StackCommandData, QStringLiteral("v"));
    // Value 6 belonged to the fan that held 1/9 before; the two lists are not merged.
    EXPECT_TRUE(c.GetAttributeCacheData(6, QStringLiteral("01/09")).StackCommandData.isEmpty());

    // Unknown or unconvertible addresses change nothing.
    c.ChangeFanAddress(QStringLiteral("7/7"), QStringLiteral("8/8"));
    c.ChangeFanAddress(QStringLiteral("1/9"), QStringLiteral("x"));
    EXPECT_FALSE(c.HasFan(QStringLiteral("08/08")));
    EXPECT_TRUE(c.HasFan(QStringLiteral("01/09")));
}
