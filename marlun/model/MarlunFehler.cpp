#include "marlun/model/MarlunFehler.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/WriteAll.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "marlun/model/FailureItems.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunFCLFehler.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace
{
const QString kSource = QStringLiteral("marlun_fehler");
const QString kTable = QStringLiteral("RUVO_FEHLERLOG");

const TMarlunGuards kGuards(kSource);

// Runs a statement with a list of values through the SQL layer; throws
// userdb::DbError (statement and driver message, never the values).
QSqlQuery execList(TMarlunDatenbank &db, const QString &sql, const QVariantList &values)
{
    return userdb::ExecList(db, sql, values);
}

// Every object of the process shares the one journal file (one program
// per computer logs failures: the main program runs once).
struct JournalLock
{
    JournalLock() { lock().lock(); }
    ~JournalLock() { lock().unlock(); }
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;
    static std::recursive_mutex &lock()
    {
        static std::recursive_mutex m;
        return m;
    }
};

// A new or renamed entry of the folder reaches the disk with the folder.
void syncFolderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray lineSum(const QByteArray &body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(16);
}

QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}
} // namespace

TMarlunFehler::TMarlunFehler(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr,
                             const std::unique_ptr<TMarlunFCLFehler> &FCLFailures)
    : FDB(Database), FPermissionMgr(PermissionMgr), FFCLFailures(FCLFailures)
{
    FRetry.setSingleShot(false);
    QObject::connect(&FRetry, &QTimer::timeout, &FRetry, [this] { WriteWaitingRows(); });
    FProbeBound.setSingleShot(true);
    QObject::connect(&FProbeBound, &QTimer::timeout, &FProbeBound, [this] { probeAnswered(false); });
    QObject::connect(&FWatch, &QTimer::timeout, &FWatch, [this] { watch(); });
    FWatch.start(WatchMs);
}

TMarlunFehler::~TMarlunFehler()
{
    if (FProbe) {
        QObject::disconnect(FProbe.get(), nullptr, nullptr, nullptr);
        FProbe->abort();
    }
}

QStringList TMarlunFehler::SplitListText(const QString &text)
{
    return ::SplitListText(text);
}

std::optional<TFailureQuery> TMarlunFehler::BuildFailureQuerySQL(const TFailureFilter &f, bool Count,
                                                                 int32_t ConfigurationID)
{
    TFailureQuery q;
    q.SQL = QStringLiteral("select ") +
            (Count ? QStringLiteral("count(*) as fcnt")
                   : QStringLiteral("fehlernummer, datum, zeit, fehlercode, luefteradresse, quittierung, schnittstelle")) +
            QStringLiteral(" from ruvo_fehlerlog where konfigurationid = ? ");
    q.Binds << ConfigurationID;
    auto invalid = [&](const QString &why) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("BuildFailureQuerySQL: ") + why);
        return std::nullopt;
    };
    if (f.IDFromFilter == 1) {
        q.SQL += QStringLiteral("and (fehlernummer >= ?) ");
        q.Binds << f.IDFrom;
    }
    const std::pair<const QString *, const char *> dates[] = {{f.DateFromFilter == 1 ? &f.DateFrom : nullptr, ">="},
                                                             {f.DateUntilFilter == 1 ? &f.DateUntil : nullptr, "<="}};
    for (const auto &d : dates) {
        if (!d.first)
            continue;
        const std::optional<QDate> date = DateTexts::TextToDate(d.first->trimmed());
        if (!date)
            return invalid(QStringLiteral("Datum nicht lesbar: ") + *d.first);
        q.SQL += QStringLiteral("and (datum %1 ?) ").arg(QLatin1String(d.second));
        q.Binds << *date;
    }
    const std::pair<const QString *, const char *> texts[] = {
        {f.InterfacesFilter == 1 ? &f.Interfaces : nullptr, "schnittstelle"},
        {f.FansFilter == 1 ? &f.Fans : nullptr, "luefteradresse"}};
    for (const auto &t : texts) {
        if (!t.first)
            continue;
        const QStringList items = SplitListText(*t.first);
        if (items.isEmpty())
            return invalid(QStringLiteral("leere Liste für ") + QLatin1String(t.second));
        q.SQL += QStringLiteral("and (%1 in (%2)) ").arg(QLatin1String(t.second), placeholders(items.size()));
        for (const QString &item : items)
            q.Binds << item;
    }
    if (f.FailuresFilter == 1) {
        const QStringList items = SplitListText(f.Failures);
        if (items.isEmpty())
            return invalid(QStringLiteral("leere Liste für fehlercode"));
        q.SQL += QStringLiteral("and (fehlercode in (%1)) ").arg(placeholders(items.size()));
        for (const QString &item : items)
            q.Binds << (item == kLineDownWord       ? kLineDownCode
                        : item == kComputerLostWord ? kComputerLostCode
                        : FFCLFailures              ? FFCLFailures->FCLErrorToErrorCode(item)
                                                    : -1);
    }
    if (f.AcknowledgedFilter == 1)
        q.SQL += QStringLiteral(" and (quittierung <> '')");
    else if (f.AcknowledgedFilter == 2)
        q.SQL += QStringLiteral(" and (coalesce(quittierung, '') = '')");
    if (!Count)
        q.SQL += QStringLiteral(" order by fehlernummer descending");
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("BuildFailureQuerySQL: ") + q.SQL);
    return q;
}

int32_t TMarlunFehler::GetFailureCount(const TFailureFilter &filter)
{
    const auto query = BuildFailureQuerySQL(filter, true, FPermissionMgr.User().ConfigurationID);
    if (!query)
        return 0;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = execList(FDB, query->SQL, query->Binds);
        return q.next() ? q.value(0).toInt() : 0;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetFailureCount: ") + QString::fromUtf8(e.what()), e);
        return 0;
    }
}

