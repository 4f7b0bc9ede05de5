// The main window on the real stack (harness of testsupport/ventiq): start,
// login through the real dialog, the loaded tree with a simulated fan and a
// running dravik, the lock after idle time, re-login of the same and of
// another user, and the quit order.

#include "testsupport/ventiq/VentiqHarness.h"
#include "ventiq/alarms/AlarmWindows.h"
#include "ventiq/alarms/FailureListWindow.h"

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/PlanInteraction.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/StopSignalWatch.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/remote/ServerMethods.h"
#include "ventiq/settings/DisplayWindows.h"

#include <QScreen>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QWheelEvent>
#include <QStandardItem>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <csignal>
#include <map>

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

// A site whose database is on a private Firebird server of the test: the
// server, the program on it, and the administrator logged in. The program
// ends before its server.
struct ServerSite
{
    PrivateFirebirdServer server;
    std::unique_ptr<TVentiqHarness> program;

    void Start()
    {
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
        TVentiqHarness::Options options;
        options.Server = &server;
        program = std::make_unique<TVentiqHarness>(options);
        ASSERT_TRUE(program->Start()) << program->Error().toStdString();
        ASSERT_TRUE(program->StartMainWindow(kAdmin, kAdminPassword));
    }
};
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
    Tf_Struktur *w = h.ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->CancelApplication; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 15000));
    // The window closes once the communication has ended: no communication
    // process of it stays.
    EXPECT_TRUE(QTest::qWaitFor([] { return TVentiqHarness::DravikProcesses().isEmpty(); }, 20000));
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
        // Every group may list its own rights, from the options menu.
        EXPECT_TRUE(w->Action(QStringLiteral("mi_OwnRights"))->isEnabled());
    }
    // With the marker file the relay simulation joins the development menu
    // of a user without the developer right; each other entry keeps to its
    // own right (the administrator keeps the test clock).
    QFile marker(QDir(qEnvironmentVariable("VENTIQ_DATA_DIR")).filePath(QStringLiteral("Selvra.txt")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    struct MarkerRow
    {
        const char *user, *password;
        bool tests, manipulate, relay;
    };
    const MarkerRow markerRows[] = {
        {"admin", "Test-Admin-1", false, true, true},
        {"service", "Service-1", true, true, true},
        {"bediener", "Bediener-1", false, false, true},
        {"beobachter", "Beobachter-1", false, false, true},
    };
    for (const MarkerRow &r : markerRows) {
        SCOPED_TRACE(std::string("marker, ") + r.user);
        TVentiqHarness::LoginWhenShown(QString::fromLatin1(r.user), QString::fromLatin1(r.password));
        w->NeuAnmeldenClick();
        ASSERT_EQ(h.Data()->FActiveUserName, QString::fromLatin1(r.user));
        EXPECT_TRUE(w->Menu(QStringLiteral("mm_Development"))->menuAction()->isVisible());
        EXPECT_EQ(w->Menu(QStringLiteral("mi_Tests"))->menuAction()->isVisible(), r.tests);
        EXPECT_EQ(w->Action(QStringLiteral("mi_ManipulateTime"))->isVisible(), r.manipulate);
        EXPECT_EQ(w->Action(QStringLiteral("mi_RelaySimulation"))->isVisible(), r.relay);
    }
    marker.remove();
    // The title bar keeps its close button whatever the rights.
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

// Event 220 of the API library: the strip under the tool bar stays while
// failures cannot be written, whatever balloon comes meanwhile.
TEST(MainWindow, TheFailureLogMessageStaysUntilFailuresAreWrittenAgain)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    TruvoMarlunEvents *sink = d->EventSink();
    EXPECT_TRUE(w->tb_FailureLog->isHidden());
    const struct
    {
        int state, dropped;
        const char *says;
    } cases[] = {{1, 0, "The connection to the database is lost."},
                 {2, 0, "The disk of the database is full."},
                 {4, 0, "The failure journal in the data folder cannot be written."},
                 {2, 12, "12 failures could not be kept"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        ASSERT_EQ(sink->OnFailureLogStateChanged(c.state, 3, c.dropped), S_OK);
        EXPECT_FALSE(w->tb_FailureLog->isHidden());
        EXPECT_TRUE(w->l_FailureLogProblem->text().contains(QLatin1String(c.says))) << w->l_FailureLogProblem->text().toStdString();
        EXPECT_TRUE(d->BalloonVisible());
        EXPECT_TRUE(d->BalloonText().contains(QLatin1String(c.says)));
    }
    // Another balloon takes the place of the first; the strip stays. The
    // notice of the lost connection, anchored at the window's bottom left,
    // stands whole on the screen, its computer address line included.
    // The plan's bottom (the notice's anchor) at the screen's, as in a
    // maximised window.
    const QRect room = w->screen()->availableGeometry();
    QWidget *anchor = w->BalloonAnchor();
    ASSERT_NE(anchor, nullptr);
    auto bottom = [anchor] { return anchor->mapToGlobal(QPoint(0, anchor->height() - 1)).y(); };
    w->move(w->pos() + QPoint(0, room.bottom() - bottom()));
    // (within the window frame's few pixels)
    ASSERT_TRUE(QTest::qWaitFor([&] { return bottom() >= room.bottom() - 4; }, 5000)) << bottom() << " on a screen to " << room.bottom();
    ASSERT_EQ(sink->OnConnectionLost(1, 2), S_OK);
    EXPECT_FALSE(d->BalloonText().contains(QStringLiteral("database")));
    EXPECT_TRUE(d->BalloonText().contains(QStringLiteral("Computer address:"))) << d->BalloonText().toStdString();
    EXPECT_TRUE(w->screen()->availableGeometry().contains(d->BalloonGeometry()))
        << d->BalloonGeometry().y() << "+" << d->BalloonGeometry().height() << " on a screen to " << w->screen()->availableGeometry().bottom();
    EXPECT_FALSE(w->tb_FailureLog->isHidden());
    ASSERT_EQ(sink->OnFailureLogStateChanged(0, 0, 0), S_OK);
    EXPECT_TRUE(w->tb_FailureLog->isHidden());
    EXPECT_TRUE(d->BalloonText().contains(QStringLiteral("written to the database again")));
}

// The site database on a server that goes away while no failure comes:
// the API library notices it by itself, the strip under the tool bar says
// so until the server is back, and a failure after that is in the failure
// log.
TEST(MainWindow, ALostDatabaseServerShowsTheStripUntilItIsBack)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    ServerSite site;
    ASSERT_NO_FATAL_FAILURE(site.Start());
    PrivateFirebirdServer &server = site.server;
    TVentiqHarness &h = *site.program;
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    EXPECT_TRUE(w->tb_FailureLog->isHidden());

    ASSERT_TRUE(server.Kill());
    // The library probes the server every 3 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tb_FailureLog->isHidden(); }, 20000));
    EXPECT_TRUE(w->l_FailureLogProblem->text().contains(QStringLiteral("The connection to the database is lost.")))
        << w->l_FailureLogProblem->text().toStdString();

    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->tb_FailureLog->isHidden(); }, 30000));
    EXPECT_TRUE(d->BalloonText().contains(QStringLiteral("written to the database again"))) << d->BalloonText().toStdString();

    // Motor blocked (bit 2 of the status register of fan 1:1).
    ASSERT_TRUE(h.Fan().Command("device 01") && h.Fan().Command("input D011 0002"));
    ASSERT_EQ(d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    {
        QSqlDatabase check = h.OpenServerDatabase(QStringLiteral("server-check"));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return SqlRows(check, QStringLiteral("select fehlercode, luefteradresse from ruvo_fehlerlog")).contains(QStringLiteral("21|1"));
        }, 30000)) << SqlRows(check, QStringLiteral("select fehlercode, luefteradresse from ruvo_fehlerlog")).join('\n').toStdString();
        check.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("server-check"));
    ASSERT_TRUE(h.Quit());
}

