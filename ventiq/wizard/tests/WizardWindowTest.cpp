// The configuration assistant on the real stack (harness of
// testsupport/ventiq): opened from the main window's menu entry, driven
// through its pages offscreen, searching the fan simulator through dravik,
// and saving into the fixture database.

#include "testsupport/ventiq/VentiqHarness.h"

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/wizard/TolvaComputerUndSchnittstellen.h"
#include "ventiq/wizard/TolvaDetectWizard.h"
#include "ventiq/wizard/TolvaDetectWizardInterfaceConverter.h"
#include "ventiq/wizard/TolvaDetectWizardNewGroup.h"
#include "ventiq/wizard/TolvaFCLAttribute.h"
#include "ventiq/wizard/WizardWindows.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QComboBox>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "ventiq/wizard/tests/WizardTestSupport.h"

namespace {
// With the only interface read-only the small fab cannot be chosen.
void readOnlyInterfaceKeepsTheSmallFabOff(TVentiqHarness &h, Tf_Struktur *w)
{
    SCOPED_TRACE("one read-only interface");
    operatorRights(h, QStringLiteral("L"), QStringLiteral("L"), QStringLiteral("LS"), QStringLiteral("L"), QStringLiteral("L"));
    TTolvaDetect d(w, h.Data());
    d.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Initialised(); }, 30000));
    EXPECT_FALSE(d.b_small->isEnabled());
    EXPECT_FALSE(d.b_big->isEnabled());
    d.reject();
    TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
    w->NeuAnmeldenClick();
}

void chooseTheBigFabWithAPlan(TTolvaDetect *d, const QString &plan)
{
    EXPECT_TRUE(d->b_big->isEnabled());
    EXPECT_TRUE(d->b_small->isEnabled());
    EXPECT_FALSE(d->b_next->isEnabled());
    d->b_big->click();
    ASSERT_EQ(d->CurrentPage(), pFloorplan);
    EXPECT_TRUE(d->p_left->isVisible());
    // The root alone has a plan (the delivered one): its button replaces it.
    ASSERT_TRUE(d->b_floorplan->isEnabled());
    d->FChoosePicture = [&] { return plan; };
    d->b_floorplan->click();
    EXPECT_EQ(d->tf_floorplan->text(), plan);
    d->tf_rootname->setText(QStringLiteral("Werk Nord"));
    d->tf_rootnameExit();
}

// The simulator's interface under its computer.
void simulatorInterfaceUnderItsComputer(TTolvaDetect *d)
{
    next(d, pInterfaceConverter);
    const QModelIndex sim = findRow(d->VST_Interfaces, QStringLiteral("Ethernet"));
    ASSERT_TRUE(sim.isValid());
    EXPECT_TRUE(sim.siblingAtColumn(1).data().toString().startsWith(QStringLiteral("127.0.0.1:")));
    EXPECT_TRUE(sim.parent().isValid());
    EXPECT_EQ(sim.parent().data().toString(), QStringLiteral("Computer"));
    // The computer's row names it by its address.
    EXPECT_EQ(sim.parent().siblingAtColumn(1).data().toString(), QStringLiteral("127.0.0.1"));
    focus(d->VST_Interfaces, sim);
    EXPECT_FALSE(d->a_EditConverter->isEnabled()) << "a simulator connection is not edited";
    // The type column holds the whole text beside the tree's indent.
    QTreeView *tree = d->VST_Interfaces;
    const QRect cell = tree->visualRect(sim);
    EXPECT_GE(cell.right(), cell.left() + tree->fontMetrics().horizontalAdvance(sim.data().toString())) << cell.width();
}

