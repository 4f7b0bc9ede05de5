/*
 * Handles the users of a configuration: login, passwords, locks, changes and listings. The member
 * user holds whoever is logged in, with UserID -1 for nobody; LoginUser fills it and hands it to
 * FPermissions, and the operations that need a login test it through Guard or directly. Group ids
 * rank users: a smaller id is the more powerful group, and changes to a user with a smaller id
 * than one's own are refused. The listings keep their rows and position in members between First
 * and Next. Writes that belong together share one transaction, rolled back on failure.
 */
#include "marlun/model/MarlunBenutzer.h"

#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

#include <QDate>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QTime>

namespace
{
const QString kSource = QStringLiteral("marlun_benutzer");

const TMarlunLogLine logError(kSource, TLogging::LevelError);
const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
void logException(const QString &text, const std::exception &e)
{
    Log()->SendException(kSource, text, e);
}

QString rightText(int32_t objectID) { return QStringLiteral("Keine Berechtigung für Objekt %1").arg(objectID); }

QDateTime dateOf(const QVariant &v) { return QDateTime(v.toDate(), QTime(0, 0)); }
// Date and time come from two columns and stay two values. The time sits on 30 December 1899, day
// zero of OLE dates, so only its time part has a meaning.
QDateTime timeOf(const QVariant &v) { return QDateTime(QDate(1899, 12, 30), v.toTime()); }

// The lock flag: "X" in either case, as the user list shows it, so that a
// user listed as locked cannot log in either.
bool isLockFlag(const QString &flag) { return flag.compare(QLatin1String("X"), Qt::CaseInsensitive) == 0; }

// Lets SetAutoLoginPassword log a missing user apart from a database error. It derives from
// std::runtime_error, so its catch must stand before the one for std::exception.
struct NotFound : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// True when the stored row of the user has this name already (as the
// database compares names). Throws on database errors.
bool keepsName(TMarlunDatenbank &db, int32_t configurationID, int32_t userID, const QString &userName)
{
    QSqlQuery q = userdb::Exec(db, QStringLiteral("select count(*) from ruvo_benutzer "
                                                  "where konfigurationid = ? and benutzerid = ? and benutzername = ?"),
                               {configurationID, userID, userName});
    return q.next() && q.value(0).toInt() > 0;
}
} // namespace

TMarlunBenutzer::TMarlunBenutzer(TMarlunDatenbank &database, TMarlunBerechtigungen &permissionMgr)
    : FDB(database), FPermissions(permissionMgr)
{
    // UserID -1 means that nobody is logged in; Guard and the login checks go by it.
    user.UserID = -1;
    user.ConfigurationID = -1;
}

// A check that throws counts as a wrong password. The callers strip the stored value first, as the
// column may pad it with blanks.
bool TMarlunBenutzer::CheckPassword(const QString &password, const QString &savedPassword)
{
    try {
        return PasswordHash::Check(password, savedPassword);
    } catch (const std::exception &e) {
        logException(QStringLiteral("Fehler bei Passwortprüfung: "), e);
        return false;
    }
}

bool TMarlunBenutzer::HasUsersRight(int32_t configurationID, QChar right, const QString &logPrefix)
{
    // Rights on users are split by configuration: someone logged in to configuration 1 needs
    // UsersOwnConfiguration for its users and UsersOtherConfiguration for those of configuration
    // 2. The comparison relies on user, so Guard has to come first.
    const int32_t object = configurationID == user.ConfigurationID ? PermissionObject::UsersOwnConfiguration
                                                                   : PermissionObject::UsersOtherConfiguration;
    if (FPermissions.Has(object, right))
        return true;
    logError(logPrefix + rightText(object));
    return false;
}

// Inside this class the plain name Guard means this check; the lock around statements must be
// written userdb::Guard. The login is tested first, so before login the first message is logged
// even while the application is locked.
bool TMarlunBenutzer::Guard(const QString &notLoggedIn, const QString &locked)
{
    if (user.UserID == -1) {
        logError(notLoggedIn);
        return false;
    }
    if (userdb::Locked(FDB)) {
        logError(locked);
        return false;
    }
    return true;
}

int32_t TMarlunBenutzer::UserOfName(int32_t configurationID, const QString &userName, int32_t exceptUserID)
{
    // Gives the lowest id when several other users have the name, and 0 when it is free. The user
    // being changed is left out, since its own row would otherwise look like a clash.
    QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select benutzerid from ruvo_benutzer where konfigurationid = ? and benutzername = ? "
                                                   "and benutzerid <> ? order by benutzerid"),
                               {configurationID, userName, exceptUserID});
    return q.next() ? q.value(0).toInt() : 0;
}

int32_t TMarlunBenutzer::StoredGroup(int32_t configurationID, int32_t userID)
{
    QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select benutzergruppenid from ruvo_benutzer where konfigurationid = ? and benutzerid = ?"),
                               {configurationID, userID});
    // -1 stands for a missing row, and the callers then skip their group test. A null group reads
    // as 0 and so ranks above any positive group id.
    return q.next() ? q.value(0).toInt() : -1;
}

