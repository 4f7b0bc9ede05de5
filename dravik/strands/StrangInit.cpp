/*
 * Loads the zones and placed fans of one configuration into memory and builds from them the
 * polling lines for the fans of an interface. The constructor fetches the default lines, LoadData
 * then counts and reads the rows, and GetFans works on those rows alone without touching the
 * database. An unset id is carried as -1 throughout, and that value is what lets the choice of
 * lines fall through from one level to the next.
 */
#include "dravik/strands/StrangInit.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

const QString kCategory = QStringLiteral("StrangInit");
// Stands where the address belongs in a stored line; GetFans puts the fan's own address in its
// place, so one template serves many fans.
const QString kPlaceholder = QStringLiteral("%s");

// Shared by the count and the row query, so both see the same set of rows. The left joins keep
// zones without a fan, which GetFans needs as steps on the way up the zone tree. The single
// parameter is the configuration id.
const char kJoin[] =
    " from RUVO_LUEFTERZONEN lz"
    " left join RUVO_LUEFTERDETAILS ld on ld.id = lz.zonenid and ld.konfigurationid = lz.konfigurationid"
    "   and ld.eintragtyp = 1"
    " left join RUVO_ZONENLUEFTER zl on zl.konfigurationid = lz.konfigurationid and zl.zonenid = lz.zonenid"
    " left join RUVO_LUEFTER lue on lue.konfigurationid = lz.konfigurationid and lue.luefterid = zl.luefterid"
    " left join RUVO_LUEFTERDETAILS det on det.id = zl.luefterid and det.konfigurationid = lz.konfigurationid"
    "   and det.eintragtyp = 0"
    " where lz.konfigurationid = ?";

// A null and a value that is no number both give -1, because ok stays false for them.
int32_t IntOr(const QVariant &v)
{
    bool ok = false;
    const int32_t i = v.isNull() ? -1 : v.toInt(&ok);
    return ok ? i : -1;
}

} // namespace

void dravik::TFanEntry::AddQuery(const QString &line)
{
    if (line.isEmpty())
        return;
    // lower_bound finds the first entry not less than the line, which serves both as the duplicate
    // test and as the insert position. With A and C stored, B goes in at index 1 and a second C is
    // dropped. This works only while FQueries stays sorted.
    const auto it = std::lower_bound(FQueries.begin(), FQueries.end(), line);
    if (it == FQueries.end() || *it != line)
        FQueries.insert(it, line);
}

TStrangInit::TStrangInit(const QSqlDatabase &db, int32_t ConfigurationID) : FDb(db), FConfigurationID(ConfigurationID)
{
    // Set before the database check, so that fans get these two lines even when the database is
    // closed and the defaults stay empty.
    FCyclicQueries << QStringLiteral("GET(%s, STATUS);") << QStringLiteral("GET(%s, CURRENT_PWM);");
    if (!FDb.isValid() || !FDb.isOpen())
        return;
    QSqlQuery q(FDb);
    if (!q.prepare(QStringLiteral("select informationid1, informationid2, informationid3 from RUVO_LUEFTERDETAILS"
                                  " where konfigurationid = ? and eintragtyp = 2"))) {
        return;
    }
    q.addBindValue(FConfigurationID);
    if (!q.exec() || !q.next())
        return;
    for (int i = 0; i < 3; ++i) {
        const int32_t id = IntOr(q.value(i));
        if (id == -1)
            continue;
        // The placeholder is passed as the address, so the result stays a template until GetFans
        // fills it in.
        const QString line = GetStandardQuery(id, kPlaceholder);
        if (!line.isEmpty() && !FStandardQueries.contains(line))
            FStandardQueries << line;
    }
}

// Returns -1 on failure, so that LoadData can tell an error from a configuration without zones,
// which gives 0.
int32_t TStrangInit::GetLineCount()
{
    QSqlQuery q(FDb);
    if (q.prepare(QStringLiteral("select count(*) as cnt") + QLatin1String(kJoin))) {
        q.addBindValue(FConfigurationID);
        if (q.exec() && q.next())
            return q.value(0).toInt();
    }
    Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler in GetLineCount: ") + q.lastError().text());
    return -1;
}

