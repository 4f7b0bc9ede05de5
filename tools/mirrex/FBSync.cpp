/*
 * Copies a fixed set of tables from a source Firebird database into a receiver and adds the data
 * that an older source lacks. DoSync reduces the table list to what the source holds, checks the
 * receiver against it, then empties and refills one table after another: TFBTableExport reads rows
 * inside a source transaction and supplies the matching INSERT, and DoSync binds the rows and
 * commits them in batches. The service user and the query colours are written to the receiver, but
 * the version of the source decides whether they are needed. Errors travel as TFBSyncError; DoSync
 * turns them into a text, while most other steps log them and throw them on. The last part
 * replaces a refused administrator password by logging in with the factory password.
 */
#include "tools/mirrex/FBSync.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "tools/mirrex/FirebirdLogin.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>

#include <sys/stat.h>

namespace {

const QString kSource = QStringLiteral("fbsync");

// Inserts are committed, and progress reported, every this many rows.
constexpr qint64 kStepRows = 1000;

// The driver's message without the value that a validation error quotes
// (row values include password hashes and mail passwords).
QString withoutValues(QString message)
{
    // The pattern ends at the next quotation mark, so value "abc" becomes value "***" and the rest
    // of the message stays readable. It is static so that it is compiled once.
    static const QRegularExpression value(QStringLiteral("value \"[^\"]*\""));
    message.replace(value, QStringLiteral("value \"***\""));
    return message;
}

QString errorOf(const QSqlQuery &q)
{
    return withoutValues(q.lastError().text());
}

QString errorOf(const QSqlDatabase &db)
{
    return db.lastError().text();
}

// A text that is not null (Qt's driver binds a null QString as SQL NULL).
QString notNullText(const QString &s)
{
    // Qt tells a null string from an empty one: QString() is null, QString(0, QChar()) has length
    // 0 but is not null, so it is bound as an empty text.
    return s.isNull() ? QString(0, QChar()) : s;
}

// Runs reads on a connection inside a transaction that is rolled back at the
// end: the source is never written, whatever a statement might do.
class ReadTransaction
{
public:
    // Copies of a QSqlDatabase refer to the same connection, so the transaction started here also
    // covers queries that the caller makes on its own handle. Declare this object before such
    // queries: they are then destroyed first, before the rollback.
    explicit ReadTransaction(QSqlDatabase db)
        : FDb(std::move(db))
    {
        FActive = FDb.transaction();
    }
    ~ReadTransaction()
    {
        // When transaction() failed, no transaction belongs to this object and none may be rolled
        // back.
        if (FActive)
            FDb.rollback();
    }
    // A copy would roll the same transaction back a second time.
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    QSqlDatabase FDb;
    bool FActive = false;
};

} // namespace

// ---------------------------------------------------------------------------

QString QuoteIdentifier(const QString &name)
{
    QString n = name;
    // A quotation mark inside a quoted SQL name is written twice: A"B becomes "A""B". Quoted names
    // are case sensitive, so the name must be spelled as the database stores it.
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Takes the code from RDB$FIELD_TYPE. The result decides how NextRow converts a value; codes that
// are not listed give funknown, whose values are passed on as the driver delivers them.
TFBColumnFormat FormatOfFieldType(int fieldType)
{
    switch (fieldType) {
    case 7:
    case 8:
    case 16:
        return TFBColumnFormat::finteger;
    case 10:
    case 27:
        return TFBColumnFormat::ffloat;
    case 12:
        return TFBColumnFormat::fdate;
    case 13:
        return TFBColumnFormat::ftime;
    case 14:
    case 37:
        return TFBColumnFormat::fchar;
    default:
        return TFBColumnFormat::funknown;
    }
}

// ---------------------------------------------------------------------------

QStringList TFBUserTableList::TablesOf(TCopyMode mode)
{
    // The order of the names is kept by the list and by DoSync, so it is also the order in which
    // tables are emptied and filled.
    switch (mode) {
    case TCopyMode::muser:
        return {QStringLiteral("RUVO_LUEFTER"), QStringLiteral("RUVO_INTERFACE"), QStringLiteral("RUVO_RECHNER"),
                QStringLiteral("RUVO_LUEFTERDETAILS"), QStringLiteral("RUVO_SCANNING"),
                QStringLiteral("RUVO_LUEFTERZONEN"), QStringLiteral("RUVO_ZONENLUEFTER"),
                QStringLiteral("RUVO_KONFIGURATION"), QStringLiteral("RUVO_ANZEIGEEIGENSCHAFTEN"),
                QStringLiteral("RUVO_ANZEIGEPOSITIONEN"), QStringLiteral("RUVO_FEHLERLOG"),
                QStringLiteral("RUVO_FEHLERREAKTION"), QStringLiteral("RUVO_MAILSENDER"),
                QStringLiteral("RUVO_MAILEMPFAENGER"), QStringLiteral("RUVO_MAILSERVER"),
                QStringLiteral("RUVO_FARBPALETTE"), QStringLiteral("RUVO_FORTSCHRITTSBALKEN"),
                QStringLiteral("RUVO_SENSOREN"), QStringLiteral("RUVO_BENUTZER"), QStringLiteral("RUVO_ZEITSCHALTUHR"),
                QStringLiteral("RUVO_ZEITSCHALTUHRLUEFTER"), QStringLiteral("RUVO_ZEITSCHALTUHRDETAILS"),
                QStringLiteral("RUVO_IO_FUNKTIONEN"), QStringLiteral("RUVO_IO_FUNKTIONEN_GRUPPE"),
                QStringLiteral("RUVO_REMOTESETTINGS")};
    case TCopyMode::mfcl:
        return {QStringLiteral("RUVO_GERAETEKENNUNG"), QStringLiteral("RUVO_FCLATTRIBUTFIXPAR"),
                QStringLiteral("RUVO_FCLATTRIBUTE"), QStringLiteral("RUVO_GERAETEATTRIBUTE"),
                QStringLiteral("RUVO_FCLAUSBLENDEN"), QStringLiteral("RUVO_FCLABHAENGIG"),
                QStringLiteral("RUVO_BENUTZERGRUPPE"), QStringLiteral("RUVO_BENGRUPPEBERECHT"),
                QStringLiteral("RUVO_STACK"), QStringLiteral("RUVO_FCLFELDZUFELDREGELN"),
                QStringLiteral("RUVO_FCLFEHLER"), QStringLiteral("RUVO_INTFSTACK_BAUDRATE"),
                QStringLiteral("RUVO_INTFSTACK_PARITAET"), QStringLiteral("RUVO_GERAETEATTRIBUTGRUPPEN"),
                QStringLiteral("RUVO_PROTOKOLLUNTERFAMILIEN")};
    }
    // A mode without a case gives an empty list, which DoSync reports as an error instead of
    // copying nothing.
    return {};
}

TFBUserTableList::TFBUserTableList(const QSqlDatabase &connection, TCopyMode mode)
    : FDBConnection(connection)
{
    // No database is asked yet: each entry keeps the relation id -1 until FillCopyTablesList has
    // found the table.
    for (const QString &name : TablesOf(mode))
        FCustomerTables.append({name, -1});
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Benutzertabellenliste erzeugt Typ: ") +
                    (mode == TCopyMode::muser ? QStringLiteral("muser") : QStringLiteral("mfcl")));
}

