#pragma once
// The operator accounts of the API library: the current user, the users of
// a configuration (RUVO_BENUTZER), the user groups (RUVO_BENUTZERGRUPPE), the
// password hashes; login, the login journal (RUVO_LOGINS), the application
// lock and the auto-login password.

#include "marlun/model/ruvoUser.h"

#include <QList>
#include <QString>

#include <cstdint>

class TMarlunDatenbank;
class TMarlunBerechtigungen;

class TMarlunBenutzer
{
public:
    TMarlunBenutzer(TMarlunDatenbank &database, TMarlunBerechtigungen &permissionMgr);

    static QString GeneratePasswordHash(const QString &password) { return PasswordHash::Generate(password); }
    static bool CheckPassword(const QString &password, const QString &savedPassword);

    int32_t UpdateUser(int32_t configurationID, int32_t userID, const QString &userName, const QString &realName,
                       int32_t lock, int32_t permissionGroupID, int32_t mayClose);
    int32_t DeleteUser(int32_t configurationID, int32_t userID);
    int32_t ChangePassword(int32_t configurationID, int32_t userID, const QString &oldPassword, const QString &newPassword);
    // 0 correct, -1 user locked, -2 wrong, -3 application locked, -4 no such user, -5 database error.
    int32_t CheckUserPassword(int32_t configurationID, int32_t userID, const QString &password);

    UserEntry GetUserFirst(int32_t configurationID);
    UserEntry GetUserNext();
    UserGroupEntry GetUserGroupFirst();
    UserGroupEntry GetUserGroupNext();
    UserEntry GetCurrentUserInformation();

    // Login, journal, lock, auto-login.
    TruvoUser ReadUser(const QString &userName, int32_t configurationID);
    // User id; -1 refused; -2 database not open; -4 application locked.
    int32_t LoginUser(const QString &userName, const QString &password, int32_t configurationID);
    void LogUserLoginEvent(const TruvoUser &user, QChar event);
    int32_t LockServer();
    int32_t UnlockServer(const QString &password);
    // 0 stored; -1 user locked or empty password; -3 refused (application
    // locked, nobody logged in, no right); -4 no such user or database error;
    // -5 an update failed.
    int32_t SetAutoLoginPassword(int32_t configurationID, int32_t userID, const QString &password);
    AutoLoginData GetEncryptedAutoLognUserData();

    TruvoUser user;

private:
    bool IsUserLocked(int32_t configurationID, int32_t userID);
    // Group of a stored user; -1 when the row does not exist. Throws on database errors.
    int32_t StoredGroup(int32_t configurationID, int32_t userID);
    void CopyUserEntry(qsizetype index, UserEntry &entry) const;
    bool Guard(const QString &notLoggedIn, const QString &locked);
    // The user holds the right ('S' change, 'L' list) on the users of the
    // given configuration (own or other); when not, logs logPrefix and the
    // missing object.
    bool HasUsersRight(int32_t configurationID, QChar right, const QString &logPrefix = QString());

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissions;
    int32_t FCurrGroupID = -1;
    int32_t FCurrUserID = -1;
    int32_t FCurrConfigID = -1;
    QList<TruvoUser> FUsers;
    QList<TUserGroupEntry> usergroups;
};