// Groups: three new lines under the root, one renamed, one deleted,
// and the fan's group deleted with a new parent for its fan.
void groupsAddedRenamedAndDeleted(TTolvaDetect *d, const QString &plan)
{
    next(d, pLogicalGroups);
    // The root shows the name and the plan chosen on the floor-plan page.
    EXPECT_EQ(d->VST_Groups->model()->index(0, 0).data().toString(), QStringLiteral("Werk Nord (%1)").arg(plan));
    if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty())
        d->grab().save(shot);
    focus(d->VST_Groups, d->VST_Groups->model()->index(0, 0));
    const int rowsBefore = d->VST_Groups->model()->rowCount(d->VST_Groups->model()->index(0, 0));
    TVentiqHarness::WhenShown<Tf_TolvaDetectNewGroup>([](Tf_TolvaDetectNewGroup *g) {
        // A blank name is refused with a word; the dialog stays.
        MessageMark boxes;
        g->tf_name->setText(QStringLiteral("  "));
        g->b_ok->click();
        EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("Please enter a name for the group."))) << boxes.Boxes().join('|').toStdString();
        EXPECT_TRUE(g->isVisible());
        g->tf_name->setText(QStringLiteral("Line"));
        g->tf_number->setText(QStringLiteral("3"));
        g->b_ok->click();
    });
    d->a_AddGroup->trigger();
    EXPECT_EQ(d->VST_Groups->model()->rowCount(d->VST_Groups->model()->index(0, 0)), rowsBefore + 3);
    for (const char *n : {"Line1", "Line2", "Line3"})
        EXPECT_TRUE(findRow(d->VST_Groups, QLatin1String(n)).isValid()) << n;
    focus(d->VST_Groups, findRow(d->VST_Groups, QStringLiteral("Line2")));
    TVentiqHarness::WhenShown<Tf_TolvaDetectNewGroup>([](Tf_TolvaDetectNewGroup *g) {
        EXPECT_FALSE(g->tf_number->isVisibleTo(g));
        EXPECT_EQ(g->tf_name->text(), QStringLiteral("Line2"));
        g->tf_name->setText(QStringLiteral("Montage"));
        g->b_ok->click();
    });
    d->a_RenameGroup->trigger();
    EXPECT_TRUE(findRow(d->VST_Groups, QStringLiteral("Montage")).isValid());
    focus(d->VST_Groups, findRow(d->VST_Groups, QStringLiteral("Line3")));
    d->a_DeleteGroup->trigger();
    EXPECT_FALSE(findRow(d->VST_Groups, QStringLiteral("Line3")).isValid());
    // An empty zone made after that: the database gives it the id Line3 had.
    focus(d->VST_Groups, d->VST_Groups->model()->index(0, 0));
    TVentiqHarness::WhenShown<Tf_TolvaDetectNewGroup>([](Tf_TolvaDetectNewGroup *g) {
        g->tf_name->setText(QStringLiteral("Lager B"));
        g->b_ok->click();
    });
    d->a_AddGroup->trigger();
    EXPECT_TRUE(findRow(d->VST_Groups, QStringLiteral("Lager B")).isValid());
    // The root may not go.
    MessageMark boxes;
    focus(d->VST_Groups, d->VST_Groups->model()->index(0, 0));
    d->a_DeleteGroup->trigger();
    EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("Root node may not be deleted!")));
    // "Halle" holds the fan: its successor is chosen in the parent dialog,
    // where a group with subgroups is refused and an empty one taken.
    focus(d->VST_Groups, findRow(d->VST_Groups, QStringLiteral("Halle")));
    bool refusedRoot = false;
    TVentiqHarness::WhenShown<Tf_TolvaDetectWizardSelectParentGroup>([&](Tf_TolvaDetectWizardSelectParentGroup *s) {
        focus(s->VST_Parent, s->FModel->index(0, 0));
        refusedRoot = !s->b_ok->isEnabled();
        focus(s->VST_Parent, findRow(s->VST_Parent, QStringLiteral("Line1")));
        EXPECT_EQ(s->GetNewParentGroup()->FName, QStringLiteral("Line1"));
        s->b_ok->click();
    });
    d->a_DeleteGroup->trigger();
    EXPECT_TRUE(refusedRoot);
    EXPECT_FALSE(findRow(d->VST_Groups, QStringLiteral("Halle")).isValid());
    const QModelIndex line1 = findRow(d->VST_Groups, QStringLiteral("Line1"));
    ASSERT_TRUE(line1.isValid());
    EXPECT_EQ(d->VST_Groups->model()->rowCount(line1), 1) << "the fan moved to Line1";
}

