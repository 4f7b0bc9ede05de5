/*
 * Carries out login, logout, user creation and configuration creation on top of the user manager,
 * the permissions and the database. Creating a user runs in three stages: InsertUser checks the
 * caller, InsertUserInternal turns the password into its stored form, and insertUserRow writes the
 * user and display rows. InsertConfiguration enters at the last stage, inside its own transaction,
 * because it already has a stored password. The steps share the user held by FUsers, so logout
 * finishes what needs that user before it resets the ids. A caught database error is logged;
 * whether it ends the operation depends on the step.
 */
#include "marlun/model/LoginOperations.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBenutzer.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/MarlunKonfigurationen.h"
#include "marlun/model/UserDb.h"

#include <QDate>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>

namespace
{
// Has to stand before the two log lines: objects of one file are initialised in the order of their
// definition, and both are built from this text.
const QString kSource = QStringLiteral("Marlun allgemein");

const TMarlunLogLine logError(kSource, TLogging::LevelError);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);

// Highest value of a column plus one, inside the running transaction.
int32_t nextId(TMarlunDatenbank &db, const QString &sql, std::initializer_list<QVariant> binds)
{
    // max() over no rows still yields one row holding null, which toInt() turns into 0, so the
    // first id is 1. With ids 1, 2 and 5 the answer is 6: gaps stay open, but the number of a
    // deleted last row is handed out again.
    QSqlQuery q = userdb::Exec(db, sql, binds);
    return (q.next() ? q.value(0).toInt() : 0) + 1;
}
} // namespace

// Keeps references, so the four managers must outlive this object. FDisplay gets the same database
// and permissions, which is why its reads give the rows of the user who is logged in.
TLoginOperations::TLoginOperations(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions,
                                   TMarlunBenutzer &users, TMarlunKonfigurationen &configurations)
    : FDB(database), FPermissions(permissions), FUsers(users), FConfigurations(configurations),
      FDisplay(database, permissions)
{
}

int32_t TLoginOperations::LoginUser(const QString &username, const QString &password, int32_t konfigurationID)
{
    // The number goes back to the caller unchanged; only one above 0 counts as a login and runs
    // the hook.
    const int32_t result = FUsers.LoginUser(username, password, konfigurationID);
    // An empty std::function throws when called, so each hook is tested first and may be left
    // unset.
    if (result > 0 && AfterLogin)
        AfterLogin();
    return result;
}

int32_t TLoginOperations::LogoutUser()
{
    // Tested before the right, so a locked application answers -2 even to a user who may not log
    // out.
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("LogoutUser: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -2;
    }
    if (!FPermissions.Has(PermissionObject::CloseAndLogout, QLatin1Char('S'))) {
        logError(QStringLiteral("LogoutUser - Keine Schreibberechtigung für Objekt 4010"));
        return -1;
    }
    if (BeforeLogout)
        BeforeLogout();
    // Has to come before the ids are reset, since the event is recorded from FUsers.user itself.
    FUsers.LogUserLoginEvent(FUsers.user, QLatin1Char('O'));
    const QString name = FUsers.user.UserName;
    // -1 marks that nobody is logged in; InsertUser tests UserID for it.
    FUsers.user.UserID = -1;
    FUsers.user.ConfigurationID = -1;
    // The rights go with the user.
    FPermissions.Clear();
    FDB.FSystemStarted = false;
    if (ClearCaches)
        ClearCaches();
    logDetail(QStringLiteral("LogoutUser: Benutzerabmeldung von %1").arg(name));
    try {
        // By now the user, the rights and the caches are gone, so -1 from here means a connection
        // that failed to close, not a user still logged in. A hook answering false is turned into
        // an exception to share the log path with one that throws; an unset hook counts as closed.
        if (CloseConnection && !CloseConnection())
            throw std::runtime_error("the connection could not be closed");
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("LogoutUser - Datenbankfehler: "), e);
        return -1;
    }
    return 0;
}

int32_t TLoginOperations::InsertUser(int32_t configurationID, const QString &username, const QString &password,
                                     const QString &realname, int32_t usergroupid, int32_t mayClose)
{
    const TruvoUser &me = FUsers.user;
    if (me.UserID == -1)
        return -1;
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("InsertUser - versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -1;
    }
    // For a creator in configuration 3, a new user in 3 needs the right for the own configuration,
    // a new user in 4 the right for others.
    const int32_t object = configurationID == me.ConfigurationID ? PermissionObject::UsersOwnConfiguration
                                                                 : PermissionObject::UsersOtherConfiguration;
    if (!FPermissions.Has(object, QLatin1Char('S'))) {
        logError(QStringLiteral("InsertUser - Keine Schreibberechtigung für Objekt 4005"));
        return -1;
    }
    // Lower group numbers rank higher: a creator of group 2 may create users of group 2 or 3, but
    // not of group 1.
    if (usergroupid < me.UserGroupID) {
        logError(QStringLiteral("InsertUser: Benutzergruppe > als eigene nicht erlaubt!"));
        return -1;
    }
    return InsertUserInternal(configurationID, username, password, realname, usergroupid, true, mayClose);
}

