// The installation structure through marlun.so as the main program uses it:
// computers, interfaces, stacks, baud rates and parities; zones, fans,
// placements and feature rows; device types; the user and configuration
// methods' records and refusal values across the boundary.

#include "marlun/api/IruvoMarlun.h"
#include "marlun/api/tests/StructureTestSupport.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
const QString kOperator = QStringLiteral("bediener");
const QString kOperatorPassword = QStringLiteral("Bed-3 pw");
// The quotes, the semicolon and the two dashes would break or cut short a statement put together
// as text, and the Polish letters lie outside Latin-1. A test that reads this text back unchanged
// shows that it passes through whole.
const QString kOdd = QStringLiteral("Halle 'Süd'; \"B\" -- Łódź");

// Loads marlun.so from the directory in VENTIQ_BIN_DIR and fetches marlun_CreateObject, the one
// symbol the tests need; the rest is called through the IruvoMarlun interface. Load() gives false
// when the file cannot be loaded or the symbol is not in it.
struct Library
{
    QLibrary lib{qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/marlun.so")};
    marlun_CreateObject_t create = nullptr;
    bool Load()
    {
        if (!lib.load())
            return false;
        create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
        return create != nullptr;
    }
};

Library &library()
{
    // One instance for the whole process: the library is loaded by the first test that needs it
    // and stays loaded for the later ones. Whatever it keeps inside lives on between tests too,
    // which is why TearDown closes the database connection.
    static Library l;
    return l;
}

// Each test works on its own database through objects made by the loaded library. create() gives a
// bare object, login() one that is connected and logged in, and operatorUser() one with fewer
// rights. Objects in one test share the stored rows but not their caches or login, so tests use
// several to show what one object sees of another's writes.
class Structure : public ::testing::Test, public StructureDb
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        ASSERT_TRUE(library().lib.isLoaded() || library().Load()) << library().lib.errorString().toStdString();
    }
    void TearDown() override
    {
        // Objects are given back through Release, not delete, because the library made them.
        for (IruvoMarlun *m : made)
            m->Release();
        made.clear();
        // The connection outlasts the objects, so a fresh one is made just to close it. create()
        // enters that object in the list as well; the second clear() drops the pointer, which has
        // been released by then.
        if (IruvoMarlun *m = create()) {
            m->CloseDatabaseConnection();
            m->Release();
        }
        made.clear();
    }
    // Makes an object and notes it in made. TearDown releases what is noted there, so a test must
    // not release an object itself.
    IruvoMarlun *create()
    {
        IruvoMarlun *m = nullptr;
        EXPECT_EQ(library().create(&m), S_OK);
        if (m)
            made << m;
        return m;
    }
    IruvoMarlun *login(const QString &name, const QString &password)
    {
        IruvoMarlun *m = create();
        EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        // The result depends on the user, so any positive number counts as a login; the name is
        // printed when it fails.
        EXPECT_GT(VAL(int32_t, m->LoginUser(name, password, 1, v)), 0) << name.toStdString();
        return m;
    }
    IruvoMarlun *admin() { return login(kAdmin, kAdminPassword); }
    // An operator (group 3) made by the administrator, logged in on its own object.
    IruvoMarlun *operatorUser(IruvoMarlun *admin)
    {
        // The administrator's user id is 1, so a new user must get a higher one. The
        // administrator's object stays logged in beside the operator's.
        const int32_t id = VAL(int32_t, admin->InsertUser(1, kOperator, kOperatorPassword, QStringLiteral("Bediener"), 3, 1, v));
        EXPECT_GT(id, 1);
        return login(kOperator, kOperatorPassword);
    }

    QList<IruvoMarlun *> made;
};

// ---------------------------------------------------------------------------
// Computers and interfaces

TEST_F(Structure, ComputersStoreTheirAddressesAndKeepTheirInterfaces)
{
    IruvoMarlun *m = admin();
    const int32_t id = VAL(int32_t, m->InsertComputer(kOdd, QString(), v));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(one(QStringLiteral("select rechnerip from ruvo_rechner where rechnerid = 2")).toString(), QStringLiteral("0.0.0.0"));
    ComputerEntry c = VAL(ComputerEntry, m->GetComputer(2, v));
    EXPECT_EQ(c.computerid, 2);
    EXPECT_EQ(c.faninterfaceIP, kOdd);
    EXPECT_EQ(VAL(int32_t, m->UpdateComputer(2, QStringLiteral("x"), QString(), v)), 0);
    EXPECT_EQ(one(QStringLiteral("select rechnerip from ruvo_rechner where rechnerid = 2")).toString(), QString());
    EXPECT_EQ(VAL(int32_t, m->GetComputerCount(v)), 2);
    // Two computers are stored, so 0 and 3 lie just outside the valid indexes 1 and 2. They answer
    // with id -1 instead of a failure code.
    for (int32_t index : {0, 3})
        EXPECT_EQ(VAL(ComputerEntry, m->GetComputer(index, v)).computerid, -1) << index;

    // While this interface names computer 2 the computer cannot be deleted and the answer is -2.
    // The interface has to go first, then the same call gives 0.
    const int32_t itf = VAL(int32_t, m->InsertInterface(2, QStringLiteral("/dev/ttyS0"), 2, 1, QStringLiteral("Linie"), 5, 4, 1, 1000, v));
    EXPECT_EQ(VAL(int32_t, m->DeleteComputer(2, v)), -2);
    EXPECT_EQ(VAL(int32_t, m->DeleteInterface(itf, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->DeleteComputer(2, v)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_rechner")), 1);
}

TEST_F(Structure, InterfaceTimeOutsAreClampedAndTheCacheFollowsWrites)
{
    IruvoMarlun *m = admin();
    struct Case
    {
        int32_t given;
        int32_t stored;
    };
    // Time-outs are held between 100 and 5000, but the number is first cut to 16 bits: 70000 -
    // 65536 = 4464, which lies in range and is stored, where clamping alone would give 5000. -5
    // stays negative and ends at 100.
    const Case cases[] = {{50, 100}, {9000, 5000}, {70000, 4464}, {-5, 100}, {1234, 1234}};
    for (const Case &c : cases) {
        const int32_t id = VAL(int32_t, m->InsertInterface(1, kOdd, 2, 4, kOdd, -1, -1, -1, c.given, v));
        ASSERT_GT(id, 0);
        EXPECT_EQ(one(QStringLiteral("select timeout from ruvo_interface where interfaceid = ?"), {id}).toInt(), c.stored) << c.given;
        const InterfaceEntry e = VAL(InterfaceEntry, m->GetInterfaceFromID(id, v));
        EXPECT_EQ(e.interfaceadress, kOdd);
        EXPECT_EQ(e.baudrateID, -1);
        // GetInterfaceFromID does not fill the time-out. Code that needs it must use GetInterface,
        // as the checks on indexes 6 and 7 below do.
        EXPECT_EQ(e.timeout, 0) << "left as the caller passed it";
    }
    // Rows stored by someone else: a NULL and an out-of-range time-out read
    // as the rule gives them, once the cache is emptied by a write.
    run(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) "
                       "values (1, 20, 1, 'n', 2, 1)"));
    run(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, timeout) "
                       "values (1, 21, 1, 'f', 2, 1, 50)"));
    // The five interfaces made above are cached. The two rows stored by SQL went past the object,
    // so the count stays at 5 until UpdateInterface empties the cache.
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), 5) << "the cache is not read again";
    EXPECT_EQ(VAL(int32_t, m->UpdateInterface(1, 1, QStringLiteral("u"), 2, 1, QString(), 5, 4, 2, 300, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), 7);
    // The index is the place in the list, not the id: interfaces 20 and 21 come after 1 to 5 and
    // so have the indexes 6 and 7. The NULL and the 50 both read as 100.
    EXPECT_EQ(VAL(InterfaceEntry, m->GetInterface(6, v)).timeout, 100);
    EXPECT_EQ(VAL(InterfaceEntry, m->GetInterface(7, v)).timeout, 100);
    for (int32_t index : {0, 8})
        EXPECT_EQ(VAL(InterfaceEntry, m->GetInterface(index, v)).interfaceID, -1);
    EXPECT_EQ(VAL(InterfaceEntry, m->GetInterfaceFromID(99, v)).interfaceID, -1);

    // Fans on an interface keep it, and keep every interface.
    EXPECT_GT(VAL(int32_t, m->InsertFan(QStringLiteral("3"), 2, 2, QString(), QString(), v)), 0);
    EXPECT_EQ(VAL(int32_t, m->DeleteInterface(2, v)), -3);
    EXPECT_EQ(VAL(int32_t, m->DeleteAllInterfaces(v)), -3);
    EXPECT_EQ(VAL(int32_t, m->DeleteInterface(3, v)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_interface")), 6);

    // Logout empties the cache.
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), 6);
    // Deleted past the object, so the cached count stays 6. Logged out, the count is -1, and only
    // the next login reads the five rows that are left.
    run(QStringLiteral("delete from ruvo_interface where interfaceid = 20"));
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), 6);
    EXPECT_EQ(VAL(int32_t, m->LogoutUser(v)), 0);
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), -1);
    // After a logout the connection is set up again before LoginUser, in the same order as for a
    // new object.
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), 5);
}

