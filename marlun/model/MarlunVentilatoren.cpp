/*
 * Keeps the fans of the logged-in user's configuration: their rows, their placements in zones,
 * their feature bits, and a cache that maps placements to switching addresses. Reads run as two
 * independent walks, one over the placements of the whole configuration (GetFanFirst, then
 * GetFanNext until LastFan is 1) and one over a single zone (GetFanFromZone by index), both served
 * from rows held in memory. Database calls sit behind a check of login, lock and, for writes, a
 * right. Writes touch the database first and bring the cache and the zone walk into line only once
 * that has succeeded. A new fan belongs to no zone yet, so its address waits in a backlog until
 * InsertFanIntoZone places it.
 */
#include "marlun/model/MarlunVentilatoren.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGeraetetypen.h"
#include "marlun/model/MarlunGruppen.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/MarlunSchnittstellen.h"
#include "marlun/model/UserDb.h"

#include <algorithm>

namespace
{
// Has to stay above the log lines and kGuards: they take it while the file's statics are
// initialised, which happens in order of definition.
const QString kSource = QStringLiteral("marlun_ventilatoren");
// Objects whose "S" right the writing methods ask for. DeleteAllFansAndZones needs all three,
// since it empties tables of each kind.
constexpr int32_t kZonesObject = 1003, kPlacementObject = 1004, kFansObject = 1005;
// Entry types of the tables keyed by a zone or a fan id.
constexpr int kIconFan = 0;  // RUVO_LUEFTERDETAILS (1 a zone)
// Fan and zone are numbered the other way round here than in the two tables beside it, so the
// constants must not be swapped for one another.
constexpr int kIOFan = 1;    // RUVO_IO_FUNKTIONEN_GRUPPE (0 a zone)
constexpr int kTimerFan = 0; // RUVO_ZEITSCHALTUHRLUEFTER (1 a zone)

const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
const TMarlunLogLine logError(kSource, TLogging::LevelError);

const TMarlunGuards kGuards(kSource);

// Builds the address form shared by FFanCache and the backlog: interface 3 with address "12" gives
// "3:12". InsertFanIntoZone takes the interface back out of the part before the first colon, so
// the interface has to stay in front.
QString fclAddress(int32_t interfaceID, const QString &address)
{
    return QString::number(interfaceID) + QLatin1Char(':') + address;
}

// Columns of one placement joined to its fan row (and the device type's name
// when withTypeName).
QString placementSelect(bool withTypeName)
{
    // The column order is a contract with placementRow, which reads by position 0 to 7; the type
    // name, when asked for, follows as column 8. Both joins are left joins, so a placement whose
    // fan or device type row is missing still yields a row, with nulls in those columns. The fan
    // is joined on its id and the configuration together.
    return QStringLiteral("select zl.luefterid, l.adresse, l.standort, zl.position_x, zl.position_y, zl.zonenid, "
                          "l.geraeteid, l.interfaceid") +
           (withTypeName ? QStringLiteral(", g.bezeichnung ") : QStringLiteral(" ")) +
           QStringLiteral("from ruvo_zonenluefter zl left join ruvo_luefter l "
                          "on l.luefterid = zl.luefterid and l.konfigurationid = zl.konfigurationid ") +
           (withTypeName ? QStringLiteral("left join ruvo_geraetekennung g on g.geraeteid = l.geraeteid ") : QString());
}

// Expects the query to stand on a row of placementSelect. Nulls from the left join turn into 0 or
// an empty string, which is why callers test FanAdress for being empty before they put a fan into
// the cache. FanDeviceType, LastFan and the error fields are left to the caller.
FanEntry placementRow(const QSqlQuery &q)
{
    FanEntry e;
    e.fanID = q.value(0).toInt();
    e.FanAdress = q.value(1).toString();
    e.FanLocation = q.value(2).toString();
    e.MapX = q.value(3).toInt();
    e.MapY = q.value(4).toInt();
    e.parentid = q.value(5).toInt();
    e.FanDeviceTypeID = q.value(6).toInt();
    e.hwInterface = q.value(7).toInt();
    return e;
}
// The fans placed in a zone as GetFanCountForZone answers them: its guard
// and lines around the count. A zone walk asks for one zone after another,
// so the guard's texts are made once and the log texts only when their level
// is written.
template <class Count>
int32_t countForZone(int32_t GroupID, TMarlunBerechtigungen &permissions, TMarlunDatenbank &db, Count &&count)
{
    static const TMarlunGuard guard = kGuards.Of(QStringLiteral("GetFanCountForZone"));
    if (Log()->Wants(TLogging::LevelInfo))
        logInfo(QStringLiteral("GetFanCountForZone: %1").arg(GroupID));
    // A locked application answers -2 and every other refusal -1, so a caller can tell the two
    // apart. The count callback runs only after the guard has passed; on a refusal the state of a
    // zone walk stays as it was.
    switch (CheckGuard(guard, permissions, db)) {
    case TGuardRefusal::None:
        break;
    case TGuardRefusal::Locked:
        return -2;
    default:
        return -1;
    }
    const int32_t n = count();
    if (Log()->Wants(TLogging::LevelDetail))
        logDetail(QStringLiteral("GetFanCountForZone: %1").arg(n));
    return n;
}
} // namespace

