/*
 * Keeps the time switch data of the current user's configuration in the database and does the
 * arithmetic for positions in the week program. Apart from the second step of the link walk, a
 * public operation logs its call, asks the permission guard and only then touches the database.
 * Reads run a query under the database lock and turn an exception into -1 values, while writes go
 * through the helpers of the database class and report their outcome as a code. The link walk is
 * the one part with state between calls: its first step copies the links into the object and the
 * next step hands them out from there.
 */
#include "marlun/services/io/MarlunZeitschaltuhr.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

#include <QDate>

namespace
{
const QString kSource = QStringLiteral("marlun_zeitschaltuhr");
const TMarlunGuards kGuards(kSource, {.NoRight = QStringLiteral(": keine Berechtigung für Objekt ID ")});
const QString kGlobal = QStringLiteral("RUVO_ZEITSCHALTUHR");
const QString kDetails = QStringLiteral("RUVO_ZEITSCHALTUHRDETAILS");
const QString kLinks = QStringLiteral("RUVO_ZEITSCHALTUHRLUEFTER");
// The placeholder is bound to configuration(), which confines a statement using this clause to the
// rows of one configuration.
const QString kWhereConfig = QStringLiteral("where konfigurationid = ?");
} // namespace

// Whole quarter hours are counted, so minutes within a quarter give the same character. Monday (2)
// 06:40 gives 1 * 96 + 24 + 2 + 1 = 123, and Saturday (7) 23:59 gives 576 + 92 + 3 + 1 = 672. The
// number starts at 1, so the index into a QString is one less. The arguments are not
// range-checked.
int SwitchTimes::CharacterNumber(int weekday, int hour, int minute)
{
    return (weekday - 1) * kPerDay + hour * 4 + minute / 15 + 1;
}

int SwitchTimes::Weekday(const QDate &date)
{
    // The remainder moves Sunday from 7 to 0 and leaves the other days alone: Sunday becomes 1,
    // Monday 2, Saturday 7. An invalid date has day 0 in Qt and therefore also gives 1.
    return date.dayOfWeek() % 7 + 1; // Qt: Monday 1 ... Sunday 7
}

QString SwitchTimes::Normalised(const QString &text, const QString &logSource)
{
    if (text.size() == kLength)
        return text;
    Log()->Send(TLogging::LevelError, logSource,
                QStringLiteral("Längenfehler Schaltzeitenübergabe: Soll: ") + QString::number(kLength) +
                    QStringLiteral(" Ist: ") + QString::number(text.size()));
    // Cutting and filling both work at the end, so the characters that are kept stay at their
    // quarter hour. A text of 670 characters gets two "0", which switches off the last half hour
    // of Saturday; an empty text becomes a week that is off throughout.
    if (text.size() > kLength)
        return text.left(kLength);
    return text + QString(kLength - text.size(), QLatin1Char('0'));
}

TMarlunZeitschaltuhr::TMarlunZeitschaltuhr(TMarlunDatenbank &DB, TMarlunBerechtigungen &Permissions)
    : TMarlunTemplate(DB, Permissions)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Zeitschaltuhrinstanz erzeugt"));
}

TMarlunZeitschaltuhr::~TMarlunZeitschaltuhr()
{
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Zeitschaltuhrinstanz freigegeben"));
}

// Asked anew for each operation instead of being kept in a member, so the store follows the
// configuration of the user held by the permissions.
int32_t TMarlunZeitschaltuhr::configuration() const
{
    return FPermissions.User().ConfigurationID;
}

// True only if the guard finds no reason to refuse. Callers test it before any database access and
// return -1, or a record filled with -1, when it is false.
bool TMarlunZeitschaltuhr::pass(const QString &name, QChar letter)
{
    return CheckGuard(kGuards.Of(name, PermissionObject, letter), FPermissions, FDB) == TGuardRefusal::None;
}

GlobalTimerSettings TMarlunZeitschaltuhr::GetGlobalSettings()
{
    // These values stand for a refusal, a configuration without a row and a database error alike;
    // only the log tells them apart.
    GlobalTimerSettings r{-1, -1};
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("GetGlobalSettings"));
    if (!pass(QStringLiteral("GetGlobalSettings"), QLatin1Char('L')))
        return r;
    try {
        // Declared before the query, so the query object is destroyed first and the lock covers it
        // until the end.
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select aktiv, interval from ruvo_zeitschaltuhr where konfigurationid = ?"),
                                   {configuration()});
        if (q.next()) {
            r.active = q.value(0).toInt();
            r.interval = q.value(1).toInt();
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("DB Fehler in GetGlobalSettings: "), e);
        // Set back as a whole, so that a failure part way through reading cannot return one real
        // value beside a -1.
        r = {-1, -1};
    }
    return r;
}

