/*
 * Manages the zone tree of the current user's configuration in the database, along with two pieces
 * of memory: the rows of a running read-out and a cache of parent links. Each public database
 * method passes its guard first; the writing ones then work inside a transaction and touch the
 * memory only after the commit. GetZone feeds the parent cache as it hands out zones, and inserts
 * and updates feed it as well. getAllEndSubGroups answers from that cache alone, so it knows only
 * zones that went through one of these paths.
 */
#include "marlun/model/MarlunGruppen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace
{
const QString kSource = QStringLiteral("marlun_zonen");
constexpr int32_t kZonesObject = 1003;

// Entry types of the tables keyed by a zone or a fan id.
constexpr int kIconFan = 0, kIconZone = 1;         // RUVO_LUEFTERDETAILS
// The numbering is reversed here: a fan is 1 in this table but 0 in the other two, so the
// constants must not be swapped between tables.
constexpr int kIOZone = 0, kIOFan = 1;             // RUVO_IO_FUNKTIONEN_GRUPPE
constexpr int kTimerFan = 0, kTimerZone = 1;       // RUVO_ZEITSCHALTUHRLUEFTER

const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
const TMarlunLogLine logError(kSource, TLogging::LevelError);

// Only the text for a missing right is replaced; the other two keep their defaults. A refused
// insert logs "InsertZone: keine Berechtigung für Objekt ID 1003".
const TMarlunGuards kGuards(kSource, {.NoRight = QStringLiteral(": keine Berechtigung für Objekt ID ")});

// Parent of every zone of the configuration.
QHash<int32_t, int32_t> parentLinks(TMarlunDatenbank &db, int32_t configuration)
{
    QHash<int32_t, int32_t> parents;
    auto guard = userdb::Guard(db);
    QSqlQuery q = userdb::Exec(db, QStringLiteral("select zonenid, parentid from ruvo_luefterzonen where konfigurationid = ?"),
                               {configuration});
    while (q.next())
        parents.insert(q.value(0).toInt(), q.value(1).toInt());
    return parents;
}
} // namespace

