// Operator windows under a window manager (openbox on xvfb-run), input from
// the X server through xdotool: a language chosen in the login dialog at the
// start switches the dialog and the main window behind it at once, and the
// login goes on; F1 in the parameter editor opens the parameter's page or the
// editor's; the interface progress window ends with Escape and with the
// window manager's close, each time giving its caller the end.
// VENTIQ_SCREENSHOT_DIR=FOLDER keeps pictures of the switched login dialog and
// of the help that F1 opened.

#include "testsupport/ventiq/VentiqHarness.h"
#include "ventiq/core/tests/EnglishLeftovers.h"
#include "ventiq/program/tests/XInput.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/HelpWindow.h"
#include "ventiq/core/InterfaceConfigurationAction.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/editors/EditFanParams.h"
#include "ventiq/program/ProgramWindows.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/settings/UserDialogs.h"
#include "ventiq/settings/UserAdministration.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QStandardItem>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <cstdlib>

using namespace xinput;

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

QString languageKey() { return Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("Sprache")); }

// The caption the window manager shows for the window (its _NET_WM_NAME).
QString captionOnTheServer(QWidget *w)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_NAME")});
    if (!p.waitForFinished(5000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The help window (its frame as the window manager placed it) lies whole
// on its screen and leaves the given parts of the helped window in sight.
void expectBeside(QWidget *help, std::initializer_list<QWidget *> inSight)
{
    // The window manager places the frame after the window shows: waited
    // for until it is decorated and where it belongs (bounded), then checked.
    const QRect room = help->screen()->availableGeometry();
    (void)QTest::qWaitFor(
        [&] {
            const QRect f = help->frameGeometry();
            if (f == help->geometry() || !room.contains(f))
                return false;
            for (QWidget *w : inSight)
                if (f.intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
                    return false;
            return true;
        },
        5000);
    const QRect frame = help->frameGeometry();
    EXPECT_TRUE(room.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    for (QWidget *w : inSight) {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_FALSE(frame.intersects(r)) << w->objectName().toStdString() << " covered by the help at " << frame.x() << "," << frame.y();
    }
}

bool activated(QWidget *w)
{
    w->raise();
    w->activateWindow();
    return QTest::qWaitFor([w] { return w->isActiveWindow(); }, 10000);
}
} // namespace

class OperatorWindows : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(StartWindowManager(wm));
        RegisterProgramWindows();
        TFCLAnswerHandler::CreateGlobal();
        // The start in English; the operator chooses German in the login.
        Settings::Write(Settings::Scope::User, languageKey(), 9);
        h = new TVentiqHarness;
        ASSERT_TRUE(h->Start()) << h->Error().toStdString();
        ASSERT_EQ(CurrentResourceLocale(), 9);
        // Every parameter with a help page of its own.
        QSqlDatabase c = h->Database().Open(QStringLiteral("help"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_geraeteattribute set hilfeid = 1064")));
        c.close();
        Tf_FanStruktur::FocusDelayMs = 10;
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
        Settings::Write(Settings::Scope::User, languageKey(), 9);
        const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
        ApplyLanguage(9, true, base);
        StopWindowManager(wm);
    }
    static bool loggedIn() { return h->Window() && h->Window()->FisSystemStart == 0 && !h->Window()->FIsInit && !h->Window()->CancelApplication; }
    static TVentiqHarness *h;
    static QProcess *wm;
};
TVentiqHarness *OperatorWindows::h = nullptr;
QProcess *OperatorWindows::wm = nullptr;

// German chosen with the keyboard in the framed login dialog: the dialog
// stays, shows German at once (also in the caption the window manager
// draws), the main window behind it too, nothing is asked, and the login
// goes on into a German session.
TEST_F(OperatorWindows, TheLanguageChosenAtTheLoginSwitchesAtOnceAndTheLoginGoesOn)
{
    const QSet<QString> marks = englishleftovers::Marks();
    QStringList boxes, leftovers;
    QString caption;
    QImage picture;
    bool switched = false;
    TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *login) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(login));
        ASSERT_TRUE(activated(login));
        ASSERT_EQ(login->cb_sprache->currentData().toInt(), 9);
        MessageMark mark;
        login->cb_sprache->setFocus();
        // One step in the list (sorted by name) to "Deutsch (Deutschland)".
        const int german = login->cb_sprache->findData(1031);
        ASSERT_EQ(std::abs(german - login->cb_sprache->currentIndex()), 1);
        ASSERT_TRUE(xdo({QStringLiteral("key"), german > login->cb_sprache->currentIndex() ? QStringLiteral("Down") : QStringLiteral("Up")}));
        switched = QTest::qWaitFor([login] { return login->windowTitle() == QStringLiteral("Systemanmeldung  Ventiq"); }, 10000);
        (void)QTest::qWaitFor([&] { return captionOnTheServer(login).contains(QStringLiteral("Systemanmeldung")); }, 5000);
        caption = captionOnTheServer(login);
        boxes = mark.Boxes();
        leftovers = englishleftovers::In(login, marks) + englishleftovers::In(h->Window(), marks);
        EXPECT_TRUE(login->isVisible()) << "the dialog went";
        picture = screenPicture(login);
        if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
            picture.save(shots + QStringLiteral("/login-german.png"));
        login->e_User->setText(kAdmin);
        login->e_Passwort->setText(kAdminPassword);
        ASSERT_TRUE(clickOn(login->b_anmeld));
    });
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [] {
        if (auto *t = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget()))
            t->close();
    });
    report.start(50);
    h->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return loggedIn(); }, 60000)) << "the login did not go on";
    EXPECT_TRUE(switched) << "the dialog's caption stayed English";
    EXPECT_TRUE(caption.contains(QStringLiteral("Systemanmeldung"))) << caption.toStdString();
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(leftovers, QStringList());
    // The picture is the dialog's: mostly its light face, not black.
    int dark = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            dark += qGray(picture.pixel(x, y)) < 40;
    EXPECT_LT(dark, picture.width() * picture.height() / 16 / 4) << "the dialog is drawn dark";
    EXPECT_EQ(englishleftovers::In(h->Window(), marks), QStringList());
    EXPECT_EQ(Settings::Read(Settings::Scope::User, languageKey()).toInt(), 1031);
}