// kill -9 of the local dravik: the lost connection is not made again, so
// every fan of the computer shows no communication in the tree, the plan,
// the status page and REST for as long as the program runs on; a new login,
// of another user or of the same one, reloads the installation and starts
// dravik again.
TEST(MainWindow, ADravikKilledOrStoppedLeavesEveryFanWithoutCommunicationUntilANewLoginStartsItAgain)
{
    // As the program: the answer handler exists before anything sends.
    TFCLAnswerHandler::CreateGlobal();
    const std::shared_ptr<void> freeHandler(nullptr, [](void *) { TFCLAnswerHandler::FreeGlobal(); });
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    d->ViewState = TData::TViewState::View;
    TGraphicsDataColors &colors = d->DisplayProperties()->Colors();
    colors.FanColorOK32 = 0xFF00A000;
    colors.FanColorNoCom32 = 0xFF808080;
    d->PWMColors.Clear();
    TStructureTreeNodeData *fan = d->Tree()->GetNodeDataForID(10);
    ASSERT_NE(fan, nullptr);
    auto reportsOk = [d](int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);"));
            if (QTest::qWaitFor([d] {
                    const TStructureTreeNodeData *f = d->Tree()->GetNodeDataForID(10);
                    return f && f->FailureStatus() == 8;
                }, 1000))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(reportsOk(30000)) << fan->FailureStatus();

    // The communication process ends by a kill, then (after the road back)
    // by a stop signal, as an administrator's kill or a session end sends
    // it: each time a lost connection of the computer. The road back is a
    // new login of another user, and at last of the same one (which
    // otherwise only unlocks).
    const struct
    {
        const char *what;
        int sig;
        const char *user;
    } ends[] = {{"SIGKILL, another user", SIGKILL, "bediener"},
                {"SIGTERM, another user", SIGTERM, "admin"},
                {"SIGKILL, the same user", SIGKILL, "admin"}};
    for (const auto &end : ends) {
        SCOPED_TRACE(end.what);
        // A new login loads the tree anew.
        fan = d->Tree()->GetNodeDataForID(10);
        ASSERT_NE(fan, nullptr);
        d->CancelHint();
        const int computerRows = sqlRows(h.Database(), QStringLiteral("select schnittstelle from ruvo_fehlerlog where fehlercode = -3")).size();
        const QList<pid_t> pids = TVentiqHarness::DravikProcesses();
        ASSERT_EQ(pids.size(), 1);
        ASSERT_EQ(::kill(pids.first(), end.sig), 0);
        // Every fan of the computer at once, not after a poll's time-out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fan->FailureStatus() == 10; }, 5000)) << fan->FailureStatus();
        // The operator is told which computer, and the log has its row.
        EXPECT_TRUE(d->BalloonVisible());
        EXPECT_TRUE(d->BalloonText().startsWith(QStringLiteral("Connection lost"))) << d->BalloonText().toStdString();
        EXPECT_TRUE(d->BalloonText().contains(QStringLiteral("127.0.0.1"))) << d->BalloonText().toStdString();
        // It stays until clicked: beside the tree window and its info panel, not over them.
        if (!w->f_FanStruktur->isFloating() && w->f_FanStruktur->isVisible()) {
            const QRect tree(w->f_FanStruktur->mapToGlobal(QPoint(0, 0)), w->f_FanStruktur->size());
            const QRect b = d->BalloonGeometry();
            EXPECT_FALSE(b.intersects(tree)) << "notice " << b.x() << "," << b.y() << " " << b.width() << "x" << b.height() << ", tree "
                                             << tree.x() << "," << tree.y() << " " << tree.width() << "x" << tree.height();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return sqlRows(h.Database(), QStringLiteral("select schnittstelle from ruvo_fehlerlog where fehlercode = -3")).size() ==
                   computerRows + 1;
        }, 10000));
        // The program runs on (its system timer ticks, the plan repaints,
        // the poll that brought the fan to OK is sent again): nothing brings
        // it back.
        QSignalSpy ticks(w->t_SystemTimer, &QTimer::timeout);
        d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 3; }, 30000));
        w->PaintBox->repaint();
        EXPECT_EQ(fan->FailureStatus(), 10u);
        EXPECT_EQ(fan->ImageIndex, 16);
        EXPECT_EQ(d->Tree()->GetNodeDataForID(1)->ImageIndex, 2); // the zones: no communication
        EXPECT_EQ(fan->PWMColor, colors.FanColorNoCom32);
        const QByteArray page = Tventiq::BuildStatusPage(d, QDateTime::currentDateTime(), 1);
        const QByteArray noCommunication =
            "<td bgcolor=\"#808080\"><font color=\"#000000\">" + d->GetFCLErrorData(QStringLiteral("ERR_TIMEOUT")).Text.toHtmlEscaped().toUtf8()
            + "</font></td></tr>";
        EXPECT_TRUE(page.contains(noCommunication)) << page.toStdString();
        EXPECT_FALSE(page.contains("#00A000")) << page.toStdString();
        TFanInfo info;
        ASSERT_TRUE(d->Tree()->TryGetFanInfo(QStringLiteral("1%3A1"), info));
        EXPECT_EQ(info.HasFailure, QStringLiteral("na"));

        // The road back without quitting: a new login.
        const QString user = QString::fromLatin1(end.user);
        TVentiqHarness::LoginWhenShown(user, user == kAdmin ? kAdminPassword : QStringLiteral("Bediener-1"));
        w->NeuAnmeldenClick();
        ASSERT_EQ(d->FActiveUserName, user);
        EXPECT_TRUE(QTest::qWaitFor([] { return TVentiqHarness::DravikProcesses().size() == 1; }, 30000));
        d->ViewState = TData::TViewState::View;
        EXPECT_TRUE(reportsOk(60000));
    }
    // With nothing lost a new login of the same user only unlocks: the
    // communication process stays.
    const QList<pid_t> serving = TVentiqHarness::DravikProcesses();
    TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
    w->NeuAnmeldenClick();
    EXPECT_EQ(TVentiqHarness::DravikProcesses(), serving);
}

