// remote_bench: the REST and status page servers under load. The tree holds
// 2,000 fans in 20 zones (loaded without communication); 100 clients in
// threads of their own keep one connection each and ask again as soon as an
// answer is complete, over HTTP and HTTPS, for GetFanInfo and for the status
// page. Printed: requests per second, median and 99th-percentile latency,
// the main thread's longest stall (lateness of a 10 ms timer) and when the
// last client was connected, plus the time to build the page of 2,000 fans.
// Goals: GetFanInfo at least 1,000/s over HTTP and over HTTPS, the
// page built in under 20 ms, no stall over 100 ms. The clients come from
// four loopback addresses (the servers keep at most 64 connections of one
// address); over HTTPS all 100 handshakes start at once.

#include "bench/common/BenchEnv.h"
#include "bench/common/BenchSeed.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "testsupport/database/TestDatabase.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/remote/RemoteServer.h"
#include "ventiq/remote/ServerMethods.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {
QString binDir() { return QCoreApplication::applicationDirPath(); }

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::Any, 0);
    return s.serverPort();
}

struct Result
{
    double perSecond = 0, medianMs = 0, p99Ms = 0, stallMs = 0, connectedMs = 0;
    qint64 requests = 0, failures = 0;
};

// One client: one connection, the next request as soon as the answer is in.
// connected is set to the milliseconds since start when the connection (and
// its handshake) is ready.
void client(quint16 port, bool tls, const QByteArray &request, std::atomic<bool> &stop, std::vector<double> &latencies, std::atomic<qint64> &failures,
            const QElapsedTimer &start, double &connected, const QHostAddress &from)
{
    QSslSocket s;
    s.bind(from);
    if (tls) {
        s.setPeerVerifyMode(QSslSocket::VerifyNone);
        s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        if (!s.waitForEncrypted(30000)) {
            ++failures;
            return;
        }
    } else {
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!s.waitForConnected(30000)) {
            ++failures;
            return;
        }
    }
    connected = start.nsecsElapsed() / 1e6;
    QByteArray buffer;
    while (!stop) {
        QElapsedTimer t;
        t.start();
        s.write(request);
        qint64 need = -1;
        qsizetype headerEnd = -1;
        bool ok = true;
        for (;;) {
            if (headerEnd < 0 && (headerEnd = buffer.indexOf("\r\n\r\n")) >= 0) {
                const qsizetype at = buffer.indexOf("Content-Length: ");
                need = headerEnd + 4 + buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong();
            }
            if (need >= 0 && buffer.size() >= need)
                break;
            if (!s.waitForReadyRead(30000)) {
                ok = false;
                break;
            }
            buffer += s.readAll();
        }
        if (!ok || !buffer.startsWith("HTTP/1.1 200")) {
            ++failures;
            return;
        }
        buffer.remove(0, need);
        latencies.push_back(t.nsecsElapsed() / 1e6);
    }
}

