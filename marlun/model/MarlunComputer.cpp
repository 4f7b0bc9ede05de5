/*
 * Counts, reads, inserts, changes and deletes the control computers of the current user's
 * configuration. Each method logs its call and passes a guard that can refuse it before the
 * database is touched; the writing methods also ask for the letter "S" on the computers'
 * permission object. The reads run their own select under the userdb guard, while the writes go
 * through the helpers of TMarlunDatenbank. The configuration id comes from the permission manager
 * on each call and is part of each condition, so a computer of another configuration is not
 * reached.
 */
#include "marlun/model/MarlunComputer.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_schnittstellen_und_stacks");
// Permission object whose "S" is needed to insert, update or delete; the two reading methods name
// no object.
constexpr int32_t kComputersObject = 1001;

const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
const TMarlunLogLine logError(kSource, TLogging::LevelError);

const TMarlunGuards kGuards(kSource);
} // namespace

TMarlunComputer::TMarlunComputer(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

int32_t TMarlunComputer::GetComputerCount()
{
    logInfo(QStringLiteral("GetComputerCount"));
    int32_t result = -1;
    // On a refusal the caller gets whatever PassGuard left in result, which starts at -1.
    if (!PassGuard(kGuards.Of(QStringLiteral("GetComputerCount")), FPermissionMgr, FDB, result))
        return result;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select count(*) as pccnt from ruvo_rechner where konfigurationid = ?"),
                                   {FPermissionMgr.User().ConfigurationID});
        result = q.next() ? q.value(0).toInt() : 0;
    } catch (const std::exception &e) {
        // A failed query ends in -1, so it can be told from a configuration without computers,
        // which gives 0.
        Log()->SendException(kSource, QStringLiteral("GetComputerCount: "), e);
        return -1;
    }
    logDetail(QStringLiteral("GetComputerCount: %1").arg(result));
    return result;
}

// Uses CheckGuard instead of PassGuard because the refusal is reported through computerid -1 in
// the record, not through an integer result. An Index of 0 or less ends the same way without a
// query.
ComputerEntry TMarlunComputer::GetComputer(int32_t Index)
{
    logInfo(QStringLiteral("GetComputer"));
    ComputerEntry entry;
    entry.computerid = -1;
    if (CheckGuard(kGuards.Of(QStringLiteral("GetComputer")), FPermissionMgr, FDB) != TGuardRefusal::None ||
        Index < 1)
        return entry;
    try {
        auto lock = userdb::Guard(FDB);
        // The sort order gives Index its meaning, and it holds only until the rows change. With
        // the ids 2, 4 and 7, Index 2 is computer 4; once 4 is deleted, Index 2 is computer 7.
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select rechnerid, rechnerip, ipadresse from ruvo_rechner "
                                                  "where konfigurationid = ? order by rechnerid"),
                                   {FPermissionMgr.User().ConfigurationID});
        // Steps through the rows up to the wanted one, so Index 3 fetches three rows. If the rows
        // run out first, computerid stays -1.
        for (int32_t row = 1; q.next(); ++row)
            if (row == Index) {
                entry.computerid = q.value(0).toInt();
                entry.computerIP = q.value(1).toString();
                entry.faninterfaceIP = q.value(2).toString();
                break;
            }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetComputer: "), e);
    }
    return entry;
}

