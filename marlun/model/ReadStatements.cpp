/*
 * Serves selects through the Firebird client API on the handle of an open QIBASE connection and
 * hands the rows back as an ordinary QSqlQuery. Run and Value take the lock and call runLocked,
 * which checks the connection, starts the shared read transaction if needed, finds or prepares the
 * statement, binds, executes and copies the rows out. A refusal at one of these steps answers
 * false and leaves the read to the caller. Statements, transaction and the lists of refused and
 * failed texts belong to one connection handle and are dropped together when it changes.
 */
#include "marlun/model/ReadStatements.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr unsigned short kDialect = SQL_DIALECT_V6;

// Day 0 of the engine's dates, which are signed day counts: 1858-11-18 is 1 and 1858-11-16 is -1.
const QDate &baseDate()
{
    static const QDate d(1858, 11, 17);
    return d;
}

// An error needs both words: a status vector that carries only a warning also starts with 1 but
// has 0 in the second word, and counts as success.
bool failed(const ISC_STATUS *status) { return status[0] == 1 && status[1] != 0; }

// A zeroed descriptor with room for n values, or null without memory. It comes from calloc, so it
// must go back through std::free.
XSQLDA *allocDA(short n)
{
    auto *da = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n)));
    if (da) {
        da->version = SQLDA_VERSION1;
        da->sqln = n;
    }
    return da;
}

// The value kinds served here: those of the schema and of the usual
// expressions over it. Scaled numbers, blobs, arrays and the rest stay with
// the driver.
bool servedKind(const XSQLVAR &v)
{
    // The lowest bit of sqltype only says whether the value may be null; it is masked off wherever
    // the kind is compared.
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_BOOLEAN:
        return true;
    case SQL_SHORT:
    case SQL_INT64:
        return v.sqlscale == 0;
    case SQL_LONG:
        return v.sqlscale == 0 && v.sqllen == 4;
    default:
        return false;
    }
}

// The type the driver gives a column of this kind.
QMetaType typeOf(const XSQLVAR &v)
{
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT:
        return QMetaType::fromType<QString>();
    case SQL_SHORT:
    case SQL_LONG:
        return QMetaType::fromType<int>();
    case SQL_INT64:
        return QMetaType::fromType<qlonglong>();
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::fromType<double>();
    case SQL_TIMESTAMP:
        return QMetaType::fromType<QDateTime>();
    case SQL_TYPE_DATE:
        return QMetaType::fromType<QDate>();
    case SQL_TYPE_TIME:
        return QMetaType::fromType<QTime>();
    case SQL_BOOLEAN:
        return QMetaType::fromType<bool>();
    default:
        return QMetaType();
    }
}

// A varying text carries its length in two bytes before the characters, so a sqllen of 80 needs 82
// bytes.
size_t bufferSize(const XSQLVAR &v)
{
    return size_t(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
}

// What the driver binds as SQL null: an invalid or null value, a null text
// or byte array, a null date, an invalid time or date and time.
bool nullValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // The variant's own null test does not look into the value it holds, so the types with a null
    // or invalid state are asked themselves. An empty text that is not null is bound as an empty
    // text.
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QByteArray:
        return v.toByteArray().isNull();
    case QMetaType::QDate:
        return v.toDate().isNull();
    case QMetaType::QTime:
        return !v.toTime().isValid();
    case QMetaType::QDateTime:
        return !v.toDateTime().isValid();
    default:
        return false;
    }
}

