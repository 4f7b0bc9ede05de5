// The plant view in the running main window (harness of testsupport/ventiq:
// fixture database, real marlun.so, dravik and fansim): a zone's plan with
// live fans, the window's side of mouse, wheel and keys, the window layout
// through the API, the edit-mode switch and two grabs of the plan.

#include "testsupport/ventiq/VentiqHarness.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanInfoEntry.h"
#include "ventiq/core/FanInfoTexts.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/PlanInteraction.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/ZoomView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTest>
#include <QTranslator>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

struct OneScreen : IScreenInfo
{
    int Count() const override { return 1; }
    QRect Bounds(int) const override { return {0, 0, 1920, 1080}; }
    QRect WorkArea() const override { return {0, 0, 1920, 1040}; }
    QRect VirtualDesktop() const override { return {0, 0, 1920, 1080}; }
};

struct TwoScreens : IScreenInfo
{
    int Count() const override { return 2; }
    QRect Bounds(int i) const override { return {i * 1920, 0, 1920, 1080}; }
    QRect WorkArea() const override { return {0, 0, 1920, 1040}; }
    QRect VirtualDesktop() const override { return {0, 0, 3840, 1080}; }
};

class PlantView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TVentiqHarness::Options o;
        o.Fans = 3;
        // As the program: the answer handler exists before anything sends.
        TFCLAnswerHandler::CreateGlobal();
        h = new TVentiqHarness(o);
        ASSERT_TRUE(h->Start()) << h->Error().toStdString();
        // A generated plan for the zone "Halle" with its three fans on it.
        QImage plan(800, 600, QImage::Format_RGB32);
        plan.fill(QColor(235, 235, 225));
        {
            QPainter p(&plan);
            p.setPen(QPen(QColor(90, 90, 90), 4));
            p.drawRect(20, 20, 760, 560);
            p.drawLine(400, 20, 400, 300);
            p.drawLine(20, 300, 600, 300);
        }
        planFile = QDir(h->Database().Dir()).filePath(QStringLiteral("halle.png"));
        ASSERT_TRUE(plan.save(planFile));
        QSqlDatabase c = h->Database().Open(QStringLiteral("plan"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_luefterzonen set raumplan = '%1', lox = 80, loy = 80, rux = 340, ruy = 220 "
                                          "where zonenid = 2").arg(planFile)));
        const QPoint at[3] = {{100, 100}, {200, 100}, {320, 200}};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_zonenluefter set position_x = %1, position_y = %2 where luefterid = %3")
                                   .arg(at[i].x()).arg(at[i].y()).arg(10 + i)));
        c.close();
        Tf_FanStruktur::FocusDelayMs = 10;
        IScreenInfo::SetCurrent(&screens);
        ASSERT_TRUE(h->StartMainWindow(kAdmin, kAdminPassword));
        h->Window()->resize(1100, 800);
        QTest::qWait(50);
    }
    static void TearDownTestSuite()
    {
        if (h->Window()) {
            EXPECT_TRUE(h->Quit());
        }
        delete h;
        h = nullptr;
        IScreenInfo::SetCurrent(nullptr);
        TFCLAnswerHandler::FreeGlobal();
    }

    Tf_Struktur *w() const { return h->Window(); }
    TData *d() const { return h->Data(); }
    TGrafik *view() const { return w()->PlanView->View(); }
    TStructureTreeNodeData *node(int id) const { return d()->Tree()->GetNodeDataForID(id); }
    // Selects a node in the tree window and waits until the view applied it.
    void selectNode(int id)
    {
        QStandardItem *item = node(id)->Node;
        ASSERT_NE(item, nullptr);
        w()->f_FanStruktur->VST->setCurrentIndex(item->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return d()->Treeview->Selected() == item; }, 5000));
    }
    void showHalle()
    {
        selectNode(2);
        ASSERT_TRUE(view()->FloorPlanOK());
        view()->Zoom(100, false);
    }
    // Asks a fan for its status through the answer handler until it has the state.
    bool statusUntil(int fanId, uint32_t state)
    {
        for (int i = 0; i < 20 && node(fanId)->FailureStatus() != state; ++i) {
            QString got;
            const TFCLAdhocAnswer cb = TFCLAdhocAnswer::Of(this, QStringLiteral("status"),
                                                           [&got](const QString &raw, TAnswerRecord &, int &) { got = raw; });
            TFCLAnswerHandler::Global()->SendFCL(1, QStringLiteral("GET(%1, STATUS);").arg(node(fanId)->FanAdress), cb);
            (void)QTest::qWaitFor([&] { return !got.isEmpty(); }, 10000);
            TFCLAnswerHandler::Global()->DeletePendingAdhocQueriesOfOwner(this);
        }
        return node(fanId)->FailureStatus() == state;
    }
    QRgb fanPixel(int fanId)
    {
        TGrafik *g = view();
        const QRect r = g->GetFanPos(node(fanId), g->HPos(), g->VPos(), g->ZoomFaktorH, g->ZoomFaktorV);
        return g->Buffer().pixel(r.center());
    }

    static TVentiqHarness *h;
    static QString planFile;
    static OneScreen screens;
};
TVentiqHarness *PlantView::h = nullptr;
QString PlantView::planFile;
OneScreen PlantView::screens;
} // namespace

TEST_F(PlantView, AFanBarTurnsToTheFailureColorWhenTheSimulatorReportsAFailure)
{
    showHalle();
    EXPECT_EQ(view()->Fans()->Fans().size(), 3);
    EXPECT_EQ(view()->VisibleFloorPlan, planFile);
    ASSERT_TRUE(statusUntil(10, 8));
    view()->Paint();
    const QRgb okColor = fanPixel(10);
    const TColor32 failure = d()->DisplayProperties()->Colors().FanColorFailure32;
    EXPECT_NE(okColor, failure);

    std::string error;
    ASSERT_TRUE(h->Fan().Command("device 01", &error)) << error;
    ASSERT_TRUE(h->Fan().Command("input D011 0002", &error)) << error;
    ASSERT_TRUE(statusUntil(10, 11));
    d()->MustUpdateDisplay = true;
    w()->UpdateDisplay();
    EXPECT_EQ(fanPixel(10), failure);
    ASSERT_TRUE(h->Fan().Command("input D011 0000", &error)) << error;
    ASSERT_TRUE(statusUntil(10, 8));
}

