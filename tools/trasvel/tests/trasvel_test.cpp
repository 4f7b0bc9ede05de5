// The converter configurator offscreen: its model list and exit codes, the
// address fields and their messages, the hidden terminal switch, and the
// whole run in network namespaces against a converter that takes over the
// address of the static ARP entry (as root, and as an unprivileged member of
// the helper's group). Message boxes are read and answered as they appear.

#include "FakeConverterPeer.h"
#include "NetNamespace.h"
#include "PrivilegedObject.h"
#include "TelnetTerminalWindow.h"
#include "Tmain.h"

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
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

QString binDir()
{
    const QByteArray dir = qgetenv("VENTIQ_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

QString scriptDir()
{
    return QString::fromLocal8Bit(qgetenv("VENTIQ_SOURCE_DIR")) + QStringLiteral("/testsupport/netconverter/scripts");
}

// Reads every message box that appears, answers it with the given button.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : m_answer(answer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                texts << box->text();
                QAbstractButton *b = box->button(m_answer);
                (b ? b : box->buttons().value(0))->click();
            }
        });
        m_timer.start(50);
    }
    QStringList texts;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

// A program folder with the given test scripts.
std::unique_ptr<QTemporaryDir> programFolder(const QStringList &scripts)
{
    auto dir = std::make_unique<QTemporaryDir>(QDir(binDir()).filePath(QStringLiteral("../trasvel-test-XXXXXX")));
    ::chmod(QFile::encodeName(dir->path()).constData(), 0755);
    for (const QString &s : scripts)
        QFile::copy(scriptDir() + QLatin1Char('/') + s, dir->filePath(s));
    return dir;
}

void setFields(Tmain &w, const QStringList &mac, const QStringList &ip)
{
    for (int i = 0; i < 6; ++i)
        w.e_mac[i]->setText(mac.value(i));
    for (int i = 0; i < 4; ++i)
        w.e_ip[i]->setText(ip.value(i));
}

struct Window
{
    std::unique_ptr<Tmain> w;
    int ended = -1;
    Window(const QString &folder, const QStringList &args = {QStringLiteral("trasvel")})
    {
        w = std::make_unique<Tmain>(folder, args, [this](int code) { ended = code; });
        if (w->ExitCode() < 0)
            w->show();
    }
};

void skipWithoutRight()
{
    if (!CheckAdmin(QStringLiteral("/nonexistent")))
        GTEST_SKIP() << "the test process may not create static ARP entries (run as root)";
}

const QByteArray kExpectedBytes = "KTunDRAV6153\r9600\r2\r255.255.255.0\r";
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
    for (const auto &f : faults) {
        SCOPED_TRACE(f.script);
        BoxAnswerer boxes;
        auto folder = programFolder({QString::fromLatin1(f.script)});
        Window win(folder->path());
        ASSERT_EQ(win.w->ExitCode(), -1);
        win.w->b_NextClick();
        ASSERT_EQ(win.w->Step(), 2);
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
    ASSERT_TRUE(pair.Setup(QStringLiteral("192.168.0.10/24"), QString()));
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
        BoxAnswerer boxes;
        win.w->b_NextClick();
        if (c.message) {
            EXPECT_EQ(win.w->Step(), 2);
            EXPECT_EQ(boxes.texts, QStringList{QString::fromLatin1(c.message)});
        } else {
            EXPECT_EQ(win.w->Step(), 3);
            EXPECT_TRUE(boxes.texts.isEmpty());
            EXPECT_EQ(win.w->IPIndex(), pair.a.IfIndex(QStringLiteral("vqa")));
        }
    }
}

