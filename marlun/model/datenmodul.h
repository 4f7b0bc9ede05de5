#pragma once
// The API library's data module: its one database connection and the shared
// queries ("datasets") on it. One instance lives from library start to
// library end (LibraryStart / LibraryStop); every database access of the
// library goes through this connection on the API object's thread.

#include "marlun/model/ReadStatements.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class TMarlunDatenbank;

class Tdatenmodul
{
public:
    Tdatenmodul();
    ~Tdatenmodul(); // DataModuleDestroy: closes the connection

    Tdatenmodul(const Tdatenmodul &) = delete;
    Tdatenmodul &operator=(const Tdatenmodul &) = delete;

    // Qt connection name of the library's connection.
    static QString ConnectionName() { return QStringLiteral("TolvaNTConnection"); }

    // The connection (registered at creation, opened by InitDatabaseConnection).
    QSqlDatabase TolvaNTConnection() const;
    bool Connected() const;

    // Opens the connection to a database text (plain path = embedded file,
    // host:path = server) with the credentials from the credentials file.
    // Checks the schema version; a database of another version is closed
    // again. False with *error on every failure.
    bool Open(const QString &databaseText, QString *error = nullptr);
    // Closes the datasets and the connection.
    void Close();

    // Shared datasets; whoever uses one sets its statement, reads and
    // finishes it. Valid while the connection is open.
    QSqlQuery &SQLDataSet() { return *FSQLDataSet; }
    QSqlQuery &SQLDataSetSub() { return *FSQLDataSetSub; }
    QSqlQuery &SQLDataSetZonen() { return *FSQLDataSetZonen; }
    QSqlQuery &SQLDataSetZonenLuefter() { return *FSQLDataSetZonenLuefter; }
    QSqlQuery &SQLDataSetFans() { return *FSQLDataSetFans; }
    QSqlQuery &SQLDataSetFehler() { return *FSQLDataSetFehler; }
    QSqlQuery &SQLDataSetFarben() { return *FSQLDataSetFarben; }
    QSqlQuery &SQLDataSetInterfaceInit() { return *FSQLDataSetInterfaceInit; }
    QSqlQuery &SQLDataSetAttribute() { return *FSQLDataSetAttribute; }
    QSqlQuery &SQLDataSetAttributeFix() { return *FSQLDataSetAttributeFix; }
    QSqlQuery &SQLDataSetAusblenden() { return *FSQLDataSetAusblenden; }
    QSqlQuery &SQLDataSetRegeln() { return *FSQLDataSetRegeln; }
    QSqlQuery &SQLDataSetAttributGruppen() { return *FSQLDataSetAttributGruppen; }

    // Reads outside a write transaction, with the statements kept for the
    // connection's life (ReadStatements.h); dropped with the datasets.
    TReadStatements &Reads() { return FReads; }

    // The database text of the open connection (empty when closed).
    QString DatabaseText() const { return FDatabaseText; }

    // Whoever keeps a statement of its own open across calls registers how
    // to end it: the datasets' drop before the connection closes (or opens
    // anew) calls it, once, so that no open cursor keeps a transaction on
    // the connection. The returned id removes it again. The same drop frees
    // the kept read statements and ends their transaction.
    int AddDropListener(std::function<void()> drop);
    void RemoveDropListener(int id);

private:
    void makeDatasets();
    void dropDatasets();

    QString FDatabaseText;
    TReadStatements FReads;
    std::map<int, std::function<void()>> FDropListeners;
    int FNextDropListener = 0;
    std::unique_ptr<QSqlQuery> FSQLDataSet, FSQLDataSetSub, FSQLDataSetZonen, FSQLDataSetZonenLuefter,
        FSQLDataSetFans, FSQLDataSetFehler, FSQLDataSetFarben, FSQLDataSetInterfaceInit, FSQLDataSetAttribute,
        FSQLDataSetAttributeFix, FSQLDataSetAusblenden, FSQLDataSetRegeln, FSQLDataSetAttributGruppen;
};

// The library's data module; null before LibraryStart and after LibraryStop.
Tdatenmodul *datenmodul();

// Library start: creates the data module (before any API object exists).
// The API library calls it when it is loaded; a second call does nothing.
void LibraryStart();
// Library end: frees the data module (closing its connection).
void LibraryStop();
// Library end at the end of the process, after the host's application
// object and possibly Qt's database registry are gone: the data module is
// let go with the process instead of being freed.
void LibraryAbandon();

// Clamp of a bus interface's answer time-out: below 100 -> 100, above 5000
// -> 5000. A 16-bit unsigned value passed bit for bit counts as negative from
// 32768 on and becomes 100.
int16_t ClampInterfaceTimeout(int16_t value);

// The API object's connection step: unless the data module's connection is
// open, opens it to db.GetDatabasePath(); then marks the SQL layer started and
// calls onConnected (the API object loads its FCL error table there).
// dbType 1 is "Firebird"; any other value connects the same way and only
// changes the log text. Result: 0 connected, 1 failed (logged "Fehler beim
// Aufbau der Datenbankverbindung zu: ..."; the started flag stays false).
// On failure (1) *error, when given, holds the reason: the engine's message.
int InitDatabaseConnection(int dbType, TMarlunDatenbank &db, const std::function<void()> &onConnected = {},
                           QString *error = nullptr);