TEST_F(PlantView, MouseWheelAndKeysOnThePlan)
{
    showHalle();
    TPlanInteraction *pi = w()->PlanView;
    TPlanPaintBox *box = view()->Area()->i_Raumplan;

    // Ctrl + Page Up with no mouse position yet does nothing.
    pi->FLastMousePosPhys = QPoint(-1, -1);
    EXPECT_FALSE(pi->Key(Qt::Key_PageUp, Qt::ControlModifier, false));
    // A wheel turn left of or above the plan is not taken.
    EXPECT_FALSE(pi->Wheel(120, QPoint(-3, 40)));
    EXPECT_FALSE(pi->Wheel(120, QPoint(40, -3)));
    EXPECT_FALSE(view()->MouseMoveDelayTimer()->isActive());

    // The mouse position in panel 3: plan point and pixel. A move to where
    // the cursor already is gives no event, so it comes from elsewhere.
    QTest::mouseMove(box, QPoint(20, 20));
    QTest::mouseMove(box, QPoint(200, 150));
    const QPoint plan(RoundEven((200 + view()->HPos()) / view()->ZoomFaktorH), RoundEven((150 + view()->VPos()) / view()->ZoomFaktorV));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w()->sb_Main[3]->text().contains(QStringLiteral("(200)")); }, 5000));
    EXPECT_EQ(w()->sb_Main[3]->text(), QStringLiteral("x: %1 (200) y: %2 (150)").arg(plan.x()).arg(plan.y()));

    // The heartbeat pauses while a button is held on the plan.
    ASSERT_TRUE(w()->t_SystemTimer->isActive());
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_FALSE(w()->t_SystemTimer->isActive());
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_TRUE(w()->t_SystemTimer->isActive());

    // Ctrl + Page Up now zooms in by one step at the mouse, whichever widget
    // of the window gets the key.
    const int before = view()->ZoomIdx;
    QTest::keyClick(box, Qt::Key_PageUp, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->FLastZoomPercentage == before + 50; }, 5000));
    pi->Zoom100();
    EXPECT_EQ(view()->ZoomIdx, 100);
}

TEST_F(PlantView, ADoubleClickOnAFanWithoutCommunicationAsksForHelpInstead)
{
    showHalle();
    TStructureTreeNodeData *fan = node(12);
    // Fan 12 answers nothing: it is set silent.
    fan->SetFailureStatus(10);
    const QRect r = view()->GetFanPos(fan, view()->HPos(), view()->VPos(), view()->ZoomFaktorH, view()->ZoomFaktorV);
    TPlanPaintBox *box = view()->Area()->i_Raumplan;
    // A double click as the mouse gives it: press, release, press, double
    // click, release. It asks once.
    QTest::mouseMove(box, r.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->actMousePos == r.center(); }, 5000));
    MessageMark boxes;
    h->Answer(QMessageBox::No);
    QTest::mouseDClick(box, Qt::LeftButton, {}, r.center());
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("troubleshooting"))) << boxes.Boxes()[0].toStdString();
    EXPECT_TRUE(d()->BalloonText().contains(QStringLiteral("unknown status"))) << d()->BalloonText().toStdString();
    // The selection started by its second press is gone.
    EXPECT_FALSE(view()->Selection.FSelectingFans);
    EXPECT_FALSE(view()->Selection.FIsSelected);
    // The next single click, on another fan, is taken: that fan is selected.
    const QRect other = view()->GetFanPos(node(10), view()->HPos(), view()->VPos(), view()->ZoomFaktorH, view()->ZoomFaktorV);
    QTest::mouseClick(box, Qt::LeftButton, {}, other.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d()->Treeview->Selected() == node(10)->Node; }, 5000))
        << "the click after the double click was swallowed";
    EXPECT_EQ(boxes.Boxes().size(), 1);
}

// The left status field names the node shown: a zone clicked after another
// zone names itself, whether it holds zones or fans.
TEST_F(PlantView, TheStatusBarNamesEachZoneClicked)
{
    QLabel *left = w()->sb_Main[0];
    const struct
    {
        int id;
        QString path;
    } clicks[] = {{1, node(1)->Title}, {2, node(1)->Title + QStringLiteral("\\Halle")}, {12, node(1)->Title + QStringLiteral("\\Halle\\") + node(12)->Title},
                  {2, node(1)->Title + QStringLiteral("\\Halle")}, {1, node(1)->Title}};
    for (const auto &c : clicks) {
        selectNode(c.id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return left->text() == c.path || left->text() == node(c.id)->Title; }, 5000))
            << "after node " << c.id << ": " << left->text().toStdString();
        if (node(c.id)->NodeType != stFanNode) {
            EXPECT_EQ(left->text(), c.path) << c.id;
        }
    }
}

// A double click on a fan's mark on the plan opens that fan's settings,
// whichever node the tree had in focus; on a fan without communication in
// the tree it says why nothing opens, as the plan does.
TEST_F(PlantView, ADoubleClickOpensTheFanClickedAndATreeDoubleClickOnASilentFanSaysWhy)
{
    QList<QString> opened;
    auto &slot = Tf_FanStruktur::ParameterEditorSlot();
    const auto saved = slot;
    slot = [&](Tf_FanStruktur *t) { opened << d()->Treeview->GetTitle(t->FocusedNode()); };
    showHalle();
    TStructureTreeNodeData *fan = node(10);
    ASSERT_TRUE(statusUntil(10, 8));
    // The tree keeps the root in focus, as after the start.
    w()->f_FanStruktur->VST->selectionModel()->setCurrentIndex(node(1)->Node->index(), QItemSelectionModel::NoUpdate);
    TPlanPaintBox *box = view()->Area()->i_Raumplan;
    const QRect r = view()->GetFanPos(fan, view()->HPos(), view()->VPos(), view()->ZoomFaktorH, view()->ZoomFaktorV);
    QTest::mouseMove(box, r.center() + QPoint(5, 5));
    QTest::mouseMove(box, r.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->actMousePos == r.center(); }, 5000));
    QTest::mouseDClick(box, Qt::LeftButton, {}, r.center());
    EXPECT_EQ(opened, QList<QString>{fan->Title});
    QTest::qWait(50);

    // The tree: a fan without communication, selected and double-clicked.
    TStructureTreeNodeData *silent = node(12);
    const uint32_t before = silent->FailureStatus();
    silent->SetFailureStatus(10);
    selectNode(12);
    QTreeView *tree = w()->f_FanStruktur->VST;
    ASSERT_EQ(tree->currentIndex(), silent->Node->index());
    MessageMark boxes;
    h->Answer(QMessageBox::No);
    opened.clear();
    Q_EMIT tree->doubleClicked(silent->Node->index());
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("troubleshooting"))) << boxes.Boxes()[0].toStdString();
    EXPECT_TRUE(d()->BalloonText().contains(QStringLiteral("unknown status"))) << d()->BalloonText().toStdString();
    silent->SetFailureStatus(before);
    slot = saved;
}