// ---------------------------------------------------------------------------
int32_t TMarlunBenutzer::UpdateUser(int32_t configurationID, int32_t userID, const QString &userName,
                                    const QString &realName, int32_t lock, int32_t permissionGroupID, int32_t mayClose)
{
    logInfo(QStringLiteral("UpdateUser: %1 - %2").arg(userName, realName));
    if (!Guard(QStringLiteral("UpdateUser - nicht angemeldet"),
               QStringLiteral("UpdateUser: versuchter Funktionsaufruf trotz gesperrter Anwendung")))
        return -1;
    if (!HasUsersRight(configurationID, QLatin1Char('S')))
        return -1;
    // Nobody may hand out a group more powerful than the own one: a user of group 3 can assign 3
    // or 4, but not 2.
    if (permissionGroupID < user.UserGroupID) {
        logError(QStringLiteral("UpdateUser: Benutzergruppe < als eigene nicht erlaubt!"));
        return -1;
    }
    const QString flag = lock != 0 ? QStringLiteral("X") : QStringLiteral(" ");
    const QString sql = QStringLiteral("update ruvo_benutzer set benutzername = ?, personenname = ?, datum = ?, uhrzeit = ?, "
                                       "sperrkennzeichen = ?, benutzergruppenid = ?, mayclose = ? "
                                       "where konfigurationid = ? and benutzerid = ?");
    try {
        // A user of a more powerful group is out of reach, also for changes
        // that keep the group.
        const int32_t target = StoredGroup(configurationID, userID);
        // The new group was tested above; this tests the stored one. Without it a user of group 3
        // could move someone from group 1 to group 3 and so take away rights beyond the own reach.
        if (target != -1 && target < user.UserGroupID) {
            logError(QStringLiteral("UpdateUser: Benutzergruppe des Zielbenutzers < als eigene nicht erlaubt!"));
            return -1;
        }
        // A rename onto the name of another user would lock both out. A
        // user that keeps a name found twice already (older data) may still
        // be changed otherwise, or renamed to a free name.
        if (const int32_t holder = UserOfName(configurationID, userName, userID);
            holder > 0 && !keepsName(FDB, configurationID, userID, userName)) {
            // Reached only when another user has the name and this user does not have it yet.
            // Changing the real name of a user whose login name exists twice passes, because
            // keepsName is true for it.
            logError(QStringLiteral("UpdateUser: Benutzername %1 in Konfiguration %2 schon vergeben (Benutzer-ID %3)")
                         .arg(userName).arg(configurationID).arg(holder));
            return UserResult::NameTaken;
        }
        // datum and uhrzeit take the moment of this change. ChangePassword does not touch them, so
        // a new password alone leaves them as they were.
        if (!userdb::ExecInOwnTransaction(FDB, QStringLiteral("UpdateSQL: "), sql,
                                          {userName, realName, QDate::currentDate(), QTime::currentTime(), flag,
                                           permissionGroupID, mayClose, configurationID, userID}))
            return -1;
        logDetail(QStringLiteral("Benutzer mit ID %1 in Konfiguration %2 geändert").arg(userID).arg(configurationID));
        logDetail(QStringLiteral("Benutzer %1 ist/wurde %2").arg(userName, lock != 0 ? QStringLiteral("gesperrt") : QStringLiteral("entgesperrt")));
        return 0;
    } catch (const std::exception &e) {
        logException(QStringLiteral("Fehler in UpdateUser: "), e);
        return -1;
    }
}

int32_t TMarlunBenutzer::DeleteUser(int32_t configurationID, int32_t userID)
{
    logInfo(QStringLiteral("DeleteUser: %1").arg(userID));
    if (!Guard(QStringLiteral("DeleteUser: nicht angemeldet"),
               QStringLiteral("DeleteUser: versuchter Funktionsaufruf trotz gesperrter Anwendung")))
        return -1;
    // Both ids are compared, because users are looked up by configuration and id together: user 5
    // of configuration 1 is not stopped here from deleting user 5 of configuration 2.
    if (userID == user.UserID && configurationID == user.ConfigurationID) {
        logError(QStringLiteral("DeleteUser: Benutzer kann sich nicht selbst löschen!"));
        return -1;
    }
    if (!HasUsersRight(configurationID, QLatin1Char('S')))
        return -1;
    const QString sql = QStringLiteral("delete from ruvo_benutzer where konfigurationid = ? and benutzerid = ?");
    // Held from the group test to the commit or rollback, so that the whole sequence runs under
    // one lock.
    auto guard = userdb::Guard(FDB);
    // StoredGroup and Begin can throw before a transaction exists; the flag keeps the handler from
    // rolling back one that was not begun here.
    bool began = false;
    try {
        const int32_t target = StoredGroup(configurationID, userID);
        // Returning here needs no rollback, as the transaction begins only after this test.
        if (target != -1 && target < user.UserGroupID) {
            logError(QStringLiteral("DeleteUser: Benutzergruppe des Zielbenutzers < als eigene nicht erlaubt!"));
            return -1;
        }
        userdb::Begin(FDB);
        began = true;
        userdb::Exec(FDB, sql, {configurationID, userID});
        // The user's display rows go in the same transaction, so that a new
        // user who gets the id again does not inherit them; their failure is
        // only logged.
        for (const char *table : {"ruvo_anzeigeeigenschaften", "ruvo_anzeigepositionen"}) {
            const QString rowSql = QStringLiteral("delete from %1 where konfigurationid = ? and benutzerid = ?").arg(QLatin1String(table));
            // The inner try stops the error before the outer handler, which would roll back the
            // deletion of the user as well.
            try {
                userdb::Exec(FDB, rowSql, {configurationID, userID});
            } catch (const std::exception &e) {
                userdb::LogStatementError(QStringLiteral("DeleteSQL: "), rowSql, e);
            }
        }
        userdb::Commit(FDB);
        logDetail(QStringLiteral("Benutzer mit ID %1 wurde gelöscht").arg(userID));
        return 0;
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("DeleteSQL: "), sql, e);
        if (began)
            userdb::Rollback(FDB);
        return -1;
    }
}

