#pragma once
// The failure log (RUVO_FEHLERLOG): one row per failure that a fan or a
// control computer reported, numbered over all configurations. The failure
// reaction writes rows; the failure list counts, walks, filters,
// acknowledges and deletes them.
//
// Filters come as value and switch pairs; a filter applies only when its
// switch is 1. Every value travels as a bound parameter: list texts are split
// like a comma text (commas, blanks and control characters separate items, a
// part in double quotes keeps them) and get one placeholder per item; date
// texts are read with the common date helper and bound as dates. A list that
// gives no item or a date that cannot be read makes the statement invalid:
// the call logs it and answers as for a database error.
//
// A walk (First, then Next until returncode is not 0) reads its rows at First
// and serves them from memory, so saves and counts in between do not end it.
//
// No failure row is lost to a database that cannot be written: a row whose
// insert fails for a lost connection or a full disk waits in memory (at
// most MaxWaiting rows; the oldest are kept, later ones are counted as
// dropped) and so does every later row, in order. A lost connection is
// opened again once the server takes connections; a full disk is tried
// again as it is. The waiting rows are written, oldest first, by a retry
// every RetryMs (a new row meanwhile only joins them, so that a burst of
// failures makes no burst of attempts). Every change of the state is logged
// at its level whatever the log switches say and reported through
// OnStateChanged.
//
// A database on a server is watched while the connection step stands, so
// that a lost server is noticed also when no failure comes: every WatchMs
// a TCP connect to the server's port, which never blocks the thread and is
// given up after ProbeMs. A server that does not take it makes the state
// "connection lost" at once; once it answers again the connection is opened
// anew, the rows that waited are written and the state goes back. While the
// watch finds the server silent, nothing else tries to reach it (a connect
// to a host that does not answer would hold the thread). An embedded
// database has no server to lose and is not watched.
//
// Every row that is kept goes into a journal file in the data folder
// (JournalPath(), owner-only) when it is kept: one line per row, appended
// and synced to the disk at once, so that a kill or a power cut loses no
// row that waits. Memory holds at most MaxWaiting of them in order (the
// newest state of a fan is read there); beyond it, and behind rows that
// only the journal holds, rows are in the journal alone. A row that the
// journal cannot take (the data folder is not writable or full) waits in
// memory only, and the log says so once. The rows are written oldest
// first, those of an earlier run (WriteJournalRows, once the connection
// step stands) before those of this one, each with its own time; a row
// that is written leaves the journal, and the journal goes once none is
// left. Each row has a key of its own; before the commit of its insert
// the journal gets the number the row takes, after it a line that the row
// is written. A row whose number is in the journal without that second
// line (the program ended between the commit and it, or the answer to the
// commit was lost) is looked up by its number before it is written again:
// if the row at that number is this row, it is not written twice.
// Every line carries its own check sum. A journal with a line that is not
// whole (a write cut short by a kill or a power cut) or whose check sum
// does not match is renamed (kept aside, named in the log); its good rows
// are written. Journals of an earlier version (rows without a key) are
// read as well.

#include "marlun/types/MarlunRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QTcpSocket;
class TMarlunBerechtigungen;
class TMarlunDatenbank;
class TMarlunFCLFehler;

struct TFailureFilter
{
    int32_t IDFrom = 0;
    int32_t IDFromFilter = 0;
    QString DateFrom;
    int32_t DateFromFilter = 0;
    QString DateUntil;
    int32_t DateUntilFilter = 0;
    QString Interfaces;
    int32_t InterfacesFilter = 0;
    QString Fans;
    int32_t FansFilter = 0;
    QString Failures;
    int32_t FailuresFilter = 0;
    int32_t AcknowledgedFilter = 0;
};

// A statement with its values.
struct TFailureQuery
{
    QString SQL;
    QVariantList Binds;
};

// Whether failure rows reach the database (the numbers travel in event 220).
enum class TFailureLogState : int32_t {
    Written = 0,
    ConnectionLost = 1,
    DiskFull = 2,
    // Not a state: a row that the database refuses (logged, not kept).
    WriteFailed = 3,
    // The database answers, but the journal cannot take the number a
    // journal row is to be written at: nothing is committed, the rows wait.
    JournalFailed = 4,
};

class TMarlunFehler
{
public:
    // Rows kept at most, and the bound between two tries while rows wait
    // (tests make them smaller).
    static inline size_t MaxWaiting = 10000;
    static inline int RetryMs = 2000;
    // The watch of a database server: the time between two probes (read
    // when the object is made) and the bound of one.
    static inline int WatchMs = 3000;
    static inline int ProbeMs = 2000;

    // FCLFailures is the API object's field that holds the current error-word
    // table; the reference follows a table made anew.
    TMarlunFehler(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr,
                  const std::unique_ptr<TMarlunFCLFehler> &FCLFailures);
    ~TMarlunFehler();