TMarlunVentilatoren::TMarlunVentilatoren(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr,
                                         TMarlunGeraetetypen &DeviceTypes, TMarlunSchnittstellen &Interfaces)
    : FDB(Database), FPermissionMgr(PermissionMgr), FDeviceTypes(DeviceTypes), FInterfaceMgr(Interfaces)
{
}

// Asked anew on each use instead of being stored, so statements follow the configuration of
// whoever is logged in at that moment.
int32_t TMarlunVentilatoren::configuration() const { return FPermissionMgr.User().ConfigurationID; }

// Drops the rows and the features together, because the features are only valid as part of the
// walk that read them. From here on GetFanFeatures asks the database again.
void TMarlunVentilatoren::closeFanWalk()
{
    FFanWalkOpen = false;
    FFanRows.clear();
    FFanNext = 0;
    FWalkFeatures.clear();
    FWalkFeaturesValid = false;
}

// The -1 in FFansInGroupCount is what makes the next GetFanFromZone start over, whatever zone it
// asks for. Writes that change a placement, or a fan shown in one, call this so that no stale row
// is handed out.
void TMarlunVentilatoren::closeZoneWalk()
{
    FZoneWalkOpen = false;
    FZoneRows.clear();
    FLastReadGroupID = -1;
    FFansInGroupCount = -1;
}

// Ends both walks but leaves the caches and the insert backlog alone; ClearFanCache is the
// counterpart for the caches.
void TMarlunVentilatoren::Clear()
{
    closeFanWalk();
    closeZoneWalk();
}

// Emptying FInterfaces also makes the next GetFanFirst build the interface tables again, as it
// does so only when it finds them empty. The entries themselves come back as fans are read.
void TMarlunVentilatoren::ClearFanCache()
{
    FInterfaces.Clear();
    FFanCache.ClearCache();
}

// Memory only: it issues no statement, so the rows must already be gone, as in DeleteFan, which
// calls it after its commit. The backlog entry goes too, otherwise a later InsertFanIntoZone with
// that id would cache the old address.
void TMarlunVentilatoren::ForgetFans(const std::vector<int32_t> &FanIDs)
{
    for (int32_t fan : FanIDs) {
        FFanCache.DeleteFanEverywhere(fan);
        FFanCacheInsertBacklog.remove(fan);
    }
    closeZoneWalk();
}

// For an unknown device type ErrorListSize stays -1, ErrorTime 0, and FanDeviceType keeps what the
// entry held before.
void TMarlunVentilatoren::fillDeviceType(FanEntry &Entry) const
{
    Entry.ErrorListSize = -1;
    Entry.ErrorTime = 0;
    if (const TDeviceType *t = FDeviceTypes.FindByID(Entry.FanDeviceTypeID)) {
        Entry.FanDeviceType = t->DeviceTypeName;
        Entry.ErrorListSize = t->ErrorListEntryCount;
        // FailureTime is text, and only exactly "1" counts as set; an empty or other value gives
        // 0.
        Entry.ErrorTime = t->FailureTime == QLatin1String("1") ? 1 : 0;
    }
}

