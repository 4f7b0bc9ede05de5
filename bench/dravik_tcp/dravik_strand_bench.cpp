// FCL round trips through the communication process with its real strand
// list: a client sends GET lines on the data connection; the strands ask
// simulated Modbus fans (one simulator per interface on loopback TCP) and
// the client waits for ACK and RETURN. Each figure per strand is set against
// one interpreter alone on the same path (interpreter_bench --tcp, run first
// in the same run); goal for one strand: at least 90 % of it. Also the time
// from the init command to notification 5 for 16 interfaces with 50 fans
// each. Client, server and strands share the process; the simulators run on
// their own threads.
//
// The fans' model comes from the source tree ($VENTIQ_SOURCE_DIR, else the
// tree the program was built from, else the one above its build folder); the
// program stops at once with a message when it finds none, and when every
// answer of a figure failed.
//
//   dravik_strand_bench [round trips per figure, default 400]

#include "bench/common/BenchWait.h"
#include "bench/common/InterpreterFigure.h"
#include "dravik/server/Dravik.h"
#include "dravik/strands/StrangListe.h"
#include "dravik/testsupport/testclient.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace DravikFrames;

namespace {

const char kModelFile[] = "marlun/model/sql/default-modbus.model";

// The simulated fan's model: from $VENTIQ_SOURCE_DIR when set, else from the
// source tree this program was built from, else from the tree above the build
// folder the program lies in. Empty (with the places tried) when none has it.
QString gModelText;
bool FindModel(QString *tried)
{
    QStringList places;
    if (!qEnvironmentVariableIsEmpty("VENTIQ_SOURCE_DIR"))
        places << qEnvironmentVariable("VENTIQ_SOURCE_DIR");
    places << QStringLiteral(VENTIQ_SOURCE_ROOT) << QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    for (const QString &place : places) {
        QFile f(QDir(place).filePath(QLatin1String(kModelFile)));
        *tried += QLatin1Char(' ') + f.fileName();
        if (f.open(QIODevice::ReadOnly)) {
            gModelText = QString::fromLatin1(f.readAll());
            if (gModelText.contains(QLatin1String("modbus 01")))
                return true;
        }
    }
    return false;
}

std::string ModelFor(int fans)
{
    const QString one = gModelText;
    QString all;
    for (int a = 1; a <= fans; ++a) {
        QString m = one;
        m.replace(QStringLiteral("modbus 01"), QStringLiteral("modbus %1").arg(QString::number(a, 16).rightJustified(2, QLatin1Char('0')).toUpper()));
        m.replace(QStringLiteral("holding D100 0001 address"),
                  QStringLiteral("holding D100 %1 address").arg(QString::number(a, 16).rightJustified(4, QLatin1Char('0')).toUpper()));
        all += m + QLatin1Char('\n');
    }
    return all.toStdString();
}

struct Site
{
    std::vector<std::unique_ptr<fansim::TFanSimulator>> sims;
    std::vector<std::unique_ptr<fansim::TSimulatorLine>> lines;
};

// Configuration 1 of computer 1: `interfaces` Modbus TCP interfaces with
// `fans` fans each, every interface on a simulator of its own.
bool Fill(TestDatabase &db, Site &site, int interfaces, int fans)
{
    const std::string model = ModelFor(fans);
    QSqlDatabase c = db.Open();
    QSqlQuery q(c);
    int fanId = 1;
    for (int i = 1; i <= interfaces; ++i) {
        auto sim = std::make_unique<fansim::TFanSimulator>();
        std::string error;
        if (!sim->LoadModel(model, &error)) {
            std::fprintf(stderr, "model: %s\n", error.c_str());
            return false;
        }
        auto line = std::make_unique<fansim::TSimulatorLine>(*sim);
        if (!line->ListenTcp(0, &error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            return false;
        }
        line->Start();
        q.prepare(QStringLiteral("insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                                 " stackid, interfacetyp, baudrateid, paritaetid, stoppbits, timeout)"
                                 " values (1, ?, 1, ?, 2, 4, -1, null, null, 2000)"));
        q.addBindValue(i);
        q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(line->TcpPort()));
        if (!q.exec())
            return false;
        for (int a = 1; a <= fans; ++a) {
            q.prepare(QStringLiteral("insert into RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid,"
                                     " interfaceid) values (1, ?, ?, 2, ?)"));
            q.addBindValue(fanId++);
            q.addBindValue(QString::number(a));
            q.addBindValue(i);
            if (!q.exec())
                return false;
        }
        site.sims.push_back(std::move(sim));
        site.lines.push_back(std::move(line));
    }
    return true;
}

struct Run
{
    std::unique_ptr<TDravik> dravik;
    TestClient control;
    TestClient data;
    double initMs = 0;
};

