/*
 * Lets a test drive a client against a scripted partner and check both sides of the talk. A client
 * reads the control port from the pipe, connects there and sends commands; the scripted answer to
 * init names the data port, where the lines it sends are recorded and echoed. PeerHost starts the
 * thread, moves the Peer to it and returns once the listeners have been set up, so a test builds
 * it before the client connects. Sockets belong to the peer's thread and are reached through Sync,
 * while the recorded traffic sits behind a mutex and can be polled from the test with WaitFor.
 */
#pragma once
// Test support of the communication client: an event sink that records what
// it hears, and a peer on loopback that speaks the communication process's
// side of the pipe, the control connection and the data connection, on its
// own thread (the client's waits read only their own connection).

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "marlun/types/IruvoMarlunEvents.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

// Shared with the event-loop waits of the dravik tests (the benchmarks use both).
#ifndef VENTIQ_QSTRING_PRINTTO
#define VENTIQ_QSTRING_PRINTTO
// GoogleTest finds this overload by name and shows the text in failure messages; the macro keeps a
// second header from defining it again.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
#endif

// Processes the main thread's events until `done` or the time limit.
inline bool WaitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending, so without this pause the loop
        // would spin a core.
        QThread::msleep(1);
    }
    return true;
}

class RecordingSink : public IruvoMarlunEvents
{
public:
    // One entry per event in order of arrival: the number, then a colon and comma-separated
    // arguments if it has any, such as "215:2,0".
    QStringList events;
    // Optional hooks, run inside the callback after the entry is recorded, so a hook already finds
    // its own event in the list.
    std::function<void()> on201;
    std::function<void()> on219;

    HRESULT OnFCLQueryResultAvailable() override
    {
        events << QStringLiteral("201");
        if (on201)
            on201();
        return S_OK;
    }
    HRESULT OnInterfaceInitDone(int32_t c, int32_t i, int32_t e) override { return add("205", {c, i, e}); }
    HRESULT OnServerStartupFailed(int32_t c, int32_t e, const QString &m) override
    {
        // The message is inserted last, so a "%1" inside its text is not taken for a placeholder.
        events << QStringLiteral("206:%1,%2,%3").arg(c).arg(e).arg(m);
        return S_OK;
    }
    HRESULT OnServerShutdown(int32_t c) override { return add("210", {c}); }
    HRESULT OnDeviceDiscoveryCompleted(int32_t n) override { return add("211", {n}); }
    HRESULT OnBluetoothPairingFinished(int32_t s) override { return add("212", {s}); }
    HRESULT OnConfigurationFinished(int32_t s) override { return add("213", {s}); }
    HRESULT OnAdapterRenamingFinished(int32_t s) override { return add("214", {s}); }
    HRESULT OnTemporaryConnectionCreated(int32_t i, int32_t s) override { return add("215", {i, s}); }
    HRESULT OnAllServersInitialized() override
    {
        events << QStringLiteral("217");
        return S_OK;
    }
    HRESULT OnFCLConnectionReady() override
    {
        events << QStringLiteral("219");
        if (on219)
            on219();
        return S_OK;
    }

private:
    HRESULT add(const char *id, std::initializer_list<int32_t> args)
    {
        QStringList parts;
        for (int32_t a : args)
            parts << QString::number(a);
        events << QLatin1String(id) + QLatin1Char(':') + parts.join(QLatin1Char(','));
        return S_OK;
    }
};

// The communication process's side, on the peer's thread.
class Peer : public QObject
{
public:
    struct Options
    {
        bool localPipe = false;     // serve the control port on the local pipe
        uint16_t pipeTcpPort = 0;   // serve it on this TCP port (0: not)
        // Empty means the control port is served, so an empty pipe answer cannot be scripted with
        // this.
        QByteArray pipeBytes;       // served instead of the control port
        bool scriptInit = false;    // answer init with 2, 3, 4 per interface, 9, 5
        int interfaces = 2;
        bool echoData = true;       // answer a data line with ACK and RETURN
        bool answerShutdown = true; // answer 0002 with 7 and 8, then close
        QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    };

    // Being children of the Peer, both servers follow it when PeerHost moves it to the thread.
    Peer() : FControl(this), FData(this) {}

