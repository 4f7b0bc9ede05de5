// What the API object's router costs on the road of an FCL line.
//
// Router: an installation of 5,000 fans on 50 interfaces, the odd ones on
// control computer 1 (127.0.0.1), the even ones on computer 2 (127.0.0.2),
// each played by an in-test peer on loopback that speaks the communication
// process's side of the pipe, the control and the data connection. The fan
// list fills the fan cache; then lines for every cached fan go through
// SendFCLCommand of the API object (the static core) in a tight loop, with
// the interface in the line, as argument, or not at all (the cache searches
// every interface), and as SET lines. Printed per kind, the best of three
// turns: the time per line inside SendFCLCommand, the client's hand-off to
// the decoupling thread included (goal: under 20 us), beside the hand-off
// alone (the control-computer entry's SendFCL, no router) for the same lines,
// and lines per second from the first call until the peers have taken every
// line. Every line must reach a peer; none may be answered locally.
//
// Whole path: answers per second from SendFCLCommand of marlun.so to event
// 201 (where the sink takes the answer with GetNextFCLAnswer), through the
// real communication process (dravik) on a site database with 4 Modbus TCP
// interfaces, each with one simulated fan; beside it, in the same run, the
// client benchmark's path for the same lines without the API object and its
// router (a control-computer entry of the client, answers from the answer
// queue). The two paths take turns, twice each; the best run of each is
// compared. Goal: the whole path within 10 % of the client path. The site's
// fans are placed in a zone, since the API object's fan list (and so its fan
// cache) holds placed fans only; the communication process then polls them
// cyclically as well, so both paths answer about half as fast here as in
// client_bench, whose fans are not placed.
//
//   routing_bench [lines per kind, default 50000] [answers through dravik, default 500; 0: the router only]

#include "marlun/model/tests/ClientTestSupport.h"

#include "bench/common/BenchSeed.h"
#include "bench/common/BenchWait.h"
#include "bench/common/ClientPath.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "marlun/api/IruvoMarlun.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/model/DravikEintrag.h"
#include "marlun/model/FCLDecouplingThread.h"
#include "marlun/model/datenmodul.h"
#include "testsupport/database/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
const QString kServerMutex = QStringLiteral("VentiqServerMutex");
constexpr int kFans = 5000;
constexpr int kInterfaces = 50;


// Fan i sits on interface 1 + i mod 50 under the address "i mod 16/i div 16",
// unique in the whole installation, so that a line without an interface
// finds exactly one fan.
int32_t fanInterface(int i) { return 1 + i % kInterfaces; }
QString fanAddress(int i) { return QStringLiteral("%1/%2").arg(i % 16).arg(i / 16); }

bool seedInstallation(TestDatabase &tdb)
{
    QSqlDatabase c = tdb.Open(QStringLiteral("seed"));
    QSqlQuery q(c);
    const QStringList statements = {
        QStringLiteral("insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (1, 2, '127.0.0.2')"),
        QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                       "interfacetyp, interfacename, timeout) select 1, i, 2 - mod(i, 2), '10.0.0.' || i, 2, 4, "
                       "'Strang ' || i, 500 from %1")
            .arg(benchseed::Numbers(kInterfaces)),
        QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) "
                       "select 1, 1000 + i, mod(i, 16) || '/' || (i / 16), 1 + mod(i, 2), 1 + mod(i, %2) from %1")
            .arg(benchseed::Numbers(kFans))
            .arg(kInterfaces),
        QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) select 1, 1, 1000 + i from %1")
            .arg(benchseed::Numbers(kFans)),
    };
    for (const QString &sql : statements)
        if (!q.exec(sql)) {
            std::fprintf(stderr, "seed: %s\n  %s\n", qPrintable(q.lastError().text()), qPrintable(sql));
            return false;
        }
    return true;
}

struct Line
{
    int32_t argument; // the interface argument of SendFCLCommand
    int32_t iface, device; // where the line belongs (for the client's hand-off)
    QString text;
};

struct Kind
{
    const char *name;
    std::vector<Line> lines;
};