int32_t TMarlunBenutzer::ChangePassword(int32_t configurationID, int32_t userID, const QString &oldPassword,
                                        const QString &newPassword)
{
    logInfo(QStringLiteral("ChangePassword: %1").arg(userID));
    if (!Guard(QStringLiteral("ChangePassword: nicht angemeldet"),
               QStringLiteral("ChangePassword: versuchter Funktionsaufruf trotz gesperrter Anwendung")))
        return -1;
    // Three cases need three different rights: the own password, that of another user in the own
    // configuration, and one in another configuration. With the same user id but another
    // configuration, own is false and the third applies.
    const bool own = userID == user.UserID && configurationID == user.ConfigurationID;
    const int32_t object = own ? PermissionObject::OwnPassword
                           : configurationID == user.ConfigurationID ? PermissionObject::OtherPasswordOwnConfiguration
                                                                     : PermissionObject::PasswordOtherConfiguration;
    if (!FPermissions.Has(object, QLatin1Char('S'))) {
        logError(rightText(object));
        return -1;
    }
    auto guard = userdb::Guard(FDB);
    bool began = false;
    QString name;
    try {
        // The row is read inside the transaction that later writes it. It stays open past this
        // block, so each return between here and the commit has to roll back.
        userdb::Begin(FDB);
        began = true;
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select passwort, benutzername, benutzergruppenid from ruvo_benutzer "
                                                       "where konfigurationid = ? and benutzerid = ?"),
                                   {configurationID, userID});
        const bool found = q.next();
        const QString stored = found ? q.value(0).toString().trimmed() : QString();
        name = found ? q.value(1).toString().trimmed() : QString();
        const int32_t target = found ? q.value(2).toInt() : -1;
        // Ends the reading statement before the rollback or the update that follows on the same
        // connection.
        q.finish();
        // A missing row skips this test; target is then -1, which would otherwise look like a very
        // powerful group.
        if (found && target < user.UserGroupID) {
            logError(QStringLiteral("ChangePassword: Benutzergruppe des Zielbenutzers < als eigene nicht erlaubt!"));
            userdb::Rollback(FDB);
            return -1;
        }
        // The old password is asked only for the own account. For others the right tested above
        // decides, and oldPassword is not looked at.
        if (own && !CheckPassword(oldPassword, stored)) {
            logError(QStringLiteral("Ungültiger Versuch das Passwort von Benutzer %1 in Konfiguration %2 zu ändern")
                         .arg(name).arg(user.ConfigurationID));
            userdb::Rollback(FDB);
            return -1;
        }
    } catch (const std::exception &e) {
        logException(QStringLiteral("Fehler in ChangePassword: "), e);
        // If Begin itself failed there is nothing to roll back.
        if (began)
            userdb::Rollback(FDB);
        return -1;
    }
    const QString sql = QStringLiteral("update ruvo_benutzer set passwort = ? where konfigurationid = ? and benutzerid = ?");
    const QString stored = GeneratePasswordHash(newPassword);
    // An empty result means that no hash could be derived. It must not reach the row, and the
    // transaction opened above has to be ended here.
    if (stored.isEmpty()) {
        logError(QStringLiteral("ChangePassword: Passwortableitung nicht verfügbar, Passwort nicht geändert"));
        userdb::Rollback(FDB);
        return -1;
    }
    try {
        userdb::Exec(FDB, sql, {stored, configurationID, userID});
        userdb::Commit(FDB);
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("UpdateSQL: "), sql, e);
        // No began test is needed: this point is reached only after the first block has opened the
        // transaction without an error.
        userdb::Rollback(FDB);
        return -1;
    }
    logDetail(QStringLiteral("Benutzerpasswort von Benutzer %1 in Konfiguration %2 wurde geändert.").arg(name).arg(configurationID));
    return 0;
}

// Checks a password without logging anyone in; user and the permissions stay as they are. Results:
// 0 correct, -1 user locked, -2 wrong password, -3 application locked, -4 no such user, -5
// database error.
int32_t TMarlunBenutzer::CheckUserPassword(int32_t configurationID, int32_t userID, const QString &password)
{
    logInfo(QStringLiteral("CheckUserPassword UserID: %1").arg(userID));
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("versuchter Funktionsaufruf trotz gesperrter Anwendung: CheckUserPassword"));
        return -3;
    }
    try {
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select sperrkennzeichen, passwort from ruvo_benutzer "
                                                       "where konfigurationid = ? and benutzerid = ?"),
                                   {configurationID, userID});
        if (!q.next()) {
            logError(QStringLiteral("CheckUserPassword: Benutzer %1existiert nicht").arg(userID));
            return -4;
        }
        // Tested before the password, so a locked user gets -1 whatever password is given.
        // checkLogin asks in the opposite order.
        if (isLockFlag(q.value(0).toString())) {
            logError(QStringLiteral("CheckUserPassword: Benutzer ist gesperrt. UserID: %1").arg(userID));
            return -1;
        }
        if (!CheckPassword(password, q.value(1).toString().trimmed())) {
            logError(QStringLiteral("CheckUserPassword: Passwort ist falsch. UserID: %1").arg(userID));
            return -2;
        }
        logDetail(QStringLiteral("CheckUserPassword: Passwort ist korrekt"));
        return 0;
    } catch (const std::exception &e) {
        logException(QStringLiteral("CheckUserPassword: Datenbankfehler: "), e);
        return -5;
    }
}

