// The administrator console and tray icon (offscreen): tray state driven by a
// client over the real connections, login, exit, clipboard report, figures,
// low-memory report, and the program without display.

#include "dravik/console/ConsolePassword.h"
#include "dravik/console/LoginForm.h"
#include "dravik/console/MainForm.h"
#include "dravik/console/ScopeWidget.h"
#include "dravik/server/Dravik.h"
#include "dravik/testsupport/testclient.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "gemeinsamme_bibliotheken/widgets/InfoForm.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace DravikFrames;

namespace {

// A strand list whose start-up reports a given result and whose figures are
// set by the test.
class FigureStrangListe : public IStrangListe
{
public:
    // Owned by the fixture and read by reference, so a test can choose the start-up result
    // beforehand and change the figures while the server runs.
    struct Shared
    {
        int32_t startupCode = 0; // 0: both interfaces load; > 0: start-up failure
        TStatistikDaten statistik;
    };
    // The status reports are sent from inside the constructor, so the host has the start-up result
    // before the factory returns. The tray test expects a load position of 2 out of 2 from the
    // normal branch and 1 out of 2 when the last report carries a failure code.
    FigureStrangListe(IDravikHost &host, Shared &shared) : m_shared(shared)
    {
        host.StatusAusgabe(2, 0, -302, QString(), 0);
        host.StatusAusgabe(2, 1, -304, QStringLiteral("1/3"), 0);
        if (shared.startupCode > 0)
            host.StatusAusgabe(2, 1, shared.startupCode, QStringLiteral("modbus.so"), 0);
        else
            host.StatusAusgabe(2, 2, -304, QStringLiteral("2/4"), 0);
    }
    // The remaining calls are inert, which leaves the start-up reports and the figures as the only
    // influence of this list on a test.
    void Write(int32_t, int32_t, const QString &) override {}
    bool TakeNextAnswer(QString &) override { return false; }
    void MarkInitialized() override {}
    void ChangeFanAddressFromAnswer(const QString &) override {}
    QList<TFoundDevice> DeviceDiscovery(uint16_t) override { return {}; }
    int32_t BluetoothPair(const QString &) override { return 0; }
    void ConfigureDevice(const ConfigureDeviceCommand &) override {}
    void RenameAdapter(const QString &, const QString &) override {}
    void CreateTemporaryConnection(const TemporaryConnectionCommand &) override {}
    void CloseTemporaryConnection(int32_t) override {}
    TStatistikDaten GetStatistik() const override { return m_shared.statistik; }

private:
    Shared &m_shared;
};

// Called by each test that needs widgets, so a single test can also run alone. QApplication keeps
// referring to argc and argv, which is why they are static, and the object is left alive until the
// process ends because later tests share it.
void EnsureWidgetsApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "console_test";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

class Console : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetsApp(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Must happen before the form and server are created: it points the runtime and system
        // configuration directories at the temporary directory, so passwords stored by a test do
        // not land in the machine's own settings.
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(m_dir.path() + QStringLiteral("/etc")).constData(), 1);
    }

    void TearDown() override
    {
        // The server goes first because its callbacks are routed to the form, which must still
        // exist while the server shuts down.
        m_dravik.reset();
        m_form.reset();
    }

    // Brings up form, server and client in the order they depend on each other. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void start(bool withStrangListe)
    {
        m_form = std::make_unique<TMainForm>();
        // Quitting is only counted, as really ending the application would stop the test run.
        m_form->quitApplication = [this] { ++m_quits; };
        // Kept so that one test can put the real message box back.
        m_defaultAsk = m_form->askReallyClose;
        m_form->askReallyClose = [this] {
            ++m_questions;
            return m_answerYes;
        };
        TDravik::Options o;
        o.firstControlPort = 8799;
        if (withStrangListe)
            o.strangListeFactory = [this](const TStrangListeStart &, IDravikHost &h) {
                return std::make_unique<FigureStrangListe>(h, m_shared);
            };
        // A callback the program set before keeps running next to the form.
        o.connectionEvent = [this](TConEvent e) { m_presetEvents << e; };
        // Has to come after the callbacks are set in the options, as the form wraps what it finds
        // there, and before the server is built from them.
        m_form->WrapOptions(o);
        m_dravik = std::make_unique<TDravik>(o);
        m_dravik->onFinished = [this] { m_finished = true; };
        m_form->SetDravik(m_dravik.get());
        ASSERT_TRUE(m_dravik->Start());
        ASSERT_NE(m_dravik->ControlPort(), 0);
        ASSERT_TRUE(m_control.Connect(m_dravik->ControlPort()));
        // The keep-alive echo shows that the connection is served.
        m_control.Send(KeepAliveCommandFrame("00000000000000000000"));
        const auto n = m_control.NextNotification();
        ASSERT_TRUE(n);
        ASSERT_EQ(n->id, 12);
    }

    // Sends init and waits for notification 5; returns the data port.
    quint16 init()
    {
        // The 3 among these arguments comes back as the computer id in the low-memory test.
        m_control.Send(InitCommandFrame(1, 1, 3, 2, "/tmp/site.fdb"));
        quint16 port = 0;
        for (;;) {
            const auto n = m_control.NextNotification();
            if (!n)
                return 0;
            // Notification 9 carries the data port as four hex digits and is expected before 5. If
            // 5 comes first or nothing more arrives, the result is 0, which callers treat as
            // failure.
            if (n->id == 9)
                port = quint16(*ReadHex(n->data, 4));
            if (n->id == 5)
                return port;
        }
    }

    // Waits for a notification with the id (others are skipped).
    bool nextNotification(uint16_t id, int timeoutMs = 10000)
    {
        // The timeout starts again for each notification, so the whole wait can be longer than
        // timeoutMs. Skipped notifications are lost; a test that needs several must ask for them
        // in the order they arrive.
        for (;;) {
            const auto n = m_control.NextNotification(timeoutMs);
            if (!n)
                return false;
            if (n->id == id)
                return true;
        }
    }

    // Opens the console through the tray menu, typing the password into the
    // login form once it shows.
    void openWith(const QString &typed)
    {
        // Scheduled before the click because p_adminClick() does not return until the login form
        // is closed; the timer fires inside that wait. With the form as context, the callback is
        // dropped if the form is destroyed first.
        QTimer::singleShot(100, m_form.get(), [this, typed] {
            Tloginform *login = m_form->LoginForm();
            login->e_password->setText(typed);
            login->b_login->click();
        });
        m_form->p_adminClick();
    }

    QTemporaryDir m_dir;
    // Declared before the server so that it is destroyed after it; the strand list holds a
    // reference to it.
    FigureStrangListe::Shared m_shared;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<TDravik> m_dravik;
    TestClient m_control;
    int m_quits = 0;
    int m_questions = 0;
    bool m_answerYes = false;
    bool m_finished = false;
    QList<TConEvent> m_presetEvents;
    std::function<bool()> m_defaultAsk;
};

