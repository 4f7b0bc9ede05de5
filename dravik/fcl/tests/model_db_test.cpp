// The attribute model loaded from a real embedded database: the loaders'
// rules (joins, null ranges, rights with field-to-field rules, ordering) and
// their behaviour with bad rows and a missing table.

#include "dravik/fcl/InMemTables.h"
#include "testsupport/database/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Device types 12 (ruvoBUS) and 40 (Modbus) with attributes of the types 1 to
// 14, fixed values, dependencies, rights of three user groups and one
// field-to-field rule; plus rows that lack values the model needs.
const char *const kFixture[] = {
    "insert into RUVO_GERAETEKENNUNG (geraeteid, bezeichnung, stackid) values (12, 'ruvo', 1)",
    "insert into RUVO_GERAETEKENNUNG (geraeteid, bezeichnung, stackid) values (40, 'modbus', 2)",
    "insert into RUVO_GERAETEKENNUNG (geraeteid, bezeichnung, stackid) values (41, 'no stack', null)",

    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl,"
    " berechtigungid, stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten,"
    " stackbefehlbereich, einmallesen, format, aliasattributid, schluessel)"
    " values (101, 'CURRENT_SPEED', 'L', 1, 0, 5000, 'X', 'X*10', 5001, '0010', '03', '06', '00', '01', null, 'D', 7, 2)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, berechtigungid)"
    " values (102, 'STATUS', 'L', 2, null, null, 5002)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, berechtigungid)"
    " values (103, 'NO_RANGE', 'LS', 3, -999999, 100, 5004)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, berechtigungid)"
    " values (104, 'NEAR_MARK', 'LS', 4, -999998, 100, 5001)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, einmallesen, format)"
    " values (105, 'SERIAL', 'L', 5, 0, 10, 'x', 'H')",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (106, 'T6', 6)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (107, 'T7', 7)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (108, 'T8', 8)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (109, 'T9', 9)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (110, 'T10', 10)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (111, 'T11', 11)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (112, 'T12', 12)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (113, 'T13', 13)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (114, 'T14', 14)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (120, null, 1)",
    "insert into RUVO_FCLATTRIBUTE (attributid, fclname, attributtyp) values (130, 'NOT_ON_ANY_DEVICE', 1)",

    // 101 sits on both device types and in two groups of type 12.
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (12, 101, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (12, 101, 2)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 101, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (12, 102, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (12, 103, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (12, 104, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 105, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 106, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 107, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 108, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 109, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 110, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 111, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 112, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 113, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 114, 1)",
    "insert into RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid) values (40, 120, 1)",

    // Fixed values of STATUS, stored out of parameter order.
    "insert into RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, bitmask, getvalue, setvalue)"
    " values (102, 2, 'B', 3, 2, 18)",
    "insert into RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, bitmask, getvalue, setvalue)"
    " values (102, 3, 'C', 4, 4, 20)",
    "insert into RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, bitmask, getvalue, setvalue)"
    " values (102, 1, 'A', 3, 1, 17)",
    "insert into RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, bitmask, getvalue, setvalue)"
    " values (106, 1, 'NEG', -8, -8, -1)",
    "insert into RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, bitmask, getvalue, setvalue)"
    " values (106, 2, null, 1, 1, 1)",
    "insert into RUVO_FCLATTRIBUTFIXPAR (attributid, parameterid, fclname, bitmask, getvalue, setvalue)"
    " values (106, 3, 'NO_MASK', null, 0, 0)",

    "insert into RUVO_FCLABHAENGIG (attributid, abhaengigid) values (105, 103)",
    "insert into RUVO_FCLABHAENGIG (attributid, abhaengigid) values (105, 101)",
    "insert into RUVO_FCLABHAENGIG (attributid, abhaengigid) values (105, 102)",
    "insert into RUVO_FCLABHAENGIG (attributid, abhaengigid) values (130, 101)",
    "insert into RUVO_FCLABHAENGIG (attributid, abhaengigid) values (107, 108)",

    "insert into RUVO_BENGRUPPEBERECHT (gruppenid, objektid, berechtigung) values (7, 5001, 'ls')",
    "insert into RUVO_BENGRUPPEBERECHT (gruppenid, objektid, berechtigung) values (7, 5002, 'L')",
    "insert into RUVO_BENGRUPPEBERECHT (gruppenid, objektid, berechtigung) values (7, 100, 'LS')",
    "insert into RUVO_BENGRUPPEBERECHT (gruppenid, objektid, berechtigung) values (8, 5003, 'LS')",
    "insert into RUVO_BENGRUPPEBERECHT (gruppenid, objektid, berechtigung) values (9, 200, 'LS')",
    "insert into RUVO_FCLFELDZUFELDREGELN (geraetekennung, attributID, FCLName) values (12, 103, 'NO_RANGE')",
    "insert into RUVO_FCLFELDZUFELDREGELN (geraetekennung, attributID, FCLName) values (12, 101, 'CURRENT_SPEED')",
};

// Gives each test its own database with the empty schema plus the kFixture rows. GoogleTest builds
// a new fixture object for each test, so a test may drop a table or close the connection without
// disturbing the others.
class ModelDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        db = tdb.Open();
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        // Rows go in one statement at a time, and a refused one stops the test with its SQL text,
        // so a schema change shows up here and not as a puzzling result later.
        for (const char *sql : kFixture) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql << ": " << q.lastError().text().toStdString();
        }
    }

    // Declared before db so that it is destroyed after it: the connection handle goes first, then
    // the database behind it.
    TestDatabase tdb{TestDatabase::Content::SchemaOnly};
    QSqlDatabase db;
};

} // namespace

