// The main window under a window manager (openbox on xvfb-run), as an
// operator on a fresh profile meets it: the window stays maximised through
// the reloads of a first session, and edit mode on a plan of 1600 x 1000
// shows the plan at its proportions under a grid that leaves it visible,
// drags a fan pressed on without a rubber band first, shows the new place
// in the editor's fields and ends by File > Edit-Mode; the tree undocked
// without a floating place of its own floats framed beside the plan; the
// authorizations window takes a clicked user and closes with OK or Cancel. Input
// comes from the X server through xdotool.

#include "testsupport/ventiq/VentiqHarness.h"
#include "ventiq/program/tests/XInput.h"

#include "ventiq/program/ProgramWindows.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/PlanInteraction.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/editors/TolvaEditFan.h"
#include "ventiq/editors/UpEditFan.h"
#include "ventiq/settings/Optionen.h"
#include "ventiq/settings/UserAdministration.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>
#include <QTabWidget>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStandardItem>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>

using namespace xinput;

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
const QSize kPlan(1600, 1000);
const QColor kPlanColour(235, 235, 225);

bool clickAt(const QPoint &global) { return moveTo(global) && button("mousedown", true) && button("mouseup", false); }

// Blue of the grid's lines: clearly more blue than red and green.
bool gridBlue(QRgb c) { return qBlue(c) > 100 && qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 60; }
} // namespace

class UnderAWindowManager : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(StartWindowManager(wm));
        RegisterProgramWindows();
        TFCLAnswerHandler::CreateGlobal();
        TVentiqHarness::Options o;
        o.Fans = 3;
        h = new TVentiqHarness(o);
        ASSERT_TRUE(h->Start()) << h->Error().toStdString();
        // The plan of the size for the zone "Halle", its fans on it.
        QImage plan(kPlan, QImage::Format_RGB32);
        plan.fill(kPlanColour);
        {
            QPainter p(&plan);
            p.setPen(QPen(QColor(90, 90, 90), 6));
            p.drawRect(10, 10, kPlan.width() - 20, kPlan.height() - 20);
        }
        const QString planFile = QDir(h->Database().Dir()).filePath(QStringLiteral("halle.png"));
        ASSERT_TRUE(plan.save(planFile));
        QSqlDatabase c = h->Database().Open(QStringLiteral("plan"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_luefterzonen set raumplan = '%1' where zonenid = 2").arg(planFile)));
        // The root zone as a new database has it: the neutral plan delivered
        // with the program, named relative to the program folder.
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_luefterzonen set raumplan = 'plans/neutral-floorplan.png' where zonenid = 1")));
        const QPoint at[3] = {{300, 300}, {700, 300}, {900, 600}};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_zonenluefter set position_x = %1, position_y = %2 where luefterid = %3")
                                   .arg(at[i].x()).arg(at[i].y()).arg(10 + i)));
        c.close();
        Tf_FanStruktur::FocusDelayMs = 10;
        // A fresh profile: no stored layout, the window made maximised. Hides
        // of the main window after it was first shown are counted until the
        // login is over.
        static struct HideWatch : QObject
        {
            bool shown = false;
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (qobject_cast<Tf_Struktur *>(o) && (e->type() == QEvent::Show || e->type() == QEvent::Hide)) {
                    if (e->type() == QEvent::Show)
                        shown = true;
                    else if (shown)
                        ++hiddenAtLogin;
                }
                return false;
            }
        } hides;
        qApp->installEventFilter(&hides);
        ASSERT_TRUE(h->StartMainWindow(kAdmin, kAdminPassword));
        qApp->removeEventFilter(&hides);
        pointer();
    }
    static void TearDownTestSuite()
    {
        if (h && h->Window()) {
            EXPECT_TRUE(h->Quit());
        }
        delete h;
        h = nullptr;
        TFCLAnswerHandler::FreeGlobal();
        StopWindowManager(wm);
    }
    Tf_Struktur *w() const { return h->Window(); }
    TData *d() const { return h->Data(); }
    // Maximised as the window manager shows it: the frame fills the work area.
    bool shownMaximised() const
    {
        const QRect avail = w()->screen()->availableGeometry();
        const QRect frame = w()->frameGeometry();
        return w()->isMaximized() && frame.top() >= avail.top() && frame.left() >= avail.left()
               && frame.width() >= avail.width() - 2 && frame.height() >= avail.height() - 2;
    }
    bool reloaded(ReloadWatch &reload)
    {
        return reload.Reloaded() && QTest::qWaitFor([this] { return d()->Treeview && d()->Treeview->GetFirstNode(); }, 60000);
    }
    static TVentiqHarness *h;
    static QProcess *wm;
    static int hiddenAtLogin;
};
int UnderAWindowManager::hiddenAtLogin = 0;
TVentiqHarness *UnderAWindowManager::h = nullptr;
QProcess *UnderAWindowManager::wm = nullptr;

