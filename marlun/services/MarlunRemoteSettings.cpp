/*
 * Reads and writes the single row a configuration has in the settings table. Reading falls back to
 * defaults when it cannot deliver a row, while the writing methods log the reason and return -1.
 * Both setters pass the same guard, then take the database lock, open a transaction and choose
 * between update and insert by whether the row exists. Each setter writes its own columns only, so
 * settings and login can be changed independently. The renewal of the password form goes its own
 * way: it asks for the matching password instead of a permission.
 */
#include "marlun/services/MarlunRemoteSettings.h"

#include "gemeinsamme_bibliotheken/crypto/RemotePassword.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/UserDb.h"

#include <stdexcept>

namespace
{
const QString kSource = QStringLiteral("marlun_remotesettings");
// Used by the updates and inserts only; the select statements spell the table name out, so a
// rename has to cover both.
const QString kTable = QStringLiteral("ruvo_remotesettings");
} // namespace

QString RemotePasswordHash(const QString &password)
{
    const QString stored = RemotePassword::Derive(password);
    // An empty form becomes an exception so that it can never be stored as a password hash. Both
    // callers in this file run inside a try block and turn it into -1.
    if (stored.isEmpty())
        throw std::runtime_error("Passwortableitung nicht verfügbar");
    return stored;
}

TMarlunRemoteSettings::TMarlunRemoteSettings(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

RemoteSettings TMarlunRemoteSettings::Defaults()
{
    RemoteSettings r;
    r.OPC = 0;
    r.OPCHTTPS = 0;
    r.OPCPort = 1024;
    r.StatusWebsite = 0;
    r.StatusHTTPS = 0;
    r.StatusPort = 80;
    r.RefreshInterval = 0;
    // Marks values that come from no row; GetRemoteSettings sets it to 0 only once a row has been
    // read.
    r.IsInitial = 1;
    return r;
}

RemoteSettings TMarlunRemoteSettings::GetRemoteSettings(int32_t ConfigurationID)
{
    // Starting from the defaults gives every early return, a missing row and a failed query the
    // same complete result.
    RemoteSettings r = Defaults();
    if (!FDB.FSystemStarted) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("GetRemoteSettings: Funktion vor eigentlichem Systemstart aufgerufen."));
        return r;
    }
    if (FDB.FLocked) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("GetRemoteSettings: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return r;
    }
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select opc, opchttps, opcport, statuswebsite, statushttps, statusport, "
                                                  "refreshinterval, username, passwordhash from ruvo_remotesettings "
                                                  "where konfigurationid = ?"),
                                   {ConfigurationID});
        // Columns are read by position, so the order in the select must match the indexes 0 to 8.
        // A NULL column replaces the default as well: a NULL opcport arrives as 0, not as 1024.
        if (q.next()) {
            r.OPC = q.value(0).toInt();
            r.OPCHTTPS = q.value(1).toInt();
            r.OPCPort = q.value(2).toInt();
            r.StatusWebsite = q.value(3).toInt();
            r.StatusHTTPS = q.value(4).toInt();
            r.StatusPort = q.value(5).toInt();
            r.RefreshInterval = q.value(6).toInt();
            r.username = q.value(7).toString();
            r.PasswordHash = q.value(8).toString();
            r.IsInitial = 0;
        }
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("GetRemoteSettings OPC-Status: ") + QString::number(r.OPC));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetRemoteSettings: "), e);
    }
    return r;
}

// Shared entry check of the two setters. The first condition that fails is logged under the given
// method name and ends the check, so the permission is asked for only when the database is started
// and not locked.
bool TMarlunRemoteSettings::passWriteGuard(const QString &method)
{
    if (!FDB.FSystemStarted) {
        Log()->Send(TLogging::LevelError, kSource, method + QStringLiteral(": Datenbankverbindung nicht gestartet"));
        return false;
    }
    if (FDB.FLocked) {
        Log()->Send(TLogging::LevelError, kSource, method + QStringLiteral(": versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return false;
    }
    if (!FPermissionMgr.Has(PermissionObject, QLatin1Char('S'))) {
        Log()->Send(TLogging::LevelError, kSource,
                    method + QStringLiteral(": Keine Berechtigung für Objekt ") + QString::number(PermissionObject));
        return false;
    }
    return true;
}

// Takes no lock itself: both setters call it under the database lock and inside their transaction,
// so that the check and the write it decides belong together.
bool TMarlunRemoteSettings::rowExists(int32_t ConfigurationID)
{
    QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select count(*) from ruvo_remotesettings where konfigurationid = ?"),
                               {ConfigurationID});
    return q.next() && q.value(0).toInt() > 0;
}

int32_t TMarlunRemoteSettings::SetRemoteSettings(int32_t ConfigurationID, int32_t OPC, int32_t OPCHTTPS, int32_t OPCPort,
                                                 int32_t StatusWebsite, int32_t StatusHTTPS, int32_t StatusPort,
                                                 int32_t RefreshInterval)
{
    // Logged ahead of the guard, so a refused attempt leaves a trace too.
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("SetRemoteSettings: ") + QString::number(ConfigurationID) + QStringLiteral(" - ") +
                    QString::number(OPC));
    if (!passWriteGuard(QStringLiteral("SetRemoteSettings")))
        return -1;
    // User name and password hash are not in this list, so an update leaves the stored login as it
    // is.
    const SqlValues values{{QStringLiteral("opc"), OPC},
                           {QStringLiteral("opchttps"), OPCHTTPS},
                           {QStringLiteral("opcport"), OPCPort},
                           {QStringLiteral("statuswebsite"), StatusWebsite},
                           {QStringLiteral("statushttps"), StatusHTTPS},
                           {QStringLiteral("statusport"), StatusPort},
                           {QStringLiteral("refreshinterval"), RefreshInterval}};
    try {
        auto lock = userdb::Guard(FDB);
        TMarlunTransaction tx(FDB);
        if (!tx.Active())
            return -1;
        bool stored;
        if (rowExists(ConfigurationID)) {
            stored = FDB.UpdateSQL(kTable, values, QStringLiteral("where konfigurationid = ?"), {ConfigurationID}, false);
        } else {
            SqlValues row = values;
            // The key is needed only for the insert; the update names it in its where clause.
            row.prepend({QStringLiteral("konfigurationid"), ConfigurationID});
            stored = FDB.InsertSQL(kTable, row, false);
        }
        // A failed write skips the commit, and a failed commit counts as not stored.
        if (!stored || !tx.Commit())
            return -1;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in SetRemoteSettings: "), e);
        return -1;
    }
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Konfiguration ") + QString::number(ConfigurationID) + QStringLiteral(" geändert"));
    return 0;
}