// Looks up each name in the system tables of the connection, stores its relation id and drops the
// names that the database does not have. After an exception the list may be only partly checked,
// so it must not be used.
void TFBUserTableList::FillCopyTablesList()
{
    try {
        ReadTransaction read(FDBConnection);
        QSqlQuery q(FDBConnection);
        q.setForwardOnly(true);
        // Prepared once and executed again for each name with another bound value.
        if (!q.prepare(QStringLiteral("select RDB$RELATION_ID from RDB$RELATIONS where RDB$RELATION_NAME = ?")))
            throw TFBSyncError(errorOf(q));
        // The index moves on only after a hit. After a removal the next entry slides into the same
        // place: with A, B, C and B missing, index 1 is removed and then examined again, now
        // holding C. Counting up in the loop header would skip C.
        for (qsizetype i = 0; i < FCustomerTables.size();) {
            q.bindValue(0, FCustomerTables[i].name);
            if (!q.exec())
                throw TFBSyncError(errorOf(q));
            if (q.next()) {
                FCustomerTables[i].relationId = q.value(0).toInt();
                ++i;
            } else {
                FCustomerTables.removeAt(i);
            }
            // Releases the result so that the statement can be executed for the next name.
            q.finish();
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Liste zu kopierender Tabellen initialisiert"));
        }
    } catch (const TFBSyncError &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler bei Ermittlung zu kopierender Tabellen: ") + e.Message(), e);
        throw;
    }
}

// Before FillCopyTablesList this gives the full list of the mode, afterwards only the tables that
// exist in the database.
QStringList TFBUserTableList::GetList() const
{
    QStringList names;
    for (const Entry &e : FCustomerTables)
        names << e.name;
    return names;
}

// Gives -1 both for a name that is not in the list and for one that was not looked up yet. The
// comparison is case sensitive.
int TFBUserTableList::RelationId(const QString &table) const
{
    for (const Entry &e : FCustomerTables) {
        if (e.name == table)
            return e.relationId;
    }
    return -1;
}

// ---------------------------------------------------------------------------

TFBTableExport::TFBTableExport(const QSqlDatabase &source, const QSqlDatabase &target)
    : FSourceConnection(source)
    , FTargetConnection(target)
{
}

TFBTableExport::~TFBTableExport()
{
    // When an exception leaves DoSync before Finish is reached, this is what ends the source
    // transaction.
    abort();
}

// Ends a running export and may be called at any time, even twice, since both parts check whether
// there is something to end. The query goes first because it belongs to the transaction. A
// rollback is enough, as an export only reads.
void TFBTableExport::abort()
{
    FRows.reset();
    if (FInTransaction) {
        FSourceConnection.rollback();
        FInTransaction = false;
    }
}

// Asks the receiver, not the source: ExportTable uses it to leave out source columns that the
// receiver does not have.
bool TFBTableExport::ColumnExists(const QString &column, const QString &table)
{
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Prüfung ob ´Spalte existiert. Spaltenname: ") + column + QStringLiteral(" Tabelle: ") + table);
    QSqlQuery q(FTargetConnection);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select count(*) as cnt from RDB$RELATION_FIELDS where RDB$RELATION_NAME = ? "
                                  "and RDB$FIELD_NAME = ?")))
        throw TFBSyncError(errorOf(q));
    q.bindValue(0, table);
    q.bindValue(1, column);
    // A count query always yields a row, so a missing row is treated as an error like a failed
    // execution.
    if (!q.exec() || !q.next())
        throw TFBSyncError(errorOf(q));
    return q.value(0).toInt() > 0;
}

