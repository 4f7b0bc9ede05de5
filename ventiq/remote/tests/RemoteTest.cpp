// Remote access on the real stack (harness of testsupport/ventiq): the REST
// methods and the status page over HTTP and HTTPS with curl and headless
// Chromium, the remote settings with their dialog and opc.ini, and the
// relay-box simulation. One logged-in main window serves the whole suite.

#include "testsupport/ventiq/VentiqHarness.h"

#include "gemeinsamme_bibliotheken/crypto/RemotePassword.h"
#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/UrlCoding.h"
#include "ventiq/core/tests/ForwardingMarlun.h"
#include "ventiq/remote/OPCSettings.h"
#include "ventiq/remote/RelaisboxSimulation.h"
#include "ventiq/remote/RemoteLogic.h"
#include "ventiq/remote/RemoteServer.h"
#include "ventiq/remote/RemoteWindows.h"
#include "ventiq/remote/ServerMethods.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTest>
#include <QToolBar>
#include <QLabel>
#include <QLocalSocket>
#include <QTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kRemoteUser = QStringLiteral("OPCUser");
const QString kRemotePassword = QStringLiteral("Remote-Pass-1");
const QString kDefaultPassword = QStringLiteral("Start-Remote-1");
const QString kPassPhrase = QStringLiteral("Geheim12");

struct Http
{
    int status = 0;
    QByteArray statusLine;
    QByteArray headers;
    QByteArray body;
    QByteArray Header(const QByteArray &name) const
    {
        for (const QByteArray &l : headers.split('\n'))
            if (l.toLower().startsWith(name.toLower() + ':'))
                return l.mid(name.size() + 1).trimmed();
        return QByteArray();
    }
};

// curl in its own process while the event loop serves the request.
Http curl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("-i"), QStringLiteral("--max-time"),
                                               QStringLiteral("30")}
                                         + args);
    if (!p.waitForStarted(10000))
        return {};
    (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 40000);
    const QByteArray out = p.readAllStandardOutput();
    Http r;
    const qsizetype end = out.indexOf("\r\n\r\n");
    r.headers = out.left(end);
    r.body = end < 0 ? QByteArray() : out.mid(end + 4);
    r.statusLine = r.headers.left(r.headers.indexOf("\r\n"));
    r.status = r.statusLine.split(' ').value(1).toInt();
    return r;
}

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::Any, 0);
    return s.serverPort();
}

// Length of the first whole answer in bytes, 0 while incomplete.
qsizetype answerLength(const QByteArray &in)
{
    const qsizetype end = in.indexOf("\r\n\r\n");
    if (end < 0)
        return 0;
    const qsizetype at = in.toLower().indexOf("content-length:");
    const qsizetype need = end + 4 + (at < 0 || at > end ? 0 : in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong());
    return in.size() >= need ? need : 0;
}

// One exchange over TLS from a chosen address: the answer, empty when none
// came within ms.
QByteArray tlsExchange(quint16 port, const QByteArray &request, const char *from = "127.0.0.1", int ms = 10000)
{
    QSslSocket s;
    s.setPeerVerifyMode(QSslSocket::VerifyNone); // the certificate itself is checked in the HTTPS test
    s.bind(QHostAddress(QLatin1String(from)));
    QByteArray in;
    QObject::connect(&s, &QSslSocket::encrypted, [&] { s.write(request); });
    QObject::connect(&s, &QSslSocket::readyRead, [&] { in += s.readAll(); });
    s.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    (void)QTest::qWaitFor([&] { return answerLength(in) > 0; }, ms);
    return in.left(answerLength(in));
}

// A raw client on loopback from a chosen 127.x address, non-blocking, so
// that the event loop of the servers runs while it waits.
struct RawClient
{
    int fd = -1;
    QByteArray in;
    bool closed = false;

    RawClient(quint16 port, const char *from = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &a.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS))
            closed = true;
    }
    RawClient(const RawClient &) = delete;
    ~RawClient()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool Send(const QByteArray &bytes, int ms = 10000)
    {
        qsizetype done = 0;
        QElapsedTimer t;
        t.start();
        while (done < bytes.size() && t.elapsed() < ms) {
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n > 0)
                done += n;
            else if (errno == EAGAIN || errno == ENOTCONN || errno == EINTR)
                QTest::qWait(2);
            else
                return false;
        }
        return done == bytes.size();
    }
    // Takes what arrived; true once the server closed (or reset) the connection.
    bool Poll()
    {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                in.append(buf, n);
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTCONN))
                closed = true;
            return closed;
        }
    }
    qsizetype AnswerLength() const { return answerLength(in); }
    // The next whole answer (empty when none came within ms).
    QByteArray Answer(int ms = 10000)
    {
        (void)QTest::qWaitFor([&] { return Poll() || AnswerLength() > 0; }, ms);
        Poll();
        const qsizetype n = AnswerLength();
        const QByteArray a = in.left(n);
        in.remove(0, n);
        return a;
    }
    bool WaitClosed(int ms) { return QTest::qWaitFor([&] { return Poll(); }, ms); }
};

int statusOf(const QByteArray &answer) { return answer.startsWith("HTTP/1.") ? answer.mid(9, 3).toInt() : 0; }

qint64 residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The limits of the servers as they were when the test began.
struct LimitsGuard
{
    TRemoteLimits saved = TRemoteHttpServer::Limits();
    ~LimitsGuard()
    {
        TRemoteHttpServer::Limits() = saved;
        TRemoteServerContainer::Instance().ResetLoginFailures();
    }
};

// Runs openssl with args in folder; its combined output, empty and a
// failure noted when it did not end well.
QByteArray opensslIn(const QString &folder, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    const bool ended = p.waitForFinished(60000);
    const QByteArray out = p.readAll();
    EXPECT_TRUE(ended && p.exitCode() == 0) << args.join(QLatin1Char(' ')).toStdString() << ": " << out.toStdString();
    return out;
}

// One TLS handshake of `openssl s_client` with the given options, run while
// the event loop serves it: the negotiated suite, empty when refused.
QByteArray sClientSuite(quint16 port, const QStringList &options)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), QStringList{QStringLiteral("s_client"), QStringLiteral("-brief"), QStringLiteral("-connect"),
                                                   QStringLiteral("127.0.0.1:%1").arg(port)}
                                           + options);
    if (!p.waitForStarted(10000))
        return "not started";
    p.closeWriteChannel();
    (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000);
    const QByteArray out = p.readAll();
    if (!out.contains("CONNECTION ESTABLISHED"))
        return QByteArray();
    const qsizetype at = out.indexOf("Ciphersuite: ");
    return at < 0 ? QByteArray("?") : out.mid(at + 13, out.indexOf('\n', at) - at - 13).trimmed();
}

// The first record a TLS client sends (its whole hello), as QSslSocket
// sends it.
QByteArray clientHello()
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return QByteArray();
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), listener.serverPort());
    if (!QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 10000))
        return QByteArray();
    std::unique_ptr<QTcpSocket> in(listener.nextPendingConnection());
    QByteArray bytes;
    auto whole = [&] { return bytes.size() >= 5 && bytes.size() >= 5 + ((uchar(bytes[3]) << 8) | uchar(bytes[4])); };
    (void)QTest::qWaitFor(
        [&] {
            bytes += in->readAll();
            return whole();
        },
        10000);
    return whole() ? bytes.left(5 + ((uchar(bytes[3]) << 8) | uchar(bytes[4]))) : QByteArray();
}

QString modbusDevice(const QString &model, int slave)
{
    QString text = model;
    text.replace(QStringLiteral("modbus 01"), QStringLiteral("modbus %1").arg(slave, 2, 10, QLatin1Char('0')));
    text.replace(QStringLiteral("holding D100 0001 address"), QStringLiteral("holding D100 %1 address").arg(slave, 4, 16, QLatin1Char('0')));
    return text;
}
} // namespace

// The form made in one language follows a change to the other (it lives as
// long as the main window): title, headings and buttons, every heading
// shown whole without scrolling.
TEST(RelaySimulation, FollowsTheProgramsLanguageAndShowsEveryHeadingWhole)
{
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    struct Unload
    {
        ~Unload() { UnloadLanguageLibrary(); } // the other cases read the texts of the source
    } unload;
    ASSERT_TRUE(ApplyLanguage(9, true, base));
    Tf_RelaisboxMockForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto texts = [&] {
        QStringList all{form.windowTitle(), form.b_ShowList->text(), form.b_TakeGrid->text()};
        for (int c = 0; c < form.sg_Relais->columnCount(); ++c)
            all << form.sg_Relais->horizontalHeaderItem(c)->text();
        return all;
    };
    auto headingsWhole = [&] {
        const QHeaderView *h = form.sg_Relais->horizontalHeader();
        for (int c = 0; c < form.sg_Relais->columnCount(); ++c)
            if (h->sectionSize(c) < h->fontMetrics().horizontalAdvance(form.sg_Relais->horizontalHeaderItem(c)->text()))
                return false;
        return h->length() <= form.sg_Relais->viewport()->width();
    };
    const QStringList english{QStringLiteral("Relay box simulation"), QStringLiteral("&Refresh view"), QStringLiteral("&Take data"),
                              QStringLiteral("Relay"), QStringLiteral("Present (0/1)"), QStringLiteral("0: missing, 1: present, 2: group w/o relay"),
                              QStringLiteral("I/O groups (hex)"), QStringLiteral("Relays (hex)"), QStringLiteral("Digital inputs (hex)")};
    EXPECT_EQ(texts(), english);
    EXPECT_TRUE(headingsWhole());
    if (const QString dir = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !dir.isEmpty())
        screenPicture(&form).save(QDir(dir).filePath(QStringLiteral("relay-simulation-en.png")));
    {
        ASSERT_TRUE(ApplyLanguage(1031, true, base));
        QApplication::processEvents();
        const QStringList shown = texts();
        EXPECT_EQ(shown[0], QStringLiteral("Simulation Relaisbox"));
        EXPECT_EQ(shown[1], QStringLiteral("&Anzeige aktualisieren"));
        EXPECT_EQ(shown[2], QStringLiteral("&Daten aktualisieren"));
        EXPECT_EQ(shown[8], QStringLiteral("Digitaleingänge (hex)"));
        EXPECT_TRUE(headingsWhole());
        if (const QString dir = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !dir.isEmpty())
            screenPicture(&form).save(QDir(dir).filePath(QStringLiteral("relay-simulation-de.png")));
    }
    ASSERT_TRUE(ApplyLanguage(9, true, base));
    QApplication::processEvents();
    EXPECT_EQ(texts(), english);
}

// The relay-box simulation on its own: grid rules and the three operations.
TEST(RelaySimulation, GridRulesAndOperations)
{
    Tf_RelaisboxMockForm form;
    auto set = [&](int row, const char *present, const char *status, const char *groups, const char *relays, const char *inputs) {
        form.sg_Relais->item(row, 1)->setText(QLatin1String(present));
        form.sg_Relais->item(row, 2)->setText(QLatin1String(status));
        form.sg_Relais->item(row, 3)->setText(QLatin1String(groups));
        form.sg_Relais->item(row, 4)->setText(QLatin1String(relays));
        form.sg_Relais->item(row, 5)->setText(QLatin1String(inputs));
    };
    // Row of box 1: "Vorhanden" 0 with status 1 is not taken; box 2 with
    // status 2 is; box 3 serves the IO groups 0 and 5; box 4 is missing.
    set(1, "0", "1", "FF", "00", "00");
    set(2, "0", "2", "02", "00", "00");
    set(3, "1", "1", "21", "00", "20");
    set(4, "1", "0", "01", "00", "00");
    ASSERT_TRUE(form.TakeGrid());
    EXPECT_EQ(form.GetIOGroups(), (QStringList{"2:1", "3:0", "3:5", "4:0"}));

    TIOGroupInfo info;
    ASSERT_TRUE(form.TryGetIOGroupInfo(QStringLiteral("3%3A5"), info));
    EXPECT_EQ(info.IOGroupID, QStringLiteral("3%3A5"));
    EXPECT_EQ(info.IOGroupStatus, 1);
    EXPECT_EQ(info.RelayStatus, 0);
    EXPECT_EQ(info.DigitalInputStatus, 1);
    EXPECT_FALSE(form.TryGetIOGroupInfo(QStringLiteral("1:0"), info));
    EXPECT_THROW(form.TryGetIOGroupInfo(QStringLiteral("x:1"), info), std::invalid_argument);

    const struct
    {
        const char *address;
        uint8_t value;
        int result;
    } cases[] = {{"3:5", 1, 0}, {"4:0", 1, 1}, {"2:1", 1, 2}, {"3", 1, 3}, {"3:5:1", 1, 3}, {"3:4", 1, 3}, {"9:0", 1, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(form.SetIOGroupRelay(QLatin1String(c.address), c.value), c.result) << c.address;
    EXPECT_EQ(form.RelaisList()[1].RelaisValue, 0x20);
    EXPECT_EQ(form.RelaisList()[2].RelaisValue, 0x00);
    // The grid shows the new relay value after "&Anzeige aktualisieren".
    form.b_ShowList->click();
    EXPECT_EQ(form.sg_Relais->item(3, 4)->text(), QStringLiteral("20"));
    EXPECT_EQ(form.sg_Relais->item(2, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(form.sg_Relais->item(1, 1)->text(), QStringLiteral("0"));

    // A mask that is not hexadecimal keeps the form open with the error and
    // the list as it was.
    MessageMark marks;
    form.show();
    form.sg_Relais->item(5, 1)->setText(QStringLiteral("1"));
    form.sg_Relais->item(5, 3)->setText(QStringLiteral("G1"));
    form.b_OK->click();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(marks.Boxes().size(), 1);
    EXPECT_TRUE(marks.Boxes().first().contains(QStringLiteral("Falsche Eingabe. Fehler: "))) << marks.Boxes().first().toStdString();
    EXPECT_TRUE(marks.Boxes().first().contains(QStringLiteral("G1")));
    EXPECT_EQ(form.GetIOGroups().size(), 4);
    form.sg_Relais->item(5, 3)->setText(QStringLiteral("80"));
    form.b_OK->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.GetIOGroups().contains(QStringLiteral("5:7")));
}

TEST(RemoteCoding, UrlEncoding)
{
    const struct
    {
        const char *plain, *encoded;
    } cases[] = {{"1:5/3", "1%3A5%2F3"}, {"Halle 1", "Halle+1"}, {"Süd", "S%C3%BCd"}, {"a*'()@$!-._b", "a*'()@$!-._b"},
                 {"<b>&\"~+%", "%3Cb%3E%26%22%7E%2B%25"}};
    for (const auto &c : cases) {
        EXPECT_EQ(UrlCoding::Encode(QString::fromUtf8(c.plain)), QLatin1String(c.encoded));
        EXPECT_EQ(UrlCoding::Decode(QLatin1String(c.encoded)), QString::fromUtf8(c.plain));
    }
    EXPECT_EQ(UrlCoding::Decode(QStringLiteral("a%2x%4")), QStringLiteral("a%2x%4"));
}

class RemoteAccess : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        Settings::Write(Settings::Scope::System, QLatin1String(kDefaultRemotePasswordSetting), kDefaultPassword);
        Settings::Write(Settings::Scope::System, QLatin1String(kTLSPassPhraseSetting), kPassPhrase);
        ASSERT_TRUE(ReversiblePasswordEncryption::GenerateKeys());
        tls = new QTemporaryDir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                       "-keyout", tls->filePath("Rest2.dat"), "-out", tls->filePath("Rest1.dat"), "-passout", "pass:" + kPassPhrase});
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        RemoteWindows::TlsFolder() = tls->path();
        // Every request of the tests builds its own page.
        TRemoteServerContainer::Instance().PageCacheMs = 0;
        RegisterRemoteWindows();

        TFCLAnswerHandler::CreateGlobal();
        restPort = freePort();
        // Two ports asked for one after the other can be the same one.
        do
            webPort = freePort();
        while (webPort == restPort);
        TVentiqHarness::Options o;
        o.Fans = 2;
        h = new TVentiqHarness(o);
        ASSERT_TRUE(h->Start()) << h->Error().toStdString();
        ASSERT_TRUE(h->AddUser(QStringLiteral("service"), QStringLiteral("Service-1"), 2));
        ASSERT_TRUE(h->AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
        // A second Modbus fan, and a ruvoBUS line with one fan in a zone whose
        // title holds a blank, an umlaut and markup.
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(model.readAll());
        ASSERT_TRUE(h->Fan().LoadModel((text + QLatin1Char('\n') + modbusDevice(text, 2)).toStdString()));
        QFile rmodel(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-ruvobus.model"));
        ASSERT_TRUE(rmodel.open(QIODevice::ReadOnly));
        ruvo = new fansim::TFanSimulator;
        const QString rtext = QString::fromUtf8(rmodel.readAll());
        QString second = rtext;
        second.replace(QStringLiteral("ruvobus 01/01"), QStringLiteral("ruvobus 01/02"));
        ASSERT_TRUE(ruvo->LoadModel((rtext + QLatin1Char('\n') + second).toStdString()));
        ruvoLine = new fansim::TSimulatorLine(*ruvo);
        ASSERT_TRUE(ruvoLine->ListenTcp(0));
        ruvoLine->Start();
        QSqlDatabase c = h->Database().Open(QStringLiteral("remote-setup"));
        const QStringList sql = {
            QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) "
                           "values (1, 2, 1, '127.0.0.1:%1', 1, 4, -1, 300)")
                .arg(ruvoLine->TcpPort()),
            QStringLiteral("update ruvo_luefter set standort = 'West' where luefterid = 11"),
            QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) "
                           "values (1, 3, 2, 'Süd <b>Lager</b> & \"B\"', '', 0, 0, 0, 0)"),
            QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 12, '1/1', 1, 2, 'Kühlung 2')"),
            QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 3, 12, 30, 30)"),
            QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 13, '1/2', 1, 2, 'Ost')"),
            QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 3, 13, 60, 30)"),
            QStringLiteral("insert into ruvo_remotesettings (konfigurationid, opc, opchttps, opcport, statuswebsite, statushttps, statusport, "
                           "refreshinterval, username, passwordhash) values (1, 1, 0, %1, 1, 0, %2, 15, '%3', '%4')")
                .arg(restPort)
                .arg(webPort)
                .arg(kRemoteUser, RemotePasswordHash(kRemotePassword)),
        };
        QSqlQuery q(c);
        for (const QString &s : sql)
            ASSERT_TRUE(q.exec(s)) << s.toStdString();
        c.close();
        ASSERT_NO_FATAL_FAILURE(StartDravik());
        ASSERT_TRUE(h->StartMainWindow(QStringLiteral("service"), QStringLiteral("Service-1")));
        // The plant view (a later window) puts the program into view mode,
        // in which FCL answers are processed.
        h->Data()->ViewState = TData::TViewState::View;
        ASSERT_NE(RemoteLogic(), nullptr);
        ASSERT_NE(RemoteLogic()->RESTServer(), nullptr);
        ASSERT_NE(RemoteLogic()->WebServer(), nullptr);
    }
    static void TearDownTestSuite()
    {
        if (h)
            h->Quit();
        delete h;
        h = nullptr;
        if (ruvoLine)
            ruvoLine->Stop();
        delete ruvoLine;
        delete ruvo;
        delete tls;
        TFCLAnswerHandler::FreeGlobal();
    }

    // The program takes a dravik that already serves its pipe. Started by
    // the program itself, a dravik has a few seconds to come up, which a
    // loaded machine (the sanitizer build above all) can exceed: the
    // program then runs without one, and no line reaches the fans. So it is
    // started here and waited for until its pipe serves the port.
    static void StartDravik()
    {
        const QString bin = qEnvironmentVariable("VENTIQ_BIN_DIR");
        qint64 pid = 0;
        ASSERT_TRUE(QProcess::startDetached(bin + QStringLiteral("/dravik"), {QStringLiteral("--owner"), QString::number(QCoreApplication::applicationPid())},
                                            bin, &pid));
        const QString pipe = PipeEndpoint::LocalPath();
        ASSERT_FALSE(pipe.isEmpty());
        const bool serves = QTest::qWaitFor(
            [&] {
                QLocalSocket probe;
                probe.connectToServer(pipe, QIODevice::ReadOnly);
                return probe.waitForConnected(1000) && (probe.bytesAvailable() > 0 || probe.waitForReadyRead(1000));
            },
            120000);
        ASSERT_TRUE(serves) << "dravik " << pid << " does not serve " << pipe.toStdString();
    }
    static QString Rest(const QString &path) { return QStringLiteral("http://127.0.0.1:%1/datasnap/Tventiq/").arg(restPort) + path; }
    static QString Web() { return QStringLiteral("http://127.0.0.1:%1/datasnap/Tventiq/FanStatusList").arg(webPort); }
    static QString Login() { return kRemoteUser + QLatin1Char(':') + kRemotePassword; }
    static Http Get(const QString &url) { return curl({QStringLiteral("-u"), Login(), url}); }
    // A request line and header for a method path, with the suite's login
    // unless other header lines are given.
    static QByteArray Request(const QByteArray &method, const QByteArray &version = "HTTP/1.1", const QByteArray &lines = {})
    {
        return "GET /datasnap/Tventiq/" + method + ' ' + version + "\r\nHost: 127.0.0.1\r\n"
               + (lines.isNull() ? "Authorization: Basic " + Login().toUtf8().toBase64() + "\r\n" : lines) + "\r\n";
    }
    // An HTTPS server of the role on a free port for one test.
    static std::unique_ptr<TRemoteHttpServer> Https(TRemoteHttpServer::Role role)
    {
        auto s = std::make_unique<TRemoteHttpServer>(role);
        QString error;
        EXPECT_TRUE(s->Start(freePort(), true, tls->path(), &error)) << error.toStdString();
        return s;
    }

    static TVentiqHarness *h;
    static QTemporaryDir *tls;
    static fansim::TFanSimulator *ruvo;
    static fansim::TSimulatorLine *ruvoLine;
    static quint16 restPort, webPort;
};
TVentiqHarness *RemoteAccess::h = nullptr;
QTemporaryDir *RemoteAccess::tls = nullptr;
fansim::TFanSimulator *RemoteAccess::ruvo = nullptr;
fansim::TSimulatorLine *RemoteAccess::ruvoLine = nullptr;
quint16 RemoteAccess::restPort = 0;
quint16 RemoteAccess::webPort = 0;