// A converter gone with three fans behind it (its TCP end closed): the
// communication process reports the interface's line lost. The failure
// list gets one row of the interface, none of its fans; the fans show no
// communication at once in the tree and the plan (not failed), the
// operator is told which interface. When it comes back the fans answer
// again and nothing more is logged. Pictures of the plan and the list
// during and after the loss go to VENTIQ_SCREENSHOT_DIR when it is set.
TEST(MainWindow, AConverterThatGoesIsOneRowOfItsInterfaceAndItsFansHaveNoCommunication)
{
    TFCLAnswerHandler::CreateGlobal();
    const std::shared_ptr<void> freeHandler(nullptr, [](void *) { TFCLAnswerHandler::FreeGlobal(); });
    RegisterAlarmWindows();
    TVentiqHarness::Options options;
    options.Fans = 3;
    TVentiqHarness h(options);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    {
        // The converter's line with the delivered Modbus fan at addresses 1 to 3.
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        const QString one = QString::fromUtf8(model.readAll());
        QString three;
        for (const char *slave : {"modbus 01", "modbus 02", "modbus 03"})
            three += QString(one).replace(QStringLiteral("modbus 01"), QLatin1String(slave)) + QLatin1Char('\n');
        std::string error;
        ASSERT_TRUE(h.Fan().LoadModel(three.toStdString(), &error)) << error;
        // A plain floor plan for the zone "Halle" with the three fans on it.
        QImage plan(600, 300, QImage::Format_RGB32);
        plan.fill(QColor(235, 235, 225));
        const QString planFile = QDir(h.Database().Dir()).filePath(QStringLiteral("halle.png"));
        ASSERT_TRUE(plan.save(planFile));
        QSqlDatabase c = h.Database().Open(QStringLiteral("plan"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_luefterzonen set raumplan = '%1', lox = 0, loy = 0, rux = 600, ruy = 300 "
                                          "where zonenid = 2").arg(planFile)));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_zonenluefter set position_x = %1, position_y = 120 where luefterid = %2")
                                   .arg(100 + 150 * i).arg(10 + i)));
        c.close();
    }
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    d->ViewState = TData::TViewState::View;
    const QList<int> fans{10, 11, 12};
    auto node = [d](int id) { return d->Tree()->GetNodeDataForID(id); };
    auto poll = [d] {
        for (int a = 1; a <= 3; ++a)
            d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:%1, STATUS);").arg(a));
    };
    auto all = [&](unsigned status) {
        return std::all_of(fans.begin(), fans.end(), [&](int id) { return node(id) && node(id)->FailureStatus() == status; });
    };
    auto rows = [&h] { return sqlRows(h.Database(), QStringLiteral("select fehlercode, luefteradresse, schnittstelle from ruvo_fehlerlog order by fehlernummer")); };
    auto pictures = [&](const char *when) {
        const QString dir = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QStandardItem *zone = node(2)->Node;
        ASSERT_NE(zone, nullptr);
        w->f_FanStruktur->VST->setCurrentIndex(zone->index());
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->Treeview->Selected() == zone; }, 5000));
        w->PaintBox->repaint();
        screenPicture(w).save(QDir(dir).filePath(QStringLiteral("plan-%1.png").arg(QLatin1String(when))));
        Tf_FehlerListe *list = ShowFailureList(w, d);
        ASSERT_TRUE(list);
        const int loads = list->FLoads;
        list->StartReload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->FLoads > loads; }, 20000));
        list->resize(900, 300);
        screenPicture(list).save(QDir(dir).filePath(QStringLiteral("failures-%1.png").arg(QLatin1String(when))));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { poll(); return all(8); }, 30000));
    const QStringList before = rows();
    const QString address = d->InterfaceList->Read(1)->Address();

    h.RemoveLine(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return all(10); }, 5000)) << node(10)->FailureStatus();
    EXPECT_TRUE(d->BalloonText().startsWith(QStringLiteral("Connection to the interface lost"))) << d->BalloonText().toStdString();
    EXPECT_TRUE(d->BalloonText().contains(address)) << d->BalloonText().toStdString();
    // Every fan's poll runs into its time-out, and the reaction has seen it.
    std::map<int, uint32_t> timeouts;
    for (int id : fans)
        timeouts[id] = node(id)->AllTimeoutCount();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        poll();
        return std::all_of(fans.begin(), fans.end(), [&](int id) { return node(id)->AllTimeoutCount() > timeouts[id] + 1; });
    }, 30000));
    EXPECT_TRUE(all(10));
    for (int id : fans)
        EXPECT_EQ(node(id)->PWMColor, d->DisplayProperties()->Colors().GetFanStatusColor(10, node(id)->ShowAsScanned()));
    EXPECT_EQ(rows(), before + QStringList{QStringLiteral("-4||") + address}) << rows().join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(pictures("during"));
    if (Tf_FehlerListe *list = f_FehlerListe) {
        // The newest row first: the interface's, with what happened.
        const QAbstractItemModel *m = list->FModel;
        ASSERT_GE(m->rowCount(), 1);
        EXPECT_EQ(m->index(0, TFailureTableModel::colFan).data().toString(), QStringLiteral("Interface ") + address);
        EXPECT_EQ(m->index(0, TFailureTableModel::colFailure).data().toString(),
                  QStringLiteral("Line down: interface or converter not reachable"));
        for (int r = 0; r < m->rowCount(); ++r)
            EXPECT_NE(m->index(r, TFailureTableModel::colFailure).data().toString(), QStringLiteral("Timeout"));
    }

    // The converter back: the interface is reported again, the fans answer.
    std::string lineError;
    ASSERT_TRUE(h.RestoreLine(1, &lineError)) << lineError;
    ASSERT_TRUE(QTest::qWaitFor([&] { poll(); return all(8); }, 30000)) << node(10)->FailureStatus();
    EXPECT_TRUE(d->BalloonText().startsWith(QStringLiteral("Connection to the interface reestablished"))) << d->BalloonText().toStdString();
    EXPECT_EQ(rows(), before + QStringList{QStringLiteral("-4||") + address}) << rows().join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(pictures("after"));
    if (f_FehlerListe)
        f_FehlerListe->close();
    ASSERT_TRUE(h.Quit());
}

