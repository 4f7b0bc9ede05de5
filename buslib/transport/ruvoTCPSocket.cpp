/*
 * Keeps one TCP connection going and translates socket events into status reports, log entries and
 * delivered bytes. The socket's signals lead into SessionConnected and SessionClosed, which hold
 * the session flags; a loss starts a repeating timer that calls Connect until a session is up,
 * while a requested close hands the entry to the close timer instead. Received data goes through
 * OnReadyRead to the receive callback, and Send writes straight to the descriptor. Callbacks can
 * call back into this object, so flags are set before a report and checked again after it.
 */
#include "buslib/transport/ruvoTCPSocket.h"

#include "buslib/transport/CloseTimer.h"
#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/Delivery.h"
#include "buslib/transport/StackTrace.h"

#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::CategorySendReceive;
using buslib::EventError;
using buslib::EventInformation;

// A close by the peer maps to 0, so a session that ends this way is reported without an error;
// OnErrorOccurred replaces the 0 when it was a connect attempt that failed.
int WinSockError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 0;
    case QAbstractSocket::HostNotFoundError: return 10107;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10051;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::UnfinishedSocketOperationError: return 10037;
    case QAbstractSocket::OperationError: return 10045;
    case QAbstractSocket::TemporaryError: return 10035;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    default: return 10050;
    }
}

// An errno not listed is passed on unchanged, so the result is not in every case a WinSock number.
int WinSockErrorOfErrno(int err)
{
    switch (err) {
    case ECONNRESET: return 10054;
    case EPIPE: return 10058;
    case ENOTCONN: return 10057;
    case ECONNREFUSED: return 10061;
    case ETIMEDOUT: return 10060;
    case ENETUNREACH: return 10051;
    case ENETDOWN: return 10050;
    case EHOSTUNREACH: return 10065;
    case EHOSTDOWN: return 10064;
    case ECONNABORTED: return 10053;
    case EAGAIN: return 10035;
    default: return err;
    }
}

QString WinSockErrorText(int error)
{
    switch (error) {
    case 10037: return QStringLiteral("Operation ist bereits in Arbeit");
    case 10039: return QStringLiteral("Zieladresse benötigt");
    case 10041: return QStringLiteral("Falscher Protokolltyp für dieses Socket");
    case 10043: return QStringLiteral("Protokoll nicht unterstützt");
    case 10045: return QStringLiteral("Operation nicht unterstützt");
    case 10048: return QStringLiteral("Adresse bereits in Benutzung");
    case 10049: return QStringLiteral("Kann angeforderte Adresse nicht zuweisen");
    case 10050: return QStringLiteral("Netzwerk ist tot!");
    case 10051: return QStringLiteral("Netzwerk nicht erreichbar");
    case 10052: return QStringLiteral("Verbindung wegen Keep-Alive Problem unterbrochen");
    case 10054: return QStringLiteral("Verbindung durch die Gegenstelle gewaltsam unterbrochen");
    case 10056: return QStringLiteral("Socket ist bereits verbunden");
    case 10057: return QStringLiteral("Socket ist nicht verbunden");
    case 10058: return QStringLiteral("Senden nach Beenden der Verbindung nicht möglich");
    case 10060: return QStringLiteral("Verbindungstimeout");
    case 10061: return QStringLiteral("Gegenstelle verweigert Verbindungsaufbau");
    case 10062: return QStringLiteral("Kann Namen nicht übersetzen");
    case 10063: return QStringLiteral("Gegenstelle ist aus");
    case 10064: return QStringLiteral("Keine Route zur Gegenstelle gefunden");
    case 10091: return QStringLiteral("Netzwerk Subsystem nicht verfügbar!");
    case 10101: return QStringLiteral("Verbindung wird gerade geschlossen");
    case 10107: return QStringLiteral("Hostname nicht gefunden");
    default: return QString();
    }
}

TruvoTCPSocket::TruvoTCPSocket(const QString &address, uint16_t port)
    : FAddress(address), FPort(port), FName(address + QLatin1Char(':') + QString::number(port))
{
    AttachSocket();
}

TruvoTCPSocket::~TruvoTCPSocket()
{
    FShutdown = true;
}

void TruvoTCPSocket::AttachSocket()
{
    FSocket = new QTcpSocket(this);
    connect(FSocket, &QTcpSocket::connected, this, &TruvoTCPSocket::OnConnected);
    connect(FSocket, &QTcpSocket::errorOccurred, this, &TruvoTCPSocket::OnErrorOccurred);
    connect(FSocket, &QTcpSocket::disconnected, this, &TruvoTCPSocket::OnDisconnected);
    connect(FSocket, &QTcpSocket::readyRead, this, &TruvoTCPSocket::OnReadyRead);
}

