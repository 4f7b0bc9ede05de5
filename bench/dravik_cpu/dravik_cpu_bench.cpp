// CPU time of the communication process per polled answer, as a control
// computer spends it: a real dravik process with 1, 8 and 32 Modbus TCP
// interfaces, one simulated fan on each (every interface a fansim process of
// its own on loopback), the fans placed in a zone so that their cyclic lines
// (STATUS, CURRENT_PWM) are polled for ever, and an initialised client that
// reads the data connection. dravik's user and system time are read from its
// own accounting (/proc/PID/stat; the total also from /proc/PID/schedstat, in
// nanoseconds), so the simulators and this program are not counted.
//
// Then 32 interfaces with the simulators pacing every byte at 19200 baud (11
// bits per byte), as on the wire: the share of a core dravik takes there.
//
// Beside it, on the same machine in the same run: the CPU per transaction of
// the bus library alone (modbus.so, one-register reads over loopback TCP to a
// fansim process) back to back, and of libmodbus (over the same simulator's
// pseudo-terminal).
//
// The yardstick is the bus library's own loop with the 5 ms pause after each
// reply that a strand keeps (the process sleeps and wakes twice per
// transaction, as dravik does on a quiet strand), handing each reply on, as
// a data frame of the size of dravik's, to a client over loopback TCP (a
// process of its own, this program started with --sink, that reads and
// discards). dravik cannot leave that out: its answers are what it is there
// for. On a loopback connection the sender's system call carries the
// receiver's side too (the TCP input and waking the reader), which on a
// virtual machine costs about a fifth of the bare paused loop, more than the
// goal's allowance of 0.15 of it; so dravik is judged against the loop that
// does the same work, and its ratio to the bare loop is printed beside it.
// Both loops run in processes of their own (this program started with
// --yardstick) during the very window in which dravik is measured: the cost
// of sleeping and waking on a virtual machine drifts by a quarter from one
// minute to the next, which would decide a comparison of windows taken one
// after the other. Every figure is taken in three such windows on the same
// dravik process, and the goal is judged on their median.
//
//   dravik_cpu_bench [seconds per window, default 10] [interfaces ...]
//                        with interface counts: those unpaced figures only
//   dravik_cpu_bench [seconds] paced
//                        the figure at 19200 baud only
//   VENTIQ_BENCH_DRAVIK=PATH dravik_cpu_bench ...
//                        measures another build's dravik (its bus libraries
//                        beside it), to set two builds against each other
//
// CPU is every thread's time on a processor, user and system together, from
// the process's CPU clock (clock_getcpuclockid), for dravik and for this
// process's bus-library loop alike; user and system apart come from the
// kernel's tick accounting.
//
// Goals, each printed with met or MISSED: dravik's CPU per polled answer at
// 1, 8 and 32 interfaces at most 1.15 times the yardstick, the bus library's
// own loop with the same 5 ms pause after each reply and each reply handed on
// to a client (in the same window); with 32 strands at 19200 baud at most
// the yardstick of that case, the bus library's loops of 32 strands against
// 32 paced simulators in one process, started at phases spread over one
// transaction as a running process has them, measured in the same window
// (the share of a core dravik takes there is printed beside it: an absolute
// figure that the machine's load moves).

#include "bench/common/BenchSite.h"
#include "bench/common/BenchWait.h"
#include "bench/common/ModbusSo.h"
#include "buslib/include/busstack.h"
#include "dravik/testsupport/testclient.h"
#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/platform/EpollEventDispatcher.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "testsupport/database/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QSocketNotifier>
#include <QVariant>

#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace DravikFrames;

namespace {

// The fan of the polled interfaces: the registers that STATUS and
// CURRENT_PWM of device type 2 read.
const char kFanModel[] = "modbus 01\ninput D010 0000 0000 0000 0019 0000 0000 0000 00E6 0300\n";
// The fan of the bus library's own figure.
const char kBusModel[] = "modbus 11\nholding 0010 002A\n";

QString gBin;
QString gDir;
QString gDravik; // the program measured

// One fansim process; its first lines name the ends it opened.
struct Simulator
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    uint16_t tcpPort = 0;
    std::string ptyPath;

    bool Start(const QString &model, const QStringList &ends)
    {
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(gBin + QStringLiteral("/fansim"), QStringList{model} + ends);
        const int wanted = int(ends.count(QStringLiteral("--tcp")) + ends.count(QStringLiteral("--pty")));
        for (int got = 0; got < wanted;) {
            if (!process->canReadLine() && !process->waitForReadyRead(10000))
                return false;
            while (process->canReadLine()) {
                const QByteArray line = process->readLine().trimmed();
                if (line.startsWith("TCP "))
                    tcpPort = uint16_t(line.mid(4).toUInt());
                else if (line.startsWith("PTY "))
                    ptyPath = line.mid(4).toStdString();
                ++got;
            }
        }
        return true;
    }
    // A model line while it runs ("fault pace 19200 11").
    bool Command(const QByteArray &line)
    {
        process->write(line + '\n');
        if (!process->waitForReadyRead(10000))
            return false;
        return process->readLine().trimmed() == "OK";
    }
    ~Simulator()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->closeWriteChannel();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
};

