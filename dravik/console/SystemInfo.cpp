/*
 * Collects memory, allocator and host figures and turns them into caption, value and unit rows for
 * display. System memory text is parsed into bytes with the free amounts held within their totals,
 * and the percentages are derived from that. The row builders accept a missing reading and then
 * leave the values blank while the captions stay. The low-memory part keeps one flag between
 * checks, so a lasting shortage is reported once; the monitor feeds it from a timer and needs a
 * running event loop.
 */
#include "dravik/console/SystemInfo.h"

#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QFile>
#include <QSysInfo>

#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

#include <cmath>

namespace {

constexpr uint64_t kMB = 1048576;

// The free share is rounded, not the used one: 105 free of 1000 is 10.5 %, rounds to 11 and gives
// 89 used. A total of 0, such as a machine without swap, counts as 0 % used and so cannot trigger
// the low-memory report.
int usedPercent(uint64_t total, uint64_t free)
{
    if (total == 0)
        return 0;
    // Without this cap a free amount above the total would give a negative percentage.
    if (free > total)
        free = total;
    return 100 - int(std::lround(double(free) * 100.0 / double(total)));
}

QString number(uint64_t v) { return QString::number(v); }

} // namespace

int TSystemMemory::PhysUsedPercent() const { return usedPercent(totalPhys, availPhys); }
int TSystemMemory::SwapUsedPercent() const { return usedPercent(totalSwap, freeSwap); }
int TSystemMemory::VirtualUsedPercent() const { return usedPercent(totalVirtual, availVirtual); }

std::optional<TSystemMemory> ParseMemInfo(const QByteArray &text)
{
    // Lines "Name:   value kB"; values we do not know are ignored.
    std::optional<uint64_t> total, avail, free, buffers, cached, swapTotal, swapFree, commitLimit, committed;
    for (const QByteArray &raw : text.split('\n')) {
        const int colon = raw.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = raw.left(colon).trimmed();
        // Collapsing the padding first makes the number parts[0] and the unit parts[1], however
        // wide the column is.
        const QList<QByteArray> parts = raw.mid(colon + 1).simplified().split(' ');
        if (parts.isEmpty())
            continue;
        bool ok = false;
        uint64_t v = parts[0].toULongLong(&ok);
        if (!ok)
            continue;
        if (parts.size() > 1 && parts[1] == "kB") {
            // Drops a value whose conversion to bytes would wrap around 64 bits; the field then
            // counts as absent.
            if (v > UINT64_MAX / 1024)
                continue;
            v *= 1024;
        }
        if (name == "MemTotal")
            total = v;
        else if (name == "MemAvailable")
            avail = v;
        else if (name == "MemFree")
            free = v;
        else if (name == "Buffers")
            buffers = v;
        else if (name == "Cached")
            cached = v;
        else if (name == "SwapTotal")
            swapTotal = v;
        else if (name == "SwapFree")
            swapFree = v;
        else if (name == "CommitLimit")
            commitLimit = v;
        else if (name == "Committed_AS")
            committed = v;
    }
    if (!total)
        return std::nullopt;
    TSystemMemory m;
    m.totalPhys = *total;
    // Older kernels give no MemAvailable: free plus the page cache comes close.
    m.availPhys = avail ? *avail : free.value_or(0) + buffers.value_or(0) + cached.value_or(0);
    // The sum of free, buffers and cache is only an estimate, so it is capped to keep available
    // memory within the total.
    m.availPhys = qMin(m.availPhys, m.totalPhys);
    m.totalSwap = swapTotal.value_or(0);
    m.freeSwap = qMin(swapFree.value_or(0), m.totalSwap);
    // Without a commit limit, RAM plus swap serves as the virtual total.
    m.totalVirtual = commitLimit.value_or(m.totalPhys + m.totalSwap);
    const uint64_t used = committed.value_or(0);
    // Both numbers are unsigned, so subtracting when more is committed than the limit would wrap
    // to a huge value; 0 is given instead.
    m.availVirtual = used < m.totalVirtual ? m.totalVirtual - used : 0;
    return m;
}

std::optional<TSystemMemory> ReadSystemMemory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseMemInfo(f.readAll());
}

TMemManState ReadMemManState()
{
    const struct mallinfo2 mi = mallinfo2();
    TMemManState s;
    s.smallCount = mi.smblks;
    s.smallBytes = mi.fsmblks;
    s.mediumCount = mi.ordblks;
    s.mediumReserved = mi.arena;
    s.mediumAllocated = mi.uordblks;
    s.largeCount = mi.hblks;
    // Reserved and allocated come from the same counter, so the utilisation of large blocks is
    // 100, or "n.a." when there are none.
    s.largeReserved = mi.hblkhd;
    s.largeAllocated = mi.hblkhd;
    return s;
}

QString UsageText(uint64_t allocated, uint64_t reserved)
{
    // Also keeps the division below from running with a zero divisor. As an example, 300 of 400
    // bytes gives "75".
    if (reserved == 0)
        return QStringLiteral("n.a.");
    return QString::number(std::lround(double(allocated) * 100.0 / double(reserved)));
}