// Several addressed fans into "Montage".
void severalFansIntoMontage(TTolvaDetect *d)
{
    next(d, pSingleMultipleFanAddDecision);
    EXPECT_TRUE(d->rb_donotadd->isVisibleTo(d));
    d->rb_multiplefans->setChecked(true);
    next(d, pMultiplefanAddDecision);
    d->rb_preconfigured->setChecked(true);
    next(d, pAddToGroupSelection);
    EXPECT_FALSE(d->b_next->isEnabled());
    focus(d->VST_Groups, d->VST_Groups->model()->index(0, 0));
    EXPECT_FALSE(d->b_next->isEnabled()) << "a group with subgroups is not a target";
    focus(d->VST_Groups, findRow(d->VST_Groups, QStringLiteral("Montage")));
    next(d, pAddMultipleFansPreconfigured);
}

// The search finds the simulator's second fan; the assistant may not
// close meanwhile. It is stopped once the fan is in the list.
void searchFindsTheSecondFan(TTolvaDetect *d)
{
    ASSERT_TRUE(d->a_StartSearch->isEnabled());
    LogMark searchLog;
    d->a_StartSearch->trigger();
    EXPECT_FALSE(d->FMayClose);
    EXPECT_FALSE(d->b_cancel->isEnabled());
    d->close();
    EXPECT_TRUE(d->isVisible()) << "closed during a search";
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->FanRowCount() > 0; }, 60000)) << searchLog.Text().right(3000).toStdString();
    EXPECT_EQ(d->FanRow(0)->FFanAddress, QStringLiteral("5"));
    d->a_StopSearch->trigger();
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->FMayClose; }, 30000));
    EXPECT_TRUE(d->a_StartSearch->isEnabled());
    EXPECT_FALSE(d->a_StopSearch->isEnabled());
    // The estimate of the stopped search is void: it says stopped.
    EXPECT_EQ(d->l_timeleft->text(), QStringLiteral("Search stopped"));
}

void saveAndFinish(TTolvaDetect *d, QStringList &statuses, bool &reload)
{
    next(d, pAddFurtherFansDecision);
    d->rb_nofurther->setChecked(true);
    d->b_next->click();
    // A new self-describing fan has its features read first.
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->CurrentPage() == pPresaveInfo; }, 60000)) << int(d->CurrentPage());
    EXPECT_EQ(d->b_next->text(), QStringLiteral("&Save"));
    LogMark saveLog;
    next(d, pFinish);
    // The plan chosen in this run is the one the new fan is placed on.
    EXPECT_EQ(saveLog.Count(QStringLiteral("keine Elterngruppe mit Raumplan")), 0) << saveLog.Text().toStdString();
    for (int i = 0; i < 5; ++i)
        statuses << QString::number(d->SaveStatusImage(i));
    EXPECT_TRUE(d->FReloadNeeded);
    EXPECT_FALSE(d->b_cancel->isEnabled());
    EXPECT_EQ(d->b_next->text(), QStringLiteral("&Finish"));
    d->b_next->click();
    reload = d->FReloadNeeded;
    EXPECT_FALSE(d->isVisible());
}

