#pragma once
// Display settings and window positions of the logged-in user in the
// logged-in configuration: one row each in RUVO_ANZEIGEEIGENSCHAFTEN and
// RUVO_ANZEIGEPOSITIONEN. A user without a row reads the defaults. A write
// replaces the row in one transaction: a refused insert (a text longer than
// its column, say) keeps the old row.

#include "marlun/types/MarlunRecords.h"

#include <cstdint>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

class TMarlunAnzeigeeinstellungen
{
public:
    TMarlunAnzeigeeinstellungen(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions);

    static DisplaySettingsEntry DefaultSettings();
    static DisplayPositionEntry DefaultPosition();

    // While locked an empty record; before login the defaults; else the
    // stored row, or the defaults without one (also on a database error).
    DisplaySettingsEntry ReadDisplaySettings();
    DisplayPositionEntry LoadDisplayPosition();
    // 0 stored; -1 refused or not stored; -2 without "S" on 2002.
    int32_t WriteDisplaySettings(const DisplaySettingsEntry &settings);
    int32_t SaveDisplayPosition(const DisplayPositionEntry &position);

    // Replace the row of (configuration, user) inside the caller's
    // transaction: delete, then insert. False when a statement failed (the
    // SQL layer has logged it).
    bool ReplaceSettingsRow(int32_t configurationID, int32_t userID, const DisplaySettingsEntry &settings,
                            bool *deleteFailed = nullptr);
    bool ReplacePositionRow(int32_t configurationID, int32_t userID, const DisplayPositionEntry &position,
                            bool *deleteFailed = nullptr);

private:
    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissions;
};