TEST_F(Structure, MissingRightsRefuseComputersWithMinusOneAndInterfacesWithMinusTwo)
{
    IruvoMarlun *a = admin();
    IruvoMarlun *op = operatorUser(a);
    // The two families answer differently to the same lack of rights, and callers have to know
    // which is which: -1 for computers, -2 for interfaces.
    EXPECT_EQ(VAL(int32_t, op->InsertComputer(QString(), QString(), v)), -1);
    EXPECT_EQ(VAL(int32_t, op->UpdateComputer(1, QString(), QString(), v)), -1);
    EXPECT_EQ(VAL(int32_t, op->DeleteComputer(1, v)), -1);
    EXPECT_EQ(VAL(int32_t, op->InsertInterface(1, QString(), 2, 1, QString(), 0, 0, 0, 100, v)), -2);
    EXPECT_EQ(VAL(int32_t, op->UpdateInterface(1, 1, QString(), 2, 1, QString(), 0, 0, 0, 100, v)), -2);
    // No interface is stored in this test, yet the answer is -2: the missing right is what gets
    // reported.
    EXPECT_EQ(VAL(int32_t, op->DeleteInterface(1, v)), -2);
    EXPECT_EQ(VAL(int32_t, op->DeleteAllInterfaces(v)), -2);
    EXPECT_EQ(VAL(int32_t, op->GetComputerCount(v)), 1) << "reading needs no right";
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_rechner")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_interface")), 0);
}

// ---------------------------------------------------------------------------
// Stacks, baud rates and parities

TEST_F(Structure, StacksAreCachedOnceWhileTheCountIsReadEachTime)
{
    IruvoMarlun *m = create();
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    // GetStack needs a login, while the baud rates need just the connection. Both are asked
    // between InitDatabaseConnection and LoginUser to show the difference.
    EXPECT_EQ(VAL(StackEntry, m->GetStack(1, v)).stackID, -1) << "before login";
    EXPECT_EQ(VAL(BaudrateEntry, m->GetBaudrateFirst(1, v)).baudrate, 4800) << "baud rates need no login";
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    EXPECT_EQ(VAL(int32_t, m->GetStackCount(v)), 2);
    const StackEntry s = VAL(StackEntry, m->GetStack(2, v));
    EXPECT_EQ(s.stackID, 2);
    EXPECT_EQ(s.stackname, QStringLiteral("MODBUS"));
    EXPECT_EQ(s.defaultdeviceprofile, 2);
    // From here the count and the list disagree: GetStackCount reads 3 from the database, but the
    // list cached before has two stacks. A loop up to the count therefore has to expect id -1 for
    // the last index.
    run(QStringLiteral("insert into ruvo_stack (stackid, bezeichnung, dateiname, standardgeraetekennung) values (0, 'neu', 'x.so', 1)"));
    EXPECT_EQ(VAL(int32_t, m->GetStackCount(v)), 3);
    EXPECT_EQ(VAL(StackEntry, m->GetStack(3, v)).stackID, -1);
    EXPECT_EQ(VAL(StackEntry, m->GetStack(1, v)).stackID, 1);
    EXPECT_EQ(VAL(StackEntry, m->GetStackFromID(0, v)).stackID, -1);
    EXPECT_EQ(VAL(StackEntry, m->GetStackFromID(1, v)).stackname, QStringLiteral("ruvoBUS V3"));
}

TEST_F(Structure, BaudRatesByRateParitiesByIdEachListingKeepsItsRows)
{
    IruvoMarlun *m = admin();
    // The record that marks the end of a listing. Its Default is 0 while the other fields are -1,
    // so the comparison below looks at each field.
    const BaudrateEntry end{-1, -1, -1, 0, -1};
    auto same = [](const BaudrateEntry &a, const BaudrateEntry &b) {
        return a.baudrateID == b.baudrateID && a.stackID == b.stackID && a.baudrate == b.baudrate &&
               a.Default == b.Default && a.ethernetID == b.ethernetID;
    };
    // Asking for the next entry without having started a listing gives the end record.
    EXPECT_TRUE(same(VAL(BaudrateEntry, m->GetBaudrateNext(v)), end)) << "Next before First";
    EXPECT_EQ(VAL(ParityEntry, m->GetParityNext(v)).parityID, -1);
    // This row has the id 9 but the lowest rate. It must come first in the list, which shows that
    // the order goes by rate and not by id.
    run(QStringLiteral("insert into ruvo_intfstack_baudrate (baudrateid, stackid, baudrate, defaultvalue, ethernetID) values (9, 2, 1200, 0, 1)"));

    QList<int32_t> rates;
    BaudrateEntry b = VAL(BaudrateEntry, m->GetBaudrateFirst(2, v));
    // Another listing and a write in between do not end this one.
    EXPECT_EQ(VAL(ParityEntry, m->GetParityFirst(2, v)).parityID, 2);
    EXPECT_GT(VAL(int32_t, m->InsertInterface(1, QStringLiteral("a"), 2, 1, QString(), 0, 0, 0, 100, v)), 0);
    while (b.baudrateID != -1) {
        EXPECT_EQ(b.stackID, 2);
        rates << b.baudrate;
        b = VAL(BaudrateEntry, m->GetBaudrateNext(v));
    }
    EXPECT_EQ(rates, (QList<int32_t>{1200, 9600, 19200, 38400, 57600, 115200}));
    EXPECT_TRUE(same(b, end));
    // A finished listing stays finished: asking once more gives the end record again instead of
    // starting over.
    EXPECT_TRUE(same(VAL(BaudrateEntry, m->GetBaudrateNext(v)), end)) << "and again";

    QList<int32_t> parities;
    for (ParityEntry p = VAL(ParityEntry, m->GetParityNext(v)); p.parityID != -1; p = VAL(ParityEntry, m->GetParityNext(v)))
        parities << p.parityID;
    EXPECT_EQ(parities, (QList<int32_t>{3, 4})) << "the listing went on after its first entry";

    const ParityEntry d = VAL(ParityEntry, m->GetDefaultParity(2, v));
    EXPECT_EQ(d.parityID, 4);
    EXPECT_EQ(d.parity, 2);
    EXPECT_EQ(d.Default, 1);
    EXPECT_EQ(VAL(BaudrateEntry, m->GetDefaultBaudrate(2, v)).baudrate, 19200);
    // Stack 7 has no baud rates, so both the default and the first entry are the end record.
    EXPECT_TRUE(same(VAL(BaudrateEntry, m->GetDefaultBaudrate(7, v)), end));
    EXPECT_TRUE(same(VAL(BaudrateEntry, m->GetBaudrateFirst(7, v)), end));
}