// Reads the stored form, checks the password against it and writes the new form, all under one
// database lock. The transaction is opened only when there is something to replace.
int32_t TMarlunRemoteSettings::RenewRemotePasswordHash(int32_t ConfigurationID, const QString &Password)
{
    const QString method = QStringLiteral("RenewRemotePasswordHash");
    if (!FDB.FSystemStarted || FDB.FLocked) {
        Log()->Send(TLogging::LevelError, kSource, method + QStringLiteral(": Datenbank nicht gestartet oder Anwendung gesperrt"));
        return -1;
    }
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select passwordhash from ruvo_remotesettings where konfigurationid = ?"), {ConfigurationID});
        if (!q.next())
            return -1;
        const QString stored = q.value(0).toString();
        // Ends the select before the update runs; the stored form has already been copied out.
        q.finish();
        const RemotePassword::Form form = RemotePassword::FormOf(stored);
        // Decided before the password is compared, so a result of 1 does not say that Password is
        // right.
        if (form == RemotePassword::Form::Current)
            return 1;
        // Only the old form of this very password is replaced: the caller
        // proves it knows the password, so no right is needed.
        if (form != RemotePassword::Form::Legacy || !RemotePassword::Matches(Password, stored)) {
            Log()->Send(TLogging::LevelError, kSource, method + QStringLiteral(": gespeicherte Form passt nicht, nichts geändert"));
            return -1;
        }
        const SqlValues values{{QStringLiteral("passwordhash"), RemotePasswordHash(Password)}};
        TMarlunTransaction tx(FDB);
        if (!tx.Active())
            return -1;
        // Written only over the form that was checked.
        if (!FDB.UpdateSQL(kTable, values, QStringLiteral("where konfigurationid = ? and passwordhash = ?"), {ConfigurationID, stored}, false)
            || !tx.Commit())
            return -1;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in RenewRemotePasswordHash: "), e);
        return -1;
    }
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Remote-Passwort der Konfiguration %1 in die gesalzene Form umgestellt").arg(ConfigurationID));
    return 0;
}

int32_t TMarlunRemoteSettings::SetRemoteLogin(int32_t ConfigurationID, const QString &UserName, const QString &Password)
{
    // The password is never logged.
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("SetRemoteLogin: ") + QString::number(ConfigurationID) + QStringLiteral(" - ") + UserName);
    if (!passWriteGuard(QStringLiteral("SetRemoteLogin")))
        return -1;
    try {
        // Derived before the lock and the transaction, so the deliberately slow calculation holds
        // up no other database user, and a failure ends here with nothing written.
        const QString hash = RemotePasswordHash(Password);
        const SqlValues login{{QStringLiteral("username"), UserName}, {QStringLiteral("passwordhash"), hash}};
        auto lock = userdb::Guard(FDB);
        TMarlunTransaction tx(FDB);
        if (!tx.Active())
            return -1;
        bool stored;
        if (rowExists(ConfigurationID)) {
            stored = FDB.UpdateSQL(kTable, login, QStringLiteral("where konfigurationid = ?"), {ConfigurationID}, false);
        } else {
            // A configuration without a row gets one with the default
            // settings and this login.
            const RemoteSettings d = Defaults();
            SqlValues row{{QStringLiteral("konfigurationid"), ConfigurationID},
                          {QStringLiteral("opc"), d.OPC},
                          {QStringLiteral("opchttps"), d.OPCHTTPS},
                          {QStringLiteral("opcport"), d.OPCPort},
                          {QStringLiteral("statuswebsite"), d.StatusWebsite},
                          {QStringLiteral("statushttps"), d.StatusHTTPS},
                          {QStringLiteral("statusport"), d.StatusPort},
                          {QStringLiteral("refreshinterval"), d.RefreshInterval}};
            // Completes the eight columns above with the two of the login, so a new row has all
            // ten, for example opcport 1024 and statusport 80 with both services off. From then on
            // GetRemoteSettings reports IsInitial 0.
            row += login;
            stored = FDB.InsertSQL(kTable, row, false);
        }
        if (!stored || !tx.Commit())
            return -1;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in SetRemoteLogin: "), e);
        return -1;
    }
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Konfiguration ") + QString::number(ConfigurationID) + QStringLiteral(" geändert"));
    return 0;
}