// Prepares the export of one table; afterwards RowCount and InsertSql are valid and NextRow
// delivers the rows until it gives false. The source transaction opened here stays open until
// Finish, the next ExportTable, an error or the destructor.
void TFBTableExport::ExportTable(const QString &table)
{
    // An export that is still running is ended first, since a second transaction cannot be started
    // on the same connection. The fields are then reset so that a failure below leaves no
    // statement or count of the previous table behind.
    abort();
    FTable = table;
    FColumns.clear();
    FInsertSql.clear();
    FRowCount = 0;
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Tabelle soll exportiert werden: ") + table);
    try {
        FInTransaction = FSourceConnection.transaction();
        if (!FInTransaction)
            throw TFBSyncError(errorOf(FSourceConnection));
        QList<TFBColumn> sourceColumns;
        {
            QSqlQuery q(FSourceConnection);
            q.setForwardOnly(true);
            if (!q.prepare(QStringLiteral(
                    "SELECT rel_field.rdb$field_name AS fname, field.rdb$field_type AS ftype, "
                    "field.rdb$field_scale AS fscale FROM rdb$relation_fields rel_field "
                    "JOIN rdb$fields field ON rel_field.rdb$field_source = field.rdb$field_name "
                    "WHERE rel_field.rdb$relation_name = ? "
                    "ORDER BY rel_field.rdb$field_position, rel_field.rdb$field_name")))
                throw TFBSyncError(errorOf(q));
            q.bindValue(0, table);
            if (!q.exec())
                throw TFBSyncError(errorOf(q));
            while (q.next()) {
                TFBColumn c;
                // System tables store names padded with blanks. Untrimmed, the blanks would end up
                // inside the quoted names.
                c.name = q.value(0).toString().trimmed();
                c.fieldType = q.value(1).toInt();
                c.scale = q.value(2).toInt();
                c.format = FormatOfFieldType(c.fieldType);
                sourceColumns << c;
            }
            // next() gives false at the end and on an error alike; without this check a broken
            // read would pass for a table with fewer columns.
            if (q.lastError().isValid())
                throw TFBSyncError(errorOf(q));
        }
        // Only columns known to both sides are copied. With A, B, C in the source and A, C, D in
        // the receiver, A and C are copied; D is not named in the INSERT and gets its default or
        // null.
        for (const TFBColumn &c : sourceColumns) {
            if (ColumnExists(c.name, table))
                FColumns << c;
        }
        QStringList names;
        QStringList plainNames;
        QStringList selected;
        QStringList placeholders;
        // The lists grow in step: place i in the SELECT, in the column list, in the placeholders
        // and in the values of NextRow is the same column. DoSync binds by this index, so no list
        // may skip an entry.
        for (const TFBColumn &c : FColumns) {
            names << QuoteIdentifier(c.name);
            plainNames << c.name;
            // Scaled numbers travel as their exact decimal text; the receiver
            // converts it back without rounding.
            selected << (c.IsScaled() ? QStringLiteral("CAST(%1 AS VARCHAR(48))").arg(QuoteIdentifier(c.name))
                                      : QuoteIdentifier(c.name));
            placeholders << (c.IsScaled() ? QStringLiteral("CAST(? AS VARCHAR(48))") : QStringLiteral("?"));
        }
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Exportfelder: ") + plainNames.join(QStringLiteral(", ")));
        // Without a common column InsertSql stays empty and there is no row query, so DoSync skips
        // the insert part and NextRow would give false at once.
        if (FColumns.isEmpty())
            return;
        const QString quotedTable = QuoteIdentifier(table);
        // For a plain column A and a scaled column P of table T this gives INSERT INTO "T" ("A",
        // "P") VALUES (?, CAST(? AS VARCHAR(48))).
        FInsertSql = QStringLiteral("INSERT INTO ") + quotedTable + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                     QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
        {
            // The number is only needed for the progress display; the copy itself runs until
            // NextRow gives false.
            QSqlQuery count(FSourceConnection);
            count.setForwardOnly(true);
            if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quotedTable) || !count.next())
                throw TFBSyncError(errorOf(count));
            FRowCount = count.value(0).toLongLong();
        }
        // The query is a member, since its result must stay open between the calls of NextRow.
        // Forward-only keeps the driver from caching rows that were already read, which matters
        // for large tables.
        FRows = std::make_unique<QSqlQuery>(FSourceConnection);
        FRows->setForwardOnly(true);
        // names.first() is allowed because the case without columns has returned above.
        if (!FRows->exec(QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                         quotedTable + QStringLiteral(" ORDER BY ") + names.first()))
            throw TFBSyncError(errorOf(*FRows));
    } catch (const TFBSyncError &e) {
        // Ends the source transaction before the error is passed on, so the connection can be used
        // again.
        abort();
        Log()->SendException(kSource,
                             QStringLiteral("Fehler bei Export der Tabelle ") + table + QStringLiteral(" Grund: ") + e.Message(), e);
        throw;
    }
}

