// Main window start-up timed whole: from the login button to the floor plan
// drawn in the running window with every interface reported, dravik's own
// start included (the harness starts no dravik; the tree load does, as after
// a real login). Two sites: 1,600 simulated fans on 8 interfaces (goal
// <= 1.0 s) and 5,000 fans on 25 interfaces (goal <= 1.5 s), each run in a
// process of its own, several runs, with the median, the spread (lowest to
// highest) and a breakdown by step, each step as milliseconds from the click:
//
//   login            the login button to the user logged in
//   state 3          ... to the loading tick (tree load and communication start)
//   dravik start     ... to dravik serving its control port (its pipe open)
//   db open, strands ... to the first interface's report (dravik opened the
//                    database, read the site and opened its interfaces)
//   reports          ... to the last interface's report
//   tree load        ... to zones, fans and icons read and the tree built
//   running          ... to the start-up sequence done
//   first paint      ... to the plan drawn
//
// Then the quit (its 3.5 s wait is the quit order's).
//
//   mainwindow_bench [runs per site, default 3]

#include "bench/common/BenchEnv.h"
#include "testsupport/ventiq/VentiqHarness.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/WaitWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const kSteps[] = {"login", "state 3", "dravik start", "db open, strands", "reports", "tree load", "running",
                              "first paint", "quit"};
constexpr int kStepCount = int(sizeof kSteps / sizeof *kSteps);
const char kResultLine[] = "RESULT";

// Marks of one start-up, milliseconds since the click (-1: not seen).
struct Marks
{
    qint64 at[kStepCount];
    Marks() { std::fill(std::begin(at), std::end(at), -1); }
};

// Watches the events of the start-up from inside the program.
class Observer : public QObject
{
public:
    Observer(QElapsedTimer &clock, Marks &marks, Tf_Struktur *window, const QString &pipe)
        : FClock(clock), FMarks(marks), FWindow(window), FPipe(pipe)
    {
        qApp->installEventFilter(this);
        const QString folder = QFileInfo(pipe).absolutePath();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        FWatcher.addPath(folder);
        connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            if (FClock.isValid() && FMarks.at[2] < 0 && QFileInfo::exists(FPipe))
                FMarks.at[2] = FClock.elapsed();
        });
    }
    int Reports = 0;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!FClock.isValid())
            return false;
        if (e->type() == QEvent::Show) {
            if (auto *wait = qobject_cast<Tf_Wait *>(o); wait && !FWaitSeen) {
                FWaitSeen = true;
                FMarks.at[1] = FClock.elapsed();
                connect(wait, &Tf_Wait::Reported, this, [this] {
                    const qint64 now = FClock.elapsed();
                    if (++Reports == 1)
                        FMarks.at[3] = now;
                    FMarks.at[4] = now;
                });
            }
        } else if (e->type() == QEvent::Paint && FMarks.at[7] < 0 && qobject_cast<TPlanPaintBox *>(o) &&
                   FWindow->FisSystemStart == 0 && !FWindow->FIsInit) {
            if (FMarks.at[6] < 0)
                FMarks.at[6] = FClock.elapsed();
            // Drawn once the paint pass that this event belongs to is over.
            QTimer::singleShot(0, this, [this] {
                if (FMarks.at[7] < 0)
                    FMarks.at[7] = FClock.elapsed();
            });
        }
        return false;
    }

private:
    QElapsedTimer &FClock;
    Marks &FMarks;
    Tf_Struktur *FWindow;
    QString FPipe;
    QFileSystemWatcher FWatcher;
    bool FWaitSeen = false;
};

