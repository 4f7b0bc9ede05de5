#pragma once
// Figures of the computer and of the process for the administrator console:
// system memory (from /proc/meminfo), the allocator's state (glibc), the
// rows of the system list, and the low-memory watch with its 90 % threshold.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

// System memory in bytes.
struct TSystemMemory
{
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalSwap = 0;   // the page file
    uint64_t freeSwap = 0;
    uint64_t totalVirtual = 0; // commit limit
    uint64_t availVirtual = 0; // commit limit minus what is committed (0 when over-committed)

    // Used shares in % (100 minus the free share, to the nearest whole
    // number; 0 when there is none of that kind).
    int PhysUsedPercent() const;
    int SwapUsedPercent() const;
    int VirtualUsedPercent() const;
};

// Parses the text of /proc/meminfo; nothing when MemTotal is missing.
std::optional<TSystemMemory> ParseMemInfo(const QByteArray &text);
// Reads /proc/meminfo; nothing when it cannot be read.
std::optional<TSystemMemory> ReadSystemMemory();

// The allocator's state: small blocks are the fast-bin chunks, medium blocks
// the chunks of the heap arenas, large blocks the separately mapped ones.
struct TMemManState
{
    uint64_t smallCount = 0;
    uint64_t smallBytes = 0;
    uint64_t mediumCount = 0;
    uint64_t mediumReserved = 0;
    uint64_t mediumAllocated = 0;
    uint64_t largeCount = 0;
    uint64_t largeReserved = 0;
    uint64_t largeAllocated = 0;
};
TMemManState ReadMemManState();

// allocated / reserved * 100 to the nearest whole number, "n.a." when nothing
// is reserved.
QString UsageText(uint64_t allocated, uint64_t reserved);

// One row of a figures list: caption, value and unit.
struct TFigureRow
{
    QString caption;
    QString value;
    QString unit;
};

// "Globale Speicherdaten": sizes in MB (integer division by 1,048,576).
QList<TFigureRow> GlobalMemoryRows(const std::optional<TSystemMemory> &mem);
// "Anwendungsbezogene Daten".
QList<TFigureRow> ApplicationMemoryRows(const std::optional<TMemManState> &state);

// The system list: computer name, user name, operating system, program
// version and start time (value only; unit empty).
QList<TFigureRow> SystemRows(const QDateTime &startTime);

// Sends the low-memory report once when the memory load or the swap usage
// reaches 90 %, and again only after both have fallen below 90 %.
class TMemoryWatch
{
public:
    static constexpr int kThresholdPercent = 90;
    // True when the report is to be sent now.
    bool Check(const TSystemMemory &mem);
    bool Reported() const { return FMemoryLow; }

private:
    bool FMemoryLow = false;
};

// Runs the low-memory watch on a timer: reads the system memory every
// interval and calls onLow when the report is due.
class TMemoryMonitor
{
public:
    static constexpr int kIntervalMs = 5000;
    explicit TMemoryMonitor(std::function<void()> onLow,
                            std::function<std::optional<TSystemMemory>()> read = ReadSystemMemory,
                            int intervalMs = kIntervalMs);
    // One check now.
    void Check();

private:
    std::function<void()> FOnLow;
    std::function<std::optional<TSystemMemory>()> FRead;
    TMemoryWatch FWatch;
    QTimer FTimer;
};

// Date and time as the console shows them.
QString ConsoleDate(const QDateTime &t);
QString ConsoleTime(const QDateTime &t);
