// What the API object's structure methods leave in the caches that the IO
// engine (group lists, zone leaves), the FCL routing (fan details) and the
// interface readers use: the object linked in, on a real database.

#include "marlun/api/tests/StructureTestSupport.h"

#include "marlun/api/ruvoMarlun.h"
#include "marlun/model/FanGroupCache.h"
#include "marlun/model/MarlunGruppen.h"
#include "marlun/model/MarlunSchnittstellen.h"
#include "marlun/model/MarlunVentilatoren.h"
#include "marlun/model/datenmodul.h"

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

// The object is linked in, so a test can call a method and then look straight into the object's
// caches. SetUp logs in m as administrator; login() makes further objects, each with its own
// caches. Rows written with run() go past the object, so a test can tell what a cache took from
// the database from what a method entered itself.
class StructureCore : public ::testing::Test, public StructureDb
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        MarlunLibraryStart();
        m = login();
    }
    void TearDown() override
    {
        // The objects are destroyed first, so none is left when datenmodul() is closed. From here
        // on m points nowhere.
        objects.clear();
        datenmodul()->Close();
    }
    // InitDatabaseConnection has to answer before LoginUser is tried. The checks are EXPECT
    // because a gtest ASSERT cannot stand in a function that returns a value.
    TruvoMarlun *login()
    {
        objects.push_back(std::make_unique<TruvoMarlun>());
        // The vector owns the object through a unique_ptr, so this pointer stays good when a later
        // login() makes the vector grow.
        TruvoMarlun *o = objects.back().get();
        EXPECT_EQ(VAL(int32_t, o->InitDatabaseConnection(1, v)), 0);
        EXPECT_EQ(VAL(int32_t, o->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
        return o;
    }
    // Fan ids of the zone's group list, in its order.
    QList<int32_t> groupFans(int32_t zone)
    {
        QList<int32_t> ids;
        // A zone without a list gives an empty result, the same as a list without fans.
        if (const TFanGroupList *list = m->FanCacheReader().getFansForGroup(zone))
            for (const auto &node : *list)
                ids << node.Value->FID;
        return ids;
    }
    // Ids of the zones at the ends of the tree below the given one. A zone without children is its
    // own leaf, an unknown zone has none. The object is a parameter because two objects can know
    // different trees.
    QList<int32_t> leaves(TruvoMarlun *o, int32_t zone)
    {
        QList<int32_t> ids;
        for (const TLogicalGroupCacheEntry *e : o->ZoneCacheReader().getAllEndSubGroups(zone))
            ids << e->FGroupID;
        return ids;
    }
    // Reads the fan list through to its end entry, whose LastFan is not 0. This is what puts the
    // stored placements into the fan caches. A failing ASSERT leaves this helper, not the test
    // that called it.
    void list(TruvoMarlun *o)
    {
        ASSERT_EQ(VAL(int32_t, o->GetFanFirst(v)), 0);
        while (VAL(FanEntry, o->GetFanNext(v)).LastFan == 0) {
        }
    }
    // Zone 1 holds 2, which holds 3; zone 4 stands beside them. Fan 5 is in
    // 3 and 4, fan 6 in 2, fan 7 in 4; all on interface 1.
    void build()
    {
        // The interface row is stored by SQL, so the object's interface cache hears nothing of it.
        run(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) "
                           "values (1, 1, 1, 'a', 2, 1)"));
        // Root zone 1 is there already. Parent 1 gives zone 2, parent 2 gives zone 3 and parent 0
        // gives zone 4 at the top. Zones and fans draw on one series of ids, so the fans made next
        // must come out as 5 to 7.
        const int parents[] = {1, 2, 0};
        for (int parent : parents)
            EXPECT_GT(VAL(int32_t, m->InsertZone(parent, QString(), QString(), 0, 0, 0, 0, v)), 0);
        int32_t r = 0;
        for (int fan = 5; fan <= 7; ++fan)
            ASSERT_EQ((m->InsertFan(QString::number(fan), 2, 1, QString(), QString(), r), r), fan);
        // Pairs of fan and zone. They are stored by SQL, since InsertFanIntoZone would enter them
        // in the cache itself and a test could not see what list() does. The statement names the
        // zone first, hence p[1] before p[0].
        const int placements[][2] = {{5, 3}, {5, 4}, {6, 2}, {7, 4}};
        for (const auto &p : placements)
            run(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, ?, ?, 0, 0)"),
                {p[1], p[0]});
    }

    std::vector<std::unique_ptr<TruvoMarlun>> objects;
    TruvoMarlun *m = nullptr;
};

