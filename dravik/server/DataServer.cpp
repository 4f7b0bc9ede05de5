#include "DataServer.h"

#include "Logging.h"
#include "Windows1252.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace DravikFrames;

namespace {
const QString kCategory = QStringLiteral("tcpkommunikation_server");
}

TServerSocket::TServerSocket(const TConnectionSettings &settings, TFCLCallback callback, TControlAddress controlAddress,
                             TNotify onConnected, TNotify onClose, uint16_t firstPort, QObject *parent)
    : QObject(parent), m_settings(settings), m_callback(std::move(callback)), m_controlAddress(std::move(controlAddress)),
      m_onConnected(std::move(onConnected)), m_onClose(std::move(onClose))
{
    m_server = std::make_unique<QTcpServer>();
    for (int port = firstPort; port <= kLastPort; ++port) {
        if (m_server->listen(m_settings.listenAddress, static_cast<quint16>(port)))
            break;
    }
    if (!m_server->isListening()) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("TServerSocket: kein freier Port gefunden"));
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QTcpServer::newConnection, this, &TServerSocket::onNewConnection);
}

TServerSocket::~TServerSocket()
{
    try {
        if (m_client) {
            QTcpSocket *s = m_client;
            s->disconnect(this);
            m_client = nullptr;
            if (m_onClose)
                m_onClose();
            // Let what is still buffered go out; the socket deletes itself
            // once closed, or is cut off after a second.
            s->setParent(nullptr);
            connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
            QTimer::singleShot(1000, s, [s] {
                s->abort();
                s->deleteLater();
            });
            s->disconnectFromHost();
        }
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("TServerSocket: Fehler bei Freigabe: ") + QString::fromUtf8(e.what()));
    }
}

uint16_t TServerSocket::Port() const
{
    return m_server ? m_server->serverPort() : 0;
}

bool TServerSocket::HasClient() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

void TServerSocket::onNewConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        try {
            const QHostAddress peer = s->peerAddress();
            const QHostAddress control = m_controlAddress ? m_controlAddress() : QHostAddress();
            if (!m_settings.IsAllowedConnection(*s, kCategory, QStringLiteral("TServerSocket"))) {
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
            if (m_client) {
                RefuseConnection(s);
                continue;
            }
            m_client = s;
            AdoptConnection(s, this);
            m_reader.Clear();
            m_heldBack = false;
            m_heldBackLogged = false;
            connect(s, &QTcpSocket::readyRead, this, &TServerSocket::onReadyRead);
            connect(s, &QTcpSocket::bytesWritten, this, &TServerSocket::onBytesWritten);
            connect(s, &QTcpSocket::disconnected, this, &TServerSocket::onDisconnected);
            if (m_onConnected)
                m_onConnected();
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("MyOnSessionAvailable: ") + QString::fromUtf8(e.what()));
        }
    }
}

void TServerSocket::onDisconnected()
{
    QTcpSocket *s = qobject_cast<QTcpSocket *>(sender());
    if (!s || s != m_client)
        return;
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("TServerAnswerSocket: Verbindung geschlossen."));
    m_client = nullptr;
    s->deleteLater();
    releaseClient();
}

void TServerSocket::releaseClient()
{
    ForgetClientLines(m_reader, kCategory, QStringLiteral("TServerAnswerSocket.MyOnDataAvailable"));
    const bool wasHeldBack = m_heldBack;
    m_heldBack = false;
    m_heldBackLogged = false;
    // The answers that waited for it are dropped now instead of being held.
    if (wasHeldBack && m_onWritable)
        m_onWritable();
}

bool TServerSocket::HasRoom()
{
    if (!HasClient())
        return true;
    if (m_heldBack)
        return false;
    const qint64 unsent = m_client->bytesToWrite();
    if (unsent < kMaxUnsentBytes)
        return true;
    m_heldBack = true;
    if (!m_heldBackLogged) {
        m_heldBackLogged = true;
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("TServerAnswerSocket: Client holt seine Antworten nicht ab, seine Zeilen "
                                   "werden erst danach weiter gelesen; wartende Bytes"),
                    int64_t(unsent));
    }
    return false;
}

void TServerSocket::onBytesWritten()
{
    if (!m_heldBack || !m_client || m_client->bytesToWrite() > kMaxUnsentBytes / 2)
        return;
    m_heldBack = false;
    if (m_onWritable)
        m_onWritable();
    // Lines that arrived meanwhile wait in the socket, and no new signal
    // comes for them while its buffer is full.
    QMetaObject::invokeMethod(this, &TServerSocket::onReadyRead, Qt::QueuedConnection);
}

void TServerSocket::onReadyRead()
{
    QTcpSocket *s = m_client;
    if (!s)
        return;
    // A held-back client's lines stay in its socket until it reads.
    if (!HasRoom())
        return;
    const QList<QByteArray> lines =
        ReadClientLines(s, m_reader, kCategory, QStringLiteral("TServerAnswerSocket.MyOnDataAvailable"));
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
            if (m_callback)
                m_callback(data->interfaceId, data->deviceId, Windows1252::Decode(cmd.command));
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Exception in TServerAnswerSocket.MyOnDataAvailable: ") + QString::fromUtf8(e.what()));
        }
        if (m_client != s)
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
        return m_client->write(frame) == frame.size();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei FCL-Befehl senden: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TServerSocket::Flush()
{
    if (HasClient() && m_client->bytesToWrite() > 0)
        m_client->flush();
}

QString TServerSocket::GetStatus() const
{
    if (!m_client)
        return QStringLiteral("Nicht erzeugt");
    switch (m_client->state()) {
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
