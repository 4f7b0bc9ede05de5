/*
 * Keeps the settings of the IOs and their links to groups and fans in the database, separated by
 * the current user's configuration, and hands the settings out as shared cache entries. Database
 * access passes a permission check first. SetIOSettings writes the row in a transaction and then
 * updates the cached entry in place, so that holders of the pointer see the new values. Links are
 * read with GetIOSettingsLinkFirst and then GetIOSettingsLinkNext, which share one position stored
 * in the object. The overall status is worked out on demand and remembered until its flag is
 * reset.
 */
#include "marlun/services/io/MarlunIOSettings.h"

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"
#include "marlun/services/io/MarlunZeitschaltuhr.h"

#include <stdexcept>

namespace
{
const QString kSource = QStringLiteral("IO Settings");
const QString kCacheSource = QStringLiteral("marlun_IOSettingsCacheInterface");
const QString kTable = QStringLiteral("RUVO_IO_FUNKTIONEN");
const QString kLinkTable = QStringLiteral("RUVO_IO_FUNKTIONEN_GRUPPE");
} // namespace

// Maps the stored number to the enum; a number outside 1 and 2, such as 0 or 7, becomes ofNone, so
// an unexpected row cannot drive a relay.
TRelayOutputFunction OutputFunctionOf(int32_t value)
{
    return value == 1 ? ofGroupFailure : value == 2 ? ofConfirmSwitch : ofNone;
}

// Only 1 selects the week program; other numbers fall back to the digital input.
TIOInputFunction InputFunctionOf(int32_t value)
{
    return value == 1 ? ifTimer : ifDigital;
}

// ---------------------------------------------------------------------------
// One IO's entry

TIOCacheEntry::TIOCacheEntry(int32_t IOID, bool Active, int32_t SetValue1, int32_t SetValue2,
                             TRelayOutputFunction OutputFunction, TIOEntryType EntryType, TIOInputFunction InputFunction,
                             const QString &SwitchTimes)
    : FEntryType(EntryType), FIOID(IOID), FActive(Active), FSetValue1(SetValue1), FSetValue2(SetValue2),
      FOutputFunction(OutputFunction), FInputFunction(InputFunction)
{
    // Uses the setter so that texts from the database are normalised in the same way as those from
    // SetIOSettings.
    SetSwitchTimes(SwitchTimes);
}

// Stands for "no row, no right or read error". The IOID of -1 lets TIOManager::Init tell it from a
// real entry, and being inactive it is never switched. Each call makes a new object that does not
// enter the cache.
std::shared_ptr<TIOCacheEntry> TIOCacheEntry::Default()
{
    return std::make_shared<TIOCacheEntry>(-1, false, 0, 0, ofNone, iotNormal, ifDigital,
                                           QString(SwitchTimes::kLength, QLatin1Char('0')));
}

// Texts enter an entry only through here. The engine picks characters by quarter number, up to the
// last of the week, without checking the length, so a text must not bypass Normalised.
void TIOCacheEntry::SetSwitchTimes(const QString &times)
{
    FSwitchTimes = SwitchTimes::Normalised(times, kCacheSource);
}

// ---------------------------------------------------------------------------
// Store

TMarlunIOSettings::TMarlunIOSettings(TMarlunDatenbank &DB, TMarlunBerechtigungen &Permissions)
    : TMarlunTemplate(DB, Permissions), FTimeBasis(TManipulateDateTime::Create())
{
}

TMarlunIOSettings::~TMarlunIOSettings()
{
    FTimeBasis->Free();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Freigabe TMarlunIOSettings"));
}

// Asked anew for each statement, so the rows read and written follow the user who is logged in at
// that moment.
int32_t TMarlunIOSettings::configuration() const
{
    return FPermissions.User().ConfigurationID;
}

