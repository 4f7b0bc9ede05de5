// The detect wizard's rules that need no database: the interface entry's
// clamps and simulator rule, both page orders with their help topics, the
// address allocator of the found-fan list, and the root picture check.

#include "ventiq/core/ColorManager.h"
#include "ventiq/core/FanPositionManager.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/tests/ShellTestSupport.h"

#include "ventiq/wizard/UpDetectWizardFanList.h"
#include "ventiq/wizard/UpDetectWizardFanPositioning.h"
#include "ventiq/wizard/UpDetectWizardFanPresBasis.h"
#include "ventiq/wizard/UpDetectWizardTypes.h"
#include "ventiq/wizard/UpDialogStepPosition.h"

#include <QDir>
#include <QImage>
#include <QStandardItem>
#include <QFontMetrics>
#include <QTemporaryDir>

#include <memory>
#include <vector>


// Runs the wizard's interface entry, page engine, fan list, progress display and fan placement
// directly and compares them with hand-worked values. The tables for entries, pages and addresses
// build a fresh object for each row, so no row depends on an earlier one. The tests of fan states
// and progress instead take one object through a sequence, where each call relies on the state the
// last one left. The placement tests hand a fan list and a group list to the layout and read the
// result back from FXPos and FYPos of the fans.
TEST(WizardTypes, InterfaceEntryClampsAndSimulatorRule)
{
    // timeout and stopbits are the values handed in; heldTimeout and heldStopbits are what the
    // entry must hold once its limits have been applied.
    struct Case
    {
        TInterfaceType type;
        const char *address;
        int timeout, stopbits;
        bool vfan;
        int heldTimeout, heldStopbits;
    };
    const Case cases[] = {
        {TTCP, "127.0.0.1:8000", 50, 0, true, 100, 1},  {TRS232, "127.0.0.1:8000", 6000, 2, false, 5000, 2},
        {TTCP, "127.0.0.10", 5000, 7, true, 5000, 2},   {TTCP, "192.168.1.5:4001", 99, 1, false, 100, 1},
        {TUSB, "127.0.0.1", 100, -3, false, 100, 1},    {TTCP, " 127.0.0.1", 4999, 3, false, 4999, 2},
    };
    for (const Case &k : cases) {
        // The time-out is the last constructor argument and is already limited there: 50 reads
        // back as 100 before any setter has run.
        TUpDetectWizardInterfaceDataEntry e(TInterfaceEntryType::TInterface, 3, 1, k.type, QString::fromLatin1(k.address), QString(), 1, QString(), 1, 1, 1, k.timeout);
        EXPECT_EQ(e.Timeout(), k.heldTimeout) << k.address;
        EXPECT_EQ(e.IsVFan(), k.vfan) << k.address;
        EXPECT_EQ(e.Stopbits(), 1); // stored unchanged at creation
        // Stop bits, unlike the time-out, are limited by the setter, so the held value is checked
        // only after this call.
        e.SetStopbits(k.stopbits);
        EXPECT_EQ(e.Stopbits(), k.heldStopbits) << k.stopbits;
        e.SetTimeout(k.timeout);
        EXPECT_EQ(e.Timeout(), k.heldTimeout);
    }
    // The simulator answer must follow the address through later changes, in both directions. An
    // entry that worked it out once at creation would fail on one of the next two checks.
    TUpDetectWizardInterfaceDataEntry tcp(TInterfaceEntryType::TInterface, 3, 1, TTCP, QStringLiteral("127.0.0.1:8000"), QString(), 1, QString(), 1, 1, 1, 100);
    tcp.SetInterfaceAddress(QStringLiteral("10.0.0.7:8000"));
    EXPECT_FALSE(tcp.IsVFan());
    tcp.SetInterfaceAddress(QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(tcp.IsVFan());
    // Zero and a positive result both mean success. Of the negative ones, -2 has to stay apart
    // from -1, because it becomes rPermission and not the general rError.
    EXPECT_EQ(SaveResultOf(0), rOK);
    EXPECT_EQ(SaveResultOf(17), rOK);
    EXPECT_EQ(SaveResultOf(-2), rPermission);
    EXPECT_EQ(SaveResultOf(-1), rError);
}

namespace {
// The defaults describe the plainest run: one interface that is not Modbus, a single fan, no
// options. Each test setting changes only what its page choice depends on.
struct Settings
{
    int interfaces = 1, modbus = 0;
    bool multiple = false, doNot = false, autodetect = false, modbusSelected = false, canAuto = false, further = false, newModbus = false;
};
// Puts an engine straight onto a page, without walking there. Any answer it gives can therefore
// come only from the mode, the current step and these settings, not from a path taken before.
TDialogStepPosition engine(TDialogMode mode, TDialogPosition at, const Settings &s)
{
    TDialogStepPosition e(mode);
    e.CurrentStep = at;
    e.InterfaceCount = s.interfaces;
    e.ModbusInterfaceCount = s.modbus;
    e.MultipleFanOption = s.multiple;
    e.DoNotAddFans = s.doNot;
    e.AutodetectFanOption = s.autodetect;
    e.ModbusInterfaceSelected = s.modbusSelected;
    e.CanAutoaddress = s.canAuto;
    e.AddFurtherFans = s.further;
    e.HasNewModbusFans = s.newModbus;
    return e;
}
// One row asks both ways from the same page with the same settings, so a change to one direction
// that upsets the other shows up in the same line of output.
struct Step
{
    TDialogMode mode;
    TDialogPosition at;
    Settings s;
    TDialogPosition next, previous;
};
} // namespace

TEST(WizardPageOrder, NextAndPreviousInBothOrders)
{
    // interfaces counts the interfaces of every kind and modbus those among them that are Modbus.
    // The settings below are copies built on one another, so a change to multi or multiAuto
    // reaches all those derived from it.
    Settings none;
    none.interfaces = 0;
    Settings one; // one ruvoBUS interface
    Settings multi;
    multi.multiple = true;
    Settings multiAuto = multi;
    multiAuto.autodetect = true;
    // The one interface is the Modbus one. There is nothing to choose between, so the order goes
    // directly to the auto-addressing warning.
    Settings oneModbus = multiAuto;
    oneModbus.modbus = 1;
    // Two Modbus interfaces out of two: the user has to pick one first, so the selection page
    // comes before the warning, and back from the warning leads to it again.
    Settings twoModbus = multiAuto;
    twoModbus.interfaces = 2;
    twoModbus.modbus = 2;
    // One Modbus interface among three. Although there is only one Modbus line, the selection page
    // is still needed, because the user may choose an interface of another kind. mixedSel is the
    // same setup after a Modbus one was chosen.
    Settings mixed = multiAuto;
    mixed.interfaces = 3;
    mixed.modbus = 1;
    Settings mixedSel = mixed;
    mixedSel.modbusSelected = true;
    // Same counts as one, but the user declined to add fans. That matters for the way back from
    // pPresaveInfo, which then leads to the decision page and not to pAddFurtherFansDecision.
    Settings doNot = one;
    doNot.doNot = true;
    Settings further = one;
    further.further = true;
    Settings newModbus = one;
    newModbus.newModbus = true;
    // Auto-addressing is possible here. Without this flag the same Modbus setup falls back from
    // the check page to the pages for unconfigured fans.
    Settings can = oneModbus;
    can.canAuto = true;

    // Rows for one page with different settings show what decides the branch. From
    // pAddToGroupSelection in the large order, no interface skips to pPresaveInfo, a single fan
    // goes to pAddSingleFan, and several fans without autodetection go to the preconfigured page.
    // With autodetection, the interface counts decide between warning, selection and unconfigured
    // info. A new page needs rows for each of its branches in both orders.
    const Step steps[] = {
        // Large order.
        {dmLarge, pStart, one, pFloorplan, pNone},
        {dmLarge, pFloorplan, one, pInterfaceConverter, pStart},
        {dmLarge, pInterfaceConverter, one, pLogicalGroups, pFloorplan},
        {dmLarge, pLogicalGroups, one, pSingleMultipleFanAddDecision, pInterfaceConverter},
        {dmLarge, pLogicalGroups, none, pPresaveInfo, pInterfaceConverter},
        {dmLarge, pSingleMultipleFanAddDecision, doNot, pPresaveInfo, pLogicalGroups},
        {dmLarge, pSingleMultipleFanAddDecision, multi, pMultiplefanAddDecision, pLogicalGroups},
        {dmLarge, pSingleMultipleFanAddDecision, one, pAddToGroupSelection, pLogicalGroups},
        {dmLarge, pMultiplefanAddDecision, multi, pAddToGroupSelection, pSingleMultipleFanAddDecision},
        // Rule A, case by case.
        {dmLarge, pAddToGroupSelection, none, pPresaveInfo, pSingleMultipleFanAddDecision},
        {dmLarge, pAddToGroupSelection, one, pAddSingleFan, pSingleMultipleFanAddDecision},
        {dmLarge, pAddToGroupSelection, multi, pAddMultipleFansPreconfigured, pMultiplefanAddDecision},
        {dmLarge, pAddToGroupSelection, oneModbus, pAutoaddressingWarning, pMultiplefanAddDecision},
        {dmLarge, pAddToGroupSelection, twoModbus, pAutoaddressingInterfaceSelection, pMultiplefanAddDecision},
        {dmLarge, pAddToGroupSelection, multiAuto, pAddMultipleFansUnconfiguredInfo, pMultiplefanAddDecision},
        {dmLarge, pAddToGroupSelection, mixed, pAutoaddressingInterfaceSelection, pMultiplefanAddDecision},
        {dmLarge, pAddSingleFan, one, pAddFurtherFansDecision, pAddToGroupSelection},
        {dmLarge, pAddMultipleFansPreconfigured, one, pAddFurtherFansDecision, pAddToGroupSelection},
        {dmLarge, pAutoaddressingWarning, oneModbus, pAutoaddressingPossibleCheck, pAddToGroupSelection},
        {dmLarge, pAutoaddressingWarning, twoModbus, pAutoaddressingPossibleCheck, pAutoaddressingInterfaceSelection},
        {dmLarge, pAutoaddressingInterfaceSelection, mixedSel, pAutoaddressingWarning, pAddToGroupSelection},
        {dmLarge, pAutoaddressingInterfaceSelection, mixed, pAddMultipleFansUnconfiguredInfo, pAddToGroupSelection},
        {dmLarge, pAutoaddressingPossibleCheck, can, pAutoadressing, pAutoaddressingWarning},
        {dmLarge, pAutoaddressingPossibleCheck, oneModbus, pAddMultipleFansUnconfiguredInfo, pAutoaddressingWarning},
        {dmLarge, pAutoadressing, can, pAddFurtherFansDecision, pAutoaddressingWarning},
        {dmLarge, pAddMultipleFansUnconfiguredInfo, mixedSel, pAddMultipleFansUnconfigured, pAutoaddressingWarning},
        {dmLarge, pAddMultipleFansUnconfiguredInfo, mixed, pAddMultipleFansUnconfigured, pAutoaddressingInterfaceSelection},
        {dmLarge, pAddMultipleFansUnconfiguredInfo, oneModbus, pAddMultipleFansUnconfigured, pAutoaddressingWarning},
        {dmLarge, pAddMultipleFansUnconfiguredInfo, multiAuto, pAddMultipleFansUnconfigured, pAddToGroupSelection},
        {dmLarge, pAddMultipleFansUnconfigured, one, pAddFurtherFansDecision, pAddMultipleFansUnconfiguredInfo},
        {dmLarge, pAddFurtherFansDecision, further, pSingleMultipleFanAddDecision, pNone},
        {dmLarge, pAddFurtherFansDecision, newModbus, pSelfdescribingFeatures, pNone},
        {dmLarge, pAddFurtherFansDecision, one, pPresaveInfo, pNone},
        {dmLarge, pSelfdescribingFeatures, one, pPresaveInfo, pNone},
        {dmLarge, pPresaveInfo, none, pSave, pLogicalGroups},
        {dmLarge, pPresaveInfo, doNot, pSave, pSingleMultipleFanAddDecision},
        {dmLarge, pPresaveInfo, one, pSave, pAddFurtherFansDecision},
        {dmLarge, pSave, one, pFinish, pNone},
        {dmLarge, pFinish, one, pNone, pNone},
        // Small order.
        {dmSmall, pStart, one, pSingleMultipleFanAddDecision, pNone},
        {dmSmall, pStart, none, pInterfaceConverter, pNone},
        {dmSmall, pInterfaceConverter, none, pNone, pStart},
        {dmSmall, pInterfaceConverter, one, pSingleMultipleFanAddDecision, pStart},
        {dmSmall, pSingleMultipleFanAddDecision, multi, pMultiplefanAddDecision, pStart},
        {dmSmall, pSingleMultipleFanAddDecision, one, pAddSingleFan, pStart},
        // Rule B.
        {dmSmall, pMultiplefanAddDecision, multi, pAddMultipleFansPreconfigured, pSingleMultipleFanAddDecision},
        {dmSmall, pMultiplefanAddDecision, multiAuto, pAddMultipleFansUnconfiguredInfo, pSingleMultipleFanAddDecision},
        {dmSmall, pMultiplefanAddDecision, mixed, pAutoaddressingInterfaceSelection, pSingleMultipleFanAddDecision},
        {dmSmall, pMultiplefanAddDecision, oneModbus, pAutoaddressingWarning, pSingleMultipleFanAddDecision},
        {dmSmall, pAddSingleFan, newModbus, pSelfdescribingFeatures, pSingleMultipleFanAddDecision},
        {dmSmall, pAddMultipleFansPreconfigured, one, pPresaveInfo, pMultiplefanAddDecision},
        {dmSmall, pAutoaddressingWarning, oneModbus, pAutoaddressingPossibleCheck, pMultiplefanAddDecision},
        {dmSmall, pAutoaddressingWarning, twoModbus, pAutoaddressingPossibleCheck, pAutoaddressingInterfaceSelection},
        {dmSmall, pAutoaddressingInterfaceSelection, mixedSel, pAutoaddressingWarning, pMultiplefanAddDecision},
        {dmSmall, pAutoaddressingPossibleCheck, can, pAutoadressing, pAutoaddressingWarning},
        {dmSmall, pAutoadressing, can, pPresaveInfo, pAutoaddressingWarning},
        {dmSmall, pAddMultipleFansUnconfiguredInfo, mixedSel, pAddMultipleFansUnconfigured, pAutoaddressingWarning},
        {dmSmall, pAddMultipleFansUnconfiguredInfo, mixed, pAddMultipleFansUnconfigured, pAutoaddressingInterfaceSelection},
        {dmSmall, pAddMultipleFansUnconfiguredInfo, multiAuto, pAddMultipleFansUnconfigured, pMultiplefanAddDecision},
        {dmSmall, pAddMultipleFansUnconfigured, one, pPresaveInfo, pAddMultipleFansUnconfiguredInfo},
        {dmSmall, pSelfdescribingFeatures, one, pPresaveInfo, pNone},
        {dmSmall, pPresaveInfo, one, pSave, pAddSingleFan},
        {dmSmall, pPresaveInfo, multi, pSave, pAddMultipleFansPreconfigured},
        {dmSmall, pPresaveInfo, can, pSave, pAutoadressing},
        {dmSmall, pPresaveInfo, multiAuto, pSave, pAddMultipleFansUnconfigured},
        {dmSmall, pSave, one, pFinish, pNone},
        {dmSmall, pFinish, one, pNone, pNone},
        // The CSV import has no page order.
        {dmCSV, pStart, one, pNone, pNone},
        {dmCSV, pSave, one, pNone, pNone},
    };
    for (const Step &k : steps) {
        TDialogStepPosition e = engine(k.mode, k.at, k.s);
        EXPECT_EQ(e.GetNextPosition(), k.next) << "mode " << k.mode << " at " << k.at;
        // The way back is worked out from the settings, not from remembered pages. In the small
        // order, pPresaveInfo leads back to pAddSingleFan, pAddMultipleFansPreconfigured,
        // pAutoadressing or pAddMultipleFansUnconfigured depending on the options alone. Settings
        // changed in between therefore change where Back leads.
        EXPECT_EQ(e.GetPreviousPosition(), k.previous) << "mode " << k.mode << " at " << k.at;
        EXPECT_EQ(e.CurrentStep, k.at); // asking changes nothing
        // Both questions have to come before this step, since it moves CurrentStep and the answers
        // would then belong to the next page.
        e.StepNext();
        EXPECT_EQ(e.CurrentStep, k.next);
    }
    // A new engine stands on pStart. Stepping back from there is not held at the first page but
    // ends at pNone, so a caller has to expect that value.
    TDialogStepPosition fresh(dmSmall);
    EXPECT_EQ(fresh.CurrentStep, pStart);
    fresh.StepBack();
    EXPECT_EQ(fresh.CurrentStep, pNone);
}

// Covers positions that do not belong to an order. They must give pNone and a log entry, while a
// mere dead end within the order gives pNone without one. The help topics are checked for every
// position.
TEST(WizardPageOrder, InvalidPositionsAreLoggedAndHelpTopicsListed)
{
    // Pages such as pFloorplan and pLogicalGroups are valid in the large order only, so the mode
    // is part of what makes a position invalid.
    struct Invalid
    {
        TDialogMode mode;
        TDialogPosition at;
    };
    const Invalid invalid[] = {{dmLarge, pNone}, {dmSmall, pNone}, {dmSmall, pFloorplan}, {dmSmall, pLogicalGroups},
                               {dmSmall, pAddToGroupSelection}, {dmSmall, pAddFurtherFansDecision}};
    for (const Invalid &k : invalid) {
        TDialogStepPosition e(k.mode);
        e.CurrentStep = k.at;
        // Made anew for each row, because it must count only the entries of this row: pNone occurs
        // in two rows, and each expects exactly two entries, one for the next and one for the
        // previous position.
        LogMark mark;
        EXPECT_EQ(e.GetNextPosition(), pNone);
        EXPECT_EQ(e.GetPreviousPosition(), pNone);
        EXPECT_EQ(mark.Count(QStringLiteral("Ungültige aktuelle Position: ") + QString::number(int(k.at))), 2) << mark.Text().toStdString();
    }
    // Next on the converter page without interfaces stays there silently.
    TDialogStepPosition small(dmSmall);
    // The engine is left with its initial interface count, for which this page has no successor.
    // The position itself is valid, so nothing may be logged.
    small.CurrentStep = pInterfaceConverter;
    LogMark quiet;
    EXPECT_EQ(small.GetNextPosition(), pNone);
    // The shortened search text matches the beginning of both messages, the one about the position
    // and the one about the mode.
    EXPECT_EQ(quiet.Count(QStringLiteral("Ungültige")), 0);
    // 7 is no mode of the wizard. The engine has to survive such a value, name the mode and not
    // the position in the log, and answer pNone.
    TDialogStepPosition odd(TDialogMode(7));
    LogMark modeMark;
    EXPECT_EQ(odd.GetNextPosition(), pNone);
    EXPECT_EQ(modeMark.Count(QStringLiteral("Ungültiger Dialog-Modus: 7")), 1);

    // The index is the numeric value of the position. A position inserted into the enumeration
    // needs an entry at the same place here, otherwise all later topics shift by one and the loop
    // reads past the end of the array. The last three pages share one topic.
    const int topics[] = {-1, 371, 20, 121, 201, 381, 391, 431, 401, 411, 1074, 1064, 1084, 1094, 1114, 421, 441, 1104, 161, 161, 161};
    for (int p = pNone; p <= pFinish; ++p) {
        TDialogStepPosition e(dmLarge);
        e.CurrentStep = TDialogPosition(p);
        EXPECT_EQ(e.GetHelpContextID(), topics[p]) << p;
    }
}

// Pins the order in which addresses are offered for the two address forms, plain numbers for stack
// 2 and group/fan pairs for stack 1. In both, the very first address is the last one to be
// offered.
TEST(WizardFanList, NextFreeAddress)
{
    struct Case
    {
        int stack;
        QStringList used;
        const char *next;
    };
    // Lists for the limits. ruvoAllBut11 holds every pair from 1/1 to 255/31 except 1/1 itself,
    // that is 255 * 31 - 1 = 7904 addresses.
    QStringList modbus2to247, modbus1to247, ruvo2to31, ruvoAllBut11;
    for (int a = 1; a <= 247; ++a) {
        modbus1to247 << QString::number(a);
        if (a >= 2)
            modbus2to247 << QString::number(a);
    }
    for (int f = 2; f <= 31; ++f)
        ruvo2to31 << QStringLiteral("1/%1").arg(f);
    for (int g = 1; g <= 255; ++g)
        for (int f = 1; f <= 31; ++f)
            if (g != 1 || f != 1)
                ruvoAllBut11 << QStringLiteral("%1/%2").arg(g).arg(f);
    // The lowest gap from 2 upward wins: with 2 and 4 used the answer is 3, not 5. Address 1 comes
    // only when 2 to 247 are taken. For pairs, a full group 1 leads on to 2/1 even though 1/1 is
    // still free. Entries that are no address or lie outside the range, such as abc, 256/1 or
    // 1/32, take up nothing.
    const Case cases[] = {
        {2, {}, "2"},
        {2, {"1"}, "2"},
        {2, {"2", "3"}, "4"},
        {2, {"3", "246"}, "2"},
        {2, {"2", "4"}, "3"},
        {2, {"1", "2", "5"}, "3"},
        {2, {"abc", "2"}, "3"},
        {2, modbus2to247, "1"},
        {2, modbus1to247, ""},
        {1, {}, "1/2"},
        {1, {"1/1"}, "1/2"},
        {1, {"1/2", "1/3"}, "1/4"},
        {1, ruvo2to31, "2/1"},
        {1, {"0/1", "256/1", "1/32", "x"}, "1/2"},
        {1, ruvoAllBut11, "1/1"},
        {3, {}, ""},
    };
    for (const Case &k : cases) {
        // A new list for each case, since the used addresses of one case would otherwise narrow
        // the next.
        TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
        for (const QString &a : k.used)
            list.AddFan(a, 2, 4, QStringLiteral("COM1"), QStringLiteral("S"), 1, 1, feFound);
        // These two occupy the first candidate of both address forms, but on interface 5. A search
        // that ignored the interface would answer 3 instead of 2 in the case without used
        // addresses.
        list.AddFan(QStringLiteral("2"), 2, 5, QStringLiteral("COM2"), QStringLiteral("S"), 1, 1, feFound); // another interface
        list.AddFan(QStringLiteral("1/2"), 2, 5, QStringLiteral("COM2"), QStringLiteral("S"), 1, 1, feFound);
        EXPECT_EQ(list.GetNextAvailableAddress(QString(), 4, k.stack), QString::fromLatin1(k.next)) << k.stack << " " << k.used.size();
    }
    // Every address used (deleted entries count too): nothing is free.
    TUpDetectWizardFanList full(TUpDetectWizardFanList::Empty{}, nullptr);
    for (const QString &a : ruvoAllBut11)
        full.AddFan(a, 2, 4, QString(), QString(), 1, 1, feDeleted);
    // 1/1 is the last resort of the search, so the list is full only with this entry. It makes
    // 7905 addresses, all of them held by deleted fans.
    full.AddFan(QStringLiteral("1/1"), 2, 4, QString(), QString(), 1, 1, feDeleted);
    EXPECT_EQ(full.GetNextAvailableAddress(QString(), 4, 1), QString());
}

// Follows the status of entries through moves and deletions. The rule behind it: an entry that is
// stored stays in the list and is marked, so that the save can act on it, while one that came up
// in this run is simply taken out.
TEST(WizardFanList, DeletionAndReplacementStates)
{
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    auto *existing = list.AddFan(QStringLiteral("5"), 3, 1, QStringLiteral("COM1"), QStringLiteral("MODBUS"), 1, 1, feExisting);
    auto *found = list.AddFan(QStringLiteral("6"), 3, 1, QStringLiteral("COM1"), QStringLiteral("MODBUS"), 1, 1, feFound);
    list.AddFan(QStringLiteral("7"), 3, 1, QStringLiteral("COM1"), QStringLiteral("MODBUS"), 1, 1, feThisTime);
    // Moves all fans of interface 1 to interface 9. The stored fan becomes feChanged, as its
    // record now differs; a found fan keeps feFound, since it is new in any case.
    list.ReplaceInterface(1, 9, QStringLiteral("COM9"));
    EXPECT_EQ(existing->FStatus, feChanged);
    EXPECT_EQ(found->FStatus, feFound);
    EXPECT_EQ(found->FInterfaceAddress, QStringLiteral("COM9"));
    // The fan has to be named by the new interface id 9. Its entry leaves the list, the count
    // falls from 3 to 2, and the pointer found is not used after this.
    list.DeleteFan(9, QStringLiteral("6"));
    EXPECT_EQ(list.Count(), 2);
    // A stored fan, changed or not, is kept to be deleted on save.
    list.DeleteFan(9, QStringLiteral("5"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(existing->FStatus, feDeleted);
    // Count still includes the entry marked as deleted, but the list for the group leaves it out,
    // so only the fan at address 7 is returned.
    EXPECT_EQ(list.GetFansForGroup(3).size(), 1u);
    // Deleting it again keeps its deletion; a fan found at its address since
    // is the one that goes.
    list.AddFan(QStringLiteral("5"), 3, 9, QStringLiteral("COM9"), QStringLiteral("MODBUS"), 1, 1, feFound);
    // Two entries now share interface 9 and address 5. The first call must take out the found one
    // and the second must change nothing. If either removed the marked entry, the stored fan would
    // never be deleted on save.
    list.DeleteFan(9, QStringLiteral("5"));
    list.DeleteFan(9, QStringLiteral("5"));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetFan(0), existing);
    EXPECT_EQ(existing->FStatus, feDeleted);
    // The fans of a deleted interface: stored ones, changed or not, are
    // marked; those of this run go.
    TUpDetectWizardFanList line(TUpDetectWizardFanList::Empty{}, nullptr);
    auto *stored = line.AddFan(QStringLiteral("1"), 3, 1, QString(), QString(), 1, 1, feExisting);
    auto *moved = line.AddFan(QStringLiteral("2"), 3, 2, QString(), QString(), 1, 1, feExisting);
    line.AddFan(QStringLiteral("3"), 3, 1, QString(), QString(), 1, 1, feFound);
    // Puts the second fan onto interface 1 as feChanged, so that DeleteFans meets a stored, a
    // changed and a found fan on the same interface.
    line.ReplaceInterfaceID(2, 1);
    ASSERT_EQ(moved->FStatus, feChanged);
    line.DeleteFans(1);
    ASSERT_EQ(line.Count(), 2);
    EXPECT_EQ(stored->FStatus, feDeleted);
    EXPECT_EQ(moved->FStatus, feDeleted);
    // Entry 1 is the fan at address 7, added as feThisTime; it now counts as found earlier in the
    // session.
    list.UpdateStatusToFoundInThisSession();
    EXPECT_EQ(list.GetFan(1)->FStatus, feFound);
    // Chained ids: group 41 stored as 42 while 42 is another new group's
    // temporary id.
    TUpDetectWizardFanList chain(TUpDetectWizardFanList::Empty{}, nullptr);
    auto *a = chain.AddFan(QStringLiteral("2"), 41, 1, QString(), QString(), 1, 1, feFound);
    auto *b = chain.AddFan(QStringLiteral("3"), 42, 1, QString(), QString(), 1, 1, feFound);
    // Between Begin and End each entry is replaced at most once. Without this bracket the first
    // fan would go from 41 to 42 and then, with the second call, on to 43, and both fans would end
    // up in the same group.
    chain.BeginIDReplacement();
    chain.ReplaceGroupID(41, 42);
    chain.ReplaceGroupID(42, 43);
    chain.EndIDReplacement();
    EXPECT_EQ(a->FGroupID, 42);
    EXPECT_EQ(b->FGroupID, 43);
}

// Runs one presenter through several searches on a clock set by the test. Each part begins with
// StartProgress, which resets the measured time and the last report, so the parts do not influence
// each other.
TEST(WizardFanPresenter, ProgressAndSelfDescribingFans)
{
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    QStringList reports;
    TolvaDetectWizardFans view;
    view.UpdateProgress = [&](int percent, const QString &left) { reports << QStringLiteral("%1 %2").arg(percent).arg(left); };
    TUpDetectWizardFanPresenterBasis p(&list, view);
    int64_t now = 5000;
    // The clock reads now by reference, so assigning now is all it takes to let time pass. The
    // values are milliseconds.
    p.SetClock([&] { return now; });
    struct Step
    {
        int64_t at;
        int commands, answers;
        const char *report; // empty: nothing reported
    };
    // The time left is the elapsed time scaled by what is still open: 30 of 60 answers after 12 s
    // leave another 12 s. More answers than commands, 90 for 60, must be held at 100 percent and
    // not show 150.
    const Step steps[] = {
        {5000, 0, 0, "0 00:00:00"},      // nothing sent yet
        {5000, 247, 1, ""},             // the first answer of 247 lines: still 0 percent, not again
        {17000, 60, 30, "50 00:00:12"}, // 30 of 60 after 12 s
        {18000, 60, 30, ""},            // the same percentage is reported once
        {18000, 60, 90, "100 00:00:00"},
    };
    p.StartProgress();
    ASSERT_EQ(reports, QStringList{QStringLiteral("0 00:00:00")});
    reports.clear();
    for (const Step &k : steps) {
        now = k.at;
        p.FDetectCommands = k.commands;
        p.FDetectAnswers = k.answers;
        p.UpdateProgressDisplay();
        // value(0) gives an empty string when nothing was reported, so the rows without a report
        // need no separate check and cannot read past the list.
        EXPECT_EQ(reports.value(0), QString::fromLatin1(k.report)) << k.at << " " << k.answers;
        reports.clear();
    }
    p.StartProgress();
    reports.clear();
    p.FDetectCommands = 247;
    p.FDetectAnswers = 1;
    p.UpdateProgressDisplay();
    // The clock has not moved since StartProgress, so there is no measured rate to use. The 74 s
    // come to about 0.3 s for each of the 246 answers still open.
    EXPECT_EQ(reports, QStringList{QStringLiteral("0 00:01:14")});

    // The rate changes in the course of a search (present fans answer at
    // once, missing ones wait for their time-out): the raw estimate swings
    // and grows (24 s at 4 %, 54 s at 10 %, as an operator saw it). The
    // time shown never rises between two reports: it falls, or says that it
    // cannot tell and starts over; and it ends at 0.
    const struct
    {
        int64_t at;
        int answers;
    } bursts[] = {{1000, 4}, {6000, 10}, {7000, 11}, {10000, 17}, {13000, 18}, {14000, 20}, {15000, 22},
                  {16000, 25}, {20000, 36}, {36000, 37}, {40000, 60}, {44000, 99}, {45000, 100}};
    now = 5000;
    p.StartProgress();
    reports.clear();
    // With 100 commands the number of answers is also the percentage. It rises in every row, so
    // each update must give exactly one report.
    p.FDetectCommands = 100;
    // -1 means that there is no earlier time to compare with. It is set again after an unknown
    // time, because the estimate may then start over at a higher value.
    int64_t lastShown = -1;
    int unknown = 0;
    for (const auto &b : bursts) {
        now = 5000 + b.at;
        p.FDetectAnswers = b.answers;
        p.UpdateProgressDisplay();
        ASSERT_EQ(reports.size(), 1) << b.at;
        // Takes everything after the first space, so the text of several words stays whole.
        const QString left = reports[0].section(QLatin1Char(' '), 1);
        reports.clear();
        if (left == QLatin1String("cannot tell yet")) {
            ++unknown;
            lastShown = -1;
            continue;
        }
        const QStringList hms = left.split(QLatin1Char(':'));
        ASSERT_EQ(hms.size(), 3) << left.toStdString();
        const int64_t shown = hms.value(0).toInt() * 3600 + hms.value(1).toInt() * 60 + hms.value(2).toInt();
        if (lastShown >= 0) {
            EXPECT_LE(shown, lastShown) << left.toStdString() << " at " << b.at;
        }
        lastShown = shown;
    }
    EXPECT_EQ(lastShown, 0);
    // Without this check, a display that merely held its old value or let it fall would also pass.
    // Here the raw estimate grows from 24 s to 54 s, so at least one report has to admit that it
    // cannot tell.
    EXPECT_GE(unknown, 1) << "the growing rate was shown as a time";

    // A long search on slow lines: after "cannot tell yet" the percentage
    // stays for long. The next answer a second later gives a time from the
    // rate so far, not "cannot tell yet" until the next percent.
    now = 5000;
    p.StartProgress();
    reports.clear();
    p.FDetectCommands = 1000;
    const struct
    {
        int64_t at;
        int answers;
        bool time; // a time is reported (else "cannot tell yet")
    } slow[] = {{1000, 100, true}, {20000, 110, false}, {22000, 111, true}};
    // At 1 s, 100 of 1000 answers leave 9 s. At 20 s, 110 answers would leave about 162 s, a rise,
    // so the time is unknown. At 22 s, 111 answers are still 11 percent, yet a report is due:
    // after an unknown time the rule of one report per percentage does not hold.
    for (const auto &k : slow) {
        now = 5000 + k.at;
        p.FDetectAnswers = k.answers;
        p.UpdateProgressDisplay();
        ASSERT_EQ(reports.size(), 1) << k.at;
        EXPECT_EQ(reports[0].section(QLatin1Char(' '), 1) != QLatin1String("cannot tell yet"), k.time) << reports[0].toStdString() << " at " << k.at;
        reports.clear();
    }
    EXPECT_EQ(FormatTimeLeft(3600 * 2 + 61), QStringLiteral("02:01:01"));

    EXPECT_FALSE(p.ExistsNewSelfdescribingModbusFan());
    // The presenter reads the list it was given, so fans added now count at once. The first has
    // the numbers 2 and 5 and does not qualify; the second has 2 and 6 but is feExisting. Only the
    // third is both new and high enough.
    list.AddFan(QStringLiteral("3"), 1, 1, QString(), QStringLiteral("Modbus"), 2, 5, feThisTime);
    list.AddFan(QStringLiteral("4"), 1, 1, QString(), QStringLiteral("MODBUS"), 2, 6, feExisting);
    EXPECT_FALSE(p.ExistsNewSelfdescribingModbusFan());
    list.AddFan(QStringLiteral("5"), 1, 1, QString(), QStringLiteral("Modbus"), 2, 6, feFound);
    EXPECT_TRUE(p.ExistsNewSelfdescribingModbusFan());
}

namespace {
// The group list as the placement reads it.
class Groups : public IFanLayoutGroupData
{
public:
    QList<TGroupData> Rows;
    void Add(TGroupType art, int32_t id, int32_t parent, const QString &plan = QString(), const QString &name = QString(),
             const QRect &area = QRect())
    {
        TGroupData g;
        g.Art = art;
        g.ID = id;
        g.parentID = parent;
        g.MapFileName = plan;
        g.Name = name;
        g.Area = area;
        Rows << g;
    }
    // True only if the first row names a plan and no other row does. It goes by the name alone, so
    // a plan whose file cannot be read still counts.
    bool HasOnlyOneFloorplan() const override
    {
        if (Rows.isEmpty() || Rows[0].MapFileName.isEmpty())
            return false;
        for (int i = 1; i < Rows.size(); ++i)
            if (!Rows[i].MapFileName.isEmpty())
                return false;
        return true;
    }
    // An index out of range gives a default entry instead of a failure.
    TGroupData GetGroup(int index) const override { return Rows.value(index); }
    int GetCount() const override { return int(Rows.size()); }
};
// Gives the positions as x/y texts in list order, so a whole layout can be compared, and printed
// on failure, as one list.
QStringList positions(const TUpDetectWizardFanList &l, int from = 0)
{
    QStringList r;
    for (int i = from; i < l.Count(); ++i)
        r << QStringLiteral("%1/%2").arg(l.GetFan(i)->FXPos).arg(l.GetFan(i)->FYPos);
    return r;
}
} // namespace

// Covers the simple row layout: on a single plan, on the plan of the nearest group above, and
// without a usable plan at all.
TEST(WizardPlacement, RowsOnOnePlanAndOnAncestorsPlans)
{
    QTemporaryDir dir;
    // Only the size of the image matters to the layout, so the pixels are left unset.
    auto plan = [&](const char *name, int w, int h) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QImage(w, h, QImage::Format_RGB32).save(p));
        return p;
    };
    // One plan of 500 x 300: nine fans in the first row, then the next row.
    Groups one;
    one.Add(TGroup, 1, 0, plan("root.png", 500, 300));
    one.Add(TGroup, 2, 1);
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    for (int i = 0; i < 12; ++i)
        list.AddFan(QString::number(i + 2), 2, 1, QString(), QString(), 1, 1, feThisTime);
    TFanPlacementManager m;
    // Fans of 40 with a gap of 10 stand 50 apart. The ninth starts at 410; a tenth at 460 would
    // end at 500, right on the plan's edge, and so begins the next row at 10/60.
    m.LayoutFans(list, one, 40, 40, 10, 10, 10);
    EXPECT_EQ(positions(list), (QStringList{"10/10", "60/10", "110/10", "160/10", "210/10", "260/10", "310/10", "360/10", "410/10", "10/60",
                                            "60/60", "110/60"}));

    // Too small: the fan without a place takes the previous one's and the
    // layout ends with the exception.
    Groups small;
    small.Add(TGroup, 1, 0, plan("small.png", 100, 100));
    TUpDetectWizardFanList three(TUpDetectWizardFanList::Empty{}, nullptr);
    for (int i = 0; i < 3; ++i)
        three.AddFan(QString::number(i + 2), 1, 1, QString(), QString(), 1, 1, feFound);
    EXPECT_THROW(m.LayoutFans(three, small, 40, 40, 10, 10, 10), EFanPlacement);
    // On 100 x 100 a second fan in the row would reach the right edge, so it goes below. The
    // positions set before the exception stay in the list, so whoever catches it finds the fans
    // already changed.
    EXPECT_EQ(positions(three), (QStringList{"10/10", "10/60", "10/60"}));

    // A group without plan uses its parent's, among the parent's fans; the
    // order of the group list does not matter.
    const QString bPlan = plan("b.png", 200, 200);
    const QString dPlan = plan("d.png", 200, 200);
    // The second pass lists children before their parents. A layout that went through the groups
    // once from top to bottom would not find the plan of group 2 for groups 3 and 5.
    for (int order = 0; order < 2; ++order) {
        Groups byGroups;
        byGroups.Add(TGroup, 1, 0);
        if (order == 0) {
            byGroups.Add(TGroup, 2, 1, bPlan);
            byGroups.Add(TGroup, 3, 2);
            byGroups.Add(TGroup, 5, 3);
        } else {
            byGroups.Add(TGroup, 5, 3);
            byGroups.Add(TGroup, 3, 2);
            byGroups.Add(TGroup, 2, 1, bPlan);
        }
        byGroups.Add(TGroup, 4, 1, dPlan);
        TUpDetectWizardFanList fans(TUpDetectWizardFanList::Empty{}, nullptr);
        auto *existing = fans.AddFan(QStringLiteral("2"), 2, 1, QString(), QString(), 1, 1, feExisting);
        existing->FXPos = 10;
        existing->FYPos = 10;
        fans.AddFan(QStringLiteral("3"), 3, 1, QString(), QString(), 1, 1, feThisTime);
        fans.AddFan(QStringLiteral("4"), 5, 1, QString(), QString(), 1, 1, feThisTime);
        fans.AddFan(QStringLiteral("5"), 4, 1, QString(), QString(), 1, 1, feThisTime);
        fans.AddFan(QStringLiteral("6"), 1, 1, QString(), QString(), 1, 1, feThisTime); // no plan above
        LogMark mark;
        m.LayoutFans(fans, byGroups, 40, 40, 10, 10, 10);
        // Groups 3 and 5 use the plan of group 2, so their fans follow the stored one at 10/10.
        // Group 4 has its own plan and starts there afresh. Group 1 has no plan in reach: its fan
        // gets the start point and one log entry, and the layout goes on.
        EXPECT_EQ(positions(fans), (QStringList{"10/10", "60/10", "110/10", "10/10", "10/10"})) << order;
        EXPECT_EQ(mark.Count(QStringLiteral("Ventilator hat keine Elterngruppe mit Raumplan")), 1);
    }

    // Without a plan anywhere, or with a plan that cannot be read, the new
    // fans get rows of ten from the start point, none on another.
    const QStringList tenInARow{"10/10", "60/10", "110/10", "160/10", "210/10", "260/10", "310/10", "360/10", "410/10", "460/10", "10/60", "60/60"};
    Groups noPlan;
    noPlan.Add(TGroup, 1, 0);
    noPlan.Add(TGroup, 2, 1);
    noPlan.Add(TGroup, 3, 1);
    Groups unreadable;
    unreadable.Add(TGroup, 1, 0, dir.filePath(QStringLiteral("missing.png")));
    unreadable.Add(TGroup, 2, 1);
    unreadable.Add(TGroup, 3, 1);
    // The fans of all zones without a plan share the rows.
    for (const auto &[groups, last] : {std::pair{&noPlan, "110/60"}, std::pair{&unreadable, "110/60"}}) {
        TUpDetectWizardFanList found(TUpDetectWizardFanList::Empty{}, nullptr);
        for (int i = 0; i < 12; ++i)
            found.AddFan(QString::number(i + 2), 2, 1, QString(), QString(), 1, 1, feThisTime);
        found.AddFan(QStringLiteral("20"), 3, 1, QString(), QString(), 1, 1, feFound);
        EXPECT_NO_THROW(m.LayoutFans(found, *groups, 40, 40, 10, 10, 10));
        EXPECT_EQ(positions(found), QStringList(tenInARow) << QString::fromLatin1(last)) << groups->HasOnlyOneFloorplan();
    }

    // The delivered plan is stored by a name relative to the program folder;
    // its size is read there whatever the working folder is.
    const QString before = QDir::currentPath();
    // Moves away from the program folder, so that a lookup relative to the working folder would
    // fail here.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QSize delivered = TFanPlacementManager::PlanSize(QStringLiteral("plans/neutral-floorplan.png"));
    // Goes back before the check, because the working folder belongs to the whole process and this
    // temporary one is removed at the end of the test.
    QDir::setCurrent(before);
    EXPECT_EQ(delivered, QSize(1600, 1000));
}

