// installation_bench: the installation tree of 5,000 fans in 500 zones on 50
// interfaces (the structure of the API benchmark) loaded without starting
// the communication, with the share of the time spent inside the API object,
// and the FCL answer handler's work per STATUS answer spread over those fans
// while 1,000 ad-hoc queries wait (each answer walks them all).
// Goals: the load under 2 s; one answer under 50 µs.

#include "bench/common/BenchEnv.h"
#include "bench/common/BenchSeed.h"
#include "testsupport/database/TestDatabase.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/tests/ForwardingMarlun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Seeds a scratch database, logs a TData in and measures two things on it in turn. Timed is
// swapped in for the API object, so each tree load runs through it and leaves the nanoseconds
// spent there in Ns, which main clears before a load and reads after it. The tree of the last load
// then supplies the fans whose STATUS answers are fed to the global answer handler. That handler
// has to exist before TData and is freed after it. Missed goals are only printed and leave the
// exit code alone.
QString binDir() { return QCoreApplication::applicationDirPath(); }

// Counts the time spent in the calls that the load makes.
class Timed : public TForwardingMarlun
{
public:
    using TForwardingMarlun::TForwardingMarlun;
    // Nanoseconds summed over the timed calls since main last set it to 0.
    qint64 Ns = 0;
    template <class F>
    HRESULT time(F f)
    {
        // The HRESULT of f goes back unchanged, so the load takes the same course as without the
        // timer.
        QElapsedTimer t;
        t.start();
        const HRESULT r = f();
        Ns += t.nsecsElapsed();
        return r;
    }
    // Only the calls overridden from here on add to Ns; time spent in another API call would count
    // as tree time.
    HRESULT GetZonesCount(int32_t &v) override { return time([&] { return Real->GetZonesCount(v); }); }
    HRESULT GetZone(int32_t i, ZoneEntry &v) override { return time([&] { return Real->GetZone(i, v); }); }
    HRESULT GetFanFirst(int32_t &v) override { return time([&] { return Real->GetFanFirst(v); }); }
    HRESULT GetFanNext(FanEntry &v) override { return time([&] { return Real->GetFanNext(v); }); }
    HRESULT GetFanFeatures(int32_t id, FanFeatureEntry &v) override { return time([&] { return Real->GetFanFeatures(id, v); }); }
    HRESULT OpenFanIconInfo(int32_t &v) override { return time([&] { return Real->OpenFanIconInfo(v); }); }
    HRESULT GetFanIconInfo(FanIconInfoEntry &v) override { return time([&] { return Real->GetFanIconInfo(v); }); }
    HRESULT GetFirstFanTimerSettingsEntry(FanTimerEntry &v) override { return time([&] { return Real->GetFirstFanTimerSettingsEntry(v); }); }
    HRESULT GetNextFanTimerSettings(FanTimerEntry &v) override { return time([&] { return Real->GetNextFanTimerSettings(v); }); }
};
} // namespace

