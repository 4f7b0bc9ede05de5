// What the API library's client adds to each FCL answer. The communication
// process's server runs as its own process (client_bench_echo_dravik) with a
// strand list that answers every line at once (ACK, then RETURN). Two
// measurements over loopback:
//   server path: a bare data socket sends a line and waits for its RETURN;
//   client path: a control-computer entry sends the line through the
//     decoupling thread; the answer comes back through the hidden window and
//     the answer queue to event 201, where the sink takes it.
// The difference per answer is the client's share. Throughput is measured with
// one line in flight on each of 4 interfaces.
// The same two paths are then measured through the real communication process
// (dravik) on a fresh site database with 4 Modbus TCP interfaces, each with
// one simulated fan on loopback; its scan runs meanwhile, as on a site. One
// strand's answers per second there are set against one interpreter alone on
// the same path (interpreter_bench --tcp, run in the same run); goal: at
// least 90 % of it.
//
//   client_bench [answers, default 5000; a tenth of them through dravik]

#include "bench/common/BenchSite.h"
#include "bench/common/BenchWait.h"
#include "bench/common/ClientPath.h"
#include "bench/common/InterpreterFigure.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "marlun/model/EventClientSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace DravikFrames;
using namespace clientpath;

namespace {

// A bare data socket: rounds lines one after another, each waiting for its
// RETURN (answers without `match`, such as scan answers, are not counted).
double bareDataPathMs(uint16_t dataPort, int rounds, int32_t deviceId, const QByteArray &line, const QByteArray &match)
{
    QTcpSocket data;
    data.connectToHost(QStringLiteral("127.0.0.1"), dataPort);
    if (!benchwait::WaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000, "the data connection"))
        return -1;
    LineReader reader;
    int returns = 0;
    QObject::connect(&data, &QTcpSocket::readyRead, [&] {
        QList<QByteArray> lines;
        reader.Feed(data.readAll(), lines);
        for (const QByteArray &l : lines)
            if (const auto d = ParseDataFrame(l); d && d->text.startsWith("RETURN") && d->text.contains(match))
                ++returns;
    });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        data.write(BuildDataFrame(1, deviceId, line));
        if (!benchwait::WaitFor([&] { return returns == i + 1; }, 10000, "an answer on the data connection"))
            return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

// Init on a control connection, wait for the data port and the interfaces.
uint16_t initServer(TEventClientSocket &control, const QByteArray &database, int interfaces)
{
    uint16_t dataPort = 0;
    int ready = 0;
    control.FOnServerStartupNotificationPortready = [&](uint16_t p) { dataPort = p; };
    control.FOnServerStartupQueueInitDone = [&](int32_t, int32_t, int32_t e) { ready += e == 0 ? 1 : 0; };
    if (!benchwait::WaitFor([&] { return control.IsConnected(); }, 10000, "the control connection"))
        return 0;
    control.cmd_init(1, 1, 1, database, 1);
    if (!benchwait::WaitFor([&] { return dataPort != 0 && ready >= interfaces; }, 30000, "the data port and the interfaces"))
        return 0;
    return dataPort;
}

// Server path alone (echo server): its control port comes on standard output.
double serverPathMs(const QString &server, int rounds)
{
    QProcess process;
    process.start(server, {QStringLiteral("--print-port")});
    if (!process.waitForReadyRead(10000))
        return -1;
    const QByteArray line = process.readLine().trimmed();
    if (!line.startsWith("PORT "))
        return -1;
    const uint16_t controlPort = uint16_t(line.mid(5).toUInt());
    struct Stop
    {
        QProcess &p;
        ~Stop()
        {
            p.terminate();
            p.waitForFinished(5000);
        }
    } stop{process};
    TEventClientSocket control(QStringLiteral("127.0.0.1"), controlPort);
    const uint16_t dataPort = initServer(control, "/tmp/bench.fdb", 0);
    if (!dataPort)
        return -1;
    return bareDataPathMs(dataPort, rounds, 0, "GET(1:1, SPEED);", "SPEED");
}

// Server path alone through the real communication process.
double realServerPathMs(const QString &program, const QString &database, int interfaces, int rounds)
{
    QProcess process;
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return -1;
    struct Stop
    {
        QProcess &p;
        ~Stop()
        {
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } stop{process};
    uint16_t controlPort = 0;
    if (!benchwait::WaitFor([&] { return (controlPort = benchsite::ControlPortFromPipe()) != 0; }, 10000, "the control port on the pipe"))
        return -1;
    TEventClientSocket control(QStringLiteral("127.0.0.1"), controlPort);
    const uint16_t dataPort = initServer(control, QFile::encodeName(database), interfaces);
    const double ms = dataPort ? bareDataPathMs(dataPort, rounds, 2, "GET(1:1, START_PWM);", "START_PWM") : -1;
    control.cmd_shutdown();
    benchwait::WaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000, "dravik to end");
    return ms;
}

void print(const char *title, int rounds, double serverMs, const ClientRun &client)
{
    std::printf("%s\n", title);
    std::printf("  server path alone : %d answers in %.1f ms: %.0f /s, %.3f ms per answer\n", rounds, serverMs,
                rounds * 1000.0 / serverMs, serverMs / rounds);
    std::printf("  through the client: %d answers in %.1f ms: %.0f /s, %.3f ms per answer\n", rounds,
                client.sequentialMs, rounds * 1000.0 / client.sequentialMs, client.sequentialMs / rounds);
    std::printf("  added by the client: %.3f ms per answer (goal: under 0.5 ms)\n",
                (client.sequentialMs - serverMs) / rounds);
    std::printf("  4 interfaces, one line in flight each: %d answers in %.1f ms: %.0f answers/s\n", client.fourAnswers,
                client.fourMs, client.fourAnswers * 1000.0 / client.fourMs);
}

// One strand's answers per second against one interpreter alone.
void printShare(int rounds, double serverMs, const ClientRun &client, double interpreter)
{
    const double server = rounds * 1000.0 / serverMs;
    const double throughClient = rounds * 1000.0 / client.sequentialMs;
    std::printf("  one interpreter alone on the same path (interpreter_bench --tcp %d): %.0f /s\n", rounds, interpreter);
    std::printf("  one strand, server path alone: %s of the interpreter alone; through the client: %s (goal: at least "
                "90 %%)\n",
                benchwait::ShareOf(server, interpreter).constData(),
                benchwait::ShareOf(throughClient, interpreter).constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
    QTemporaryDir dir;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/etc")).constData(), 1);
    // The started processes find no credentials file: the embedded engine.
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(dir.path() + QStringLiteral("/none.conf")).constData(), 1);
    const QString bin = QCoreApplication::applicationDirPath();

    const QString echo = bin + QStringLiteral("/client_bench_echo_dravik");
    const double echoMs = serverPathMs(echo, rounds);
    if (echoMs < 0) {
        std::fprintf(stderr, "server path failed\n");
        return 1;
    }
    const ClientRun echoClient = clientPath(echo, QStringLiteral("/tmp/bench.fdb"), 0, rounds, QStringLiteral("SPEED"), 0);
    if (echoClient.fourMs < 0)
        return 1;
    print("FCL answers through the API library's client (server strand list answers at once)", rounds, echoMs,
          echoClient);

    const QString dravik = bin + QStringLiteral("/dravik");
    if (!QFile::exists(dravik)) {
        std::printf("no dravik program next to the benchmark: the real process is not measured\n");
        return 0;
    }
    const int realRounds = std::max(100, rounds / 10);
    const QString source = qEnvironmentVariable("VENTIQ_SOURCE_DIR", QStringLiteral(VENTIQ_SOURCE_ROOT));
    SimulatedSite site;
    if (!site.Make(4, source + QStringLiteral("/marlun/model/sql/default-modbus.model"))) {
        std::fprintf(stderr, "simulated site not made: %s\n", qPrintable(site.db.Error()));
        return 1;
    }
    const double interpreter = benchwait::InterpreterFigure(realRounds);
    if (interpreter <= 0)
        return 1;
    const double realMs = realServerPathMs(dravik, site.db.Path(), 4, realRounds);
    if (realMs < 0) {
        std::fprintf(stderr, "server path through dravik failed\n");
        return 1;
    }
    const ClientRun realClient = clientPath(dravik, site.db.Path(), 4, realRounds, QStringLiteral("START_PWM"), 2);
    if (realClient.fourMs < 0)
        return 1;
    print("FCL answers through the real dravik, 4 Modbus TCP interfaces with one simulated fan each", realRounds,
          realMs, realClient);
    printShare(realRounds, realMs, realClient, interpreter);
    return 0;
}
