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
//
// Then one good HTTPS client (a new connection for each GetFanInfo, from
// 127.0.0.1) while other hosts hold connections open: 8 addresses with 2
// stalled handshakes each (a whole hello, then silence), 800 bare or
// half-hello connections from 20 addresses, and the stalls on the REST port
// while the client asks the status page server beside it. Each hold the
// server drops is opened again at once. Printed: the good client's median
// and 99th percentile, its requests and failures. Goal: median under 200 ms
// and no failure under each attack.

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
#include <cerrno>
#include <functional>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// The first record a TLS client sends (its whole hello).
QByteArray clientHello()
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return QByteArray();
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), listener.serverPort());
    QTcpSocket *in = nullptr;
    QByteArray bytes;
    auto whole = [&] { return bytes.size() >= 5 && bytes.size() >= 5 + ((uchar(bytes[3]) << 8) | uchar(bytes[4])); };
    QElapsedTimer t;
    t.start();
    while (!whole() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!in && listener.hasPendingConnections())
            in = listener.nextPendingConnection();
        if (in)
            bytes += in->readAll();
    }
    return whole() ? bytes.left(5 + ((uchar(bytes[3]) << 8) | uchar(bytes[4]))) : QByteArray();
}

// Connections that other hosts hold open on a port: each from its address,
// sending its bytes once; one the server closes is opened again at once.
struct Holds
{
    struct Hold
    {
        QByteArray from, send;
        int fd = -1;
    };
    std::vector<Hold> holds;
    std::atomic<qint64> reopened{0};

    static int open(quint16 port, const Hold &h)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, h.from.constData(), &a.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        if (!h.send.isEmpty())
            (void)::send(fd, h.send.constData(), size_t(h.send.size()), MSG_NOSIGNAL);
        return fd;
    }
    // Until stop: keeps every hold open.
    void run(quint16 port, const std::atomic<bool> &stop)
    {
        for (Hold &h : holds)
            h.fd = open(port, h);
        std::vector<pollfd> fds(holds.size());
        while (!stop) {
            for (size_t i = 0; i < holds.size(); ++i)
                fds[i] = {holds[i].fd, POLLIN | POLLRDHUP, 0};
            if (::poll(fds.data(), nfds_t(fds.size()), 10) < 0 && errno != EINTR)
                break;
            for (size_t i = 0; i < holds.size(); ++i) {
                if (holds[i].fd >= 0 && !(fds[i].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)))
                    continue;
                if (holds[i].fd >= 0) {
                    char buf[4096];
                    const ssize_t n = ::recv(holds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0 && !(fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                        continue; // a server's handshake answer: left unanswered
                    ::close(holds[i].fd);
                    ++reopened;
                }
                holds[i].fd = open(port, holds[i]);
            }
        }
        for (Hold &h : holds)
            if (h.fd >= 0)
                ::close(h.fd);
    }
};