// Runs the life of a connection three times and checks icon, quit permission and load bar after
// each stage. Only the result of the first start-up differs between the rows; from the data
// connection on, all of them must behave alike.
TEST_F(Console, TrayFollowsTheStartUp)
{
    // Tray icon: 0 none, 1 done, 2 init, 3 error; closing without a
    // question is allowed at none and error.
    const struct
    {
        const char *name;
        bool withStrangListe;
        // 0 takes the success path and 308 the failure path of FigureStrangListe. The third row
        // builds no such list, so its value has no effect.
        int32_t startupCode;
        int iconAfterInit;
        bool quitAllowedAfterInit;
        // Maximum and position of the load bar after init; both stay 0 when no strand list reports
        // progress.
        int loadMax, loadPos;
    } cases[] = {
        {"interfaces loaded", true, 0, 1, false, 2, 2},
        {"start-up failure", true, 308, 3, true, 2, 1},
        {"no strand list: waits for the data connection", false, 0, 2, false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_shared.startupCode = c.startupCode;
        // The client object is reused by every row, so its old connection is closed before start()
        // connects it to a new server.
        m_control.Close();
        start(c.withStrangListe);
        EXPECT_EQ(m_form->TrayIconIndex(), 0);
        EXPECT_TRUE(m_form->QuitAllowed());

        const quint16 dataPort = init();
        ASSERT_NE(dataPort, 0);
        EXPECT_EQ(m_form->TrayIconIndex(), c.iconAfterInit);
        EXPECT_EQ(m_form->QuitAllowed(), c.quitAllowedAfterInit);
        EXPECT_EQ(m_form->LoadMaximum(), c.loadMax);
        EXPECT_EQ(m_form->LoadPosition(), c.loadPos);

        // The data connection: the start-up counts as done.
        TestClient data;
        ASSERT_TRUE(data.Connect(dataPort));
        // Arrives through the event loop, hence the wait. In the failure row this also means that
        // a data connection takes the icon from 3 back to 1.
        EXPECT_TRUE(WaitFor([&] { return m_form->TrayIconIndex() == 1; }));
        EXPECT_FALSE(m_form->QuitAllowed());

        // A new init drops the data connection: error, which the new
        // start-up does not clear.
        ASSERT_NE(init(), 0);
        // All three rows end here with the error icon, even the one whose strand list loads
        // without trouble.
        EXPECT_EQ(m_form->TrayIconIndex(), 3);
        EXPECT_TRUE(m_form->QuitAllowed());
        EXPECT_TRUE(data.WaitClosed());

        // Shutdown: back to none, the history ends with the closed control
        // connection.
        m_control.Send(ShutdownCommandFrame());
        ASSERT_TRUE(nextNotification(8));
        EXPECT_TRUE(WaitFor([&] { return m_finished; }));
        EXPECT_EQ(m_form->TrayIconIndex(), 0);
        EXPECT_TRUE(m_form->QuitAllowed());
        const TStatusReportData report = m_form->ReportData();
        QStringList texts;
        for (const auto &h : report.history)
            texts << h.text;
        // The list is compared as a whole, so an additional, missing or reordered event fails the
        // row.
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Steuerverbindung aufgebaut"), QStringLiteral("Datenverbindung aufgebaut"),
                                      QStringLiteral("Datenverbindung verloren"), QStringLiteral("Steuerverbindung abgebaut")}));
        // start() replaces the form before the server, so the old server has to be gone by then.
        // The finished flag is cleared because the next row's WaitFor would otherwise succeed at
        // once.
        m_dravik.reset();
        m_finished = false;
    }
}