// Delivers the next row, one value per entry of FColumns. False means the end of the table or no
// running export; a read error is thrown, so a caller cannot mistake it for the end.
bool TFBTableExport::NextRow(QVariantList &values)
{
    values.clear();
    if (!FRows)
        return false;
    if (!FRows->next()) {
        if (FRows->lastError().isValid()) {
            // The message must be taken before abort(), which destroys the query that holds it.
            const TFBSyncError e(errorOf(*FRows));
            abort();
            Log()->SendException(
                kSource, QStringLiteral("Fehler bei Export der Tabelle ") + FTable + QStringLiteral(" Grund: ") + e.Message(), e);
            throw e;
        }
        // The transaction is still open here; Finish ends it.
        return false;
    }
    values.reserve(FColumns.size());
    for (int i = 0; i < FColumns.size(); ++i) {
        const TFBColumn &c = FColumns.at(i);
        // An invalid QVariant is bound as SQL NULL. Without this branch the conversions below
        // would turn a null into 0 or an empty text.
        if (FRows->isNull(i)) {
            values << QVariant();
            continue;
        }
        const QVariant v = FRows->value(i);
        switch (c.format) {
        case TFBColumnFormat::finteger:
            // Scaled numbers were selected as text, and a detour over double could change their
            // last digits, so they stay text. Type 16 needs the 64-bit conversion: a value such as
            // 3000000000 does not fit into an int.
            if (c.IsScaled())
                values << notNullText(v.toString());
            else if (c.fieldType == 16)
                values << QVariant(v.toLongLong());
            else
                values << QVariant(v.toInt());
            break;
        case TFBColumnFormat::ffloat:
            values << QVariant(v.toDouble());
            break;
        case TFBColumnFormat::fdate:
            values << QVariant(v.toDate());
            break;
        case TFBColumnFormat::ftime:
            values << QVariant(v.toTime());
            break;
        case TFBColumnFormat::fchar:
            // An empty text stays empty and does not become NULL in the receiver; real nulls were
            // handled above.
            values << QVariant(notNullText(v.toString()));
            break;
        case TFBColumnFormat::funknown:
            values << v;
            break;
        }
    }
    return true;
}

// To be called after the last row. abort() leaves FTable as it is, so the log line can still name
// the table.
void TFBTableExport::Finish()
{
    abort();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende Export Tabelle: ") + FTable);
}

// ---------------------------------------------------------------------------

QString ServiceUserFilePath()
{
    // The file lies in the folder of the credentials file: for /a/b.conf the result is
    // /a/service-user.conf.
    return QFileInfo(DatabaseTools::CredentialsFilePath()).absolutePath() + QStringLiteral("/service-user.conf");
}

namespace {

// An owner-only file read as INI; nothing when missing or refused.
std::unique_ptr<QSettings> openOwnerOnly(const QString &filePath, const QString &what)
{
    struct stat st {};
    // A file that cannot be examined gives nothing without a log line; the callers decide whether
    // that is worth a message.
    if (::stat(QFile::encodeName(filePath).constData(), &st) != 0)
        return nullptr;
    // One permission bit for the group or for others is enough to refuse the file: 0640 and 0604
    // are refused, 0600 and 0400 pass.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        Log()->Send(TLogging::LevelError, kSource,
                    what + QStringLiteral(" ist für andere lesbar oder schreibbar (Modus muss 0600 sein): ") + filePath);
        return nullptr;
    }
    QFile f(filePath);
    // Opened once by hand so that a file that cannot be read gets its own message, apart from the
    // one for malformed content.
    if (!f.open(QIODevice::ReadOnly)) {
        Log()->Send(TLogging::LevelError, kSource, what + QStringLiteral(" nicht lesbar: ") + filePath);
        return nullptr;
    }
    auto s = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    if (s->status() != QSettings::NoError) {
        Log()->Send(TLogging::LevelError, kSource, what + QStringLiteral(" fehlerhaft: ") + filePath);
        return nullptr;
    }
    return s;
}

} // namespace

std::optional<TServiceUser> LoadServiceUser(const QString &filePath)
{
    // A missing file is a normal case and logged as information only; a refused or incomplete one
    // is logged as an error. The caller gets nullopt in both cases.
    if (!QFileInfo::exists(filePath)) {
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Keine Service-Benutzer-Datei: ") + filePath);
        return std::nullopt;
    }
    auto s = openOwnerOnly(filePath, QStringLiteral("Service-Benutzer-Datei"));
    if (!s)
        return std::nullopt;
    TServiceUser u;
    u.login = s->value(QStringLiteral("login")).toString();
    u.personName = s->value(QStringLiteral("name")).toString();
    u.passwordHash = s->value(QStringLiteral("hash")).toString();
    // Lower-case digits do not match, and the anchors demand exactly 40 characters.
    static const QRegularExpression hash(QStringLiteral("^[0-9A-F]{40}$"));
    // A login made of blanks counts as missing. The trimming serves this test only; the login is
    // returned as it was read. The person's name may be empty.
    if (u.login.trimmed().isEmpty() || !hash.match(u.passwordHash).hasMatch()) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("Service-Benutzer-Datei ohne Anmeldenamen oder ohne gültigen Hash "
                                   "(40 Hexadezimalziffern, groß): ") +
                        filePath);
        return std::nullopt;
    }
    return u;
}