// One start-up in this process; prints the result line.
int RunOnce(int argc, char **argv, int fans, int interfaces)
{
    QTemporaryDir root;
    benchenv::UseHarnessDirs(root);
    QApplication app(argc, argv);
    benchenv::UseBuildDirs(VENTIQ_SOURCE_DIR);

    TVentiqHarness::Options o;
    o.Fans = fans;
    o.Interfaces = interfaces;
    TVentiqHarness h(o);
    if (!h.Start()) {
        std::fprintf(stderr, "harness: %s\n", qPrintable(h.Error()));
        return 1;
    }
    QElapsedTimer clock;
    Marks marks;
    TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *login) {
        login->e_User->setText(QString::fromLatin1(TestDatabase::kAdminName));
        login->e_Passwort->setText(QString::fromLatin1(TestDatabase::kAdminPassword));
        clock.start();
        login->b_anmeld->click();
    });
    Tf_Struktur *w = h.ShowMainWindow();
    w->OnLoggedIn = [&] { marks.at[0] = clock.elapsed(); };
    Observer observer(clock, marks, w, root.filePath(QStringLiteral("runtime/ventiq/TolvaNT.pipe")));
    if (!QTest::qWaitFor([&] { return marks.at[7] >= 0; }, 600000)) {
        std::fprintf(stderr, "the plan was not drawn in the running window\n");
        return 1;
    }
    if (observer.Reports < interfaces) {
        std::fprintf(stderr, "only %d of %d interfaces reported\n", observer.Reports, interfaces);
        return 1;
    }
    // The tree load's own measure: from the communication start to the tree built.
    if (marks.at[1] >= 0)
        marks.at[5] = marks.at[1] + h.Data()->ConnectWaitCounter;
    QElapsedTimer quit;
    quit.start();
    h.Quit(60000);
    marks.at[8] = quit.elapsed();
    std::printf("%s", kResultLine);
    for (qint64 v : marks.at)
        std::printf(" %lld", static_cast<long long>(v));
    std::printf("\n");
    return 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `runs` start-ups of one site in processes of their own and prints them.
bool RunSite(int fans, int interfaces, int runs, double goalMs)
{
    std::vector<Marks> all;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one"), QString::number(fans), QString::number(interfaces)});
        if (!p.waitForFinished(900000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "run %d of %d fans on %d interfaces failed\n", r + 1, fans, interfaces);
            return false;
        }
        Marks m;
        bool found = false;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            if (!line.startsWith(kResultLine))
                continue;
            const QList<QByteArray> f = line.mid(int(sizeof kResultLine)).trimmed().split(' ');
            for (int i = 0; i < kStepCount && i < f.size(); ++i)
                m.at[i] = f[i].toLongLong();
            found = f.size() == kStepCount;
        }
        if (!found) {
            std::fprintf(stderr, "run %d printed no result\n", r + 1);
            return false;
        }
        all.push_back(m);
    }
    std::printf("%d fans on %d interfaces, %d runs; ms from the login button (median, lowest-highest):\n", fans,
                interfaces, runs);
    for (int s = 0; s < kStepCount; ++s) {
        std::vector<double> v;
        for (const Marks &m : all)
            v.push_back(double(m.at[s]));
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        if (s == kStepCount - 1)
            std::printf("  %-18s %6.0f (%.0f-%.0f), the quit order's own wait\n", kSteps[s], Median(v), *lo, *hi);
        else
            std::printf("  %-18s %6.0f (%.0f-%.0f)\n", kSteps[s], Median(v), *lo, *hi);
    }
    std::vector<double> whole;
    for (const Marks &m : all)
        whole.push_back(double(m.at[7]));
    const auto [lo, hi] = std::minmax_element(whole.begin(), whole.end());
    const double median = Median(whole);
    std::printf("  login button to the plan drawn, every interface reported: median %.0f ms (%.0f-%.0f), goal <= %.0f "
                "ms: %s\n",
                median, *lo, *hi, goalMs, median <= goalMs ? "met" : "MISSED");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--one")
        return RunOnce(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("main window start-up, the login button to the plan drawn with every interface reported\n");
    if (!RunSite(1600, 8, runs, 1000) || !RunSite(5000, 25, runs, 1500))
        return 1;
    return 0;
}
