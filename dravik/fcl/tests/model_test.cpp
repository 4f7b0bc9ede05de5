/*
 * Fills an in-memory table set by hand and checks what its lookups return for hits and for misses.
 * An attribute can be found by name plus device type or by its id alone, and fixed values,
 * dependencies and rights hang off ids of their own. A miss is reported through the result, as -1,
 * an empty text or list, or a false right. Each test starts from a fresh table set, fills it first
 * and then queries it.
 */
#include "dravik/fcl/InMemTables.h"

#include <gtest/gtest.h>

namespace {

// Sets just the id, name and access letters. The other fields keep their defaults, which the
// STATUS checks below rely on.
TFCLAttribute Attr(int32_t id, const char *name, const char *getset = "LS")
{
    TFCLAttribute a;
    a.FAttributID = id;
    a.FFclName = QString::fromUtf8(name);
    a.FGetSet = QString::fromUtf8(getset);
    return a;
}

} // namespace

TEST(AttributeModel, DetailsByIdAndName)
{
    TInMemTables t;
    TFCLAttribute a = Attr(100, "CURRENT_SPEED", "L");
    a.FAttributType = 3;
    a.FMinValue = 0;
    a.FMaxValue = 5000;
    a.FFormulaToBus = QStringLiteral("X");
    a.FFormulaToFcl = QStringLiteral("X*10");
    a.FAuthorizationID = 5001;
    a.FStackCommandAddress = QStringLiteral("0010");
    a.FStackReadCommand = QStringLiteral("03");
    a.FStackWriteCommand = QStringLiteral("06");
    a.FStackCommandData = QStringLiteral("00");
    a.FStackCommandLength = QStringLiteral("01");
    a.FReadOnce = QStringLiteral("x");
    a.FFormat = QStringLiteral("D");
    a.FAliasAttributeID = 7;
    a.FKey = 3;
    // The name key includes the device type, so the same attribute goes in once for 12 and once
    // for 13. Both entries share id 100, which is why three accepted adds give a count of 2.
    EXPECT_TRUE(t.AddAttribute(a, 12));
    EXPECT_TRUE(t.AddAttribute(a, 13));
    EXPECT_FALSE(t.AddAttribute(a, 12)); // name key present
    EXPECT_TRUE(t.AddAttribute(Attr(101, "STATUS"), 12));
    EXPECT_EQ(t.AttributeCount(), 2);

    const TAttributeDetails d = t.GetAttributeDetails(QStringLiteral("CURRENT_SPEED"), 13);
    EXPECT_EQ(d.AttributID, 100);
    EXPECT_EQ(d.GetSet, QStringLiteral("L"));
    EXPECT_EQ(d.FCLName, QStringLiteral("CURRENT_SPEED"));
    EXPECT_EQ(d.AttributeType, 3);
    EXPECT_EQ(d.MaxValue, 5000.0f);
    EXPECT_EQ(d.FormulaToFCL, QStringLiteral("X*10"));
    EXPECT_EQ(d.AuthorizationID, 5001);
    EXPECT_EQ(d.StackCommandAddress, QStringLiteral("0010"));
    EXPECT_EQ(d.StackCommandRead, QStringLiteral("03"));
    EXPECT_EQ(d.StackCommandWrite, QStringLiteral("06"));
    EXPECT_EQ(d.StackCommandData, QStringLiteral("00"));
    EXPECT_EQ(d.StackCommandRegCount, QStringLiteral("01"));
    EXPECT_TRUE(d.ReadOnce); // "x" counts as "X"
    EXPECT_EQ(d.Format, QLatin1Char('D'));
    EXPECT_EQ(d.AliasAttributID, 7);
    EXPECT_EQ(d.WriteKey, 3);

    const TAttributeDetails s = t.GetAttributeDetails(101, 99); // by id the device type is not used
    EXPECT_EQ(s.FCLName, QStringLiteral("STATUS"));
    // STATUS came from Attr() with neither field set, so unset columns must read as "not read
    // once" and a blank format letter.
    EXPECT_FALSE(s.ReadOnce);
    EXPECT_EQ(s.Format, QLatin1Char(' '));

    // Names match by exact case and only for the device type they were added under: STATUS exists
    // for 12, not for 13. A negative device type is not folded to its positive value, so -12
    // misses as well.
    const struct {
        const char *name;
        int device;
    } missing[] = {{"current_speed", 12}, {"", 12}, {"STATUS", 13}, {"STATUS", 0}, {"STATUS", -12}};
    for (const auto &m : missing)
        EXPECT_EQ(t.GetAttributeDetails(QString::fromUtf8(m.name), m.device).AttributID, -1) << m.name;
    for (int id : {0, -1, 102})
        EXPECT_EQ(t.GetAttributeDetails(id, 12).AttributID, -1) << id;
}

