/*
 * Reads and replaces the settings row of one configuration, keeps a copy in FailureReaction and
 * deletes log rows past the keep time. GetFailureSettings and LoadFailureReaction share one read;
 * only the first tests rights before it. A change runs in a fixed order: switches checked, rights
 * tested, row replaced in a transaction, reaction reloaded, log cleaned up. The clean-up reads the
 * row again and uses that result, not the copy loaded before. Failures come back as negative codes
 * or as log lines; exceptions of the read end in readSettings.
 */
#include "marlun/model/MarlunFehlereinstellungen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

#include <QSqlQuery>

namespace
{
const QString kSource = QStringLiteral("marlun_fehlereinstellungen");
// The select in readSettings spells this table name out itself, so a renamed table must be changed
// there too.
const QString kSettingsTable = QStringLiteral("RUVO_FEHLERREAKTION");
const QString kLogTable = QStringLiteral("RUVO_FEHLERLOG");

const TMarlunGuards kGuards(kSource);

const TMarlunLogLine info(kSource, TLogging::LevelInfo);
const TMarlunLogLine error(kSource, TLogging::LevelError);

// The values that stand for a configuration without a row. The -1 keeps "nothing stored" apart
// from a stored 0, and the clean-up relies on it: a keep time of -1 deletes nothing, while 0 has a
// meaning of its own.
FailureSettingsEntry noSettings()
{
    FailureSettingsEntry s;
    s.savefailures = -1;
    s.failurekeeptime = -1;
    s.printfailures = -1;
    s.MailFailures = -1;
    s.Relaisbox = 0;
    return s;
}

// The -1 that a read gives for a missing row is no switch value, so handing such a result back
// unchanged to ChangeFailureSettings ends in -3.
bool isSwitch(int32_t v) { return v == 0 || v == 1; }
} // namespace

TMarlunFehlereinstellungen::TMarlunFehlereinstellungen(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

// Resets the output first, so a caller never sees values of an earlier read. A missing row counts
// as success: true, returncode 0 and the values of noSettings.
bool TMarlunFehlereinstellungen::readSettings(int32_t ConfigurationID, FailureSettingsEntry &out, const QString &method)
{
    out = noSettings();
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select fehler_sichern_db, loeschzeit_logeintraege, fehler_drucken, "
                                                  "druckername, fehler_mailen, fehlerrelais from ruvo_fehlerreaktion "
                                                  "where konfigurationid = ?"),
                                   {ConfigurationID});
        // The values are taken by position, so the column order of the select must match these
        // indexes. A NULL number reads as 0, not as -1.
        if (q.next()) {
            out.savefailures = q.value(0).toInt();
            out.failurekeeptime = q.value(1).toInt();
            out.printfailures = q.value(2).toInt();
            out.printername = q.value(3).toString();
            out.MailFailures = q.value(4).toInt();
            out.Relaisbox = q.value(5).toInt();
        }
        out.returncode = 0;
        return true;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, method + QStringLiteral(": ") + QString::fromUtf8(e.what()), e);
        out.returncode = -2;
        return false;
    }
}

FailureSettingsEntry TMarlunFehlereinstellungen::GetFailureSettings()
{
    info(QStringLiteral("GetFailureSettings"));
    FailureSettingsEntry r = noSettings();
    if (!PassGuard(kGuards.Of(QStringLiteral("GetFailureSettings"), 4000, QLatin1Char('L'), -1),
                   FPermissionMgr, FDB, r.returncode))
        return r;
    readSettings(FPermissionMgr.User().ConfigurationID, r, QStringLiteral("GetFailureSettings"));
    return r;
}

// Reads into a local entry first: without a user or after a failed read, the reaction loaded
// before stays in force together with its configuration number.
bool TMarlunFehlereinstellungen::LoadFailureReaction()
{
    const int32_t configuration = FPermissionMgr.User().ConfigurationID;
    if (FPermissionMgr.User().UserID == -1 || configuration < 0)
        return false;
    FailureSettingsEntry s;
    if (!readSettings(configuration, s, QStringLiteral("LoadFailureReaction")))
        return false;
    FailureReaction = s;
    ReactionConfigurationID = configuration;
    return true;
}