int32_t TMarlunVentilatoren::GetFanCount()
{
    logInfo(QStringLiteral("GetFanCount"));
    // The checks are written out here because both refusals answer -1, a locked application
    // included, unlike GetFanCountForZone with its -2.
    if (FPermissionMgr.User().UserID == -1) {
        logError(QStringLiteral("GetFanCount: Aufruf vor Anmeldung"));
        return -1;
    }
    if (FDB.FLocked) {
        logInfo(QStringLiteral("GetFanCount: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -1;
    }
    // Counts fan rows, not placements, so this is not the number of entries GetFanNext delivers: a
    // fan placed in two zones counts once here and comes twice there, and an unplaced fan counts
    // here but never appears in the walk.
    const int32_t count =
        FDB.GetCount(QStringLiteral("RUVO_LUEFTER"), QStringLiteral("where konfigurationid = ?"), true, {configuration()});
    logDetail(QStringLiteral("GetFanCount: %1").arg(count));
    return count;
}

int32_t TMarlunVentilatoren::GetFanCountForInterface(int32_t InterfaceID)
{
    logInfo(QStringLiteral("GetFanCountForInterface"));
    TMarlunGuard guard = kGuards.Of(QStringLiteral("GetFanCountForInterface"));
    guard.Refused = -1;
    // Tested ahead of the guard so that a logged-in user gets -2 for a locked application. Without
    // a login this branch is passed over and PassGuard gives the answer.
    if (FDB.FLocked && FPermissionMgr.User().UserID != -1) {
        logError(guard.Locked);
        return -2;
    }
    int32_t result = -1;
    if (!PassGuard(guard, FPermissionMgr, FDB, result))
        return result;
    const int32_t count = FDB.GetCount(QStringLiteral("RUVO_LUEFTER"),
                                       QStringLiteral("where konfigurationid = ? and interfaceid = ?"), true,
                                       {configuration(), InterfaceID});
    logDetail(QStringLiteral("GetFanCountForInterface: %1").arg(count));
    return count;
}

int32_t TMarlunVentilatoren::InsertFan(const QString &Address, int32_t ModelID, int32_t HWInterfaceID,
                                       const QString &Location, const QString &)
{
    logInfo(QStringLiteral("InsertFan: ") + Address + QStringLiteral(" / %1").arg(ModelID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("InsertFan"), kFansObject, QLatin1Char('S'), -2), FPermissionMgr, FDB,
                   result))
        return result;
    // The new id is fetched inside the same transaction as the insert that uses it. A transaction
    // that did not start skips GetNewParent and leaves id at -1, which ends in the same -1 as a
    // failed insert or commit.
    TMarlunTransaction transaction(FDB);
    const int32_t id = transaction.Active() ? GetNewParent(FDB, configuration()) : -1;
    if (id < 0 || !FDB.InsertSQL(QStringLiteral("RUVO_LUEFTER"),
                                 {{QStringLiteral("konfigurationid"), configuration()},
                                  {QStringLiteral("luefterid"), id},
                                  {QStringLiteral("adresse"), Address},
                                  {QStringLiteral("geraeteid"), ModelID},
                                  {QStringLiteral("interfaceid"), HWInterfaceID},
                                  {QStringLiteral("standort"), Location}},
                                 false) ||
        !transaction.Commit())
        return -1;
    logDetail(QStringLiteral("InsertFan: Lüfter hinzugefügt. ID: %1").arg(id));
    // The cache is keyed by zone and the fan has none yet, so only its address is remembered. This
    // comes after the commit, so a failed insert leaves no entry behind.
    FFanCacheInsertBacklog.insert(id, fclAddress(HWInterfaceID, Address));
    return id;
}

// SWVersion goes no further than the log line; the row takes address, device type, interface and
// location.
int32_t TMarlunVentilatoren::UpdateFan(int32_t FanID, const QString &Address, int32_t ModelID, int32_t HWInterfaceID,
                                       const QString &Location, const QString &SWVersion)
{
    logInfo(QStringLiteral("UpdateFan: ") + Address + QStringLiteral(" / %1 / %2 / ").arg(ModelID).arg(HWInterfaceID) +
            Location + QStringLiteral(" / ") + SWVersion);
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("UpdateFan"), kFansObject, QLatin1Char('S'), -2), FPermissionMgr, FDB,
                   result))
        return result;
    if (!FDB.UpdateSQL(QStringLiteral("RUVO_LUEFTER"),
                       {{QStringLiteral("adresse"), Address},
                        {QStringLiteral("geraeteid"), ModelID},
                        {QStringLiteral("interfaceid"), HWInterfaceID},
                        {QStringLiteral("standort"), Location}},
                       QStringLiteral("where konfigurationid = ? and luefterid = ?"), {configuration(), FanID}, true)) {
        logDetail(QStringLiteral("UpdateFan: Fehler bei DB Operation"));
        return -1;
    }
    logDetail(QStringLiteral("UpdateFan: Ventilator geändert. ID: %1 ConfigID: %2").arg(FanID).arg(configuration()));
    // Every placement of the fan is switched at its new address.
    const QString address = fclAddress(HWInterfaceID, Address);
    // The cache follows only after the database has accepted the change, so a failed update leaves
    // fans reachable at the address still stored.
    FFanCache.UpdateFanEverywhere(FanID, address, HWInterfaceID);
    // Only an entry that already exists is refreshed. Without this a fan inserted in this session,
    // then updated and then placed, would enter the cache at its first address.
    if (FFanCacheInsertBacklog.contains(FanID))
        FFanCacheInsertBacklog.insert(FanID, address);
    // The rows of an open zone walk carry the old address, type and location.
    closeZoneWalk();
    return 0;
}