std::optional<QString> LoadFactoryPassword(const QString &credentialsFile)
{
    auto s = openOwnerOnly(credentialsFile, QStringLiteral("Zugangsdatei der Datenbank"));
    if (!s)
        return std::nullopt;
    const QString pw = s->value(QStringLiteral("factory_password")).toString();
    // A missing key and an empty value are the same here: no factory password, so
    // CheckAndUpdateSYSDBAPassword will not try one.
    if (pw.isEmpty())
        return std::nullopt;
    return pw;
}

// ---------------------------------------------------------------------------

TFBTableSync::TFBTableSync(const QSqlDatabase &receiver, const QSqlDatabase &source)
    : fTargetDBCon(receiver)
    , fSourceDBCon(source)
{
    // Read once from the source and kept; AddVersionSpecificData decides by this value. The source
    // must therefore be open when the object is created.
    FCurrentDBVer = ReadDBVersion();
}

int TFBTableSync::ReadDBVersion()
{
    // Stays -1 when the table is missing, empty or holds null. Comparisons of the form "older
    // than" then treat the source as an old one.
    int version = -1;
    {
        // The inner block ends the read transaction before anything else happens, and the query,
        // declared later, is destroyed ahead of it.
        ReadTransaction read(fSourceDBCon);
        QSqlQuery q(fSourceDBCon);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("select dbversion from RUVO_DBVERSION")) && q.next() && !q.isNull(0))
            version = q.value(0).toInt();
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Aktuelle DB Version ist: ") + QString::number(version));
    return version;
}

// Copies the tables of the mode and gives false with a full text in error when a step fails. There
// is no transaction around the whole run: after a failure, tables already emptied and batches
// already committed stay that way, and only the open batch is rolled back.
bool TFBTableSync::DoSync(QString &error, TCopyMode mode, const StatusCallback &overallStatus,
                          const StatusCallback &stepStatus)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Start DoSync"));
    // These variables live outside the try block because the handler builds its message from them
    // and must know whether a batch is open. They have to be kept up to date before each step that
    // can throw.
    QString statement;
    QString table;
    qint64 row = -1;
    bool inTransaction = false;
    try {
        TFBUserTableList list(fSourceDBCon, mode);
        list.FillCopyTablesList();
        const QStringList tables = list.GetList();
        if (tables.isEmpty())
            throw TFBSyncError(QStringLiteral("Die Quelldatenbank enthält keine der zu kopierenden Tabellen "
                                              "(keine Datenbank dieses Programms?)"));
        // A receiver of another schema is refused before anything is emptied.
        TFBUserTableList receiverList(fTargetDBCon, mode);
        receiverList.FillCopyTablesList();
        const QStringList receiverTables = receiverList.GetList();
        // Each table found in the source must exist in the receiver. Tables of the list that only
        // the receiver has are not touched and keep their rows.
        for (const QString &t : tables) {
            if (!receiverTables.contains(t))
                throw TFBSyncError(QStringLiteral("Die Zieldatenbank hat die Tabelle ") + t +
                                   QStringLiteral(" nicht (andere Datenbankstruktur?)"));
        }
        if (overallStatus)
            overallStatus(0, tables.size(), QString());
        for (int t = 0; t < tables.size(); ++t) {
            table = tables.at(t);
            row = -1;
            // Emptying the receiver's table is committed at once.
            statement = QStringLiteral("DELETE FROM ") + QuoteIdentifier(table);
            {
                QSqlQuery del(fTargetDBCon);
                if (!del.exec(statement))
                    throw TFBSyncError(errorOf(del));
            }
            // A fresh exporter per table: if something below throws, its destructor ends the
            // source transaction.
            TFBTableExport exporter(fSourceDBCon, fTargetDBCon);
            // Cleared so that an error in ExportTable is not reported together with the DELETE
            // that has already succeeded.
            statement.clear();
            exporter.ExportTable(table);
            const qint64 count = exporter.RowCount();
            if (stepStatus)
                stepStatus(0, count, table);
            if (!exporter.InsertSql().isEmpty()) {
                statement = exporter.InsertSql();
                // The statement is prepared inside the receiver's transaction
                // (prepared outside, Qt's driver would commit every row on its
                // own) and anew for each batch, since a commit ends the
                // transaction it is bound to.
                std::unique_ptr<QSqlQuery> insert;
                // The old query is released before the new transaction begins. inTransaction is
                // set before prepare(), so a failed prepare still leads to a rollback in the
                // handler.
                auto beginBatch = [&] {
                    insert.reset();
                    inTransaction = fTargetDBCon.transaction();
                    if (!inTransaction)
                        throw TFBSyncError(errorOf(fTargetDBCon));
                    insert = std::make_unique<QSqlQuery>(fTargetDBCon);
                    if (!insert->prepare(statement))
                        throw TFBSyncError(errorOf(*insert));
                };
                // The query is destroyed before the commit that ends its transaction. The flag is
                // cleared first, so the handler does not roll back after a failed commit.
                auto commitBatch = [&] {
                    insert.reset();
                    inTransaction = false;
                    if (!fTargetDBCon.commit())
                        throw TFBSyncError(errorOf(fTargetDBCon));
                };
                beginBatch();
                QVariantList values;
                // row is the zero-based number of the current row. It is raised before the next
                // read, so an error in NextRow is reported for the row that could not be read.
                for (row = 0; exporter.NextRow(values); ++row) {
                    for (int i = 0; i < values.size(); ++i)
                        insert->bindValue(i, values.at(i));
                    if (!insert->exec())
                        throw TFBSyncError(errorOf(*insert));
                    // Row 0 is excluded, so the first commit follows index 1000 and covers 1001
                    // rows; later batches have 1000. With 2500 rows the batches hold 1001, 1000
                    // and 499 rows, the last one committed after the loop.
                    if (row > 0 && row % kStepRows == 0) {
                        commitBatch();
                        beginBatch();
                        if (stepStatus)
                            stepStatus(row, count, table);
                    }
                }
                // From here on no single row is to blame, so a failure of the last commit is
                // reported without a row number.
                row = -1;
                commitBatch();
            }
            exporter.Finish();
            if (overallStatus)
                overallStatus(t + 1, tables.size(), table);
        }
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende DoSync"));
        return true;
    } catch (const TFBSyncError &e) {
        // Leaving the try block has already destroyed the insert query and the exporter, so the
        // source transaction has ended and only the receiver's open batch is left.
        if (inTransaction)
            fTargetDBCon.rollback();
        QString text;
        // The statement carries placeholders, not values, so the text shows no row contents.
        if (!statement.isEmpty())
            text += statement + QLatin1Char('\n');
        // People count from one: index 4 in RUVO_SENSOREN gives "Tabelle: RUVO_SENSOREN, Zeile:
        // 5". With row at -1 only the table is named.
        if (!table.isEmpty())
            text += QStringLiteral("Tabelle: ") + table +
                    (row >= 0 ? QStringLiteral(", Zeile: ") + QString::number(row + 1) : QString()) + QLatin1Char('\n');
        text += e.Message();
        Log()->SendException(kSource, QStringLiteral("Fehler in Synchronisation: ") + text, e);
        error = text;
        return false;
    }
}

