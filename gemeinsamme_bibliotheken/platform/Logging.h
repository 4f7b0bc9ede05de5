#pragma once
// Logging facade: one logging object per process. Every module writes its
// diagnostic lines through it with a level (bit value), a category (the
// writing module's name) and a text, optionally with a value.
//
// Switches on the command line (read once, case-sensitive, later ones win):
//   /L            turns logging on
//   /LL<level>    level mask (decimal; default 4095; 0 turns logging off)
//   /LF<file>     write to that file; its folder must exist, else standard error
// Without /LF the lines go to standard error (the live viewer).
//
// Every record is one line of text: a control character in a category, a
// text or a value is written escaped (\n, \r, \t, \xHH, \uHHHH), and the
// items of a list value are joined with "; ".
//
// A log file is bounded: once a line would take it beyond MaxFileBytes it
// is renamed to <file>.1 (an older <file>.1 to <file>.2, and so on; the
// oldest beyond KeptFiles goes) and a new file is begun, so that all files
// together never hold more than (KeptFiles + 1) * MaxFileBytes. Another
// process that rotated the same file first is followed by reopening it.
// An error, warning or exception line that repeats unchanged is written in
// full RepeatsInFull times within RepeatWindowMs; further repeats in that
// window are only counted, and the count follows as one line with
// " (repeated N times)" with the first line after the window ended, or
// when the log ends. A file that cannot be opened, written or rotated is
// named once on standard error; logging goes on there.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

class QObject;

// A currency value: a 64-bit integer in ten-thousandths.
struct TCurrency
{
    int64_t tenThousandths = 0;
};

class TLogging
{
public:
    // Level bits used by the callers of this system.
    enum Level : uint16_t {
        LevelError = 8,
        LevelEnd = 16,
        LevelQuery = 32,
        LevelInfo = 64,
        LevelDetail = 128,
        LevelWarning = 256,
        LevelQueryDetail = 512,
    };

    virtual ~TLogging() = default;

    virtual void Clear();
    virtual void Send(uint16_t level, const QString &category, const QString &msg) = 0;
    virtual void Send(uint16_t level, const QString &category, const QString &msg, int32_t value) = 0;
    virtual void Send(uint16_t level, const QString &category, const QString &msg, int64_t value) = 0;
    virtual void Send(uint16_t level, const QString &category, const QString &msg, long double value) = 0;
    virtual void Send(uint16_t level, const QString &category, const QString &msg, bool value) = 0;
    virtual void Send(uint16_t level, const QString &category, const QString &msg, const QStringList &value) = 0;
    virtual void Send(uint16_t level, const QString &category, const QString &msg, const QObject *value) = 0;
    virtual void Send(uint16_t level, const QString &category, const QString &msg, double value) = 0;
    virtual void Send(uint16_t level, const QString &category, const QString &msg, TCurrency value) = 0;
    virtual void SendImage(uint16_t level, const QString &category, const QString &msg, const QVariant &image) = 0;
    virtual void SendPicture(uint16_t level, const QString &category, const QString &msg, const QVariant &picture) = 0;
    // Written whatever the switches say.
    virtual void SendException(const QString &category, const QString &msg, const std::exception &e) = 0;
    // A line of the level written whatever the switches say: for the few
    // states the site's log must show also with logging off (failures that
    // cannot be written to the database).
    virtual void SendAlways(uint16_t level, const QString &category, const QString &msg) = 0;
    virtual void SendFileVersion(const QString &category, const QString &fileName) = 0;

    // Help text of the command-line switches (empty for the base logger).
    virtual QString GetCommandLineHelpText() const;

    uint32_t LogLevel() const { return FLogLevel; }
    bool Enabled() const { return FEnabled; }
    QString FileName() const { return FFileName; }
    // True when a line of this level would be written.
    bool Wants(uint16_t level) const
    {
        Q_ASSERT_X(!FStrictLevels || (level != 0 && level <= 2048 && (level & (level - 1)) == 0), "Logging",
                   "Unbekannter/nicht unterstützer Level!");
        return FEnabled && (level & FLogLevel) != 0;
    }