TEST(AttributeModel, FixedValuesDependenciesRightsStacks)
{
    TInMemTables t;
    t.AddAttribute(Attr(200, "MODE"), 1);
    // masks 0x03 (get 1 = A, get 2 = B) and 0x04 (get 4 = C)
    t.AddFixParameter(200, QStringLiteral("A"), 0x03, 1, 0x11);
    t.AddFixParameter(200, QStringLiteral("B"), 0x03, 2, 0x12);
    t.AddFixParameter(200, QStringLiteral("C"), -0x04, -4, 0x14); // negative columns count positive
    // 5 & 0x03 is 1, which picks A, and 5 & 0x04 is 4, which picks C. With false as the last
    // argument the result stops at the first match.
    EXPECT_EQ(t.GetAttributFixParameter(200, 5, true), QStringLiteral("A, C"));
    EXPECT_EQ(t.GetAttributFixParameter(200, 5, false), QStringLiteral("A"));
    // 6 & 0x03 is 2, so B replaces A, while the 0x04 bit still gives C.
    EXPECT_EQ(t.GetAttributFixParameter(200, 6, true), QStringLiteral("B, C"));
    // A masked value of 0 equals none of the stored get bits, so the text stays empty.
    EXPECT_EQ(t.GetAttributFixParameter(200, 0, true), QString());
    EXPECT_EQ(t.GetAttributFixParameter(0, 5, true), QString());
    EXPECT_EQ(t.GetAttributFixParameter(999, 5, true), QString());

    // The opposite direction, from text to bits. The mask added as -0x04 comes back as 4, and a
    // text in the wrong case yields -1 in both fields.
    TFixParamData f = t.GetFixParameterData(200, QStringLiteral("C"));
    EXPECT_EQ(f.BitMask, 4);
    EXPECT_EQ(f.SetBits, 0x14);
    f = t.GetFixParameterData(200, QStringLiteral("c"));
    EXPECT_EQ(f.BitMask, -1);
    EXPECT_EQ(f.SetBits, -1);
    EXPECT_EQ(t.GetFixParameterData(999, QStringLiteral("A")).BitMask, -1);

    // The ids must come back in the order given, not sorted, and as decimal texts. An attribute
    // that was never added is refused.
    EXPECT_TRUE(t.SetDependencies(200, {30, 10, 20}));
    EXPECT_FALSE(t.SetDependencies(999, {1}));
    EXPECT_EQ(t.GetDependendAttributes(200), (QStringList{"30", "10", "20"}));
    EXPECT_TRUE(t.GetDependendAttributes(999).isEmpty());

    // L grants reading and S grants writing, in either case. A null text grants nothing, and the
    // unknown id 5003 gives the same answer as that.
    t.AddRight(5000, QStringLiteral("ls"));
    t.AddRight(5001, QStringLiteral("L"));
    t.AddRight(5002, QString());
    const struct {
        int id;
        bool read, write;
    } rights[] = {{5000, true, true}, {5001, true, false}, {5002, false, false}, {5003, false, false}};
    for (const auto &r : rights) {
        EXPECT_EQ(t.GetRights(r.id).read, r.read) << r.id;
        EXPECT_EQ(t.GetRights(r.id).write, r.write) << r.id;
    }

    t.AddDeviceType(12, 1);
    t.AddDeviceType(40, 2);
    EXPECT_EQ(t.GetStackIDForDevice(12), 1);
    EXPECT_EQ(t.GetStackIDForDevice(40), 2);
    EXPECT_EQ(t.GetStackIDForDevice(41), -1);

    // Each query below found an entry before the reset, so its miss result shows that the table
    // behind it was emptied.
    t.Reset();
    EXPECT_EQ(t.GetStackIDForDevice(12), -1);
    EXPECT_EQ(t.GetAttributeDetails(200, 1).AttributID, -1);
    EXPECT_FALSE(t.GetRights(5000).read);
    EXPECT_EQ(t.GetAttributFixParameter(200, 5, true), QString());
}
