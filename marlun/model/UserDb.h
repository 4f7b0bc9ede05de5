#pragma once
// Statements that a domain class runs itself on the SQL layer's connection
// (its own selects, several statements in one transaction), beside the
// layer's own count, insert, update and delete (MarlunDatenbank.h): under the
// layer's statement lock and transaction slot, prepared with bound values.
// A failure throws DbError; its text holds the statement, never the values.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <exception>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

class TMarlunDatenbank;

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
// A select outside a write transaction is served by the data module's kept
// read statements (ReadStatements.h): same rows, no transaction or prepare
// of its own. A change of the schema lets go of the kept statements first.
QSqlQuery Exec(TMarlunDatenbank &db, const QString &sql, std::initializer_list<QVariant> values = {});
QSqlQuery ExecList(TMarlunDatenbank &db, const QString &sql, const QVariantList &values);

// Logs a failed statement like the SQL layer does ("UpdateSQL: " + text),
// under "COM-Server DB", without the bound values.
void LogStatementError(const QString &prefix, const QString &sql, const std::exception &e);

// Runs one statement in a transaction of its own under the statement lock.
// A failure is logged with prefix and statement and rolled back: false.
bool ExecInOwnTransaction(TMarlunDatenbank &db, const QString &prefix, const QString &sql,
                          std::initializer_list<QVariant> values);
} // namespace userdb
