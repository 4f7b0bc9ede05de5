/*
 * Turns rows of the ruvo_ metadata tables into the records of the parameter editor. The First
 * functions drop the previous walk, ask refused() and then read under userdb::Guard. Four walks
 * copy their rows into a TWalk, so their Next functions need no statement. The attribute list
 * instead keeps a QSqlQuery open across calls, and closeAttributeQuery is its one way to end: at a
 * new First, at the end of the list, after a failure, from the destructor and from the data
 * module's drop listener. Failed statements are logged and reach the caller as end marks or
 * default records.
 */
#include "marlun/model/MarlunAttribute.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"
#include "marlun/model/datenmodul.h"

#include <QSqlError>
#include <QSqlQuery>

namespace
{
const QString kSource = QStringLiteral("marlun_fclattribute");

const TMarlunLogLine logError(kSource, TLogging::LevelError);

// Blanks and control characters off both ends, as the tables are read.
QString trimmed(const QVariant &value)
{
    const QString s = value.toString();
    // Cuts everything up to U+0020, tabs and line ends included, while a no-break space stays,
    // unlike with QString::trimmed. For " LS " from stops at 1 and to at 3, giving "LS". In a text
    // of blanks alone the first loop runs up to to, the second does not start, and the result is
    // empty.
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) <= QLatin1Char(' '))
        ++from;
    while (to > from && s.at(to - 1) <= QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

// SQL null becomes 0, and so does text that is no number, so a caller cannot tell either from a
// stored 0. Where null has to stay visible, the column is tested with isNull() instead, as for the
// help id.
int32_t toInt(const QVariant &value) { return value.isNull() ? 0 : value.toInt(); }

// Common step of the buffered walks. The index moves only when a row goes out, so any number of
// calls past the end give the end record again. After Close() the rows are empty and the index is
// 0, which makes a Next without a First end at once. The Open flag plays no part here.
template <class T>
T serve(std::vector<T> &rows, size_t &next, const T &end)
{
    if (next >= rows.size())
        return end;
    return rows[next++];
}
} // namespace