// `count` lines of each kind, in turn over every fan.
std::vector<Kind> makeKinds(int count)
{
    std::vector<Kind> kinds = {{"interface in the line, argument 0", {}},
                               {"interface as argument only", {}},
                               {"no interface (cache searched)", {}},
                               {"SET, interface in the line", {}}};
    for (Kind &k : kinds)
        k.lines.reserve(size_t(count));
    for (int n = 0; n < count; ++n) {
        const int i = 1 + n % kFans;
        const int32_t iface = fanInterface(i);
        const int32_t device = 1 + i % 2;
        const QString address = fanAddress(i);
        const QString withInterface = QString::number(iface) + QLatin1Char(':') + address;
        kinds[0].lines.push_back({0, iface, device, QStringLiteral("GET(") + withInterface + QStringLiteral(", SPEED);")});
        kinds[1].lines.push_back({iface, iface, device, QStringLiteral("GET(") + address + QStringLiteral(", SPEED);")});
        kinds[2].lines.push_back({0, iface, device, QStringLiteral("GET(") + address + QStringLiteral(", SPEED);")});
        kinds[3].lines.push_back(
            {0, iface, device, QStringLiteral("SET(") + withInterface + QStringLiteral(", SET_VALUE_PWM, %1);").arg(n % 100)});
    }
    return kinds;
}

struct Taken
{
    double callUs = -1; // per line, inside the sending calls
    double perSecond = -1; // lines taken by the peers
};

// Sends every line with `send` and waits until the peers have them all.
Taken measure(const std::vector<Line> &lines, PeerHost &a, PeerHost &b,
              const std::function<void(const Line &)> &send)
{
    const size_t before = a->DataLineCount() + b->DataLineCount();
    QElapsedTimer clock;
    clock.start();
    for (const Line &l : lines)
        send(l);
    const double callNs = double(clock.nsecsElapsed());
    if (!benchwait::WaitFor([&] { return a->DataLineCount() + b->DataLineCount() >= before + lines.size(); }, 120000,
                            "the peers to take every line"))
        return {};
    const double allNs = double(clock.nsecsElapsed());
    if (a->DataLineCount() + b->DataLineCount() != before + lines.size()) {
        std::fprintf(stderr, "the peers took more lines than were sent\n");
        return {};
    }
    return {callNs / 1e3 / double(lines.size()), double(lines.size()) * 1e9 / allNs};
}

// The remote computer's pipe gets a free port on 127.0.0.2.
bool reserveRemotePipePort(TClientTimings &timings)
{
    QTcpServer slot;
    if (!slot.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0)) {
        std::fprintf(stderr, "127.0.0.2 is not usable: %s\n", qPrintable(slot.errorString()));
        return false;
    }
    timings.remotePipePort = slot.serverPort();
    return true;
}