TEST_F(UnderAWindowManager, TheLoadAfterLoginShowsTheRootZoneWhenTheTreeTookItsFirstNodeOnItsOwn)
{
    TGrafik *view = w()->PlanView->View();
    QStandardItem *root = d()->Treeview->GetFirstNode();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->FloorPlanOK() && view->NodeBitmap == root; }, 10000)) << "no plan after login";
    EXPECT_EQ(w()->f_FanStruktur->st_Titel->text(), d()->Tree()->GetNodeDataForID(1)->Title);

    // Another zone shown, as the operator left it.
    QStandardItem *halle = d()->Tree()->GetNodeDataForID(2)->Node;
    w()->f_FanStruktur->VST->setCurrentIndex(halle->index());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->NodeBitmap == halle && view->FloorPlanOK(); }, 10000));
    ASSERT_EQ(w()->f_FanStruktur->st_Titel->text(), d()->Tree()->GetNodeDataForID(2)->Title);

    // The load after login again. On a site it waits for the interfaces in
    // a nested loop; the window activated meanwhile gives the tree its focus,
    // and a tree view without a current node takes its first one then, while
    // the tree is still loading.
    QTimer focus;
    focus.setInterval(0);
    QObject::connect(&focus, &QTimer::timeout, [&] {
        QTreeView *vst = w()->f_FanStruktur->VST;
        if (w()->FisSystemStart == 3 && d()->Treeview && d()->Treeview->GetFirstNode() && !vst->currentIndex().isValid()) {
            vst->selectionModel()->setCurrentIndex(d()->Treeview->GetFirstNode()->index(), QItemSelectionModel::NoUpdate);
            focus.stop();
        }
    });
    w()->FisSystemStart = 3;
    focus.start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return w()->FisSystemStart == 0; }, 60000));
    EXPECT_FALSE(focus.isActive()) << "the tree was loaded without a nested loop";
    focus.stop();
    root = d()->Treeview->GetFirstNode();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->FloorPlanOK() && view->NodeBitmap == root; }, 10000))
        << "the plan stays blank after the load";
    EXPECT_EQ(w()->f_FanStruktur->st_Titel->text(), d()->Tree()->GetNodeDataForID(1)->Title) << "the zone panel is not the root's";
}

// The failure list, framed by the window manager, opens over the middle of
// the main window and leaves the main window's menu free (it stood in the
// screen's corner over that menu).
TEST_F(UnderAWindowManager, TheFailureListOpensOverTheMainWindowBelowItsMenu)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return w()->isVisible() && w()->isActiveWindow(); }, 10000));
    QAction *entry = w()->Action(QStringLiteral("mi_FailureList"));
    ASSERT_TRUE(entry && entry->isEnabled());
    entry->trigger();
    QWidget *list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("f_FehlerListe") && t->isVisible())
                list = t;
        return list && QTest::qWaitForWindowExposed(list, 100);
    }, 10000));
    // Framed by the window manager: its title bar above the client area.
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->frameGeometry().height() > list->geometry().height(); }, 10000))
        << "the failure list has no frame";
    const QRect main = w()->frameGeometry();
    const QRect menu(w()->menuBar()->mapToGlobal(QPoint(0, 0)), w()->menuBar()->size());
    const QRect frame = list->frameGeometry();
    EXPECT_GT(frame.top(), menu.bottom()) << "list at " << frame.x() << "," << frame.y() << ", menu to " << menu.bottom();
    EXPECT_LE(std::abs(frame.center().x() - main.center().x()), 40) << frame.center().x() << " vs " << main.center().x();
    EXPECT_TRUE(main.contains(frame.center()));
    if (const QString dir = qEnvironmentVariable("VENTIQ_WM_GRABS"); !dir.isEmpty())
        list->screen()->grabWindow(0).save(QDir(dir).filePath(QStringLiteral("failure-list-placed.png")));
    list->close();
    EXPECT_TRUE(QTest::qWaitFor([this] { return w()->Action(QStringLiteral("mi_FailureList"))->isEnabled(); }, 10000));
}

