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
// Besides the model lines it takes "help" (the commands), "show [DEVICE]"
// (what the devices hold now, as model lines) and "log writes on|off" (a line
// "WRITE <time> ..." for every write a device takes; --log-writes starts with
// it on), so that one can see what reached a fan. End of input or "quit"
// ends the program.

#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {
const char kUsage[] = "usage: fansim MODEL [--pty] [--link PATH] [--tcp PORT] [--udp PORT] [--log-writes]\n";

const char kCommands[] =
    "commands on standard input, each answered OK or ERR <reason>:\n"
    "  help                  this list\n"
    "  show [DEVICE]         what the devices hold now (registers, parameters), as model\n"
    "                        lines; DEVICE is a Modbus address (01) or group/address (01/02)\n"
    "  log writes on|off     print WRITE <time> <device> <register|parameter> = <value>\n"
    "                        for every write a device takes\n"
    "  device DEVICE         select a device for the lines that follow\n"
    "  holding RRRR V ...    set registers (input RRRR V ... for input registers)\n"
    "  param PP VV           set a ruvoBUS parameter (status VV, extended PP VV)\n"
    "  silent on|off         the selected device stops or resumes answering\n"
    "  move SS               the selected Modbus device answers under address SS\n"
    "  fault echo|badcrc|collide on|off, fault delay MS, fault split N [GAP],\n"
    "  fault noise B1 ...|off, fault pace BAUD [BITS]\n"
    "                        line faults (testsupport/simulator/README.md)\n"
    "  quit                  end the simulator\n";

// Standard output is written by the command loop and, for the write log, by
// the line's thread: one line at a time.
std::mutex gOut;

void Say(const std::string &text)
{
    std::lock_guard lock(gOut);
    std::cout << text << std::flush;
}

// "WRITE 2026-12-25T06:01:02.345 01 register D001 = 05DC (1500)"
std::string WriteLine(const fansim::Write &w)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    const bool ruvobus = w.device.find('/') != std::string::npos;
    char buf[160];
    std::snprintf(buf, sizeof buf, "WRITE %s.%03ld %s %s %0*X = %04X (%u)\n", stamp, ms, w.device.c_str(),
                  ruvobus ? "parameter" : "register", ruvobus ? 2 : 4, w.target, w.value, w.value);
    return buf;
}

// The program's own commands; false when the line is a model line.
bool OwnCommand(fansim::TFanSimulator &sim, const std::string &cmd, std::atomic<bool> &logWrites)
{
    std::istringstream in(cmd);
    std::string word, arg, extra;
    in >> word;
    if (word == "help") {
        Say(std::string(kCommands) + "OK\n");
        return true;
    }
    if (word == "show") {
        in >> arg >> extra;
        std::string text, error;
        if (!extra.empty())
            Say("ERR show takes one device\n");
        else if (sim.Show(arg, text, &error))
            Say(text + "OK\n");
        else
            Say("ERR " + error + "\n");
        return true;
    }
    if (word == "log") {
        in >> arg >> word >> extra;
        if (arg != "writes" || (word != "on" && word != "off") || !extra.empty()) {
            Say("ERR log writes on|off\n");
        } else {
            logWrites = word == "on";
            Say("OK\n");
        }
        return true;
    }
    return false;
}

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
                 "  --log-writes print a line WRITE ... for every write a device takes\n"
                 "  -h, --help   show this text\n"
                 "\n"
                 "Prints one line per opened end (\"PTY /dev/pts/N\", \"TCP 5020\", \"UDP 5021\"),\n"
                 "then reads model lines from standard input (\"device 01\", \"silent on\",\n"
                 "\"fault delay 200\", ...), answering each \"OK\" or \"ERR <reason>\".\n"
                 "End of input or \"quit\" ends it.\n"
                 "\n"
              << kCommands
              << "\n"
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
    std::atomic<bool> logWrites{false};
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
        } else if (a == "--log-writes") {
            logWrites = true;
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
    sim.SetWriteListener([&logWrites](const fansim::Write &w) {
        if (logWrites)
            Say(WriteLine(w));
    });
    line.Start();
    for (std::string cmd; std::getline(std::cin, cmd);) {
        if (cmd == "quit")
            break;
        if (OwnCommand(sim, cmd, logWrites))
            continue;
        if (sim.Command(cmd, &error))
            Say("OK\n");
        else
            Say("ERR " + error + "\n");
    }
    line.Stop();
    if (!link.empty())
        ::unlink(link.c_str());
    return 0;
}
