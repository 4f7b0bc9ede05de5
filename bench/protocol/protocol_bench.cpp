// Throughput of modbus.so against the fan simulator on a pseudo-terminal,
// beside libmodbus as master on the same line, and the share of the wire-time
// limit reached when the simulator paces bytes at 19200 baud.
//
//   protocol_bench [transactions]      (default 5500, spread over 41 rounds
//                                       that alternate the two masters;
//                                       paced runs use 200)
//   VENTIQ_BENCH_ONLY=modbus.so|libmodbus protocol_bench N
//                                      one master alone, for perf or callgrind
//
// Prints figures only; it asserts nothing. On a shared virtual machine the
// rate of single rounds varies by a factor of two; the median of the paired
// ratios is the figure to read.

#include "bench/common/ModbusSo.h"
#include "buslib/include/busstack.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <modbus/modbus.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// CPU time of the calling thread (user and kernel) in microseconds: the work
// each master does per transaction, less disturbed by other load than wall time.
double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// One run: the next request is sent from inside the reply callback, as the
// communication process's sender does, inside one event loop.
struct TRun
{
    TModbusSo *so = nullptr;
    const TAddress *name = nullptr;
    const TAddress *fan = nullptr;
    const TAnswer *text = nullptr;
    QEventLoop *loop = nullptr;
    int wanted = 0;
    int progressAtLastTick = -1;
    int replies = 0;
    int failures = 0;
    void Next();
};

void OnReply(void *object, const TAddress *, const TAddress *, const TAnswer *, uint8_t error)
{
    auto *run = static_cast<TRun *>(object);
    ++run->replies;
    if (error)
        ++run->failures;
    run->Next();
}

void TRun::Next()
{
    while (replies + failures < wanted) {
        if (so->Send(name, fan, text) == 0)
            return;
        ++failures;
    }
    loop->quit();
}

// Transactions per second of modbus.so: one-register reads, each waited for.
double RunOurs(TModbusSo &so, const std::string &port, int n, int *failures, double *cpuUs)
{
    TRun run;
    TText64 name(port), pc(""), fan("11");
    TAnswer text;
    TText64::Fill(text, sizeof text, "ADRESSE=0010;BEFEHL=03;BEREICH=0001;");
    *failures = n;
    if (so.createConnection(1, &name.a, &pc.a, &OnReply, &run, nullptr, nullptr) != 0)
        return 0;
    QEventLoop loop;
    // A lost reply counts as a failure and the run goes on. The check runs
    // twice a second instead of a timer restarted for every request, so that
    // the harness adds as little as possible to the library's own work (the
    // libmodbus side has its time-out inside its select call).
    QTimer watchdog;
    watchdog.setInterval(500);
    QObject::connect(&watchdog, &QTimer::timeout, [&run] {
        const int progress = run.replies + run.failures;
        if (progress == run.progressAtLastTick) {
            ++run.failures;
            run.Next();
        }
        run.progressAtLastTick = progress;
    });
    watchdog.start();
    run.so = &so;
    run.name = &name.a;
    run.fan = &fan.a;
    run.text = &text;
    run.loop = &loop;
    run.wanted = n;
    QElapsedTimer t;
    t.start();
    const double cpu0 = ThreadCpuUs();
    QTimer::singleShot(0, &loop, [&run] { run.Next(); });
    loop.exec();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    *cpuUs = (ThreadCpuUs() - cpu0) / n;
    so.closeConnection(&name.a);
    *failures = run.failures;
    return n / seconds;
}