int32_t TMarlunVentilatoren::DeleteFan(int32_t FanID)
{
    // Set before the guard, so even a refused call sends later GetFanFeatures calls of the running
    // walk to the database. That costs a query each but cannot give a wrong answer.
    FWalkFeaturesValid = false;
    logInfo(QStringLiteral("DeleteFan: %1").arg(FanID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("DeleteFan"), kFansObject, QLatin1Char('S'), -2), FPermissionMgr, FDB,
                   result))
        return result;
    const int32_t cfg = configuration();
    const QString byFan = QStringLiteral("where konfigurationid = ? and luefterid = ?");
    const QString byTypeAndId = QStringLiteral("where konfigurationid = ? and eintragtyp = ? and id = ?");
    TMarlunTransaction transaction(FDB);
    // The chain stops at the first statement that fails, and Commit is reached only when all of
    // them succeeded. Rows that refer to the fan go first and the fan itself last. Statements
    // inside an explicit transaction pass false as their last argument; single statements
    // elsewhere pass true.
    const bool ok = transaction.Active() &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_ZONENLUEFTER"), byFan, {cfg, FanID}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_LUEFTERDETAILS"), byTypeAndId, {cfg, kIconFan, FanID}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_IO_FUNKTIONEN_GRUPPE"), byTypeAndId, {cfg, kIOFan, FanID}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_LUEFTERFUNKTIONEN"), byFan, {cfg, FanID}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_ZEITSCHALTUHRLUEFTER"), byTypeAndId, {cfg, kTimerFan, FanID}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_LUEFTER"), byFan, {cfg, FanID}, false) && transaction.Commit();
    if (!ok)
        return -1;
    logDetail(QStringLiteral("DeleteFan: erfolgreich. ID: %1").arg(FanID));
    ForgetFans({FanID});
    return 0;
}

int32_t TMarlunVentilatoren::InsertFanFeatures(int32_t FanID, const QString &Features, int32_t ProtocolID)
{
    // The features collected by GetFanFirst no longer match the table once this insert is through,
    // so an open walk stops using them.
    FWalkFeaturesValid = false;
    logInfo(QStringLiteral("InsertFanFeatures: %1").arg(FanID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("InsertFanFeatures"), kFansObject, QLatin1Char('S'), -2), FPermissionMgr,
                   FDB, result))
        return result;
    if (!FDB.InsertSQL(QStringLiteral("RUVO_LUEFTERFUNKTIONEN"),
                       {{QStringLiteral("konfigurationid"), configuration()},
                        {QStringLiteral("luefterid"), FanID},
                        {QStringLiteral("funktionsbits"), Features},
                        {QStringLiteral("protokollID"), ProtocolID}},
                       true))
        return -1;
    logDetail(QStringLiteral("InsertFanFeatures: für %1").arg(FanID));
    return 0;
}

int32_t TMarlunVentilatoren::DeleteFanFeatures(int32_t FanID)
{
    FWalkFeaturesValid = false;
    logInfo(QStringLiteral("DeleteFanFeatures: %1").arg(FanID));
    const TMarlunGuard guard = kGuards.Of(QStringLiteral("DeleteFanFeatures"), kPlacementObject, QLatin1Char('S'), -2);
    // A call before login is answered here, with the guard's own text at info level and -1, before
    // PassGuard gets to decide.
    if (FPermissionMgr.User().UserID == -1) {
        logInfo(guard.NotLoggedIn);
        return -1;
    }
    int32_t result = -1;
    if (!PassGuard(guard, FPermissionMgr, FDB, result))
        return result;
    if (!FDB.DeleteSQL(QStringLiteral("RUVO_LUEFTERFUNKTIONEN"), QStringLiteral("where konfigurationid = ? and luefterid = ?"),
                       {configuration(), FanID}, true))
        return -1;
    logDetail(QStringLiteral("DeleteFanFeatures: Funktionen von Lüfter %1 gelöscht").arg(FanID));
    return 0;
}

// A refused call leaves Entry untouched. Once the guard has passed, Entry is cleared first, so a
// fan without features, or a database error, gives an empty string and protocol 0.
void TMarlunVentilatoren::GetFanFeatures(int32_t FanID, FanFeatureEntry &Entry)
{
    logInfo(QStringLiteral("GetFanFeatures: %1").arg(FanID));
    TMarlunGuard guard = kGuards.Of(QStringLiteral("GetFanFeatures"));
    guard.NotLoggedIn = QStringLiteral("GetFanFeatures: Aufruf ohne Anmeldung");
    if (CheckGuard(guard, FPermissionMgr, FDB) != TGuardRefusal::None)
        return;
    Entry.features.clear();
    Entry.protocolID = 0;
    // During a fan walk the features come from the map filled by GetFanFirst, which saves one
    // query per fan. A fan missing from the map has no row, so the method returns without asking
    // the database. Any change to the features clears the flag, and the query below takes over
    // until the next GetFanFirst.
    if (FFanWalkOpen && FWalkFeaturesValid) {
        const auto it = FWalkFeatures.constFind(FanID);
        if (it != FWalkFeatures.constEnd())
            Entry = *it;
        return;
    }
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select funktionsbits, protokollID from ruvo_luefterfunktionen "
                                                  "where konfigurationid = ? and luefterid = ?"),
                                   {configuration(), FanID});
        if (q.next()) {
            Entry.features = q.value(0).toString();
            Entry.protocolID = q.value(1).toInt();
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetFanFeatures: "), e);
    }
}