// Quit while failures wait for a lost database server: the question names
// their count. Waiting keeps the program running until they are written,
// then it ends by itself; keeping them leaves them in the journal in the
// data folder for the next start.
TEST(MainWindow, QuitWhileFailuresWaitAsksWhetherToWaitForTheServer)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    for (const bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "wait for the server" : "keep in journal");
        ServerSite site;
        ASSERT_NO_FATAL_FAILURE(site.Start());
        PrivateFirebirdServer &server = site.server;
        TVentiqHarness &h = *site.program;
        // The harness gives the program its own data folder.
        const QString journal = DatabaseTools::DataFolder() + QStringLiteral("/fehlerprotokoll.journal");
        Tf_Struktur *w = h.Window();
        TData *d = h.Data();
        ASSERT_TRUE(server.Kill());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tb_FailureLog->isHidden(); }, 20000));
        // Motor blocked, then over temperature: two rows wait.
        ASSERT_TRUE(h.Fan().Command("device 01"));
        for (const char *status : {"input D011 0002", "input D011 0004"}) {
            ASSERT_TRUE(h.Fan().Command(status));
            ASSERT_EQ(d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);")), S_OK);
            const int before = [&] { int32_t n = 0; d->Com()->GetWaitingFailureRows(n); return n; }();
            ASSERT_TRUE(QTest::qWaitFor([&] { int32_t n = 0; d->Com()->GetWaitingFailureRows(n); return n > before; }, 20000));
        }

        MessageMark mark;
        LogMark log;
        h.Answer(wait ? QMessageBox::Retry : QMessageBox::Discard);
        w->close();
        const QStringList boxes = mark.Boxes();
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("2 failures could not be written to the database yet"))) << boxes[0].toStdString();
        if (wait) {
            // The program looks again for waiting rows and stays while some wait.
            auto *again = w->findChild<QTimer *>(QStringLiteral("t_FailureRowsWait"));
            ASSERT_NE(again, nullptr);
            QSignalSpy looked(again, &QTimer::timeout);
            ASSERT_TRUE(looked.wait(10000));
            EXPECT_TRUE(w->isVisible());
            QString error;
            ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 40000));
            h.EndData();
            QSqlDatabase check = h.OpenServerDatabase(QStringLiteral("quit-check"));
            EXPECT_EQ(SqlRows(check, QStringLiteral("select fehlercode from ruvo_fehlerlog order by fehlernummer")),
                      (QStringList{QStringLiteral("21"), QStringLiteral("22")}));
            check.close();
            QSqlDatabase::removeDatabase(QStringLiteral("quit-check"));
            EXPECT_FALSE(QFile::exists(journal));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Tf_Struktur::QuitWaitMs + 5000));
            h.EndData();
            QFile f(journal);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << log.Text().toStdString();
            EXPECT_EQ(f.readAll().count('\n'), 2);
        }
    }
}

