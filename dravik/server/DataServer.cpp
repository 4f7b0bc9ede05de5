#include "dravik/server/DataServer.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

using namespace DravikFrames;

namespace {
const QString kCategory = QStringLiteral("tcpkommunikation_server");
}

TServerSocket::TServerSocket(const TConnectionSettings &settings, TFCLCallback callback, TControlAddress controlAddress,
                             TNotify onConnected, TNotify onClose, uint16_t firstPort, QObject *parent)
    : QObject(parent), FSettings(settings), FCallback(std::move(callback)), FControlAddress(std::move(controlAddress)),
      FOnConnected(std::move(onConnected)), FOnClose(std::move(onClose))
{
    FServer = std::make_unique<QTcpServer>();
    for (int port = firstPort; port <= kLastPort; ++port) {
        if (FServer->listen(FSettings.listenAddress, static_cast<quint16>(port)))
            break;
    }
    if (!FServer->isListening()) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("TServerSocket: kein freier Port gefunden"));
        FServer.reset();
        return;
    }
    connect(FServer.get(), &QTcpServer::newConnection, this, &TServerSocket::onNewConnection);
}

TServerSocket::~TServerSocket()
{
    try {
        if (FClient) {
            QTcpSocket *s = FClient;
            s->disconnect(this);
            FClient = nullptr;
            if (FOnClose)
                FOnClose();
            // Let what is still buffered go out; the socket deletes itself
            // once closed, or is cut off after a second.
            s->setParent(nullptr);
            connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(1000, s, [s] {
                s->abort();
                s->deleteLater();
            });
            if (!FGathered.isEmpty())
                s->write(FGathered);
            s->disconnectFromHost();
        }
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("TServerSocket: Fehler bei Freigabe: ") + QString::fromUtf8(e.what()));
    }
}

uint16_t TServerSocket::Port() const
{
    return FServer ? FServer->serverPort() : 0;
}

bool TServerSocket::HasClient() const
{
    return FClient && FClient->state() == QAbstractSocket::ConnectedState;
}

void TServerSocket::onNewConnection()
{
    while (QTcpSocket *s = FServer->nextPendingConnection()) {
        try {
            const QHostAddress peer = s->peerAddress();
            const QHostAddress control = FControlAddress ? FControlAddress() : QHostAddress();
            if (!FSettings.IsAllowedConnection(*s, kCategory, QStringLiteral("TServerSocket"))) {
                RefuseConnection(s);
                continue;
            }
            if (!SameHost(peer, control)) {
                Log()->Send(TLogging::LevelWarning, kCategory,
                            QStringLiteral("TServerSocket: Verbindung abgewiesen (nicht die Adresse des Steuerclients): ") +
                                peer.toString());
                RefuseConnection(s);
                continue;
            }
            if (FClient) {
                RefuseConnection(s);
                continue;
            }
            FClient = s;
            AdoptConnection(s, this);
            FReader.Clear();
            FHeldBack = false;
            FHeldBackLogged = false;
            connect(s, &QTcpSocket::readyRead, this, &TServerSocket::onReadyRead);
            connect(s, &QTcpSocket::bytesWritten, this, &TServerSocket::onBytesWritten);
            connect(s, &QTcpSocket::disconnected, this, &TServerSocket::onDisconnected);
            if (FOnConnected)
                FOnConnected();
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("MyOnSessionAvailable: ") + QString::fromUtf8(e.what()));
        }
    }
}

void TServerSocket::onDisconnected()
{
    QTcpSocket *s = qobject_cast<QTcpSocket *>(sender());
    if (!s || s != FClient)
        return;
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("TServerAnswerSocket: Verbindung geschlossen."));
    FClient = nullptr;
    FSockets.Release(s);
    releaseClient();
}

void TServerSocket::releaseClient()
{
    FGathered.clear();
    ForgetClientLines(FReader, kCategory, QStringLiteral("TServerAnswerSocket.MyOnDataAvailable"));
    const bool wasHeldBack = FHeldBack;
    FHeldBack = false;
    FHeldBackLogged = false;
    // The answers that waited for it are dropped now instead of being held.
    if (wasHeldBack && FOnWritable)
        FOnWritable();
}

bool TServerSocket::HasRoom()
{
    if (!HasClient())
        return true;
    if (FHeldBack)
        return false;
    const qint64 unsent = FClient->bytesToWrite() + FGathered.size();
    if (unsent < kMaxUnsentBytes)
        return true;
    FHeldBack = true;
    if (!FHeldBackLogged) {
        FHeldBackLogged = true;
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("TServerAnswerSocket: Client holt seine Antworten nicht ab, seine Zeilen "
                                   "werden erst danach weiter gelesen; wartende Bytes"),
                    int64_t(unsent));
    }
    return false;
}

