#pragma once
// Store of the time switch of a configuration: its global row (on/off and an
// interval the main program writes), its time definitions (two reduction
// rates and a week program) and the links of fans and zones to a definition.
// The API library only stores and returns them; the main program evaluates
// them. Permission object 4018 guards every operation but the link walk's
// Next: readers need "L", writers "S".
//
// The week program ("switch-time string") has one character per quarter hour
// of a week, Sunday 00:00 first, 96 per day; "0" is off, anything else on.

#include "marlun/model/MarlunTemplate.h"
#include "marlun/types/MarlunRecords.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace SwitchTimes
{
constexpr int kLength = 672;
constexpr int kPerDay = 96;
// Character number (1 to 672) of a moment: weekday 1 Sunday ... 7 Saturday.
int CharacterNumber(int weekday, int hour, int minute);
// Sunday-first weekday (1 to 7) of a date.
int Weekday(const QDate &date);
// The text made exactly 672 characters: filled up with "0" or cut; a text of
// another length is logged under the given source.
QString Normalised(const QString &text, const QString &logSource);
} // namespace SwitchTimes

class TMarlunZeitschaltuhr : public TMarlunTemplate
{
public:
    static constexpr int32_t PermissionObject = 4018;

    TMarlunZeitschaltuhr(TMarlunDatenbank &DB, TMarlunBerechtigungen &Permissions);
    ~TMarlunZeitschaltuhr() override;

    GlobalTimerSettings GetGlobalSettings();
    // 0 stored, -1 refused, -2 database failure.
    int32_t SetGlobalSettings(bool Active, int32_t Interval);
    // The configuration's first time definition (ID is not used).
    TimerTimeDefinition GetTimeSettings(int32_t ID);
    // New definition with highest id + 1 (1 on an empty table); 0 or -1/-2.
    int32_t InsertTimeDefinition(int32_t SetValueRate1, int32_t SetValueRate2, const QString &Times);
    int32_t DeleteTimeDefinition(int32_t id);
    int32_t InsertTimeDefinitionLink(int32_t EntryType, int32_t ID, int32_t TimeDefinitionID);
    // Every link of the configuration with this id, fan or zone alike.
    int32_t DeleteTimeDefinitionLink(int32_t ID);
    int32_t DeleteAllTimeDefinitionLinks();
    // The link walk: First reads every link of the configuration, Next hands
    // out the following ones; -1, -1 at the end and without a walk.
    FanTimerEntry GetFirstFanTimerSettingsEntry();
    FanTimerEntry GetNextFanTimerSettingsEntry();

private:
    bool pass(const QString &name, QChar letter);
    int32_t configuration() const;

    std::vector<FanTimerEntry> FLinks;
    size_t FLinkPos = 0;
    bool FLinkOpen = false;
};
