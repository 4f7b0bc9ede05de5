// Throughput of the strand list: one process, N strands (Modbus over
// loopback TCP, one fan simulator line each, no baud pacing) with F fans
// each, the cyclic scan only. Runs once with one strand and once with N and
// prints the scan lines per second in total and per strand, the ratio, and
// the process's peak memory (the simulators and the embedded database engine
// run in the same process and are included).
//
//   strand_bench [seconds] [strands] [fans]   (defaults 5, 32, 50)
//
// Goals: N strands give at least 25/32 N times the lines of one strand;
// peak memory below 100 MB.

#include "bench/common/BenchSite.h"
#include "bench/common/BenchWait.h"
#include "dravik/strands/StrangListe.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// Receives the strand list's callbacks for Run: status codes feed the connection count Run waits
// on, and answers are pulled from the list in Drain and tallied per interface id.
class CountingHost : public QObject, public IDravikHost
{
public:
    // Not owned. Run sets it once the list is built and clears it before destroying the list;
    // while it is null, Drain takes nothing.
    IStrangListe *list = nullptr;
    std::map<int, long> perInterface;
    bool counting = false;
    int ready = 0;

    void StatusAusgabe(int32_t, int32_t, int32_t code, const QString &text, int32_t) override
    {
        // Run compares this count with the number of strands. Positive codes go to stderr; zero
        // and the other negative codes are dropped.
        if (code == -304)
            ++ready;
        else if (code > 0)
            std::fprintf(stderr, "status %d %s\n", code, qPrintable(text));
    }
    void AnswersWaiting() override
    {
        // A burst of notifications shares one queued Drain. Queuing also keeps the list from being
        // called back inside its own notification.
        if (!drainPosted) {
            drainPosted = true;
            QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
        }
    }
    void Drain()
    {
        // Cleared before the loop, so that an answer announced while the loop runs posts a new
        // Drain.
        drainPosted = false;
        QString line;
        while (list && list->TakeNextAnswer(line)) {
            // Answers are taken off the list even when they are not counted, which is how Run
            // discards the warm-up lines.
            if (!counting || !line.startsWith(QLatin1String("RETURN(GET(")))
                continue;
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // The prefix is 11 characters long, so the id runs from there to the first colon: in
            // "RETURN(GET(7:" the colon is at 12 and mid(11, 1) gives 7.
            ++perInterface[line.mid(11, colon - 11).toInt()];
        }
    }
    void ReportDeviceConfigureStatus(int32_t) override {}
    void ReportAdapterRenameStatus(int32_t) override {}
    void ReportTemporaryInterfaceCreateStatus(int32_t, int32_t) override {}
    void ReportMemoryLow() override {}
    void ReportDeniedClose() override {}

private:
    bool drainPosted = false;
};

std::string FanModel(int fans)
{
    std::string out;
    char line[64];
    for (int f = 1; f <= fans; ++f) {
        // The simulator model takes the address in hexadecimal, fan 10 as 0A, while Run stores the
        // same address in the database as decimal "10".
        std::snprintf(line, sizeof line, "modbus %02X\n", f);
        out += line;
        out += "input D010 0000 0000 0000 0019 0000 0000 0000 00E6 0300\n";
    }
    return out;
}

// Rates in scan lines per second. Run writes them after its last failure exit, so a failed run
// leaves them unchanged.
struct Result
{
    double total = 0;
    double minPer = 0, maxPer = 0;
};

