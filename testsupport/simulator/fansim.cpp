// fansim: the fan simulator as a program. Plays one bus line described by a
// device-model file on a pseudo-terminal, a TCP port and/or a UDP port.
//
//   fansim MODEL [--pty] [--link PATH] [--tcp PORT] [--udp PORT]
//
// It prints one line per opened end ("PTY /dev/pts/N", "TCP 5020",
// "UDP 5021") and then reads model lines from standard input, so that faults
// can be switched on and off while it runs ("fault echo on", "device 11",
// "silent on", ...). Each input line is answered "OK" or "ERR <reason>".
// End of input or "quit" ends the program.

#include "FanSimulator.h"
#include "SimulatorLine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: fansim MODEL [--pty] [--link PATH] [--tcp PORT] [--udp PORT]\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::cerr << "fansim: cannot read " << argv[1] << "\n";
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    fansim::TFanSimulator sim;
    std::string error;
    if (!sim.LoadModel(text.str(), &error)) {
        std::cerr << "fansim: " << argv[1] << ": " << error << "\n";
        return 2;
    }
    fansim::TSimulatorLine line(sim);
    bool pty = false;
    std::string link;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        auto port = [&](int &out) {
            if (i + 1 >= argc)
                return false;
            char *end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            out = static_cast<int>(v);
            return *end == 0 && v >= 0 && v <= 65535;
        };
        int p = 0;
        if (a == "--pty") {
            pty = true;
        } else if (a == "--link" && i + 1 < argc) {
            link = argv[++i];
            pty = true;
        } else if (a == "--tcp" && port(p)) {
            if (!line.ListenTcp(static_cast<uint16_t>(p), &error)) {
                std::cerr << "fansim: " << error << "\n";
                return 1;
            }
            std::cout << "TCP " << line.TcpPort() << std::endl;
        } else if (a == "--udp" && port(p)) {
            if (!line.BindUdp(static_cast<uint16_t>(p), &error)) {
                std::cerr << "fansim: " << error << "\n";
                return 1;
            }
            std::cout << "UDP " << line.UdpPort() << std::endl;
        } else {
            std::cerr << "fansim: bad argument " << a << "\n";
            return 2;
        }
    }
    if (pty) {
        if (!line.OpenPty(&error)) {
            std::cerr << "fansim: " << error << "\n";
            return 1;
        }
        if (!link.empty()) {
            ::unlink(link.c_str());
            if (::symlink(line.PtyPath().c_str(), link.c_str()) != 0) {
                std::cerr << "fansim: cannot link " << link << "\n";
                return 1;
            }
        }
        std::cout << "PTY " << line.PtyPath() << std::endl;
    }
    line.Start();
    for (std::string cmd; std::getline(std::cin, cmd);) {
        if (cmd == "quit")
            break;
        if (sim.Command(cmd, &error))
            std::cout << "OK" << std::endl;
        else
            std::cout << "ERR " << error << std::endl;
    }
    line.Stop();
    if (!link.empty())
        ::unlink(link.c_str());
    return 0;
}