bool Start(Run &r, TestDatabase &db)
{
    TDravik::Options o;
    o.firstControlPort = 8699;
    const QString credentials = db.Dir() + QStringLiteral("/no-credentials.conf");
    o.strangListeFactory = [credentials](const TStrangListeStart &s, IDravikHost &h) {
        TStrangListeOptions so;
        so.LibraryFolder = QCoreApplication::applicationDirPath();
        so.CredentialsFile = credentials;
        return std::make_unique<TStrangListe>(s, h, so);
    };
    r.dravik = std::make_unique<TDravik>(o);
    r.dravik->Start();
    if (!r.control.Connect(r.dravik->ControlPort()))
        return false;
    QElapsedTimer clock;
    clock.start();
    r.control.Send(InitCommandFrame(1, 1, 1, 1, db.Path().toLocal8Bit()));
    quint16 dataPort = 0;
    for (;;) {
        const auto n = r.control.NextNotification(120000);
        if (!n)
            return false;
        if (n->id == 9)
            dataPort = quint16(*ReadHex(n->data, 4));
        if (n->id == 5)
            break;
    }
    r.initMs = clock.nsecsElapsed() / 1e6;
    return dataPort != 0 && r.data.Connect(dataPort);
}

// Waits for ACK and RETURN of `count` lines; counts answers that are not
// the simulator's value.
int gFailed = 0;
QByteArray gSample;
bool Collect(TestClient &data, int count)
{
    int returns = 0;
    while (returns < count) {
        const auto a = data.NextAnswer(30000);
        if (!a) {
            if (!benchwait::Stopped())
                std::fprintf(stderr, "no answer within 30 s\n");
            return false;
        }
        if (a->startsWith("RETURN(")) {
            ++returns;
            if (a->contains("ERR_"))
                ++gFailed;
            if (gSample.isEmpty())
                gSample = *a;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchwait::StopOnSignals();
    const int rounds = argc > 1 ? std::max(16, std::atoi(argv[1])) : 400;
    QTemporaryDir dir;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/etc")).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/home")).constData(), 1);
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(dir.filePath(QStringLiteral("none.conf"))).constData(), 1);
    if (qEnvironmentVariableIsEmpty("FIREBIRD"))
        qputenv("FIREBIRD", QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/firebird")));

    QString tried;
    if (!FindModel(&tried)) {
        std::fprintf(stderr, "no fan model %s found (tried:%s); set VENTIQ_SOURCE_DIR to the source tree\n", kModelFile,
                     qPrintable(tried));
        return 1;
    }
    std::printf("FCL round trips with the real strand list and simulated Modbus fans on loopback TCP\n");
    std::printf("design per-strand limit: one request in flight, >= 5 ms after each reception -> <= 200 round trips/s "
                "per strand\n");
    const double interpreter = benchwait::InterpreterFigure(rounds);
    if (interpreter <= 0)
        return 1;
    std::printf("one interpreter alone on the same path (interpreter_bench --tcp %d): %.0f /s\n", rounds, interpreter);
    for (int interfaces : {1, 4, 16}) {
        TestDatabase db;
        Site site;
        if (!db.IsValid() || !Fill(db, site, interfaces, 1)) {
            std::fprintf(stderr, "no site: %s\n", qPrintable(db.Error()));
            return 1;
        }
        Run r;
        if (!Start(r, db)) {
            std::fprintf(stderr, "no start-up\n");
            return 1;
        }
        // One line in flight per interface.
        const int batches = std::max(1, rounds / interfaces);
        QElapsedTimer clock;
        clock.start();
        for (int b = 0; b < batches; ++b) {
            QByteArray burst;
            for (int i = 1; i <= interfaces; ++i)
                burst += BuildDataFrame(i, 2, QStringLiteral("GET(%1:1, CURRENT_SPEED);").arg(i).toLatin1());
            r.data.Send(burst);
            if (!Collect(r.data, interfaces))
                return 1;
        }
        const double ms = clock.nsecsElapsed() / 1e6;
        const int total = batches * interfaces;
        if (gFailed == total) {
            std::fprintf(stderr, "every answer failed (e.g. %s): the simulated fans do not answer\n", gSample.constData());
            return 1;
        }
        const double perStrand = total * 1000.0 / ms / interfaces;
        const QByteArray goal = interfaces != 1 ? QByteArray()
                                : perStrand >= 0.9 * interpreter ? QByteArray(", goal >= 90 %: met")
                                                                 : QByteArray(", goal >= 90 %: MISSED");
        std::printf("%2d interface(s): %d round trips in %.1f ms: %.0f /s, %.0f /s per strand = %s of the interpreter "
                    "alone in this run%s (design limit 200 /s per strand, %d /s in all); %d failed answers, e.g. %s\n",
                    interfaces, total, ms, total * 1000.0 / ms, perStrand,
                    benchwait::ShareOf(perStrand, interpreter).constData(), goal.constData(), 200 * interfaces, gFailed,
                    gSample.constData());
        gFailed = 0;
        gSample.clear();
    }

    {
        TestDatabase db;
        Site site;
        if (!db.IsValid() || !Fill(db, site, 16, 50)) {
            std::fprintf(stderr, "no site\n");
            return 1;
        }
        Run r;
        if (!Start(r, db)) {
            std::fprintf(stderr, "no start-up\n");
            return 1;
        }
        std::printf("init to notification 5, 16 interfaces x 50 fans: %.1f ms\n", r.initMs);
    }
    return 0;
}
