/*
 * Runs the program's SQL against the Firebird connection of the data module and keeps track of
 * nested transactions. GetCount, GetMax and GetMaxIndex build a one-value select for readInt;
 * InsertSQL, UpdateSQL and DeleteSQL build a statement for execute. Names and conditions go into
 * the SQL text after a check, values go in as binds. FTransactionDepth and FRollbackOnly are
 * shared by these paths and guarded by FLock, which is recursive because the methods call one
 * another while holding it. Errors come back as -1 or false, with the text in FLastError where
 * fail was called.
 */
#include "marlun/model/MarlunDatenbank.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/TcpProbe.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/model/datenmodul.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>

#include <stdexcept>

namespace {

const QString kCategory = QStringLiteral("COM-Server DB");

// Qt reports SQL errors as text. The exception is built only as a carrier for SendException and is
// not thrown.
void logStatementError(const QString &text, const QString &message)
{
    const std::runtime_error e(message.toStdString());
    Log()->SendException(kCategory, text, e);
}

} // namespace

TMarlunDatenbank::TMarlunDatenbank(Tdatenmodul *module) : FModule(module ? module : datenmodul()) {}

// An open transaction is discarded at any depth, and the read statements are told that it has
// ended.
TMarlunDatenbank::~TMarlunDatenbank()
{
    if (FTransactionDepth > 0 && connected()) {
        FModule->TolvaNTConnection().rollback();
        FModule->Reads().WriteTransactionEnded();
    }
}

// Names can't be bound as parameters, so they become part of the SQL text and have to match this
// pattern: a letter or underscore, then up to 62 letters, digits, underscores or dollar signs. An
// empty name fails.
bool TMarlunDatenbank::IsIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]{0,62}$"));
    return re.match(name).hasMatch();
}

// Refuses quotes, semicolons and comment openers, so values have to be passed as binds: "where
// rechnerid = ?" passes, "where name = 'x'" does not. An empty condition passes and means all
// rows.
bool TMarlunDatenbank::IsSafeWhere(const QString &where)
{
    return !where.contains(QLatin1Char('\'')) && !where.contains(QLatin1Char('"')) &&
           !where.contains(QLatin1Char(';')) && !where.contains(QStringLiteral("--")) &&
           !where.contains(QStringLiteral("/*"));
}

// InsertWithNewId searches FLastError for the key violation, so message has to carry the driver's
// text unchanged.
void TMarlunDatenbank::fail(const QString &text, const QString &message)
{
    FLastError = message;
    logStatementError(text, message);
}

bool TMarlunDatenbank::connected() const
{
    return FModule && FModule->Connected();
}

// Only the outermost call starts a database transaction; inner calls raise the depth, and each
// needs its own Commit or Rollback. FLock is released on return, so it covers a whole transaction
// only if the caller holds it as well, as InsertWithNewId does.
bool TMarlunDatenbank::BeginTransaction()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FTransactionDepth > 0) {
        ++FTransactionDepth;
        return true;
    }
    if (!connected())
        return false;
    // Qt starts a Firebird transaction with the engine's default parameters:
    // concurrency (snapshot) and wait - repeatable read.
    if (!FModule->TolvaNTConnection().transaction()) {
        fail(QStringLiteral("BeginTransaction"), FModule->TolvaNTConnection().lastError().text());
        return false;
    }
    FTransactionDepth = 1;
    FRollbackOnly = false;
    FModule->Reads().WriteTransactionBegun();
    return true;
}

