#pragma once
// The program core offscreen on a fixture database: the real marlun.so, the
// real dravik started by the tree load, the fan simulator on a TCP
// interface, the main window logged in through the real login dialog.
// Message boxes are recorded (MessageMark) and answered from a queue.
//
//   TVentiqHarness h;                    // database, simulator, data module
//   ASSERT_TRUE(h.Start()) << h.Error();
//   ASSERT_TRUE(h.StartMainWindow("admin", TestDatabase::kAdminPassword));
//   ... h.Window(), h.Data(), h.Tree() ...
//   ASSERT_TRUE(h.Quit());
//
// Tests run inside RunShellTests (ShellTestSupport.h), which gives each test
// program private folders and the message log.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "testsupport/database/PrivateFirebirdServer.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"
#include "ventiq/core/HelpWindow.h"
#include "ventiq/core/LoginDialog.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/tests/ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QScreen>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QList>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

class TVentiqHarness
{
public:
    struct Options
    {
        // Fans on the simulated interface (addresses 1..Fans, zone "Halle").
        int Fans = 1;
        // TCP interfaces, each a line of the simulator; fan i goes to
        // interface (i - 1) % Interfaces + 1 with address (i - 1) / Interfaces + 1.
        int Interfaces = 1;
        // Lock time of the display settings in minutes (0: no lock).
        int LockScreenMinutes = 0;
        // The database as a new site gets it from ventiq-createdb (the root
        // zone on the delivered plan), with the simulator's interfaces but
        // no zone "Halle" and no fan of its own (Fans is not used).
        bool NewSite = false;
        // The site database on this private server (started by the caller)
        // instead of an embedded file: the program's settings name it and
        // its credentials, the data folder holds no database.
        PrivateFirebirdServer *Server = nullptr;
    };
    TVentiqHarness();
    explicit TVentiqHarness(const Options &options);
    ~TVentiqHarness();

    // Database rows, simulator and data module; false with Error() set.
    bool Start();
    QString Error() const { return FError; }

    // A user of configuration 1 (through the API as the administrator).
    bool AddUser(const QString &name, const QString &password, int group, bool mayClose = true);

    // Creates and shows the main window; its first tick shows the login
    // dialog, which gets the user and password. True once the window runs
    // (state 0, loaded). A progress report that stays open is closed.
    bool StartMainWindow(const QString &user, const QString &password, int timeoutMs = 60000);
    // Only creates and shows the window (the login is the caller's).
    Tf_Struktur *ShowMainWindow();
    // Closes the main window through its quit order; true once it is gone.
    bool Quit(int timeoutMs = 15000);

    // The program started again after Quit() (a new process in real life):
    // the same database, simulator and settings, a new data module; the
    // window then comes with StartMainWindow. False with Error() set.
    bool StartAgain();

    // Ends the data module as the program does after its window closed
    // (display settings, load time, logout, sink).
    void EndData()
    {
        FWindow.reset();
        FData.reset();
    }

    TData *Data() const { return FData.get(); }
    Tf_Struktur *Window() const { return FWindow.get(); }
    // The fixture database; with Options::Server its rows are those of the
    // server's copy only until Start() (read the server's through
    // OpenServerDatabase).
    TestDatabase &Database() { return FDb; }
    // A connection of the test's own to the server's copy (Options::Server).
    QSqlDatabase OpenServerDatabase(const QString &name);
    fansim::TFanSimulator &Fan() { return FFan; }
    // A converter gone: the TCP end of interface n (1-based) closes its
    // connection and listens no more. Back: it listens again on its port.
    void RemoveLine(int n);
    bool RestoreLine(int n, std::string *error = nullptr);

    // The next boxes get these answers (first in, first out); afterwards the
    // default button.
    void Answer(QMessageBox::StandardButton button) { FAnswers << button; }

    // Runs action once a visible top-level widget of type T shows (polled
    // from the event loop, so also inside modal loops). The action answers
    // it: when the widget is still open answerBoundMs after the action, the
    // test fails naming it and the widget is closed. The wait for the widget
    // ends with timeoutMs or with the test that set it.
    template <class T>
    static void WhenShown(std::function<void(T *)> action, int timeoutMs = 60000,
                          int answerBoundMs = DialogWatch::kAnswerBoundMs)
    {
        auto *timer = new QTimer;
        auto left = std::make_shared<int>(timeoutMs / 10);
        const std::string test = DialogWatch::CurrentTest();
        QObject::connect(timer, &QTimer::timeout, [timer, action, left, test, answerBoundMs] {
            auto stop = [timer] {
                timer->stop();
                timer->deleteLater();
            };
            if (DialogWatch::CurrentTest() != test)
                return stop();
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                    stop();
                    QPointer<QWidget> shown(t);
                    action(t);
                    DialogWatch::ExpectClosedAfterAnswer(shown.data(), answerBoundMs);
                    return;
                }
            if (--*left <= 0)
                stop();
        });
        timer->start(10);
    }
    // Chooses path in a file dialog of Qt's own widgets and accepts it.
    // selectFile() leaves the file-name field alone while that field has
    // focus (which it gets once the dialog has listed its folder), and
    // accept() reads the field: so the field gets the name itself.
    static void ChooseFile(QFileDialog *dialog, const QString &path);
    // Fills the login dialog and clicks its button once it shows.
    static void LoginWhenShown(const QString &user, const QString &password);

    // dravik processes started for this test's runtime folder.
    static QList<pid_t> DravikProcesses();