int32_t TMarlunFehler::ReadFailures(const TFailureFilter &filter, int32_t ConfigurationID, std::vector<FailureEntry> &out)
{
    out.clear();
    const auto query = BuildFailureQuerySQL(filter, false, ConfigurationID);
    if (!query)
        return -2;
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = execList(FDB, query->SQL, query->Binds);
        while (q.next()) {
            FailureEntry e;
            e.ID = q.value(0).toInt();
            e.date = DateTexts::DateToText(q.value(1).toDate());
            e.time = DateTexts::TimeToText(q.value(2).toTime());
            const int32_t code = q.value(3).toInt();
            e.failure = code == kLineDownCode     ? kLineDownWord
                        : code == kComputerLostCode ? kComputerLostWord
                        : FFCLFailures              ? FFCLFailures->ErrorCodeToFCL(code)
                                                    : QString();
            e.FanAddress = q.value(4).toString();
            e.Acknowledger = q.value(5).toString();
            e.interfaceaddress = q.value(6).toString();
            e.returncode = 0;
            out.push_back(std::move(e));
        }
        return 0;
    } catch (const std::exception &e) {
        out.clear();
        Log()->SendException(kSource, QStringLiteral("GetFailureFirst: ") + QString::fromUtf8(e.what()), e);
        return -2;
    }
}

namespace
{
FailureEntry startEntry()
{
    FailureEntry e;
    e.date = QStringLiteral("01.01.2006");
    e.time = QStringLiteral("00:00:00");
    return e;
}
} // namespace

FailureEntry TMarlunFehler::GetFailureFirst(const TFailureFilter &filter)
{
    FailureEntry entry = startEntry();
    FWalk.clear();
    FWalkPos = 0;
    FWalkOpen = false;
    if (!PassGuard(kGuards.Of(QStringLiteral("GetFailureFirst")), FPermissionMgr, FDB, entry.returncode))
        return entry;
    entry.returncode = -2;
    if (ReadFailures(filter, FPermissionMgr.User().ConfigurationID, FWalk) != 0 || FWalk.empty())
        return entry;
    FWalkOpen = true;
    return nextFromWalk();
}

FailureEntry TMarlunFehler::GetFailureNext()
{
    return nextFromWalk();
}

FailureEntry TMarlunFehler::nextFromWalk()
{
    if (!FWalkOpen || FWalkPos >= FWalk.size()) {
        FWalk.clear();
        FWalkPos = 0;
        FWalkOpen = false;
        FailureEntry end;
        end.returncode = -2;
        return end;
    }
    return FWalk[FWalkPos++];
}

int32_t TMarlunFehler::AcknowledgeFailure(int32_t FailureID)
{
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("AcknowledgeFailure"), 4016, QLatin1Char('S'),
                              QStringLiteral(": Keine Berechtigung für Objekt ")),
                   FPermissionMgr, FDB, result))
        return result;
    const TruvoUser &user = FPermissionMgr.User();
    return FDB.UpdateSQL(kTable, {{QStringLiteral("quittierung"), user.UserName}},
                         QStringLiteral("where konfigurationid = ? and fehlernummer = ?"),
                         {user.ConfigurationID, FailureID}, true)
               ? 0
               : -2;
}

int32_t TMarlunFehler::AcknowledgeFailures(const QVector<int32_t> &FailureIDs)
{
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("AcknowledgeFailures"), 4016, QLatin1Char('S'),
                              QStringLiteral(": Keine Berechtigung für Objekt ")),
                   FPermissionMgr, FDB, result))
        return result;
    if (FailureIDs.isEmpty())
        return 0;
    const TruvoUser &user = FPermissionMgr.User();
    // The update of AcknowledgeFailure for each number, run by the engine
    // for a piece of numbers per call (an execute block with the numbers as
    // its values), prepared once for the transaction. The last piece repeats
    // its final number to fill the block, which changes nothing more.
    constexpr qsizetype kPiece = 100;
    QString sql = QStringLiteral("execute block (u type of column ") + kTable +
                  QStringLiteral(".quittierung = ?, c integer = ?");
    QString body;
    for (qsizetype i = 0; i < kPiece; ++i) {
        sql += QStringLiteral(", n%1 integer = ?").arg(i);
        body += QStringLiteral(" update ") + kTable +
                QStringLiteral(" set quittierung = :u where konfigurationid = :c and fehlernummer = :n%1;").arg(i);
    }
    sql += QStringLiteral(") as begin") + body + QStringLiteral(" end");
    auto lock = userdb::Guard(FDB);
    bool began = false;
    try {
        userdb::Begin(FDB);
        began = true;
        {
            // Prepared inside the transaction and gone before its end.
            QSqlQuery q(userdb::Connection(FDB));
            if (!q.prepare(sql))
                throw userdb::DbError((sql + QLatin1Char(' ') + q.lastError().text()).toStdString());
            for (qsizetype from = 0; from < FailureIDs.size(); from += kPiece) {
                q.bindValue(0, user.UserName);
                q.bindValue(1, user.ConfigurationID);
                for (qsizetype i = 0; i < kPiece; ++i)
                    q.bindValue(int(2 + i), FailureIDs.at(std::min(from + i, FailureIDs.size() - 1)));
                if (!q.exec())
                    throw userdb::DbError((sql + QLatin1Char(' ') + q.lastError().text()).toStdString());
            }
        }
        began = false;
        userdb::Commit(FDB);
        return 0;
    } catch (const std::exception &e) {
        userdb::LogStatementError(QStringLiteral("UpdateSQL: "), sql, e);
        if (began)
            userdb::Rollback(FDB);
        return -2;
    }
}