// Writes one value into the buffer that provide attached to the parameter. The kind the engine
// described decides the conversion, not the type of the variant, so a number passed as text still
// arrives as a number.
void bindValue(XSQLVAR &var, const QVariant &v)
{
    // Only a parameter that may be null has its indicator set; for another one a null value goes
    // through the conversion below like the rest.
    if (var.sqltype & 1) {
        if (nullValue(v)) {
            *var.sqlind = -1;
            return;
        }
        *var.sqlind = 0;
    }
    char *buf = var.sqldata;
    switch (var.sqltype & ~1) {
    case SQL_INT64: {
        const qint64 x = v.toLongLong();
        std::memcpy(buf, &x, sizeof x);
        break;
    }
    case SQL_LONG: {
        const qint32 x = v.toInt();
        std::memcpy(buf, &x, sizeof x);
        break;
    }
    // Numbers are copied with memcpy because the buffer is plain bytes and the engine expects
    // exactly the width of the described kind, here two bytes.
    case SQL_SHORT: {
        const short x = short(v.toInt());
        std::memcpy(buf, &x, sizeof x);
        break;
    }
    case SQL_FLOAT: {
        const float x = float(v.toDouble());
        std::memcpy(buf, &x, sizeof x);
        break;
    }
    case SQL_DOUBLE: {
        const double x = v.toDouble();
        std::memcpy(buf, &x, sizeof x);
        break;
    }
    case SQL_TIMESTAMP: {
        const QDateTime dt = v.toDateTime();
        ISC_TIMESTAMP ts;
        ts.timestamp_date = ISC_DATE(baseDate().daysTo(dt.date()));
        // The engine counts time in ten-thousandths of a second, Qt in milliseconds: 00:00:01.500
        // is 1500 ms and is stored as 15000.
        ts.timestamp_time = ISC_TIME(QTime(0, 0).msecsTo(dt.time()) * 10);
        std::memcpy(buf, &ts, sizeof ts);
        break;
    }
    case SQL_TYPE_DATE: {
        const ISC_DATE d = ISC_DATE(baseDate().daysTo(v.toDate()));
        std::memcpy(buf, &d, sizeof d);
        break;
    }
    case SQL_TYPE_TIME: {
        const ISC_TIME t = ISC_TIME(QTime(0, 0).msecsTo(v.toTime()) * 10);
        std::memcpy(buf, &t, sizeof t);
        break;
    }
    case SQL_VARYING: {
        // As the driver does: a text longer than the parameter is cut to it.
        const QByteArray s = v.toString().toUtf8();
        const short n = short(std::min<qsizetype>(s.size(), var.sqllen));
        std::memcpy(buf, &n, sizeof n);
        std::memcpy(buf + sizeof n, s.constData(), size_t(n));
        break;
    }
    case SQL_TEXT: {
        // A fixed-length text must fill its whole buffer, so a shorter one is padded with blanks
        // and a longer one is cut to sqllen bytes.
        const QByteArray s = v.toString().toUtf8().leftJustified(var.sqllen, ' ', true);
        std::memcpy(buf, s.constData(), size_t(var.sqllen));
        break;
    }
    case SQL_BOOLEAN:
        *reinterpret_cast<unsigned char *>(buf) = v.toBool() ? 1 : 0;
        break;
    default:
        break;
    }
}

// The reverse of bindValue. The result owns its data, so the buffer may be overwritten by the next
// fetch.
QVariant columnValue(const XSQLVAR &var)
{
    // A null keeps the column's type, so a caller sees a null int or a null text and not an
    // invalid variant.
    if ((var.sqltype & 1) && *var.sqlind)
        return QVariant(typeOf(var));
    const char *buf = var.sqldata;
    switch (var.sqltype & ~1) {
    case SQL_VARYING: {
        short n;
        // The first two bytes give the length of this row's text; what follows it in the buffer
        // may be left from an earlier, longer row.
        std::memcpy(&n, buf, sizeof n);
        return QString::fromUtf8(buf + sizeof n, n);
    }
    case SQL_TEXT:
        return QString::fromUtf8(buf, var.sqllen);
    case SQL_INT64: {
        qint64 x;
        std::memcpy(&x, buf, sizeof x);
        return QVariant(qlonglong(x));
    }
    case SQL_LONG: {
        qint32 x;
        std::memcpy(&x, buf, sizeof x);
        return QVariant(int(x));
    }
    case SQL_SHORT: {
        short x;
        std::memcpy(&x, buf, sizeof x);
        return QVariant(int(x));
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, buf, sizeof x);
        return QVariant(double(x));
    }
    case SQL_DOUBLE: {
        double x;
        std::memcpy(&x, buf, sizeof x);
        return QVariant(x);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, buf, sizeof ts);
        // Dividing by 10 turns the engine's units back into milliseconds: 15000 gives 1500 ms, and
        // a remainder below one millisecond is dropped.
        return QDateTime(baseDate().addDays(ts.timestamp_date), QTime(0, 0).addMSecs(int(ts.timestamp_time / 10)));
    }
    case SQL_TYPE_DATE: {
        ISC_DATE d;
        std::memcpy(&d, buf, sizeof d);
        return baseDate().addDays(d);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME t;
        std::memcpy(&t, buf, sizeof t);
        return QTime(0, 0).addMSecs(int(t / 10));
    }
    case SQL_BOOLEAN:
        return QVariant(*reinterpret_cast<const unsigned char *>(buf) != 0);
    default:
        return QVariant();
    }
}

