/*
 * Serves the colour palette of the logged-in user's configuration from a copy in memory and
 * changes it through the SQL layer. GetColorFirst checks the right, reads the colours in farbid
 * order into FWalk and opens the walk; GetColorNext takes the rest from there, so later changes
 * show only after a new GetColorFirst. InsertDefaultColors passes no guard and takes the
 * configuration from its caller.
 */
#include "marlun/model/MarlunFarben.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_farben");
const QString kTable = QStringLiteral("RUVO_FARBPALETTE");
constexpr int32_t kColorsObject = 2003;

// Must stay below kSource, which it is built from: constants of one source file are initialised in
// the order they are defined.
const TMarlunGuards kGuards(kSource, {QStringLiteral(": Aufruf vor Benutzeranmeldung"),
                                      QStringLiteral(": Aufruf trotz gesperrtem Bildschirm"),
                                      QStringLiteral(": Keine Berechtigung für Berechtigungsobjekt ")});
} // namespace

TMarlunFarben::TMarlunFarben(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions)
    : FDB(database), FPermissions(permissions)
{
}

QStringList TMarlunFarben::DefaultColors()
{
    return {QStringLiteral("$00000000"), QStringLiteral("$00DFDF00"), QStringLiteral("$00CFC000"),
            QStringLiteral("$00B8A000"), QStringLiteral("$00A18A00"), QStringLiteral("$008A7000"),
            QStringLiteral("$008A6000"), QStringLiteral("$00AC6000"), QStringLiteral("$00BB4000"),
            QStringLiteral("$00DD3000"), QStringLiteral("$00FF0000")};
}

ColorEntry TMarlunFarben::GetColorFirst()
{
    ColorEntry entry;
    // The old walk goes before the guard, so that after a refused or failed call GetColorNext
    // cannot go on serving an earlier palette.
    FWalk.clear();
    FWalkPos = 0;
    FWalkOpen = false;
    if (!PassGuard(kGuards.Of(QStringLiteral("GetColorFirst"), kColorsObject, QLatin1Char('L')), FPermissions, FDB,
                   entry.returncode))
        return entry;
    entry.returncode = -2;
    try {
        auto guard = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select farbe from ruvo_farbpalette where konfigurationid = ? order by farbid"),
                                   {FPermissions.User().ConfigurationID});
        // Filled aside first: when reading throws, FWalk stays empty.
        QStringList colors;
        while (q.next())
            colors << q.value(0).toString();
        FWalk = colors;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetColorFirst: "), e);
        return entry;
    }
    if (FWalk.isEmpty())
        return entry;
    FWalkOpen = true;
    entry.color = FWalk.at(FWalkPos++);
    entry.returncode = 0;
    return entry;
}

ColorEntry TMarlunFarben::GetColorNext()
{
    ColorEntry entry;
    if (!PassGuard(kGuards.Of(QStringLiteral("GetColorNext")), FPermissions, FDB, entry.returncode))
        return entry;
    // With 11 colours GetColorFirst leaves FWalkPos at 1 and ten calls serve positions 1 to 10;
    // the next one finds 11 and closes the walk.
    if (!FWalkOpen || FWalkPos >= FWalk.size()) {
        FWalk.clear();
        FWalkPos = 0;
        FWalkOpen = false;
        entry.returncode = -2;
        return entry;
    }
    entry.color = FWalk.at(FWalkPos++);
    entry.returncode = 0;
    return entry;
}

int32_t TMarlunFarben::DeleteColors()
{
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("DeleteColors"), kColorsObject, QLatin1Char('S')), FPermissions, FDB,
                   result))
        return result;
    // Commits by itself unless the caller has a transaction open; without one, other readers can
    // find the palette empty until InsertColor follows.
    return FDB.DeleteSQL(kTable, QStringLiteral("where konfigurationid = ?"), {FPermissions.User().ConfigurationID}, true)
               ? 0
               : -2;
}

// After DeleteColors the highest farbid counts as 0, so the first colour gets 1 and the next 2:
// the order of calls becomes the order of the walk.
int32_t TMarlunFarben::InsertColor(const QString &Color)
{
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("InsertColor"), kColorsObject, QLatin1Char('S')), FPermissions, FDB,
                   result))
        return result;
    // The highest farbid is read inside the inserting transaction; when it
    // cannot be read nothing is stored.
    return FDB.InsertWithNewId(kTable, QStringLiteral("farbid"), FPermissions.User().ConfigurationID,
                               {{QStringLiteral("farbe"), Color}}) > 0
               ? 0
               : -2;
}

void TMarlunFarben::InsertDefaultColors(int32_t ConfigurationID)
{
    const QStringList colors = DefaultColors();
    // The number comes from the place in the list, not from the highest one stored: if only the
    // third insert fails, the others still get 1, 2 and 4 to 11.
    for (qsizetype i = 0; i < colors.size(); ++i)
        FDB.InsertSQL(kTable,
                      {{QStringLiteral("konfigurationid"), ConfigurationID},
                       {QStringLiteral("farbid"), int(i + 1)},
                       {QStringLiteral("farbe"), colors.at(i)}},
                      true);
}