// ---------------------------------------------------------------------------
void TMarlunBenutzer::CopyUserEntry(qsizetype index, UserEntry &entry) const
{
    // The index must lie within FUsers; both callers make sure of it, GetUserFirst by testing for
    // an empty list and GetUserNext by comparing with the size.
    const TruvoUser &u = FUsers.at(index);
    entry.userid = u.UserID;
    entry.date = u.Date;
    entry.time = u.Time;
    entry.username = u.UserName;
    entry.realname = u.PersonName;
    entry.MayClose = u.MayClose;
    entry.IsAutoLoginUser = u.IsAutologinUser;
    entry.usergroupid = u.UserGroupID;
    // In FUsers the flag is already reduced to "1" or "0" by GetUserFirst; the "X" of the table
    // does not appear here.
    entry.UserLock = u.Locked == QLatin1Char('1') ? 1 : 0;
}

UserEntry TMarlunBenutzer::GetUserFirst(int32_t configurationID)
{
    logInfo(QStringLiteral("GetUserFirst - %1").arg(configurationID));
    UserEntry entry;
    entry.userid = -1;
    if (!Guard(QStringLiteral("GetUserFirst: Funktion vor Anmeldung aufgerufen"),
               QStringLiteral("GetUserFirst: versuchter Funktionsaufruf trotz gesperrter Anwendung")))
        return entry;
    if (!HasUsersRight(configurationID, QLatin1Char('L'), QStringLiteral("GetUserFirst: ")))
        return entry;
    try {
        // Only users whose group id is not smaller than the own one are listed, the same limit
        // that UpdateUser and DeleteUser apply. A user of group 3 sees groups 3 and 4, but not 1
        // or 2.
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select benutzerid, datum, uhrzeit, benutzername, personenname, sperrkennzeichen, "
                                                       "benutzergruppenid, mayclose, autologinpasswort from ruvo_benutzer "
                                                       "where konfigurationid = ? and benutzergruppenid >= ? order by benutzername"),
                                   {configurationID, int(user.UserGroupID)});
        // Collected in a local list and taken over only after the last row, so an error halfway
        // does not leave a partial list in FUsers.
        QList<TruvoUser> users;
        while (q.next()) {
            TruvoUser u;
            u.UserID = int16_t(q.value(0).toInt());
            u.Date = dateOf(q.value(1));
            u.Time = timeOf(q.value(2));
            u.ConfigurationID = configurationID;
            u.UserName = q.value(3).toString().trimmed();
            u.PersonName = q.value(4).toString().trimmed();
            const QString flag = q.value(5).toString();
            u.Locked = isLockFlag(flag) ? QLatin1Char('1') : QLatin1Char('0');
            u.UserGroupID = int16_t(q.value(6).toInt());
            u.MayClose = q.value(7).toInt();
            // Any stored auto-login value marks the user; the value itself does not go into the
            // list.
            u.IsAutologinUser = q.value(8).toString().isEmpty() ? 0 : 1;
            users.append(u);
        }
        logDetail(QStringLiteral("GetUserFirst: Anzahl Einträge: %1").arg(users.size()));
        if (users.isEmpty())
            return entry;
        FUsers = users;
        // Holds the index of the entry handed out last, so GetUserNext counts up before it reads.
        FCurrUserID = 0;
        CopyUserEntry(0, entry);
        logDetail(QStringLiteral("GetUserFirst: %1 / %2").arg(FUsers.at(0).UserName, FUsers.at(0).Locked));
        // GetUserNext has no configuration argument and checks the read right against this one.
        FCurrConfigID = configurationID;
    } catch (const std::exception &e) {
        logException(QStringLiteral("Fehler in GetUserFirst: "), e);
    }
    return entry;
}

UserEntry TMarlunBenutzer::GetUserNext()
{
    logInfo(QStringLiteral("GetUserNext"));
    UserEntry entry;
    entry.userid = -1;
    if (!Guard(QStringLiteral("GetUserNext: nicht angemeldet"),
               QStringLiteral("GetUserNext: versuchter Funktionsaufruf trotz gesperrter Anwendung")))
        return entry;
    // -1 marks a listing that has run to its end; further calls return an entry with userid -1.
    if (FCurrUserID == -1)
        return entry;
    // The right is asked again at each step, so a permission lost during the listing stops it. The
    // position is unchanged then, as it is when Guard refuses.
    if (!HasUsersRight(FCurrConfigID, QLatin1Char('L'), QStringLiteral("GetUserNext: ")))
        return entry;
    // With three users First hands out index 0 and two calls give 1 and 2. The third call reaches
    // 3, finds it equal to the size, clears the list and sets -1.
    ++FCurrUserID;
    if (FCurrUserID >= FUsers.size()) {
        FCurrUserID = -1;
        FUsers.clear();
        return entry;
    }
    CopyUserEntry(FCurrUserID, entry);
    logDetail(QStringLiteral("GetUserNext: %1").arg(entry.username));
    return entry;
}