namespace {
// Kills the private server and lets count rows wait: a blocked motor, then
// an over temperature of fan 1:1.
void letRowsWait(TVentiqHarness &h, PrivateFirebirdServer &server, int count)
{
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->tb_FailureLog->isHidden(); }, 20000));
    ASSERT_TRUE(h.Fan().Command("device 01"));
    const char *states[] = {"input D011 0002", "input D011 0004"};
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(h.Fan().Command(states[i]));
        const int before = [&] { int32_t n = 0; d->Com()->GetWaitingFailureRows(n); return n; }();
        ASSERT_EQ(d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);")), S_OK);
        ASSERT_TRUE(QTest::qWaitFor([&] { int32_t n = 0; d->Com()->GetWaitingFailureRows(n); return n > before; }, 20000));
    }
}

// The lines of the failure journal of the harness's data folder (none when
// there is no journal).
int journalRows()
{
    QFile f(DatabaseTools::DataFolder() + QStringLiteral("/fehlerprotokoll.journal"));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}
} // namespace

// The question at Quit follows the rows that wait while it is open: a new
// row raises its count, the server that comes back writes them, and with
// none left the question closes by itself and the program ends, the rows in
// the database and none in the journal. The question belongs to the main
// window, so that the window manager keeps it above it.
TEST(MainWindow, TheQuitQuestionFollowsTheWaitingRowsAndGoesWhenTheServerWritesThem)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    ServerSite site;
    ASSERT_NO_FATAL_FAILURE(site.Start());
    PrivateFirebirdServer &server = site.server;
    TVentiqHarness &h = *site.program;
    Tf_Struktur *w = h.Window();
    TData *d = h.Data();
    ASSERT_NO_FATAL_FAILURE(letRowsWait(h, server, 1));
    const std::shared_ptr<void> restore(nullptr, [look = Tf_Struktur::FailureRowsLookMs, bound = DialogWatch::StandardDialogBoundMs](void *) {
        Tf_Struktur::FailureRowsLookMs = look;
        DialogWatch::StandardDialogBoundMs = bound;
    });
    Tf_Struktur::FailureRowsLookMs = 100;
    // The question stays open until the server is back.
    DialogWatch::StandardDialogBoundMs = 120000;

    MessageMark mark;
    QString first, second;
    QWidget *owner = nullptr;
    bool answered = false;
    TVentiqHarness::WhenShown<QMessageBox>(
        [&](QMessageBox *box) {
            first = box->text();
            owner = box->parentWidget();
            ASSERT_TRUE(h.Fan().Command("input D011 0004"));
            ASSERT_EQ(d->Com()->SendFCLCommand(1, QStringLiteral("GET(1:1, STATUS);")), S_OK);
            EXPECT_TRUE(QTest::qWaitFor([&] { return box->text().contains(QStringLiteral("2 failures")); }, 20000)) << box->text().toStdString();
            second = box->text();
            QString restartError;
            ASSERT_TRUE(server.Restart(&restartError)) << restartError.toStdString();
            answered = true;
        },
        60000, 60000);
    w->close();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(first.contains(QStringLiteral("1 failure could not be written to the database yet"))) << first.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("2 failures could not be written to the database yet"))) << second.toStdString();
    EXPECT_EQ(owner, w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Tf_Struktur::QuitWaitMs + 5000));
    EXPECT_EQ(mark.Boxes().size(), 1) << mark.Boxes().join(QLatin1Char('|')).toStdString();
    h.EndData();
    {
        QSqlDatabase check = h.OpenServerDatabase(QStringLiteral("question-check"));
        EXPECT_EQ(SqlRows(check, QStringLiteral("select fehlercode from ruvo_fehlerlog order by fehlernummer")),
                  (QStringList{QStringLiteral("21"), QStringLiteral("22")}));
        check.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("question-check"));
    EXPECT_EQ(journalRows(), 0);
}