TMarlunAttribute::TMarlunAttribute(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

// The drop listener captures this, so it has to be taken off the data module before the object
// goes.
TMarlunAttribute::~TMarlunAttribute() { closeAttributeQuery(); }

int32_t TMarlunAttribute::ServiceKey()
{
    bool ok = false;
    // toInt clears ok for text that is no whole number or lies outside the int range. Such a
    // setting falls back to the default instead of turning into key 0.
    const int32_t key =
        Settings::Read(Settings::Scope::System, QLatin1String(ServiceKeySetting), DefaultServiceKey).toInt(&ok);
    return ok ? key : DefaultServiceKey;
}

// Serves two purposes: the caller recognises the end of the list by attributID -1, and
// attributeRow starts from this record, so a field it leaves alone keeps the value set here.
AttributEntry TMarlunAttribute::AttributeEnd()
{
    AttributEntry e;
    e.attributID = -1;
    e.Read = -1;
    e.Write = -1;
    e.Min = -1.0f;
    e.Max = -1.0f;
    e.ReadOnce = -1;
    e.Attributtype = -1;
    e.ShowAllowed = -1;
    e.DisableOthers = -1;
    e.HelpID = -1;
    e.ZeroAllowed = 0;
    e.ProcotolSubfamily = 0;
    return e;
}

// The end of the hide rules and also the answer to a refused or failed First. Callers go by
// attributID -1.
AttributDisableEntry TMarlunAttribute::DisableEnd()
{
    AttributDisableEntry e;
    e.attributID = -1;
    e.SubID = -1;
    e.AttributDisableID = -1;
    e.ProtocolSubfamily = -1;
    return e;
}

bool TMarlunAttribute::refused(const QString &method, const QString &beforeLogin)
{
    // The login is tested before the lock, so a call that fails both tests is logged with the
    // beforeLogin text. The method name goes only into the message about the locked application.
    // True tells the caller to return its end record without touching the database.
    if (FPermissionMgr.User().UserID == -1) {
        logError(beforeLogin);
        return true;
    }
    if (FDB.FLocked) {
        logError(method + QStringLiteral(": versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Attributes of a device type

namespace
{
// Reads by column position, so the indexes must follow the select list in
// GetAttributeDetailsFirst. Columns 5, 12 and 17 (berechtigungid, aliasattributid, sortid) are
// selected but not read here; taking one of them out would shift those behind it.
AttributEntry attributeRow(const QSqlQuery &q)
{
    AttributEntry e = TMarlunAttribute::AttributeEnd();
    e.attributID = q.value(0).toInt();
    e.FCLName = trimmed(q.value(1));
    const QString getset = trimmed(q.value(2));
    // A null bound arrives as 0 here, whereas GetAttributeRange replaces it with a value that
    // stands for no limit.
    e.Min = q.value(3).toFloat();
    e.Max = q.value(4).toFloat();
    const QString letters = trimmed(q.value(8));
    // A right needs its letter twice: in the group's berechtigung and in the attribute's own
    // getset. With "LS" for the group and "L" for the attribute, Read is 1 and Write is 0.
    e.Read = letters.contains(QLatin1Char('L')) && getset.contains(QLatin1Char('L')) ? 1 : 0;
    e.Write = letters.contains(QLatin1Char('S')) && getset.contains(QLatin1Char('S')) ? 1 : 0;
    e.ShowAllowed = trimmed(q.value(6)) == QLatin1String("1") ? 1 : 0;
    // Without a help id the -1 from AttributeEnd stays; toInt would make it 0.
    if (!q.value(7).isNull())
        e.HelpID = q.value(7).toInt();
    e.ReadOnce = trimmed(q.value(9)) == QLatin1String("X") ? 1 : 0;
    e.Attributtype = toInt(q.value(10));
    e.NumberFormat = trimmed(q.value(11));
    e.DisableOthers = trimmed(q.value(13)) == QLatin1String("1") ? 1 : 0;
    e.Parameterset = toInt(q.value(14));
    // Zero is ruled out only when the formula contains "/X" and the format is not "Z". "1000/X"
    // with another format gives 0, "X*10" gives 1. The test uses NumberFormat, so that field has
    // to be filled before.
    e.ZeroAllowed = trimmed(q.value(15)).contains(QLatin1String("/X")) && e.NumberFormat != QLatin1String("Z") ? 0 : 1;
    e.ProcotolSubfamily = toInt(q.value(16));
    return e;
}
} // namespace

// May be called with nothing open and more than once. The statement text and its values stay, but
// without FAttributeQuery GetAttributeDetailsNext gives the end mark, so the list goes on only
// after a new First.
void TMarlunAttribute::closeAttributeQuery()
{
    if (FDropModule) {
        // When the data module itself announces the drop, this runs inside the listener, which
        // thereby removes itself during its own call.
        FDropModule->RemoveDropListener(FDropListener);
        FDropModule = nullptr;
    }
    FAttributeQuery.reset();
    FAttributesServed = 0;
}

// Used for the first run and for the repeat after a failed fetch. On success FAttributesServed is
// left as it is, because the repeat still needs the count; on failure everything is closed and
// false is returned.
bool TMarlunAttribute::runAttributeQuery()
{
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB, FAttributeSql,
                                   {FAttributeBinds.value(0), FAttributeBinds.value(1)});
        FAttributeQuery = std::make_unique<QSqlQuery>(std::move(q));
        // The open cursor holds a transaction: it ends before the
        // connection closes, which would otherwise stay attached.
        if (!FDropModule && FDB.Module()) {
            // Registered once per walk: a repeated query finds FDropModule set and keeps the
            // listener it has.
            FDropModule = FDB.Module();
            FDropListener = FDropModule->AddDropListener([this] { closeAttributeQuery(); });
        }
        return true;
    } catch (const std::exception &e) {
        closeAttributeQuery();
        Log()->SendException(kSource,
                             QStringLiteral("GetAttributeDetailsFirst: ") + QString::fromLocal8Bit(e.what()) +
                                 QStringLiteral(" / ") + FAttributeSql,
                             e);
        return false;
    }
}

AttributEntry TMarlunAttribute::GetAttributeDetailsFirst(int32_t DeviceID, int32_t Key)
{
    // Closed before the checks, so that after a refused call Next cannot go on with the rows of
    // the previous device type.
    closeAttributeQuery();
    if (refused(QStringLiteral("GetAttributeDetailsFirst"),
                QStringLiteral("GetAttributeDetailsFirst: Funktion vor Anmeldung aufgerufen")))
        return AttributeEnd();
    // The sort column is selected too: a distinct list can only be ordered
    // by what it holds.
    QString sql = QStringLiteral(
        "select distinct f.attributid, f.fclname, f.getset, f.minwert, f.maxwert, f.berechtigungid, g.anzeigbar, "
        "g.hilfeid, b.berechtigung, f.einmallesen, f.attributtyp, f.format, f.aliasattributid, f.blendetaus, "
        "f.parametersatz, f.formeltobus, f.unterfamilie, g.sortid "
        "from ruvo_fclattribute f, ruvo_bengruppeberecht b, ruvo_geraeteattribute g "
        "where f.berechtigungid = b.objektid and f.attributid = g.attributid and g.geraeteid = ? and b.gruppenid = ?");
    if (Key != ServiceKey())
        sql += QStringLiteral(" and g.anzeigbar = '1'");
    // The attribute id breaks ties of the sort position, so that a query run
    // again gives the rows in the same order.
    sql += QStringLiteral(" order by g.sortid, f.attributid");
    // Text and values are kept for the repeat in GetAttributeDetailsNext, which thus asks with the
    // device type and user group of this call. The order of the values follows the placeholders:
    // geraeteid, then gruppenid.
    FAttributeSql = sql;
    FAttributeBinds = {DeviceID, int32_t(FPermissionMgr.User().UserGroupID)};
    if (!runAttributeQuery())
        return AttributeEnd();
    // The first row goes through Next as well, so it is counted as served and gets the same second
    // try when its fetch fails.
    return GetAttributeDetailsNext();
}

AttributEntry TMarlunAttribute::GetAttributeDetailsNext()
{
    if (!FAttributeQuery)
        return AttributeEnd();
    auto lock = userdb::Guard(FDB);
    // One failed fetch per call is made good. With 40 rows served and the fetch of row 41 failing,
    // the query runs again, 40 rows are stepped over and the second pass delivers row 41. If that
    // fetch fails too, the list ends.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (FAttributeQuery->next()) {
            ++FAttributesServed;
            return attributeRow(*FAttributeQuery);
        }
        // next() returns false at the end of the rows and on an error alike; only lastError tells
        // them apart.
        if (!FAttributeQuery->lastError().isValid())
            break; // the end of the list
        // The cursor is gone (say, its transaction ended): the query once
        // more, past the rows served already.
        logError(QStringLiteral("GetAttributeDetailsNext: ") + FAttributeQuery->lastError().text());
        const size_t served = FAttributesServed;
        if (!runAttributeQuery())
            return AttributeEnd();
        // Turns false when the repeated query has fewer rows than were served before; the list
        // then counts as finished. With nothing served yet the loop does not run and the next pass
        // fetches the first row.
        bool skipped = true;
        for (size_t i = 0; skipped && i < served; ++i)
            skipped = FAttributeQuery->next();
        if (!skipped)
            break;
    }
    // Closing at the regular end too gives up the cursor and its listener at once, not only at the
    // next First.
    closeAttributeQuery();
    return AttributeEnd();
}

// ---------------------------------------------------------------------------
// Fixed values of an attribute

AttributFixEntry TMarlunAttribute::GetAttributeFixEntryDetailsFirst(int32_t AttributID)
{
    AttributFixEntry end;
    end.LanguageID = -1;
    end.ProtocolSubfamily = -1;
    end.MaxID = -1;
    FFixValues.Close();
    if (refused(QStringLiteral("GetAttributeFixEntryDetailsFirst"),
                QStringLiteral("GetAttributeFixEntryDetailsFirst: Aufruf vor Anmeldung")))
        return end;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select fclname, sprachid, minid, maxid, unterfamilie from "
                                                  "ruvo_fclattributfixpar where attributid = ? order by parameterid"),
                                   {AttributID});
        // The list ends at the first value without a word.
        while (q.next()) {
            AttributFixEntry e;
            e.FCLName = trimmed(q.value(0));
            // With the words "AUS", "EIN", "" and "TEST" in the order of parameterid, only the
            // first two are kept; the row behind the gap is not read.
            if (e.FCLName.isEmpty())
                break;
            e.LanguageID = toInt(q.value(1));
            e.MinID = toInt(q.value(2));
            e.MaxID = toInt(q.value(3));
            e.ProtocolSubfamily = toInt(q.value(4));
            FFixValues.Rows.push_back(e);
        }
        FFixValues.Open = true;
    } catch (const std::exception &e) {
        FFixValues.Close();
        Log()->SendException(kSource,
                             QStringLiteral("GetAttributeFixEntryDetailsFirst: ") + QString::fromLocal8Bit(e.what()), e);
        return end;
    }
    // An attribute without fixed values gets the same end mark as a refused or failed call.
    if (FFixValues.Rows.empty()) {
        FFixValues.Close();
        return end;
    }
    return FFixValues.Rows[FFixValues.Next++];
}