UserGroupEntry TMarlunBenutzer::GetUserGroupFirst()
{
    // Emptied before the checks, so that after a refused call GetUserGroupNext does not serve an
    // older list.
    usergroups.clear();
    FCurrGroupID = -1;
    UserGroupEntry entry;
    logInfo(QStringLiteral("GetUserGroupFirst"));
    if (!Guard(QStringLiteral("GetUserGroupFirst: nicht angemeldet"),
               QStringLiteral("GetUserGroupFirst: versuchter Funktionsaufruf trotz gesperrter Anwendung")))
        return entry;
    if (!FPermissions.Has(PermissionObject::UserGroups, QLatin1Char('L'))) {
        logError(QStringLiteral("GetUserGroupFirst: ") + rightText(PermissionObject::UserGroups));
        return entry;
    }
    try {
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select gruppenid, gruppenbezeichnung from ruvo_benutzergruppe order by gruppenid"));
        while (q.next())
            usergroups.append({q.value(0).toInt(), q.value(1).toString()});
        if (usergroups.isEmpty()) {
            logError(QStringLiteral("GetUserGroupFirst: Keine Berechtigungen oder ungültiger Index"));
            return entry;
        }
        logDetail(QStringLiteral("GetUserGroupsFirst - Daten in Puffer geladen"));
        entry.usergroupid = usergroups.at(0).UserPermissionGroupID;
        entry.groupname = usergroups.at(0).GroupName;
        // Unlike FCurrUserID this is the index of the next group, not of the one just returned. It
        // is set last, so after an error it is still -1.
        FCurrGroupID = 1;
    } catch (const std::exception &e) {
        logException(QStringLiteral("Fehler in GetUserGroupFirst: "), e);
        usergroups.clear();
    }
    return entry;
}

UserGroupEntry TMarlunBenutzer::GetUserGroupNext()
{
    logInfo(QStringLiteral("GetUserGroupNext"));
    UserGroupEntry entry;
    // Both conditions mean that no listing is running: First was not called, was refused or
    // failed, or the end has been reached already.
    if (FCurrGroupID == -1 || usergroups.isEmpty()) {
        logError(QStringLiteral("GetUserGroupNext ohne vorhergehenden Aufruf von GetUserAuthorisationFirst"));
        return entry;
    }
    // The end is tested before the lock and the right. With two groups First leaves the index at
    // 1, the next call returns group 1 of the list and sets 2, and the one after that ends here
    // and resets the listing.
    if (FCurrGroupID >= usergroups.size()) {
        logDetail(QStringLiteral("GetUserGroupNext - Pufferende Erreicht"));
        usergroups.clear();
        FCurrGroupID = -1;
        return entry;
    }
    // A refusal here or below keeps the list and the index, so the listing can go on where it
    // stopped once the application is unlocked.
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("GetUserGroupNext: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return entry;
    }
    if (!FPermissions.Has(PermissionObject::UserGroups, QLatin1Char('L'))) {
        logError(rightText(PermissionObject::UserGroups));
        return entry;
    }
    entry.usergroupid = usergroups.at(FCurrGroupID).UserPermissionGroupID;
    entry.groupname = usergroups.at(FCurrGroupID).GroupName;
    ++FCurrGroupID;
    return entry;
}

UserEntry TMarlunBenutzer::GetCurrentUserInformation()
{
    UserEntry entry;
    // These values go back unchanged when nobody is logged in or the application is locked; the
    // caller recognises that by userid -1.
    entry.userid = -1;
    entry.date = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    entry.time = QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    entry.UserLock = -1;
    entry.usergroupid = -1;
    logInfo(QStringLiteral("GetCurrentUserInformation"));
    if (!Guard(QStringLiteral("GetCurrentUserInformation: nicht angemeldet"),
               QStringLiteral("GetCurrentUserInformation: versuchter Funktionsaufruf trotz gesperrter Anwendung")))
        return entry;
    // Taken from user, the row as LoginUser read it, not from the table. A change made through
    // UpdateUser therefore shows only after the next login.
    entry.userid = user.UserID;
    entry.date = user.Date;
    entry.time = user.Time;
    entry.username = user.UserName;
    entry.realname = user.PersonName;
    entry.usergroupid = user.UserGroupID;
    return entry;
}

// ---------------------------------------------------------------------------
TruvoUser TMarlunBenutzer::readUserRow(const QString &userName, int32_t configurationID)
{
    // UserID -1 is the answer for a name that does not exist. Database errors are thrown, which
    // checkLogin needs in order to pass them on, while ReadUser catches them.
    TruvoUser u;
    u.UserID = -1;
    QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select benutzerid, datum, uhrzeit, konfigurationid, benutzername, passwort, "
                                                   "personenname, benutzergruppenid, mayclose, sperrkennzeichen "
                                                   "from ruvo_benutzer where benutzername = ? and konfigurationid = ?"),
                               {userName, configurationID});
    if (!q.next())
        return u;
    u.UserID = int16_t(q.value(0).toInt());
    u.Date = dateOf(q.value(1));
    u.Time = timeOf(q.value(2));
    u.ConfigurationID = q.value(3).toInt();
    u.UserName = q.value(4).toString();
    // Kept exactly as stored: renewStoredPassword compares it with the column in its where clause.
    // The password checks strip it themselves.
    u.Passwort = q.value(5).toString();
    u.PersonName = q.value(6).toString();
    u.UserGroupID = int16_t(q.value(7).toInt());
    u.MayClose = q.value(8).toInt();
    const QString flag = q.value(9).toString().trimmed();
    // Holds the first letter of the flag, or a blank when there is none. This differs from the "1"
    // and "0" in FUsers, so the two must not be compared with each other.
    u.Locked = flag.isEmpty() ? QLatin1Char(' ') : flag.at(0);
    return u;
}