// Makes none of InsertUser's checks on login, lock, right and group; the caller must have settled
// them. The hash is derived before a transaction is opened, so a failed derivation leaves the
// database untouched.
int32_t TLoginOperations::InsertUserInternal(int32_t configurationID, const QString &username, const QString &password,
                                             const QString &realname, int32_t usergroupid, bool ownTransaction,
                                             int32_t mayClose)
{
    const QString stored = TMarlunBenutzer::GeneratePasswordHash(password);
    if (stored.isEmpty()) {
        logError(QStringLiteral("InsertUserInternal: Passwortableitung nicht verfügbar, Benutzer %1 nicht angelegt").arg(username));
        return -1;
    }
    return insertUserRow(configurationID, username, stored, realname, usergroupid, ownTransaction, mayClose);
}

// With ownTransaction false the caller must have begun a transaction and has to end it: a failure
// then returns without a rollback, and rows written so far stay in the caller's transaction.
int32_t TLoginOperations::insertUserRow(int32_t configurationID, const QString &username, const QString &storedPassword,
                                        const QString &realname, int32_t usergroupid, bool ownTransaction,
                                        int32_t mayClose)
{
    // InsertConfiguration calls in here while it holds a guard on the same database, so the guard
    // has to allow nesting.
    auto guard = userdb::Guard(FDB);
    // Set only after Begin has returned, so no path rolls back a transaction that was not opened
    // here.
    bool began = false;
    const QString insertSql = QStringLiteral("insert into ruvo_benutzer (konfigurationid, benutzerid, datum, uhrzeit, benutzername, passwort, "
                                             "personenname, sperrkennzeichen, benutzergruppenID, mayclose) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    try {
        if (ownTransaction) {
            userdb::Begin(FDB);
            began = true;
        }
        // A second user of one name would lock both out (the login refuses
        // a name it finds twice).
        if (const int32_t holder = FUsers.UserOfName(configurationID, username); holder > 0) {
            logError(QStringLiteral("InsertUser: Benutzername %1 in Konfiguration %2 schon vergeben (Benutzer-ID %3)")
                         .arg(username).arg(configurationID).arg(holder));
            if (began)
                userdb::Rollback(FDB);
            return UserResult::NameTaken;
        }
        // Ids count per configuration, so user 1 can exist in several of them, and only the pair
        // of configuration and user id names one user.
        const int32_t id = nextId(FDB, QStringLiteral("select max(benutzerid) from ruvo_benutzer where konfigurationid = ?"), {configurationID});
        // The inner try exists to log the failing statement with its text; errors of the other
        // steps go to the outer catch.
        try {
            userdb::Exec(FDB, insertSql, {configurationID, id, QDate::currentDate(), QTime::currentTime(), username,
                                          storedPassword, realname, QStringLiteral(" "), usergroupid, mayClose});
        } catch (const std::exception &e) {
            userdb::LogStatementError(QStringLiteral("InsertSQL: "), insertSql, e);
            if (began)
                userdb::Rollback(FDB);
            return -1;
        }
        auto rollback = [&] {
            if (began)
                userdb::Rollback(FDB);
            return -1;
        };
        bool deleteFailed = false;
        // The creator's own settings, or the defaults when no row is stored, are the template for
        // the new user.
        DisplaySettingsEntry settings = FDisplay.ReadDisplaySettings();
        settings.fanspacing = 5;
        // The two ways to fail are treated differently. A failed delete gives up the user; a
        // failed insert is only logged, and a user without a settings row is later shown the
        // defaults.
        if (FDisplay.ReplaceSettingsRow(configurationID, id, settings, &deleteFailed))
            logDetail(QStringLiteral("Anzeigeeigenschaften Benutzer %1 in Konfiguration %2 erzeugt.").arg(username).arg(configurationID));
        else if (deleteFailed)
            return rollback();
        else
            logError(QStringLiteral("Fehler beim Speichern der Anzeigeeigenschaften. SQL: ruvo_anzeigeeigenschaften"));
        // Window sizes and places come from the creator, while the view starts afresh at zoom 100
        // in zone 1. Unlike the settings insert, any failure to store this row gives up the user.
        DisplayPositionEntry position = FDisplay.LoadDisplayPosition();
        position.zoomfactor = 100;
        position.xpos = 0;
        position.ypos = 0;
        position.lastzone = 1;
        if (!FDisplay.ReplacePositionRow(configurationID, id, position))
            return rollback();
        if (began)
            userdb::Commit(FDB);
        logDetail(QStringLiteral("Anzeigenpositionen Benutzer %1 in Konfiguration %2 erzeugt.").arg(username).arg(configurationID));
        return id;
    } catch (const std::exception &e) {
        if (began)
            userdb::Rollback(FDB);
        Log()->SendException(kSource, QStringLiteral("InsertUserInternal - Datenbankfehler: "), e);
        return -1;
    }
}