int32_t GetNewParent(TMarlunDatenbank &Database, int32_t ConfigurationID)
{
    if (Database.FLocked) {
        logError(QStringLiteral("GetNewParent: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -1;
    }
    // Both tables are asked because zones and fans draw from the same numbers: with highest zone
    // 12 and highest fan 15 the new id is 16. Taking the zone maximum alone would give 13, which a
    // fan may already use.
    const int a = Database.GetMaxIndex(QStringLiteral("RUVO_LUEFTERZONEN"), QStringLiteral("zonenid"), ConfigurationID);
    const int b = Database.GetMaxIndex(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("luefterid"), ConfigurationID);
    // A negative maximum means the read failed. Going on with the other value could hand out an id
    // that is already taken.
    if (a < 0 || b < 0) {
        logError(QStringLiteral("GetNewParent: höchste Zonen- oder Lüfter-ID nicht lesbar"));
        return -1;
    }
    return std::max(a, b) + 1;
}

TMarlunGruppen::TMarlunGruppen(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

int32_t TMarlunGruppen::configuration() const { return FPermissionMgr.User().ConfigurationID; }

void TMarlunGruppen::closeWalk()
{
    // Ends the read-out, so the next GetZone that needs rows queries the table again.
    FWalkOpen = false;
    FWalkRows.clear();
}

void TMarlunGruppen::Clear()
{
    // -1 means "not counted" and makes the next GetZone count again. The parent cache is left
    // alone; ClearGroupCache empties that.
    FGroupCount = -1;
    closeWalk();
}

void TMarlunGruppen::ClearGroupCache() { FGroupsCache.Clear(); }

void TMarlunGruppen::AddToGroupCache(int32_t GroupID, int32_t ParentID)
{
    // A known zone is changed in place, so its entry object stays the same and pointers handed out
    // by getAllEndSubGroups see the new parent.
    if (TLogicalGroupCacheEntry *e = FGroupsCache.Find(QString::number(GroupID)))
        e->FParentID = ParentID;
    else
        FGroupsCache.Add(QString::number(GroupID), std::make_unique<TLogicalGroupCacheEntry>(GroupID, ParentID));
}

std::vector<const TLogicalGroupCacheEntry *> TMarlunGruppen::getAllEndSubGroups(int32_t GroupID) const
{
    // Collects the zones without children below the start. If zone 1 has children 2 and 3, and 3
    // has child 4, the result is 2, 4. A start zone without cached children is its own only
    // result; a start zone that is not cached gives an empty list.
    std::vector<const TLogicalGroupCacheEntry *> result;
    const TLogicalGroupCacheEntry *start = FGroupsCache.Find(QString::number(GroupID));
    if (!start)
        return result;
    // Children of every cached zone in the cache's order, then depth first;
    // a zone met twice (parent links that form a cycle) is not entered again.
    QHash<int32_t, std::vector<const TLogicalGroupCacheEntry *>> children;
    for (const auto &node : FGroupsCache)
        children[node.Value->FParentID].push_back(node.Value.get());
    // The start is marked at once, so a cycle leading back to it cannot put it on the stack again.
    QSet<int32_t> visited;
    std::vector<std::pair<const TLogicalGroupCacheEntry *, size_t>> stack;
    visited.insert(start->FGroupID);
    stack.push_back({start, 0});
    bool hadChild = false;
    // Runs parallel to stack, one flag per level telling whether a child was entered from there.
    // Every push and pop has to be done on both.
    std::vector<bool> entered{false};
    while (!stack.empty()) {
        auto &[zone, next] = stack.back();
        const auto it = children.constFind(zone->FGroupID);
        const TLogicalGroupCacheEntry *child = nullptr;
        while (it != children.cend() && next < it->size()) {
            // next is a reference into the stack entry, so the position survives until the walk
            // returns to this zone and resumes with the following child.
            const TLogicalGroupCacheEntry *c = (*it)[next++];
            if (!visited.contains(c->FGroupID)) {
                child = c;
                break;
            }
        }
        if (child) {
            entered.back() = true;
            visited.insert(child->FGroupID);
            // push_back may move the stack's storage, which would leave zone and next dangling;
            // the loop therefore continues at once and binds them anew.
            stack.push_back({child, 0});
            entered.push_back(false);
            continue;
        }
        // A zone whose children were all visited before counts as an end as well: if 1 and 2 are
        // each other's parent, starting at 1 returns 2.
        hadChild = entered.back();
        if (!hadChild)
            result.push_back(zone);
        // Popped only after result has taken zone, since zone refers to the entry being removed.
        stack.pop_back();
        entered.pop_back();
    }
    return result;
}

int32_t TMarlunGruppen::GetZonesCount()
{
    logInfo(QStringLiteral("GetZonesCount"));
    int32_t result = -1;
    const TGuardRefusal refusal = CheckGuard(kGuards.Of(QStringLiteral("GetZonesCount")), FPermissionMgr, FDB);
    // This guard names no permission object, so only a missing login or the lock can refuse. A
    // missing login discards the stored count, while the lock leaves it for later.
    if (refusal != TGuardRefusal::None) {
        if (refusal == TGuardRefusal::NotLoggedIn)
            FGroupCount = -1;
        return result;
    }
    try {
        auto guard = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select count(*) from ruvo_luefterzonen where konfigurationid = ?"),
                                   {configuration()});
        FGroupCount = q.next() ? q.value(0).toInt() : 0;
    } catch (const std::exception &e) {
        // Leaves the count unknown, so the next GetZone tries again instead of working with an old
        // number.
        FGroupCount = -1;
        Log()->SendException(kSource, QStringLiteral("DB Fehler in GetZonesCount: "), e);
        return -1;
    }
    logDetail(QStringLiteral("Anzahl Lüftergruppen: %1").arg(FGroupCount));
    return FGroupCount;
}

void TMarlunGruppen::GetZone(int32_t Index, ZoneEntry &Entry)
{
    logInfo(QStringLiteral("GetZone: %1").arg(Index));
    const TGuardRefusal refusal = CheckGuard(kGuards.Of(QStringLiteral("GetZone")), FPermissionMgr, FDB);
    if (refusal == TGuardRefusal::NotLoggedIn)
        Entry.zoneid = -1;
    if (refusal != TGuardRefusal::None)
        return;
    // Old rows are dropped along with the old count, so that the end of the read-out is judged
    // against matching rows.
    if (FGroupCount == -1) {
        GetZonesCount();
        closeWalk();
    }
    // Covers both a failed count (-1) and an empty configuration (0). Only the latter is logged
    // here, as GetZonesCount has already reported its own failure.
    if (FGroupCount <= 0) {
        Entry.zoneid = -1;
        if (FGroupCount == 0)
            logError(QStringLiteral("GetZone: -1 noch keine Zone in dieser Konfiguration"));
        return;
    }
    if (!FWalkOpen) {
        try {
            auto guard = userdb::Guard(FDB);
            QSqlQuery q = userdb::Exec(FDB,
                                       QStringLiteral("select zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy "
                                                      "from ruvo_luefterzonen where konfigurationid = ? order by zonenid"),
                                       {configuration()});
            // The rows reach FWalkRows, and the walk is marked open, only after the whole result
            // was read. An error midway leaves the walk closed and the next call starts over.
            std::vector<ZoneEntry> rows;
            while (q.next()) {
                ZoneEntry z;
                z.zoneid = q.value(0).toInt();
                z.parentid = q.value(1).toInt();
                z.name = q.value(2).toString().trimmed();
                z.filename = q.value(3).toString().trimmed();
                z.topx = q.value(4).toInt();
                z.topy = q.value(5).toInt();
                z.bottomx = q.value(6).toInt();
                z.bottomy = q.value(7).toInt();
                rows.push_back(z);
            }
            FWalkRows = std::move(rows);
            FWalkOpen = true;
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("DB Fehler in GetZone: "), e);
            Entry.zoneid = -1;
            return;
        }
    }
    if (Index >= 1 && size_t(Index) <= FWalkRows.size()) {
        Entry = FWalkRows[size_t(Index - 1)];
        // A full read-out from 1 to the count therefore puts every zone it returns into the parent
        // cache.
        AddToGroupCache(Entry.zoneid, Entry.parentid);
    }
    // The last index ends the read-out: with three zones, GetZone(3) drops the rows and a later
    // GetZone(1) reads fresh ones. A caller that stops earlier keeps being served from the same
    // rows until a write or a reset count closes the walk.
    if (Index == FGroupCount)
        closeWalk();
}

int32_t TMarlunGruppen::InsertZone(int32_t ParentID, const QString &Name, const QString &FileName, int32_t UpperLeftX,
                                   int32_t UpperLeftY, int32_t LowerRightX, int32_t LowerRightY)
{
    logInfo(QStringLiteral("InsertZone: %1 / %2 / %3").arg(ParentID).arg(Name, FileName));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("InsertZone"), kZonesObject, QLatin1Char('S'), -2), FPermissionMgr, FDB,
                   result))
        return result;
    // Opened before the id is determined, so that reading the maxima and inserting the row belong
    // to one transaction.
    TMarlunTransaction transaction(FDB);
    const int32_t id = transaction.Active() ? GetNewParent(FDB, configuration()) : -1;
    // The conditions run left to right and stop at the first failure: without a transaction or an
    // id nothing is inserted, and without an insert nothing is committed.
    if (id < 0 ||
        !FDB.InsertSQL(QStringLiteral("RUVO_LUEFTERZONEN"),
                       {{QStringLiteral("konfigurationid"), configuration()},
                        {QStringLiteral("zonenid"), id},
                        {QStringLiteral("bezeichnung"), Name},
                        {QStringLiteral("raumplan"), FileName},
                        {QStringLiteral("parentid"), ParentID},
                        {QStringLiteral("lox"), UpperLeftX},
                        {QStringLiteral("loy"), UpperLeftY},
                        {QStringLiteral("rux"), LowerRightX},
                        {QStringLiteral("ruy"), LowerRightY}},
                       false) ||
        !transaction.Commit()) {
        logError(QStringLiteral("DB Fehler in InsertZone: Zone nicht gespeichert"));
        return -1;
    }
    // Reached only after the commit. The kept rows lack the new zone and the count is one too low,
    // so both are discarded.
    closeWalk();
    FGroupCount = -1;
    logDetail(QStringLiteral("InsertZone: neue ZonenID: %1").arg(id));
    AddToGroupCache(id, ParentID);
    logDetail(QStringLiteral("InsertZone: Lüftergruppe hinzugefügt: ") + Name);
    return id;
}

