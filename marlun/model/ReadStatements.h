#pragma once
// Reads of the API library that run outside a write transaction, served on
// the data module's connection without a transaction or a prepare of their
// own per call.
//
// A read through the driver starts a transaction, prepares its statement,
// runs it and commits; with forced writes each start and commit writes the
// database header synchronously, so a walk of many small reads waits on the
// disk. Here:
// - one read-only, read-committed transaction serves the reads (each read
//   sees everything committed before it starts, as before); it is
//   pre-committed by the engine, so it neither writes nor holds back garbage
//   collection, and it stays open while the connection is open;
// - each statement text is prepared once and kept until Drop;
// - the rows are read to their end and the cursor closed before Run returns,
//   so a result never holds the statement or the transaction, and a caller
//   may keep or nest results freely.
// Values are bound and read exactly as the QIBASE driver binds and reads
// them, so callers see the same types, texts and nulls.
//
// Only plain selects whose values and columns are texts, unscaled integers,
// floating point numbers, dates, times, time stamps or booleans are served;
// anything else (writes, procedures, blobs, scaled numbers, a
// statement that fails to prepare or run here) answers false, and the
// caller runs it through the driver as before, with the driver's result or
// error. A statement that fails to run here is prepared anew the next time;
// after a second failure it stays with the driver until the connection ends.
//
// Drop frees the statements and ends the transaction: the data module does
// so (Reset) before its connection closes or opens anew, and the SQL layer
// before a change of the schema on that connection. While a statement is kept,
// another process's DROP of a table it reads waits for the drop.
//
// Thread-safe (one internal lock); the connection itself stays the API
// object's thread's.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QHashFunctions>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

class TReadStatements
{
public:
    TReadStatements();
    ~TReadStatements();

    TReadStatements(const TReadStatements &) = delete;
    TReadStatements &operator=(const TReadStatements &) = delete;

    // Runs a select with the values bound in order. True with the rows in
    // *out (positioned before the first row, forward only); false when the
    // statement is not served here (nothing is changed, *out untouched).
    // singleRow: the statement gives exactly one row by construction (an
    // aggregate without grouping); it is then read with its execution.
    bool Run(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QSqlQuery *out,
             bool singleRow = false);
    // The first value of a statement of exactly one row (as singleRow).
    bool Value(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QVariant &value);

    // Frees every statement and ends the read transaction.
    void Drop();
    // Drop, and forget the write transactions too: the connection ends.
    void Reset();

    // A write transaction opened or closed on the connection: while one is
    // open, reads belong to it and are not served here.
    void WriteTransactionBegun();
    void WriteTransactionEnded();

    // Counts since the object was made (tests and benchmarks).
    struct Counters
    {
        uint64_t Prepares = 0;     // statements prepared here
        uint64_t Runs = 0;         // reads served
        uint64_t Transactions = 0; // read transactions started
        uint64_t Declined = 0;     // reads handed back to the caller
    };
    Counters Stats() const;
    // Statements kept at the moment.
    size_t Kept() const;

    // True for a statement that changes the schema (create, alter, drop,
    // recreate, comment, grant, revoke, declare, set generator, set
    // statistics), judged by its first word(s).
    static bool IsSchemaChange(const QString &sql);

private:
    struct Statement;
    bool ensureTransaction(unsigned handle);
    Statement *statementFor(const QString &sql);
    // Runs a statement under FMutex; the statement with the values of its
    // rows, or null when it is not served.
    const Statement *runLocked(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, bool singleRow,
                               QVector<QVariant> &values);
    void dropLocked();

    mutable std::mutex FMutex;
    unsigned FAttachment = 0; // the connection's handle the statements belong to
    unsigned FTransaction = 0;
    int FWriteTransactions = 0;
    struct TextHash
    {
        size_t operator()(const QString &s) const { return qHash(s); }
    };
    std::unordered_map<QString, std::unique_ptr<Statement>, TextHash> FStatements;
    std::set<QString> FNotServed; // texts that answered false, until Drop
    std::unordered_map<QString, int, TextHash> FFailures; // failed runs per text
    Counters FCounters;
};
