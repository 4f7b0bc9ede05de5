#pragma once
// The API object's own steps around the user manager: login (with the
// failure-log clean-up hook), logout, creating a user (with the creator's
// display settings and window positions, or their defaults) and creating a configuration with the rows it needs
// to be usable at once. The API object calls these and wires the hooks to its
// other managers.

#include "marlun/model/MarlunAnzeigeeinstellungen.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

class TMarlunDatenbank;
class TMarlunBerechtigungen;
class TMarlunBenutzer;
class TMarlunKonfigurationen;

class TLoginOperations
{
public:
    TLoginOperations(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions, TMarlunBenutzer &users,
                     TMarlunKonfigurationen &configurations);

    // Run after a successful login (failure-log clean-up of the configuration).
    std::function<void()> AfterLogin;
    // Run at logout once its checks have passed, while the user is still
    // logged in and the connection open (the pending failure report).
    std::function<void()> BeforeLogout;
    // Run at logout: empty the caches of zones, fans, device types, interfaces.
    std::function<void()> ClearCaches;
    // Closes the database connection; false on an error.
    std::function<bool()> CloseConnection;
    // Writes the default colour palette of a new configuration.
    std::function<void(int32_t configurationID)> InsertDefaultColors;

    int32_t LoginUser(const QString &username, const QString &password, int32_t konfigurationID);
    // 0 logged out, -1 refused or failed, -2 application locked.
    int32_t LogoutUser();
    // New user id; -1 refused or failed; UserResult::NameTaken when the
    // configuration has a user of that name.
    int32_t InsertUser(int32_t configurationID, const QString &username, const QString &password,
                       const QString &realname, int32_t usergroupid, int32_t mayClose);
    int32_t InsertUserInternal(int32_t configurationID, const QString &username, const QString &password,
                               const QString &realname, int32_t usergroupid, bool ownTransaction, int32_t mayClose);
    // The display settings manager a new user's rows are made with.
    TMarlunAnzeigeeinstellungen &Display() { return FDisplay; }

    // New configuration id; -1 refused or failed; -2 failed when its first
    // user had failed as well. The first user is a copy of the creator with
    // the creator's stored password (its hash and salt), so it has no
    // password of its own that someone would have to be told; the id is
    // also answered when only the first user failed (logged).
    int32_t InsertConfiguration(const QString &name, const QString &rootzone, const QString &floorplan);

private:
    // The user row with an already stored password, and its display rows.
    int32_t insertUserRow(int32_t configurationID, const QString &username, const QString &storedPassword,
                          const QString &realname, int32_t usergroupid, bool ownTransaction, int32_t mayClose);

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissions;
    TMarlunBenutzer &FUsers;
    TMarlunKonfigurationen &FConfigurations;
    // The creator's display rows, as the display methods read them, are the
    // new user's start.
    TMarlunAnzeigeeinstellungen FDisplay;
};
