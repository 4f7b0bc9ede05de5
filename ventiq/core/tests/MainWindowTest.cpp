// The main window on the real stack (harness of testsupport/ventiq): start,
// login through the real dialog, the loaded tree with a simulated fan and a
// running dravik, the lock after idle time, re-login of the same and of
// another user, and the quit order.

#include "testsupport/ventiq/VentiqHarness.h"

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/settings/DisplayWindows.h"

#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QWheelEvent>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

QStringList sqlRows(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("check"));
    const QStringList rows = SqlRows(c, sql);
    c.close();
    return rows;
}

// Runs ticks of the lock-screen timer; true when the locked login dialog
// showed during them (it is answered by login).
bool lockTicks(Tf_Struktur *w, int ticks)
{
    bool shown = false;
    for (int i = 0; i < ticks; ++i) {
        const bool before = w->FLoginActive;
        w->LockScreenTick();
        shown = shown || before != w->FLoginActive || w->FLoginActive;
    }
    return shown;
}
} // namespace

TEST(MainWindow, TheRoadFromStartToQuit)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    // The settings area's entries as the program registers them, so that an
    // entry disabled below is disabled by the rights.
    RegisterDisplayWindows();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    EXPECT_EQ(w->sb_Main[5]->text(), QStringLiteral("admin  / Konfiguration 1"));
    ASSERT_NE(d->Tree()->GetNodeDataForID(10), nullptr);
    EXPECT_FALSE(TVentiqHarness::DravikProcesses().isEmpty());
    EXPECT_EQ(d->MainWindowLink(), w);
    EXPECT_TRUE(w->Action(QStringLiteral("mi_Quit"))->isEnabled());
    EXPECT_TRUE(w->t_LockScreenTimer->isActive());

    // The screenshot of the running window.
    if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty()) {
        w->f_FanStruktur->VST->expandAll();
        QTest::qWait(50);
        w->grab().save(shot);
    }

    // Lock time 1 minute: 60 ticks without input leave it, a mouse move over
    // the tree resets the count, 61 ticks show the locked dialog.
    d->DisplayProperties()->LockScreenTime = 1;
    EXPECT_FALSE(lockTicks(w, 60));
    QTest::mouseMove(w->f_FanStruktur->VST->viewport(), QPoint(20, 20));
    QTest::mouseMove(w->f_FanStruktur->VST->viewport(), QPoint(30, 25));
    EXPECT_EQ(w->f_FanStruktur->Laufzeit, 0);
    EXPECT_FALSE(lockTicks(w, 60));

    // The same user again: no reload (the node data stay the same objects).
    TStructureTreeNodeData *before = d->Tree()->GetNodeDataForID(10);
    bool lockedShown = false;
    TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *login) {
        lockedShown = login->FLocked && !login->cb_Config->isEnabled() && !login->b_abbruch->isEnabled();
        login->e_User->setText(kAdmin);
        login->e_Passwort->setText(kAdminPassword);
        login->b_anmeld->click();
    });
    w->LockScreenTick();
    EXPECT_TRUE(lockedShown);
    EXPECT_EQ(d->Tree()->GetNodeDataForID(10), before);
    EXPECT_EQ(w->f_FanStruktur->Laufzeit, 0);

    // Another user: the reload runs through the progress window.
    bool progressShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (qobject_cast<Tf_Wait *>(t) && t->isVisible())
                progressShown = true;
    });
    watch.start(5);
    TVentiqHarness::LoginWhenShown(QStringLiteral("bediener"), QStringLiteral("Bediener-1"));
    w->NeuAnmeldenClick();
    watch.stop();
    EXPECT_EQ(d->FActiveUserName, QStringLiteral("bediener"));
    EXPECT_EQ(w->sb_Main[5]->text(), QStringLiteral("bediener  / Konfiguration 1"));
    EXPECT_TRUE(progressShown);
    EXPECT_NE(d->Tree()->GetNodeDataForID(10), nullptr);
    // The operator may not administrate users.
    EXPECT_FALSE(w->Action(QStringLiteral("mi_Authorizations"))->isEnabled());

    // Quit: dravik ends, the logins hold login and logout, the load time is stored.
    ASSERT_TRUE(h.Quit());
    EXPECT_TRUE(QTest::qWaitFor([] { return TVentiqHarness::DravikProcesses().isEmpty(); }, 20000));
    h.EndData();
    const QStringList events = sqlRows(h.Database(), QStringLiteral("select event from ruvo_logins"));
    EXPECT_TRUE(events.contains(QStringLiteral("I"))) << events.join('|').toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("O"))) << events.join('|').toStdString();
    EXPECT_FALSE(sqlRows(h.Database(), QStringLiteral("select fortschrittsbalkenzeit from ruvo_fortschrittsbalken")).isEmpty());
}

