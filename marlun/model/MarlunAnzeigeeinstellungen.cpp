/*
 * Loads and stores the two display records of a user, settings and window positions, each as one
 * database row. Two column tables tie record fields to column names, and one set of templates
 * builds the statements for both records from them. A read passes a guard, starts from the
 * defaults and lays the stored row over them. A write passes a guard, opens a transaction and
 * replaces the row by delete and insert. ReplaceSettingsRow and ReplacePositionRow leave out guard
 * and transaction, so that user creation can call them for another user inside its own
 * transaction.
 */
#include "marlun/model/MarlunAnzeigeeinstellungen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

#include <QSqlRecord>

#include <variant>

namespace
{
// These texts must stay above the guard constants further down, which are built from kSource when
// the file's objects are initialised in order.
const QString kSource = QStringLiteral("marlun_anzeigeeinstellungen");
const QString kSettingsTable = QStringLiteral("RUVO_ANZEIGEEIGENSCHAFTEN");
const QString kPositionTable = QStringLiteral("RUVO_ANZEIGEPOSITIONEN");
// The two placeholders take the configuration id first and the user id second; both callers bind
// them in that order.
const QString kWhereUser = QStringLiteral("where konfigurationid = ? and benutzerid = ?");

// A pointer to either a number or a text member, so that one table can list both kinds of column.
template <class Record>
using Field = std::variant<int32_t Record::*, QString Record::*>;

// Ties one column to one record field. The name is joined into the SQL text and not bound, so it
// has to be a fixed literal and never input.
template <class Record>
struct Column
{
    const char *name;
    Field<Record> field;
};

// Record fields against their columns, in record order.
const Column<DisplaySettingsEntry> kSettingsColumns[] = {
    {"luefterbreite", &DisplaySettingsEntry::fanwidth},
    {"luefterhoehe", &DisplaySettingsEntry::fanheight},
    {"luefterabstand", &DisplaySettingsEntry::fanspacing},
    {"luefterfarbe", &DisplaySettingsEntry::fancolor},
    {"luefterfarbestoerung", &DisplaySettingsEntry::fancolorerror},
    {"luefterfarbekommunikation", &DisplaySettingsEntry::fancolorcommunication},
    {"zonenfarbe", &DisplaySettingsEntry::zonecolor},
    {"zonenfarbeintensitaet", &DisplaySettingsEntry::zonecolorintensity},
    {"gruppenfarbe", &DisplaySettingsEntry::groupcolor},
    {"gruppenfarbeintensitaet", &DisplaySettingsEntry::groupcolorintensity},
    {"hintergrundbild", &DisplaySettingsEntry::backgroundimagefile},
    {"zoomfaktor", &DisplaySettingsEntry::zoomfactor},
    {"xpos", &DisplaySettingsEntry::xpos},
    {"ypos", &DisplaySettingsEntry::ypos},
    {"letztezone", &DisplaySettingsEntry::lastzone},
    {"sperrzeit", &DisplaySettingsEntry::locktime},
    {"zuklappenbeiwechsel", &DisplaySettingsEntry::autocollapse},
    {"zoom1", &DisplaySettingsEntry::Zoom1},
    {"zoom2", &DisplaySettingsEntry::Zoom2},
    {"zoom3", &DisplaySettingsEntry::Zoom3},
    {"zoom4", &DisplaySettingsEntry::Zoom4},
    {"luefterok", &DisplaySettingsEntry::FanOkMap},
    {"luefterstoerung", &DisplaySettingsEntry::FanStoerungMap},
    {"luefterausfall", &DisplaySettingsEntry::FanAusfallMap},
    {"balloonzeit", &DisplaySettingsEntry::BalloonTime},
    {"lueftericonschriftfarbe", &DisplaySettingsEntry::Fontcolor},
    {"textpos", &DisplaySettingsEntry::Textpos},
    {"bitmapzoom", &DisplaySettingsEntry::Bitmapzoom},
    {"sonderbitmap", &DisplaySettingsEntry::Sonderbitmap},
    {"zoneeditmode", &DisplaySettingsEntry::ZoneEditmode},
    {"zoneview", &DisplaySettingsEntry::ZoneView},
    {"standardzoom_zoomfenster", &DisplaySettingsEntry::StandardZoom},
    {"zoomfensterscreen", &DisplaySettingsEntry::ZoomFensterScreen},
    {"progressbarwaittime", &DisplaySettingsEntry::ProgressBarWaittime},
    {"luefterfarbewarnung", &DisplaySettingsEntry::fancolorwarning},
    {"luefterwarnung", &DisplaySettingsEntry::FanWarningBitmap},
    {"luefterfarbeunbekannt", &DisplaySettingsEntry::fancolorunknown},
    {"luefterunbekannt", &DisplaySettingsEntry::FanUnknownMap},
    {"luefterfarbeabfrage", &DisplaySettingsEntry::FanColorScanning},
    {"luefterabfrageicon", &DisplaySettingsEntry::FanScanningBitmap},
    {"luefterabfrageanzeigen", &DisplaySettingsEntry::ShowScanning},
    {"gruppeganzaufzoomen", &DisplaySettingsEntry::MaximizeGroup},
};
// Catches an entry added or lost by accident, but not two fields swapped between their columns. A
// new column needs this number raised along with its entry.
static_assert(std::size(kSettingsColumns) == 42);

const Column<DisplayPositionEntry> kPositionColumns[] = {
    {"hleft", &DisplayPositionEntry::HLeft},
    {"htop", &DisplayPositionEntry::HTop},
    {"hwidth", &DisplayPositionEntry::HWidth},
    {"hheight", &DisplayPositionEntry::HHeight},
    {"bleft", &DisplayPositionEntry::BLeft},
    {"btop", &DisplayPositionEntry::BTop},
    {"bwidth", &DisplayPositionEntry::BWidth},
    {"bheight", &DisplayPositionEntry::BHeight},
    {"baum_isdocking", &DisplayPositionEntry::TreeDockState},
    {"zleft", &DisplayPositionEntry::ZLeft},
    {"ztop", &DisplayPositionEntry::ZTop},
    {"zwidth", &DisplayPositionEntry::ZWidth},
    {"zheight", &DisplayPositionEntry::ZHeight},
    {"zoomoffen", &DisplayPositionEntry::ZoomWindowState},
    {"xpos", &DisplayPositionEntry::xpos},
    {"ypos", &DisplayPositionEntry::ypos},
    {"zoomfaktor", &DisplayPositionEntry::zoomfactor},
    {"letztezone", &DisplayPositionEntry::lastzone},
    {"hstate", &DisplayPositionEntry::HWindowState},
};
static_assert(std::size(kPositionColumns) == 19);

// Puts the two key columns in front of the record's own, so the settings give 42 + 2 = 44 values
// and the positions 19 + 2 = 21.
template <class Record, size_t N>
SqlValues rowValues(const Column<Record> (&columns)[N], int32_t configurationID, int32_t userID, const Record &r)
{
    SqlValues values;
    values << qMakePair(QStringLiteral("konfigurationid"), QVariant(configurationID))
           << qMakePair(QStringLiteral("benutzerid"), QVariant(userID));
    for (const auto &c : columns) {
        QVariant v;
        // get_if answers null when the entry points to a text member, and the else branch then
        // takes that one. In r.**i the inner star yields the member pointer and .* applies it to
        // the record.
        if (const auto *i = std::get_if<int32_t Record::*>(&c.field))
            v = r.**i;
        else
            v = r.*std::get<QString Record::*>(c.field);
        values << qMakePair(QString::fromLatin1(c.name), v);
    }
    return values;
}

// Fills the record from the stored row of the user; false without a row.
// Throws on database errors (the fields read so far stay).
template <class Record, size_t N>
bool readRow(TMarlunDatenbank &db, const QString &table, const Column<Record> (&columns)[N], int32_t configurationID,
             int32_t userID, Record &r)
{
    // The select list is built in table order, so result column i belongs to columns[i] in the
    // loop below.
    QStringList names;
    for (const auto &c : columns)
        names << QString::fromLatin1(c.name);
    QSqlQuery q = userdb::Exec(db, QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                                       table + QLatin1Char(' ') + kWhereUser,
                               {configurationID, userID});
    // The record is untouched up to here, so without a row the caller keeps the defaults it passed
    // in.
    if (!q.next())
        return false;
    for (size_t i = 0; i < N; ++i) {
        // A null column replaces the default too: toInt() makes it 0 and toString() an empty text.
        // Defaults survive only where the whole row is missing.
        const QVariant v = q.value(int(i));
        if (const auto *f = std::get_if<int32_t Record::*>(&columns[i].field))
            r.**f = v.toInt();
        else
            r.*std::get<QString Record::*>(columns[i].field) = v.toString();
    }
    return true;
}

// Passes 0 and a null character where the write guards name object 2002 and the letter S. The
// prefix is a parameter because the two reads log it with a different first letter.
TMarlunGuard readGuard(const QString &method, const QString &lockedPrefix)
{
    return {kSource, QStringLiteral("Funktion vor Anmeldung aufgerufen: ") + method, lockedPrefix + method, 0, QChar(),
            QString(), -1, -1};
}

const TMarlunGuard kReadSettings =
    readGuard(QStringLiteral("ReadDisplaySettings"), QStringLiteral("Versuchter Funktionsaufruf trotz gesperrter Anwendung: "));
const TMarlunGuard kLoadPosition =
    readGuard(QStringLiteral("LoadDisplayPosition"), QStringLiteral("versuchter Funktionsaufruf trotz gesperrter Anwendung: "));
const TMarlunGuard kWriteSettings = {kSource,
                                     QStringLiteral("Funktion vor Anmeldung aufgerufen."),
                                     QStringLiteral("versuchter Funktionsaufruf trotz gesperrter Anwendung: WriteDisplaySettings"),
                                     2002,
                                     QLatin1Char('S'),
                                     QStringLiteral("Keine Berechtigung für Objekt 2002"),
                                     -1,
                                     -2};
const TMarlunGuard kSavePosition = {kSource,
                                    QStringLiteral("Funktion vor Anmeldung aufgerufen: SaveDisplayPosition"),
                                    QStringLiteral("versuchter Funktionsaufruf trotz gesperrter Anwendung: SaveDisplayPosition"),
                                    2002,
                                    QLatin1Char('S'),
                                    QStringLiteral("Keine Berechtigung für Objekt: 2002"),
                                    -1,
                                    -2};

// Answers a record in every case, never an error. A locked application gives a default-constructed
// record, any other refusal the defaults, and a passed guard the defaults overlaid with the stored
// row.
template <class Record, size_t N>
Record read(TMarlunDatenbank &db, TMarlunBerechtigungen &permissions, const TMarlunGuard &guard, const QString &table,
            const Column<Record> (&columns)[N], const Record &defaults)
{
    switch (CheckGuard(guard, permissions, db)) {
    case TGuardRefusal::Locked:
        return Record();
    case TGuardRefusal::None:
        break;
    default:
        return defaults;
    }
    // Starting from the defaults makes a missing row and a failed query end alike: the query
    // throws before a field is written, and the defaults go back.
    Record r = defaults;
    try {
        if (readRow(db, table, columns, permissions.User().ConfigurationID, permissions.User().UserID, r))
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Anzeigeeinstellungen geladen"));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Datenbankfehler: "), e);
    }
    return r;
}