Result load(quint16 port, bool tls, const QString &path, int clients, int seconds)
{
    const QByteArray request = "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic "
                               + QByteArray("OPCUser:Bench-Pass-1").toBase64() + "\r\n\r\n";
    std::atomic<bool> stop{false};
    std::atomic<qint64> failures{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<double> connected(static_cast<size_t>(clients), 0.0);
    std::vector<std::thread> threads;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(client, port, tls, request, std::ref(stop), std::ref(latencies[size_t(i)]), std::ref(failures), std::cref(wall),
                             std::ref(connected[size_t(i)]), QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + i % 4)));
    // The main thread serves; a 10 ms timer measures how late it runs.
    double stall = 0;
    QElapsedTimer tick;
    tick.start();
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        stall = std::max(stall, tick.nsecsElapsed() / 1e6 - 10.0);
        tick.restart();
    });
    probe.start(10);
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, [&] { stop = true; });
    std::atomic<int> done{0};
    std::thread joiner([&] {
        for (auto &t : threads)
            t.join();
        done = 1;
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    joiner.join();
    std::vector<double> all;
    for (const auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Result r;
    r.requests = qint64(all.size());
    r.failures = failures;
    r.perSecond = all.size() / (wall.nsecsElapsed() / 1e9);
    r.medianMs = all.empty() ? 0 : all[all.size() / 2];
    r.p99Ms = all.empty() ? 0 : all[std::min(all.size() - 1, all.size() * 99 / 100)];
    r.stallMs = std::max(0.0, stall);
    r.connectedMs = *std::max_element(connected.begin(), connected.end());
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    benchenv::UsePrivateDirs(root, benchenv::SystemConfig::Private);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    TestDatabase tdb;
    if (!benchseed::UseDatabase(tdb))
        return 1;
    if (!benchseed::Seed(tdb, {
            QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                           "interfacetyp, interfacename, timeout) select 1, i, 1, '10.0.0.' || i, 2, 4, 'Strang ' || i, 500 from %1")
                .arg(benchseed::Numbers(20)),
            benchseed::Zones(20),
            QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) "
                           "select 1, 1000 + i, '' || (1 + i / 20), 2, 1 + mod(i, 20), 'Halle ' || i from %1")
                .arg(benchseed::Numbers(2000)),
            benchseed::ZoneLinks(2000, 20),
        }))
        return 1;
    // A throw-away certificate and key for HTTPS.
    Settings::Write(Settings::Scope::System, QLatin1String(kTLSPassPhraseSetting), QStringLiteral("Bench1234"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
                                              root.filePath("Rest2.dat"), "-out", root.filePath("Rest1.dat"), "-passout", "pass:Bench1234"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        fprintf(stderr, "openssl failed\n");
        return 1;
    }

    TFCLAnswerHandler::CreateGlobal();
    int rc = 0;
    {
        TData data(binDir());
        if (data.DataModuleCreate() != TData::CreateResult::Ok ||
            !data.OpenUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1) ||
            !data.Tree()->LoadFromDatabase(false)) {
            fprintf(stderr, "no login or no tree\n");
            return 1;
        }
        size_t fans = 0;
        for (const auto &n : data.Tree()->List())
            fans += n->NodeType == stFanNode;
        TRemoteServerContainer::Instance().SetLoginParams(QStringLiteral("OPCUser"), RemotePasswordHash(QStringLiteral("Bench-Pass-1")));
        TRemoteServerContainer::Instance().RefreshInterval = 15;

        std::vector<double> builds;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer t;
            t.start();
            const QByteArray page = Tventiq::BuildStatusPage(&data, QDateTime::currentDateTime(), 15);
            builds.push_back(t.nsecsElapsed() / 1e6);
            if (page.size() < 1000)
                rc = 1;
        }
        std::sort(builds.begin(), builds.end());
        printf("status page of %zu fans: built in %.2f ms (median of 20; goal < 20)\n", fans, builds[builds.size() / 2]);

        const struct
        {
            const char *name;
            TRemoteHttpServer::Role role;
            const char *path;
            bool tls;
        } runs[] = {{"GetFanInfo over HTTP", TRemoteHttpServer::Role::REST, "/datasnap/Tventiq/GetFanInfo/1%3A2", false},
                    {"GetFanInfo over HTTPS", TRemoteHttpServer::Role::REST, "/datasnap/Tventiq/GetFanInfo/1%3A2", true},
                    {"FanStatusList over HTTP", TRemoteHttpServer::Role::Web, "/datasnap/Tventiq/FanStatusList", false},
                    {"FanStatusList over HTTPS", TRemoteHttpServer::Role::Web, "/datasnap/Tventiq/FanStatusList", true}};
        for (const auto &run : runs) {
            TRemoteHttpServer server(run.role);
            const quint16 port = freePort();
            QString error;
            if (!server.Start(port, run.tls, root.path(), &error)) {
                fprintf(stderr, "%s: %s\n", run.name, qPrintable(error));
                rc = 1;
                continue;
            }
            const Result r = load(port, run.tls, QLatin1String(run.path), 100, seconds);
            printf("%-25s 100 clients: %8.0f requests/s, median %7.2f ms, 99th percentile %7.2f ms, longest stall %6.1f ms, all connected after "
                   "%6.0f ms (%lld requests, %lld failed)\n",
                   run.name, r.perSecond, r.medianMs, r.p99Ms, r.stallMs, r.connectedMs, qlonglong(r.requests), qlonglong(r.failures));
            if (run.role == TRemoteHttpServer::Role::REST)
                printf("    requests/s %8.0f  goal >= 1000   %s\n", r.perSecond, r.perSecond >= 1000 ? "met" : "MISSED");
            printf("    worst stall %6.1f ms  goal <= 100 ms  %s\n", r.stallMs, r.stallMs <= 100 ? "met" : "MISSED");
            if (r.failures)
                rc = 1;
        }
        printf("goals: GetFanInfo >= 1000/s over HTTP and over HTTPS; no main-thread stall over 100 ms over HTTP and HTTPS\n");
    }
    TFCLAnswerHandler::FreeGlobal();
    return rc;
}