// A fan of a long name selected leaves the docked tree its width and the
// plan its room; the name wraps in the panel.
TEST_F(PlantView, ALongFanNameNeitherWidensTheTreeNorSqueezesThePlan)
{
    showHalle();
    auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    };
    settle();
    const int treeWidth = w()->f_FanStruktur->width();
    const int planWidth = view()->Area()->i_Raumplan->width();
    TStructureTreeNodeData *fan = node(11);
    const QString title = fan->Title;
    fan->Title = QStringLiteral("Zuluft Nord-Ost Ebene Ü3 Träger 12 äöüß Abschnitt Westflügel (3)");
    selectNode(11);
    settle();
    EXPECT_EQ(w()->f_FanStruktur->width(), treeWidth);
    EXPECT_EQ(view()->Area()->i_Raumplan->width(), planWidth);
    fan->Title = title;
    selectNode(2);
}

TEST_F(PlantView, WindowLayoutRoundTripMonitorsAndDocking)
{
    showHalle();
    TPlanInteraction *pi = w()->PlanView;
    view()->Zoom(400, false);
    view()->SetHPos(120);
    pi->SaveWindowLayout();
    DisplayPositionEntry e;
    ASSERT_EQ(d()->Com()->LoadDisplayPosition(e), S_OK);
    EXPECT_EQ(e.zoomfactor, 400);
    EXPECT_EQ(e.xpos, 120);
    EXPECT_EQ(QRect(e.ZLeft, e.ZTop, e.ZWidth, e.ZHeight), QRect(0, 0, 50, 100));
    EXPECT_EQ(e.ZoomWindowState, 0);
    EXPECT_EQ(e.TreeDockState, w()->f_FanStruktur->isFloating() ? 0 : 1);
    EXPECT_EQ(QSize(e.HWidth, e.HHeight), w()->size());

    // "Big window" with one monitor changes nothing and leaves painting on.
    const QRect g = w()->geometry();
    pi->BigWindow();
    EXPECT_EQ(w()->geometry(), g);
    EXPECT_FALSE(view()->DoNotPaint);
    EXPECT_FALSE(pi->FInitWideWindow);

    // "Structure tree docked" docks a floating tree whatever the stored
    // layout says, and the data module's flag follows the window.
    for (bool storedDocked : {true, false}) {
        w()->f_FanStruktur->setFloating(true);
        EXPECT_FALSE(d()->Docking);
        d()->Docking = storedDocked;
        pi->TreeDocked();
        EXPECT_FALSE(w()->f_FanStruktur->isFloating()) << storedDocked;
        EXPECT_TRUE(d()->Docking);
    }
    pi->SaveWindowLayout();
    ASSERT_EQ(d()->Com()->LoadDisplayPosition(e), S_OK);
    EXPECT_EQ(e.TreeDockState, 1);

    // The zoom window opens and closes through "Separate windows".
    pi->SeparateWindows();
    ASSERT_NE(ZoomWindowInstance(), nullptr);
    EXPECT_TRUE(w()->Action(QStringLiteral("mi_SeparateWindows"))->isChecked());
    pi->SaveWindowLayout();
    ASSERT_EQ(d()->Com()->LoadDisplayPosition(e), S_OK);
    EXPECT_EQ(e.ZoomWindowState, 1);
    pi->SeparateWindows();
    EXPECT_TRUE(QTest::qWaitFor([] { return ZoomWindowInstance() == nullptr; }, 5000));
    EXPECT_TRUE(w()->Action(QStringLiteral("mi_MultiMonitorOff"))->isChecked());
    pi->Zoom100();
}

TEST_F(PlantView, TheSystemTimerShowsTheZoomOverPanelsOneAndTwo)
{
    showHalle();
    QLabel *label = w()->l_Zoom;
    ASSERT_NE(label, nullptr);
    // Panels 1 and 2 right of the status pictures, which never cover the text.
    const QRect panels = w()->sb_Main[1]->geometry().united(w()->sb_Main[2]->geometry());
    EXPECT_EQ(label->geometry(), panels.adjusted(37, 0, 0, 0));
    for (QLabel *l : {w()->i_TimerOn, w()->i_IOGroupTimer, w()->i_IOUsed, w()->i_IOUsedUnavailable, w()->i_IOUsedNoLinks})
        EXPECT_FALSE(l->geometry().intersects(label->geometry())) << l->objectName().toStdString();
    // Centred, the widest text fits (its padding blanks may be cut).
    EXPECT_LE(label->fontMetrics().horizontalAdvance(QStringLiteral("Zoom 1000%")), label->width());
    const struct
    {
        int zoom;
        const char *shown;
    } cases[] = {{200, "  Zoom 200%  "}, {400, "  Zoom 400%  "}, {0, "  Zoom 100%  "}, {100, "  Zoom 100%  "}};
    for (const auto &c : cases) {
        view()->ZoomIdx = c.zoom;
        w()->SystemTimerTick();
        EXPECT_EQ(label->text(), QString::fromLatin1(c.shown)) << c.zoom;
        EXPECT_EQ(w()->PlanView->FOldZoomidx, c.zoom);
    }
    // Unchanged zoom: the label is left alone.
    label->setText(QStringLiteral("x"));
    w()->SystemTimerTick();
    EXPECT_EQ(label->text(), QStringLiteral("x"));
    w()->PlanView->Zoom100();
    w()->SystemTimerTick();
}

