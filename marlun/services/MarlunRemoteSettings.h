#pragma once
// Remote-access settings of a configuration (RUVO_REMOTESETTINGS, one row):
// the REST interface and the status web site, each switchable with its port
// and HTTPS flag, the page's refresh interval, and one remote user whose
// password is kept only in its stored form (RemotePasswordHash).
//
// Reading needs no login; writing needs "S" on permission object 4022 (OPC
// and web access).

#include "marlun/types/MarlunRecords.h"

#include <QString>

#include <cstdint>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

// The stored form of a new password (RemotePassword::Derive: PBKDF2 with a
// random salt, the scheme named). The main program checks remote logins
// against it; an older stored form is still read. Raises
// std::runtime_error when no form can be made.
QString RemotePasswordHash(const QString &password);

class TMarlunRemoteSettings
{
public:
    static constexpr int32_t PermissionObject = 4022;

    TMarlunRemoteSettings(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    // The configuration's row with IsInitial 0, else the defaults with
    // IsInitial 1 (also before the database is up and while locked).
    RemoteSettings GetRemoteSettings(int32_t ConfigurationID);
    // 0 stored, -1 refused or failed. Creates the row when there is none
    // (user name and hash empty).
    int32_t SetRemoteSettings(int32_t ConfigurationID, int32_t OPC, int32_t OPCHTTPS, int32_t OPCPort,
                              int32_t StatusWebsite, int32_t StatusHTTPS, int32_t StatusPort, int32_t RefreshInterval);
    // 0 stored, -1 refused or failed. Creates the row with the default
    // settings when there is none.
    int32_t SetRemoteLogin(int32_t ConfigurationID, const QString &UserName, const QString &Password);
    // Replaces an old stored form of the password by the current one when
    // Password is the stored password (no right needed: the caller knows
    // it). 0 replaced, 1 the stored form is current already, -1 no row, not
    // this password, a damaged form, or failed.
    int32_t RenewRemotePasswordHash(int32_t ConfigurationID, const QString &Password);

    static RemoteSettings Defaults();

private:
    bool passWriteGuard(const QString &method);
    bool rowExists(int32_t ConfigurationID);

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
};