int32_t TMarlunFehler::DeleteFailureEntries(int32_t startID, int32_t endID)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("DeleteFailureEntry: %1 - %2").arg(startID).arg(endID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("DeleteFailureEntry"), 4015, QLatin1Char('S'),
                              QStringLiteral(": keine Berechtigung für Objekt"), -2),
                   FPermissionMgr, FDB, result))
        return result;
    return FDB.DeleteSQL(kTable,
                         QStringLiteral("where (konfigurationid = ?) and (fehlernummer >= ?) and (fehlernummer <= ?)"),
                         {FPermissionMgr.User().ConfigurationID, startID, endID}, true)
               ? 0
               : -1;
}

int32_t TMarlunFehler::insertRow(const QDateTime &TimeStamp, int32_t FailureCode, const QString &FanAddress,
                                 const QString &InterfaceText, int32_t ConfigurationID,
                                 const std::function<bool(int32_t id)> &beforeCommit)
{
    // The number is the highest over all configurations + 1, read inside the
    // inserting transaction; when it cannot be read nothing is written.
    return FDB.InsertWithNewId(kTable, QStringLiteral("fehlernummer"), -1,
                               {{QStringLiteral("konfigurationid"), ConfigurationID},
                                {QStringLiteral("datum"), TimeStamp.date()},
                                {QStringLiteral("zeit"), TimeStamp.time()},
                                {QStringLiteral("fehlercode"), FailureCode},
                                {QStringLiteral("luefteradresse"), FanAddress},
                                {QStringLiteral("quittierung"), QString(QLatin1String(""))},
                                {QStringLiteral("schnittstelle"), InterfaceText}},
                               beforeCommit);
}

std::optional<QString> TMarlunFehler::interfaceTextOf(int32_t ConfigurationID, int32_t InterfaceID)
{
    QSqlQuery q = userdb::Exec(FDB, QStringLiteral("select interfaceadresse from ruvo_interface where konfigurationid = ? and interfaceid = ?"),
                               {ConfigurationID, InterfaceID});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

std::optional<bool> TMarlunFehler::isWrittenAt(const TWaitingRow &row)
{
    try {
        auto lock = userdb::Guard(FDB);
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select konfigurationid, datum, zeit, fehlercode, luefteradresse "
                                                  "from ruvo_fehlerlog where fehlernummer = ?"),
                                   {row.MaybeID});
        if (!q.next())
            return false;
        // The time to the millisecond that the row was kept with.
        return q.value(0).toInt() == row.ConfigurationID && q.value(1).toDate() == row.TimeStamp.date() &&
               q.value(2).toTime().msecsSinceStartOfDay() == row.TimeStamp.time().msecsSinceStartOfDay() &&
               q.value(3).toInt() == row.FailureCode && q.value(4).toString() == row.FanAddress;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("SaveError: ") + QString::fromUtf8(e.what()), e);
        return std::nullopt;
    }
}

int32_t TMarlunFehler::writeRow(TWaitingRow &row)
{
    // An insert whose commit may have happened: the row at its number is
    // this one, or the number went to nothing (or to another row).
    if (row.MaybeID > 0) {
        const std::optional<bool> written = isWrittenAt(row);
        if (!written)
            return -1;
        if (*written) {
            ++FFoundWritten;
            Log()->Send(TLogging::LevelInfo, kSource,
                        QStringLiteral("Fehlerprotokoll: Eintrag %1 war schon geschrieben").arg(row.MaybeID));
            return row.MaybeID;
        }
        row.MaybeID = 0;
    }
    QString interfaceText = row.InterfaceText;
    if (row.FanInterface >= 0) {
        try {
            auto lock = userdb::Guard(FDB);
            if (const std::optional<QString> text = interfaceTextOf(row.ConfigurationID, row.FanInterface))
                interfaceText = *text;
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("SaveError: ") + QString::fromUtf8(e.what()), e);
            interfaceText.clear();
        }
    }
    const int32_t id = insertRow(row.TimeStamp, row.FailureCode, row.FanAddress, interfaceText, row.ConfigurationID,
                                 [&](int32_t taken) {
                                     // On disk before the commit: after a crash
                                     // the number tells whether it happened.
                                     // Without it a journal row committed now
                                     // would be written again from the journal.
                                     row.MaybeID = taken;
                                     if (row.InJournal && !appendJournalLine(markLine('P', row.Key, taken), true)) {
                                         row.MaybeID = 0;
                                         FNumberNotJournaled = true;
                                         return false;
                                     }
                                     return true;
                                 });
    if (id > 0)
        return id;
    return -1;
}

int32_t TMarlunFehler::saveOrKeep(TWaitingRow row)
{
    // Before the connection step there is no database to wait for.
    if (!FDB.FSystemStarted)
        return -1;
    // Rows that wait go first, so that the log keeps the order of events;
    // the retry writes them. A connection known to be lost is not tried.
    if (!FWaiting.empty() || FJournalRows > 0 || FState == TFailureLogState::ConnectionLost) {
        keep(std::move(row));
        return 0;
    }
    const int32_t id = writeRow(row);
    if (id > 0)
        return id;
    // Another writer's lock passes: the row waits for the retry.
    if (waitsForOtherWriter()) {
        keep(std::move(row));
        return 0;
    }
    // A row that the database itself refuses (logged by the SQL layer)
    // would refuse again and hold up every row behind it: only a lost
    // connection or a full disk keeps it.
    const TFailureLogState reason = failureReason();
    if (reason == TFailureLogState::WriteFailed) {
        tellRefused(row);
        return -1;
    }
    keep(std::move(row));
    setState(reason);
    return 0;
}