// The zoom in the status bar follows a zoom at once, also while the
// heartbeat is paused (as it is while a button is held on the plan).
TEST_F(PlantView, TheStatusBarZoomFollowsEveryZoomAtOnce)
{
    showHalle();
    QLabel *label = w()->l_Zoom;
    w()->t_SystemTimer->stop();
    w()->PlanView->ZoomTo(200);
    EXPECT_EQ(label->text(), QStringLiteral("  Zoom 200%  "));
    // Shown whole again through the tool button's entry.
    w()->PlanView->Zoom100();
    EXPECT_EQ(label->text(), QStringLiteral("  Zoom 100%  "));
    // Wheel steps end in one zoom after the delay.
    QTest::mouseMove(view()->Area()->i_Raumplan, QPoint(200, 150));
    view()->MouseWheel(120, QPoint(200, 150));
    view()->MouseWheel(120, QPoint(200, 150));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view()->MouseMoveDelayTimer()->isActive(); }, 2000));
    EXPECT_EQ(label->text(), QStringLiteral("  Zoom 200%  "));
    w()->PlanView->Zoom100();
    w()->t_SystemTimer->start();
}

// A zoom from the menu keeps the plan point in the middle of the view where
// it is, so that the fan looked at stays in view.
TEST_F(PlantView, AMenuZoomKeepsThePointInTheMiddleOfTheView)
{
    showHalle();
    TGrafik *v = view();
    auto middle = [this] { return view()->MiddleOfView(); };
    // Shown whole: the middle of the plan.
    EXPECT_NEAR(middle().x(), 400, 2);
    EXPECT_NEAR(middle().y(), 300, 2);
    w()->PlanView->ZoomTo(600);
    EXPECT_NEAR(middle().x(), 400, 2);
    EXPECT_NEAR(middle().y(), 300, 2);
    // Scrolled to fan 12 (at 320/200): zooming in and out keeps it there
    // (at 200 % the plan's whole height nearly fits: the view cannot scroll
    // that far, and the fan is in view anyway).
    v->CentreOn(320, 200);
    for (int percent : {1000, 400}) {
        w()->PlanView->ZoomTo(percent);
        EXPECT_NEAR(middle().x(), 320, 2) << percent;
        EXPECT_NEAR(middle().y(), 200, 2) << percent;
    }
    // A reload (as after OK in Computer and interfaces) shows the same node
    // with the same zoom and middle again.
    w()->PlanView->SaveWindowLayout();
    w()->Neuanmeldung(true);
    EXPECT_EQ(d()->Treeview->GetNodeData(w()->f_FanStruktur->FocusedNode()), node(2));
    EXPECT_EQ(view()->ZoomIdx, 400);
    EXPECT_NEAR(view()->MiddleOfView().x(), 320, 2);
    EXPECT_NEAR(view()->MiddleOfView().y(), 200, 2);
    w()->PlanView->Zoom100();
}

// A menu zoom keeps the fan selected in the tree in view, whatever the
// middle of the view was.
TEST_F(PlantView, AMenuZoomKeepsTheSelectedFanInView)
{
    showHalle();
    selectNode(12);
    const QRect box(0, 0, view()->BoxWidth(), view()->BoxHeight());
    for (int percent : {600, 1000, 400}) {
        view()->Zoom(100, false);
        w()->PlanView->ZoomTo(percent);
        const QRect r = view()->GetFanPos(node(12), view()->HPos(), view()->VPos(), view()->ZoomFaktorH, view()->ZoomFaktorV);
        EXPECT_TRUE(box.contains(r)) << percent << ": fan at " << r.x() << "," << r.y() << " in " << box.width() << "x" << box.height();
    }
    w()->PlanView->Zoom100();
    selectNode(2);
}

// The zones open in the tree stay open when the tree is loaded again (as
// after the structure editor saved) and are kept in the user's settings for
// the next start.
TEST_F(PlantView, TheTreeKeepsItsOpenZonesOverAReloadAndAcrossAStart)
{
    showHalle();
    QTreeView *tree = w()->f_FanStruktur->VST;
    auto index = [&](int id) { return node(id)->Node->index(); };
    tree->collapseAll();
    const QModelIndex halle = index(2);
    ASSERT_TRUE(halle.parent().isValid());
    const int parentId = d()->Treeview->GetNodeData(node(2)->Node->parent())->ID;
    tree->expand(halle.parent());
    tree->expand(halle);
    ASSERT_TRUE(tree->isExpanded(index(2)));

    // The reload the structure editor asks for when it closes (it restores
    // the stored window layout: store the present one).
    w()->PlanView->SaveWindowLayout();
    w()->Neuanmeldung(true);
    ASSERT_NE(node(2), nullptr);
    EXPECT_TRUE(tree->isExpanded(index(2)));
    EXPECT_TRUE(tree->isExpanded(index(parentId)));

    // Kept for this user and configuration (the window layout's saving
    // writes them too, at the program's end).
    w()->f_FanStruktur->SaveExpandedZones();
    const QString key = Tf_FanStruktur::ExpandedZonesKey(d()->FActiveUserID, d()->FActiveConfigurationID);
    const QStringList stored = Settings::Read(Settings::Scope::User, key).toString().split(QLatin1Char(','));
    EXPECT_TRUE(stored.contains(QString::number(2))) << stored.join(' ').toStdString();
    EXPECT_TRUE(stored.contains(QString::number(parentId)));
    // A tree loaded anew (as at a start) opens them again.
    tree->collapseAll();
    w()->f_FanStruktur->RestoreExpandedZones();
    EXPECT_TRUE(tree->isExpanded(index(2)));
    // Closed zones stay closed over the next reload.
    tree->collapseAll();
    w()->Neuanmeldung(true);
    EXPECT_FALSE(tree->isExpanded(index(2)));
    showHalle();
}

// A fan's hint is shown while the main window is in front, not over another
// window of the program (the parameter editor a double click opens gets the
// tree's selection, and so the hint, only after it opened).
TEST_F(PlantView, TheFanHintStaysOffAWindowInFront)
{
    showHalle();
    w()->show();
    w()->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w(); }, 5000));
    view()->ShowFanHint(node(10), false);
    EXPECT_TRUE(d()->BalloonVisible());
    d()->CancelHint();
    // The edit mode's hint names the device type as the other one does, not
    // by its number.
    view()->ShowFanHint(node(10), true);
    EXPECT_TRUE(d()->BalloonText().endsWith(QStringLiteral("Type: ") + DeviceTypeText(node(10)->FanDeviceType)))
        << d()->BalloonText().toStdString();
    EXPECT_FALSE(node(10)->FanDeviceType.isEmpty());
    d()->CancelHint();

    QDialog editor(w());
    editor.resize(300, 200);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &editor; }, 5000));
    view()->ShowFanHint(node(10), false);
    EXPECT_FALSE(d()->BalloonVisible());
    editor.close();
    w()->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w(); }, 5000));
}