TEST_F(UnderAWindowManager, AFreshProfileKeepsTheWindowMaximisedThroughTheReloadsOfTheFirstSession)
{
    EXPECT_TRUE(QTest::qWaitFor([this] { return shownMaximised(); }, 10000))
        << "after login: " << w()->frameGeometry().x() << "," << w()->frameGeometry().y() << " " << w()->frameGeometry().width()
        << "x" << w()->frameGeometry().height();
    // The first-use answer, Computer and interfaces, the assistant's Finish
    // and a CSV load all end in a reload that restores the stored layout;
    // the fresh profile has none stored yet.
    for (int i = 0; i < 2; ++i) {
        ReloadWatch reload(false);
        VentiqMessage::Post(VentiqMessage::wm_relogin);
        ASSERT_TRUE(reloaded(reload));
        EXPECT_TRUE(w()->isMaximized()) << "reload " << i;
        EXPECT_TRUE(QTest::qWaitFor([this] { return shownMaximised(); }, 10000))
            << "reload " << i << ": " << w()->frameGeometry().x() << "," << w()->frameGeometry().y() << " "
            << w()->frameGeometry().width() << "x" << w()->frameGeometry().height();
    }
    // The reload shows the root zone: the delivered neutral plan is there.
    TGrafik *view = w()->PlanView->View();
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->FloorPlanOK() && view->PlanWidth() == 1600; }, 10000))
        << "the root zone's neutral plan is not shown";
    // Stored maximised, the bounds it goes back to are usable ones: the
    // title bar on the screen.
    w()->PlanView->SaveWindowLayout();
    w()->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !w()->isMaximized(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([this] { return w()->frameGeometry().top() >= w()->screen()->availableGeometry().top(); }, 10000))
        << "title bar above the screen at " << w()->frameGeometry().top();
    w()->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownMaximised(); }, 10000));
}

// The first login of a fresh profile (a user who may quit) leaves the shown
// window as it stands: it is never hidden to take a new title bar (mapped
// anew, the window manager may give it the size it was made with instead of
// maximised), and it keeps its close button.
TEST_F(UnderAWindowManager, TheFirstLoginNeverHidesTheMaximisedWindow)
{
    EXPECT_EQ(hiddenAtLogin, 0) << "the window was hidden and mapped anew during the login";
    EXPECT_TRUE(w()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(QTest::qWaitFor([this] { return shownMaximised(); }, 10000))
        << w()->frameGeometry().x() << "," << w()->frameGeometry().y() << " " << w()->frameGeometry().width() << "x"
        << w()->frameGeometry().height();
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w()->winId()), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_TRUE(p.readAllStandardOutput().contains("_NET_WM_ACTION_CLOSE"));
}

// A login of a user whose group may not quit (no right, or read only)
// leaves the shown maximised window as it stands: its title bar keeps its
// buttons, and the window manager's close is refused with a word.
TEST_F(UnderAWindowManager, ALoginWithoutTheQuitRightNeverHidesTheMaximisedWindowAndRefusesTheClose)
{
    ASSERT_TRUE(h->AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    ASSERT_TRUE(h->AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownMaximised(); }, 10000));
    const std::shared_ptr<void> backAsAdmin(nullptr, [this](void *) {
        ReloadWatch reload;
        TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
        w()->NeuAnmeldenClick();
        EXPECT_TRUE(reloaded(reload));
        EXPECT_EQ(d()->FActiveUserName, kAdmin);
    });
    struct HideCount : QObject
    {
        int hidden = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (qobject_cast<Tf_Struktur *>(o) && e->type() == QEvent::Hide)
                ++hidden;
            return false;
        }
    };
    const struct
    {
        const char *user, *password;
        int group;
        const char *right;
    } logins[] = {{"bediener", "Bediener-1", 3, ""}, {"beobachter", "Beobachter-1", 4, "L"}};
    for (const auto &l : logins) {
        const char *right = l.right;
        SCOPED_TRACE(std::string(l.user) + ", right on 4010: '" + right + "'");
        {
            QSqlDatabase c = h->Database().Open(QStringLiteral("rights"));
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = '%1' where gruppenid = %2 and objektid = 4010")
                                   .arg(QLatin1String(right))
                                   .arg(l.group)));
            c.close();
        }
        HideCount hides;
        qApp->installEventFilter(&hides);
        ReloadWatch reload;
        TVentiqHarness::LoginWhenShown(QLatin1String(l.user), QLatin1String(l.password));
        w()->NeuAnmeldenClick();
        ASSERT_TRUE(reloaded(reload));
        qApp->removeEventFilter(&hides);
        ASSERT_EQ(d()->FActiveUserName, QLatin1String(l.user));
        EXPECT_FALSE(w()->Action(QStringLiteral("mi_Quit"))->isEnabled());
        ASSERT_EQ(hides.hidden, 0) << "the window was hidden and mapped anew during the login";
        EXPECT_TRUE(w()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_TRUE(QTest::qWaitFor([this] { return shownMaximised(); }, 10000))
            << w()->frameGeometry().x() << "," << w()->frameGeometry().y() << " " << w()->frameGeometry().width() << "x"
            << w()->frameGeometry().height();
        // The window manager's close (Alt+F4 on the active window) is refused.
        LogMark log;
        w()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w()));
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+F4")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.Count(QStringLiteral("Beenden verboten")) > 0; }, 10000));
        EXPECT_TRUE(w()->isVisible());
        if (*right) {
            EXPECT_TRUE(w()->statusBar()->currentMessage().contains(QStringLiteral("may not close")))
                << w()->statusBar()->currentMessage().toStdString();
        }
    }
}