void TMarlunFehler::keep(TWaitingRow row)
{
    row.Key = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    {
        JournalLock guard;
        // Rows that could not go into the journal before go first, so that
        // the journal keeps the order.
        const bool created = !QFile::exists(JournalPath());
        if (journalMemoryRows() && appendJournalLine(rowLines(row), true)) {
            row.InJournal = true;
            if (created)
                Log()->SendAlways(TLogging::LevelWarning, kSource,
                                  QStringLiteral("Fehlerprotokoll: wartende Einträge stehen im Journal ") + JournalPath());
        }
    }
    if (FJournalRows == 0 && FWaiting.size() < MaxWaiting) {
        if (!row.InJournal)
            ++FNotInJournal;
        FWaiting.push_back(std::move(row));
    } else if (row.InJournal) {
        // Beyond the bound in memory, and behind rows only the journal holds.
        ++FJournalRows;
    } else {
        ++FDropped;
        // The operator learns of the first dropped row at once, then with
        // each further thousand.
        if (FDropped == 1 || FDropped % 1000 == 0)
            report();
    }
    if (!FRetry.isActive())
        FRetry.start(RetryMs);
}

TFailureLogState TMarlunFehler::failureReason()
{
    const QString error = FDB.LastError();
    if (!FDB.ConnectionAnswers())
        return TFailureLogState::ConnectionLost;
    // The engine reports a full disk as an I/O error of its write.
    if (error.contains(QLatin1String("I/O error"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("No space left"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("Disk quota"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("File too large"), Qt::CaseInsensitive))
        return TFailureLogState::DiskFull;
    return TFailureLogState::WriteFailed;
}

bool TMarlunFehler::waitsForOtherWriter() const
{
    const QString error = FDB.LastError();
    return error.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("deadlock"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("update conflict"), Qt::CaseInsensitive);
}

void TMarlunFehler::tellRefused(const TWaitingRow &row)
{
    // Not written and not kept: the operator's log keeps what it said.
    Log()->SendAlways(TLogging::LevelError, kSource,
                      QStringLiteral("Fehlerprotokoll: Eintrag abgewiesen (Zeit %1, Fehlercode %2, Lüfter %3, "
                                     "Schnittstelle %4, Konfiguration %5): %6")
                          .arg(row.TimeStamp.toString(Qt::ISODateWithMs))
                          .arg(row.FailureCode)
                          .arg(row.FanAddress)
                          .arg(row.FanInterface >= 0 ? QString::number(row.FanInterface) : row.InterfaceText)
                          .arg(row.ConfigurationID)
                          .arg(FDB.LastError()));
}

bool TMarlunFehler::reconnect()
{
    QString why;
    if (!FDB.Reconnect(&why)) {
        setState(TFailureLogState::ConnectionLost, why);
        return false;
    }
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Datenbankverbindung wieder aufgebaut"));
    return true;
}

bool TMarlunFehler::WriteWaitingRows()
{
    if (FWriting)
        return Waiting() == 0;
    // A lost connection is opened again also when no row waits (the watch
    // found the server gone and back).
    if (Waiting() == 0 && FState != TFailureLogState::ConnectionLost)
        return true;
    // While the watch finds the server silent it is left to the watch.
    if (FState == TFailureLogState::ConnectionLost && !FServerAnswers)
        return false;
    FWriting = true;
    if (FState == TFailureLogState::ConnectionLost || !FDB.ConnectionAnswers()) {
        if (!reconnect()) {
            FWriting = false;
            return false;
        }
    }
    TFailureLogState reason = TFailureLogState::Written;
    const bool done = writeKeptRows(reason);
    FWriting = false;
    if (!done) {
        setState(reason);
        return false;
    }
    FRetry.stop();
    setState(TFailureLogState::Written);
    return true;
}

void TMarlunFehler::setState(TFailureLogState state, const QString &reason)
{
    if (state == FState)
        return;
    FState = state;
    report(reason);
    if (state == TFailureLogState::Written)
        FDropped = 0;
}

void TMarlunFehler::watch()
{
    if (FProbe)
        return; // one probe at a time
    const std::optional<TMarlunDatenbank::TDatabaseServer> server = FDB.WatchedServer();
    if (!server)
        return;
    FProbeServer = server->Host + QLatin1Char(':') + QString::number(server->Port);
    FProbe = std::make_unique<QTcpSocket>();
    QObject::connect(FProbe.get(), &QTcpSocket::connected, &FWatch, [this] { probeAnswered(true); });
    QObject::connect(FProbe.get(), &QTcpSocket::errorOccurred, &FWatch, [this] { probeAnswered(false); });
    FProbeBound.start(ProbeMs);
    // The name is looked up and the connection made by the event loop.
    FProbe->connectToHost(server->Host, quint16(server->Port));
}

void TMarlunFehler::probeAnswered(bool answers)
{
    if (!FProbe)
        return;
    FProbeBound.stop();
    QTcpSocket *probe = FProbe.release();
    QObject::disconnect(probe, nullptr, nullptr, nullptr);
    probe->abort();
    probe->deleteLater();
    FServerAnswers = answers;
    if (!answers) {
        setState(TFailureLogState::ConnectionLost, QStringLiteral("Datenbankserver antwortet nicht: ") + FProbeServer);
        return;
    }
    if (FState == TFailureLogState::ConnectionLost)
        WriteWaitingRows();
}

void TMarlunFehler::report(const QString &reason)
{
    // Written at its level whatever the log switches say: the operator's
    // log must show where failures may be missing.
    QString text;
    switch (FState) {
    case TFailureLogState::Written:
        text = QStringLiteral("Fehlerprotokoll wird wieder geschrieben; nachgetragen bis auf %1 verworfene Einträge")
                   .arg(FDropped);
        break;
    case TFailureLogState::ConnectionLost:
        text = QStringLiteral("Fehlerprotokoll kann nicht geschrieben werden: Datenbankverbindung verloren");
        break;
    case TFailureLogState::DiskFull:
        text = QStringLiteral("Fehlerprotokoll kann nicht geschrieben werden: kein Platz auf dem Datenträger");
        break;
    case TFailureLogState::JournalFailed:
        text = QStringLiteral("Fehlerprotokoll kann nicht geschrieben werden: das Journal %1 nimmt die Nummer eines "
                              "Eintrags nicht auf, ohne sie würde er doppelt geschrieben")
                   .arg(JournalPath());
        break;
    case TFailureLogState::WriteFailed:
        break;
    }
    if (FState != TFailureLogState::Written) {
        text += QStringLiteral(" (%1 Einträge warten, %2 verworfen)").arg(Waiting()).arg(FDropped);
        const QString cause = reason.isEmpty() ? FDB.LastError() : reason;
        if (!cause.isEmpty())
            text += QStringLiteral(": ") + cause;
    }
    const bool lost = FState != TFailureLogState::Written || FDropped > 0;
    Log()->SendAlways(lost ? TLogging::LevelError : TLogging::LevelInfo, kSource, text);
    if (OnStateChanged)
        OnStateChanged(FState, Waiting(), FDropped);
}

int32_t TMarlunFehler::SaveError(const QDateTime &TimeStamp, int32_t FailureCode, const QString &FanAddress,
                                 int32_t FanInterface, int32_t ConfigurationID)
{
    const int32_t id = saveOrKeep({TimeStamp, FailureCode, FanAddress, FanInterface, QString(), ConfigurationID, {}, false, 0});
    return id > 0 ? id : -1;
}

std::optional<QList<int32_t>> TMarlunFehler::LastFanCodes(int32_t ConfigurationID, int32_t FanInterface,
                                                          const QString &FanAddress)
{
    if (!FDB.FSystemStarted || FJournalRows > 0 || FanAddress.isEmpty())
        return std::nullopt;
    QList<int32_t> codes;
    const TWaitingRow *newest = nullptr;
    for (auto it = FWaiting.rbegin(); it != FWaiting.rend(); ++it) {
        if (it->ConfigurationID != ConfigurationID || it->FanInterface != FanInterface || it->FanAddress != FanAddress)
            continue;
        if (newest && it->TimeStamp != newest->TimeStamp)
            break;
        newest = &*it;
        codes.prepend(it->FailureCode);
    }
    if (newest)
        return codes;
    if (FState == TFailureLogState::ConnectionLost)
        return std::nullopt;
    try {
        auto lock = userdb::Guard(FDB);
        const std::optional<QString> interfaceText = interfaceTextOf(ConfigurationID, FanInterface);
        if (!interfaceText)
            return std::nullopt;
        // Newest first; an answer writes one row per failure word.
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select first 64 fehlercode, datum, zeit from ruvo_fehlerlog where konfigurationid = ? "
                                                  "and luefteradresse = ? and schnittstelle = ? order by fehlernummer descending"),
                                   {ConfigurationID, FanAddress, *interfaceText});
        QVariant date, time;
        while (q.next()) {
            if (!codes.isEmpty() && (q.value(1) != date || q.value(2) != time))
                break;
            date = q.value(1);
            time = q.value(2);
            codes.prepend(q.value(0).toInt());
        }
        if (codes.isEmpty())
            return std::nullopt;
        return codes;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("LastFanCodes: ") + QString::fromUtf8(e.what()), e);
        return std::nullopt;
    }
}