TEST_F(Console, DataConnectionLostShowsErrorAtOnce)
{
    start(true);
    const quint16 dataPort = init();
    TestClient data;
    ASSERT_TRUE(data.Connect(dataPort));
    // Entries one and two are the control and the data connection. Waiting for both makes sure the
    // server knows of the data connection before the next init drops it.
    ASSERT_TRUE(WaitFor([&] { return m_form->ReportData().history.size() == 2; }));
    // Sent by hand instead of through init(), which would swallow notification 6 on its way to 5.
    m_control.Send(InitCommandFrame(1, 1, 3, 2, "/tmp/site.fdb"));
    // Notification 6 with 312 arrives while the new start-up runs.
    ASSERT_TRUE(nextNotification(6));
    ASSERT_TRUE(nextNotification(5));
    // value() yields an empty row when the third entry is absent, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(m_form->ReportData().history.value(2).text, QStringLiteral("Datenverbindung verloren"));
    // The callback set before WrapOptions() must have seen the same events as the form, once each
    // and in order.
    EXPECT_EQ(m_presetEvents, (QList<TConEvent>{TConEvent::connected, TConEvent::dataconnected,
                                                TConEvent::unwanteddisconnectedfcl}));
}

TEST_F(Console, PasswordOpensTheConsole)
{
    const QString fifty(50, QLatin1Char('a'));
    const struct
    {
        // The two rows without a stored password make sure that a missing password locks the
        // console instead of opening it to an empty or arbitrary entry. In the last row 55
        // characters are typed, the field cuts them to 50, and those match the stored ones.
        const char *name;
        QString stored; // empty: no password configured
        QString typed;
        bool opens;
    } cases[] = {
        {"right password", QStringLiteral("Wartung#7"), QStringLiteral("Wartung#7"), true},
        {"wrong case", QStringLiteral("Wartung#7"), QStringLiteral("wartung#7"), false},
        {"empty", QStringLiteral("Wartung#7"), QString(), false},
        {"no password configured", QString(), QString(), false},
        {"no password configured, any text", QString(), QStringLiteral("Wartung#7"), false},
        {"the field keeps 50 characters", fifty, fifty + QStringLiteral("bbbbb"), true},
    };
    // One form serves all rows, so each row has to leave the console hidden for the next.
    start(false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Removing the setting is how "no password configured" is produced, as opposed to storing
        // an empty one.
        if (c.stored.isEmpty())
            ASSERT_TRUE(Settings::Remove(Settings::Scope::System, ConsolePassword::SettingsKey(), &error));
        else
            ASSERT_TRUE(ConsolePassword::Store(c.stored, &error)) << error.toStdString();
        openWith(c.typed);
        EXPECT_EQ(m_form->isVisible(), c.opens);
        EXPECT_EQ(m_form->AdminActionText(),
                  c.opens ? QStringLiteral("Admin console (hide)") : QStringLiteral("Admin console (show)"));
        // Nothing typed stays in the form.
        EXPECT_TRUE(m_form->LoginForm()->e_password->text().isEmpty());
        // The same menu action hides a visible console without asking for a password. It is also
        // needed here because the next row's click would otherwise hide the window instead of
        // opening the login.
        if (c.opens) {
            m_form->p_adminClick();
            EXPECT_FALSE(m_form->isVisible());
            EXPECT_EQ(m_form->AdminActionText(), QStringLiteral("Admin console (show)"));
        }
    }
    EXPECT_EQ(m_form->LoginForm()->e_password->maxLength(), 50);
    EXPECT_EQ(m_form->LoginForm()->e_password->echoMode(), QLineEdit::Password);
}

TEST_F(Console, LoginLeftAloneClosesAsCancelled)
{
    QString error;
    ASSERT_TRUE(ConsolePassword::Store(QStringLiteral("Wartung#7"), &error));
    start(false);
    // The right password typed but never confirmed.
    QTimer::singleShot(100, m_form.get(), [this] { m_form->LoginForm()->e_password->setText(QStringLiteral("Wartung#7")); });
    QElapsedTimer clock;
    clock.start();
    m_form->p_adminClick();
    // The click blocks until the login form gives up by itself. The 500 ms of slack allow for a
    // timer that fires a little early.
    EXPECT_GE(clock.elapsed(), Tloginform::kTimeoutMs - 500);
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_form->LoginForm()->result(), int(QDialog::Rejected));
}

TEST_F(Console, ExitBeforeInitEndsAtOnce)
{
    // The client is connected but has not sent init, so the icon is still 0 and quitting needs no
    // question.
    start(false);
    m_form->p_exitClick();
    EXPECT_EQ(m_quits, 1);
    EXPECT_EQ(m_questions, 0);
    // No notification 10: the next one the client sees is the keep-alive echo.
    m_control.Send(KeepAliveCommandFrame("11111111111111111111"));
    const auto n = m_control.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, 12);
}

