/*
 * Starts and stops the library around each transport test and plays the far end of serial and TCP
 * lines. Library callbacks land in recorders, which find themselves again through the object
 * pointer given at registration. Spin and SpinUntil run the Qt event loop, while the
 * pseudo-terminal helpers wait on descriptors and leave Qt events of the calling thread
 * undelivered. An echo peer borrows the master descriptor of a pseudo-terminal pair for its own
 * thread, so the pair has to outlive the peer.
 */
#include "buslib/transport/tests/TransportFixture.h"

#include "buslib/common/StringTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>

#include <cerrno>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

QCoreApplication *app()
{
    // QCoreApplication keeps references to argc and argv, so both are static and the object is
    // never deleted.
    static int argc = 1;
    static char name[] = "transport_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *a = new QCoreApplication(argc, argv);
    return a;
}

// The clock starts with the first call, so stamps are only good for differences between each
// other.
qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

void EnsureApp()
{
    app();
}

// The factor 7 is odd, so the values repeat only after 256 bytes and a lost or swapped piece shows
// up. With seed 3 the bytes begin 3, 10, 17.
QByteArray PatternBytes(int count, int seed)
{
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool SpinUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        // The condition gets one last look after the timeout, as it may have come true during the
        // final 5 ms wait.
        if (t.elapsed() > timeoutMs)
            return condition();
        Spin(5);
    }
    return true;
}

Addr::Addr(const QString &text)
{
    buslib::StringToAddress(text, value);
}

void TReceiveRecorder::Callback(void *object, const uint8_t *buffer, int32_t count, const TAddress *name)
{
    auto *self = static_cast<TReceiveRecorder *>(object);
    // The bytes are copied, because the buffer is only lent for the call. The piece is stored
    // before the hook runs, so the hook already sees it.
    self->pieces.push_back({QByteArray(reinterpret_cast<const char *>(buffer), count), buslib::AddressToString(name)});
    if (self->onPiece)
        self->onPiece();
}

QByteArray TReceiveRecorder::All() const
{
    QByteArray all;
    for (const Piece &p : pieces)
        all += p.bytes;
    return all;
}

std::vector<int> TReceiveRecorder::Sizes() const
{
    std::vector<int> sizes;
    for (const Piece &p : pieces)
        sizes.push_back(int(p.bytes.size()));
    return sizes;
}

void TStatusRecorder::Callback(void *object, uint16_t handle, int32_t status, int32_t socketError)
{
    auto *self = static_cast<TStatusRecorder *>(object);
    self->reports.push_back({handle, status, socketError, nowMs()});
    if (self->onStatus)
        self->onStatus(status);
}

std::vector<int32_t> TStatusRecorder::Statuses() const
{
    std::vector<int32_t> s;
    for (const Report &r : reports)
        s.push_back(r.status);
    return s;
}

int TStatusRecorder::Count(int32_t status) const
{
    int n = 0;
    for (const Report &r : reports)
        n += r.status == status ? 1 : 0;
    return n;
}

TPtyPair::TPtyPair()
{
    char name[256] = {};
    if (openpty(&FMaster, &FSlave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    FSlavePath = QString::fromLocal8Bit(name);
    // Raw from the start, so that nothing the test writes is echoed or held
    // back by the line discipline before the library opens the port.
    termios t{};
    tcgetattr(FSlave, &t);
    cfmakeraw(&t);
    tcsetattr(FSlave, TCSANOW, &t);
    // A full terminal buffer then gives EAGAIN instead of blocking the test inside write.
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
}

TPtyPair::~TPtyPair()
{
    ::close(FMaster);
    ::close(FSlave);
}

void TPtyPair::WriteMaster(const QByteArray &bytes)
{
    // One write may take only part of the bytes; the loop goes on from done and waits up to 100 ms
    // for room each time the buffer is full.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FMaster, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                pollfd p{FMaster, POLLOUT, 0};
                poll(&p, 1, 100);
                continue;
            }
            throw std::runtime_error("write to pty master failed");
        }
        done += n;
    }
}

QByteArray TPtyPair::ReadMaster(int min, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // Polling in 20 ms slices keeps the timeout in force. The result may be longer than min, as a
    // read takes up to 1024 bytes, or shorter after the timeout.
    while (out.size() < min && t.elapsed() < timeoutMs) {
        pollfd p{FMaster, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buf[1024];
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n > 0)
                out.append(buf, n);
        }
    }
    return out;
}

int TPtyPair::SlavePending() const
{
    int n = 0;
    // FIONREAD counts the waiting bytes without taking them from the library.
    ioctl(FSlave, FIONREAD, &n);
    return n;
}

bool TPtyPair::WaitSlavePending(int count, int timeoutMs) const
{
    QElapsedTimer t;
    t.start();
    while (SlavePending() < count) {
        if (t.elapsed() > timeoutMs)
            return false;
        usleep(1000);
    }
    return true;
}

// FThread is declared last in the class, so the lock, the flag and the buffer exist before Run
// starts using them.
TEchoPeer::TEchoPeer(int masterFd, bool echo) : FFd(masterFd), FEcho(echo), FThread([this] { Run(); }) {}

TEchoPeer::~TEchoPeer()
{
    // Run notices the flag after at most one 10 ms poll when the line is idle; joining here keeps
    // the members alive until the thread is done.
    FStop = true;
    FThread.join();
}

QByteArray TEchoPeer::Received() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FReceived;
}

void TEchoPeer::Run()
{
    while (!FStop) {
        pollfd p{FFd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(FFd, buf, sizeof buf);
        if (n <= 0)
            continue;
        {
            // The lock covers only the append, so Received never waits for the echo to be written.
            std::lock_guard<std::mutex> lock(FLock);
            FReceived.append(buf, n);
        }
        if (FEcho) {
            ssize_t done = 0;
            while (done < n) {
                const ssize_t w = ::write(FFd, buf + done, size_t(n - done));
                if (w > 0)
                    done += w;
            }
        }
    }
}

void TransportTest::SetUp()
{
    app();
    // The capture exists before init and is released only after shutdown_dll, so it spans the
    // whole life of the library.
    events = std::make_unique<buslib::TEventCapture>();
    unsetenv("VENTIQ_RUVOCOM_RECONNECT_MS");
    // The FTDI driver counts as missing, whatever this machine has installed;
    // the USB tests load a stand-in instead.
    setenv("VENTIQ_FTDI_LIBRARY", "/nonexistent/libftdi1.so.2", 1);
    set_test_char('A');
    init();
}

void TransportTest::TearDown()
{
    shutdown_dll();
    // Transport objects of closed connections are deleted by the loop.
    Spin(1);
    events.reset();
}

uint16_t FreeTcpPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    const uint16_t port = probe.serverPort();
    probe.close();
    return port;
}

TReservedTcpPort::TReservedTcpPort()
{
    // No SO_REUSEADDR: a bind of anyone else to the port fails.
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the zeroed address is 0, so bind picks one and getsockname reads back which.
    if (FFd < 0 || ::bind(FFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::getsockname(FFd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        throw std::runtime_error("no TCP port to reserve");
    FPort = ntohs(a.sin_port);
}

TReservedTcpPort::~TReservedTcpPort()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool TReservedTcpPort::ListenWith(QTcpServer &server)
{
    // The server expects a descriptor that is already listening, hence listen comes first.
    if (FFd < 0 || ::listen(FFd, SOMAXCONN) != 0 || !server.setSocketDescriptor(FFd))
        return false;
    // The server owns the socket now; clearing FFd keeps the destructor from closing it and makes
    // a second call return false.
    FFd = -1;
    return true;
}
