#include "MarlunBerechtigungen.h"

#include "Logging.h"
#include "MarlunDatenbank.h"
#include "datenmodul.h"

#include <QSqlError>

namespace
{
const QString kSource = QStringLiteral("marlun_berechtigungen");
}

// ---------------------------------------------------------------------------
namespace userdb
{
bool Started(TMarlunDatenbank &db) { return db.FSystemStarted; }
bool Locked(TMarlunDatenbank &db) { return db.FLocked; }
void SetLocked(TMarlunDatenbank &db, bool locked) { db.FLocked = locked; }
QSqlDatabase Connection(TMarlunDatenbank &db) { return db.Module()->TolvaNTConnection(); }
std::unique_lock<std::recursive_mutex> Guard(TMarlunDatenbank &db) { return std::unique_lock<std::recursive_mutex>(db.FLock); }

void Begin(TMarlunDatenbank &db)
{
    if (!db.BeginTransaction())
        throw DbError("transaction could not be started");
}
void Commit(TMarlunDatenbank &db)
{
    if (!db.Commit())
        throw DbError("commit failed");
}
void Rollback(TMarlunDatenbank &db) { db.Rollback(); }

QSqlQuery Exec(TMarlunDatenbank &db, const QString &sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q(Connection(db));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError((sql + QStringLiteral(" ") + q.lastError().text()).toStdString());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError((sql + QStringLiteral(" ") + q.lastError().text()).toStdString());
    return q;
}

void LogStatementError(const QString &prefix, const QString &sql, const std::exception &e)
{
    Log()->SendException(QStringLiteral("COM-Server DB"), prefix + sql, e);
}

bool ExecInOwnTransaction(TMarlunDatenbank &db, const QString &prefix, const QString &sql,
                          std::initializer_list<QVariant> values)
{
    auto guard = Guard(db);
    bool began = false;
    try {
        Begin(db);
        began = true;
        Exec(db, sql, values);
        Commit(db);
        return true;
    } catch (const std::exception &e) {
        LogStatementError(prefix, sql, e);
        if (began)
            Rollback(db);
        return false;
    }
}
} // namespace userdb

// ---------------------------------------------------------------------------
TMarlunBerechtigungen::TMarlunBerechtigungen(TMarlunDatenbank &database)
    : FDB(database)
{
    Clear();
}

void TMarlunBerechtigungen::Clear()
{
    FAuthorisations.clear();
    FUser = TruvoUser();
    FUser.UserID = -1;
    FUser.ConfigurationID = -1;
    FUser.UserGroupID = -1;
}

void TMarlunBerechtigungen::SetUser(const TruvoUser &user)
{
    FUser = user;
    FAuthorisations.clear();
    LoadAuthorisations();
}

QString TMarlunBerechtigungen::KeepLetters(const QString &stored)
{
    QString out;
    for (QChar c : stored)
        if (c == QLatin1Char('L') || c == QLatin1Char('S'))
            out.append(c);
    return out;
}

QString TMarlunBerechtigungen::Lookup(const QList<TAuthorisationEntry> &buffer, int32_t objectID)
{
    for (const TAuthorisationEntry &e : buffer)
        if (e.ObjectID == objectID)
            return KeepLetters(e.Authorisation);
    return QString();
}

QString TMarlunBerechtigungen::GetUserAuthorisation(int32_t objectID)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Berechtigungsabfrage für Objekt %1").arg(objectID));
    if (FUser.UserID == -1) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Funktion vor Anmeldung aufgerufen: GetUserAuthorisation"));
        return QString();
    }
    if (userdb::Locked(FDB)) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("versuchter Funktionsaufruf trotz gesperrter Anwendung: GetUserAuthorisation"));
        return QString();
    }
    if (FAuthorisations.isEmpty()) {
        LoadAuthorisations();
        if (FAuthorisations.isEmpty()) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Keine Berechtigungen geladen"));
            return QString();
        }
    }
    return Lookup(FAuthorisations, objectID);
}

void TMarlunBerechtigungen::LoadAuthorisations()
{
    if (!userdb::Started(FDB))
        return;
    bool began = false;
    try {
        userdb::Begin(FDB);
        began = true;
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select objektid, berechtigung from ruvo_bengruppeberecht where gruppenid = ?"),
                                   {int(FUser.UserGroupID)});
        while (q.next())
            FAuthorisations.append({q.value(0).toInt(), q.value(1).toString()});
        q.finish();
        userdb::Commit(FDB);
        began = false;
        if (FUser.UserGroupID > 5 && FUser.MayClose == 1)
            FAuthorisations.append({PermissionObject::CloseAndLogout, QStringLiteral("LS")});
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Berechtigungen gepuffert"));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Datenbankfehler: "), e);
        if (began)
            userdb::Rollback(FDB);
    }
}