TEST_F(Console, ExitDuringStartUpTellsTheClientAndAsks)
{
    // Without a strand list the start-up stays at icon 2 until a data connection comes, which
    // holds the program in the state this test needs.
    start(false);
    ASSERT_NE(init(), 0);
    ASSERT_EQ(m_form->TrayIconIndex(), 2);

    // "No": the client heard of it, the program stays.
    m_answerYes = false;
    m_form->p_exitClick();
    EXPECT_EQ(m_questions, 1);
    EXPECT_EQ(m_quits, 0);
    // Takes the first notification 10 off the queue, so the same check after the second click can
    // only be met by a new one.
    EXPECT_TRUE(nextNotification(10));

    // "Yes": the client hears of it again and the program ends.
    m_answerYes = true;
    m_form->p_exitClick();
    // The counters run on through the test, so 2 stands for one question per click.
    EXPECT_EQ(m_questions, 2);
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(nextNotification(10));
}

TEST_F(Console, TheQuestionBeforeClosing)
{
    start(false);
    ASSERT_NE(init(), 0);
    // Puts the form's own message box back in place of the counting stub from start().
    m_form->askReallyClose = m_defaultAsk;
    const struct
    {
        QMessageBox::StandardButton answer;
        int quits;
    } cases[] = {{QMessageBox::No, 0}, {QMessageBox::Yes, 1}};
    // "No" has to come first: m_quits is not reset, so the expected 0 and then 1 hold only in this
    // order.
    for (const auto &c : cases) {
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        // Fires while p_exitClick() waits in the message box. The captured locals are still alive
        // then because the click returns only after the box has been answered.
        QTimer::singleShot(200, m_form.get(), [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // The box is created inside the form and not handed out, so it is looked up among
                // the visible top-level windows.
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    // Everything is copied out before the click, since the box may be gone once it
                    // has been answered.
                    text = box->text();
                    icon = box->icon();
                    buttons = box->standardButtons();
                    box->button(c.answer)->click();
                }
            }
        });
        m_form->p_exitClick();
        // Compared literally, including the blank before the first line break and the CR LF pairs.
        EXPECT_EQ(text, QStringLiteral("The client/GUI is still connected. The server shouldn't be closed. \r\n"
                                       "Close the connection from the client side first if possible.\r\nReally close?"));
        EXPECT_EQ(icon, QMessageBox::Critical);
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(m_quits, c.quits);
    }
}

TEST_F(Console, ExitAfterStartUpFailureEndsWithoutQuestion)
{
    // Has to be set before init() starts the strand list, whose constructor reads the code.
    m_shared.startupCode = 308;
    start(true);
    ASSERT_NE(init(), 0);
    ASSERT_EQ(m_form->TrayIconIndex(), 3);
    // A failed start-up allows quitting just like the state before init, although the client is
    // still connected.
    m_form->p_exitClick();
    EXPECT_EQ(m_questions, 0);
    EXPECT_EQ(m_quits, 1);
}

TEST(ConsoleReport, GoldenText)
{
    // Fixed data instead of live figures, so the whole layout can be compared character by
    // character.
    TStatusReportData d;
    d.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    d.systemRows = {{QStringLiteral("Rechnername"), QStringLiteral("leitrechner-1"), QString()},
                    {QStringLiteral("Betriebssystem"), QStringLiteral("Debian GNU/Linux 12"), QString()}};
    // Captions are padded to 30 columns here and to 15 in the system rows. Memory values are
    // right-aligned in 4 columns: "0" gets three blanks in front, while the five digits of "15923"
    // are printed in full and push the unit to the right.
    d.globalMemoryRows = {{QStringLiteral("Physikalischer Speicher"), QStringLiteral("15923"), QStringLiteral("MB")},
                          {QStringLiteral("Freie Auslagerungsdatei"), QStringLiteral("0"), QStringLiteral("MB")}};
    d.applicationMemoryRows = {{QStringLiteral("  Ausnutzung"), QStringLiteral("n.a."), QStringLiteral("%")}};
    // Statistics values have 8 columns: "12" is padded with six blanks, and the nine digits of
    // "123456789" overflow without being cut.
    d.statisticsRows = {{QStringLiteral("Adhoc-Puffer Füllstand"), QStringLiteral("12"), QStringLiteral("Anzahl")},
                        {QStringLiteral("Antworten bisher"), QStringLiteral("123456789"), QStringLiteral("Anzahl")}};
    d.history = {{QStringLiteral("04.03.2026"), QStringLiteral("Steuerverbindung aufgebaut")},
                 {QStringLiteral("04.03.2026"), QStringLiteral("Datenverbindung verloren")}};
    const QString dashes = QString(54, QLatin1Char('-'));
    // The empty last element makes join() end the text with a CR LF after the final history line.
    const QStringList golden = {
        QStringLiteral("Statusinfo 04.03.2026 - 05:06:07"),
        dashes,
        QStringLiteral("Rechnername    : leitrechner-1"),
        QStringLiteral("Betriebssystem : Debian GNU/Linux 12"),
        dashes,
        QStringLiteral("Physikalischer Speicher       : 15923 MB"),
        QStringLiteral("Freie Auslagerungsdatei       :    0 MB"),
        dashes,
        QStringLiteral("  Ausnutzung                  : n.a. %"),
        dashes,
        QStringLiteral("Adhoc-Puffer Füllstand        :       12 Anzahl"),
        QStringLiteral("Antworten bisher              : 123456789 Anzahl"),
        dashes,
        QStringLiteral("Verbindungshistorie"),
        QStringLiteral(" - 04.03.2026 Steuerverbindung aufgebaut"),
        QStringLiteral(" - 04.03.2026 Datenverbindung verloren"),
        QString(),
    };
    EXPECT_EQ(StatusReportText(d), golden.join(QStringLiteral("\r\n")));
}