TEST_F(UnderAWindowManager, EditModeShowsThePlanInProportionDragsAPressedFanAndEndsByTheFileMenu)
{
    QStandardItem *halle = d()->Tree()->GetNodeDataForID(2)->Node;
    w()->f_FanStruktur->VST->setCurrentIndex(halle->index());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d()->Treeview->Selected() == halle && w()->PlanView->View()->FloorPlanOK(); }, 10000));
    QAction *editMode = w()->Action(QStringLiteral("mi_EditMode"));
    editMode->trigger();
    TGrafik *view = w()->PlanView->View();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->GrafikMode() == gmEdit; }, 5000));
    TFrmEditFan *editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        editor = qobject_cast<TFrmEditFan *>(d()->StructureEditor.data());
        if (!editor || !editor->isVisible())
            return false;
        for (QTreeWidgetItemIterator it(editor->VSTEdt); *it; ++it)
            if (const TStructureTreeNodeData *n = editor->Edit()->Data(*it); n && n->ID == 10)
                return true;
        return false;
    }, 10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget *box = static_cast<TPlanArea *>(w()->PaintBox)->i_Raumplan;
    ASSERT_NE(box, nullptr);
    const int editorWidth = editor->width();

    // One scale for both directions: the whole plan fits the box, at 1.6 : 1.
    EXPECT_DOUBLE_EQ(double(view->ZoomFaktorH), double(view->ZoomFaktorV));
    const QSize shown(int(kPlan.width() * view->ZoomFaktorH), int(kPlan.height() * view->ZoomFaktorV));
    EXPECT_LE(shown.width(), box->width());
    EXPECT_LE(shown.height(), box->height());
    EXPECT_TRUE(shown.width() >= box->width() - 3 || shown.height() >= box->height() - 3)
        << "plan " << shown.width() << "x" << shown.height() << " in a box of " << box->width() << "x" << box->height();

    // As the screen shows it: the plan's colour in most of the plan, the
    // grid's blue in a small part of it.
    const QImage seen = screenPicture(w());
    const QPoint origin = box->mapTo(w(), QPoint(0, 0)) + (w()->mapToGlobal(QPoint(0, 0)) - w()->frameGeometry().topLeft());
    int planPixels = 0, blue = 0, total = 0;
    for (int y = 20; y < shown.height() - 20; ++y)
        for (int x = 20; x < shown.width() - 20; ++x) {
            const QRgb c = seen.pixel(origin + QPoint(x, y));
            ++total;
            blue += gridBlue(c) ? 1 : 0;
            // The plan's light grey, lightened by the edit layer.
            planPixels += !gridBlue(c) && qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 190 ? 1 : 0;
        }
    // Kept beside the test log for a look at it.
    (void)seen.save(QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("../Testing/mainwindow_wm_editmode.png")));
    ASSERT_GT(total, 0);
    // Lines every few pixels (a dotted mesh as dense as the fan raster)
    // take more than a quarter; the primary lines alone about a tenth.
    EXPECT_LT(double(blue) / total, 0.16) << "the grid covers the plan";
    EXPECT_GT(double(planPixels) / total, 0.6) << "the plan is hidden";

    // A press on a fan that is not selected and a drag move it by the drag.
    TStructureTreeNodeData *fan = d()->Tree()->GetNodeDataForID(10);
    const QPoint before(fan->TopLeftX, fan->TopLeftY);
    auto screen = [&](const QPoint &plan) {
        return box->mapToGlobal(QPoint(int(std::lround(plan.x() * view->ZoomFaktorH)) - view->HPos(),
                                       int(std::lround(plan.y() * view->ZoomFaktorV)) - view->VPos()));
    };
    const QPoint grip = before + QPoint(4, 4);
    const QPoint by(80, 50);
    ASSERT_TRUE(moveTo(screen(grip)) && button("mousedown", true));
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(moveTo(screen(grip + by * i / 8)));
    (void)QTest::qWaitFor([view] { return view->Selection.FSelectionSpriteExists; }, 5000);
    ASSERT_TRUE(button("mouseup", false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QPoint(fan->TopLeftX, fan->TopLeftY) != before; }, 5000)) << "the fan did not move";
    const QPoint moved = QPoint(fan->TopLeftX, fan->TopLeftY) - before;
    // A screen pixel is about two plan points at this scale.
    EXPECT_NEAR(moved.x(), by.x(), 3);
    EXPECT_NEAR(moved.y(), by.y(), 3);
    EXPECT_EQ(editor->e_Xpos->text(), QString::number(fan->TopLeftX));
    EXPECT_EQ(editor->E_Ypos->text(), QString::number(fan->TopLeftY));
    EXPECT_EQ(editor->width(), editorWidth) << "the editor changed its width";

    // File > Edit-Mode by the mouse ends edit mode (the move not stored).
    QMenu *file = w()->Menu(QStringLiteral("mm_File"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->menuAction()->isEnabled()) << "the File menu is disabled in edit mode";
    ASSERT_TRUE(clickAt(w()->menuBar()->mapToGlobal(w()->menuBar()->actionGeometry(file->menuAction()).center())));
    ASSERT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, 5000));
    h->Answer(QMessageBox::No);
    ReloadWatch reload(false);
    ASSERT_TRUE(clickAt(file->mapToGlobal(file->actionGeometry(editMode).center())));
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->GrafikMode() == gmZoom; }, 10000)) << "File > Edit-Mode did not end edit mode";
    ASSERT_TRUE(reloaded(reload));
}