// Returns true only if CheckGuard reports no refusal. Letter L asks for the read right on
// PermissionObject; the prefix names the calling method in the log texts.
bool TMarlunIOSettings::passRead(const QString &prefix)
{
    TMarlunGuard guard;
    guard.Source = kSource;
    guard.NotLoggedIn = prefix + QStringLiteral(" - Benutzer nicht angemeldet");
    guard.Locked = prefix + QStringLiteral(" - versuchter Funktionsaufruf während gesperrter Anwendung");
    guard.Object = PermissionObject;
    guard.Letter = QLatin1Char('L');
    guard.NoRight = QStringLiteral("Keine Leseberechtigung für Objekt ") + QString::number(PermissionObject);
    return CheckGuard(guard, FPermissions, FDB) == TGuardRefusal::None;
}

// Like passRead but with letter S for the write right. The text for the locked application is
// handed in whole by the caller.
bool TMarlunIOSettings::passWrite(const QString &prefix, const QString &lockedText)
{
    TMarlunGuard guard;
    guard.Source = kSource;
    guard.NotLoggedIn = prefix + QStringLiteral(" - Benutzer nicht angemeldet");
    guard.Locked = lockedText;
    guard.Object = PermissionObject;
    guard.Letter = QLatin1Char('S');
    guard.NoRight = QStringLiteral("Keine Schreibberechtigung für Objekt ") + QString::number(PermissionObject);
    return CheckGuard(guard, FPermissions, FDB) == TGuardRefusal::None;
}

// Checks the right before it looks into the cache, so a cached entry is not given to a user who
// may not read it. The result is never null: callers get a default entry in the failure cases and
// can use it without a test.
std::shared_ptr<TIOCacheEntry> TMarlunIOSettings::GetIOSettings(int32_t IOID)
{
    if (!passRead(QStringLiteral("GetIOSettings")))
        return TIOCacheEntry::Default();
    auto cached = FIOSettingsCache.find(IOID);
    if (cached != FIOSettingsCache.end())
        return cached->second;
    try {
        // Held to the end of the block, so the values are read out of q under the same lock as the
        // query.
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select aktiv, sollwert1, sollwert2, ausgangsfunktion, eingangsfunktion, schaltzeiten "
                                                  "from ruvo_io_funktionen where konfigurationid = ? and ioid = ?"),
                                   {configuration(), IOID});
        // The default entry is not cached, so a row stored later is found by the next call.
        if (!q.next())
            return TIOCacheEntry::Default();
        // The values are taken by column position and have to match the order in the select: 0 is
        // aktiv, 5 is schaltzeiten. The entry is active only for exactly 1.
        auto entry = std::make_shared<TIOCacheEntry>(IOID, q.value(0).toInt() == 1, q.value(1).toInt(),
                                                     q.value(2).toInt(), OutputFunctionOf(q.value(3).toInt()), iotNormal,
                                                     InputFunctionOf(q.value(4).toInt()), q.value(5).toString());
        // Cache and caller share this one object, which is what makes the in-place update in
        // SetIOSettings visible to the engine.
        FIOSettingsCache.emplace(IOID, entry);
        return entry;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Datenbankfehler in GetIOSettings"), e);
        return TIOCacheEntry::Default();
    }
}

// Flattens the shared entry into plain values, so the caller's copy does not follow later changes.
// Without a readable row the result has IOID -1 and active 0.
IOFunctionEntry TMarlunIOSettings::GetIOSettingsCOM(int32_t IOID)
{
    const std::shared_ptr<TIOCacheEntry> e = GetIOSettings(IOID);
    IOFunctionEntry r;
    r.IOID = e->IOID();
    r.active = e->Active() ? 1 : 0;
    r.Setvalue1 = e->SetValue1();
    r.Setvalue2 = e->SetValue2();
    r.OutputFunction = int32_t(e->OutputFunction());
    r.InputFunction = int32_t(e->InputFunction());
    r.SwitchTimes = e->SwitchTimes();
    return r;
}