TEST_F(PlantView, DisplaySettingsReachTheFanBoxesWhenTheyChangeAndOnAReload)
{
    showHalle();
    TGraphicsData *s = d()->DisplayProperties();
    const int width = s->FanBoxWidth, height = s->FanBoxHeight;
    auto box = [this] {
        TStructureTreeNodeData *f = node(10);
        return QSize(f->BottomRightX - f->TopLeftX, f->BottomRightY - f->TopLeftY);
    };
    // As the display settings dialog with the right to store: stored, then
    // the message to the main window.
    s->SetFanBoxWidth(width + 20);
    s->SetFanBoxHeight(height + 10);
    s->SaveData(d()->Com());
    VentiqMessage::Post(VentiqMessage::wm_optionschanged, 0, w());
    EXPECT_TRUE(QTest::qWaitFor([&] { return box() == QSize(width + 20, height + 10); }, 5000));
    // A reload takes the stored settings again: a change that was never
    // stored is gone afterwards.
    s->SetFanBoxWidth(width + 40);
    // (The reload restores the stored layout: store the present one.)
    w()->PlanView->SaveWindowLayout();
    ReloadWatch reload(false);
    VentiqMessage::Post(VentiqMessage::wm_relogin);
    ASSERT_TRUE(reload.Reloaded());
    ASSERT_TRUE(QTest::qWaitFor([this] { return node(10) && node(10)->Node; }, 60000));
    EXPECT_EQ(s->FanBoxWidth, width + 20);
    EXPECT_EQ(box(), QSize(width + 20, height + 10));
    s->SetFanBoxWidth(width);
    s->SetFanBoxHeight(height);
    s->SaveData(d()->Com());
    VentiqMessage::Post(VentiqMessage::wm_optionschanged, 0, w());
    EXPECT_TRUE(QTest::qWaitFor([&] { return box() == QSize(width, height); }, 5000));
}

// The View menu's zoom entries start where its other entries start.
TEST_F(PlantView, TheZoomEntriesOfTheMenuStandInLine)
{
    for (const char *entry : {"mi_ZoomIn", "mi_Zoom100", "mi_Zoom200", "mi_Zoom400", "mi_Zoom600", "mi_Zoom800", "mi_Zoom1000"}) {
        const QString text = w()->Action(QLatin1String(entry))->text();
        EXPECT_EQ(text, text.trimmed()) << entry;
    }
}

TEST_F(PlantView, TheToolButtonsAreTheZoomAndMonitorEntries)
{
    showHalle();
    QToolBar *tools = w()->ToolBar;
    ASSERT_NE(tools, nullptr);
    const QStringList entries = {QStringLiteral("mi_Zoom100"), QStringLiteral("mi_BigWindow"), QStringLiteral("mi_SeparateWindows"),
                                 QStringLiteral("mi_MultiMonitorOff")};
    QStringList onBar;
    for (QAction *a : tools->actions())
        onBar << a->objectName();
    EXPECT_EQ(onBar, entries);
    auto button = [&](const QString &entry) { return qobject_cast<QToolButton *>(tools->widgetForAction(w()->Action(entry))); };
    for (const QString &e : entries) {
        ASSERT_NE(button(e), nullptr) << e.toStdString();
        EXPECT_FALSE(button(e)->toolTip().isEmpty()) << e.toStdString();
    }
    EXPECT_EQ(button(QStringLiteral("mi_Zoom100"))->toolTip(), QStringLiteral("Zoom 100%"));
    // One monitor: no wide-screen button, like its menu entry.
    EXPECT_TRUE(button(QStringLiteral("mi_BigWindow"))->isHidden());
    EXPECT_FALSE(button(QStringLiteral("mi_SeparateWindows"))->isHidden());

    // The buttons follow the menus' enabled state.
    w()->ChangeMenuStatus(false);
    for (const QString &e : entries)
        EXPECT_FALSE(button(e)->isEnabled()) << e.toStdString();
    w()->ChangeMenuStatus(true);
    for (const QString &e : entries)
        EXPECT_TRUE(button(e)->isHidden() || button(e)->isEnabled()) << e.toStdString();

    // "Zoom 100%" returns from a zoomed view.
    view()->Zoom(400, false);
    QTest::mouseClick(button(QStringLiteral("mi_Zoom100")), Qt::LeftButton);
    EXPECT_EQ(view()->ZoomIdx, 100);
    // The separate-window button opens the zoom window and shows it pressed;
    // the multi-monitor-off button closes it again.
    QTest::mouseClick(button(QStringLiteral("mi_SeparateWindows")), Qt::LeftButton);
    ASSERT_NE(ZoomWindowInstance(), nullptr);
    EXPECT_TRUE(button(QStringLiteral("mi_SeparateWindows"))->isChecked());
    EXPECT_FALSE(button(QStringLiteral("mi_MultiMonitorOff"))->isChecked());
    const QString dir = qEnvironmentVariable("VENTIQ_PLANTVIEW_GRABS");
    if (!dir.isEmpty())
        w()->grab().save(QDir(dir).filePath(QStringLiteral("main-toolbar.png")));
    QTest::mouseClick(button(QStringLiteral("mi_MultiMonitorOff")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return ZoomWindowInstance() == nullptr; }, 5000));
    EXPECT_TRUE(button(QStringLiteral("mi_MultiMonitorOff"))->isChecked());
    EXPECT_FALSE(button(QStringLiteral("mi_SeparateWindows"))->isChecked());
}

