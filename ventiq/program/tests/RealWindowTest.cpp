// The main window on a real X server (xvfb-run, no window manager), driven
// by real input from the X server through xdotool: keys in the locked login,
// Escape in the parameter editor, docking and stacking of the structure tree
// and dragging a fan on the plan in edit mode. The program's windows are
// registered as in the program; the stack is the harness's (fixture
// database, marlun.so, dravik, fansim).

#include "testsupport/ventiq/VentiqHarness.h"
#include "ventiq/program/tests/XInput.h"

#include "ventiq/program/ProgramWindows.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/PlanInteraction.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/editors/EditFanParams.h"
#include "ventiq/editors/TolvaEditFan.h"
#include "ventiq/editors/UpEditFan.h"

#include <QDir>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

using namespace xinput;

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

} // namespace

class RealWindows : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
        RegisterProgramWindows();
        TFCLAnswerHandler::CreateGlobal();
        TVentiqHarness::Options o;
        o.Fans = 3;
        h = new TVentiqHarness(o);
        ASSERT_TRUE(h->Start()) << h->Error().toStdString();
        // A plan for the zone "Halle" with its three fans on it.
        QImage plan(800, 600, QImage::Format_RGB32);
        plan.fill(QColor(235, 235, 225));
        {
            QPainter p(&plan);
            p.setPen(QPen(QColor(90, 90, 90), 4));
            p.drawRect(20, 20, 760, 560);
        }
        const QString planFile = QDir(h->Database().Dir()).filePath(QStringLiteral("halle.png"));
        ASSERT_TRUE(plan.save(planFile));
        QSqlDatabase c = h->Database().Open(QStringLiteral("plan"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_luefterzonen set raumplan = '%1' where zonenid = 2").arg(planFile)));
        const QPoint at[3] = {{100, 100}, {300, 100}, {320, 300}};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_zonenluefter set position_x = %1, position_y = %2 where luefterid = %3")
                                   .arg(at[i].x()).arg(at[i].y()).arg(10 + i)));
        c.close();
        Tf_FanStruktur::FocusDelayMs = 10;
        ASSERT_TRUE(h->StartMainWindow(kAdmin, kAdminPassword));
        h->Window()->setWindowState(Qt::WindowNoState);
        h->Window()->setGeometry(40, 40, 1300, 850);
        (void)QTest::qWaitForWindowExposed(h->Window());
        pointer();
    }
    static void TearDownTestSuite()
    {
        if (h->Window()) {
            EXPECT_TRUE(h->Quit());
        }
        delete h;
        h = nullptr;
        TFCLAnswerHandler::FreeGlobal();
    }
    Tf_Struktur *w() const { return h->Window(); }
    TData *d() const { return h->Data(); }
    Tf_FanStruktur *tree() const { return w()->f_FanStruktur; }
    TStructureTreeNodeData *node(int id) const { return d()->Tree()->GetNodeDataForID(id); }
    bool menusOn() const { return w()->Action(QStringLiteral("mi_FailureList"))->isEnabled(); }
    void selectNode(int id)
    {
        QStandardItem *item = node(id)->Node;
        ASSERT_NE(item, nullptr);
        tree()->VST->setCurrentIndex(item->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return d()->Treeview->Selected() == item; }, 5000));
    }
    // Waits until the reload watched has ended and the tree is there again.
    bool reloaded(ReloadWatch &reload)
    {
        return reload.Reloaded() && QTest::qWaitFor([this] { return d()->Treeview && d()->Treeview->GetFirstNode(); }, 60000);
    }
    static TVentiqHarness *h;
};
TVentiqHarness *RealWindows::h = nullptr;

