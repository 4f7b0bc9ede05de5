/*
 * Runs the data connections of the computers on one thread of their own and carries FCL lines
 * between it and the thread that created the object. Lines wait in two locked queues, and a
 * numbered message posted to the other side announces each of them: Worker handles sending,
 * attaching and detaching on the thread, HiddenWindow delivers answers and losses on the creator's
 * side, which needs a running event loop for that. AddSocket must have succeeded before requests
 * for a computer can go out. QuitThread ends the single shared instance, after which pointers
 * obtained from Instance or Ensure are no longer valid.
 */
#include "marlun/model/FCLDecouplingThread.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/ClientSocket.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <exception>

namespace {

const QString kLogSource = QStringLiteral("tcpcommunikation_client");

std::mutex g_instanceLock;
std::unique_ptr<TFCLDecouplingThread> g_instance;

// A numbered message with one integer argument.
class MessageEvent : public QEvent
{
public:
    MessageEvent(int type, int32_t wParam) : QEvent(QEvent::Type(type)), FWParam(wParam) {}
    int32_t FWParam;
};

} // namespace

// Receives the thread's messages on the thread.
class TFCLDecouplingThread::Worker : public QObject
{
public:
    explicit Worker(TFCLDecouplingThread *owner) : FOwner(owner) {}

    bool event(QEvent *e) override
    {
        const int type = int(e->type());
        // The range check guards the cast below, which assumes a MessageEvent. A new message
        // number has to lie between these two ends, or it falls through to QObject.
        if (type < MsgAnswerWaiting || type > MsgConnectionLost)
            return QObject::event(e);
        const int32_t wParam = static_cast<MessageEvent *>(e)->FWParam;
        // Exceptions must not pass through Qt's event loop, so a failing message is logged and the
        // next one is still handled.
        try {
            switch (type) {
            case MsgSend: FOwner->handleSend(); break;
            case MsgAttach: FOwner->handleAttach(wParam); break;
            case MsgDetach: FOwner->handleDetach(wParam); break;
            case MsgQuit: FOwner->exit(0); break;
            default: break;
            }
        } catch (const std::exception &ex) {
            Log()->SendException(kLogSource, QStringLiteral("TFCLDecouplingThread: Fehler in Nachrichtenverarbeitung"),
                                 ex);
        }
        return true;
    }

private:
    TFCLDecouplingThread *FOwner;
};

// Receives the thread's messages on the API object's thread.
class TFCLDecouplingThread::HiddenWindow : public QObject
{
public:
    explicit HiddenWindow(TFCLDecouplingThread *owner) : FOwner(owner) {}

    bool event(QEvent *e) override
    {
        const int type = int(e->type());
        if (type < MsgAnswerWaiting || type > MsgConnectionLost)
            return QObject::event(e);
        const int32_t wParam = static_cast<MessageEvent *>(e)->FWParam;
        if (type == MsgAnswerWaiting)
            FOwner->deliverAnswer();
        else if (type == MsgConnectionLost)
            FOwner->deliverLost(wParam);
        return true;
    }

private:
    TFCLDecouplingThread *FOwner;
};

TFCLDecouplingThread::TFCLDecouplingThread(TFCLCallback Callback) : FCallback(std::move(Callback))
{
    // The order matters: run() posts to FHwnd as soon as it starts, so both receivers must exist
    // before start(). FHwnd stays on the creating thread, while the worker is moved so that its
    // events run on the new one.
    FHwnd = std::make_unique<HiddenWindow>(this);
    FWorker = std::make_unique<Worker>(this);
    FWorker->moveToThread(this);
    start();
}

TFCLDecouplingThread::~TFCLDecouplingThread()
{
    if (isRunning()) {
        FTerminating = true;
        post(MsgQuit, 0);
        wait();
    }
    // The worker's thread has ended; it is freed here with its pending messages.
    FWorker.reset();
    FHwnd.reset();
}

TFCLDecouplingThread *TFCLDecouplingThread::Instance()
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    return g_instance.get();
}

TFCLDecouplingThread *TFCLDecouplingThread::Ensure(const TFCLCallback &Callback)
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    // The callback counts only when the instance is created; a later call with another one gets
    // the existing thread with its first callback.
    if (!g_instance) {
        g_instance = std::make_unique<TFCLDecouplingThread>(Callback);
        // Ended at the latest when the application object goes, while its
        // event machinery still exists.
        static bool registered = false;
        if (!registered) {
            registered = true;
            qAddPostRoutine(&TFCLDecouplingThread::QuitThread);
        }
    }
    return g_instance.get();
}

