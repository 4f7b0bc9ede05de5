/*
 * Runs the control connection: it accepts one client, turns its checked lines into calls on the
 * IControlCommands handler and sends queued notifications back. Everything outgoing passes through
 * FEvents, where flush arms FGapTimer and sendNext writes one entry per timeout. A shutdown goes
 * from DoShutdown over the timer to OnShutdown; the closing part begins when NotifyShutdownEnd is
 * called, which sets FClosing, and ends in finishClose, which sets FClosed and reports to the
 * handler. The class relies on the event loop, as its timers and socket signals drive each step.
 */
#include "dravik/server/ControlServer.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

using namespace DravikFrames;

namespace {
const QString kCategory = QStringLiteral("tcpkommunikation_server");
}

TEventServerSocket::TEventServerSocket(const TConnectionSettings &settings, IControlCommands *handler,
                                       uint16_t firstPort, QObject *parent)
    : QObject(parent), FSettings(settings), FHandler(handler)
{
    FServer = std::make_unique<QTcpServer>();
    // Counts down until a listen succeeds, so a port taken by another program just moves the
    // server one lower. A firstPort below 1024 skips the loop entirely and leaves the server
    // without a port.
    for (int port = firstPort; port >= kLastPort; --port) {
        if (FServer->listen(FSettings.listenAddress, static_cast<quint16>(port)))
            break;
    }
    if (!FServer->isListening())
        FServer.reset();
    else
        connect(FServer.get(), &QTcpServer::newConnection, this, &TEventServerSocket::onNewConnection);

    FGapTimer.setSingleShot(true);
    connect(&FGapTimer, &QTimer::timeout, this, &TEventServerSocket::sendNext);

    FShutdownTimer.setSingleShot(true);
    FShutdownTimer.setInterval(kShutdownDelayMs);
    connect(&FShutdownTimer, &QTimer::timeout, this, [this] { FHandler->OnShutdown(); });

    FRestartWatch.setInterval(kRestartWatchMs);
    connect(&FRestartWatch, &QTimer::timeout, this, &TEventServerSocket::onRestartWatch);

    // Polls every 10 ms once the last notification is written. Closing follows when the client is
    // gone, when its output buffer is empty or after 2,000 ms, so a client that stops reading
    // cannot hold up the shutdown.
    FDrainTimer.setInterval(10);
    connect(&FDrainTimer, &QTimer::timeout, this, [this] {
        if (!FClient || FClient->bytesToWrite() == 0 || FDrainClock.elapsed() >= kDrainTimeoutMs)
            finishClose();
    });
}

TEventServerSocket::~TEventServerSocket()
{
    if (FClient) {
        // The signals are cut before abort(), which emits disconnected and would otherwise run
        // onDisconnected, and through it the handler, in the middle of destruction.
        FClient->disconnect(this);
        FClient->abort();
        delete FClient.data();
    }
}

uint16_t TEventServerSocket::Port() const
{
    return FServer ? FServer->serverPort() : 0;
}

bool TEventServerSocket::HasClient() const
{
    // Stricter than testing FClient: a socket that is still closing counts as no client here, yet
    // it keeps its place in onNewConnection until it is released.
    return FClient && FClient->state() == QAbstractSocket::ConnectedState;
}

QHostAddress TEventServerSocket::ClientAddress() const
{
    return HasClient() ? FClient->peerAddress() : QHostAddress();
}

void TEventServerSocket::onNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the loop takes them
    // until none is left. An exception ends the handling of one connection only and does not reach
    // Qt's event loop.
    while (QTcpSocket *s = FServer->nextPendingConnection()) {
        try {
            if (!FSettings.IsAllowedConnection(*s, kCategory, QStringLiteral("TEventServerSocket"))) {
                RefuseConnection(s);
                continue;
            }
            if (FClient || FClosed) {
                // One control client at a time.
                RefuseConnection(s);
                continue;
            }
            FClient = s;
            AdoptConnection(s, this);
            // Reader and log flags belong to a connection, not to the server: the new client must
            // not inherit half a line, and each warning may appear once again.
            FReader.Clear();
            FEchoesFoldedLogged = false;
            FQueueFullLogged = false;
            FUnsentLogged = false;
            connect(s, &QTcpSocket::readyRead, this, &TEventServerSocket::onReadyRead);
            connect(s, &QTcpSocket::bytesWritten, this, &TEventServerSocket::flush);
            connect(s, &QTcpSocket::disconnected, this, &TEventServerSocket::onDisconnected);
            // Called before flush(), and what the handler notifies here lines up behind the
            // notifications that were already waiting.
            FHandler->OnControlConnected();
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
    // Only the current client's socket counts; a late signal from another one must not tear down
    // its successor.
    if (!s || s != FClient)
        return;
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("TEventAnswerSocket Verbindung beendet"));
    // A timer left running would make flush() return early for the next client.
    FGapTimer.stop();
    FClient = nullptr;
    FSockets.Release(s);
    ForgetClientLines(FReader, kCategory, QStringLiteral("TEventAnswerSocket.MyOnDataAvailable"));
    // During the shutdown the loss of the client completes the close, so the handler gets
    // OnControlConnectionClosed and not OnControlClientGone.
    if (FClosing) {
        finishClose();
        return;
    }
    // What waited for this client is of no use to the next one.
    if (!FEvents.isEmpty())
        Log()->Send(TLogging::LevelDetail, kCategory,
                    QStringLiteral("Meldungen für den gegangenen Steuerclient verworfen"), int32_t(FEvents.size()));
    // The queue is emptied before the handler is told, so anything it notifies from
    // OnControlClientGone is kept for the next client.
    dropQueue();
    FHandler->OnControlClientGone();
}