AttributFixEntry TMarlunAttribute::GetAttributeFixEntryDetailsNext()
{
    AttributFixEntry end;
    // Only LanguageID is set to -1 here, while First marks more fields, so LanguageID is the field
    // to test for the end in both.
    end.LanguageID = -1;
    if (!FFixValues.Open || FFixValues.Next >= FFixValues.Rows.size()) {
        FFixValues.Close();
        return end;
    }
    return FFixValues.Rows[FFixValues.Next++];
}

// ---------------------------------------------------------------------------
// Hide rules of an attribute

AttributDisableEntry TMarlunAttribute::GetAttributeDisableEntryFirst(int32_t AttributID)
{
    FDisableRules.Close();
    if (refused(QStringLiteral("GetAttributeDisableEntryFirst"),
                QStringLiteral("GetAttributeDisableEntryFirst: Aufruf vor Anmeldung")))
        return DisableEnd();
    try {
        auto lock = userdb::Guard(FDB);
        // No order is requested, so callers must not rely on the sequence of the rules.
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select attributid, gruppenid, wert, einschraenkung, subid, "
                                                  "attributidausblenden, ausblendenfunktion, unterfamilie "
                                                  "from ruvo_fclausblenden where attributid = ?"),
                                   {AttributID});
        while (q.next()) {
            AttributDisableEntry e;
            e.attributID = q.value(0).toInt();
            e.GroupID = toInt(q.value(1));
            e.Value = trimmed(q.value(2));
            e.Constraint = trimmed(q.value(3));
            e.SubID = toInt(q.value(4));
            e.AttributDisableID = toInt(q.value(5));
            e.DisableType = toInt(q.value(6));
            e.ProtocolSubfamily = toInt(q.value(7));
            FDisableRules.Rows.push_back(e);
        }
        FDisableRules.Open = true;
    } catch (const std::exception &e) {
        FDisableRules.Close();
        Log()->SendException(kSource, QStringLiteral("GetAttributeDisableEntryFirst: ") + QString::fromLocal8Bit(e.what()),
                             e);
        return DisableEnd();
    }
    return serve(FDisableRules.Rows, FDisableRules.Next, DisableEnd());
}