// Returns 0 on success, -1 if the guard refuses, -2 if the database write fails and -3 for an IOID
// outside 3 to GetIOCount(). The numbers go into the row as given; the conversion to enums happens
// only for the cache entry.
int32_t TMarlunIOSettings::SetIOSettings(int32_t IOID, int32_t Active, int32_t Setvalue1, int32_t Setvalue2,
                                         int32_t OutputFunction, int32_t InputFunction, const QString &SwitchTimes)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("SetIOSettings ID ") + QString::number(IOID));
    if (!passWrite(QStringLiteral("SetIOSettings"),
                   QStringLiteral("GetIOSettings - versuchter Funktionsaufruf während gesperrter Anwendung")))
        return -1;
    // IOs 1 and 2 are reserved; IOs above the box's count would be counted by
    // the status but never driven.
    if (IOID <= 2 || IOID > GetIOCount()) {
        Log()->Send(TLogging::LevelError, kSource,
                    (IOID <= 2 ? QStringLiteral("Zu geringe IOID: ") : QStringLiteral("Zu große IOID: ")) +
                        QString::number(IOID));
        return -3;
    }
    // Reset before the write, so the status is counted afresh afterwards whether the write
    // succeeds or not.
    FIOStatusValid = false;
    const int32_t config = configuration();
    // Declared outside the block, so that the lock and the transaction have ended before the cache
    // is touched.
    bool stored = false;
    {
        // Delete and insert in one transaction: a failed insert keeps the old row.
        auto lock = userdb::Guard(FDB);
        TMarlunTransaction tx(FDB);
        // The chain stops at the first step that fails, and Commit comes last, so it is reached
        // only after both the delete and the insert have worked.
        stored = tx.Active() &&
                 FDB.DeleteSQL(kTable, QStringLiteral("where konfigurationid = ? and ioid = ?"), {config, IOID}, false) &&
                 FDB.InsertSQL(kTable,
                               {{QStringLiteral("konfigurationid"), config},
                                {QStringLiteral("ioid"), IOID},
                                {QStringLiteral("aktiv"), Active},
                                {QStringLiteral("sollwert1"), Setvalue1},
                                {QStringLiteral("sollwert2"), Setvalue2},
                                {QStringLiteral("ausgangsfunktion"), OutputFunction},
                                {QStringLiteral("eingangsfunktion"), InputFunction},
                                {QStringLiteral("schaltzeiten"), SwitchTimes}},
                               false) &&
                 tx.Commit();
    }
    // Leaves the cache as it was, in step with the row that is still stored.
    if (!stored)
        return -2;
    auto cached = FIOSettingsCache.find(IOID);
    if (cached == FIOSettingsCache.end()) {
        // The engine cannot hold this new object yet; for this IO it may still hold a default
        // entry, and TIOManager::Init binds it to the new one.
        FIOSettingsCache.emplace(IOID, std::make_shared<TIOCacheEntry>(
                                           IOID, Active == 1, Setvalue1, Setvalue2, OutputFunctionOf(OutputFunction),
                                           iotNormal, InputFunctionOf(InputFunction), SwitchTimes));
    } else {
        // Changed in place: the engine holds this object.
        TIOCacheEntry &e = *cached->second;
        e.FActive = Active == 1;
        e.FSetValue1 = Setvalue1;
        e.FSetValue2 = Setvalue2;
        // Confirming a switch reads this value live, but the group failure function was copied
        // into the fans by TIOManager::AddFanEntry, so a change of that one takes effect at the
        // next Init.
        e.FOutputFunction = OutputFunctionOf(OutputFunction);
        e.FInputFunction = InputFunctionOf(InputFunction);
        e.SetSwitchTimes(SwitchTimes);
    }
    return 0;
}

