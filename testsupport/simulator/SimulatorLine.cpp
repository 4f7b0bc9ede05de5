/*
 * One thread per object moves bytes between file descriptors. In TSimulatorLine the poll loop
 * reads a chunk, feeds it to the simulator and passes the returned outputs to Emit(), which waits
 * out delays and pacing and writes through WriteAll() to the descriptor the chunk came from. The
 * ends have to be opened before Start(), because the loop uses the descriptor members without a
 * lock. Stop() sets stop_, wakes the loop through a pipe and joins it. TPtyBridge runs a smaller
 * loop of the same shape that copies what one pty master reads to the other master.
 */
#include "testsupport/simulator/SimulatorLine.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace fansim {

namespace {

// Monotonic, so that setting the wall clock does not disturb delays; SleepUntil() must use the
// same clock, as its deadlines are computed from this value.
long long NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepUntil(long long ns)
{
    timespec ts{};
    ts.tv_sec = ns / 1000000000LL;
    ts.tv_nsec = ns % 1000000000LL;
    // The deadline is absolute, so a sleep cut short by a signal can be repeated without growing
    // longer, and a deadline already past returns at once. The call returns its error code
    // directly instead of setting errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Opens one raw pseudo-terminal: master fd, the slave's path, and a slave fd
// kept open so that the master never reads a hang-up while no client is there.
bool OpenRawPty(int &master, int &keep, std::string &path, std::string *error)
{
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        if (error)
            *error = std::string("openpty: ") + strerror(errno);
        return false;
    }
    // In the default terminal mode the slave would echo input, translate line ends and hold bytes
    // back until a newline, which would spoil binary frames.
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    keep = slave;
    path = name;
    // With a full slave queue a write to the master now fails with EAGAIN instead of blocking the
    // thread, which is what lets the writers give up after a time limit.
    SetNonBlocking(master);
    return true;
}

void CloseFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    // The -1 makes a second call harmless and keeps the descriptor out of the next poll set in
    // TSimulatorLine::Run().
    fd = -1;
}

} // namespace

TSimulatorLine::TSimulatorLine(TFanSimulator &sim) : sim_(sim)
{
    // Without the pipe the line still works: Stop() skips its wake-up byte and an idle loop sees
    // stop_ when its 50 ms poll runs out.
    if (pipe2(wake_, O_CLOEXEC) != 0)
        wake_[0] = wake_[1] = -1;
}

TSimulatorLine::~TSimulatorLine()
{
    // The thread has to be joined before the descriptors are closed, or it could go on using
    // numbers that are closed or already reused.
    Stop();
    CloseFd(ptyMaster_);
    CloseFd(ptySlaveKeep_);
    CloseFd(tcpClient_);
    CloseFd(tcpListen_);
    CloseFd(udp_);
    CloseFd(wake_[0]);
    CloseFd(wake_[1]);
}

bool TSimulatorLine::OpenPty(std::string *error)
{
    return OpenRawPty(ptyMaster_, ptySlaveKeep_, ptyPath_, error);
}