int32_t TLoginOperations::InsertConfiguration(const QString &name, const QString &rootzone, const QString &floorplan)
{
    if (!userdb::Started(FDB)) {
        logError(QStringLiteral("InsertConfiguration: Datenbankverbindung nicht gestartet"));
        return -1;
    }
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("InsertConfiguration - versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -1;
    }
    if (!FPermissions.Has(PermissionObject::Configurations, QLatin1Char('S'))) {
        logError(QStringLiteral("InsertCOnfiguration - Keine Schreibberechtigung für Objekt 1000"));
        return -1;
    }
    // The answer if the last step fails: -1, or -2 once the first user has failed too. Success
    // answers the id whatever stands here.
    int32_t value = -1;
    auto guard = userdb::Guard(FDB);
    int32_t id = 0;
    // Has its own try because a Begin that throws leaves nothing to roll back.
    try {
        userdb::Begin(FDB);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("InsertConfiguration: "), e);
        return -1;
    }
    FConfigurations.FConfigCount = -1;
    const QString configSql = QStringLiteral("insert into ruvo_konfiguration (konfigurationid, konfigurationbezeichnung, assistentanfrage) values (?, ?, 1)");
    try {
        id = nextId(FDB, QStringLiteral("select max(konfigurationid) from ruvo_konfiguration"), {});
        userdb::Exec(FDB, configSql, {id, name});
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("InsertSQL: "), configSql, e);
        userdb::Rollback(FDB);
        return -1;
    }
    // Best effort: the first control computer and the failure reactions.
    const QString computerSql = QStringLiteral("insert into ruvo_rechner (konfigurationID, rechnerid, ipadresse, rechnerip) values (?, 1, '', '127.0.0.1')");
    // A failure here or at the next insert is logged and the transaction goes on.
    try {
        userdb::Exec(FDB, computerSql, {id});
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("InsertSQL: "), computerSql, e);
    }
    const QString reactionSql = QStringLiteral("insert into ruvo_fehlerreaktion (konfigurationID, fehler_sichern_db, loeschzeit_logeintraege, "
                                               "fehler_drucken, druckername, fehler_mailen) values (?, 1, 0, 0, '', 0)");
    try {
        userdb::Exec(FDB, reactionSql, {id});
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("InsertSQL: "), reactionSql, e);
    }
    // The first user: a copy of the creator with the creator's stored
    // password, so the creator logs into the new configuration as before and
    // no password has to be made up, shown or kept anywhere.
    QString stored;
    // If the query throws or finds no row, stored stays empty and the test below skips the first
    // user. Trimming makes a value of blanks count as empty as well.
    try {
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select passwort from ruvo_benutzer where konfigurationid = ? and benutzerid = ?"),
                                   {FUsers.user.ConfigurationID, FUsers.user.UserID});
        if (q.next())
            stored = q.value(0).toString().trimmed();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("InsertConfiguration: "), e);
    }
    if (stored.isEmpty()) {
        logError(QStringLiteral("InsertConfiguration: Passwort des anlegenden Benutzers nicht gelesen, erster Benutzer nicht angelegt"));
        value = -2;
    } else if (insertUserRow(id, FUsers.user.UserName, stored, FUsers.user.PersonName, FUsers.user.UserGroupID, false, 1) < 1) {
        // Any result below 1 counts as failed, a taken name included. The configuration is still
        // completed, since only value changes.
        value = -2;
    }
    const QString zoneSql = QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, bezeichnung, raumplan, parentID) values (?, 1, ?, ?, 0)");
    // Insert and commit share one try: if either fails, the configuration, its user and the other
    // rows are rolled back together. Zone id 1 matches the last zone that insertUserRow stores for
    // the first user.
    try {
        userdb::Exec(FDB, zoneSql, {id, rootzone, floorplan});
        userdb::Commit(FDB);
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("InsertSQL: "), zoneSql, e);
        userdb::Rollback(FDB);
        return value;
    }
    logDetail(QStringLiteral("Neue Konfiguration hinzugefügt: %1").arg(name));
    // Runs after the commit, so the hook finds the configuration stored and cannot undo it through
    // this transaction. The database guard is still held during the call.
    if (InsertDefaultColors)
        InsertDefaultColors(id);
    return id;
}