// ---------------------------------------------------------------------------
// Zones and fans

TEST_F(Structure, ZonesAndFansShareOneIdSpace)
{
    IruvoMarlun *m = admin(); // the configuration has its root zone 1
    // Root zone 1 has taken the first id. Zones and fans then draw on one series in the order of
    // the calls: zone 2, fans 3 and 4, zone 5, fan 6. An id therefore belongs either to a zone or
    // to a fan, not to both.
    EXPECT_EQ(VAL(int32_t, m->InsertZone(1, kOdd, kOdd, 1, 2, 3, 4, v)), 2);
    EXPECT_EQ(VAL(int32_t, m->InsertFan(QStringLiteral("12/3"), 1, 1, kOdd, QStringLiteral("1.0"), v)), 3);
    EXPECT_EQ(VAL(int32_t, m->InsertFan(QStringLiteral("12/4"), 1, 1, QString(), QString(), v)), 4);
    EXPECT_EQ(VAL(int32_t, m->InsertZone(1, QString(), QString(), 0, 0, 0, 0, v)), 5);
    EXPECT_EQ(VAL(int32_t, m->InsertFan(QStringLiteral("5"), 2, 1, QString(), QString(), v)), 6);

    EXPECT_EQ(VAL(int32_t, m->GetZonesCount(v)), 3);
    const ZoneEntry z = VAL(ZoneEntry, m->GetZone(2, v));
    EXPECT_EQ(z.zoneid, 2);
    EXPECT_EQ(z.parentid, 1);
    EXPECT_EQ(z.name, kOdd);
    EXPECT_EQ(z.filename, kOdd);
    EXPECT_EQ(z.bottomy, 4);
    // An index outside 1 to 3 gives an empty record with zone id 0. The -1 further down means
    // something else: there is no zone at all.
    for (int32_t index : {0, 4}) {
        const ZoneEntry none = VAL(ZoneEntry, m->GetZone(index, v));
        EXPECT_EQ(none.zoneid, 0);
        EXPECT_TRUE(none.name.isEmpty());
    }
    // The result 0 says that the update ran without failure, not that the zone exists.
    EXPECT_EQ(VAL(int32_t, m->UpdateZone(99, 1, QString(), QString(), 0, 0, 0, 0, v)), 0) << "no such zone";

    // A text longer than its column is refused and nothing is half written.
    EXPECT_EQ(VAL(int32_t, m->InsertZone(1, QString(300, QLatin1Char('x')), QString(), 0, 0, 0, 0, v)), -1);
    EXPECT_EQ(VAL(int32_t, m->InsertFan(QString(100, QLatin1Char('1')), 1, 1, QString(), QString(), v)), -1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_luefterzonen")), 3);
    EXPECT_EQ(VAL(int32_t, m->InsertZone(1, QString(), QString(), 0, 0, 0, 0, v)), 7);

    // Everything gone: the ids start at 1 again, and the zone walk knows it.
    EXPECT_EQ(VAL(int32_t, m->DeleteAllFansAndZones(v)), 0);
    // Asked without a GetZonesCount before it, so the walk has to know by itself that the zones
    // are gone.
    EXPECT_EQ(VAL(ZoneEntry, m->GetZone(1, v)).zoneid, -1);
    EXPECT_EQ(VAL(int32_t, m->GetZonesCount(v)), 0);
    // The root zone went too, so even its id 1 is free, and this time a fan gets it.
    EXPECT_EQ(VAL(int32_t, m->InsertFan(QStringLiteral("1"), 1, 1, QString(), QString(), v)), 1);
}

TEST_F(Structure, AParentBelowTheZoneIsRefusedAndAStoredCycleEndsEveryWalk)
{
    IruvoMarlun *m = admin();
    const int32_t a = VAL(int32_t, m->InsertZone(1, QString(), QString(), 0, 0, 0, 0, v)); // 2 under 1
    const int32_t b = VAL(int32_t, m->InsertZone(a, QString(), QString(), 0, 0, 0, 0, v)); // 3 under 2
    // A zone may stand neither under itself nor under one of its own descendants. Zone 1 under
    // zone 3 would close the ring 1, 3, 2, 1. Moving zone 3 up from 2 to 1 is allowed.
    EXPECT_EQ(VAL(int32_t, m->UpdateZone(a, a, QString(), QString(), 0, 0, 0, 0, v)), -1);
    EXPECT_EQ(VAL(int32_t, m->UpdateZone(1, b, QString(), QString(), 0, 0, 0, 0, v)), -1);
    // count() gives the first value of the row as a number, here the parent id. It is still 0, so
    // the refused update wrote nothing.
    EXPECT_EQ(count(QStringLiteral("select parentid from ruvo_luefterzonen where zonenid = 1")), 0);
    EXPECT_EQ(VAL(int32_t, m->UpdateZone(b, 1, QStringLiteral("moved"), QString(), 0, 0, 0, 0, v)), 0);

    // Links that already form a cycle (written by someone else).
    run(QStringLiteral("update ruvo_luefterzonen set parentid = 3 where zonenid = 2"));
    run(QStringLiteral("update ruvo_luefterzonen set parentid = 2 where zonenid = 3"));
    EXPECT_EQ(VAL(int32_t, m->UpdateZone(a, b, QString(), QString(), 0, 0, 0, 0, v)), -1);
    const int32_t n = VAL(int32_t, m->GetZonesCount(v));
    for (int32_t i = 1; i <= n; ++i)
        EXPECT_GT(VAL(ZoneEntry, m->GetZone(i, v)).zoneid, 0);
    // Both zones of the ring are deleted, each being the other's child, and zone 1 is left.
    EXPECT_EQ(VAL(int32_t, m->DeleteZone(a, v)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_luefterzonen")), 1);
}

// Zone 1 holds 2, which holds 3; zone 4 stands beside them. Fan 5 is placed
// in 3 and in 4, fan 6 in 2, fan 7 in 4 only.
class StructureTree : public Structure
{
protected:
    // Goes through the library's own methods, where the other test program stores its placements
    // by SQL. Zones come first so that the fans get the ids 5 to 7. No interface row is made here
    // although the fans name interface 1; the tests that read the fan list add it.
    void build(IruvoMarlun *m)
    {
        ASSERT_EQ(VAL(int32_t, m->InsertZone(1, QString(), QString(), 0, 0, 0, 0, v)), 2);
        ASSERT_EQ(VAL(int32_t, m->InsertZone(2, QString(), QString(), 0, 0, 0, 0, v)), 3);
        ASSERT_EQ(VAL(int32_t, m->InsertZone(0, QString(), QString(), 0, 0, 0, 0, v)), 4);
        for (int32_t fan = 5; fan <= 7; ++fan)
            ASSERT_EQ(VAL(int32_t, m->InsertFan(QString::number(fan), 1, 1, QString(), QString(), v)), fan);
        const int placements[][2] = {{5, 3}, {5, 4}, {6, 2}, {7, 4}};
        for (const auto &p : placements)
            ASSERT_EQ(VAL(int32_t, m->InsertFanIntoZone(p[0], p[1], 10, 20, v)), 0);
        // Gives every zone and fan rows that hang on its id, so that a delete which forgets one of
        // those tables leaves something for linked() to find.
        for (int32_t zone = 1; zone <= 4; ++zone)
            zoneLinks(zone);
        for (int32_t fan = 5; fan <= 7; ++fan)
            fanLinks(fan);
    }
};

TEST_F(StructureTree, DeletingAZoneTakesItsTreeAndItsFansOrNothing)
{
    IruvoMarlun *m = admin();
    build(m);
    // A delete that fails deep in the tree leaves everything in place.
    run(QStringLiteral("create exception structure_test_refused 'refused by the test'"));
    // The trigger refuses zone 3, two levels below the zone that is deleted. By then other parts
    // of the tree may be gone already, so the whole delete has to be taken back.
    run(QStringLiteral("create trigger structure_test_refuse for ruvo_luefterzonen before delete as "
                       "begin if (old.zonenid = 3) then exception structure_test_refused; end"));
    // Adds up the rows of seven tables in one number. rdb$database has exactly one row, so the
    // statement gives exactly one result.
    const int before = count(QStringLiteral("select (select count(*) from ruvo_luefterzonen) + (select count(*) from ruvo_luefter) + "
                                            "(select count(*) from ruvo_zonenluefter) + (select count(*) from ruvo_luefterdetails) + "
                                            "(select count(*) from ruvo_io_funktionen_gruppe) + (select count(*) from ruvo_luefterfunktionen) + "
                                            "(select count(*) from ruvo_zeitschaltuhrluefter) from rdb$database"));
    EXPECT_EQ(VAL(int32_t, m->DeleteZone(1, v)), -3);
    EXPECT_EQ(count(QStringLiteral("select (select count(*) from ruvo_luefterzonen) + (select count(*) from ruvo_luefter) + "
                                   "(select count(*) from ruvo_zonenluefter) + (select count(*) from ruvo_luefterdetails) + "
                                   "(select count(*) from ruvo_io_funktionen_gruppe) + (select count(*) from ruvo_luefterfunktionen) + "
                                   "(select count(*) from ruvo_zeitschaltuhrluefter) from rdb$database")),
              before);
    // The trigger has to go, or the same delete would fail again.
    run(QStringLiteral("drop trigger structure_test_refuse"));

    EXPECT_EQ(VAL(int32_t, m->DeleteZone(1, v)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_luefterzonen")), 1);
    EXPECT_EQ(one(QStringLiteral("select zonenid from ruvo_luefterzonen")).toInt(), 4);
    // Fans 5 and 6 went with their zones, fan 5 out of zone 4 too.
    EXPECT_EQ(one(QStringLiteral("select list(luefterid) from ruvo_luefter")).toString(), QStringLiteral("7"));
    EXPECT_EQ(one(QStringLiteral("select list(luefterid) from ruvo_zonenluefter")).toString(), QStringLiteral("7"));
    // Zones 1 to 3 and fans 5 and 6 can be checked in one loop because they share one series of
    // ids.
    for (int32_t id : {1, 2, 3, 5, 6})
        EXPECT_EQ(linked(id), 0) << id;
    // What hung on zone 4 and fan 7 is untouched: three rows for the zone and four for the fan.
    EXPECT_EQ(linked(4), 3);
    EXPECT_EQ(linked(7), 4);
    EXPECT_EQ(VAL(int32_t, m->GetFanCountForZone(4, v)), 1);
    EXPECT_EQ(VAL(FanEntry, m->GetFanFromZone(4, 1, v)).fanID, 7);
    // A new fan takes a freed id and finds none of the old fan's rows.
    EXPECT_EQ(VAL(int32_t, m->DeleteZone(4, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->DeleteFan(7, v)), 0);
    // Id 1 belonged to the root zone before. The single row found for it is the feature row stored
    // here, so nothing of the zone was left behind.
    EXPECT_EQ(VAL(int32_t, m->InsertFan(QStringLiteral("1"), 1, 1, QString(), QString(), v)), 1);
    EXPECT_EQ(VAL(int32_t, m->InsertFanFeatures(1, QStringLiteral("11"), 2, v)), 0);
    EXPECT_EQ(linked(1), 1);
}

TEST_F(StructureTree, TheFanListHasOneEntryPerPlacementThenItsEnd)
{
    IruvoMarlun *m = admin();
    build(m);
    run(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) "
                       "values (1, 1, 1, 'a', 2, 1)"));
    EXPECT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
    // Pairs of fan and zone. Fan 5 appears twice, once for each placement, and the list goes by
    // zone first and by fan within the zone.
    QList<QPair<int32_t, int32_t>> listed;
    FanEntry e = VAL(FanEntry, m->GetFanNext(v));
    while (e.LastFan == 0) {
        listed << qMakePair(e.fanID, e.parentid);
        EXPECT_EQ(e.hwInterface, 1);
        EXPECT_EQ(e.FanDeviceType, QStringLiteral("ruvoBUS V3 Ventilator"));
        EXPECT_EQ(e.ErrorListSize, 8);
        EXPECT_EQ(e.MapY, 20);
        e = VAL(FanEntry, m->GetFanNext(v));
    }
    EXPECT_EQ(listed, (QList<QPair<int32_t, int32_t>>{{6, 2}, {5, 3}, {5, 4}, {7, 4}}));
    EXPECT_EQ(e.LastFan, 1);
    // The end entry has LastFan 1 and no fan id. It comes again on each further call, so a caller
    // may ask once too often.
    EXPECT_EQ(e.fanID, 0);
    EXPECT_EQ(VAL(FanEntry, m->GetFanNext(v)).LastFan, 1);
    EXPECT_EQ(VAL(FanEntry, m->GetFanNext(v)).LastFan, 1);

    // A lookup by id in the middle of a listing does not end it.
    EXPECT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
    EXPECT_EQ(VAL(FanEntry, m->GetFanNext(v)).fanID, 6);
    // LastFan is 2 here, neither the 0 of a list entry nor the 1 of the end. Of fan 5's two
    // placements the lookup gives the one in zone 3.
    const FanEntry one5 = VAL(FanEntry, m->GetFanFromID(1, 5, v));
    EXPECT_EQ(one5.fanID, 5);
    EXPECT_EQ(one5.LastFan, 2);
    EXPECT_EQ(one5.parentid, 3);
    EXPECT_EQ(one5.FanAdress, QStringLiteral("5"));
    // The open list goes on where it stood: its second entry is fan 5 in zone 3.
    EXPECT_EQ(VAL(FanEntry, m->GetFanNext(v)).fanID, 5);
    EXPECT_EQ(VAL(FanEntry, m->GetFanFromID(1, 99, v)).fanID, 0);

    // Features: one row per fan.
    EXPECT_EQ(VAL(int32_t, m->DeleteFanFeatures(5, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->InsertFanFeatures(5, kOdd, 7, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->InsertFanFeatures(5, QStringLiteral("x"), 7, v)), -1);
    const FanFeatureEntry f = VAL(FanFeatureEntry, m->GetFanFeatures(5, v));
    EXPECT_EQ(f.features, kOdd);
    EXPECT_EQ(f.protocolID, 7);
    EXPECT_EQ(VAL(FanFeatureEntry, m->GetFanFeatures(99, v)).features, QString());
    // Counts fans, not placements: three, although the list above has four entries.
    EXPECT_EQ(VAL(int32_t, m->GetFanCount(v)), 3);
}

// The tree load asks for every listed fan's features: they come with the
// list and stay those of the database, also after this object changes them
// while the list is open; outside the list every call reads afresh.
TEST_F(StructureTree, FanFeaturesDuringTheFanListAreTheStoredOnes)
{
    IruvoMarlun *m = admin();
    build(m);
    run(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) "
                       "values (1, 1, 1, 'a', 2, 1)"));
    // Joins both fields into one text, such as "A1/3" for the features A1 and protocol 3. A fan
    // without a feature row gives "/0".
    auto features = [&](int32_t fan) {
        const FanFeatureEntry f = VAL(FanFeatureEntry, m->GetFanFeatures(fan, v));
        return f.features + QLatin1Char('/') + QString::number(f.protocolID);
    };
    // Three different cases for the open list: fan 5 has a known row, fan 6 keeps the one from
    // build(), and fan 7 has none.
    EXPECT_EQ(VAL(int32_t, m->DeleteFanFeatures(5, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->InsertFanFeatures(5, QStringLiteral("A1"), 3, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->DeleteFanFeatures(7, v)), 0);
    const QString six = features(6);

    EXPECT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
    // One entry is taken and the list stays open. The features are then asked for fans it has not
    // reached yet, which have to be answered just the same.
    EXPECT_EQ(VAL(FanEntry, m->GetFanNext(v)).LastFan, 0);
    EXPECT_EQ(features(5), QStringLiteral("A1/3"));
    EXPECT_EQ(features(6), six);
    EXPECT_EQ(features(7), QStringLiteral("/0"));
    // The object's own delete and insert must show at once, even though the features were read
    // together with the list.
    EXPECT_EQ(VAL(int32_t, m->DeleteFanFeatures(5, v)), 0);
    EXPECT_EQ(features(5), QStringLiteral("/0"));
    EXPECT_EQ(VAL(int32_t, m->InsertFanFeatures(5, QStringLiteral("B2"), 4, v)), 0);
    EXPECT_EQ(features(5), QStringLiteral("B2/4"));
    while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
    }

    // Written past the object after the list has ended. The 9 is seen at once, since outside a
    // list the row is read from the database.
    run(QStringLiteral("update ruvo_luefterfunktionen set protokollid = 9 where luefterid = 5"));
    EXPECT_EQ(features(5), QStringLiteral("B2/9"));
    // A new list reads them again.
    EXPECT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
    EXPECT_EQ(features(5), QStringLiteral("B2/9"));
}

TEST_F(StructureTree, DeletingEverythingTestsZonesThenPlacementsThenFans)
{
    IruvoMarlun *a = admin();
    build(a);
    IruvoMarlun *op = operatorUser(a);
    struct Case
    {
        const char *letters[3]; // 1003, 1004, 1005
    };
    // In each case one of the three objects has L alone, which does not allow deleting, while the
    // other two have LS. If one of the three checks were left out, its case would delete
    // everything instead of answering -2.
    const Case cases[] = {{{"L", "LS", "LS"}}, {{"LS", "L", "LS"}}, {{"LS", "LS", "L"}}};
    for (const Case &c : cases) {
        // The loop index picks the object: 0, 1 and 2 stand for 1003, 1004 and 1005.
        for (int i = 0; i < 3; ++i)
            run(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = ? where gruppenid = 3 and objektid = ?"),
                {QString::fromLatin1(c.letters[i]), 1003 + i});
        // A new login after the letters have changed, so that the answer cannot rest on rights
        // read at an earlier one.
        IruvoMarlun *fresh = login(kOperator, kOperatorPassword);
        EXPECT_EQ(VAL(int32_t, fresh->DeleteAllFansAndZones(v)), -2);
    }
    // The three fans are still there after the three refusals. The administrator's delete that
    // follows must then empty the tables, the rows hanging on zones and fans included.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_luefter")), 3);
    (void)op;
    EXPECT_EQ(VAL(int32_t, a->DeleteAllFansAndZones(v)), 0);
    for (const char *table : {"ruvo_luefter", "ruvo_luefterzonen", "ruvo_zonenluefter", "ruvo_io_funktionen_gruppe",
                              "ruvo_luefterfunktionen", "ruvo_zeitschaltuhrluefter", "ruvo_luefterdetails"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 0) << table;
}

// A zone's fans come in fan order whatever the order of their placements;
// a walk reads and counts its zone once at its start (the count that starts
// it, or with GetFanCountForZone's log lines when it starts without one),
// serves the rows read then, and ends at its count, so the next index starts
// a new walk. Checked with logging off and, in a second run of this
// test, with logging on, where the lines of the calls are compared.
TEST_F(StructureTree, AZoneWalkGivesItsFansInFanOrderAndCountsItsZoneOnce)
{
    // Tells the two runs apart: the one started by hand has logging off, the one it starts itself
    // has it on.
    const bool logged = Log()->Enabled();
    // Connected but not logged in. Both calls answer -1 and leave the first lines in the log that
    // is compared at the end.
    IruvoMarlun *anonymous = create();
    EXPECT_EQ(VAL(int32_t, anonymous->InitDatabaseConnection(1, v)), 0);
    EXPECT_EQ(VAL(FanEntry, anonymous->GetFanFromZone(8, 1, v)).fanID, -1);
    EXPECT_EQ(VAL(int32_t, anonymous->GetFanCountForZone(8, v)), -1);

    IruvoMarlun *m = admin();
    build(m);
    ASSERT_EQ(VAL(int32_t, m->InsertZone(0, QString(), QString(), 0, 0, 0, 0, v)), 8);
    for (int32_t fan = 9; fan <= 12; ++fan)
        ASSERT_EQ(VAL(int32_t, m->InsertFan(QStringLiteral("a%1").arg(fan), 1, 1, QString(), QString(), v)), fan);
    // Placed as 11, 9, 10, so fan order cannot come from the order of storing. The position is
    // made from the fan id, which ties each row read later to its fan: fan 9 must have a MapY of
    // 18. Fan 12 is left out for now.
    for (int32_t fan : {11, 9, 10})
        ASSERT_EQ(VAL(int32_t, m->InsertFanIntoZone(fan, 8, fan, 2 * fan, v)), 0);

    // This count starts the walk, so the three calls that follow need none of their own.
    EXPECT_EQ(VAL(int32_t, m->GetFanCountForZone(8, v)), 3);
    QList<int32_t> walked;
    for (int32_t i = 1; i <= 3; ++i) {
        const FanEntry e = VAL(FanEntry, m->GetFanFromZone(8, i, v));
        walked << e.fanID;
        EXPECT_EQ(e.FanAdress, QStringLiteral("a%1").arg(e.fanID));
        EXPECT_EQ(e.MapY, 2 * e.fanID);
        EXPECT_EQ(e.FanDeviceType, QStringLiteral("ruvoBUS V3 Ventilator"));
        if (i == 1) // a placement made during the walk waits for the next walk
            run(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) "
                               "values (1, 8, 12, 0, 0)"));
    }
    EXPECT_EQ(walked, (QList<int32_t>{9, 10, 11}));
    // The walk ended with its third fan, so index 4 starts a new one. That reads the zone again,
    // finds 9, 10, 11 and 12, and gives the fourth.
    EXPECT_EQ(VAL(FanEntry, m->GetFanFromZone(8, 4, v)).fanID, 12);
    EXPECT_EQ(VAL(FanEntry, m->GetFanFromZone(8, 1, v)).fanID, 9);
    EXPECT_EQ(VAL(FanEntry, m->GetFanFromZone(99, 1, v)).fanID, -1);

    // The run with logging on stops here; otherwise it would start itself again without end.
    if (logged)
        return;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("log.txt"));
    // Starts this same program again for this one test. /L switches logging on and /LF names the
    // file. The exit code brings back whether the checks passed in the second run.
    const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                     {QStringLiteral("--gtest_filter=StructureTree.AZoneWalkGivesItsFansInFanOrderAndCountsItsZoneOnce"),
                                      QStringLiteral("/L"), QStringLiteral("/LF") + file});
    EXPECT_EQ(rc, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines;
    const QString source = QStringLiteral("marlun_ventilatoren: ");
    // Keeps the lines of the two zone methods and cuts off everything up to and including the
    // source name, so that what stands before it in the log does not matter.
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (const qsizetype at = line.indexOf(source + QStringLiteral("GetFan")); at >= 0 && line.contains(QStringLiteral("Zone")))
            lines << line.mid(at + source.size());
    // The whole list is compared, so an added, missing or moved line fails the test. After the
    // explicit count the indexes 1 to 3 log no count. Index 4, the second index 1 and zone 99 each
    // start a walk without one and are followed by two count lines.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("GetFanFromZone: 8 / 1"),
                         QStringLiteral("GetFanFromZone: Aufruf vor Anmeldung"),
                         QStringLiteral("GetFanCountForZone: 8"),
                         QStringLiteral("GetFanCountForZone: Aufruf vor Anmeldung"),
                         QStringLiteral("GetFanCountForZone: 8"),
                         QStringLiteral("GetFanCountForZone: 3"),
                         QStringLiteral("GetFanFromZone: 8 / 1"),
                         QStringLiteral("GetFanFromZone: 8 / 2"),
                         QStringLiteral("GetFanFromZone: 8 / 3"),
                         QStringLiteral("GetFanFromZone: 8 / 4"),
                         QStringLiteral("GetFanCountForZone: 8"),
                         QStringLiteral("GetFanCountForZone: 4"),
                         QStringLiteral("GetFanFromZone: 8 / 1"),
                         QStringLiteral("GetFanCountForZone: 8"),
                         QStringLiteral("GetFanCountForZone: 4"),
                         QStringLiteral("GetFanFromZone: 99 / 1"),
                         QStringLiteral("GetFanCountForZone: 99"),
                         QStringLiteral("GetFanCountForZone: 0"),
                     }));
}