bool TMarlunFehler::LogPCConnectionError(const QString &PCIPAddress, const QDateTime &TimeStamp, int32_t ConfigurationID,
                                         int32_t *savedID)
{
    const int32_t id = saveOrKeep({TimeStamp, kComputerLostCode, QString(QLatin1String("")), -1, PCIPAddress, ConfigurationID, {}, false, 0});
    if (savedID)
        *savedID = id > 0 ? id : -1;
    if (id > 0)
        return true;
    if (id == 0) {
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("LogPCConnectionError: Eintrag wartet auf die Datenbank"));
        return true;
    }
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("LogPCConnectionError: Fehler beim Speichern"));
    return false;
}

int32_t TMarlunFehler::LogLineDown(int32_t InterfaceID, const QDateTime &TimeStamp, int32_t ConfigurationID)
{
    return SaveError(TimeStamp, kLineDownCode, QString(QLatin1String("")), InterfaceID, ConfigurationID);
}

// ---------------------------------------------------------------------------
// The journal of the rows that wait
//
// Its lines, each ending in a tab and the check sum of what comes before:
//   R2 <key> <time> <code> <fan> <interface id> <interface text> <configuration>
//       a row that waits (texts percent-encoded: no tab, no line end);
//   P <key> <number>   its insert took that number, the commit follows;
//   W <key>            the row is written (or refused by the database).
// An earlier version wrote rows as R1 (no key) and nothing else; such a
// row's key is made of its line's place and check sum.

QString TMarlunFehler::JournalPath()
{
    return DatabaseTools::DataFolder() + QStringLiteral("/fehlerprotokoll.journal");
}

QByteArray TMarlunFehler::journalLine(const TWaitingRow &row)
{
    const QByteArray body = "R2\t" + row.Key + '\t' + row.TimeStamp.toString(Qt::ISODateWithMs).toLatin1() + '\t' +
                            QByteArray::number(row.FailureCode) + '\t' + row.FanAddress.toUtf8().toPercentEncoding() +
                            '\t' + QByteArray::number(row.FanInterface) + '\t' +
                            row.InterfaceText.toUtf8().toPercentEncoding() + '\t' +
                            QByteArray::number(row.ConfigurationID);
    return body + '\t' + lineSum(body) + '\n';
}

QByteArray TMarlunFehler::markLine(char kind, const QByteArray &key, int32_t id)
{
    QByteArray body = QByteArray(1, kind) + '\t' + key;
    if (kind == 'P')
        body += '\t' + QByteArray::number(id);
    return body + '\t' + lineSum(body) + '\n';
}