    // Runs on the peer's thread.
    void Start(const Options &o)
    {
        FOptions = o;
        // Port 0 lets the system pick a free port. Both servers listen before the pipe is offered,
        // because the pipe's text is built from the control port.
        FControl.listen(o.listenAddress, 0);
        FData.listen(o.listenAddress, 0);
        connect(&FControl, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = FControl.nextPendingConnection()) {
                // The newest connection becomes the target of SendControl and AbortControl;
                // earlier ones are still read.
                FCtl = s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { readControl(s); });
            }
        });
        connect(&FData, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = FData.nextPendingConnection()) {
                FDat = s;
                {
                    std::lock_guard<std::mutex> g(FLock);
                    ++FDataConnections;
                }
                connect(s, &QTcpSocket::readyRead, this, [this, s] { readData(s); });
            }
        });
        if (o.localPipe) {
            FPipe = new QLocalServer(this);
            QString error;
            PipeEndpoint::Listen(*FPipe, QLatin1String(PipeEndpoint::kServerPipe), &error);
            connect(FPipe, &QLocalServer::newConnection, this, [this] {
                while (QLocalSocket *s = FPipe->nextPendingConnection()) {
                    s->write(pipeBytes());
                    s->flush();
                    // Closing waits for the bytes still to be written, so the reader gets the text
                    // and then the end of the stream.
                    s->disconnectFromServer();
                }
            });
        }
        if (o.pipeTcpPort) {
            FPipeTcp = new QTcpServer(this);
            FPipeTcp->listen(o.listenAddress, o.pipeTcpPort);
            connect(FPipeTcp, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = FPipeTcp->nextPendingConnection()) {
                    s->write(pipeBytes());
                    s->flush();
                    s->disconnectFromHost();
                }
            });
        }
    }

    uint16_t ControlPort() const { return FControl.serverPort(); }
    uint16_t DataPort() const { return FData.serverPort(); }

    // Call on the peer's thread, as with the other send and abort methods; before a client has
    // connected it does nothing.
    void SendControl(const QByteArray &frame)
    {
        if (FCtl)
            FCtl->write(frame);
    }
    void SendData(const QByteArray &frame)
    {
        if (FDat)
            FDat->write(frame);
    }
    void AbortControl()
    {
        // Unlike disconnectFromHost, abort closes at once and drops unsent data, which lets a test
        // play a lost connection.
        if (FCtl)
            FCtl->abort();
    }
    void AbortData()
    {
        if (FDat)
            FDat->abort();
    }

    // Thread-safe copies of what arrived.
    std::vector<QByteArray> ControlLines()
    {
        // The lock lasts until the returned copy is made, so the peer's thread cannot change the
        // vector meanwhile.
        std::lock_guard<std::mutex> g(FLock);
        return FControlLines;
    }
    std::vector<DravikFrames::DataLine> DataLines()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FDataLines;
    }
    size_t DataLineCount()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FDataLines.size();
    }
    int DataConnections()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FDataConnections;
    }

    // Runs on the peer's thread before the scripted answers, so frames it sends go out first. It
    // must use the Peer passed in: calling PeerHost::Sync from here would deadlock.
    std::function<void(Peer &, const QByteArray &payload)> onControl; // set before Start