// Reads everything the walk needs in one go: placements, interface tables and features. The
// results are collected in local variables and moved into the members only after the last query,
// so an exception leaves the walk closed rather than half filled.
int32_t TMarlunVentilatoren::GetFanFirst()
{
    logInfo(QStringLiteral("GetFanFirst"));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("GetFanFirst")), FPermissionMgr, FDB, result))
        return result;
    // GetFanNext looks up device types for each entry, so they have to be loaded before the walk
    // begins.
    if (FDeviceTypes.IsEmpty())
        FDeviceTypes.LoadDeviceTypes();
    closeFanWalk();
    try {
        auto lock = userdb::Guard(FDB);
        // One row per placement: fan 7 in zones 2 and 5 is delivered twice, once with each
        // parentid, while a fan in no zone is not delivered.
        QSqlQuery q = userdb::Exec(FDB,
                                   placementSelect(false) +
                                       QStringLiteral("where zl.konfigurationid = ? order by zl.zonenid, zl.luefterid"),
                                   {configuration()});
        std::vector<FanEntry> rows;
        while (q.next())
            rows.push_back(placementRow(q));
        // The tables are built once and kept across walks until ClearFanCache empties them.
        // GetFanNext caches a fan only if its interface has a table here.
        if (FInterfaces.IsEmpty()) {
            // One table per interface of the interface list, each sized by
            // its fans (counted in one statement).
            QHash<int32_t, int32_t> fansPerInterface;
            QSqlQuery c = userdb::Exec(FDB,
                                       QStringLiteral("select interfaceid, count(*) from ruvo_luefter "
                                                      "where konfigurationid = ? group by interfaceid"),
                                       {configuration()});
            while (c.next())
                fansPerInterface.insert(c.value(0).toInt(), c.value(1).toInt());
            // Interfaces are numbered from 1, so the loop includes count. An entry with
            // interfaceID -1 is skipped, and an interface without fans gets its table with size 0.
            const int32_t count = FInterfaceMgr.GetInterfaceCount();
            for (int32_t i = 1; i <= count; ++i) {
                const InterfaceEntry itf = FInterfaceMgr.GetInterface(i);
                if (itf.interfaceID != -1)
                    FInterfaces.AddInterface(itf.interfaceID, fansPerInterface.value(itf.interfaceID));
            }
        }
        QHash<int32_t, FanFeatureEntry> features;
        QSqlQuery f = userdb::Exec(FDB,
                                   QStringLiteral("select luefterid, funktionsbits, protokollID from ruvo_luefterfunktionen "
                                                  "where konfigurationid = ?"),
                                   {configuration()});
        while (f.next()) {
            const int32_t fan = f.value(0).toInt();
            // The first row of a fan wins, as in GetFanFeatures, which reads only one row; a fan
            // with several rows is not overwritten by later ones.
            if (features.contains(fan))
                continue;
            FanFeatureEntry e;
            e.features = f.value(1).toString();
            e.protocolID = f.value(2).toInt();
            features.insert(fan, e);
        }
        FFanRows = std::move(rows);
        FWalkFeatures = std::move(features);
        FWalkFeaturesValid = true;
        FFanWalkOpen = true;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetFanFirst: "), e);
        return -1;
    }
    return 0;
}

void TMarlunVentilatoren::GetFanNext(FanEntry &Entry)
{
    if (CheckGuard(kGuards.Of(QStringLiteral("GetFanNext")), FPermissionMgr, FDB) != TGuardRefusal::None)
        return;
    // The end is reported with LastFan 1 and nothing else in Entry is changed. The walk is closed
    // on the way, so further calls keep answering 1 until GetFanFirst runs again, and so does a
    // call without a preceding GetFanFirst.
    if (!FFanWalkOpen || FFanNext >= FFanRows.size()) {
        Entry.LastFan = 1;
        closeFanWalk();
        logDetail(QStringLiteral("GetFanNext: letzter Satz erreicht"));
        return;
    }
    Entry = FFanRows[FFanNext++];
    Entry.LastFan = 0;
    // Caching happens as a side effect of reading: a fan becomes known to FInterfaces and
    // FFanCache when the walk reaches it, so a walk broken off early leaves the rest out. Entries
    // without an address, or on an interface without a table, are still delivered but not cached.
    if (!Entry.FanAdress.isEmpty() && FInterfaces.GetInterfaceFans(Entry.hwInterface)) {
        FInterfaces.AddFan(Entry.hwInterface, Entry.FanAdress, Entry.FanDeviceTypeID);
        FFanCache.AddFan(Entry.parentid, Entry.fanID, fclAddress(Entry.hwInterface, Entry.FanAdress), Entry.hwInterface);
    }
    fillDeviceType(Entry);
}

