#pragma once
// The configurations of a site (RUVO_KONFIGURATION): count and list them
// (also before login, for the login dialog), rename one, switch off its
// configuration-assistant flag, delete one with all its rows.

#include <QString>
#include <QStringList>

#include <cstdint>

#include "marlun/types/MarlunRecords.h"

class TMarlunDatenbank;
class TMarlunBerechtigungen;

class TMarlunKonfigurationen
{
public:
    TMarlunKonfigurationen(TMarlunDatenbank &database, TMarlunBerechtigungen &permissionMgr);

    // -1 before the database is open, -2 while the application is locked.
    int32_t GetConfigurationCount();
    // 1-based, in the order of konfigurationid; configurationID -1 when none.
    ConfigurationEntry GetConfiguration(int32_t index);
    int32_t UpdateConfiguration(int32_t configurationID, const QString &name);
    int32_t DisableConfigurationAssistantFlag(int32_t configurationID);
    // Deletes the configuration's rows of every configuration-keyed table in
    // one transaction (the login journal stays); all or nothing.
    int32_t DeleteConfiguration(int32_t configurationID);

    // The tables DeleteConfiguration empties, in order (the configuration row last).
    QStringList ConfigurationTables();

    // Cached count; -1 = not yet counted.
    int32_t FConfigCount = -1;

private:
    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
};
