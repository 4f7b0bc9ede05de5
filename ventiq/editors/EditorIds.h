#pragma once
// The fixed ids the editors work with, named once: the attribute groups the
// parameter editor treats apart (a page's tag is its group id), the
// permission objects that guard the editors' commands (write permission
// unless said otherwise) and the editors' help contexts.

// --- attribute groups of the parameter editor ------------------------------

// The page shown when no page was chosen before.
inline constexpr int kGroupFirstPage = 11;
// Backup and restore of the fan's data sets (a designed page).
inline constexpr int kGroupBackupRestore = 21;
// The failure-list node of the navigation tree; hidden for a device without
// failure memory.
inline constexpr int kGroupFailureList = 28;
// The RFID write password (a designed page).
inline constexpr int kGroupRFIDPassword = 72;
// The bound of the groups with settings: their ids lie below it (a page
// change counts the bound itself in, "set all" never does); the pages
// above it only show.
inline constexpr int kGroupSettingsLimit = 1000;
// The contents of the failure memory (a designed page); a page from this id
// up shows an attribute whatever groups it belongs to.
inline constexpr int kGroupFailureMemory = 1001;
// Whether the group's page is designed into the dialog (not made of
// attribute lines).
constexpr bool IsDesignedPage(int groupID)
{
    return groupID == kGroupBackupRestore || groupID == kGroupFailureMemory || groupID == kGroupRFIDPassword;
}
// Group entries with a sort id from here up get no line on a page (the
// failure memory's entries).
inline constexpr int kSortIDNoPageLine = 9000;

// --- permission objects ------------------------------------------------------

// Structure editor: bus interfaces; zones; placing fans in zones (and
// their addresses); fans; exporting the installation as a CSV file. Loading
// a CSV file needs the first four.
inline constexpr int kRightInterfaces = 1002;
inline constexpr int kRightZones = 1003;
inline constexpr int kRightFanPlacement = 1004;
inline constexpr int kRightFans = 1005;
inline constexpr int kRightExportCSV = 1006;
// Parameter editor, read permission: a control's hint shows its GET line
// (developers' debugging data).
inline constexpr int kRightDebugData = 2004;
// Parameter editor: sending changed settings to fans.
inline constexpr int kRightSetFanData = 4017;
// Parameter editor: writing the shown settings to a log file.
inline constexpr int kRightLogSettings = 4019;
// Parameter editor: reset and reset all.
inline constexpr int kRightReset = 5000;
// Parameter editor: changing the fan's RFID write password.
inline constexpr int kRightRFIDPassword = 5235;

// --- help contexts -------------------------------------------------------------

inline constexpr int kHelpStructureEditor = 281;
inline constexpr int kHelpGridSettings = 1314;
inline constexpr int kHelpFanParams = 341;