// The good client: a new TLS connection for each request, one after the
// other, until stop.
void goodClient(quint16 port, const QByteArray &request, const std::atomic<bool> &stop, std::vector<double> &latencies,
                std::atomic<qint64> &failures)
{
    while (!stop) {
        QElapsedTimer t;
        t.start();
        QSslSocket s;
        s.bind(QHostAddress(QStringLiteral("127.0.0.1")));
        s.setPeerVerifyMode(QSslSocket::VerifyNone);
        s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        bool ok = s.waitForEncrypted(10000);
        QByteArray in;
        if (ok) {
            s.write(request);
            for (;;) {
                const qsizetype end = in.indexOf("\r\n\r\n");
                if (end >= 0) {
                    const qsizetype at = in.indexOf("Content-Length: ");
                    const qint64 need = end + 4 + in.mid(at + 16, in.indexOf("\r\n", at) - at - 16).toLongLong();
                    if (in.size() >= need)
                        break;
                }
                if (!s.waitForReadyRead(10000)) {
                    ok = false;
                    break;
                }
                in += s.readAll();
            }
        }
        if (ok && in.startsWith("HTTP/1.1 200"))
            latencies.push_back(t.nsecsElapsed() / 1e6);
        else
            ++failures;
        s.abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct AttackResult
{
    double medianMs = 0, p99Ms = 0;
    qint64 requests = 0, failures = 0, reopened = 0;
};

// The good client on goodPort for seconds while holds keep their
// connections on attackPort; the main thread serves.
AttackResult underAttack(quint16 goodPort, quint16 attackPort, const QByteArray &request, Holds &holds, int seconds)
{
    std::atomic<bool> stopHolds{false}, stopGood{false};
    std::thread holder([&] { holds.run(attackPort, stopHolds); });
    // The holds are in place before the good client begins.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::vector<double> latencies;
    std::atomic<qint64> failures{0};
    std::atomic<bool> done{false};
    std::thread good([&] {
        goodClient(goodPort, request, stopGood, latencies, failures);
        done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!done) {
        if (t.elapsed() > seconds * 1000)
            stopGood = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    good.join();
    stopHolds = true;
    holder.join();
    std::sort(latencies.begin(), latencies.end());
    AttackResult r;
    r.requests = qint64(latencies.size());
    r.failures = failures;
    r.reopened = holds.reopened;
    r.medianMs = latencies.empty() ? 0 : latencies[latencies.size() / 2];
    r.p99Ms = latencies.empty() ? 0 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    return r;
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

// One good HTTPS client while other hosts hold connections open (stalled
// handshakes, idle connections); false when a run could not be made or a
// request failed.
static bool attackRuns(const QString &certFolder, int seconds)
{
    bool ok = true;
    // One good HTTPS client while other hosts hold connections open.
    const QByteArray hello = clientHello();
    TRemoteHttpServer rest(TRemoteHttpServer::Role::REST), web(TRemoteHttpServer::Role::Web);
    QString error;
    if (hello.isEmpty() || !rest.Start(freePort(), true, certFolder, &error) || !web.Start(freePort(), true, certFolder, &error)) {
        fprintf(stderr, "attack runs: %s\n", hello.isEmpty() ? "no client hello" : qPrintable(error));
        ok = false;
    } else {
        const QByteArray login = "Authorization: Basic " + QByteArray("OPCUser:Bench-Pass-1").toBase64() + "\r\n";
        const QByteArray restRequest = "GET /datasnap/Tventiq/GetFanInfo/1%3A2 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + login + "\r\n";
        const QByteArray pageRequest = "GET /datasnap/Tventiq/FanStatusList HTTP/1.1\r\nHost: 127.0.0.1\r\n" + login + "\r\n";
        const struct
        {
            const char *name;
            int addresses, perAddress;
            const char *prefix;
            bool page;
        } attacks[] = {
            {"no attack", 0, 0, "127.0.0.", false},
            {"8 addresses x 2 stalled handshakes", 8, 2, "127.0.0.", false},
            {"800 idle connections from 20 addresses", 20, 40, "127.0.3.", false},
            {"stalls on REST, client on the page server", 8, 2, "127.0.0.", true},
        };
        for (const auto &a : attacks) {
            Holds holds;
            const bool stalls = QByteArray(a.prefix) == "127.0.0.";
            for (int i = 0; i < a.addresses; ++i)
                for (int k = 0; k < a.perAddress; ++k)
                    holds.holds.push_back({QByteArray(a.prefix) + QByteArray::number(stalls ? 2 + i : 1 + i),
                                           stalls ? hello : (k % 2 ? hello.left(40) : QByteArray()), -1});
            const AttackResult r = underAttack(a.page ? web.Port() : rest.Port(), rest.Port(), a.page ? pageRequest : restRequest, holds, seconds);
            const bool met = r.requests > 0 && r.medianMs < 200 && r.failures == 0;
            printf("HTTPS %s, new connection each, %-45s median %7.2f ms, 99th percentile %7.2f ms (%lld requests, %lld failed; "
                   "%lld holds reopened)  goal median < 200 ms, none failed  %s\n",
                   a.page ? "FanStatusList" : "GetFanInfo", a.name, r.medianMs, r.p99Ms, qlonglong(r.requests), qlonglong(r.failures),
                   qlonglong(r.reopened), met ? "met" : "MISSED");
            if (r.failures)
                ok = false;
        }
    }
    return ok;
}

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

        if (!attackRuns(root.path(), seconds))
            rc = 1;
    }
    TFCLAnswerHandler::FreeGlobal();
    return rc;
}
