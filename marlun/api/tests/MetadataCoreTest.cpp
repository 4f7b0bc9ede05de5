// The FCL attribute metadata, the field-to-field rules and the FCL error
// words through the API object, on a small fixture of two device types
// written into a fresh site database.

#include "marlun/api/tests/StructureTestSupport.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/model/MarlunAttribute.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunFCLFehler.h"
#include "marlun/model/datenmodul.h"

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

// Each test gets its own API object and writes its rows straight into the test database with
// run(), then reads them back through m. Login is left to the tests, since several of them first
// check what the calls answer without one.
class Metadata : public ::testing::Test, public StructureDb
{
protected:
    // The database is asserted before anything touches it, so an invalid one ends the setup with m
    // still null. The connection step is done here and the login is not; a test that needs rights
    // calls login() itself.
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        MarlunLibraryStart();
        m = std::make_unique<TruvoMarlun>();
        EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    }
    void TearDown() override
    {
        // Googletest runs this even after a fatal failure in SetUp, and reset() on a null m does
        // nothing. The object goes before the shared data module is closed. The service key
        // setting is removed because it would otherwise reach the next test, where
        // DefaultServiceKey would no longer open the hidden attributes.
        m.reset();
        datenmodul()->Close();
        Settings::Remove(Settings::Scope::System, QLatin1String(TMarlunAttribute::ServiceKeySetting));
    }
    // A successful login answers 1, unlike the connection step, which answers 0. The ASSERT leaves
    // only this helper, so the calling test runs on after a failed login.
    void login() { ASSERT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1); }

    // Device types 901 and 902. The administrators' group (1) has "LS" on
    // 5901 and "L" on 5902, no row for 5904.
    void fixture()
    {
        // An access needs its letter both in the attribute's getset and in the group's right.
        // SPEED_A has LS and LS, so it is readable and writable. LIMIT has only L in getset, and
        // NOT_SHOWN has LS but only L from 5902, so both end up as R1 W0.
        run(QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (1, 5901, 'LS')"));
        run(QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (1, 5902, 'L')"));
        // id, name, getset, right, einmallesen, format, formula, blendetaus, help, displayable, sort
        struct A
        {
            int id;
            const char *name, *getset;
            int right;
            const char *once, *format, *formula, *hides;
            // A QVariant, so that a row can bind a database null: SPEED_A's missing help id comes
            // back as -1.
            QVariant help;
            const char *shown;
            int sort;
        };
        // The sort ids 3, 1, 2, 4 differ from the id order, so a listing by id would be noticed.
        // The blanks in " LIMIT " and " X " must be gone when read back. The formulas decide
        // ZeroAllowed: "100/X" gives 0, while "A*1/X" and "A" give 1.
        const A attributes[] = {
            {9001, "SPEED_A", "LS", 5901, " X ", "Z", "A*1/X", "0", QVariant(), "1", 3},
            {9002, " LIMIT ", "L", 5901, "", "F", "100/X", "1", 77, "1", 1},
            {9003, "NOT_SHOWN", "LS", 5902, "", "F", "A", "0", 5, "0", 2},
            {9004, "NO_RIGHT_ROW", "LS", 5904, "", "F", "A", "0", 5, "1", 4},
        };
        for (const A &a : attributes) {
            // The values are bound by position: hides comes before formula here because blendetaus
            // stands before formeltobus in the column list, the reverse of the struct. The
            // constants return in every listed entry as range 1.5..250, t7, set2 and sub4.
            run(QStringLiteral("insert into ruvo_fclattribute (attributid, fclname, getset, minwert, maxwert, berechtigungid, "
                               "einmallesen, attributtyp, format, aliasattributid, blendetaus, parametersatz, formeltobus, "
                               "unterfamilie) values (?, ?, ?, 1.5, 250, ?, ?, 7, ?, 0, ?, 2, ?, 4)"),
                {a.id, QLatin1String(a.name), QLatin1String(a.getset), a.right, QLatin1String(a.once),
                 QLatin1String(a.format), QLatin1String(a.hides), QLatin1String(a.formula)});
            // This row ties the attribute to device type 901. Sort order, help id and visibility
            // belong to the pairing with the device, not to the attribute, so 902 can list SPEED_A
            // with other values.
            run(QStringLiteral("insert into ruvo_geraeteattribute (geraeteid, attributid, gruppenid, sprachid, sortid, "
                               "hilfeid, anzeigbar) values (901, ?, 10, ?, ?, ?, ?)"),
                {a.id, a.id + 100, a.sort, a.help, QLatin1String(a.shown)});
        }
        // Device type 902 has SPEED_A only, in two parameter groups.
        for (int group : {50, 40})
            run(QStringLiteral("insert into ruvo_geraeteattribute (geraeteid, attributid, gruppenid, sprachid, sortid, "
                               "hilfeid, anzeigbar) values (902, 9001, ?, ?, 1, 6, '1')"),
                {group, group + 1});
    }

    // Null until SetUp has passed the database check. Held by pointer so that TearDown can end the
    // object before it closes the data module.
    std::unique_ptr<TruvoMarlun> m;
};

// Puts an entry into one line, so that a failed comparison shows all its checked fields at once.
// An empty name or format leaves two blanks in a row, as in the expected end mark. Min and Max go
// through double and print with six significant digits at most.
QString describe(const AttributEntry &e)
{
    return QStringLiteral("%1 %2 R%3 W%4 %5..%6 once%7 %8 t%9 show%10 hides%11 set%12 help%13 zero%14 sub%15")
        .arg(e.attributID).arg(e.FCLName).arg(e.Read).arg(e.Write).arg(double(e.Min)).arg(double(e.Max))
        .arg(e.ReadOnce).arg(e.NumberFormat).arg(e.Attributtype).arg(e.ShowAllowed).arg(e.DisableOthers)
        .arg(e.Parameterset).arg(e.HelpID).arg(e.ZeroAllowed).arg(e.ProcotolSubfamily);
}

// Walks from First until the id is -1 and returns the entries in the order they came. The walk is
// left standing at its end, which the end mark check in the first test builds on.
QStringList attributes(TruvoMarlun &m, int32_t device, int32_t key)
{
    QStringList out;
    for (AttributEntry e = VAL(AttributEntry, m.GetAttributeDetailsFirst(device, key, v)); e.attributID != -1;
         e = VAL(AttributEntry, m.GetAttributeDetailsNext(v)))
        out << describe(e);
    return out;
}
} // namespace