    // The items of a list text, as a comma text is split: separators are
    // commas and characters up to the blank; "..." keeps them ("" inside is
    // one quote). A comma right before the end adds an empty item.
    static QStringList SplitListText(const QString &text);

    // The count (Count true) or list statement over the configuration's
    // rows; nullopt (logged) for an empty list with its switch on or a date
    // that cannot be read.
    std::optional<TFailureQuery> BuildFailureQuerySQL(const TFailureFilter &filter, bool Count, int32_t ConfigurationID);

    // Entries of the user's configuration that the filter selects; 0 on a
    // database error. No guard (the API object adds one).
    int32_t GetFailureCount(const TFailureFilter &filter);
    // returncode 0 an entry, -1 refused (no user, locked), -2 no (further)
    // entry, a database error or an invalid filter.
    FailureEntry GetFailureFirst(const TFailureFilter &filter);
    FailureEntry GetFailureNext();
    // The entries of a configuration, newest first, without guard (the
    // failure reaction's report walks); returncode 0, or -2 on an error.
    int32_t ReadFailures(const TFailureFilter &filter, int32_t ConfigurationID, std::vector<FailureEntry> &out);

    // 0 done (also for a number that does not exist), -1 refused or without
    // "S" on 4016, -2 database error.
    int32_t AcknowledgeFailure(int32_t FailureID);
    // The same for a list, in one transaction: every row as one by one, or
    // none (a failure rolls back and gives -2). 0 also for an empty list.
    int32_t AcknowledgeFailures(const QVector<int32_t> &FailureIDs);
    // 0 done, -1 refused or database error, -2 without "S" on 4015.
    int32_t DeleteFailureEntries(int32_t startID, int32_t endID);

    // Writes one row for the configuration: the new number, or -1 when
    // nothing was written now (highest number unreadable, insert failed;
    // kept to be written later when the connection is lost or the disk
    // full, see above; nothing before the connection step). An
    // interface that cannot be read is logged and leaves the interface text
    // empty; the row is written all the same.
    int32_t SaveError(const QDateTime &TimeStamp, int32_t FailureCode, const QString &FanAddress, int32_t FanInterface,
                      int32_t ConfigurationID);
    // The failure codes of the newest entry of a fan in the configuration's
    // log, in the order they were written (the rows of one answer share
    // its time); rows that still wait in memory count as the newest.
    // nullopt when the log holds no row of the fan or cannot tell now (no
    // connection step, rows in the journal, a database error).
    std::optional<QList<int32_t>> LastFanCodes(int32_t ConfigurationID, int32_t FanInterface, const QString &FanAddress);
    // A row of code kComputerLostCode for a control computer that cannot be reached: true
    // when it was written or waits to be written (see above), false (logged)
    // when it could not be written.
    // savedID, when given, receives the new row's number (-1 when the row
    // waits for the database or could not be kept).
    bool LogPCConnectionError(const QString &PCIPAddress, const QDateTime &TimeStamp, int32_t ConfigurationID,
                              int32_t *savedID = nullptr);
    // A row of code kLineDownCode for a bus interface (a converter, a line)
    // that the communication process reports lost: the interface's address,
    // no fan address. The list gives it the word kLineDownWord.
    int32_t LogLineDown(int32_t InterfaceID, const QDateTime &TimeStamp, int32_t ConfigurationID);
    static constexpr int32_t kLineDownCode = -4;
    static inline const QString kLineDownWord = QStringLiteral("ERR_LINE_DOWN");
    // The row of a lost control computer (code -3) has no word of the error
    // table either; the list gives it this one, so that every reader of the
    // list (the main program, the reports, another station) can name it.
    static constexpr int32_t kComputerLostCode = -3;
    static inline const QString kComputerLostWord = QStringLiteral("ERR_COMPUTER_LOST");

