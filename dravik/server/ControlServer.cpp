#include "ControlServer.h"

#include "Logging.h"
#include "MutexSignalling.h"
#include "Windows1252.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

using namespace DravikFrames;

namespace {
const QString kCategory = QStringLiteral("tcpkommunikation_server");
}

TEventServerSocket::TEventServerSocket(const TConnectionSettings &settings, IControlCommands *handler,
                                       uint16_t firstPort, QObject *parent)
    : QObject(parent), m_settings(settings), m_handler(handler)
{
    m_server = std::make_unique<QTcpServer>();
    for (int port = firstPort; port >= kLastPort; --port) {
        if (m_server->listen(m_settings.listenAddress, static_cast<quint16>(port)))
            break;
    }
    if (!m_server->isListening())
        m_server.reset();
    else
        connect(m_server.get(), &QTcpServer::newConnection, this, &TEventServerSocket::onNewConnection);

    m_gapTimer.setSingleShot(true);
    connect(&m_gapTimer, &QTimer::timeout, this, &TEventServerSocket::sendNext);

    m_shutdownTimer.setSingleShot(true);
    m_shutdownTimer.setInterval(kShutdownDelayMs);
    connect(&m_shutdownTimer, &QTimer::timeout, this, [this] { m_handler->OnShutdown(); });

    m_restartWatch.setInterval(kRestartWatchMs);
    connect(&m_restartWatch, &QTimer::timeout, this, &TEventServerSocket::onRestartWatch);

    m_drainTimer.setInterval(10);
    connect(&m_drainTimer, &QTimer::timeout, this, [this] {
        if (!m_client || m_client->bytesToWrite() == 0 || m_drainClock.elapsed() >= kDrainTimeoutMs)
            finishClose();
    });
}

TEventServerSocket::~TEventServerSocket()
{
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
        delete m_client.data();
    }
}

uint16_t TEventServerSocket::Port() const
{
    return m_server ? m_server->serverPort() : 0;
}

bool TEventServerSocket::HasClient() const
{
    return m_client && m_client->state() == QAbstractSocket::ConnectedState;
}

QHostAddress TEventServerSocket::ClientAddress() const
{
    return HasClient() ? m_client->peerAddress() : QHostAddress();
}

void TEventServerSocket::onNewConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        try {
            if (!m_settings.IsAllowedConnection(*s, kCategory, QStringLiteral("TEventServerSocket"))) {
                RefuseConnection(s);
                continue;
            }
            if (m_client || m_closed) {
                // One control client at a time.
                RefuseConnection(s);
                continue;
            }
            m_client = s;
            AdoptConnection(s, this);
            m_reader.Clear();
            m_echoesFoldedLogged = false;
            m_queueFullLogged = false;
            m_unsentLogged = false;
            connect(s, &QTcpSocket::readyRead, this, &TEventServerSocket::onReadyRead);
            connect(s, &QTcpSocket::bytesWritten, this, &TEventServerSocket::flush);
            connect(s, &QTcpSocket::disconnected, this, &TEventServerSocket::onDisconnected);
            m_handler->OnControlConnected();
            flush();
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("TEventServerSocket.MyOnSessionAvailable: ") + QString::fromUtf8(e.what()));
        }
    }
}

void TEventServerSocket::onDisconnected()
{
    QTcpSocket *s = qobject_cast<QTcpSocket *>(sender());
    if (!s || s != m_client)
        return;
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("TEventAnswerSocket Verbindung beendet"));
    m_gapTimer.stop();
    m_client = nullptr;
    s->deleteLater();
    ForgetClientLines(m_reader, kCategory, QStringLiteral("TEventAnswerSocket.MyOnDataAvailable"));
    if (m_closing) {
        finishClose();
        return;
    }
    // What waited for this client is of no use to the next one.
    if (!m_events.isEmpty())
        Log()->Send(TLogging::LevelDetail, kCategory,
                    QStringLiteral("Meldungen für den gegangenen Steuerclient verworfen"), int32_t(m_events.size()));
    dropQueue();
}

void TEventServerSocket::onReadyRead()
{
    QTcpSocket *s = m_client;
    if (!s)
        return;
    const QList<QByteArray> lines =
        ReadClientLines(s, m_reader, kCategory, QStringLiteral("TEventAnswerSocket.MyOnDataAvailable"));
    for (const QByteArray &line : lines) {
        if (m_client != s)
            break; // the connection went away during a command
        handleLine(line);
    }
}