TruvoUser TMarlunBenutzer::ReadUser(const QString &userName, int32_t configurationID)
{
    // A database that is not started and a failed statement give the same result as an unknown
    // user: UserID -1.
    if (userdb::Started(FDB)) {
        try {
            return readUserRow(userName, configurationID);
        } catch (const std::exception &e) {
            logException(QStringLiteral("Fehler in ReadUser: "), e);
        }
    }
    TruvoUser u;
    u.UserID = -1;
    return u;
}

void TMarlunBenutzer::LogUserLoginEvent(const TruvoUser &who, QChar event)
{
    try {
        userdb::Exec(FDB, QStringLiteral("insert into ruvo_logins (benutzerid, datum, uhrzeit, event, konfigurationid) values (?, ?, ?, ?, ?)"),
                     {int(who.UserID), QDate::currentDate(), QTime::currentTime(), QString(event), who.ConfigurationID});
    } catch (const std::exception &e) {
        logException(QStringLiteral("Fehler bei Loginprotokollierung: "), e);
    }
}

// Returns 0 with the row in found, or -1 when the login is refused. Database errors are not caught
// here: LoginUser needs them to tell an unreachable database from wrong data.
int32_t TMarlunBenutzer::checkLogin(const QString &userName, const QString &password, int32_t configurationID,
                                    TruvoUser &found)
{
    QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select count(*) from ruvo_benutzer where benutzername = ? and konfigurationid = ?"),
                               {userName, configurationID});
    if (!q.next())
        return -1;
    // Exactly one row must match. A count of 0 is an unknown name, and a count of 2 refuses both
    // users, which is why UpdateUser does not allow a rename onto a name in use.
    if (q.value(0).toInt() != 1) {
        logError(QStringLiteral("LoginUser: Anmeldedaten sind falsch (Schleife)"));
        return -1;
    }
    // Ends the count before readUserRow runs its own statement.
    q.finish();
    found = readUserRow(userName, configurationID);
    if (found.UserID == -1) {
        logError(QStringLiteral("Fehler beim Benutzerstammsatz lesen: %1").arg(userName));
        return -1;
    }
    // The password comes before the lock flag: a locked user with a wrong password is recorded
    // with P, and L is recorded only when the password was right.
    if (!CheckPassword(password, found.Passwort.trimmed())) {
        logError(QStringLiteral("LoginUser: Passwort ist falsch. Benutzer: %1").arg(userName));
        LogUserLoginEvent(found, QLatin1Char('P'));
        return -1;
    }
    if (isLockFlag(QString(found.Locked))) {
        logError(QStringLiteral("LoginUser: Benutzer ist gesperrt. Benutzername: %1").arg(userName));
        LogUserLoginEvent(found, QLatin1Char('L'));
        return -1;
    }
    return 0;
}

bool TMarlunBenutzer::reconnectAfterLoss()
{
    // A connection that still answers means the statement itself failed, and running it again
    // would bring the same error. Only a lost connection that could be restored returns true.
    if (FDB.ConnectionAnswers())
        return false;
    QString why;
    if (!FDB.Reconnect(&why)) {
        logError(QStringLiteral("LoginUser: Datenbankverbindung verloren: %1").arg(why));
        return false;
    }
    logInfo(QStringLiteral("LoginUser: Datenbankverbindung wieder aufgebaut"));
    return true;
}

// Returns the user id on success. Otherwise -1 means refused, -2 no started database, -4
// application locked, and UserResult::DatabaseError a database that failed during the check.
int32_t TMarlunBenutzer::LoginUser(const QString &userName, const QString &password, int32_t configurationID)
{
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("versuchter Funktionsaufruf trotz gesperrter Anwendung: LoginUser"));
        return -4;
    }
    if (!userdb::Started(FDB)) {
        logError(QStringLiteral("LoginUser: Datenbankverbindung besteht nicht"));
        return -2;
    }
    // The previous login ends before the new one is checked. After a failed attempt nobody is
    // logged in, and Guard refuses until a login succeeds.
    FPermissions.Clear();
    user = TruvoUser();
    user.UserID = -1;
    user.ConfigurationID = -1;
    TruvoUser found;
    int32_t refused = 0;
    // A database that does not answer is no judgement of the password: it
    // has its own result, so that the operator is told to try again.
    for (int attempt = 0;; ++attempt) {
        // At most two passes: when the first fails and reconnectAfterLoss restores the connection,
        // the check runs once more from the start. A second error, or a failure on a working
        // connection, ends with DatabaseError.
        try {
            refused = checkLogin(userName, password, configurationID, found);
            break;
        } catch (const std::exception &e) {
            logException(QStringLiteral("LoginUser: Datenbankfehler: "), e);
            if (attempt > 0 || !reconnectAfterLoss())
                return UserResult::DatabaseError;
        }
    }
    if (refused != 0)
        return -1;
    // Taken over only after all checks have passed. The calls below read user, so it has to be
    // filled before them.
    user = found;
    logInfo(QStringLiteral("Erfolgreiche Anmeldung für: %1").arg(userName));
    LogUserLoginEvent(user, QLatin1Char('I'));
    // The login has the plain password at hand, which is needed to derive a new stored form. This
    // may replace user.Passwort, so it stands before user is handed to the permissions.
    renewStoredPassword(password);
    FPermissions.SetUser(user);
    // The configuration name is an extra: if it cannot be read, the login stands and the name
    // stays unset.
    try {
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select konfigurationbezeichnung from ruvo_konfiguration where konfigurationid = ?"),
                                   {configurationID});
        if (q.next())
            user.ConfigurationName = q.value(0).toString();
    } catch (const std::exception &e) {
        logException(QStringLiteral("Fehler in LoginUser: "), e);
    }
    return user.UserID;
}

