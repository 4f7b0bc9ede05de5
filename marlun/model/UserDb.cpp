/*
 * Runs SQL for the domain classes on the data module's connection and turns failures into DbError.
 * Exec hands its values to ExecList, which either gets the rows from the kept read statements or
 * prepares and runs a query of its own. ExecInOwnTransaction joins the pieces in the order a
 * caller with several statements also needs: Guard, Begin, Exec, Commit, and Rollback on failure.
 */
#include "marlun/model/UserDb.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/datenmodul.h"

#include <QSqlError>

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

QSqlQuery ExecList(TMarlunDatenbank &db, const QString &sql, const QVariantList &values)
{
    Tdatenmodul *module = db.Module();
    if (module) {
        // A read outside a write transaction is served by the kept read
        // statements; a change of the schema first lets go of them.
        if (!db.InTransaction()) {
            QSqlQuery rows;
            // False is not an error here: the statement then goes through the ordinary prepare
            // below.
            if (module->Reads().Run(Connection(db), sql, values, &rows))
                return rows;
        }
        if (TReadStatements::IsSchemaChange(sql))
            module->Reads().Drop();
    }
    QSqlQuery q(Connection(db));
    // Must be set before the query runs; the caller can then walk the rows only once, from first
    // to last.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError((sql + QStringLiteral(" ") + q.lastError().text()).toStdString());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError((sql + QStringLiteral(" ") + q.lastError().text()).toStdString());
    // The query stands before its first row, so the caller needs next() before value().
    return q;
}

QSqlQuery Exec(TMarlunDatenbank &db, const QString &sql, std::initializer_list<QVariant> values)
{
    return ExecList(db, sql, QVariantList(values));
}

void LogStatementError(const QString &prefix, const QString &sql, const std::exception &e)
{
    Log()->SendException(QStringLiteral("COM-Server DB"), prefix + sql, e);
}

bool ExecInOwnTransaction(TMarlunDatenbank &db, const QString &prefix, const QString &sql,
                          std::initializer_list<QVariant> values)
{
    // Declared outside the try block so that the lock is still held while the catch block rolls
    // back.
    auto guard = Guard(db);
    // Stays false when Begin throws: there is then no transaction of this call to undo. A failed
    // Commit is rolled back like a failed statement.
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