// Delete and insert serve a first save and a later change alike, with no need to know whether a
// row exists. The pair is not atomic by itself: without a transaction around it, a failed insert
// leaves the user with no row.
template <class Record, size_t N>
bool replaceRow(TMarlunDatenbank &db, const QString &table, const Column<Record> (&columns)[N], int32_t configurationID,
                int32_t userID, const Record &r, bool *deleteFailed)
{
    const bool deleted = db.DeleteSQL(table, kWhereUser, {configurationID, userID}, false);
    // Written on success as well, so a caller that gets false can tell the cases apart: true here
    // means the delete failed, false means the insert did.
    if (deleteFailed)
        *deleteFailed = !deleted;
    if (!deleted)
        return false;
    return db.InsertSQL(table, rowValues(columns, configurationID, userID, r), false);
}
} // namespace

TMarlunAnzeigeeinstellungen::TMarlunAnzeigeeinstellungen(TMarlunDatenbank &database, TMarlunBerechtigungen &permissions)
    : FDB(database), FPermissions(permissions)
{
}

// Sets only the fields whose start value matters here; the others, such as the background image
// and the bitmap texts, keep what DisplaySettingsEntry gives them on construction.
DisplaySettingsEntry TMarlunAnzeigeeinstellungen::DefaultSettings()
{
    DisplaySettingsEntry d;
    d.fanwidth = 12;
    d.fanheight = 12;
    d.fanspacing = 5;
    // Colour texts are read by the main program as Windows colour values,
    // blue first ($BBGGRR): a fan with a failure is red, a warning orange,
    // no communication yellow, a fan in normal state blue.
    d.fancolor = QStringLiteral("$FF0000");
    d.fancolorerror = QStringLiteral("$0000FF");
    // Read blue first: blue 00, green 80, red FF, which is orange. Read as red first it would be a
    // blue.
    d.fancolorwarning = QStringLiteral("$0080FF");
    d.fancolorunknown = QStringLiteral("$C0C0C0");
    d.fancolorcommunication = QStringLiteral("$00FFFF");
    d.FanColorScanning = QStringLiteral("$FF00FF");
    // Blue 00, green 99, red 99 give a dark yellow, not the teal that red-first reading suggests.
    d.zonecolor = QStringLiteral("$009999");
    d.zonecolorintensity = 127;
    d.groupcolor = QStringLiteral("$009999");
    d.groupcolorintensity = 127;
    d.zoomfactor = 100;
    d.xpos = 1;
    d.ypos = 1;
    d.lastzone = 1;
    d.locktime = 15;
    d.autocollapse = 1;
    d.Zoom1 = 250;
    d.Zoom2 = 500;
    d.Zoom3 = 800;
    d.Zoom4 = 1200;
    d.BalloonTime = 8;
    d.Fontcolor = QStringLiteral("$000000");
    d.StandardZoom = 1000;
    return d;
}