AttributDisableEntry TMarlunAttribute::GetAttributeDisableEntryNext()
{
    // The rows stay in memory after the last one; further calls give the end mark until First
    // starts the walk again.
    return serve(FDisableRules.Rows, FDisableRules.Next, DisableEnd());
}

// ---------------------------------------------------------------------------
// Parameter groups

AttributGroupDefinition TMarlunAttribute::GetAttributGroupFirst()
{
    FGroups.Close();
    if (refused(QStringLiteral("GetAttributGroupFirst"), QStringLiteral("GetAttributGroupFirst: Aufruf vor Anmeldung")))
        return AttributGroupDefinition();
    FGroupsCount = 0;
    try {
        auto lock = userdb::Guard(FDB);
        // Groups of the same parent come one after another, in the order of their sort position.
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select gruppenid, elterngruppe, sprachid, sortid, "
                                                       "statischegruppenid, gruppentyp, unterfamilie from "
                                                       "ruvo_geraeteattributgruppen order by elterngruppe, sortid"));
        while (q.next()) {
            AttributGroupDefinition e;
            e.GroupID = q.value(0).toInt();
            e.ParentGroupID = toInt(q.value(1));
            e.LanguageID = toInt(q.value(2));
            e.SortID = toInt(q.value(3));
            e.StaticID = toInt(q.value(4));
            e.GroupType = trimmed(q.value(5));
            e.Subfamilies = toInt(q.value(6));
            FGroups.Rows.push_back(e);
        }
    } catch (const std::exception &e) {
        // Rows read before the error are dropped, so that no partial list with a wrong count is
        // served.
        FGroups.Close();
        FGroupsCount = 0;
        Log()->SendException(kSource, QStringLiteral("GetAttributGroupFirst: ") + QString::fromLocal8Bit(e.what()), e);
        return AttributGroupDefinition();
    }
    // The total is known only after the last row, hence the second pass over the rows: with 12
    // groups each record carries GroupCount 12.
    FGroupsCount = int32_t(FGroups.Rows.size());
    for (AttributGroupDefinition &e : FGroups.Rows)
        e.GroupCount = FGroupsCount;
    FGroups.Open = FGroupsCount > 0;
    return serve(FGroups.Rows, FGroups.Next, AttributGroupDefinition());
}