bool TFBTableSync::ServiceUserRequired()
{
    // Stays true when the version table cannot be read, so a source without it counts as old.
    bool required = true;
    {
        ReadTransaction read(fSourceDBCon);
        QSqlQuery q(fSourceDBCon);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("select dbversion from ruvo_dbversion"))) {
            // An empty table or a null counts as version 0. Versions 0 and 1 need the service
            // user, from 2 on it is not added.
            const int version = q.next() && !q.isNull(0) ? q.value(0).toInt() : 0;
            required = version < 2;
        }
    }
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Service Benutzer muss hinzugefügt werden: ") +
                    (required ? QStringLiteral("True") : QStringLiteral("False")));
    return required;
}

// Adds the service user and its display settings to the receiver when the source is older than
// version 2 and a user is configured; otherwise it returns without a change.
void TFBTableSync::AddServiceUser(const std::optional<TServiceUser> &user)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Service Benutzer hinzufügen"));
    if (!ServiceUserRequired())
        return;
    if (!user) {
        Log()->Send(TLogging::LevelInfo, kSource,
                    QStringLiteral("Kein Service Benutzer eingerichtet, es wird keiner hinzugefügt"));
        return;
    }
    // Outside the try block on purpose: when no transaction was started, there is nothing to roll
    // back.
    if (!fTargetDBCon.transaction())
        throw TFBSyncError(errorOf(fTargetDBCon));
    try {
        InsertServiceUser(*user);
        // This step handles its own errors, so a failure in the settings does not undo the user
        // inserted just before; the commit keeps it.
        InsertServiceUserDisplaySettings();
        if (!fTargetDBCon.commit())
            throw TFBSyncError(errorOf(fTargetDBCon));
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Service Benutzer hinzugefügt"));
    } catch (const TFBSyncError &e) {
        fTargetDBCon.rollback();
        Log()->SendException(kSource, QStringLiteral("Fehler bei Service Benutzer hinzufügen: ") + e.Message(), e);
        throw;
    }
}

namespace {

// Only writes the log line; the callers throw the exception themselves afterwards.
void dataSetPostError(const QString &name, const QString &message)
{
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("DB Post Fehler: ") + name + QLatin1Char(' ') + message);
}

