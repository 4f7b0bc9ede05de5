/*
 * Builds a new Firebird database in stages: an empty database through the Firebird client API,
 * then the tables, seed rows, version and first configuration through a temporary Qt SQL
 * connection. For a local path this happens in a hidden file beside the target, which gets the
 * target's name only once it is complete; on a server the database is created in place and dropped
 * if filling it fails. `SplitStatements` serves both `RunScript`, which executes its blocks one by
 * one, and `TablesOf`, which reads column names from their lines. Errors travel upward as text,
 * and `CreateDatabaseFile` logs them.
 */
#include "marlun/model/SchemaScripts.h"

#include "marlun/model/MarlunFarben.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/ruvoUser.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <QUuid>

#include <ibase.h>

#include <sys/stat.h>
#include <unistd.h>

namespace SchemaScripts {

namespace {

const QString kCategory = QStringLiteral("SchemaScripts");

// Turns text into an SQL string literal by doubling each quote, so O'Neil becomes 'O''Neil'. The
// CREATE DATABASE statement is built as plain text without bound values, so its path, user and
// password must pass through here.
QString quoteLiteral(QString s)
{
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Joins the messages of a Firebird status vector with " - ". `fb_interpret` moves `p` on to the
// next message with each call and returns 0 at the end, which is why the loop works on a copy of
// the pointer.
QString statusText(const ISC_STATUS *status)
{
    QString out;
    char buf[512];
    const ISC_STATUS *p = status;
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        if (!out.isEmpty())
            out += QStringLiteral(" - ");
        out += QString::fromLocal8Bit(buf);
    }
    return out;
}

// Runs one statement with its values bound to the "?" marks in list order, so `binds` must follow
// the column order of the SQL. The error text starts with the SQL itself, because a caller chains
// many of these and would otherwise not know which one failed. It neither begins nor commits a
// transaction.
bool execBound(QSqlDatabase &db, const QString &sql, const QVariantList &binds, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        if (error)
            *error = sql + QStringLiteral(": ") + q.lastError().text();
        return false;
    }
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = sql + QStringLiteral(": ") + q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

QStringList SplitStatements(const QString &script)
{
    QStringList out;
    QString current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("--")))
            continue;
        if (!current.isEmpty())
            current += QLatin1Char('\n');
        current += raw.trimmed();
        // Only a ";" that is the last character of the trimmed line ends a statement. One inside a
        // line stays in the text, and a body with inner lines ending in ";" would be cut apart, so
        // scripts must not contain such bodies.
        if (line.endsWith(QLatin1Char(';'))) {
            current.chop(1);
            out << current.trimmed();
            current.clear();
        }
    }
    // A last statement without its ";" is still returned rather than lost.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

QMap<QString, QStringList> TablesOf(const QString &script)
{
    QMap<QString, QStringList> tables;
    static const QRegularExpression head(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)\\s*\\("),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(QStringLiteral("^(\\w+)\\s+\\w+"));
    for (const QString &stmt : SplitStatements(script)) {
        const auto m = head.match(stmt);
        if (!m.hasMatch())
            continue;
        QStringList cols;
        const QStringList lines = stmt.split(QLatin1Char('\n'));
        for (int i = 1; i < lines.size(); ++i) {
            const QString l = lines[i].trimmed();
            if (l.startsWith(QStringLiteral("CONSTRAINT"), Qt::CaseInsensitive) || l.startsWith(QLatin1Char(')')))
                continue;
            const auto c = column.match(l);
            if (c.hasMatch())
                cols << c.captured(1).toUpper();
        }
        tables.insert(m.captured(1).toUpper(), cols);
    }
    return tables;
}

bool CreateEmptyDatabase(const QString &databaseText, const DatabaseTools::Credentials &creds, QString *error)
{
    DatabaseTools::PrepareFirebirdEnvironment();
    // The three values go into one `arg` call, which replaces all markers in a single pass. With
    // chained calls, a "%2" inside a path or password would be taken for a marker.
    const QString sql = QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8")
                            .arg(quoteLiteral(databaseText), quoteLiteral(creds.user.isEmpty() ? QStringLiteral("SYSDBA") : creds.user),
                                 quoteLiteral(creds.password));
    const QByteArray text = sql.toUtf8();
    ISC_STATUS_ARRAY status{};
    const DatabaseTools::KeepStopSignals keep;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // CREATE DATABASE needs no attachment beforehand: both handles start at 0, and on success `db`
    // is attached to the new database. The length 0 tells the library that the text is
    // null-terminated. A nonzero return means failure, with the details in `status`.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, text.constData(), SQL_DIALECT_V6, nullptr)) {
        if (error)
            *error = statusText(status);
        return false;
    }
    // The attachment made by the creation is given up here, as the filling opens a connection of
    // its own through Qt.
    isc_detach_database(status, &db);
    return true;
}

