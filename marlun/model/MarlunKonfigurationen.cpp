/*
 * Counts, reads, renames and deletes configurations. The two reading methods ask for an open,
 * unlocked database but no login, while the changing ones also check a permission before their
 * first statement. FConfigCount ties the methods together: GetConfigurationCount fills it,
 * GetConfiguration checks its index against it and DeleteConfiguration clears it. A delete takes
 * its tables from ConfigurationTables, which joins a fixed list with what the database catalogue
 * reports, and runs them all in one transaction.
 */
#include "marlun/model/MarlunKonfigurationen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_konfiguration");

const TMarlunLogLine logError(kSource, TLogging::LevelError);
const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);

// The tables in the order the configuration delete has always used.
const char *const kFixedOrder[] = {
    "ruvo_mailsender", "ruvo_mailempfaenger", "ruvo_mailserver", "ruvo_fehlerreaktion", "ruvo_fehlerlog",
    "ruvo_anzeigeeigenschaften", "ruvo_benutzer", "ruvo_zonenluefter", "ruvo_luefterzonen", "ruvo_scanning",
    "ruvo_interface", "ruvo_rechner", "ruvo_luefter", "ruvo_luefterdetails", "ruvo_zeitschaltuhrluefter",
    "ruvo_zeitschaltuhrdetails", "ruvo_zeitschaltuhr",
};
} // namespace

TMarlunKonfigurationen::TMarlunKonfigurationen(TMarlunDatenbank &database, TMarlunBerechtigungen &permissionMgr)
    : FDB(database), FPermissionMgr(permissionMgr)
{
}

// Tests for the open database before the lock, so -1 wins when both apply. A failed query gives 0.
int32_t TMarlunKonfigurationen::GetConfigurationCount()
{
    if (!userdb::Started(FDB)) {
        logError(QStringLiteral("GetConfigurationCount: Funktion vor eigentlichem Systemstart aufgerufen."));
        return -1;
    }
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("GetConfigurationCount: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -2;
    }
    // Stands after both checks, so a cached count is not handed out while the application is
    // locked. The value is served until FConfigCount is -1 again; code that adds a configuration
    // has to reset it, or GetConfiguration refuses the new last index.
    if (FConfigCount >= 0) {
        logDetail(QStringLiteral("Anzahl Konfigurationen: %1").arg(FConfigCount));
        return FConfigCount;
    }
    try {
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select count(*) as confcount from ruvo_konfiguration"));
        const int32_t count = q.next() ? q.value(0).toInt() : 0;
        FConfigCount = count;
        logDetail(QStringLiteral("Anzahl Konfigurationen: %1").arg(count));
        return count;
    } catch (const std::exception &e) {
        // FConfigCount stays at -1 here, so the next call asks the database again and the 0 is not
        // kept.
        Log()->SendException(kSource, QStringLiteral("GetConfigurationCount: "), e);
        return 0;
    }
}

ConfigurationEntry TMarlunKonfigurationen::GetConfiguration(int32_t index)
{
    logInfo(QStringLiteral("GetConfiguration"));
    ConfigurationEntry entry;
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("GetConfiguration: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return entry;
    }
    // An index below 1 is refused without a query. A refused count of -1 or -2 is smaller than
    // every valid index, so the one comparison below covers it as well as an index past the end:
    // with three configurations, index 4 fails because 3 < 4. The log text is the same for all
    // these cases.
    const int32_t count = index >= 1 ? GetConfigurationCount() : -1;
    if (index < 1 || count < index || !userdb::Started(FDB)) {
        logError(QStringLiteral("GetConfiguration: Funktion vor eigentlichem Systemstart aufgerufen."));
        return entry;
    }
    try {
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select konfigurationid, konfigurationbezeichnung, assistentanfrage "
                                                       "from ruvo_konfiguration order by konfigurationid"));
        // The index is a position, not an id: with the ids 2, 5 and 9, index 2 gives configuration
        // 5. Each call runs the query again and steps through it from the start. If the row has
        // gone since the count was cached, the loop ends without a match and the default entry is
        // returned.
        int32_t position = 0;
        while (q.next()) {
            if (++position == index) {
                entry.configurationID = q.value(0).toInt();
                entry.ConfigurationName = q.value(1).toString();
                entry.ConfigurationAssistantRun = q.value(2).toInt();
                logDetail(QStringLiteral("GetConfiguration: Index %1 %2").arg(index).arg(entry.ConfigurationName));
                break;
            }
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetConfiguration: "), e);
    }
    return entry;
}

int32_t TMarlunKonfigurationen::UpdateConfiguration(int32_t configurationID, const QString &name)
{
    logInfo(QStringLiteral("UpdateSQLConfiguration: %1 - %2").arg(configurationID).arg(name));
    if (!userdb::Started(FDB)) {
        logError(QStringLiteral("UpdateConfiguration: Datenbankverbindung nicht gestartet"));
        return -1;
    }
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("UpdateConfiguration: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -1;
    }
    // The refusals all return -1, as a failed statement does, so only the log tells the caller's
    // cases apart.
    if (!FPermissionMgr.Has(PermissionObject::Configurations, QLatin1Char('S'))) {
        logError(QStringLiteral("UpdateConfiguration: Keine Berechtigung für Objekt %1").arg(PermissionObject::Configurations));
        return -1;
    }
    // The values are bound in the order of the question marks, the name first and then the id.
    const QString sql = QStringLiteral("update ruvo_konfiguration set konfigurationbezeichnung = ? where konfigurationid = ?");
    if (!userdb::ExecInOwnTransaction(FDB, QStringLiteral("UpdateSQL: "), sql, {name, configurationID}))
        return -1;
    logDetail(QStringLiteral("Konfiguration %1geändert").arg(configurationID));
    return 0;
}