// Stores the link in the table only; the engine's fan lists pick it up at the next Init. EntryType
// is written as given and interpreted when the links are read: 0 is a group, 1 a fan. The return
// codes are those of SetIOSettings.
int32_t TMarlunIOSettings::AddIOSettingsLink(int32_t IOID, int32_t ID, int32_t EntryType)
{
    if (!passWrite(QStringLiteral("AddIOSettingsLink"),
                   QStringLiteral("AddIOSettingsLink - versuchter Funktionsaufruf während gesperrter Anwendung")))
        return -1;
    if (IOID <= 2 || IOID > GetIOCount()) {
        Log()->Send(TLogging::LevelError, kSource,
                    (IOID <= 2 ? QStringLiteral("AddIOSettingsLink - angegebene IOID zu klein: ")
                               : QStringLiteral("AddIOSettingsLink - angegebene IOID zu groß: ")) +
                        QString::number(IOID));
        return -3;
    }
    const bool ok = FDB.InsertSQL(kLinkTable,
                                  {{QStringLiteral("konfigurationid"), configuration()},
                                   {QStringLiteral("eintragtyp"), EntryType},
                                   {QStringLiteral("id"), ID},
                                   {QStringLiteral("ioid"), IOID}},
                                  false);
    if (!ok) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("Datenbankfehler in GetIOSettings: IOID ") + QString::number(IOID) +
                        QStringLiteral(" ID: ") + QString::number(ID));
        return -2;
    }
    return 0;
}

int32_t TMarlunIOSettings::DeleteIOSettingsLink(int32_t IOID, int32_t ID)
{
    if (!passWrite(QStringLiteral("DeleteIOSettingsLink"),
                   QStringLiteral("DeleteIOSettingsLink - versuchter Funktionsaufruf während gesperrter Anwendung")))
        return -1;
    if (IOID <= 2 || IOID > GetIOCount()) {
        Log()->Send(TLogging::LevelError, kSource,
                    (IOID <= 2 ? QStringLiteral("DeleteIOSettingsLink - angegebene IOID zu klein: ")
                               : QStringLiteral("DeleteIOSettingsLink - angegebene IOID zu groß: ")) +
                        QString::number(IOID));
        return -3;
    }
    // Removing the last link of an active IO turns the status from 1 to 2, so the remembered value
    // can no longer be used.
    FIOStatusValid = false;
    if (!FDB.DeleteSQL(kLinkTable, QStringLiteral("where konfigurationid = ? and ioid = ? and id = ?"),
                       {configuration(), IOID, ID}, false)) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("Datenbankfehler in DeleteIOSettingsLink IOID: ") + QString::number(IOID) +
                        QStringLiteral(" ID: ") + QString::number(ID));
        return -2;
    }
    return 0;
}

// Reads all links of the IO into FLinks at once and returns the first. The database lock is
// released before the caller handles a link, so the caller may query the database between two
// links. A new call discards a walk that is still under way.
TIOSettingsLink TMarlunIOSettings::GetIOSettingsLinkFirst(int32_t IOID)
{
    FLinks.clear();
    FLinkPos = 0;
    // Closed before the guard and the query, so that after a refusal or an error
    // GetIOSettingsLinkNext returns an empty link and not one of an earlier IO.
    FLinkOpen = false;
    if (!passRead(QStringLiteral("GetIOSettings")))
        return {};
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select id, eintragtyp from ruvo_io_funktionen_gruppe "
                                                  "where konfigurationid = ? and ioid = ? order by id"),
                                   {configuration(), IOID});
        while (q.next()) {
            const int type = q.value(1).toInt();
            TIOSettingsLink link;
            link.ID = q.value(0).toInt();
            if (type == 0) {
                link.LinkType = ltGroup;
            } else {
                // A type other than 0 and 1 is logged but kept in the list as a fan link.
                if (type != 1)
                    Log()->Send(TLogging::LevelError, kSource,
                                QStringLiteral("GetIOSettingsLinkFirst - Unbekannter Linktyp: ") + QString::number(type));
                link.LinkType = ltFan;
            }
            FLinks.push_back(link);
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Datenbankfehler in GetIOSettings"), e);
        // Rows read before the error are dropped, so a partial list is not handed out. The ID of
        // -2 marks the failure and, being negative, ends the engine's loop.
        FLinks.clear();
        TIOSettingsLink failed;
        failed.ID = -2;
        return failed;
    }
    FLinkOpen = true;
    return GetIOSettingsLinkNext();
}