// A login of a site whose fans are OK writes no failure row: the first
// FAN_OK of a fan after the start is no change of state.
TEST(MainWindow, ALoginOfASiteOfOkFansLogsNoFailure)
{
    TFCLAnswerHandler::CreateGlobal();
    struct HandlerEnd
    {
        ~HandlerEnd() { TFCLAnswerHandler::FreeGlobal(); }
    } handlerEnd;
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    TData *d = h.Data();
    // The plant view's mode, in which answers are processed; the query
    // stands for its cyclic ones.
    d->ViewState = TData::TViewState::View;
    TStructureTreeNodeData *fan = d->Tree()->GetNodeDataForID(10);
    ASSERT_NE(fan, nullptr);
    ASSERT_EQ(d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan->FanStatusText == QLatin1String("FAN_OK"); }, 30000)) << fan->FanStatusText.toStdString();
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select fehlercode, luefteradresse from ruvo_fehlerlog")), QStringList{});
    ASSERT_TRUE(h.Quit());
}

TEST(MainWindow, ACancelledLoginClosesTheWindowWithoutLogout)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    TVentiqHarness::WhenShown<TFrm_LogIn>([](TFrm_LogIn *login) { login->b_abbruch->click(); });
    QElapsedTimer clock;
    clock.start();
    Tf_Struktur *w = h.ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->CancelApplication; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 15000));
    // The window closes when the communication has ended (3 s), at the
    // latest after the 3.5 s wait.
    EXPECT_GE(clock.elapsed(), 2500);
    h.EndData();
    EXPECT_TRUE(sqlRows(h.Database(), QStringLiteral("select event from ruvo_logins")).isEmpty());
}

// Rights to menu states over the fixture's user groups.
TEST(MainWindow, MenusFollowTheRightsOfTheUserGroup)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(QStringLiteral("service"), QStringLiteral("Service-1"), 2));
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    ASSERT_TRUE(h.AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    struct Row
    {
        const char *user, *password;
        bool authorizations, password_, quit, lock, development, tests, manipulate, palette;
    };
    // Entries whose window area is not linked into this test stay disabled
    // whatever the rights (e-mail settings, ...).
    const Row rows[] = {
        // The administrator has the test clock (only that of the development
        // menu); an observer locks and hands over.
        {"admin", "Test-Admin-1", true, false, true, true, true, false, true, true},
        {"service", "Service-1", true, false, true, true, true, true, true, true},
        {"bediener", "Bediener-1", false, false, true, true, false, false, false, true},
        {"beobachter", "Beobachter-1", false, false, true, true, false, false, false, false},
    };
    RegisterDisplayWindows();
    Tf_Struktur::MenuSlots().remove(QStringLiteral("mi_ChangePassword"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.user);
        TVentiqHarness::LoginWhenShown(QString::fromLatin1(r.user), QString::fromLatin1(r.password));
        w->NeuAnmeldenClick();
        ASSERT_EQ(h.Data()->FActiveUserName, QString::fromLatin1(r.user));
        EXPECT_EQ(w->Action(QStringLiteral("mi_Authorizations"))->isEnabled(), r.authorizations);
        EXPECT_EQ(w->Action(QStringLiteral("mi_ChangePassword"))->isEnabled(), r.password_);
        EXPECT_EQ(w->Action(QStringLiteral("mi_Quit"))->isEnabled(), r.quit);
        EXPECT_EQ(w->Action(QStringLiteral("mi_NewLogin"))->isEnabled(), r.lock);
        EXPECT_EQ(w->Menu(QStringLiteral("mm_Development"))->menuAction()->isVisible(), r.development);
        EXPECT_EQ(w->Menu(QStringLiteral("mi_Tests"))->menuAction()->isVisible() && r.development, r.tests);
        EXPECT_EQ(w->Action(QStringLiteral("mi_ManipulateTime"))->isVisible() && r.development, r.manipulate);
        EXPECT_EQ(w->Action(QStringLiteral("mi_ColourPalette"))->isEnabled(), r.palette);
        for (const char *entry : {"mi_DisplaySettings", "mi_Statistics", "mi_About", "mi_ShowRights"})
            EXPECT_TRUE(w->Action(QLatin1String(entry))->isEnabled()) << entry;
        EXPECT_EQ(w->Action(QStringLiteral("mi_Timer"))->property("ImageIndex").toInt(), 72);
        EXPECT_TRUE(w->CloseAllowed());
    }
    // Without write right 4010 the window has no close button.
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(MainWindow, CloseIsRefusedDuringStartUpReloadAndEditMode)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    struct Case
    {
        const char *name;
        int state;
        bool init;
        bool editMode;
    };
    const Case cases[] = {{"state 3", 3, false, false}, {"reload", 0, true, false}, {"edit mode", 0, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->FisSystemStart = c.state;
        w->FIsInit = c.init;
        Tf_Struktur::EditModeSlot() = [&c] { return c.editMode; };
        LogMark log;
        EXPECT_FALSE(w->close());
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(log.Count(QStringLiteral("Beenden verboten")), 1);
    }
    Tf_Struktur::EditModeSlot() = nullptr;
    w->FisSystemStart = 0;
    w->FIsInit = false;
}

TEST(MainWindow, MessagesOfTheRelayBoxAndTheHook)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    // No IO settings active: whatever the box, no IO picture.
    VentiqMessage::Post(VentiqMessage::wm_relayboxstatus, 0);
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->FRelaisBoxStatus == 0; }, 5000));
    EXPECT_TRUE(w->i_IOUsedNoLinks->isHidden());
    // The pictures by kind.
    const struct
    {
        int kind;
        QLabel *shown;
        int image;
    } kinds[] = {{1, w->i_IOUsedUnavailable, 82}, {2, w->i_IOUsed, 82}, {3, w->i_IOUsedNoLinks, 84}, {0, nullptr, 82}};
    for (const auto &k : kinds) {
        w->SetIOStatusIcon(k.kind);
        for (QLabel *l : {w->i_IOUsed, w->i_IOUsedUnavailable, w->i_IOUsedNoLinks})
            EXPECT_EQ(!l->isHidden(), l == k.shown) << k.kind;
        EXPECT_EQ(w->Action(QStringLiteral("mi_IOSettings"))->property("ImageIndex").toInt(), k.image);
    }
    // wm_dialogclosed hands the menu back.
    w->ChangeMenuStatus(false);
    VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));
    // A key press anywhere resets the idle count.
    w->f_FanStruktur->Laufzeit = 17;
    QTest::keyClick(w->f_FanStruktur->VST, Qt::Key_Down);
    EXPECT_EQ(w->f_FanStruktur->Laufzeit, 0);
}