void TEventServerSocket::onReadyRead()
{
    QTcpSocket *s = FClient;
    if (!s)
        return;
    // A command may run a nested event loop in which the client goes.
    const TClientSockets::TReading reading = FSockets.Reading();
    // The lines are a local copy, so the loop stays valid even if a nested event loop clears
    // FReader. The comparison with s then stops commands of a departed client from running, even
    // when a new client has taken its place.
    const QList<QByteArray> lines =
        ReadClientLines(s, FReader, kCategory, QStringLiteral("TEventAnswerSocket.MyOnDataAvailable"));
    for (const QByteArray &line : lines) {
        if (FClient != s)
            break; // the connection went away during a command
        handleLine(line);
    }
}

// Checks the frame, parses the payload and dispatches the command. A line that fails on the way is
// dropped without an answer and the connection stays open; an unknown id is not even logged.
// Exceptions from the handler are logged here, so the lines after it are still handled.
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
            // A client with another protocol version gets a failure notification carrying this
            // side's version, and the handler never sees its init command.
            if (cmd.init.protocolVersion != kProtocolVersion)
                Notify(StartupFailed(313, Hex4(kProtocolVersion)));
            else
                FHandler->OnCmd_Init(cmd.init);
            break;
        case ControlId::Shutdown:
            DoShutdown();
            break;
        case ControlId::KeepAlive:
            Notify(KeepAliveEcho(cmd.keepAlive));
            break;
        case ControlId::DeviceDiscovery:
            FHandler->OnCmd_DeviceDiscovery(cmd.discoveryType);
            break;
        case ControlId::BluetoothPairing:
            // Started before the handler runs, so the watch is active even if the handler throws.
            // A further pairing command leaves a running watch as it is.
            if (!FRestartWatch.isActive())
                FRestartWatch.start();
            FHandler->OnCmd_BluetoothPairing(Windows1252::Decode(cmd.pairingAddress));
            break;
        case ControlId::ConfigureDevice:
            FHandler->OnCmd_ConfigureDevice(cmd.configure);
            break;
        case ControlId::RenameAdapter:
            FHandler->OnCmd_RenameAdapter(Windows1252::Decode(cmd.rename.address), Windows1252::Decode(cmd.rename.newName));
            break;
        case ControlId::CreateTemporaryConnection:
            FHandler->OnCmd_CreateTemporaryConnection(cmd.temporary);
            break;
        case ControlId::CloseTemporaryConnection:
            FHandler->OnCmd_TemporaryCloseConnection(cmd.closeInterfaceId);
            break;
        }
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Fehler in TEventAnswerSocket.MyOnDataAvailable: ") + QString::fromUtf8(e.what()));
    }
}

// Polled once a second after a pairing command. The process goes on while the signal exists; the
// first poll that finds it missing stops the watch and starts the shutdown, which includes the
// case that it never existed.
void TEventServerSocket::onRestartWatch()
{
    if (RestartSignalExists())
        return;
    FRestartWatch.stop();
    DoShutdown();
}

void TEventServerSocket::DoShutdown()
{
    // A repeated call does not restart a running timer, so a stream of shutdown commands cannot
    // postpone OnShutdown.
    if (!FShutdownTimer.isActive())
        FShutdownTimer.start();
}

