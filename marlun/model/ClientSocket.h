#pragma once
// The data connection to the communication process of one control computer.
// The object belongs to its control-computer entry; its TCP socket is made,
// used and released on the decoupling thread only.
//
// Lines sent before the connection stands wait for it and go out, in order,
// once it is connected; a lost connection drops what waits and is reported
// once (OnLost, on the API object's thread).

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "marlun/model/FCLDecouplingThread.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QTcpSocket;

class TClientSocket
{
public:
    enum AttachmentState : int { NotAttached = 0, Attached = 1, Detached = 2 };

    // Lines that may wait for the connection; more are dropped.
    static constexpr int kMaxHeldLines = 10000;

    // Makes the connection object and hands it to the decoupling thread
    // (created with OnFCLAnswer when there is none). Null when the thread
    // could not take it.
    static std::shared_ptr<TClientSocket> Create(const QString &IPAddress, uint16_t SocketPort, int32_t ComputerID,
                                                 TFCLCallback OnFCLAnswer, std::function<void()> OnLost);

    TClientSocket(const QString &IPAddress, uint16_t SocketPort, int32_t ComputerID, TFCLCallback OnFCLAnswer,
                  std::function<void()> OnLost);
    ~TClientSocket();

    TClientSocket(const TClientSocket &) = delete;
    TClientSocket &operator=(const TClientSocket &) = delete;

    // Queues one line for this computer's connection; returns at once.
    void FCLSend(int32_t InterfaceID, int32_t DeviceID, const QByteArray &FCL);
    // Asks the decoupling thread to close and detach the connection.
    void RemoveFromThread();
    // Waits until the thread has detached the connection, at most boundMs.
    bool WaitDetached(int boundMs);

    int32_t Tag() const { return FTag; }
    int AttachmentStateValue() const { return FSocketAttachmentState.load(); }
    bool IsConnected() const { return FConnected.load(); }
    const QString &OwnIP() const { return FOwnIP; }
    uint16_t OwnPort() const { return FOwnPort; }

    // ---- decoupling thread only -------------------------------------------
    // Sets the socket up and starts connecting.
    void MakeConnection();
    // The data frame writer: true when the line was written or waits for the
    // connection; false when it is refused (too long, no connection).
    bool WriteLine(const TAwQueue &line);
    // Closes and releases the socket; no loss is reported.
    void DetachOnThread();

    // ---- API object's thread ----------------------------------------------
    void CallAnswer(int32_t InterfaceID, int32_t DeviceID, const QByteArray &FCL) const;
    void CallLost() const;

private:
    friend class TFCLDecouplingThread;
    void setState(int state);
    void onConnected();
    void onReadyRead();
    void onLost();
    bool writeNow(const QByteArray &frame, const TAwQueue &line);

    const QString FOwnIP;
    const uint16_t FOwnPort;
    const int32_t FTag;
    const TFCLCallback FFCLAnswerCallback;
    const std::function<void()> FOnLost;
    std::atomic<int> FSocketAttachmentState{NotAttached};
    std::atomic<bool> FConnected{false};
    std::mutex FStateLock;
    std::condition_variable FStateChanged;
    TFCLDecouplingThread *FThread = nullptr;

    // Decoupling thread only.
    QTcpSocket *FSocket = nullptr;
    DravikFrames::LineReader FReader;
    std::deque<std::pair<QByteArray, TAwQueue>> FHeld;
    bool FLostReported = false;
};