bool RunScript(const QString &connectionName, const QString &script, QString *error)
{
    // The `false` keeps Qt from opening the connection by itself; the caller must have opened it
    // already. Statements run in script order and the first failure stops the run, leaving the
    // rollback to the caller.
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    for (const QString &stmt : SplitStatements(script)) {
        QSqlQuery q(db);
        if (!q.exec(stmt)) {
            if (error)
                *error = QStringLiteral("%1\n%2").arg(stmt.left(200), q.lastError().text());
            return false;
        }
    }
    return true;
}

namespace {

// Schema, seed, version and the first configuration into the new, empty
// database behind `text`. False with *err on any failure.
bool fillNewDatabase(const QString &text, const NewDatabase &wanted, QString *errOut)
{
    QString err;
    // A fresh name for each run keeps this connection apart from every other one registered in the
    // process.
    const QString conn = QStringLiteral("ventiq-create-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        if (!DatabaseTools::OpenFirebirdConnection(conn, text, wanted.credentials, &err)) {
            QSqlDatabase::removeDatabase(conn);
            *errOut = err;
            return false;
        }
        // `db` and the queries made from it live only inside this block. They must be gone before
        // `removeDatabase` is called below, since Qt warns about a connection still in use and
        // leaves such handles unusable.
        QSqlDatabase db = QSqlDatabase::database(conn, false);
        // Tables must be committed before rows can go in (Firebird DDL).
        ok = db.transaction() && RunScript(conn, SchemaSql(), &err) && db.commit();
        // The second transaction starts here and covers all rows up to the final commit. The
        // version row is written even when no seed is wanted.
        if (ok)
            ok = db.transaction() && (!wanted.withSeed || RunScript(conn, SeedSql(), &err)) &&
                 execBound(db, QStringLiteral("insert into RUVO_DBVERSION (dbversion) values (?)"), {kSchemaVersion}, &err);
        if (ok && wanted.withFirstConfiguration) {
            const QDateTime now = QDateTime::currentDateTime();
            // The administrator's stored password; none can be made without
            // the system's random source.
            const QString adminPassword = PasswordHash::Generate(wanted.adminPassword);
            if (adminPassword.isEmpty())
                err = QStringLiteral("Passwortableitung nicht verfügbar");
            // The `&&` chain stops at the first failed insert, so `err` keeps the message of the
            // statement that caused it. All rows carry configuration id 1, the only configuration
            // of a new database.
            ok = !adminPassword.isEmpty() &&
                 execBound(db,
                           QStringLiteral("insert into RUVO_KONFIGURATION (konfigurationid, konfigurationbezeichnung, "
                                          "assistentanfrage) values (?, ?, ?)"),
                           {1, wanted.configurationName, 1}, &err) &&
                 execBound(db,
                           QStringLiteral("insert into RUVO_RECHNER (konfigurationid, rechnerid, rechnerip, ipadresse) "
                                          "values (?, ?, ?, ?)"),
                           {1, 1, QStringLiteral("127.0.0.1"), QString()}, &err) &&
                 execBound(db,
                           QStringLiteral("insert into RUVO_LUEFTERZONEN (konfigurationid, zonenid, parentid, bezeichnung, "
                                          "raumplan, lox, loy, rux, ruy) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {1, 1, 0, wanted.configurationName, wanted.rootFloorPlan, 0, 0, 0, 0}, &err) &&
                 // The failure reaction as every new configuration gets it:
                 // failures logged and kept, not printed, not mailed.
                 execBound(db,
                           QStringLiteral("insert into RUVO_FEHLERREAKTION (konfigurationid, fehler_sichern_db, "
                                          "loeschzeit_logeintraege, fehler_drucken, druckername, fehler_mailen) "
                                          "values (?, ?, ?, ?, ?, ?)"),
                           {1, 1, 0, 0, QString(), 0}, &err) &&
                 execBound(db,
                           QStringLiteral("insert into RUVO_BENUTZER (konfigurationid, benutzerid, datum, uhrzeit, "
                                          "benutzername, passwort, personenname, sperrkennzeichen, benutzergruppenID, "
                                          "mayclose) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {1, 1, now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), wanted.adminName, adminPassword,
                            wanted.adminPersonName, QStringLiteral(" "), 1, 1},
                           &err);
        }
        // The first configuration gets the default colour palette, as every
        // configuration made later does.
        if (ok && wanted.withFirstConfiguration && wanted.withDefaultPalette) {
            const QStringList colors = TMarlunFarben::DefaultColors();
            // Colour ids count from 1 while the list counts from 0: the entry at index 0 gets
            // farbid 1.
            for (qsizetype i = 0; ok && i < colors.size(); ++i)
                ok = execBound(db, QStringLiteral("insert into RUVO_FARBPALETTE (konfigurationid, farbid, farbe) values (?, ?, ?)"),
                               {1, int(i + 1), colors.at(i)}, &err);
        }
        if (ok)
            ok = db.commit();
        if (!ok) {
            // `transaction()` and `commit()` report nothing through `err`, so a failure there is
            // fetched from the connection, before the rollback can change its last error.
            if (err.isEmpty())
                err = db.lastError().text();
            // This undoes only the open transaction. Tables committed by the first one remain,
            // which is why the caller has to remove the whole database after a failure.
            db.rollback();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
    if (!ok)
        *errOut = err;
    return ok;
}

// Removes a database that the server created for a failed run.
void dropDatabase(const QString &text, const DatabaseTools::Credentials &creds)
{
    const QByteArray name = text.toUtf8();
    const QByteArray user = (creds.user.isEmpty() ? QStringLiteral("SYSDBA") : creds.user).toUtf8();
    const QByteArray password = creds.password.toUtf8();
    // The parameter block is a version byte followed by tag, length and value for each entry; the
    // user SYSDBA gives its tag, the byte 6 and six characters. A length has just one byte, hence
    // the limit of 255.
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    dpb.append(char(isc_dpb_user_name)).append(char(qMin<qsizetype>(user.size(), 255))).append(user.left(255));
    dpb.append(char(isc_dpb_password)).append(char(qMin<qsizetype>(password.size(), 255))).append(password.left(255));
    ISC_STATUS_ARRAY status{};
    const DatabaseTools::KeepStopSignals keep;
    isc_db_handle db = 0;
    if (isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData()) == 0)
        isc_drop_database(status, &db);
    // A status vector that starts with 1 and a nonzero code holds an error, from either the attach
    // or the drop. It is only logged, so the caller can still return the failure that led here.
    if (status[0] == 1 && status[1])
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Datenbank nicht entfernt: ") + statusText(status));
}

} // namespace

bool CreateDatabaseFile(const NewDatabase &wanted, QString *error)
{
    auto fail = [&](const QString &msg) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Datenbank nicht erzeugt: ") + msg);
        if (error)
            *error = msg;
        return false;
    };
    const auto target = DatabaseTools::ParseDatabaseText(wanted.path);
    if (!target)
        return fail(QStringLiteral("Ungültige Datenbankangabe: ") + wanted.path);
    // Checked before anything is created. Without a first configuration no administrator is
    // written, so an empty password is accepted then.
    if (wanted.withFirstConfiguration && wanted.adminPassword.isEmpty())
        return fail(QStringLiteral("Kein Passwort für den Administrator"));
    QString err;
    if (target->IsRemote()) {
        // The server creates the file (and refuses one that exists); a run
        // that fails afterwards drops it again, so nothing half-made stays.
        if (!CreateEmptyDatabase(wanted.path, wanted.credentials, &err))
            return fail(err);
        // Only a failure after the creation leads to a drop. When the creation itself failed, the
        // path may belong to an existing database that the server refused to overwrite, and
        // dropping that would destroy it.
        if (!fillNewDatabase(wanted.path, wanted, &err)) {
            dropDatabase(wanted.path, wanted.credentials);
            return fail(err);
        }
        Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Datenbank erzeugt: ") + wanted.path);
        return true;
    }
    // An early answer for the usual case, before any work is done; the `link()` further down
    // decides if the file appears in between.
    if (QFileInfo::exists(wanted.path))
        return fail(QStringLiteral("Datei existiert bereits: ") + wanted.path);
    const QFileInfo fi(wanted.path);
    if (!QDir().mkpath(fi.absolutePath()))
        return fail(QStringLiteral("Ordner kann nicht angelegt werden: ") + fi.absolutePath());

    // The temporary file lies in the target's own folder because `link()` cannot cross file
    // systems. For a target a.fdb the name is ".a.fdb.", twelve hex digits and ".part", so
    // parallel runs do not meet.
    const QString tmp = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".") +
                        QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part");
    if (!CreateEmptyDatabase(tmp, wanted.credentials, &err)) {
        QFile::remove(tmp);
        return fail(err);
    }
    ::chmod(QFile::encodeName(tmp).constData(), S_IRUSR | S_IWUSR);
    // The file's mode is already narrowed to its owner at this point, before the administrator's
    // stored password goes into it.
    if (!fillNewDatabase(tmp, wanted, &err)) {
        QFile::remove(tmp);
        return fail(err);
    }
    // link() never replaces an existing file: a database that appeared
    // meanwhile (another creator) stays as it is and this one is refused.
    if (::link(QFile::encodeName(tmp).constData(), QFile::encodeName(wanted.path).constData()) != 0) {
        QFile::remove(tmp);
        return fail(QStringLiteral("Datei kann nicht angelegt werden: ") + wanted.path);
    }
    // After `link()` both names lead to the same file, so this takes away the temporary name and
    // leaves the data under the target name.
    QFile::remove(tmp);
    Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Datenbank erzeugt: ") + wanted.path);
    return true;
}

} // namespace SchemaScripts