void TServerSocket::onBytesWritten()
{
    if (!FHeldBack || !FClient || FClient->bytesToWrite() > kMaxUnsentBytes / 2)
        return;
    FHeldBack = false;
    if (FOnWritable)
        FOnWritable();
    // Lines that arrived meanwhile wait in the socket, and no new signal
    // comes for them while its buffer is full.
    QMetaObject::invokeMethod(this, &TServerSocket::onReadyRead, Qt::QueuedConnection);
}

void TServerSocket::onReadyRead()
{
    QTcpSocket *s = FClient;
    if (!s)
        return;
    // A held-back client's lines stay in its socket until it reads.
    if (!HasRoom())
        return;
    // A line's command may run a nested event loop in which the client goes.
    const TClientSockets::TReading reading = FSockets.Reading();
    const QList<QByteArray> lines =
        ReadClientLines(s, FReader, kCategory, QStringLiteral("TServerAnswerSocket.MyOnDataAvailable"));
    int refused = 0;
    for (const QByteArray &line : lines) {
        const std::optional<DataLine> data = ParseDataFrame(line);
        if (!data) {
            ++refused;
            continue;
        }
        const DataCommand cmd = SplitDataCommand(data->text);
        if (cmd.keepAlive) {
            SendAnswer(QStringLiteral("KEEPALIVE;"));
            continue;
        }
        try {
            if (FCallback)
                FCallback(data->interfaceId, data->deviceId, Windows1252::Decode(cmd.command));
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Exception in TServerAnswerSocket.MyOnDataAvailable: ") + QString::fromUtf8(e.what()));
        }
        if (FClient != s)
            break; // the callback closed the connection
    }
    // A short line, a bad header or check, or a frame cut off and run into
    // the next one.
    if (refused > 0)
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Ungültige Zeile verworfen in TServerAnswerSocket.MyOnDataAvailable"), int32_t(refused));
}

bool TServerSocket::SendAnswer(const QString &answer)
{
    const QByteArray frame = BuildDataFrame(0, 0, Windows1252::Encode(answer));
    if (frame.isEmpty() || !HasClient())
        return false;
    try {
        // Gathered answers go first: the client reads them in their order.
        if (!FGathered.isEmpty()) {
            FClient->write(FGathered);
            FGathered.clear();
        }
        return FClient->write(frame) == frame.size();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei FCL-Befehl senden: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TServerSocket::QueueAnswer(const QString &answer)
{
    if (!HasClient())
        return false;
    // Answers are plain ASCII as a rule: framed without an encoded copy.
    if (fcltext::IsAscii(answer))
        return AppendAsciiDataFrame(FGathered, 0, 0, answer);
    return AppendDataFrame(FGathered, 0, 0, Windows1252::Encode(answer));
}

void TServerSocket::Flush()
{
    if (!HasClient()) {
        FGathered.clear();
        return;
    }
    if (!FGathered.isEmpty()) {
        qsizetype sent = 0;
        // With nothing waiting in the socket's own buffer the frames go to
        // the system at once, without the copy into that buffer and the
        // write notifier switched on and off around it. What the system
        // does not take (its buffer is full, or the connection failed)
        // goes through the socket, which waits for room or reports the
        // error as usual.
        if (FClient->bytesToWrite() == 0) {
            const ssize_t n = ::send(int(FClient->socketDescriptor()), FGathered.constData(), size_t(FGathered.size()),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent = qsizetype(n);
        }
        if (sent < FGathered.size())
            FClient->write(FGathered.constData() + sent, FGathered.size() - sent);
        // Kept at its size for the next pass.
        FGathered.resize(0);
    }
    if (FClient->bytesToWrite() > 0)
        FClient->flush();
}

QString TServerSocket::GetStatus() const
{
    if (!FClient)
        return QStringLiteral("Nicht erzeugt");
    switch (FClient->state()) {
    case QAbstractSocket::UnconnectedState: return QStringLiteral("wsClosed");
    case QAbstractSocket::HostLookupState: return QStringLiteral("wsConnecting");
    case QAbstractSocket::ConnectingState: return QStringLiteral("wsConnecting");
    case QAbstractSocket::ConnectedState: return QStringLiteral("wsConnected");
    case QAbstractSocket::BoundState: return QStringLiteral("wsBound");
    case QAbstractSocket::ListeningState: return QStringLiteral("wsListening");
    case QAbstractSocket::ClosingState: return QStringLiteral("wsClosed");
    }
    return QStringLiteral("Else!!!");
}
