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

#include "BenchWait.h"
#include "BusstackApi.h"
#include "BusstackSender.h"
#include "DynaFCLInterpreter.h"
#include "FanAnswerCache.h"
#include "FanSimulator.h"
#include "InMemTables.h"
#include "InterpreterFigure.h"
#include "SimulatorLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    int commands = 1000;
    bool tcp = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tcp") == 0)
            tcp = true;
        else
            commands = std::max(50, atoi(argv[i]));
    }
    const int rounds = 5;
    const int perRound = commands / rounds;

    // Two lines with the same fan: one for the library alone, one for the
    // interpreter. The measurements alternate in rounds, so that a change of
    // the machine's load during the run affects both alike.
    fansim::TFanSimulator simRaw, simInterp;
    fansim::TSimulatorLine lineRaw{simRaw}, lineInterp{simInterp};
    std::string error;
    for (auto *s : {&simRaw, &simInterp})
        if (!s->LoadModel("modbus 11\nholding 0010 04D2\n", &error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            return 1;
        }
    const bool opened = tcp ? lineRaw.ListenTcp(0, &error) && lineInterp.ListenTcp(0, &error)
                            : lineRaw.OpenPty(&error) && lineInterp.OpenPty(&error);
    if (!opened) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    lineRaw.Start();
    lineInterp.Start();

    tbusstackapi api;
    if (LoadBusstack(QStringLiteral("modbus.dll"), api) != 0) {
        std::fprintf(stderr, "modbus.so could not be loaded\n");
        return 1;
    }
    api.init_dll();

    TAddress intf, fan, local;
    TAnswer text;
    StringToAddress(LineAddress(lineRaw, tcp), intf);
    StringToAddress(QStringLiteral("11"), fan);
    StringToAddress(QString(), local);
    StringToAnswer(QStringLiteral("ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), text);
    const int32_t opening = tcp ? api.createConnection(ComTypeTCP, &intf, &local, &RawReply, nullptr, &RawTcpEvent, nullptr)
                                : api.createConnectionEx(ComTypeRS232, &intf, &local, &RawReply, nullptr, nullptr,
                                                         nullptr, 19200, 8, 1, 2);
    if (opening != 0 || (tcp && !benchwait::WaitFor([] { return gRawConnected; }, 10000, "the TCP connection"))) {
        std::fprintf(stderr, "connection failed\n");
        return 1;
    }

    TInMemTables tables;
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
    TFanAnswerCache cache(1, 2);
    cache.AddFan(QStringLiteral("17"));
    int allowed = 0; // commands the reader may still hand out in this round
    int answered = 0;
    int wrong = 0;
    QElapsedTimer run;
    qint64 interpNs = 0;
    TInterfaceParams p;
    p.IntfID = 1;
    p.IntfType = tcp ? ComTypeTCP : ComTypeRS232;
    p.StackID = 2;
    p.Timeout = 500;
    int32_t result = -1;
    bool interpConnected = !tcp;
    TDynaFCLInterpreter interpreter(
        api,
        [&](const QString &answer) {
            ++answered;
            if (answer != QLatin1String("RETURN(GET(1:17, CURRENT_SPEED), 1234);"))
                ++wrong;
        },
        [&] {
            if (allowed <= 0)
                return TQueueCommand{};
            // The round is timed from the moment its first command is taken:
            // the idle reader's 10 ms poll before it is no bus time.
            if (allowed == perRound)
                run.start();
            --allowed;
            return TQueueCommand{QStringLiteral("GET(1:17, CURRENT_SPEED);"), 10};
        },
        LineAddress(lineInterp, tcp), result,
        [&](int32_t errCode, int32_t) { interpConnected = interpConnected || errCode == 0; }, 16, &cache, p, &tables);
    if (result != 0 || !benchwait::WaitFor([&] { return interpConnected; }, 10000, "the interpreter's TCP connection")) {
        std::fprintf(stderr, "interpreter connection failed\n");
        return 1;
    }

    qint64 rawNs = 0;
    for (int r = 0; r < rounds; ++r) {
        // The library alone: send, wait for the reply callback.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < perRound; ++i) {
            const int before = gReplies;
            api.send(&intf, &fan, &text);
            if (!benchwait::WaitFor([&] { return gReplies > before; }, 2000, "a reply from the simulator"))
                return 1;
        }
        rawNs += t.nsecsElapsed();

        // The interpreter: perRound commands back to back, timed from the
        // first request to the last answer.
        const int target = answered + perRound;
        allowed = perRound;
        if (!benchwait::WaitFor([&] { return answered >= target; }, 30000 + perRound * 100, "the interpreter's answers")) {
            std::fprintf(stderr, "interpreter run failed (%d of %d answered)\n", answered, target);
            return 1;
        }
        interpNs += run.nsecsElapsed();
    }
    api.closeConnection(&intf);

    const int done = rounds * perRound;
    const double rttMs = double(rawNs) / 1e6 / done;
    const double rate = done / (double(interpNs) / 1e9);
    const double limit = 1000.0 / (rttMs + TBusstackSender::kMinGapMs);

    std::printf("path: %s\n", tcp ? "Modbus on loopback TCP" : "Modbus RTU on a pseudo-terminal");
    std::printf("bus round trip (library alone): %.3f ms over %d requests\n", rttMs, done);
    std::printf("%s%.1f (%d commands, %d wrong answers)\n", benchwait::kInterpreterFigureLine, rate, done, wrong);
    std::printf("limit of one request in flight and 5 ms after each reception: %.1f per second\n", limit);
    std::printf("share of the limit: %.1f %%\n", 100.0 * rate / limit);
    api.shutdown_dll();
    UnloadBusstack(api);
    lineRaw.Stop();
    lineInterp.Stop();
    return wrong == 0 ? 0 : 1;
}
