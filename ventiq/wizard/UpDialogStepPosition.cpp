/*
 * Works out the page after or before the current one from CurrentStep, DialogMode and the option
 * and count fields, without changing any of them. The two public getters pick the table for the
 * mode: the Large functions hold the long run, the Small ones a shorter run without floor plan,
 * group or further-fans pages. StepNext and StepBack store the result, so the fields must be up to
 * date before a step. pNone means there is no page to go to. No list of visited pages is kept; the
 * backward tables work the route out again from the same fields.
 */
#include "ventiq/wizard/UpDialogStepPosition.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

static const QString kSource = QStringLiteral("UpDialogStepPosition");

TDialogStepPosition::TDialogStepPosition(TDialogMode mode)
    : DialogMode(mode)
{
}

TDialogPosition TDialogStepPosition::Invalid() const
{
    // Reached from the default label of all four tables. pNone lands here too: stepping on from
    // pFinish stores pNone, and a further step then logs position 0.
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ungültige aktuelle Position: ") + QString::number(int(CurrentStep)));
    return pNone;
}

TDialogPosition TDialogStepPosition::GetNextPosition() const
{
    switch (DialogMode) {
    case dmLarge:
        return LargeNext();
    case dmSmall:
        return SmallNext();
    // The CSV mode has no page order here, so both directions give pNone without an error entry.
    case dmCSV:
        return pNone;
    }
    // Reached when the mode holds a number outside the three enumerators, for example 7.
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ungültiger Dialog-Modus: ") + QString::number(int(DialogMode)));
    return pNone;
}

TDialogPosition TDialogStepPosition::GetPreviousPosition() const
{
    switch (DialogMode) {
    case dmLarge:
        return LargePrevious();
    case dmSmall:
        return SmallPrevious();
    case dmCSV:
        return pNone;
    }
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Ungültiger Dialog-Modus: ") + QString::number(int(DialogMode)));
    return pNone;
}

TDialogPosition TDialogStepPosition::LargeNext() const
{
    switch (CurrentStep) {
    case pStart:
        return pFloorplan;
    case pFloorplan:
        return pInterfaceConverter;
    case pInterfaceConverter:
        return pLogicalGroups;
    case pLogicalGroups:
        // Without an interface the fan pages are skipped. LargePrevious makes the same test on
        // pPresaveInfo to find its way back here.
        return InterfaceCount != 0 ? pSingleMultipleFanAddDecision : pPresaveInfo;
    case pSingleMultipleFanAddDecision:
        // Tested before MultipleFanOption, so it wins when both are set.
        if (DoNotAddFans)
            return pPresaveInfo;
        return MultipleFanOption ? pMultiplefanAddDecision : pAddToGroupSelection;
    case pMultiplefanAddDecision:
        return pAddToGroupSelection;
    case pAddToGroupSelection: // rule A
        // The order of these tests matters, as the later ones build on the earlier: past this one
        // InterfaceCount is not 0, and past the next two several fans are to be detected
        // automatically.
        if (InterfaceCount == 0)
            return pPresaveInfo;
        if (!MultipleFanOption)
            return pAddSingleFan;
        if (!AutodetectFanOption)
            return pAddMultipleFansPreconfigured;
        // Equal counts mean that every interface is MODBUS, since 0 is already ruled out. Counts 1
        // and 1 leave nothing to choose and go to the warning; 2 and 2 go to the selection. Counts
        // 1 and 0 match the next test, while 3 and 1 match neither and end at the selection as
        // well.
        if (InterfaceCount == ModbusInterfaceCount)
            return InterfaceCount >= 2 ? pAutoaddressingInterfaceSelection : pAutoaddressingWarning;
        if (ModbusInterfaceCount == 0 && InterfaceCount == 1)
            return pAddMultipleFansUnconfiguredInfo;
        return pAutoaddressingInterfaceSelection;
    case pAddSingleFan:
    case pAddMultipleFansPreconfigured:
    case pAutoadressing:
    case pAddMultipleFansUnconfigured:
        return pAddFurtherFansDecision;
    case pAutoaddressingWarning:
        return pAutoaddressingPossibleCheck;
    case pAutoaddressingInterfaceSelection:
        // A choice other than MODBUS joins the same path as a failed addressing check: the info
        // page, then the unconfigured fans.
        return ModbusInterfaceSelected ? pAutoaddressingWarning : pAddMultipleFansUnconfiguredInfo;
    case pAutoaddressingPossibleCheck:
        return CanAutoaddress ? pAutoadressing : pAddMultipleFansUnconfiguredInfo;
    case pAddMultipleFansUnconfiguredInfo:
        return pAddMultipleFansUnconfigured;
    case pAddFurtherFansDecision:
        // The large run can add fans in several rounds. The features page waits until the last
        // round is over.
        if (AddFurtherFans)
            return pSingleMultipleFanAddDecision;
        return HasNewModbusFans ? pSelfdescribingFeatures : pPresaveInfo;
    case pSelfdescribingFeatures:
        return pPresaveInfo;
    case pPresaveInfo:
        return pSave;
    case pSave:
        return pFinish;
    case pFinish:
        return pNone;
    default:
        return Invalid();
    }
}