TEST_F(Metadata, AttributesCarryTheGroupsRightsAndTheirFlags)
{
    fixture();
    login();
    const QString speed = QStringLiteral("9001 SPEED_A R1 W1 1.5..250 once1 Z t7 show1 hides0 set2 help-1 zero1 sub4");
    const QString limit = QStringLiteral("9002 LIMIT R1 W0 1.5..250 once0 F t7 show1 hides1 set2 help77 zero0 sub4");
    const QString notShown = QStringLiteral("9003 NOT_SHOWN R1 W0 1.5..250 once0 F t7 show0 hides0 set2 help5 zero1 sub4");
    // Key -1: the displayable ones in sort order; the attribute without a
    // rights row of the group is never listed.
    EXPECT_EQ(attributes(*m, 901, -1), (QStringList{limit, speed}));
    // The service key adds NOT_SHOWN, whose sort id 2 puts it between LIMIT (1) and SPEED_A (3).
    // NO_RIGHT_ROW stays out even with the key: the key lifts the display flag, not the missing
    // right.
    EXPECT_EQ(attributes(*m, 901, TMarlunAttribute::DefaultServiceKey), (QStringList{limit, notShown, speed}));
    // The service key is a setting.
    Settings::Write(Settings::Scope::System, QLatin1String(TMarlunAttribute::ServiceKeySetting), 12345678);
    // With another key in the setting the default one counts like any wrong key, so just the two
    // displayable attributes are left. The setting is read anew for a walk, without a new login.
    EXPECT_EQ(attributes(*m, 901, TMarlunAttribute::DefaultServiceKey).size(), 2);
    EXPECT_EQ(attributes(*m, 901, 12345678).size(), 3);
    EXPECT_TRUE(attributes(*m, 903, -1).isEmpty());

    // The end mark, and again after it.
    const AttributEntry end = VAL(AttributEntry, m->GetAttributeDetailsNext(v));
    // The end mark is not -1 throughout: the parameter set, ZeroAllowed and the subfamily are 0,
    // and both texts are empty. A loop over the walk should therefore test attributID.
    EXPECT_EQ(describe(end), QStringLiteral("-1  R-1 W-1 -1..-1 once-1  t-1 show-1 hides-1 set0 help-1 zero0 sub0"));

    // The walks are independent: fixed values and hide rules read in the
    // middle of the attribute walk leave it where it was.
    run(QStringLiteral("insert into ruvo_fclausblenden (attributid, gruppenid, wert, einschraenkung, subid, attributidausblenden, "
                       "ausblendenfunktion, unterfamilie) values (9002, 3, ' 1 ', '=', 1, 9003, 2, 0)"));
    // Opens the walk at LIMIT. After the two foreign Firsts the next entry must be SPEED_A, then
    // the end; a position shared between the walks would show up as a wrong id here.
    EXPECT_EQ(VAL(AttributEntry, m->GetAttributeDetailsFirst(901, -1, v)).attributID, 9002);
    EXPECT_EQ(VAL(AttributDisableEntry, m->GetAttributeDisableEntryFirst(9002, v)).AttributDisableID, 9003);
    // 9001 has no fixed values in this test, so even a walk that ends at once must leave the
    // attribute walk alone.
    EXPECT_EQ(VAL(AttributFixEntry, m->GetAttributeFixEntryDetailsFirst(9001, v)).LanguageID, -1);
    EXPECT_EQ(VAL(AttributEntry, m->GetAttributeDetailsNext(v)).attributID, 9001);
    EXPECT_EQ(VAL(AttributEntry, m->GetAttributeDetailsNext(v)).attributID, -1);
}

