#pragma once
// Failure settings of a configuration (RUVO_FEHLERREAKTION, one row): log
// failures and keep them for n months, print a report on a named printer,
// mail it, switch the failure relay. The clean-up deletes the log rows older
// than the keep time.
//
// FailureReaction is what the failure reaction acts on. It is loaded for the
// configuration of the login whatever the user's rights (alarms do not depend
// on who is logged in) and stays when the user goes, so the plant stays
// watched; ReactionConfigurationID names the configuration it belongs to.

#include "marlun/types/MarlunRecords.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

class TMarlunFehlereinstellungen
{
public:
    TMarlunFehlereinstellungen(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    // returncode 0 (all -1, Relaisbox 0, when the configuration has no row),
    // -1 refused (no user, locked, without "L" on 4000), -2 database error.
    FailureSettingsEntry GetFailureSettings();
    // 0 stored, -1 refused (no user, locked, without "S" on 4000), -2 without
    // "S" on 4003 or not stored (the old row stays), -3 a switch other than
    // 0 or 1.
    int32_t ChangeFailureSettings(int32_t SaveFailures, int32_t FailureKeepTime, int32_t PrintFailures,
                                  const QString &PrinterName, int32_t EMailFailures, int32_t UseRelaisBox);
    // Deletes the rows older than the keep time (needs "S" on 3005); every
    // step is logged.
    void CleanUpFailureLog();

    // Loads FailureReaction for the logged-in user's configuration without a
    // right test; false (logged) when it could not be read.
    bool LoadFailureReaction();

    FailureSettingsEntry FailureReaction; // all 0 until loaded: no reaction
    int32_t ReactionConfigurationID = -1;

    // The current local time (injectable for the clean-up's cut-off).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

private:
    // Reads the row of a configuration; false on a database error (logged
    // with the method's name).
    bool readSettings(int32_t ConfigurationID, FailureSettingsEntry &out, const QString &method);

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
};