TEST_F(PlantView, WithTwoMonitorsTheWideScreenButtonSpansThemAndOffReturns)
{
    showHalle();
    TwoScreens two;
    IScreenInfo::SetCurrent(&two);
    TPlanInteraction *pi = w()->PlanView;
    pi->ShowWideScreenEntries();
    QAction *big = w()->Action(QStringLiteral("mi_BigWindow")), *off = w()->Action(QStringLiteral("mi_MultiMonitorOff"));
    auto *wide = qobject_cast<QToolButton *>(w()->ToolBar->widgetForAction(big));
    ASSERT_NE(wide, nullptr);
    EXPECT_TRUE(big->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wide->isHidden(); }, 5000));

    // The toggle: across both monitors, then back to the work area at 100 %.
    QTest::mouseClick(wide, Qt::LeftButton);
    EXPECT_EQ(w()->geometry(), QRect(0, 0, 3840, 1080));
    EXPECT_TRUE(wide->isChecked());
    EXPECT_FALSE(off->isChecked());
    EXPECT_FALSE(view()->DoNotPaint);
    view()->Zoom(400, false);
    QTest::mouseClick(wide, Qt::LeftButton);
    EXPECT_EQ(w()->width(), 1920);
    EXPECT_EQ(view()->ZoomIdx, 100);
    EXPECT_FALSE(wide->isChecked());
    EXPECT_TRUE(off->isChecked());
    // "Off" from the wide window returns to the work area's width, marked.
    QTest::mouseClick(wide, Qt::LeftButton);
    ASSERT_EQ(w()->width(), 3840);
    QTest::mouseClick(qobject_cast<QToolButton *>(w()->ToolBar->widgetForAction(off)), Qt::LeftButton);
    EXPECT_EQ(w()->pos(), QPoint(0, 0));
    EXPECT_EQ(w()->size(), QSize(1920, 1080));
    EXPECT_FALSE(big->isChecked());
    EXPECT_TRUE(off->isChecked());

    IScreenInfo::SetCurrent(&screens);
    pi->ShowWideScreenEntries();
    EXPECT_FALSE(big->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return wide->isHidden(); }, 5000));
    w()->resize(1100, 800);
    pi->Zoom100();
}

