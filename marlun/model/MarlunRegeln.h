#pragma once
// The field-to-field rules of a device type (RUVO_FCLFELDZUFELDREGELN): the
// conditions that tie one attribute's value to another's, which the
// parameter editor checks. One rule per call; First reads the device type's
// rules, Next serves them in the database's order.

#include "marlun/model/MarlunTemplate.h"
#include "marlun/types/MarlunRecords.h"

#include <cstdint>
#include <vector>

class TMarlunRegeln : public TMarlunTemplate
{
public:
    using TMarlunTemplate::TMarlunTemplate;

    // Both refuse (end mark) while the application is locked, then before
    // login; the lock is reported first.
    RuleEntry GetRuleEntryFirst(int32_t DeviceProfileID);
    RuleEntry GetRuleEntryNext();

    // attributID, LanguageID, Parameterset and ProtocolSubfamily -1.
    static RuleEntry EndMark();

private:
    bool refused(const QString &method);

    std::vector<RuleEntry> FRows;
    size_t FNext = 0;
    bool FOpen = false;
    int32_t FDeviceProfileID = 0;
};