TEST_F(RealWindows, ReturnInTheLockedLoginLogsInAgainAndTheTButtonSaysWhatItDoes)
{
    bool typed = false, returnFailed = false, shown = false;
    QString hint;
    TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *dlg) {
        shown = true;
        hint = dlg->b_transparent->toolTip();
        // As an operator: click into the password field, type, press Return.
        (void)QTest::qWaitForWindowExposed(dlg);
        typed = clickOn(dlg->e_Passwort);
        (void)QTest::qWaitFor([dlg] { return dlg->e_Passwort->hasFocus(); }, 5000);
        typed = typed && xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), kAdminPassword})
                && xdo({QStringLiteral("key"), QStringLiteral("Return")});
        // Should Return do nothing, the test logs in by the button so that
        // the modal dialog ends (the failure is counted below).
        QTimer::singleShot(8000, dlg, [dlg, &returnFailed] {
            returnFailed = true;
            dlg->e_Passwort->setText(kAdminPassword);
            dlg->b_anmeld->click();
        });
    });
    QTimer::singleShot(0, w(), [this] { w()->NeuAnmeldenClick(); });
    // The dialog runs modally inside the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown && !w()->FLoginActive; }, 30000));
    EXPECT_FALSE(returnFailed) << "Return did not log in";
    EXPECT_TRUE(typed);
    EXPECT_FALSE(hint.isEmpty());
    EXPECT_EQ(d()->FActiveUserName, kAdmin);
    EXPECT_TRUE(menusOn());
}

TEST_F(RealWindows, TheTreeDocksOnAFreshProfileBothEntriesReachTheirStateAndItStaysAboveAfterAReload)
{
    // The fixture's administrator has no stored layout.
    EXPECT_FALSE(tree()->isFloating());
    EXPECT_TRUE(tree()->isVisible());
    QAction *undock = w()->Action(QStringLiteral("mi_TreeUndocked"));
    QAction *dock = w()->Action(QStringLiteral("mi_TreeDocked"));
    const struct
    {
        QAction *entry;
        bool floating;
    } steps[] = {{undock, true}, {undock, true}, {dock, false}, {dock, false}, {undock, true}, {dock, false}, {undock, true}};
    int i = 0;
    for (const auto &step : steps) {
        step.entry->trigger();
        (void)QTest::qWaitFor([&] { return tree()->isFloating() == step.floating && tree()->isVisible(); }, 5000);
        EXPECT_EQ(tree()->isFloating(), step.floating) << "step " << i;
        EXPECT_TRUE(tree()->isVisible()) << "step " << i;
        // Floating, it stands where the operator can reach it, not over the menu bar.
        if (step.floating) {
            EXPECT_GT(tree()->geometry().top(), w()->menuBar()->mapToGlobal(QPoint(0, 0)).y()) << "step " << i;
        }
        ++i;
    }
    // Floating over the plan; stored so that the reload keeps it floating.
    ASSERT_TRUE(tree()->isFloating());
    const QRect floating(w()->geometry().center() - QPoint(150, 200), QSize(300, 400));
    tree()->setGeometry(floating);
    (void)QTest::qWaitFor([&] { return tree()->geometry() == floating && QApplication::topLevelAt(floating.center()) == tree(); }, 5000);
    w()->PlanView->SaveWindowLayout();
    const QPoint middle = tree()->geometry().center();
    EXPECT_EQ(QApplication::topLevelAt(middle), tree());
    // A reload (as after a CSV import) brings the main window to the front.
    ReloadWatch reload(false);
    VentiqMessage::Post(VentiqMessage::wm_relogin);
    ASSERT_TRUE(reloaded(reload));
    (void)QTest::qWaitFor([this] { return QApplication::topLevelAt(tree()->geometry().center()) == tree(); }, 5000);
    EXPECT_TRUE(tree()->isFloating());
    EXPECT_EQ(QApplication::topLevelAt(tree()->geometry().center()), tree()) << "the tree went behind the main window";
    dock->trigger();
    (void)QTest::qWaitFor([this] { return !tree()->isFloating(); }, 5000);
    EXPECT_FALSE(tree()->isFloating());
    w()->PlanView->SaveWindowLayout();
}

