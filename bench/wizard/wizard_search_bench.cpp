// wizard_search_bench: the detect wizard's preconfigured search over a
// MODBUS line of 247 present simulated fans, paced at 19200 baud with even
// parity (11 bits a byte), through marlun.so, dravik and the real FCL answer
// handler. Prints the elapsed time, lines per second, the line's floor (the
// wire time of every request and reply from their frame sizes, plus the
// strand's 5 ms pause after each reception) and the ratio; goal: at most
// 1.2 times the floor. Then the search for new fans on a second paced line:
// the time from connecting a fan at the delivery address to its record.

#include "bench/common/BenchEnv.h"
#include "testsupport/database/OwnProcesses.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/wizard/UpDetectWizardFanPresenter.h"
#include "ventiq/wizard/UpDetectWizardInitialState.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {
constexpr int kBaud = 19200;
constexpr int kBitsPerByte = 11;
constexpr double kStrandPauseMs = 5.0;

class Window : public QWidget, public IMainWindowLink
{
public:
    bool IsAlive() const override { return true; }
    void ChangeMenuStatus(bool) override {}
    QWidget *BalloonAnchor() override { return this; }
};

// The default Modbus fan's model lines, moved to another slave address.
std::vector<std::string> fanLines(const QString &model, int slave)
{
    std::vector<std::string> lines;
    for (QString line : model.split(QLatin1Char('\n'))) {
        line = line.section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("modbus ")))
            line = QStringLiteral("modbus %1").arg(slave, 2, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("MODBUS"), QStringLiteral("modbus"));
        lines.push_back(line.toStdString());
    }
    return lines;
}

double wireMs(int bytes) { return bytes * kBitsPerByte * 1000.0 / kBaud; }

bool readModel(QString &model)
{
    QFile modelFile(QStringLiteral(VENTIQ_SOURCE_DIR "/marlun/model/sql/default-modbus.model"));
    if (!modelFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no default Modbus model\n");
        return false;
    }
    model = QString::fromUtf8(modelFile.readAll());
    return true;
}

// Line 1: 247 fans; line 2: empty until a fan is connected. Both paced.
bool loadSimulators(const QString &model, fansim::TFanSimulator &present, fansim::TFanSimulator &fresh)
{
    std::string error;
    std::string all;
    for (int slave = 1; slave <= 247; ++slave)
        for (const std::string &l : fanLines(model, slave))
            all += l + "\n";
    if (!present.LoadModel(all, &error) || !fresh.LoadModel("", &error)) {
        std::fprintf(stderr, "model: %s\n", error.c_str());
        return false;
    }
    const std::string pace = "fault pace " + std::to_string(kBaud) + " " + std::to_string(kBitsPerByte);
    present.Command(pace);
    fresh.Command(pace);
    return true;
}

bool startLines(fansim::TSimulatorLine &line1, fansim::TSimulatorLine &line2)
{
    std::string error;
    if (!line1.ListenTcp(0, &error) || !line2.ListenTcp(0, &error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return false;
    }
    line1.Start();
    line2.Start();
    return true;
}

// Enters both lines as interfaces; answers the number of registers a DETECT
// reads.
int enterInterfaces(TestDatabase &tdb, int port1, int port2)
{
    int detectRegisters = 1;
    QSqlDatabase c = tdb.Open();
    QSqlQuery q(c);
    for (int n : {1, 2})
        q.exec(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                              "interfacetyp, baudrateid, timeout) values (1, %1, 1, '127.0.0.1:%2', 2, 4, -1, 200)")
                   .arg(n)
                   .arg(n == 1 ? port1 : port2));
    if (q.exec(QStringLiteral("select a.stackbefehlbereich from ruvo_fclattribute a join ruvo_geraeteattribute g on g.attributid = a.attributid "
                              "where g.geraeteid = 2 and a.fclname = 'DETECT'")) &&
        q.next())
        detectRegisters = std::max(1, q.value(0).toString().toInt(nullptr, 16));
    return detectRegisters;
}

// The data module logged in, with its tree loaded.
bool openData(TData &data, TFCLAnswerHandler &handler, Window &window)
{
    if (data.DataModuleCreate() != TData::CreateResult::Ok) {
        std::fprintf(stderr, "data module not created\n");
        return false;
    }
    data.FCLAnswerHandler = &handler;
    data.SetMainWindowLink(&window);
    data.ViewState = TData::TViewState::View;
    if (!data.OpenUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1)) {
        std::fprintf(stderr, "no login\n");
        return false;
    }
    QTimer watch; // closes the start report as soon as it shows
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    watch.start(50);
    data.ConnectWaitCounter = -1;
    data.Tree()->LoadFromDatabase(true);
    watch.stop();
    return true;
}