// Rows already read, handed out through QSqlQuery.
class TRowsResult final : public QSqlResult
{
public:
    TRowsResult(const QSqlDriver *driver, const QString &sql, QSqlRecord record, int columns, QVector<QVariant> values)
        : QSqlResult(driver), FRecord(std::move(record)), FColumns(columns), FValues(std::move(values))
    {
        setQuery(sql);
        setForwardOnly(true);
        // QSqlQuery moves only through a result that is both a select and active, so without these
        // two flags next() would answer false at once.
        setSelect(true);
        setActive(true);
        setAt(QSql::BeforeFirstRow);
    }

protected:
    QVariant data(int i) override
    {
        // Both positions outside the rows, before the first and after the last, are negative
        // numbers in Qt, so this one test covers them.
        if (at() < 0 || i < 0 || i >= FColumns)
            return QVariant();
        // The values lie row after row in one list: with 3 columns, column 1 of row 2 is at 2 * 3
        // + 1 = 7.
        return FValues.at(qsizetype(at()) * FColumns + i);
    }
    bool isNull(int i) override { return data(i).isNull(); }
    bool reset(const QString &) override { return false; }
    bool fetch(int i) override
    {
        // Stepping past the last row fails here, which ends a caller's loop; an empty result fails
        // on row 0, and fetchLast on row -1.
        if (i < 0 || i >= rows())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(rows() - 1); }
    int size() override { return -1; }
    int numRowsAffected() override { return -1; }
    QSqlRecord record() const override { return isActive() ? FRecord : QSqlRecord(); }

private:
    int rows() const { return FColumns > 0 ? int(FValues.size() / FColumns) : 0; }

    QSqlRecord FRecord;
    int FColumns;
    QVector<QVariant> FValues;
};

bool attachmentOf(const QSqlDatabase &db, unsigned &handle)
{
    if (!db.isOpen() || db.driverName() != QLatin1String("QIBASE") || !db.driver())
        return false;
    const QVariant h = db.driver()->handle();
    // The handle is read as raw memory below, so its type must be exactly the client API's handle
    // type.
    if (h.metaType() != QMetaType::fromType<isc_db_handle>())
        return false;
    handle = *static_cast<const isc_db_handle *>(h.constData());
    return handle != 0;
}
} // namespace

// One prepared statement with its descriptors and the buffers they point into. The destructor
// frees the memory only: whoever removes a statement must first give its engine handle back with
// DSQL_drop, as dropLocked, statementFor and runLocked do.
struct TReadStatements::Statement
{
    isc_stmt_handle Handle = 0;
    XSQLDA *In = nullptr;
    XSQLDA *Out = nullptr;
    std::vector<std::vector<char>> Buffers;
    std::vector<short> Indicators;
    QSqlRecord Record;

    ~Statement()
    {
        std::free(In);
        std::free(Out);
    }

