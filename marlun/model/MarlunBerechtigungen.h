#pragma once
// Permissions of the logged-in user: per permission object a short string of
// letters, "L" to read and "S" to change, granted to the user's group in
// RUVO_BENGRUPPEBERECHT. The buffer is read once per login.

#include "ruvoUser.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

class TMarlunDatenbank;

// The few things the managers of users, rights and configurations need of the
// SQL layer, in one place. Statements are prepared with bound values.
namespace userdb
{
struct DbError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

bool Started(TMarlunDatenbank &db);
bool Locked(TMarlunDatenbank &db);
void SetLocked(TMarlunDatenbank &db, bool locked);
QSqlDatabase Connection(TMarlunDatenbank &db);

// The SQL layer's statement lock.
std::unique_lock<std::recursive_mutex> Guard(TMarlunDatenbank &db);

// Explicit transaction on the shared connection; Begin throws DbError.
void Begin(TMarlunDatenbank &db);
void Commit(TMarlunDatenbank &db);
void Rollback(TMarlunDatenbank &db);

// Prepares and runs a statement with positional values; throws DbError with
// the driver's message (the statement text is in what(), values never are).
QSqlQuery Exec(TMarlunDatenbank &db, const QString &sql, std::initializer_list<QVariant> values = {});

// Logs a failed statement like the SQL layer does ("UpdateSQL: " + text),
// under "COM-Server DB", without the bound values.
void LogStatementError(const QString &prefix, const QString &sql, const std::exception &e);

// Runs one statement in a transaction of its own under the statement lock.
// A failure is logged with prefix and statement and rolled back: false.
bool ExecInOwnTransaction(TMarlunDatenbank &db, const QString &prefix, const QString &sql,
                          std::initializer_list<QVariant> values);
} // namespace userdb

struct TAuthorisationEntry
{
    int32_t ObjectID = 0;
    QString Authorisation;
};

// Permission objects tested by the API library.
namespace PermissionObject
{
enum : int32_t {
    Configurations = 1000,
    FailureLogCleanUp = 3005,
    UsersOwnConfiguration = 4005,
    UsersOtherConfiguration = 4006,
    OwnPassword = 4008,
    OtherPasswordOwnConfiguration = 4009,
    CloseAndLogout = 4010,
    LockApplication = 4011,
    UserGroups = 4012,
    PasswordOtherConfiguration = 4014,
    AutoLoginOthers = 4025,
};
}

class TMarlunBerechtigungen
{
public:
    explicit TMarlunBerechtigungen(TMarlunDatenbank &database);

    // Empties the buffer; nobody is logged in afterwards.
    void Clear();

    const TruvoUser &User() const { return FUser; }
    // Copies the user and loads the group's rights.
    void SetUser(const TruvoUser &user);

    // The letters of the object for the current user, reduced to "L" and "S";
    // empty before login, while the application is locked, without an entry.
    QString GetUserAuthorisation(int32_t objectID);

    // True when the letter is among the object's letters.
    bool Has(int32_t objectID, QChar letter) { return GetUserAuthorisation(objectID).contains(letter); }

    void LoadAuthorisations();

    // The stored letters reduced to "L" and "S" in their order.
    static QString KeepLetters(const QString &stored);
    // The letters of the first entry for the object; empty without one.
    static QString Lookup(const QList<TAuthorisationEntry> &buffer, int32_t objectID);

    const QList<TAuthorisationEntry> &Buffer() const { return FAuthorisations; }

private:
    TMarlunDatenbank &FDB;
    TruvoUser FUser;
    QList<TAuthorisationEntry> FAuthorisations;
};