TDialogPosition TDialogStepPosition::LargePrevious() const
{
    switch (CurrentStep) {
    // There is no way back from these pages, so the fan pages before the further-fans question
    // cannot be re-entered by stepping back.
    case pStart:
    case pAddFurtherFansDecision:
    case pSelfdescribingFeatures:
    case pSave:
    case pFinish:
        return pNone;
    case pFloorplan:
    case pInterfaceConverter:
    case pLogicalGroups:
    case pSingleMultipleFanAddDecision:
    case pMultiplefanAddDecision:
        // Relies on these pages standing in TDialogPosition in the order of the large run:
        // pLogicalGroups is 4, and 4 - 1 is pInterfaceConverter. An enumerator inserted or moved
        // between pStart and pMultiplefanAddDecision would change this step.
        return TDialogPosition(CurrentStep - 1);
    case pAddToGroupSelection:
        return MultipleFanOption ? pMultiplefanAddDecision : pSingleMultipleFanAddDecision;
    case pAddSingleFan:
    case pAddMultipleFansPreconfigured:
    case pAutoaddressingInterfaceSelection:
        return pAddToGroupSelection;
    case pAutoaddressingWarning:
        return InterfaceCount == 1 ? pAddToGroupSelection : pAutoaddressingInterfaceSelection;
    case pAutoaddressingPossibleCheck:
    case pAutoadressing:
        return pAutoaddressingWarning;
    case pAddMultipleFansUnconfiguredInfo:
        // With several interfaces this page follows either the selection or a failed check, and
        // ModbusInterfaceSelected tells which. A single interface never saw the selection, so its
        // kind decides. The check page itself is passed over on the way back.
        if (InterfaceCount >= 2)
            return ModbusInterfaceSelected ? pAutoaddressingWarning : pAutoaddressingInterfaceSelection;
        return ModbusInterfaceCount == 1 ? pAutoaddressingWarning : pAddToGroupSelection;
    case pAddMultipleFansUnconfigured:
        return pAddMultipleFansUnconfiguredInfo;
    case pPresaveInfo:
        if (InterfaceCount == 0)
            return pLogicalGroups;
        return DoNotAddFans ? pSingleMultipleFanAddDecision : pAddFurtherFansDecision;
    default:
        return Invalid();
    }
}