QString TruvoTCPSocket::Name() const
{
    return FName;
}

// Before the first loss there is no timer yet, so the configured interval is given; afterwards the
// one the timer was made with.
int TruvoTCPSocket::ReconnectInterval() const
{
    return FReconnectTimer ? FReconnectTimer->interval() : ReconnectIntervalMs();
}

void TruvoTCPSocket::Connect()
{
    if (FShutdown)
        return;
    // Set before the attempt starts: OnErrorOccurred tells a failed attempt from an error of a
    // running session by this flag alone.
    FConnecting = true;
    FPendingError = 0;
    FSocket->connectToHost(FAddress, FPort);
}

void TruvoTCPSocket::Close()
{
    TBusy busy(this);
    // Must be set before the socket is touched, since disconnectFromHost can emit disconnected
    // within the call and SessionClosed picks its branch by this flag.
    FCloseRequested = true;
    if (FReconnectTimer)
        FReconnectTimer->stop();
    if (FSocket->state() == QAbstractSocket::ConnectedState) {
        FSocket->disconnectFromHost();
    } else {
        FConnecting = false;
        FSocket->abort();
    }
}

void TruvoTCPSocket::Shutdown()
{
    FShutdown = true;
    FCallback = nullptr;
    FObject = nullptr;
    FStatusCallback = nullptr;
    FStatusObject = nullptr;
    if (FReconnectTimer)
        FReconnectTimer->stop();
    // Signals are cut before the abort, so that closing the socket does not run the handlers of an
    // object about to be deleted.
    disconnect(FSocket, nullptr, this, nullptr);
    FSocket->abort();
}

void TruvoTCPSocket::Report(int32_t status, int32_t error)
{
    if (!FShutdown && FStatusCallback)
        FStatusCallback(FStatusObject, FHandle, status, error);
}

void TruvoTCPSocket::OnConnected()
{
    TBusy busy(this);
    FConnecting = false;
    SessionConnected(0);
}

void TruvoTCPSocket::OnErrorOccurred(QAbstractSocket::SocketError error)
{
    TBusy busy(this);
    if (FShutdown)
        return;
    const int code = WinSockError(error);
    if (FConnecting) {
        // A failed connect attempt: reported as connect result, then as close.
        FConnecting = false;
        // With a refused connection the callback gets 10061 twice: here as the connect result,
        // then from SessionClosed, which also starts the reconnect timer. The first report may
        // have led to Shutdown, hence the check between the two.
        SessionConnected(code == 0 ? 10061 : code);
        if (!FShutdown)
            SessionClosed(code == 0 ? 10061 : code);
        return;
    }
    // Errors of an established session come before its disconnect report.
    FPendingError = code;
}

void TruvoTCPSocket::OnDisconnected()
{
    TBusy busy(this);
    if (FShutdown)
        return;
    // Taken and cleared in one go, so that an error of this session is not reported again with the
    // next one.
    const int error = FPendingError;
    FPendingError = 0;
    SessionClosed(error);
}

void TruvoTCPSocket::SessionConnected(int error)
{
    if (error != 0) {
        FConnectFailed = true;
        LogEvent(EventError, CategoryConnect, 1006,
                 {Name(), QStringLiteral("%1 - %2 - %3").arg(error).arg(WinSockErrorText(error), StackTraceText())});
        Report(TCP_STATUS_LOST, error);
        return;
    }
    if (FReconnectTimer)
        FReconnectTimer->stop();
    FConnected = true;
    FConnectFailed = false;
    FSessionClosed = false;
    FCloseRequested = false;
    LogEvent(EventInformation, CategoryConnect, 1042, {Name()});
    Report(TCP_STATUS_CONNECTED, 0);
}

void TruvoTCPSocket::SessionClosed(int error)
{
    FConnected = false;
    FSessionClosed = true;
    // A requested close ends in this branch: no reconnect is started, and the close timer gets the
    // handle together with the entry's uid.
    if (FCloseRequested) {
        const uint16_t handle = FHandle;
        Report(TCP_STATUS_CONNECTED, error);
        disconnect(FSocket, &QTcpSocket::readyRead, this, &TruvoTCPSocket::OnReadyRead);
        if (TCloseTimer *timer = Lib().closeTimer.get())
            timer->Add(handle, FEntryUid);
        return;
    }
    if (!FReconnectTimer) {
        FReconnectTimer = new QTimer(this);
        FReconnectTimer->setInterval(ReconnectIntervalMs());
        connect(FReconnectTimer, &QTimer::timeout, this, &TruvoTCPSocket::OnReconnectTimer);
    }
    // Started before the report, so that a status callback calling Close or Shutdown still finds
    // the timer running and stops it. It repeats until SessionConnected succeeds.
    FReconnectTimer->start();
    // The first loss of this object is reported as TCP_STATUS_LOST, later ones as
    // TCP_STATUS_LOST_AGAIN.
    const int32_t status = FLossReported ? TCP_STATUS_LOST_AGAIN : TCP_STATUS_LOST;
    FLossReported = true;
    LogEvent(EventError, CategoryConnect, 1030,
             {QStringLiteral("TCP"), QStringLiteral("%1: %2 - %3").arg(Name()).arg(error).arg(WinSockErrorText(error))});
    Report(status, error);
}