// Logs in; the fan list fills the fan cache.
bool loginAndListFans(TruvoMarlun &m, RecordingSink &sink)
{
    int32_t v = 0;
    if (m.Advise(&sink) != S_OK || m.InitDatabaseConnection(1, v) != S_OK || v != 0 ||
        m.LoginUser(kAdmin, kAdminPassword, 1, v) != S_OK || v != 1) {
        std::fprintf(stderr, "no connection or login\n");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    int listed = 0;
    FanEntry fan;
    if (m.GetFanFirst(v) != S_OK)
        return false;
    while (m.GetFanNext(fan) == S_OK && fan.LastFan == 0)
        ++listed;
    std::printf("  fan list (fills the cache): %d fans in %.1f ms\n", listed, clock.nsecsElapsed() / 1e6);
    return listed == kFans;
}

// The two peers, half of the interfaces each, with their connections made.
bool startPeers(TruvoMarlun &m, RecordingSink &sink, const TClientTimings &timings, std::unique_ptr<PeerHost> &a,
                std::unique_ptr<PeerHost> &b)
{
    Peer::Options oa;
    oa.localPipe = true;
    oa.scriptInit = true;
    oa.interfaces = kInterfaces / 2;
    oa.echoData = false;
    a = std::make_unique<PeerHost>(oa);
    Peer::Options ob = oa;
    ob.localPipe = false;
    ob.pipeTcpPort = timings.remotePipePort;
    ob.listenAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    b = std::make_unique<PeerHost>(ob);
    int32_t v = 0;
    if (m.InitCommunicationInterfaces(v) != S_OK || v != 0)
        return false;
    return benchwait::WaitFor(
        [&] {
            return sink.events.contains(QStringLiteral("217")) && (*a)->DataConnections() == 1 && (*b)->DataConnections() == 1;
        },
        30000, "both peers' connections");
}

// Per kind, three turns of the hand-off alone and the router with the same
// lines; the best turn of each counts (the machine may be busy). False when
// a step failed or a line was answered locally.
bool measureKinds(int count, TruvoMarlun &m, RecordingSink &sink, PeerHost &a, PeerHost &b)
{
    const std::vector<Kind> kinds = makeKinds(count);
    auto send = [&](const Line &l) { m.SendFCLCommand(l.argument, l.text); };
    TDravikEintrag *const computers[] = {DravikListe::Find(1), DravikListe::Find(2)};
    if (!computers[0] || !computers[1])
        return false;
    auto handOff = [&](const Line &l) { computers[l.iface % 2 == 1 ? 0 : 1]->SendFCL(l.iface, l.device, l.text); };

    // Warm-up: every fan once.
    std::vector<Line> warm(kinds[0].lines.begin(), kinds[0].lines.begin() + std::min<size_t>(kFans, kinds[0].lines.size()));
    if (measure(warm, a, b, send).callUs < 0)
        return false;

    std::printf("  %-36s %-22s %-22s %-14s %s\n", "kind of line", "SendFCLCommand", "hand-off alone", "router's share",
                "lines/s taken by the peers through SendFCLCommand");
    bool allSent = true;
    double worst = 0;
    for (const Kind &k : kinds) {
        Taken route, alone;
        int local = 0;
        for (int turn = 0; turn < 3; ++turn) {
            const Taken h = measure(k.lines, a, b, handOff);
            const int heard = int(sink.events.count(QStringLiteral("201")));
            const Taken r = measure(k.lines, a, b, send);
            if (h.callUs < 0 || r.callUs < 0)
                return false;
            local += int(sink.events.count(QStringLiteral("201"))) - heard;
            if (alone.callUs < 0 || h.callUs < alone.callUs)
                alone = h;
            if (route.callUs < 0 || r.callUs < route.callUs)
                route = r;
        }
        if (local != 0)
            allSent = false;
        worst = std::max(worst, route.callUs);
        std::printf("  %-36s %7.2f us per line    %7.2f us per line    %5.2f us       %8.0f%s\n", k.name, route.callUs,
                    alone.callUs, route.callUs - alone.callUs, route.perSecond,
                    local ? qPrintable(QStringLiteral(" (%1 answered locally!)").arg(local)) : "");
    }
    std::printf("  router: at most %.2f us per line in SendFCLCommand, the hand-off included (goal: under 20 us): %s\n",
                worst, worst < 20 ? "met" : "MISSED");
    return allSent;
}

// The router against the two peers. False when a step failed.
bool routerFigures(int count)
{
    std::printf("Router: %d cached fans on %d interfaces of 2 control computers (in-test peers on loopback), %d lines "
                "per kind\n",
                kFans, kInterfaces, count);
    TestDatabase tdb;
    if (!tdb.IsValid() || !seedInstallation(tdb)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(tdb.Error()));
        return false;
    }
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    TClientTimings &timings = ClientTimings();
    timings.tickMs = 5;
    timings.destroyDrainMs = 100;
    timings.destroyCloseMs = 500;
    // The local process "runs" (the peer): the start timer goes to the pipe.
    NamedMutex serverMutex(kServerMutex);
    if (!serverMutex.Create())
        return false;
    if (!reserveRemotePipePort(timings))
        return false;

    MarlunLibraryStart();
    RecordingSink sink;
    auto m = std::make_unique<TruvoMarlun>();
    std::unique_ptr<PeerHost> a, b;
    struct End
    {
        std::unique_ptr<TruvoMarlun> &m;
        std::unique_ptr<PeerHost> &a, &b;
        ~End()
        {
            m.reset();
            a.reset();
            b.reset();
            DravikListe::Free();
            TFCLDecouplingThread::QuitThread();
            datenmodul()->Close();
            ClientTimings() = TClientTimings();
        }
    } end{m, a, b};

    if (!loginAndListFans(*m, sink) || !startPeers(*m, sink, timings, a, b))
        return false;
    return measureKinds(count, *m, sink, *a, *b);
}