void TEventServerSocket::handleLine(const QByteArray &line)
{
    // The reader takes at most 1,000 bytes of a control line: a longer one
    // can never carry a valid check.
    const std::optional<QByteArray> payload = line.size() <= kMaxControlLine ? VerifyFrame(line) : std::nullopt;
    if (!payload) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("CRC-Fehler in TEventAnswerSocket.MyOnDataAvailable"));
        return;
    }
    ControlCommand cmd;
    switch (ParseControlCommand(*payload, cmd)) {
    case ControlParse::Ok:
        break;
    case ControlParse::UnknownId:
        return;
    case ControlParse::TooShort:
        Log()->Send(TLogging::LevelDetail, kCategory,
                    QStringLiteral("Zu kurzer Befehl ignoriert in TEventAnswerSocket.MyOnDataAvailable: ") +
                        QString::fromLatin1(payload->left(4)));
        return;
    case ControlParse::BadField:
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Falscher Parameter in TEventAnswerSocket.MyOnDataAvailable"));
        return;
    }

    try {
        switch (cmd.id) {
        case ControlId::Init:
            if (cmd.init.protocolVersion != kProtocolVersion)
                Notify(StartupFailed(313, Hex4(kProtocolVersion)));
            else
                m_handler->OnCmd_Init(cmd.init);
            break;
        case ControlId::Shutdown:
            DoShutdown();
            break;
        case ControlId::KeepAlive:
            Notify(KeepAliveEcho(cmd.keepAlive));
            break;
        case ControlId::DeviceDiscovery:
            m_handler->OnCmd_DeviceDiscovery(cmd.discoveryType);
            break;
        case ControlId::BluetoothPairing:
            if (!m_restartWatch.isActive())
                m_restartWatch.start();
            m_handler->OnCmd_BluetoothPairing(Windows1252::Decode(cmd.pairingAddress));
            break;
        case ControlId::ConfigureDevice:
            m_handler->OnCmd_ConfigureDevice(cmd.configure);
            break;
        case ControlId::RenameAdapter:
            m_handler->OnCmd_RenameAdapter(Windows1252::Decode(cmd.rename.address), Windows1252::Decode(cmd.rename.newName));
            break;
        case ControlId::CreateTemporaryConnection:
            m_handler->OnCmd_CreateTemporaryConnection(cmd.temporary);
            break;
        case ControlId::CloseTemporaryConnection:
            m_handler->OnCmd_TemporaryCloseConnection(cmd.closeInterfaceId);
            break;
        }
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Fehler in TEventAnswerSocket.MyOnDataAvailable: ") + QString::fromUtf8(e.what()));
    }
}

void TEventServerSocket::onRestartWatch()
{
    if (RestartSignalExists())
        return;
    m_restartWatch.stop();
    DoShutdown();
}

void TEventServerSocket::DoShutdown()
{
    if (!m_shutdownTimer.isActive())
        m_shutdownTimer.start();
}

void TEventServerSocket::Notify(const Notification &n)
{
    if (m_closed)
        return;
    if (n.id == uint16_t(NotificationId::KeepAlive) && m_queuedEchoes >= kMaxKeepAliveEchoes) {
        // The newest waiting echo answers this keep-alive too.
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
            if (it->id == n.id) {
                it->data = n.data;
                break;
            }
        }
        if (!m_echoesFoldedLogged) {
            m_echoesFoldedLogged = true;
            Log()->Send(TLogging::LevelWarning, kCategory,
                        QStringLiteral("TEventServerSocket: Keep-Alive schneller als die Meldungen gesendet werden, "
                                       "wartende Antworten werden zusammengefasst"));
        }
        return;
    }
    const bool shutdown = n.id == uint16_t(NotificationId::ShutdownBegin) || n.id == uint16_t(NotificationId::ShutdownEnd);
    if (m_events.size() >= kMaxNotifications && !shutdown) {
        if (!m_queueFullLogged) {
            m_queueFullLogged = true;
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("TEventServerSocket: Meldungsliste voll, Meldung verworfen"), int32_t(n.id));
        }
        return;
    }
    enqueue(n);
    flush();
}

void TEventServerSocket::enqueue(const Notification &n)
{
    m_events.append(n);
    if (n.id == uint16_t(NotificationId::KeepAlive))
        ++m_queuedEchoes;
}

void TEventServerSocket::dropQueue()
{
    QList<Notification>().swap(m_events);
    m_queuedEchoes = 0;
}

void TEventServerSocket::NotifyShutdownEnd(int32_t computerId)
{
    if (m_closed)
        return;
    enqueue(ComputerNotification(NotificationId::ShutdownEnd, computerId));
    m_closing = true;
    if (!HasClient()) {
        // Nobody to tell: close right away (from the event loop).
        QTimer::singleShot(0, this, &TEventServerSocket::finishClose);
        return;
    }
    flush();
}

void TEventServerSocket::flush()
{
    if (!HasClient() || m_events.isEmpty() || m_gapTimer.isActive() || m_drainTimer.isActive())
        return;
    qint64 wait = 0;
    if (m_events.first().id == uint16_t(NotificationId::KeepAlive) && m_lastEcho.isValid())
        wait = std::max<qint64>(0, kEchoGapMs - m_lastEcho.elapsed());
    m_gapTimer.start(int(wait));
}

void TEventServerSocket::sendNext()
{
    if (!HasClient() || m_events.isEmpty())
        return;
    // A client that does not read gets no more until it does (its socket
    // reports what it takes); the shutdown goes out regardless.
    if (!m_closing && m_client->bytesToWrite() >= kMaxUnsentBytes) {
        if (!m_unsentLogged) {
            m_unsentLogged = true;
            Log()->Send(TLogging::LevelWarning, kCategory,
                        QStringLiteral("TEventServerSocket: Steuerclient liest nicht, Meldungen warten"));
        }
        return;
    }
    const Notification n = m_events.first();
    const QByteArray line = NotificationFrame(n);
    if (m_client->write(line) != line.size()) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("TEventServerSocket.SendData: ") + m_client->errorString());
        return; // stays queued
    }
    m_events.removeFirst();
    if (n.id == uint16_t(NotificationId::KeepAlive)) {
        --m_queuedEchoes;
        m_lastEcho.start();
    }
    if (m_closing && n.id == uint16_t(NotificationId::ShutdownEnd)) {
        dropQueue();
        m_drainClock.start();
        m_drainTimer.start();
        return;
    }
    flush();
}

void TEventServerSocket::finishClose()
{
    if (m_closed)
        return;
    m_closed = true;
    m_drainTimer.stop();
    m_gapTimer.stop();
    dropQueue();
    if (m_client) {
        QTcpSocket *s = m_client;
        s->disconnect(this);
        m_client = nullptr;
        s->disconnectFromHost();
        s->deleteLater();
    }
    m_handler->OnControlConnectionClosed();
}