void TMarlunVentilatoren::GetFanFromID(int32_t ConfigurationID, int32_t FanID, FanEntry &Entry)
{
    logInfo(QStringLiteral("GetFanFromID"));
    // Set before the guard, so 2 says nothing about success. When the call is refused or the fan
    // has no placement, the other fields keep the caller's values; a caller can preset fanID to
    // notice this.
    Entry.LastFan = 2;
    if (CheckGuard(kGuards.Of(QStringLiteral("GetFanFromID")), FPermissionMgr, FDB) != TGuardRefusal::None)
        return;
    if (FDeviceTypes.IsEmpty())
        FDeviceTypes.LoadDeviceTypes();
    try {
        auto lock = userdb::Guard(FDB);
        // The query uses the configuration of the logged-in user; the ConfigurationID argument
        // appears only in the log line. A fan in several zones is answered with the placement of
        // the lowest zone id, because just the first row is read.
        QSqlQuery q = userdb::Exec(FDB,
                                   placementSelect(false) +
                                       QStringLiteral("where zl.konfigurationid = ? and zl.luefterid = ? order by zl.zonenid"),
                                   {configuration(), FanID});
        if (q.next()) {
            FanEntry found = placementRow(q);
            Entry.fanID = found.fanID;
            Entry.FanAdress = found.FanAdress;
            Entry.FanLocation = found.FanLocation;
            Entry.MapX = found.MapX;
            Entry.MapY = found.MapY;
            Entry.parentid = found.parentid;
            Entry.hwInterface = found.hwInterface;
            Entry.FanDeviceTypeID = found.FanDeviceTypeID;
            if (const TDeviceType *t = FDeviceTypes.FindByID(found.FanDeviceTypeID))
                Entry.FanDeviceType = t->DeviceTypeName;
            // Only the placement that was read enters the cache, not the fan's other zones.
            if (!found.FanAdress.isEmpty())
                FFanCache.AddFan(found.parentid, FanID, fclAddress(found.hwInterface, found.FanAdress), found.hwInterface);
        }
        logDetail(QStringLiteral("GetFanFromID erfolgreich durchgeführt. FanID: %1ConfigID: %2").arg(FanID).arg(ConfigurationID));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetFanFromID: "), e);
    }
}

int32_t TMarlunVentilatoren::DeleteAllFansAndZones()
{
    FWalkFeaturesValid = false;
    logInfo(QStringLiteral("DeleteAllFansAndZones"));
    int32_t result = -1;
    // The right is needed on zones, placements and fans, and the first refusal ends the call
    // before anything is deleted.
    for (int32_t object : {kZonesObject, kPlacementObject, kFansObject})
        if (!PassGuard(kGuards.Of(QStringLiteral("DeleteAllFansAndZones"), object, QLatin1Char('S'), -2),
                       FPermissionMgr, FDB, result))
            return result;
    const int32_t cfg = configuration();
    const QString byConfiguration = QStringLiteral("where konfigurationid = ?");
    // Icon entries of fans (0) and zones (1); the configuration's own row (2) stays.
    const QString fansAndZones = QStringLiteral("where konfigurationid = ? and eintragtyp in (0, 1)");
    TMarlunTransaction transaction(FDB);
    // All tables are emptied in one transaction, so a failure in the middle reaches no Commit.
    // That case answers -3, which keeps it apart from the values of a refusal.
    const bool ok = transaction.Active() &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_LUEFTER"), byConfiguration, {cfg}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_LUEFTERDETAILS"), fansAndZones, {cfg}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_LUEFTERZONEN"), byConfiguration, {cfg}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_SCANNING"), byConfiguration, {cfg}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_ZONENLUEFTER"), byConfiguration, {cfg}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_IO_FUNKTIONEN_GRUPPE"), byConfiguration, {cfg}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_LUEFTERFUNKTIONEN"), byConfiguration, {cfg}, false) &&
                    FDB.DeleteSQL(QStringLiteral("RUVO_ZEITSCHALTUHRLUEFTER"), byConfiguration, {cfg}, false) &&
                    transaction.Commit();
    if (!ok) {
        logError(QStringLiteral("DeleteAllFansAndZones: Fehler beim Löschen, nichts geändert"));
        return -3;
    }
    logDetail(QStringLiteral("DeleteAllFansAndZones erfolgreich ausgeführt. ConfigID: %1").arg(cfg));
    // The whole cache and backlog can go, since no fan of the configuration is left to look up.
    FFanCache.ClearCache();
    FFanCacheInsertBacklog.clear();
    closeZoneWalk();
    // The callback is optional. It runs last, when the commit is through and the cache is already
    // empty, so a listener that reads back sees the new state.
    if (AllZonesDeleted)
        AllZonesDeleted();
    return 0;
}

// The zone's placements with their fans, in fan order; throws when they
// cannot be read. A fan is placed in a zone at most once (the key of the
// placements), so the order is sorted here: the engine would set up a sort
// of its own for every zone.
std::vector<FanEntry> TMarlunVentilatoren::readZoneRows(int32_t GroupID)
{
    // Built once, as the text is the same for each zone; configuration and zone are bound as
    // values.
    static const QString sql = placementSelect(true) + QStringLiteral("where zl.konfigurationid = ? and zl.zonenid = ?");
    auto lock = userdb::Guard(FDB);
    QSqlQuery q = userdb::Exec(FDB, sql, {configuration(), GroupID});
    std::vector<FanEntry> rows;
    while (q.next()) {
        FanEntry e = placementRow(q);
        // Column 8 exists only because the statement was made with the type name, which is why
        // placementRow does not read it.
        e.FanDeviceType = q.value(8).toString();
        rows.push_back(std::move(e));
    }
    std::sort(rows.begin(), rows.end(), [](const FanEntry &a, const FanEntry &b) { return a.fanID < b.fanID; });
    return rows;
}