QString WriteModel(const QString &name, const char *text)
{
    const QString path = gDir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != qint64(std::strlen(text)))
        return QString();
    return path;
}

// Configuration 1 of computer 1: one interface per simulator, one fan on
// each, every fan placed in zone 1.
bool FillSite(TestDatabase &db, const std::vector<std::unique_ptr<Simulator>> &sims)
{
    QSqlDatabase c = db.Open();
    c.transaction();
    QSqlQuery iface(c), fan(c), place(c);
    iface.prepare(QStringLiteral("insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                                 " stackid, interfacetyp, baudrateid, timeout) values (1, ?, 1, ?, 2, 4, -1, 300)"));
    fan.prepare(QStringLiteral("insert into RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, interfaceid)"
                               " values (1, ?, '1', 2, ?)"));
    place.prepare(QStringLiteral("insert into RUVO_ZONENLUEFTER (konfigurationid, zonenid, luefterid) values (1, 1, ?)"));
    for (size_t i = 0; i < sims.size(); ++i) {
        const int id = int(i) + 1;
        if (!benchsite::Exec(iface, {id, QStringLiteral("127.0.0.1:%1").arg(sims[i]->tcpPort)})
            || !benchsite::Exec(fan, {100 + id, id}) || !benchsite::Exec(place, {100 + id}))
            return false;
    }
    return c.commit();
}

// Every thread's time on a processor of a process, in nanoseconds (its CPU
// clock); -1 when it cannot be read.
double ProcessCpuNs(pid_t pid)
{
    clockid_t clock;
    if (clock_getcpuclockid(pid, &clock) != 0)
        return -1;
    timespec t{};
    if (clock_gettime(clock, &t) != 0)
        return -1;
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// How often the main thread of a process (pid 0: this one) went to sleep
// and was woken: its voluntary context switches. On a paced line most of the
// system time goes into these.
long Wakeups(qint64 pid)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLong();
    return -1;
}

// CPU of a process from its own accounting.
struct ProcessCpu
{
    double userS = 0, systemS = 0; // /proc/PID/stat, clock ticks
    double runNs = 0;              // the process's CPU clock

    static bool Read(qint64 pid, ProcessCpu &out)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The fields after the program name in parentheses; utime and stime
        // are the 14th and 15th of the line.
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            return false;
        const QList<QByteArray> f = text.mid(close + 2).split(' ');
        if (f.size() < 13)
            return false;
        const double tick = double(sysconf(_SC_CLK_TCK));
        out.userS = f.at(11).toDouble() / tick;
        out.systemS = f.at(12).toDouble() / tick;
        out.runNs = ProcessCpuNs(pid_t(pid));
        return out.runNs >= 0;
    }
};

struct Figure
{
    int interfaces = 0;
    double seconds = 0;
    long answers = 0, failed = 0;
    double userUs = 0, systemUs = 0, totalUs = 0, cores = 0;
    double yardstickUs = 0, bareLoopUs = 0; // measured in the same window; 0 when not
    double wakeups = 0, yardstickWakeups = 0; // per answer, per transaction (paced runs)
};

// A bus-library loop in a process of its own (this program with
// --yardstick): it sets up, says READY, runs its transactions once told GO
// and answers with its CPU per transaction.
struct YardstickProcess
{
    QProcess process;

    bool Start(int seconds, bool handOn)
    {
        return Launch({QStringLiteral("--yardstick"), QString::number(seconds), handOn ? QStringLiteral("1") : QStringLiteral("0")});
    }
    // The loops of `count` paced strands in one process (--paced-yardstick).
    bool StartPaced(int seconds, int count)
    {
        return Launch({QStringLiteral("--paced-yardstick"), QString::number(seconds), QString::number(count)});
    }
    bool Launch(const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), args);
        return ReadLine(60000) == "READY";
    }
    void Go() { process.write("GO\n"); }
    // Its CPU per transaction in microseconds ("US <us> ..."); 0 when it did
    // not answer. The paced loops add the share of a core, the transactions
    // and the wake-ups of the window, kept in `more`.
    double Result(int ms)
    {
        const QByteArray line = ReadLine(ms);
        if (!line.startsWith("US "))
            return 0;
        const QList<QByteArray> fields = line.mid(3).split(' ');
        more.clear();
        for (qsizetype i = 1; i < fields.size(); ++i)
            more.push_back(fields[i].toDouble());
        return fields.value(0).toDouble();
    }
    std::vector<double> more;
    QByteArray ReadLine(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!process.canReadLine()) {
            if (t.elapsed() > ms || !process.waitForReadyRead(int(std::max<qint64>(1, ms - t.elapsed()))))
                return QByteArray();
        }
        return process.readLine().trimmed();
    }
    ~YardstickProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// One fansim process per interface, each with one polled fan.