TEST(Trasvel, HiddenSwitchShowsTheTerminal)
{
    skipWithoutRight();
    for (const char *arg : {"/quintvoltrace", "/other"}) {
        SCOPED_TRACE(arg);
        TFakeConverterPeer peer(kPeerTexts);
        ASSERT_TRUE(peer.Listen(QHostAddress::LocalHost));
        auto folder = programFolder({});
        {
            QFile in(scriptDir() + QStringLiteral("/tc1.cdef"));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            QFile out(folder->filePath(QStringLiteral("tc1.cdef")));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(in.readAll().replace("PORT=2323", "PORT=" + QByteArray::number(peer.Port())));
        }
        Window win(folder->path(), {QStringLiteral("trasvel"), QString::fromLatin1(arg)});
        win.w->b_NextClick();
        setFields(*win.w, {"00", "C0", "3D", "01", "02", "03"}, {"127", "0", "0", "1"});
        ASSERT_TRUE(win.w->ValidateAddressInput());
        BoxAnswerer boxes;
        win.w->StartTelnetConfiguration();
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_EQ(win.w->l_Action->text(), QStringLiteral("Configuration done. Click \"finish\"."));
        if (QByteArray(arg) == "/quintvoltrace") {
            ASSERT_TRUE(win.w->TelnetWindow);
            EXPECT_TRUE(win.w->TelnetWindow->isVisible());
            EXPECT_EQ(win.w->TelnetWindow->windowTitle(), QStringLiteral("Telnet"));
            const QString text = win.w->TelnetWindow->Text();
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
    BoxAnswerer boxes;
    Window win(folder);
    ASSERT_EQ(win.w->ExitCode(), -1) << boxes.texts.join('|').toStdString();
    win.w->b_NextClick();
    setFields(*win.w, {"02", "C0", "3D", "11", "22", "33"}, {"192", "168", "0", "50"});
    win.w->b_NextClick();
    ASSERT_EQ(win.w->Step(), 3) << boxes.texts.join('|').toStdString();
    win.w->b_NextClick(); // ARP entry and pings
    ASSERT_EQ(win.w->Step(), 4);
    EXPECT_EQ(win.w->l_AssignStatus->text(), QStringLiteral("IP Address successfully assigned."));
    EXPECT_TRUE(win.w->b_Next->isEnabled());
    win.w->b_NextClick(); // the script
    ASSERT_EQ(win.w->Step(), 5);
    EXPECT_EQ(win.w->l_Action->text(), QStringLiteral("Configuration done. Click \"finish\"."));
    EXPECT_EQ(win.w->b_Next->text(), QStringLiteral("F&inish"));
    win.w->b_NextClick();
    EXPECT_EQ(win.ended, 0);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = NetNamespaceUnavailableReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(m_pair.Setup(QStringLiteral("192.168.0.10/24"), QString(), QStringLiteral("02:c0:3d:11:22:33")));
        ASSERT_TRUE(m_pair.a.AllowPingSockets());
        m_folder = programFolder({"tc1.cdef"});
        m_received = m_folder->filePath(QStringLiteral("received.bin"));
        QStringList args = {"netns", "exec", m_pair.b.Name(), QDir(binDir()).filePath("fakeconverter"), "vqb", "24",
                            "2323", m_received};
        for (const QByteArray &t : kPeerTexts)
            args << QString::fromLatin1(t.toPercentEncoding());
        m_converter.start(QStringLiteral("ip"), args);
        ASSERT_TRUE(m_converter.waitForStarted(10000));
    }
    void TearDown() override
    {
        if (m_converter.state() != QProcess::NotRunning) {
            m_converter.kill();
            m_converter.waitForFinished(10000);
        }
    }

    // What the converter received, once it holds the expected bytes (or the time is up).
    QByteArray received()
    {
        auto read = [this] {
            QFile f(m_received);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QFileSystemWatcher watcher({m_folder->path()});
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
            if (read() == kExpectedBytes)
                loop.quit();
        });
        if (read() != kExpectedBytes) {
            limit.start(20000);
            loop.exec();
        }
        return read();
    }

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
        runWholeFlow(m_folder->path());
    }
    EXPECT_EQ(received(), kExpectedBytes);
    EXPECT_EQ(neigh(), QStringLiteral("192.168.0.50 lladdr 02:c0:3d:11:22:33 PERMANENT"));
    EXPECT_EQ(QString::fromLocal8Bit(m_converter.readAllStandardOutput()), QStringLiteral("address 192.168.0.50\n"));
}

TEST_F(EndToEnd, AsUnprivilegedMemberWithTheInstalledHelper)
{
    const QString helper = m_folder->filePath(QStringLiteral("halvrin"));
    ASSERT_TRUE(QFile::copy(QDir(binDir()).filePath(QStringLiteral("halvrin")), helper));
    ASSERT_EQ(QProcess::execute(QDir(binDir()).filePath(QStringLiteral("install-halvrin")), {"--group", "nogroup", helper}), 0);
    // This test program again, as user nobody in group nogroup, inside namespace a.
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VQ_TRASVEL_INNER_FOLDER"), m_folder->path());
    env.insert(QStringLiteral("HOME"), m_folder->path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    inner.setProcessEnvironment(env);
    inner.start(QStringLiteral("ip"), {"netns", "exec", m_pair.a.Name(), "setpriv", "--reuid=65534", "--regid=65534",
                                       "--groups=65534", "--", "/bin/sh", "-c", "exec \"$0\" \"$@\"",
                                       QCoreApplication::applicationFilePath(),
                                       "--gtest_filter=EndToEndInner.InnerRun"});
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(inner.readAllStandardOutput() + inner.readAllStandardError());
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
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
    EXPECT_FALSE(IsProcessElevated());
    EXPECT_TRUE(CheckAdmin(QDir(folder).filePath(QStringLiteral("halvrin"))));
    runWholeFlow(folder);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