bool TMarlunDatenbank::Commit()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FTransactionDepth <= 0)
        return false;
    // An inner Commit writes nothing. It returns false if an earlier inner step rolled back, so
    // the caller learns early that the whole operation is lost.
    if (--FTransactionDepth > 0)
        return !FRollbackOnly;
    QSqlDatabase db = FModule->TolvaNTConnection();
    FModule->Reads().WriteTransactionEnded();
    // Example: Begin, Begin, Rollback, Commit takes the depth through 1, 2, 1 and 0. The inner
    // Rollback set the mark, so this last Commit rolls everything back and returns false.
    if (FRollbackOnly) {
        db.rollback();
        FRollbackOnly = false;
        return false;
    }
    // A failed commit is rolled back here and the depth is already 0, so callers don't need a
    // Rollback of their own.
    if (!db.commit()) {
        fail(QStringLiteral("Commit"), db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

// Without an open transaction this does nothing.
void TMarlunDatenbank::Rollback()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (FTransactionDepth <= 0)
        return;
    if (--FTransactionDepth > 0) {
        // An inner step failed: the whole operation must not be committed.
        FRollbackOnly = true;
        return;
    }
    FRollbackOnly = false;
    FModule->TolvaNTConnection().rollback();
    FModule->Reads().WriteTransactionEnded();
}

// Reads one integer into out. SQL null counts as 0, which is what max() gives when no row matches.
// On each failing path out is -1, so the public methods can return it without looking at the bool.
bool TMarlunDatenbank::readInt(const QString &what, const QString &sql, const QString &column,
                               const SqlBinds &binds, bool transaction, int &out)
{
    // Caller holds FLock.
    out = -1;
    if (!connected()) {
        fail(what + sql, QStringLiteral("keine Datenbankverbindung"));
        return false;
    }
    if (FTransactionDepth == 0) {
        // Outside a write transaction a single read needs no transaction of
        // its own: the kept read statements serve it. The statement has one
        // column, so its first value is the result.
        QVariant v;
        if (FModule->Reads().Value(FModule->TolvaNTConnection(), sql, binds, v)) {
            bool ok = true;
            out = v.isNull() ? 0 : v.toInt(&ok);
            if (ok)
                return true;
            out = -1;
            fail(what + sql, QStringLiteral("kein ganzzahliges Ergebnis"));
            return false;
        }
    }
    // Reached inside a transaction, or when the kept statements delivered nothing. A transaction
    // of its own is opened only if asked for and none is open; otherwise the read joins the open
    // one and leaves its end to the caller.
    const bool own = transaction && FTransactionDepth == 0;
    if (own && !BeginTransaction())
        return false;
    QSqlQuery &q = FModule->SQLDataSetSub();
    q.finish();
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant &v : binds)
            q.addBindValue(v);
        ok = q.exec() && q.next();
    }
    if (ok) {
        const QVariant v = q.value(column);
        out = v.isNull() ? 0 : v.toInt(&ok);
        if (!ok)
            out = -1;
    }
    // The text is fetched before finish() and the rollback, which may reset the statement's error.
    const QString message = q.lastError().text();
    q.finish();
    if (!ok) {
        fail(what + sql, message);
        out = -1;
        if (own)
            Rollback();
        return false;
    }
    if (own && !Commit()) {
        out = -1;
        return false;
    }
    return true;
}