TEST_F(StructureCore, ListingTwiceKeepsOneEntryPerPlacementAndTheRecordedFailure)
{
    build();
    list(m);
    // Three fans but four placements: fan 5 counts once for zone 3 and once for zone 4.
    EXPECT_EQ(m->Fans().GetFanGroupCache().EntryCount(), 4);
    TFanEntry *fan5 = m->Fans().GetCachedFanDetails(1, QStringLiteral("5"));
    ASSERT_NE(fan5, nullptr);
    EXPECT_EQ(fan5->FdeviceID, 2);
    // Written straight into the cached entry, as a recorded failure would be. The second listing
    // must neither add entries nor replace this one with a fresh one that has lost the text.
    fan5->Flasterror = QStringLiteral("ERR_FAN_BAD");
    list(m);
    EXPECT_EQ(m->Fans().GetFanGroupCache().EntryCount(), 4);
    // Looked up again instead of through fan5, so the test does not depend on the entry staying at
    // its place in memory. With 0 in place of 1 as first argument the lookup finds the same fan.
    EXPECT_EQ(m->Fans().GetCachedFanDetails(0, QStringLiteral("5"))->Flasterror, QStringLiteral("ERR_FAN_BAD"));
    EXPECT_EQ(groupFans(4), (QList<int32_t>{5, 7}));
    const TFanCacheEntry *e = m->FanCacheReader().getFanByID(5);
    ASSERT_NE(e, nullptr);
    // Fan 5 has entries in zones 3 and 4; the lookup by id gives the one for zone 3.
    EXPECT_EQ(e->FGroupID, 3);
    EXPECT_EQ(e->FInterfaceID, 1);
    // The cached address is the interface id, a colon and the fan's own address: interface 1 and
    // address 5 make 1:5. The group lists are searched by this text, so a changed address has to
    // change the key too.
    EXPECT_EQ(e->FAddress, QStringLiteral("1:5"));

    // A changed fan is switched at its new address in every zone.
    EXPECT_EQ(VAL(int32_t, m->UpdateFan(5, QStringLiteral("55"), 2, 1, QString(), QString(), v)), 0);
    for (int32_t zone : {3, 4})
        EXPECT_NE(m->FanCacheReader().getFansForGroup(zone)->Find(QStringLiteral("1:55")), nullptr) << zone;
}