int32_t TMarlunFehlereinstellungen::ChangeFailureSettings(int32_t SaveFailures, int32_t FailureKeepTime,
                                                          int32_t PrintFailures, const QString &PrinterName,
                                                          int32_t EMailFailures, int32_t UseRelaisBox)
{
    info(QStringLiteral("ChangeFailureSettings"));
    // Tested before the rights, so a wrong switch gives -3 even when nobody is logged in.
    if (!isSwitch(SaveFailures) || !isSwitch(PrintFailures) || !isSwitch(EMailFailures) || !isSwitch(UseRelaisBox))
        return -3;
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("ChangeFailureSettings"), 4000, QLatin1Char('S'), -1),
                   FPermissionMgr, FDB, result))
        return result;
    // A second right on top of the one on 4000. Its refusal shares the code -2 with a failed
    // write, so the caller cannot tell the two apart.
    if (!PassGuard(kGuards.Of(QStringLiteral("ChangeFailureSettings"), 4003, QLatin1Char('S'), -2),
                   FPermissionMgr, FDB, result))
        return result;
    const int32_t configuration = FPermissionMgr.User().ConfigurationID;
    {
        // The old row goes and the new one comes in one transaction: a
        // failed insert keeps the old row.
        std::lock_guard<std::recursive_mutex> lock(FDB.FLock);
        // Declared after the lock and therefore destroyed before it: on an early return the
        // transaction ends while the lock is still held.
        TMarlunTransaction transaction(FDB);
        if (!transaction.Active())
            return -2;
        if (!FDB.DeleteSQL(kSettingsTable, QStringLiteral("where konfigurationid = ?"), {configuration}, false))
            return -2;
        if (!FDB.InsertSQL(kSettingsTable,
                           {{QStringLiteral("konfigurationid"), configuration},
                            {QStringLiteral("fehler_sichern_db"), SaveFailures},
                            {QStringLiteral("loeschzeit_logeintraege"), FailureKeepTime},
                            {QStringLiteral("fehler_drucken"), PrintFailures},
                            {QStringLiteral("druckername"), PrinterName},
                            {QStringLiteral("fehler_mailen"), EMailFailures},
                            {QStringLiteral("fehlerrelais"), UseRelaisBox}},
                           false))
            return -2;
        if (!transaction.Commit())
            return -2;
    }
    // With saving on for 6 months and the other switches 0 the line reads "Speichernoption: 6
    // Monate Druckenoption: Drucken ist aus E-Mail: ist aus Relaisbox: ist aus".
    QString summary = QStringLiteral("ChangeFailureSettings: Speichernoption: ");
    summary += SaveFailures == 1 ? QString::number(FailureKeepTime) + QStringLiteral(" Monate")
                                 : QStringLiteral("Speichern ist aus");
    summary += PrintFailures == 1 ? QStringLiteral(" Druckenoption: ") + PrinterName
                                  : QStringLiteral(" Druckenoption: Drucken ist aus");
    summary += EMailFailures == 1 ? QStringLiteral(" E-Mail: ist an") : QStringLiteral(" E-Mail: ist aus");
    summary += UseRelaisBox == 1 ? QStringLiteral(" Relaisbox: ist an") : QStringLiteral(" Relaisbox: ist aus");
    // A stored change is no error.
    info(summary);
    // The reaction follows the new settings at once, whatever the clean-up's
    // right test says.
    LoadFailureReaction();
    // The row is committed by now, so the result stays 0 even when the clean-up is refused or
    // fails.
    CleanUpFailureLog();
    return 0;
}

// Needs two rights: "S" on 3005 here and, through GetFailureSettings, "L" on 4000. Without the
// second it logs an error and deletes nothing.
void TMarlunFehlereinstellungen::CleanUpFailureLog()
{
    info(QStringLiteral("CleanUpFailureLog"));
    int32_t refused = 0;
    if (!PassGuard(kGuards.Of(QStringLiteral("CleanUpFailureLog"), 3005, QLatin1Char('S'),
                              QStringLiteral(": Keine Berechtigung für Objekt "), -1),
                   FPermissionMgr, FDB, refused))
        return;
    const int32_t configuration = FPermissionMgr.User().ConfigurationID;
    FailureSettingsEntry s = GetFailureSettings();
    if (s.returncode != 0) {
        error(QStringLiteral("CleanUpFailureLog: Problem beim Laden der Fehlerreaktionen ") + QString::number(s.returncode));
        return;
    }
    // The reaction takes over the settings just read before the keep time is judged, so it changes
    // even when nothing is deleted below.
    FailureReaction = s;
    ReactionConfigurationID = configuration;
    // Only saving switched on makes 0 mean "never". With saving off, a keep time of 0 passes both
    // tests, the cut-off is today and the configuration's rows up to it are deleted.
    if (s.savefailures != 0 && s.failurekeeptime == 0) {
        // Saving on and keep time 0 is "never delete failures", the setting
        // of every new configuration: nothing to delete, nothing wrong.
        info(QStringLiteral("CleanUpFailureLog: Fehler werden nie gelöscht, nichts gelöscht"));
        return;
    }
    if (s.failurekeeptime < 0) {
        // No settings row (or a negative keep time): the cut-off would lie in
        // the future and take the whole log.
        error(QStringLiteral("CleanUpFailureLog: keine gültige Aufbewahrungszeit (%1), nichts gelöscht")
                  .arg(s.failurekeeptime));
        return;
    }
    // Calendar months back, the day clamped to the end of a shorter month.
    const QDate limit = Now().date().addMonths(-s.failurekeeptime);
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("CleanUpFailureLog - Lösche: <= ") + DateTexts::DateToText(limit));
    // The comparison includes the cut-off itself, and rows of other configurations stay untouched.
    if (!FDB.DeleteSQL(kLogTable, QStringLiteral("where konfigurationid = ? and datum <= ?"), {configuration, limit}, true))
        error(QStringLiteral("Fehler beim Bereinigen des Fehlerlogs"));
}