// The start position here is 1, 1, whereas a user created by TLoginOperations gets a stored row
// with 0, 0; this value shows only where no row was read.
DisplayPositionEntry TMarlunAnzeigeeinstellungen::DefaultPosition()
{
    DisplayPositionEntry d;
    d.HWidth = 300;
    d.HHeight = 300;
    d.xpos = 1;
    d.ypos = 1;
    d.zoomfactor = 100;
    d.lastzone = 1;
    return d;
}

// Takes no ids: the row is that of the user held by the permissions at the time of the call.
DisplaySettingsEntry TMarlunAnzeigeeinstellungen::ReadDisplaySettings()
{
    return read(FDB, FPermissions, kReadSettings, kSettingsTable, kSettingsColumns, DefaultSettings());
}

DisplayPositionEntry TMarlunAnzeigeeinstellungen::LoadDisplayPosition()
{
    return read(FDB, FPermissions, kLoadPosition, kPositionTable, kPositionColumns, DefaultPosition());
}

// The ids come from the caller and need not be those of the logged-in user. Neither login, lock
// nor right is checked, and the caller provides the transaction.
bool TMarlunAnzeigeeinstellungen::ReplaceSettingsRow(int32_t configurationID, int32_t userID,
                                                     const DisplaySettingsEntry &settings, bool *deleteFailed)
{
    return replaceRow(FDB, kSettingsTable, kSettingsColumns, configurationID, userID, settings, deleteFailed);
}