// With two links stored, GetIOSettingsLinkFirst returns the first, the next call the second, and
// the call after that an empty link, which also closes the walk. Further calls go on returning the
// empty link.
TIOSettingsLink TMarlunIOSettings::GetIOSettingsLinkNext()
{
    if (!FLinkOpen)
        return {};
    if (FLinkPos >= FLinks.size()) {
        FLinkOpen = false;
        FLinks.clear();
        FLinkPos = 0;
        return {};
    }
    return FLinks[FLinkPos++];
}

// 0 means no active IO, 1 that each active IO has at least one link, 2 that some active IO has
// none. Negative values are failures: -1 for a refusal by the guard, -2 for a database error.
int32_t TMarlunIOSettings::GetIOSettingsStatus()
{
    if (FIOStatusValid)
        return FIOSettingsStatus;
    // Returns without setting FIOStatusValid, so a refusal is not remembered and the next call
    // checks again.
    if (!passRead(QStringLiteral("GetIOSettingsStatus")))
        return -1;
    int32_t status = 0;
    try {
        auto lock = userdb::Guard(FDB);
        // The subquery counts the links of each active IO, so one statement is enough for the
        // whole status.
        QSqlQuery q = userdb::Exec(
            FDB, QStringLiteral("select f.ioid, (select count(*) from ruvo_io_funktionen_gruppe g "
                                "where g.konfigurationid = f.konfigurationid and g.ioid = f.ioid) "
                                "from ruvo_io_funktionen f where f.konfigurationid = ? and f.aktiv = 1"),
            {configuration()});
        while (q.next()) {
            // One IO without links decides the result, so the remaining rows need not be read.
            // With 2 links on IO 3 and none on IO 4, status goes to 1 and then to 2.
            if (q.value(1).toInt() == 0) {
                status = 2;
                break;
            }
            status = 1;
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Datenbankfehler in GetIOSettingsStatus"), e);
        status = -2;
    }
    FIOSettingsStatus = status;
    FIOStatusValid = true;
    return status;
}

bool TMarlunIOSettings::HasActiveTimerIOSettings()
{
    if (FIOSettingsCache.size() < size_t(GetIOCount())) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("IO Einträge müssen erst geladen werden"));
        // Called for its side effect of filling the cache; the returned entries are not needed
        // here.
        for (int32_t io = 1; io <= GetIOCount(); ++io)
            GetIOSettings(io);
    }
    // Needs only one match: an active normal entry whose input function is the week program.
    for (const auto &[io, e] : FIOSettingsCache)
        if (e->Active() && e->EntryType() == iotNormal && e->InputFunction() == ifTimer)
            return true;
    return false;
}

// Resetting the flag is what forces the new count; the stored number is not looked at while the
// flag is false.
void TMarlunIOSettings::ForceStatusReload()
{
    FIOSettingsStatus = -1;
    FIOStatusValid = false;
}

// Throws on a text that is not a date, before the clock is touched, so an earlier setting stays in
// force.
void TMarlunIOSettings::SetFakeDate(const QString &Date)
{
    const std::optional<QDate> date = DateTexts::TextToDate(Date);
    if (!date)
        throw std::runtime_error(("Kein gültiges Datum: " + Date).toStdString());
    FTimeBasis->SetDate(TManipulateDateTime::FromDate(*date));
}

// Sets only the time of day, as SetFakeDate sets only the date, and throws in the same way on an
// unreadable text.
void TMarlunIOSettings::SetFakeTime(const QString &Time)
{
    const std::optional<QTime> time = DateTexts::TextToTime(Time);
    if (!time)
        throw std::runtime_error(("Keine gültige Uhrzeit: " + Time).toStdString());
    FTimeBasis->SetTime(TManipulateDateTime::FromTime(*time));
}

void TMarlunIOSettings::StopFakeDateTime()
{
    FTimeBasis->StopManipulation();
}