TEST_F(Console, ClipboardReportOfTheForm)
{
    // Host name, times and memory figures vary by machine, so only fixed parts of the live report
    // are checked; the exact layout is covered by the golden text.
    start(false);
    m_form->tb_copyClick();
    const QString text = QApplication::clipboard()->text();
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Statusinfo ") + today + QStringLiteral(" - ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nRechnername    : ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nStartzeit      : ") + today + QStringLiteral(" - ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nAntworten bisher              :        0 Anzahl\r\n")));
    // The history holds the single entry made when start() connected the client.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Verbindungshistorie\r\n - ") + today +
                              QStringLiteral(" Steuerverbindung aufgebaut\r\n")));
    // Finds a line feed that follows anything but a carriage return, so a bare LF anywhere in the
    // report fails.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

TEST_F(Console, FiguresRefreshWhileShown)
{
    QString error;
    ASSERT_TRUE(ConsolePassword::Store(QStringLiteral("Wartung#7"), &error));
    start(true);
    // All eight figures differ, so two rows swapped in the list or two lines swapped in the scope
    // would show up.
    m_shared.statistik.current_queries = 7;
    m_shared.statistik.current_query_percentage = 30;
    m_shared.statistik.current_answer_percentage = 20;
    m_shared.statistik.current_error_percentage = 10;
    m_shared.statistik.current_errors = 4;
    m_shared.statistik.errors_since_start = 5;
    m_shared.statistik.repeats_since_start = 6;
    m_shared.statistik.answers_since_start = 900;
    ASSERT_NE(init(), 0);
    ASSERT_EQ(m_form->TrayIconIndex(), 1);

    // Hidden: nothing is refreshed.
    m_form->StatistikTimer();
    // The strand list already reports 7 at this point; the 0 shows that a refresh while hidden
    // leaves the list untouched.
    EXPECT_EQ(m_form->StatisticsRows().value(0).value, QStringLiteral("0"));

    openWith(QStringLiteral("Wartung#7"));
    ASSERT_TRUE(m_form->isVisible());
    EXPECT_TRUE(m_form->BufferScope()->Active());
    EXPECT_TRUE(m_form->MemoryScope()->Active());
    // Called directly so that the test does not have to wait for the form's timer.
    m_form->StatistikTimer();
    QStringList values;
    for (const TFigureRow &r : m_form->StatisticsRows())
        values << r.value;
    // Order of the list: current queries, the query, answer and error percentages, current errors,
    // then errors, repeats and answers since the start.
    EXPECT_EQ(values, (QStringList{"7", "30", "20", "10", "4", "5", "6", "900"}));
    // The scope orders its lines differently from the list: answers, errors, queries.
    EXPECT_EQ(m_form->BufferScope()->Values(0).last(), 20);
    EXPECT_EQ(m_form->BufferScope()->Values(1).last(), 10);
    EXPECT_EQ(m_form->BufferScope()->Values(2).last(), 30);
    EXPECT_FALSE(m_form->MemoryScope()->Values(0).isEmpty());

    // The socket status line.
    m_form->ToolButton1Click();
    EXPECT_FALSE(m_form->SocketStatusText().isEmpty());

    // Hiding stops and clears both scopes.
    m_form->p_adminClick();
    // Clearing on hide means that a console opened again starts with empty curves instead of
    // joining old values to new ones.
    EXPECT_FALSE(m_form->BufferScope()->Active());
    EXPECT_TRUE(m_form->BufferScope()->Values(0).isEmpty());
    EXPECT_TRUE(m_form->MemoryScope()->Values(0).isEmpty());
}

TEST_F(Console, LowMemoryIsReportedToTheClient)
{
    start(false);
    int usedPercent = 50;
    // With a total of 100 MB the used share equals usedPercent exactly. Swap stays at 0 and
    // therefore counts as 0 % used, which leaves RAM as the only trigger.
    m_form->readSystemMemory = [&usedPercent] {
        TSystemMemory m;
        m.totalPhys = 100 * 1048576ull;
        m.availPhys = uint64_t(100 - usedPercent) * 1048576ull;
        return std::optional<TSystemMemory>(m);
    };
    ASSERT_NE(init(), 0);
    // 50 is quiet, 92 reports, 95 is still the same shortage, 40 re-arms the watch and 90 reports
    // again, as the threshold itself counts as low.
    const int steps[] = {50, 92, 95, 40, 90};
    for (int used : steps) {
        usedPercent = used;
        m_form->StatistikTimer(); // runs while the console is hidden too
    }
    // Two reports (at 92 and at 90 after falling below), each with the
    // computer id, then nothing more.
    for (int i = 0; i < 2; ++i) {
        // Skips what init and the status changes sent, and stops with an empty result if nothing
        // more arrives, which the assertion below then reports with the round.
        std::optional<Notification> n;
        do
            n = m_control.NextNotification();
        while (n && n->id != 11);
        ASSERT_TRUE(n) << i;
        EXPECT_EQ(n->data, QByteArray("00000003"));
    }
    m_control.Send(KeepAliveCommandFrame("22222222222222222222"));
    // Notifications come in order, so seeing the echo next shows that no third report was queued.
    const auto n = m_control.NextNotification();
    ASSERT_TRUE(n);
    EXPECT_EQ(n->id, 12);
}