// Golden answers of every method from the states of the real node objects;
// the port filter both ways; Basic authentication and its log.
TEST_F(RemoteAccess, MethodsAnswerExactlyAndRefuseWhatTheyMust)
{
    TData *d = h->Data();
    TStructureTreeController *tree = d->Tree();
    // Answers of the running fans are kept out while the states are set.
    d->ViewState = TData::TViewState::Edit;
    tree->ResetTimeoutCounter();
    tree->ResetZeroSpeedCounter();
    tree->ResetOtherFailureCounter();
    tree->ResetWarningCounter();
    tree->ChangeNodeFailureStatus(10, 8, false);
    tree->ChangeNodeFailureStatus(11, 10, false);
    tree->ChangeNodeFailureStatus(12, 9, false);
    tree->ChangeNodeFailureStatus(13, 8, false);
    TStructureTreeNodeData *n10 = tree->GetNodeDataForID(10), *n12 = tree->GetNodeDataForID(12);
    n10->CurrentSpeedRPM = 1200;
    n10->MaxSpeedRPM = 3000;
    n10->SetValueRPM = 1500;
    n12->CurrentSpeedRPM = 800;
    n12->MaxSpeedRPM = 2000;
    n12->SetValueRPM = 900;
    n12->SetFailureCount(1);
    n12->SetWarningCount(1);
    // As if the fans had just answered them; the answers are given within the age.
    for (TStructureTreeNodeData *n : {n10, n12})
        n->CurrentSpeedAt = n->MaxSpeedAt = n->SetValueAt = TStructureTreeNodeData::ValueClockMs();
    TRemoteServerContainer::Instance().FanValueMaxAgeMs = 600000;
    Tf_RelaisboxMockForm *sim = Tf_RelaisboxMockForm::Current();
    ASSERT_NE(sim, nullptr);
    sim->sg_Relais->item(3, 1)->setText(QStringLiteral("1"));
    sim->sg_Relais->item(3, 3)->setText(QStringLiteral("21"));
    ASSERT_TRUE(sim->TakeGrid());

    LogMark log;
    const QByteArray json = "application/json";
    const struct
    {
        const char *path;
        int status;
        const char *body;
    } cases[] = {
        {"GetAvailableDataPoints", 200,
         R"({"result":[[{"DataPointType":"Group","ID":1,"ParentID":0,"Name":"Konfiguration+1"},{"DataPointType":"Group","ID":2,"ParentID":1,"Name":"Halle"},)"
         R"({"DataPointType":"Group","ID":3,"ParentID":2,"Name":"S%C3%BCd+%3Cb%3ELager%3C%2Fb%3E+%26+%22B%22"},)"
         R"({"DataPointType":"Fan","Address":"2%3A1%2F1","Name":"K%C3%BChlung+2"},{"DataPointType":"Fan","Address":"2%3A1%2F2","Name":"Ost"},)"
         R"({"DataPointType":"Fan","Address":"1%3A1","Name":"Nord"},)"
         R"({"DataPointType":"Fan","Address":"1%3A2","Name":"West"},{"DataPointType":"IO-group","Address":"3%3A0"},{"DataPointType":"IO-group","Address":"3%3A5"}]]})"},
        {"GetFanInfo/1%3A1", 200,
         R"({"result":[{"FanAddress":"1%3A1","LogicalAddress":"Nord","CurrentSpeed":1200,"MaxSpeed":3000,"SetValue":1500,"HasFailure":"False"}]})"},
        {"GetFanInfo/1:2", 200,
         R"({"result":[{"FanAddress":"1:2","LogicalAddress":"West","CurrentSpeed":-1,"MaxSpeed":-1,"SetValue":-1,"HasFailure":"na"}]})"},
        {"GetFanInfo/2%3A1%2F1", 200,
         R"({"result":[{"FanAddress":"2%3A1%2F1","LogicalAddress":"K%C3%BChlung+2","CurrentSpeed":800,"MaxSpeed":2000,"SetValue":900,"HasFailure":"True"}]})"},
        {"GetFanInfo/1%3A9", 400, R"({"error":"Fan 1%3A9 not found"})"},
        {"GetFanInfo/12", 400, R"({"error":"Fan 12 not found"})"},
        {"GetFanInfo/1:2:3", 400, R"({"error":"Fan 1:2:3 not found"})"},
        {"GetFanInfo/x%3A1", 400, R"({"error":"Fan x%3A1 not found"})"},
        {"GetGroupInfo/3", 200,
         R"({"result":[{"GroupID":3,"LogicalName":"S%C3%BCd+%3Cb%3ELager%3C%2Fb%3E+%26+%22B%22","TimeoutCount":0,"ZeroSpeedCount":0,"OtherFailuresCount":1,"ErrorSum":1,"WarningCount":1,"FanCount":2}]})"},
        {"GetGroupInfo/2", 200,
         R"({"result":[{"GroupID":2,"LogicalName":"Halle","TimeoutCount":1,"ZeroSpeedCount":0,"OtherFailuresCount":1,"ErrorSum":2,"WarningCount":1,"FanCount":4}]})"},
        {"GetGroupInfo/99", 400, R"({"error":"Group 99 not found"})"},
        {"GetGroupInfo/abc", 400, R"({"error":"Group abc not found"})"},
        {"GetIOGroupInfo/3%3A5", 200, R"({"result":[{"IOGroupID":"3%3A5","IOGroupStatus":1,"RelayStatus":0,"DigitalInputStatus":0}]})"},
        {"GetIOGroupInfo/3%3A4", 400, R"({"error":"IO-group 3%3A4 not found"})"},
        // A text that is not URL-encoded is a plain JSON string.
        {"UpdateFanSetValue/1%3A1/1%22%5Cx", 400, R"({"error":"Set value 1\"\\x is not a number"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const Http r = Get(Rest(QLatin1String(c.path)));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, QByteArray(c.body));
        EXPECT_EQ(r.Header("Content-Type"), json);
    }

    // An exception inside a method: 500 with the message as plain text.
    Http r = Get(Rest(QStringLiteral("GetIOGroupInfo/x%3A1")));
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, QByteArray("500 Internal error: 'x' is not a valid integer value"));
    EXPECT_TRUE(r.Header("Content-Type").startsWith("text/plain"));
    EXPECT_EQ(log.Count(QStringLiteral("Ausnahme in GetIOGroupInfo: 'x' is not a valid integer value")), 1);
    // The client's bad request is an error line (silent with logging off),
    // not an exception line that is written whatever the switches say.
    EXPECT_EQ(log.Count(QStringLiteral("AUSNAHM")), 0) << log.Text().toStdString();

    // Unknown methods and wrong numbers of segments.
    for (const char *path : {"NoSuchMethod", "GetFanInfo", "GetFanInfo/1%3A1/2", "UpdateFanSetValue/1%3A1"})
        EXPECT_EQ(Get(Rest(QLatin1String(path))).status, 404) << path;
    EXPECT_EQ(Get(QStringLiteral("http://127.0.0.1:%1/other").arg(restPort)).status, 404);
    // Only GET reaches a method.
    r = curl({QStringLiteral("-u"), Login(), QStringLiteral("-X"), QStringLiteral("POST"), Rest(QStringLiteral("GetFanInfo/1%3A1"))});
    EXPECT_EQ(r.status, 405);

    // The port filter, with its reason text in the status line and the body.
    r = Get(Rest(QStringLiteral("FanStatusList")));
    EXPECT_EQ(r.statusLine, "HTTP/1.1 404 FanStatusList not available via port " + QByteArray::number(restPort));
    EXPECT_EQ(r.body, "FanStatusList not available via port " + QByteArray::number(restPort));
    for (const QString &url : {QStringLiteral("http://127.0.0.1:%1/datasnap/Tventiq/GetFanInfo/1%3A1").arg(webPort),
                               QStringLiteral("http://127.0.0.1:%1/datasnap/Tventiq/FanStatusList/").arg(webPort)}) {
        r = Get(url);
        EXPECT_EQ(r.statusLine, "HTTP/1.1 404 Requested function not available via port " + QByteArray::number(webPort));
        EXPECT_EQ(r.body, "Requested function not available via port " + QByteArray::number(webPort));
    }

    // Basic authentication: missing, wrong user, wrong password; the page too.
    LogMark authLog;
    const QString wrongPassword = QStringLiteral("Falsch-Pass-9");
    const QList<QStringList> refused = {{Rest(QStringLiteral("GetFanInfo/1%3A1"))},
                                        {QStringLiteral("-u"), QStringLiteral("Eve:") + kRemotePassword, Rest(QStringLiteral("GetFanInfo/1%3A1"))},
                                        {QStringLiteral("-u"), kRemoteUser + QLatin1Char(':') + wrongPassword, Rest(QStringLiteral("GetFanInfo/1%3A1"))},
                                        {QStringLiteral("-u"), kRemoteUser + QLatin1Char(':') + wrongPassword, Web()}};
    for (const QStringList &args : refused) {
        r = curl(args);
        EXPECT_EQ(r.status, 401) << args.join(' ').toStdString();
        EXPECT_EQ(r.Header("WWW-Authenticate"), QByteArray("Basic realm=\"Ventiq\""));
    }
    EXPECT_EQ(Get(Rest(QStringLiteral("GetFanInfo/1%3A1"))).status, 200);
    const QString text = authLog.Text();
    EXPECT_EQ(authLog.Count(QStringLiteral("Benutzerauthentifizierung für Remotedienst: False")), 3) << text.toStdString();
    EXPECT_EQ(authLog.Count(QStringLiteral("Benutzer: Eve")), 1);
    EXPECT_GE(authLog.Count(QStringLiteral("Benutzerauthentifizierung für Remotedienst: True Context: /datasnap/Tventiq/GetFanInfo/1%3A1 Benutzer: OPCUser")), 1);
    for (const QString &secret : {kRemotePassword, wrongPassword, RemotePasswordHash(kRemotePassword), RemotePasswordHash(wrongPassword)})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    // The values set here are none the fans gave: not current for later tests.
    TRemoteServerContainer::Instance().FanValueMaxAgeMs = 5000;
    for (TStructureTreeNodeData *n : {n10, n12})
        n->CurrentSpeedAt = n->MaxSpeedAt = n->SetValueAt = -1;
    d->ViewState = TData::TViewState::View;
}

