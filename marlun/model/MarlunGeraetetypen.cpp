/*
 * Holds the rows of ruvo_geraetekennung in devicetypes, with FByID mapping each id to a position
 * in that vector. GetDeviceTypeCount and GetDeviceType first check login and lock, then call
 * LoadDeviceTypes, which queries only while the vector is empty. Both apply the same visibility
 * rule, so positions 1 to the returned count are the ones a caller can ask for. FindByID only
 * looks into what is already loaded, so a load has to come before it.
 */
#include "marlun/model/MarlunGeraetetypen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

namespace
{
// Must stay above the log lines: objects in one source file are initialised from top to bottom,
// and each log line copies this string.
const QString kSource = QStringLiteral("marlun_geraetetypen");

const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
const TMarlunLogLine logError(kSource, TLogging::LevelError);

bool available(const TDeviceType &t) { return t.OfficiallyAvailable == QLatin1String("1"); }
} // namespace

TMarlunGeraetetypen::TMarlunGeraetetypen(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

void TMarlunGeraetetypen::Clear()
{
    // Both containers go together, because FByID stores positions that mean nothing without the
    // vector. Pointers from FindByID end here too.
    devicetypes.clear();
    FByID.clear();
}

void TMarlunGeraetetypen::LoadDeviceTypes()
{
    // Only a non-empty table counts as loaded, so after a failed read or an empty result the next
    // call queries again.
    if (!devicetypes.empty())
        return;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(
            FDB, QStringLiteral("select geraeteid, bezeichnung, adressbreite_logisch, adressbreite_physikalisch, "
                                "datenbreite_logisch, datenbreite_physikalisch, stackid, stackgeraeteid, "
                                "fehlerlisteneintraege, fehlerzeit, verfuegbar, min_protokollid, max_protokollid, "
                                "selbstbeschreibend from ruvo_geraetekennung order by geraeteid"));
        // Rows are collected locally, so an exception halfway through the read leaves devicetypes
        // empty instead of partly filled.
        std::vector<TDeviceType> rows;
        while (q.next()) {
            TDeviceType t;
            t.DeviceTypeID = q.value(0).toInt();
            t.DeviceTypeName = q.value(1).toString();
            t.adressbreite_logisch = q.value(2).toInt();
            t.adressbreite_physikalisch = q.value(3).toInt();
            t.datenbreite_logisch = q.value(4).toInt();
            t.datenbreite_physikalisch = q.value(5).toInt();
            t.StackID = q.value(6).toInt();
            t.StackDeviceID = q.value(7).toInt();
            t.ErrorListEntryCount = q.value(8).toInt();
            t.FailureTime = q.value(9).toString();
            t.OfficiallyAvailable = q.value(10).toString();
            // toInt turns NULL into 0, so NULL is tested first to keep "no limit stored" (-1)
            // distinct from a stored 0.
            t.MinProtocollID = q.value(11).isNull() ? -1 : q.value(11).toInt();
            t.MaxProtocollID = q.value(12).isNull() ? -1 : q.value(12).toInt();
            t.Selfdescribing = q.value(13).toString() == QLatin1String("1") ? 1 : 0;
            rows.push_back(t);
        }
        devicetypes = std::move(rows);
        for (size_t i = 0; i < devicetypes.size(); ++i)
            FByID.insert(devicetypes[i].DeviceTypeID, i);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("LoadDeviceTypes: "), e);
    }
}

const TDeviceType *TMarlunGeraetetypen::FindByID(int32_t DeviceTypeID) const
{
    // An unknown id and a table not yet loaded both give null; nothing is read here.
    const auto it = FByID.constFind(DeviceTypeID);
    return it == FByID.cend() ? nullptr : &devicetypes[*it];
}

bool TMarlunGeraetetypen::seesAll() const
{
    const int32_t group = FPermissionMgr.User().UserGroupID;
    return group == 1 || group == 2;
}

int32_t TMarlunGeraetetypen::GetDeviceTypeCount()
{
    logInfo(QStringLiteral("GetDeviceTypeCount"));
    if (FPermissionMgr.User().UserID == -1) {
        logError(QStringLiteral("GetDeviceTypeCount: Aufruf ohne Anmeldung"));
        return -1;
    }
    if (FDB.FLocked) {
        logError(QStringLiteral("GetDeviceTypeCount: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return -1;
    }
    LoadDeviceTypes();
    // With five types, three of them available, a user of group 2 gets 5 and a user of group 7
    // gets 3.
    int32_t count = 0;
    for (const TDeviceType &t : devicetypes)
        if (seesAll() || available(t))
            ++count;
    logDetail(QStringLiteral("GetDeviceTypeCount: %1").arg(count));
    return count;
}

DeviceTypeEntry TMarlunGeraetetypen::GetDeviceType(int32_t Index)
{
    logInfo(QStringLiteral("GetDeviceType: %1").arg(Index));
    DeviceTypeEntry e;
    e.ID = -1;
    if (FPermissionMgr.User().UserID == -1) {
        logError(QStringLiteral("GetDeviceType: Aufruf ohne Anmeldung"));
        return e;
    }
    if (FDB.FLocked) {
        e.ID = -2;
        logError(QStringLiteral("GetDeviceType: versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return e;
    }
    LoadDeviceTypes();
    if (devicetypes.empty()) {
        logError(QStringLiteral("GetDeviceType: Keine Gerätekennungen vorhanden"));
        return e;
    }
    // Set only now, so the refusals above fill in nothing but the ID; an index without a match
    // returns -1 in all of these.
    e.stackID = -1;
    e.stackIDdeviceID = -1;
    e.MinProtocolID = -1;
    e.MaxProtocolID = -1;
    const TDeviceType *selected = nullptr;
    if (seesAll()) {
        // The lower bound is tested before the cast, since a negative index would become a huge
        // size_t.
        const int32_t index = Index == 0 ? 1 : Index;
        if (index >= 1 && size_t(index) <= devicetypes.size())
            selected = &devicetypes[size_t(index - 1)];
    } else {
        int32_t position = 0;
        // The && advances position only on available types: with availability 1, 0, 1, Index 2
        // selects the third row. Index 0 or below matches nothing, as the first compared position
        // is 1.
        for (const TDeviceType &t : devicetypes)
            if (available(t) && ++position == Index) {
                selected = &t;
                break;
            }
    }
    if (!selected)
        return e;
    e.ID = selected->DeviceTypeID;
    e.DeviceTypeName = selected->DeviceTypeName;
    e.stackID = selected->StackID;
    e.stackIDdeviceID = selected->StackDeviceID;
    e.ErrorListSize = selected->ErrorListEntryCount;
    e.ErrorTime = selected->FailureTime == QLatin1String("1") ? 1 : 0;
    e.MinProtocolID = selected->MinProtocollID;
    e.MaxProtocolID = selected->MaxProtocollID;
    e.SelfDescribing = selected->Selfdescribing;
    return e;
}