TEST_F(RealWindows, EscapeInTheParameterEditorGivesTheMenusBack)
{
    selectNode(10);
    node(10)->SetFailureStatus(8);
    ASSERT_TRUE(tree()->OpenParameterEditor(false));
    Tf_EditFanParams *dlg = FanParamsDialog(d());
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->isVisible(); }, 5000));
    EXPECT_FALSE(menusOn());
    (void)QTest::qWaitForWindowExposed(dlg);
    // Focus into the dialog as a hand would, then Escape from the X server.
    ASSERT_TRUE(clickOn(dlg->lb_Fan));
    (void)QTest::qWaitFor([dlg] { return dlg->isActiveWindow(); }, 5000);
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return menusOn(); }, 5000)) << "the menus stayed disabled";
}

TEST_F(RealWindows, AFanIsDraggedOnThePlanInEditMode)
{
    selectNode(2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return w()->PlanView->View()->FloorPlanOK(); }, 5000));
    w()->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return w()->PlanView->View()->GrafikMode() == gmEdit; }, 5000));
    // The structure editor docks beside the plan and lists the zone's fans;
    // then its layout is settled before plan points become screen points.
    (void)QTest::qWaitFor([this] {
        auto *e = qobject_cast<TFrmEditFan *>(d()->StructureEditor.data());
        if (!e || !e->isVisible())
            return false;
        for (QTreeWidgetItemIterator it(e->VSTEdt); *it; ++it)
            if (const TStructureTreeNodeData *n = e->Edit()->Data(*it); n && n->ID == 10)
                return true;
        return false;
    }, 10000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    (void)QTest::qWaitForWindowExposed(w());
    TStructureTreeNodeData *fan = node(10);
    const QRect before(QPoint(fan->TopLeftX, fan->TopLeftY), QPoint(fan->BottomRightX, fan->BottomRightY));
    TGrafik *view = w()->PlanView->View();
    QWidget *box = static_cast<TPlanArea *>(w()->PaintBox)->i_Raumplan;
    ASSERT_NE(box, nullptr);
    // Plan point to screen point (edit mode shows the plan at 100 %).
    auto screen = [&](const QPoint &plan) {
        return box->mapToGlobal(QPoint(int(plan.x() * view->ZoomFaktorH) - view->HPos(), int(plan.y() * view->ZoomFaktorV) - view->VPos()));
    };
    // Rubber band around the fan, started beside the mark the plan shows
    // for it (a press on the mark would take the fan), then the fan dragged
    // by 60, 40. The band has left its starting point once the plan took up
    // a move.
    const QRect mark = view->FanMarkRect(fan).united(QRect(screen(before.topLeft()) - box->mapToGlobal(QPoint()),
                                                           screen(before.bottomRight()) - box->mapToGlobal(QPoint())));
    ASSERT_TRUE(drag(box->mapToGlobal(mark.topLeft() - QPoint(15, 15)), box->mapToGlobal(mark.bottomRight() + QPoint(15, 15)),
                     [view] { return view->Selection.FSelectingFans && !view->Selection.FIsStarted; }));
    // The selected fans go where the button is released.
    ASSERT_TRUE(drag(screen(before.center()), screen(before.center() + QPoint(60, 40)), [] { return true; }));
    (void)QTest::qWaitFor([&] { return QPoint(fan->TopLeftX, fan->TopLeftY) != before.topLeft(); }, 5000);
    // The fan's corner goes to the release point (a few plan points off by
    // the grip inside the fan and the plan's scaling to the paint box).
    const QPoint moved = QPoint(fan->TopLeftX, fan->TopLeftY) - before.topLeft();
    EXPECT_NEAR(moved.x(), 60, 12) << "the fan did not move";
    EXPECT_NEAR(moved.y(), 40, 12) << "the fan did not move";
    // The plan stayed in sight beside the structure editor.
    EXPECT_GE(box->width(), 200);
    EXPECT_TRUE(QRect(w()->mapToGlobal(QPoint()), w()->size()).contains(box->mapToGlobal(box->rect().center())));
    // Leaving edit mode without storing the move.
    h->Answer(QMessageBox::No);
    ReloadWatch reload(false);
    w()->Action(QStringLiteral("mi_EditMode"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return w()->PlanView->View()->GrafikMode() == gmZoom; }, 5000));
    ASSERT_TRUE(reloaded(reload));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