TEST(MainWindow, EachUsersLayoutEscapeOutOfMenuWindowsAndWheelTurns)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    // The administrator has no stored layout: the tree is docked.
    EXPECT_FALSE(w->f_FanStruktur->isFloating());
    // The operator left a normal window and a floating tree.
    const QString id = sqlRows(h.Database(), QStringLiteral("select benutzerid from ruvo_benutzer where benutzername = 'bediener'")).value(0);
    ASSERT_FALSE(id.isEmpty());
    {
        QSqlDatabase c = h.Database().Open(QStringLiteral("layout"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("delete from ruvo_anzeigepositionen where benutzerid = %1").arg(id)));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_anzeigepositionen (konfigurationid, benutzerid, hleft, htop, hwidth, hheight, "
                                          "BLeft, BTop, BWidth, BHeight, BAUM_ISDOCKING, ZLeft, ZTop, ZWidth, ZHeight, ZoomOffen, xpos, "
                                          "ypos, zoomfaktor, letztezone, hstate) values (1, %1, 60, 50, 900, 640, 500, 300, 320, 400, 0, "
                                          "0, 0, 50, 100, 0, 0, 0, 100, 1, 0)")
                               .arg(id)))
            << q.lastError().text().toStdString();
        c.close();
    }
    TVentiqHarness::LoginWhenShown(QStringLiteral("bediener"), QStringLiteral("Bediener-1"));
    w->NeuAnmeldenClick();
    ASSERT_EQ(h.Data()->FActiveUserName, QStringLiteral("bediener"));
    EXPECT_TRUE(w->f_FanStruktur->isFloating());
    EXPECT_EQ(w->f_FanStruktur->geometry(), QRect(500, 300, 320, 400));
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(w->geometry().size(), QSize(900, 640));
    // Back to the administrator: his (fresh) layout again.
    TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
    w->NeuAnmeldenClick();
    ASSERT_EQ(h.Data()->FActiveUserName, kAdmin);
    EXPECT_FALSE(w->f_FanStruktur->isFloating());

    // Escape leaves the menu's windows like their close box: the menus come
    // back and the next opening shows a window again.
    const struct
    {
        const char *entry;
        const char *window;
    } windows[] = {{"mi_Authorizations", "Tf_Berechtigung"}, {"mi_FanInfoShown", "Tf_FanInfoEntry"}};
    auto openWindow = [](const char *type) -> QWidget * {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->inherits(type))
                return t;
        return nullptr;
    };
    for (int round = 0; round < 2; ++round)
        for (const auto &c : windows) {
            SCOPED_TRACE(c.entry);
            w->Action(QLatin1String(c.entry))->trigger();
            QWidget *opened = openWindow(c.window);
            ASSERT_NE(opened, nullptr) << "round " << round;
            EXPECT_FALSE(w->Action(QStringLiteral("mi_Quit"))->isEnabled());
            QTest::keyClick(opened, Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return openWindow(c.window) == nullptr; }, 5000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));
        }

    // Wheel turns over the main window reset the idle count as keys and moves do.
    w->f_FanStruktur->Laufzeit = 17;
    QWheelEvent wheel(QPointF(30, 30), w->mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->PaintBox, &wheel);
    EXPECT_EQ(w->f_FanStruktur->Laufzeit, 0);
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