// Clears the value that GetConfiguration returns as ConfigurationAssistantRun. It tests for a
// logged-in user, where UpdateConfiguration tests for the open database.
int32_t TMarlunKonfigurationen::DisableConfigurationAssistantFlag(int32_t configurationID)
{
    logInfo(QStringLiteral("DisableConfigurationAssistantFlag: %1").arg(configurationID));
    if (FPermissionMgr.User().UserID == -1) {
        logError(QStringLiteral("DisableConfigurationAssistantFlag: Aufruf vor Anmeldung"));
        return -1;
    }
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("DisableConfigurationAssistantFlag: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -1;
    }
    if (!FPermissionMgr.Has(PermissionObject::Configurations, QLatin1Char('S'))) {
        logError(QStringLiteral("DisableConfigurationAssistantFlag: keine Berechtigung für Objekt %1").arg(PermissionObject::Configurations));
        return -1;
    }
    const QString sql = QStringLiteral("update ruvo_konfiguration set assistentanfrage = 0 where konfigurationid = ?");
    if (!userdb::ExecInOwnTransaction(FDB, QStringLiteral("UpdateSQL: "), sql, {configurationID}))
        return -1;
    logDetail(QStringLiteral("DisableConfigurationAssistantFlag: erfolgreiche Änderung für Konfiguration %1").arg(configurationID));
    return 0;
}

// An exception from the catalogue query is not caught here. DeleteConfiguration calls this inside
// its transaction and rolls back then, so it does not go on with half a list.
QStringList TMarlunKonfigurationen::ConfigurationTables()
{
    QStringList tables;
    // These go in without a look at the catalogue, so each has to exist with a konfigurationid
    // column; otherwise its delete fails and with it the whole transaction.
    for (const char *t : kFixedOrder)
        tables << QString::fromLatin1(t);
    // Every further table with a configuration column, so that a new
    // configuration that reuses the id inherits nothing. The login journal
    // is a record of what happened and stays.
    QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select trim(rf.rdb$relation_name) from rdb$relation_fields rf "
                                                   "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
                                                   "where upper(trim(rf.rdb$field_name)) = 'KONFIGURATIONID' "
                                                   "and coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_blr is null "
                                                   "order by 1"));
    // The query has left out system tables and views, and trimmed the names, which the catalogue
    // pads with blanks.
    while (q.next()) {
        // The catalogue holds unquoted names in upper case. In lower case RUVO_INTERFACE matches
        // the fixed "ruvo_interface" and is not listed a second time.
        const QString name = q.value(0).toString().toLower();
        // ruvo_konfiguration is passed over because it is appended after the loop, behind the
        // tables that carry its id.
        if (name == QLatin1String("ruvo_logins") || name == QLatin1String("ruvo_konfiguration") || tables.contains(name))
            continue;
        // Names come from the database's own catalogue; accept only plain ones.
        bool plain = !name.isEmpty();
        // A table name cannot be bound as a parameter and is pasted into the delete statement. A
        // name with a blank or a quote is left out, and the rows of such a table stay.
        for (QChar c : name)
            plain = plain && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'));
        if (plain)
            tables << name;
    }
    tables << QStringLiteral("ruvo_konfiguration");
    return tables;
}

int32_t TMarlunKonfigurationen::DeleteConfiguration(int32_t configurationID)
{
    logInfo(QStringLiteral("DeleteConfiguration: %1").arg(configurationID));
    if (FPermissionMgr.User().UserID == -1) {
        logError(QStringLiteral("DeleteConfiguration: Aufruf vor Anmeldung"));
        return -1;
    }
    if (userdb::Locked(FDB)) {
        logError(QStringLiteral("DeleteConfiguration: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -1;
    }
    if (!FPermissionMgr.Has(PermissionObject::Configurations, QLatin1Char('S'))) {
        logError(QStringLiteral("DeleteConfiguration: Keine Berechtigung für Objekt %1").arg(PermissionObject::Configurations));
        return -1;
    }
    // Cleared before the work starts, so the count is read anew whether the delete succeeds or
    // not.
    FConfigCount = -1;
    // Declared outside the try block so that it is still held while the catch block rolls back.
    auto guard = userdb::Guard(FDB);
    // Stays false when Begin itself throws; there is no transaction to roll back then.
    bool began = false;
    // Lives outside the try block so that the catch block can log the statement that failed. It is
    // still empty when Begin or the catalogue query threw.
    QString sql;
    try {
        userdb::Begin(FDB);
        began = true;
        // The list is built once, before the first delete. For configuration 7 the first statement
        // is "delete from ruvo_mailsender where konfigurationid = ?" with 7 bound.
        for (const QString &table : ConfigurationTables()) {
            sql = QStringLiteral("delete from %1 where konfigurationid = ?").arg(table);
            userdb::Exec(FDB, sql, {configurationID});
        }
        // An exception from the commit also leads to the catch block, where sql still holds the
        // last delete.
        userdb::Commit(FDB);
        logDetail(QStringLiteral("DeleteConfiguration: Konfiguration %1gelöscht").arg(configurationID));
        return 0;
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("DeleteSQL: "), sql, e);
        if (began)
            userdb::Rollback(FDB);
        logError(QStringLiteral("Fehler beim Löschen einer konfigurationsabhängigen Tabelle"));
        return -1;
    }
}
