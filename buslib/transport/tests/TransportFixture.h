#pragma once
// What the transport tests share: the application object, event capture,
// recorders for the callbacks, pseudo-terminal pairs and event-loop waits.

#include "buslib/common/EventCapture.h"
#include "buslib/include/ruvocomlibrary.h"

#include <QByteArray>
#include <QString>

class QTcpServer;

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Makes the application object once.
void EnsureApp();

QByteArray PatternBytes(int count, int seed = 0);

// Runs the thread's event loop for ms milliseconds.
void Spin(int ms);
// Runs the event loop until the condition holds or timeoutMs passed.
bool SpinUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// A TAddress made from a text, passed on as const TAddress *.
struct Addr
{
    TAddress value;
    explicit Addr(const QString &text);
    operator const TAddress *() const { return &value; }
};

// Records every call of the receive callback.
struct TReceiveRecorder
{
    struct Piece
    {
        QByteArray bytes;
        QString name;
    };
    std::vector<Piece> pieces;
    // Called after each piece (may close the connection).
    std::function<void()> onPiece;

    static void Callback(void *object, const uint8_t *buffer, int32_t count, const TAddress *name);
    QByteArray All() const;
    std::vector<int> Sizes() const;
};

// Records every call of the TCP status callback.
struct TStatusRecorder
{
    struct Report
    {
        uint16_t handle;
        int32_t status;
        int32_t error;
        qint64 atMs;
    };
    std::vector<Report> reports;
    std::function<void(int32_t)> onStatus;

    static void Callback(void *object, uint16_t handle, int32_t status, int32_t socketError);
    std::vector<int32_t> Statuses() const;
    int Count(int32_t status) const;
};

// A pseudo-terminal pair: the library opens the slave side, the test plays
// the device on the master side.
class TPtyPair
{
public:
    TPtyPair();
    ~TPtyPair();
    QString SlavePath() const { return FSlavePath; }
    int Master() const { return FMaster; }
    int Slave() const { return FSlave; }
    void WriteMaster(const QByteArray &bytes);
    // Reads what the library wrote, waiting up to timeoutMs for at least min bytes.
    QByteArray ReadMaster(int min, int timeoutMs = 20000);
    // Bytes waiting on the slave side not yet read by the library.
    int SlavePending() const;
    bool WaitSlavePending(int count, int timeoutMs = 20000) const;

private:
    int FMaster = -1;
    int FSlave = -1;
    QString FSlavePath;
};

// A device on a pseudo-terminal that echoes every byte (or stays silent)
// from a thread of its own, and remembers what it got.
class TEchoPeer
{
public:
    TEchoPeer(int masterFd, bool echo);
    ~TEchoPeer();
    QByteArray Received() const;

private:
    void Run();
    int FFd;
    bool FEcho;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    QByteArray FReceived;
    std::thread FThread;
};

// Every test starts with a fresh library (init) and ends it (shutdown_dll).
class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<buslib::TEventCapture> events;
};

// A TCP port on 127.0.0.1 that nothing listens on (at the time of the call).
uint16_t FreeTcpPort();

// A TCP port on 127.0.0.1 held bound but not listened on: connections to it
// are refused, and no other socket of this or another process can take it
// meanwhile, so a test can bring its converter up on it later.
class TReservedTcpPort
{
public:
    TReservedTcpPort();
    ~TReservedTcpPort();
    TReservedTcpPort(const TReservedTcpPort &) = delete;
    TReservedTcpPort &operator=(const TReservedTcpPort &) = delete;
    uint16_t Port() const { return FPort; }
    // Listens on the port through the server; the server owns the socket then.
    bool ListenWith(QTcpServer &server);

private:
    int FFd = -1;
    uint16_t FPort = 0;
};
