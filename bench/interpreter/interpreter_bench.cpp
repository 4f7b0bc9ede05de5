// Throughput of one FCL interpreter on the real Modbus library against the
// fan simulator, on a pseudo-terminal (no baud pacing) or, with --tcp, on
// loopback TCP: the path of the benchmarks through the communication
// process, which run this program with --tcp as their yardstick.
//
// The design allows one request in flight and waits at least 5 ms after each
// reception before the next request, so the limit is one command per
// (bus round trip + 5 ms). The round trip is measured first with the library
// alone (send, wait for the reply callback), then the interpreter runs GET
// lines back to back. Printed: commands per second, the limit, the share.
//
//   interpreter_bench [commands] [--tcp]   (default 1000)

#include "bench/common/BenchWait.h"
#include "bench/common/InterpreterFigure.h"
#include "dravik/fcl/BusstackApi.h"
#include "dravik/fcl/BusstackSender.h"
#include "dravik/fcl/DynaFCLInterpreter.h"
#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/InMemTables.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int gReplies = 0;
bool gRawConnected = false;

void RawReply(void *, const TAddress *, const TAddress *, const TAnswer *, uint8_t) { ++gReplies; }
void RawTcpEvent(void *, int32_t errCode, int32_t) { gRawConnected = gRawConnected || errCode == 0; }

// The address of the simulator line as the library wants it.
QString LineAddress(const fansim::TSimulatorLine &line, bool tcp)
{
    return tcp ? QStringLiteral("127.0.0.1:%1").arg(line.TcpPort()) : QString::fromStdString(line.PtyPath());
}

struct Options
{
    int commands = 1000;
    bool tcp = false;
};

Options parseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tcp") == 0)
            o.tcp = true;
        else
            o.commands = std::max(50, atoi(argv[i]));
    }
    return o;
}

// Loads the fan into both simulators and opens and starts their lines.
bool startLines(fansim::TFanSimulator &simRaw, fansim::TFanSimulator &simInterp, fansim::TSimulatorLine &lineRaw,
                fansim::TSimulatorLine &lineInterp, bool tcp)
{
    std::string error;
    for (auto *s : {&simRaw, &simInterp})
        if (!s->LoadModel("modbus 11\nholding 0010 04D2\n", &error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            return false;
        }
    const bool opened = tcp ? lineRaw.ListenTcp(0, &error) && lineInterp.ListenTcp(0, &error)
                            : lineRaw.OpenPty(&error) && lineInterp.OpenPty(&error);
    if (!opened) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return false;
    }
    lineRaw.Start();
    lineInterp.Start();
    return true;
}

// The library's own connection and the request it sends.
struct RawPath
{
    TAddress intf, fan, local;
    TAnswer text;
};