TEST_F(UnderAWindowManager, TheUndockedTreeWithoutAFloatingPlaceStandsFramedBesideThePlan)
{
    QStandardItem *root = d()->Treeview->GetFirstNode();
    w()->f_FanStruktur->VST->setCurrentIndex(root->index());
    TGrafik *view = w()->PlanView->View();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->NodeBitmap == root && view->FloorPlanOK(); }, 10000));
    // The cases start from the maximised window (that it stays maximised is
    // the case of its own above); the window manager may still be moving it
    // after the case before, so it is asked for once more.
    if (!QTest::qWaitFor([this] { return shownMaximised(); }, 3000))
        w()->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownMaximised(); }, 10000));
    auto *area = static_cast<TPlanArea *>(w()->PaintBox);
    QWidget *box = area->i_Raumplan;
    Tf_FanStruktur *tree = w()->f_FanStruktur;
    auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    // The plan as the screen shows it: the part of the zoomed plan inside the box.
    auto shownPlan = [&] {
        const QPoint at = box->mapToGlobal(QPoint(0, 0));
        const QRect plan(at - QPoint(view->HPos(), view->VPos()),
                         QSize(int(std::ceil(view->PlanWidth() * double(view->ZoomFaktorH))), int(std::ceil(view->PlanHeight() * double(view->ZoomFaktorV)))));
        return plan & QRect(at, box->size());
    };
    const struct
    {
        const char *name;
        bool dockedPlaceStored;
        int zoom;
    } cases[] = {
        {"no floating place stored, the plan at 100 %", false, 100},
        {"the docked place stored, the plan at 100 %", true, 100},
        // Zoomed in, the plan fills the box: the tree stands on a strip.
        {"no floating place stored, the plan zoomed to fill the box", false, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(tree->isFloating());
        const QRect docked(tree->mapToGlobal(QPoint(0, 0)), tree->size());
        const QRect stored = c.dockedPlaceStored ? docked : QRect(0, 0, 0, 0);
        d()->Dockx = stored.x();
        d()->Docky = stored.y();
        d()->Dockw = stored.width();
        d()->Dockh = stored.height();
        w()->PlanView->ZoomTo(c.zoom);

        w()->Action(QStringLiteral("mi_TreeUndocked"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([tree] { return tree->isFloating() && tree->isVisible(); }, 10000));
        // Framed by the window manager: its title bar above the client area.
        EXPECT_TRUE(QTest::qWaitFor([tree] { return tree->frameGeometry().height() > tree->geometry().height(); }, 10000))
            << "the floating tree has no frame";
        // The plan takes the dock's room, at one scale both ways, and the
        // tree stands beside it.
        QRect plan;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            plan = shownPlan();
            return box->mapToGlobal(QPoint(0, 0)).x() < docked.right() && !plan.isEmpty() && !tree->frameGeometry().intersects(plan);
        }, 10000)) << "the tree " << text(tree->frameGeometry()) << " covers the plan " << text(plan);
        EXPECT_DOUBLE_EQ(double(view->ZoomFaktorH), double(view->ZoomFaktorV));
        EXPECT_TRUE(w()->screen()->availableGeometry().contains(tree->frameGeometry())) << "the tree " << text(tree->frameGeometry());
        // Kept beside the test log for a look at it.
        (void)screenPicture(w()).save(QDir(qEnvironmentVariable("VENTIQ_BIN_DIR"))
                                          .filePath(QStringLiteral("../Testing/mainwindow_wm_undocked_%1.png").arg(&c - cases)));
        EXPECT_GT(tree->frameGeometry().height(), tree->geometry().height()) << "the tree lost its frame";

        w()->Action(QStringLiteral("mi_TreeDocked"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([tree] { return !tree->isFloating() && tree->isVisible(); }, 10000));
        // Docked, the plan area is whole again: no strip kept at its right.
        EXPECT_EQ(area->contentsMargins(), QMargins());
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return box->width() + (view->VBarVisible() ? TPlanArea::ScrollBarExtent : 0) == area->width();
        }, 5000)) << "box " << box->width() << " in a plan area of " << area->width();
    }
    w()->Action(QStringLiteral("mi_Zoom100"))->trigger();

    // A floating place of its own is followed as stored.
    const QRect own(w()->geometry().center() - QPoint(150, 200), QSize(300, 400));
    d()->Dockx = own.x();
    d()->Docky = own.y();
    d()->Dockw = own.width();
    d()->Dockh = own.height();
    w()->Action(QStringLiteral("mi_TreeUndocked"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([tree] { return tree->isFloating() && tree->isVisible(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree->frameGeometry().height() > tree->geometry().height() && tree->geometry() == own; }, 10000))
        << "the tree " << text(tree->geometry()) << " instead of " << text(own);
    EXPECT_EQ(area->contentsMargins(), QMargins()) << "a stored place needs no strip";
    w()->Action(QStringLiteral("mi_TreeDocked"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([tree] { return !tree->isFloating() && tree->isVisible(); }, 10000));
}

// The question a Quit asks while failure rows wait (a question that follows
// a count) stands over the main window, as the window manager stacks it,
// where the operator sees it, and closes by itself when nothing is left.
TEST_F(UnderAWindowManager, TheQuestionAtQuitStandsOverTheMainWindowAndGoesWhenNothingWaits)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return w()->isVisible() && w()->isActiveWindow(); }, 10000));
    int waiting = 2;
    auto text = [&waiting] { return waiting > 0 ? QStringLiteral("%1 failures could not be written").arg(waiting) : QString(); };
    auto stacking = [] {
        QProcess p;
        p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
        p.waitForFinished(5000);
        QList<quint64> ids;
        const QString out = QString::fromLatin1(p.readAllStandardOutput());
        for (const QString &part : out.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << part.trimmed().toULongLong(nullptr, 16);
        return ids;
    };
    bool above = false, active = false;
    QString shown;
    TVentiqHarness::WhenShown<QMessageBox>([&](QMessageBox *box) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box, 5000));
        active = QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 5000);
        // The operator clicks the main window's title bar, as when looking
        // for the program behind other windows: the window manager raises
        // it, and the question must stay over it.
        const QRect frame = w()->frameGeometry();
        const QPoint title(frame.left() + 40, frame.top() + (w()->geometry().top() - frame.top()) / 2);
        // The frame is the window manager's: the program sees no pointer there.
        ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(title.x()), QString::number(title.y())}));
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
        // Over the main window in every one of ten looks at the stacking
        // order that the window manager publishes after the click.
        above = true;
        for (int look = 0; look < 10; ++look) {
            QCoreApplication::processEvents();
            const QList<quint64> ids = stacking();
            above = above && ids.contains(quint64(box->winId())) && ids.indexOf(quint64(box->winId())) > ids.indexOf(quint64(w()->winId()));
        }
        waiting = 1;
        (void)QTest::qWaitFor([box] { return box->text().startsWith(QLatin1Char('1')); }, 5000);
        shown = box->text();
        if (const QString dir = qEnvironmentVariable("VENTIQ_WM_GRABS"); !dir.isEmpty())
            box->screen()->grabWindow(0).save(QDir(dir).filePath(QStringLiteral("quit-question.png")));
        waiting = 0;
    });
    const QMessageBox::StandardButton answer =
        MessageBoxes::AskFollowing(w(), text, 50, QMessageBox::Retry | QMessageBox::Discard, QMessageBox::Discard, {}, QMessageBox::Ok);
    EXPECT_EQ(answer, QMessageBox::Ok);
    EXPECT_TRUE(active) << "the question is not the active window";
    EXPECT_TRUE(above) << "the question is not stacked over the main window";
    EXPECT_EQ(shown, QStringLiteral("1 failures could not be written"));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