    // Buffers for every value of both lists.
    void provide()
    {
        // Sized once for both lists, because the descriptors keep pointers into it and a later
        // growth would move it. With 2 parameters and 3 columns, indicators 0 and 1 are the
        // parameters' and 2 to 4 the columns'.
        Indicators.assign(size_t(In->sqld + Out->sqld), 0);
        size_t k = 0;
        for (XSQLDA *da : {In, Out})
            for (short i = 0; i < da->sqld; ++i, ++k) {
                XSQLVAR &v = da->sqlvar[i];
                // Growing the outer list moves the inner vectors but not their characters, so
                // pointers taken earlier stay valid. At least one byte is reserved so that each
                // value has an address.
                Buffers.emplace_back(std::max<size_t>(bufferSize(v), 1), '\0');
                v.sqldata = Buffers.back().data();
                v.sqlind = &Indicators[k];
            }
    }
};

TReadStatements::TReadStatements() = default;

TReadStatements::~TReadStatements()
{
    Drop();
}

bool TReadStatements::IsSchemaChange(const QString &sql)
{
    // Compiled once and shared by later calls. The word boundary at the end keeps a longer word
    // that merely begins with one of these from matching.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(create|alter|drop|recreate|comment|grant|revoke|declare|set\\s+generator|set\\s+statistics)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

TReadStatements::Counters TReadStatements::Stats() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FCounters;
}

size_t TReadStatements::Kept() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FStatements.size();
}

void TReadStatements::WriteTransactionBegun()
{
    std::lock_guard<std::mutex> lock(FMutex);
    ++FWriteTransactions;
}

void TReadStatements::WriteTransactionEnded()
{
    std::lock_guard<std::mutex> lock(FMutex);
    // Reset sets the count to 0, so an end reported afterwards must not make it -1: the next begin
    // would then only reach 0, and reads would be served in the middle of that write transaction.
    if (FWriteTransactions > 0)
        --FWriteTransactions;
}

// The count of write transactions is kept, since one may still be open on the connection and must
// go on holding reads back.
void TReadStatements::Drop()
{
    std::lock_guard<std::mutex> lock(FMutex);
    dropLocked();
    FNotServed.clear();
    FFailures.clear();
    FAttachment = 0;
}

void TReadStatements::Reset()
{
    std::lock_guard<std::mutex> lock(FMutex);
    dropLocked();
    FNotServed.clear();
    FFailures.clear();
    FAttachment = 0;
    FWriteTransactions = 0;
}

// The caller holds FMutex, which cannot be locked twice by one thread. Statements go before the
// transaction, and their engine handles before the map that holds them.
void TReadStatements::dropLocked()
{
    ISC_STATUS status[ISC_STATUS_LENGTH];
    for (auto &entry : FStatements)
        if (entry.second->Handle)
            isc_dsql_free_statement(status, &entry.second->Handle, DSQL_drop);
    FStatements.clear();
    if (FTransaction) {
        isc_tr_handle tr = FTransaction;
        isc_commit_transaction(status, &tr);
        // A successful commit clears the handle, so the rollback is tried only for a transaction
        // that is still there. The member is set to 0 in either case.
        if (failed(status) && tr)
            isc_rollback_transaction(status, &tr);
        FTransaction = 0;
    }
}

bool TReadStatements::ensureTransaction(unsigned handle)
{
    // An open transaction is of this connection, because runLocked drops the old one when the
    // handle changes.
    if (FTransaction)
        return true;
    // With rec_version a read takes the last committed version of a row that another transaction
    // is changing at the time.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_wait};
    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_db_handle db = handle;
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, &db, short(sizeof tpb), tpb);
    if (failed(status))
        return false;
    FTransaction = tr;
    ++FCounters.Transactions;
    return true;
}