void TFCLDecouplingThread::QuitThread()
{
    std::unique_ptr<TFCLDecouplingThread> thread;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        // Taken out under the lock but ended outside it, so that Instance() called meanwhile
        // returns null instead of blocking until the thread has stopped.
        thread = std::move(g_instance);
    }
    if (!thread)
        return;
    thread->FTerminating = true;
    thread->post(MsgQuit, 0);
    thread->wait();
    thread.reset();
}

void TFCLDecouplingThread::run()
{
    {
        std::lock_guard<std::mutex> guard(FStateLock);
        FRunning = 1;
    }
    FStateChanged.notify_all();
    postToWindow(MsgRunning, 0);

    // Returns once MsgQuit has been handled. Messages posted to the worker before it are handled
    // first, as Qt keeps the order of posting.
    exec();

    // Close every connection that is still attached, on the thread that owns it.
    std::vector<std::shared_ptr<TClientSocket>> sockets;
    {
        std::lock_guard<std::mutex> guard(FSocketLock);
        sockets.swap(FSockets);
    }
    for (const auto &socket : sockets)
        socket->DetachOnThread();
    {
        std::lock_guard<std::mutex> guard(FSendQueueLock);
        FSendQueue.clear();
    }
}

bool TFCLDecouplingThread::WaitUntilRunning(int boundMs)
{
    std::unique_lock<std::mutex> lock(FStateLock);
    // The predicate covers a thread that was already running before the call, when no further
    // notification would come.
    return FStateChanged.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return FRunning.load() != 0; });
}

// Blocks the caller until the worker has handled the attach, so it must not be called on the
// worker's own thread: the message could not be handled and the wait would time out.
bool TFCLDecouplingThread::AddSocket(const std::shared_ptr<TClientSocket> &ClientSocket, int boundMs)
{
    if (!ClientSocket || FTerminating)
        return false;
    {
        std::lock_guard<std::mutex> guard(FSocketLock);
        ClientSocket->FThread = this;
        FSockets.push_back(ClientSocket);
    }
    {
        std::lock_guard<std::mutex> guard(FStateLock);
        // Cleared before the message is posted; done afterwards, it could wipe out the worker's
        // answer and let the wait run into its limit.
        FAttachProcessed = false;
    }
    post(MsgAttach, ClientSocket->Tag());
    std::unique_lock<std::mutex> lock(FStateLock);
    const bool attached = FStateChanged.wait_for(lock, std::chrono::milliseconds(boundMs), [&] {
        return FAttachProcessed && ClientSocket->AttachmentStateValue() != TClientSocket::NotAttached;
    });
    if (!attached) {
        // FStateLock is released before FSocketLock is taken, so the two are not held together.
        // With the socket off the list, an attach message handled later no longer finds it.
        lock.unlock();
        Log()->Send(TLogging::LevelError, kLogSource,
                    QStringLiteral("AddSocket: Datenverbindung nicht übernommen für Rechner ") +
                        QString::number(ClientSocket->Tag()));
        std::lock_guard<std::mutex> guard(FSocketLock);
        std::erase(FSockets, ClientSocket);
    }
    return attached;
}

void TFCLDecouplingThread::RemoveSocket(int32_t ComputerID)
{
    // Returns before the detach has happened; requests posted earlier from the same thread are
    // still handled first.
    post(MsgDetach, ComputerID);
}

void TFCLDecouplingThread::AddRequest(int32_t ComputerID, int32_t InterfaceID, const QByteArray &FCL, int32_t DeviceID)
{
    if (FTerminating)
        return;
    {
        std::lock_guard<std::mutex> guard(FSendQueueLock);
        FSendQueue.push_back(TAwQueue{ComputerID, InterfaceID, DeviceID, FCL});
    }
    // Posted after the line is queued, so each message finds a line. handleSend takes the front
    // line whatever id the message carries, and the line's own ComputerID picks the socket.
    post(MsgSend, ComputerID);
}

void TFCLDecouplingThread::AddAnswer(int32_t ComputerID, int32_t InterfaceID, int32_t DeviceID, const QByteArray &FCL)
{
    if (FTerminating)
        return;
    {
        std::lock_guard<std::mutex> guard(FRecQueueLock);
        FRecQueue.push_back(TAwQueue{ComputerID, InterfaceID, DeviceID, FCL});
    }
    postToWindow(MsgAnswerWaiting, ComputerID);
}

std::optional<TAwQueue> TFCLDecouplingThread::GetAnswer()
{
    std::lock_guard<std::mutex> guard(FRecQueueLock);
    if (FRecQueue.empty())
        return std::nullopt;
    TAwQueue item = std::move(FRecQueue.front());
    FRecQueue.pop_front();
    return item;
}

