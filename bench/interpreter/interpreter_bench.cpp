// Throughput of one FCL interpreter on the real Modbus library against the
// fan simulator on a pseudo-terminal (no baud pacing).
//
// The design allows one request in flight and waits at least 5 ms after each
// reception before the next request, so the limit is one command per
// (bus round trip + 5 ms). The round trip is measured first with the library
// alone (send, wait for the reply callback), then the interpreter runs GET
// lines back to back. Printed: commands per second, the limit, the share.
//
//   interpreter_bench [commands]   (default 1000)

#include "BusstackApi.h"
#include "BusstackSender.h"
#include "DynaFCLInterpreter.h"
#include "FanAnswerCache.h"
#include "FanSimulator.h"
#include "InMemTables.h"
#include "SimulatorLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <deque>

namespace {

int gReplies = 0;

void RawReply(void *, const TAddress *, const TAddress *, const TAnswer *, uint8_t) { ++gReplies; }

bool Pump(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int commands = argc > 1 ? std::max(50, atoi(argv[1])) : 1000;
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
    if (!lineRaw.OpenPty(&error) || !lineInterp.OpenPty(&error)) {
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
    StringToAddress(QString::fromStdString(lineRaw.PtyPath()), intf);
    StringToAddress(QStringLiteral("11"), fan);
    StringToAddress(QString(), local);
    StringToAnswer(QStringLiteral("ADRESSE=0010;BEFEHL=03;BEREICH=0001;"), text);
    if (api.createConnectionEx(ComTypeRS232, &intf, &local, &RawReply, nullptr, nullptr, nullptr, 19200, 8, 1, 2) != 0) {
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
    p.StackID = 2;
    p.Timeout = 500;
    int32_t result = -1;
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
        QString::fromStdString(lineInterp.PtyPath()), result, nullptr, 16, &cache, p, &tables);
    if (result != 0) {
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
            if (!Pump([&] { return gReplies > before; }, 2000)) {
                std::fprintf(stderr, "no reply from the simulator\n");
                return 1;
            }
        }
        rawNs += t.nsecsElapsed();

        // The interpreter: perRound commands back to back, timed from the
        // first request to the last answer.
        const int target = answered + perRound;
        allowed = perRound;
        if (!Pump([&] { return answered >= target; }, perRound * 1000)) {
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

    std::printf("bus round trip (library alone): %.3f ms over %d requests\n", rttMs, done);
    std::printf("FCL commands per second through one interpreter: %.1f (%d commands, %d wrong answers)\n", rate, done,
                wrong);
    std::printf("limit of one request in flight and 5 ms after each reception: %.1f per second\n", limit);
    std::printf("share of the limit: %.1f %%\n", 100.0 * rate / limit);
    api.shutdown_dll();
    UnloadBusstack(api);
    lineRaw.Stop();
    lineInterp.Stop();
    return wrong == 0 ? 0 : 1;
}