namespace
{
// One line of the journal, read.
struct TJournalLine
{
    char Kind = 0; // 'R' a row, 'P', 'W'
    QByteArray Key;
    int32_t ID = 0;
    QList<QByteArray> RowFields; // time .. configuration
};

// nullopt for a line that is not whole or not good.
std::optional<TJournalLine> parseLine(const QByteArray &line, qsizetype place)
{
    const qsizetype cut = line.lastIndexOf('\t');
    if (cut < 0 || line.mid(cut + 1) != lineSum(line.left(cut)))
        return std::nullopt;
    const QList<QByteArray> f = line.left(cut).split('\t');
    TJournalLine l;
    if (f[0] == "R1" && f.size() == 7) {
        l.Kind = 'R';
        l.Key = "v1-" + QByteArray::number(place) + '-' + line.mid(cut + 1);
        l.RowFields = f.mid(1);
    } else if (f[0] == "R2" && f.size() == 8 && !f[1].isEmpty()) {
        l.Kind = 'R';
        l.Key = f[1];
        l.RowFields = f.mid(2);
    } else if (f[0] == "P" && f.size() == 3 && !f[1].isEmpty()) {
        bool ok = false;
        l.Kind = 'P';
        l.Key = f[1];
        l.ID = f[2].toInt(&ok);
        if (!ok || l.ID <= 0)
            return std::nullopt;
    } else if (f[0] == "W" && f.size() == 2 && !f[1].isEmpty()) {
        l.Kind = 'W';
        l.Key = f[1];
    } else {
        return std::nullopt;
    }
    return l;
}
} // namespace

void TMarlunFehler::journalProblem(const QString &text)
{
    // Told once per object: a folder that cannot be written would say so
    // with every row.
    if (FJournalProblemTold)
        return;
    FJournalProblemTold = true;
    Log()->SendAlways(TLogging::LevelError, kSource, text);
}

bool TMarlunFehler::appendJournalLine(const QByteArray &line, bool sync)
{
    JournalLock guard;
    const QString path = JournalPath();
    const QByteArray name = QFile::encodeName(path);
    const bool existed = ::access(name.constData(), F_OK) == 0;
    // The folder may be writable by the group: a link put in the journal's
    // place is not followed.
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        journalProblem(QStringLiteral("Fehlerprotokoll: Journal %1 kann nicht geschrieben werden (%2)")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    struct stat before {};
    ::fstat(fd, &before);
    // A line cut short before (the program ended in its write) stays a line
    // of its own, so that it cannot spoil this one.
    QByteArray bytes = line;
    char last = '\n';
    if (before.st_size > 0 && ::pread(fd, &last, 1, before.st_size - 1) == 1 && last != '\n')
        bytes.prepend('\n');
    const bool ok = WriteAll(fd, bytes) && (!sync || ::fsync(fd) == 0);
    const int error = errno;
    if (!ok) {
        // A line written in part would spoil the next one too.
        if (::ftruncate(fd, before.st_size) == 0)
            ::fsync(fd);
    }
    ::close(fd);
    if (!ok) {
        journalProblem(QStringLiteral("Fehlerprotokoll: Journal %1 kann nicht geschrieben werden (%2)")
                           .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    if (!existed)
        syncFolderOf(path);
    return true;
}

QByteArray TMarlunFehler::rowLines(const TWaitingRow &row)
{
    // With the number of an insert whose commit may have happened (its
    // answer lost): both in one write, so that no kill can leave the row in
    // the journal without the number that tells whether it is written.
    QByteArray lines = journalLine(row);
    if (row.MaybeID > 0)
        lines += markLine('P', row.Key, row.MaybeID);
    return lines;
}

bool TMarlunFehler::journalMemoryRows()
{
    if (FNotInJournal == 0)
        return true;
    JournalLock guard;
    for (TWaitingRow &row : FWaiting) {
        if (row.InJournal)
            continue;
        if (!appendJournalLine(rowLines(row), true))
            return false;
        row.InJournal = true;
        --FNotInJournal;
    }
    return true;
}

std::vector<TMarlunFehler::TWaitingRow> TMarlunFehler::readJournal(bool &damaged,
                                                                  std::unordered_set<std::string> *writtenKeys)
{
    JournalLock guard;
    damaged = false;
    FJournalUnreadable = false;
    std::vector<TWaitingRow> rows;
    QFile f(JournalPath());
    if (!f.exists())
        return rows;
    if (!f.open(QIODevice::ReadOnly)) {
        damaged = true;
        FJournalUnreadable = true;
        Log()->SendAlways(TLogging::LevelError, kSource,
                          QStringLiteral("Fehlerprotokoll: Journal %1 kann nicht gelesen werden (%2)")
                              .arg(JournalPath(), f.errorString()));
        return rows;
    }
    const QByteArray all = f.readAll();
    f.close();
    QList<QByteArray> lines = all.split('\n');
    // A whole journal ends with a line end; a last line without it was cut
    // short (by a kill or a power cut in its write) and is not read.
    lines.removeLast();
    const bool cut = !all.isEmpty() && !all.endsWith('\n');
    damaged = cut;
    int bad = cut ? 1 : 0;
    std::vector<TWaitingRow> order;
    std::unordered_map<std::string, size_t> byKey;
    std::unordered_map<std::string, bool> written;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<TJournalLine> l = parseLine(lines[i], i);
        std::optional<TWaitingRow> row;
        if (l && l->Kind == 'R') {
            const QList<QByteArray> &fields = l->RowFields;
            TWaitingRow r;
            bool ok1 = false, ok2 = false, ok3 = false;
            r.TimeStamp = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs);
            r.FailureCode = fields[1].toInt(&ok1);
            r.FanAddress = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2]));
            r.FanInterface = fields[3].toInt(&ok2);
            r.InterfaceText = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[4]));
            r.ConfigurationID = fields[5].toInt(&ok3);
            r.Key = l->Key;
            r.InJournal = true;
            if (r.TimeStamp.isValid() && ok1 && ok2 && ok3)
                row = r;
        }
        if (!l || (l->Kind == 'R' && !row)) {
            damaged = true;
            ++bad;
            continue;
        }
        const std::string key = l->Key.toStdString();
        if (row) {
            if (byKey.count(key) == 0) {
                byKey[key] = order.size();
                order.push_back(*row);
            }
        } else if (l->Kind == 'P') {
            if (auto it = byKey.find(key); it != byKey.end())
                order[it->second].MaybeID = l->ID;
        } else {
            written[key] = true;
            if (writtenKeys)
                writtenKeys->insert(key);
        }
    }
    for (TWaitingRow &row : order)
        if (written.count(row.Key.toStdString()) == 0)
            rows.push_back(std::move(row));
    if (damaged && putDamagedJournalAside(rows, bad, cut))
        damaged = false;
    else if (!damaged && rows.empty())
        replaceJournal(rows);
    return rows;
}

