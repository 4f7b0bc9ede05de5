// Methods of the API object for the FCL attribute metadata that the
// parameter editor is built from (attributes with the user group's rights,
// fixed values, hide rules, parameter groups and memberships, protocol
// subfamilies), the field-to-field rules and the FCL error words.

#include "marlun/api/ruvoMarlun.h"

#include "marlun/model/MarlunAttribute.h"
#include "marlun/model/MarlunFCLFehler.h"
#include "marlun/model/MarlunRegeln.h"

// Serves the parameter editor's metadata by forwarding each API call to one of three managers:
// FAttributes for attributes, groups and protocol subfamilies, FRules for rules, FFCLErrors for
// error words. Each forwarding method gives Run a name, an output, a value for the case without a
// result, and a lambda that fills in the manager's answer. Lists are read as First/Next pairs
// whose position stays in the manager, so First has to come before Next. The managers must be
// created before any of these calls, and FFCLErrors is replaced at each database connection.
void TruvoMarlun::CreateMetadataManagers()
{
    FAttributes = std::make_unique<TMarlunAttribute>(*FDB, *FPermissionMgr);
    FRules = std::make_unique<TMarlunRegeln>(*FDB, *FPermissionMgr);
    // Empty until the first connection step, which makes it anew each time
    // (the texts defined for the last table go with it).
    FFCLErrors = std::make_unique<TMarlunFCLFehler>();
    // The lambda swaps the object inside FFCLErrors, so no raw pointer or reference to the old
    // object may be kept across a connection step. CreateFailureManagers hands over the unique_ptr
    // itself, not the object it holds.
    OnDatabaseConnected = [this] { FFCLErrors = std::make_unique<TMarlunFCLFehler>(*FDB); };
}

void TruvoMarlun::FreeMetadataManagers()
{
    // Cleared first because the callback captures this and would otherwise fill FFCLErrors again
    // after the reset below.
    OnDatabaseConnected = nullptr;
    FFCLErrors.reset();
    FRules.reset();
    FAttributes.reset();
}

HRESULT TruvoMarlun::GetAttributeDetailsFirst(int32_t DeviceID, int32_t Key, AttributEntry &Value)
{
    return Run("GetAttributeDetailsFirst", Value, TMarlunAttribute::AttributeEnd(),
               [&](AttributEntry &r) { r = FAttributes->GetAttributeDetailsFirst(DeviceID, Key); });
}

HRESULT TruvoMarlun::GetAttributeDetailsNext(AttributEntry &Value)
{
    // Next takes no device or key: both were fixed by the GetAttributeDetailsFirst call before it.
    return Run("GetAttributeDetailsNext", Value, TMarlunAttribute::AttributeEnd(),
               [&](AttributEntry &r) { r = FAttributes->GetAttributeDetailsNext(); });
}

HRESULT TruvoMarlun::GetAttributeFixEntryDetailsFirst(int32_t attributID, AttributFixEntry &Value)
{
    return Run("GetAttributeFixEntryDetailsFirst", Value, AttributFixEntry{QString(), -1, 0, -1, -1},
               [&](AttributFixEntry &r) { r = FAttributes->GetAttributeFixEntryDetailsFirst(attributID); });
}

HRESULT TruvoMarlun::GetAttributeFixEntryDetailsNext(AttributFixEntry &Value)
{
    // The end value differs from that of the First call: its last two fields are 0 here and -1
    // there. Only the -1 in the second field is common to both, so a loop over both calls can test
    // that one.
    return Run("GetAttributeFixEntryDetailsNext", Value, AttributFixEntry{QString(), -1, 0, 0, 0},
               [&](AttributFixEntry &r) { r = FAttributes->GetAttributeFixEntryDetailsNext(); });
}

HRESULT TruvoMarlun::GetAttributeDisableEntryFirst(int32_t attributID, AttributDisableEntry &Value)
{
    return Run("GetAttributeDisableEntryFirst", Value, TMarlunAttribute::DisableEnd(),
               [&](AttributDisableEntry &r) { r = FAttributes->GetAttributeDisableEntryFirst(attributID); });
}

