// The global time switch: (1) rebuilding both command lists for 10,000
// linked ruvoBUS V3 fans of which a quarter are linked twice (alone and
// through their zone; goal under 50 ms); (2) the main thread's longest
// stall while one switch sends 2,000 lines through marlun.so and dravik to
// simulated Modbus fans on 10 lines (goal no stall over 50 ms). Prints both.

#include "bench/common/BenchEnv.h"
#include "testsupport/ventiq/VentiqHarness.h"

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/timeswitch/TimeSwitchWindows.h"
#include "ventiq/timeswitch/UpSchaltuhr.h"
#include "ventiq/timeswitch/UpTimerStatus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
// The time the program sees as the wall clock. It is at namespace scope so that the lambda given
// to SetWallClock can read it without a capture, and it moves only when main assigns it.
QDateTime gNow;

// Times BuildSwitchCommands alone, on nodes built in memory without a database, and returns the
// fastest of five runs in milliseconds.
double rebuildMs()
{
    TECInterfaceList interfaces;
    for (int i = 1; i <= 40; ++i)
        interfaces.AddOrReplace(i, QStringLiteral("127.0.0.1:%1").arg(9000 + i), 1, 1, 4, QString());
    // Owns the nodes; linked holds plain pointers into it, so both must live until the last
    // rebuild.
    std::vector<std::unique_ptr<TStructureTreeNodeData>> nodes;
    QList<const TStructureTreeNodeData *> linked;
    for (int i = 0; i < 10000; ++i) {
        auto n = std::make_unique<TStructureTreeNodeData>(0);
        n->NodeType = stFanNode;
        n->FanInterfaceID = i % 40 + 1;
        // With 40 interfaces, i / 40 is the fan's position on its interface, 0 to 249, split into
        // groups of 19. Fan 9999 is at position 249 on interface 40 and gets "14/3". No two fans
        // share both interface and address.
        n->FanAdress = QStringLiteral("%1/%2").arg(i / 40 / 19 + 1).arg(i / 40 % 19 + 1);
        linked << n.get();
        nodes.push_back(std::move(n));
    }
    // Appends every fourth fan a second time, so the list has 12,500 entries for 10,000 fans.
    for (int i = 0; i < 10000; i += 4)
        linked << nodes[size_t(i)].get();
    TSchaltuhr s;
    TimerTimeDefinition t;
    t.SetValueRate1 = 30;
    t.SetValueRate2 = 80;
    t.Times = QString(672, QLatin1Char('0'));
    t.TimeType = 1;
    s.SetTimes(t);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        s.BuildSwitchCommands(linked, &interfaces);
        best = std::min(best, clock.nsecsElapsed() / 1e6);
    }
    // The repeated entries must collapse into one command per fan; any other size means the timing
    // measured different work.
    if (s.Commands1().size() != 10000)
        std::fprintf(stderr, "unexpected list size %zu\n", s.Commands1().size());
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    // Declared before the application and the harness, so the temporary folder is removed after
    // both are gone.
    QTemporaryDir root;
    benchenv::UseHarnessDirs(root);
    QApplication app(argc, argv);
    benchenv::UseBuildDirs(VENTIQ_SOURCE_DIR);

    const double rebuild = rebuildMs();
    std::printf("rebuild of the lists, 10,000 fans (2,500 twice): %8.2f ms (goal < 50)\n", rebuild);
    // Shows the first result before the long second part, even when the output goes to a file or
    // pipe.
    std::fflush(stdout);

    // 2,000 Modbus fans on 10 simulated lines in one zone linked to the
    // global time switch; '0' until Monday 08:29, '1' from 08:30.
    gNow = QDateTime(QDate(2026, 12, 21), QTime(8, 29, 50));
    // Installed before the harness starts, so that start-up already sees the standing time of
    // Monday 08:29:50.
    TManipulateDateTime::SetWallClock([] { return gNow; });
    RegisterTimeSwitchWindows();
    TFCLAnswerHandler::CreateGlobal();
    TVentiqHarness::Options o;
    o.Fans = 2000;
    o.Interfaces = 10;
    TVentiqHarness h(o);
    if (!h.Start()) {
        std::fprintf(stderr, "harness: %s\n", qPrintable(h.Error()));
        return 1;
    }
    std::string e;
    // 2,000 fans on 10 interfaces make 200 addresses per line. The address is sent in hexadecimal,
    // so 200 becomes c8, and the two register commands follow it.
    for (int a = 2; a <= 200; ++a)
        if (!h.Fan().Command(QStringLiteral("modbus %1").arg(a, 2, 16, QLatin1Char('0')).toStdString(), &e)
            || !h.Fan().Command("holding D0E8 0000", &e) || !h.Fan().Command("input D011 0000", &e)) {
            std::fprintf(stderr, "simulator: %s\n", e.c_str());
            return 1;
        }
    {
        // The rows must be in place before StartMainWindow, since the time switch checked below is
        // built from them. Of the 672 characters in the time string, the first 130 are '0'; at 15
        // minutes each they last 32.5 hours, to 08:30 on the second day.
        QSqlDatabase c = h.Database().Open(QStringLiteral("bench"));
        QSqlQuery q(c);
        for (const QString &s : {QStringLiteral("insert into ruvo_zeitschaltuhrdetails (konfigurationid, zeitdetailid, reduktion1, reduktion2, zeiten, zeittyp) "
                                                "values (1, 1, 30, 80, '%1', 1)")
                                     .arg(QString(130, QLatin1Char('0')) + QString(542, QLatin1Char('1'))),
                                 QStringLiteral("insert into ruvo_zeitschaltuhr (konfigurationid, aktiv, interval) values (1, 1, 15)"),
                                 QStringLiteral("insert into ruvo_zeitschaltuhrluefter (konfigurationid, eintragtyp, id, zeitdetailid) values (1, 1, 2, 1)")})
            if (!q.exec(s)) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                return 1;
            }
        c.close();
    }
    h.Data()->ViewState = TData::TViewState::View;
    if (!h.StartMainWindow(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 600000)) {
        std::fprintf(stderr, "the window did not reach the running state\n");
        return 1;
    }
    // The manager or its global timer may be null. The size check proves that the single linked
    // zone was expanded to all 2,000 fans.
    TSchaltuhr *s = TTimerStatusManager::Instance() ? TTimerStatusManager::Instance()->GlobalTimer() : nullptr;
    if (!s || s->Commands1().size() != 2000) {
        std::fprintf(stderr, "time switch not built\n");
        return 1;
    }
    // The switch of start-up ends first.
    (void)QTest::qWaitFor([s] { return !s->Switching(); }, 600000);
    // A tick at the old time, so that the change of the time slot falls between this tick and the
    // next one.
    s->SwitchTick();
    // Moves the clock from 08:29:50 to 08:30:05, just past the change from '0' to '1'.
    gNow = gNow.addSecs(15);
    // The longest gap between turns of the event loop while the switch runs.
    QElapsedTimer sinceLast, whole;
    qint64 longest = 0;
    QTimer probe;
    // With interval 0 the timer fires on each turn of the event loop, so a handler that blocks for
    // 70 ms shows up as a gap of at least 70 ms.
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceLast.restart());
    });
    // Started before SwitchTick, so that work done directly inside that call counts towards the
    // first gap.
    sinceLast.start();
    whole.start();
    probe.start();
    s->SwitchTick();
    // Waiting here also turns the event loop, which both the probe and the queued work of the
    // switch need. After ten minutes it gives up, and the result is printed as "NOT done".
    const bool done = QTest::qWaitFor([s] { return !s->Switching(); }, 600000);
    probe.stop();
    const qint64 switchMs = whole.elapsed();
    std::printf("one switch, 2,000 lines on 10 lines: %s after %lld ms, %d answers\n", done ? "done" : "NOT done",
                static_cast<long long>(switchMs), s->CommandsDone());
    std::printf("longest stall of the main thread meanwhile:      %8lld ms (goal < 50)\n", static_cast<long long>(longest));
    h.Quit(60000);
    // Reset after Quit, so the shutdown still runs on the substituted clock.
    TManipulateDateTime::SetWallClock(nullptr);
    return 0;
}
