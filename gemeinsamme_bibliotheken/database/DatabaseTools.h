#pragma once
// Where the database engine and the site database are, and how a database
// text becomes an open Firebird connection (Qt's QIBASE driver).
//
// Database text: a plain file path ("/var/lib/ventiq/ventiq.fdb") is opened
// by the embedded engine in this process; "host:path" or "host/port:path"
// (an IPv6 host in brackets: "[::1]/3050:path") goes to the Firebird server
// on that host. The same code serves both.
//
// Credentials: user and password of the database come from a small INI file
// ("user", "password") that only its owner may read (mode 0600 or stricter).
// There is no built-in password. The embedded engine checks none (the
// database file's own mode is the guard there), so a plain path needs no
// file; a server connection does, and fails at once without it.
//
// Signals: the Firebird client library installs handlers of its own for
// SIGINT and SIGTERM when it attaches or creates a database, after which
// those signals no longer end the process. Every attach and create of this
// module puts back what the program had before (its own handler, or the
// default action), so a stop request works in every state.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace DatabaseTools {

// Installation folder of the Firebird engine (the folder that holds
// lib/libfbclient.so, plugins/ and firebird.msg), WITH a trailing "/"; the
// empty text when none is found. Looks at the system setting
// "SOFTWARE/Firebird Project/Firebird Server/Instances/DefaultInstance" first,
// then at the standard install folders of the distribution.
QString GetFirebirdInstanceDir();
// Only the registered folder (the system setting above, as the server's
// installation writes it), WITH a trailing "/"; empty when none is
// registered. The distribution's folders do not count here.
QString RegisteredFirebirdInstanceDir();
// The same search over the given candidate folders only (for tests).
QString FindFirebirdInstanceDir(const QStringList &candidates);

// Points the environment variable FIREBIRD at <program folder>/firebird (the
// suite's own engine configuration) unless FIREBIRD is already set. The
// program folder is that of the module holding this code (program or
// library), else the running program's. Must run before the first
// connection of the process. Returns the value in effect (empty when neither
// is set nor found: the engine then uses the system's configuration).
// Also gives the engine a per-user lock folder (FIREBIRD_LOCK, in the
// runtime folder) when the standard one exists but this user may not write
// it, and FIREBIRD_LOCK is not set.
QString PrepareFirebirdEnvironment();

// Folder of the site's data (database file, database credentials):
// $VENTIQ_DATA_DIR when set, else the system data folder /var/lib/ventiq.
QString DataFolder();

// The parts of a database text.
struct DatabaseTarget
{
    QString host; // empty: embedded (a file on this computer)
    int port = -1; // -1: the server's default port
    QString path;  // file path (on the server for a remote target)

    bool IsRemote() const { return !host.isEmpty(); }
    // Text form again: "path", "host:path" or "host/port:path".
    QString ToText() const;
};

// Splits a database text; nothing for an empty text or an empty part.
std::optional<DatabaseTarget> ParseDatabaseText(const QString &text);

// The database text to hand to a communication process. A process on this
// computer gets the text unchanged. A process on another computer cannot
// open a file of this one, nor reach this computer as "localhost": a plain
// path, or a server text naming a loopback host, becomes
// "<serverHost>:<path>" (port kept) when serverHost, this computer's address
// for the others, is given, and nothing otherwise (the caller refuses and
// reports it). Another server text goes unchanged.
std::optional<QString> DatabaseTextForPeer(const QString &databaseText, bool peerIsLocal,
                                           const QString &serverHost = QString());