// The whole path through marlun.so.
// Counts the fans' answers to the measured lines; an error answer (such as a
// local ERR_WRONG_INTERFACE for a fan the cache does not hold) fails the run.
class LibrarySink : public clientpath::Sink
{
public:
    IruvoMarlun *m = nullptr;
    int errors = 0;
    HRESULT OnFCLQueryResultAvailable() override
    {
        QString a;
        if (!m || m->GetNextFCLAnswer(a) != S_OK || !a.startsWith(QLatin1String("RETURN")) || !a.contains(match))
            return S_OK;
        if (a.contains(QLatin1String("ERR_"))) {
            if (++errors == 1)
                std::fprintf(stderr, "error answer through marlun.so: %s\n", qPrintable(a));
        } else {
            ++answers;
        }
        return S_OK;
    }
};

clientpath::ClientRun libraryPath(QLibrary &lib, int interfaces, int rounds, const QString &attribute)
{
    clientpath::ClientRun run;
    if (!benchwait::WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000,
                            "the server of the previous run to end"))
        return run;
    auto create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
    IruvoMarlun *m = nullptr;
    if (!create || create(&m) != S_OK) {
        std::fprintf(stderr, "marlun.so: %s\n", qPrintable(lib.errorString()));
        return run;
    }
    LibrarySink sink;
    sink.m = m;
    sink.match = attribute;
    struct End
    {
        IruvoMarlun *m;
        ~End()
        {
            int32_t v = 0;
            m->PrepareCommunicationInterfaceShutdown();
            m->ShutdownCommunicationInterfaces();
            m->LogoutUser(v);
            m->Release();
        }
    } end{m};
    int32_t v = 0;
    if (m->Advise(&sink) != S_OK || m->InitDatabaseConnection(1, v) != S_OK || v != 0 ||
        m->LoginUser(kAdmin, kAdminPassword, 1, v) != S_OK || v != 1 || m->GetFanFirst(v) != S_OK) {
        std::fprintf(stderr, "marlun.so: no connection or login\n");
        return run;
    }
    FanEntry fan;
    while (m->GetFanNext(fan) == S_OK && fan.LastFan == 0) {
    }
    if (m->InitCommunicationInterfaces(v) != S_OK || v != 0 ||
        !benchwait::WaitFor([&] { return sink.allReady && sink.dataReady && sink.interfacesReady >= interfaces; }, 60000,
                            "the start-up through marlun.so"))
        return run;

    const QString get = QStringLiteral("GET(%1:1, ") + attribute + QStringLiteral(");");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        m->SendFCLCommand(0, get.arg(1));
        if (!benchwait::WaitFor([&] { return sink.answers == i + 1 || sink.errors; }, 10000, "an answer through marlun.so") ||
            sink.errors)
            return run;
    }
    run.sequentialMs = clock.nsecsElapsed() / 1e6;

    // One line in flight on each of 4 interfaces.
    const int batches = rounds / 4;
    sink.answers = 0;
    clock.restart();
    for (int b = 0; b < batches; ++b) {
        for (int i = 1; i <= 4; ++i)
            m->SendFCLCommand(0, get.arg(i));
        if (!benchwait::WaitFor([&] { return sink.answers == 4 * (b + 1) || sink.errors; }, 10000,
                                "four answers through marlun.so") ||
            sink.errors)
            return run;
    }
    run.fourMs = clock.nsecsElapsed() / 1e6;
    run.fourAnswers = batches * 4;
    return run;
}

double perSecond(int answers, double ms) { return ms > 0 ? answers * 1000.0 / ms : 0; }

