/*
 * Answers which rights the logged-in user's group has on a permission object, from a buffer filled
 * out of the database. SetUser stores the user and refills the buffer; GetUserAuthorisation checks
 * login and lock on each query, then has Lookup search the buffer and KeepLetters reduce what it
 * finds. LoadAuthorisations only appends, so the buffer has to be empty before it runs.
 */
#include "marlun/model/MarlunBerechtigungen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_berechtigungen");
}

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

// The user is stored first because LoadAuthorisations reads the group and MayClose from FUser.
void TMarlunBerechtigungen::SetUser(const TruvoUser &user)
{
    FUser = user;
    FAuthorisations.clear();
    LoadAuthorisations();
}

// Case-sensitive, and repeated letters stay: "LxS" becomes "LS", "ls" becomes empty.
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
    // An empty buffer is loaded again here, so a load that failed at login is made up for by a
    // later query. A group without rows causes a database read on each call.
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
        // Marks a transaction that the handler below still has to roll back; it is reset once
        // Commit has returned.
        began = true;
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select objektid, berechtigung from ruvo_bengruppeberecht where gruppenid = ?"),
                                   {int(FUser.UserGroupID)});
        while (q.next())
            FAuthorisations.append({q.value(0).toInt(), q.value(1).toString()});
        q.finish();
        userdb::Commit(FDB);
        began = false;
        // Group 7 with MayClose 1 gets "LS" on CloseAndLogout, group 5 does not. The entry goes
        // behind the table's rows and Lookup takes the first match, so a row for the same object
        // takes precedence.
        if (FUser.UserGroupID > 5 && FUser.MayClose == 1)
            FAuthorisations.append({PermissionObject::CloseAndLogout, QStringLiteral("LS")});
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Berechtigungen gepuffert"));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Datenbankfehler: "), e);
        if (began)
            userdb::Rollback(FDB);
    }
}
