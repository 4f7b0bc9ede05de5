#pragma once
// The one thread of the process that owns every data connection to the
// communication processes. FCL lines are queued here from the API object's
// thread and written by this thread; received answers are queued here and
// handed back to the API object's thread one per message, in the order in
// which they were read, across all data connections.
//
// Messages of the thread (custom event types, numbered as the design has
// them): 33274 send, 33275 attach, 33276 detach, 33277 quit. Messages to the
// API object's thread ("hidden window"): 33273 answer waiting, 33278 running,
// 33279 data connection lost.
//
// Each queued line carries its computer: it is written only on the data
// connection of that computer. A line for a connection that is still being
// made waits for it; a line for a missing or closed connection is dropped.

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;
class TClientSocket;

// Receives one FCL answer on the API object's thread.
using TFCLCallback = std::function<void(int32_t InterfaceID, int32_t DeviceID, const QByteArray &FCL)>;

// One queued line or answer.
struct TAwQueue
{
    int32_t ComputerID = 0;
    int32_t InterfaceID = 0;
    int32_t DeviceID = 0;
    QByteArray fcl; // 8-bit text
};

class TFCLDecouplingThread : public QThread
{
public:
    enum Message : int {
        MsgAnswerWaiting = 33273,
        MsgSend = 33274,
        MsgAttach = 33275,
        MsgDetach = 33276,
        MsgQuit = 33277,
        MsgRunning = 33278,
        MsgConnectionLost = 33279,
    };

    // Creates the thread with its hidden window on the calling thread and
    // starts it. `Callback` receives answers whose connection is gone from
    // the socket list (normally every answer goes to its own connection's
    // callback).
    explicit TFCLDecouplingThread(TFCLCallback Callback);
    ~TFCLDecouplingThread() override;

    // The process-wide thread; null before the first data connection and
    // after QuitThread.
    static TFCLDecouplingThread *Instance();
    // The process-wide thread, created with `Callback` when there is none.
    static TFCLDecouplingThread *Ensure(const TFCLCallback &Callback);
    // Ends and frees the process-wide thread; its connections are closed.
    static void QuitThread();

    // Waits until the thread's loop runs, at most `boundMs`.
    bool WaitUntilRunning(int boundMs = 5000);
    // Hands a data connection to the thread and waits (at most `boundMs`)
    // until the thread has attached it and begun to connect. False when the
    // thread did not attach it in time.
    bool AddSocket(const std::shared_ptr<TClientSocket> &ClientSocket, int boundMs = 5000);
    // Asks the thread to close and detach the connection of this computer;
    // does not wait.
    void RemoveSocket(int32_t ComputerID);
    // Queues one line for the data connection of the computer.
    void AddRequest(int32_t ComputerID, int32_t InterfaceID, const QByteArray &FCL, int32_t DeviceID);
    // Queues one received answer for the API object's thread.
    void AddAnswer(int32_t ComputerID, int32_t InterfaceID, int32_t DeviceID, const QByteArray &FCL);
    // Removes and returns the oldest received answer.
    std::optional<TAwQueue> GetAnswer();
    // Tells the API object's thread that a data connection was lost.
    void ReportLost(int32_t ComputerID);

    bool Terminating() const { return FTerminating.load(); }
    bool Running() const { return FRunning.load() != 0; }
    int SocketCount() const;
    int PendingSends() const;

protected:
    void run() override;

private:
    class Worker;
    class HiddenWindow;
    friend class Worker;
    friend class HiddenWindow;

    std::shared_ptr<TClientSocket> findSocket(int32_t ComputerID) const;
    void post(Message message, int32_t wParam);
    void postToWindow(Message message, int32_t wParam);
    void handleSend();
    void handleAttach(int32_t ComputerID);
    void handleDetach(int32_t ComputerID);
    void deliverAnswer();
    void deliverLost(int32_t ComputerID);

    std::deque<TAwQueue> FRecQueue;
    mutable std::mutex FRecQueueLock;
    std::deque<TAwQueue> FSendQueue;
    mutable std::mutex FSendQueueLock;
    std::vector<std::shared_ptr<TClientSocket>> FSockets;
    mutable std::mutex FSocketLock;
    TFCLCallback FCallback;
    std::atomic<int> FRunning{0};
    std::atomic<bool> FTerminating{false};
    bool FAttachProcessed = false; // under FSocketLock
    std::condition_variable FStateChanged; // running, attach processed
    std::mutex FStateLock;

    std::unique_ptr<QObject> FHwnd;   // hidden window, on the creating thread
    std::unique_ptr<QObject> FWorker; // message target, on this thread
};
