// What the TCP path of the communication process adds to each FCL round trip:
// a client sends GET lines on the data connection; a strand list that answers
// at once writes ACK and RETURN; the client waits for both. Sequential round
// trips give the added latency, lines in flight on 1, 4 and 16 interfaces the
// throughput. Client and server share one thread and loopback.
//
//   dravik_tcp_bench [round trips, default 5000]

#include "bench/common/BenchWait.h"
#include "bench/common/EchoStrangListe.h"
#include "dravik/server/Dravik.h"
#include "dravik/testsupport/testclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace DravikFrames;


int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;
    QTemporaryDir dir;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/etc")).constData(), 1);

    TDravik::Options o;
    o.firstControlPort = 8799;
    o.strangListeFactory = [](const TStrangListeStart &, IDravikHost &h) { return std::make_unique<EchoStrangListe>(h); };
    TDravik dravik(o);
    dravik.Start();

    TestClient control;
    if (!control.Connect(dravik.ControlPort())) {
        std::fprintf(stderr, "no control connection\n");
        return 1;
    }
    control.Send(InitCommandFrame(1, 1, 1, 1, "/tmp/bench.fdb"));
    quint16 dataPort = 0;
    while (dataPort == 0) {
        const auto n = control.NextNotification();
        if (!n) {
            std::fprintf(stderr, "no data port\n");
            return 1;
        }
        if (n->id == 9)
            dataPort = quint16(*ReadHex(n->data, 4));
    }
    TestClient data;
    if (!data.Connect(dataPort)) {
        std::fprintf(stderr, "no data connection\n");
        return 1;
    }

    std::printf("FCL round trips over the data connection (TCP path only, strand answers at once)\n");
    std::printf("design per-strand limit: one command in flight, >= 5 ms after each reception -> <= 200 round trips/s per strand\n");

    // Sequential: one line, wait for ACK and answer.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        data.Send(BuildDataFrame(1, 0, "GET(1:1, SPEED);"));
        if (!data.NextAnswer() || !data.NextAnswer()) {
            std::fprintf(stderr, "answer missing\n");
            return 1;
        }
    }
    const double seqMs = clock.nsecsElapsed() / 1e6;
    std::printf("sequential: %d round trips in %.1f ms: %.0f /s, %.3f ms added per round trip\n", rounds, seqMs,
                rounds * 1000.0 / seqMs, seqMs / rounds);

    // One line in flight per interface.
    for (int interfaces : {1, 4, 16}) {
        const int batches = rounds / interfaces;
        clock.restart();
        for (int b = 0; b < batches; ++b) {
            QByteArray burst;
            for (int i = 1; i <= interfaces; ++i)
                burst += BuildDataFrame(i, 0, QStringLiteral("GET(%1:1, SPEED);").arg(i).toLatin1());
            data.Send(burst);
            for (int i = 0; i < 2 * interfaces; ++i)
                if (!data.NextAnswer()) {
                    std::fprintf(stderr, "answer missing\n");
                    return 1;
                }
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        const int total = batches * interfaces;
        std::printf("%2d interface(s): %d round trips in %.1f ms: %.0f /s\n", interfaces, total, ms, total * 1000.0 / ms);
    }
    return 0;
}