// 24 new fans of four zones beside fans placed by hand, at a fan size of 20
// pixels on plans larger than the plan view's box (shown smaller at 100 %):
// each new fan lies on its zone's plan, inside the zone's area while it has
// room and on the rest of the plan after that; on the screen no mark or name
// covers another's and no mark touches the plan's edge, so that every name
// can stand right of its mark.
TEST(WizardPlacement, TwentyFourNewFansBesidePlacedOnes)
{
    QTemporaryDir dir;
    auto plan = [&](const char *name, int w, int h) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QImage(w, h, QImage::Format_RGB32).save(p));
        return p;
    };
    const QString rootPlan = plan("root.png", 1600, 1000), cleanRoom = plan("c.png", 1200, 900);
    // Both areas are given in pixels of the root plan, which their groups use for lack of a plan
    // of their own.
    const QRect halleA(400, 300, 500, 300), small(1200, 100, 250, 100);
    Groups groups;
    groups.Add(TGroup, 1, 0, rootPlan, QStringLiteral("Werk"));
    groups.Add(TGroup, 2, 1, QString(), QStringLiteral("Halle A"), halleA);
    groups.Add(TGroup, 3, 1, cleanRoom, QStringLiteral("Reinraum C"), QRect(100, 100, 300, 200));
    groups.Add(TGroup, 4, 1, QString(), QStringLiteral("Lager"));
    groups.Add(TGroup, 5, 1, QString(), QStringLiteral("Pumpen"), small);
    // With two plans the layout has to sort the fans by zone and plan and cannot take the case of
    // a single plan.
    ASSERT_FALSE(groups.HasOnlyOneFloorplan());
    TUpDetectWizardFanList fans(TUpDetectWizardFanList::Empty{}, nullptr);
    // Placed by hand: at the start of Halle A's area, below and right of the
    // next place in its row, at the root plan's and the clean room's corner.
    const struct
    {
        int32_t id, group, x, y;
        const char *name;
    } placed[] = {{20, 2, 415, 315, "Zuluft Halle A 1"}, {21, 2, 520, 330, "Abluft 2"}, {22, 4, 15, 15, "Lager Nord"},
                  {23, 3, 15, 15, "Reinraum Zuluft"}, {24, 3, 150, 40, "RZ 2"}};
    for (const auto &f : placed) {
        groups.Add(TFan, f.id, f.group, QString(), QString::fromLatin1(f.name));
        auto *e = fans.AddFan(QString::number(f.id), f.group, 1, QString(), QStringLiteral("ruvoBUS V3"), 1, 1, feExisting);
        // The id ties the list entry to its row in the group list; the name of a fan placed by
        // hand is looked up by it further down.
        e->FID = f.id;
        e->FXPos = f.x;
        e->FYPos = f.y;
    }
    const int counts[][2] = {{2, 9}, {3, 7}, {4, 4}, {5, 4}};
    int address = 1;
    for (const auto &c : counts)
        for (int i = 0; i < c[1]; ++i)
            fans.AddFan(QStringLiteral("1/%1").arg(address++), c[0], 1, QString(), QStringLiteral("ruvoBUS V3"), 1, 1, feThisTime);
    ASSERT_EQ(address - 1, 24);

    // The plant view at 100 % in a box smaller than the plans.
    TGraphicsData display;
    display.SetDefaults();
    // The size in the display settings must match the 20 x 20 handed to the layout, otherwise the
    // marks checked below would not be the ones it made room for.
    display.FanBoxWidth = display.FanBoxWidthOrig = display.FanBoxHeight = 20;
    TPWMColorList colors;
    TFanPositionManager marks(&display, &colors);
    TPlanArea area;
    area.resize(1100, 700);
    area.Relayout();
    TGrafik view(&area, &display, &marks, nullptr);
    TolvaDetectWizardFans none;
    TUpDetectWizardFanPresenterBasis presenter(&fans, none);
    MessageMark boxes;
    presenter.AutogenerateFanPositions(20, 20, 4, groups, &view);
    EXPECT_EQ(boxes.Boxes(), QStringList());

    // Only group 3 has its own plan; 2, 4 and 5 stand on the plan of group 1. Positions on
    // different plans must not be compared, even if the numbers are equal.
    auto planOf = [](int32_t group) { return group == 3 ? 3 : 1; };
    auto name = [&](const TUpDetectWizardFanDataEntry *f) {
        for (const auto &p : placed)
            if (p.id == f->FID)
                return QString::fromLatin1(p.name);
        return f->Location();
    };
    // Measures with the font the view uses for its labels, so the width of the names matches what
    // is drawn.
    const QFontMetrics fm(TGrafik::FanLabelFont(view.PaintBox()));
    for (const auto &[planGroup, file] : {std::pair{1, rootPlan}, std::pair{3, cleanRoom}}) {
        QStandardItem node;
        view.LoadBitMap(file, &node);
        ASSERT_TRUE(view.FloorPlanOK());
        view.Zoom(100, false);
        struct Shown
        {
            QString where;
            QRect taken; // mark and name on the screen
            bool byHand;
        };
        std::vector<Shown> shown;
        // The view is handed plain pointers to these nodes. Holding them here keeps each one alive
        // for the whole pass over the plan.
        std::vector<std::unique_ptr<TStructureTreeNodeData>> nodes;
        for (int i = 0; i < fans.Count(); ++i) {
            const TUpDetectWizardFanDataEntry *f = fans.GetFan(i);
            if (planOf(f->FGroupID) != planGroup)
                continue;
            const QString where = name(f) + QStringLiteral(" at %1/%2").arg(f->FXPos).arg(f->FYPos);
            if (f->FStatus == feThisTime && f->FGroupID == 2) {
                // Tests the full square of 20 x 20, not just its corner, so a fan that sticks out
                // of the area fails.
                EXPECT_TRUE(halleA.contains(QRect(f->FXPos, f->FYPos, 20, 20))) << where.toStdString();
            }
            auto n = std::make_unique<TStructureTreeNodeData>(0);
            n->NodeType = stFanNode;
            n->TopLeftX = f->FXPos;
            n->TopLeftY = f->FYPos;
            // The position in plan pixels is turned into the place on the screen at the current
            // zoom; all checks for overlap are made there.
            const QRect mark = view.FanMarkRect(n.get());
            ASSERT_FALSE(mark.isEmpty()) << where.toStdString();
            const QSize label = TGrafik::FanLabelSize(fm, name(f));
            const QRect text(QPoint(mark.right() + 3, mark.center().y() - label.height() / 2), label);
            // The mark has to stay one pixel off the edge on every side, while the name may reach
            // up to it.
            EXPECT_TRUE(view.Buffer().rect().adjusted(1, 1, -1, -1).contains(mark)) << where.toStdString();
            EXPECT_TRUE(view.Buffer().rect().contains(text)) << where.toStdString();
            // Where the hand placed two fans is not the layout's business.
            for (const auto &[other, taken, byHand] : shown) {
                // A pair is left out only if both fans were placed by hand. A new fan is checked
                // against every fan seen before it, and a fan placed by hand against every new
                // one.
                if (f->FStatus != feExisting || !byHand) {
                    // The union is the rectangle around mark and name together, including the gap
                    // between them, and the mark is widened by one pixel, so neighbours may not
                    // even touch it.
                    EXPECT_FALSE(taken.intersects(mark.adjusted(-1, -1, 1, 1) | text)) << where.toStdString() << " meets " << other.toStdString();
                }
            }
            shown.push_back({where, mark.adjusted(-1, -1, 1, 1) | text, f->FStatus == feExisting});
            nodes.push_back(std::move(n));
        }
        // Root plan: 9 + 4 + 4 new fans and 3 placed by hand make 20. Clean room: 7 new and 2
        // placed make 9. The check makes sure that no fan was passed over.
        EXPECT_EQ(shown.size(), planGroup == 1 ? 20u : 9u);
    }
    // The small area holds two; the other two stand beside it on the plan.
    int inSmall = 0;
    for (int i = 0; i < fans.Count(); ++i)
        if (fans.GetFan(i)->FGroupID == 5 && small.contains(QPoint(fans.GetFan(i)->FXPos, fans.GetFan(i)->FYPos)))
            ++inSmall;
    // An area that is full must neither stop the layout nor squeeze the fans together: the
    // remaining two go elsewhere on the same plan, where the overlap checks above have already
    // covered them.
    EXPECT_EQ(inSmall, 2);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
