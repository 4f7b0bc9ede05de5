#pragma once
// Which page of the detect wizard follows or precedes the current one. The
// wizard window copies the operator's choices and a few counts into the
// engine before each step and shows the page it names.

#include <cstdint>

// The mode comes in as a number; with a fixed underlying type every number is
// a valid value, so the engine's guard against an unknown mode is defined.
enum TDialogMode : int32_t { dmSmall, dmLarge, dmCSV };

enum TDialogPosition {
    pNone,
    pStart,
    pFloorplan,
    pInterfaceConverter,
    pLogicalGroups,
    pSingleMultipleFanAddDecision,
    pMultiplefanAddDecision,
    pAddToGroupSelection,
    pAddSingleFan,
    pAddMultipleFansPreconfigured,
    pAutoaddressingWarning,
    pAutoaddressingInterfaceSelection,
    pAutoaddressingPossibleCheck,
    pAutoadressing,
    pAddMultipleFansUnconfiguredInfo,
    pAddMultipleFansUnconfigured,
    pAddFurtherFansDecision,
    pSelfdescribingFeatures,
    pPresaveInfo,
    pSave,
    pFinish
};

class TDialogStepPosition
{
public:
    explicit TDialogStepPosition(TDialogMode mode);

    TDialogPosition GetNextPosition() const;
    TDialogPosition GetPreviousPosition() const;
    void StepNext() { CurrentStep = GetNextPosition(); }
    void StepBack() { CurrentStep = GetPreviousPosition(); }
    int GetHelpContextID() const;

    TDialogMode DialogMode;
    bool MultipleFanOption = false;
    bool DoNotAddFans = false;
    bool AutodetectFanOption = false;
    int32_t InterfaceCount = 0;
    int32_t ModbusInterfaceCount = 0;
    bool ModbusInterfaceSelected = false;
    bool CanAutoaddress = false;
    bool AddFurtherFans = false;
    bool HasNewModbusFans = false;
    TDialogPosition CurrentStep = pStart;

private:
    TDialogPosition LargeNext() const;
    TDialogPosition LargePrevious() const;
    TDialogPosition SmallNext() const;
    TDialogPosition SmallPrevious() const;
    TDialogPosition Invalid() const;
};