double RunLibmodbus(const std::string &port, int n, int *failures, double *cpuUs)
{
    modbus_t *ctx = modbus_new_rtu(port.c_str(), 19200, 'E', 8, 1);
    *failures = n;
    if (!ctx)
        return 0;
    modbus_set_slave(ctx, 0x11);
    modbus_set_response_timeout(ctx, 1, 0);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return 0;
    }
    *failures = 0;
    QElapsedTimer t;
    t.start();
    const double cpu0 = ThreadCpuUs();
    for (int i = 0; i < n; ++i) {
        uint16_t v = 0;
        if (modbus_read_registers(ctx, 0x0010, 1, &v) != 1)
            ++*failures;
    }
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    *cpuUs = (ThreadCpuUs() - cpu0) / n;
    modbus_close(ctx);
    modbus_free(ctx);
    return n / seconds;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(10, atoi(argv[1])) : 5500;
    TModbusSo so{};
    const char *dir = getenv("VENTIQ_BIN_DIR");
    if (!so.Load(dir ? dir : QCoreApplication::applicationDirPath().toStdString()))
        return 1;
    so.init_dll();

    fansim::TFanSimulator sim;
    std::string error;
    if (!sim.LoadModel("modbus 11\nholding 0010 002A\n", &error)) {
        fprintf(stderr, "model: %s\n", error.c_str());
        return 1;
    }
    fansim::TSimulatorLine line(sim);
    if (!line.OpenPty(&error)) {
        fprintf(stderr, "pty: %s\n", error.c_str());
        return 1;
    }
    line.Start();
    const std::string port = line.PtyPath();

    // Many short rounds, alternating which master goes first, so that drift in
    // the machine's load and thread placement touches both alike. The ratio
    // of each pair is taken, and the median of those ratios is the figure.
    // VENTIQ_BENCH_ONLY=modbus.so or =libmodbus runs one master alone, for
    // profiling one side with perf or callgrind.
    const char *only = getenv("VENTIQ_BENCH_ONLY");
    if (only && *only) {
        int failures = 0;
        double cpu = 0;
        const bool mine = strcmp(only, "modbus.so") == 0;
        const double rate = mine ? RunOurs(so, port, n, &failures, &cpu) : RunLibmodbus(port, n, &failures, &cpu);
        printf("%s alone: %.1f transactions/s (%d failed), master thread CPU %.1f us per transaction\n",
               mine ? "modbus.so" : "libmodbus", rate, failures, cpu);
        line.Stop();
        so.shutdown_dll();
        return 0;
    }
    const int rounds = 41;
    const int perRound = std::max(10, n / rounds);
    int failOurs = 0, failTheirs = 0;
    std::vector<double> ours, theirs, ratios, cpuOurs, cpuTheirs;
    for (int round = 0; round < rounds; ++round) {
        int f1 = 0, f2 = 0;
        double c1 = 0, c2 = 0, r1 = 0, r2 = 0;
        if (round % 2 == 0) {
            r1 = RunOurs(so, port, perRound, &f1, &c1);
            r2 = RunLibmodbus(port, perRound, &f2, &c2);
        } else {
            r2 = RunLibmodbus(port, perRound, &f2, &c2);
            r1 = RunOurs(so, port, perRound, &f1, &c1);
        }
        ours.push_back(r1);
        theirs.push_back(r2);
        ratios.push_back(r2 > 0 ? r1 / r2 : 0.0);
        cpuOurs.push_back(c1);
        cpuTheirs.push_back(c2);
        failOurs += f1;
        failTheirs += f2;
    }
    printf("unpaced, %d rounds of %d one-register reads over a pseudo-terminal, each master in turn; medians\n",
           rounds, perRound);
    printf("  modbus.so   %10.1f transactions/s  (%d failed)  master thread CPU %.1f us per transaction\n",
           Median(ours), failOurs, Median(cpuOurs));
    printf("  libmodbus   %10.1f transactions/s  (%d failed)  master thread CPU %.1f us per transaction\n",
           Median(theirs), failTheirs, Median(cpuTheirs));
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    printf("  ratio modbus.so / libmodbus: median %.2f, rounds %.2f to %.2f, %d of %d rounds at least 1.00 (goal: median at least 1.00)\n",
           Median(ratios), sorted.front(), sorted.back(),
           int(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r >= 1.0; })), rounds);

    // Paced at 19200 baud, 8E1 = 11 bits per byte.
    const int baud = 19200, bits = 11;
    sim.Command("fault pace 19200 11");
    const int paced = std::max(10, std::min(200, n / 10));
    double unusedCpu = 0;
    const double pacedOurs = RunOurs(so, port, paced, &failOurs, &unusedCpu);
    const double pacedTheirs = RunLibmodbus(port, paced, &failTheirs, &unusedCpu);
    // Request 8 bytes and reply 7 bytes on the wire per transaction.
    const double limit = double(baud) / (bits * (8 + 7));
    printf("paced at %d baud (%d bits per byte), %d reads; wire-time limit %.1f transactions/s\n", baud, bits, paced, limit);
    printf("  modbus.so   %10.1f transactions/s  %5.1f %% of the limit  (%d failed; goal: at least 95 %%)\n", pacedOurs,
           100.0 * pacedOurs / limit, failOurs);
    printf("  libmodbus   %10.1f transactions/s  %5.1f %% of the limit  (%d failed)\n", pacedTheirs,
           100.0 * pacedTheirs / limit, failTheirs);

    line.Stop();
    so.shutdown_dll();
    return 0;
}
