/*
 * Keeps two separate things: a table in memory with the names of the values a fan icon can show,
 * and the rows in RUVO_LUEFTERDETAILS that say which values are shown for which fan. The names are
 * shared by all objects of the class and are set anew by each constructor. The rows are written
 * directly by guarded insert, update and delete calls. They are read as a walk: OpenFanIconInfo
 * copies them into memory and GetFanIconInfo hands them out one by one until it reports the end.
 */
#include "marlun/model/MarlunVentilatorIconInfos.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

#include <QCoreApplication>

#include <array>

namespace
{
const QString kSource = QStringLiteral("marlun_ventilatoriconinfos");
const QString kTable = QStringLiteral("RUVO_LUEFTERDETAILS");
constexpr int32_t kIconsObject = 2001;

struct TFanDisplayInformation
{
    int32_t ID = 0;
    QString Description;
};

// The one table of the process.
std::array<TFanDisplayInformation, TMarlunVentilatorIconInfos::kFanInfoCount> &fanInfos()
{
    // Built on first use and then shared, so a text set through one object is seen by all the
    // others.
    static std::array<TFanDisplayInformation, TMarlunVentilatorIconInfos::kFanInfoCount> table;
    return table;
}

// Fills ids and names together: names[0] gets ID 1, names[1] gets ID 2, and so on, so reordering
// the list changes what an id means. The loop reads kFanInfoCount names, and the list must have at
// least that many.
void resetFanInfos()
{
    static const char *const names[] = {
        QT_TRANSLATE_NOOP("TMarlunVentilatorIconInfos", "Fan address (physical)"),
        QT_TRANSLATE_NOOP("TMarlunVentilatorIconInfos", "Fan address (logical)"),
        QT_TRANSLATE_NOOP("TMarlunVentilatorIconInfos", "Fan type"),
        QT_TRANSLATE_NOOP("TMarlunVentilatorIconInfos", "Actual speed (rpm)"),
        QT_TRANSLATE_NOOP("TMarlunVentilatorIconInfos", "Actual speed (pwm)"),
        QT_TRANSLATE_NOOP("TMarlunVentilatorIconInfos", "Failure status"),
        QT_TRANSLATE_NOOP("TMarlunVentilatorIconInfos", "Interface"),
        QT_TRANSLATE_NOOP("TMarlunVentilatorIconInfos", "Set value (rpm)"),
    };
    for (int i = 0; i < TMarlunVentilatorIconInfos::kFanInfoCount; ++i)
        fanInfos()[size_t(i)] = {i + 1, QCoreApplication::translate("TMarlunVentilatorIconInfos", names[i])};
}

const TMarlunGuards kGuards(kSource, {.NoRight = QStringLiteral(": keine Berechtigung für Objekt ID ")});

const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
const TMarlunLogLine logError(kSource, TLogging::LevelError);

// A fan can have entries of several types, so the fan id alone does not name a row. Binds must
// come in this order: configuration, fan, entry type.
const QString kWhereRow = QStringLiteral("where konfigurationid = ? and id = ? and eintragtyp = ?");
} // namespace

TMarlunVentilatorIconInfos::TMarlunVentilatorIconInfos(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions)
    : FDB(database), FPermissions(permissions)
{
    // This also discards texts that SetFanInfoEntryText has put into the shared table.
    resetFanInfos();
}

int32_t TMarlunVentilatorIconInfos::GetFanInfoEntryCount()
{
    logInfo(QStringLiteral("GetFanInfoEntryCount"));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("GetFanInfoEntryCount")), FPermissions, FDB, result))
        return result;
    logDetail(QStringLiteral("GetFanInfoEntryCount: %1").arg(kFanInfoCount));
    return kFanInfoCount;
}

FanInfoEntry TMarlunVentilatorIconInfos::GetFanInfoEntry(int32_t Index)
{
    logInfo(QStringLiteral("GetFanInfoEntry"));
    FanInfoEntry entry;
    entry.ID = -1;
    // The count call doubles as the guard. When it refuses it returns -1, and then each Index from
    // 1 up is greater than that: Index 3 fails as 3 > -1, and the entry goes back with ID -1.
    if (Index < 1 || Index > GetFanInfoEntryCount())
        return entry;
    const TFanDisplayInformation &info = fanInfos()[size_t(Index - 1)];
    entry.ID = info.ID;
    entry.infoname = info.Description;
    return entry;
}

