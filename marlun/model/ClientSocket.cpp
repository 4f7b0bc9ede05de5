/*
 * Carries lines between the program and one control computer over TCP, with the work split between
 * two threads. Create hands the object to the decoupling thread; FCLSend and RemoveFromThread only
 * post requests to that thread under FTag. There MakeConnection opens the socket, WriteLine frames
 * a line and writes or holds it, and onReadyRead unpacks incoming frames and posts them back as
 * answers. Both sides share FSocketAttachmentState, which DetachOnThread sets to Detached so that
 * a caller can wait for the release.
 */
#include "marlun/model/ClientSocket.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <chrono>
#include <exception>

namespace {
const QString kLogSource = QStringLiteral("tcpcommunikation_client");
}

std::shared_ptr<TClientSocket> TClientSocket::Create(const QString &IPAddress, uint16_t SocketPort, int32_t ComputerID,
                                                     TFCLCallback OnFCLAnswer, std::function<void()> OnLost)
{
    auto socket = std::make_shared<TClientSocket>(IPAddress, SocketPort, ComputerID, std::move(OnFCLAnswer),
                                                  std::move(OnLost));
    // The thread gets no callback of its own: every answer goes to the
    // callback of the connection that read it, which lives as long as its entry.
    TFCLDecouplingThread *thread = TFCLDecouplingThread::Ensure(TFCLCallback());
    // A socket is added only once the thread runs. Both waits are bounded, and if either fails the
    // caller gets nullptr.
    if (!thread->WaitUntilRunning(5000)) {
        Log()->Send(TLogging::LevelError, kLogSource, QStringLiteral("Entkopplungsthread läuft nicht"));
        return nullptr;
    }
    if (!thread->AddSocket(socket, 5000))
        return nullptr;
    return socket;
}

TClientSocket::TClientSocket(const QString &IPAddress, uint16_t SocketPort, int32_t ComputerID,
                             TFCLCallback OnFCLAnswer, std::function<void()> OnLost)
    : FOwnIP(IPAddress), FOwnPort(SocketPort), FTag(ComputerID), FFCLAnswerCallback(std::move(OnFCLAnswer)),
      FOnLost(std::move(OnLost))
{
}

TClientSocket::~TClientSocket()
{
    // The socket itself is released on the decoupling thread (DetachOnThread),
    // which holds a reference until then.
}

void TClientSocket::FCLSend(int32_t InterfaceID, int32_t DeviceID, const QByteArray &FCL)
{
    // Once detached (also when the thread has ended) the thread may be gone.
    if (FThread && FSocketAttachmentState.load() == Attached)
        FThread->AddRequest(FTag, InterfaceID, FCL, DeviceID);
}

void TClientSocket::RemoveFromThread()
{
    if (FThread && FSocketAttachmentState.load() == Attached)
        FThread->RemoveSocket(FTag);
}

bool TClientSocket::WaitDetached(int boundMs)
{
    // The condition also holds for NotAttached, so an object the thread never took returns true at
    // once. False means the time ran out while it was still attached.
    std::unique_lock<std::mutex> lock(FStateLock);
    return FStateChanged.wait_for(lock, std::chrono::milliseconds(boundMs),
                                  [this] { return FSocketAttachmentState.load() != Attached; });
}

void TClientSocket::setState(int state)
{
    {
        // The state is atomic, yet it changes under the lock: otherwise a change between a
        // waiter's check and its sleep would go unnoticed, and WaitDetached would sit out its
        // whole bound.
        std::lock_guard<std::mutex> guard(FStateLock);
        FSocketAttachmentState = state;
    }
    FStateChanged.notify_all();
}

void TClientSocket::MakeConnection()
{
    try {
        // A repeated call leaves a connection that stands or is being made untouched. After a loss
        // the same socket object is used again, with its handlers still in place.
        if (FSocket && FSocket->state() != QAbstractSocket::UnconnectedState)
            return;
        if (!FSocket) {
            FSocket = new QTcpSocket();
            FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(FSocket, &QTcpSocket::connected, FSocket, [this] { onConnected(); });
            QObject::connect(FSocket, &QTcpSocket::readyRead, FSocket, [this] { onReadyRead(); });
            QObject::connect(FSocket, &QTcpSocket::disconnected, FSocket, [this] { onLost(); });
            // A failed connection attempt raises an error but no disconnected signal, so its loss
            // is reported from here. An error on a standing connection is left to the disconnected
            // signal.
            QObject::connect(FSocket, &QTcpSocket::errorOccurred, FSocket, [this](QAbstractSocket::SocketError) {
                if (FSocket->state() != QAbstractSocket::ConnectedState)
                    onLost();
            });
        }
        // A partial line left from an earlier connection would otherwise be joined to the first
        // bytes of the new one.
        FReader.Clear();
        FSocket->connectToHost(FOwnIP, FOwnPort);
    } catch (const std::exception &ex) {
        Log()->SendException(kLogSource, QStringLiteral("Fehler in MakeConnection: ") + QString::fromLocal8Bit(ex.what()),
                             ex);
    }
}