// Gives 0 when no row matches and -1 before the system has started, for a refused name or
// condition, or after a failed read.
int TMarlunDatenbank::GetCount(const QString &Table, const QString &Where, bool Transaction, const SqlBinds &binds)
{
    if (!FSystemStarted)
        return -1;
    if (!IsIdentifier(Table) || !IsSafeWhere(Where)) {
        fail(QStringLiteral("GetCount: ") + Table + QLatin1Char(' ') + Where,
                          QStringLiteral("unzulässiger Tabellenname oder Bedingung"));
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString sql = QStringLiteral("select count(*) as mycount from ") + Table + QLatin1Char(' ') + Where;
    int result = -1;
    readInt(QStringLiteral("GetCount: "), sql, QStringLiteral("mycount"), binds, Transaction, result);
    return result;
}

int TMarlunDatenbank::GetMax(const QString &Table, const QString &Field, const QString &Where, bool Transaction,
                             const SqlBinds &binds)
{
    if (!FSystemStarted)
        return -1;
    if (!IsIdentifier(Table) || !IsIdentifier(Field) || !IsSafeWhere(Where)) {
        fail(QStringLiteral("GetMax: ") + Table + QLatin1Char(' ') + Field + QLatin1Char(' ') + Where,
                          QStringLiteral("unzulässiger Tabellen- oder Spaltenname oder Bedingung"));
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString sql =
        QStringLiteral("select max(") + Field + QStringLiteral(") as mymax from ") + Table + QLatin1Char(' ') + Where;
    int result = -1;
    readInt(QStringLiteral("GetMax: "), sql, QStringLiteral("mymax"), binds, Transaction, result);
    return result;
}

// Highest value of Field within one configuration, 0 if it has no rows yet. Unlike GetMax it is
// refused while the application is locked, and it does not test FSystemStarted. It opens no
// transaction but reads inside one that is already open.
int TMarlunDatenbank::GetMaxIndex(const QString &Table, const QString &Field, int ConfigurationID)
{
    if (FLocked) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("GetMaxIndex - Anwendung ist gesperrt"));
        return -1;
    }
    if (!IsIdentifier(Table) || !IsIdentifier(Field)) {
        fail(QStringLiteral("GetMaxIndex: ") + Table + QLatin1Char(' ') + Field,
                          QStringLiteral("unzulässiger Tabellen- oder Spaltenname"));
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const QString sql = QStringLiteral("select max(") + Field + QStringLiteral(") as mindex from ") + Table +
                        QStringLiteral(" where konfigurationid = ?");
    int result = -1;
    readInt(QStringLiteral("GetMaxIndex: "), sql, QStringLiteral("mindex"), {ConfigurationID}, false, result);
    return result;
}

// Runs a writing statement and reports whether it went through, not how many rows it touched. With
// transaction true and none open, the statement is committed or rolled back here; inside an open
// transaction that remains the caller's task.
bool TMarlunDatenbank::execute(const QString &what, const QString &sql, const SqlBinds &binds, bool transaction)
{
    // Caller holds FLock.
    if (!connected()) {
        fail(what + sql + QLatin1Char(' ') + QStringLiteral("keine Datenbankverbindung"),
                          QStringLiteral("keine Datenbankverbindung"));
        return false;
    }
    const bool own = transaction && FTransactionDepth == 0;
    if (own && !BeginTransaction())
        return false;
    QSqlQuery &q = FModule->SQLDataSet();
    // The query object is shared by all writing calls, so its previous result is released before
    // it is prepared again.
    q.finish();
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant &v : binds)
            q.addBindValue(v);
        ok = q.exec();
    }
    const QString message = q.lastError().text();
    q.finish();
    if (!ok) {
        // Placeholders only: the values may be passwords or keys.
        fail(what + sql + QLatin1Char(' ') + message, message);
        if (own)
            Rollback();
        return false;
    }
    if (own && !Commit())
        return false;
    return true;
}