bool wholePathFigures(int rounds)
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QString dravik = bin + QStringLiteral("/dravik");
    if (!QFile::exists(dravik)) {
        std::printf("no dravik program next to the benchmark: the whole path is not measured\n");
        return true;
    }
    std::printf("Whole path: SendFCLCommand of marlun.so to event 201 through the real dravik, 4 Modbus TCP interfaces "
                "with one simulated fan each; beside it the client path without the router (client_bench's), on the same "
                "site, whose fans are placed and so also polled by dravik's cyclic queries\n");
    const QString source = qEnvironmentVariable("VENTIQ_SOURCE_DIR", QStringLiteral(VENTIQ_SOURCE_ROOT));
    clientpath::SimulatedSite site;
    if (!site.Make(4, source + QStringLiteral("/marlun/model/sql/default-modbus.model")) || !site.PlaceFans()) {
        std::fprintf(stderr, "simulated site not made: %s\n", qPrintable(site.db.Error()));
        return false;
    }
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(site.db.Dir()));
    QLibrary lib(bin + QStringLiteral("/marlun.so"));
    if (!lib.load()) {
        std::fprintf(stderr, "%s\n", qPrintable(lib.errorString()));
        return false;
    }
    const QString attribute = QStringLiteral("START_PWM");
    clientpath::ClientRun bestClient, bestLibrary;
    auto better = [](const clientpath::ClientRun &now, clientpath::ClientRun &best) {
        if (best.sequentialMs < 0 || now.sequentialMs < best.sequentialMs)
            best.sequentialMs = now.sequentialMs;
        if (best.fourMs < 0 || now.fourMs < best.fourMs) {
            best.fourMs = now.fourMs;
            best.fourAnswers = now.fourAnswers;
        }
    };
    for (int turn = 1; turn <= 2; ++turn) {
        const clientpath::ClientRun client = clientpath::clientPath(dravik, site.db.Path(), 4, rounds, attribute, 2);
        if (client.fourMs < 0)
            return false;
        const clientpath::ClientRun library = libraryPath(lib, 4, rounds, attribute);
        if (library.fourMs < 0)
            return false;
        std::printf("  turn %d: one line at a time: client path %.0f /s, whole path %.0f /s; 4 interfaces, one line in "
                    "flight each: client path %.0f /s, whole path %.0f /s\n",
                    turn, perSecond(rounds, client.sequentialMs), perSecond(rounds, library.sequentialMs),
                    perSecond(client.fourAnswers, client.fourMs), perSecond(library.fourAnswers, library.fourMs));
        better(client, bestClient);
        better(library, bestLibrary);
    }
    auto line = [](const char *what, double client, double whole) {
        const double share = client > 0 ? 100.0 * whole / client : 0;
        std::printf("  %-38s client path %6.0f answers/s, whole path %6.0f answers/s: %5.1f %% (goal: at least 90 %%): "
                    "%s\n",
                    what, client, whole, share, share >= 90 ? "met" : "MISSED");
    };
    line("best, one line at a time:", perSecond(rounds, bestClient.sequentialMs),
         perSecond(rounds, bestLibrary.sequentialMs));
    line("best, 4 interfaces, one line each:", perSecond(bestClient.fourAnswers, bestClient.fourMs),
         perSecond(bestLibrary.fourAnswers, bestLibrary.fourMs));
    // The communication process of the last run ends before the site goes.
    benchwait::WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000, "dravik to end");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    const int lines = argc > 1 ? std::max(kFans, std::atoi(argv[1])) : 50000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 500;
    QTemporaryDir dir;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/etc")).constData(), 1);
    // The started processes find no credentials file: the embedded engine.
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(dir.path() + QStringLiteral("/none.conf")).constData(), 1);

    if (!routerFigures(lines)) {
        std::fprintf(stderr, "router measurement failed\n");
        return 1;
    }
    if (rounds > 0 && !wholePathFigures(std::max(100, rounds))) {
        std::fprintf(stderr, "whole-path measurement failed\n");
        return 1;
    }
    return 0;
}
