// The converter configurator offscreen: its model list and exit codes, the
// missing right, the about box, the address fields and their messages, the
// hidden terminal switch, ending the program during a ping or script wait,
// the repeat question, a refused ARP entry, a failed script run, and the
// whole run in network namespaces against a converter that takes over the
// address of the static ARP entry (as root, and as an unprivileged member of
// the helper's group). Message boxes are read and answered as they appear.

#include "gemeinsamme_bibliotheken/network/PrivilegedObject.h"
#include "gemeinsamme_bibliotheken/widgets/InfoForm.h"
#include "gemeinsamme_bibliotheken/widgets/TelnetTerminalWindow.h"
#include "testsupport/netconverter/FakeConverterPeer.h"
#include "testsupport/netconverter/NetNamespace.h"
#include "testsupport/netconverter/ReachableFolder.h"
#include "tools/trasvel/Tmain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Drives a real Tmain window through its public methods and widgets and compares the step number,
// exit code, message texts and status labels with fixed values; the network tests also compare the
// ARP table and the bytes the converter got. Clicks and script runs block until their step is
// over, so BoxAnswerer and WhenThen act from timers that fire inside those waits and have to be
// set up before the blocking call. A test makes a script folder first, then a Window on it.
// PrintTo stands in Qt's namespace because GoogleTest finds it by argument-dependent lookup, which
// makes QString values readable in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// An unset or empty variable falls back to the folder of the running test program. The helper, its
// installer and the fake converter are taken from here, and asking for the application folder
// needs the QApplication made in main().
QString binDir()
{
    const QByteArray dir = qgetenv("VENTIQ_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// There is no fallback here: VENTIQ_SOURCE_DIR has to be set, or the path would start at
// "/testsupport" in the root folder.
QString scriptDir()
{
    return QString::fromLocal8Bit(qgetenv("VENTIQ_SOURCE_DIR")) + QStringLiteral("/testsupport/netconverter/scripts");
}

// Reads every message box that appears, answers it with the given buttons in
// turn (then with the last one); other dialogs go to onDialog (default: reject).
class BoxAnswerer
{
public:
    // The single answer goes into a list of one, which is never shortened, so the same button
    // answers each box that appears.
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : BoxAnswerer(QList<QMessageBox::StandardButton>{answer})
    {
    }
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers)
        : m_answers(std::move(answers))
    {
        // A modal dialog runs its own event loop inside exec(), and timers still fire there. That
        // is how a box can be answered while the code that opened it is blocked. The slot uses
        // this object's members, so the object has to stay where it was built.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(w);
                // A closed dialog stays among the top level widgets until it is destroyed. Without
                // the visibility check its text could be recorded a second time.
                if (!dialog || !dialog->isVisible())
                    continue;
                auto *box = qobject_cast<QMessageBox *>(w);
                // A message box is a dialog too, so the cast to QMessageBox separates the two
                // kinds. Other dialogs leave no entry in texts.
                if (!box) {
                    onDialog ? onDialog(dialog) : dialog->reject();
                    continue;
                }
                texts << box->text();
                // The last answer is never taken out. With {Yes, No} the first box takes Yes and
                // leaves {No}; the second and later boxes read No by value(0).
                const QMessageBox::StandardButton answer = m_answers.size() > 1 ? m_answers.takeFirst() : m_answers.value(0);
                // button() gives null when the box does not offer the wanted answer. The first
                // button is clicked then, so an unexpected box cannot block the test, and its text
                // still shows up in the comparison.
                QAbstractButton *b = box->button(answer);
                (b ? b : box->buttons().value(0))->click();
            }
        });
        m_timer.start(50);
    }
    QStringList texts;
    std::function<void(QDialog *)> onDialog;

private:
    QList<QMessageBox::StandardButton> m_answers;
    // Declared last and so destroyed first: no tick can come once the lists and the callback above
    // are gone.
    QTimer m_timer;
};

// A program folder with the given test scripts, one that the unprivileged
// runs can enter too where such a folder can be made.
std::unique_ptr<QTemporaryDir> programFolder(const QStringList &scripts)
{
    // A null result means that no such folder could be made; the folder is then created beside the
    // program folder instead.
    auto dir = MakeReachableFolder(QStringLiteral("trasvel-test"), nullptr);
    if (!dir) {
        // Qt replaces the X characters with random ones and opens the folder to its owner alone.
        // The mode 0755 set afterwards lets other users enter and read it.
        dir = std::make_unique<QTemporaryDir>(QDir(binDir()).filePath(QStringLiteral("../trasvel-test-XXXXXX")));
        ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
    }
    for (const QString &s : scripts)
        QFile::copy(scriptDir() + QLatin1Char('/') + s, dir->filePath(s));
    // The folder is deleted together with the returned object, so the caller has to keep it as
    // long as a window or child process uses the path.
    return dir;
}