// Checks the lookup by id, the lookup by name and device type, and how null columns arrive in the
// record. Attribute 101 has three device rows, on two types and in two groups, yet counts once in
// the total of 14.
TEST_F(ModelDb, AttributesAndDeviceTypes)
{
    TInMemTables t;
    // Succeeds although the fixture holds rows without a name, stack or mask: such rows are passed
    // over and do not make the load fail.
    ASSERT_TRUE(t.LoadTables(db, 7));

    EXPECT_EQ(t.GetStackIDForDevice(12), 1);
    EXPECT_EQ(t.GetStackIDForDevice(40), 2);
    EXPECT_EQ(t.GetStackIDForDevice(41), -1); // no stack: refused

    // 101..114 (120 has no name, 130 is on no device type).
    EXPECT_EQ(t.AttributeCount(), 14);
    // The fixture numbers its attributes so that the type is the id less 100. Device type 0 does
    // not exist, and still 102 (only on type 12) and 105 (only on type 40) are found, so the
    // lookup by id does not depend on the device type.
    for (int id = 101; id <= 114; ++id)
        EXPECT_EQ(t.GetAttributeDetails(id, 0).AttributeType, id - 100) << id;
    // An id of -1 marks a record that was not found. 120 is asked for under type 40, where it does
    // have a row, so only its missing name can keep it out.
    EXPECT_EQ(t.GetAttributeDetails(120, 40).AttributID, -1);
    EXPECT_EQ(t.GetAttributeDetails(130, 40).AttributID, -1);

    const TAttributeDetails speed = t.GetAttributeDetails(QStringLiteral("CURRENT_SPEED"), 40);
    EXPECT_EQ(speed.AttributID, 101);
    // A name is looked up within a device type; 101 sits on both, so both lookups must lead to the
    // same attribute.
    EXPECT_EQ(t.GetAttributeDetails(QStringLiteral("CURRENT_SPEED"), 12).AttributID, 101);
    EXPECT_EQ(speed.GetSet, QStringLiteral("L"));
    EXPECT_EQ(speed.MinValue, 0.0f);
    EXPECT_EQ(speed.MaxValue, 5000.0f);
    EXPECT_EQ(speed.FormulaToBus, QStringLiteral("X"));
    EXPECT_EQ(speed.FormulaToFCL, QStringLiteral("X*10"));
    EXPECT_EQ(speed.AuthorizationID, 5001);
    EXPECT_EQ(speed.StackCommandAddress, QStringLiteral("0010"));
    EXPECT_EQ(speed.StackCommandRead, QStringLiteral("03"));
    EXPECT_EQ(speed.StackCommandWrite, QStringLiteral("06"));
    EXPECT_EQ(speed.StackCommandData, QStringLiteral("00"));
    EXPECT_EQ(speed.StackCommandRegCount, QStringLiteral("01"));
    // The column is null here and gives false; SERIAL below has a lower-case 'x' and gives true.
    EXPECT_FALSE(speed.ReadOnce);
    EXPECT_EQ(speed.Format, QLatin1Char('D'));
    EXPECT_EQ(speed.AliasAttributID, 7);
    EXPECT_EQ(speed.WriteKey, 2);

    const TAttributeDetails serial = t.GetAttributeDetails(QStringLiteral("SERIAL"), 40);
    EXPECT_TRUE(serial.ReadOnce);
    EXPECT_EQ(serial.Format, QLatin1Char('H'));
    EXPECT_EQ(t.GetAttributeDetails(QStringLiteral("SERIAL"), 12).AttributID, -1); // not on type 12
    const TAttributeDetails t6 = t.GetAttributeDetails(QStringLiteral("T6"), 40);
    // Null columns become neutral values: a blank for the format, an empty formula, and 0 for the
    // right.
    EXPECT_EQ(t6.Format, QLatin1Char(' '));
    EXPECT_TRUE(t6.FormulaToBus.isEmpty());
    EXPECT_EQ(t6.AuthorizationID, 0);

    // Null ranges and the -999999 mark.
    const struct {
        // Missing limits become -2^31 and 2^31. For 103 the fixture stores -999999 and 100: the
        // mark in the minimum opens the maximum, while the minimum itself is kept. 104 is one off
        // the mark, so its 100 stays.
        int id;
        float min, max;
    } ranges[] = {
        {102, -2147483648.0f, 2147483648.0f},
        {103, -999999.0f, 2147483648.0f},
        {104, -999998.0f, 100.0f},
        {106, -2147483648.0f, 2147483648.0f},
    };
    for (const auto &r : ranges) {
        // Exact comparison works, as each of these limits can be held in a float without rounding.
        EXPECT_EQ(t.GetAttributeDetails(r.id, 0).MinValue, r.min) << r.id;
        EXPECT_EQ(t.GetAttributeDetails(r.id, 0).MaxValue, r.max) << r.id;
    }

    // Stored as 103, 101, 102 and returned in ascending order, with the ids as text.
    EXPECT_EQ(t.GetDependendAttributes(105), (QStringList{"101", "102", "103"}));
    EXPECT_EQ(t.GetDependendAttributes(107), (QStringList{"108"}));
    // 105 and 130 depend on 101, but the relation is listed from the dependent side only.
    EXPECT_TRUE(t.GetDependendAttributes(101).isEmpty());
}

