/*
 * Owns the library's database connection and the queries that live on it. InitDatabaseConnection
 * asks the module to open; Open loads the credentials, connects, checks the schema version and
 * only then creates the shared queries. Whatever ends or renews the connection goes through
 * dropDatasets first, which calls the registered listeners, then frees the kept reads and the
 * shared queries. The single instance sits in a static pointer that LibraryStart fills and
 * LibraryStop or LibraryAbandon empties.
 */
#include "marlun/model/datenmodul.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/LeftToExit.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/SchemaScripts.h"

#include <QSqlError>

#include <stdexcept>

namespace {

const QString kCategory = QStringLiteral("datenmodulform");

// The static inside the function is created on first use, so LibraryStart may run during the
// loading of the library without depending on the initialisation order of other source files.
std::unique_ptr<Tdatenmodul> &globalModule()
{
    static std::unique_ptr<Tdatenmodul> module;
    return module;
}

} // namespace

Tdatenmodul::Tdatenmodul() = default;

// Exceptions derived from std::exception are logged here, since one leaving a destructor would end
// the process.
Tdatenmodul::~Tdatenmodul()
{
    try {
        dropDatasets();
        Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Alle SQL Datasets geschlossen"));
        if (QSqlDatabase::contains(ConnectionName())) {
            {
                // The inner block ends this handle before removeDatabase, because Qt reports a
                // connection as still in use while a QSqlDatabase copy of it exists.
                QSqlDatabase db = QSqlDatabase::database(ConnectionName(), false);
                if (db.isOpen())
                    db.close();
            }
            QSqlDatabase::removeDatabase(ConnectionName());
        }
        Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("Datenbankverbindung geschlossen"));
    } catch (const std::exception &e) {
        Log()->SendException(kCategory,
                             QStringLiteral("Fehler beim Schließen von SQLDataSets oder SQLConnection: ") +
                                 QString::fromLocal8Bit(e.what()),
                             e);
    }
}

QSqlDatabase Tdatenmodul::TolvaNTConnection() const
{
    // With false Qt hands out the connection as it is; the default would try to open a closed one.
    return QSqlDatabase::database(ConnectionName(), false);
}

bool Tdatenmodul::Connected() const
{
    return QSqlDatabase::contains(ConnectionName()) && TolvaNTConnection().isOpen();
}

bool Tdatenmodul::Open(const QString &databaseText, QString *error)
{
    auto fail = [&](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    // An open connection is kept without comparing databaseText, so changing to another database
    // needs Close first.
    if (Connected())
        return true;
    if (databaseText.trimmed().isEmpty())
        return fail(QStringLiteral("keine Datenbank angegeben"));

    DatabaseTools::Credentials creds;
    QString err;
    if (!DatabaseTools::LoadCredentialsFor(databaseText, DatabaseTools::CredentialsFilePath(), creds, &err))
        return fail(err);
    // A connection that was registered earlier may still have queries; they must go before it is
    // set up anew.
    dropDatasets();
    if (!DatabaseTools::OpenFirebirdConnection(ConnectionName(), databaseText, creds, &err))
        return fail(err);

    // Only a database of the version this program knows is used; anything
    // else could be misread or damaged by the statements of the library.
    QSqlDatabase db = TolvaNTConnection();
    // -1 stands for no version: the select failed or the table is empty. max() over an empty table
    // still gives one row, holding null, hence the isNull test. The block around the query ends it
    // before the connection may be closed below.
    int version = -1;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("select max(dbversion) from RUVO_DBVERSION")) && q.next() && !q.value(0).isNull())
            version = q.value(0).toInt();
    }
    // Older and newer versions are refused alike. After the close Connected() is false again, so a
    // later Open makes a full new attempt.
    if (version != SchemaScripts::kSchemaVersion) {
        db.close();
        return fail(version < 0 ? QStringLiteral("Datenbank ohne Versionsangabe (RUVO_DBVERSION): ") + databaseText
                                : QStringLiteral("Unbekannte Datenbankversion %1 (erwartet %2): %3")
                                      .arg(version)
                                      .arg(SchemaScripts::kSchemaVersion)
                                      .arg(databaseText));
    }
    FDatabaseText = databaseText;
    makeDatasets();
    return true;
}

void Tdatenmodul::Close()
{
    // Queries go before the connection, as their open cursors belong to it.
    dropDatasets();
    if (QSqlDatabase::contains(ConnectionName())) {
        QSqlDatabase db = TolvaNTConnection();
        if (db.isOpen()) {
            db.close();
            Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("Datenbankverbindung geschlossen"));
        }
    }
    FDatabaseText.clear();
}