// The range of one attribute of a device type, as the communication process
// checks a write: no group right asked (the attribute without a rights row
// has its range too), no walk disturbed; a missing bound is none on its
// side, the minimum -999999 means no range. Refused before login and while
// locked.
TEST_F(Metadata, AttributeRangesOfADeviceType)
{
    fixture();
    // Found has three states in these checks: -1 for a refused call, 0 for an attribute the device
    // type does not have, and 1 for a hit. HasRange is separate, since an attribute can be found
    // and still have no range.
    auto range = [&](int32_t device, const char *name) {
        const AttributeRange r = VAL(AttributeRange, m->GetAttributeRange(device, QLatin1String(name), v));
        return QStringLiteral("%1 %2 %3..%4 R%5 W%6").arg(r.Found).arg(r.HasRange).arg(double(r.Min)).arg(double(r.Max)).arg(r.Readable).arg(r.Writable);
    };
    EXPECT_EQ(range(901, "SPEED_A"), QStringLiteral("-1 0 0..0 R0 W0"));
    login();
    // The two special minimums are set after the login and still show in the answers below. The
    // null on 9003 becomes a very low minimum with HasRange 1, so the maximum 250 still holds. The
    // -999999 on 9002 gives HasRange 0, although both bounds are still filled in.
    run(QStringLiteral("update ruvo_fclattribute set minwert = null where attributid = 9003"));
    run(QStringLiteral("update ruvo_fclattribute set minwert = -999999 where attributid = 9002"));
    // This walk stays open across all the range queries; the Next after the loop must give
    // SPEED_A, the second displayable attribute.
    EXPECT_EQ(VAL(AttributEntry, m->GetAttributeDetailsFirst(901, -1, v)).attributID, 9002);
    // Readable and writable follow getset alone here: NOT_SHOWN is W1, while the listing for the
    // logged-in group gives W0. LIMIT belongs to 901 only, so 902 does not find it. The name with
    // quotes in it is matched as plain text and finds nothing.
    const struct
    {
        int32_t device;
        const char *name, *range;
    } cases[] = {
        {901, "SPEED_A", "1 1 1.5..250 R1 W1"},       {902, "SPEED_A", "1 1 1.5..250 R1 W1"},
        {901, "NO_RIGHT_ROW", "1 1 1.5..250 R1 W1"},  {901, "NOT_SHOWN", "1 1 -2.14748e+09..250 R1 W1"},
        {901, "LIMIT", "1 0 -999999..250 R1 W0"},     {902, "LIMIT", "0 0 0..0 R0 W0"},
        {903, "SPEED_A", "0 0 0..0 R0 W0"},           {901, "SPEED_A') or ('1'='1", "0 0 0..0 R0 W0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(range(c.device, c.name), QLatin1String(c.range)) << c.device << " " << c.name;
    // The attribute walk goes on where it was.
    EXPECT_EQ(VAL(AttributEntry, m->GetAttributeDetailsNext(v)).attributID, 9001);
    // The lock is set directly on the object's database and gives the same -1 as a missing login.
    // It is cleared again at once, so that nothing after it is refused.
    m->Database().FLocked = true;
    EXPECT_EQ(range(901, "SPEED_A"), QStringLiteral("-1 0 0..0 R0 W0"));
    m->Database().FLocked = false;
}

// An attribute walk left in the middle holds its cursor open; a logout
// closes the connection all the same and leaves no attachment behind, and
// the walk does not go on afterwards.
TEST_F(Metadata, AnUnfinishedAttributeWalkDoesNotOutliveTheConnection)
{
    fixture();
    login();
    // Counts the user attachments other than the one asking; the system flag leaves out the
    // server's own. With the library connected the answer is 1, its own attachment, and after the
    // logout it must be 0.
    const QString others = QStringLiteral("select count(*) from mon$attachments where mon$attachment_id <> current_connection "
                                          "and mon$system_flag = 0");
    ASSERT_EQ(count(others), 1);
    // One First without the Nexts to the end is what leaves the cursor open. The logout must still
    // answer 0 and close, and the later Next gives the end mark instead of reading from a closed
    // connection.
    EXPECT_EQ(VAL(AttributEntry, m->GetAttributeDetailsFirst(901, -1, v)).attributID, 9002);
    EXPECT_EQ(VAL(int32_t, m->LogoutUser(v)), 0);
    EXPECT_FALSE(datenmodul()->Connected());
    EXPECT_EQ(count(others), 0);
    EXPECT_EQ(VAL(AttributEntry, m->GetAttributeDetailsNext(v)).attributID, -1);
}

TEST_F(Metadata, FixedValuesHideRulesGroupsMembershipsAndSubfamilies)
{
    fixture();
    // Fixed values end at the first one without a word.
    const char *words[] = {"ON", " OFF ", "", "AFTER_THE_GAP"};
    // The rows go in backwards: i = 0 writes parameter id 4 with AFTER_THE_GAP and language 20, i
    // = 3 writes parameter id 1 with ON and language 23. Read by parameter id they come as ON 23,
    // OFF 22, then the empty word, so insertion order cannot produce the expected list.
    for (int i = 0; i < 4; ++i)
        run(QStringLiteral("insert into ruvo_fclattributfixpar (attributid, parameterid, fclname, sprachid, minid, maxid, unterfamilie) "
                           "values (9001, ?, ?, ?, 1, 5, 2)"),
            {4 - i, QLatin1String(words[3 - i]), 20 + i});
    run(QStringLiteral("insert into ruvo_fclausblenden (attributid, gruppenid, wert, einschraenkung, subid, attributidausblenden, "
                       "ausblendenfunktion, unterfamilie) values (9002, 3, ' 1 ', '=', 1, 9003, 2, 0)"));
    run(QStringLiteral("insert into ruvo_fclausblenden (attributid, gruppenid, wert, einschraenkung, subid, attributidausblenden, "
                       "ausblendenfunktion, unterfamilie) values (9002, 3, '2', '>', 2, 9001, 1, 5)"));
    // The table is emptied first because GroupCount and the order are compared exactly. The
    // inserts name no columns and so depend on the table's column order: group, parent, language,
    // sort, static id, type, subfamilies.
    run(QStringLiteral("delete from ruvo_geraeteattributgruppen"));
    run(QStringLiteral("insert into ruvo_geraeteattributgruppen values (40, 0, 400, 2, 0, ' Seite ', 1)"));
    run(QStringLiteral("insert into ruvo_geraeteattributgruppen values (50, 0, 500, 1, 7, 'Baum', 0)"));
    run(QStringLiteral("insert into ruvo_geraeteattributgruppen values (10, 50, 100, 1, 0, 'Baum', 0)"));
    run(QStringLiteral("insert into ruvo_protokollunterfamilien (identifikation, unterfamilie) values (777, 3)"));

    // Before login every First gives its end mark; the subfamily needs no login.
    EXPECT_EQ(VAL(AttributFixEntry, m->GetAttributeFixEntryDetailsFirst(9001, v)).MaxID, -1);
    EXPECT_EQ(VAL(AttributDisableEntry, m->GetAttributeDisableEntryFirst(9002, v)).attributID, -1);
    EXPECT_EQ(VAL(AttributGroupDefinition, m->GetAttributGroupFirst(v)).GroupCount, 0);
    EXPECT_EQ(VAL(AttributGroupEntry, m->GetFanAttributGroupFirst(902, 9001, v)).AssignmentCount, 0);
    EXPECT_EQ(VAL(ProtocolFamily, m->GetProtocolSubfamily(777, v)).Subfamily, 3);
    login();

    QStringList fixed;
    AttributFixEntry f = VAL(AttributFixEntry, m->GetAttributeFixEntryDetailsFirst(9001, v));
    for (; !f.FCLName.isEmpty() && f.LanguageID != -1; f = VAL(AttributFixEntry, m->GetAttributeFixEntryDetailsNext(v)))
        fixed << QStringLiteral("%1 %2 %3-%4 %5").arg(f.FCLName).arg(f.LanguageID).arg(f.MinID).arg(f.MaxID).arg(f.ProtocolSubfamily);
    EXPECT_EQ(fixed, (QStringList{"ON 23 1-5 2", "OFF 22 1-5 2"}));
    // The empty word was stored with language 21, so -1 shows that its row is replaced by the end
    // mark and not handed out. The Next after it stays at the end and does not step over the gap
    // to AFTER_THE_GAP.
    EXPECT_EQ(f.LanguageID, -1);
    EXPECT_EQ(VAL(AttributFixEntry, m->GetAttributeFixEntryDetailsNext(v)).LanguageID, -1);
    const AttributFixEntry none = VAL(AttributFixEntry, m->GetAttributeFixEntryDetailsFirst(9002, v));
    EXPECT_TRUE(none.FCLName.isEmpty());
    EXPECT_EQ(none.LanguageID, -1);
    EXPECT_EQ(none.MaxID, -1);
    EXPECT_EQ(none.ProtocolSubfamily, -1);

    QStringList rules;
    for (AttributDisableEntry d = VAL(AttributDisableEntry, m->GetAttributeDisableEntryFirst(9002, v)); d.attributID != -1;
         d = VAL(AttributDisableEntry, m->GetAttributeDisableEntryNext(v)))
        rules << QStringLiteral("%1 g%2 '%3' %4 s%5 hides%6 k%7 u%8")
                     .arg(d.attributID).arg(d.GroupID).arg(d.Value).arg(d.Constraint).arg(d.SubID)
                     .arg(d.AttributDisableID).arg(d.DisableType).arg(d.ProtocolSubfamily);
    // Sorted before comparing, so this check does not depend on the order in which the hide rules
    // arrive.
    rules.sort();
    EXPECT_EQ(rules, (QStringList{"9002 g3 '1' = s1 hides9003 k2 u0", "9002 g3 '2' > s2 hides9001 k1 u5"}));
    const AttributDisableEntry noRule = VAL(AttributDisableEntry, m->GetAttributeDisableEntryFirst(9001, v));
    EXPECT_EQ(QList<int32_t>({noRule.attributID, noRule.SubID, noRule.AttributDisableID, noRule.ProtocolSubfamily}),
              QList<int32_t>({-1, -1, -1, -1}));

    // Groups by parent, then sort id, each with the count; a Next beyond
    // the count gives the all-zero record.
    QStringList groups;
    AttributGroupDefinition g = VAL(AttributGroupDefinition, m->GetAttributGroupFirst(v));
    // The count is taken from the first record before g is overwritten, as this walk is bounded by
    // its count. With 3 groups the loop calls Next three times, so g ends one past the last group
    // and must be all zero.
    const int count = g.GroupCount;
    for (int i = 0; i < count; ++i, g = VAL(AttributGroupDefinition, m->GetAttributGroupNext(v)))
        groups << QStringLiteral("%1<%2 l%3 s%4 n%5 st%6 %7 u%8").arg(g.GroupID).arg(g.ParentGroupID).arg(g.LanguageID)
                      .arg(g.SortID).arg(g.GroupCount).arg(g.StaticID).arg(g.GroupType).arg(g.Subfamilies);
    // Parent 0 comes first with 50 (sort 1) and 40 (sort 2), then parent 50 with group 10. Group
    // 10 has the lowest id and also sort 1, so ordering by either of these alone would not give
    // this list.
    EXPECT_EQ(groups, (QStringList{"50<0 l500 s1 n3 st7 Baum u0", "40<0 l400 s2 n3 st0 Seite u1", "10<50 l100 s1 n3 st0 Baum u0"}));
    EXPECT_EQ(g.GroupID, 0);
    EXPECT_EQ(g.GroupCount, 0);

    // Memberships by group id, with their count.
    QStringList members;
    AttributGroupEntry a = VAL(AttributGroupEntry, m->GetFanAttributGroupFirst(902, 9001, v));
    // n keeps the count of the first record, since a changes with each step. The fixture wrote
    // group 50 before 40, and the walk must give 40 first; the language ids 41 and 51 are the
    // group id plus one.
    for (int i = 0, n = a.AssignmentCount; i < n; ++i, a = VAL(AttributGroupEntry, m->GetFanAttributGroupNext(v)))
        members << QStringLiteral("%1 s%2 h%3 n%4 l%5").arg(a.GroupID).arg(a.SortID).arg(a.HelpID).arg(a.AssignmentCount).arg(a.LanguageID);
    EXPECT_EQ(members, (QStringList{"40 s1 h6 n2 l41", "50 s1 h6 n2 l51"}));
    EXPECT_EQ(a.GroupID, 0);
    EXPECT_EQ(VAL(AttributGroupEntry, m->GetFanAttributGroupFirst(902, 9002, v)).AssignmentCount, 0);

    EXPECT_EQ(VAL(ProtocolFamily, m->GetProtocolSubfamily(777, v)).Found, 1);
    EXPECT_EQ(VAL(ProtocolFamily, m->GetProtocolSubfamily(778, v)).Found, 0);

    // No groups at all: the all-zero record.
    run(QStringLiteral("delete from ruvo_geraeteattributgruppen"));
    g = VAL(AttributGroupDefinition, m->GetAttributGroupFirst(v));
    EXPECT_EQ(QList<int32_t>({g.GroupID, g.GroupCount, g.ParentGroupID}), QList<int32_t>({0, 0, 0}));
    EXPECT_TRUE(g.GroupType.isEmpty());

    // While locked the Firsts refuse.
    m->Database().FLocked = true;
    EXPECT_EQ(VAL(AttributEntry, m->GetAttributeDetailsFirst(901, -1, v)).attributID, -1);
    EXPECT_EQ(VAL(AttributFixEntry, m->GetAttributeFixEntryDetailsFirst(9001, v)).LanguageID, -1);
    m->Database().FLocked = false;
}

TEST_F(Metadata, RulesComeInTheDatabasesOrderAndReportTheLockFirst)
{
    // The language ids 300 to 303 mark the insertion order. The list is compared unsorted further
    // down, unlike the hide rules, so the order is part of this check.
    const int attributeOf[] = {9001, 9001, 9001, 9002};
    for (int i = 0; i < 4; ++i)
        run(QStringLiteral("insert into ruvo_fclfeldzufeldregeln (geraetekennung, attributid, fclname, sprachid, regeloperator, "
                           "parametersatz, unterfamilie) values (901, ?, ?, ?, ' > ', 1, 2)"),
            {attributeOf[i], QStringLiteral("OTHER_%1").arg(i), 300 + i});
    // Locked and not logged in: the lock is reported (and refused).
    m->Database().FLocked = true;
    EXPECT_EQ(VAL(RuleEntry, m->GetRuleEntryFirst(901, v)).attributID, -1);
    m->Database().FLocked = false;
    const RuleEntry refused = VAL(RuleEntry, m->GetRuleEntryFirst(901, v));
    EXPECT_EQ(QList<int32_t>({refused.attributID, refused.LanguageID, refused.Parameterset, refused.ProtocolSubfamily}),
              QList<int32_t>({-1, -1, -1, -1}));
    login();
    QStringList rules;
    for (RuleEntry r = VAL(RuleEntry, m->GetRuleEntryFirst(901, v)); r.attributID != -1; r = VAL(RuleEntry, m->GetRuleEntryNext(v)))
        rules << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(r.attributID).arg(r.FCLName).arg(r.LanguageID).arg(r.RuleOperator)
                     .arg(r.Parameterset).arg(r.ProtocolSubfamily);
    EXPECT_EQ(rules, (QStringList{"9001 OTHER_0 300 > 1 2", "9001 OTHER_1 301 > 1 2", "9001 OTHER_2 302 > 1 2",
                                  "9002 OTHER_3 303 > 1 2"}));
    EXPECT_EQ(VAL(RuleEntry, m->GetRuleEntryNext(v)).attributID, -1);
    EXPECT_EQ(VAL(RuleEntry, m->GetRuleEntryFirst(902, v)).attributID, -1);
    // While locked Next refuses too, in the middle of a walk.
    EXPECT_EQ(VAL(RuleEntry, m->GetRuleEntryFirst(901, v)).attributID, 9001);
    m->Database().FLocked = true;
    EXPECT_EQ(VAL(RuleEntry, m->GetRuleEntryNext(v)).attributID, -1);
    m->Database().FLocked = false;
}

TEST_F(Metadata, ErrorWordsInEveryDirectionAndTheirTextsLastUntilTheNextConnection)
{
    // Before the first connection step: an empty table.
    {
        // A second object beside m, which is already connected. Its table is still empty, so the
        // table belongs to the object and is filled by that object's own connection step. The end
        // mark is -1000 because small negative numbers such as -3 are real error numbers.
        TruvoMarlun fresh;
        const FailureDefinitionEntry end = VAL(FailureDefinitionEntry, fresh.GetFailureDefinitionFirst(v));
        EXPECT_EQ(end.ID, -1000);
        EXPECT_EQ(end.LanguageID, 0);
        EXPECT_EQ(VAL(FailureDefinitionEntry, fresh.GetFailureDefinitionNext(v)).ID, -1000);
        fresh.FCLErrors()->DefineFailureText(9, QStringLiteral("x")); // nothing to hold it
        EXPECT_EQ(fresh.FCLErrors()->Count(), 0);
    }
    run(QStringLiteral("delete from ruvo_fclfehler"));
    run(QStringLiteral("insert into ruvo_fclfehler (id, fclname, sprachid) values (9, 'ERR_TIMEOUT', 1009)"));
    run(QStringLiteral("insert into ruvo_fclfehler (id, fclname, sprachid) values (-3, 'ERR_NO_PC', 997)"));
    run(QStringLiteral("insert into ruvo_fclfehler (id, fclname, sprachid) values (5, 'ERR_TIMEOUT', 1005)"));
    // SetUp's connection step read the table before these rows were written, so a second one is
    // needed to load them. The rows went in as 9, -3, 5 and must be walked as -3, 5, 9.
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    // A reference to the owning pointer, not to the table: the connection step at the end of the
    // test replaces the table, and a plain pointer taken here would then dangle.
    const std::unique_ptr<TMarlunFCLFehler> &table = m->FCLErrors();

    // The walk in number order, then the end for good.
    QStringList walk;
    for (FailureDefinitionEntry e = VAL(FailureDefinitionEntry, m->GetFailureDefinitionFirst(v)); e.ID != -1000;
         e = VAL(FailureDefinitionEntry, m->GetFailureDefinitionNext(v)))
        walk << QStringLiteral("%1 %2 %3").arg(e.ID).arg(e.FCLName).arg(e.LanguageID);
    EXPECT_EQ(walk, (QStringList{"-3 ERR_NO_PC 997", "5 ERR_TIMEOUT 1005", "9 ERR_TIMEOUT 1009"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(VAL(FailureDefinitionEntry, m->GetFailureDefinitionNext(v)).ID, -1000);
    // First starts over after the end was reached. The walk now stands at -3, and the last check
    // on the texts continues from there.
    EXPECT_EQ(VAL(FailureDefinitionEntry, m->GetFailureDefinitionFirst(v)).ID, -3);

    // Number, word and text; a word's first entry wins; the word is case-sensitive.
    table->DefineFailureText(5, QStringLiteral("Zeitüberschreitung"));
    table->DefineFailureText(9, QStringLiteral("zweiter Eintrag"));
    table->DefineFailureText(77, QStringLiteral("keiner"));
    EXPECT_EQ(table->ErrorCodeToFCL(-3), QStringLiteral("ERR_NO_PC"));
    EXPECT_EQ(table->ErrorCodeToFCL(4), QString());
    // Two entries share this word, and number 5 wins although 9 was inserted earlier, because the
    // search follows the number order. The text lookup picks the same entry, so the text given to
    // 9 does not appear.
    EXPECT_EQ(table->FCLErrorToErrorCode(QStringLiteral("ERR_TIMEOUT")), 5);
    EXPECT_EQ(table->FCLErrorToErrorCode(QStringLiteral("err_timeout")), -1);
    EXPECT_EQ(table->FCLErrorToText(QStringLiteral("ERR_TIMEOUT")), QStringLiteral("Zeitüberschreitung"));
    EXPECT_EQ(table->FCLErrorToText(QStringLiteral("ERR_NONE")), QString());
    const TFCLFehler hit = table->FCLErrorToCodeAndText(QStringLiteral("ERR_TIMEOUT"));
    EXPECT_EQ(QStringLiteral("%1 %2 %3 %4").arg(hit.ID).arg(hit.FCLName).arg(hit.SprachID).arg(hit.SprachText),
              QStringLiteral("5 ERR_TIMEOUT 1005 Zeitüberschreitung"));
    const TFCLFehler miss = table->FCLErrorToCodeAndText(QStringLiteral("ERR_NONE"));
    // The combined lookup marks a miss with ID -1000 and language -1, whereas the plain code
    // lookup answers -1.
    EXPECT_EQ(miss.ID, -1000);
    EXPECT_EQ(miss.SprachID, -1);
    EXPECT_TRUE(miss.FCLName.isEmpty() && miss.SprachText.isEmpty());
    // The walk goes from -3 to 5: the lookups in between have not moved it, and the entry carries
    // the text defined after the walk began.
    EXPECT_EQ(VAL(FailureDefinitionEntry, m->GetFailureDefinitionNext(v)).LanguageText, QStringLiteral("Zeitüberschreitung"));

    // The texts hold until the next connection step, which makes a new
    // table that the field's readers follow.
    login();
    EXPECT_EQ(table->FCLErrorToText(QStringLiteral("ERR_TIMEOUT")), QStringLiteral("Zeitüberschreitung"));
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    // The login kept the texts; the new connection step drops them, because they live in the table
    // object and not in the database. The count of 3 shows that the words themselves were read
    // again.
    EXPECT_EQ(table->FCLErrorToText(QStringLiteral("ERR_TIMEOUT")), QString());
    EXPECT_EQ(table->Count(), 3);
}
int main(int argc, char **argv) { return RunApiTests(argc, argv); }