// Options > Authorizations and configurations as an operator walks it:
// expand the configuration, click a user, leave with OK, open it again and
// leave with Cancel. The main program lives on, its menus come back.
TEST_F(UnderAWindowManager, TheAuthorizationsWindowShowsAClickedUserAndClosesWithOKAndCancel)
{
    for (const char *leave : {"OK", "Cancel"}) {
        SCOPED_TRACE(leave);
        w()->Action(QStringLiteral("mi_Authorizations"))->trigger();
        QPointer<Tf_Berechtigung> admin;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<Tf_Berechtigung *>(t); b && b->isVisible())
                    admin = b;
            return admin && QTest::qWaitForWindowExposed(admin, 100);
        }, 10000));
        QTreeWidgetItem *config = admin->NodeOfID(1 + TBerechtigung::kConfigOffset);
        ASSERT_NE(config, nullptr);
        auto rowAt = [&](QTreeWidgetItem *node) {
            return admin->te_Config->viewport()->mapToGlobal(admin->te_Config->visualItemRect(node).center());
        };
        // A double click on the configuration opens it.
        ASSERT_TRUE(moveTo(rowAt(config)));
        ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([config] { return config->isExpanded(); }, 5000));
        ASSERT_GT(config->childCount(), 0);
        QTreeWidgetItem *user = config->child(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return admin->te_Config->visualItemRect(user).isValid(); }, 5000));
        ASSERT_TRUE(clickAt(rowAt(user)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return admin->te_Config->currentItem() == user; }, 5000));
        EXPECT_EQ(admin->t_User->text(), user->text(0));
        QPushButton *button = nullptr;
        for (QPushButton *b : admin->findChildren<QPushButton *>())
            if (b->text().remove(QLatin1Char('&')) == QLatin1String(leave))
                button = b;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(clickOn(button));
        EXPECT_TRUE(QTest::qWaitFor([&] { return admin.isNull(); }, 10000)) << "the window stays";
        EXPECT_TRUE(QTest::qWaitFor([this] { return w()->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 10000));
    }
}


