#include "MarlunLadezeit.h"

#include "Logging.h"
#include "MarlunBerechtigungen.h"
#include "MarlunDatenbank.h"
#include "UserDb.h"
#include "MarlunGuard.h"

namespace
{
const QString kSource = QStringLiteral("marlun_ladezeit");
const QString kTable = QStringLiteral("RUVO_FORTSCHRITTSBALKEN");

TMarlunGuard guardOf(const QString &method, int32_t refused)
{
    return {kSource,    method + QStringLiteral(": Aufruf ohne Anmeldung"),
            method + QStringLiteral(": versuchter Funktionsaufruf trotz gesperrter Anwendung"),
            0,          QChar(),
            QString(),  refused,
            refused};
}
} // namespace

TMarlunLadezeit::TMarlunLadezeit(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions)
    : FDB(database), FPermissions(permissions)
{
}

int32_t TMarlunLadezeit::GetLoadTime()
{
    int32_t result = 1;
    if (!PassGuard(guardOf(QStringLiteral("GetLoadTime"), 1), FPermissions, FDB, result))
        return result;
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
    int32_t refused = 0;
    if (!PassGuard(guardOf(QStringLiteral("SetLoadTime"), 0), FPermissions, FDB, refused))
        return;
    const int32_t configuration = FPermissions.User().ConfigurationID;
    TMarlunTransaction tx(FDB);
    if (tx.Active() && FDB.DeleteSQL(kTable, QStringLiteral("where konfigurationid = ?"), {configuration}, false) &&
        FDB.InsertSQL(kTable,
                      {{QStringLiteral("konfigurationid"), configuration},
                       {QStringLiteral("fortschrittsbalkenzeit"), LoadTime}},
                      false))
        tx.Commit();
}