void TruvoTCPSocket::OnReconnectTimer()
{
    TBusy busy(this);
    if (FShutdown)
        return;
    const QAbstractSocket::SocketState state = FSocket->state();
    // The timer goes on ticking while an attempt is under way; a slow attempt must not be
    // disturbed by a second connectToHost.
    if (FConnecting || state == QAbstractSocket::ConnectedState || state == QAbstractSocket::ConnectingState
        || state == QAbstractSocket::HostLookupState)
        return;
    Connect();
}

void TruvoTCPSocket::OnReadyRead()
{
    TBusy busy(this);
    // Reads in portions of up to 1501 bytes: 4000 waiting bytes come as 1501, 1501 and 998.
    // FShutdown is checked each round because a callback may have shut the object down.
    while (!FShutdown && FSocket->bytesAvailable() > 0) {
        const QByteArray bytes = FSocket->read(1501);
        if (bytes.isEmpty())
            return;
        const QString name = Name();
        // Without a callback the bytes are still taken out of the socket and dropped, so they do
        // not turn up once a callback is set.
        if (!FCallback) {
            LogEvent(EventInformation, CategorySendReceive, 1026, {name});
            continue;
        }
        // In echo mode only the first byte of the portion counts, and nothing is delivered.
        if (FEchoMode) {
            FEchoState = static_cast<uint8_t>(bytes.at(0)) == Lib().echoChar;
            continue;
        }
        if (!DeliverPieces(FCallback, FObject, bytes, name, [this] { return !FShutdown && FCallback && !FEchoMode; }))
            LogEvent(EventError, CategorySendReceive, 1040, {QStringLiteral("String zu lang! Inhalt: ") + name});
    }
}

int32_t TruvoTCPSocket::Send(const uint8_t *data, int32_t length, const QString &entryName)
{
    if (!FConnected || FConnectFailed || FCloseRequested) {
        Report(TCP_STATUS_NOT_CONNECTED, 0);
        return RC_NOT_CONNECTED;
    }
    // Straight to the socket, without the socket object's write buffer: the
    // bytes are taken by the system at once or not at all, and nothing of an
    // earlier send is left waiting behind them.
    const int fd = int(FSocket->socketDescriptor());
    // Starting at 0 makes an empty send succeed without a system call.
    ssize_t taken = 0;
    if (length > 0) {
        do {
            // MSG_NOSIGNAL turns a broken connection into EPIPE instead of a SIGPIPE that could
            // end the process; MSG_DONTWAIT makes a full send buffer return EAGAIN instead of
            // blocking.
            taken = ::send(fd, data, size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (taken < 0 && errno == EINTR);
    }
    if (taken == length)
        return RC_OK;
    if (taken < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        // Saved at once, because the logging and the callback below may overwrite errno.
        const int err = errno;
        LogEvent(EventError, CategorySendReceive, 1018, {entryName, QString::fromLocal8Bit(std::strerror(err))});
        Report(TCP_STATUS_RECEIVE_ERROR, WinSockErrorOfErrno(err));
        // The flags are read again since the status callback may have called Close or Shutdown,
        // after which fd may no longer be this socket's. Shutting both directions down makes the
        // socket notice the end, which leads to the disconnect report and the reconnect.
        if (!FCloseRequested && !FShutdown)
            ::shutdown(fd, SHUT_RDWR);
        return RC_SEND_FAILED;
    }
    // Reached when the buffer was full or only part was taken. If 300 of 500 bytes went out, they
    // cannot be recalled, so the session is ended rather than continued after a torn message.
    ShutdownSending();
    return RC_SEND_FAILED;
}

void TruvoTCPSocket::ShutdownSending()
{
    // Only the sending side is closed; data from the converter can still be read until it closes
    // its side.
    if (FConnected && FSocket->state() == QAbstractSocket::ConnectedState)
        ::shutdown(int(FSocket->socketDescriptor()), SHUT_WR);
}

} // namespace ruvocom