// Returns the kept statement for exactly this text, or prepares and keeps a new one. Null means
// the text cannot be served; nothing of the attempt remains. Needs the transaction from
// ensureTransaction.
TReadStatements::Statement *TReadStatements::statementFor(const QString &sql)
{
    const auto found = FStatements.find(sql);
    if (found != FStatements.end())
        return found->second.get();

    ISC_STATUS status[ISC_STATUS_LENGTH];
    auto s = std::make_unique<Statement>();
    isc_db_handle db = FAttachment;
    isc_tr_handle tr = FTransaction;
    isc_dsql_allocate_statement(status, &db, &s->Handle);
    if (failed(status))
        return nullptr;
    // Used by each exit once the handle exists: the unique_ptr frees the descriptors, but the
    // engine's statement has to be dropped by hand.
    auto release = [&] {
        isc_dsql_free_statement(status, &s->Handle, DSQL_drop);
        return nullptr;
    };
    s->Out = allocDA(8);
    s->In = allocDA(8);
    if (!s->Out || !s->In)
        return release();
    const QByteArray text = sql.toUtf8();
    isc_dsql_prepare(status, &tr, &s->Handle, 0, text.constData(), kDialect, s->Out);
    if (failed(status))
        return release();
    // Room for 8 columns is tried first. The engine reports the true number in sqld: for 12
    // columns, 12 > 8, so a descriptor of 12 is made and described again.
    if (s->Out->sqld > s->Out->sqln) {
        const short n = s->Out->sqld;
        std::free(s->Out);
        s->Out = allocDA(n);
        if (!s->Out)
            return release();
        isc_dsql_describe(status, &s->Handle, SQLDA_VERSION1, s->Out);
        if (failed(status))
            return release();
    }
    const char item = isc_info_sql_stmt_type;
    char info[16] = {};
    isc_dsql_sql_info(status, &s->Handle, 1, &item, short(sizeof info), info);
    if (failed(status) || info[0] != isc_info_sql_stmt_type)
        return release();
    // The reply is the item byte, a two-byte length and then the number itself, which therefore
    // starts at offset 3. Preparing has not run anything, so a write turned away here has had no
    // effect.
    const short length = short(isc_vax_integer(info + 1, 2));
    if (isc_vax_integer(info + 3, length) != isc_info_sql_stmt_select)
        return release();
    // The prepare described the columns only; the parameters need a call of their own, with the
    // same second try when there are more than 8.
    isc_dsql_describe_bind(status, &s->Handle, SQLDA_VERSION1, s->In);
    if (failed(status))
        return release();
    if (s->In->sqld > s->In->sqln) {
        const short n = s->In->sqld;
        std::free(s->In);
        s->In = allocDA(n);
        if (!s->In)
            return release();
        isc_dsql_describe_bind(status, &s->Handle, SQLDA_VERSION1, s->In);
        if (failed(status))
            return release();
    }
    // One value of another kind, parameter or column, turns the whole statement away before
    // buffers are made.
    for (XSQLDA *da : {s->In, s->Out})
        for (short i = 0; i < da->sqld; ++i)
            if (!servedKind(da->sqlvar[i]))
                return release();
    s->provide();
    // The record is built once, and each result gets its own copy, so it can outlive the
    // statement.
    for (short i = 0; i < s->Out->sqld; ++i) {
        const XSQLVAR &v = s->Out->sqlvar[i];
        QSqlField f(QString::fromLatin1(v.aliasname, v.aliasname_length).simplified(), typeOf(v),
                    QString::fromLatin1(v.relname, v.relname_length));
        f.setLength(v.sqllen);
        f.setPrecision(qAbs(v.sqlscale));
        f.setRequiredStatus((v.sqltype & 1) == 0 ? QSqlField::Required : QSqlField::Optional);
        f.setSqlType(v.sqltype);
        s->Record.append(f);
    }
    ++FCounters.Prepares;
    // Taken before the move empties s. The map holds a pointer to the statement, so this address
    // stays valid when the map grows.
    Statement *result = s.get();
    FStatements.emplace(sql, std::move(s));
    return result;
}

bool TReadStatements::Run(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QSqlQuery *out,
                          bool singleRow)
{
    if (!out)
        return false;
    // Held until the result is built, because the returned statement lives in the map and another
    // thread could drop it.
    std::lock_guard<std::mutex> lock(FMutex);
    QVector<QVariant> values;
    const Statement *s = runLocked(db, sql, binds, singleRow, values);
    if (!s)
        return false;
    *out = QSqlQuery(new TRowsResult(db.driver(), sql, s->Record, int(s->Out->sqld), std::move(values)));
    return true;
}