void TEventServerSocket::Notify(const Notification &n)
{
    if (FClosed)
        return;
    // With 8 echoes waiting, a ninth overwrites the data of the newest one and the queue does not
    // grow. The search runs from the back because that is where the newest echo is.
    if (n.id == uint16_t(NotificationId::KeepAlive) && FQueuedEchoes >= kMaxKeepAliveEchoes) {
        // The newest waiting echo answers this keep-alive too.
        for (auto it = FEvents.rbegin(); it != FEvents.rend(); ++it) {
            if (it->id == n.id) {
                it->data = n.data;
                break;
            }
        }
        if (!FEchoesFoldedLogged) {
            FEchoesFoldedLogged = true;
            Log()->Send(TLogging::LevelWarning, kCategory,
                        QStringLiteral("TEventServerSocket: Keep-Alive schneller als die Meldungen gesendet werden, "
                                       "wartende Antworten werden zusammengefasst"));
        }
        return;
    }
    const bool shutdown = n.id == uint16_t(NotificationId::ShutdownBegin) || n.id == uint16_t(NotificationId::ShutdownEnd);
    // At 512 waiting entries ordinary notifications are dropped, while the two shutdown ones still
    // get in.
    if (FEvents.size() >= kMaxNotifications && !shutdown) {
        if (!FQueueFullLogged) {
            FQueueFullLogged = true;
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
    FEvents.append(n);
    if (n.id == uint16_t(NotificationId::KeepAlive))
        ++FQueuedEchoes;
}

void TEventServerSocket::dropQueue()
{
    // The swap releases the list's memory. The echo count has to be reset along with it: a stale
    // count would make Notify fold new echoes into an entry that no longer exists, and they would
    // be lost.
    QList<Notification>().swap(FEvents);
    FQueuedEchoes = 0;
}

void TEventServerSocket::NotifyShutdownEnd(int32_t computerId)
{
    if (FClosed)
        return;
    // Enqueued directly and behind whatever is waiting, so earlier notifications still go out
    // first. FClosing must be set before flush(), as sendNext uses it to ignore the limit on
    // unsent bytes and to recognize the end.
    enqueue(ComputerNotification(NotificationId::ShutdownEnd, computerId));
    FClosing = true;
    if (!HasClient()) {
        // Nobody to tell: close right away (from the event loop).
        QTimer::singleShot(0, this, &TEventServerSocket::finishClose);
        return;
    }
    flush();
}

// Writes nothing itself but arms the timer for sendNext, and may be called at any time. It returns
// while the timer runs, since a restart would push the pending send back, and while the last
// output drains.
void TEventServerSocket::flush()
{
    if (!HasClient() || FEvents.isEmpty() || FGapTimer.isActive() || FDrainTimer.isActive())
        return;
    qint64 wait = 0;
    // If the last echo went out 10 ms ago, the next waits 15 ms; after 25 ms or more it waits 0.
    // Since order is kept, entries behind a waiting echo wait with it.
    if (FEvents.first().id == uint16_t(NotificationId::KeepAlive) && FLastEcho.isValid())
        wait = std::max<qint64>(0, kEchoGapMs - FLastEcho.elapsed());
    FGapTimer.start(int(wait));
}

void TEventServerSocket::sendNext()
{
    if (!HasClient() || FEvents.isEmpty())
        return;
    // A client that does not read gets no more until it does (its socket
    // reports what it takes); the shutdown goes out regardless.
    if (!FClosing && FClient->bytesToWrite() >= kMaxUnsentBytes) {
        if (!FUnsentLogged) {
            FUnsentLogged = true;
            Log()->Send(TLogging::LevelWarning, kCategory,
                        QStringLiteral("TEventServerSocket: Steuerclient liest nicht, Meldungen warten"));
        }
        // The timer is not armed again here; the socket's bytesWritten signal calls flush() when
        // the client has taken something.
        return;
    }
    // A copy, because the entry is removed from the list below while its id is still needed.
    const Notification n = FEvents.first();
    const QByteArray line = NotificationFrame(n);
    if (FClient->write(line) != line.size()) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("TEventServerSocket.SendData: ") + FClient->errorString());
        return; // stays queued
    }
    FEvents.removeFirst();
    if (n.id == uint16_t(NotificationId::KeepAlive)) {
        --FQueuedEchoes;
        FLastEcho.start();
    }
    if (FClosing && n.id == uint16_t(NotificationId::ShutdownEnd)) {
        // Whatever was queued behind notification 8 is discarded, and the return skips flush().
        // The clock starts before the timer whose handler reads it.
        dropQueue();
        FDrainClock.start();
        FDrainTimer.start();
        return;
    }
    flush();
}

void TEventServerSocket::finishClose()
{
    // The drain timer, a disconnect and the deferred call from NotifyShutdownEnd can all lead
    // here; the flag makes sure the handler is told once.
    if (FClosed)
        return;
    FClosed = true;
    FDrainTimer.stop();
    FGapTimer.stop();
    dropQueue();
    if (FClient) {
        QTcpSocket *s = FClient;
        // Disconnected first, because disconnectFromHost() may emit its signal at once and
        // re-enter onDisconnected. The socket goes through Release, as this may run in an event
        // loop nested in onReadyRead.
        s->disconnect(this);
        FClient = nullptr;
        s->disconnectFromHost();
        FSockets.Release(s);
    }
    FHandler->OnControlConnectionClosed();
}
