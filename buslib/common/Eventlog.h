#pragma once
// Numbered event entries of a bus library ("Windows event log" of the
// design). Each library has one TEventlog with its source name (the library
// file's name without extension) and its message table; an entry is written
// as one syslog line carrying the source and the event id, and is handed to
// a capturing sink when one is installed in the process (tests).
//
// The syslog ident is process-wide, so it is left alone: the source is part
// of every line instead.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

namespace buslib {

// Entry types of the log.
enum TEventType : uint16_t {
    EventError = 1,
    EventWarning = 2,
    EventInformation = 4,
};

// Categories used by the bus libraries.
enum TEventCategory : uint16_t {
    CategoryStartEnd = 1,
    CategoryConnect = 2,
    CategorySendReceive = 3,
};

// One message of a library's message table; the text is UTF-8 and holds the
// inserts %1, %2, ... .
struct TEventMessage
{
    uint32_t id;
    const char *text;
};

// One entry as handed to a capturing sink (plain C layout: the sink may live
// in another module of the process).
struct TEventlogEntry
{
    const char *source;   // UTF-8
    uint32_t id;
    uint16_t type;        // TEventType
    uint16_t category;
    const char *text;     // UTF-8, inserts filled in
};

// A capturing sink: installed process-wide (see TEventCapture). While one is
// installed, entries go to it instead of syslog.
struct TEventlogSinkHook
{
    void (*write)(void *context, const TEventlogEntry *entry);
    void *context;
};

class TEventlog
{
public:
    // sourceName: "ruvocomlibrary", "modbus", "ruvobusv3"; table: the
    // library's messages; messageFile: the library module's path.
    TEventlog(const QString &sourceName, std::span<const TEventMessage> table, const QString &messageFile = QString());

    // The source name of a module file: its file name without extension.
    static QString SourceNameOf(const QString &moduleFile);

    // Registers the source; entries are written only while it is open.
    // Always succeeds here (there is no registry to refuse it).
    bool Open();
    // Deregisters the source.
    void Close();
    bool IsOpen() const { return FOpen; }

    // Writes one entry; the inserts replace %1, %2, ... of the message text.
    // Never throws; a failed write is ignored.
    void Write(TEventType type, uint16_t category, uint32_t id, const QStringList &inserts = {});

    // The text of a message with its inserts ("%n" without insert stays).
    QString Format(uint32_t id, const QStringList &inserts) const;

    QString SourceName() const { return FSourceName; }
    QString MessageFile() const { return FMessageFile; }

    // Installs or removes (nullptr) the process-wide capturing sink. The hook
    // must stay valid while installed. Needs a QCoreApplication (the hook is
    // kept on it so that every bus library of the process finds it).
    static void InstallSink(const TEventlogSinkHook *hook);
    static const TEventlogSinkHook *InstalledSink();

private:
    QString FSourceName;
    QString FMessageFile;
    std::span<const TEventMessage> FTable;
    bool FOpen = false;
};

// Text of an event type for log lines ("Fehler", "Warnung", "Information").
const char *EventTypeName(uint16_t type);

} // namespace buslib