bool TReadStatements::Value(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QVariant &value)
{
    std::lock_guard<std::mutex> lock(FMutex);
    QVector<QVariant> values;
    // On false the caller's value is left as it was. Of several columns only the first is
    // answered.
    if (!runLocked(db, sql, binds, true, values) || values.isEmpty())
        return false;
    value = values.first();
    return true;
}

const TReadStatements::Statement *TReadStatements::runLocked(const QSqlDatabase &db, const QString &sql,
                                                             const QVariantList &binds, bool singleRow,
                                                             QVector<QVariant> &values)
{
    unsigned handle = 0;
    if (!attachmentOf(db, handle)) {
        ++FCounters.Declined;
        return nullptr;
    }
    if (handle != FAttachment) {
        // Another connection than the statements were made on.
        dropLocked();
        FNotServed.clear();
        FFailures.clear();
        FAttachment = handle;
    }
    // The order matters: a read that is held back by a write transaction or a refused text must
    // not start the read transaction. A failed start is not remembered against the text, so the
    // next read tries again.
    if (FWriteTransactions > 0 || FNotServed.count(sql) || !ensureTransaction(handle)) {
        ++FCounters.Declined;
        return nullptr;
    }
    Statement *s = statementFor(sql);
    if (!s) {
        // A text that cannot be prepared is refused at once for later calls too, whereas a failed
        // run gets a second chance below.
        FNotServed.insert(sql);
        ++FCounters.Declined;
        return nullptr;
    }
    // A wrong number of values is the call's mistake and not the statement's, so the text stays
    // served.
    if (binds.size() != s->In->sqld) {
        ++FCounters.Declined;
        return nullptr; // the driver refuses it as always
    }
    for (short i = 0; i < s->In->sqld; ++i)
        bindValue(s->In->sqlvar[i], binds.at(i));

    ISC_STATUS status[ISC_STATUS_LENGTH];
    isc_tr_handle tr = FTransaction;
    const int columns = s->Out->sqld;
    bool ok;
    if (singleRow) {
        // One row by construction (an aggregate without grouping): the
        // engine hands it over with the execution, no cursor is opened.
        isc_dsql_execute2(status, &tr, &s->Handle, SQLDA_VERSION1, s->In, s->Out);
        ok = !failed(status);
        for (int i = 0; ok && i < columns; ++i)
            values.append(columnValue(s->Out->sqlvar[i]));
    } else {
        isc_dsql_execute(status, &tr, &s->Handle, SQLDA_VERSION1, s->In);
        ok = !failed(status);
    }
    while (ok && !singleRow) {
        const ISC_STATUS fetched = isc_dsql_fetch(status, &s->Handle, SQLDA_VERSION1, s->Out);
        // 100 is the client API's answer for the end of the rows; another value except 0 is an
        // error. Rows read before an error are given up, since Run and Value ignore the list when
        // null is returned.
        if (fetched == 100)
            break;
        if (fetched != 0 || failed(status)) {
            ok = false;
            break;
        }
        for (int i = 0; i < columns; ++i)
            values.append(columnValue(s->Out->sqlvar[i]));
    }
    // The cursor must be closed before the statement can be executed again. This overwrites
    // status, which is why ok was settled before.
    if (!singleRow)
        isc_dsql_free_statement(status, &s->Handle, DSQL_close);
    if (!ok) {
        // The driver runs it instead and answers with its result or error.
        // The statement is prepared anew next time; one that fails here
        // twice stays with the driver until the connection ends.
        isc_dsql_free_statement(status, &s->Handle, DSQL_drop);
        FStatements.erase(sql);
        // A success in between does not reset the count, so the two failures need not follow each
        // other. The erase above has already destroyed the object s pointed to.
        if (++FFailures[sql] >= 2)
            FNotServed.insert(sql);
        ++FCounters.Declined;
        return nullptr;
    }
    ++FCounters.Runs;
    return s;
}
