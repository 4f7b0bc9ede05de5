#pragma once
// The site database's schema and delivered content (marlun/model/sql), and
// the creation of a new database file from them.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace SchemaScripts {

// Version that the schema writes into RUVO_DBVERSION and that the programs
// of this suite accept.
inline constexpr int kSchemaVersion = DatabaseTools::kSchemaVersion;

QString SchemaSql();
QString SeedSql();

// Revision of the rows a new database's first configuration gets; raised
// whenever they change, so that copies made from an earlier revision (the
// tests' database templates) are made anew.
inline constexpr int kFirstConfigurationRevision = 2;

// The statements of a script: blocks ended by ";" at the end of a line;
// lines starting with "--" and blank lines are left out.
QStringList SplitStatements(const QString &script);

// Table name -> column names (upper case, in order) of every CREATE TABLE of
// the script.
QMap<QString, QStringList> TablesOf(const QString &script);

// What a new database starts with.
struct NewDatabase
{
    QString path;                 // file path or server text; must not exist yet
    DatabaseTools::Credentials credentials; // owner of the new file
    QString configurationName = QStringLiteral("Konfiguration 1");
    QString adminName = QStringLiteral("admin");
    QString adminPassword;        // required, never empty
    QString adminPersonName = QStringLiteral("Administrator");
    // The root zone's floor plan: the neutral picture delivered with the
    // main program (relative to its folder), replaced by the site's own in
    // the assistant or the structure editor.
    QString rootFloorPlan = QStringLiteral("plans/neutral-floorplan.png");
    bool withSeed = true;
    bool withFirstConfiguration = true;
    // The first configuration's default colour palette.
    bool withDefaultPalette = true;
};

// Creates the database. A file on this computer: the engine writes a
// temporary file next to the target, the schema, the seed and the first
// configuration go in one transaction, and only a complete database is
// renamed to the target (mode 0600). A server text ("host:path",
// "host/port:path"): the server creates the file with `credentials` (its
// administrator) and refuses one that exists; a run that fails afterwards
// drops it again. On any failure nothing is left; false with *error.
bool CreateDatabaseFile(const NewDatabase &wanted, QString *error = nullptr);

// Creates an empty database (no tables) at the path through the Firebird
// client library; the path may also be a server text ("host:path").
bool CreateEmptyDatabase(const QString &databaseText, const DatabaseTools::Credentials &creds, QString *error);

// Runs every statement of the script on the open connection, inside the
// connection's current transaction. False with *error naming the statement.
bool RunScript(const QString &connectionName, const QString &script, QString *error);

} // namespace SchemaScripts
