#pragma once
// The fan simulator: plays one bus line with many fans. This class is the
// line's brain: it takes the bytes a master writes, cuts requests out of
// them, lets the devices of the model answer and returns what goes back on the
// wire (with delays), including the faults that are switched on. It does no
// I/O of its own; TSimulatorLine (SimulatorLine.h) connects it to a
// pseudo-terminal, a TCP listener or a UDP socket.
//
// The device-model format is described in README.md of this folder.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fansim {

using Bytes = std::vector<uint8_t>;

// Modbus CRC-16 (initial FFFF, reflected polynomial A001); low byte first on the wire.
uint16_t ModbusCrc(const uint8_t *data, size_t len);
void AppendModbusCrc(Bytes &frame);
// ruvoBUS V3 checksum: complement of the XOR of all bytes.
uint8_t RuvobusChecksum(const uint8_t *data, size_t len);

enum class Protocol { None, Modbus, Ruvobus };

struct ModbusDevice
{
    uint8_t slave = 0;
    std::optional<std::array<uint8_t, 6>> serial;
    std::map<uint16_t, uint16_t> holding;
    std::map<uint16_t, uint16_t> input;
    std::map<uint16_t, bool> readOnly;  // holding registers refused on write
    std::map<uint16_t, bool> unreadable; // holding registers refused on read (writes still taken)
    std::optional<uint16_t> addressRegister; // writing it changes the slave address
    bool silent = false;
};

struct RuvobusDevice
{
    uint8_t group = 0;
    uint8_t address = 0;
    uint8_t status = 0x2A;               // answer to command 01 and to the broadcast read
    std::map<uint8_t, uint8_t> params;   // command 00/06 parameters; 00 is the set point (command 02)
    std::map<uint8_t, bool> unreadable;  // parameters whose read gets no answer (writes still taken)
    std::map<uint8_t, uint8_t> extended; // command 07
    Bytes lastBlock;                     // data of the last command 05
    // Group and address written into replies (a device that answers under
    // another address than the one it listens to).
    uint8_t replyGroup = 0;
    uint8_t replyAddress = 0;
    bool silent = false;
};

// One piece of output: written after waiting delayMs (counted from the end of
// the previous piece).
struct Output
{
    Bytes bytes;
    int delayMs = 0;
};

struct Faults
{
    bool echo = false;         // the line echoes every request before any reply
    int delayMs = 0;           // reply delay
    bool badChecksum = false;  // corrupt the checksum of every reply
    int splitPieces = 1;       // split every reply into this many receptions
    int splitGapMs = 20;       // gap between the pieces
    Bytes noise;               // stray bytes written before every reply
    bool collide = false;      // every reply is garbled as if a second fan answered at once
    int paceBaud = 0;          // 0: write at once; else pace bytes at this baud rate
    int bitsPerByte = 10;      // start + 8 data + stop (11 with a parity bit)
};

// One write a device of the line took, in the order they arrived: a Modbus
// holding register (functions 06, 10 and 46, one record per register) or a
// ruvoBUS parameter (command 06; the set point of command 02 as parameter
// 00). A broadcast gives one record for every device that applied it.
struct Write
{
    std::string device;  // "01": Modbus slave; "01/01": ruvoBUS group/address (hex)
    uint16_t target = 0; // register or parameter
    uint16_t value = 0;
};

class TFanSimulator
{
public:
    // Loads a device model (replaces the current one). False with a message
    // naming the line for any malformed line.
    bool LoadModel(const std::string &text, std::string *error = nullptr);
    // One model line at run time (faults, values, devices).
    bool Command(const std::string &line, std::string *error = nullptr);

    // Bytes written by the master; returns what the line sends back.
    std::vector<Output> Feed(const uint8_t *data, size_t len);
    // Forgets an unfinished request (the line was silent for long).
    void ResetInput();
    bool HasPendingInput();

    Protocol LineProtocol();
    Faults CurrentFaults();
    void SetFaults(const Faults &f);

    // Model access for tests (thread-safe).
    std::optional<uint16_t> Holding(uint8_t slaveOrSerialIndex, uint16_t reg);
    std::optional<uint16_t> HoldingBySerial(const std::array<uint8_t, 6> &serial, uint16_t reg);
    std::optional<uint8_t> Param(uint8_t group, uint8_t address, uint8_t param);
    uint64_t RequestsSeen();
    // Wire bytes (requests and replies, echo excluded) of the last transaction.
    size_t LastTransactionBytes();
    // The writes taken since the last ClearWrites (the newest kMaxWrites).
    std::vector<Write> Writes();
    void ClearWrites();
    static constexpr size_t kMaxWrites = 100000;
    // Called on the line's thread for every write a device takes, as it is
    // taken (the simulator's lock is held: the listener must not call back).
    void SetWriteListener(std::function<void(const Write &)> listener);

    // The current state of one device ("01", "01/02") or of every device
    // (empty), as model lines that LoadModel takes back: registers and
    // parameters with the values the devices hold now. False with a message
    // for an unknown device.
    bool Show(const std::string &device, std::string &out, std::string *error = nullptr);

private:
    using Words = std::vector<std::string>;
    bool ApplyLine(const std::string &line, std::string *error);
    // The kinds of model lines, each from its words t (t[0] the key word).
    bool AddModbusDevice(const Words &t, std::string *error);
    bool AddRuvobusDevice(const Words &t, std::string *error);
    bool SelectDevice(const Words &t, std::string *error);
    bool SetRegisters(const Words &t, std::string *error);
    bool SetRuvobusValue(const Words &t, std::string *error);
    bool MoveModbusDevice(const Words &t, std::string *error);
    bool SetFault(const Words &t, const std::string &line, std::string *error);
    std::vector<Output> FeedModbus();
    std::vector<Output> FeedRuvobus();
    // Takes the complete request of len bytes from the input and appends the answer.
    void Serve(size_t len, bool modbus, std::vector<Output> &out);
    std::vector<Bytes> AnswerModbus(const Bytes &req);
    Bytes ModbusReply(ModbusDevice &d, const Bytes &req, size_t at, uint16_t reg, uint16_t word);
    std::vector<Bytes> AnswerRuvobus(const Bytes &req);
    void RecordWrite(std::string device, uint16_t target, uint16_t value);
    std::vector<Output> Shape(const Bytes &request, std::vector<Bytes> replies, bool modbus);
    ModbusDevice *FindModbus(uint8_t slave);
    RuvobusDevice *FindRuvobus(uint8_t group, uint8_t address);

    std::mutex m_;
    Protocol protocol_ = Protocol::None;
    std::vector<ModbusDevice> modbus_;
    std::vector<RuvobusDevice> ruvobus_;
    Faults faults_;
    Bytes in_;
    uint64_t requests_ = 0;
    size_t lastTransaction_ = 0;
    std::vector<Write> writes_;
    std::function<void(const Write &)> writeListener_;
    // Current device of the model being read (index into modbus_ or ruvobus_).
    int current_ = -1;
};

} // namespace fansim