void Tdatenmodul::makeDatasets()
{
    const QSqlDatabase db = TolvaNTConnection();
    for (auto *ds : {&FSQLDataSet, &FSQLDataSetSub, &FSQLDataSetZonen, &FSQLDataSetZonenLuefter, &FSQLDataSetFans,
                     &FSQLDataSetFehler, &FSQLDataSetFarben, &FSQLDataSetInterfaceInit, &FSQLDataSetAttribute,
                     &FSQLDataSetAttributeFix, &FSQLDataSetAusblenden, &FSQLDataSetRegeln,
                     &FSQLDataSetAttributGruppen}) {
        *ds = std::make_unique<QSqlQuery>(db);
        (*ds)->setForwardOnly(true);
    }
}

int Tdatenmodul::AddDropListener(std::function<void()> drop)
{
    // Counts up before use, so the first id is 1 and 0 is never given out by it at the start.
    const int id = ++FNextDropListener;
    FDropListeners.emplace(id, std::move(drop));
    return id;
}

void Tdatenmodul::RemoveDropListener(int id)
{
    // An id that is no longer in the map is ignored, so a listener that was already taken for a
    // drop can still remove itself.
    FDropListeners.erase(id);
}

void Tdatenmodul::dropDatasets()
{
    // A listener removes itself while it runs: the list is taken first.
    const std::map<int, std::function<void()>> listeners = std::move(FDropListeners);
    // A moved-from map has no guaranteed content; clearing makes it surely empty. A listener
    // registered during the loop lands here and waits for the next drop.
    FDropListeners.clear();
    // The map is ordered by id, so listeners run in the order of their registration, while the
    // kept reads and shared queries still exist.
    for (const auto &l : listeners)
        l.second();
    FReads.Reset();
    for (auto *ds : {&FSQLDataSet, &FSQLDataSetSub, &FSQLDataSetZonen, &FSQLDataSetZonenLuefter, &FSQLDataSetFans,
                     &FSQLDataSetFehler, &FSQLDataSetFarben, &FSQLDataSetInterfaceInit, &FSQLDataSetAttribute,
                     &FSQLDataSetAttributeFix, &FSQLDataSetAusblenden, &FSQLDataSetRegeln,
                     &FSQLDataSetAttributGruppen})
        ds->reset();
}

Tdatenmodul *datenmodul()
{
    return globalModule().get();
}

void LibraryStart()
{
    if (!globalModule())
        globalModule() = std::make_unique<Tdatenmodul>();
}

void LibraryStop()
{
    // Runs the destructor and leaves the pointer null, so a later LibraryStart creates a new
    // module.
    globalModule().reset();
}

void LibraryAbandon()
{
    (void)LeftToExit(globalModule().release());
}

// Examples: 99 gives 100, 250 stays 250, 5001 gives 5000. An unsigned 40000 arrives as -25536 and
// gives 100.
int16_t ClampInterfaceTimeout(int16_t value)
{
    if (value < 100)
        return 100;
    if (value > 5000)
        return 5000;
    return value;
}

int InitDatabaseConnection(int dbType, TMarlunDatenbank &db, const std::function<void()> &onConnected, QString *error)
{
    const QString kind = dbType == 1 ? QStringLiteral("Firebird") : QStringLiteral("Unbekannter Verbindungstyp");
    Tdatenmodul *module = db.Module();
    if (!module) {
        Log()->Send(TLogging::LevelError, QStringLiteral("Marlun allgemein"),
                    QStringLiteral("Fehler beim Aufbau der Datenbankverbindung zu: ") + kind +
                        QStringLiteral(". Fehler: kein Datenmodul"));
        return 1;
    }
    // With the connection already open only the opening is skipped: the flag is still set and
    // onConnected still runs, so the callback must bear repeated calls.
    if (!module->Connected()) {
        DatabaseTools::PrepareFirebirdEnvironment();
        // The client library is the one the driver is linked with; the
        // server's installation folder is only reported.
        const QString instance = DatabaseTools::GetFirebirdInstanceDir();
        if (!instance.isEmpty())
            Log()->Send(TLogging::LevelDetail, QStringLiteral("Marlun allgemein"),
                        QStringLiteral("Firebird-Installation: ") + instance);
        const QString path = db.GetDatabasePath();
        QString err;
        if (!module->Open(path, &err)) {
            // Open reports its failure as text, while SendException needs an exception object to
            // log.
            const std::runtime_error e(err.toStdString());
            Log()->SendException(QStringLiteral("Marlun allgemein"),
                                 QStringLiteral("Fehler beim Aufbau der Datenbankverbindung zu: ") + kind +
                                     QStringLiteral(". Fehler: ") + err,
                                 e);
            // Clears the flag of an earlier successful start, whose connection is no longer open.
            db.FSystemStarted = false;
            if (error)
                *error = err;
            return 1;
        }
    }
    db.FSystemStarted = true;
    // Runs after the flag is set, so the callback already finds the SQL layer started.
    if (onConnected)
        onConnected();
    Log()->Send(TLogging::LevelDetail, QStringLiteral("Marlun allgemein"), QStringLiteral("InitDatabaseConnection: ") + kind);
    return 0;
}
