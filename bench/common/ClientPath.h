#pragma once
// The client path of the benchmarks through the communication process: FCL
// lines handed to a control-computer entry of the API library's client (no
// API object, no router) and their answers taken at event 201 from the
// answer queue; the start timer starts the process. Also the simulated site
// both the client benchmark and the routing benchmark measure on: a site
// database with Modbus TCP interfaces, each with one simulated fan.

#include "bench/common/BenchWait.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "marlun/model/DravikEintrag.h"
#include "marlun/model/FCLDecouplingThread.h"
#include "marlun/model/MarlunAntwortQueue.h"
#include "marlun/model/StartupTimer.h"
#include "marlun/types/IruvoMarlunEvents.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>

#include <cstdio>
#include <memory>
#include <vector>

namespace clientpath {

class Sink : public IruvoMarlunEvents
{
public:
    TAntwortQueue *queue = nullptr;
    int answers = 0;
    int interfacesReady = 0;
    QString match; // counted answers contain this (scan answers do not)
    bool allReady = false, dataReady = false;
    HRESULT OnFCLQueryResultAvailable() override
    {
        if (!queue)
            return S_OK;
        const QString a = queue->GetNextAnswer();
        if (a.startsWith(QLatin1String("RETURN")) && a.contains(match))
            ++answers;
        return S_OK;
    }
    HRESULT OnInterfaceInitDone(int32_t, int32_t, int32_t e) override
    {
        if (e == 0)
            ++interfacesReady;
        return S_OK;
    }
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

// A site database with n Modbus TCP interfaces, each with one fan that a
// simulator on loopback plays.
struct SimulatedSite
{
    TestDatabase db;
    std::vector<std::unique_ptr<fansim::TFanSimulator>> fans;
    std::vector<std::unique_ptr<fansim::TSimulatorLine>> lines;

    bool Make(int n, const QString &modelFile)
    {
        QFile f(modelFile);
        if (!db.IsValid() || !f.open(QIODevice::ReadOnly))
            return false;
        const std::string model = f.readAll().toStdString();
        QSqlDatabase c = db.Open();
        QSqlQuery q(c);
        for (int i = 1; i <= n; ++i) {
            fans.push_back(std::make_unique<fansim::TFanSimulator>());
            lines.push_back(std::make_unique<fansim::TSimulatorLine>(*fans.back()));
            if (!fans.back()->LoadModel(model) || !lines.back()->ListenTcp(0))
                return false;
            lines.back()->Start();
            q.prepare(QStringLiteral("insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                                     " stackid, interfacetyp, baudrateid, timeout) values (1, ?, 1, ?, 2, 4, -1, 300)"));
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(lines.back()->TcpPort()));
            if (!q.exec())
                return false;
            q.prepare(QStringLiteral("insert into RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, interfaceid)"
                                     " values (1, ?, '1', 2, ?)"));
            q.addBindValue(10 + i);
            q.addBindValue(i);
            if (!q.exec())
                return false;
        }
        return true;
    }
    // One placement per fan in the root zone: the API object's fan list,
    // and so its fan cache, holds placed fans only.
    bool PlaceFans()
    {
        QSqlDatabase c = db.Open();
        QSqlQuery q(c);
        for (size_t i = 1; i <= fans.size(); ++i)
            if (!q.exec(QStringLiteral("insert into RUVO_ZONENLUEFTER (konfigurationid, zonenid, luefterid) values (1, 1, %1)")
                            .arg(10 + i)))
                return false;
        return true;
    }
    ~SimulatedSite()
    {
        for (auto &l : lines)
            l->Stop();
    }
};

// Client path: the start timer starts the process; lines go through a
// control-computer entry and come back to event 201.
struct ClientRun
{
    double sequentialMs = -1, fourMs = -1;
    int fourAnswers = 0;
};

// Asks the server that the start timer started to end (it runs detached
// from this program) and frees the client's entries.
inline void endClient(TDravikEintrag *entry)
{
    if (entry)
        entry->PrepareDestruction();
    DravikListe::Free();
}

inline ClientRun clientPath(const QString &program, const QString &database, int interfaces, int rounds,
                            const QString &attribute, int32_t deviceId)
{
    ClientRun run;
    if (!benchwait::WaitFor([] { return !NamedMutex::Exists(QStringLiteral("VentiqServerMutex")); }, 10000,
                            "the server of the previous run to end"))
        return run;
    ClientTimings().dravikProgram = program;
    Sink sink;
    sink.match = attribute;
    TAntwortQueue queue(&sink, nullptr);
    sink.queue = &queue;
    new TStartupTimer(1, 1, &sink, database, [&](const QString &a) { queue.Add(a); }, nullptr,
                      std::vector<TRechnerZeile>{{1, QStringLiteral("127.0.0.1")}});
    TDravikEintrag *entry = nullptr;
    if (!benchwait::WaitFor(
            [&] {
                entry = DravikListe::Find(1);
                return sink.allReady && sink.interfacesReady >= interfaces && entry && entry->FClientSocket &&
                       entry->FClientSocket->IsConnected();
            },
            30000, "the client's start-up")) {
        endClient(entry);
        return run;
    }
    const QString get = QStringLiteral("GET(%1:1, ") + attribute + QStringLiteral(");");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i) {
        entry->SendFCL(1, deviceId, get.arg(1));
        if (!benchwait::WaitFor([&] { return sink.answers == i + 1; }, 10000, "an answer through the client")) {
            endClient(entry);
            return run;
        }
    }
    run.sequentialMs = clock.nsecsElapsed() / 1e6;

    // One line in flight on each of 4 interfaces.
    const int batches = rounds / 4;
    sink.answers = 0;
    clock.restart();
    for (int b = 0; b < batches; ++b) {
        for (int i = 1; i <= 4; ++i)
            entry->SendFCL(i, deviceId, get.arg(i));
        if (!benchwait::WaitFor([&] { return sink.answers == 4 * (b + 1); }, 10000, "four answers through the client")) {
            endClient(entry);
            return run;
        }
    }
    run.fourMs = clock.nsecsElapsed() / 1e6;
    run.fourAnswers = batches * 4;

    endClient(entry);
    TFCLDecouplingThread::QuitThread();
    return run;
}

} // namespace clientpath
