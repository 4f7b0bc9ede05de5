// IO engine benchmark: one digital IO linked to a zone of 1,000 fans, its
// input switched on and off by the relay box's input poll (100 ms), the lines
// paced by the sender (15 ms, 20 fans per tick) into a counting callback.
// Prints per pass: ticks of the sender, wall time from the input change seen
// to the last line, and the thread's CPU time per tick.
// Goal: 50 ticks, wall time at most 1.2 x 50 x 15 ms = 900 ms, under 1 ms
// CPU per tick.

#include "marlun/model/FanCacheEntry.h"
#include "marlun/model/IFanCacheReader.h"
#include "marlun/model/ILogicalGroupCacheReader.h"
#include "marlun/services/io/IOSettingsEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace
{
constexpr int kFans = 1000;

class Readers : public IMarlunIOSettingsReader, public ILogicalGroupCacheReader, public IFanCacheReader
{
public:
    Readers()
    {
        entry = std::make_shared<TIOCacheEntry>(3, true, 30, 80, ofNone, iotNormal, ifDigital, QString());
        for (int id = 1; id <= kFans; ++id)
            zone.Add(QStringLiteral("1:%1").arg(id), std::make_unique<TFanCacheEntry>(id, 10, 1, QStringLiteral("1:%1").arg(id)));
    }
    std::shared_ptr<TIOCacheEntry> GetIOSettings(int32_t IOID) override
    {
        return IOID == 3 ? entry : TIOCacheEntry::Default();
    }
    bool HasActiveIOSettings() override { return true; }
    TIOSettingsLink GetIOSettingsLinkFirst(int32_t IOID) override
    {
        walked = IOID != 3;
        return GetIOSettingsLinkNext();
    }
    TIOSettingsLink GetIOSettingsLinkNext() override
    {
        if (walked)
            return {};
        walked = true;
        return {10, ltGroup};
    }
    std::vector<const TLogicalGroupCacheEntry *> getAllEndSubGroups(int32_t) const override { return {}; }
    const TFanGroupList *getFansForGroup(int32_t GroupID) const override { return GroupID == 10 ? &zone : nullptr; }
    const TFanCacheEntry *getFanByID(int32_t) const override { return nullptr; }

    std::shared_ptr<TIOCacheEntry> entry;
    TFanGroupList zone;
    bool walked = true;
};

// Counts the sender's timer events (the only 15 ms timer of the process).
class TickCounter : public QObject
{
public:
    int ticks = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            if (auto *timer = qobject_cast<QTimer *>(watched); timer && timer->interval() == 15)
                ++ticks;
        return false;
    }
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Readers readers;
    TickCounter counter;
    app.installEventFilter(&counter);

    uint8_t inputs = 0;
    bool changeSeen = false;
    QElapsedTimer wall;
    double cpuStart = 0;
    int lines = 0;
    qint64 lastLine = 0;

    TIOManager engine(
        readers, readers, readers, [](uint8_t, uint8_t) { return 0; },
        [&](uint8_t &in) {
            in = inputs;
            return 0;
        },
        [] { return 0; },
        [&](int32_t, const QString &) {
            ++lines;
            lastLine = wall.nsecsElapsed();
        },
        8);
    engine.Init();

    std::printf("ioengine_bench: 1 IO, %d fans, 20 fans per 15 ms tick\n", kFans);
    std::printf("%-6s %8s %8s %12s %14s %10s\n", "pass", "lines", "ticks", "wall [ms]", "CPU/tick [ms]", "goal");
    for (int pass = 1; pass <= 4; ++pass) {
        lines = 0;
        counter.ticks = 0;
        changeSeen = false;
        inputs = pass % 2 ? 4 : 0; // input 3 on, then off
        // The poll notices the change within 100 ms; timing starts there.
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!changeSeen && engine.SenderRunning()) {
                changeSeen = true;
                counter.ticks = 0;
                wall.start();
                cpuStart = threadCpuMs();
            } else if (changeSeen && !engine.SenderRunning()) {
                watch.stop();
                app.quit();
            }
        });
        watch.start();
        app.exec();
        const double cpuPerTick = (threadCpuMs() - cpuStart) / std::max(1, counter.ticks);
        const double wallMs = lastLine / 1e6;
        const bool ok = counter.ticks == 50 && wallMs <= 1.2 * 50 * 15 && cpuPerTick < 1.0;
        std::printf("%-6d %8d %8d %12.1f %14.3f %10s\n", pass, lines, counter.ticks, wallMs, cpuPerTick, ok ? "met" : "missed");
    }
    return 0;
}