int32_t TMarlunGruppen::UpdateZone(int32_t GroupID, int32_t NewParentID, const QString &NewName,
                                   const QString &NewFileName, int32_t UpperLeftX, int32_t UpperLeftY,
                                   int32_t LowerRightX, int32_t LowerRightY)
{
    logInfo(QStringLiteral("UpdateZone: %1 / %2").arg(GroupID).arg(NewName));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("UpdateZone"), kZonesObject, QLatin1Char('S'), -2), FPermissionMgr, FDB,
                   result))
        return result;
    TMarlunTransaction transaction(FDB);
    try {
        // The new parent must not be the zone or lie below it: walk up from
        // it (the stored links may already hold a cycle).
        const QHash<int32_t, int32_t> parents = parentLinks(FDB, configuration());
        QSet<int32_t> seen;
        // Parent 0 ends the walk, and so does a zone without a stored row, because value() then
        // yields 0. With 3 below 2 below 1, moving 1 under 3 visits 3, 2, 1 and is refused, while
        // moving 3 under 1 visits only 1 and is allowed. seen stops the walk in a stored cycle
        // that does not contain GroupID.
        for (int32_t z = NewParentID; z != 0 && !seen.contains(z); z = parents.value(z, 0)) {
            if (z == GroupID) {
                logError(QStringLiteral("UpdateZone: Zone %1 kann nicht unter Zone %2 liegen, die zu ihr gehört")
                             .arg(GroupID)
                             .arg(NewParentID));
                return -1;
            }
            seen.insert(z);
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("DB Fehler in UpdateZone: "), e);
        return -1;
    }
    if (!transaction.Active() ||
        !FDB.UpdateSQL(QStringLiteral("RUVO_LUEFTERZONEN"),
                       {{QStringLiteral("bezeichnung"), NewName},
                        {QStringLiteral("raumplan"), NewFileName},
                        {QStringLiteral("parentid"), NewParentID},
                        {QStringLiteral("lox"), UpperLeftX},
                        {QStringLiteral("loy"), UpperLeftY},
                        {QStringLiteral("rux"), LowerRightX},
                        {QStringLiteral("ruy"), LowerRightY}},
                       QStringLiteral("where konfigurationid = ? and zonenid = ?"), {configuration(), GroupID}, false) ||
        !transaction.Commit()) {
        logError(QStringLiteral("DB Fehler in UpdateZone: Zone %1 nicht geändert").arg(GroupID));
        return -1;
    }
    logDetail(QStringLiteral("UpdateZone erfolgreich. ID: %1").arg(GroupID));
    AddToGroupCache(GroupID, NewParentID);
    // The rows may hold the old name or parent and must go. The count stays, as an update neither
    // adds nor removes a zone.
    closeWalk();
    return 0;
}