AttributGroupDefinition TMarlunAttribute::GetAttributGroupNext()
{
    return serve(FGroups.Rows, FGroups.Next, AttributGroupDefinition());
}

// ---------------------------------------------------------------------------
// Group memberships of an attribute of a device type

AttributGroupEntry TMarlunAttribute::GetAttributGroupParamsFirst(int32_t DeviceID, int32_t AttributID)
{
    FGroupParams.Close();
    if (refused(QStringLiteral("GetAttributGroupParamsFirst"),
                QStringLiteral("GetAttributGroupParamsFirst: Aufruf vor Anmeldung")))
        return AttributGroupEntry();
    FGroupParamsCount = 0;
    try {
        auto lock = userdb::Guard(FDB);
        // One row per group that holds the attribute in this device type; with three groups each
        // record carries AssignmentCount 3.
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select gruppenid, sprachid, sortid, hilfeid from ruvo_geraeteattribute "
                                                  "where geraeteid = ? and attributid = ? order by gruppenid"),
                                   {DeviceID, AttributID});
        while (q.next()) {
            AttributGroupEntry e;
            e.GroupID = q.value(0).toInt();
            e.LanguageID = toInt(q.value(1));
            e.SortID = toInt(q.value(2));
            e.HelpID = toInt(q.value(3));
            FGroupParams.Rows.push_back(e);
        }
    } catch (const std::exception &e) {
        FGroupParams.Close();
        FGroupParamsCount = 0;
        Log()->SendException(kSource, QStringLiteral("GetAttributGroupParamsFirst: ") + QString::fromLocal8Bit(e.what()),
                             e);
        return AttributGroupEntry();
    }
    FGroupParamsCount = int32_t(FGroupParams.Rows.size());
    for (AttributGroupEntry &e : FGroupParams.Rows)
        e.AssignmentCount = FGroupParamsCount;
    FGroupParams.Open = FGroupParamsCount > 0;
    return serve(FGroupParams.Rows, FGroupParams.Next, AttributGroupEntry());
}