int32_t TMarlunZeitschaltuhr::SetGlobalSettings(bool Active, int32_t Interval)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("SetGlobalSettings"));
    if (!pass(QStringLiteral("SetGlobalSettings"), QLatin1Char('S')))
        return -1;
    const int aktiv = Active ? 1 : 0;
    const int32_t config = configuration();
    // Insert the configuration's row, or update the one that is there; the
    // existence test and the write share one transaction.
    bool inserted = false;
    // Stays false if the transaction does not start, the count is negative, the write fails or the
    // commit fails; all four end in -2.
    bool stored = false;
    {
        // The inner block releases the transaction and then the lock before the outcome is logged.
        auto lock = userdb::Guard(FDB);
        TMarlunTransaction tx(FDB);
        if (tx.Active()) {
            // A negative count matches neither branch below, so a failed count is not mistaken for
            // a missing row and nothing is written.
            const int rows = FDB.GetCount(kGlobal, kWhereConfig, false, {config});
            if (rows == 0) {
                inserted = FDB.InsertSQL(kGlobal,
                                         {{QStringLiteral("konfigurationid"), config},
                                          {QStringLiteral("aktiv"), aktiv},
                                          {QStringLiteral("interval"), Interval}},
                                         false);
                stored = inserted;
            } else if (rows > 0) {
                stored = FDB.UpdateSQL(kGlobal, {{QStringLiteral("aktiv"), aktiv}, {QStringLiteral("interval"), Interval}},
                                       kWhereConfig, {config}, false);
            }
            // The commit is attempted only after a successful write; otherwise the transaction
            // object leaves the block uncommitted.
            stored = stored && tx.Commit();
        }
    }
    // Insert and update differ only in the text they log; both return 0 once committed.
    if (stored && inserted) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("SetGlobalSettings: erfolgreich"));
        return 0;
    }
    const QString text = QStringLiteral("SetGlobalSettings: ") + QString::number(aktiv);
    Log()->Send(stored ? TLogging::LevelDetail : TLogging::LevelError, kSource, text);
    return stored ? 0 : -2;
}

TimerTimeDefinition TMarlunZeitschaltuhr::GetTimeSettings(int32_t ID)
{
    TimerTimeDefinition r{-1, -1, QString(), -1};
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("GetTimeSettings"));
    (void)ID; // the configuration keeps one definition; its first is the answer
    if (!pass(QStringLiteral("GetTimeSettings"), QLatin1Char('L')))
        return r;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select reduktion1, reduktion2, zeiten, zeittyp from ruvo_zeitschaltuhrdetails "
                                                  "where konfigurationid = ? order by zeitdetailid"),
                                   {configuration()});
        // Only one row is taken, and the ordering makes it the lowest id: with definitions 4 and 7
        // stored, 4 is returned. The week program comes back as stored, without passing through
        // SwitchTimes::Normalised.
        if (q.next()) {
            r.SetValueRate1 = q.value(0).toInt();
            r.SetValueRate2 = q.value(1).toInt();
            r.Times = q.value(2).toString();
            r.TimeType = q.value(3).toInt();
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("DB Fehler in GetTimeSettings: "), e);
        r = {-1, -1, QString(), -1};
    }
    return r;
}

int32_t TMarlunZeitschaltuhr::InsertTimeDefinition(int32_t SetValueRate1, int32_t SetValueRate2, const QString &Times)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("InsertTimeDefinition"));
    if (!pass(QStringLiteral("InsertTimeDefinition"), QLatin1Char('S')))
        return -1;
    // Until the database class reports the system as started, nothing is inserted and the caller
    // gets the same code as for a database failure.
    if (!FDB.FSystemStarted)
        return -2;
    // Highest id + 1, read in the inserting transaction: the key of the table
    // refuses a second row with the highest id.
    const int id = FDB.InsertWithNewId(kDetails, QStringLiteral("zeitdetailid"), configuration(),
                                       {{QStringLiteral("reduktion1"), SetValueRate1},
                                        {QStringLiteral("reduktion2"), SetValueRate2},
                                        {QStringLiteral("zeiten"), Times},
                                        {QStringLiteral("zeittyp"), 1}});
    // A valid new id is above 0, so 0 and negative results count as failure. The id appears only
    // in the log; the caller receives just the code.
    const QString text = QStringLiteral("InsertTimeDefinition: ") + QString::number(id);
    Log()->Send(id > 0 ? TLogging::LevelDetail : TLogging::LevelError, kSource, text);
    return id > 0 ? 0 : -2;
}