bool TClientSocket::WriteLine(const TAwQueue &line)
{
    const QByteArray frame = DravikFrames::BuildDataFrame(line.InterfaceID, line.DeviceID, line.fcl);
    if (frame.isEmpty())
        return false; // too long for a frame
    if (!FSocket)
        return false;
    const auto state = FSocket->state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
        // The connection is being made: the line waits for it.
        if (FHeld.size() >= size_t(kMaxHeldLines))
            return false;
        // The frame is what gets written later; the line goes along only for the error text in
        // writeNow.
        FHeld.emplace_back(frame, line);
        return true;
    }
    if (state != QAbstractSocket::ConnectedState)
        return false;
    return writeNow(frame, line);
}

bool TClientSocket::writeNow(const QByteArray &frame, const TAwQueue &line)
{
    try {
        return FSocket->write(frame) > 0;
    } catch (const std::exception &ex) {
        Log()->SendException(kLogSource,
                             QStringLiteral("Fehler beim FCL Senden an InterfaceID: ") + QString::number(line.InterfaceID) +
                                 QStringLiteral(" FCL: ") + QString::fromLatin1(line.fcl) + QStringLiteral(" Grund: ") +
                                 QString::fromLocal8Bit(ex.what()),
                             ex);
        return false;
    }
}

void TClientSocket::onConnected()
{
    FConnected = true;
    while (!FHeld.empty()) {
        auto [frame, line] = std::move(FHeld.front());
        FHeld.pop_front();
        writeNow(frame, line);
    }
}

void TClientSocket::onReadyRead()
{
    QList<QByteArray> lines;
    FReader.Feed(FSocket->readAll(), lines);
    for (const QByteArray &raw : lines) {
        if (raw.size() <= DravikFrames::kDataOverhead)
            continue;
        const std::optional<DravikFrames::DataLine> line = DravikFrames::ParseDataFrame(raw);
        if (!line)
            continue; // bad header or check: dropped
        if (line->text == "KEEPALIVE;")
            continue;
        if (FThread && !FThread->Terminating())
            FThread->AddAnswer(FTag, line->interfaceId, line->deviceId, line->text);
    }
}

void TClientSocket::onLost()
{
    FConnected = false;
    FHeld.clear();
    // Both the error and the disconnected signal can lead here; the flag lets only the first
    // through to the thread.
    if (FLostReported)
        return;
    FLostReported = true;
    if (FThread)
        FThread->ReportLost(FTag);
}

void TClientSocket::DetachOnThread()
{
    if (FSocket) {
        // The handlers go first, because closing would otherwise raise disconnected and report a
        // wanted close as a loss.
        QObject::disconnect(FSocket, nullptr, nullptr, nullptr);
        // What was written goes out before the sending side is shut down.
        if (FSocket->state() == QAbstractSocket::ConnectedState) {
            FSocket->flush();
            FSocket->disconnectFromHost();
        }
        // disconnectFromHost can leave the socket closing while data is still unsent; abort ends
        // that at once, so the socket can be deleted here.
        if (FSocket->state() != QAbstractSocket::UnconnectedState)
            FSocket->abort();
        delete FSocket;
        FSocket = nullptr;
    }
    FHeld.clear();
    FConnected = false;
    // This comes last because it wakes WaitDetached, whose caller may count on the socket being
    // released.
    setState(Detached);
}

void TClientSocket::CallAnswer(int32_t InterfaceID, int32_t DeviceID, const QByteArray &FCL) const
{
    if (FFCLAnswerCallback)
        FFCLAnswerCallback(InterfaceID, DeviceID, FCL);
}

void TClientSocket::CallLost() const
{
    // A loss still queued when the connection is detached is dropped here, so the owner hears
    // nothing about a connection it has closed itself.
    if (FOnLost && FSocketAttachmentState.load() == Attached)
        FOnLost();
}