bool TSimulatorLine::ListenTcp(uint16_t port, std::string *error)
{
    tcpListen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a restarted program bind the same port while old connections still linger in TIME_WAIT.
    setsockopt(tcpListen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (tcpListen_ < 0 || bind(tcpListen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(tcpListen_, 4) != 0) {
        if (error)
            *error = std::string("tcp: ") + strerror(errno);
        CloseFd(tcpListen_);
        return false;
    }
    // For port 0 the kernel has chosen the number, so the bound address is read back to learn it.
    socklen_t len = sizeof a;
    getsockname(tcpListen_, reinterpret_cast<sockaddr *>(&a), &len);
    tcpPort_ = ntohs(a.sin_port);
    return true;
}

bool TSimulatorLine::BindUdp(uint16_t port, std::string *error)
{
    udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (udp_ < 0 || bind(udp_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (error)
            *error = std::string("udp: ") + strerror(errno);
        CloseFd(udp_);
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(udp_, reinterpret_cast<sockaddr *>(&a), &len);
    udpPort_ = ntohs(a.sin_port);
    return true;
}

void TSimulatorLine::Start()
{
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (thread_.joinable())
        return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void TSimulatorLine::Stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    // The byte ends a waiting poll() at once. Its result does not matter, since stop_ is already
    // set.
    if (wake_[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
    }
    thread_.join();
}

bool TSimulatorLine::WriteAll(int fd, const uint8_t *data, size_t len, const void *udpPeer, unsigned udpPeerLen)
{
    // A datagram goes out whole in one call; the loop below is for streams, where a write may take
    // just part of the data.
    if (udpPeer) {
        return sendto(fd, data, len, 0, static_cast<const sockaddr *>(udpPeer), udpPeerLen) == static_cast<ssize_t>(len);
    }
    size_t done = 0;
    while (done < len && !stop_) {
        const ssize_t n = ::write(fd, data + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // Reached when the write made no progress: wait up to 200 ms for room, then give up.
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 200) <= 0) {
            // Nobody reads the other end: drop what is queued there.
            if (fd == ptyMaster_ && ptySlaveKeep_ >= 0)
                tcflush(ptySlaveKeep_, TCIFLUSH);
            return false;
        }
    }
    return done == len;
}

void TSimulatorLine::Emit(int fd, const std::vector<Output> &outs, const void *udpPeer, unsigned udpPeerLen, size_t requestBytes, long long arrivalNs)
{
    const Faults f = sim_.CurrentFaults();
    // Nanoseconds per byte: at 9600 baud and 10 bits, 1000000000 * 10 / 9600 = 1041666, so an
    // 8-byte request adds about 8.3 ms. Zero means no pacing.
    const long long byteNs = f.paceBaud > 0 ? 1000000000LL * f.bitsPerByte / f.paceBaud : 0;
    // With pacing, the request itself took its wire time to arrive.
    long long t = arrivalNs + byteNs * static_cast<long long>(requestBytes);
    for (const Output &o : outs) {
        if (stop_)
            return;
        // The delay counts from the planned end of the previous output, or from now if writing
        // took longer than planned.
        t = std::max(t, NowNs()) + static_cast<long long>(o.delayMs) * 1000000LL;
        // UDP is not split into paced bytes, because each write would become a datagram of its
        // own.
        if (byteNs == 0 || udpPeer) {
            SleepUntil(t);
            WriteAll(fd, o.bytes.data(), o.bytes.size(), udpPeer, udpPeerLen);
            t = NowNs();
            continue;
        }
        // A byte reaches the other end when its last bit has gone over the line.
        for (uint8_t b : o.bytes) {
            t += byteNs;
            SleepUntil(t);
            // Ends this output; the next one is still tried.
            if (!WriteAll(fd, &b, 1, nullptr, 0))
                break;
        }
    }
}

void TSimulatorLine::Run()
{
    long long lastInput = NowNs();
    uint8_t buf[4096];
    while (!stop_) {
        pollfd p[5];
        int n = 0;
        // Ends that are not open hold -1 and are left out, so p is filled without gaps and n
        // counts the entries in use.
        auto add = [&](int fd) {
            if (fd >= 0)
                p[n++] = {fd, POLLIN, 0};
        };
        add(wake_[0]);
        add(ptyMaster_);
        add(tcpListen_);
        add(tcpClient_);
        add(udp_);
        const int r = poll(p, static_cast<nfds_t>(n), 50);
        if (stop_)
            break;
        // The check runs on idle polls, so the reset comes at the first one more than 200 ms after
        // the last input.
        if (r <= 0) {
            // A request that stopped half-way is forgotten after a silent spell.
            if (NowNs() - lastInput > 200000000LL && sim_.HasPendingInput())
                sim_.ResetInput();
            continue;
        }
        for (int i = 0; i < n; ++i) {
            // Hang-ups and errors also go on to the read below, which is how a closed client is
            // noticed.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int fd = p[i].fd;
            if (fd == wake_[0])
                continue;
            if (fd == tcpListen_) {
                const int c = accept4(tcpListen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    // A converter forwards each byte as it comes off the
                    // serial line: no coalescing of the paced bytes.
                    const int on = 1;
                    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    CloseFd(tcpClient_); // one converter serves one master
                    tcpClient_ = c;
                    // Half a request from the previous master must not be joined to the first
                    // bytes of the new one.
                    sim_.ResetInput();
                }
                continue;
            }
            if (fd == udp_) {
                sockaddr_in peer{};
                socklen_t plen = sizeof peer;
                const ssize_t got = recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&peer), &plen);
                if (got > 0) {
                    const long long now = NowNs();
                    lastInput = now;
                    // The sender's address goes along, so that the reply returns to whichever
                    // socket asked.
                    Emit(udp_, sim_.Feed(buf, static_cast<size_t>(got)), &peer, plen, static_cast<size_t>(got), now);
                }
                continue;
            }
            const ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0) {
                const long long now = NowNs();
                lastInput = now;
                Emit(fd, sim_.Feed(buf, static_cast<size_t>(got)), nullptr, 0, static_cast<size_t>(got), now);
            } else if (fd == tcpClient_ && (got == 0 || (errno != EAGAIN && errno != EINTR))) {
                // The test against tcpClient_ matters after an accept in the same round: p still
                // lists the replaced descriptor, and its failed read must not close the new
                // client.
                CloseFd(tcpClient_);
                ++tcpHangUps_;
            }
        }
    }
}

// ---------------------------------------------------------------- bridge

TPtyBridge::TPtyBridge()
{
    if (pipe2(wake_, O_CLOEXEC) != 0)
        wake_[0] = wake_[1] = -1;
}

TPtyBridge::~TPtyBridge()
{
    // The thread exists once Open() has made both terminals; otherwise there are just descriptors
    // to close.
    if (thread_.joinable()) {
        stop_ = true;
        const char c = 0;
        [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
        thread_.join();
    }
    for (int *fd : {&masterA_, &masterB_, &keepA_, &keepB_, &wake_[0], &wake_[1]})
        CloseFd(*fd);
}

bool TPtyBridge::Open(std::string *error)
{
    // If the second terminal fails, the first one stays in the members until the destructor closes
    // it.
    if (!OpenRawPty(masterA_, keepA_, pathA_, error) || !OpenRawPty(masterB_, keepB_, pathB_, error))
        return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TPtyBridge::Run()
{
    uint8_t buf[4096];
    while (!stop_) {
        pollfd p[3] = {{wake_[0], POLLIN, 0}, {masterA_, POLLIN, 0}, {masterB_, POLLIN, 0}};
        if (poll(p, 3, 100) <= 0)
            continue;
        // Entry 0 is the wake pipe, which has done its work by ending the poll.
        for (int i = 1; i < 3; ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            const ssize_t got = ::read(p[i].fd, buf, sizeof buf);
            if (got <= 0)
                continue;
            const int to = i == 1 ? masterB_ : masterA_;
            size_t done = 0;
            while (done < static_cast<size_t>(got) && !stop_) {
                const ssize_t w = ::write(to, buf + done, static_cast<size_t>(got) - done);
                if (w > 0) {
                    done += static_cast<size_t>(w);
                } else {
                    // The copy waits up to 200 ms for room and then drops the rest of the chunk,
                    // so an end without a reader cannot block the other direction for good.
                    pollfd o{to, POLLOUT, 0};
                    if (poll(&o, 1, 200) <= 0)
                        break; // the other side does not read: drop
                }
            }
        }
    }
}

} // namespace fansim