// A fixed value matches when the value masked with its bitmask equals its getvalue. The third
// argument chooses between all matching names and just the first.
TEST_F(ModelDb, FixedValues)
{
    TInMemTables t;
    ASSERT_TRUE(t.LoadTables(db, 7));
    // With 5, mask 3 leaves 1, which is A and not B, and mask 4 leaves 4, which is C. The rows
    // were stored as B, C, A, so the result also shows the ordering by parameter id.
    EXPECT_EQ(t.GetAttributFixParameter(102, 5, true), QStringLiteral("A, C"));
    EXPECT_EQ(t.GetAttributFixParameter(102, 5, false), QStringLiteral("A"));
    // 2 under mask 3 is B; under mask 4 it leaves 0, so C is not listed.
    EXPECT_EQ(t.GetAttributFixParameter(102, 2, true), QStringLiteral("B"));
    // 0 matches none of the three, and the result is an empty text.
    EXPECT_EQ(t.GetAttributFixParameter(102, 0, true), QString());
    const TFixParamData b = t.GetFixParameterData(102, QStringLiteral("B"));
    EXPECT_EQ(b.BitMask, 3);
    // The bits to write come from setvalue (18), not from the getvalue (2) that is used for
    // reading.
    EXPECT_EQ(b.SetBits, 18);
    // Negative columns are kept as their absolute values; rows without name or
    // mask are not loaded.
    const TFixParamData neg = t.GetFixParameterData(106, QStringLiteral("NEG"));
    EXPECT_EQ(neg.BitMask, 8);
    EXPECT_EQ(neg.SetBits, 1);
    // 9 has bits 8 and 1 set. Bit 8 matches NEG; bit 1 would match the row without a name if that
    // had been loaded.
    EXPECT_EQ(t.GetAttributFixParameter(106, 9, true), QStringLiteral("NEG"));
    // A mask of -1 means there is no such fixed value; stored masks are absolute values, so it
    // cannot be mistaken for one.
    EXPECT_EQ(t.GetFixParameterData(106, QStringLiteral("NO_MASK")).BitMask, -1);
    // Only the nameless row has mask 1 and value 1, so an empty text shows that it was left out.
    EXPECT_EQ(t.GetAttributFixParameter(106, 1, true), QString());
}

