#pragma once
// The API library's SQL layer: the statements that every domain class needs
// (count, highest value, insert, update, delete), run under one re-entrant
// lock on the data module's connection, the transaction slot, and where the
// database is.
//
// Outside values only ever travel as bound parameters:
//   InsertSQL("RUVO_X", {{"col", value}, ...})
//   UpdateSQL("RUVO_X", {{"col", value}}, "where id = ?", {id})
//   DeleteSQL("RUVO_X", "where konfigurationid = ?", {cfg})
// Table and column names must come from code: they are checked to be plain
// identifiers, and a where clause with a quote, a semicolon or a comment is
// refused (its values belong in the binds). Failed statements are logged
// with their placeholders only, never with the values.
//
// Transactions: writes outside an explicit transaction run each in its own
// transaction that is committed at once. Reads outside one (counts, highest
// values, the selects of userdb) run on the data module's kept read-only
// transaction with statements prepared once (ReadStatements.h): they see
// every change committed before they start, as read committed does, and
// write nothing. An explicit transaction
// (BeginTransaction, or Transaction = true on a call) is a Firebird snapshot
// (repeatable read). One transaction per top-level operation: a Begin while
// one is open joins it, and only the outermost Commit commits.
//
// Statements that a domain class writes itself (its own selects, several
// statements in one transaction) run through userdb (UserDb.h), on this
// layer's connection, lock and transaction slot.

#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <mutex>
#include <optional>

class Tdatenmodul;

using SqlValues = QVector<QPair<QString, QVariant>>; // column -> value, in order
using SqlBinds = QVariantList;                       // values for "?" in order

class TMarlunDatenbank
{
public:
    // Uses the library's data module (datenmodul()); a test may pass its own.
    explicit TMarlunDatenbank(Tdatenmodul *module = nullptr);
    ~TMarlunDatenbank();

    TMarlunDatenbank(const TMarlunDatenbank &) = delete;
    TMarlunDatenbank &operator=(const TMarlunDatenbank &) = delete;

    // The connection is open (set by the connection step, cleared on close).
    bool FSystemStarted = false;
    // The application is locked (user manager's lock and unlock).
    bool FLocked = false;
    // Serialises the statements of this layer; re-entrant, so that a caller
    // holding it may call the layer again.
    std::recursive_mutex FLock;

    Tdatenmodul *Module() const { return FModule; }

    // Number of rows of Table that Where selects; -1 while not started (no
    // statement, no log) or on a database error (logged).
    int GetCount(const QString &Table, const QString &Where, bool Transaction, const SqlBinds &binds = {});
    // Highest value of Field (0 when no row matches); -1 as GetCount.
    int GetMax(const QString &Table, const QString &Field, const QString &Where, bool Transaction,
               const SqlBinds &binds = {});
    // Highest value of Field within one configuration (0 when none); -1 while
    // the application is locked (logged) or on a database error. Runs in the
    // caller's transaction when there is one.
    int GetMaxIndex(const QString &Table, const QString &Field, int ConfigurationID);

    bool InsertSQL(const QString &Table, const SqlValues &Values, bool Transaction);
    bool UpdateSQL(const QString &Table, const SqlValues &Values, const QString &Where, const SqlBinds &binds,
                   bool Transaction);
    bool DeleteSQL(const QString &Table, const QString &Where, const SqlBinds &binds, bool Transaction);

    // Inserts a row whose id column gets "highest id + 1" (within the
    // configuration when configurationID >= 0, else over the whole table),
    // read inside the inserting transaction. Returns the new id, or -1 when
    // the highest id cannot be read or the insert fails (never id 0); the
    // primary key catches a collision with a concurrent writer. When such a
    // writer took the number in between (the highest is then at least the
    // number tried), a fresh highest number is tried, up to kNewIdAttempts
    // numbers in all, unless the insert runs in the caller's transaction
    // (whose rollback cannot be undone).
    // beforeCommit, when given, hears the id once the row is inserted and
    // before the commit (a caller that must know, after a crash or a commit
    // whose answer was lost, which number the row may have taken); when it
    // answers false nothing is committed and -1 is returned.
    static constexpr int kNewIdAttempts = 5;
    int InsertWithNewId(const QString &Table, const QString &IdField, int configurationID, const SqlValues &Values,
                        const std::function<bool(int id)> &beforeCommit = {});

    // Explicit transaction slot (see above). Begin returns false when no
    // transaction could be started. Commit of the outermost level commits;
    // Rollback of any level rolls the whole transaction back.
    bool BeginTransaction();
    bool Commit();
    void Rollback();
    bool InTransaction() const { return FTransactionDepth > 0; }

    // Database connection text (Linux: data folder instead of the common
    // application data folder):
    //  1. <data folder>/ventiq.fdb when that file exists: the plain path (the
    //     embedded engine opens it);
    //  2. else the system-scope setting "SOFTWARE\Ruvomarvo\Ventiq\dbpfad",
    //     returned unchanged;
    //  3. else empty (the connection step then fails and logs it).
    QString GetDatabasePath();

    // The driver's text of the last statement of this layer that failed.
    QString LastError() const { return FLastError; }
    // True when the connection answers a trivial read (a connection whose
    // server went away stays "open" for the driver until it is used).
    bool ConnectionAnswers();
    // Opens the connection to the same database again after it was lost:
    // closes what is left of it and opens it anew (the kept reads and the
    // datasets are made again). False (connection closed) while the
    // database does not answer, or inside an explicit transaction.
    bool Reconnect(QString *error = nullptr);

    struct TDatabaseServer
    {
        QString Host;
        int Port = 3050;
    };
    // The server of the database to watch while the connection step stands
    // (also while the connection is lost and closed): its host and port.
    // Nothing for an embedded database, before the connection step, and
    // while another thread runs a statement of this layer (the caller looks
    // again later instead of waiting for it). Runs no statement.
    std::optional<TDatabaseServer> WatchedServer();

    // Checks that a name is a plain SQL identifier (letters, digits, "_", "$").
    static bool IsIdentifier(const QString &name);
    // A where clause without quotes, ";" or comments.
    static bool IsSafeWhere(const QString &where);

private:
    bool readInt(const QString &what, const QString &sql, const QString &column, const SqlBinds &binds,
                 bool transaction, int &out);
    bool execute(const QString &what, const QString &sql, const SqlBinds &binds, bool transaction);
    bool connected() const;
    void fail(const QString &text, const QString &message);

    Tdatenmodul *FModule;
    int FTransactionDepth = 0;
    bool FRollbackOnly = false;
    QString FLastError;
    QString FDatabaseText; // of the last connection that stood
};

// One explicit transaction for the scope of an operation: begun (or joined)
// on construction, rolled back on leaving the scope unless Commit was called.
class TMarlunTransaction
{
public:
    explicit TMarlunTransaction(TMarlunDatenbank &db) : FDB(db), FActive(db.BeginTransaction()) {}
    ~TMarlunTransaction()
    {
        if (FActive)
            FDB.Rollback();
    }
    TMarlunTransaction(const TMarlunTransaction &) = delete;
    TMarlunTransaction &operator=(const TMarlunTransaction &) = delete;

    // False when no transaction could be begun.
    bool Active() const { return FActive; }
    bool Commit()
    {
        if (!FActive)
            return false;
        FActive = false;
        return FDB.Commit();
    }

private:
    TMarlunDatenbank &FDB;
    bool FActive;
};
