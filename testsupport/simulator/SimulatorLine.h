#pragma once
// Puts a TFanSimulator on a real line: the master end of a pseudo-terminal
// (what a serial port opens), a TCP listener (a TCP converter) and a UDP
// socket (a UDP converter). One thread serves all three with poll(); replies
// go back where the request came from, with the simulator's delays, split
// pieces and optional pacing at the line's baud rate.

#include "testsupport/simulator/FanSimulator.h"

#include <atomic>
#include <string>
#include <thread>

namespace fansim {

class TSimulatorLine
{
public:
    explicit TSimulatorLine(TFanSimulator &sim);
    ~TSimulatorLine();
    TSimulatorLine(const TSimulatorLine &) = delete;
    TSimulatorLine &operator=(const TSimulatorLine &) = delete;

    // Each returns false with a message when the resource cannot be made.
    bool OpenPty(std::string *error = nullptr);
    bool ListenTcp(uint16_t port = 0, std::string *error = nullptr); // 0: any free port
    bool BindUdp(uint16_t port = 0, std::string *error = nullptr);
    void Start();
    void Stop();

    std::string PtyPath() const { return ptyPath_; } // the end a serial port opens
    uint16_t TcpPort() const { return tcpPort_; }
    uint16_t UdpPort() const { return udpPort_; }
    // How often a master has closed its TCP connection to this line.
    unsigned TcpHangUps() const { return tcpHangUps_; }

private:
    void Run();
    void Emit(int fd, const std::vector<Output> &outs, const void *udpPeer, unsigned udpPeerLen, size_t requestBytes, long long arrivalNs);
    bool WriteAll(int fd, const uint8_t *data, size_t len, const void *udpPeer, unsigned udpPeerLen);

    TFanSimulator &sim_;
    int ptyMaster_ = -1;
    int ptySlaveKeep_ = -1; // held open so the master never sees a hang-up
    std::string ptyPath_;
    int tcpListen_ = -1;
    int tcpClient_ = -1;
    uint16_t tcpPort_ = 0;
    std::atomic<unsigned> tcpHangUps_{0};
    int udp_ = -1;
    uint16_t udpPort_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Two pseudo-terminals joined back to back: whatever is written to one end's
// path comes out of the other's, as over a null-modem cable. Both paths can
// be opened by programs that only take a device name.
class TPtyBridge
{
public:
    TPtyBridge();
    ~TPtyBridge();
    bool Open(std::string *error = nullptr);
    std::string PathA() const { return pathA_; }
    std::string PathB() const { return pathB_; }

private:
    void Run();
    int masterA_ = -1, masterB_ = -1, keepA_ = -1, keepB_ = -1;
    int wake_[2] = {-1, -1};
    std::string pathA_, pathB_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace fansim