TEST_F(StructureCore, TheReadersGiveNothingOfWhatWasDeleted)
{
    build();
    list(m);
    const int32_t n = VAL(int32_t, m->GetZonesCount(v));
    // The index starts at 1. It equals the zone id here because zones 1 to 4 were made without a
    // gap.
    for (int32_t i = 1; i <= n; ++i)
        EXPECT_EQ(VAL(ZoneEntry, m->GetZone(i, v)).zoneid, i);
    // Zone 1 leads to 2 and on to 3, where the branch ends. Zone 4 has parent 0 and so does not
    // belong to it.
    EXPECT_EQ(leaves(m, 1), (QList<int32_t>{3}));

    // A placement: only that zone's entry goes.
    EXPECT_EQ(VAL(int32_t, m->DeleteFanFromZone(5, 4, v)), 0);
    EXPECT_EQ(groupFans(4), (QList<int32_t>{7}));
    EXPECT_EQ(groupFans(3), (QList<int32_t>{5}));
    // A fan: all its entries.
    EXPECT_EQ(VAL(int32_t, m->InsertFanIntoZone(7, 2, 0, 0, v)), 0);
    EXPECT_EQ(VAL(FanEntry, m->GetFanFromZone(2, 2, v)).fanID, 7);
    EXPECT_EQ(groupFans(2), (QList<int32_t>{6, 7}));
    EXPECT_EQ(VAL(int32_t, m->DeleteFan(7, v)), 0);
    EXPECT_EQ(m->FanCacheReader().getFanByID(7), nullptr);
    EXPECT_EQ(groupFans(2), (QList<int32_t>{6}));
    // A zone: its tree, its fans and their entries anywhere.
    EXPECT_EQ(VAL(int32_t, m->DeleteZone(2, v)), 0);
    EXPECT_EQ(m->FanCacheReader().getFanByID(5), nullptr);
    EXPECT_EQ(m->FanCacheReader().getFanByID(6), nullptr);
    EXPECT_EQ(leaves(m, 2), QList<int32_t>());
    EXPECT_EQ(leaves(m, 3), QList<int32_t>());
    EXPECT_EQ(leaves(m, 1), (QList<int32_t>{1}));
    // Everything: no zone is left to switch.
    EXPECT_EQ(VAL(int32_t, m->DeleteAllFansAndZones(v)), 0);
    EXPECT_EQ(leaves(m, 1), QList<int32_t>());
    EXPECT_EQ(m->Fans().GetFanGroupCache().EntryCount(), 0);
}

TEST_F(StructureCore, ZoneLeavesAfterAReadOutAndWhatTheLogoutEmpties)
{
    // Zones 2 and 3 go under 1, zone 4 under 2. A second object then reads them, because m knows
    // the zones from having inserted them.
    for (int parent : {1, 1, 2})
        EXPECT_GT(VAL(int32_t, m->InsertZone(parent, QString(), QString(), 0, 0, 0, 0, v)), 0);
    TruvoMarlun *other = login();
    const int32_t n = VAL(int32_t, other->GetZonesCount(v));
    ASSERT_EQ(n, 4);
    for (int32_t i = 1; i <= n; ++i)
        EXPECT_EQ(VAL(ZoneEntry, other->GetZone(i, v)).zoneid, i);
    // Depth first: the branch of zone 2 ends in 4 and comes before zone 3, although 3 is the
    // smaller id.
    EXPECT_EQ(leaves(other, 1), (QList<int32_t>{4, 3}));
    EXPECT_EQ(leaves(other, 4), (QList<int32_t>{4}));
    EXPECT_EQ(leaves(other, 9), QList<int32_t>());

    run(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) "
                       "values (1, 1, 1, 'a', 2, 1)"));
    int32_t fan = 0;
    other->InsertFan(QStringLiteral("9"), 1, 1, QString(), QString(), fan);
    EXPECT_EQ(VAL(int32_t, other->InsertFanIntoZone(fan, 3, 0, 0, v)), 0);
    list(other);
    // The details must hold something before the logout, or finding them empty afterwards would
    // prove nothing.
    ASSERT_FALSE(other->Fans().FanDetails().IsEmpty());
    EXPECT_EQ(VAL(int32_t, other->LogoutUser(v)), 0);
    EXPECT_TRUE(other->Fans().FanDetails().IsEmpty());
    EXPECT_EQ(other->Fans().GetFanGroupCache().EntryCount(), 0);
    EXPECT_TRUE(other->Interfaces().Cache().empty());
    // After the logout the count is -1, which no real number of groups can be.
    EXPECT_EQ(other->Zones().FGroupCount, -1);
    EXPECT_EQ(leaves(other, 1), (QList<int32_t>{4, 3})) << "the zone cache stays";
}

