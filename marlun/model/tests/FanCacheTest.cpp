// The fan caches without a database: the fan-details tables per interface,
// the group lists the IO engine reads, and the zone cache's leaves.

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/FanDetailsCache.h"
#include "marlun/model/FanGroupCache.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGruppen.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
QStringList keysOf(const TFanGroupList *list)
{
    QStringList keys;
    if (list)
        for (const auto &node : *list)
            keys << node.Key;
    return keys;
}

TEST(FanDetailsCache, InterfaceZeroSearchesTheTablesInArrayOrder)
{
    TFanDetailsCache cache;
    cache.AddInterface(5, 3);
    cache.AddInterface(2, 0);
    ASSERT_TRUE(cache.AddFan(5, QStringLiteral("12/3"), 1));
    ASSERT_TRUE(cache.AddFan(2, QStringLiteral("12/3"), 2));
    EXPECT_FALSE(cache.AddFan(7, QStringLiteral("1"), 1)) << "no table for interface 7";

    EXPECT_EQ(cache.GetCachedFanDetails(0, QStringLiteral("12/3"))->FinterfaceID, 5);
    EXPECT_EQ(cache.GetCachedFanDetails(-1, QStringLiteral("12/3"))->FinterfaceID, 5);
    EXPECT_EQ(cache.GetCachedFanDetails(2, QStringLiteral("12/3"))->FdeviceID, 2);
    EXPECT_EQ(cache.GetCachedFanDetails(0, QStringLiteral("12/4")), nullptr);
    EXPECT_EQ(cache.GetCachedFanDetails(9, QStringLiteral("12/3")), nullptr);

    // An address already held keeps its entry and its state.
    cache.GetCachedFanDetails(5, QStringLiteral("12/3"))->Flasterror = QStringLiteral("ERR_FAN_BAD");
    EXPECT_FALSE(cache.AddFan(5, QStringLiteral("12/3"), 9));
    EXPECT_EQ(cache.GetCachedFanDetails(5, QStringLiteral("12/3"))->Flasterror, QStringLiteral("ERR_FAN_BAD"));
    EXPECT_EQ(cache.GetCachedFanDetails(5, QStringLiteral("12/3"))->FdeviceID, 1);
}

// The re-key logs its line, so this one runs itself again with logging on.
TEST(FanDetailsCache, ReKeyingMovesTheFanAndItsGroupEntry)
{
    TFanDetailsCache cache;
    TFanGroupCache groups;
    cache.AddInterface(3, 4);
    cache.AddFan(3, QStringLiteral("12/4"), 1);
    TFanEntry *fan = cache.GetCachedFanDetails(3, QStringLiteral("12/4"));
    fan->FMODBUSAddr = QStringLiteral("7");
    fan->FruvoBUSAddr = QStringLiteral("5");
    fan->FruvoBUSGroup = QStringLiteral("12");
    fan->Flasterror = QStringLiteral("WAR_SPEED_LIMIT");
    groups.AddFan(7, 40, QStringLiteral("3:12/4"), 3);

    cache.UpdateCachedFanDetailsAddress(3, QStringLiteral("12/4"), QStringLiteral("12/5"), groups);

    EXPECT_EQ(cache.GetCachedFanDetails(3, QStringLiteral("12/4")), nullptr);
    TFanEntry *moved = cache.GetCachedFanDetails(3, QStringLiteral("12/5"));
    ASSERT_EQ(moved, fan);
    EXPECT_TRUE(moved->FMODBUSAddr.isEmpty());
    EXPECT_TRUE(moved->FruvoBUSAddr.isEmpty());
    EXPECT_TRUE(moved->FruvoBUSGroup.isEmpty());
    EXPECT_EQ(moved->Flasterror, QStringLiteral("WAR_SPEED_LIMIT"));
    EXPECT_EQ(keysOf(groups.getFansForGroup(7)), QStringList{QStringLiteral("3:12/5")});
    EXPECT_EQ(groups.getFanByID(40)->FAddress, QStringLiteral("3:12/5"));

    // Interface 0: the table that holds the address names the interface of
    // the group entry.
    cache.UpdateCachedFanDetailsAddress(0, QStringLiteral("12/5"), QStringLiteral("12/6"), groups);
    EXPECT_EQ(groups.getFanByID(40)->FAddress, QStringLiteral("3:12/6"));
    // Nothing cached under the old address and no interface: nothing changes.
    cache.UpdateCachedFanDetailsAddress(0, QStringLiteral("99"), QStringLiteral("98"), groups);
    EXPECT_EQ(groups.getFanByID(40)->FAddress, QStringLiteral("3:12/6"));

    if (!Log()->Enabled()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.txt"));
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=FanDetailsCache.ReKeyingMovesTheFanAndItsGroupEntry"),
                                          QStringLiteral("/L"), QStringLiteral("/LF") + file});
        EXPECT_EQ(rc, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(log.contains(QStringLiteral("Geänderte Ventilatoradresse im Cache:  / WAR_SPEED_LIMIT")))
            << log.toStdString();
    }
}

