/*
 * Answers questions about the protocol stacks from a list that is read on first use, while the
 * number of stacks is counted in the table on each call. A lookup first checks that the call is
 * allowed, then lets LoadStacks fill the list if it is empty, and then picks an entry by position
 * or by id. Failures are logged and answered with an entry whose stackID is -1.
 */
#include "marlun/model/MarlunStacks.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_schnittstellen_und_stacks");

const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
const TMarlunLogLine logError(kSource, TLogging::LevelError);

const TMarlunGuards kGuards(kSource);

StackEntry noStack()
{
    StackEntry e;
    e.stackID = -1;
    return e;
}

// The file name stays in the cache; callers of the API entry do not get it.
StackEntry toEntry(const TStackType &t)
{
    StackEntry e;
    e.stackID = t.StackID;
    e.stackname = t.Name;
    e.defaultdeviceprofile = t.DefaultDeviceID;
    return e;
}
} // namespace

TMarlunStacks::TMarlunStacks(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

void TMarlunStacks::LoadStacks()
{
    // Nothing in this class empties the list, so one successful read with rows lasts as long as
    // the object.
    if (!FStacks.empty())
        return;
    logInfo(QStringLiteral("LoadStacks"));
    if (FPermissionMgr.User().UserID == -1) {
        logError(QStringLiteral("LoadStacks: Aufruf vor Anmeldung"));
        return;
    }
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(
            FDB, QStringLiteral("select stackid, bezeichnung, dateiname, standardgeraetekennung from ruvo_stack order by stackid"));
        std::vector<TStackType> rows;
        // Filled by position: the select list and the fields of TStackType must keep the same
        // order. The rows are collected apart, so a read that throws leaves the cache empty and
        // the next call tries again.
        while (q.next())
            rows.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()});
        FStacks = std::move(rows);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("LoadStacks: "), e);
    }
}

int32_t TMarlunStacks::GetStackCount()
{
    logInfo(QStringLiteral("GetStackCount"));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("GetStackCount")), FPermissionMgr, FDB, result))
        return result;
    result = FDB.GetCount(QStringLiteral("RUVO_STACK"), QString(), true);
    logDetail(QStringLiteral("GetStackCount: %1").arg(result));
    return result;
}

StackEntry TMarlunStacks::GetStack(int32_t Index)
{
    logInfo(QStringLiteral("GetStack"));
    if (CheckGuard(kGuards.Of(QStringLiteral("GetStack")), FPermissionMgr, FDB) != TGuardRefusal::None)
        return noStack();
    LoadStacks();
    if (Index < 1 || size_t(Index) > FStacks.size()) {
        logError(QStringLiteral("GetStack: Indexfehler bei GetStack"));
        return noStack();
    }
    // Index is a position, not an id: with the stack ids 2, 5 and 9, GetStack(2) returns stack 5,
    // while GetStackFromID(2) returns stack 2.
    return toEntry(FStacks[size_t(Index - 1)]);
}

StackEntry TMarlunStacks::GetStackFromID(int32_t StackID)
{
    logInfo(QStringLiteral("GetStackFromID"));
    // Login is tested before the lock, so a caller who is not logged in gets the login error even
    // while the application is locked.
    if (FPermissionMgr.User().UserID == -1) {
        logError(QStringLiteral("GetStackFromID: Aufruf vor Anmeldung"));
        return noStack();
    }
    if (FDB.FLocked) {
        logInfo(QStringLiteral("GetStackFromID: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return noStack();
    }
    LoadStacks();
    for (const TStackType &t : FStacks)
        if (t.StackID == StackID)
            return toEntry(t);
    logError(QStringLiteral("GetStackFromID: Stack %1 nicht gefunden").arg(StackID));
    return noStack();
}