private:
    QByteArray pipeBytes() const
    {
        QByteArray text = FOptions.pipeBytes;
        if (text.isEmpty()) {
            const QByteArray hex = DravikFrames::Hex4(FControl.serverPort());
            // A zero byte after each ASCII character gives UTF-16 little-endian: "13" becomes 31
            // 00 33 00.
            for (char c : hex) {
                text.append(c);
                text.append('\0');
            }
        }
        return text;
    }
    void readControl(QTcpSocket *s)
    {
        QList<QByteArray> lines;
        // TCP keeps no line boundaries, so one read may hold part of a line or several; the reader
        // is a member so that it outlives the call.
        FCtlReader.Feed(s->readAll(), lines);
        for (const QByteArray &line : lines) {
            {
                // Recorded before the frame check, so ControlLines also shows rejected lines. The
                // lock ends before onControl runs, since a handler calling ControlLines would
                // otherwise lock the same mutex twice.
                std::lock_guard<std::mutex> g(FLock);
                FControlLines.push_back(line);
            }
            const std::optional<QByteArray> payload = DravikFrames::VerifyFrame(line);
            if (!payload)
                continue;
            if (onControl)
                onControl(*this, *payload);
            if (payload->startsWith("0001") && FOptions.scriptInit)
                scriptInit(*payload);
            if (*payload == "0002" && FOptions.answerShutdown) {
                SendControl(DravikFrames::NotificationFrame(
                    DravikFrames::ComputerNotification(DravikFrames::NotificationId::ShutdownBegin, 1)));
                SendControl(DravikFrames::NotificationFrame(
                    DravikFrames::ComputerNotification(DravikFrames::NotificationId::ShutdownEnd, 1)));
                s->flush();
                s->disconnectFromHost();
            }
        }
    }
    void scriptInit(const QByteArray &payload)
    {
        DravikFrames::ControlCommand c;
        if (DravikFrames::ParseControlCommand(payload, c) != DravikFrames::ControlParse::Ok)
            return;
        using namespace DravikFrames;
        const int32_t computer = c.init.computerId;
        SendControl(NotificationFrame(ComputerNotification(NotificationId::StartupBegin, computer)));
        SendControl(NotificationFrame(DatabaseConnected(FOptions.interfaces)));
        // Interfaces count from 1, so the default of 2 sends this for 1 and 2, six frames in the
        // whole script.
        for (int i = 1; i <= FOptions.interfaces; ++i)
            SendControl(NotificationFrame(QueueInitDone(i, 3, 0)));
        // FData has been listening since Start, so the client may connect as soon as it reads this
        // port.
        SendControl(NotificationFrame(DataPortReady(FData.serverPort())));
        SendControl(NotificationFrame(ComputerNotification(NotificationId::StartupEnd, computer)));
    }
    void readData(QTcpSocket *s)
    {
        QList<QByteArray> lines;
        FDatReader.Feed(s->readAll(), lines);
        for (const QByteArray &line : lines) {
            const std::optional<DravikFrames::DataLine> d = DravikFrames::ParseDataFrame(line);
            if (!d)
                continue;
            {
                // Only lines that parse are kept, unlike on the control side.
                std::lock_guard<std::mutex> g(FLock);
                FDataLines.push_back(*d);
            }
            if (FOptions.echoData) {
                // For the text "X" the replies are "ACKX", without a space, and "RETURN X".
                s->write(DravikFrames::BuildDataFrame(0, 0, "ACK" + d->text));
                s->write(DravikFrames::BuildDataFrame(0, 0, "RETURN " + d->text));
            }
        }
    }

    Options FOptions;
    QTcpServer FControl, FData;
    QLocalServer *FPipe = nullptr;
    QTcpServer *FPipeTcp = nullptr;
    // Null until a client connects; the servers own the sockets.
    QTcpSocket *FCtl = nullptr, *FDat = nullptr;
    DravikFrames::LineReader FCtlReader, FDatReader;
    // Guards the three fields below; the sockets and readers above have no lock and belong to the
    // peer's thread.
    std::mutex FLock;
    std::vector<QByteArray> FControlLines;
    std::vector<DravikFrames::DataLine> FDataLines;
    int FDataConnections = 0;
};

// Runs a Peer on its own thread.
class PeerHost
{
public:
    explicit PeerHost(const Peer::Options &o = {}, std::function<void(Peer &, const QByteArray &)> onControl = {})
    {
        FThread.start();
        // Created without a parent, because moveToThread refuses an object that has one.
        FPeer = new Peer;
        FPeer->onControl = std::move(onControl);
        FPeer->moveToThread(&FThread);
        Sync([o](Peer &p) { p.Start(o); });
    }
    ~PeerHost()
    {
        Peer *peer = FPeer;
        // The Peer is deleted on its own thread, where its sockets live, and before quit, since a
        // blocking call needs the event loop still running.
        QMetaObject::invokeMethod(peer, [peer] { delete peer; }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    // Returns after f has finished, so f may capture the caller's locals by reference. Never call
    // it from the peer's thread, which would wait for itself.
    void Sync(const std::function<void(Peer &)> &f)
    {
        Peer *peer = FPeer;
        QMetaObject::invokeMethod(peer, [peer, f] { f(*peer); }, Qt::BlockingQueuedConnection);
    }
    // Direct access without a change of thread, meant for the ports and the locked getters;
    // sending and aborting go through Sync.
    Peer &operator*() { return *FPeer; }
    Peer *operator->() { return FPeer; }

private:
    QThread FThread;
    Peer *FPeer = nullptr;
};