    TFailureLogState State() const { return FState; }
    // Rows that wait in memory and in the journal.
    size_t Waiting() const { return FWaiting.size() + FJournalRows; }
    // The journal of the rows that wait, in the data folder.
    static QString JournalPath();
    // Reads the journal left by an earlier run and writes its rows (kept
    // aside first when damaged); called once the connection step stands.
    void WriteJournalRows();
    // Puts every row that still waits and is not yet there into the
    // journal (the end of the object): the number of rows it holds then, -1
    // when it could not be written (logged).
    int64_t KeepWaitingRowsInJournal();
    int64_t Dropped() const { return FDropped; }
    // Writes the rows that wait, oldest first, after opening a lost
    // connection again; true when none waits any more.
    bool WriteWaitingRows();
    // Called after every change of State() or Dropped().
    std::function<void(TFailureLogState state, size_t waiting, int64_t dropped)> OnStateChanged;

private:
    struct TWaitingRow
    {
        QDateTime TimeStamp;
        int32_t FailureCode = 0;
        QString FanAddress;
        int32_t FanInterface = -1; // -1: InterfaceText holds the text
        QString InterfaceText;
        int32_t ConfigurationID = 0;
        // Its key in the journal, and whether its line is there.
        QByteArray Key;
        bool InJournal = false;
        // The number an insert of it took whose commit may have happened
        // (0: none).
        int32_t MaybeID = 0;
    };
    // The address text of a configuration's interface; the caller holds the
    // database lock. Throws on a database error.
    std::optional<QString> interfaceTextOf(int32_t ConfigurationID, int32_t InterfaceID);
    // The new number (or the number it is found at, see above), or -1 when
    // the row could not be written.
    int32_t writeRow(TWaitingRow &row);
    // Whether the row is the one at its MaybeID; nullopt on a database error.
    std::optional<bool> isWrittenAt(const TWaitingRow &row);
    // Writes the row, or keeps it to be written later: the new number, 0
    // when it waits, -1 when it is not written.
    int32_t saveOrKeep(TWaitingRow row);
    void keep(TWaitingRow row);
    // Writes one kept row; a row the database refuses is logged and done.
    // False (reason set) when it must wait.
    bool writeKept(TWaitingRow &row, TFailureLogState &reason);
    // Writes the rows of the journal, then those only in memory; true when
    // none is left.
    bool writeKeptRows(TFailureLogState &reason);
    // The journal: appends a line (synced when asked), appends the rows
    // only in memory (in order; false when one could not go), reads the
    // rows that are not written yet (kept aside first when damaged, gone
    // when none is left) and replaces it.
    bool appendJournalLine(const QByteArray &line, bool sync);
    bool journalMemoryRows();
    static QByteArray journalLine(const TWaitingRow &row);
    static QByteArray markLine(char kind, const QByteArray &key, int32_t id = 0);
    // A row's line, and its number line when it has a number.
    static QByteArray rowLines(const TWaitingRow &row);
    // damaged: the journal at its place is damaged or unreadable (not kept
    // aside and replaced); writtenKeys: the keys the journal has a
    // "written" line for.
    std::vector<TWaitingRow> readJournal(bool &damaged, std::unordered_set<std::string> *writtenKeys = nullptr);
    bool replaceJournal(const std::vector<TWaitingRow> &rows);
    // The journal's rows in <journal>.neu, synced (error: errno when not).
    bool writeReplacement(const std::vector<TWaitingRow> &rows, int &error);
    // A damaged journal kept aside and replaced by its good rows; false
    // (logged) when it is left in place.
    bool putDamagedJournalAside(const std::vector<TWaitingRow> &rows, int bad, bool cut);
    void journalProblem(const QString &text);
    // Why the last write failed.
    TFailureLogState failureReason();
    // Whether the last write failed on another transaction's lock (a lock
    // conflict, a deadlock, an update conflict): the row must wait, it is
    // not refused.
    bool waitsForOtherWriter() const;
    // Logs a row the database refuses, with its values.
    void tellRefused(const TWaitingRow &row);
    // reason: what the log line names as the cause (empty: the last error
    // of the SQL layer).
    void setState(TFailureLogState state, const QString &reason = QString());
    void report(const QString &reason = QString());
    // Opens the lost connection anew; false (state lost) when it fails.
    bool reconnect();
    // A probe of the watched server, and its result.
    void watch();
    void probeAnswered(bool answers);

    FailureEntry nextFromWalk();
    int32_t insertRow(const QDateTime &TimeStamp, int32_t FailureCode, const QString &FanAddress,
                      const QString &InterfaceText, int32_t ConfigurationID,
                      const std::function<bool(int32_t id)> &beforeCommit = {});

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    const std::unique_ptr<TMarlunFCLFehler> &FFCLFailures;
    std::vector<FailureEntry> FWalk;
    size_t FWalkPos = 0;
    bool FWalkOpen = false;
    std::deque<TWaitingRow> FWaiting;
    int64_t FDropped = 0;
    // Rows that only the journal holds (not in FWaiting).
    size_t FJournalRows = 0;
    bool FJournalProblemTold = false;
    // Rows found at the number the journal gave them (see writeRow), and
    // kept rows the database refused.
    size_t FFoundWritten = 0;
    size_t FRefused = 0;
    // Set by writeRow when the number of a journal row could not be put
    // into the journal before its commit (nothing was committed).
    bool FNumberNotJournaled = false;
    // Rows in FWaiting whose line is not in the journal; whether the last
    // read of the journal failed (its rows are then written from memory).
    size_t FNotInJournal = 0;
    bool FJournalUnreadable = false;
    // The last told reason why a damaged journal stays in place.
    QString FDamagedJournalTold;
    TFailureLogState FState = TFailureLogState::Written;
    QTimer FRetry;
    bool FWriting = false;
    QTimer FWatch;
    QTimer FProbeBound;
    std::unique_ptr<QTcpSocket> FProbe;
    QString FProbeServer; // "host:port" of the running probe
    // The last probe found the server answering (true for a database that
    // is not watched).
    bool FServerAnswers = true;
};