void TMarlunBenutzer::renewStoredPassword(const QString &password)
{
    // Nothing is written when the stored form is current already, so an ordinary login does not
    // update the row.
    if (PasswordHash::IsCurrent(user.Passwort.trimmed()))
        return;
    const QString renewed = GeneratePasswordHash(password);
    // Without a derived hash the old form stays in the row and remains usable, and the login goes
    // on.
    if (renewed.isEmpty()) {
        logError(QStringLiteral("LoginUser: Passwortableitung nicht verfügbar, gespeichertes Passwort nicht erneuert"));
        return;
    }
    // Written only over the form that was checked.
    const QString sql = QStringLiteral("update ruvo_benutzer set passwort = ? where konfigurationid = ? and benutzerid = ? and passwort = ?");
    auto guard = userdb::Guard(FDB);
    bool began = false;
    try {
        userdb::Begin(FDB);
        began = true;
        QSqlQuery q = userdb::Exec(FDB, sql, {renewed, user.ConfigurationID, int(user.UserID), user.Passwort});
        // One changed row means that the stored form was still the checked one. If the password
        // was changed in between, the where clause matches nothing, the count is 0, and the newer
        // value is kept in the row.
        const bool changed = q.numRowsAffected() == 1;
        q.finish();
        userdb::Commit(FDB);
        if (!changed)
            return;
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("UpdateSQL: "), sql, e);
        if (began)
            userdb::Rollback(FDB);
        return;
    }
    // Set only after the commit, so that a failed write leaves the old form in memory as well as
    // in the table.
    user.Passwort = renewed;
    logInfo(QStringLiteral("Passwort von Benutzer %1 in Konfiguration %2 in die gesalzene Form umgestellt")
                .arg(user.UserName.trimmed()).arg(user.ConfigurationID));
}

int32_t TMarlunBenutzer::LockServer()
{
    logInfo(QStringLiteral("LockServer"));
    if (!Guard(QStringLiteral("LockServer: nicht angemeldet"),
               QStringLiteral("LockServer: versuchter Funktionsaufruf trotz gesperrter Anwendung")))
        return -1;
    if (!FPermissions.Has(PermissionObject::LockApplication, QLatin1Char('S'))) {
        logError(QStringLiteral("LockServer: keine Berechtigung für Objekt %1").arg(PermissionObject::LockApplication));
        return -2;
    }
    LogUserLoginEvent(user, QLatin1Char('L'));
    logDetail(QStringLiteral("Server wurde gesperrt"));
    // From now on Guard and the direct tests of userdb::Locked refuse their operations, LoginUser
    // included. UnlockServer does not test the lock and is the way back.
    userdb::SetLocked(FDB, true);
    return 0;
}

int32_t TMarlunBenutzer::UnlockServer(const QString &password)
{
    logInfo(QStringLiteral("UnlockServer"));
    // Tests only the login and not Guard, which would refuse here for the very lock that is to be
    // lifted. Result -1 means nobody is logged in, -3 a wrong password; both leave the lock in
    // place.
    if (user.UserID == -1) {
        logError(QStringLiteral("UnlockServer - nicht angemeldet"));
        return -1;
    }
    if (!CheckPassword(password, user.Passwort.trimmed())) {
        logError(QStringLiteral("UnlockServer - falsches Passwort für Entsperren"));
        return -3;
    }
    LogUserLoginEvent(user, QLatin1Char('U'));
    logDetail(QStringLiteral("Server wurde entsperrt"));
    userdb::SetLocked(FDB, false);
    return 0;
}

// Throws NotFound for a missing user and lets database errors through, so that neither can be
// mistaken for an unlocked user. The caller has to catch both.
bool TMarlunBenutzer::IsUserLocked(int32_t configurationID, int32_t userID)
{
    QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select sperrkennzeichen from ruvo_benutzer where konfigurationid = ? and benutzerid = ?"),
                               {configurationID, userID});
    if (!q.next())
        throw NotFound(QStringLiteral("Benutzer %1 nicht gefunden").arg(userID).toStdString());
    return isLockFlag(q.value(0).toString());
}