// The page as golden bytes under a fixed locale and clock, then in Chromium.
TEST_F(RemoteAccess, StatusPageIsGoldenAndShowsInChromium)
{
    TData *d = h->Data();
    TStructureTreeController *tree = d->Tree();
    d->ViewState = TData::TViewState::Edit;
    TGraphicsDataColors &colors = d->DisplayProperties()->Colors();
    const TGraphicsDataColors saved = colors;
    // OK in pure blue (as a site had it): its text must be white, the
    // others' black.
    colors.FanColorOK32 = 0xFF0000FF;
    colors.FanColorWarning32 = 0xFFFFA500;
    colors.FanColorNoCom32 = 0xFF808080;
    colors.FanColorFailure32 = 0xFFFF0000;
    colors.FanColorNotInit32 = 0xFFC0C0C0;
    colors.ShowScanning = false;
    d->PWMColors.Clear();
    d->PWMColors.AddColor(0, QStringLiteral("$0000FFFF"));
    d->PWMColors.AddColor(50, QStringLiteral("$00FF0000"));
    tree->ChangeNodeFailureStatus(10, 8, false);
    tree->ChangeNodeFailureStatus(11, 10, false);
    tree->ChangeNodeFailureStatus(12, 9, false);
    tree->ChangeNodeFailureStatus(13, 8, false);
    TStructureTreeNodeData *n10 = tree->GetNodeDataForID(10), *n11 = tree->GetNodeDataForID(11), *n12 = tree->GetNodeDataForID(12),
                           *n13 = tree->GetNodeDataForID(13);
    n13->CurrentSpeedPWM = -1;
    n13->FanStatusText = QStringLiteral("ERR_OK");
    n10->CurrentSpeedPWM = 55;
    n10->FanStatusText = QStringLiteral("ERR_OK");
    n11->CurrentSpeedPWM = 40;
    n11->FanStatusText = QStringLiteral("ERR_NO_COMMUNICATION");
    n12->CurrentSpeedPWM = 20;
    n12->FanStatusText = QStringLiteral("WAR_<i>");
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TRemoteServerContainer::Instance().Now = [] { return QDateTime(QDate(2027, 1, 5), QTime(14, 3, 9)); };

    auto text = [d](const char *word) { return d->GetFCLErrorData(QLatin1String(word)).Text.toHtmlEscaped().toUtf8(); };
    auto page = [&](const QByteArray &refresh) {
        return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
               "<html>\r\n  <head>\r\n    <title>Fan status website</title>\r\n"
               + refresh
               + "  </head>\r\n  <body>\r\n    <h1>\r\n      Fan status website\r\n      <hr>\r\n    </h1>\r\n    05.01.2027 14:03:09\r\n"
                 "    <table width=\"100%\" border=\"1\">\r\n"
                 "    <tr><th width=\"40%\">Fan/Group name</th><th width=\"20%\">Fan address</th><th width=\"7%\">Speed (PWM)</th><th width=\"33%\">Status</th></tr>\r\n"
                 "    <tr><td colspan=\"4\" bgcolor=\"#808080\"><font color=\"#000000\">Konfiguration 1 </font></td></tr>\r\n"
                 "    <tr><td colspan=\"4\" bgcolor=\"#808080\"><font color=\"#000000\">Halle </font></td></tr>\r\n"
                 "    <tr><td colspan=\"4\" bgcolor=\"#FFA500\"><font color=\"#000000\">S\xC3\xBC" "d &lt;b&gt;Lager&lt;/b&gt; &amp; &quot;B&quot; </font></td></tr>\r\n"
                 "    <tr><td>K\xC3\xBChlung 2</td><td>2:1/1</td><td bgcolor=\"#FFFF00\"><font color=\"#000000\">20</font></td><td bgcolor=\"#FFA500\"><font color=\"#000000\">"
               + text("WAR_<i>")
               + "</font></td></tr>\r\n"
                 "    <tr><td>Ost</td><td>2:1/2</td><td bgcolor=\"#FFFFFF\"><font color=\"#000000\"></font></td><td bgcolor=\"#0000FF\"><font color=\"#FFFFFF\">"
               + text("ERR_OK")
               + "</font></td></tr>\r\n"
                 "    <tr><td>Nord</td><td>1:1</td><td bgcolor=\"#0000FF\"><font color=\"#FFFFFF\">55</font></td><td bgcolor=\"#0000FF\"><font color=\"#FFFFFF\">"
               + text("ERR_OK")
               + "</font></td></tr>\r\n"
                 "    <tr><td>West</td><td>1:2</td><td bgcolor=\"#FFFFFF\"><font color=\"#000000\"></font></td><td bgcolor=\"#808080\"><font color=\"#000000\">"
               + text("ERR_NO_COMMUNICATION")
               + "</font></td></tr>\r\n"
                 "</table>\r\n05.01.2027 14:03:09\r\n  </body>\r\n</html>";
    };
    Http r = Get(Web());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    EXPECT_EQ(r.body, page("    <meta http-equiv=\"refresh\" content=\"900\">\r\n"));
    // Refresh 0 leaves the element out (through the settings handler).
    RemoteLogic()->SetStatusRefresh(0);
    ASSERT_TRUE(RemoteLogic()->SaveAndApplyChanges());
    EXPECT_EQ(Get(Web()).body, page(QByteArray()));
    RemoteLogic()->SetStatusRefresh(15);
    ASSERT_TRUE(RemoteLogic()->SaveAndApplyChanges());

    // A real browser with the remote credentials shows the rows.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        ADD_FAILURE() << "chromium is not installed (scripts/packages.txt)";
    } else {
        QTemporaryDir profile;
        auto browse = [&](const QString &url, const QStringList &extra) {
            QProcess p;
            p.start(chromium, QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                          QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path()}
                                  + extra + QStringList{url});
            p.waitForStarted(10000);
            (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 90000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString url = QStringLiteral("http://%1@127.0.0.1:%2/datasnap/Tventiq/FanStatusList").arg(Login()).arg(webPort);
        const QString dom = browse(url, {QStringLiteral("--dump-dom")});
        EXPECT_TRUE(dom.contains(QStringLiteral("<td>Nord</td><td>1:1</td>"))) << dom.toStdString();
        EXPECT_TRUE(dom.contains(QStringLiteral("Kühlung 2")));
        EXPECT_TRUE(dom.contains(QStringLiteral("Süd &lt;b&gt;Lager&lt;/b&gt;")));
        const QString shot = QDir(qEnvironmentVariable("VENTIQ_TEST_ROOT")).filePath(QStringLiteral("status-page.png"));
        browse(url, {QStringLiteral("--screenshot=") + shot, QStringLiteral("--window-size=1000,420")});
        EXPECT_TRUE(QFile::exists(shot));
        if (const QString keep = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !keep.isEmpty())
            QFile::copy(shot, keep);
        // Over HTTPS from a server with the certificate of the test.
        TRemoteHttpServer https(TRemoteHttpServer::Role::Web);
        const quint16 port = freePort();
        QString error;
        ASSERT_TRUE(https.Start(port, true, tls->path(), &error)) << error.toStdString();
        const QString dom2 = browse(QStringLiteral("https://%1@127.0.0.1:%2/datasnap/Tventiq/FanStatusList").arg(Login()).arg(port),
                                    {QStringLiteral("--dump-dom"), QStringLiteral("--ignore-certificate-errors")});
        EXPECT_TRUE(dom2.contains(QStringLiteral("<td>West</td><td>1:2</td>"))) << dom2.toStdString();
    }
    TRemoteServerContainer::Instance().Now = nullptr;
    QLocale::setDefault(locale);
    colors = saved;
    d->PWMColors.RestoreDefaultColors();
    d->ViewState = TData::TViewState::View;
}

// A name with control characters (as a CSV import or another station may
// store them) reaches the page with each of them replaced, never raw.
TEST_F(RemoteAccess, StatusPageReplacesWhatItCannotShow)
{
    TStructureTreeController *tree = h->Data()->Tree();
    TStructureTreeNodeData *fan = tree->GetNodeDataForID(13);
    QStandardItem *zoneItem = nullptr;
    for (QStandardItem *item = tree->GetFirstNode(); item; item = tree->GetNextNode(item))
        if (const TStructureTreeNodeData *n = tree->GetNodeData(item); n && n->NodeType == stGroupNode && n->Title.startsWith(QStringLiteral("S\u00fcd")))
            zoneItem = item;
    ASSERT_TRUE(fan && zoneItem);
    TStructureTreeNodeData *zone = tree->GetNodeData(zoneItem);
    const QString fanTitle = fan->Title, zoneTitle = zone->Title;
    const struct
    {
        QString fan, zone;
        QByteArray fanCell, zoneCell;
    } cases[] = {
        {QStringLiteral("O\x01st\x07"), QStringLiteral("Lager\x1b[31m"), "<td>O\xEF\xBF\xBDst\xEF\xBF\xBD</td>",
         "Lager\xEF\xBF\xBD[31m </font>"},
        {QStringLiteral("Ost\u0085<b>\x7f"), QStringLiteral("Halle\tB\r\nC") + QChar(0), "<td>Ost\xEF\xBF\xBD&lt;b&gt;\xEF\xBF\xBD</td>",
         "Halle\xEF\xBF\xBD" "B\xEF\xBF\xBD\xEF\xBF\xBD" "C\xEF\xBF\xBD </font>"},
        {QStringLiteral("Ost \U0001F600\uFFFE"), QStringLiteral("\u00c4u\u00dfen"), "<td>Ost \xF0\x9F\x98\x80\xEF\xBF\xBD</td>",
         "\xC3\x84u\xC3\x9F" "en </font>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fanCell.toStdString());
        fan->Title = c.fan;
        zone->Title = c.zone;
        const Http r = Get(Web());
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.body.contains(c.fanCell)) << r.body.toStdString();
        EXPECT_TRUE(r.body.contains(c.zoneCell)) << r.body.toStdString();
        // No control byte but the page's own line ends.
        QByteArray rest = r.body;
        rest.replace("\r\n", "");
        for (const char b : rest)
            EXPECT_FALSE(uchar(b) < 0x20 || uchar(b) == 0x7f) << "byte " << int(uchar(b));
        EXPECT_FALSE(r.body.contains("\xC2\x85"));
    }
    fan->Title = fanTitle;
    zone->Title = zoneTitle;
}

// Set values reach the simulated fans (read back with a GET); injected,
// malformed and unknown addresses are refused and send nothing.
TEST_F(RemoteAccess, SetValuesReachTheFansAndBadAddressesSendNothing)
{
    // The ruvoBUS set point holds rpm / 20.
    auto setPoint = [](int address) { return int(ruvo->Param(1, uint8_t(address), 0x12).value_or(0)) * 20; };
    auto readBack = [](const QString &address) {
        QString got;
        const TFCLAdhocAnswer cb = TFCLAdhocAnswer::Of(&got, QStringLiteral("readback"), [&got](const QString &raw, TAnswerRecord &, int &) { got = raw; });
        TFCLAnswerHandler::Global()->SendFCL(2, QStringLiteral("GET(%1, SET_VALUE_RPM);").arg(address), cb);
        (void)QTest::qWaitFor([&] { return !got.isEmpty(); }, 20000);
        TFCLAnswerHandler::Global()->DeletePendingAdhocQueriesOfOwner(&got);
        return got;
    };
    Http r = Get(Rest(QStringLiteral("UpdateFanSetValue/2%3A1%2F1/1500")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray("{\"result\":[]}"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return setPoint(1) == 1500; }, 20000)) << setPoint(1);
    EXPECT_EQ(readBack(QStringLiteral("2:1/1")), QStringLiteral("RETURN(GET(2:1/1, SET_VALUE_RPM), 1500);"));
    r = Get(Rest(QStringLiteral("UpdateGroupSetValue/3/1700")));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return setPoint(1) == 1700 && setPoint(2) == 1700; }, 20000));
    EXPECT_EQ(readBack(QStringLiteral("2:1/2")), QStringLiteral("RETURN(GET(2:1/2, SET_VALUE_RPM), 1700);"));

    const struct
    {
        const char *path, *body;
    } refused[] = {
        {"UpdateFanSetValue/2%3A1%2F2%29%3B+SET%282%3A1%2F2%2C+SET_VALUE_RPM%2C+2220/2220",
         R"({"error":"Fan 2%3A1%2F2%29%3B+SET%282%3A1%2F2%2C+SET_VALUE_RPM%2C+2220 not found"})"},
        {"UpdateFanSetValue/2%3A1%2F2%3B/2220", R"({"error":"Fan 2%3A1%2F2%3B not found"})"},
        {"UpdateFanSetValue/2%3A1%2Fx/2220", R"({"error":"Fan 2%3A1%2Fx not found"})"},
        {"UpdateFanSetValue/2%3A1%2F9/2220", R"({"error":"Fan 2%3A1%2F9 not found"})"},
        {"UpdateFanSetValue/3%3A1%2F2/2220", R"({"error":"Fan 3%3A1%2F2 not found"})"},
        {"UpdateFanSetValue/2%3A1%2F2/22x", R"({"error":"Set value 22x is not a number"})"},
        {"UpdateFanSetValue/2%3A1%2F2/99999999999", R"({"error":"Set value 99999999999 is not a number"})"},
        {"UpdateGroupSetValue/99/2220", R"({"error":"Group 99 not found"})"},
        {"UpdateGroupSetValue/3%3B/2220", R"({"error":"Group 3%3B not found"})"},
    };
    for (const auto &c : refused) {
        r = Get(Rest(QLatin1String(c.path)));
        EXPECT_EQ(r.status, 400) << c.path;
        EXPECT_EQ(r.body, QByteArray(c.body)) << c.path;
    }
    // Lines of one interface go out in order: once this one arrived, a line
    // of the refused requests would have too.
    ASSERT_EQ(Get(Rest(QStringLiteral("UpdateFanSetValue/2:1%2F1/1240"))).status, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return setPoint(1) == 1240; }, 20000));
    EXPECT_EQ(setPoint(2), 1700);
}

// Set values out of range are refused with a REST error and send nothing;
// 0 and small values are speeds like any other and are written. The lines
// handed to the library are recorded on their way (the real library sends
// them on); the Modbus fan 1:1 (zone 2) holds its rpm set value in D002.
TEST_F(RemoteAccess, SetValuesOutOfRangeAreRefusedAndWriteNothing)
{
    struct Recording : TForwardingMarlun
    {
        using TForwardingMarlun::TForwardingMarlun;
        HRESULT SendFCLCommand(int32_t interfaceID, const QString &fcl) override
        {
            Lines << fcl;
            return Real->SendFCLCommand(interfaceID, fcl);
        }
        QStringList Lines;
    };
    TData *d = h->Data();
    IruvoMarlun *real = d->Com();
    auto *recording = new Recording(real);
    d->ReplaceCom(recording);
    auto setPoint = [] { return int(h->Fan().Holding(0x01, 0xD002).value_or(9999)); };
    const QByteArray outOfRange = R"({"error":"Set value %1 is out of range: a set value is 0 rpm or more"})";
    // Above the range of the device type (Modbus fan 0 to 10000 rpm, ruvoBUS
    // fan 0 to 5100): the communication process would refuse the write.
    const char *aboveModbus = R"({"error":"Set value 10001 is out of range: fan 1:1 takes 0 to 10000 rpm"})";
    const char *aboveRuvobus = R"({"error":"Set value 5101 is out of range: fan 2:1/1 of group 2 takes 0 to 5100 rpm"})";
    const struct
    {
        const char *path, *value;
        int written; // the fan's set value after it; -1 refused
        const char *body = nullptr; // the refusal when not the one below 0
    } cases[] = {
        {"UpdateFanSetValue/1%3A1/", "0", 0},     {"UpdateFanSetValue/1%3A1/", "-1", -1},
        {"UpdateFanSetValue/1%3A1/", "100", 100}, {"UpdateGroupSetValue/2/", "-5", -1},
        {"UpdateFanSetValue/1%3A1/", "101", 101}, {"UpdateFanSetValue/1%3A1/", "-2147483648", -1},
        {"UpdateGroupSetValue/3/", "-1", -1},     {"UpdateGroupSetValue/2/", "0", 0},
        {"UpdateFanSetValue/1%3A1/", "10000", 10000}, {"UpdateFanSetValue/1%3A1/", "10001", -1, aboveModbus},
        {"UpdateGroupSetValue/2/", "5101", -1, aboveRuvobus}, {"UpdateGroupSetValue/2/", "5100", 5100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + c.value);
        recording->Lines.clear();
        const Http r = Get(Rest(QLatin1String(c.path) + QLatin1String(c.value)));
        // Only the writes: a fan coming into communication is read.
        recording->Lines = recording->Lines.filter(QRegularExpression(QStringLiteral("^SET\\(")));
        if (c.written < 0) {
            EXPECT_EQ(r.status, 400);
            EXPECT_EQ(r.body, c.body ? QByteArray(c.body) : QByteArray(outOfRange).replace("%1", c.value));
            EXPECT_TRUE(recording->Lines.isEmpty()) << recording->Lines.join(QLatin1Char(' ')).toStdString();
            EXPECT_NE(setPoint(), std::atoi(c.value));
        } else {
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.body, QByteArray("{\"result\":[]}"));
            // The fan alone, or every fan of zone 2 (zone 3's two and the
            // two Modbus fans) in tree order.
            const QStringList fans = QLatin1String(c.path).startsWith(QLatin1String("UpdateGroup"))
                                         ? QStringList{QStringLiteral("2:1/1"), QStringLiteral("2:1/2"), QStringLiteral("1:1"), QStringLiteral("1:2")}
                                         : QStringList{QStringLiteral("1:1")};
            QStringList lines;
            for (const QString &f : fans)
                lines << QStringLiteral("SET(%1, SET_VALUE_RPM, %2);").arg(f).arg(c.written);
            EXPECT_EQ(recording->Lines, lines);
            EXPECT_TRUE(QTest::qWaitFor([&] { return setPoint() == c.written; }, 20000)) << setPoint();
        }
    }
    d->ReplaceCom(real);
    recording->Real = nullptr;
    delete recording;

    // The limit is the one the communication process holds a write to: past
    // it the write is refused, and the fan's node keeps the set value the
    // fan has, not the refused one.
    TStructureTreeNodeData *fan = d->Tree()->GetFanDataByCommunicationAddress(1, QStringLiteral("1"));
    ASSERT_NE(fan, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan->SetValueRPM == 5100; }, 20000)) << fan->SetValueRPM;
    QString got;
    const TFCLAdhocAnswer cb = TFCLAdhocAnswer::Of(&got, QStringLiteral("above"), [&got](const QString &raw, TAnswerRecord &, int &) { got = raw; });
    TFCLAnswerHandler::Global()->SendFCL(1, QStringLiteral("SET(1:1, SET_VALUE_RPM, 10001);"), cb);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 20000));
    TFCLAnswerHandler::Global()->DeletePendingAdhocQueriesOfOwner(&got);
    EXPECT_EQ(got, QStringLiteral("RETURN(SET(1:1, SET_VALUE_RPM, 10001), ERR_VALUE_OUT_OF_RANGE);"));
    EXPECT_EQ(fan->SetValueRPM, 5100);
    EXPECT_EQ(setPoint(), 5100);
}

// GetFanInfo over HTTP reports what the fan has: nothing known while it is
// gone, and after it restarted (its set value back at 0) the values read
// from it again, not those of before; nothing was written to it.
TEST_F(RemoteAccess, FanInfoFollowsAFanThatWasGoneAndRestarted)
{
    TData *d = h->Data();
    d->ViewState = TData::TViewState::View;
    TStructureTreeNodeData *fan = d->Tree()->GetFanDataByCommunicationAddress(1, QStringLiteral("1"));
    ASSERT_NE(fan, nullptr);
    auto command = [](const char *line) {
        std::string error;
        ASSERT_TRUE(h->Fan().Command(line, &error)) << line << ": " << error;
    };
    auto waitForState = [&](uint32_t state) {
        for (int i = 0; i < 40 && fan->FailureStatus() != state; ++i) {
            QString got;
            const TFCLAdhocAnswer cb = TFCLAdhocAnswer::Of(&got, QStringLiteral("state"), [&got](const QString &raw, TAnswerRecord &, int &) { got = raw; });
            TFCLAnswerHandler::Global()->SendFCL(1, QStringLiteral("GET(1:1, STATUS);"), cb);
            (void)QTest::qWaitFor([&] { return !got.isEmpty(); }, 20000);
            TFCLAnswerHandler::Global()->DeletePendingAdhocQueriesOfOwner(&got);
        }
        ASSERT_EQ(fan->FailureStatus(), state);
    };
    const QString info = Rest(QStringLiteral("GetFanInfo/1%3A1"));
    ASSERT_NO_FATAL_FAILURE(waitForState(8));
    ASSERT_EQ(Get(Rest(QStringLiteral("UpdateFanSetValue/1%3A1/1500"))).status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan->SetValueRPM == 1500 && fan->MaxSpeedRPM == 3000; }, 20000))
        << fan->SetValueRPM << " " << fan->MaxSpeedRPM;
    Http r = Get(info);
    EXPECT_TRUE(r.body.contains(R"("MaxSpeed":3000,"SetValue":1500,"HasFailure":"False")")) << r.body.toStdString();
    h->Fan().ClearWrites();

    command("device 01");
    command("silent on");
    ASSERT_NO_FATAL_FAILURE(waitForState(10));
    r = Get(info);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(R"({"result":[{"FanAddress":"1%3A1","LogicalAddress":"Nord","CurrentSpeed":-1,"MaxSpeed":-1,"SetValue":-1,"HasFailure":"na"}]})"));

    command("holding D002 0000");
    command("silent off");
    ASSERT_NO_FATAL_FAILURE(waitForState(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan->SetValueRPM == 0 && fan->MaxSpeedRPM == 3000; }, 20000))
        << fan->SetValueRPM << " " << fan->MaxSpeedRPM;
    r = Get(info);
    EXPECT_TRUE(r.body.contains(R"("MaxSpeed":3000,"SetValue":0,"HasFailure":"False")")) << r.body.toStdString();
    EXPECT_TRUE(h->Fan().Writes().empty()) << h->Fan().Writes().size();
}