bool openRawPath(tbusstackapi &api, const fansim::TSimulatorLine &lineRaw, bool tcp, RawPath &raw)
{
    StringToAddress(LineAddress(lineRaw, tcp), raw.intf);
    StringToAddress(QStringLiteral("11"), raw.fan);
    StringToAddress(QString(), raw.local);
    StringToAnswer(QStringLiteral("ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), raw.text);
    const int32_t opening = tcp ? api.createConnection(ComTypeTCP, &raw.intf, &raw.local, &RawReply, nullptr, &RawTcpEvent, nullptr)
                                : api.createConnectionEx(ComTypeRS232, &raw.intf, &raw.local, &RawReply, nullptr, nullptr,
                                                         nullptr, 19200, 8, 1, 2);
    if (opening != 0 || (tcp && !benchwait::WaitFor([] { return gRawConnected; }, 10000, "the TCP connection"))) {
        std::fprintf(stderr, "connection failed\n");
        return false;
    }
    return true;
}

// The device type with its one attribute, CURRENT_SPEED, and its right.
void fillTables(TInMemTables &tables)
{
    tables.AddDeviceType(10, 2);
    tables.AddRight(5000, QStringLiteral("L"));
    TFCLAttribute a;
    a.FAttributID = 1;
    a.FFclName = QStringLiteral("CURRENT_SPEED");
    a.FGetSet = QStringLiteral("L");
    a.FAttributType = 3;
    a.FAuthorizationID = 5000;
    a.FStackCommandAddress = QStringLiteral("0010");
    a.FStackReadCommand = QStringLiteral("03");
    a.FStackCommandLength = QStringLiteral("0001");
    a.FFormat = QStringLiteral("I");
    tables.AddAttribute(a, 10);
}

// What the interpreter's reader and answer callback count.
struct InterpreterRun
{
    int perRound = 0;
    int allowed = 0; // commands the reader may still hand out in this round
    int answered = 0;
    int wrong = 0;
    QElapsedTimer run;
    bool connected = false;
};

std::unique_ptr<TDynaFCLInterpreter> makeInterpreter(const tbusstackapi &api, InterpreterRun &r, const fansim::TSimulatorLine &lineInterp,
                                                     bool tcp, TFanAnswerCache &cache, TInMemTables &tables, int32_t &result)
{
    TInterfaceParams p;
    p.IntfID = 1;
    p.IntfType = tcp ? ComTypeTCP : ComTypeRS232;
    p.StackID = 2;
    p.Timeout = 500;
    r.connected = !tcp;
    return std::make_unique<TDynaFCLInterpreter>(
        api,
        [&r](const QString &answer) {
            ++r.answered;
            if (answer != QLatin1String("RETURN(GET(1:17, CURRENT_SPEED), 1234);"))
                ++r.wrong;
        },
        [&r] {
            if (r.allowed <= 0)
                return TQueueCommand{};
            // The round is timed from the moment its first command is taken:
            // the idle reader's 10 ms poll before it is no bus time.
            if (r.allowed == r.perRound)
                r.run.start();
            --r.allowed;
            return TQueueCommand{QStringLiteral("GET(1:17, CURRENT_SPEED);"), 10};
        },
        LineAddress(lineInterp, tcp), result, [&r](int32_t errCode, int32_t) { r.connected = r.connected || errCode == 0; }, 16, &cache,
        p, &tables);
}

// The rounds, the library alone and the interpreter in turn; false when a
// reply or an answer did not come.
bool measureRounds(tbusstackapi &api, RawPath &raw, InterpreterRun &r, int rounds, qint64 &rawNs, qint64 &interpNs)
{
    for (int round = 0; round < rounds; ++round) {
        // The library alone: send, wait for the reply callback.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < r.perRound; ++i) {
            const int before = gReplies;
            api.send(&raw.intf, &raw.fan, &raw.text);
            if (!benchwait::WaitFor([&] { return gReplies > before; }, 2000, "a reply from the simulator"))
                return false;
        }
        rawNs += t.nsecsElapsed();

        // The interpreter: perRound commands back to back, timed from the
        // first request to the last answer.
        const int target = r.answered + r.perRound;
        r.allowed = r.perRound;
        if (!benchwait::WaitFor([&] { return r.answered >= target; }, 30000 + r.perRound * 100, "the interpreter's answers")) {
            std::fprintf(stderr, "interpreter run failed (%d of %d answered)\n", r.answered, target);
            return false;
        }
        interpNs += r.run.nsecsElapsed();
    }
    return true;
}

void printFigures(bool tcp, int done, qint64 rawNs, qint64 interpNs, int wrong)
{
    const double rttMs = double(rawNs) / 1e6 / done;
    const double rate = done / (double(interpNs) / 1e9);
    const double limit = 1000.0 / (rttMs + TBusstackSender::kMinGapMs);

    std::printf("path: %s\n", tcp ? "Modbus on loopback TCP" : "Modbus RTU on a pseudo-terminal");
    std::printf("bus round trip (library alone): %.3f ms over %d requests\n", rttMs, done);
    std::printf("%s%.1f (%d commands, %d wrong answers)\n", benchwait::kInterpreterFigureLine, rate, done, wrong);
    std::printf("limit of one request in flight and 5 ms after each reception: %.1f per second\n", limit);
    std::printf("share of the limit: %.1f %%\n", 100.0 * rate / limit);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    const Options o = parseOptions(argc, argv);
    const bool tcp = o.tcp;
    const int rounds = 5;
    const int perRound = o.commands / rounds;

    // Two lines with the same fan: one for the library alone, one for the
    // interpreter. The measurements alternate in rounds, so that a change of
    // the machine's load during the run affects both alike.
    fansim::TFanSimulator simRaw, simInterp;
    fansim::TSimulatorLine lineRaw{simRaw}, lineInterp{simInterp};
    if (!startLines(simRaw, simInterp, lineRaw, lineInterp, tcp))
        return 1;

    tbusstackapi api;
    if (LoadBusstack(QStringLiteral("modbus.dll"), api) != 0) {
        std::fprintf(stderr, "modbus.so could not be loaded\n");
        return 1;
    }
    api.init_dll();
    RawPath raw;
    if (!openRawPath(api, lineRaw, tcp, raw))
        return 1;

    TInMemTables tables;
    fillTables(tables);
    TFanAnswerCache cache(1, 2);
    cache.AddFan(QStringLiteral("17"));
    InterpreterRun r;
    r.perRound = perRound;
    int32_t result = -1;
    const std::unique_ptr<TDynaFCLInterpreter> interpreter = makeInterpreter(api, r, lineInterp, tcp, cache, tables, result);
    if (result != 0 || !benchwait::WaitFor([&] { return r.connected; }, 10000, "the interpreter's TCP connection")) {
        std::fprintf(stderr, "interpreter connection failed\n");
        return 1;
    }

    qint64 rawNs = 0, interpNs = 0;
    if (!measureRounds(api, raw, r, rounds, rawNs, interpNs))
        return 1;
    api.closeConnection(&raw.intf);
    printFigures(tcp, rounds * perRound, rawNs, interpNs, r.wrong);
    api.shutdown_dll();
    UnloadBusstack(api);
    lineRaw.Stop();
    lineInterp.Stop();
    return r.wrong == 0 ? 0 : 1;
}