// A program folder with tc1.cdef whose script talks to the given port.
std::unique_ptr<QTemporaryDir> folderWithPort(quint16 port)
{
    auto folder = programFolder({});
    QFile in(scriptDir() + QStringLiteral("/tc1.cdef"));
    QFile out(folder->filePath(QStringLiteral("tc1.cdef")));
    // The port is replaced as text: for port 40123 the line "PORT=2323" becomes "PORT=40123". A
    // script without exactly that text would be copied unchanged. The output file is closed when
    // the function ends, so its content is complete before a window reads it.
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
        out.write(in.readAll().replace("PORT=2323", "PORT=" + QByteArray::number(port)));
    return folder;
}

// Entries missing from a short list empty their field, since value(i) gives an empty string beyond
// the end. No key presses are sent; typing is tested separately in MacFieldsAreFilledToTwoDigits.
void setFields(Tmain &w, const QStringList &mac, const QStringList &ip)
{
    for (int i = 0; i < 6; ++i)
        w.e_mac[i]->setText(mac.value(i));
    for (int i = 0; i < 4; ++i)
        w.e_ip[i]->setText(ip.value(i));
}

// Holds a configurator whose end is recorded instead of leaving the event loop, so that the test
// can go on and look at it. The callback points to this object, which therefore must not be moved
// or copied away.
struct Window
{
    std::unique_ptr<Tmain> w;
    // Stays -1 until the callback runs, which tells "not ended" from an end with code 0.
    int ended = -1;
    Window(const QString &folder, const QStringList &args = {QStringLiteral("trasvel")})
    {
        // Created in the body, when ended already has its -1. In the initializer list w would come
        // first, and a code reported from within the Tmain constructor would be overwritten by the
        // -1.
        w = std::make_unique<Tmain>(folder, args, [this](int code) { ended = code; });
        // Follows main(): a window whose constructor has already ended the program is not shown.
        if (w->ExitCode() < 0)
            w->show();
    }
};

void skipWithoutRight()
{
    // The path names no helper, so what counts here is the right of the test process itself.
    if (!CheckAdmin(QStringLiteral("/nonexistent")))
        GTEST_SKIP() << "the test process may not create static ARP entries (run as root)";
}

// Four replies, each ended by a carriage return without a line feed: the password, then one value
// for each of the three command prompts that are answered.
const QByteArray kExpectedBytes = "KTunDRAV6153\r9600\r2\r255.255.255.0\r";
// What the converter sends, one text at a time. The first begins with the telnet command IAC DO
// ECHO (ff fd 01) ahead of the password prompt. Four texts ask for a reply; the fifth closes the
// dialogue and gets none, which fits the four replies above.
const QList<QByteArray> kPeerTexts = {"\xff\xfd\x01Password: ", "cmd> ", "cmd> ", "cmd> ", "cmd> saved\r\n"};

} // namespace

TEST(Trasvel, ModelsAndExitCodes)
{
    skipWithoutRight();
    {
        // A version-1 script is skipped.
        auto folder = programFolder({"tc1.cdef", "old_v1.cdef"});
        Window win(folder->path());
        EXPECT_EQ(win.w->ExitCode(), -1);
        ASSERT_EQ(win.w->lb_Types->count(), 1);
        EXPECT_EQ(win.w->lb_Types->item(0)->text(), QStringLiteral("Test converter TC-1"));
    }
    {
        // Has to exist before the window, because the message already appears inside the Tmain
        // constructor and would wait there for a click.
        BoxAnswerer boxes;
        auto folder = programFolder({"old_v1.cdef"});
        Window win(folder->path());
        EXPECT_EQ(win.w->ExitCode(), 1);
        EXPECT_EQ(win.ended, 1);
        EXPECT_EQ(boxes.texts, QStringList{"No converter definition files (.cdef) found!\r\nTerminating application!"});
    }
    // A parse fault ends with 2, a missing header value with 3, when the script is to run.
    const struct
    {
        const char *script;
        const char *text;
        int code;
    } faults[] = {
        {"no_events.cdef", "Failure during parsing of settings script,\r\nterminating application!", 2},
        {"no_parity.cdef", "Settings script is incomplete,\r\nterminating application!", 3},
    };
    // Both scripts have a valid header, so they are listed and can be chosen. The fault shows only
    // when the script is to run, which is why exit code -1 and step 2 are required before that.
    for (const auto &f : faults) {
        SCOPED_TRACE(f.script);
        BoxAnswerer boxes;
        auto folder = programFolder({QString::fromLatin1(f.script)});
        Window win(folder->path());
        ASSERT_EQ(win.w->ExitCode(), -1);
        win.w->b_NextClick();
        ASSERT_EQ(win.w->Step(), 2);
        // Called directly to leave out the address check, the ARP entry and the pings, which have
        // no part in a script fault.
        win.w->StartTelnetConfiguration();
        EXPECT_EQ(win.w->ExitCode(), f.code);
        EXPECT_EQ(win.ended, f.code);
        EXPECT_EQ(boxes.texts, QStringList{QString::fromLatin1(f.text)});
    }
}

