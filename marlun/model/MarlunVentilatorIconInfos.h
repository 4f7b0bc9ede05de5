#pragma once
// What the symbol of a fan or zone shows next to it: per configuration up to
// three of eight values (RUVO_LUEFTERDETAILS, eintragtyp 0 a fan, 1 a zone,
// 2 the configuration's standard-query row), and the process-wide list of the
// eight values with their names, which a client may translate.
//
// The walk over a configuration's entries (OpenFanIconInfo, then
// GetFanIconInfo until isEOF) reads the rows when it starts and serves them
// from memory: writes in between neither end it nor wait for it, and no
// transaction stays open between calls.

#include "marlun/types/MarlunRecords.h"

#include <cstdint>
#include <vector>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

class TMarlunVentilatorIconInfos
{
public:
    static constexpr int32_t kFanInfoCount = 8;

    // Resets the names of the eight values to their defaults.
    TMarlunVentilatorIconInfos(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions);

    // 8; -1 when refused.
    int32_t GetFanInfoEntryCount();
    // Index 1 to 8; ID -1 for any other index or when refused.
    FanInfoEntry GetFanInfoEntry(int32_t Index);
    // Renames value Index (1 to 8) for the whole process; other indices are
    // ignored. No guard: it works before login.
    static void SetFanInfoEntryText(int32_t Index, const QString &Text);

    // 0 done; -1 refused or not stored (and InfoTyp above 2); -2 without "S" on 2001.
    int32_t InsertFanIconInfo(int32_t FanID, int32_t InfoTyp, int32_t InfoID1, int32_t InfoID2, int32_t InfoID3);
    int32_t UpdateFanIconInfo(int32_t ID, int32_t InfoTyp, int32_t InfoID1, int32_t InfoID2, int32_t InfoID3);
    int32_t DeleteFanIconInfo(int32_t FanID, int32_t InfoTyp);
    // Every entry type of that id.
    int32_t DeleteFanIconInfoAll(int32_t FanID);

    // Starts the walk: the number of entries, 0 when none, -1 when refused,
    // before the database is connected or on a database error.
    int32_t OpenFanIconInfo();
    // The next entry (isEOF 0) or the end (ID -1, isEOF 1).
    FanIconInfoEntry GetFanIconInfo();

private:
    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissions;
    std::vector<FanIconInfoEntry> FWalk;
    size_t FWalkPos = 0;
};