AttributGroupEntry TMarlunAttribute::GetAttributGroupParamsNext()
{
    return serve(FGroupParams.Rows, FGroupParams.Next, AttributGroupEntry());
}

// ---------------------------------------------------------------------------
// Protocol subfamily

ProtocolFamily TMarlunAttribute::GetSubfamilyForIdentification(int32_t Identification)
{
    ProtocolFamily result;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(
            FDB, QStringLiteral("select unterfamilie from ruvo_protokollunterfamilien where identifikation = ?"),
            {Identification});
        // Found becomes 1 only through a row, so an unknown identification leaves the default
        // record. A row with a null unterfamilie still counts as found, with Subfamily 0.
        if (q.next()) {
            result.Found = 1;
            result.Subfamily = toInt(q.value(0));
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource,
                             QStringLiteral("Fehler bei Ermittlung Unterfamilie zu %1: ").arg(Identification) +
                                 QString::fromLocal8Bit(e.what()),
                             e);
        result = ProtocolFamily();
    }
    return result;
}

AttributeRange TMarlunAttribute::GetAttributeRange(int32_t DeviceID, const QString &FCLName)
{
    AttributeRange result;
    if (refused(QStringLiteral("GetAttributeRange"), QStringLiteral("GetAttributeRange: Funktion vor Anmeldung aufgerufen")))
        return result;
    try {
        auto lock = userdb::Guard(FDB);
        // The name is stripped on both sides, so padding in the column or in the argument does not
        // prevent a match.
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select f.minwert, f.maxwert, f.getset from ruvo_fclattribute f, ruvo_geraeteattribute g "
                                                  "where f.attributid = g.attributid and g.geraeteid = ? and trim(f.fclname) = ?"),
                                   {DeviceID, FCLName.trimmed()});
        // From here on the query has worked: 0 means that the device type has no such attribute. A
        // refusal or a database error returns the default record instead, which keeps the two
        // cases apart.
        result.Found = 0;
        if (!q.next())
            return result;
        result.Found = 1;
        const QString getset = trimmed(q.value(2));
        result.Readable = getset.contains(QLatin1Char('L')) ? 1 : 0;
        result.Writable = getset.contains(QLatin1Char('S')) ? 1 : 0;
        // As the communication process reads the range: a missing bound is
        // none on that side, the minimum -999999 marks no range at all.
        constexpr float kNoMinimum = -2147483648.0f, kNoMaximum = 2147483648.0f;
        result.Min = q.value(0).isNull() ? kNoMinimum : q.value(0).toFloat();
        result.Max = q.value(1).isNull() ? kNoMaximum : q.value(1).toFloat();
        // A window instead of an exact float comparison: -999999 and -999999.5 count as the
        // marker, -1000000 and -999998 do not.
        const bool marker = result.Min > -999999.9f && result.Min < -999998.1f;
        // One bound is enough for a range: a null minimum with maximum 100 gives HasRange 1. With
        // the marker as minimum it is 0, even though Max still holds the stored value.
        result.HasRange = marker || (q.value(0).isNull() && q.value(1).isNull()) ? 0 : 1;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetAttributeRange %1/%2: ").arg(DeviceID).arg(FCLName) + QString::fromLocal8Bit(e.what()), e);
        result = AttributeRange();
    }
    return result;
}
