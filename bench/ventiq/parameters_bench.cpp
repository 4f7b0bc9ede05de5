// The fan parameter editor on a fixture device type of 400 attributes in 20
// groups: the time of each background loading step (median and maximum),
// opening the dialog for the type when it is loaded already (controls built
// and laid out) and when it must be loaded on the spot. Goals: no step above
// 20 ms, a loaded type under 300 ms, a type loaded on the spot under 1 s.

#include "bench/common/BenchEnv.h"
#include "testsupport/ventiq/VentiqHarness.h"

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/editors/EditFanParams.h"
#include "ventiq/editors/ParameterWindows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
bool addFixtureType(TestDatabase &db)
{
    QSqlDatabase c = db.Open(QStringLiteral("bench"));
    QSqlQuery q(c);
    QStringList sql;
    sql << QStringLiteral("INSERT INTO RUVO_GERAETEKENNUNG (geraeteid, bezeichnung, adressbreite_logisch, adressbreite_physikalisch, "
                          "datenbreite_logisch, datenbreite_physikalisch, stackid, stackgeraeteid, fehlerlisteneintraege, fehlerzeit, verfuegbar, "
                          "min_protokollid, max_protokollid, selbstbeschreibend) VALUES (3, 'Bench', 16, 16, 16, 16, 2, 3, 0, '0', '1', NULL, NULL, '0')");
    for (int g = 0; g < 20; ++g)
        sql << QStringLiteral("INSERT INTO RUVO_GERAETEATTRIBUTGRUPPEN (gruppenid, elterngruppe, sprachid, sortid, statischegruppenid, gruppentyp, "
                              "unterfamilie) VALUES (%1, 0, 2002, %1, 0, 'E', 0)")
                   .arg(500 + g);
    for (int a = 0; a < 400; ++a) {
        sql << QStringLiteral("INSERT INTO RUVO_FCLATTRIBUTE (attributid, fclname, getset, attributtyp, minwert, maxwert, formeltobus, formeltofcl, "
                              "berechtigungid, stackbefehladresse, stackbefehlbefehllesen, stackbefehlbefehlschreiben, stackbefehldaten, "
                              "stackbefehlbereich, einmallesen, format, aliasattributid, schluessel, blendetaus, parametersatz, unterfamilie) "
                              "VALUES (%1, 'BENCH_%1', 'LS', 3, 0, 1000, NULL, NULL, 5003, 'E%2', '03', '06', NULL, '0001', NULL, 'I', 0, 0, NULL, 0, 0)")
                   .arg(5000 + a)
                   .arg(a, 3, 16, QLatin1Char('0'));
        sql << QStringLiteral("INSERT INTO RUVO_GERAETEATTRIBUTE (geraeteid, attributid, gruppenid, sprachid, sortid, hilfeid, anzeigbar) "
                              "VALUES (3, %1, %2, 3106, %3, NULL, '1')")
                   .arg(5000 + a)
                   .arg(500 + a % 20)
                   .arg(a);
    }
    sql << QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 90, '9', 3, 1, 'Bench')");
    sql << QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 90, 10, 10)");
    for (const QString &s : sql)
        if (!q.exec(s)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(s), qPrintable(q.lastError().text()));
            return false;
        }
    c.close();
    return true;
}

// Opens the dialog for fan 90 and returns the milliseconds of selecting it
// (device type, controls, layout, first queries sent).
qint64 openFor(TData *d, TStructureTreeNodeData *fan)
{
    Tf_EditFanParams *dlg = CreateFanParamsDialog(d);
    dlg->FIdleTimer->stop();
    dlg->show();
    dlg->lb_Fan->clear();
    auto *item = new QListWidgetItem(fan->Title, dlg->lb_Fan);
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(fan)));
    QElapsedTimer t;
    t.start();
    dlg->SelectFan(0);
    return t.elapsed();
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    benchenv::UseHarnessDirs(root);
    QApplication app(argc, argv);
    benchenv::UseBuildDirs(VENTIQ_SOURCE_DIR);

    TFCLAnswerHandler::CreateGlobal();
    TVentiqHarness h;
    if (!h.Start() || !addFixtureType(h.Database())) {
        std::fprintf(stderr, "harness: %s\n", qPrintable(h.Error()));
        return 1;
    }
    if (!h.StartMainWindow(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword))) {
        std::fprintf(stderr, "main window did not start\n");
        return 1;
    }
    TData *d = h.Data();
    TStructureTreeNodeData *fan = d->Tree()->GetNodeDataForID(90);
    if (!fan) {
        std::fprintf(stderr, "no fixture fan\n");
        return 1;
    }

    // Loaded on the spot: a fresh dialog, no background step yet.
    const qint64 onTheSpot = openFor(d, fan);
    delete d->ParameterDialog.data();

    // Background steps of a fresh dialog, then the open of the loaded type.
    Tf_EditFanParams *dlg = CreateFanParamsDialog(d);
    dlg->FIdleTimer->stop();
    std::vector<double> steps;
    std::vector<std::pair<double, size_t>> byIndex;
    QElapsedTimer t;
    while (!dlg->FDeviceTypes->DevicesLoaded()) {
        t.start();
        dlg->IdleStep();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
        byIndex.emplace_back(steps.back(), steps.size() - 1);
    }
    std::sort(steps.begin(), steps.end());
    // Which steps are the slowest: the first step of a device type opens
    // its attribute list, the last one loads its field rules.
    std::sort(byIndex.rbegin(), byIndex.rend());
    std::printf("slowest background steps (step number of %zu: ms):", steps.size());
    for (size_t i = 0; i < std::min<size_t>(5, byIndex.size()); ++i)
        std::printf(" %zu: %.2f;", byIndex[i].second, byIndex[i].first);
    std::printf("\n");
    const qint64 loaded = openFor(d, fan);
    std::printf("background steps: %zu, median %.2f ms, maximum %.2f ms (goal: none above 20 ms)\n", steps.size(), steps[steps.size() / 2],
                steps.back());
    std::printf("open a loaded type (400 attributes, 20 groups): %lld ms (goal: under 300 ms)\n", static_cast<long long>(loaded));
    std::printf("open a type loaded on the spot: %lld ms (goal: under 1000 ms)\n", static_cast<long long>(onTheSpot));
    delete d->ParameterDialog.data();
    h.Quit(60000);
    h.EndData();
    TFCLAnswerHandler::FreeGlobal();
    return 0;
}