TEST(FanDetailsCache, ReKeyingOntoAnotherFansAddressKeepsTheOtherFan)
{
    TFanDetailsCache cache;
    TFanGroupCache groups;
    cache.AddInterface(3, 4);
    cache.AddFan(3, QStringLiteral("1"), 1);
    cache.AddFan(3, QStringLiteral("2"), 2);
    cache.GetCachedFanDetails(3, QStringLiteral("2"))->Flasterror = QStringLiteral("other");
    cache.UpdateCachedFanDetailsAddress(3, QStringLiteral("1"), QStringLiteral("2"), groups);
    EXPECT_EQ(cache.GetCachedFanDetails(3, QStringLiteral("1")), nullptr);
    EXPECT_EQ(cache.GetCachedFanDetails(3, QStringLiteral("2"))->Flasterror, QStringLiteral("other"));
    EXPECT_EQ(cache.GetCachedFanDetails(3, QStringLiteral("2"))->FdeviceID, 2);
}

TEST(FanGroupCache, ListsIgnoreDuplicateAddressesAndKeepTheirOrder)
{
    TFanGroupCache cache;
    EXPECT_EQ(cache.getFansForGroup(7), nullptr);
    cache.ClearCache(); // on an empty cache: nothing
    cache.AddFan(7, 1, QStringLiteral("3:1"), 3);
    cache.AddFan(7, 2, QStringLiteral("3:2"), 3);
    cache.AddFan(7, 1, QStringLiteral("3:1"), 3); // the same placement listed again
    cache.AddFan(9, 1, QStringLiteral("3:1"), 3);
    EXPECT_EQ(keysOf(cache.getFansForGroup(7)), (QStringList{QStringLiteral("3:1"), QStringLiteral("3:2")}));
    EXPECT_EQ(cache.EntryCount(), 3);
    const TFanCacheEntry *e = cache.getFansForGroup(9)->Find(QStringLiteral("3:1"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FID, 1);
    EXPECT_EQ(e->FGroupID, 9);
    EXPECT_EQ(e->FInterfaceID, 3);
}

TEST(FanGroupCache, LookupsByIdTakeTheFirstEntryInWalkOrder)
{
    TFanGroupCache cache;
    // Zone 9's list is made first, so it walks first although fan 5 entered
    // zone 7 earlier than zone 9 had it.
    cache.AddFan(9, 4, QStringLiteral("1:4"), 1);
    cache.AddFan(7, 5, QStringLiteral("1:5"), 1);
    cache.AddFan(9, 5, QStringLiteral("1:5"), 1);
    EXPECT_EQ(cache.getFanByID(5)->FGroupID, 9);

    // The cache's own DeleteFan takes that first entry only.
    cache.DeleteFan(5);
    EXPECT_EQ(keysOf(cache.getFansForGroup(9)), QStringList{QStringLiteral("1:4")});
    EXPECT_EQ(cache.getFanByID(5)->FGroupID, 7);

    // Re-keying by id moves the first entry to the end of its list.
    cache.AddFan(9, 5, QStringLiteral("1:5"), 1);
    cache.UpdateAddress(4, QStringLiteral("1:44"));
    EXPECT_EQ(keysOf(cache.getFansForGroup(9)), (QStringList{QStringLiteral("1:5"), QStringLiteral("1:44")}));
    EXPECT_EQ(cache.getFanByID(4)->FAddress, QStringLiteral("1:44"));

    // Deleting what was deleted: a fan everywhere, a placement in one zone.
    cache.DeleteFanFromGroup(5, 7);
    EXPECT_EQ(cache.getFanByID(5)->FGroupID, 9);
    cache.AddFan(7, 5, QStringLiteral("1:5"), 1);
    cache.DeleteFanEverywhere(5);
    EXPECT_EQ(cache.getFanByID(5), nullptr);
    EXPECT_EQ(keysOf(cache.getFansForGroup(7)), QStringList());
    EXPECT_EQ(cache.EntryCount(), 1);
    cache.ClearCache();
    EXPECT_EQ(cache.getFanByID(4), nullptr);
    EXPECT_EQ(cache.getFansForGroup(9), nullptr);
}

TEST(FanGroupCache, UpdateByAddressTakesTheFirstListWhoseEntryMatchesExactly)
{
    TFanGroupCache cache;
    cache.AddFan(1, 10, QStringLiteral("2:8"), 2);
    cache.AddFan(2, 10, QStringLiteral("2:8"), 2);
    cache.UpdateAddress(QStringLiteral("2:8"), QStringLiteral("2:9"));
    EXPECT_EQ(keysOf(cache.getFansForGroup(1)), QStringList{QStringLiteral("2:9")});
    EXPECT_EQ(keysOf(cache.getFansForGroup(2)), QStringList{QStringLiteral("2:8")});
    // A re-key onto an address the list holds drops the moved entry.
    cache.AddFan(1, 11, QStringLiteral("2:7"), 2);
    cache.UpdateAddress(11, QStringLiteral("2:9"));
    EXPECT_EQ(cache.getFanByID(11), nullptr);
    EXPECT_EQ(cache.getFansForGroup(1)->Find(QStringLiteral("2:9"))->FID, 10);
    // Every entry of a fan at once, with its new interface.
    cache.UpdateFanEverywhere(10, QStringLiteral("4:1"), 4);
    EXPECT_EQ(keysOf(cache.getFansForGroup(1)), QStringList{QStringLiteral("4:1")});
    EXPECT_EQ(keysOf(cache.getFansForGroup(2)), QStringList{QStringLiteral("4:1")});
    EXPECT_EQ(cache.getFanByID(10)->FInterfaceID, 4);
}

// The zone cache of the zone manager, filled as its reads fill it.
class ZoneCache : public ::testing::Test
{
protected:
    std::vector<int32_t> leaves(int32_t zone)
    {
        std::vector<int32_t> ids;
        for (const TLogicalGroupCacheEntry *e : zones.getAllEndSubGroups(zone))
            ids.push_back(e->FGroupID);
        return ids;
    }
    TMarlunDatenbank db{nullptr};
    TMarlunBerechtigungen permissions{db};
    TMarlunGruppen zones{db, permissions};
};

TEST_F(ZoneCache, LeavesComeDepthFirstInCacheOrder)
{
    zones.AddToGroupCache(1, 0);
    zones.AddToGroupCache(2, 1);
    zones.AddToGroupCache(3, 1);
    zones.AddToGroupCache(4, 2);
    EXPECT_EQ(leaves(1), (std::vector<int32_t>{4, 3}));
    EXPECT_EQ(leaves(2), (std::vector<int32_t>{4}));
    EXPECT_EQ(leaves(4), (std::vector<int32_t>{4}));
    EXPECT_EQ(leaves(9), (std::vector<int32_t>{}));
    // Moving zone 3 under 4 makes it the only leaf.
    zones.AddToGroupCache(3, 4);
    EXPECT_EQ(leaves(1), (std::vector<int32_t>{3}));
}

TEST_F(ZoneCache, ACycleInTheCachedLinksEndsTheWalk)
{
    zones.AddToGroupCache(1, 3);
    zones.AddToGroupCache(2, 1);
    zones.AddToGroupCache(3, 2);
    zones.AddToGroupCache(4, 4);
    EXPECT_EQ(leaves(1), (std::vector<int32_t>{3}));
    EXPECT_EQ(leaves(4), (std::vector<int32_t>{4}));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