QList<TFigureRow> GlobalMemoryRows(const std::optional<TSystemMemory> &mem)
{
    const QString mb = QStringLiteral("MB");
    // Picks the field through a member pointer and cuts down to whole MB, so 1,500,000,000 bytes
    // shows as 1430. Without a reading the value is empty, yet all six rows remain.
    auto v = [&](uint64_t TSystemMemory::*field) { return mem ? number((*mem).*field / kMB) : QString(); };
    return {
        {QStringLiteral("Physikalischer Speicher"), v(&TSystemMemory::totalPhys), mb},
        {QStringLiteral("Freier physikalischer Speicher"), v(&TSystemMemory::availPhys), mb},
        {QStringLiteral("Größe der Auslagerungsdatei"), v(&TSystemMemory::totalSwap), mb},
        {QStringLiteral("Freie Auslagerungsdatei"), v(&TSystemMemory::freeSwap), mb},
        {QStringLiteral("Größe virtueller Speicher"), v(&TSystemMemory::totalVirtual), mb},
        {QStringLiteral("Freier virtueller Speicher"), v(&TSystemMemory::availVirtual), mb},
    };
}

QList<TFigureRow> ApplicationMemoryRows(const std::optional<TMemManState> &state)
{
    const QString pieces = QStringLiteral("Stück"), kb = QStringLiteral("KB"), pct = QStringLiteral("%");
    auto v = [&](uint64_t TMemManState::*field, uint64_t div) {
        return state ? number((*state).*field / div) : QString();
    };
    auto usage = [&](uint64_t TMemManState::*alloc, uint64_t TMemManState::*reserved) {
        return state ? UsageText((*state).*alloc, (*state).*reserved) : QString();
    };
    // Two rows share the caption "  davon belegt", so they can be told apart only by their
    // position after the medium or the large blocks.
    return {
        {QStringLiteral("Anzahl kleiner Blöcke"), v(&TMemManState::smallCount, 1), pieces},
        {QStringLiteral("Speichergröße kleine Blöcke"), v(&TMemManState::smallBytes, 1024), kb},
        {QStringLiteral("Anzahl mittlerer Blöcke"), v(&TMemManState::mediumCount, 1), pieces},
        {QStringLiteral("Speichergröße mittlere Blöcke"), v(&TMemManState::mediumReserved, 1024), kb},
        {QStringLiteral("  davon belegt"), v(&TMemManState::mediumAllocated, 1024), kb},
        {QStringLiteral("  Ausnutzung"), usage(&TMemManState::mediumAllocated, &TMemManState::mediumReserved), pct},
        {QStringLiteral("Anzahl großer Blöcke"), v(&TMemManState::largeCount, 1), pieces},
        {QStringLiteral("Speichergröße große Blöcke"), v(&TMemManState::largeReserved, 1024), kb},
        {QStringLiteral("  davon belegt"), v(&TMemManState::largeAllocated, 1024), kb},
        {QStringLiteral("Ausnutzung"), usage(&TMemManState::largeAllocated, &TMemManState::largeReserved), pct},
    };
}

QString ConsoleDate(const QDateTime &t) { return t.toString(QStringLiteral("dd.MM.yyyy")); }
QString ConsoleTime(const QDateTime &t) { return t.toString(QStringLiteral("HH:mm:ss")); }

QList<TFigureRow> SystemRows(const QDateTime &startTime)
{
    QString user;
    // getpwuid() gives null when the effective user has no account entry, and its result lives in
    // static storage, so the name is copied out at once.
    if (const passwd *pw = getpwuid(geteuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    // Falls back to the environment where the account lookup gave no name, as can happen in a
    // container.
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    const QString os = QSysInfo::prettyProductName() + QStringLiteral(" ") + QSysInfo::kernelType() +
                       QStringLiteral(" ") + QSysInfo::kernelVersion() + QStringLiteral(" ") +
                       QSysInfo::currentCpuArchitecture();
    return {
        {QStringLiteral("Rechnername"), QSysInfo::machineHostName(), QString()},
        {QStringLiteral("Benutzername"), user, QString()},
        {QStringLiteral("Betriebssystem"), os, QString()},
        {QStringLiteral("Programmversion"), GetFileVersionText(OwnExecutablePath()), QString()},
        {QStringLiteral("Startzeit"), ConsoleDate(startTime) + QStringLiteral(" - ") + ConsoleTime(startTime), QString()},
    };
}

bool TMemoryWatch::Check(const TSystemMemory &mem)
{
    // Reaching the threshold is enough: exactly 90 % counts as low.
    const bool low = mem.PhysUsedPercent() >= kThresholdPercent || mem.SwapUsedPercent() >= kThresholdPercent;
    // The flag turns a state into an event. Loads of 50, 92, 95, 40 and 90 % return false, true,
    // false, false, true.
    if (low && !FMemoryLow) {
        FMemoryLow = true;
        return true;
    }
    // Re-arms only when both RAM and swap are under the threshold; one of them recovering alone is
    // not enough.
    if (!low)
        FMemoryLow = false;
    return false;
}

TMemoryMonitor::TMemoryMonitor(std::function<void()> onLow, std::function<std::optional<TSystemMemory>()> read,
                               int intervalMs)
    : FOnLow(std::move(onLow)), FRead(std::move(read))
{
    FTimer.setInterval(intervalMs);
    // The first check comes one interval after construction, not at once. The timer is also the
    // context object, so the connection ends with it.
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] { Check(); });
    FTimer.start();
}

void TMemoryMonitor::Check()
{
    const std::optional<TSystemMemory> mem = FRead ? FRead() : std::nullopt;
    // A failed reading skips the watch and leaves its flag as it was. The watch is asked before
    // the callback is tested, so the flag is set even when no callback was given.
    if (mem && FWatch.Check(*mem) && FOnLow)
        FOnLow();
}