bool StartSimulators(int interfaces, bool paced, std::vector<std::unique_ptr<Simulator>> &sims)
{
    const QString model = WriteModel(QStringLiteral("polled.model"), kFanModel);
    for (int i = 0; i < interfaces; ++i) {
        sims.push_back(std::make_unique<Simulator>());
        if (!sims.back()->Start(model, {QStringLiteral("--tcp"), QStringLiteral("0")})) {
            std::fprintf(stderr, "fansim did not start\n");
            return false;
        }
        if (paced && !sims.back()->Command("fault pace 19200 11")) {
            std::fprintf(stderr, "fansim refused pacing\n");
            return false;
        }
    }
    return true;
}

// Connects the control client to the started dravik and initialises it on
// the site; its data port and how many interfaces reported ready.
bool InitDravik(TestClient &control, const TestDatabase &db, int interfaces, uint16_t &dataPort, int &ready)
{
    uint16_t controlPort = 0;
    if (!benchwait::WaitFor([&] { return (controlPort = benchsite::ControlPortFromPipe()) != 0; }, 10000,
                            "the control port on the pipe"))
        return false;
    if (!control.Connect(controlPort))
        return false;
    control.Send(InitCommandFrame(1, 1, 1, 1, QFile::encodeName(db.Path())));
    for (const Notification &n : ReadStartup(control, interfaces, 60000)) {
        if (n.id == uint16_t(NotificationId::DataPortReady))
            dataPort = uint16_t(ReadHex(n.data, 4).value_or(0));
        if (n.id == uint16_t(NotificationId::QueueInitDone) && n.data.endsWith("00000000"))
            ++ready;
    }
    if (!dataPort) {
        std::fprintf(stderr, "no data port\n");
        control.Send(ShutdownCommandFrame());
        return false;
    }
    return true;
}

// The data connection's reader: counts the polled answers (and the failed
// ones among them).
struct AnswerCounter
{
    QTcpSocket data;
    LineReader reader;
    long answers = 0, failed = 0;

    bool Connect(uint16_t dataPort)
    {
        QObject::connect(&data, &QTcpSocket::readyRead, [this] {
            QList<QByteArray> lines;
            reader.Feed(data.readAll(), lines);
            for (const QByteArray &l : lines) {
                const auto d = ParseDataFrame(l);
                if (!d || !d->text.startsWith("RETURN(GET("))
                    continue;
                ++answers;
                failed += d->text.contains("ERR_") ? 1 : 0;
            }
        });
        data.connectToHost(QStringLiteral("127.0.0.1"), dataPort);
        return benchwait::WaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000, "the data connection");
    }
};

// dravik's CPU over `seconds` after a warm-up, per answer counted meanwhile;
// the yardsticks (when given) run in the same window.
bool MeasureCpu(qint64 pid, const AnswerCounter &counter, int interfaces, int seconds, Figure &figure,
                YardstickProcess *handedOn, YardstickProcess *bare)
{
    benchwait::RunFor(1000);
    ProcessCpu a, b;
    const long answers0 = counter.answers, failed0 = counter.failed;
    const long wakeups0 = Wakeups(pid);
    QElapsedTimer clock;
    clock.start();
    for (YardstickProcess *y : {handedOn, bare})
        if (y)
            y->Go();
    if (!ProcessCpu::Read(pid, a))
        return false;
    benchwait::RunFor(seconds * 1000);
    if (!ProcessCpu::Read(pid, b))
        return false;
    const long wakeups1 = Wakeups(pid);
    // Their windows are a number of transactions, about as long as this one.
    if (handedOn && (figure.yardstickUs = handedOn->Result(seconds * 2000 + 10000)) <= 0) {
        std::fprintf(stderr, "the yardstick gave no figure\n");
        return false;
    }
    if (bare)
        figure.bareLoopUs = bare->Result(seconds * 2000 + 10000);
    figure.seconds = clock.nsecsElapsed() / 1e9;
    figure.interfaces = interfaces;
    figure.answers = counter.answers - answers0;
    figure.failed = counter.failed - failed0;
    const double n = double(std::max(1L, figure.answers));
    figure.userUs = (b.userS - a.userS) * 1e6 / n;
    figure.systemUs = (b.systemS - a.systemS) * 1e6 / n;
    figure.totalUs = (b.runNs - a.runNs) / 1e3 / n;
    figure.cores = (b.runNs - a.runNs) / 1e9 / figure.seconds;
    figure.wakeups = double(wakeups1 - wakeups0) / n;
    if (handedOn && handedOn->more.size() >= 3)
        figure.yardstickWakeups = handedOn->more[2] / std::max(1.0, handedOn->more[1]);
    return true;
}