// Columns, marks and binds grow in the same loop so that their positions agree: ipadresse and
// rechnerip give "(ipadresse, rechnerip) values (?, ?)". An empty value list is refused.
bool TMarlunDatenbank::InsertSQL(const QString &Table, const SqlValues &Values, bool Transaction)
{
    QStringList cols;
    QStringList marks;
    SqlBinds binds;
    bool names = IsIdentifier(Table) && !Values.isEmpty();
    for (const auto &[col, val] : Values) {
        names = names && IsIdentifier(col);
        cols << col;
        marks << QStringLiteral("?");
        binds << val;
    }
    const QString sql = QStringLiteral("insert into ") + Table + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
                        QStringLiteral(") values (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    // The text is assembled before this test so that the log shows what was refused; it is not
    // executed.
    if (!names) {
        fail(QStringLiteral("InsertSQL: ") + sql, QStringLiteral("unzulässiger Tabellen- oder Spaltenname"));
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return execute(QStringLiteral("InsertSQL: "), sql, binds, Transaction);
}

bool TMarlunDatenbank::UpdateSQL(const QString &Table, const SqlValues &Values, const QString &Where,
                                 const SqlBinds &binds, bool Transaction)
{
    QStringList sets;
    SqlBinds all;
    bool names = IsIdentifier(Table) && !Values.isEmpty() && IsSafeWhere(Where);
    for (const auto &[col, val] : Values) {
        names = names && IsIdentifier(col);
        sets << col + QStringLiteral(" = ?");
        all << val;
    }
    // Marks are filled by position and "set" stands before the condition, so the new values come
    // first. UpdateComputer thus binds ipadresse, rechnerip, konfigurationid, rechnerid.
    all << binds;
    const QString sql =
        QStringLiteral("update ") + Table + QStringLiteral(" set ") + sets.join(QStringLiteral(", ")) + QLatin1Char(' ') + Where;
    if (!names) {
        fail(QStringLiteral("UpdateSQL: ") + sql, QStringLiteral("unzulässiger Name oder Bedingung"));
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return execute(QStringLiteral("UpdateSQL: "), sql, all, Transaction);
}

// With an empty Where the statement addresses the whole table, since IsSafeWhere accepts an empty
// text.
bool TMarlunDatenbank::DeleteSQL(const QString &Table, const QString &Where, const SqlBinds &binds, bool Transaction)
{
    const QString sql = QStringLiteral("delete from ") + Table + QLatin1Char(' ') + Where;
    if (!IsIdentifier(Table) || !IsSafeWhere(Where)) {
        fail(QStringLiteral("DeleteSQL: ") + sql, QStringLiteral("unzulässiger Name oder Bedingung"));
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return execute(QStringLiteral("DeleteSQL: "), sql, binds, Transaction);
}

// Inserts a row under the highest id plus one and returns that id, or -1. With a configurationID
// of 0 or more the numbering runs per configuration and the column is filled in; with a negative
// one it runs over the whole table. beforeCommit can add further work to the same transaction, and
// its false undoes the row too. Inside a caller's transaction the id becomes final only with the
// outer Commit.
int TMarlunDatenbank::InsertWithNewId(const QString &Table, const QString &IdField, int configurationID,
                                      const SqlValues &Values, const std::function<bool(int id)> &beforeCommit)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Inside a caller's transaction a failed insert rolls the whole of it
    // back: only an own transaction can try again.
    const bool own = FTransactionDepth == 0;
    auto highestNow = [&] {
        return configurationID >= 0 ? GetMaxIndex(Table, IdField, configurationID)
                                    : GetMax(Table, IdField, QString(), false);
    };
    SqlValues rest;
    for (const auto &v : Values) {
        // The id and the configuration are set below; a copy from Values would name the column
        // twice in the insert.
        if (v.first.compare(IdField, Qt::CaseInsensitive) == 0)
            continue;
        if (configurationID >= 0 && v.first.compare(QStringLiteral("konfigurationid"), Qt::CaseInsensitive) == 0)
            continue;
        rest << v;
    }
    for (int attempt = 1;; ++attempt) {
        if (!BeginTransaction())
            return -1;
        // Read within the transaction of the insert. An empty range gives 0, so the first id is 1.
        const int highest = highestNow();
        if (highest < 0) {
            Rollback();
            return -1;
        }
        const int id = highest + 1;
        SqlValues row;
        row << qMakePair(IdField, QVariant(id));
        if (configurationID >= 0)
            row << qMakePair(QStringLiteral("konfigurationid"), QVariant(configurationID));
        row << rest;
        if (InsertSQL(Table, row, false)) {
            if (beforeCommit && !beforeCommit(id)) {
                Rollback();
                return -1;
            }
            return Commit() ? id : -1;
        }
        // Saved because the reads that follow may overwrite FLastError; it is put back before
        // returning, so the caller sees why the insert failed.
        const QString error = FLastError;
        Rollback();
        // Another writer committed a row at the same number after it was
        // read: the number is taken when the highest is now at least it.
        if (!own || attempt >= kNewIdAttempts ||
            !error.contains(QLatin1String("violation of PRIMARY or UNIQUE KEY"), Qt::CaseInsensitive))
            return -1;
        // A new transaction is needed for this read: the snapshot of the old one would not show a
        // row committed by another writer in the meantime.
        if (!BeginTransaction())
            return -1;
        const int now = highestNow();
        Rollback();
        FLastError = error;
        // Example: the highest was 7 and the insert of 8 failed. If the highest is now 8, another
        // writer took the number and the next round tries 9. If it is still 7, a different unique
        // key was violated and a retry would fail again. A failed read gives -1 and ends here too.
        if (now < id)
            return -1;
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("InsertWithNewId: %1 %2 = %3 von einem anderen Schreiber vergeben, neuer Versuch")
                        .arg(Table, IdField)
                        .arg(id));
    }
}

// Sends a real query, since an open connection object does not prove that the server still
// responds; rdb$database is Firebird's system table with a single row. The database text is
// remembered here for a later Reconnect.
bool TMarlunDatenbank::ConnectionAnswers()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    if (!connected())
        return false;
    if (FDatabaseText.isEmpty())
        FDatabaseText = FModule->DatabaseText();
    // A local query leaves the shared data sets of the module untouched.
    QSqlQuery q(FModule->TolvaNTConnection());
    const bool ok = q.exec(QStringLiteral("select 1 from rdb$database")) && q.next();
    if (!ok)
        FLastError = q.lastError().text();
    return ok;
}

bool TMarlunDatenbank::Reconnect(QString *error)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // Closing the connection would lose the open transaction while its callers still count on it.
    if (FTransactionDepth > 0)
        return failed(QStringLiteral("offene Transaktion"));
    if (!FModule)
        return failed(QStringLiteral("kein Datenmodul"));
    if (FDatabaseText.isEmpty())
        FDatabaseText = FModule->DatabaseText();
    if (FDatabaseText.isEmpty())
        return failed(QStringLiteral("keine Datenbank bekannt"));
    const std::optional<DatabaseTools::DatabaseTarget> target = DatabaseTools::ParseDatabaseText(FDatabaseText);
    // The server is probed before the old connection is closed, so an unreachable host leaves it
    // as it was. Port 3050, Firebird's default, is used when the text names none. A local
    // database, or a text that can't be parsed, skips the probe.
    if (target && target->IsRemote() && !TcpListens(target->host, target->port > 0 ? target->port : 3050, 2000))
        return failed(QStringLiteral("Datenbankserver antwortet nicht: ") + target->host);
    FModule->Close();
    QString why;
    if (!FModule->Open(FDatabaseText, &why))
        return failed(why);
    return true;
}

