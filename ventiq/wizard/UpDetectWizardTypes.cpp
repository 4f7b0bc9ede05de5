/*
 * Builds an interface or computer row and changes its address, keeping the derived values in step:
 * the simulator flag follows type and address, and the time-out is clamped, so 50 becomes 100.
 */
#include "ventiq/wizard/UpDetectWizardTypes.h"

// Stop bits are stored as given, without the rounding of SetStopbits, so -1 can still mark them as
// unset.
TUpDetectWizardInterfaceDataEntry::TUpDetectWizardInterfaceDataEntry(TInterfaceEntryType entryType, int32_t interfaceID, int32_t computerID,
                                                                     TInterfaceType interfaceType, const QString &interfaceAddress,
                                                                     const QString &macAddress, int32_t stackID, const QString &stackName,
                                                                     int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout)
    : FEntryType(entryType)
    , FInterfaceID(interfaceID)
    , FComputerID(computerID)
    , FInterfaceType(interfaceType)
    , FInterfaceAdr(interfaceAddress)
    , FBluetoothName(macAddress)
    , FStackID(stackID)
    , FStackName(stackName)
    , FBaudrateID(baudrateID)
    , FParityID(parityID)
    , FStopbits(stopbits)
    , FIsVFan(IsSimulatorAddress(interfaceType, interfaceAddress))
    , FTimeout(ClampTimeout(timeout))
{
}

void TUpDetectWizardInterfaceDataEntry::SetInterfaceAddress(const QString &address)
{
    FInterfaceAdr = address;
    // The flag depends on the address and must be worked out again with each change.
    FIsVFan = IsSimulatorAddress(FInterfaceType, address);
}