int32_t TMarlunGruppen::DeleteZone(int32_t GroupID)
{
    logInfo(QStringLiteral("DeleteZone: %1").arg(GroupID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("DeleteZone"), kZonesObject, QLatin1Char('S'), -2), FPermissionMgr, FDB,
                   result))
        return result;
    const int32_t cfg = configuration();
    std::vector<int32_t> zones; // the zone and every zone below it, depth first, children before parents
    std::vector<int32_t> fans;
    TMarlunTransaction transaction(FDB);
    try {
        // Thrown rather than returned, so that every failure in this block takes the same way out
        // through the catch and answers -3.
        if (!transaction.Active())
            throw userdb::DbError("transaction could not be started");
        // Built from the table and not from FGroupsCache, which may lack zones that were never
        // read out; their rows would otherwise stay behind.
        QHash<int32_t, std::vector<int32_t>> children;
        {
            auto guard = userdb::Guard(FDB);
            QSqlQuery q = userdb::Exec(
                FDB, QStringLiteral("select zonenid, parentid from ruvo_luefterzonen where konfigurationid = ? order by zonenid"),
                {cfg});
            while (q.next())
                children[q.value(1).toInt()].push_back(q.value(0).toInt());
        }
        QSet<int32_t> seen{GroupID};
        std::vector<std::pair<int32_t, size_t>> stack{{GroupID, 0}};
        while (!stack.empty()) {
            // As in getAllEndSubGroups, these references do not survive a push_back, hence the
            // continue that follows it.
            auto &[zone, next] = stack.back();
            const std::vector<int32_t> &kids = children[zone];
            if (next < kids.size()) {
                const int32_t child = kids[next++];
                if (!seen.contains(child)) {
                    seen.insert(child);
                    stack.push_back({child, 0});
                }
                continue;
            }
            // A zone is added once all its children are done: if 1 has children 2 and 3, and 3 has
            // child 4, the order is 2, 4, 3, 1.
            zones.push_back(zone);
            stack.pop_back();
        }
        QSet<int32_t> fanSet;
        {
            auto guard = userdb::Guard(FDB);
            for (int32_t zone : zones) {
                QSqlQuery q = userdb::Exec(
                    FDB, QStringLiteral("select luefterid from ruvo_zonenluefter where konfigurationid = ? and zonenid = ?"),
                    {cfg, zone});
                while (q.next()) {
                    const int32_t fan = q.value(0).toInt();
                    // A fan can be placed in several of the zones. The set keeps it to one entry,
                    // so it is deleted once and reported once to FansDeleted.
                    if (!fanSet.contains(fan)) {
                        fanSet.insert(fan);
                        fans.push_back(fan);
                    }
                }
            }
        }
        // Turns a failed delete into an exception, so the first failure skips the remaining
        // deletes and the commit.
        auto del = [&](const char *table, const QString &where, const SqlBinds &binds) {
            if (!FDB.DeleteSQL(QLatin1String(table), where, binds, false))
                throw userdb::DbError(std::string("delete from ") + table + " failed");
        };
        const QString byFan = QStringLiteral("where konfigurationid = ? and luefterid = ?");
        const QString byTypeAndId = QStringLiteral("where konfigurationid = ? and eintragtyp = ? and id = ?");
        for (int32_t fan : fans) {
            del("RUVO_LUEFTER", byFan, {cfg, fan});
            // Matches by fan alone, so placements in zones outside the deleted subtree go as well
            // and none is left pointing to a missing fan.
            del("RUVO_ZONENLUEFTER", byFan, {cfg, fan});
            del("RUVO_IO_FUNKTIONEN_GRUPPE", byTypeAndId, {cfg, kIOFan, fan});
            del("RUVO_LUEFTERDETAILS", byTypeAndId, {cfg, kIconFan, fan});
            del("RUVO_LUEFTERFUNKTIONEN", byFan, {cfg, fan});
            del("RUVO_ZEITSCHALTUHRLUEFTER", byTypeAndId, {cfg, kTimerFan, fan});
        }
        for (int32_t zone : zones) {
            // The entry type is essential in these shared tables, where id holds zone ids and fan
            // ids side by side.
            del("RUVO_IO_FUNKTIONEN_GRUPPE", byTypeAndId, {cfg, kIOZone, zone});
            del("RUVO_LUEFTERDETAILS", byTypeAndId, {cfg, kIconZone, zone});
            del("RUVO_ZEITSCHALTUHRLUEFTER", byTypeAndId, {cfg, kTimerZone, zone});
            del("RUVO_ZONENLUEFTER", QStringLiteral("where konfigurationid = ? and zonenid = ?"), {cfg, zone});
            del("RUVO_LUEFTERZONEN", QStringLiteral("where konfigurationid = ? and zonenid = ?"), {cfg, zone});
        }
        if (!transaction.Commit())
            throw userdb::DbError("commit failed");
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("DB Fehler in DeleteZone: "), e);
        return -3; // the transaction rolls back as it goes
    }
    logInfo(QStringLiteral("Lüftergruppe gelöscht. ID: %1").arg(GroupID));
    closeWalk();
    FGroupCount = -1;
    // Every deleted zone leaves the cache, not just GroupID; otherwise getAllEndSubGroups could
    // still return zones that no longer exist.
    for (int32_t zone : zones)
        FGroupsCache.Remove(QString::number(zone));
    // The callback is optional, and calling an empty std::function would throw. It runs last, when
    // the count, rows and cache already reflect the deletion, and also with an empty list if no
    // fan was affected.
    if (FansDeleted)
        FansDeleted(fans);
    return 0;
}