// Does not wait for FLock, so a long statement on another thread can't hold up the caller. An
// empty result can therefore also mean that the database is busy, not only that it is local,
// unknown or not started.
std::optional<TMarlunDatenbank::TDatabaseServer> TMarlunDatenbank::WatchedServer()
{
    std::unique_lock<std::recursive_mutex> guard(FLock, std::try_to_lock);
    if (!guard.owns_lock() || !FSystemStarted || !FModule)
        return std::nullopt;
    // An empty text from the module does not replace the remembered one, so the server stays known
    // when the module no longer names it.
    if (const QString text = FModule->DatabaseText(); !text.isEmpty())
        FDatabaseText = text;
    const std::optional<DatabaseTools::DatabaseTarget> target = DatabaseTools::ParseDatabaseText(FDatabaseText);
    if (!target || !target->IsRemote())
        return std::nullopt;
    return TDatabaseServer{target->host, target->port > 0 ? target->port : 3050};
}

// The file in the data folder wins over the system setting. The path from the setting is returned
// without checking that it exists, and an exception gives an empty text.
QString TMarlunDatenbank::GetDatabasePath()
{
    QString path;
    try {
        path = DatabaseTools::DataFolder();
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += QStringLiteral("ventiq.fdb");
        if (QFileInfo::exists(path))
            return path;
        const QString setting =
            Settings::Read(Settings::Scope::System, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"),
                                                                  QStringLiteral("dbpfad")))
                .toString();
        return setting;
    } catch (const std::exception &e) {
        Log()->SendException(kCategory, QStringLiteral("GetDatabasePath: ") + path, e);
        return QString();
    }
}