// GetFanInfo gives what the fan has now: a speed the polling does not keep
// (no fan icon shows it here) is read when asked, over HTTP, from a Modbus
// and a ruvoBUS fan whose speed changes; never the value of an earlier
// read. Within the documented age a value is given again without asking
// the fan; where no answer can be had (answers are not taken up while the
// plant is edited) the values are -1, not the ones before.
TEST_F(RemoteAccess, FanInfoGivesTheSpeedTheFanHasNow)
{
    TData *d = h->Data();
    d->ViewState = TData::TViewState::View;
    TRemoteServerContainer &c = TRemoteServerContainer::Instance();
    const int maxAge = c.FanValueMaxAgeMs;
    auto fanState = [&](int32_t iface, const QString &address) {
        const TStructureTreeNodeData *f = d->Tree()->GetFanDataByCommunicationAddress(iface, address);
        return f ? f->FailureStatus() : 0u;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fanState(1, QStringLiteral("1")) == 8 && fanState(2, QStringLiteral("1/1")) == 8; }, 60000));
    struct Fan
    {
        const char *path;
        std::function<void(int)> setSpeed;
        const char *rest; // after the speed: highest speed and set value as the fan has them
    };
    auto modbus = [](int rpm) {
        ASSERT_TRUE(h->Fan().Command("device 01"));
        ASSERT_TRUE(h->Fan().Command(QStringLiteral("input D010 %1").arg(rpm, 4, 16, QLatin1Char('0')).toStdString()));
    };
    auto ruvobus = [](int rpm) {
        ASSERT_TRUE(ruvo->Command("device 01/01"));
        ASSERT_TRUE(ruvo->Command(QStringLiteral("param 10 %1").arg(rpm / 20, 2, 16, QLatin1Char('0')).toStdString()));
    };
    ASSERT_TRUE(h->Fan().Command("device 01"));
    ASSERT_TRUE(h->Fan().Command("holding D002 0640"));
    const Fan fans[] = {{"GetFanInfo/1%3A1", modbus, R"(,"MaxSpeed":3000,"SetValue":1600,"HasFailure":"False")"},
                        {"GetFanInfo/2%3A1%2F1", ruvobus, R"(,"MaxSpeed":-1,"SetValue":)"}};
    for (const Fan &f : fans) {
        SCOPED_TRACE(f.path);
        c.FanValueMaxAgeMs = 0; // every request asks the fan
        for (const int rpm : {1200, 1500, 1100}) {
            f.setSpeed(rpm);
            const Http r = Get(Rest(QLatin1String(f.path)));
            EXPECT_EQ(r.status, 200);
            EXPECT_TRUE(r.body.contains(QByteArray(R"("CurrentSpeed":)") + QByteArray::number(rpm) + f.rest)) << r.body.toStdString();
        }
        // Within the age the answer of a moment ago is the fan's value now.
        c.FanValueMaxAgeMs = 600000;
        f.setSpeed(1400);
        EXPECT_TRUE(Get(Rest(QLatin1String(f.path))).body.contains(R"("CurrentSpeed":1100,)"));
    }
    // Nothing of the fan can be had: -1, though values were read before.
    c.FanValueMaxAgeMs = 0;
    d->ViewState = TData::TViewState::Edit;
    const Http r = Get(Rest(QStringLiteral("GetFanInfo/1%3A1")));
    d->ViewState = TData::TViewState::View;
    c.FanValueMaxAgeMs = maxAge;
    EXPECT_EQ(r.body, QByteArray(R"({"result":[{"FanAddress":"1%3A1","LogicalAddress":"Nord","CurrentSpeed":-1,"MaxSpeed":-1,"SetValue":-1,"HasFailure":"False"}]})"));
}

// Each status bit of the delivered Modbus and ruvoBUS fans gives its word,
// and what the fans answer is what the statistics count: a failure bit is
// a failure of the fan over HTTP and in "other group failures", a warning
// bit a warning; a running fan whose PWM set value is 0 is no zero-speed
// failure; one loss of communication is one time-out.
TEST_F(RemoteAccess, StatusBitsAndStatisticsFollowThePlant)
{
    TData *d = h->Data();
    d->ViewState = TData::TViewState::View;
    TStructureTreeController *tree = d->Tree();
    TStructureTreeNodeData *fan = tree->GetFanDataByCommunicationAddress(1, QStringLiteral("1"));
    TStructureTreeNodeData *ruvoFan = tree->GetFanDataByCommunicationAddress(2, QStringLiteral("1/1"));
    ASSERT_TRUE(fan && ruvoFan);
    auto ask = [](int32_t iface, const QString &line) {
        QString got;
        const TFCLAdhocAnswer cb = TFCLAdhocAnswer::Of(&got, QStringLiteral("ask"), [&got](const QString &raw, TAnswerRecord &, int &) { got = raw; });
        TFCLAnswerHandler::Global()->SendFCL(iface, line, cb);
        (void)QTest::qWaitFor([&] { return !got.isEmpty(); }, 20000);
        TFCLAnswerHandler::Global()->DeletePendingAdhocQueriesOfOwner(&got);
        return got;
    };
    auto command = [](const std::string &line) { ASSERT_TRUE(h->Fan().Command("device 01") && h->Fan().Command(line)) << line; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan->FailureStatus() == 8 && ruvoFan->FailureStatus() == 8; }, 60000));
    const TStatisticData before = tree->GetGlobalStatistics();
    const struct
    {
        bool modbus;
        const char *bits, *word;
        uint32_t state;
    } cases[] = {{true, "0001", "ERR_FAN_BAD", 11},          {true, "0002", "ERR_MOTOR_BLOCKED", 11},  {true, "0004", "ERR_OVERTEMPERATURE", 11},
                 {true, "0008", "ERR_PHASE_FAILURE", 11},    {true, "0010", "ERR_HALL_SENSOR", 11},    {true, "0100", "WAR_TEMPERATURE_HIGH", 9},
                 {true, "0200", "WAR_LINE_VOLTAGE", 9},      {true, "0000", "FAN_OK", 8},              {false, "01", "ERR_FAN_BAD", 11},
                 {false, "02", "ERR_MOTOR_BLOCKED", 11},     {false, "04", "ERR_OVERTEMPERATURE", 11}, {false, "08", "ERR_PHASE_FAILURE", 11},
                 {false, "20", "WAR_TEMPERATURE_HIGH", 9},   {false, "40", "WAR_SPEED_LIMIT", 9},      {false, "00", "FAN_OK", 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        const QString address = c.modbus ? QStringLiteral("1:1") : QStringLiteral("2:1/1");
        if (c.modbus)
            command(std::string("input D011 ") + c.bits);
        else
            ASSERT_TRUE(ruvo->Command("device 01/01") && ruvo->Command(std::string("status ") + c.bits));
        // The polling asks the same line: an answer read before the change
        // may come first.
        const QString expected = QStringLiteral("RETURN(GET(%1, STATUS), %2);").arg(address, QLatin1String(c.word));
        QString got;
        for (int i = 0; i < 5 && got != expected; ++i)
            got = ask(c.modbus ? 1 : 2, QStringLiteral("GET(%1, STATUS);").arg(address));
        EXPECT_EQ(got, expected);
        EXPECT_EQ((c.modbus ? fan : ruvoFan)->FailureStatus(), c.state);
        const TStatisticData s = tree->GetGlobalStatistics();
        EXPECT_EQ(s.OtherFailureCounter - before.OtherFailureCounter, c.state == 11 ? 1 : 0);
        EXPECT_EQ(s.WarningCounter - before.WarningCounter, c.state == 9 ? 1 : 0);
        EXPECT_TRUE(Get(Rest(QStringLiteral("GetFanInfo/") + UrlCoding::Encode(address)))
                        .body.contains(c.state == 11 ? R"("HasFailure":"True")" : R"("HasFailure":"False")"));
    }
    // Running by its rpm set value, its PWM set value 0.
    command("holding D001 0000");
    command("holding D002 0640");
    EXPECT_EQ(ask(1, QStringLiteral("GET(1:1, SET_VALUE_RPM);")), QStringLiteral("RETURN(GET(1:1, SET_VALUE_RPM), 1600);"));
    EXPECT_EQ(ask(1, QStringLiteral("GET(1:1, SET_VALUE_PWM);")), QStringLiteral("RETURN(GET(1:1, SET_VALUE_PWM), 0);"));
    EXPECT_EQ(tree->GetGlobalStatistics().ZeroSpeedCounter, before.ZeroSpeedCounter);
    // One loss of communication, however many unanswered lines it has.
    command("silent on");
    for (int i = 0; i < 3; ++i)
        (void)ask(1, QStringLiteral("GET(1:1, STATUS);"));
    EXPECT_EQ(fan->FailureStatus(), 10u);
    EXPECT_EQ(tree->GetGlobalStatistics().TimeoutCounter - before.TimeoutCounter, 1);
    command("silent off");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fan->FailureStatus() == 8; }, 60000));
}

// The relay answers of the simulation over REST; the simulation is made once
// and survives menu refreshes; the menu entry shows it.
TEST_F(RemoteAccess, RelaySimulationAnswersAndSurvivesMenuRefreshes)
{
    Tf_Struktur *w = h->Window();
    Tf_RelaisboxMockForm *sim = Tf_RelaisboxMockForm::Current();
    ASSERT_NE(sim, nullptr);
    auto row = [&](int r, const char *present, const char *status, const char *groups) {
        sim->sg_Relais->item(r, 1)->setText(QLatin1String(present));
        sim->sg_Relais->item(r, 2)->setText(QLatin1String(status));
        sim->sg_Relais->item(r, 3)->setText(QLatin1String(groups));
    };
    row(2, "0", "2", "02");
    row(3, "1", "1", "21");
    row(4, "1", "0", "01");
    ASSERT_TRUE(sim->TakeGrid());
    const struct
    {
        const char *path;
        int status;
        const char *body;
    } cases[] = {
        {"UpdateIOGroupRelayState/3%3A5/7", 200, "{\"result\":[]}"},
        {"GetIOGroupInfo/3%3A5", 200, R"({"result":[{"IOGroupID":"3%3A5","IOGroupStatus":1,"RelayStatus":1,"DigitalInputStatus":0}]})"},
        {"UpdateIOGroupRelayState/3%3A5/0", 200, "{\"result\":[]}"},
        {"GetIOGroupInfo/3%3A5", 200, R"({"result":[{"IOGroupID":"3%3A5","IOGroupStatus":1,"RelayStatus":0,"DigitalInputStatus":0}]})"},
        {"UpdateIOGroupRelayState/4%3A0/1", 503, R"({"error":"Relay box for IO-group 4:0 is missing"})"},
        {"UpdateIOGroupRelayState/2%3A1/1", 406, R"({"error":"Relay box for IO-group 2:1 is missing"})"},
        {"UpdateIOGroupRelayState/3/1", 400, R"({"error":"IO-group 3 not found"})"},
        {"UpdateIOGroupRelayState/3%3A5%3A1/1", 400, R"({"error":"IO-group 3:5:1 not found"})"},
        {"UpdateIOGroupRelayState/3%3A5/256", 400, R"({"error":"Relay value 256 is not a number from 0 to 255"})"},
    };
    for (const auto &c : cases) {
        const Http r = Get(Rest(QLatin1String(c.path)));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, QByteArray(c.body)) << c.path;
    }
    EXPECT_EQ(sim->RelaisList()[1].RelaisValue, 0);
    ASSERT_EQ(Get(Rest(QStringLiteral("UpdateIOGroupRelayState/3%3A0/1"))).status, 200);

    // Menu refreshes keep the one simulation with what was entered.
    w->ChangeMenuStatus(false);
    w->ChangeMenuStatus(true);
    w->UpdateDevelopmentMenu();
    EXPECT_EQ(Tf_RelaisboxMockForm::Current(), sim);
    EXPECT_EQ(Get(Rest(QStringLiteral("GetIOGroupInfo/3%3A0"))).body,
              QByteArray(R"({"result":[{"IOGroupID":"3%3A0","IOGroupStatus":1,"RelayStatus":1,"DigitalInputStatus":0}]})"));

    // "&Relay simulation" shows it modally with the list in the grid.
    QString shownRelays;
    TVentiqHarness::WhenShown<Tf_RelaisboxMockForm>([&](Tf_RelaisboxMockForm *f) {
        shownRelays = f->sg_Relais->item(3, 4)->text();
        f->b_OK->click();
    });
    QAction *entry = w->Action(QStringLiteral("mi_RelaySimulation"));
    ASSERT_TRUE(entry->isEnabled() && entry->isVisible());
    entry->trigger();
    EXPECT_EQ(shownRelays, QStringLiteral("01"));

    // Without the simulation nothing is switched and no IO group is known;
    // the menu routine makes a new one when it asks next.
    delete sim;
    ASSERT_EQ(Tf_RelaisboxMockForm::Current(), nullptr);
    Http r = Get(Rest(QStringLiteral("UpdateIOGroupRelayState/3%3A0/1")));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, QByteArray(R"({"error":"IO-group 3:0 not found"})"));
    EXPECT_EQ(Get(Rest(QStringLiteral("GetIOGroupInfo/3%3A0"))).status, 400);
    EXPECT_FALSE(Get(Rest(QStringLiteral("GetAvailableDataPoints"))).body.contains("IO-group"));
    w->UpdateDevelopmentMenu();
    ASSERT_NE(Tf_RelaisboxMockForm::Current(), nullptr);
    EXPECT_TRUE(Tf_RelaisboxMockForm::Current()->GetIOGroups().isEmpty());
}