// Windows per figure, one after the other on the same dravik process; each
// judged window has yardstick processes of its own. Their median decides:
// on a virtual machine two processes doing the same work side by side differ
// by up to a tenth in a 10 s window, which a single window would take as
// the result.
constexpr int kWindows = 3;

// One dravik process on a site of `interfaces` simulated fans; counts the
// polled answers on the data connection for `seconds` after a warm-up, in
// kWindows windows.
bool RunDravik(int interfaces, int seconds, bool paced, bool judged, std::vector<Figure> &windows)
{
    std::vector<std::unique_ptr<Simulator>> sims;
    if (!StartSimulators(interfaces, paced, sims))
        return false;
    TestDatabase db;
    if (!db.IsValid() || !FillSite(db, sims)) {
        std::fprintf(stderr, "site not made: %s\n", qPrintable(db.Error()));
        return false;
    }

    if (!benchwait::WaitFor([] { return benchsite::ControlPortFromPipe() == 0; }, 10000, "the previous dravik to end"))
        return false;
    QProcess dravik;
    dravik.setProcessChannelMode(QProcess::ForwardedChannels);
    dravik.start(gDravik, {});
    if (!dravik.waitForStarted(10000))
        return false;
    struct Stop
    {
        QProcess &p;
        ~Stop()
        {
            if (!p.waitForFinished(10000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    } stop{dravik};
    TestClient control;
    uint16_t dataPort = 0;
    int ready = 0;
    if (!InitDravik(control, db, interfaces, dataPort, ready))
        return false;

    AnswerCounter counter;
    if (!counter.Connect(dataPort)) {
        control.Send(ShutdownCommandFrame());
        return false;
    }
    if (ready < interfaces)
        std::fprintf(stderr, "only %d of %d interfaces reported ready\n", ready, interfaces);
    for (int w = 0; w < kWindows; ++w) {
        // Unpaced: the single loop with and without handing on. Paced: the
        // bus library's loops of as many paced strands, in the same window.
        YardstickProcess handedOn, bare;
        const bool started = paced ? handedOn.StartPaced(seconds, interfaces)
                                   : !judged || (handedOn.Start(seconds, true) && bare.Start(seconds, false));
        if (!started) {
            std::fprintf(stderr, "the yardstick processes did not start\n");
            control.Send(ShutdownCommandFrame());
            return false;
        }
        Figure f;
        if (!MeasureCpu(dravik.processId(), counter, interfaces, seconds, f, judged || paced ? &handedOn : nullptr,
                        judged && !paced ? &bare : nullptr)) {
            control.Send(ShutdownCommandFrame());
            return false;
        }
        windows.push_back(f);
    }

    control.Send(ShutdownCommandFrame());
    benchwait::WaitFor([&] { return dravik.state() == QProcess::NotRunning; }, 10000, "dravik to end");
    return !benchwait::Stopped();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void PrintWindow(const Figure &f, int window)
{
    std::printf("  %2d interface(s), window %d: %6ld answers in %.1f s = %6.0f /s (%ld failed); dravik CPU per answer: "
                "%6.1f us (user %.1f, system %.1f by ticks); %.3f of a core",
                f.interfaces, window, f.answers, f.seconds, f.answers / f.seconds, f.failed, f.totalUs, f.userUs,
                f.systemUs, f.cores);
    if (f.yardstickUs > 0 && f.bareLoopUs > 0)
        std::printf("\n      the same %.0f s: the bus library's loop with the 5 ms pause %.1f us per transaction, handing "
                    "each reply on to a client %.1f us = the yardstick; dravik %.2f x the yardstick, %.2f x the bare loop",
                    f.seconds, f.bareLoopUs, f.yardstickUs, f.totalUs / f.yardstickUs,
                    f.bareLoopUs > 0 ? f.totalUs / f.bareLoopUs : 0.0);
    std::printf("\n");
}

// The windows of an unpaced figure and the goal on their median ratio.
void PrintJudged(const std::vector<Figure> &windows)
{
    std::vector<double> ratios, bare;
    for (size_t i = 0; i < windows.size(); ++i) {
        PrintWindow(windows[i], int(i) + 1);
        ratios.push_back(windows[i].totalUs / windows[i].yardstickUs);
        if (windows[i].bareLoopUs > 0)
            bare.push_back(windows[i].totalUs / windows[i].bareLoopUs);
    }
    const double median = Median(ratios);
    std::printf("      goal <= 1.15 x the yardstick, median of %zu windows: %.2f x (%.2f-%.2f), %s; the bare loop: "
                "median %.2f x\n",
                ratios.size(), median, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median <= 1.15 ? "met" : "MISSED", Median(bare));
}

// ---- the bus library alone -------------------------------------------------

// This process's user and system time in microseconds, and its CPU clock.
void SelfCpu(double &userUs, double &systemUs, double &totalUs)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    userUs = double(u.ru_utime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec);
    systemUs = double(u.ru_stime.tv_sec) * 1e6 + double(u.ru_stime.tv_usec);
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    totalUs = double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

struct BusFigure
{
    double rate = 0, userUs = 0, systemUs = 0, totalUs = 0;
    int failed = 0;
};

struct BusRun
{
    TModbusSo *so = nullptr;
    const TAddress *name = nullptr;
    const TAddress *fan = nullptr;
    const TAnswer *text = nullptr;
    QEventLoop *loop = nullptr;
    int wanted = 0, replies = 0, failures = 0;
    int pauseMs = -1; // >= 0: the next request this long after a reply, on a timer
    QTcpSocket *client = nullptr; // each reply handed on here when set
    QByteArray frame;             // what is handed on
    void Next()
    {
        while (replies + failures < wanted) {
            if (so->Send(name, fan, text) == 0)
                return;
            ++failures;
        }
        loop->quit();
    }
    static void OnReply(void *object, const TAddress *, const TAddress *, const TAnswer *, uint8_t error)
    {
        auto *run = static_cast<BusRun *>(object);
        ++run->replies;
        run->failures += error ? 1 : 0;
        if (run->client) {
            run->client->write(run->frame);
            run->client->flush();
        }
        if (run->pauseMs >= 0)
            QTimer::singleShot(run->pauseMs, Qt::PreciseTimer, run->loop, [run] { run->Next(); });
        else
            run->Next();
    }
};

// The client that each reply is handed on to: this program started with
// --sink, in a process of its own, on a loopback TCP connection set up as
// dravik sets up its data connection (no delay).
struct ReplyClient
{
    QProcess sink;
    QTcpSocket socket;

    bool Connect()
    {
        sink.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sink.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sink")});
        if (!sink.waitForReadyRead(10000))
            return false;
        const uint16_t port = uint16_t(sink.readLine().trimmed().toUInt());
        if (port == 0)
            return false;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(10000))
            return false;
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    ~ReplyClient()
    {
        socket.abort();
        if (sink.state() != QProcess::NotRunning && !sink.waitForFinished(5000)) {
            sink.kill();
            sink.waitForFinished(5000);
        }
    }
};

// A data frame as dravik sends for one polled answer.
QByteArray PolledAnswerFrame()
{
    return BuildDataFrame(0, 0, "RETURN(GET(1:1, STATUS), 000000000);");
}

// One-register reads through modbus.so over loopback TCP, the next request
// sent from the reply callback as the communication process's sender does;
// each reply handed on to `client` when one is given.
// `ready` runs once the connection stands, before the clock starts; false
// from it ends the run.
bool RunModbusSo(TModbusSo &so, uint16_t port, int n, BusFigure &f, int pauseMs = -1, QTcpSocket *client = nullptr,
                 const std::function<bool()> &ready = {})
{
    BusRun run;
    run.pauseMs = pauseMs;
    run.client = client;
    run.frame = PolledAnswerFrame();
    TText64 name("127.0.0.1:" + std::to_string(port)), pc(""), fan("11");
    TAnswer text;
    TText64::Fill(text, sizeof text, "ADRESSE=0010;BEFEHL=03;BEREICH=0001;");
    if (so.createConnection(uint8_t(ComTypeTCP), &name.a, &pc.a, &BusRun::OnReply, &run, nullptr, nullptr) != 0)
        return false;
    // Let the connection stand before the clock starts.
    benchwait::RunFor(300);
    if (ready && !ready()) {
        so.closeConnection(&name.a);
        return false;
    }
    QEventLoop loop;
    // A bound for a stalled run, beyond the run's own length at any window.
    QTimer::singleShot(30000 + n * (std::max(pauseMs, 0) + 5), &loop, &QEventLoop::quit);
    run.so = &so;
    run.name = &name.a;
    run.fan = &fan.a;
    run.text = &text;
    run.loop = &loop;
    run.wanted = n;
    QElapsedTimer t;
    double u0 = 0, s0 = 0, c0 = 0, u1 = 0, s1 = 0, c1 = 0;
    SelfCpu(u0, s0, c0);
    t.start();
    QTimer::singleShot(0, &loop, [&run] { run.Next(); });
    loop.exec();
    SelfCpu(u1, s1, c1);
    f.rate = n / (t.nsecsElapsed() / 1e9);
    f.userUs = (u1 - u0) / n;
    f.systemUs = (s1 - s0) / n;
    f.totalUs = (c1 - c0) / n;
    f.failed = run.failures + (n - run.replies - run.failures);
    so.closeConnection(&name.a);
    return true;
}

bool RunLibmodbus(const std::string &pty, int n, BusFigure &f)
{
    modbus_t *ctx = modbus_new_rtu(pty.c_str(), 19200, 'E', 8, 1);
    if (!ctx)
        return false;
    modbus_set_slave(ctx, 0x11);
    modbus_set_response_timeout(ctx, 1, 0);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return false;
    }
    QElapsedTimer t;
    double u0 = 0, s0 = 0, c0 = 0, u1 = 0, s1 = 0, c1 = 0;
    SelfCpu(u0, s0, c0);
    t.start();
    for (int i = 0; i < n; ++i) {
        uint16_t v = 0;
        if (modbus_read_registers(ctx, 0x0010, 1, &v) != 1)
            ++f.failed;
    }
    SelfCpu(u1, s1, c1);
    f.rate = n / (t.nsecsElapsed() / 1e9);
    f.userUs = (u1 - u0) / n;
    f.systemUs = (s1 - s0) / n;
    f.totalUs = (c1 - c0) / n;
    modbus_close(ctx);
    modbus_free(ctx);
    return true;
}

bool BusLibraryAlone(int n, BusFigure &ours, BusFigure &theirs)
{
    const QString model = WriteModel(QStringLiteral("bus.model"), kBusModel);
    Simulator sim;
    if (!sim.Start(model, {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--pty")}))
        return false;
    TModbusSo so;
    if (!so.Load(gBin.toStdString()))
        return false;
    so.init_dll();
    const bool ok = RunModbusSo(so, sim.tcpPort, n, ours) && RunLibmodbus(sim.ptyPath, n, theirs);
    so.shutdown_dll();
    return ok;
}

// --yardstick SECONDS HANDON: the bus library's loop with a strand's 5 ms
// pause, each reply handed on to a client when HANDON is 1, as many
// transactions as fit in about SECONDS; READY once set up, the transactions
// on GO from standard input, then "US" and the CPU per transaction.
int RunYardstick(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    gDir = dir.path();
    gBin = QCoreApplication::applicationDirPath();
    const int seconds = std::max(1, std::atoi(argv[2]));
    const bool handOn = std::atoi(argv[3]) != 0;
    const QString model = WriteModel(QStringLiteral("bus.model"), kBusModel);
    Simulator sim;
    TModbusSo so;
    if (!sim.Start(model, {QStringLiteral("--tcp"), QStringLiteral("0")}) || !so.Load(gBin.toStdString()))
        return 1;
    so.init_dll();
    ReplyClient client;
    if (handOn && !client.Connect()) {
        std::fprintf(stderr, "the reply client did not connect\n");
        return 1;
    }
    // A transaction with its pause takes a little over 5 ms.
    const int n = seconds * 1000 / 6;
    BusFigure f;
    const bool ok = RunModbusSo(so, sim.tcpPort, n, f, 5, handOn ? &client.socket : nullptr, [] {
        std::printf("READY\n");
        std::fflush(stdout);
        char line[16];
        return std::fgets(line, sizeof line, stdin) && std::strncmp(line, "GO", 2) == 0;
    });
    so.shutdown_dll();
    if (!ok || f.failed > n / 10)
        return 1;
    std::printf("US %.3f\n", f.totalUs);
    std::fflush(stdout);
    return 0;
}

// Starts the loops of paced strands one after the other, at phases drawn at
// random (the same ones in every run) over the length of one transaction,
// as the strands of a process that has run for a while have them. Loops
// started in one pass run in lock-step: the bytes of many strands come in
// the same wake-up, which on a virtual machine makes them up to two fifths
// cheaper, until after some 20 s the simulators' small delays have spread
// them at random, as dravik's strands are from their start on (they begin
// one by one as their interfaces open) and stay. A window begun a second
// after such a start would judge dravik against that passing state.
void StartAtSpreadPhases(std::vector<std::unique_ptr<BusRun>> &runs)
{
    // Request and reply of a polled register (8 and 7 bytes of 11 bits at
    // 19200 baud) and the pause after the reply.
    constexpr qint64 kTransactionNs = (8 + 7) * 11 * 1000000000LL / 19200 + 5000000;
    std::minstd_rand random(1031);
    std::uniform_int_distribution<qint64> phase(0, kTransactionNs - 1);
    std::vector<std::pair<qint64, BusRun *>> starts;
    for (auto &run : runs)
        starts.emplace_back(phase(random), run.get());
    std::sort(starts.begin(), starts.end());
    QElapsedTimer clock;
    clock.start();
    for (const auto &[at, run] : starts) {
        // The loop's own timers keep no finer time than a millisecond: the
        // phases are kept by waiting here, before the window.
        for (qint64 left; (left = at - clock.nsecsElapsed()) > 0;) {
            const timespec t{time_t(left / 1000000000), long(left % 1000000000)};
            nanosleep(&t, nullptr);
        }
        run->Next();
    }
}

// --paced-yardstick SECONDS COUNT: the bus library's own loop for COUNT
// strands at the wire speed dravik is measured at: COUNT fansim processes
// with the polled fan, pacing every byte at 19200 baud, one connection of
// modbus.so to each, the next read 5 ms after each reply, every reply handed
// on to one client over loopback TCP. All loops run on this process's main
// thread and its epoll loop, as dravik's strands run on its own. READY once
// the connections stand; on GO it measures a window of SECONDS, then prints
// "US" with the CPU per transaction (every thread's, from the process's CPU
// clock), the share of a core and the transactions of the window.
int RunPacedYardstick(int argc, char *argv[])
{
    // The loop dravik runs on when headless, so that the two differ only in
    // what dravik does beyond the bus library.
    auto *dispatcher = new TEpollEventDispatcher;
    if (dispatcher->IsValid())
        QCoreApplication::setEventDispatcher(dispatcher);
    else
        delete dispatcher;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    gDir = dir.path();
    gBin = QCoreApplication::applicationDirPath();
    const int seconds = std::max(1, std::atoi(argv[2]));
    const int count = std::clamp(std::atoi(argv[3]), 1, 247);
    std::vector<std::unique_ptr<Simulator>> sims;
    TModbusSo so;
    ReplyClient client;
    if (!StartSimulators(count, true, sims) || !so.Load(gBin.toStdString()) || !client.Connect())
        return 1;
    so.init_dll();
    QEventLoop loop;
    TText64 pc(""), fan("01");
    TAnswer text;
    // One input register of the polled fan, as the cyclic STATUS read asks.
    TText64::Fill(text, sizeof text, "ADRESSE=D010;BEFEHL=04;BEREICH=0001;");
    std::vector<std::unique_ptr<TText64>> names;
    std::vector<std::unique_ptr<BusRun>> runs;
    for (int i = 0; i < count; ++i) {
        names.push_back(std::make_unique<TText64>("127.0.0.1:" + std::to_string(sims[size_t(i)]->tcpPort)));
        auto run = std::make_unique<BusRun>();
        run->so = &so;
        run->name = &names.back()->a;
        run->fan = &fan.a;
        run->text = &text;
        run->loop = &loop;
        // More than fit in the window and its set-up (a failing Send counts
        // too, so that a broken connection ends the run instead of spinning).
        run->wanted = (seconds + 90) * 1000 / 5;
        run->pauseMs = 5;
        run->client = &client.socket;
        run->frame = PolledAnswerFrame();
        if (so.createConnection(uint8_t(ComTypeTCP), run->name, &pc.a, &BusRun::OnReply, run.get(), nullptr, nullptr) != 0)
            return 1;
        runs.push_back(std::move(run));
    }
    benchwait::RunFor(300);
    QTimer::singleShot(0, &loop, [&runs] { StartAtSpreadPhases(runs); });
    auto transactions = [&] {
        long n = 0;
        for (const auto &run : runs)
            n += run->replies;
        return n;
    };
    // Warm up as dravik's window does, then wait for GO on standard input
    // (read by a notifier, so that the loops keep running meanwhile).
    QTimer::singleShot(1000, &loop, [] {
        std::printf("READY\n");
        std::fflush(stdout);
    });
    double c0 = 0, c1 = 0, u = 0, s = 0;
    long n0 = 0, w0 = 0;
    QElapsedTimer clock;
    QSocketNotifier go(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&go, &QSocketNotifier::activated, &loop, [&] {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin) || std::strncmp(line, "GO", 2) != 0) {
            loop.quit();
            return;
        }
        go.setEnabled(false);
        SelfCpu(u, s, c0);
        n0 = transactions();
        w0 = Wakeups(0);
        clock.start();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, [&] {
            SelfCpu(u, s, c1);
            const long n = transactions() - n0;
            std::printf("US %.3f %.4f %ld %ld\n", (c1 - c0) / double(std::max(1L, n)),
                        (c1 - c0) / 1e6 / (clock.nsecsElapsed() / 1e9), n, Wakeups(0) - w0);
            std::fflush(stdout);
            loop.quit();
        });
    });
    loop.exec();
    for (const auto &name : names)
        so.closeConnection(&name->a);
    so.shutdown_dll();
    return 0;
}

// --sink: accepts one connection on a loopback port it prints, and reads and
// discards until the connection ends.
int RunSink()
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener, 1) != 0
        || getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        std::perror("sink");
        return 1;
    }
    std::printf("%u\n", unsigned(ntohs(a.sin_port)));
    std::fflush(stdout);
    const int c = accept(listener, nullptr, nullptr);
    char buffer[4096];
    while (c >= 0 && recv(c, buffer, sizeof buffer, 0) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--sink") == 0)
        return RunSink();
    if (argc == 4 && std::strcmp(argv[1], "--yardstick") == 0)
        return RunYardstick(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--paced-yardstick") == 0)
        return RunPacedYardstick(argc, argv);
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    // Windows of 10 s: over 5 s the cost of a wake-up on a virtual machine
    // still drifts by a tenth between processes measured side by side.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    gDir = dir.path();
    gBin = QCoreApplication::applicationDirPath();
    gDravik = qEnvironmentVariable("VENTIQ_BENCH_DRAVIK", gBin + QStringLiteral("/dravik"));
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/etc")).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")).constData(), 1);
    // The started processes find no credentials file: the embedded engine.
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(dir.filePath(QStringLiteral("none.conf"))).constData(), 1);
    if (qEnvironmentVariableIsEmpty("FIREBIRD"))
        qputenv("FIREBIRD", QFile::encodeName(gBin + QStringLiteral("/firebird")));

    std::printf("dravik CPU per polled answer: one simulated Modbus fan per TCP interface (fansim processes), cyclic "
                "STATUS and CURRENT_PWM, a client reading the data connection; %d windows of %d s per figure; %s\n",
                kWindows, seconds, qPrintable(gDravik));

    // The bus library alone, back to back, in this process.
    const int transactions = 2000;
    BusFigure ours, theirs;
    if (!BusLibraryAlone(transactions, ours, theirs)) {
        std::fprintf(stderr, "bus library run failed\n");
        return 1;
    }
    std::printf("bus library alone, CPU of this process per transaction (its CPU clock; user and system by ticks):\n");
    std::printf("  modbus.so over loopback TCP, back to back (%d reads): %7.0f /s (%d failed); %5.1f us (user %.1f, "
                "system %.1f)\n",
                transactions, ours.rate, ours.failed, ours.totalUs, ours.userUs, ours.systemUs);
    std::printf("  libmodbus over a pty, back to back (%d reads): %7.0f /s (%d failed); %5.1f us (user %.1f, system %.1f)\n",
                transactions, theirs.rate, theirs.failed, theirs.totalUs, theirs.userUs, theirs.systemUs);
    std::printf("the yardstick, beside each unpaced figure in its own window: the bus library's loop with a strand's 5 ms "
                "pause after each reply, each reply handed on as a %d-byte data frame to a client over loopback TCP "
                "(processes of their own); the bare loop without handing on beside it\n",
                int(PolledAnswerFrame().size()));

    std::vector<int> counts;
    bool pacedOnly = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "paced") == 0)
            pacedOnly = true;
        else
            counts.push_back(std::clamp(std::atoi(argv[i]), 1, 247));
    }
    const bool only = !counts.empty();
    if (!only && !pacedOnly)
        counts = {1, 8, 32};
    if (!counts.empty())
        std::printf("dravik, unpaced:\n");
    for (int interfaces : counts) {
        std::vector<Figure> windows;
        if (!RunDravik(interfaces, seconds, false, true, windows)) {
            std::fprintf(stderr, "run with %d interfaces failed\n", interfaces);
            return 1;
        }
        PrintJudged(windows);
        std::fflush(stdout);
    }
    if (only && !pacedOnly)
        return 0;

    std::printf("dravik, 32 interfaces, simulators pacing every byte at 19200 baud (11 bits per byte); the yardstick "
                "in the same window: the bus library's loops of 32 strands against 32 paced simulators in one process, "
                "started at phases spread at random over one transaction, 5 ms after each reply, every reply handed on "
                "to a client:\n");
    std::vector<Figure> paced;
    if (!RunDravik(32, seconds, true, false, paced))
        return 1;
    std::vector<double> cores, ratios;
    for (size_t i = 0; i < paced.size(); ++i) {
        const Figure &f = paced[i];
        PrintWindow(f, int(i) + 1);
        std::printf("      the same %.0f s: the yardstick %.1f us per transaction; dravik %.2f x the yardstick; "
                    "wake-ups of the main thread: dravik %.2f per answer, the yardstick %.2f per transaction\n",
                    f.seconds, f.yardstickUs, f.totalUs / f.yardstickUs, f.wakeups, f.yardstickWakeups);
        cores.push_back(f.cores);
        ratios.push_back(f.totalUs / f.yardstickUs);
    }
    const double median = Median(ratios);
    std::printf("  at the wire speed of 32 strands: goal <= 1.00 x the yardstick, median of %zu windows: %.2f x "
                "(%.2f-%.2f), %s; dravik takes %.3f of a core (median, %.3f-%.3f)\n",
                ratios.size(), median, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median <= 1.0 ? "met" : "MISSED", Median(cores),
                *std::min_element(cores.begin(), cores.end()), *std::max_element(cores.begin(), cores.end()));
    return 0;
}