void TFCLDecouplingThread::ReportLost(int32_t ComputerID)
{
    if (!FTerminating)
        postToWindow(MsgConnectionLost, ComputerID);
}

int TFCLDecouplingThread::SocketCount() const
{
    std::lock_guard<std::mutex> guard(FSocketLock);
    return int(FSockets.size());
}

int TFCLDecouplingThread::PendingSends() const
{
    std::lock_guard<std::mutex> guard(FSendQueueLock);
    return int(FSendQueue.size());
}

// Hands out a shared pointer, so the socket stays alive for the caller even if it is removed right
// after the lock is released.
std::shared_ptr<TClientSocket> TFCLDecouplingThread::findSocket(int32_t ComputerID) const
{
    std::lock_guard<std::mutex> guard(FSocketLock);
    for (const auto &socket : FSockets)
        if (socket->Tag() == ComputerID)
            return socket;
    return nullptr;
}

void TFCLDecouplingThread::post(Message message, int32_t wParam)
{
    QCoreApplication::postEvent(FWorker.get(), new MessageEvent(message, wParam));
}

void TFCLDecouplingThread::postToWindow(Message message, int32_t wParam)
{
    QCoreApplication::postEvent(FHwnd.get(), new MessageEvent(message, wParam));
}

void TFCLDecouplingThread::handleSend()
{
    // Lock order: send queue, then sockets.
    std::lock_guard<std::mutex> sendGuard(FSendQueueLock);
    if (FSendQueue.empty())
        return;
    TAwQueue line = std::move(FSendQueue.front());
    FSendQueue.pop_front();
    std::lock_guard<std::mutex> socketGuard(FSocketLock);
    for (const auto &socket : FSockets) {
        if (socket->Tag() == line.ComputerID && socket->AttachmentStateValue() == TClientSocket::Attached) {
            // Runs with both locks held, and they are not recursive: WriteLine must not call back
            // into AddRequest, SocketCount or PendingSends.
            socket->WriteLine(line);
            return;
        }
    }
    // No connection of this computer: the line is dropped.
}

void TFCLDecouplingThread::handleAttach(int32_t ComputerID)
{
    {
        std::lock_guard<std::mutex> guard(FSocketLock);
        for (const auto &socket : FSockets) {
            // The state check passes over a connection of the same computer that is already
            // attached, so the one just added is picked.
            if (socket->Tag() == ComputerID && socket->AttachmentStateValue() == TClientSocket::NotAttached) {
                socket->setState(TClientSocket::Attached);
                socket->MakeConnection();
                break;
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(FStateLock);
        // Set even when no socket matched. AddSocket also checks the socket's state, so this alone
        // does not count as success.
        FAttachProcessed = true;
    }
    FStateChanged.notify_all();
}

void TFCLDecouplingThread::handleDetach(int32_t ComputerID)
{
    std::shared_ptr<TClientSocket> socket;
    {
        std::lock_guard<std::mutex> guard(FSocketLock);
        for (auto it = FSockets.begin(); it != FSockets.end(); ++it) {
            if ((*it)->Tag() == ComputerID) {
                // The local pointer keeps the socket alive after it leaves the list, and
                // DetachOnThread then runs without the lock. An unknown id has no effect.
                socket = *it;
                FSockets.erase(it);
                break;
            }
        }
    }
    if (!socket)
        return;
    try {
        socket->DetachOnThread();
    } catch (const std::exception &ex) {
        Log()->SendException(kLogSource, QStringLiteral("wm_socketdetach: ") + QString::fromLocal8Bit(ex.what()), ex);
    }
}

void TFCLDecouplingThread::deliverAnswer()
{
    // GetAnswer has released the queue lock by the time the callback runs, so the callback may
    // itself queue requests.
    std::optional<TAwQueue> answer = GetAnswer();
    if (!answer)
        return;
    // The answer goes to the callback of the connection that read it. Once
    // that connection has been removed its entry may be gone, so only the
    // thread's own callback (when it was given one) may take the answer.
    if (const auto socket = findSocket(answer->ComputerID)) {
        socket->CallAnswer(answer->InterfaceID, answer->DeviceID, answer->fcl);
        return;
    }
    if (FCallback)
        FCallback(answer->InterfaceID, answer->DeviceID, answer->fcl);
}

void TFCLDecouplingThread::deliverLost(int32_t ComputerID)
{
    // A loss reported for a connection that has been removed in the meantime is dropped, so a
    // deliberate detach does not reach CallLost late.
    if (const auto socket = findSocket(ComputerID))
        socket->CallLost();
}
