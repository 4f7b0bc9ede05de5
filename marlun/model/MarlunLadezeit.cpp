/*
 * Reads and replaces one stored number for the configuration of the logged-in user. Both methods
 * pass the same guard check first and take the configuration from the permissions object, so a
 * caller cannot name another one.
 */
#include "marlun/model/MarlunLadezeit.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_ladezeit");
const QString kTable = QStringLiteral("RUVO_FORTSCHRITTSBALKEN");

const TMarlunGuards kGuards(kSource, {.NotLoggedIn = QStringLiteral(": Aufruf ohne Anmeldung")});
} // namespace

TMarlunLadezeit::TMarlunLadezeit(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions)
    : FDB(database), FPermissions(permissions)
{
}

int32_t TMarlunLadezeit::GetLoadTime()
{
    // A refusal gives 1 and not 0, which stands for a missing row or a database error.
    if (CheckGuard(kGuards.Of(QStringLiteral("GetLoadTime")), FPermissions, FDB) != TGuardRefusal::None)
        return 1;
    try {
        auto guard = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select fortschrittsbalkenzeit from ruvo_fortschrittsbalken "
                                                       "where konfigurationid = ?"),
                                   {FPermissions.User().ConfigurationID});
        return q.next() ? q.value(0).toInt() : 0;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetLoadTime: "), e);
        return 0;
    }
}

void TMarlunLadezeit::SetLoadTime(int32_t LoadTime)
{
    if (CheckGuard(kGuards.Of(QStringLiteral("SetLoadTime")), FPermissions, FDB) != TGuardRefusal::None)
        return;
    // Read once, so that the delete and the insert work on the same configuration.
    const int32_t configuration = FPermissions.User().ConfigurationID;
    TMarlunTransaction tx(FDB);
    // The old row goes before the new one comes, which keeps one row per configuration and needs
    // no test whether one existed. The chain stops at the first failure, and Commit is then not
    // reached.
    if (tx.Active() && FDB.DeleteSQL(kTable, QStringLiteral("where konfigurationid = ?"), {configuration}, false) &&
        FDB.InsertSQL(kTable,
                      {{QStringLiteral("konfigurationid"), configuration},
                       {QStringLiteral("fortschrittsbalkenzeit"), LoadTime}},
                      false))
        tx.Commit();
}