// A Quit by SIGTERM asks nobody: with a row waiting it ends and keeps the
// row in the journal, also when the signal comes while the question of an
// operator's Quit is open (the question goes, nothing is asked again).
TEST(MainWindow, AQuitBySignalKeepsTheWaitingRowsInTheJournalWithoutAsking)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    for (const bool questionOpen : {false, true}) {
        SCOPED_TRACE(questionOpen ? "signal while the question is open" : "signal");
        ServerSite site;
        ASSERT_NO_FATAL_FAILURE(site.Start());
        PrivateFirebirdServer &server = site.server;
        TVentiqHarness &h = *site.program;
        Tf_Struktur *w = h.Window();
        ASSERT_NO_FATAL_FAILURE(letRowsWait(h, server, 1));
        const std::unique_ptr<TStopSignals> watch = WatchStopSignals();
        ASSERT_TRUE(watch);
        MessageMark mark;
        LogMark log;
        if (questionOpen) {
            TVentiqHarness::WhenShown<QMessageBox>([](QMessageBox *) { ASSERT_EQ(::raise(SIGTERM), 0); });
            w->close();
        } else {
            ASSERT_EQ(::raise(SIGTERM), 0);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Tf_Struktur::QuitWaitMs + 5000));
        EXPECT_EQ(mark.Boxes().size(), questionOpen ? 1 : 0) << mark.Boxes().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(log.Count(QStringLiteral("Beenden auf Signal")), 1);
        h.EndData();
        EXPECT_EQ(journalRows(), 1) << log.Text().toStdString();
    }
}