bool TMarlunFehler::writeReplacement(const std::vector<TWaitingRow> &rows, int &error)
{
    const QByteArray temporary = QFile::encodeName(JournalPath()) + ".neu";
    // A new file of its own: whatever has the name (a link put there, or a
    // replacement left by a death) goes first.
    if (::unlink(temporary.constData()) != 0 && errno != ENOENT) {
        error = errno;
        return false;
    }
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = errno;
        return false;
    }
    QByteArray all;
    for (const TWaitingRow &row : rows)
        all += rowLines(row);
    const bool ok = WriteAll(fd, all) && ::fsync(fd) == 0;
    if (!ok)
        error = errno;
    ::close(fd);
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

bool TMarlunFehler::putDamagedJournalAside(const std::vector<TWaitingRow> &rows, int bad, bool cut)
{
    // The damaged journal is the only copy of its rows until the
    // replacement with its good rows is on disk: it is kept aside by a
    // second name (a link, so that it never is without one), and only then
    // the replacement takes its place. A replacement that cannot be
    // written leaves it where it is, to be read again.
    const QString path = JournalPath();
    const QByteArray name = QFile::encodeName(path);
    const QByteArray temporary = name + ".neu";
    auto fail = [&](const QString &what, int error) {
        // Told once while it stays so: each retry reads the journal again.
        const QString text = QStringLiteral("Fehlerprotokoll: Journal %1 beschädigt, %2 (%3); es bleibt, wie es ist, "
                                            "seine %4 lesbaren Einträge werden aus ihm nachgetragen")
                                 .arg(path, what, QString::fromLocal8Bit(std::strerror(error)))
                                 .arg(rows.size());
        if (text != FDamagedJournalTold)
            Log()->SendAlways(TLogging::LevelError, kSource, text);
        FDamagedJournalTold = text;
        return false;
    };
    int error = 0;
    if (!rows.empty() && !writeReplacement(rows, error))
        return fail(QStringLiteral("seine lesbaren Einträge können nicht in ein neues Journal geschrieben werden"), error);
    const QString stem = path + QStringLiteral(".beschaedigt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = stem;
    int linked = -1;
    for (int n = 1; n <= 100; ++n) {
        linked = ::link(name.constData(), QFile::encodeName(aside).constData());
        if (linked == 0 || errno != EEXIST)
            break;
        aside = stem + QLatin1Char('-') + QString::number(n);
    }
    if (linked != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return fail(QStringLiteral("kann nicht als %1 aufbewahrt werden").arg(aside), error);
    }
    const bool replaced = rows.empty() ? ::unlink(name.constData()) == 0
                                       : ::rename(temporary.constData(), name.constData()) == 0;
    if (!replaced) {
        error = errno;
        ::unlink(temporary.constData());
        ::unlink(QFile::encodeName(aside).constData());
        return fail(QStringLiteral("kann nicht ersetzt werden"), error);
    }
    syncFolderOf(path);
    FDamagedJournalTold.clear();
    Log()->SendAlways(TLogging::LevelError, kSource,
                      QStringLiteral("Fehlerprotokoll: Journal beschädigt, aufbewahrt als %1; %2 lesbare Einträge "
                                     "werden nachgetragen, nicht lesbare Zeilen ausgelassen: %3%4")
                          .arg(aside)
                          .arg(rows.size())
                          .arg(bad)
                          .arg(cut ? QStringLiteral(" (die letzte unvollständig)") : QString()));
    return true;
}

bool TMarlunFehler::replaceJournal(const std::vector<TWaitingRow> &rows)
{
    JournalLock guard;
    const QString path = JournalPath();
    const QByteArray name = QFile::encodeName(path);
    if (rows.empty()) {
        if (::unlink(name.constData()) != 0 && errno != ENOENT) {
            Log()->SendAlways(TLogging::LevelError, kSource,
                              QStringLiteral("Fehlerprotokoll: Journal %1 kann nicht entfernt werden (%2)")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        syncFolderOf(path);
        return true;
    }
    const QByteArray temporary = name + ".neu";
    int error = 0;
    bool written = writeReplacement(rows, error);
    if (written && ::rename(temporary.constData(), name.constData()) != 0) {
        error = errno;
        written = false;
        ::unlink(temporary.constData());
    }
    if (!written) {
        journalProblem(QStringLiteral("Fehlerprotokoll: Journal %1 kann nicht geschrieben werden (%2)")
                           .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    syncFolderOf(path);
    return true;
}

bool TMarlunFehler::writeKept(TWaitingRow &row, TFailureLogState &reason)
{
    FNumberNotJournaled = false;
    if (writeRow(row) < 0) {
        // Nothing was committed; the journal's folder decides, not the
        // database.
        if (FNumberNotJournaled) {
            reason = TFailureLogState::JournalFailed;
            return false;
        }
        // Another writer's lock passes; the state stays as it is.
        if (waitsForOtherWriter()) {
            reason = FState;
            Log()->Send(TLogging::LevelWarning, kSource,
                        QStringLiteral("Fehlerprotokoll: Eintrag wartet auf einen anderen Schreiber: ") + FDB.LastError());
            return false;
        }
        reason = failureReason();
        if (reason != TFailureLogState::WriteFailed)
            return false;
        reason = TFailureLogState::Written;
        // Refused by the database itself: it would be refused again and
        // hold up every row behind it.
        ++FRefused;
        tellRefused(row);
    }
    // Without it the row is found at its number when the journal is read
    // again.
    if (row.InJournal && !appendJournalLine(markLine('W', row.Key), false))
        Log()->SendAlways(TLogging::LevelWarning, kSource,
                          QStringLiteral("Fehlerprotokoll: Eintrag %1 geschrieben, im Journal %2 nicht vermerkt")
                              .arg(row.MaybeID)
                              .arg(JournalPath()));
    return true;
}

bool TMarlunFehler::writeKeptRows(TFailureLogState &reason)
{
    JournalLock guard;
    reason = TFailureLogState::Written;
    // The journal holds the rows of an earlier run and this run's rows in
    // order; the rows only in memory came after this run's rows in it.
    bool damaged = false;
    std::vector<TWaitingRow> journal;
    // The rows known to be written: read so from the journal, or written
    // from it in this pass.
    std::unordered_set<std::string> written;
    if (QFile::exists(JournalPath()))
        journal = readJournal(damaged, &written);
    size_t done = 0;
    bool stopped = false;
    const size_t foundBefore = FFoundWritten;
    const size_t refusedBefore = FRefused;
    for (; done < journal.size(); ++done) {
        if (!writeKept(journal[done], reason)) {
            stopped = true;
            break;
        }
        written.insert(journal[done].Key.toStdString());
    }
    const size_t refused = FRefused - refusedBefore;
    const std::vector<TWaitingRow> rest(journal.begin() + qsizetype(done), journal.end());
    std::unordered_set<std::string> waiting;
    for (const TWaitingRow &row : rest)
        waiting.insert(row.Key.toStdString());
    std::deque<TWaitingRow> kept;
    size_t mirrored = 0;
    for (TWaitingRow &row : FWaiting) {
        // A row in the journal that waits there too, or that is written, is
        // the journal's; one the journal lacks (it was removed, or its line
        // could not be read) has memory as its only copy, which is written
        // and goes into the journal again while it waits.
        if (row.InJournal && !FJournalUnreadable) {
            const std::string key = row.Key.toStdString();
            if (waiting.count(key) > 0) {
                kept.push_back(row);
                ++mirrored;
                continue;
            }
            if (written.count(key) > 0)
                continue;
            row.InJournal = false;
        }
        if (!stopped && writeKept(row, reason))
            continue;
        stopped = true;
        kept.push_back(row);
    }
    FWaiting = std::move(kept);
    FNotInJournal = size_t(std::count_if(FWaiting.begin(), FWaiting.end(), [](const TWaitingRow &r) { return !r.InJournal; }));
    // The journal's rows that memory does not hold.
    FJournalRows = rest.size() - std::min(rest.size(), mirrored);
    // A damaged journal left in place is not trimmed: that would lose it
    // (its written rows have their "written" lines in it).
    if (done > 0 && !damaged)
        replaceJournal(rest);
    if (const size_t found = FFoundWritten - foundBefore; done > found + refused)
        Log()->SendAlways(TLogging::LevelInfo, kSource,
                          QStringLiteral("Fehlerprotokoll: %1 Einträge aus dem Journal nachgetragen").arg(done - found - refused) +
                              (found > 0 ? QStringLiteral(" (%1 schon vorher geschrieben)").arg(found) : QString()));
    else if (found > 0)
        Log()->SendAlways(TLogging::LevelInfo, kSource,
                          QStringLiteral("Fehlerprotokoll: %1 Einträge des Journals waren schon geschrieben").arg(found));
    if (refused > 0)
        Log()->SendAlways(TLogging::LevelError, kSource,
                          QStringLiteral("Fehlerprotokoll: %1 Einträge des Journals abgewiesen, nicht geschrieben").arg(refused));
    return !stopped && FWaiting.empty() && FJournalRows == 0;
}

void TMarlunFehler::WriteJournalRows()
{
    if (!FDB.FSystemStarted)
        return;
    {
        JournalLock guard;
        if (!QFile::exists(JournalPath()))
            return;
        bool damaged = false;
        const std::vector<TWaitingRow> rows = readJournal(damaged);
        // The rows of an earlier run are older than any that wait now.
        FJournalRows = rows.size();
        if (rows.empty())
            return;
        Log()->SendAlways(TLogging::LevelInfo, kSource,
                          QStringLiteral("Fehlerprotokoll: %1 Einträge im Journal %2 werden nachgetragen")
                              .arg(rows.size())
                              .arg(JournalPath()));
    }
    if (FWaiting.empty() && FState == TFailureLogState::Written) {
        TFailureLogState reason = TFailureLogState::Written;
        if (writeKeptRows(reason))
            return;
        setState(reason);
    }
    if (!FRetry.isActive())
        FRetry.start(RetryMs);
}

int64_t TMarlunFehler::KeepWaitingRowsInJournal()
{
    if (FWaiting.empty())
        return int64_t(FJournalRows);
    JournalLock guard;
    const QString path = JournalPath();
    if (!journalMemoryRows()) {
        const auto missing = std::count_if(FWaiting.begin(), FWaiting.end(), [](const TWaitingRow &r) { return !r.InJournal; });
        Log()->SendAlways(TLogging::LevelError, kSource,
                          QStringLiteral("Fehlerprotokoll: %1 Einträge nicht geschrieben").arg(missing));
        return -1;
    }
    FJournalRows += FWaiting.size();
    FWaiting.clear();
    FNotInJournal = 0;
    Log()->SendAlways(TLogging::LevelWarning, kSource,
                      QStringLiteral("Fehlerprotokoll: %1 Einträge im Journal %2, sie werden beim nächsten Start geschrieben")
                          .arg(FJournalRows)
                          .arg(path));
    return int64_t(FJournalRows);
}