bool TMarlunAnzeigeeinstellungen::ReplacePositionRow(int32_t configurationID, int32_t userID,
                                                     const DisplayPositionEntry &position, bool *deleteFailed)
{
    return replaceRow(FDB, kPositionTable, kPositionColumns, configurationID, userID, position, deleteFailed);
}

int32_t TMarlunAnzeigeeinstellungen::WriteDisplaySettings(const DisplaySettingsEntry &settings)
{
    int32_t result = -1;
    // On refusal PassGuard has put the number to answer into result, replacing the -1 set above.
    if (!PassGuard(kWriteSettings, FPermissions, FDB, result))
        return result;
    TMarlunTransaction tx(FDB);
    // The order of the tests matters: nothing is written unless the transaction is active, and the
    // commit is reached only after both delete and insert have succeeded.
    if (!tx.Active() ||
        !ReplaceSettingsRow(FPermissions.User().ConfigurationID, FPermissions.User().UserID, settings) || !tx.Commit()) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Speichern der ANzeigeeinstellungen"));
        return -1;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Anzeigeeinstellungen gespeichert"));
    return 0;
}

// Follows the same course as WriteDisplaySettings and asks for the same right, object 2002. The
// whole record is replaced, so the caller must fill every field, not only those that changed.
int32_t TMarlunAnzeigeeinstellungen::SaveDisplayPosition(const DisplayPositionEntry &position)
{
    int32_t result = -1;
    if (!PassGuard(kSavePosition, FPermissions, FDB, result))
        return result;
    TMarlunTransaction tx(FDB);
    // A failed commit is reported like a failed write, so 0 is answered only once the new row is
    // committed.
    if (!tx.Active() ||
        !ReplacePositionRow(FPermissions.User().ConfigurationID, FPermissions.User().UserID, position) || !tx.Commit()) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Speichern von Anzeigeeinstellungen"));
        return -1;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Anzeigeeinstellungen gespeichert"));
    return 0;
}