// ---------------------------------------------------------------------------
// Device types

TEST_F(Structure, DeviceTypesGroupsOneAndTwoSeeAllOthersTheAvailableOnes)
{
    // The new type has the id 0, is marked as not available, and has a blank after the 1 in
    // fehlerzeit.
    run(QStringLiteral("insert into ruvo_geraetekennung (geraeteid, bezeichnung, stackid, stackgeraeteid, fehlerlisteneintraege, "
                       "fehlerzeit, verfuegbar, selbstbeschreibend) values (0, 'Prototyp', 2, 9, 4, '1 ', '0', '1')"));
    IruvoMarlun *a = admin();
    IruvoMarlun *op = operatorUser(a);
    EXPECT_EQ(VAL(int32_t, a->GetDeviceTypeCount(v)), 3);
    EXPECT_EQ(VAL(int32_t, op->GetDeviceTypeCount(v)), 2);
    // GetDeviceType takes the id and not an index, so 0 is a valid question. Columns left empty in
    // the row, such as the lowest protocol, read as -1.
    const DeviceTypeEntry proto = VAL(DeviceTypeEntry, a->GetDeviceType(0, v));
    EXPECT_EQ(proto.ID, 0);
    EXPECT_EQ(proto.ErrorTime, 0) << "'1 ' is not '1'";
    EXPECT_EQ(proto.MinProtocolID, -1);
    EXPECT_EQ(proto.SelfDescribing, 1);
    EXPECT_EQ(proto.stackIDdeviceID, 9);
    // For the operator a type that is not available looks the same as one that does not exist: the
    // id is -1 for 0 and for 3.
    EXPECT_EQ(VAL(DeviceTypeEntry, op->GetDeviceType(0, v)).ID, -1);
    EXPECT_EQ(VAL(DeviceTypeEntry, op->GetDeviceType(1, v)).ID, 1);
    const DeviceTypeEntry modbus = VAL(DeviceTypeEntry, op->GetDeviceType(2, v));
    EXPECT_EQ(modbus.ID, 2);
    EXPECT_EQ(modbus.ErrorTime, 1);
    EXPECT_EQ(modbus.MaxProtocolID, 99);
    EXPECT_EQ(VAL(DeviceTypeEntry, op->GetDeviceType(3, v)).ID, -1);

    // Loaded once: a new row shows after the next login.
    run(QStringLiteral("update ruvo_geraetekennung set verfuegbar = '1' where geraeteid = 0"));
    EXPECT_EQ(VAL(int32_t, op->GetDeviceTypeCount(v)), 2);
    EXPECT_EQ(VAL(int32_t, op->LogoutUser(v)), 0);
    EXPECT_EQ(VAL(int32_t, op->InitDatabaseConnection(1, v)), 0);
    EXPECT_GT(VAL(int32_t, op->LoginUser(kOperator, kOperatorPassword, 1, v)), 0);
    EXPECT_EQ(VAL(int32_t, op->GetDeviceTypeCount(v)), 3);

    ASSERT_EQ(VAL(int32_t, a->LockServer(v)), 0);
    // While the server is locked the record's id is -2, so a caller can tell the lock from an
    // unknown type. The count has just -1 for it.
    EXPECT_EQ(VAL(DeviceTypeEntry, a->GetDeviceType(1, v)).ID, -2);
    EXPECT_EQ(VAL(int32_t, a->GetDeviceTypeCount(v)), -1);
}

