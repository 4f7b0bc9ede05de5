// fansim: the fan simulator as a program. Plays one bus line described by a
// device-model file on a pseudo-terminal, a TCP port and/or a UDP port.
//
//   fansim MODEL [--pty] [--link PATH] [--tcp PORT] [--udp PORT]
//   fansim --help
//
// It prints one line per opened end ("PTY /dev/pts/N", "TCP 5020",
// "UDP 5021") and then reads model lines from standard input, so that faults
// can be switched on and off while it runs ("fault echo on", "device 11",
// "silent on", ...). Each input line is answered "OK" or "ERR <reason>".
// End of input or "quit" ends the program.

#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {
const char kUsage[] = "usage: fansim MODEL [--pty] [--link PATH] [--tcp PORT] [--udp PORT]\n";

void PrintHelp()
{
    std::cout << kUsage
              << "\n"
                 "Plays one bus line of simulated fans (Modbus RTU slaves or ruvoBUS V3\n"
                 "devices) described by the device-model file MODEL.\n"
                 "\n"
                 "  --pty        serve the line on a pseudo-terminal (a serial port)\n"
                 "  --link PATH  as --pty, and make PATH a symbolic link to it\n"
                 "  --tcp PORT   listen on TCP PORT (a TCP converter); 0 picks a free port\n"
                 "  --udp PORT   answer on UDP PORT (a UDP converter); 0 picks a free port\n"
                 "  -h, --help   show this text\n"
                 "\n"
                 "Prints one line per opened end (\"PTY /dev/pts/N\", \"TCP 5020\", \"UDP 5021\"),\n"
                 "then reads model lines from standard input (\"device 01\", \"silent on\",\n"
                 "\"fault delay 200\", ...), answering each \"OK\" or \"ERR <reason>\".\n"
                 "End of input or \"quit\" ends it.\n"
                 "\n"
                 "Models: marlun/model/sql/default-modbus.model (one Modbus fan at address 01),\n"
                 "marlun/model/sql/default-ruvobus.model. The statements are listed in\n"
                 "testsupport/simulator/README.md.\n"
                 "\n"
                 "Example: fansim marlun/model/sql/default-modbus.model --tcp 5020\n"
                 "then add an interface of type Ethernet/TCP, address 127.0.0.1:5020,\n"
                 "bus system MODBUS in Ventiq's Options > Computer and interfaces.\n";
}
} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            PrintHelp();
            return 0;
        }
    }
    if (argc < 2) {
        std::cerr << kUsage << "fansim --help explains the options\n";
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