namespace {
// The share of the window's client area whose screen pixels are the
// window's own painting (each colour channel within a small tolerance):
// a window the X server shows unpainted stays black or shows what lay below.
double ownPixelShare(QWidget *window)
{
    const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    const QImage seen = window->screen()->grabWindow(0, at.x(), at.y(), window->width(), window->height()).toImage()
                            .convertToFormat(QImage::Format_RGB32);
    if (seen.size() != own.size() || own.isNull())
        return 0;
    int same = 0, all = 0;
    for (int y = 0; y < own.height(); y += 2)
        for (int x = 0; x < own.width(); x += 2) {
            const QRgb a = own.pixel(x, y), b = seen.pixel(x, y);
            ++all;
            same += std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 && std::abs(qBlue(a) - qBlue(b)) <= 40;
        }
    return all ? double(same) / all : 0;
}

// A new visible top-level window of type T, not among before.
template <class T>
T *newWindow(const QList<QWidget *> &before)
{
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<T *>(t); w && w->isVisible() && !before.contains(t))
            return w;
    return nullptr;
}

// Within a second of showing, without a move or an activation by the test,
// the screen shows the window's own painting.
::testing::AssertionResult paintsAtOnce(QWidget *window, const char *what)
{
    QElapsedTimer shown;
    shown.start();
    double share = 0;
    while (shown.elapsed() < 1000) {
        share = ownPixelShare(window);
        if (share > 0.9)
            return ::testing::AssertionSuccess();
        QTest::qWait(50);
    }
    if (const QString dir = qEnvironmentVariable("VENTIQ_WM_GRABS"); !dir.isEmpty())
        window->screen()->grabWindow(0).save(QDir(dir).filePath(QStringLiteral("unpainted-%1.png").arg(QLatin1String(what))));
    return ::testing::AssertionFailure() << what << ": only " << int(share * 100) << " % of its pixels on the screen are its own";
}
} // namespace