TEST(Trasvel, MacFieldsAreFilledToTwoDigits)
{
    skipWithoutRight();
    auto folder = programFolder({"tc1.cdef"});
    Window win(folder->path());
    win.w->b_NextClick();
    ASSERT_EQ(win.w->Step(), 2);
    // Defaults, and typing turns letters to upper case.
    EXPECT_EQ(win.w->e_mac[0]->text(), QStringLiteral("00"));
    EXPECT_EQ(win.w->e_mac[1]->text(), QStringLiteral("C0"));
    EXPECT_EQ(win.w->e_mac[2]->text(), QStringLiteral("3D"));
    // The "a" is turned into "A" and the "g" is refused as no hexadecimal digit, so one character
    // remains of the two keys.
    QTest::keyClicks(win.w->e_mac[3], QStringLiteral("ag"));
    EXPECT_EQ(win.w->e_mac[3]->text(), QStringLiteral("A"));
    setFields(*win.w, {"0", "C0", "3D", "1", "2", "3"}, {"127", "0", "0", "5"});
    BoxAnswerer boxes;
    EXPECT_TRUE(win.w->ValidateAddressInput());
    EXPECT_TRUE(boxes.texts.isEmpty());
    QStringList mac;
    for (QLineEdit *e : win.w->e_mac)
        mac << e->text();
    EXPECT_EQ(mac, (QStringList{"00", "C0", "3D", "01", "02", "03"}));
}