bool TStrangInit::LoadInformation(int32_t count)
{
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select lz.zonenid, lz.parentid, ld.informationid1 as zinfo1,"
                                  " ld.informationid2 as zinfo2, ld.informationid3 as zinfo3, zl.luefterid,"
                                  " lue.interfaceid, lue.adresse, lue.geraeteid, det.informationid1 as linfo1,"
                                  " det.informationid2 as linfo2, det.informationid3 as linfo3")
                   + QLatin1String(kJoin) + QStringLiteral(" order by lz.parentid, lz.zonenid"))) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler in LoadInformation: ") + q.lastError().text());
        return false;
    }
    q.addBindValue(FConfigurationID);
    if (!q.exec()) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler in LoadInformation: ") + q.lastError().text());
        return false;
    }
    // Cleared only after the query has run, so a failed load keeps the earlier rows. The count
    // merely reserves memory; the loop takes however many rows arrive.
    FFainIconInfoList.clear();
    FFainIconInfoList.reserve(size_t(std::max(count, 0)));
    while (q.next()) {
        TEntry e;
        // The indexes follow the order of the select list; a column inserted there shifts those
        // after it.
        e.zoneID = IntOr(q.value(0));
        e.parentID = IntOr(q.value(1));
        e.zinfo1 = IntOr(q.value(2));
        e.zinfo2 = IntOr(q.value(3));
        e.zinfo3 = IntOr(q.value(4));
        e.luefterID = IntOr(q.value(5));
        e.interfaceID = IntOr(q.value(6));
        e.adresse = q.value(7).isNull() ? QString() : q.value(7).toString().trimmed();
        e.geraeteID = IntOr(q.value(8));
        e.linfo1 = IntOr(q.value(9));
        e.linfo2 = IntOr(q.value(10));
        e.linfo3 = IntOr(q.value(11));
        FFainIconInfoList.push_back(std::move(e));
    }
    return true;
}

bool TStrangInit::LoadData()
{
    if (!FDb.isValid() || !FDb.isOpen())
        return false;
    const int32_t count = GetLineCount();
    if (count < 0)
        return false;
    // A configuration without rows is valid. Rows of an earlier load are dropped and the second
    // query is saved.
    if (count == 0) {
        FFainIconInfoList.clear();
        return true;
    }
    return LoadInformation(count);
}

QStringList TStrangInit::LinesOf(int32_t a, int32_t b, int32_t c, const QString &address) const
{
    QStringList out;
    for (int32_t id : {a, b, c}) {
        const QString line = GetStandardQuery(id, address);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

void TStrangInit::GetFans(int32_t InterfaceID, std::vector<TFanEntry> &Fans) const
{
    const auto &rows = FFainIconInfoList;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TEntry &row = rows[i];
        if (row.interfaceID != InterfaceID || row.adresse.isEmpty())
            continue;
        TFanEntry fan;
        fan.FAddress = row.adresse;
        fan.FDeviceTypeID = row.geraeteID;
        // Interface 3 and bus address 12 give "3:12".
        const QString address = QString::number(InterfaceID) + QLatin1Char(':') + row.adresse;
        QStringList lines;
        // One set id is enough to choose a level, and levels are not mixed: a fan with only linfo1
        // set takes nothing from its zone.
        if (row.linfo1 != -1 || row.linfo2 != -1 || row.linfo3 != -1) {
            lines = LinesOf(row.linfo1, row.linfo2, row.linfo3, address);
        } else if (row.zinfo1 != -1 || row.zinfo2 != -1 || row.zinfo3 != -1) {
            lines = LinesOf(row.zinfo1, row.zinfo2, row.zinfo3, address);
        } else {
            bool found = false;
            int32_t parent = row.parentID;
            // Walk up the zone tree; every step moves to another zone, and a
            // zone tree with a cycle in it ends after as many steps as rows.
            size_t steps = 0;
            size_t from = i;
            while (parent != -1 && !found && steps++ <= rows.size()) {
                bool zoneFound = false;
                // Searches from the current row back to the first, so an ancestor is found only at
                // or before that row; the query's ordering matters here. Testing before
                // decrementing keeps the unsigned index from wrapping: from = 2 visits 2, 1, 0.
                for (size_t k = from + 1; k-- > 0;) {
                    const TEntry &z = rows[k];
                    if (z.zoneID != parent)
                        continue;
                    zoneFound = true;
                    if (z.zinfo1 != -1 || z.zinfo2 != -1 || z.zinfo3 != -1) {
                        lines = LinesOf(z.zinfo1, z.zinfo2, z.zinfo3, address);
                        found = true;
                    } else {
                        // This zone has no ids either, so the search goes on for its own parent,
                        // starting at this row.
                        parent = z.parentID;
                        from = k;
                    }
                    break;
                }
                if (!zoneFound)
                    break;
            }
            // Reached without a result when the fan's zone has no parent, an ancestor has no
            // matching row or the step limit ran out.
            if (!found)
                for (const QString &line : FStandardQueries)
                    lines << QString(line).replace(kPlaceholder, address);
        }
        for (const QString &line : FCyclicQueries)
            lines << QString(line).replace(kPlaceholder, address);
        // AddQuery sorts the lines and drops repeats, so a cyclic line that the icon also asks for
        // is kept once.
        for (const QString &line : std::as_const(lines))
            fan.AddQuery(line);
        Fans.push_back(std::move(fan));
    }
}