// The remote logic: a new password takes over at once and equals the API's
// stored hash; a port change moves the running server; the dialog's checks.
TEST_F(RemoteAccess, DialogChangesLoginAndPortsAndChecksItsFields)
{
    TData *d = h->Data();
    Tf_Struktur *w = h->Window();
    TRemoteLogic *logic = RemoteLogic();
    QTemporaryDir out;
    const QString chosen = out.filePath(QStringLiteral("opc.ini"));
    Tf_OPCSettings::SaveFileNameSlot() = [chosen](QWidget *, const QString &) { return chosen; };

    // Checks of the fields: each refusal names its reason and keeps the dialog.
    const struct
    {
        const char *opcPort, *webPort;
        bool web;
        const char *password, *repeat, *error;
    } refusals[] = {
        {"0", "8088", true, nullptr, nullptr, "Port number must be between 1 and 65535!"},
        {"65536", "8088", true, nullptr, nullptr, "Port number must be between 1 and 65535!"},
        {"1025", "", true, nullptr, nullptr, "Port number must be between 1 and 65535!"},
        {"8088", "8088", true, nullptr, nullptr, "Port numbers for OPC connection and website may not be equal!"},
        {"1025", "8088", true, "Neu-Pass-2", "neu-pass-2", "New password and its repetition\r\ndo not match!"},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.error);
        w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
        Tf_OPCSettings *dlg = Tf_OPCSettings::Current();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->e_User->text(), kRemoteUser);
        EXPECT_FALSE(dlg->e_User->isEnabled());
        EXPECT_TRUE(dlg->l_OPCURL->text().endsWith(QStringLiteral(":%1/datasnap/Tventiq/").arg(restPort)));
        dlg->e_OPCPort->setText(QLatin1String(c.opcPort));
        dlg->e_WebPort->setText(QLatin1String(c.webPort));
        dlg->cb_Website->setChecked(c.web);
        if (c.password) {
            dlg->b_ChangePassword->click();
            dlg->e_Password->setText(QLatin1String(c.password));
            dlg->e_Repeat->setText(QLatin1String(c.repeat));
        }
        MessageMark marks;
        dlg->b_OK->click();
        ASSERT_EQ(marks.Boxes().size(), 1);
        EXPECT_TRUE(marks.Boxes().first().contains(QLatin1String(c.error))) << marks.Boxes().first().toStdString();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_FALSE(logic->Changed());
        dlg->b_Cancel->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));

    // A new password and a new REST port: the running server moves at once,
    // the old password is refused and the new one taken.
    const quint16 newPort = freePort();
    const QString newPassword = QStringLiteral("Neu-Pass-2");
    w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
    Tf_OPCSettings *dlg = Tf_OPCSettings::Current();
    dlg->e_OPCPort->setText(QString::number(newPort));
    EXPECT_TRUE(dlg->l_OPCURL->text().endsWith(QStringLiteral(":%1/datasnap/Tventiq/").arg(newPort)));
    const QString shownBase = dlg->l_OPCURL->text().section(QStringLiteral("/datasnap"), 0, 0);
    dlg->b_ChangePassword->click();
    EXPECT_TRUE(dlg->e_Password->isEnabled() && !dlg->b_ChangePassword->isEnabled());
    if (const QString shot = qEnvironmentVariable("VENTIQ_DIALOG_SCREENSHOT"); !shot.isEmpty())
        dlg->grab().save(shot);
    dlg->e_Password->setText(newPassword);
    dlg->e_Repeat->setText(newPassword);
    MessageMark marks;
    dlg->b_OK->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
    // No local OPC server: the information, then the chosen file.
    ASSERT_EQ(marks.Boxes().size(), 1) << marks.Boxes().join('|').toStdString();
    EXPECT_TRUE(marks.Boxes().first().contains(QStringLiteral("No local OPC-server installation found")));
    EXPECT_TRUE(QFile::exists(chosen));
    // The file for the other computer names this one as the dialog showed
    // it, and the message says so with the same address.
    {
        QFile ini(chosen);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains(QStringLiteral("baseurl=\"%1\"").arg(shownBase).toUtf8())) << shownBase.toStdString();
        EXPECT_TRUE(marks.Boxes().first().contains(Tf_OPCSettings::LocalAddress()));
        EXPECT_FALSE(marks.Boxes().first().contains(QStringLiteral("on the PC Orvane has been installed")));
    }
    const quint16 oldPort = restPort;
    restPort = newPort;
    EXPECT_EQ(curl({QStringLiteral("-u"), Login(), QStringLiteral("http://127.0.0.1:%1/datasnap/Tventiq/GetGroupInfo/2").arg(oldPort)}).status, 0);
    EXPECT_EQ(Get(Rest(QStringLiteral("GetGroupInfo/2"))).status, 401);
    EXPECT_EQ(curl({QStringLiteral("-u"), kRemoteUser + QLatin1Char(':') + newPassword, Rest(QStringLiteral("GetGroupInfo/2"))}).status, 200);
    RemoteSettings stored;
    ASSERT_GE(d->Com()->GetRemoteSettings(stored), 0);
    EXPECT_EQ(RemotePassword::FormOf(stored.PasswordHash), RemotePassword::Form::Current) << stored.PasswordHash.toStdString();
    EXPECT_TRUE(RemotePassword::Matches(newPassword, stored.PasswordHash));
    EXPECT_EQ(stored.OPCPort, newPort);
    EXPECT_EQ(logic->PasswordHash(), stored.PasswordHash);

    // Back to the suite's login.
    logic->SetPassword(kRemotePassword);
    ASSERT_TRUE(logic->SaveAndApplyChanges());
    EXPECT_EQ(Get(Rest(QStringLiteral("GetGroupInfo/2"))).status, 200);

    // Equal ports pass with only one server on (a logic of its own, whose
    // servers cannot start on the ports the suite's hold).
    {
        TRemoteLogic other(d->Com(), {}, {}, tls->path());
        Tf_OPCSettings *o = Tf_OPCSettings::ShowDialog(w, &d->Authorization, &other);
        o->e_OPCPort->setText(QStringLiteral("8099"));
        o->e_WebPort->setText(QStringLiteral("8099"));
        o->cb_Website->setChecked(false);
        MessageMark boxes;
        o->b_OK->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
        for (const QString &b : boxes.Boxes())
            EXPECT_FALSE(b.contains(QStringLiteral("Port"))) << b.toStdString();
        ASSERT_GE(d->Com()->GetRemoteSettings(stored), 0);
        EXPECT_EQ(stored.OPCPort, 8099);
        EXPECT_EQ(stored.StatusPort, 8099);
        EXPECT_EQ(stored.StatusWebsite, 0);
    }
    int32_t result = -1;
    ASSERT_GE(d->Com()->ChangeRemoteSettings(1, 0, restPort, 1, 0, webPort, 15, result), 0);
    EXPECT_EQ(result, 0);
    Tf_OPCSettings::SaveFileNameSlot() = nullptr;
}

// Without a local OPC server the file for another computer is offered once
// per change of the REST switch (not at every OK), in the documents folder,
// with its message in paragraphs the box wraps. With VENTIQ_REMOTE_SHOTS
// the dialog after OK and the message are saved there as pictures.
TEST_F(RemoteAccess, OPCFileIsOfferedOncePerChangeInTheDocumentsFolder)
{
    Tf_Struktur *w = h->Window();
    QTemporaryDir out;
    QStringList starts;
    Tf_OPCSettings::SaveFileNameSlot() = [&](QWidget *, const QString &start) {
        starts << start;
        return out.filePath(QStringLiteral("opc.ini"));
    };
    const QString shots = qEnvironmentVariable("VENTIQ_REMOTE_SHOTS");
    struct Step
    {
        const char *name;
        bool opc;
        int offers; // save questions so far
        int boxes;  // messages at this OK
    };
    const Step steps[] = {{"unchanged, on", true, 0, 0}, {"switched off", false, 0, 0}, {"switched on", true, 1, 1}, {"unchanged again", true, 1, 0}};
    QString information;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
        Tf_OPCSettings *dlg = Tf_OPCSettings::Current();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->cb_OPC->text(), QStringLiteral("REST interface for the OPC server"));
        dlg->cb_OPC->setChecked(step.opc);
        MessageMark marks;
        dlg->b_OK->click();
        ASSERT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
        EXPECT_EQ(starts.size(), step.offers);
        const QStringList boxes = marks.Boxes();
        EXPECT_EQ(boxes.size(), step.boxes) << boxes.join('|').toStdString();
        if (!boxes.isEmpty())
            information = boxes.first();
    }
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(QFileInfo(starts.first()).absolutePath(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).isDir()
                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                  : QDir::homePath());
    EXPECT_EQ(QFileInfo(starts.first()).fileName(), QStringLiteral("opc.ini"));
    EXPECT_FALSE(QFileInfo(starts.first()).absolutePath().startsWith(QCoreApplication::applicationDirPath()));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("opc.ini"))));
    // Only paragraphs: no line broken by hand.
    ASSERT_TRUE(information.contains(QStringLiteral("No local OPC-server installation found")));
    for (const QString &paragraph : information.split(QStringLiteral("\n\n")))
        EXPECT_FALSE(paragraph.contains(QLatin1Char('\n')) || paragraph.contains(QLatin1Char('\r'))) << paragraph.toStdString();
    if (!shots.isEmpty()) {
        w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
        Tf_OPCSettings *dlg = Tf_OPCSettings::Current();
        ASSERT_NE(dlg, nullptr);
        QApplication::processEvents();
        dlg->grab().save(QDir(shots).filePath(QStringLiteral("remote-settings-after-ok.png")));
        dlg->close();
        ASSERT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
        QMessageBox box(QMessageBox::Information, QStringLiteral("Ventiq"), information);
        box.show();
        QApplication::processEvents();
        box.grab().save(QDir(shots).filePath(QStringLiteral("remote-opc-information.png")));
    }
    Tf_OPCSettings::SaveFileNameSlot() = nullptr;
}

// First use: the first save stores "OPCUser" with the configured default
// password, once; without a configured one no login is stored.
TEST_F(RemoteAccess, FirstSaveStoresTheDefaultLoginOnce)
{
    TData *d = h->Data();
    QSqlDatabase c = h->Database().Open(QStringLiteral("first-save"));
    QSqlQuery q(c);
    auto snapshot = [&] {
        RemoteSettings s;
        EXPECT_GE(d->Com()->GetRemoteSettings(s), 0);
        return s;
    };
    const RemoteSettings before = snapshot();
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured);
        ASSERT_TRUE(q.exec(QStringLiteral("delete from ruvo_remotesettings")));
        if (!configured)
            Settings::Remove(Settings::Scope::System, QLatin1String(kDefaultRemotePasswordSetting));
        QString user = QStringLiteral("-"), hash = QStringLiteral("-");
        TRemoteLogic logic(d->Com(), {}, [&](const QString &u, const QString &h) { user = u, hash = h; }, tls->path());
        EXPECT_EQ(hash, QString());
        hash = QStringLiteral("-");
        EXPECT_TRUE(logic.InitialData());
        EXPECT_EQ(logic.UserName(), QStringLiteral("OPCUser"));
        logic.SetStatusRefresh(5);
        ASSERT_TRUE(logic.SaveAndApplyChanges());
        const RemoteSettings s = snapshot();
        EXPECT_EQ(s.IsInitial, 0);
        EXPECT_EQ(s.RefreshInterval, 5);
        if (configured) {
            EXPECT_EQ(s.username, QStringLiteral("OPCUser"));
            // Salted and slow: the stored form of this installation is its
            // own (another derivation of the password differs).
            EXPECT_TRUE(s.PasswordHash.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(RemotePassword::kIterations)))
                << s.PasswordHash.toStdString();
            EXPECT_TRUE(RemotePassword::Matches(kDefaultPassword, s.PasswordHash));
            EXPECT_FALSE(RemotePassword::Matches(kRemotePassword, s.PasswordHash));
            EXPECT_NE(s.PasswordHash, RemotePasswordHash(kDefaultPassword));
            EXPECT_EQ(hash, s.PasswordHash);
            // Only the first save stores the default login.
            int32_t r = -1;
            ASSERT_GE(d->Com()->SetRemoteLogin(QStringLiteral("Andere"), QStringLiteral("Anders-1"), r), 0);
            logic.SetStatusRefresh(30);
            ASSERT_TRUE(logic.SaveAndApplyChanges());
            EXPECT_EQ(snapshot().username, QStringLiteral("Andere"));
        } else {
            EXPECT_TRUE(s.PasswordHash.isEmpty());
            EXPECT_EQ(hash, QStringLiteral("-"));
        }
    }
    // An empty hash refuses every login.
    TRemoteServerContainer &container = TRemoteServerContainer::Instance();
    container.SetLoginParams(kRemoteUser, QString());
    EXPECT_FALSE(container.Authenticate(QStringLiteral("test"), kRemoteUser, QString()));
    container.SetLoginParams(kRemoteUser, RemotePasswordHash(kRemotePassword));
    Settings::Write(Settings::Scope::System, QLatin1String(kDefaultRemotePasswordSetting), kDefaultPassword);
    ASSERT_TRUE(q.exec(QStringLiteral("delete from ruvo_remotesettings")));
    ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_remotesettings (konfigurationid, opc, opchttps, opcport, statuswebsite, statushttps, statusport, "
                                      "refreshinterval, username, passwordhash) values (1, 1, 0, %1, 1, 0, %2, 15, '%3', '%4')")
                           .arg(before.OPCPort)
                           .arg(before.StatusPort)
                           .arg(before.username, before.PasswordHash)));
    c.close();
}

// A database that still holds the old stored form (SHA-1, one salt for
// every site) logs in with the right password and refuses a wrong one; the
// first login replaces the form by the salted one, which logs in as well.
// A damaged stored form is named in the log and refuses every login while
// the servers go on. Each login is derived once: the same client's next
// requests are answered from memory.
TEST_F(RemoteAccess, OldStoredPasswordLogsInOnceAndIsReplaced)
{
    Tf_Struktur *w = h->Window();
    QSqlDatabase c = h->Database().Open(QStringLiteral("old-form"));
    QSqlQuery q(c);
    auto stored = [&] {
        EXPECT_TRUE(q.exec(QStringLiteral("select passwordhash from ruvo_remotesettings where konfigurationid = 1")));
        return q.next() ? q.value(0).toString() : QString();
    };
    auto storeAndStart = [&](const QString &form) {
        QSqlQuery u(c);
        u.prepare(QStringLiteral("update ruvo_remotesettings set passwordhash = ? where konfigurationid = 1"));
        u.addBindValue(form);
        ASSERT_TRUE(u.exec());
        // The start of the remote access, as after a login.
        Tf_Struktur::RemoteLogicSlot()(w);
        ASSERT_NE(RemoteLogic(), nullptr);
    };
    const QString suiteForm = stored();

    LogMark log;
    storeAndStart(RemotePassword::LegacyHash(kRemotePassword));
    EXPECT_EQ(curl({QStringLiteral("-u"), kRemoteUser + QStringLiteral(":Falsch-1"), Rest(QStringLiteral("GetFanInfo/1%3A1"))}).status, 401);
    EXPECT_EQ(stored(), RemotePassword::LegacyHash(kRemotePassword));
    EXPECT_EQ(Get(Rest(QStringLiteral("GetFanInfo/1%3A1"))).status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return RemotePassword::FormOf(stored()) == RemotePassword::Form::Current; }, 10000)) << stored().toStdString();
    const QString renewed = stored();
    EXPECT_TRUE(RemotePassword::Matches(kRemotePassword, renewed));
    EXPECT_NE(renewed, suiteForm);
    EXPECT_EQ(RemoteLogic()->PasswordHash(), renewed);
    EXPECT_EQ(log.Count(QStringLiteral("in die gesalzene Form umgestellt")), 1);
    EXPECT_EQ(Get(Rest(QStringLiteral("GetFanInfo/1%3A1"))).status, 200);
    EXPECT_EQ(curl({QStringLiteral("-u"), kRemoteUser + QStringLiteral(":Falsch-1"), Rest(QStringLiteral("GetFanInfo/1%3A1"))}).status, 401);

    // One derivation per presented login: 20 requests on one connection
    // take far less than 20 derivations would.
    {
        QElapsedTimer one;
        one.start();
        (void)RemotePassword::Matches(kRemotePassword, renewed);
        const qint64 derivation = std::max<qint64>(1, one.elapsed());
        RawClient client(restPort);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(client.Send(Request("GetFanInfo/1%3A1")));
            ASSERT_EQ(statusOf(client.Answer()), 200) << i;
        }
        EXPECT_LT(t.elapsed(), 5 * derivation + 500) << "one derivation takes " << derivation << " ms";
    }

    // A damaged form: named, every login refused, the servers answer on.
    const QString damaged = renewed.left(renewed.size() - 6);
    storeAndStart(damaged);
    EXPECT_EQ(log.Count(QStringLiteral("Gespeichertes Remote-Passwort beschädigt")), 1);
    EXPECT_EQ(Get(Rest(QStringLiteral("GetFanInfo/1%3A1"))).status, 401);
    EXPECT_EQ(Get(Web()).status, 401);
    EXPECT_EQ(stored(), damaged);

    storeAndStart(suiteForm);
    EXPECT_EQ(Get(Rest(QStringLiteral("GetFanInfo/1%3A1"))).status, 200);
    c.close();
}

// opc.ini: quoting, base URL, kept lines, line ends and mode; the cipher
// deciphers with the site's keys; a held value survives a save without a
// new password.
TEST_F(RemoteAccess, OpcIniKeepsWhatItMustAndCiphersThePassword)
{
    TData *d = h->Data();
    QTemporaryDir dir;
    TReversibleKeys keys;
    ASSERT_TRUE(ReversiblePasswordEncryption::BuildKeys(0, keys));
    auto read = [](const QString &file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    {
        // The servers of this logic cannot start: the suite's hold the ports.
        TRemoteLogic logic(d->Com(), {}, {}, tls->path());
        logic.SetUserName(QStringLiteral("Op\"er"));
        logic.SetPassword(QStringLiteral("Pw-1 ä"));
        const QString file = dir.filePath(QStringLiteral("Orvane/opc.ini"));
        logic.CreateOPCServerIniFile(file);
        const QByteArray bytes = read(file);
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\[Communication\\]\r\nusername=\"Op\"\"er\"\r\npasswordencrypted=\"([0-9A-F]{66})\"\r\n"
                                                                            "baseurl=\"http://127.0.0.1:%1\"\r\npollcycle=1\r\n$")
                                                                 .arg(logic.OPCPort()))
                                              .match(QString::fromUtf8(bytes));
        ASSERT_TRUE(m.hasMatch()) << bytes.toStdString();
        EXPECT_EQ(ReversiblePasswordEncryption::ReversibleDecrypt(m.captured(1), keys), QStringLiteral("Pw-1 ä"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A file that cannot be written is an error with the reason.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EXPECT_THROW(logic.CreateOPCServerIniFile(dir.filePath(QStringLiteral("blocker/opc.ini"))), std::runtime_error);
    }
    {
        // An existing file: LF line ends, other sections and lines, its
        // pollcycle and, without a new password, its cipher stay.
        const QString file = dir.filePath(QStringLiteral("old.ini"));
        const QByteArray old = "; written by hand\n[General]\nfoo=1\n[communication]\npollcycle=5\nusername=\"x\"\npasswordencrypted=\"HELD\"\nextra=7\n\n[Other]\nbar=2\n";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
        f.close();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        TRemoteLogic logic(d->Com(), {}, {}, tls->path());
        logic.SetOPCHTTPS(true);
        logic.CreateOPCServerIniFile(file);
        EXPECT_EQ(read(file), "; written by hand\n[General]\nfoo=1\n[communication]\nusername=\"" + kRemoteUser.toUtf8()
                                  + "\"\npasswordencrypted=\"HELD\"\nbaseurl=\"https://127.0.0.1:" + QByteArray::number(logic.OPCPort())
                                  + "\"\npollcycle=5\nextra=7\n\n[Other]\nbar=2\n");
        EXPECT_TRUE(QFile::permissions(file) & QFileDevice::ReadOther);
    }
}

// HTTPS with the throw-away certificate; an unusable key never falls back
// to plain HTTP.
TEST_F(RemoteAccess, HttpsServesAndRefusesToStartWithoutAUsableKey)
{
    TRemoteHttpServer rest(TRemoteHttpServer::Role::REST);
    const quint16 port = freePort();
    QString error;
    ASSERT_TRUE(rest.Start(port, true, tls->path(), &error)) << error.toStdString();
    const QString url = QStringLiteral("https://127.0.0.1:%1/datasnap/Tventiq/GetFanInfo/1%3A2").arg(port);
    Http r = curl({QStringLiteral("--cacert"), tls->filePath(QStringLiteral("Rest1.dat")), QStringLiteral("-u"), Login(), url});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.startsWith("{\"result\":[{\"FanAddress\":\"1%3A2\""));
    EXPECT_EQ(curl({QStringLiteral("--cacert"), tls->filePath(QStringLiteral("Rest1.dat")), url}).status, 401);

    // More clients at once than the server runs handshakes at a time: each
    // one is served, the later ones once they had their turn.
    {
        const QByteArray request = "GET /datasnap/Tventiq/GetFanInfo/1%3A2 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic "
                                   + Login().toUtf8().toBase64() + "\r\n\r\n";
        std::vector<std::unique_ptr<QSslSocket>> clients;
        std::vector<QByteArray> answers(20);
        for (size_t i = 0; i < answers.size(); ++i) {
            QSslSocket *c = clients.emplace_back(std::make_unique<QSslSocket>()).get();
            c->setPeerVerifyMode(QSslSocket::VerifyNone); // the certificate itself is checked above
            QObject::connect(c, &QSslSocket::encrypted, [c, &request] { c->write(request); });
            QObject::connect(c, &QSslSocket::readyRead, [c, &answers, i] { answers[i] += c->readAll(); });
            c->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::all_of(answers.begin(), answers.end(), [](const QByteArray &a) { return a.contains("\r\n\r\n"); }); }, 60000));
        for (const QByteArray &a : answers)
            EXPECT_TRUE(a.startsWith("HTTP/1.1 200")) << a.left(40).toStdString();
    }

    Settings::Write(Settings::Scope::System, QLatin1String(kTLSPassPhraseSetting), QStringLiteral("falsch"));
    QTemporaryDir empty;
    const struct
    {
        const char *name;
        QString folder;
    } broken[] = {{"wrong pass phrase", tls->path()}, {"no files", empty.path()}};
    for (const auto &b : broken) {
        TRemoteHttpServer s(TRemoteHttpServer::Role::REST);
        const quint16 p = freePort();
        EXPECT_FALSE(s.Start(p, true, b.folder, &error)) << b.name;
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(curl({QStringLiteral("-u"), Login(), QStringLiteral("http://127.0.0.1:%1/datasnap/Tventiq/GetFanInfo/1%3A2").arg(p)}).status, 0)
            << b.name;
    }
    Settings::Write(Settings::Scope::System, QLatin1String(kTLSPassPhraseSetting), kPassPhrase);
    // A port in use is an error too.
    TRemoteHttpServer taken(TRemoteHttpServer::Role::Web);
    EXPECT_FALSE(taken.Start(webPort, false, tls->path(), &error));
}