TEST(Trasvel, AddressMessagesOnNamespaceAdapters)
{
    skipWithoutRight();
    if (const QString why = NetNamespaceUnavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TVethPair pair;
    // End a gets an address and a /24 network, which makes 192.168.0.x the one range that the
    // converter address may come from.
    ASSERT_TRUE(pair.Setup(QStringLiteral("192.168.0.10/24"), QString()));
    // Entered before the window is made, so that the adapter list shows the interfaces of
    // namespace a and not those of the host.
    TNetNamespaceScope in(pair.a);
    ASSERT_TRUE(in.Ok());
    auto folder = programFolder({"tc1.cdef"});
    Window win(folder->path());
    win.w->b_NextClick(); // the adapter list is read here, in the namespace
    ASSERT_EQ(win.w->Step(), 2);
    const QStringList mac = {"00", "C0", "3D", "11", "22", "33"};
    const struct
    {
        QStringList ip;
        const char *message;
    } cases[] = {
        {{"192", "168", "", "5"}, "Wrong MAC or IP-Address! All fields must be filed out."},
        {{"192", "168", "0", "256"}, "Wrong IP-Address! Each part must be within the range of 1-255."},
        {{"0", "0", "0", "0"}, "Broadcast IP-Addresses (e.g. 0.0.0.0) are not allowed!"},
        {{"10", "0", "0", "5"},
         "Wrong IP-Address! The new IP-Adress of the converter you gave does not belong to any network this computer "
         "is connected to! You may check the available networks with the Linux commandline utility \"ip address\"."},
        {{"192", "168", "0", "5"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ip.join('.').toStdString());
        setFields(*win.w, mac, c.ip);
        // A new one for each case, so that texts holds the messages of this click alone.
        BoxAnswerer boxes;
        win.w->b_NextClick();
        if (c.message) {
            EXPECT_EQ(win.w->Step(), 2);
            EXPECT_EQ(boxes.texts, QStringList{QString::fromLatin1(c.message)});
        } else {
            EXPECT_EQ(win.w->Step(), 3);
            EXPECT_TRUE(boxes.texts.isEmpty());
            // IPIndex() is the kernel's interface index of the adapter whose network fits, not a
            // position in the adapter list.
            EXPECT_EQ(win.w->IPIndex(), pair.a.IfIndex(QStringLiteral("vqa")));
        }
    }
}

TEST(Trasvel, HiddenSwitchShowsTheTerminal)
{
    skipWithoutRight();
    // The second argument is the counter-check: an unknown switch must not open the terminal
    // window.
    for (const char *arg : {"/quintvoltrace", "/other"}) {
        SCOPED_TRACE(arg);
        TFakeConverterPeer peer(kPeerTexts);
        ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
        auto folder = folderWithPort(peer.Port());
        Window win(folder->path(), {QStringLiteral("trasvel"), QString::fromLatin1(arg)});
        win.w->b_NextClick();
        setFields(*win.w, {"00", "C0", "3D", "01", "02", "03"}, {"127", "0", "0", "1"});
        // Checked without the Next button, so the window stays on page 2 and no ARP entry or ping
        // is needed for the loopback address.
        ASSERT_TRUE(win.w->ValidateAddressInput());
        BoxAnswerer boxes;
        // Returns when the run is over. Its wait also serves the peer, which lives in the same
        // thread, so the status can be read right after the call.
        win.w->StartTelnetConfiguration();
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_EQ(win.w->l_Action->text(), QStringLiteral("Configuration done. Click \"finish\"."));
        if (QByteArray(arg) == "/quintvoltrace") {
            ASSERT_TRUE(win.w->TelnetWindow);
            EXPECT_TRUE(win.w->TelnetWindow->isVisible());
            EXPECT_EQ(win.w->TelnetWindow->windowTitle(), QStringLiteral("Telnet"));
            const QString text = win.w->TelnetWindow->Text();
            // The password appears as twelve stars, one for each of its characters, while the
            // later replies are shown as sent. The next check makes sure that no clear text
            // slipped in elsewhere.
            EXPECT_TRUE(text.contains(QStringLiteral("Password: ************\ncmd> 9600\ncmd> 2"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("KTunDRAV")));
        } else {
            EXPECT_FALSE(win.w->TelnetWindow);
        }
    }
}

namespace {

// The whole run of the configurator in the current namespace; the converter
// has the MAC 02:C0:3D:11:22:33 and is to get 192.168.0.50.
void runWholeFlow(const QString &folder)
{
    // Made before the window so that a message from the constructor is answered too; its text then
    // explains a failed exit code check.
    BoxAnswerer boxes;
    Window win(folder);
    ASSERT_EQ(win.w->ExitCode(), -1) << boxes.texts.join('|').toStdString();
    win.w->b_NextClick();
    setFields(*win.w, {"02", "C0", "3D", "11", "22", "33"}, {"192", "168", "0", "50"});
    win.w->b_NextClick();
    ASSERT_EQ(win.w->Step(), 3) << boxes.texts.join('|').toStdString();
    // The click blocks until the pings are done. The result and the enabled button can therefore
    // be checked at once, without a wait in the test.
    win.w->b_NextClick(); // ARP entry and pings
    ASSERT_EQ(win.w->Step(), 4);
    EXPECT_EQ(win.w->l_AssignStatus->text(), QStringLiteral("IP Address successfully assigned."));
    EXPECT_TRUE(win.w->b_Next->isEnabled());
    win.w->b_NextClick(); // the script
    ASSERT_EQ(win.w->Step(), 5);
    EXPECT_EQ(win.w->l_Action->text(), QStringLiteral("Configuration done. Click \"finish\"."));
    EXPECT_EQ(win.w->b_Next->text(), QStringLiteral("F&inish"));
    // The same button now carries the finish label, and this click ends the program with code 0.
    win.w->b_NextClick();
    EXPECT_EQ(win.ended, 0);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

// The converter is a process of its own in namespace b, with the configurator's side in namespace
// a. Its end of the link has a MAC but no address at first, so a ping can be answered only after
// the fake converter has taken over the address from the static ARP entry.
class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = NetNamespaceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(m_pair.Setup(QStringLiteral("192.168.0.10/24"), QString(), QStringLiteral("02:c0:3d:11:22:33")));
        // Linux keeps the range of groups that may open ICMP datagram sockets separately for each
        // network namespace, and by default no group is in it. Without this call the run as user
        // nobody could not ping.
        ASSERT_TRUE(m_pair.a.AllowPingSockets());
        m_folder = programFolder({"tc1.cdef"});
        m_received = m_folder->filePath(QStringLiteral("received.bin"));
        // The port 2323 has to match the PORT line of tc1.cdef, which is used unchanged here. The
        // last fixed argument is the file that received() reads.
        QStringList args = {"netns", "exec", m_pair.b.Name(), QDir(binDir()).filePath("fakeconverter"), "vqb", "24",
                            "2323", m_received};
        // The first text holds bytes such as ff that do not pass reliably as argument text, so the
        // texts travel percent-encoded.
        for (const QByteArray &t : kPeerTexts)
            args << QString::fromLatin1(t.toPercentEncoding());
        m_converter.start(QStringLiteral("ip"), args);
        ASSERT_TRUE(m_converter.waitForStarted(10000));
    }
    void TearDown() override
    {
        // GoogleTest also runs TearDown after a SetUp that skipped or failed, when the converter
        // may never have been started.
        if (m_converter.state() != QProcess::NotRunning) {
            m_converter.kill();
            m_converter.waitForFinished(10000);
        }
    }

    // What the converter received, once it holds the expected bytes (or the time is up).
    QByteArray received()
    {
        // A file that does not exist yet reads as empty, the same as one without data.
        auto read = [this] {
            QFile f(m_received);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The folder is watched and not the file, because the file may not exist yet when the wait
        // begins.
        QFileSystemWatcher watcher({m_folder->path()});
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
            if (read() == kExpectedBytes)
                loop.quit();
        });
        // Checked after the watcher is in place: data that was complete earlier raises no signal,
        // and without this check the loop would sit out the whole time limit.
        if (read() != kExpectedBytes) {
            limit.start(20000);
            loop.exec();
        }
        // Read once more, so that after a time-out the failed comparison shows what did arrive.
        return read();
    }

    // Gives the kernel's line for the converter address without the line end, or an empty string
    // when there is no entry. PERMANENT in it marks a static entry, one that does not age out.
    QString neigh()
    {
        QString out;
        m_pair.a.Ip({"neigh", "show", "192.168.0.50", "dev", "vqa"}, &out);
        return out.trimmed();
    }

    TVethPair m_pair;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_received;
    QProcess m_converter;
};

} // namespace

TEST_F(EndToEnd, AsRoot)
{
    {
        TNetNamespaceScope in(m_pair.a);
        ASSERT_TRUE(in.Ok());
        // The folder holds the script but no helper, so the ARP entry has to be written with the
        // process's own right.
        runWholeFlow(m_folder->path());
    }
    EXPECT_EQ(received(), kExpectedBytes);
    EXPECT_EQ(neigh(), QStringLiteral("192.168.0.50 lladdr 02:c0:3d:11:22:33 PERMANENT"));
    EXPECT_EQ(QString::fromLocal8Bit(m_converter.readAllStandardOutput()), QStringLiteral("address 192.168.0.50\n"));
}

TEST_F(EndToEnd, AsUnprivilegedMemberWithTheInstalledHelper)
{
    if (const QString why = ReachableFolderUnavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // User nobody runs a copy of this program in the folder it can enter.
    const QString self = CopyProgramInto(QCoreApplication::applicationFilePath(), m_folder->path());
    ASSERT_FALSE(self.isEmpty());
    const QString helper = m_folder->filePath(QStringLiteral("halvrin"));
    // A copy is set up, so the installer changes this file and leaves the built helper as it was.
    ASSERT_TRUE(QFile::copy(QDir(binDir()).filePath(QStringLiteral("halvrin")), helper));
    ASSERT_EQ(QProcess::execute(QDir(binDir()).filePath(QStringLiteral("install-halvrin")), {"--group", "nogroup", helper}), 0);
    // This test program again, as user nobody in group nogroup, inside namespace a.
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VQ_TRASVEL_INNER_FOLDER"), m_folder->path());
    env.insert(QStringLiteral("HOME"), m_folder->path());
    // The runtime folder belongs to the calling user and is closed to user nobody; HOME is pointed
    // to a folder that nobody can enter.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    inner.setProcessEnvironment(env);
    // The order matters: entering the namespace needs root, so setpriv gives up the user and
    // groups only afterwards. The shell gets the program path as $0 and the filter as $1 and
    // replaces itself with the program, whose exit code thus comes back unchanged.
    inner.start(QStringLiteral("ip"), {"netns", "exec", m_pair.a.Name(), "setpriv", "--reuid=65534", "--regid=65534",
                                       "--groups=65534", "--", "/bin/sh", "-c", "exec \"$0\" \"$@\"", self,
                                       "--gtest_filter=EndToEndInner.InnerRun"});
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(inner.readAllStandardOutput() + inner.readAllStandardError());
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough, because a skipped test ends with 0 as well. GoogleTest would then
    // report "0 tests" as passed instead of 1.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_EQ(received(), kExpectedBytes);
    EXPECT_EQ(neigh(), QStringLiteral("192.168.0.50 lladdr 02:c0:3d:11:22:33 PERMANENT"));
}

// The unprivileged half of the test above (skipped when run on its own).
TEST(EndToEndInner, InnerRun)
{
    const QString folder = QString::fromLocal8Bit(qgetenv("VQ_TRASVEL_INNER_FOLDER"));
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only inside EndToEnd.AsUnprivilegedMemberWithTheInstalledHelper";
    // These two checks give the run its meaning: the process itself is not elevated, so the right
    // found next comes through the installed helper.
    EXPECT_FALSE(IsProcessElevated());
    EXPECT_TRUE(CheckAdmin(QDir(folder).filePath(QStringLiteral("halvrin"))));
    runWholeFlow(folder);
}

namespace {

// Runs an action once, from the event loop, as soon as a condition holds.
class WhenThen
{
public:
    WhenThen(std::function<bool()> condition, std::function<void()> action)
    {
        // The timer fires in whatever event loop is running, also one inside a blocking call. The
        // functions usually hold references to the test's variables, so this object has to be
        // destroyed before them.
        QObject::connect(&m_timer, &QTimer::timeout, [this, condition = std::move(condition), action = std::move(action)] {
            if (!condition())
                return;
            // Stopped and marked before the action runs. An action that opens an event loop of its
            // own would otherwise be started again by the next tick.
            m_timer.stop();
            m_done = true;
            action();
        });
        m_timer.start(10);
    }
    bool Done() const { return m_done; }

private:
    QTimer m_timer;
    bool m_done = false;
};

// Searches the children at any depth. The text has to include the mnemonic sign, as in "&Exit";
// without a match the result is null.
QAction *menuAction(Tmain &w, const QString &text)
{
    for (QAction *a : w.findChildren<QAction *>()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

enum class EndBy { CancelButton, ExitMenu, CloseWindow };

const char *endByName(EndBy how)
{
    return how == EndBy::CancelButton ? "Cancel" : how == EndBy::ExitMenu ? "File/Exit" : "window closed";
}

// Goes through the same widgets as the operator. click() does nothing on a disabled button, so
// CancelButton is of use only where Cancel is enabled.
void endBy(Tmain &w, EndBy how)
{
    switch (how) {
    case EndBy::CancelButton:
        w.b_Cancel->click();
        break;
    case EndBy::ExitMenu:
        menuAction(w, QStringLiteral("&Exit"))->trigger();
        break;
    case EndBy::CloseWindow:
        w.close();
        break;
    }
}

// The MAC of end b of the link in the network tests. The loopback tests need it merely to fill the
// fields.
const QStringList kMac = {"02", "C0", "3D", "11", "22", "33"};

} // namespace

// Without the right to write static ARP entries (a helper beside the program
// without the capability does not count) the program says so and ends with 4.
// As root the check runs again in a child as user nobody.
TEST(Trasvel, WithoutTheRightItSaysSoAndEnds)
{
    // Tells the two roles of this test apart: set means the child run as user nobody, which goes
    // straight to the checks at the end; empty means the outer run, which prepares the folder
    // first.
    QString folder = QString::fromLocal8Bit(qgetenv("VQ_TRASVEL_NORIGHT_FOLDER"));
    std::unique_ptr<QTemporaryDir> made;
    if (folder.isEmpty()) {
        made = programFolder({"tc1.cdef"});
        const QString helper = made->filePath(QStringLiteral("halvrin"));
        ASSERT_TRUE(QFile::copy(QDir(binDir()).filePath(QStringLiteral("halvrin")), helper));
        // The helper copy has no capability, so a positive answer means that the process holds the
        // right itself. Root then hands the test to a child without it; another user cannot, and
        // skips.
        if (CheckAdmin(helper)) {
            if (::geteuid() != 0) {
                GTEST_SKIP() << "the test process holds the right and cannot give it up (run as root)";
            }
            if (const QString why = ReachableFolderUnavailableReason(); !why.isEmpty())
                GTEST_SKIP() << why.toStdString();
            const QString self = CopyProgramInto(QCoreApplication::applicationFilePath(), made->path());
            ASSERT_FALSE(self.isEmpty());
            QProcess inner;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VQ_TRASVEL_NORIGHT_FOLDER"), made->path());
            env.insert(QStringLiteral("HOME"), made->path());
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            inner.setProcessEnvironment(env);
            inner.start(QStringLiteral("setpriv"),
                        {"--reuid=65534", "--regid=65534", "--groups=65534", "--", self,
                         "--gtest_filter=Trasvel.WithoutTheRightItSaysSoAndEnds"});
            ASSERT_TRUE(inner.waitForFinished(120000));
            const QString output = QString::fromLocal8Bit(inner.readAllStandardOutput() + inner.readAllStandardError());
            EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
            // Guards against a child that skipped its checks, which would also return 0.
            EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
            return;
        }
        folder = made->path();
    }
    BoxAnswerer boxes;
    Window win(folder);
    EXPECT_EQ(win.w->ExitCode(), 4);
    EXPECT_EQ(win.ended, 4);
    EXPECT_EQ(boxes.texts, QStringList{"You must be administrator to run this application!"});
    // An empty list shows that the right is checked before the models are loaded: the folder does
    // hold a valid script.
    EXPECT_EQ(win.w->lb_Types->count(), 0);
    EXPECT_FALSE(win.w->isVisible());
}

TEST(Trasvel, AboutBoxFromTheMenu)
{
    skipWithoutRight();
    auto folder = programFolder({"tc1.cdef"});
    Window win(folder->path());
    BoxAnswerer boxes;
    QStringList shown;
    boxes.onDialog = [&](QDialog *d) {
        auto *info = qobject_cast<TInfoForm *>(d);
        // Folds three conditions into one text: the dialog's class, its parent and its being
        // modal. If one fails, "other" is recorded and the comparison with "Info" fails. The
        // dialog is closed either way, so trigger() returns.
        shown << (info && d->parentWidget() == win.w.get() && d->isModal() ? d->windowTitle() : QStringLiteral("other"));
        info ? info->b_Close->click() : d->reject();
    };
    QAction *about = menuAction(*win.w, QStringLiteral("&About"));
    ASSERT_TRUE(about);
    about->trigger(); // returns when the box is closed
    EXPECT_EQ(shown, QStringList{"Info"});
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(win.w->ExitCode(), -1);
    EXPECT_TRUE(win.w->isVisible());
}

// No model chosen, or its script gone since the list was read: a message, the
// first page stays, and the next click after the cause is removed goes on.
TEST(Trasvel, FirstPageMessages)
{
    skipWithoutRight();
    for (bool fileGone : {false, true}) {
        SCOPED_TRACE(fileGone ? "script gone" : "nothing selected");
        auto folder = programFolder({"tc1.cdef"});
        const QString script = folder->filePath(QStringLiteral("tc1.cdef"));
        Window win(folder->path());
        // The file is moved after the window has read its list, so the entry is still there but
        // loading fails. ASSERT_TRUE contains an if of its own, which GoogleTest guards so that
        // the else below still belongs to this one.
        if (fileGone)
            ASSERT_TRUE(QFile::rename(script, script + QStringLiteral(".away")));
        else
            win.w->lb_Types->setCurrentRow(-1);
        BoxAnswerer boxes;
        win.w->b_NextClick();
        EXPECT_EQ(win.w->Step(), 1);
        EXPECT_EQ(win.w->Pages->currentIndex(), 0);
        EXPECT_EQ(boxes.texts, QStringList{fileGone ? QStringLiteral("Failure during loading of ") + script
                                                          + QStringLiteral(": No such file or directory")
                                                    : QStringLiteral("Select a converter type first!")});
        if (fileGone)
            ASSERT_TRUE(QFile::rename(script + QStringLiteral(".away"), script));
        else
            win.w->lb_Types->setCurrentRow(0);
        win.w->b_NextClick();
        EXPECT_EQ(win.w->Step(), 2);
        EXPECT_EQ(win.w->Pages->currentIndex(), 1);
        // Still one message: the second click went on without adding another.
        EXPECT_EQ(boxes.texts.size(), 1);
    }
}

// The script run ends in the middle of a wait (the converter asked for the
// password and then says nothing): no message, no failure shown, and the
// converter's session is closed so that no command follows a late prompt.
TEST(Trasvel, CancelExitOrCloseEndTheScriptWait)
{
    skipWithoutRight();
    for (EndBy how : {EndBy::CancelButton, EndBy::ExitMenu, EndBy::CloseWindow}) {
        SCOPED_TRACE(endByName(how));
        TFakeConverterPeer peer({"Password: "});
        ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
        bool gone = false;
        QObject::connect(&peer, &TFakeConverterPeer::ClientGone, [&] { gone = true; });
        auto folder = folderWithPort(peer.Port());
        Window win(folder->path());
        // Far longer than the test needs, so that the end comes from the operator's action and not
        // from the time limit.
        win.w->TelnetRunTimeoutMs = 20000;
        win.w->b_NextClick();
        setFields(*win.w, kMac, {"127", "0", "0", "1"});
        ASSERT_TRUE(win.w->ValidateAddressInput());
        BoxAnswerer boxes;
        // Set up before the run starts, since the next call blocks. The carriage return shows that
        // the password has been sent and that the run now waits for a prompt that never comes.
        WhenThen end([&] { return peer.ReceivedData().endsWith('\r'); }, [&] { endBy(*win.w, how); });
        win.w->StartTelnetConfiguration();
        EXPECT_TRUE(end.Done());
        EXPECT_EQ(win.ended, 0);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
        EXPECT_FALSE(win.w->l_Action->text().contains(QStringLiteral("failed"))) << win.w->l_Action->text().toStdString();
        // The session may already have closed during the run. Waiting for the signal then would
        // last the full 10 seconds, hence the flag that is set from the start.
        if (!gone) {
            QEventLoop loop;
            QObject::connect(&peer, &TFakeConverterPeer::ClientGone, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_TRUE(gone);
        // One carriage return means that the password was sent and no command after it.
        EXPECT_EQ(peer.ReceivedData().count('\r'), 1);
    }
}

// A run that fails ends red with its message; the operator finishes from there.
TEST(Trasvel, FailedScriptRunShownInRed)
{
    skipWithoutRight();
    const struct
    {
        bool listening;
        const char *message;
        const char *status;
    } cases[] = {
        {false,
         "Cannot connect to the device. Make sure that the device is properly connected and nobody else is connected "
         "yet then run this configuration program again.",
         "Configuration failed (connection)! Click \"finish\"."},
        {true,
         "Timeout during configuration. The configuration process took too long. Make sure that the device is "
         "properly connected then run this configuration program again.",
         "Configuration failed (timeout)! Click \"finish\"."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        TFakeConverterPeer peer({}); // connects and never prompts
        ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
        quint16 port = peer.Port();
        if (!c.listening) {
            // Borrows a free port from the system and gives it back at the end of the block.
            // Nobody listens there afterwards, so the connection is refused at once.
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        auto folder = folderWithPort(port);
        Window win(folder->path());
        win.w->TelnetRunTimeoutMs = 300; // the converter stays silent: the time-out is the outcome
        win.w->b_NextClick();
        setFields(*win.w, kMac, {"127", "0", "0", "1"});
        ASSERT_TRUE(win.w->ValidateAddressInput());
        BoxAnswerer boxes;
        win.w->StartTelnetConfiguration();
        EXPECT_EQ(boxes.texts, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(win.w->l_Action->text(), QString::fromLatin1(c.status));
        EXPECT_EQ(win.w->l_Action->styleSheet(), QStringLiteral("color: red;"));
        // After a failure the operator can still finish but no longer cancel, and the program has
        // not ended by itself.
        EXPECT_TRUE(win.w->b_Next->isEnabled());
        EXPECT_FALSE(win.w->b_Cancel->isEnabled());
        EXPECT_EQ(win.ended, -1);
    }
}

namespace {

// The address step in namespace a; behind the veth, namespace b holds the
// converter's MAC but nobody answers for an address.
class AddressStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = NetNamespaceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(m_pair.Setup(QStringLiteral("192.168.0.10/24"), QString(), QStringLiteral("02:c0:3d:11:22:33")));
        ASSERT_TRUE(m_pair.a.AllowPingSockets());
        m_folder = programFolder({"tc1.cdef"});
        // Kept as a member so that the whole test body runs in namespace a.
        m_in = std::make_unique<TNetNamespaceScope>(m_pair.a);
        ASSERT_TRUE(m_in->Ok());
    }

    // Page 3 with the MAC and 192.168.0.<last>; the ARP table of vqa emptied.
    void toPage3(Window &win, const QStringList &mac, const QString &last)
    {
        // Without "nud all" the flush leaves out permanent entries. A static entry from the
        // previous case would then stay and make the next one fail with "File exists".
        ASSERT_TRUE(m_pair.a.Ip({"neigh", "flush", "dev", "vqa", "nud", "all"}));
        win.w->b_NextClick();
        setFields(*win.w, mac, {"192", "168", "0", last});
        win.w->b_NextClick();
        ASSERT_EQ(win.w->Step(), 3);
    }

    QString neigh(const QString &address)
    {
        QString out;
        m_pair.a.Ip({"neigh", "show", address, "dev", "vqa"}, &out);
        return out.trimmed();
    }

    TVethPair m_pair;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Declared last and so destroyed first: the thread leaves namespace a before the link and its
    // namespaces are taken down.
    std::unique_ptr<TNetNamespaceScope> m_in;
};

} // namespace

// The helper refuses the entry: its reason in the message, no ping, the ARP
// table as it was.
TEST_F(AddressStep, RefusedArpEntryIsReported)
{
    const struct
    {
        QStringList mac;
        const char *last;
        bool existing;
        const char *reason;
    } cases[] = {
        {kMac, "10", false, "The address is the interface's own address"},
        {{"01", "C0", "3D", "11", "22", "33"}, "50", false,
         "Invalid MAC address \"01C03D112233\": not the address of a single device"},
        {kMac, "50", true, "File exists"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        Window win(m_folder->path());
        toPage3(win, c.mac, QString::fromLatin1(c.last));
        const QString address = QStringLiteral("192.168.0.") + QString::fromLatin1(c.last);
        if (c.existing) {
            // Added after toPage3(), which empties the ARP table.
            ASSERT_TRUE(m_pair.a.Ip({"neigh", "add", address, "lladdr", "02:00:00:00:00:01", "dev", "vqa", "nud", "permanent"}));
        }
        const QString before = neigh(address);
        BoxAnswerer boxes;
        win.w->b_NextClick();
        // The window moves to page 4 before the entry is tried, so a refusal is reported there.
        // The status text stays at its first stage, which shows that the pings were not begun.
        EXPECT_EQ(win.w->Step(), 4);
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Could not create necessary ARP entry: ") + QString::fromLatin1(c.reason)});
        EXPECT_EQ(win.w->l_AssignStatus->text(), QStringLiteral("Creating ARP entry..."));
        EXPECT_EQ(neigh(address), before);
    }
}

// Four unanswered pings ask whether to repeat: Yes sends four more, No ends.
TEST_F(AddressStep, RepeatQuestionAfterFourFailedPings)
{
    const QString question = QStringLiteral(
        "The IP-Address was not assigned correctly. Do you want to repeat this step? Otherwise the wizard will be "
        "closed and the converter won't be ready for useage. \n\rThe last failure was: Failure: Request timed out");
    const struct
    {
        QList<QMessageBox::StandardButton> answers;
        int questions;
    } cases[] = {
        {{QMessageBox::No}, 1},
        {{QMessageBox::Yes, QMessageBox::No}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.questions);
        Window win(m_folder->path());
        // Four time-outs take about 0.4 s here; with the default of 4000 ms one round would take
        // 16 s.
        win.w->PingTimeoutMs = 100; // nobody answers: the time-out is the outcome
        toPage3(win, kMac, QStringLiteral("50"));
        BoxAnswerer boxes(c.answers);
        win.w->b_NextClick();
        // Builds a list with the question repeated as often as it is expected, so the number of
        // boxes and their texts are compared together.
        EXPECT_EQ(boxes.texts, QStringList(c.questions, question));
        EXPECT_EQ(win.ended, 0);
        // Four after the second round too: the bar counts the pings of one round, not the eight
        // sent in total.
        EXPECT_EQ(win.w->pb_Assign->value(), 4);
        EXPECT_EQ(win.w->l_AssignStatus->text(), QStringLiteral("Failure: Request timed out"));
        EXPECT_EQ(win.w->l_AssignStatus->styleSheet(), QStringLiteral("color: red;"));
    }
}

// File/Exit or closing the window ends the wait for a ping at once (Cancel is
// disabled while the pings run).
TEST_F(AddressStep, ExitOrCloseEndThePingWait)
{
    for (EndBy how : {EndBy::ExitMenu, EndBy::CloseWindow}) {
        SCOPED_TRACE(endByName(how));
        Window win(m_folder->path());
        win.w->PingTimeoutMs = 20000;
        toPage3(win, kMac, QStringLiteral("50"));
        BoxAnswerer boxes;
        // Starts as true, so the check below also fails if the action never ran.
        bool cancelEnabled = true;
        // This text appears once the ARP entry has been written, so the window is ended during the
        // ping phase and not before it.
        WhenThen end([&] { return win.w->l_AssignStatus->text() == QStringLiteral("Assigning and verifying address..."); },
                     [&] {
                         cancelEnabled = win.w->b_Cancel->isEnabled();
                         endBy(*win.w, how);
                     });
        win.w->b_NextClick();
        EXPECT_TRUE(end.Done());
        EXPECT_FALSE(cancelEnabled);
        EXPECT_EQ(win.ended, 0);
        // No ping had finished yet, so the wait was broken off and did not run out.
        EXPECT_EQ(win.w->pb_Assign->value(), 0);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
        EXPECT_FALSE(win.w->isVisible());
    }
}

int main(int argc, char **argv)
{
    // The application object comes first because the widgets, timers and program paths used by the
    // tests depend on it. GoogleTest then reads its own options, among them the filter that the
    // child runs are started with.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