TDialogPosition TDialogStepPosition::SmallNext() const
{
    switch (CurrentStep) {
    case pStart:
        return InterfaceCount != 0 ? pSingleMultipleFanAddDecision : pInterfaceConverter;
    case pInterfaceConverter:
        // The count is read again, so an interface gained on this page lets the run go on; with
        // none it ends in pNone.
        return InterfaceCount > 0 ? pSingleMultipleFanAddDecision : pNone;
    case pSingleMultipleFanAddDecision:
        return MultipleFanOption ? pMultiplefanAddDecision : pAddSingleFan;
    case pMultiplefanAddDecision: // rule B
        if (!AutodetectFanOption)
            return pAddMultipleFansPreconfigured;
        if (InterfaceCount == 1 && ModbusInterfaceCount == 0)
            return pAddMultipleFansUnconfiguredInfo;
        if (InterfaceCount >= 2)
            return pAutoaddressingInterfaceSelection;
        return pAutoaddressingWarning;
    case pAddSingleFan:
    case pAddMultipleFansPreconfigured:
    case pAutoadressing:
    case pAddMultipleFansUnconfigured:
        // The small run asks for no further fans, so each way of adding them leads straight to the
        // closing pages.
        return HasNewModbusFans ? pSelfdescribingFeatures : pPresaveInfo;
    case pAutoaddressingWarning:
        return pAutoaddressingPossibleCheck;
    case pAutoaddressingInterfaceSelection:
        return ModbusInterfaceSelected ? pAutoaddressingWarning : pAddMultipleFansUnconfiguredInfo;
    case pAutoaddressingPossibleCheck:
        return CanAutoaddress ? pAutoadressing : pAddMultipleFansUnconfiguredInfo;
    case pAddMultipleFansUnconfiguredInfo:
        return pAddMultipleFansUnconfigured;
    case pSelfdescribingFeatures:
        return pPresaveInfo;
    case pPresaveInfo:
        return pSave;
    case pSave:
        return pFinish;
    case pFinish:
        return pNone;
    default:
        return Invalid();
    }
}

TDialogPosition TDialogStepPosition::SmallPrevious() const
{
    switch (CurrentStep) {
    case pStart:
    case pSelfdescribingFeatures:
    case pSave:
    case pFinish:
        return pNone;
    case pInterfaceConverter:
    case pSingleMultipleFanAddDecision:
        // The converter page is passed over here even if the run came through it.
        return pStart;
    case pMultiplefanAddDecision:
    case pAddSingleFan:
        return pSingleMultipleFanAddDecision;
    case pAddMultipleFansPreconfigured:
    case pAutoaddressingInterfaceSelection:
        return pMultiplefanAddDecision;
    case pAutoaddressingWarning:
        return InterfaceCount == 1 && ModbusInterfaceCount == 1 ? pMultiplefanAddDecision : pAutoaddressingInterfaceSelection;
    case pAutoaddressingPossibleCheck:
    case pAutoadressing:
        return pAutoaddressingWarning;
    case pAddMultipleFansUnconfiguredInfo:
        if (ModbusInterfaceSelected)
            return pAutoaddressingWarning;
        return InterfaceCount >= 2 ? pAutoaddressingInterfaceSelection : pMultiplefanAddDecision;
    case pAddMultipleFansUnconfigured:
        return pAddMultipleFansUnconfiguredInfo;
    case pPresaveInfo:
        // Repeats the choices of SmallNext to find the page on which the fans were added, passing
        // over the features page. With both options set and CanAutoaddress false this gives
        // pAddMultipleFansUnconfigured.
        if (!MultipleFanOption)
            return pAddSingleFan;
        if (!AutodetectFanOption)
            return pAddMultipleFansPreconfigured;
        return CanAutoaddress ? pAutoadressing : pAddMultipleFansUnconfigured;
    default:
        return Invalid();
    }
}

int TDialogStepPosition::GetHelpContextID() const
{
    // There is no default label: a number outside the enumeration falls through to the same -1 as
    // pNone.
    switch (CurrentStep) {
    case pNone:
        return -1;
    case pStart:
        return 371;
    case pFloorplan:
        return 20;
    case pInterfaceConverter:
        return 121;
    case pLogicalGroups:
        return 201;
    case pSingleMultipleFanAddDecision:
        return 381;
    case pMultiplefanAddDecision:
        return 391;
    case pAddToGroupSelection:
        return 431;
    case pAddSingleFan:
        return 401;
    case pAddMultipleFansPreconfigured:
        return 411;
    case pAutoaddressingWarning:
        return 1074;
    case pAutoaddressingInterfaceSelection:
        return 1064;
    case pAutoaddressingPossibleCheck:
        return 1084;
    case pAutoadressing:
        return 1094;
    case pAddMultipleFansUnconfiguredInfo:
        return 1114;
    case pAddMultipleFansUnconfigured:
        return 421;
    case pAddFurtherFansDecision:
        return 441;
    case pSelfdescribingFeatures:
        return 1104;
    case pPresaveInfo:
    case pSave:
    case pFinish:
        return 161;
    }
    return -1;
}