// The database holds what the assistant did.
void databaseHoldsTheAssistantsWork(TVentiqHarness &h, const QString &plan)
{
    auto zoneOf = [&](const QString &name) {
        const QStringList r = sqlRows(h.Database(), QStringLiteral("select zonenid from ruvo_luefterzonen where konfigurationid = 1 and bezeichnung = '%1'").arg(name));
        return r.isEmpty() ? QString() : r.first();
    };
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select bezeichnung || '|' || raumplan from ruvo_luefterzonen where konfigurationid = 1 and zonenid = 1")),
              QStringList{QStringLiteral("Werk Nord|") + plan});
    EXPECT_FALSE(zoneOf(QStringLiteral("Line1")).isEmpty());
    EXPECT_FALSE(zoneOf(QStringLiteral("Montage")).isEmpty());
    EXPECT_TRUE(zoneOf(QStringLiteral("Line3")).isEmpty());
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select parentid from ruvo_luefterzonen where konfigurationid = 1 and bezeichnung = 'Lager B'")),
              QStringList{QStringLiteral("1")});
    EXPECT_TRUE(zoneOf(QStringLiteral("Halle")).isEmpty());
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select zonenid from ruvo_zonenluefter where konfigurationid = 1 and luefterid = 10")),
              QStringList{zoneOf(QStringLiteral("Line1"))});
    const QStringList fan5 = sqlRows(h.Database(), QStringLiteral("select f.interfaceid || '|' || z.zonenid from ruvo_luefter f join ruvo_zonenluefter z "
                                                                   "on z.luefterid = f.luefterid and z.konfigurationid = f.konfigurationid "
                                                                   "where f.konfigurationid = 1 and f.adresse = '5'"));
    EXPECT_EQ(fan5, QStringList{QStringLiteral("1|") + zoneOf(QStringLiteral("Montage"))});
}

// The main window reloads: the new fan shows in its tree. A report of
// the progress window that waits for a click is closed.
void mainWindowShowsTheNewFan(TVentiqHarness &h, Tf_Struktur *w, const QString &address = QStringLiteral("5"))
{
    const QStringList newID =
        sqlRows(h.Database(), QStringLiteral("select luefterid from ruvo_luefter where konfigurationid = 1 and adresse = '%1'").arg(address));
    ASSERT_EQ(newID.size(), 1);
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [] {
        if (auto *t = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget()))
            t->close();
    });
    report.start(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Data()->Tree()->GetNodeDataForID(newID.first().toInt()) && !w->FIsInit; }, 60000));
    report.stop();
}
} // namespace
TEST_F(WizardWindow, LargeRunFromTheMenuFindsAFanAndSavesEverything)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(addSimulatedFan(h.Fan(), 5));
    ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_interface set timeout = 100")));
    // The root's plan as a new database has it.
    ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_luefterzonen set raumplan = 'plans/neutral-floorplan.png' where zonenid = 1")));
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    {
        SCOPED_TRACE("one read-only interface");
        ASSERT_NO_FATAL_FAILURE(readOnlyInterfaceKeepsTheSmallFabOff(h, w));
    }
    // The plant view (a later window) puts the program into view mode, in
    // which answers are processed.
    h.Data()->ViewState = TData::TViewState::View;
    ASSERT_TRUE(w->Action(QStringLiteral("mi_Assistant"))->isEnabled());

    QTemporaryDir dir;
    const QString plan = dir.filePath(QStringLiteral("werk.jpg"));
    {
        // Not smaller than the delivered plan, which would be warned about.
        QImage img(1600, 1000, QImage::Format_RGB32);
        img.fill(Qt::white);
        ASSERT_TRUE(img.save(plan));
    }
    bool reload = false;
    QStringList statuses;
    runAssistant(w, [&](TTolvaDetect *d) {
        ASSERT_NO_FATAL_FAILURE(chooseTheBigFabWithAPlan(d, plan));
        ASSERT_NO_FATAL_FAILURE(simulatorInterfaceUnderItsComputer(d));
        ASSERT_NO_FATAL_FAILURE(groupsAddedRenamedAndDeleted(d, plan));
        severalFansIntoMontage(d);
        ASSERT_NO_FATAL_FAILURE(searchFindsTheSecondFan(d));
        ASSERT_NO_FATAL_FAILURE(saveAndFinish(d, statuses, reload));
    });
    EXPECT_EQ(statuses, QStringList(5, QStringLiteral("1")));
    EXPECT_TRUE(reload);

    databaseHoldsTheAssistantsWork(h, plan);

    ASSERT_NO_FATAL_FAILURE(mainWindowShowsTheNewFan(h, w));
    ASSERT_TRUE(h.Quit());
}