// Stores the password for automatic login, or clears it when it is empty. Results: 0 stored, -1
// user locked or value cleared, -3 refused, -4 user missing or not readable, -5 write failed,
// UserResult::NotStorableWhole for a password that is too long.
int32_t TMarlunBenutzer::SetAutoLoginPassword(int32_t configurationID, int32_t userID, const QString &password)
{
    logInfo(QStringLiteral("SetAutoLoginPassword UserID: %1").arg(userID));
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("versuchter Funktionsaufruf trotz gesperrter Anwendung: SetAutoLoginPassword"));
        return -3;
    }
    // Only a logged-in user may set it: for the own account, or with the
    // right to set it for others.
    if (user.UserID == -1) {
        logError(QStringLiteral("SetAutoLoginPassword: Aufruf vor Anmeldung"));
        return -3;
    }
    const bool own = userID == user.UserID && configurationID == user.ConfigurationID;
    if (!own && !FPermissions.Has(PermissionObject::AutoLoginOthers, QLatin1Char('S'))) {
        logError(QStringLiteral("SetAutoLoginPassword: Keine Berechtigung für Objekt %1").arg(PermissionObject::AutoLoginOthers));
        return -3;
    }
    bool locked = false;
    try {
        locked = IsUserLocked(configurationID, userID);
    } catch (const NotFound &e) {
        logException(QStringLiteral("SetAutoLoginPassword: Benutzer nicht vorhanden: "), e);
        return -4;
    } catch (const std::exception &e) {
        logException(QStringLiteral("SetAutoLoginPassword: Datenbankfehler: "), e);
        return -4;
    }
    if (locked) {
        logError(QStringLiteral("SetAutoLoginPassword: Benutzer ist gesperrt. UserID: %1").arg(userID));
        return -1;
    }
    // A password the cipher would cut is refused before anything changes:
    // stored cut, every automatic login with it would fail, and the
    // previous auto-login user would be lost too.
    if (!ReversiblePasswordEncryption::HoldsWhole(password)) {
        logError(QStringLiteral("SetAutoLoginPassword: Passwort nicht vollständig speicherbar (%1 Zeichen, höchstens %2). UserID: %3")
                     .arg(password.size())
                     .arg(ReversiblePasswordEncryption::MaxPlainLength)
                     .arg(userID));
        return UserResult::NotStorableWhole;
    }
    // Clearing every row and storing the new value form one transaction, so
    // that a failed store keeps the previous auto-login user.
    auto guard = userdb::Guard(FDB);
    // Without a where clause this clears the rows of all configurations, so at most one user in
    // the whole table has an auto-login value afterwards. Setting it for user 7 takes it away from
    // user 3, whichever configuration that one belongs to.
    const QString clearSql = QStringLiteral("update ruvo_benutzer set autologinpasswort = null");
    const QString setSql = QStringLiteral("update ruvo_benutzer set autologinpasswort = ? where konfigurationid = ? and benutzerid = ?");
    bool began = false;
    try {
        userdb::Begin(FDB);
        began = true;
        userdb::Exec(FDB, clearSql);
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("UpdateSQL: "), clearSql, e);
        logError(QStringLiteral("DB Fehler beim Löschen aller Autologin Passwörter"));
        // Only a transaction that was really begun is rolled back; the previous auto-login user
        // then stays.
        if (began)
            userdb::Rollback(FDB);
        return -5;
    }
    // An empty password means switching automatic login off: the clearing is committed and nothing
    // new is written. The result is then -1, not 0.
    if (password.isEmpty()) {
        try {
            userdb::Commit(FDB);
        } catch (const std::exception &e) {
            userdb::LogStatementError(QStringLiteral("UpdateSQL: "), clearSql, e);
            logError(QStringLiteral("DB Fehler beim Löschen aller Autologin Passwörter"));
            return -5;
        }
        return -1;
    }
    try {
        // bounded(256) gives 0 to 255, so the cast to uint8_t loses nothing.
        const QString cipher = ReversiblePasswordEncryption::ReversibleEncrypt(password, uint8_t(QRandomGenerator::global()->bounded(256)));
        // Thrown so that the handler below rolls back the clearing too. Going on with an empty
        // cipher would leave no auto-login user at all.
        if (cipher.isEmpty())
            throw userdb::DbError("auto-login keys are not configured");
        userdb::Exec(FDB, setSql, {cipher, configurationID, userID});
        userdb::Commit(FDB);
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("UpdateSQL: "), setSql, e);
        logError(QStringLiteral("DB Fehler beim Setzen des Autologinpassworts"));
        // Undoes the clearing together with the failed store; the transaction has been open since
        // the block above.
        userdb::Rollback(FDB);
        return -5;
    }
    logDetail(QStringLiteral("Autologinpasswort gesetzt. UserID: %1").arg(userID));
    return 0;
}

AutoLoginData TMarlunBenutzer::GetEncryptedAutoLognUserData()
{
    // Needs no login. The password is returned in its stored, encrypted form. Without a matching
    // row, or after a database error, the caller gets the default record.
    AutoLoginData data;
    try {
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select konfigurationid, benutzername, autologinpasswort from ruvo_benutzer "
                                                       "where autologinpasswort is not null and autologinpasswort <> '' "
                                                       "and sperrkennzeichen = '' "));
        // One row is enough, as SetAutoLoginPassword leaves no more than one user with a value.
        if (q.next()) {
            data.configurationID = q.value(0).toInt();
            data.username = q.value(1).toString();
            data.password = q.value(2).toString();
        }
    } catch (const std::exception &e) {
        logException(QStringLiteral("Fehler bei Ermittlung Autologin-Benutzer: "), e);
    }
    return data;
}