TEST_F(Console, DisconnectHidesTheConsole)
{
    QString error;
    ASSERT_TRUE(ConsolePassword::Store(QStringLiteral("Wartung#7"), &error));
    start(false);
    openWith(QStringLiteral("Wartung#7"));
    ASSERT_TRUE(m_form->isVisible());
    // Ends the session from the client side; nothing in the test touches the window, so hiding it
    // has to be the form's own reaction.
    m_control.Send(ShutdownCommandFrame());
    EXPECT_TRUE(WaitFor([&] { return m_finished; }));
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_form->AdminActionText(), QStringLiteral("Admin console (show)"));
}

TEST(ConsoleAbout, ShowsTheProgramVersion)
{
    EnsureWidgetsApp();
    // Expects the program to lie in the same directory as the test binary.
    const QString dravik = QFileInfo(OwnExecutablePath()).absolutePath() + QStringLiteral("/dravik");
    TInfoForm withVersion(nullptr, dravik);
    EXPECT_EQ(withVersion.l_version->text(), GetFileVersionText(dravik));
    EXPECT_NE(withVersion.l_version->text(), QStringLiteral("0.0.0.0"));
    TInfoForm without(nullptr, QStringLiteral("/nonexistent/file"));
    EXPECT_EQ(without.l_version->text(), QStringLiteral("0.0.0.0"));
    // exec() blocks, so the click on the close button is scheduled first; it must count as
    // accepted.
    QTimer::singleShot(100, &without, [&] { without.b_Close->click(); });
    EXPECT_EQ(without.exec(), int(QDialog::Accepted));
}

// The program without display and tray serves as before.
TEST(ConsoleProgram, HeadlessWithoutDisplay)
{
    // Starts the real program as a child process and walks through one whole session: finding the
    // port, connecting, echo, shutdown and a clean exit code.
    EnsureWidgetsApp();
    const struct
    {
        const char *name;
        const char *display; // nullptr: unset
        const char *wayland; // nullptr: unset
    } cases[] = {{"no display", nullptr, nullptr},
                 {"display socket missing", ":97", nullptr},
                 {"socket file of a display server that has gone", nullptr, "wayland-0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The child gets its own runtime and configuration directories per row, so rows do not
        // find each other's sockets or settings.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.path() + QStringLiteral("/etc"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/home"));
        // Both may be inherited from the test run, and a forced Qt platform would bypass the
        // display check that is being tested.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.wayland) {
            // A plain file under the name of the socket: it exists, but connecting to it fails, as
            // with a socket left behind by a dead server.
            QFile stale(dir.path() + QLatin1Char('/') + QLatin1String(c.wayland));
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.wayland));
        }
        if (c.display)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        else
            env.remove(QStringLiteral("DISPLAY"));
        QProcess p;
        p.setProcessEnvironment(env);
        // Sends the child's error output to the test log, where it helps to explain a failed row.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QFileInfo(OwnExecutablePath()).absolutePath() + QStringLiteral("/dravik"), {});
        ASSERT_TRUE(p.waitForStarted(10000));

        // LocalPath() is evaluated in this process, so it has to see the same runtime directory as
        // the child to arrive at the child's socket.
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
        const QString path = PipeEndpoint::LocalPath();
        QByteArray answer;
        // Retries both while the socket file is absent and while the answer is empty, because the
        // child needs time to start and may not serve the socket the moment it appears.
        WaitFor([&] {
            if (!QFileInfo::exists(path))
                return false;
            answer = ReadLocalSocket(path, 3000);
            return !answer.isEmpty();
        }, 20000);
        const int port = PortFromAnswer(answer);
        ASSERT_GT(port, 0);
        TestClient client;
        ASSERT_TRUE(client.Connect(quint16(port)));
        client.Send(KeepAliveCommandFrame("0102030405060708090A"));
        auto n = client.NextNotification();
        ASSERT_TRUE(n);
        EXPECT_EQ(n->id, 12);
        client.Send(ShutdownCommandFrame());
        // The order matters: 7 must come directly before 8, with no other notification in between.
        for (uint16_t id : {7, 8}) {
            n = client.NextNotification();
            ASSERT_TRUE(n);
            EXPECT_EQ(n->id, id);
        }
        EXPECT_TRUE(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        // The checks above do not abort the test, so a child that failed to end is stopped here
        // and does not run on into the next row.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
}

} // namespace