// The preconfigured search on line 1 (line 2 left out); false when it did
// not find every fan.
bool measurePreconfiguredSearch(TData &data, TUpDetectWizardInterfacePresenter &interfaces, const TFCLSend &send, int detectRegisters)
{
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, data.Com());
    int finished = 0, found = 0;
    TolvaDetectWizardFans view;
    view.Finished = [&] { ++finished; };
    view.AddFan = [&](const QString &, const QString &, const QString &, const QString &, int32_t, int32_t, TFanEntryType) { ++found; };
    TUpDetectWizardFanPresenter p(&list, view, &interfaces, data.FanDeviceTypes.get());
    p.SetSender(send);
    p.SetInterfaceRows([&interfaces] {
        QList<TInterfaceData> rows;
        for (int i = 0; i < interfaces.GetInterfaceCount(); ++i)
            if (interfaces.GetInterface(i).InterfaceID == 1)
                rows << interfaces.GetInterface(i);
        return rows;
    });
    QElapsedTimer clock;
    clock.start();
    p.StartDetectPreassigned(dmSmall, 1);
    const bool done = QTest::qWaitFor([&] { return finished > 0; }, 600000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const int lines = 247;
    const int request = 8, reply = 5 + 2 * detectRegisters;
    const double floorMs = lines * (wireMs(request) + wireMs(reply) + kStrandPauseMs);
    const double ratio = ms / floorMs;
    std::printf("preconfigured search, MODBUS line of 247 fans at %d baud, %d bits a byte\n", kBaud, kBitsPerByte);
    std::printf("  lines %d, fans found %d%s\n", lines, found, done ? "" : " (search did not finish)");
    std::printf("  elapsed             %8.1f ms\n", ms);
    std::printf("  lines per second    %8.1f\n", lines * 1000.0 / ms);
    std::printf("  floor               %8.1f ms (request %d + reply %d bytes, %.0f ms pause, per line)\n", floorMs, request, reply,
                kStrandPauseMs);
    std::printf("  ratio               %8.2f (goal: at most 1.20): %s\n", ratio, done && found == 247 && ratio <= 1.2 ? "met" : "MISSED");
    return done && found == 247;
}

// The search for new fans on line 2: a fan connected at the delivery
// address until its record; false when it was not recorded.
bool measureNewFanSearch(TData &data, const TFCLSend &send, const QString &model, fansim::TFanSimulator &fresh)
{
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, data.Com());
    QElapsedTimer clock;
    qint64 recorded = -1;
    TolvaDetectWizardFans view;
    view.MayConnectNext = [&] {
        if (recorded < 0)
            recorded = clock.elapsed();
    };
    TInitialFanDetectStateMachine m(2, 2, view, &list, QStringLiteral("127.0.0.1"), QStringLiteral("MODBUS"), send, data.FanDeviceTypes.get());
    m.StartDetectMultipleInitial(0, 1);
    QTest::qWait(300); // polling the empty delivery address
    clock.start();
    for (const std::string &l : fanLines(model, 1))
        fresh.Command(l);
    const bool done = QTest::qWaitFor([&] { return recorded >= 0; }, 120000);
    std::printf("search for new fans, one fan connected at the delivery address\n");
    std::printf("  connected to record %6lld ms%s\n", static_cast<long long>(recorded), done ? "" : " (not recorded)");
    m.CancelDetection();
    m.CancelRunIndications();
    QTest::qWait(500);
    return done;
}

// Both searches through the data module; no answer when the data module
// could not be opened.
std::optional<int> runSearches(const QString &binDir, TFCLAnswerHandler &handler, Window &window, const QString &model,
                               fansim::TFanSimulator &fresh, int detectRegisters)
{
    TData data(binDir);
    if (!openData(data, handler, window))
        return std::nullopt;
    const TFCLSend send = [&handler](int32_t id, const QString &l, const TFCLAdhocAnswer &cb) { handler.SendFCL(id, l, cb); };
    TUpDetectWizardInterfacePresenter interfaces({}, data.Com());
    int rc = 0;
    if (!measurePreconfiguredSearch(data, interfaces, send, detectRegisters))
        rc = 1;
    if (!measureNewFanSearch(data, send, model, fresh))
        rc = 1;
    return rc;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    benchenv::UseHarnessDirs(root);
    QApplication app(argc, argv);
    const QString binDir = QCoreApplication::applicationDirPath();
    setenv("VENTIQ_BIN_DIR", QFile::encodeName(binDir).constData(), 0);

    QString model;
    if (!readModel(model))
        return 1;
    fansim::TFanSimulator present, fresh;
    if (!loadSimulators(model, present, fresh))
        return 1;
    fansim::TSimulatorLine line1(present), line2(fresh);
    if (!startLines(line1, line2))
        return 1;

    TestDatabase tdb;
    if (!tdb.IsValid()) {
        std::fprintf(stderr, "no test database: %s\n", qPrintable(tdb.Error()));
        return 1;
    }
    setenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()).constData(), 1);
    const int detectRegisters = enterInterfaces(tdb, line1.TcpPort(), line2.TcpPort());

    Window window;
    TFCLAnswerHandler handler;
    const std::optional<int> rc = runSearches(binDir, handler, window, model, fresh, detectRegisters);
    if (!rc)
        return 1;
    TProtocolVersionDetect::FreeInstance();
    (void)QTest::qWaitFor([] { return OwnDravikProcesses().isEmpty(); }, 15000);
    for (pid_t pid : OwnDravikProcesses())
        ::kill(pid, SIGKILL);
    line1.Stop();
    line2.Stop();
    UnloadLanguageLibrary();
    return *rc;
}