    // The message kind of the logging back end for a level.
    static int MessageKind(uint16_t level);

    // A level that is none of the single bits 1 ... 2048 stops with an
    // assertion (debug builds) instead of being logged with the default kind.
    void SetStrictLevels(bool on) { FStrictLevels = on; }

protected:
    uint32_t FLogLevel = 4095;
    QString FFileName;
    bool FEnabled = false;
    uint16_t FFileVersionLevel = 64;
    bool FStrictLevels = false;
};

class TLoggingWin32 : public TLogging
{
public:
    // Reads the switches from the given arguments (the first is the program).
    explicit TLoggingWin32(const QStringList &arguments);
    ~TLoggingWin32() override;

    // The process's logging object, made from the process's command line on
    // the first call.
    static TLogging *GetInstance();

    void Clear() override;
    void Send(uint16_t level, const QString &category, const QString &msg) override;
    void Send(uint16_t level, const QString &category, const QString &msg, int32_t value) override;
    void Send(uint16_t level, const QString &category, const QString &msg, int64_t value) override;
    void Send(uint16_t level, const QString &category, const QString &msg, long double value) override;
    void Send(uint16_t level, const QString &category, const QString &msg, bool value) override;
    void Send(uint16_t level, const QString &category, const QString &msg, const QStringList &value) override;
    void Send(uint16_t level, const QString &category, const QString &msg, const QObject *value) override;
    void Send(uint16_t level, const QString &category, const QString &msg, double value) override;
    void Send(uint16_t level, const QString &category, const QString &msg, TCurrency value) override;
    void SendImage(uint16_t level, const QString &category, const QString &msg, const QVariant &image) override;
    void SendPicture(uint16_t level, const QString &category, const QString &msg, const QVariant &picture) override;
    void SendException(const QString &category, const QString &msg, const std::exception &e) override;
    void SendAlways(uint16_t level, const QString &category, const QString &msg) override;
    void SendFileVersion(const QString &category, const QString &fileName) override;
    QString GetCommandLineHelpText() const override;

    // Arguments of this process as the system started it.
    static QStringList ProcessArguments();

    // The bounds of a log file (defaults that a site never needs to change;
    // tests make them smaller).
    static constexpr qint64 kDefaultMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kDefaultKeptFiles = 4;
    static constexpr int kDefaultRepeatsInFull = 100;
    static constexpr qint64 kDefaultRepeatWindowMs = 60000;
    void SetBounds(qint64 maxFileBytes, int keptFiles, int repeatsInFull = kDefaultRepeatsInFull,
                   qint64 repeatWindowMs = kDefaultRepeatWindowMs);

private:
    void write(int kind, const QString &category, const QString &msg, const QString &value, bool hasValue);
    // Under FLock: one line to the file (rotating it first when it is
    // full) or to standard error.
    void writeLine(const QByteArray &bytes);
    bool rotate();
    void fileProblem(const char *what, int error);
    // Under FLock: the repeat counts of lines whose window ended (all with
    // everything true) are written.
    void flushRepeats(qint64 now, bool everything);

    int FFd = -1; // -1: standard error
    qint64 FFileBytes = 0;
    qint64 FMaxFileBytes = kDefaultMaxFileBytes;
    int FKeptFiles = kDefaultKeptFiles;
    int FRepeatsInFull = kDefaultRepeatsInFull;
    qint64 FRepeatWindowMs = kDefaultRepeatWindowMs;
    bool FFileProblemTold = false;
    struct TRepeat
    {
        qint64 Since = 0;   // start of the window
        int Written = 0;    // lines written in full in the window
        qint64 Counted = 0; // repeats only counted
        QByteArray Prefix;  // kind and category of the line
        QString Text;       // text (and value) of the line
    };
    QHash<QString, TRepeat> FRepeats;
    qint64 FNextSweep = 0;
    std::mutex FLock;
};

// Short form used all over the code: Log()->Send(...).
inline TLogging *Log() { return TLoggingWin32::GetInstance(); }