namespace {

TEST(ConsoleProgram, DisplayDetection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // wayland-7 is served; wayland-9 is the socket file of a server that
    // has gone (a plain file is refused the same way).
    QLocalServer served;
    served.setSocketOptions(QLocalServer::WorldAccessOption);
    ASSERT_TRUE(served.listen(dir.path() + QStringLiteral("/wayland-7")));
    QFile stale(dir.path() + QStringLiteral("/wayland-9"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // A display on another host listens on TCP port 6000 + N; one on the
    // loopback stands in for it, and the next port, closed, for one that
    // has gone.
    QTcpServer tcpDisplay;
    ASSERT_TRUE(tcpDisplay.listen(QHostAddress::LocalHost));
    // Guards the subtraction below, so that the display number stays positive.
    ASSERT_GT(tcpDisplay.serverPort(), 6001);
    const QByteArray servedTcp = "127.0.0.1:" + QByteArray::number(tcpDisplay.serverPort() - 6000) + ".0";
    // Listening and closing again yields a port number that was free a moment ago and now refuses
    // connections.
    QTcpServer gone;
    quint16 gonePort = 0;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    gonePort = gone.serverPort();
    gone.close();
    const QByteArray goneTcp = "127.0.0.1:" + QByteArray::number(gonePort - 6000);
    // Saved because this test changes the environment of its own process, which later tests share.
    const QByteArray oldDisplay = qgetenv("DISPLAY"), oldWayland = qgetenv("WAYLAND_DISPLAY"),
                     oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const struct
    {
        // Covers malformed names, a missing socket, a refused connection and a host that cannot be
        // resolved. The pair ":96" with "wayland-7" shows that one reachable display is enough;
        // ":96" with "wayland-9" shows that two dead ones are not.
        const char *display, *wayland; // nullptr: unset
        bool reachable;
    } cases[] = {
        {nullptr, nullptr, false},         {":96", nullptr, false},          {"unix:96.0", nullptr, false},
        {"garbage", nullptr, false},       {":x", nullptr, false},           {servedTcp.constData(), nullptr, true},
        {goneTcp.constData(), nullptr, false}, {"host.invalid:10.0", nullptr, false},
        {nullptr, "wayland-7", true},      {nullptr, "wayland-8", false},    {":96", "wayland-7", true},
        {nullptr, "wayland-9", false},     {":96", "wayland-9", false},
    };
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData(), 1);
    for (const auto &c : cases) {
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        if (c.wayland)
            setenv("WAYLAND_DISPLAY", c.wayland, 1);
        else
            unsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(DisplayReachable(), c.reachable)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-");
    }
    // qgetenv() gives a null array for an unset variable and an empty one for an empty value, so
    // an unset variable becomes unset again instead of empty.
    auto restore = [](const char *name, const QByteArray &value) {
        if (value.isNull())
            unsetenv(name);
        else
            setenv(name, value.constData(), 1);
    };
    restore("DISPLAY", oldDisplay);
    restore("WAYLAND_DISPLAY", oldWayland);
    restore("XDG_RUNTIME_DIR", oldRuntime);
}

// The password tool stores only the hash; bad input changes nothing.
TEST(ConsoleProgram, PasswordTool)
{
    EnsureWidgetsApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The child process inherits this, so the tool writes to the directory from which
    // ConsolePassword::Stored() reads below.
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.path()).constData(), 1);
    const QString tool = QFileInfo(OwnExecutablePath()).absolutePath() + QStringLiteral("/dravikpasswd");
    // Closing the write channel gives the tool an end of input, so it cannot hang waiting for
    // more. The result is its exit code.
    auto run = [&](const QStringList &args, const QByteArray &input) {
        QProcess p;
        p.start(tool, args);
        EXPECT_TRUE(p.waitForStarted(10000));
        p.write(input);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.exitCode();
    };
    const QString fifty(50, QLatin1Char('z'));
    // The steps build on each other: each row starts with the password the previous one left. Exit
    // code 0 means the change was made, 1 that the password was refused and 2 that the switch is
    // unknown; the last two must leave the stored value alone.
    const struct
    {
        const char *name;
        QStringList args;
        QByteArray input;
        int exitCode;
        QString opens; // the password that opens afterwards; empty: none
    } steps[] = {
        {"set", {}, "Wartung#7\n", 0, QStringLiteral("Wartung#7")},
        {"empty keeps the old one", {}, "\n", 1, QStringLiteral("Wartung#7")},
        {"51 characters keep the old one", {}, fifty.toLatin1() + "z\n", 1, QStringLiteral("Wartung#7")},
        {"50 characters", {}, fifty.toLatin1() + "\r\n", 0, fifty},
        {"unknown switch", {QStringLiteral("--show")}, "", 2, fifty},
        {"clear", {QStringLiteral("--clear")}, "", 0, QString()},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(run(s.args, s.input), s.exitCode);
        const QString stored = ConsolePassword::Stored();
        EXPECT_EQ(stored.isEmpty(), s.opens.isEmpty());
        // The stored value is checked through Verify() because it is a hash and cannot be compared
        // with the typed text.
        if (!s.opens.isEmpty()) {
            EXPECT_TRUE(ConsolePassword::Verify(s.opens, stored));
        }
        EXPECT_FALSE(stored.contains(QStringLiteral("Wartung")));
    }
}

} // namespace