void TMarlunVentilatorIconInfos::SetFanInfoEntryText(int32_t Index, const QString &Text)
{
    // No guard here, and an index out of range is ignored without a log line. Only the text
    // changes; the ID stays.
    if (Index >= 1 && Index <= kFanInfoCount)
        fanInfos()[size_t(Index - 1)].Description = Text;
}

int32_t TMarlunVentilatorIconInfos::InsertFanIconInfo(int32_t FanID, int32_t InfoTyp, int32_t InfoID1, int32_t InfoID2,
                                                      int32_t InfoID3)
{
    logInfo(QStringLiteral("InsertFanIconInfo: %1 / %2").arg(FanID).arg(InfoTyp));
    // Only the types 0, 1 and 2 can be inserted. This is tested before the guard, so a wrong type
    // gives -1 even to a caller without the right, who would otherwise get -2.
    if (InfoTyp > 2 || InfoTyp < 0)
        return -1;
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("InsertFanIconInfo"), kIconsObject, QLatin1Char('S'), -2), FPermissions,
                   FDB, result))
        return result;
    if (!FDB.InsertSQL(kTable,
                       {{QStringLiteral("konfigurationid"), FPermissions.User().ConfigurationID},
                        {QStringLiteral("eintragtyp"), InfoTyp},
                        {QStringLiteral("id"), FanID},
                        {QStringLiteral("informationid1"), InfoID1},
                        {QStringLiteral("informationid2"), InfoID2},
                        {QStringLiteral("informationid3"), InfoID3}},
                       true)) {
        logError(QStringLiteral("InsertFanIconInfo: DB Fehler"));
        return -1;
    }
    logDetail(QStringLiteral("InsertFanIconInfo: Neue auf dem Lüftericon anzuzeigende Information eingefügt. Lüfter: %1 "
                             "Information: %2")
                  .arg(FanID)
                  .arg(InfoTyp));
    return 0;
}

int32_t TMarlunVentilatorIconInfos::UpdateFanIconInfo(int32_t ID, int32_t InfoTyp, int32_t InfoID1, int32_t InfoID2,
                                                      int32_t InfoID3)
{
    logInfo(QStringLiteral("UpdateFanIconInfo: %1 / %2 / %3 / %4").arg(ID).arg(InfoID1).arg(InfoID2).arg(InfoID3));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("UpdateFanIconInfo"), kIconsObject, QLatin1Char('S'), -2), FPermissions,
                   FDB, result))
        return result;
    // InfoTyp is both the search key and the value written, so an entry keeps its type; moving it
    // to another type takes a delete and an insert.
    if (!FDB.UpdateSQL(kTable,
                       {{QStringLiteral("eintragtyp"), InfoTyp},
                        {QStringLiteral("informationid1"), InfoID1},
                        {QStringLiteral("informationid2"), InfoID2},
                        {QStringLiteral("informationid3"), InfoID3}},
                       kWhereRow, {FPermissions.User().ConfigurationID, ID, InfoTyp}, true)) {
        logError(QStringLiteral("UpdateFanIconInfo: DB Fehler"));
        return -1;
    }
    logDetail(QStringLiteral("UpdateFanIconInfo: Auf dem Lüftericon anzuzeigende Information geändert. Lüfter: %1 "
                             "InfoTyp: %2")
                  .arg(ID)
                  .arg(InfoTyp));
    return 0;
}

int32_t TMarlunVentilatorIconInfos::DeleteFanIconInfo(int32_t FanID, int32_t InfoTyp)
{
    logInfo(QStringLiteral("DeleteFanIconInfo: %1 / %2").arg(FanID).arg(InfoTyp));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("DeleteFanIconInfo"), kIconsObject, QLatin1Char('S'), -2), FPermissions,
                   FDB, result))
        return result;
    if (!FDB.DeleteSQL(kTable, kWhereRow, {FPermissions.User().ConfigurationID, FanID, InfoTyp}, true)) {
        logError(QStringLiteral("DeleteFanIconInfo: DB Fehler"));
        return -1;
    }
    logDetail(QStringLiteral("DeleteFanIconInfo: Lüfterinformation gelöscht. ID: %1 InfoTyp: %2").arg(FanID).arg(InfoTyp));
    return 0;
}