// F1 from the X server in the parameter editor (the session is German now):
// in a parameter field the parameter's own page, in the fan list the
// editor's; then the same in English.
TEST_F(OperatorWindows, F1InTheParameterEditorOpensTheParametersPageOrTheEditors)
{
    if (!loggedIn()) {
        TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
        h->ShowMainWindow();
        ASSERT_TRUE(QTest::qWaitFor([] { return loggedIn(); }, 60000));
    }
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    for (const int lcid : {1031, 9}) {
        SCOPED_TRACE(lcid);
        ASSERT_TRUE(ApplyLanguage(lcid, true, base));
        Tf_FanStruktur *tree = h->Window()->f_FanStruktur;
        TStructureTreeNodeData *fan = h->Data()->Tree()->GetNodeDataForID(10);
        ASSERT_NE(fan, nullptr);
        fan->SetFailureStatus(8);
        tree->VST->setCurrentIndex(fan->Node->index());
        tree->VST->selectionModel()->select(fan->Node->index(), QItemSelectionModel::ClearAndSelect);
        ASSERT_TRUE(tree->OpenParameterEditor(false));
        QPointer<Tf_EditFanParams> d = FanParamsDialog(h->Data());
        ASSERT_TRUE(d);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->isVisible() && !d->FFirstRead; }, 30000)) << "first read";
        QLineEdit *field = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // A field in sight: its middle not scrolled away.
            for (QLineEdit *e : d->findChildren<QLineEdit *>())
                if (e->isVisible() && e->objectName().startsWith(QLatin1String("tf_")) && e->visibleRegion().contains(e->rect().center()))
                    field = e;
            return field != nullptr;
        }, 30000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        const QString folder = lcid == 1031 ? QStringLiteral("/help/DEU/") : QStringLiteral("/help/");
        const struct
        {
            QWidget *click;
            QString page;
        } cases[] = {{field, folder + QStringLiteral("1064.html")}, {d->lb_Fan, folder + QStringLiteral("341.html")}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.click->objectName().toStdString());
            THelpPageCatcher pages;
            ASSERT_TRUE(activated(d));
            ASSERT_TRUE(clickOn(c.click));
            ASSERT_TRUE(QTest::qWaitFor([&] { return c.click->hasFocus(); }, 5000));
            ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("F1")}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !pages.Opened.isEmpty(); }, 5000)) << "F1 did nothing";
            EXPECT_EQ(pages.Opened.size(), 1);
            EXPECT_TRUE(pages.Opened[0].endsWith(c.page)) << pages.Opened[0].toStdString();
            // The help window shows the page over the editor.
            THelpWindow *help = THelpWindow::Current();
            ASSERT_NE(help, nullptr);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(help));
            // Beside the editor, whole on the screen: the fan list and the
            // field asked about stay in sight.
            expectBeside(help, {d->lb_Fan, c.click});
            if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
                screenPicture(help).save(shots + QStringLiteral("/parameter-help-%1-%2.png").arg(lcid).arg(c.click->objectName()));
        }
        d->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d || !d->isVisible(); }, 5000));
        if (THelpWindow *help = THelpWindow::Current())
            help->close();
    }
    // Help > Index of the main window: the menu and the tree stay in sight.
    QTest::qWait(0);
    ASSERT_FALSE(THelpWindow::Current() && THelpWindow::Current()->isVisible());
    ASSERT_TRUE(activated(h->Window()));
    h->Window()->Action(QStringLiteral("mi_Index"))->trigger();
    THelpWindow *help = THelpWindow::Current();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    // The menu bar's entries (the bar itself spans a maximised window).
    QWidget entries(h->Window()->menuWidget());
    auto *bar = qobject_cast<QMenuBar *>(h->Window()->menuWidget());
    ASSERT_NE(bar, nullptr);
    QRect used;
    for (QAction *a : bar->actions())
        used |= bar->actionGeometry(a);
    entries.setGeometry(used);
    entries.setObjectName(QStringLiteral("menu entries"));
    expectBeside(help, {&entries, h->Window()->f_FanStruktur});
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
        screenPicture(h->Window()).save(shots + QStringLiteral("/help-beside-main-window.png"));
    help->close();
}