// -1 when the count cannot be read.
int countRows(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

void TFBTableSync::InsertServiceUser(const TServiceUser &user)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Hinzufügen Service Benutzer"));
    const int count =
        countRows(fTargetDBCon, QStringLiteral("select count(*) as ucnt from ruvo_benutzer where konfigurationid = 13 "
                                               "and benutzerid = 2"));
    if (count < 0)
        return;
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Service Benutzer hinzufügen? ") + (count == 0 ? QStringLiteral("True") : QStringLiteral("False")));
    // A user that already exists under this key, for instance copied from the source, is left as
    // it is.
    if (count != 0)
        return;
    QSqlQuery q(fTargetDBCon);
    // The key 13 and 2 must stay the same in the count above and in the display settings, which
    // look for the same user.
    if (!q.prepare(QStringLiteral("insert into ruvo_benutzer (konfigurationid, benutzerid, datum, uhrzeit, benutzername, "
                                  "passwort, personenname, sperrkennzeichen, benutzergruppenID) "
                                  "values (13, 2, ?, ?, ?, ?, ?, ?, 2)")))
        throw TFBSyncError(errorOf(q));
    // The values are bound by position and must follow the order of the question marks, from datum
    // to sperrkennzeichen.
    q.addBindValue(QDate(2009, 9, 24));
    q.addBindValue(QTime(12, 12, 3));
    q.addBindValue(notNullText(user.login));
    q.addBindValue(notNullText(user.passwordHash));
    // The name may be missing in the service user file; it is then stored as an empty text, not as
    // NULL.
    q.addBindValue(notNullText(user.personName));
    q.addBindValue(QStringLiteral(" "));
    if (!q.exec()) {
        dataSetPostError(QStringLiteral("ruvo_benutzer"), errorOf(q));
        throw TFBSyncError(errorOf(q));
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Service Benutzer wurde hinzugefügt"));
}

// Errors are logged and not passed on, unlike in InsertServiceUser, so missing display settings
// never prevent the user from being added. The work runs in the transaction that AddServiceUser
// has opened.
void TFBTableSync::InsertServiceUserDisplaySettings()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Hinzufügen Service Benutzer Bildschirmeinstellungen"));
    try {
        const int count = countRows(fTargetDBCon, QStringLiteral("select count(*) as ucnt from ruvo_anzeigeeigenschaften "
                                                                 "where konfigurationid = 13 and benutzerid = 2"));
        // Thrown only to reach the handler at the end of this method, which logs it.
        if (count < 0)
            throw TFBSyncError(QStringLiteral("Anzahl der Bildschirmeinstellungen nicht lesbar"));
        Log()->Send(TLogging::LevelDetail, kSource,
                    QStringLiteral("Service Benutzer Bildschirmeinstellungen hinzufügen? ") +
                        (count == 0 ? QStringLiteral("True") : QStringLiteral("False")));
        if (count != 0)
            return;
        // Column and value, left column of the settings table first, then the right one.
        const QList<QPair<const char *, QVariant>> row = {
            {"KONFIGURATIONID", 13},
            {"BENUTZERID", 2},
            {"LUEFTERBREITE", 12},
            {"LUEFTERHOEHE", 12},
            {"LUEFTERABSTAND", 2},
            {"LUEFTERFARBE", QStringLiteral("$0000FF00")},
            {"LUEFTERFARBESTOERUNG", QStringLiteral("$000000FF")},
            {"LUEFTERFARBEKOMMUNIKATION", QStringLiteral("$0000FFFF")},
            {"ZONENFARBE", QStringLiteral("$999900")},
            {"ZONENFARBEINTENSITAET", 128},
            {"GRUPPENFARBE", QString(0, QChar())},
            {"GRUPPENFARBEINTENSITAET", 0},
            {"HINTERGRUNDBILD", QStringLiteral("background.jpg")},
            {"ZOOMFAKTOR", 0},
            {"XPOS", 0},
            {"YPOS", 0},
            {"LETZTEZONE", 0},
            {"SPERRZEIT", 15},
            {"ZUKLAPPENBEIWECHSEL", 0},
            {"ZOOM1", 250},
            {"ZOOM2", 500},
            {"ZOOM3", 800},
            {"ZOOM4", 1200},
            {"LUEFTERSTOERUNG", QStringLiteral("fan_red.bmp")},
            {"LUEFTEROK", QStringLiteral("fan_green.bmp")},
            {"LUEFTERAUSFALL", QStringLiteral("fan_yellow.bmp")},
            {"LUEFTERWARNUNG", QStringLiteral("fan_orange.bmp")},
            {"BALLOONZEIT", 8},
            {"LUEFTERICONSCHRIFTFARBE", QStringLiteral("$000000")},
            {"TEXTPOS", 1},
            {"BITMAPZOOM", 1},
            {"SONDERBITMAP", 0},
            {"ZONEEDITMODE", 0},
            {"ZONEVIEW", 1},
            {"STANDARDZOOM_ZOOMFENSTER", 1000},
            {"ZOOMFENSTERSCREEN", 0},
            {"PROGRESSBARWAITTIME", 0},
            {"LUEFTERFARBEWARNUNG", QStringLiteral("$000080FF")},
            {"LUEFTERFARBEUNBEKANNT", QStringLiteral("$00C0C0C0")},
            {"LUEFTERUNBEKANNT", QStringLiteral("fan_grey.bmp")},
        };
        // Column names, question marks and bound values all come from the same list in the same
        // order, so a new setting needs just one new entry there.
        QStringList columns;
        QStringList marks;
        for (const auto &c : row) {
            columns << QString::fromLatin1(c.first);
            marks << QStringLiteral("?");
        }
        QSqlQuery q(fTargetDBCon);
        if (!q.prepare(QStringLiteral("INSERT INTO RUVO_ANZEIGEEIGENSCHAFTEN (") + columns.join(QStringLiteral(", ")) +
                       QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')')))
            throw TFBSyncError(errorOf(q));
        for (const auto &c : row)
            q.addBindValue(c.second);
        if (!q.exec()) {
            dataSetPostError(QStringLiteral("ruvo_anzeigeeigenschaften"), errorOf(q));
            throw TFBSyncError(errorOf(q));
        }
        // The position row has no count of its own: it is inserted only together with new display
        // settings, and existing settings end the method before this.
        QSqlQuery pos(fTargetDBCon);
        if (!pos.exec(QStringLiteral("INSERT INTO RUVO_ANZEIGEPOSITIONEN (KONFIGURATIONID, BENUTZERID, ZOOMFAKTOR, "
                                     "BAUM_ISDOCKING, HSTATE) VALUES (13, 2, 100, 1, 2)"))) {
            dataSetPostError(QStringLiteral("ruvo_anzeigepositionen"), errorOf(pos));
            throw TFBSyncError(errorOf(pos));
        }
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Service Benutzer Bildschirmeinstellungen wurden hinzugefügt"));
    } catch (const TFBSyncError &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler beim Hinzufügen des Servicebenutzers: ") + e.Message(), e);
    }
}