// The fixed texts that say why a database is not used: written to the log
// and sent by a communication process as the reason of a failed start.
// They are German, as the logs are; %1, %2, %3 stand for what varies (a
// path, a database text, a host, version numbers). A reader that speaks
// another language recognises them with RecogniseReason and shows its own
// text with the same parts.
enum class Reason {
    NoDatabaseGiven,       // the start named no database
    InvalidDatabaseText,   // %1: the text that is no database text
    ServerNotAllowed,      // %1: the host this computer may not use
    FileMissing,           // %1: the file
    FileDamaged,           // %1: the file (and the engine's words)
    CredentialsOpen,       // %1: the credentials file, readable or writable by others
    CredentialsUnreadable, // %1: the credentials file
    CredentialsDamaged,    // %1: the credentials file
    CredentialsMissing,    // %1: the credentials file a server connection needs
    NoSchemaVersion,       // %1: the database
    UnknownSchemaVersion,  // %1: its version, %2: the one known, %3: the database
    DriverMissing,         // the Qt driver of the engine is not there
    NotOpened,             // no word of why
};
// The German form with its placeholders.
QString ReasonPattern(Reason reason);
// A pattern with %1, %2, ... replaced in one pass by parts[0], parts[1], ...
// (a part that holds "%2" itself stays as it is).
QString FillReason(const QString &pattern, const QStringList &parts);
inline QString ReasonText(Reason reason, const QStringList &parts = {}) { return FillReason(ReasonPattern(reason), parts); }
struct RecognisedReason
{
    Reason reason;
    QStringList parts;
};
// Which fixed text a received reason is, with its parts; nothing for any
// other text (the engine's own words).
std::optional<RecognisedReason> RecogniseReason(const QString &text);

struct Credentials
{
    QString user = QStringLiteral("SYSDBA");
    QString password;
};

// Path of the credentials file: $VENTIQ_DB_CREDENTIALS when set, else
// DataFolder() + "/database.conf".
QString CredentialsFilePath();

// Reads the credentials file. A missing file gives the defaults (true). A file
// that others may read or write, or that cannot be read, gives false with
// *error set (and the defaults): a password readable by others is refused.
bool LoadCredentials(const QString &filePath, Credentials &out, QString *error = nullptr);

// The credentials for one database text: as LoadCredentials, but a server
// text ("host:path") needs the file; without it false, with a message that
// names the expected file and its mode.
bool LoadCredentialsFor(const QString &databaseText, const QString &filePath, Credentials &out,
                        QString *error = nullptr);

// Version that the schema writes into RUVO_DBVERSION and that the programs
// of this suite accept.
inline constexpr int kSchemaVersion = 3;

// Empty when the open connection holds a database of kSchemaVersion; else
// why not (no version table or row, another version). `what` names the
// database in the message.
QString CheckSchemaVersion(const QSqlDatabase &db, const QString &what);

// Why a database that did not open failed, as far as the engine's message
// and (for a file of this computer) the file itself tell.
enum class OpenFailure {
    Damaged,      // the file is no sound database (cut short, overwritten in part, no database at all)
    NoPermission, // the file or its folder may not be written (or read) by this account
    NoSpace,      // its disk is full
    Missing,      // no such file
    Other,        // anything else (a server that does not answer, a wrong password, ...)
};
// path: the file (on the server for a remote text); openError: the message
// of the failed opening; local: the file is on this computer (it may then
// be looked at).
OpenFailure ClassifyOpenFailure(const QString &path, const QString &openError, bool local);
// For the log of a communication process: "Datenbankdatei beschädigt oder
// keine Datenbank: <path>" when ClassifyOpenFailure finds the file damaged,
// else empty.
QString DamagedDatabaseFile(const QString &path, const QString &openError, bool local);

// Keeps the dispositions of SIGINT and SIGTERM across a call into the
// Firebird client library: taken when made, put back when destroyed.
class KeepStopSignals
{
public:
    KeepStopSignals();
    ~KeepStopSignals();
    KeepStopSignals(const KeepStopSignals &) = delete;
    KeepStopSignals &operator=(const KeepStopSignals &) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> FSaved;
};

// Writes the credentials file with mode 0600 (created so, never widened).
bool SaveCredentials(const QString &filePath, const Credentials &creds, QString *error = nullptr);

// Sets up a QIBASE connection (not opened) for a database text: host, port,
// file, user, password, character set UTF8. The returned connection has the
// given Qt connection name; an existing one of that name is replaced.
QSqlDatabase AddFirebirdConnection(const QString &connectionName, const QString &databaseText,
                                   const Credentials &creds, QString *error = nullptr);

// AddFirebirdConnection and open. On failure: false, *error holds the
// driver's message, the connection stays registered but closed.
bool OpenFirebirdConnection(const QString &connectionName, const QString &databaseText,
                            const Credentials &creds, QString *error = nullptr);

} // namespace DatabaseTools