// The station is locked when its database server goes away. The right
// password is not called wrong: each try says that the server cannot be
// reached, counts as no failed attempt (the login button stays) and
// leaves the session as it was. Once the server is back a wrong password is
// one again and the same password unlocks. While it is away the locked dialog offers Quit (Cancel stays
// off), which ends the program after one question and keeps the failure
// row that waits in the journal.
TEST(MainWindow, ALockedStationWhoseDatabaseServerIsAwaySaysSoAndCanBeLeft)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    const QString away = QStringLiteral("error: Login failed.\r\nThe database server cannot be reached.\r\nTry again when it is back.");
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "the server comes back");
        ServerSite site;
        ASSERT_NO_FATAL_FAILURE(site.Start());
        PrivateFirebirdServer &server = site.server;
        TVentiqHarness &h = *site.program;
        Tf_Struktur *w = h.Window();
        ASSERT_NO_FATAL_FAILURE(letRowsWait(h, server, 1));
        MessageMark mark;
        LogMark log;
        QStringList boxes;
        bool shown = false, loginOn = false, cancelOn = true, quitOn = false, noteOn = false, noteGone = false;
        TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *login) {
            shown = true;
            for (int i = 0; i < 3; ++i) {
                login->e_Passwort->setText(kAdminPassword);
                login->b_anmeld->click();
            }
            boxes = mark.Boxes();
            loginOn = login->b_anmeld->isEnabled();
            cancelOn = login->b_abbruch->isEnabled();
            quitOn = login->b_quit->isVisible() && login->b_quit->isEnabled();
            noteOn = login->l_database->isVisible();
            if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT_LOCK"); !shot.isEmpty() && !quit)
                screenPicture(login).save(shot);
            if (quit) {
                h.Answer(QMessageBox::Yes);
                login->b_quit->click();
                return;
            }
            QString error;
            ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
            // A wrong password is one again, and the note goes.
            login->e_Passwort->setText(QStringLiteral("falsch"));
            login->b_anmeld->click();
            noteGone = login->l_database->isHidden() && login->b_quit->isHidden();
            login->e_Passwort->setText(kAdminPassword);
            login->b_anmeld->click();
        });
        w->NeuAnmeldenClick();
        ASSERT_TRUE(shown);
        EXPECT_EQ(boxes, (QStringList{away, away, away}));
        EXPECT_TRUE(loginOn);
        EXPECT_FALSE(cancelOn);
        EXPECT_TRUE(quitOn);
        EXPECT_TRUE(noteOn);
        if (!quit) {
            EXPECT_EQ(mark.Boxes().mid(3), QStringList{QStringLiteral("error: Login failed.\r\nWrong username/password \r\nor user is locked.")});
            EXPECT_TRUE(noteGone);
            EXPECT_TRUE(w->isVisible());
            EXPECT_GT(h.Data()->FActiveUserID, 0);
            EXPECT_EQ(h.Data()->FActiveUserName, kAdmin);
            EXPECT_TRUE(w->Action(QStringLiteral("mi_Quit"))->isEnabled());
            ASSERT_TRUE(h.Quit());
            continue;
        }
        ASSERT_EQ(mark.Boxes().size(), 4) << mark.Boxes().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(mark.Boxes()[3].startsWith(QStringLiteral("question: Quit Ventiq now?"))) << mark.Boxes()[3].toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Tf_Struktur::QuitWaitMs + 5000));
        EXPECT_EQ(log.Count(QStringLiteral("Beenden aus der gesperrten Anmeldung: wartende Fehlereinträge bleiben im Journal")), 1)
            << log.Text().toStdString();
        h.EndData();
        EXPECT_EQ(journalRows(), 1) << log.Text().toStdString();
    }
}