int32_t TMarlunVentilatorIconInfos::DeleteFanIconInfoAll(int32_t FanID)
{
    logInfo(QStringLiteral("DeleteFanIconInfoAll: %1").arg(FanID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("DeleteFanIconInfoAll"), kIconsObject, QLatin1Char('S'), -2), FPermissions,
                   FDB, result))
        return result;
    // Leaves out the entry type that kWhereRow has, and so removes the fan's entries of all types
    // in one statement.
    if (!FDB.DeleteSQL(kTable, QStringLiteral("where konfigurationid = ? and id = ?"),
                       {FPermissions.User().ConfigurationID, FanID}, true)) {
        logError(QStringLiteral("DeleteFanIconInfoAll: DB Fehler"));
        return -1;
    }
    logDetail(QStringLiteral("DeleteFanIconInfoAll: %1").arg(FanID));
    return 0;
}

int32_t TMarlunVentilatorIconInfos::OpenFanIconInfo()
{
    logInfo(QStringLiteral("OpenFanIconInfo"));
    // Dropped before the guard, so that after a refused or failed open GetFanIconInfo reports the
    // end instead of rows from an earlier walk.
    FWalk.clear();
    FWalkPos = 0;
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("OpenFanIconInfo")), FPermissions, FDB, result))
        return result;
    if (!FDB.FSystemStarted)
        return -1;
    try {
        auto guard = userdb::Guard(FDB);
        // Sorted by type first: all entries of type 0 come before those of type 1, and within a
        // type the fans follow by id.
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select eintragtyp, id, informationid1, informationid2, informationid3 "
                                                  "from ruvo_luefterdetails where konfigurationid = ? order by eintragtyp, id"),
                                   {FPermissions.User().ConfigurationID});
        std::vector<FanIconInfoEntry> rows;
        while (q.next()) {
            FanIconInfoEntry e;
            e.EntryType = q.value(0).toInt();
            e.ID = q.value(1).toInt();
            e.infoid1 = q.value(2).toInt();
            e.infoid2 = q.value(3).toInt();
            e.infoid3 = q.value(4).toInt();
            rows.push_back(e);
        }
        // The walk is a copy taken now; inserts, updates and deletes made while it runs show up
        // only after the next open.
        FWalk = std::move(rows);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("OpenFanIconInfo: Fehler beim Öffnen des Datasets"), e);
        return -1;
    }
    return int32_t(FWalk.size());
}

// Needs an OpenFanIconInfo before it. With two rows, the open returns 2, two calls give rows with
// isEOF 0, and the third gives ID -1 with isEOF 1.
FanIconInfoEntry TMarlunVentilatorIconInfos::GetFanIconInfo()
{
    logInfo(QStringLiteral("GetFanIconInfo"));
    FanIconInfoEntry entry;
    entry.ID = -1;
    entry.isEOF = 1;
    // A refusal looks like the end of the walk to the caller, but the position does not move, so
    // the walk can go on once calls are allowed again.
    if (CheckGuard(kGuards.Of(QStringLiteral("GetFanIconInfo")), FPermissions, FDB) != TGuardRefusal::None)
        return entry;
    // Reaching the end frees the rows. Further calls find an empty walk and report the end again;
    // it does not start over until the next open.
    if (FWalkPos >= FWalk.size()) {
        FWalk.clear();
        FWalkPos = 0;
        logDetail(QStringLiteral("GetFanIconInfo: letzter Datensatz erreicht"));
        return entry;
    }
    entry = FWalk[FWalkPos++];
    // The copied row has replaced the end mark prepared above, and the open does not set isEOF in
    // its rows, so it is set here.
    entry.isEOF = 0;
    return entry;
}