namespace {

TEST(ConsoleScope, KeepsTheLatestValuesWithinRange)
{
    EnsureWidgetsApp();
    TScopeWidget scope;
    scope.AddLine(QStringLiteral("a"), Qt::green);
    scope.AddLine(QStringLiteral("b"), Qt::red);
    scope.AddValues({50, 50}); // stopped: ignored
    EXPECT_TRUE(scope.Values(0).isEmpty());
    scope.Start();
    // Clamping turns -5 into 0 and 130 into 100.
    scope.AddValues({-5, 130});
    scope.AddValues({7}); // a missing value counts as 0
    EXPECT_EQ(scope.Values(0), (QVector<int>{0, 7}));
    EXPECT_EQ(scope.Values(1), (QVector<int>{100, 0}));
    // Adds 130 values to the 2 already kept, so the oldest 12 of 132 drop out. The last i is 129,
    // and 129 % 101 is 28.
    for (int i = 0; i < TScopeWidget::kMaxPoints + 10; ++i)
        scope.AddValues({i % 101, 1});
    ASSERT_EQ(scope.Values(0).size(), TScopeWidget::kMaxPoints);
    EXPECT_EQ(scope.Values(0).last(), (TScopeWidget::kMaxPoints + 9) % 101);
    EXPECT_TRUE(scope.Values(5).isEmpty());
    scope.Clear();
    EXPECT_TRUE(scope.Values(1).isEmpty());
    // Clearing drops the values but does not stop the scope.
    EXPECT_TRUE(scope.Active());
}

} // namespace

namespace {

// Texts that do not fit their widget, on every page of the console, in the
// login form and in the about box; figure lists that need scrolling.
QStringList layoutFaults(QWidget *top)
{
    // One text per fault, naming the widget, so a failed comparison with the empty list says at
    // once what does not fit.
    QStringList faults;
    for (const QLabel *l : top->findChildren<QLabel *>()) {
        // Widgets on tab pages that are not shown are left out, since they may not have been laid
        // out yet. The caller has to bring up each page in turn.
        if (!l->isVisibleTo(top) || !l->isVisible())
            continue;
        // A wrapping label can always get narrower by growing, so only the height it needs at its
        // present width is checked.
        const QSize need = l->wordWrap() ? QSize(0, l->heightForWidth(l->width())) : l->minimumSizeHint();
        if (l->width() < need.width() || l->height() < need.height())
            faults << QStringLiteral("label ") + l->text();
    }
    for (const QAbstractButton *b : top->findChildren<QAbstractButton *>()) {
        if (b->isVisible() && !b->text().isEmpty() &&
            (b->width() < b->minimumSizeHint().width() || b->height() < b->minimumSizeHint().height()))
            faults << QStringLiteral("button ") + b->text();
    }
    for (const QTreeWidget *t : top->findChildren<QTreeWidget *>()) {
        // A scroll range above 0 means that not all rows are visible at once.
        if (t->isVisible() && t->verticalScrollBar()->maximum() > 0)
            faults << QStringLiteral("list ") + t->headerItem()->text(1);
    }
    for (const TScopeWidget *s : top->findChildren<TScopeWidget *>()) {
        if (!s->isVisible())
            continue;
        const QList<QRect> legend = s->LegendRects();
        for (int i = 0; i < legend.size(); ++i) {
            if (!s->rect().contains(legend[i]))
                faults << QStringLiteral("scope legend outside ") + QString::number(i);
            // Compares each pair of legend texts once.
            for (int j = 0; j < i; ++j)
                if (legend[i].intersects(legend[j]))
                    faults << QStringLiteral("scope legends overlap ") + QString::number(i);
        }
    }
    return faults;
}

TEST(ConsoleLayout, EverythingFits)
{
    EnsureWidgetsApp();
    TMainForm form;
    // Shown directly, without a login or a server object, as only the layout matters here.
    form.show();
    auto *pages = qobject_cast<QTabWidget *>(form.centralWidget());
    ASSERT_TRUE(pages);
    // findChildren() also returns the outer tab widget, which the inner loop has to skip, or it
    // would change the page under test.
    const QList<QTabWidget *> subPages = form.findChildren<QTabWidget *>();
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        for (QTabWidget *sub : subPages) {
            for (int j = 0; sub != pages && j < sub->count(); ++j) {
                sub->setCurrentIndex(j);
                // Lets the pending layout run after the page change; without it the sizes could
                // still be the old ones.
                QCoreApplication::processEvents();
                EXPECT_EQ(layoutFaults(&form), QStringList()) << i << "/" << j;
            }
        }
        // Repeated for pages that have no inner tabs and so were not checked in the loop above.
        QCoreApplication::processEvents();
        EXPECT_EQ(layoutFaults(&form), QStringList()) << i;
    }
    // A narrow scope puts its legend on more rows instead of cutting it.
    form.MemoryScope()->setFixedWidth(220);
    // The narrowed scope has to be on the visible page, as hidden scopes are skipped by
    // layoutFaults().
    pages->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(layoutFaults(&form), QStringList());
    form.hide();

    Tloginform *login = form.LoginForm();
    // show() instead of exec(), so that the test goes on while the form is open.
    login->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(layoutFaults(login), QStringList());
    login->hide();

    TInfoForm info(nullptr, QStringLiteral("/nonexistent/file"));
    info.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(layoutFaults(&info), QStringList());
}

} // namespace