bool Run(int strands, int fans, int seconds, Result &result)
{
    // Declared before the lines, which are built on these simulators, and so destroyed after them.
    // The unique_ptrs keep each simulator at a fixed address while the vector grows.
    std::vector<std::unique_ptr<fansim::TFanSimulator>> sims;
    std::vector<std::unique_ptr<fansim::TSimulatorLine>> lines;
    const std::string model = FanModel(fans);
    TestDatabase db;
    if (!db.IsValid()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(db.Error()));
        return false;
    }
    {
        // One transaction covers all rows, which avoids a commit per fan. The block closes before
        // the list is created, so the list starts on committed data.
        QSqlDatabase c = db.Open();
        c.transaction();
        QSqlQuery iface(c), fan(c), place(c);
        iface.prepare(QStringLiteral("insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                                     " stackid, interfacetyp, timeout) values (1, ?, 1, ?, 2, 4, 300)"));
        fan.prepare(QStringLiteral("insert into RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, interfaceid)"
                                   " values (1, ?, ?, 2, ?)"));
        place.prepare(QStringLiteral("insert into RUVO_ZONENLUEFTER (konfigurationid, zonenid, luefterid) values (1, 1, ?)"));
        for (int s = 1; s <= strands; ++s) {
            sims.push_back(std::make_unique<fansim::TFanSimulator>());
            std::string error;
            if (!sims.back()->LoadModel(model, &error)) {
                std::fprintf(stderr, "model: %s\n", error.c_str());
                return false;
            }
            lines.push_back(std::make_unique<fansim::TSimulatorLine>(*sims.back()));
            if (!lines.back()->ListenTcp(0, &error)) {
                std::fprintf(stderr, "listen: %s\n", error.c_str());
                return false;
            }
            lines.back()->Start();
            // The port is known only after listening on port 0, where the system picks a free one,
            // so the interface row is written after that.
            if (!benchsite::Exec(iface, {s, QStringLiteral("127.0.0.1:%1").arg(lines.back()->TcpPort())}))
                return false;
            for (int f = 1; f <= fans; ++f) {
                // Leaves each strand a block of 1000 ids: strand 1 has 2001 upwards, strand 32
                // with fan 50 gets 33050. The ids stay unique because main limits the fans to 247.
                const int id = 1000 + s * 1000 + f;
                if (!benchsite::Exec(fan, {id, QString::number(f), s}) || !benchsite::Exec(place, {id}))
                    return false;
            }
        }
        c.commit();
    }

    CountingHost host;
    TStrangListeOptions options;
    options.LibraryFolder = QCoreApplication::applicationDirPath();
    options.CredentialsFile = db.Dir() + QStringLiteral("/none.conf");
    TStrangListeStart start;
    start.databaseType = 1;
    start.configurationId = 1;
    start.computerId = 1;
    start.userGroupId = 1;
    start.databaseText = db.Path();
    auto list = std::make_unique<TStrangListe>(start, host, options);
    host.list = list.get();
    list->MarkInitialized();
    if (!benchwait::WaitFor([&] { return host.ready >= strands; }, 30000, "the interfaces to connect")) {
        std::fprintf(stderr, "only %d of %d interfaces connected\n", host.ready, strands);
        return false;
    }
    // Warm up, then count.
    benchwait::RunFor(500);
    // Empties the queue while counting is still off, so that answers from the warm-up do not enter
    // the result.
    host.Drain();
    host.counting = true;
    QElapsedTimer t;
    t.start();
    benchwait::RunFor(seconds * 1000);
    if (benchwait::Stopped())
        return false;
    // Counts the answers still queued at the end. The elapsed time is read after this, so the time
    // spent here is part of the divisor.
    host.Drain();
    host.counting = false;
    const double elapsed = double(t.elapsed()) / 1000.0;
    // The -1 means that no strand has been seen yet; a real count cannot be negative, so 0 remains
    // a valid minimum.
    long sum = 0, mn = -1, mx = 0;
    for (int s = 1; s <= strands; ++s) {
        // The map creates a zero entry for a strand that never answered, which pulls the minimum
        // down to 0 instead of hiding that strand.
        const long n = host.perInterface[s];
        sum += n;
        mn = mn < 0 ? n : std::min(mn, n);
        mx = std::max(mx, n);
    }
    result.total = double(sum) / elapsed;
    result.minPer = double(mn) / elapsed;
    result.maxPer = double(mx) / elapsed;
    // Detached first, so that a Drain arriving during or after the teardown does not touch the
    // list. The simulator lines are stopped once their client is gone.
    host.list = nullptr;
    list.reset();
    for (auto &l : lines)
        l->Stop();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int strands = argc > 2 ? std::max(1, atoi(argv[2])) : 32;
    // Modbus device addresses run from 1 to 247, and each fan takes one on its strand. Text that
    // is not a number becomes 0 in atoi and is raised to 1.
    const int fans = argc > 3 ? std::clamp(atoi(argv[3]), 1, 247) : 50;

    Result one, many;
    if (!Run(1, fans, seconds, one) || !Run(strands, fans, seconds, many))
        return 1;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, so 102400 becomes 100.0. It is the high-water mark of the
    // whole process and covers both runs.
    const double peakMb = double(usage.ru_maxrss) / 1024.0;
    const double ratio = one.total > 0 ? many.total / one.total : 0;
    std::printf("strands  fans/strand  scan lines/s total  per strand (min .. max)\n");
    std::printf("%7d  %11d  %18.0f  %.0f .. %.0f\n", 1, fans, one.total, one.minPer, one.maxPer);
    std::printf("%7d  %11d  %18.0f  %.0f .. %.0f\n", strands, fans, many.total, many.minPer, many.maxPer);
    // The goal scales with the strand count: 32 strands need 25.0, 16 need 12.5. A missed goal
    // does not change the exit code.
    std::printf("ratio %d strands / 1 strand: %.1f (goal >= %.1f)\n", strands, ratio, strands * 25.0 / 32.0);
    std::printf("peak memory: %.1f MB (goal < 100 MB)\n", peakMb);
    return 0;
}