// Rights depend on the group passed to LoadTables. Besides the group's own entries, the rule table
// names attributes 103 and 101, whose rights 5004 and 5001 become readable. The rule only adds
// reading: group 7 keeps its write right on 5001.
TEST_F(ModelDb, RightsOfUserGroups)
{
    const struct {
        int group;
        // The id of a right, the same number that attributes carry as AuthorizationID.
        int object;
        bool read, write;
    } cases[] = {
        {7, 5001, true, true},   // letters upper-cased
        {7, 5002, true, false},
        {7, 5004, true, false},  // readable through the field-to-field rule
        {7, 5003, false, false},
        {7, 100, false, false},  // below 5000: not an FCL right
        {8, 5003, true, true},
        {8, 5001, true, false},  // rule attribute, not among the group's objects
        {8, 5004, true, false},
        {8, 5002, false, false},
        {9, 5004, false, false}, // no right from 5000 up: not even the rule's "L"
        {9, 200, false, false},
        {10, 5001, false, false},
    };
    TInMemTables t;
    int loaded = -1;
    for (const auto &c : cases) {
        // Loads only when the group changes, and -1 is no group, so the first case loads too. Keep
        // the cases of a group together, or the tables are loaded more often than needed.
        if (loaded != c.group) {
            ASSERT_TRUE(t.LoadTables(db, c.group)); // a reload starts from empty tables
            loaded = c.group;
        }
        EXPECT_EQ(t.GetRights(c.object).read, c.read) << c.group << "/" << c.object;
        EXPECT_EQ(t.GetRights(c.object).write, c.write) << c.group << "/" << c.object;
    }
}

// Each table is loaded independently of the others: one failure turns the overall result to false,
// but the rest is still filled and usable.
TEST_F(ModelDb, AFailingLoaderLeavesTheOthersLoaded)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("drop table RUVO_FCLATTRIBUTFIXPAR"))) << q.lastError().text().toStdString();
    TInMemTables t;
    EXPECT_FALSE(t.LoadTables(db, 7));
    // With its table gone, the lookup finds no fixed value and returns an empty text, as for a
    // value without a match.
    EXPECT_EQ(t.GetAttributFixParameter(102, 5, true), QString());
    EXPECT_EQ(t.GetStackIDForDevice(12), 1);
    EXPECT_TRUE(t.GetRights(5001).write);
    EXPECT_EQ(t.AttributeCount(), 14);
    EXPECT_EQ(t.GetDependendAttributes(105).size(), 3);

    // A closed connection: every loader fails, nothing crashes, tables stay empty.
    db.close();
    // Uses the same object, which still holds 14 attributes from the load above. The count of 0
    // afterwards shows that a failed reload does not keep the old model.
    EXPECT_FALSE(t.LoadTables(db, 7));
    EXPECT_EQ(t.AttributeCount(), 0);
    // The same -1 that a device type without a stack gives, so callers cannot tell an empty model
    // from an unusable device type.
    EXPECT_EQ(t.GetStackIDForDevice(12), -1);
}