// SIGTERM while the lock screen shows: the locked login gives way, the
// window goes through its quit order, dravik gets the shutdown command and
// ends, the user is logged out.
TEST(MainWindow, AStopSignalWhileLockedEndsTheProgramAndItsDravikInOrder)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    ASSERT_FALSE(TVentiqHarness::DravikProcesses().isEmpty());
    const std::unique_ptr<TStopSignals> watch = WatchStopSignals();
    ASSERT_TRUE(watch);
    bool locked = false;
    TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *login) {
        locked = login->FLocked;
        ASSERT_EQ(::raise(SIGTERM), 0);
    });
    LogMark log;
    w->NeuAnmeldenClick();
    EXPECT_TRUE(locked);
    EXPECT_EQ(log.Count(QStringLiteral("Beenden auf Signal")), 1);
    // The quit order waits Tf_Struktur::QuitWaitMs at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, Tf_Struktur::QuitWaitMs + 5000));
    EXPECT_TRUE(QTest::qWaitFor([] { return TVentiqHarness::DravikProcesses().isEmpty(); }, 20000));
    h.EndData();
    EXPECT_TRUE(sqlRows(h.Database(), QStringLiteral("select event from ruvo_logins")).contains(QStringLiteral("O")));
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

// A user name of the longest kind: the status bar shows the configuration
// whole beside it (the panel widens, the name is shortened only where the
// window is too narrow for both), and the whole text is its tool tip. Then
// Quit says in the status panel what it waits for while the communication
// ends, and ends without waiting out its longest wait.
TEST(MainWindow, ALongUserNameKeepsItsConfigurationAndQuitSaysWhatItWaitsFor)
{
    const QString name = QStringLiteral("Großmann-Weißenbäcke");
    ASSERT_EQ(name.size(), 20);
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(name, QStringLiteral("Lang-1"), 3));
    ASSERT_TRUE(h.StartMainWindow(name, QStringLiteral("Lang-1")));
    Tf_Struktur *w = h.Window();
    QLabel *panel = w->sb_Main[5];
    const QString whole = name + QStringLiteral("  / Konfiguration 1");
    for (const int width : {1280, 900}) {
        SCOPED_TRACE(width);
        w->resize(width, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->width() == width; }, 5000));
        w->PlanView->LayoutStatusBar();
        const QString shown = panel->text();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("  / Konfiguration 1"))) << shown.toStdString();
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown) + 2 * panel->frameWidth() + 2 * panel->indent(), panel->width())
            << shown.toStdString();
        EXPECT_EQ(panel->toolTip(), whole);
        if (width == 1280) {
            EXPECT_EQ(shown, whole);
        }
        // The zone's path keeps the room it had beside the panel's old width.
        EXPECT_GE(w->sb_Main[0]->width(), std::min(200, width - 720));
    }

    // What the status panel shows while the quit order waits.
    struct PaintWatch : QObject
    {
        QStringList Texts;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                if (const QString t = static_cast<QLabel *>(o)->text(); Texts.isEmpty() || Texts.last() != t)
                    Texts << t;
            return false;
        }
    } watch;
    w->sb_Main[0]->installEventFilter(&watch);
    const int before = Tf_Struktur::QuitWaitMs;
    Tf_Struktur::QuitWaitMs = 10 * 60 * 1000;
    ASSERT_TRUE(h.Quit(60000)) << "Quit waited out its longest wait";
    Tf_Struktur::QuitWaitMs = before;
    const QString said = watch.Texts.join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("waiting for the communication processes to end"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("closing the connections to the communication processes"))) << said.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return TVentiqHarness::DravikProcesses().isEmpty(); }, 20000));
}