int main(int argc, char **argv)
{
    // Declared first, so the directory is removed last, after the application and the database are
    // gone.
    QTemporaryDir root;
    benchenv::UsePrivateDirs(root, benchenv::SystemConfig::Machine);
    QApplication app(argc, argv);
    // Text that is no number gives 0 from atoi and is raised to 1 run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    TestDatabase tdb;
    if (!benchseed::UseDatabase(tdb))
        return 1;
    // Fifty consecutive fans share an address and differ in interface, so no pair of the two
    // repeats: i = 150 gives fan 1150 at address 4 on interface 1, i = 200 gives address 5 there.
    if (!benchseed::Seed(tdb, {
            QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                           "interfacetyp, interfacename, timeout) select 1, i, 1, '10.0.0.' || i, 1, 4, 'Strang ' || i, 500 from %1")
                .arg(benchseed::Numbers(50)),
            benchseed::Zones(500),
            QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) "
                           "select 1, 1000 + i, '' || (1 + mod(i / 50, 100)), 1, 1 + mod(i, 50), 'Halle ' || mod(i, 500) from %1")
                .arg(benchseed::Numbers(5000)),
            benchseed::ZoneLinks(5000, 500),
        }))
        return 1;

    TFCLAnswerHandler::CreateGlobal();
    int rc = 0;
    {
        TData data(binDir());
        if (data.DataModuleCreate() != TData::CreateResult::Ok ||
            !data.OpenUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1)) {
            fprintf(stderr, "no login\n");
            return 1;
        }
        // Wraps the current API object before replacing it; the pointer is kept to reset and read
        // Ns.
        auto *timed = new Timed(data.Com());
        data.ReplaceCom(timed);
        // The start value is above any real time, so the first run is taken.
        double best = 1e18, apiShare = 0;
        for (int i = 0; i < runs; ++i) {
            timed->Ns = 0;
            QElapsedTimer t;
            t.start();
            if (!data.Tree()->LoadFromDatabase(false)) {
                fprintf(stderr, "load failed\n");
                return 1;
            }
            const double ms = t.nsecsElapsed() / 1e6;
            if (ms < best) {
                best = ms;
                // Taken from the same run as best, otherwise the difference printed as tree time
                // would mix two runs.
                apiShare = timed->Ns / 1e6;
            }
        }
        size_t fans = 0;
        for (const auto &n : data.Tree()->List())
            fans += n->NodeType == stFanNode;
        printf("LoadFromDatabase without communication, %zu nodes (%zu fans; best of %d): %.1f ms (goal < 2000)\n",
               data.Tree()->List().size(), fans, runs, best);
        printf("  inside the API object: %.1f ms, in the tree: %.1f ms\n", apiShare, best - apiShare);

        // STATUS answers over all fans with 1,000 queries waiting that no
        // answer matches.
        TFCLAnswerHandler *h = TFCLAnswerHandler::Global();
        data.ViewState = TData::TViewState::View;
        const TFCLAdhocAnswer none = TFCLAdhocAnswer::Of(&data, QStringLiteral("bench"), [](const QString &, TAnswerRecord &, int &) {});
        for (int i = 0; i < 1000; ++i) {
            try {
                // Seeded addresses end at 100 and these start at 200: i = 0 asks 1:200, i = 999
                // asks 50:1199.
                h->SendFCL(0, QStringLiteral("GET(%1:%2, DETECT);").arg(1 + i % 50).arg(200 + i), none);
            } catch (const std::exception &) {
                // Not sent (no communication here); the query stays pending.
            }
        }
        QStringList answers;
        const char *words[] = {"FAN_OK", "ERR_MOTOR_BLOCKED", "WAR_LINE_VOLTAGE", "ERR_TIMEOUT"};
        // The size before the append picks the word, so the fifth fan gets FAN_OK again. Building
        // the texts here keeps that work out of the measured time.
        for (const auto &n : data.Tree()->List())
            if (n->NodeType == stFanNode)
                answers << QStringLiteral("RETURN(GET(%1:%2, STATUS), %3);").arg(n->FanInterfaceID).arg(n->FanAdress).arg(
                               QLatin1String(words[answers.size() % 4]));
        // Each round replays the same list, so a fan gets the same word every time.
        const int rounds = 4;
        QElapsedTimer t;
        t.start();
        for (int r = 0; r < rounds; ++r)
            for (const QString &a : answers)
                h->ProcessFCLAnswer(a);
        // Nanoseconds to microseconds, then per answer: 400 ms over 20,000 answers would be 20 µs.
        const double perAnswer = t.nsecsElapsed() / 1e3 / double(rounds * answers.size());
        printf("ProcessFCLAnswer of a STATUS answer, %lld answers over %lld fans, %zu queries pending: %.2f us per answer (goal < 50)\n",
               qlonglong(rounds * answers.size()), qlonglong(answers.size()), h->PendingQueries().size(), perAnswer);
        // A changed count means the answers did not walk the full 1,000 queries, so the figure
        // does not hold and the run fails.
        if (h->PendingQueries().size() != 1000)
            rc = 1;
    }
    // TData was destroyed at the end of the block above, so the handler outlives it.
    TFCLAnswerHandler::FreeGlobal();
    return rc;
}