int32_t TMarlunZeitschaltuhr::DeleteTimeDefinition(int32_t id)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("DeleteTimeDefinition. ID: ") + QString::number(id));
    if (!pass(QStringLiteral("DeleteTimeDefinition"), QLatin1Char('S')))
        return -1;
    // Both conditions are needed: the id alone could name a definition that belongs to another
    // configuration.
    const bool ok = FDB.DeleteSQL(kDetails, QStringLiteral("where konfigurationid = ? and zeitdetailid = ?"),
                                  {configuration(), id}, false);
    Log()->Send(ok ? TLogging::LevelDetail : TLogging::LevelError, kSource,
                QStringLiteral("Zeitschaltuhrdefinition gelöscht: ") + QString::number(id));
    return ok ? 0 : -2;
}

int32_t TMarlunZeitschaltuhr::InsertTimeDefinitionLink(int32_t EntryType, int32_t ID, int32_t TimeDefinitionID)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("InsertTimeDefinitionLink. ID: ") + QString::number(ID));
    if (!pass(QStringLiteral("InsertTimeDefinitionLink"), QLatin1Char('S')))
        return -1;
    // The entry type and both ids are written as given; this method does not look up whether the
    // fan, zone or definition exists.
    const bool ok = FDB.InsertSQL(kLinks,
                                  {{QStringLiteral("konfigurationid"), configuration()},
                                   {QStringLiteral("eintragtyp"), EntryType},
                                   {QStringLiteral("id"), ID},
                                   {QStringLiteral("zeitdetailid"), TimeDefinitionID}},
                                  false);
    Log()->Send(ok ? TLogging::LevelDetail : TLogging::LevelError, kSource,
                QStringLiteral("InsertTimeDefinitionLink: ") + QString::number(ID));
    return ok ? 0 : -2;
}

int32_t TMarlunZeitschaltuhr::DeleteTimeDefinitionLink(int32_t ID)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("DeleteTimeDefinitionLink. ID: ") + QString::number(ID));
    if (!pass(QStringLiteral("DeleteTimeDefinitionLink"), QLatin1Char('S')))
        return -1;
    const bool ok =
        FDB.DeleteSQL(kLinks, QStringLiteral("where konfigurationid = ? and id = ?"), {configuration(), ID}, false);
    Log()->Send(ok ? TLogging::LevelDetail : TLogging::LevelError, kSource,
                QStringLiteral("DeleteTimeDefinitionLink: ") + QString::number(ID));
    return ok ? 0 : -2;
}

int32_t TMarlunZeitschaltuhr::DeleteAllTimeDefinitionLinks()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("DeleteAllTimeDefinitionLinks"));
    if (!pass(QStringLiteral("DeleteAllTimeDefinitionLinks"), QLatin1Char('S')))
        return -1;
    return FDB.DeleteSQL(kLinks, kWhereConfig, {configuration()}, false) ? 0 : -2;
}

// The object holds a single walk, and a new call drops the previous one before the permission
// check. After a refusal or a database error the next step therefore returns -1, -1 and not
// leftovers of an older walk. Links added or deleted during a walk show up only after another call
// of this method.
FanTimerEntry TMarlunZeitschaltuhr::GetFirstFanTimerSettingsEntry()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("GetFirstFanTimerSettingsEntry"));
    FLinks.clear();
    FLinkPos = 0;
    FLinkOpen = false;
    if (!pass(QStringLiteral("GetFirstFanTimerSettingsEntry"), QLatin1Char('L')))
        return {-1, -1};
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select id, zeitdetailid from ruvo_zeitschaltuhrluefter where konfigurationid = ?"),
                                   {configuration()});
        // The query sets no order, so callers cannot rely on the sequence of the links.
        while (q.next())
            FLinks.push_back({q.value(0).toInt(), q.value(1).toInt()});
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("DB Fehler in GetFirstFanTimerSettingsEntry: "), e);
        FLinks.clear();
        return {-1, -1};
    }
    // Opened only after the complete read. With no links stored, the call below closes the walk
    // again at once and returns the end mark.
    FLinkOpen = true;
    return GetNextFanTimerSettingsEntry();
}

FanTimerEntry TMarlunZeitschaltuhr::GetNextFanTimerSettingsEntry()
{
    // No permission check is needed here, because the walk is open only if the first step passed
    // its own.
    if (!FLinkOpen)
        return {-1, -1};
    // With two links, the first step returns index 0, the next call index 1, and the call after
    // that ends the walk and frees the list. Further calls stop at the test above.
    if (FLinkPos >= FLinks.size()) {
        FLinkOpen = false;
        FLinks.clear();
        FLinkPos = 0;
        return {-1, -1};
    }
    return FLinks[FLinkPos++];
}