// Sets the rows, the zone and the count together, since GetFanFromZone relies on them agreeing.
// Rows is taken by value so that a caller's temporary is moved in and not copied.
void TMarlunVentilatoren::openZoneWalk(int32_t GroupID, std::vector<FanEntry> Rows)
{
    FZoneRows = std::move(Rows);
    FZoneWalkOpen = true;
    FLastReadGroupID = GroupID;
    FFansInGroupCount = int32_t(FZoneRows.size());
}

int32_t TMarlunVentilatoren::GetFanCountForZone(int32_t GroupID)
{
    // A count mostly starts a walk of the zone's fans (GetFanFromZone 1 to
    // the count). Every placement is one row of the walk (placement key, fan
    // and device type joined on their keys), so once the system is started
    // the count is the number of rows read for that walk, which are kept for
    // it: a walk reads its zone once. When the rows cannot be read the count
    // statement answers, as before.
    return countForZone(GroupID, FPermissionMgr, FDB, [&] {
        closeZoneWalk();
        if (userdb::Started(FDB)) {
            try {
                openZoneWalk(GroupID, readZoneRows(GroupID));
                return FFansInGroupCount;
            } catch (const std::exception &) {
                // The error is swallowed on purpose of the fallback: the count statement below
                // still gives an answer, and GetFanFromZone tries to read the rows itself because
                // the walk is not open.
                closeZoneWalk();
            }
        }
        return FDB.GetCount(QStringLiteral("RUVO_ZONENLUEFTER"), QStringLiteral("where konfigurationid = ? and zonenid = ?"),
                            true, {configuration(), GroupID});
    });
}

void TMarlunVentilatoren::GetFanFromZone(int32_t GroupID, int32_t Index, FanEntry &Entry)
{
    static const TMarlunGuard guard = kGuards.Of(QStringLiteral("GetFanFromZone"));
    if (Log()->Wants(TLogging::LevelInfo))
        logInfo(QStringLiteral("GetFanFromZone: %1 / %2").arg(GroupID).arg(Index));
    // Preset so that a refusal, a database error or an index outside the zone all show up as fanID
    // -1. The other fields are not reset in those cases.
    Entry.fanID = -1;
    if (CheckGuard(guard, FPermissionMgr, FDB) != TGuardRefusal::None)
        return;
    // Another zone, or no count, means a new walk. Asking for zone 4 and then zone 5 therefore
    // reads both zones, and alternating between them reads one on each change.
    if (FLastReadGroupID != GroupID || FFansInGroupCount == -1) {
        // A walk not started by a count counts its zone as GetFanCountForZone
        // does (its lines included), from the rows it reads.
        closeZoneWalk();
        // When the rows could be read, this call has already opened the walk and the assignment
        // only repeats its count. When it fell back to the count statement, the walk is still
        // closed and the block below makes another attempt.
        FFansInGroupCount = GetFanCountForZone(GroupID);
    }
    if (!FZoneWalkOpen) {
        try {
            openZoneWalk(GroupID, readZoneRows(GroupID));
        } catch (const std::exception &e) {
            closeZoneWalk();
            Log()->SendException(kSource, QStringLiteral("GetFanFromZone: "), e);
            return;
        }
    }
    // Index counts from 1. The lower bound is tested first because a negative value cast to size_t
    // would become a huge number. With three fans, index 1 reads row 0, index 3 reads row 2, and 0
    // or 4 leave fanID at -1.
    if (Index >= 1 && size_t(Index) <= FZoneRows.size()) {
        const FanEntry &row = FZoneRows[size_t(Index - 1)];
        Entry.fanID = row.fanID;
        Entry.FanAdress = row.FanAdress;
        Entry.FanDeviceType = row.FanDeviceType;
        Entry.FanLocation = row.FanLocation;
        Entry.MapX = row.MapX;
        Entry.MapY = row.MapY;
        Entry.FanDeviceTypeID = row.FanDeviceTypeID;
        if (!row.FanAdress.isEmpty())
            FFanCache.AddFan(GroupID, row.fanID, fclAddress(row.hwInterface, row.FanAdress), row.hwInterface);
    }
    // Reading the last fan ends the walk, so the next call reads the zone anew and sees changes
    // made since. With three fans that happens at index 3; a caller that stops at 2 leaves the
    // walk open until a write, a new count or Clear closes it.
    if (Index == FFansInGroupCount)
        closeZoneWalk();
}