HRESULT TruvoMarlun::GetAttributeDisableEntryNext(AttributDisableEntry &Value)
{
    return Run("GetAttributeDisableEntryNext", Value, TMarlunAttribute::DisableEnd(),
               [&](AttributDisableEntry &r) { r = FAttributes->GetAttributeDisableEntryNext(); });
}

HRESULT TruvoMarlun::GetFanAttributGroupFirst(int32_t DeviceID, int32_t attributID, AttributGroupEntry &Value)
{
    // Asks for the group parameters of one attribute on one device, whereas GetAttributGroupFirst
    // walks the group definitions without either key.
    return Run("GetFanAttributGroupFirst", Value, AttributGroupEntry(),
               [&](AttributGroupEntry &r) { r = FAttributes->GetAttributGroupParamsFirst(DeviceID, attributID); });
}

HRESULT TruvoMarlun::GetFanAttributGroupNext(AttributGroupEntry &Value)
{
    return Run("GetFanAttributGroupNext", Value, AttributGroupEntry(),
               [&](AttributGroupEntry &r) { r = FAttributes->GetAttributGroupParamsNext(); });
}

HRESULT TruvoMarlun::GetAttributGroupFirst(AttributGroupDefinition &Value)
{
    return Run("GetAttributGroupFirst", Value, AttributGroupDefinition(),
               [&](AttributGroupDefinition &r) { r = FAttributes->GetAttributGroupFirst(); });
}

HRESULT TruvoMarlun::GetAttributGroupNext(AttributGroupDefinition &Value)
{
    return Run("GetAttributGroupNext", Value, AttributGroupDefinition(),
               [&](AttributGroupDefinition &r) { r = FAttributes->GetAttributGroupNext(); });
}

HRESULT TruvoMarlun::GetProtocolSubfamily(int32_t Identification, ProtocolFamily &Value)
{
    // A single lookup with no Next; without a result the caller gets a default-constructed
    // ProtocolFamily.
    return Run("GetProtocolSubfamily", Value, ProtocolFamily(),
               [&](ProtocolFamily &r) { r = FAttributes->GetSubfamilyForIdentification(Identification); });
}

HRESULT TruvoMarlun::GetAttributeRange(int32_t DeviceID, const QString &FCLName, AttributeRange &Value)
{
    return Run("GetAttributeRange", Value, AttributeRange(),
               [&](AttributeRange &r) { r = FAttributes->GetAttributeRange(DeviceID, FCLName); });
}

HRESULT TruvoMarlun::GetRuleEntryFirst(int32_t DeviceID, RuleEntry &Value)
{
    // First and Next share EndMark, so one test ends the loop, even when the first call already
    // finds no rule.
    return Run("GetRuleEntryFirst", Value, TMarlunRegeln::EndMark(),
               [&](RuleEntry &r) { r = FRules->GetRuleEntryFirst(DeviceID); });
}

HRESULT TruvoMarlun::GetRuleEntryNext(RuleEntry &Value)
{
    return Run("GetRuleEntryNext", Value, TMarlunRegeln::EndMark(),
               [&](RuleEntry &r) { r = FRules->GetRuleEntryNext(); });
}

HRESULT TruvoMarlun::GetFailureDefinitionFirst(FailureDefinitionEntry &Value)
{
    // The ID -1000 marks the end here; the failure reports use the same ID for a word when there
    // is no error table.
    return Run("GetFailureDefinitionFirst", Value, FailureDefinitionEntry{-1000, QString(), 0, QString()},
               [&](FailureDefinitionEntry &r) { r = FFCLErrors->GetFailureDefinitionFirst(); });
}

HRESULT TruvoMarlun::GetFailureDefinitionNext(FailureDefinitionEntry &Value)
{
    // A connection step between First and Next puts a new object behind FFCLErrors and the old
    // position is lost with the old one, so the walk has to start again with First.
    return Run("GetFailureDefinitionNext", Value, FailureDefinitionEntry{-1000, QString(), 0, QString()},
               [&](FailureDefinitionEntry &r) { r = FFCLErrors->GetFailureDefinitionNext(); });
}
