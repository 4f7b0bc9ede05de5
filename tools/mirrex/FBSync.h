#pragma once
// Carry-over of the user tables of an old site database (the source) into a
// freshly made database of the current schema (the receiver).
//
// For each user table that the source holds, the receiver's table is emptied
// (committed at once) and every source row is inserted, limited to the
// columns that the receiver has too. Rows go through one prepared INSERT per
// table with the values bound as they were read, so NULLs, big integers,
// scaled numbers, timestamps and blobs arrive unchanged and no value ever
// becomes SQL text. The inserts are committed every 1,000 rows.
//
// The source is only read: every statement on it is a SELECT, run in a
// transaction that is rolled back, never committed.
//
// Afterwards data that older databases lack is added: the service user with
// its display settings (when configured, for sources before version 2) and
// the colours of the cyclic query (sources before version 3).

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// A failure of the carry-over; the message is the text shown to the user.
class TFBSyncError : public std::runtime_error
{
public:
    explicit TFBSyncError(const QString &message)
        : std::runtime_error(message.toStdString())
        , FMessage(message)
    {
    }
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

enum class TCopyMode { muser, mfcl };

// The tables of a copy mode that exist in a database, in the mode's order.
class TFBUserTableList
{
public:
    TFBUserTableList(const QSqlDatabase &connection, TCopyMode mode);

    // The mode's tables in their fixed order (25 user tables, 15 device-description tables).
    static QStringList TablesOf(TCopyMode mode);

    // Keeps the names that the connection's catalogue holds (throws TFBSyncError).
    void FillCopyTablesList();
    QStringList GetList() const;
    // Relation id of a kept table (-1 when not kept).
    int RelationId(const QString &table) const;

private:
    struct Entry
    {
        QString name;
        int relationId = -1;
    };
    QSqlDatabase FDBConnection;
    QList<Entry> FCustomerTables;
};

enum class TFBColumnFormat { fchar, finteger, fdate, ftime, ffloat, funknown };

struct TFBColumn
{
    QString name;
    TFBColumnFormat format = TFBColumnFormat::funknown;
    int fieldType = 0;
    int scale = 0;

    // A scaled integer (NUMERIC/DECIMAL): carried as its exact decimal text.
    bool IsScaled() const { return format == TFBColumnFormat::finteger && scale < 0; }
};

// Format of a Firebird field type (RDB$FIELDS.RDB$FIELD_TYPE).
TFBColumnFormat FormatOfFieldType(int fieldType);

// A name quoted as an SQL identifier ("A""B").
QString QuoteIdentifier(const QString &name);

// Reads one table of the source for the receiver: the kept columns, the
// INSERT with placeholders, the number of rows, then the rows one by one in
// the order of the first kept column. Memory does not grow with the table.
class TFBTableExport
{
public:
    TFBTableExport(const QSqlDatabase &source, const QSqlDatabase &target);
    ~TFBTableExport();

    TFBTableExport(const TFBTableExport &) = delete;
    TFBTableExport &operator=(const TFBTableExport &) = delete;

    // Starts the export of a table (throws TFBSyncError). A table without a
    // column that the receiver has gives no rows.
    void ExportTable(const QString &table);
    // The next row's values, in the order of Columns(); false after the last (throws on a read error).
    bool NextRow(QVariantList &values);
    // Ends the export: the source transaction is rolled back (nothing was written).
    void Finish();

    const QList<TFBColumn> &Columns() const { return FColumns; }
    QString InsertSql() const { return FInsertSql; }
    qint64 RowCount() const { return FRowCount; }

    // True when the receiver's table has the column (exact catalogue name).
    bool ColumnExists(const QString &column, const QString &table);

private:
    void abort();

    QSqlDatabase FSourceConnection;
    QSqlDatabase FTargetConnection;
    QString FTable;
    QList<TFBColumn> FColumns;
    QString FInsertSql;
    qint64 FRowCount = 0;
    std::unique_ptr<QSqlQuery> FRows;
    bool FInTransaction = false;
};

// Values of the service user, from an owner-only file beside the database
// credentials ("login", "name", "hash": 40 upper-case hexadecimal digits).
struct TServiceUser
{
    QString login;
    QString personName;
    QString passwordHash;
};

// Path of the service-user file: "service-user.conf" in the folder of the credentials file.
QString ServiceUserFilePath();
// Reads the file. Nothing when it is missing, may be read or written by
// others, or holds no complete and valid entry (each case logged).
std::optional<TServiceUser> LoadServiceUser(const QString &filePath);

// The server's factory-default administrator password: value "factory_password"
// of the credentials file (same mode rule). Nothing when unset.
std::optional<QString> LoadFactoryPassword(const QString &credentialsFile);

class TFBTableSync
{
public:
    using StatusCallback = std::function<void(qint64 done, qint64 count, const QString &table)>;

    // receiver first, source second; reads the source's database version.
    TFBTableSync(const QSqlDatabase &receiver, const QSqlDatabase &source);

    // Carries the mode's tables over. False with the error text (statement,
    // table, row number, driver's message; never row values).
    bool DoSync(QString &error, TCopyMode mode, const StatusCallback &overallStatus = {},
                const StatusCallback &stepStatus = {});

    // Adds the service user and its display rows when the source is older
    // than version 2 and a service user is configured (throws TFBSyncError).
    void AddServiceUser(const std::optional<TServiceUser> &user);
    // Adds the cyclic-query colours for sources before version 3 (throws TFBSyncError).
    void AddVersionSpecificData();

    int CurrentDBVersion() const { return FCurrentDBVer; }

    // Opens the connection once to check the password. A refusal of the
    // administrator's login (Firebird error 335544472) with a factory
    // password at hand: opens with that one and sets the connection's own
    // password on the server. False with the error text otherwise.
    static bool CheckAndUpdateSYSDBAPassword(QSqlDatabase &connection, const std::optional<QString> &factoryPassword,
                                             QString &error);

private:
    int ReadDBVersion();
    bool ServiceUserRequired();
    void InsertServiceUser(const TServiceUser &user);
    void InsertServiceUserDisplaySettings();
    void AddCyclicQueryColors();
    static bool SetSYSDBAPassword(QSqlDatabase &connection, const QString &factoryPassword, QString &error);

    QSqlDatabase fTargetDBCon; // the receiver
    QSqlDatabase fSourceDBCon; // the source
    int FCurrentDBVer = -1;
};