void TFBTableSync::AddVersionSpecificData()
{
    // The version is that of the source at construction. An unreadable one is -1 and therefore
    // also gets the colours.
    if (FCurrentDBVer < 3)
        AddCyclicQueryColors();
}

void TFBTableSync::AddCyclicQueryColors()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Farbeinstellungen für zyklische Abfrage hinzufügen"));
    if (!fTargetDBCon.transaction())
        throw TFBSyncError(errorOf(fTargetDBCon));
    try {
        QSqlQuery q(fTargetDBCon);
        // There is no WHERE, so the values are set in all rows of the receiver and replace what
        // was there. Rows copied later would not get them, so this belongs after the copy.
        if (!q.prepare(QStringLiteral("update ruvo_anzeigeeigenschaften set luefterfarbeabfrage = ?, "
                                      "luefterabfrageicon = ?, luefterabfrageanzeigen = 0")))
            throw TFBSyncError(errorOf(q));
        q.addBindValue(QStringLiteral("$00FF00FF"));
        q.addBindValue(QStringLiteral("fan_magenta.bmp"));
        if (!q.exec())
            throw TFBSyncError(errorOf(q));
        if (!fTargetDBCon.commit())
            throw TFBSyncError(errorOf(fTargetDBCon));
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Farbeinstellungen für zyklische Abfrage hinzugefügt"));
    } catch (const TFBSyncError &e) {
        // The error is passed on after the rollback, so the caller learns that the colours are
        // missing.
        fTargetDBCon.rollback();
        Log()->SendException(kSource, QStringLiteral("Fehler bei Farbeinstellungen für zyklische Abfrage hinzufügen: ") +
                                          e.Message(),
                             e);
        throw;
    }
}

// ---------------------------------------------------------------------------

bool TFBTableSync::CheckAndUpdateSYSDBAPassword(QSqlDatabase &connection, const std::optional<QString> &factoryPassword,
                                                QString &error)
{
    // Tries the login with the user and password that the connection is set up with; when it
    // works, nothing on the server is changed.
    const FirebirdLogin::Result first =
        FirebirdLogin::TryAttach(FirebirdLogin::AttachText(connection), connection.userName(), connection.password());
    if (first.ok)
        return true;
    // Only a refused login justifies the factory password. Other failures, such as a server that
    // cannot be reached, would not be cured by it and are reported as they are.
    if (first.iscCode == FirebirdLogin::kLoginRefused && factoryPassword)
        return SetSYSDBAPassword(connection, *factoryPassword, error);
    error = first.message;
    return false;
}

bool TFBTableSync::SetSYSDBAPassword(QSqlDatabase &connection, const QString &factoryPassword, QString &error)
{
    // Saved first, because the connection's password is replaced below for the factory login and
    // must be put back afterwards.
    const QString productPassword = connection.password();
    if (productPassword.isEmpty()) {
        error = QStringLiteral("Kein Administratorkennwort eingerichtet; ein leeres Kennwort wird nicht gesetzt");
        return false;
    }
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Administratorkennwort abgewiesen, Anmeldung mit dem Werkskennwort"));
    bool ok = false;
    connection.setPassword(factoryPassword);
    // The connection object belongs to the caller and is only borrowed: from here on each path
    // must lead to the line that restores its password, so there is no early return.
    bool opened = false;
    {
        const DatabaseTools::KeepStopSignals keep;
        opened = connection.open();
    }
    if (!opened) {
        error = errorOf(connection);
    } else {
        // The password is written into the statement as a literal, so each single quote has to be
        // doubled: ab'c becomes 'ab''c'. Otherwise the literal would end early.
        QString literal = productPassword;
        literal.replace(QLatin1Char('\''), QStringLiteral("''"));
        {
            // The statement holds the password: it is never logged.
            QSqlQuery q(connection);
            // Quoted names are case sensitive and Firebird stores ordinary user names in capitals,
            // so sysdba has to become "SYSDBA" to be found.
            if (q.exec(QStringLiteral("ALTER USER ") + QuoteIdentifier(connection.userName().toUpper()) +
                       QStringLiteral(" PASSWORD '") + literal + QLatin1Char('\'')))
                ok = true;
            else
                error = errorOf(q);
        }
        // The query's block has ended by now; a query must not outlive the open connection it
        // works on.
        connection.close();
    }
    // Restored after success and failure alike. The connection is closed at this point, so the
    // caller's next open() logs in with the product password.
    connection.setPassword(productPassword);
    if (ok)
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Administratorkennwort auf dem Server gesetzt"));
    return ok;
}