// A window the program opens under the window manager is drawn at once: a
// menu, a dialog, the file dialog it opens; and the dialog left behind when
// the file dialog closes takes the next click (windows stayed black until
// moved or activated, and took no click until activated).
TEST_F(UnderAWindowManager, NewWindowsAreDrawnAtOnceAndTheWindowBehindAFileDialogTakesClicks)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return w()->isVisible() && w()->isActiveWindow(); }, 10000));
    if (const QString dir = qEnvironmentVariable("VENTIQ_WM_GRABS"); !dir.isEmpty())
        QDir().mkpath(dir);
    // The main window's Help menu, opened by a click.
    QMenu *help = w()->Menu(QStringLiteral("mm_Help"));
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(clickAt(w()->menuBar()->mapToGlobal(w()->menuBar()->actionGeometry(help->menuAction()).center())));
    ASSERT_TRUE(QTest::qWaitFor([help] { return help->isVisible() && QTest::qWaitForWindowExposed(help, 50); }, 5000));
    EXPECT_TRUE(paintsAtOnce(help, "menu"));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(QTest::qWaitFor([help] { return !help->isVisible(); }, 5000));

    // Options > Display settings.
    QList<QWidget *> before = QApplication::topLevelWidgets();
    w()->Action(QStringLiteral("mi_DisplaySettings"))->trigger();
    QPointer<Tf_Optionen> options;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        options = newWindow<Tf_Optionen>(before);
        return options && QTest::qWaitForWindowExposed(options, 50);
    }, 10000));
    EXPECT_TRUE(paintsAtOnce(options, "dialog"));
    if (const QString dir = qEnvironmentVariable("VENTIQ_WM_GRABS"); !dir.isEmpty())
        options->screen()->grabWindow(0).save(QDir(dir).filePath(QStringLiteral("display-settings-opened.png")));

    // Its icon file "..." opens a file dialog (modal, in a loop of its own:
    // looked at from a timer), which Escape closes.
    before = QApplication::topLevelWidgets();
    bool fileDialogSeen = false, fileDialogPainted = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QFileDialog *files = newWindow<QFileDialog>(before);
        if (!files || !QTest::qWaitForWindowExposed(files, 50))
            return;
        look.stop();
        fileDialogSeen = true;
        fileDialogPainted = paintsAtOnce(files, "file dialog");
        (void)xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    });
    look.start();
    ASSERT_TRUE(clickOn(options->b_StateIcon[0]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileDialogSeen && !newWindow<QFileDialog>(before); }, 15000)) << "no file dialog, or it stays";
    look.stop();
    EXPECT_TRUE(fileDialogPainted) << "the file dialog was not drawn at once";

    // The dialog behind takes a click on its next page's tab at once.
    QTabBar *tabs = options->pc_Options->tabBar();
    const int other = options->pc_Options->currentIndex() == 0 ? 1 : 0;
    ASSERT_TRUE(clickAt(tabs->mapToGlobal(tabs->tabRect(other).center())));
    EXPECT_TRUE(QTest::qWaitFor([&] { return options->pc_Options->currentIndex() == other; }, 5000))
        << "the dialog took no click after the file dialog";
    ASSERT_TRUE(clickOn(options->b_Cancel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return options.isNull() || !options->isVisible(); }, 10000));
}