int32_t TMarlunComputer::InsertComputer(const QString &IPAddress, const QString &ComputerIP)
{
    logInfo(QStringLiteral("InsertComputer: ") + IPAddress);
    TMarlunGuard guard = kGuards.Of(QStringLiteral("InsertComputer"), kComputersObject, QLatin1Char('S'));
    int32_t result = -1;
    // This method's refusals before login and while locked are information.
    if (FPermissionMgr.User().UserID == -1 || FDB.FLocked) {
        // A missing login takes precedence over the lock when both apply. This check has to stay
        // ahead of PassGuard, which would otherwise handle the two cases itself.
        logInfo(FDB.FLocked && FPermissionMgr.User().UserID != -1 ? guard.Locked : guard.NotLoggedIn);
        return -1;
    }
    if (!PassGuard(guard, FPermissionMgr, FDB, result))
        return result;
    // InsertWithNewId adds rechnerid and konfigurationid to these two values. The number is one
    // above the highest of this configuration: if that is 4, the new computer gets 5, and the
    // first computer gets 1.
    const int32_t id = FDB.InsertWithNewId(
        QStringLiteral("RUVO_RECHNER"), QStringLiteral("rechnerid"), FPermissionMgr.User().ConfigurationID,
        {{QStringLiteral("ipadresse"), IPAddress},
         {QStringLiteral("rechnerip"), ComputerIP.isEmpty() ? QStringLiteral("0.0.0.0") : ComputerIP}});
    if (id < 0) {
        logError(QStringLiteral("InsertComputer: Fehler"));
        return -1;
    }
    logDetail(QStringLiteral("InsertComputer: %1 / ").arg(id) + IPAddress);
    return id;
}

int32_t TMarlunComputer::UpdateComputer(int32_t ComputerID, const QString &IPAddress, const QString &RechnerIP)
{
    logInfo(QStringLiteral("UpdateComputer: %1 / ").arg(ComputerID) + IPAddress);
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("UpdateComputer"), kComputersObject, QLatin1Char('S')), FPermissionMgr,
                   FDB, result))
        return result;
    // The last argument lets UpdateSQL open and commit its own transaction. Success means that the
    // statement ran, not that a row matched: a ComputerID without a row also gives 0.
    if (!FDB.UpdateSQL(QStringLiteral("RUVO_RECHNER"),
                       {{QStringLiteral("ipadresse"), IPAddress}, {QStringLiteral("rechnerip"), RechnerIP}},
                       QStringLiteral("where konfigurationid = ? and rechnerid = ?"),
                       {FPermissionMgr.User().ConfigurationID, ComputerID}, true)) {
        logError(QStringLiteral("UpdateComputer: Fehler"));
        return -1;
    }
    logDetail(QStringLiteral("UpdateComputer: %1 / ").arg(ComputerID) + IPAddress);
    return 0;
}

int32_t TMarlunComputer::DeleteComputer(int32_t ComputerID)
{
    logInfo(QStringLiteral("DeleteComputer: %1").arg(ComputerID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("DeleteComputer"), kComputersObject, QLatin1Char('S')), FPermissionMgr,
                   FDB, result))
        return result;
    const int32_t cfg = FPermissionMgr.User().ConfigurationID;
    // The count and the delete share this transaction, which is why both calls below pass false
    // for one of their own.
    TMarlunTransaction transaction(FDB);
    const int interfaces = transaction.Active()
                               ? FDB.GetCount(QStringLiteral("RUVO_INTERFACE"),
                                              QStringLiteral("where konfigurationid = ? and rechnerid = ?"), false,
                                              {cfg, ComputerID})
                               : -1;
    // Covers a transaction that did not start as well as a failed count, since GetCount also
    // reports errors as -1. Testing only for a positive number would let the delete run without
    // knowing the interfaces.
    if (interfaces < 0) {
        logError(QStringLiteral("DeleteComputer: Schnittstellen des Computers nicht lesbar"));
        return -1;
    }
    if (interfaces > 0) {
        logError(QStringLiteral("DeleteComputer: Computer %1 wegen noch vorhandener abhängiger Interfaces nicht gelöscht")
                     .arg(ComputerID));
        return -2;
    }
    // Commit is reached only after a successful delete, and 0 is returned only after a successful
    // commit.
    if (!FDB.DeleteSQL(QStringLiteral("RUVO_RECHNER"), QStringLiteral("where konfigurationid = ? and rechnerid = ?"),
                       {cfg, ComputerID}, false) ||
        !transaction.Commit())
        return -1;
    logDetail(QStringLiteral("DeleteComputer: Computer %1 gelöscht").arg(ComputerID));
    return 0;
}