// The new-user dialog under the window manager, in German (its longest
// title): the frame is as wide as the title needs, so the title bar shows
// it whole (looked at in the picture).
TEST_F(OperatorWindows, TheNewUserDialogIsAsWideAsItsTitle)
{
    if (!loggedIn()) {
        TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
        h->ShowMainWindow();
        ASSERT_TRUE(QTest::qWaitFor([] { return loggedIn(); }, 60000));
    }
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    ASSERT_TRUE(ApplyLanguage(1031, true, base));
    QPointer<Tf_Berechtigung> w = ShowAuthorizationWindow(h->Data(), h->Window());
    ASSERT_TRUE(w);
    QString title, caption;
    int frameWidth = 0;
    gUserDialogShown = [&](QDialog *d) {
        if (auto *u = qobject_cast<Tf_NewUser *>(d)) {
            QTimer::singleShot(0, u, [&, u] {
                (void)QTest::qWaitForWindowExposed(u);
                // The window manager has framed it and holds its caption.
                (void)QTest::qWaitFor([u] { return u->frameGeometry() != u->geometry() && captionOnTheServer(u).contains(u->windowTitle()); }, 5000);
                title = u->windowTitle();
                caption = captionOnTheServer(u);
                frameWidth = u->frameGeometry().width();
                if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
                    screenPicture(u).save(shots + QStringLiteral("/new-user-german.png"));
                u->reject();
            });
        }
    };
    w->AddUser();
    gUserDialogShown = nullptr;
    w->close();
    ASSERT_TRUE(ApplyLanguage(9, true, base));
    EXPECT_TRUE(title.startsWith(QStringLiteral("Neuer Benutzer in der Konfiguration"))) << title.toStdString();
    EXPECT_TRUE(caption.contains(title)) << caption.toStdString();
    EXPECT_GE(frameWidth, TitleWidth(title));
}

// A step failed, then the progress window is ended from the X server: by
// Escape and by the window manager's close (Alt+F4 in openbox). Each time
// the caller hears of the end once.
TEST_F(OperatorWindows, TheInterfaceProgressWindowEndsWithEscapeOrTheWindowManagersClose)
{
    for (const char *key : {"Escape", "alt+F4"}) {
        SCOPED_TRACE(key);
        int finished = 0;
        QPointer<Tf_InterfaceConfigurationAction> dlg = new Tf_InterfaceConfigurationAction(h->Window(), [&] { ++finished; }, 60000, QString());
        dlg->AddAction(4, QStringLiteral("Connecting to interface"));
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        ASSERT_TRUE(activated(dlg));
        dlg->UpdateConfigAction(4, sFailure, QStringLiteral("Connection refused"));
        ASSERT_TRUE(xdo({QStringLiteral("key"), QLatin1String(key)}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000)) << "the window stays";
        EXPECT_EQ(finished, 1);
    }
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