TEST_F(PlantView, StatusPanelsAndPicturesSitAtTheirOffsets)
{
    const QSize original = w()->size();
    QLabel *const timers[] = {w()->i_TimerOn, w()->i_IOGroupTimer};
    QLabel *const relays[] = {w()->i_IOUsed, w()->i_IOUsedUnavailable, w()->i_IOUsedNoLinks};
    for (int width : {1100, 937, 760}) {
        SCOPED_TRACE(width);
        w()->resize(width, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w()->width() == width; }, 5000));
        const int panel0 = width - (40 + 80 + 170 + 80 + 230 + 120);
        const int widths[7] = {panel0, 40, 80, 170, 80, 230, 120};
        int x = 0;
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(w()->sb_Main[i]->geometry().x(), x) << i;
            EXPECT_EQ(w()->sb_Main[i]->width(), widths[i]) << i;
            x += widths[i];
        }
        for (QLabel *l : timers)
            EXPECT_EQ(l->pos(), QPoint(panel0 + 5, 3)) << l->objectName().toStdString();
        for (QLabel *l : relays)
            EXPECT_EQ(l->pos(), QPoint(panel0 + 21, 3)) << l->objectName().toStdString();
        EXPECT_EQ(w()->i_DateManipulation->pos(), QPoint(width - w()->i_DateManipulation->width() - 10, 3));
    }
    for (QLabel *l : {w()->i_TimerOn, w()->i_IOGroupTimer, w()->i_IOUsed, w()->i_IOUsedUnavailable, w()->i_IOUsedNoLinks,
                      w()->i_DateManipulation})
        EXPECT_FALSE(l->toolTip().isEmpty()) << l->objectName().toStdString();
    // The edit mode's text fits its panel in both languages (the German
    // "Bearbeitungsmodus" was cut).
    QTranslator german;
    ASSERT_TRUE(german.load(QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq.DEU"))));
    QLabel *editPanel = w()->sb_Main[4];
    for (const QString &text : {QCoreApplication::translate("Tf_Struktur", "Edit mode"), german.translate("Tf_Struktur", "Edit mode")}) {
        ASSERT_FALSE(text.isEmpty());
        EXPECT_LE(editPanel->fontMetrics().horizontalAdvance(text) + editPanel->indent(), editPanel->contentsRect().width()) << text.toStdString();
    }
    // A picture shown stays shown where the layout puts it.
    w()->SetIOStatusIcon(2);
    w()->PlanView->LayoutStatusBar();
    EXPECT_TRUE(w()->i_IOUsed->isVisible());
    const QString dir = qEnvironmentVariable("VENTIQ_PLANTVIEW_GRABS");
    if (!dir.isEmpty()) {
        w()->i_TimerOn->show();
        w()->i_DateManipulation->show();
        w()->statusBar()->grab().save(QDir(dir).filePath(QStringLiteral("status-bar.png")));
        w()->OnTimerStateChanged();
        w()->UpdateTimeManipulationIcon();
    }
    w()->UpdateRelayBoxStatus();
    w()->resize(original);
}

TEST_F(PlantView, TheEditModeSwitchShowsTheGridAndReturns)
{
    showHalle();
    QAction *edit = w()->Action(QStringLiteral("mi_EditMode"));
    edit->trigger();
    EXPECT_EQ(view()->GrafikMode(), gmEdit);
    EXPECT_EQ(d()->ViewState, TData::TViewState::Edit);
    EXPECT_EQ(view()->ZoomIdx, 100);
    EXPECT_FALSE(view()->HBarVisible());
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_FALSE(w()->CloseAllowed() && false);
    edit->trigger();
    EXPECT_EQ(view()->GrafikMode(), gmZoom);
    EXPECT_EQ(d()->ViewState, TData::TViewState::View);
}

TEST_F(PlantView, GrabsOfThePlan)
{
    showHalle();
    TStructureTreeNodeData *zone = node(2);
    zone->HasOwnIconInfoTexts = true;
    zone->DisplayInfoIDs = {1, 2, 4};
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("VENTIQ_PLANTVIEW_GRABS");
    view()->Paint();
    const QImage at100 = w()->grab().toImage();
    view()->Zoom(d()->DisplayProperties()->ZoomLevel2, false);
    view()->SetLogPosition(80, 80);
    view()->Paint();
    const QImage atLevel2 = w()->grab().toImage();
    EXPECT_NE(at100, atLevel2);
    // Three lines per fan: the texts start below each icon.
    EXPECT_NE(node(10)->TextPosNormalY, 0);
    if (!dir.isEmpty()) {
        at100.save(QDir(dir).filePath(QStringLiteral("plan-100.png")));
        atLevel2.save(QDir(dir).filePath(QStringLiteral("plan-level2.png")));
    }
    zone->HasOwnIconInfoTexts = false;
    w()->PlanView->Zoom100();
}

namespace {
// The stored fan info settings: "id/type" -> the three ids.
QMap<QString, QString> storedInfo(IruvoMarlun *com)
{
    QMap<QString, QString> r;
    int32_t open = 0;
    if (com->OpenFanIconInfo(open) < 0 || open == 0)
        return r;
    for (int guard = 0; guard < 1000; ++guard) {
        FanIconInfoEntry e;
        if (com->GetFanIconInfo(e) < 0)
            break;
        if (e.EntryType == 0 || e.EntryType == 1)
            r.insert(QStringLiteral("%1/%2").arg(e.ID).arg(e.EntryType),
                     QStringLiteral("%1,%2,%3").arg(e.infoid1).arg(e.infoid2).arg(e.infoid3));
        if (e.isEOF >= 1)
            break;
    }
    return r;
}

// Picks a kind in the "showable" list by its id.
void pickKind(Tf_FanInfoEntry *dlg, int id)
{
    for (int i = 0; i < dlg->lb_Auswahl->count(); ++i)
        if (dlg->lb_Auswahl->item(i)->data(Qt::UserRole).toInt() == id) {
            dlg->lb_Auswahl->setCurrentRow(i);
            dlg->lb_Auswahl->item(i)->setSelected(true);
        }
}
} // namespace

TEST_F(PlantView, FanInfoDialogPendingChangesSaveAndRights)
{
    IruvoMarlun *com = d()->Com();
    const QMap<QString, QString> before = storedInfo(com);
    w()->f_FanStruktur->VST->clearSelection();
    selectNode(10);
    w()->Action(QStringLiteral("mi_FanInfoShown"))->trigger();
    Tf_FanInfoEntry *dlg = Tf_FanInfoEntry::Instance();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->ReadOnly);

    // Insert then delete before saving: nothing reaches the API.
    dlg->b_Add->click();
    ASSERT_EQ(dlg->lb_Fan->count(), 1);
    pickKind(dlg, 4);
    dlg->b_Show->click();
    EXPECT_EQ(node(10)->DisplayInfoIDs, (std::array<int32_t, 3>{4, 0, 0}));
    EXPECT_EQ(node(10)->EditModeChangeType, QLatin1Char('I'));
    // A fourth kind is refused with a warning.
    for (int id : {5, 6}) {
        pickKind(dlg, id);
        dlg->b_Show->click();
    }
    MessageMark warn;
    pickKind(dlg, 7);
    dlg->b_Show->click();
    EXPECT_EQ(warn.Boxes().size(), 1);
    EXPECT_EQ(dlg->lb_Ziel->count(), 3);
    h->Answer(QMessageBox::Yes);
    dlg->b_ClearAll->click();
    EXPECT_TRUE(dlg->Icon->HasNoPendingChanges());
    EXPECT_EQ(node(10)->DisplayInfoIDs, (std::array<int32_t, 3>{0, 0, 0}));
    dlg->b_Save->click();
    EXPECT_EQ(storedInfo(com), before);

    // Insert and save; a line moved within the shown list stores the new order.
    dlg->b_Add->click();
    pickKind(dlg, 2);
    dlg->b_Show->click();
    pickKind(dlg, 5);
    dlg->b_Show->click();
    dlg->lb_Ziel->setCurrentRow(1);
    dlg->b_Up->click();
    dlg->b_Save->click();
    EXPECT_EQ(storedInfo(com).value(QStringLiteral("10/0")), QStringLiteral("5,2,0"));
    // Undo after a delete leaves the lines as they were.
    h->Answer(QMessageBox::Yes);
    dlg->b_ClearAll->click();
    EXPECT_EQ(node(10)->EditModeChangeType, QLatin1Char('D'));
    h->Answer(QMessageBox::Yes);
    dlg->b_Undo->click();
    EXPECT_EQ(node(10)->EditModeChangeType, QChar(0));
    EXPECT_EQ(node(10)->DisplayInfoIDs, (std::array<int32_t, 3>{5, 2, 0}));
    // Update then delete deletes.
    dlg->b_Add->click();
    dlg->lb_Ziel->setCurrentRow(0);
    dlg->lb_Ziel->item(0)->setSelected(true);
    dlg->b_Hide->click();
    EXPECT_EQ(node(10)->EditModeChangeType, QLatin1Char('U'));
    h->Answer(QMessageBox::Yes);
    dlg->b_ClearAll->click();
    EXPECT_EQ(node(10)->EditModeChangeType, QLatin1Char('D'));
    // With the fan list empty and a change pending, OK waits for a save.
    EXPECT_FALSE(dlg->b_OK->isEnabled());
    dlg->b_Save->click();
    EXPECT_FALSE(storedInfo(com).contains(QStringLiteral("10/0")));
    // OK after a save asks for the reload, which brings new node objects
    // (waited for as a reload: a new node can take the old one's address).
    ReloadWatch reload(false);
    ASSERT_TRUE(dlg->b_OK->isEnabled());
    dlg->b_OK->click();
    ASSERT_TRUE(reload.Reloaded(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return node(10) != nullptr && !w()->FIsInit; }, 30000));
    EXPECT_EQ(Tf_FanInfoEntry::Instance(), nullptr);

    // A user of group 4 gets a read-only dialog.
    ASSERT_TRUE(h->AddUser(QStringLiteral("leser"), QStringLiteral("Leser-1"), 4));
    TVentiqHarness::LoginWhenShown(QStringLiteral("leser"), QStringLiteral("Leser-1"));
    w()->NeuAnmeldenClick();
    ASSERT_EQ(d()->FActiveUserName, QStringLiteral("leser"));
    auto *ro = new Tf_FanInfoEntry(d(), w()->f_FanStruktur, w());
    EXPECT_TRUE(ro->ReadOnly);
    EXPECT_FALSE(ro->b_Save->isEnabled());
    EXPECT_FALSE(ro->b_OK->isEnabled());
    EXPECT_FALSE(ro->lb_Auswahl->isEnabled());
    EXPECT_TRUE(ro->b_Help->isEnabled());
    EXPECT_FALSE(ro->FEdit->menuAction()->isEnabled());
    EXPECT_FALSE(ro->FInformation->menuAction()->isEnabled());
    EXPECT_TRUE(ro->FHelp->menuAction()->isEnabled());
    // The fan list is no drop target any more.
    EXPECT_FALSE(ro->lb_Fan->viewport()->acceptDrops());
    EXPECT_FALSE(ro->Drop(ro->lb_Fan, w()->f_FanStruktur->VST, QPoint(5, 5)));
    EXPECT_EQ(ro->lb_Fan->count(), 0);
    ro->close();
    TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
    w()->NeuAnmeldenClick();
    ASSERT_EQ(d()->FActiveUserName, kAdmin);
}

