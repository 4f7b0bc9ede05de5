#pragma once
// The data server of the communication process: one data client sends FCL
// lines (data frames); every line's first command is passed on with its
// interface and device id, and answers go back as data frames with ids 0.
//
// The client must come from an allowed address and from the address of the
// control client. A second client is closed at once while the first is
// connected; once it has gone, the next one is accepted.
//
// A client that reads its answers more slowly than it sends lines is held
// back: once kMaxUnsentBytes of answers wait in its socket, its lines are no
// longer read (TCP then stops the client) and the answer queue is no longer
// drained into it, until half of them have gone out. None of its lines or
// their answers is dropped for it, and what a client that never reads can
// make the process hold stays bounded.

#include "dravik/server/ConnectionSettings.h"
#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

class TServerSocket : public QObject
{
public:
    static constexpr uint16_t kFirstPort = 9000;
    static constexpr uint16_t kLastPort = 60000;

    // Receives the first command of every valid line.
    using TFCLCallback = std::function<void(int32_t interfaceId, int32_t deviceId, const QString &fcl)>;
    // The address the control client connected from (null: none).
    using TControlAddress = std::function<QHostAddress()>;
    using TNotify = std::function<void()>;

    // Answers waiting in a client's socket beyond which it is held back.
    static constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;

    TServerSocket(const TConnectionSettings &settings, TFCLCallback callback, TControlAddress controlAddress,
                  TNotify onConnected, TNotify onClose, uint16_t firstPort = kFirstPort, QObject *parent = nullptr);
    // With a client attached: raises the close handler, sends what is still
    // buffered and closes the connection.
    ~TServerSocket() override;

    // Port listened on; 0 when no port between 9000 and 60000 was free.
    uint16_t Port() const;
    bool HasClient() const;

    // Sends one answer; false (not sent) when it is too long for a frame
    // (length + 20 > 1,024) or no client is connected.
    bool SendAnswer(const QString &answer);
    // The same, with the frame gathered until Flush, so that the answers of
    // one pass leave together.
    bool QueueAnswer(const QString &answer);
    // Hands the gathered answers and what the connection's buffer holds to
    // the system now, instead of on the event loop's next pass.
    void Flush();

    // False while the client is held back: answers should wait until the
    // writable handler is raised. True without a client (answers are dropped).
    bool HasRoom();
    // Raised once a held-back client has taken half of its waiting answers,
    // and when a held-back client goes.
    void SetOnWritable(TNotify onWritable) { FOnWritable = std::move(onWritable); }

    // "Nicht erzeugt" without a client, else the connection state's name.
    QString GetStatus() const;

private:
    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void onBytesWritten();
    // The client has gone or is closed: forget its partial line and free the
    // reader's buffer.
    void releaseClient();

    TConnectionSettings FSettings;
    TFCLCallback FCallback;
    TControlAddress FControlAddress;
    TNotify FOnConnected;
    TNotify FOnClose;
    TNotify FOnWritable;
    std::unique_ptr<QTcpServer> FServer;
    QPointer<QTcpSocket> FClient;
    TClientSockets FSockets;
    DravikFrames::LineReader FReader{DravikFrames::kMaxLine};
    QByteArray FGathered; // frames queued for the client since the last Flush
    bool FHeldBack = false;
    bool FHeldBackLogged = false; // once per client
};
