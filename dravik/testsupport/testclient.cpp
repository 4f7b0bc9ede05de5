/*
 * Gives the dravik tests a TCP client that works line by line, plus one-shot readers that collect
 * everything a peer sends. Received bytes go from the client's socket through pump into FReader,
 * which fills FLines; the calls for lines, notifications and answers all take from the front of
 * that one queue, so what one consumes the others no longer see. The waits run the thread's event
 * loop, which needs the application object from EnsureApp, and other handlers may run meanwhile.
 */
#include "dravik/testsupport/testclient.h"

#include "dravik/testsupport/EventLoopWait.h"

#include <QCoreApplication>
#include <QLocalSocket>

void EnsureApp()
{
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "dravik_test";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

bool WaitFor(const std::function<bool()> &pred, int timeoutMs)
{
    return eventwait::WaitFor(pred, timeoutMs);
}

void Spin(int ms)
{
    eventwait::Spin(ms);
}

bool TestClient::Connect(quint16 port, const QHostAddress &from)
{
    if (!from.isNull())
        FSocket.bind(from);
    return ConnectTo(QHostAddress(QHostAddress::LocalHost), port);
}

bool TestClient::ConnectTo(const QHostAddress &host, quint16 port)
{
    FSocket.connectToHost(host, port);
    // A refused connection returns to UnconnectedState, so waiting for either state ends early on
    // failure; the second check tells the two apart.
    return WaitFor([this] { return FSocket.state() == QAbstractSocket::ConnectedState ||
                                   FSocket.state() == QAbstractSocket::UnconnectedState; }) &&
           FSocket.state() == QAbstractSocket::ConnectedState;
}

void TestClient::Send(const QByteArray &bytes)
{
    FSocket.write(bytes);
    FSocket.flush();
}

void TestClient::pump()
{
    if (FSocket.bytesAvailable() > 0)
        FReader.Feed(FSocket.readAll(), FLines);
}

std::optional<QByteArray> TestClient::NextLine(int timeoutMs)
{
    if (!WaitFor([this] {
            pump();
            return !FLines.isEmpty();
        }, timeoutMs))
        return std::nullopt;
    return FLines.takeFirst();
}

std::optional<DravikFrames::Notification> TestClient::NextNotification(int timeoutMs)
{
    const std::optional<QByteArray> line = NextLine(timeoutMs);
    if (!line)
        return std::nullopt;
    return DravikFrames::ParseNotification(*line);
}

std::optional<QByteArray> TestClient::NextAnswer(int timeoutMs)
{
    const std::optional<QByteArray> line = NextLine(timeoutMs);
    if (!line)
        return std::nullopt;
    // The line has left the queue by now, so one that does not parse is lost and looks like a
    // timeout to the caller.
    const auto data = DravikFrames::ParseDataFrame(*line);
    if (!data)
        return std::nullopt;
    return data->text;
}

bool TestClient::WaitClosed(int timeoutMs)
{
    // Pumping while waiting keeps lines sent just before the close available to a later NextLine.
    return WaitFor([this] {
        pump();
        return FSocket.state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
}

void TestClient::Close()
{
    FSocket.disconnectFromHost();
    if (FSocket.state() != QAbstractSocket::UnconnectedState)
        WaitFor([this] { return FSocket.state() == QAbstractSocket::UnconnectedState; }, 5000);
}

std::vector<DravikFrames::Notification> ReadStartup(TestClient &control, int interfaceReports, int timeoutMs)
{
    std::vector<DravikFrames::Notification> out;
    bool ended = false;
    int reports = 0;
    // The end of start-up and the interface reports may come in either order; the timeout applies
    // to each notification, and running out returns those gathered so far.
    while (!ended || reports < interfaceReports) {
        const auto n = control.NextNotification(timeoutMs);
        if (!n)
            break;
        out.push_back(*n);
        ended = ended || n->id == uint16_t(DravikFrames::NotificationId::StartupEnd);
        reports += n->id == uint16_t(DravikFrames::NotificationId::QueueInitDone);
    }
    return out;
}

QByteArray NotificationText(const DravikFrames::Notification &n)
{
    return QByteArray::number(n.id) + ":" + n.data;
}

QByteArray ReadLocalSocket(const QString &path, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(path);
    QByteArray data;
    WaitFor([&] {
        data += s.readAll();
        return s.state() == QLocalSocket::UnconnectedState;
    }, timeoutMs);
    // Picks up what is still buffered; after a timeout the result may be partial.
    data += s.readAll();
    return data;
}

QByteArray ReadTcp(quint16 port, int timeoutMs)
{
    return ReadTcp(QHostAddress(QHostAddress::LocalHost), port, timeoutMs);
}

QByteArray ReadTcp(const QHostAddress &host, quint16 port, int timeoutMs)
{
    QTcpSocket s;
    s.connectToHost(host, port);
    QByteArray data;
    WaitFor([&] {
        data += s.readAll();
        return s.state() == QAbstractSocket::UnconnectedState;
    }, timeoutMs);
    data += s.readAll();
    return data;
}

int PortFromAnswer(const QByteArray &answer)
{
    if (answer.size() != 8)
        return -1;
    QString text;
    // Each byte pair is one UTF-16 unit, low byte first: 31 00 46 00 39 00 30 00 gives "1F90",
    // port 8080.
    for (int i = 0; i < 8; i += 2)
        text.append(QChar(uint8_t(answer[i]) | (uint8_t(answer[i + 1]) << 8)));
    bool ok = false;
    const int port = text.toInt(&ok, 16);
    // toInt also takes lower-case digits, so the comparison is what rejects "1f90".
    return ok && text == text.toUpper() ? port : -1;
}