TEST_F(StructureCore, AFanPlacedFromTheInsertBacklogCarriesItsInterface)
{
    int32_t fan = 0;
    // The fan is on interface 3, for which no interface row is stored here, and list() is not
    // called. What the cache entry says about the interface must therefore come from this
    // InsertFan.
    m->InsertFan(QStringLiteral("7"), 1, 3, QString(), QString(), fan);
    EXPECT_EQ(VAL(int32_t, m->InsertFanIntoZone(fan, 1, 0, 0, v)), 0);
    const TFanCacheEntry *e = m->FanCacheReader().getFanByID(fan);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FGroupID, 1);
    EXPECT_EQ(e->FInterfaceID, 3);
    EXPECT_EQ(e->FAddress, QStringLiteral("3:7"));
    // A fan stored before this object was made has no backlog entry.
    run(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) values (1, 40, '4', 1, 3)"));
    // The placement itself succeeds with 0, but no cache entry is made, so a result of 0 does not
    // promise that getFanByID finds the fan.
    EXPECT_EQ(VAL(int32_t, m->InsertFanIntoZone(40, 1, 0, 0, v)), 0);
    EXPECT_EQ(m->FanCacheReader().getFanByID(40), nullptr);
}

TEST_F(StructureCore, TemporaryInterfacesTakeIdsNoStoredInterfaceHas)
{
    for (int id : {1, 2})
        run(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) "
                           "values (1, ?, 1, 'same', 2, ?)"),
            {id, id});
    TMarlunSchnittstellen &itf = m->Interfaces();
    // The cache has not been read yet. The new id must still keep clear of the stored ids 1 and 2,
    // which gives 3.
    ASSERT_TRUE(itf.Cache().empty());
    const int32_t temp = itf.AddTemporaryInterface(1, QStringLiteral("10.0.0.9:4001"), 2, 4);
    EXPECT_EQ(temp, 3);
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), 3);
    const InterfaceEntry e = VAL(InterfaceEntry, m->GetInterface(3, v));
    EXPECT_EQ(e.temporary, 1);
    EXPECT_EQ(e.timeout, 100);
    EXPECT_EQ(e.baudrateID, -1);
    EXPECT_EQ(VAL(InterfaceEntry, m->GetInterfaceFromID(3, v)).interfaceadress, QStringLiteral("10.0.0.9:4001"));
    EXPECT_EQ(itf.GetRechnerID(3), 1);
    EXPECT_EQ(itf.GetRechnerID(8), -1);

    // The arguments follow the id in the order AddTemporaryInterface takes them, so the last one,
    // 3, is read back as the type.
    itf.ChangeTemporaryInterface(3, 2, QStringLiteral("/dev/ttyUSB0"), 1, 3);
    EXPECT_EQ(VAL(InterfaceEntry, m->GetInterface(3, v)).interfacetype, 3);

    // The last of two with the same address.
    InterfaceEntry byAddress;
    itf.GetInterfaceFromAddress(QStringLiteral("same"), byAddress);
    EXPECT_EQ(byAddress.interfaceID, 2);
    // The address is compared with its case, so the capitals find nothing and the id comes back as
    // -1.
    itf.GetInterfaceFromAddress(QStringLiteral("SAME"), byAddress);
    EXPECT_EQ(byAddress.interfaceID, -1);

    // A stored change empties the cache: the temporary one is gone.
    EXPECT_EQ(VAL(int32_t, m->InsertInterface(1, QStringLiteral("b"), 2, 1, QString(), -1, -1, -1, 100, v)), 3);
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), 3);
    EXPECT_EQ(VAL(InterfaceEntry, m->GetInterface(3, v)).temporary, 0);
    const int32_t second = itf.AddTemporaryInterface(1, QStringLiteral("x"), 2, 4);
    EXPECT_EQ(second, 4);
    itf.DeleteTemporaryInterface(second);
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), 3);
}
// The whole structure replaced in one transaction: an entry that cannot be
// stored part way leaves every row (ids and the rows keyed by them included)
// and, once read again, the caches as they were; a complete structure
// replaces zones, fans, placements and interfaces; a logged-out object is
// refused.
TEST_F(StructureCore, ReplacingTheStructureIsAllOrNothing)
{
    build();
    // These rows hang on the ids of fan 5 and zone 2. They show later whether a failed replacement
    // kept them and a successful one removed them.
    fanLinks(5);
    zoneLinks(2);
    list(m);
    // One text per row from four tables, each in key order so that two snapshots can be compared.
    // Three of the statements have two columns; their third value is empty and leaves a blank at
    // the end, as in "1 0 ".
    auto rows = [this] {
        QStringList r;
        for (const char *sql : {"select zonenid, parentid from ruvo_luefterzonen order by zonenid",
                                "select luefterid, adresse, interfaceid from ruvo_luefter order by luefterid",
                                "select zonenid, luefterid from ruvo_zonenluefter order by zonenid, luefterid",
                                "select interfaceid, interfaceadresse from ruvo_interface order by interfaceid"}) {
            QSqlQuery q(db());
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql)));
            while (q.next())
                r << QStringLiteral("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        }
        return r;
    };
    const QStringList before = rows();
    const int linksBefore = linked(5) + linked(2);
    ASSERT_GT(linksBefore, 0);

    StructureEntry s;
    // The ids in the structure serve only to join its entries: the fan names zone 9 and interface
    // 7. The stored rows get ids of their own.
    s.Interfaces << StructureInterfaceEntry{7, 1, QStringLiteral("10.0.0.1:4001"), 2, 4, 2};
    StructureNodeEntry root, zone, fan;
    root.id = 1;
    root.name = QStringLiteral("Werk");
    root.Tag = 3;
    zone.id = 9;
    zone.parentid = 1;
    zone.name = QStringLiteral("Halle");
    zone.Tag = 4;
    fan.IsFan = 1;
    fan.id = 2;
    fan.parentid = 9;
    fan.fanadress = QStringLiteral("1");
    fan.modelID = 2;
    fan.interfaceID = 7;
    fan.name = QStringLiteral("Nord");
    fan.posx = 5;
    fan.Tag = 5;
    StructureNodeEntry stray = fan; // an interface the structure does not hold
    stray.interfaceID = 8;
    stray.Tag = 6;
    s.Nodes << root << zone << fan << stray;
    // Starts at -1, so both the 6 of the refused call and the 0 of the good one must have been
    // written by ReplaceStructure. The 6 is the Tag of the stray fan, not its id or its place in
    // the list.
    int32_t failed = -1;
    EXPECT_EQ(VAL(int32_t, m->ReplaceStructure(s, failed, v)), -4);
    EXPECT_EQ(failed, 6);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(linked(5) + linked(2), linksBefore);
    list(m);
    EXPECT_EQ(groupFans(4), (QList<int32_t>{5, 7}));
    EXPECT_EQ(m->Fans().GetFanGroupCache().EntryCount(), 4);

    s.Nodes.removeLast();
    EXPECT_EQ(VAL(int32_t, m->ReplaceStructure(s, failed, v)), 0);
    EXPECT_EQ(failed, 0);
    // Zones 1 and 9 are stored as 1 and 2, fan 2 as 3 and interface 7 as 1. The links follow: fan
    // 3 is on interface 1 and placed in zone 2.
    EXPECT_EQ(rows(), (QStringList{"1 0 ", "2 1 ", "3 1 1", "2 3 ", "1 10.0.0.1:4001 "}));
    // The new structure has a zone 2 again, and it must not inherit the rows that hung on the old
    // one.
    EXPECT_EQ(linked(5) + linked(2), 0);
    EXPECT_EQ(count(QStringLiteral("select position_x from ruvo_zonenluefter")), 5);

    EXPECT_EQ(VAL(int32_t, m->LogoutUser(v)), 0);
    EXPECT_EQ(VAL(int32_t, m->ReplaceStructure(s, failed, v)), -1);
    EXPECT_EQ(rows(), (QStringList{"1 0 ", "2 1 ", "3 1 1", "2 3 ", "1 10.0.0.1:4001 "}));
}
} // namespace

int main(int argc, char **argv) { return RunApiTests(argc, argv); }