// ---------------------------------------------------------------------------
// Users and configurations across the boundary

TEST_F(Structure, UserAndConfigurationRecordsCrossTheBoundary)
{
    IruvoMarlun *a = admin();
    // The record is read first and then written back with two fields changed, so the other
    // settings keep their values.
    DisplaySettingsEntry mine = VAL(DisplaySettingsEntry, a->ReadDisplaySettings(v));
    mine.fancolor = QStringLiteral("'Grün';");
    mine.fanwidth = 33;
    EXPECT_EQ(VAL(int32_t, a->WriteDisplaySettings(mine, v)), 0);

    // A new user starts with display settings of its own. The colour is the one the administrator
    // has just stored, with its quotes and semicolon unharmed.
    const int32_t id = VAL(int32_t, a->InsertUser(1, kOdd, QStringLiteral("alt"), kOdd, 2, 1, v));
    EXPECT_EQ(id, 2);
    // Group 0 would stand above the administrator's group 1: a smaller number means more rights.
    EXPECT_EQ(VAL(int32_t, a->InsertUser(1, QStringLiteral("x"), QStringLiteral("y"), QString(), 0, 0, v)), -1)
        << "a group above the own";
    EXPECT_EQ(one(QStringLiteral("select luefterfarbe from ruvo_anzeigeeigenschaften where benutzerid = ?"), {id}).toString(),
              QStringLiteral("'Grün';"));
    EXPECT_EQ(one(QStringLiteral("select luefterabstand from ruvo_anzeigeeigenschaften where benutzerid = ?"), {id}).toInt(), 5);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_anzeigepositionen where benutzerid = ?"), {id}), 1);

    QList<QString> names;
    for (UserEntry u = VAL(UserEntry, a->GetUserFirst(1, v)); u.userid != -1; u = VAL(UserEntry, a->GetUserNext(v)))
        names << u.username;
    // User 2 is listed before user 1, so the list does not go by id.
    EXPECT_EQ(names, (QList<QString>{QStringLiteral("Halle 'Süd'; \"B\" -- Łódź"), kAdmin}));
    EXPECT_EQ(VAL(UserGroupEntry, a->GetUserGroupFirst(v)).groupname, QStringLiteral("Administrator"));
    EXPECT_EQ(VAL(UserEntry, a->GetCurrentUserInformation(v)).username, kAdmin);
    EXPECT_EQ(VAL(QString, a->GetUserAuthorisation(1003, v)), QStringLiteral("LS"));

    // The logged-in user's own password: old first, then new.
    EXPECT_EQ(VAL(int32_t, a->ChangePassword(1, 1, QStringLiteral("falsch"), QStringLiteral("neu-1"), v)), -1);
    EXPECT_EQ(VAL(int32_t, a->ChangePassword(1, 1, kAdminPassword, QStringLiteral("neu-1"), v)), 0);
    EXPECT_EQ(VAL(int32_t, a->CheckPassword(1, 1, QStringLiteral("neu-1"), v)), 0);
    // The negative results tell the reasons apart: -2 for a wrong password, -4 for a user that
    // does not exist and -1 for a locked one.
    EXPECT_EQ(VAL(int32_t, a->CheckPassword(1, 1, kAdminPassword, v)), -2);
    EXPECT_EQ(VAL(int32_t, a->CheckPassword(1, 9, kAdminPassword, v)), -4);
    // The 0 at the end locks the user. From then on even the right password "alt" is refused.
    EXPECT_EQ(VAL(int32_t, a->UpdateUser(1, id, QStringLiteral("zwei"), QString(), 1, 2, 0, v)), 0);
    EXPECT_EQ(VAL(int32_t, a->CheckPassword(1, id, QStringLiteral("alt"), v)), -1) << "locked";
    EXPECT_EQ(VAL(int32_t, a->SetAutoLoginPassword(1, id, QStringLiteral("auto"), v)), -1) << "locked";
    EXPECT_EQ(VAL(AutoLoginData, a->GetEncryptedAutoLognUserData(v)).configurationID, -1);
    EXPECT_EQ(VAL(int32_t, a->DeleteUser(1, 1, v)), -1) << "not oneself";
    EXPECT_EQ(VAL(int32_t, a->DeleteUser(1, id, v)), 0);

    // A new configuration: its rows and palette, counted and listed.
    EXPECT_EQ(VAL(int32_t, a->GetConfigurationCount(v)), 1);
    // One call makes a configuration that can be used at once: eleven palette rows, a computer,
    // root zone 1 and a first user who can log in.
    const int32_t cfg = VAL(int32_t, a->InsertConfiguration(kOdd, QStringLiteral("Wurzel"), QStringLiteral("plan.png"), v));
    EXPECT_EQ(cfg, 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_farbpalette where konfigurationid = 2")), 11);
    EXPECT_EQ(one(QStringLiteral("select rechnerip from ruvo_rechner where konfigurationid = 2")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(one(QStringLiteral("select bezeichnung from ruvo_luefterzonen where konfigurationid = 2 and zonenid = 1")).toString(),
              QStringLiteral("Wurzel"));
    IruvoMarlun *first = create();
    EXPECT_EQ(VAL(int32_t, first->InitDatabaseConnection(1, v)), 0);
    // The first user has the creator's password (changed above).
    EXPECT_NE(VAL(int32_t, first->LoginUser(kAdmin, kAdminPassword, 2, v)), 1);
    EXPECT_EQ(VAL(int32_t, first->LoginUser(kAdmin, QStringLiteral("neu-1"), 2, v)), 1);
    // The user id 1 and group 1 exist in configuration 2 as well: ids count within a
    // configuration.
    EXPECT_EQ(VAL(UserEntry, first->GetCurrentUserInformation(v)).usergroupid, 1);
    EXPECT_EQ(VAL(int32_t, a->GetConfigurationCount(v)), 2);
    const ConfigurationEntry c = VAL(ConfigurationEntry, a->Configuration(2, v));
    EXPECT_EQ(c.ConfigurationName, kOdd);
    // The flag is 1 for a new configuration and stays so until DisableConfigurationAssistantFlag
    // clears it.
    EXPECT_EQ(c.ConfigurationAssistantRun, 1);
    EXPECT_EQ(VAL(ConfigurationEntry, a->Configuration(3, v)).configurationID, -1);
    EXPECT_EQ(VAL(int32_t, a->DisableConfigurationAssistantFlag(2, v)), 0);
    EXPECT_EQ(VAL(ConfigurationEntry, a->Configuration(2, v)).ConfigurationAssistantRun, 0);
    EXPECT_EQ(VAL(int32_t, a->UpdateConfiguration(2, QStringLiteral("neu"), v)), 0);
    EXPECT_EQ(VAL(int32_t, a->DeleteConfiguration(2, v)), 0);
    EXPECT_EQ(VAL(int32_t, a->GetConfigurationCount(v)), 1);
}

// Refusals and cache notes are logged (the test runs itself again with
// logging on into a file).
TEST_F(Structure, LogTexts)
{
    // Without logging the test only starts itself again and reads the file. The calls that write
    // the texts stand below and run in the second process, which also keeps this branch from being
    // entered twice.
    if (!Log()->Enabled()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.txt"));
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=Structure.LogTexts"), QStringLiteral("/L"),
                                          QStringLiteral("/LF") + file});
        EXPECT_EQ(rc, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        // Each text is looked for anywhere in the log, so the order here need not follow the order
        // of the calls.
        for (const char *expected :
             {"marlun_zonen: UpdateZone: Zone 2 kann nicht unter Zone 2 liegen",
              "marlun_ventilatoren: DeleteAllFansAndZones: keine Berechtigung für Objekt 1004",
              "marlun_schnittstellen_und_stacks: DeleteComputer: Computer 1 wegen noch vorhandener abhängiger Interfaces nicht gelöscht",
              "marlun_schnittstellen_und_stacks: Indexfehler bei GetInterface.",
              "marlun_schnittstellen_und_stacks: GetStack: Aufruf vor Anmeldung",
              "marlun_zonen: GetZone: -1 noch keine Zone in dieser Konfiguration",
              "marlun_geraetetypen: GetDeviceType: versuchter Funktionsaufruf trotz gesperrter Anwendung"})
            EXPECT_TRUE(log.contains(QString::fromUtf8(expected))) << expected;
        return;
    }
    IruvoMarlun *m = create();
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    EXPECT_EQ(VAL(StackEntry, m->GetStack(1, v)).stackID, -1);
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    // The root zone is 1, so this one gets 2, the number the expected text names twice.
    const int32_t zone = VAL(int32_t, m->InsertZone(1, QString(), QString(), 0, 0, 0, 0, v));
    EXPECT_EQ(VAL(int32_t, m->UpdateZone(zone, zone, QString(), QString(), 0, 0, 0, 0, v)), -1);
    // Gives computer 1 an interface, without which the delete would not be refused for the reason
    // the text states.
    EXPECT_GT(VAL(int32_t, m->InsertInterface(1, QString(), 2, 1, QString(), 0, 0, 0, 100, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->DeleteComputer(1, v)), -2);
    EXPECT_EQ(VAL(InterfaceEntry, m->GetInterface(0, v)).interfaceID, -1);
    run(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'L' where gruppenid = 1 and objektid = 1004"));
    // A new object, logged in after the right was taken away; m has logged in before that.
    IruvoMarlun *limited = admin();
    EXPECT_EQ(VAL(int32_t, limited->DeleteAllFansAndZones(v)), -2);
    // Emptied past the object. The count of 0 tells it that there is no zone, and GetZone then
    // gives the text for an empty configuration.
    run(QStringLiteral("delete from ruvo_luefterzonen"));
    EXPECT_EQ(VAL(int32_t, limited->GetZonesCount(v)), 0);
    EXPECT_EQ(VAL(ZoneEntry, limited->GetZone(1, v)).zoneid, -1);
    // The lock comes last, because the calls above would be refused under it for another reason
    // than the one they are to log.
    EXPECT_EQ(VAL(int32_t, m->LockServer(v)), 0);
    EXPECT_EQ(VAL(DeviceTypeEntry, m->GetDeviceType(1, v)).ID, -2);
}

// Each family of methods keeps its own wording of a refusal (before login,
// while locked, without the right), also where the families differ.
TEST_F(Structure, EachFamilyKeepsItsRefusalTexts)
{
    if (!Log()->Enabled()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.txt"));
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=Structure.EachFamilyKeepsItsRefusalTexts"),
                                          QStringLiteral("/L"), QStringLiteral("/LF") + file});
        EXPECT_EQ(rc, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        // Compared letter for letter, with spelling, capitals and blanks as they are logged.
        // Bringing the wording of two families into line breaks this test.
        for (const char *expected :
             {"marlun_ladezeit: GetLoadTime: Aufruf ohne Anmeldung",
              "marlun_farben: GetColorFirst: Aufruf vor Benutzeranmeldung",
              "marlun_email: GetMailServerFirst: nicht angemeldet",
              "marlun_zonen: InsertZone: Aufruf vor Anmeldung",
              "marlun_schnittstellen_und_stacks: UpdateComputer: keine Berechtigung für Objekt 1001",
              "marlun_zonen: InsertZone: keine Berechtigung für Objekt ID 1003",
              "marlun_ventilatoriconinfos: InsertFanIconInfo: keine Berechtigung für Objekt ID 2001",
              "marlun_farben: InsertColor: Keine Berechtigung für Berechtigungsobjekt 2003",
              "marlun_fehler: AcknowledgeFailure: Keine Berechtigung für Objekt 4016",
              "marlun_fehler: DeleteFailureEntry: keine Berechtigung für Objekt4015",
              "marlun_email: DeleteMailReceiver: keine Bewrechtigung für Objekt 4002",
              "marlun_farben: InsertColor: Aufruf trotz gesperrtem Bildschirm",
              "marlun_ladezeit: GetLoadTime: versuchter Funktionsaufruf trotz gesperrter Anwendung"})
            EXPECT_TRUE(log.contains(QString::fromUtf8(expected))) << expected;
        return;
    }
    IruvoMarlun *m = create();
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    // GetLoadTime answers 1 even when it refuses, here before the login and at the end under the
    // lock. Its refusal can be seen in the log alone.
    EXPECT_EQ(VAL(int32_t, m->GetLoadTime(v)), 1);
    EXPECT_EQ(VAL(ColorEntry, m->GetColorFirst(v)).returncode, -1);
    EXPECT_EQ(VAL(MailServerEntry, m->GetMailServerFirst(v)).returncode, -1);
    EXPECT_EQ(VAL(int32_t, m->InsertZone(1, QString(), QString(), 0, 0, 0, 0, v)), -1);

    // Takes the S from seven objects in one statement, one or more for each family called below.
    // The login has to come after it.
    run(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'L' where gruppenid = 1 and objektid in "
                       "(1001, 1003, 2001, 2003, 4002, 4015, 4016)"));
    IruvoMarlun *limited = admin();
    EXPECT_EQ(VAL(int32_t, limited->UpdateComputer(1, QString(), QString(), v)), -1);
    EXPECT_EQ(VAL(int32_t, limited->InsertZone(1, QString(), QString(), 0, 0, 0, 0, v)), -2);
    EXPECT_EQ(VAL(int32_t, limited->InsertFanIconInfo(1, 0, 1, 2, 3, v)), -2);
    EXPECT_EQ(VAL(int32_t, limited->InsertColor(QStringLiteral("$00FF0000"), v)), -1);
    EXPECT_EQ(VAL(int32_t, limited->AcknowledgeFailure(1, v)), -1);
    // The method takes a range, here 1 to 2, but its refusal is logged under the name
    // DeleteFailureEntry.
    EXPECT_EQ(VAL(int32_t, limited->DeleteFailureEntries(1, 2, v)), -2);
    EXPECT_EQ(VAL(int32_t, limited->DeleteMailReceiver(1, v)), -1);
    EXPECT_EQ(VAL(int32_t, limited->LockServer(v)), 0);
    // Now both reasons hold: the right for 2003 is still missing and the server is locked. The
    // result is -1 as before, but the text is the one about the lock, so the lock is tested before
    // the right.
    EXPECT_EQ(VAL(int32_t, limited->InsertColor(QStringLiteral("$00FF0000"), v)), -1);
    EXPECT_EQ(VAL(int32_t, limited->GetLoadTime(v)), 1);
}
} // namespace

int main(int argc, char **argv) { return RunApiTests(argc, argv); }