// The first day on a new database: the root zone shows the neutral plan
// delivered with the program (named relative to the program folder), the
// floor-plan page offers it and its button (the root alone has a plan), and
// the fan the search finds is placed inside that picture.
TEST_F(WizardWindow, ANewSitesFirstFanLandsOnTheDeliveredPlan)
{
    TVentiqHarness::Options o;
    o.NewSite = true;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    const QString delivered = QStringLiteral("plans/neutral-floorplan.png");
    ASSERT_EQ(sqlRows(h.Database(), QStringLiteral("select raumplan from ruvo_luefterzonen where konfigurationid = 1")), QStringList{delivered});
    const QSize plan = QImageReader(QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(delivered)).size();
    ASSERT_TRUE(plan.isValid());
    ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_interface set timeout = 100")));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    h.Data()->ViewState = TData::TViewState::View;
    MessageMark boxes;
    runAssistant(w, [&](TTolvaDetect *d) {
        d->b_big->click();
        ASSERT_EQ(d->CurrentPage(), pFloorplan);
        EXPECT_EQ(d->tf_floorplan->text(), delivered);
        EXPECT_TRUE(d->b_floorplan->isEnabled()) << "the plan cannot be replaced";
        EXPECT_TRUE(d->tf_floorplan->isEnabled());
        EXPECT_FALSE(d->i_floorplan->pixmap().isNull()) << "the plan is not shown";
        next(d, pInterfaceConverter);
        toPreconfiguredSearchInto(d, [d] { return d->VST_Groups->model()->index(0, 0); });
        d->a_StartSearch->trigger();
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->FanRowCount() > 0; }, 60000));
        EXPECT_EQ(d->FanRow(0)->FFanAddress, QStringLiteral("1"));
        d->a_StopSearch->trigger();
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->FMayClose; }, 30000));
        next(d, pAddFurtherFansDecision);
        d->rb_nofurther->setChecked(true);
        d->b_next->click();
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->CurrentPage() == pPresaveInfo; }, 60000)) << int(d->CurrentPage());
        next(d, pFinish);
        d->b_next->click();
    });
    EXPECT_EQ(boxes.Boxes(), QStringList());
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select raumplan from ruvo_luefterzonen where konfigurationid = 1 and zonenid = 1")),
              QStringList{delivered});
    const QStringList placed = sqlRows(h.Database(), QStringLiteral("select z.zonenid, z.position_x, z.position_y from ruvo_luefter l "
                                                                    "join ruvo_zonenluefter z on z.luefterid = l.luefterid and z.konfigurationid = 1 "
                                                                    "where l.konfigurationid = 1 and l.adresse = '1'"));
    ASSERT_EQ(placed.size(), 1);
    const QStringList at = placed.first().split(QLatin1Char('|'));
    EXPECT_EQ(at.value(0), QStringLiteral("1")) << "not on the root zone";
    const QRect box(at.value(1).toInt(), at.value(2).toInt(), h.Data()->DisplayProperties()->FanBoxWidth,
                    h.Data()->DisplayProperties()->FanBoxHeight);
    EXPECT_TRUE(QRect(QPoint(0, 0), plan).contains(box)) << placed.first().toStdString() << " on a plan of " << plan.width() << "x"
                                                         << plan.height();
    EXPECT_FALSE(box.topLeft().isNull()) << "the fan has no place";
    ASSERT_NO_FATAL_FAILURE(mainWindowShowsTheNewFan(h, w, QStringLiteral("1")));
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