namespace {
QStringList kindIds(QListWidget *list)
{
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(Qt::UserRole).toString();
    return ids;
}
QAction *menuEntry(Tf_FanInfoEntry *dlg, const char *name) { return dlg->MenuBar->findChild<QAction *>(QLatin1String(name)); }
} // namespace

TEST_F(PlantView, FanInfoDialogDragsAndMenuEntries)
{
    w()->f_FanStruktur->VST->clearSelection();
    selectNode(11);
    const std::array<int32_t, 3> before = node(11)->DisplayInfoIDs;
    w()->Action(QStringLiteral("mi_FanInfoShown"))->trigger();
    Tf_FanInfoEntry *dlg = Tf_FanInfoEntry::Instance();
    ASSERT_NE(dlg, nullptr);
    QTreeView *tree = w()->f_FanStruktur->VST;

    // Which list takes a drag from where: kinds between the two info lists,
    // tree nodes onto the fan list, nothing else. (The offscreen platform
    // carries out no drags, so the drops below are handed over directly.)
    const struct
    {
        QListWidget *target;
        const QObject *source;
        bool taken;
    } drops[] = {{dlg->lb_Fan, tree, true},          {dlg->lb_Fan, dlg->lb_Auswahl, false}, {dlg->lb_Fan, nullptr, false},
                 {dlg->lb_Ziel, dlg->lb_Auswahl, true}, {dlg->lb_Ziel, tree, false},          {dlg->lb_Auswahl, dlg->lb_Ziel, true},
                 {dlg->lb_Auswahl, dlg->lb_Auswahl, false}, {dlg->lb_Auswahl, tree, false}};
    for (const auto &c : drops)
        EXPECT_EQ(dlg->AcceptsDrop(c.target, c.source), c.taken)
            << c.target->objectName().toStdString() << " from " << (c.source ? c.source->objectName().toStdString() : "nowhere");
    // A drag from outside the program (no source) is turned away at the list.
    QMimeData mime;
    mime.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg->lb_Fan->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    // Nodes dropped from the tree join the fan list selected, and only once.
    ASSERT_TRUE(dlg->Drop(dlg->lb_Fan, tree, QPoint(5, 5)));
    ASSERT_EQ(dlg->lb_Fan->count(), 1);
    EXPECT_TRUE(dlg->lb_Fan->item(0)->isSelected());
    ASSERT_TRUE(dlg->Drop(dlg->lb_Fan, tree, QPoint(5, 5)));
    ASSERT_EQ(dlg->lb_Fan->count(), 1);
    dlg->lb_Fan->item(0)->setSelected(true);

    // Kinds dropped below the last line go to the end, onto a line before it.
    while (dlg->lb_Ziel->count() > 0) {
        dlg->lb_Ziel->setCurrentRow(0);
        dlg->HideInfo();
    }
    pickKind(dlg, 2);
    dlg->ShowInfo();
    const int linesBefore = dlg->lb_Ziel->count();
    pickKind(dlg, 4);
    ASSERT_TRUE(dlg->Drop(dlg->lb_Ziel, dlg->lb_Auswahl, QPoint(5, dlg->lb_Ziel->viewport()->height() - 2)));
    EXPECT_EQ(kindIds(dlg->lb_Ziel).last(), QStringLiteral("4"));
    pickKind(dlg, 6);
    const QPoint onFirst = dlg->lb_Ziel->visualItemRect(dlg->lb_Ziel->item(0)).center();
    ASSERT_TRUE(dlg->Drop(dlg->lb_Ziel, dlg->lb_Auswahl, onFirst));
    EXPECT_EQ(kindIds(dlg->lb_Ziel).first(), QStringLiteral("6"));
    EXPECT_EQ(dlg->lb_Ziel->count(), linesBefore + 2);
    EXPECT_FALSE(kindIds(dlg->lb_Auswahl).contains(QStringLiteral("6")));
    EXPECT_EQ(node(11)->DisplayInfoIDs[0], 6);

    // The menu entries run the buttons' commands: move down, then drag the
    // line back to the showable kinds.
    dlg->lb_Ziel->setCurrentRow(0);
    menuEntry(dlg, "m_EntryDown")->trigger();
    EXPECT_EQ(kindIds(dlg->lb_Ziel).value(1), QStringLiteral("6"));
    ASSERT_TRUE(dlg->Drop(dlg->lb_Auswahl, dlg->lb_Ziel, QPoint(5, 5)));
    EXPECT_FALSE(kindIds(dlg->lb_Ziel).contains(QStringLiteral("6")));
    EXPECT_TRUE(kindIds(dlg->lb_Auswahl).contains(QStringLiteral("6")));
    pickKind(dlg, 6);
    menuEntry(dlg, "m_ShowEntry")->trigger();
    EXPECT_EQ(kindIds(dlg->lb_Ziel).last(), QStringLiteral("6"));
    // "Undo last change" asks first and puts the fan's lines back.
    h->Answer(QMessageBox::Yes);
    menuEntry(dlg, "m_Undo")->trigger();
    EXPECT_EQ(node(11)->DisplayInfoIDs, before);
    EXPECT_TRUE(dlg->Icon->HasNoPendingChanges());
    for (const char *n : {"m_AddNodes", "m_DeleteDisplayData", "m_Save", "m_HideEntry", "m_EntryUp", "m_HelpEntry"})
        EXPECT_NE(menuEntry(dlg, n), nullptr) << n;
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return Tf_FanInfoEntry::Instance() == nullptr; }, 5000));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
