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

    // 0 changed; -1 refused or failed; UserResult::NameTaken when renamed to
    // the name of another user of the configuration.
    int32_t UpdateUser(int32_t configurationID, int32_t userID, const QString &userName, const QString &realName,
                       int32_t lock, int32_t permissionGroupID, int32_t mayClose);
    int32_t DeleteUser(int32_t configurationID, int32_t userID);
    int32_t ChangePassword(int32_t configurationID, int32_t userID, const QString &oldPassword, const QString &newPassword);
    // 0 correct, -1 user locked, -2 wrong, -3 application locked, -4 no such user, -5 database error.
    int32_t CheckUserPassword(int32_t configurationID, int32_t userID, const QString &password);

    // The id of a user of the configuration other than exceptUserID whose
    // name is userName as the login compares names (the database's equality:
    // letter case counts, trailing blanks do not); 0 when there is none.
    // Throws on database errors.
    int32_t UserOfName(int32_t configurationID, const QString &userName, int32_t exceptUserID = -1);

    UserEntry GetUserFirst(int32_t configurationID);
    UserEntry GetUserNext();
    UserGroupEntry GetUserGroupFirst();
    UserGroupEntry GetUserGroupNext();
    UserEntry GetCurrentUserInformation();

    // Login, journal, lock, auto-login.
    TruvoUser ReadUser(const QString &userName, int32_t configurationID);
    // User id; -1 refused (name unknown or not unique, wrong password,
    // locked user); -2 database not open; -4 application locked;
    // UserResult::DatabaseError the database did not answer (a connection
    // whose server has come back is opened anew and tried once more). A
    // stored password of the first form is renewed by a successful login.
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
    // ReadUser's statement; throws on database errors.
    TruvoUser readUserRow(const QString &userName, int32_t configurationID);
    // LoginUser's checks of name, password and lock flag (journalling "P"
    // and "L"): 0 and the user's row in found, or -1. Throws on database
    // errors.
    int32_t checkLogin(const QString &userName, const QString &password, int32_t configurationID, TruvoUser &found);
    // After a failed statement: true when the connection was lost and is
    // open again.
    bool reconnectAfterLoss();
    // Replaces the current user's stored password of the first form with
    // the current form (best effort: a failure is logged).
    void renewStoredPassword(const QString &password);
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