// TLS 1.2 and 1.3 with forward-secret AEAD suites and the groups of the
// common "intermediate" server profile only; each weak choice is offered by
// the client alone (its own security level lowered) and refused.
TEST_F(RemoteAccess, HttpsTakesOnlyForwardSecretAeadSuites)
{
    std::unique_ptr<TRemoteHttpServer> server = Https(TRemoteHttpServer::Role::REST);
    const auto weak = [](const char *suite) {
        return QStringList{QStringLiteral("-tls1_2"), QStringLiteral("-cipher"), QLatin1String(suite) + QStringLiteral(":@SECLEVEL=0")};
    };
    const struct
    {
        const char *what;
        QStringList options;
        const char *suite; // nullptr: refused; "TLS_*": a suite of TLS 1.3
    } cases[] = {
        {"TLS 1.2 ECDHE AES-GCM", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, "ECDHE-RSA-AES128-GCM-SHA256"},
        {"TLS 1.2 ECDHE AES-256-GCM", {"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}, "ECDHE-RSA-AES256-GCM-SHA384"},
        {"TLS 1.2 ECDHE ChaCha20", {"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, "ECDHE-RSA-CHACHA20-POLY1305"},
        {"TLS 1.3 X25519", {"-tls1_3", "-groups", "X25519"}, "TLS_*"},
        {"TLS 1.3 P-256", {"-tls1_3", "-groups", "P-256"}, "TLS_*"},
        {"TLS 1.3 P-384 AES-128", {"-tls1_3", "-groups", "P-384", "-ciphersuites", "TLS_AES_128_GCM_SHA256"}, "TLS_AES_128_GCM_SHA256"},
        {"TLS 1.3 ffdhe2048", {"-tls1_3", "-groups", "ffdhe2048"}, nullptr},
        {"TLS 1.3 ffdhe3072", {"-tls1_3", "-groups", "ffdhe3072"}, nullptr},
        {"static RSA AES-GCM", weak("AES128-GCM-SHA256"), nullptr},
        {"static RSA CBC SHA-1", weak("AES128-SHA"), nullptr},
        {"static RSA CBC SHA-256", weak("AES256-SHA256"), nullptr},
        {"ECDHE CBC SHA-1", weak("ECDHE-RSA-AES128-SHA"), nullptr},
        {"ECDHE CBC SHA-384", weak("ECDHE-RSA-AES256-SHA384"), nullptr},
        {"DHE CBC SHA-1", weak("DHE-RSA-AES128-SHA"), nullptr},
        {"DHE AES-GCM", weak("DHE-RSA-AES128-GCM-SHA256"), nullptr},
        {"ECDHE Camellia", weak("ECDHE-RSA-CAMELLIA128-SHA256"), nullptr},
        {"3DES", weak("DES-CBC3-SHA"), nullptr},
        {"TLS 1.1", {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray got = sClientSuite(server->Port(), c.options);
        if (c.suite && QByteArray(c.suite) == "TLS_*")
            EXPECT_TRUE(got.startsWith("TLS_A") || got.startsWith("TLS_CHACHA20")) << got.toStdString();
        else
            EXPECT_EQ(got, QByteArray(c.suite ? c.suite : "")) << got.toStdString();
    }
    // The server goes on serving.
    EXPECT_EQ(statusOf(tlsExchange(server->Port(), Request("GetFanInfo/1%3A2"))), 200);
}

// Key and certificate are checked at the start, each refusal with its
// reason; a certificate file with the chain sends it whole, so that a client
// that trusts only the site's root accepts the server.
TEST_F(RemoteAccess, HttpsRefusesUnusableKeysAndSendsTheWholeChain)
{
    QTemporaryDir pki;
    const QString d = pki.path();
    const QString pass = QStringLiteral("pass:") + kPassPhrase;
    auto run = [&](const QString &line) { opensslIn(d, line.split(QLatin1Char(' '))); };
    QFile ext(pki.filePath(QStringLiteral("ca.ext")));
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    ext.write("basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n");
    ext.close();
    QFile leafExt(pki.filePath(QStringLiteral("leaf.ext")));
    ASSERT_TRUE(leafExt.open(QIODevice::WriteOnly));
    leafExt.write("subjectAltName=IP:127.0.0.1\n");
    leafExt.close();
    run(QStringLiteral("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Root -keyout root.key -out root.pem"));
    run(QStringLiteral("req -newkey rsa:2048 -nodes -subj /CN=Intermediate -keyout inter.key -out inter.csr"));
    run(QStringLiteral("x509 -req -in inter.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 -extfile ca.ext -out inter.pem"));
    run(QStringLiteral("req -newkey rsa:2048 -subj /CN=127.0.0.1 -keyout leaf.key -passout %1 -out leaf.csr").arg(pass));
    const QString sign = QStringLiteral("x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key -CAcreateserial -extfile leaf.ext ");
    run(sign + QStringLiteral("-days 2 -out leaf.pem"));
    run(sign + QStringLiteral("-days 2 -sha1 -out leafsha1.pem"));
    run(sign + QStringLiteral("-days -1 -out leafold.pem"));
    run(QStringLiteral("req -x509 -new -key leaf.key -passin %1 -sha1 -days 2 -subj /CN=127.0.0.1 -out selfsha1.pem").arg(pass));
    run(QStringLiteral("req -x509 -newkey rsa:1024 -days 2 -subj /CN=127.0.0.1 -keyout short.key -passout %1 -out short.pem").arg(pass));
    run(QStringLiteral("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                       "-keyout ec.key -passout %1 -out ec.pem")
            .arg(pass));
    run(QStringLiteral("genpkey -algorithm ed25519 -aes-128-cbc -pass %1 -out ed.key").arg(pass));
    run(QStringLiteral("req -x509 -new -key ed.key -passin %1 -days 2 -subj /CN=127.0.0.1 -out ed.pem").arg(pass));
    auto readPath = [](const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    };
    auto read = [&](const QString &name) { return readPath(pki.filePath(name)); };
    const struct
    {
        const char *what;
        QStringList certs;
        const char *key;
        const char *reason; // nullptr: the server starts
        const char *trusted;
    } cases[] = {
        {"chain", {"leaf.pem", "inter.pem"}, "leaf.key", nullptr, "root.pem"},
        {"EC key", {"ec.pem"}, "ec.key", nullptr, "ec.pem"},
        {"RSA key of 1024 bits", {"short.pem"}, "short.key", "RSA-Schlüssel mit 1024 Bit zu kurz (mindestens 2048 Bit)", nullptr},
        {"Ed25519 key", {"ed.pem"}, "ed.key", "Schlüsselart nicht unterstützt (nur RSA ab 2048 Bit oder EC)", nullptr},
        {"key of another certificate", {"ec.pem"}, "leaf.key", "Schlüssel passt nicht zum Zertifikat", nullptr},
        {"expired certificate", {"leafold.pem", "inter.pem"}, "leaf.key", "Zertifikat abgelaufen am ", nullptr},
        {"certificate signed with SHA-1", {"leafsha1.pem", "inter.pem"}, "leaf.key", "Zertifikat mit SHA1 signiert (unsicher)", nullptr},
        {"self-signed with SHA-1", {"selfsha1.pem"}, "leaf.key", "Zertifikat mit SHA1 signiert (unsicher)", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        QFile cert(folder.filePath(QStringLiteral("Rest1.dat"))), key(folder.filePath(QStringLiteral("Rest2.dat")));
        ASSERT_TRUE(cert.open(QIODevice::WriteOnly) && key.open(QIODevice::WriteOnly));
        for (const QString &name : c.certs)
            cert.write(read(name));
        key.write(read(QLatin1String(c.key)));
        cert.close();
        key.close();
        TRemoteHttpServer server(TRemoteHttpServer::Role::REST);
        QString error;
        const quint16 port = freePort();
        const bool started = server.Start(port, true, folder.path(), &error);
        if (c.reason) {
            EXPECT_FALSE(started);
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reason))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(started) << error.toStdString();
        const Http r = curl({QStringLiteral("--cacert"), pki.filePath(QLatin1String(c.trusted)), QStringLiteral("-u"), Login(),
                             QStringLiteral("https://127.0.0.1:%1/datasnap/Tventiq/GetFanInfo/1%3A2").arg(port)});
        EXPECT_EQ(r.status, 200) << r.statusLine.toStdString();
    }

    // Through the remote settings: the reason is shown and logged.
    const QString certPath = tls->filePath(QStringLiteral("Rest1.dat")), keyPath = tls->filePath(QStringLiteral("Rest2.dat"));
    const QByteArray goodCert = readPath(certPath), goodKey = readPath(keyPath);
    auto put = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    put(certPath, read(QStringLiteral("short.pem")));
    put(keyPath, read(QStringLiteral("short.key")));
    Tf_Struktur *w = h->Window();
    QTemporaryDir out;
    Tf_OPCSettings::SaveFileNameSlot() = [&out](QWidget *, const QString &) { return out.filePath(QStringLiteral("opc.ini")); };
    w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
    Tf_OPCSettings *dlg = Tf_OPCSettings::Current();
    ASSERT_NE(dlg, nullptr);
    dlg->cb_OPCHTTPS->setChecked(true);
    MessageMark marks;
    LogMark log;
    dlg->b_OK->click();
    // The refusal keeps the dialog open on it.
    EXPECT_TRUE(dlg->l_StartErrors->text().contains(QStringLiteral("REST: RSA key of 1024 bits too short"))) << dlg->l_StartErrors->text().toStdString();
    dlg->b_Cancel->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
    Tf_OPCSettings::SaveFileNameSlot() = nullptr;
    const QString boxes = marks.Boxes().join(QLatin1Char('|'));
    EXPECT_TRUE(boxes.contains(QStringLiteral("REST: RSA key of 1024 bits too short (at least 2048 bits)"))) << boxes.toStdString();
    EXPECT_EQ(log.Count(QStringLiteral("REST Server nicht gestartet: RSA-Schlüssel mit 1024 Bit zu kurz")), 1);
    EXPECT_EQ(RemoteLogic()->RESTServer(), nullptr);
    // The main window's strip says it, and says it again at the next start
    // of the remote access with the same files; it goes once the server runs.
    auto strip = [w]() -> QString {
        auto *bar = w->findChild<QToolBar *>(QStringLiteral("tb_RemoteProblem"));
        auto *label = w->findChild<QLabel *>(QStringLiteral("l_RemoteProblem"));
        return bar && label && bar->isVisibleTo(w) ? label->text() : QString();
    };
    // In the operator's language: English here, German in the German
    // program (the log stays German).
    EXPECT_TRUE(strip().contains(QStringLiteral("REST: RSA key of 1024 bits too short"))) << strip().toStdString();
    EXPECT_FALSE(strip().contains(QStringLiteral("Schlüssel"))) << strip().toStdString();
    Tf_Struktur::RemoteLogicSlot()(w);
    EXPECT_EQ(RemoteLogic()->RESTServer(), nullptr);
    EXPECT_TRUE(strip().contains(QStringLiteral("REST: RSA key of 1024 bits too short"))) << strip().toStdString();
    EXPECT_TRUE(strip().startsWith(QStringLiteral("Remote access: a server is not running."))) << strip().toStdString();
    {
        LanguageForTest german;
        ASSERT_TRUE(german.Apply(1031));
        Tf_Struktur::RemoteLogicSlot()(w);
        EXPECT_TRUE(strip().contains(QStringLiteral("REST: RSA-Schlüssel mit 1024 Bit zu kurz (mindestens 2048 Bit)"))) << strip().toStdString();
        EXPECT_FALSE(strip().contains(QStringLiteral(" key "))) << strip().toStdString();
    }
    Tf_Struktur::RemoteLogicSlot()(w);
    EXPECT_TRUE(strip().contains(QStringLiteral("REST: RSA key of 1024 bits too short"))) << strip().toStdString();
    put(certPath, goodCert);
    put(keyPath, goodKey);
    RemoteLogic()->SetOPCHTTPS(false);
    ASSERT_TRUE(RemoteLogic()->SaveAndApplyChanges());
    EXPECT_EQ(Get(Rest(QStringLiteral("GetFanInfo/1%3A1"))).status, 200);
    EXPECT_EQ(strip(), QString());
}

// Clients of one address that stall in their handshakes, some after a few
// bytes of their hello and some after the whole hello, hold at most their
// address's share of the handshake places: a client of another address is
// served while every stalled one still holds its place, and the stalled
// ones are dropped in their time. The stalls are allowed far longer than a
// TLS exchange takes on a loaded machine, so that an answer that waited for
// the stalled ones to end shows as one that came after they were dropped.
TEST_F(RemoteAccess, StalledHandshakesOfOneAddressDoNotDelayOthers)
{
    LimitsGuard limits;
    const int stallMs = 15000;
    TRemoteHttpServer::Limits().HelloTimeoutMs = stallMs;
    TRemoteHttpServer::Limits().HandshakeTimeoutMs = stallMs;
    TRemoteHttpServer::Limits().HeaderTimeoutMs = 2 * stallMs;
    const QByteArray hello = clientHello();
    ASSERT_GT(hello.size(), 100);
    std::unique_ptr<TRemoteHttpServer> server = Https(TRemoteHttpServer::Role::REST);
    const quint16 port = server->Port();
    const int before = TRemoteHttpServer::OpenConnections();
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (int i = 0; i < 60; ++i) {
        stalled.push_back(std::make_unique<RawClient>(port, "127.0.0.3"));
        ASSERT_TRUE(stalled.back()->Send(i % 2 ? hello : hello.left(4)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return TRemoteHttpServer::OpenConnections() >= before + 60; }, 10000));
    // The server has begun on the stalled clients.
    ASSERT_TRUE(QTest::qWaitFor([] { return TRemoteHttpServer::HandshakesUnderWay() >= 2; }, 10000));
    // Where a client once waited for the stalled ones, its answer came only
    // once they were dropped.
    const QByteArray answer = tlsExchange(port, Request("GetFanInfo/1%3A2"), "127.0.0.2", stallMs);
    EXPECT_EQ(statusOf(answer), 200) << answer.left(60).toStdString();
    int open = 0;
    for (auto &c : stalled)
        open += c->Poll() ? 0 : 1;
    EXPECT_EQ(open, 60) << "stalled clients were dropped before the other client was served";
    EXPECT_GE(TRemoteHttpServer::HandshakesUnderWay(), 2);
    for (auto &c : stalled)
        EXPECT_TRUE(c->WaitClosed(2 * stallMs));
    EXPECT_TRUE(QTest::qWaitFor([] { return TRemoteHttpServer::HandshakesUnderWay() == 0; }, stallMs));
}

// Other hosts of the plant network that hold TLS connections open cost the
// servers a socket and a timer each: while 8 other addresses each hold 2
// stalled handshakes (a whole hello, then silence; renewed as soon as the
// server drops them), and while 800 bare or half-hello connections from 20
// addresses stay open, every good HTTPS request of a real TLS client is
// answered, on the REST server with the stalls and on the status page
// server beside it. The speed goal is the benchmark's (remote_bench).
TEST_F(RemoteAccess, StalledHandshakesAndIdleHostsStopNoGoodHttpsRequest)
{
    const QByteArray hello = clientHello();
    ASSERT_GT(hello.size(), 100);
    std::unique_ptr<TRemoteHttpServer> rest = Https(TRemoteHttpServer::Role::REST);
    std::unique_ptr<TRemoteHttpServer> web = Https(TRemoteHttpServer::Role::Web);
    struct Hold
    {
        QByteArray from, send;
        std::unique_ptr<RawClient> client;
    };
    std::vector<Hold> holds;
    int renewed = 0;
    // Keeps every hold open: one the server closed is opened again.
    QTimer keeper;
    QObject::connect(&keeper, &QTimer::timeout, [&] {
        for (Hold &h : holds)
            if (!h.client || h.client->Poll()) {
                renewed += h.client != nullptr;
                h.client = std::make_unique<RawClient>(rest->Port(), h.from.constData());
                if (!h.send.isEmpty())
                    h.client->Send(h.send, 100);
            }
    });
    auto goodRequests = [&](const char *what) {
        SCOPED_TRACE(what);
        int answered = 0;
        for (int i = 0; i < 12; ++i) {
            const bool page = i % 3 == 2;
            const QByteArray a = tlsExchange(page ? web->Port() : rest->Port(), Request(page ? "FanStatusList" : "GetFanInfo/1%3A2"), "127.0.0.1",
                                             10000);
            EXPECT_EQ(statusOf(a), 200) << i << ": " << a.left(60).toStdString();
            answered += statusOf(a) == 200;
        }
        return answered;
    };

    // 8 addresses with 2 stalled handshakes each, for longer than a
    // handshake's deadline, so that the holds are dropped and renewed.
    for (int a = 0; a < 8; ++a)
        for (int k = 0; k < 2; ++k)
            holds.push_back({"127.0.0." + QByteArray::number(2 + a), hello, nullptr});
    keeper.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest->Connections() >= 16; }, 10000));
    QElapsedTimer t;
    t.start();
    int answered = 0;
    while (t.elapsed() < TRemoteHttpServer::Limits().HandshakeTimeoutMs + 1000)
        answered += goodRequests("stalled handshakes");
    EXPECT_GE(answered, 12);
    EXPECT_GE(renewed, 16) << "the stalled handshakes were not dropped in their time";

    // 800 bare or half-hello connections from 20 addresses.
    keeper.stop();
    holds.clear();
    for (int i = 0; i < 800; ++i)
        holds.push_back({"127.0.3." + QByteArray::number(1 + i % 20), i % 2 ? hello.left(40) : QByteArray(), nullptr});
    keeper.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest->Connections() >= 800; }, 20000)) << rest->Connections();
    EXPECT_EQ(goodRequests("800 idle connections"), 12);
    keeper.stop();
}

// Menus by rights and, without write right 4022, nothing can be changed.
TEST_F(RemoteAccess, MenusAndTheRightToChangeRemoteSettings)
{
    Tf_Struktur *w = h->Window();
    const struct
    {
        const char *user, *password;
        bool simulation;
    } rows[] = {{"admin", "Test-Admin-1", false}, {"bediener", "Bediener-1", false}, {"service", "Service-1", true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.user);
        TVentiqHarness::LoginWhenShown(QLatin1String(r.user), QLatin1String(r.password));
        w->NeuAnmeldenClick();
        ASSERT_EQ(h->Data()->FActiveUserName, QLatin1String(r.user));
        EXPECT_TRUE(w->Action(QStringLiteral("mi_RemoteSettings"))->isEnabled());
        EXPECT_EQ(w->Action(QStringLiteral("mi_RelaySimulation"))->isVisible() && w->Menu(QStringLiteral("mm_Development"))->menuAction()->isVisible(),
                  r.simulation);
        if (QLatin1String(r.user) != QLatin1String("bediener"))
            continue;
        // The operator reads the settings but changes nothing: the dialog is
        // read-only, and the store refuses with the flags kept.
        LogMark log;
        w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
        Tf_OPCSettings *dlg = Tf_OPCSettings::Current();
        ASSERT_NE(dlg, nullptr);
        for (QWidget *c : std::initializer_list<QWidget *>{dlg->cb_OPC, dlg->e_OPCPort, dlg->cb_Website, dlg->e_WebPort, dlg->cb_Refresh,
                                                           dlg->b_ChangePassword, dlg->b_OK})
            EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
        EXPECT_EQ(log.Count(QStringLiteral("Keine Änderungsberechtigung für Remote Einstellungen Dialog")), 1);
        // The window says why its fields are grey.
        EXPECT_FALSE(dlg->l_ReadOnly->isHidden());
        EXPECT_EQ(dlg->l_ReadOnly->text(), QStringLiteral("Read only: your user group has no write right for the remote control settings."));
        dlg->close();
        RemoteLogic()->SetStatusRefresh(60);
        QString error;
        EXPECT_FALSE(RemoteLogic()->SaveAndApplyChanges(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("ChangeRemoteSettings"))) << error.toStdString();
        EXPECT_TRUE(RemoteLogic()->Changed());
        RemoteLogic()->SetStatusRefresh(15);
    }
    // With the marker file the administrator gets the simulation entry.
    QFile marker(QDir(qEnvironmentVariable("VENTIQ_DATA_DIR")).filePath(QStringLiteral("Selvra.txt")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    TVentiqHarness::LoginWhenShown(QStringLiteral("admin"), QStringLiteral("Test-Admin-1"));
    w->NeuAnmeldenClick();
    EXPECT_TRUE(w->Action(QStringLiteral("mi_RelaySimulation"))->isVisible());
    marker.remove();
}

// Clients that connect and go away before (or in the middle of) their TLS
// handshake free their place at once: an HTTPS server of either kind still
// serves the next client; a handshake that stalls is dropped in its time.
TEST_F(RemoteAccess, ClientsLeavingBeforeTheirHandshakeNeverStopHttps)
{
    LimitsGuard limits;
    TRemoteHttpServer::Limits().HandshakeTimeoutMs = 1000;
    const struct
    {
        const char *name;
        TRemoteHttpServer::Role role;
        const char *path;
    } servers[] = {{"REST", TRemoteHttpServer::Role::REST, "GetFanInfo/1%3A2"}, {"status page", TRemoteHttpServer::Role::Web, "FanStatusList"}};
    for (const auto &sv : servers) {
        SCOPED_TRACE(sv.name);
        std::unique_ptr<TRemoteHttpServer> server = Https(sv.role);
        const quint16 port = server->Port();
        // 140 connect-and-close clients, some after the first bytes of a
        // client hello, and 8 that stall in the middle of one.
        for (int i = 0; i < 140; ++i) {
            RawClient c(port);
            if (i % 3 == 0)
                c.Send(QByteArray("\x16\x03\x01\x02\x00\x01", 6));
            if (i % 10 == 0)
                QTest::qWait(1);
        }
        std::vector<std::unique_ptr<RawClient>> stalled;
        for (int i = 0; i < 8; ++i) {
            stalled.push_back(std::make_unique<RawClient>(port, "127.0.0.3"));
            stalled.back()->Send(QByteArray("\x16\x03\x01\x02\x00\x01", 6));
        }
        QElapsedTimer t;
        t.start();
        const QByteArray answer = tlsExchange(port, Request(sv.path), "127.0.0.2", 10000);
        EXPECT_EQ(statusOf(answer), 200) << answer.left(60).toStdString();
        EXPECT_LT(t.elapsed(), 10000);
        // The stalled handshakes are dropped within their time.
        for (auto &c : stalled)
            EXPECT_TRUE(c->WaitClosed(4000));
        EXPECT_TRUE(QTest::qWaitFor([] { return TRemoteHttpServer::HandshakesUnderWay() == 0; }, 4000));
        EXPECT_EQ(statusOf(tlsExchange(port, Request(sv.path), "127.0.0.2")), 200);
    }
}

// A body larger than any method takes is refused before it is read (the
// process does not grow); bad framing is refused and the connection closed;
// a small body is read and dropped and the connection serves on.
TEST_F(RemoteAccess, OversizedAndMalformedRequestsAreRefusedUnread)
{
    // Four clients offer 256 MB each without login and keep sending.
    const qint64 before = residentKb();
    std::atomic<int> finished{0};
    std::vector<QByteArray> answers(4);
    std::vector<qint64> sentBytes(4, 0);
    std::vector<std::thread> senders;
    const quint16 port = restPort;
    for (size_t i = 0; i < answers.size(); ++i)
        senders.emplace_back([&, i] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
                const QByteArray head = "POST /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 268435456\r\n\r\n";
                ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
                static const std::vector<char> zeros(65536, 0);
                QElapsedTimer t;
                t.start();
                bool open = true;
                while (open && sentBytes[i] < 268435456 && t.elapsed() < 20000) {
                    pollfd p{fd, short(POLLIN | POLLOUT), 0};
                    ::poll(&p, 1, 100);
                    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                        char buf[4096];
                        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                        if (n > 0)
                            answers[i].append(buf, n);
                        else if (n == 0 || errno != EAGAIN)
                            open = false;
                    }
                    if (open && (p.revents & POLLOUT)) {
                        const ssize_t n = ::send(fd, zeros.data(), zeros.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                        if (n > 0)
                            sentBytes[i] += n;
                        else if (errno != EAGAIN)
                            open = false;
                    }
                }
                // What is still underway of the answer.
                char buf[4096];
                ssize_t n;
                while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                    answers[i].append(buf, n);
            }
            ::close(fd);
            ++finished;
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == int(senders.size()); }, 40000));
    for (auto &t : senders)
        t.join();
    const qint64 after = residentKb();
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_TRUE(answers[i].startsWith("HTTP/1.1 413 ")) << answers[i].left(60).toStdString();
        EXPECT_TRUE(answers[i].contains("Connection: close"));
        EXPECT_LT(sentBytes[i], 268435456) << "the server read the whole body";
    }
    EXPECT_LT(after - before, 32 * 1024) << before << " kB before, " << after << " kB after";

    // Framing the reader refuses: each answered and closed.
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
    } refused[] = {
        {"header over 8 kB", "GET /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\nX-Fill: " + QByteArray(9000, 'a') + "\r\n\r\n", 431},
        {"header of 100 lines", "GET /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\n" + QByteArray("X-Line: 1\r\n").repeated(100) + "\r\n", 431},
        {"chunked body", "POST /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411},
        {"two lengths", "GET /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"no version", "GET /datasnap/Tventiq/GetFanInfo/1%3A1\r\n\r\n", 400},
        {"HTTP/2.0", "GET /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/2.0\r\n\r\n", 505},
        {"folded header", "GET /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\nHost: a\r\n b\r\n\r\n", 400},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        RawClient c(restPort);
        ASSERT_TRUE(c.Send(r.request));
        const QByteArray answer = c.Answer();
        EXPECT_EQ(statusOf(answer), r.status) << answer.left(60).toStdString();
        EXPECT_TRUE(c.WaitClosed(5000));
    }

    // A body of a few bytes is read and dropped; the connection serves on.
    RawClient c(restPort);
    const QByteArray withBody = "GET /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic "
                                + Login().toUtf8().toBase64() + "\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, 'x');
    ASSERT_TRUE(c.Send(withBody + Request("GetGroupInfo/2")));
    EXPECT_EQ(statusOf(c.Answer()), 200);
    const QByteArray second = c.Answer();
    EXPECT_EQ(statusOf(second), 200);
    EXPECT_TRUE(second.contains("\"GroupID\":2"));
}

// Connections that send nothing, half a header, half a handshake or nothing
// more after an answer are closed when their time is up, not before.
TEST_F(RemoteAccess, IdleAndHalfFinishedConnectionsAreClosedInTheirTime)
{
    LimitsGuard limits;
    TRemoteLimits &lim = TRemoteHttpServer::Limits();
    lim.HeaderTimeoutMs = 1000;
    lim.HandshakeTimeoutMs = 1000;
    lim.IdleTimeoutMs = 2000;
    std::unique_ptr<TRemoteHttpServer> https = Https(TRemoteHttpServer::Role::REST);
    const struct
    {
        const char *name;
        bool tls;
        QByteArray send;
        bool answered;
        int timeoutMs;
    } cases[] = {
        {"silent", false, {}, false, lim.HeaderTimeoutMs},
        {"half a header", false, "GET /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\nHost: 127", false, lim.HeaderTimeoutMs},
        {"header without its body", false, Request("GetFanInfo/1%3A1").replace("\r\n\r\n", "\r\nContent-Length: 10\r\n\r\nabc"), false,
         lim.HeaderTimeoutMs},
        {"idle after an answer", false, Request("GetFanInfo/1%3A1"), true, lim.IdleTimeoutMs},
        {"silent on HTTPS", true, {}, false, lim.HeaderTimeoutMs},
        {"half a handshake", true, QByteArray("\x16\x03\x01\x02\x00\x01", 6), false, lim.HandshakeTimeoutMs},
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    std::vector<qint64> closedAt(std::size(cases), -1);
    QElapsedTimer t;
    t.start();
    for (const auto &c : cases) {
        clients.push_back(std::make_unique<RawClient>(c.tls ? https->Port() : restPort));
        if (!c.send.isEmpty())
            clients.back()->Send(c.send);
    }
    (void)QTest::qWaitFor(
        [&] {
            for (size_t i = 0; i < clients.size(); ++i)
                if (closedAt[i] < 0 && clients[i]->Poll())
                    closedAt[i] = t.elapsed();
            return std::all_of(closedAt.begin(), closedAt.end(), [](qint64 v) { return v >= 0; });
        },
        8000);
    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_GE(closedAt[i], cases[i].timeoutMs / 2);
        EXPECT_LE(closedAt[i], cases[i].timeoutMs + 2500);
        EXPECT_EQ(statusOf(clients[i]->in), cases[i].answered ? 200 : 0) << clients[i]->in.left(40).toStdString();
    }
}

// 1,100 idle connections from many addresses, more than two servers with
// a total of 512 each keep open at once, stop no good request over HTTP or
// HTTPS; a client beyond its address's share is told so with 503.
TEST_F(RemoteAccess, ThousandIdleConnectionsDoNotStopAGoodRequest)
{
    LimitsGuard limits;
    TRemoteLimits &lim = TRemoteHttpServer::Limits();
    lim.MaxConnections = 512;
    // Room for the clients, the connections the servers keep and some more,
    // but not for servers that keep all 1,100 as well (the clients and the
    // servers share this process).
    const rlim_t openNow = rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlimit saved = files;
    files.rlim_cur = openNow + 1100 + 2 * rlim_t(lim.MaxConnections) + 256;
    ASSERT_LE(files.rlim_cur, files.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    std::unique_ptr<TRemoteHttpServer> https = Https(TRemoteHttpServer::Role::REST);
    {
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 1100; ++i) {
            const QByteArray from = "127.0.1." + QByteArray::number(10 + i / 50);
            idle.push_back(std::make_unique<RawClient>(i % 2 ? https->Port() : restPort, from.constData()));
            if (i % 4 == 0)
                idle.back()->Send("GET /datasnap/Tventiq/GetFanInfo/1%3A1 HTTP/1.1\r\n");
            if (i % 50 == 49)
                QTest::qWait(5);
        }
        // Each server has taken what it takes once it holds its total.
        TRemoteHttpServer *rest = RemoteLogic()->RESTServer();
        (void)QTest::qWaitFor([&] { return rest->Connections() >= lim.MaxConnections && https->Connections() >= lim.MaxConnections; }, 10000);
        EXPECT_EQ(rest->Connections(), lim.MaxConnections);
        EXPECT_EQ(https->Connections(), lim.MaxConnections);
        QElapsedTimer t;
        t.start();
        RawClient good(restPort, "127.0.0.2");
        ASSERT_TRUE(good.Send(Request("GetFanInfo/1%3A1")));
        EXPECT_EQ(statusOf(good.Answer(5000)), 200);
        EXPECT_EQ(statusOf(tlsExchange(https->Port(), Request("GetFanInfo/1%3A1"), "127.0.0.2", 5000)), 200);
        EXPECT_LT(t.elapsed(), 5000);
    }
    {
        // One address beyond its share: each excess client gets 503 with
        // Retry-After for its request, then the close; the others of the
        // address stay open.
        // Once the idle ones above are gone (a client beyond its share takes
        // no one's place at the total).
        ASSERT_TRUE(QTest::qWaitFor([&] { return RemoteLogic()->RESTServer()->Connections() == 0; }, 10000));
        std::vector<std::unique_ptr<RawClient>> many;
        for (int i = 0; i < lim.MaxConnectionsPerAddress + 36; ++i)
            many.push_back(std::make_unique<RawClient>(restPort, "127.0.2.1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return RemoteLogic()->RESTServer()->Connections() >= lim.MaxConnectionsPerAddress + 36; }, 10000));
        for (auto &c : many)
            ASSERT_TRUE(c->Send(Request("GetFanInfo/1%3A1")));
        int ok = 0, busy = 0;
        for (auto &c : many) {
            const QByteArray a = c->Answer(10000);
            ok += statusOf(a) == 200;
            if (statusOf(a) == 503) {
                ++busy;
                EXPECT_TRUE(a.contains("\r\nRetry-After: 1\r\n")) << a.toStdString();
                EXPECT_TRUE(c->WaitClosed(5000));
            }
        }
        EXPECT_EQ(ok, lim.MaxConnectionsPerAddress);
        EXPECT_EQ(busy, 36);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

// A failed login takes as long whether the user name exists or not; repeated
// failures from one address are slowed more and more (logged once), while
// the right login from another address is answered at once.
TEST_F(RemoteAccess, FailedLoginsTellNothingAndAreSlowedPerAddress)
{
    LimitsGuard limits;
    TRemoteServerContainer &c = TRemoteServerContainer::Instance();
    std::vector<double> unknownUser, wrongPassword;
    for (int i = 0; i < 60; ++i)
        for (const bool known : {false, true}) {
            QElapsedTimer t;
            t.start();
            EXPECT_FALSE(c.Authenticate(QStringLiteral("timing"), known ? kRemoteUser : QStringLiteral("Eve%1").arg(i),
                                        QStringLiteral("Falsch-%1").arg(i)));
            (known ? wrongPassword : unknownUser).push_back(double(t.nsecsElapsed()));
        }
    std::sort(unknownUser.begin(), unknownUser.end());
    std::sort(wrongPassword.begin(), wrongPassword.end());
    const double ratio = unknownUser[unknownUser.size() / 2] / wrongPassword[wrongPassword.size() / 2];
    EXPECT_GT(ratio, 0.6) << "unknown user answered faster";
    EXPECT_LT(ratio, 1.6);

    TRemoteLimits &lim = TRemoteHttpServer::Limits();
    lim.FreeFailures = 3;
    lim.FailureDelayMs = 1500;
    LogMark log;
    const QByteArray wrong = "Authorization: Basic " + QByteArray("OPCUser:Falsch-1").toBase64() + "\r\n";
    // Each answer arrives at once (far under the bound of 5 s, where a
    // slowed client once waited its delay out without an answer).
    auto ask = [](RawClient &client, const QByteArray &request) {
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(client.Send(request));
        const QByteArray answer = client.Answer(10000);
        EXPECT_LT(t.elapsed(), 5000);
        return answer;
    };
    auto retryAfter = [](const QByteArray &answer) {
        for (const QByteArray &l : answer.split('\n'))
            if (l.toLower().startsWith("retry-after:"))
                return l.mid(12).trimmed().toInt();
        return -1;
    };
    RawClient attacker(restPort, "127.0.0.50");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(statusOf(ask(attacker, Request("GetFanInfo/1%3A1", "HTTP/1.1", wrong))), 401) << i;
    // Three free failures; then 429 with the seconds to wait (1.5 s), on
    // this connection, on another of the address and for the right login
    // of the address too, while the right login elsewhere is served.
    QByteArray answer = ask(attacker, Request("GetFanInfo/1%3A1", "HTTP/1.1", wrong));
    EXPECT_EQ(statusOf(answer), 429) << answer.toStdString();
    EXPECT_EQ(retryAfter(answer), 2) << answer.toStdString();
    RawClient second(restPort, "127.0.0.50");
    EXPECT_EQ(statusOf(ask(second, Request("GetFanInfo/1%3A1"))), 429);
    RawClient operatorClient(restPort, "127.0.0.51");
    EXPECT_EQ(statusOf(ask(operatorClient, Request("GetFanInfo/1%3A1"))), 200);
    EXPECT_EQ(log.Count(QStringLiteral("Wiederholt falsche Anmeldungen am Remotedienst von 127.0.0.50")), 1);
    // After the wait the answer named (counted from the failure, before the
    // answer came) a login is checked again; a further failure doubles the
    // wait.
    QTest::qWait(retryAfter(answer) * 1000);
    EXPECT_EQ(statusOf(ask(attacker, Request("GetFanInfo/1%3A1", "HTTP/1.1", wrong))), 401);
    answer = ask(attacker, Request("GetFanInfo/1%3A1", "HTTP/1.1", wrong));
    EXPECT_EQ(statusOf(answer), 429);
    EXPECT_EQ(retryAfter(answer), 3) << answer.toStdString();
    // The right login from the address after its wait ends the burst.
    QTest::qWait(retryAfter(answer) * 1000);
    EXPECT_EQ(statusOf(ask(second, Request("GetFanInfo/1%3A1"))), 200);
    EXPECT_EQ(statusOf(ask(second, Request("GetFanInfo/1%3A1", "HTTP/1.1", wrong))), 401);
}

// Logins are derived apart from the main thread: while eight clients of
// eight addresses wait for the derivation of their (wrong) passwords, a
// client whose login was checked before is answered, before any of them;
// a burst of clients with one new login waits for one derivation.
TEST_F(RemoteAccess, DerivationsDoNotHoldUpOtherClients)
{
    LimitsGuard limits;
    RawClient known(restPort, "127.0.0.60");
    ASSERT_TRUE(known.Send(Request("GetFanInfo/1%3A1")));
    ASSERT_EQ(statusOf(known.Answer()), 200);
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(std::make_unique<RawClient>(restPort, QByteArray("127.0.0." + QByteArray::number(61 + i)).constData()));
        const QByteArray wrong = "Authorization: Basic " + QByteArray("OPCUser:Falsch-" + QByteArray::number(i) + "-" + QByteArray::number(QRandomGenerator::global()->generate())).toBase64() + "\r\n";
        ASSERT_TRUE(waiting.back()->Send(Request("GetFanInfo/1%3A1", "HTTP/1.1", wrong)));
    }
    // The eight requests reach the server first.
    QTest::qWait(50);
    ASSERT_TRUE(known.Send(Request("GetFanInfo/1%3A1")));
    ASSERT_EQ(statusOf(known.Answer()), 200);
    int answeredBefore = 0;
    for (auto &c : waiting) {
        c->Poll();
        answeredBefore += c->AnswerLength() > 0;
    }
    EXPECT_LT(answeredBefore, 8);
    for (auto &c : waiting)
        EXPECT_EQ(statusOf(c->Answer(20000)), 401);

    // Sixty clients at once with a login not remembered yet (the same login
    // given anew forgets it): one derivation serves them all, none is
    // turned away.
    TRemoteServerContainer::Instance().SetLoginParams(kRemoteUser, RemoteLogic()->PasswordHash());
    std::vector<std::unique_ptr<RawClient>> burst;
    for (int i = 0; i < 60; ++i) {
        burst.push_back(std::make_unique<RawClient>(restPort, "127.0.0.70"));
        ASSERT_TRUE(burst.back()->Send(Request("GetFanInfo/1%3A1")));
    }
    for (auto &c : burst)
        EXPECT_EQ(statusOf(c->Answer(20000)), 200);
}

// Outside text with a line break, in a path or a user name, stays on the
// log line that quotes it.
TEST_F(RemoteAccess, ForgedLineBreaksStayOnOneLogLine)
{
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
        QString marker;
    } cases[] = {
        {"fan address", Request("GetFanInfo/%0AFORGED-A%3A1"), 400, QStringLiteral("FORGED-A")},
        {"fan address with CR", Request("GetFanInfo/1%0D%0AFORGED-B%3A1"), 400, QStringLiteral("FORGED-B")},
        {"group of a set value", Request("UpdateGroupSetValue/%0AFORGED-C/100"), 400, QStringLiteral("FORGED-C")},
        {"IO group", Request("GetIOGroupInfo/%0AFORGED-D%3A1"), 400, QStringLiteral("FORGED-D")},
        {"user name", Request("GetFanInfo/1%3A1", "HTTP/1.1", "Authorization: Basic " + QByteArray("Eve\nFORGED-E:x").toBase64() + "\r\n"), 401,
         QStringLiteral("FORGED-E")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogMark log;
        RawClient client(restPort, "127.0.0.60");
        ASSERT_TRUE(client.Send(c.request));
        EXPECT_EQ(statusOf(client.Answer()), c.status);
        // Every line that quotes the text is a line of the log with its time
        // stamp; the line break shows as \n.
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
        const QString text = log.Text();
        int with = 0;
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (l.contains(c.marker)) {
                ++with;
                EXPECT_TRUE(stamp.match(l).hasMatch()) << l.toStdString();
            }
        EXPECT_GE(with, 1);
        EXPECT_TRUE(text.contains(QStringLiteral("\\n") + c.marker)) << text.toStdString();
    }
    TRemoteServerContainer::Instance().ResetLoginFailures();
}

// HTTP/1.0 is answered and closed unless the client asks to keep the
// connection; HTTP/1.1 stays open unless the client asks to close it.
TEST_F(RemoteAccess, ConnectionsCloseAsTheClientAsks)
{
    const QByteArray login = "Authorization: Basic " + Login().toUtf8().toBase64() + "\r\n";
    const struct
    {
        const char *version, *connection;
        bool open;
        const char *answerHeader;
    } cases[] = {{"HTTP/1.0", nullptr, false, "Connection: close"},
                 {"HTTP/1.0", "keep-alive", true, "Connection: keep-alive"},
                 {"HTTP/1.1", nullptr, true, nullptr},
                 {"HTTP/1.1", "close", false, "Connection: close"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + (c.connection ? c.connection : "-"));
        RawClient client(restPort);
        const QByteArray lines = login + (c.connection ? "Connection: " + QByteArray(c.connection) + "\r\n" : QByteArray());
        ASSERT_TRUE(client.Send(Request("GetFanInfo/1%3A1", c.version, lines)));
        const QByteArray answer = client.Answer();
        EXPECT_EQ(statusOf(answer), 200);
        if (c.answerHeader) {
            EXPECT_TRUE(answer.contains(c.answerHeader)) << answer.toStdString();
        }
        if (c.open) {
            ASSERT_TRUE(client.Send(Request("GetFanInfo/1%3A1", c.version, lines)));
            EXPECT_EQ(statusOf(client.Answer()), 200);
            EXPECT_FALSE(client.Poll());
        } else {
            EXPECT_TRUE(client.WaitClosed(3000));
        }
    }
    // ab, a load tool that speaks HTTP/1.0 and waits for the close, finishes.
    const QString ab = QStandardPaths::findExecutable(QStringLiteral("ab"));
    if (ab.isEmpty()) {
        ADD_FAILURE() << "ab is not installed (apache2-utils in scripts/packages.txt)";
    } else {
        QProcess p;
        p.start(ab, {QStringLiteral("-n"), QStringLiteral("20"), QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-A"), Login(),
                     Rest(QStringLiteral("GetFanInfo/1%3A1"))});
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("Complete requests:      20"))) << out.toStdString();
    }
}

// Saved settings take effect at once: a server switched off stops, switched
// on starts, HTTPS changes; a port that cannot be bound is reported with
// the setting to change.
TEST_F(RemoteAccess, SavedSettingsTakeEffectAtOnce)
{
    TRemoteLogic *logic = RemoteLogic();
    logic->SetStatusWebsite(false);
    ASSERT_TRUE(logic->SaveAndApplyChanges());
    EXPECT_EQ(logic->WebServer(), nullptr);
    EXPECT_EQ(Get(Web()).status, 0);
    logic->SetStatusWebsite(true);
    ASSERT_TRUE(logic->SaveAndApplyChanges());
    EXPECT_EQ(Get(Web()).status, 200);

    logic->SetOPCHTTPS(true);
    ASSERT_TRUE(logic->SaveAndApplyChanges());
    EXPECT_EQ(statusOf(tlsExchange(restPort, Request("GetFanInfo/1%3A1"))), 200);
    logic->SetOPCHTTPS(false);
    ASSERT_TRUE(logic->SaveAndApplyChanges());
    EXPECT_EQ(Get(Rest(QStringLiteral("GetFanInfo/1%3A1"))).status, 200);

    // Through the dialog: the status page on a port another program holds.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    Tf_Struktur *w = h->Window();
    QTemporaryDir out;
    Tf_OPCSettings::SaveFileNameSlot() = [&out](QWidget *, const QString &) { return out.filePath(QStringLiteral("opc.ini")); };
    w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
    Tf_OPCSettings *dlg = Tf_OPCSettings::Current();
    ASSERT_NE(dlg, nullptr);
    dlg->e_WebPort->setText(QString::number(holder.serverPort()));
    MessageMark marks;
    dlg->b_OK->click();
    EXPECT_TRUE(dlg->isVisible());
    dlg->b_Cancel->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
    const QString boxes = marks.Boxes().join(QLatin1Char('|'));
    EXPECT_TRUE(boxes.contains(QStringLiteral("The remote server could not be started"))) << boxes.toStdString();
    EXPECT_TRUE(boxes.contains(QStringLiteral("Port %1 cannot be used").arg(holder.serverPort()))) << boxes.toStdString();
    EXPECT_TRUE(boxes.contains(QStringLiteral("\"Fan status website\" > \"Port\""))) << boxes.toStdString();
    EXPECT_EQ(logic->WebServer(), nullptr);
    Tf_OPCSettings::SaveFileNameSlot() = nullptr;

    // Servers that could not start with the program are named when the
    // dialog opens (a logic of its own, whose servers find the suite's ports
    // taken).
    {
        TRemoteLogic other(h->Data()->Com(), {}, {}, tls->path());
        EXPECT_EQ(other.RESTServer(), nullptr);
        Tf_OPCSettings *o = Tf_OPCSettings::ShowDialog(w, &h->Data()->Authorization, &other);
        EXPECT_TRUE(o->l_StartErrors->isVisible());
        EXPECT_TRUE(o->l_StartErrors->text().contains(QStringLiteral("REST: Port %1 cannot be used").arg(restPort)))
            << o->l_StartErrors->text().toStdString();
        EXPECT_TRUE(o->l_StartErrors->text().contains(QStringLiteral("\"REST interface for the OPC server\" > \"Port\"")));
        o->close();
        EXPECT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
    }
    // Back to the suite's port.
    logic->SetStatusPort(webPort);
    ASSERT_TRUE(logic->SaveAndApplyChanges());
    EXPECT_EQ(Get(Web()).status, 200);
}

// A REST port that another program holds is refused with the dialog left
// open on its refusal; the free port typed next is taken at the next OK,
// the refusal goes from the dialog and from the main window at once, and
// the file for the OPC server on another computer is asked for only when
// what it holds changed.
TEST_F(RemoteAccess, PortInUseRefusalLeavesTheDialogForTheNextPort)
{
    Tf_Struktur *w = h->Window();
    TRemoteLogic *logic = RemoteLogic();
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    QTemporaryDir out;
    int offers = 0;
    Tf_OPCSettings::SaveFileNameSlot() = [&](QWidget *, const QString &) {
        ++offers;
        return out.filePath(QStringLiteral("opc.ini"));
    };
    auto strip = [w]() -> QString {
        auto *bar = w->findChild<QToolBar *>(QStringLiteral("tb_RemoteProblem"));
        auto *label = w->findChild<QLabel *>(QStringLiteral("l_RemoteProblem"));
        return bar && label && bar->isVisibleTo(w) ? label->text() : QString();
    };
    w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
    QPointer<Tf_OPCSettings> dlg = Tf_OPCSettings::Current();
    ASSERT_NE(dlg, nullptr);
    dlg->e_OPCPort->setText(QString::number(holder.serverPort()));
    {
        MessageMark marks;
        dlg->b_OK->click();
        const QString boxes = marks.Boxes().join(QLatin1Char('|'));
        EXPECT_TRUE(boxes.contains(QStringLiteral("Port %1 cannot be used").arg(holder.serverPort()))) << boxes.toStdString();
    }
    // The refusal stays in the open dialog and in the main window.
    ASSERT_TRUE(dlg && dlg->isVisible());
    EXPECT_TRUE(dlg->l_StartErrors->isVisibleTo(dlg));
    EXPECT_TRUE(dlg->l_StartErrors->text().contains(QStringLiteral("Port %1").arg(holder.serverPort())));
    EXPECT_TRUE(strip().contains(QStringLiteral("Port %1").arg(holder.serverPort()))) << strip().toStdString();
    EXPECT_EQ(logic->RESTServer(), nullptr);
    EXPECT_EQ(offers, 0); // no file for a server that does not run

    // The next port typed is taken; the refusal goes everywhere.
    const quint16 next = freePort();
    dlg->e_OPCPort->setText(QString::number(next));
    {
        MessageMark marks;
        dlg->b_OK->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
    }
    ASSERT_NE(logic->RESTServer(), nullptr);
    EXPECT_EQ(logic->RESTServer()->Port(), next);
    EXPECT_EQ(strip(), QString());
    EXPECT_EQ(offers, 1);
    const quint16 oldPort = restPort;
    restPort = next;
    EXPECT_EQ(Get(Rest(QStringLiteral("GetGroupInfo/2"))).status, 200);

    // OKs that change nothing the file holds ask for it no more.
    for (int i = 0; i < 3; ++i) {
        w->Action(QStringLiteral("mi_RemoteSettings"))->trigger();
        ASSERT_NE(Tf_OPCSettings::Current(), nullptr);
        Tf_OPCSettings::Current()->cb_Refresh->setCurrentIndex(i);
        MessageMark marks;
        Tf_OPCSettings::Current()->b_OK->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return Tf_OPCSettings::Current() == nullptr; }, 5000));
        EXPECT_EQ(marks.Boxes(), QStringList());
    }
    EXPECT_EQ(offers, 1);

    // Back to the suite's port.
    restPort = oldPort;
    logic->SetOPCPort(restPort);
    logic->SetStatusRefresh(15);
    ASSERT_TRUE(logic->SaveAndApplyChanges());
    EXPECT_EQ(Get(Rest(QStringLiteral("GetGroupInfo/2"))).status, 200);
    Tf_OPCSettings::SaveFileNameSlot() = nullptr;
}

// A set value for a fan or group that exists but whose line cannot go out
// (communication shut down) says so instead of "not found". Last in the
// suite: it ends the communication of the main window.
TEST_F(RemoteAccess, SetValueThatCannotBeSentSaysSo)
{
    TData *d = h->Data();
    ASSERT_GE(d->Com()->ShutdownCommunicationInterfaces(), 0);
    const struct
    {
        const char *path, *body;
    } cases[] = {
        {"UpdateFanSetValue/2%3A1%2F1/1500", R"({"error":"The set value for fan 2%3A1%2F1 could not be sent"})"},
        {"UpdateGroupSetValue/3/1500", R"({"error":"The set value for group 3 could not be sent to every fan"})"},
        {"UpdateFanSetValue/2%3A1%2F9/1500", R"({"error":"Fan 2%3A1%2F9 not found"})"},
        {"UpdateGroupSetValue/99/1500", R"({"error":"Group 99 not found"})"},
    };
    for (const auto &c : cases) {
        const Http r = Get(Rest(QLatin1String(c.path)));
        EXPECT_EQ(r.status, 400) << c.path;
        EXPECT_EQ(r.body, QByteArray(c.body)) << c.path;
    }
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