int32_t TMarlunVentilatoren::InsertFanIntoZone(int32_t FanID, int32_t GroupID, int32_t PosX, int32_t PosY)
{
    logInfo(QStringLiteral("InsertFanIntoZone: %1 / %2").arg(FanID).arg(GroupID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("InsertFanIntoZone"), kPlacementObject, QLatin1Char('S')), FPermissionMgr,
                   FDB, result))
        return result;
    if (!FDB.InsertSQL(QStringLiteral("RUVO_ZONENLUEFTER"),
                       {{QStringLiteral("zonenid"), GroupID},
                        {QStringLiteral("luefterid"), FanID},
                        {QStringLiteral("konfigurationid"), configuration()},
                        {QStringLiteral("position_x"), PosX},
                        {QStringLiteral("position_y"), PosY}},
                       true)) {
        logError(QStringLiteral("InsertFanIntoZone: DB Fehler. FanID: %1 / GroupID: %2").arg(FanID).arg(GroupID));
        return -1;
    }
    logDetail(QStringLiteral("InsertFanIntoZone: OK. FanID: %1 / GroupID: %2").arg(FanID).arg(GroupID));
    // Fans inserted since the backlog was last cleared are found here and can be switched at once.
    // Others enter the cache when a walk or GetFanFromID reads them. The entry is not removed, so
    // placing the same fan in a second zone caches that placement too.
    const auto it = FFanCacheInsertBacklog.constFind(FanID);
    if (it != FFanCacheInsertBacklog.cend()) {
        // The backlog value is interface ":" address; the entry takes that
        // interface so that the IO engine's lines reach the fan.
        const QString value = *it;
        // From "3:12" the section before the first colon is "3", giving interface 3; further
        // colons inside the address do no harm.
        FFanCache.AddFan(GroupID, FanID, value, value.section(QLatin1Char(':'), 0, 0).toInt());
    }
    closeZoneWalk();
    return 0;
}

int32_t TMarlunVentilatoren::UpdateFanInZone(int32_t FanID, int32_t GroupID, int32_t PosX, int32_t PosY)
{
    logInfo(QStringLiteral("UpdateFanInZone: %1 / %2").arg(FanID).arg(GroupID));
    TMarlunGuard guard = kGuards.Of(QStringLiteral("UpdateFanInZone"), kPlacementObject, QLatin1Char('S'));
    guard.NotLoggedIn = QStringLiteral("UpdateFanInZone: Aufruf vor Ahmeldung");
    guard.NoRight = QStringLiteral("UpdateFanInZone: Fehlende Berechtigung für Objekt %1").arg(kPlacementObject);
    int32_t result = -1;
    if (!PassGuard(guard, FPermissionMgr, FDB, result))
        return result;
    if (!FDB.UpdateSQL(QStringLiteral("RUVO_ZONENLUEFTER"),
                       {{QStringLiteral("position_x"), PosX}, {QStringLiteral("position_y"), PosY}},
                       QStringLiteral("where konfigurationid = ? and luefterid = ? and zonenid = ?"),
                       {configuration(), FanID, GroupID}, true)) {
        logError(QStringLiteral("UpdateSQLFanInZone: Fehler %1 / %2").arg(FanID).arg(GroupID));
        return -1;
    }
    logDetail(QStringLiteral("UpdateFanInZone: OK. FanID: %1 GroupID: %2").arg(FanID).arg(GroupID));
    // FFanCache needs no change, as its entries are made from zone, fan, address and interface and
    // carry no position. The rows of an open zone walk do hold positions, so that walk ends.
    closeZoneWalk();
    return 0;
}

int32_t TMarlunVentilatoren::DeleteFanFromZone(int32_t FanID, int32_t GroupID)
{
    logInfo(QStringLiteral("DeleteFanFromZone: %1 / %2").arg(FanID).arg(GroupID));
    TMarlunGuard guard = kGuards.Of(QStringLiteral("DeleteFanFromZone"), kPlacementObject, QLatin1Char('S'));
    guard.NotLoggedIn = QStringLiteral("DeleteFanFromZone:Aufruf vor Anmeldung");
    int32_t result = -1;
    if (!PassGuard(guard, FPermissionMgr, FDB, result))
        return result;
    if (!FDB.DeleteSQL(QStringLiteral("RUVO_ZONENLUEFTER"),
                       QStringLiteral("where konfigurationid = ? and luefterid = ? and zonenid = ?"),
                       {configuration(), FanID, GroupID}, true)) {
        logError(QStringLiteral("DeleteFanFromZone: DB Fehler. FanID: %1 / %2").arg(FanID).arg(GroupID));
        return -1;
    }
    logDetail(QStringLiteral("DeleteFanFromZone: ok. FanID: %1 / GroupID: %2").arg(FanID).arg(GroupID));
    // Only this zone's entry goes. The fan itself, its placements in other zones and its backlog
    // entry remain, so it can be placed again.
    FFanCache.DeleteFanFromGroup(FanID, GroupID);
    closeZoneWalk();
    return 0;
}