private:
    Options FOptions;
    QString FError;
    TestDatabase FDb{FOptions.NewSite ? TestDatabase::Content::Delivered : TestDatabase::Content::Full};
    fansim::TFanSimulator FFan;
    std::vector<std::unique_ptr<fansim::TSimulatorLine>> FLines;
    QHash<int, uint16_t> FLinePorts; // of lines removed
    QHash<int, int> FLinePlaceholders; // their ports, bound, not listening
    std::unique_ptr<TData> FData;
    std::unique_ptr<Tf_Struktur> FWindow;
    QList<QMessageBox::StandardButton> FAnswers;
    bool useServer();
    std::unique_ptr<QTemporaryDir> FServerData;
    QByteArray FOwnCredentials;
    DatabaseTools::Credentials FServerCredentials;
};

// The window as the screen shows it: under a real X server the screen's
// pixels of the window, offscreen the widget's own painting.
inline QImage screenPicture(QWidget *w)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && w->screen()) {
        // The server shows a window's last resize and repaint a moment after
        // the program made them; grabbed at once, part of it is still black.
        QTest::qWait(1000);
        const QRect frame = w->frameGeometry();
        return w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    }
    return w->grab().toImage();
}

// Records the pages the program's help window shows, and takes the place of
// the desktop's opener of local files (the manual) while it lives: no
// browser starts. The help window it saw is closed at the end.
class THelpPageCatcher : public QObject
{
    Q_OBJECT
public:
    THelpPageCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
        THelpWindow::Observer() = [this](const QString &page) { Opened << page; };
    }
    ~THelpPageCatcher() override
    {
        THelpWindow::Observer() = nullptr;
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        if (THelpWindow *w = THelpWindow::Current())
            delete w;
    }
    // Local paths in the order they were handed over.
    QStringList Opened;

public Q_SLOTS:
    void openUrl(const QUrl &url) { Opened << url.toLocalFile(); }
};

// Watches the main window for reloads (a new login, the reload after a
// saved change or an import): each that ends is counted through the main
// window's log-in hook, its last step (the hook before is kept and comes
// back at the end). Reloaded() waits for one that ended after the watch was
// made or last restarted. With closeReports, a progress window that waits
// for a click at the end of a reload is closed.
class ReloadWatch
{
public:
    explicit ReloadWatch(bool closeReports = true)
        : FBefore(Tf_Struktur::LoggedInSlot())
    {
        Tf_Struktur::LoggedInSlot() = [this](Tf_Struktur *w) {
            if (FBefore)
                FBefore(w);
            ++FEnded;
        };
        if (!closeReports)
            return;
        QObject::connect(&FReports, &QTimer::timeout, [] {
            if (auto *t = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget()))
                t->close();
        });
        FReports.start(20);
    }
    ~ReloadWatch() { Tf_Struktur::LoggedInSlot() = FBefore; }
    // Forgets the reloads so far, to wait for the next one.
    void Restart() { FMarked = FEnded; }
    // Stops closing reports.
    void Stop() { FReports.stop(); }
    bool Reloaded(int timeoutMs = 60000)
    {
        return QTest::qWaitFor([this] { return FEnded > FMarked; }, timeoutMs);
    }

private:
    std::function<void(Tf_Struktur *)> FBefore;
    QTimer FReports;
    int FEnded = 0, FMarked = 0;
};

// The program in another language for one test: German (1031) or any listed
// language from Apply() on, and English again when the object goes (with
// the failure texts of data, when given, in English again too).
class LanguageForTest
{
public:
    explicit LanguageForTest(TData *data = nullptr) : FData(data) {}
    ~LanguageForTest();
    LanguageForTest(const LanguageForTest &) = delete;
    LanguageForTest &operator=(const LanguageForTest &) = delete;
    bool Apply(int lcid);

private:
    TData *FData;
};
