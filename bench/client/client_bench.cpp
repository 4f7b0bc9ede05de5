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
//
//   client_bench [answers, default 5000]

#include "../../marlun/api/IruvoMarlunEvents.h"
#include "AntwortQueue.h"
#include "DravikEintrag.h"
#include "EventClientSocket.h"
#include "FCLDecouplingThread.h"
#include "NamedMutex.h"
#include "StartupTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace DravikFrames;

namespace {

class Sink : public IruvoMarlunEvents
{
public:
    TAntwortQueue *queue = nullptr;
    int answers = 0;
    bool allReady = false, dataReady = false;
    HRESULT OnFCLQueryResultAvailable() override
    {
        if (queue && queue->GetNextAnswer().startsWith(QLatin1String("RETURN")))
            ++answers;
        return S_OK;
    }
    HRESULT OnInterfaceInitDone(int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT OnServerStartupFailed(int32_t c, int32_t e, const QString &) override
    {
        std::fprintf(stderr, "start-up failed: computer %d code %d\n", c, e);
        return S_OK;
    }
    HRESULT OnServerShutdown(int32_t) override { return S_OK; }
    HRESULT OnDeviceDiscoveryCompleted(int32_t) override { return S_OK; }
    HRESULT OnBluetoothPairingFinished(int32_t) override { return S_OK; }
    HRESULT OnConfigurationFinished(int32_t) override { return S_OK; }
    HRESULT OnAdapterRenamingFinished(int32_t) override { return S_OK; }
    HRESULT OnTemporaryConnectionCreated(int32_t, int32_t) override { return S_OK; }
    HRESULT OnAllServersInitialized() override
    {
        allReady = true;
        return S_OK;
    }
    HRESULT OnFCLConnectionReady() override
    {
        dataReady = true;
        return S_OK;
    }
};

bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Server path alone: init on a control connection, then a bare data socket.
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
    uint16_t dataPort = 0;
    control.FOnServerStartupNotificationPortready = [&](uint16_t p) { dataPort = p; };
    if (!waitFor([&] { return control.IsConnected(); }))
        return -1;
    control.cmd_init(1, 1, 1, "/tmp/bench.fdb", 1);
    if (!waitFor([&] { return dataPort != 0; }))
        return -1;
    QTcpSocket data;
    data.connectToHost(QStringLiteral("127.0.0.1"), dataPort);
    if (!waitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }))
        return -1;
    LineReader reader;
    int returns = 0;
    QObject::connect(&data, &QTcpSocket::readyRead, [&] {
        QList<QByteArray> lines;
        reader.Feed(data.readAll(), lines);
        for (const QByteArray &l : lines)
            if (const auto d = ParseDataFrame(l); d && d->text.startsWith("RETURN"))
                ++returns;
    });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        data.write(BuildDataFrame(1, 0, "GET(1:1, SPEED);"));
        if (!waitFor([&] { return returns == i + 1; }))
            return -1;
    }
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
    QTemporaryDir dir;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/etc")).constData(), 1);

    const QString server = QCoreApplication::applicationDirPath() + QStringLiteral("/client_bench_echo_dravik");
    std::printf("FCL answers through the API library's client (server strand list answers at once)\n");
    const double serverMs = serverPathMs(server, rounds);
    if (serverMs < 0) {
        std::fprintf(stderr, "server path failed\n");
        return 1;
    }

    // Client path: the start timer starts the server process and finds it
    // through the pipe.
    if (!waitFor([] { return !NamedMutex::Exists(QStringLiteral("VentiqServerMutex")); })) {
        std::fprintf(stderr, "server of the first run still there\n");
        return 1;
    }
    ClientTimings().dravikProgram = server;
    Sink sink;
    TAntwortQueue queue(&sink, nullptr);
    sink.queue = &queue;
    new TStartupTimer(1, 1, &sink, QStringLiteral("/tmp/bench.fdb"), [&](const QString &a) { queue.Add(a); }, nullptr,
                      std::vector<TRechnerZeile>{{1, QStringLiteral("127.0.0.1")}});
    TDravikEintrag *entry = nullptr;
    if (!waitFor([&] {
            entry = DravikListe::Find(1);
            return sink.allReady && entry && entry->FClientSocket && entry->FClientSocket->IsConnected();
        })) {
        std::fprintf(stderr, "client did not start up\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        entry->SendFCL(1, 0, QStringLiteral("GET(1:1, SPEED);"));
        if (!waitFor([&] { return sink.answers == i + 1; })) {
            std::fprintf(stderr, "answer missing\n");
            return 1;
        }
    }
    const double clientMs = clock.nsecsElapsed() / 1e6;

    // One line in flight on each of 4 interfaces.
    const int batches = rounds / 4;
    sink.answers = 0;
    clock.restart();
    for (int b = 0; b < batches; ++b) {
        for (int i = 1; i <= 4; ++i)
            entry->SendFCL(i, 0, QStringLiteral("GET(%1:1, SPEED);").arg(i));
        if (!waitFor([&] { return sink.answers == 4 * (b + 1); })) {
            std::fprintf(stderr, "answer missing\n");
            return 1;
        }
    }
    const double fourMs = clock.nsecsElapsed() / 1e6;

    std::printf("server path alone : %d answers in %.1f ms: %.0f /s, %.3f ms per answer\n", rounds, serverMs,
                rounds * 1000.0 / serverMs, serverMs / rounds);
    std::printf("through the client: %d answers in %.1f ms: %.0f /s, %.3f ms per answer\n", rounds, clientMs,
                rounds * 1000.0 / clientMs, clientMs / rounds);
    std::printf("added by the client: %.3f ms per answer (goal: under 0.5 ms)\n", (clientMs - serverMs) / rounds);
    std::printf("4 interfaces, one line in flight each: %d answers in %.1f ms: %.0f answers/s\n", batches * 4, fourMs,
                batches * 4 * 1000.0 / fourMs);

    entry->PrepareDestruction();
    DravikListe::Free();
    TFCLDecouplingThread::QuitThread();
    return 0;
}
