/*
 * Simulates the fans on one serial line, which speaks either Modbus or ruvoBUS V3. Model lines,
 * given to LoadModel() or Command(), build the devices and set the faults; Feed() then collects
 * incoming bytes, cuts complete requests out of them, lets the addressed devices answer and shapes
 * the answers into timed pieces. Without a protocol from the model, Feed() discards its input.
 * Public methods take m_, and the private helpers rely on it being held, so requests, model
 * changes and queries from several threads take turns. Show() writes the devices back in the
 * syntax of the model lines.
 */
#include "testsupport/simulator/FanSimulator.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace fansim {

uint16_t ModbusCrc(const uint8_t *data, size_t len)
{
    // The usual Modbus CRC-16, bit by bit from the low end. The request 01 03 00 00 00 0A gives
    // 0xCDC5.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

void AppendModbusCrc(Bytes &frame)
{
    const uint16_t crc = ModbusCrc(frame.data(), frame.size());
    // The low byte goes first on the wire, so 0xCDC5 is sent as C5 CD. FeedModbus() compares in
    // the same order.
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

uint8_t RuvobusChecksum(const uint8_t *data, size_t len)
{
    uint8_t x = 0;
    for (size_t i = 0; i < len; ++i)
        x ^= data[i];
    // The complement of the XOR over all bytes: 20 01 02 gives 23, and inverted DC. An empty range
    // gives FF.
    return static_cast<uint8_t>(~x);
}

namespace {

bool ParseHex(const std::string &s, unsigned long max, unsigned long &out)
{
    // Eight digits at most keep the value within 32 bits, so stoul() cannot throw. The digit check
    // also refuses signs and a 0x prefix, which stoul() would accept.
    if (s.empty() || s.size() > 8)
        return false;
    for (char c : s)
        if (!isxdigit(static_cast<unsigned char>(c)))
            return false;
    out = std::stoul(s, nullptr, 16);
    return out <= max;
}

bool ParseInt(const std::string &s, int lo, int hi, int &out)
{
    // Nine digits always fit an int, so stoi() cannot throw. A minus sign is no digit, so negative
    // numbers are refused.
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (!isdigit(static_cast<unsigned char>(c)))
            return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}

bool ParseOnOff(const std::string &s, bool &out)
{
    if (s == "on") { out = true; return true; }
    if (s == "off") { out = false; return true; }
    return false;
}

bool ParseGroupAddress(const std::string &s, uint8_t &group, uint8_t &address)
{
    const auto slash = s.find('/');
    unsigned long g = 0, a = 0;
    // The address is limited to 1F because it shares a byte with the three command bits on the
    // wire: 02/1F is accepted, 02/20 is not. On failure group and address keep their values, which
    // AddRuvobusDevice() and SelectDevice() can rely on.
    if (slash == std::string::npos || !ParseHex(s.substr(0, slash), 0xFF, g) || !ParseHex(s.substr(slash + 1), 0x1F, a))
        return false;
    group = static_cast<uint8_t>(g);
    address = static_cast<uint8_t>(a);
    return true;
}

// A malformed model line: why, and false.
bool Fail(std::string *error, const std::string &why)
{
    *error = why;
    return false;
}

// Number of request data bytes per ruvoBUS V3 command (index = command 0..7); -1 unknown.
int RuvobusDataBytes(uint8_t command)
{
    static const int n[8] = {1, 0, 1, 0, -1, 7, 2, 1};
    return command < 8 ? n[command] : -1;
}

} // namespace

bool TFanSimulator::LoadModel(const std::string &text, std::string *error)
{
    {
        // Forgets the old devices, faults and half-received bytes. The write log, the request
        // counter and the write listener are kept. The lock ends with this block because Command()
        // takes m_ again for each line.
        std::lock_guard lock(m_);
        protocol_ = Protocol::None;
        modbus_.clear();
        ruvobus_.clear();
        faults_ = Faults{};
        in_.clear();
        current_ = -1;
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string why;
        // Loading stops at the first bad line, and the devices from the lines before it stay in
        // place. Line numbers count from 1 and include blank and comment lines.
        if (!Command(line, &why)) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

bool TFanSimulator::Command(const std::string &line, std::string *error)
{
    std::lock_guard lock(m_);
    std::string why;
    // ApplyLine() and its helpers write their error text without a null check, so they get the
    // local string and the caller's pointer is tested here.
    const bool ok = ApplyLine(line, &why);
    if (!ok && error)
        *error = why.empty() ? "malformed: " + line : why;
    return ok;
}

bool TFanSimulator::ApplyLine(const std::string &rawLine, std::string *error)
{
    // Everything from # on is a comment. Without one, find() gives npos and substr() keeps the
    // whole line; a line left without words counts as success.
    std::string line = rawLine.substr(0, rawLine.find('#'));
    std::istringstream words(line);
    Words t;
    for (std::string w; words >> w;)
        t.push_back(w);
    if (t.empty())
        return true;
    const std::string &key = t[0];
    if (key == "modbus" || key == "ruvobus") {
        const Protocol p = key == "modbus" ? Protocol::Modbus : Protocol::Ruvobus;
        // The first device line fixes the protocol until the next LoadModel(), since Feed() splits
        // the byte stream by one set of framing rules only.
        if (protocol_ != Protocol::None && protocol_ != p)
            return Fail(error, "one line speaks one protocol");
        protocol_ = p;
        return p == Protocol::Modbus ? AddModbusDevice(t, error) : AddRuvobusDevice(t, error);
    }
    if (key == "device") // select an existing device for the following lines
        return SelectDevice(t, error);
    if (key == "holding" || key == "input")
        return SetRegisters(t, error);
    if (key == "param" || key == "extended" || key == "status")
        return SetRuvobusValue(t, error);
    if (key == "move") // the selected Modbus slave answers under another address from now on
        return MoveModbusDevice(t, error);
    if (key == "silent") {
        bool on = false;
        // current_ is -1 until a device was added, so the test for it guards the index below.
        if (t.size() != 2 || !ParseOnOff(t[1], on) || current_ < 0)
            return Fail(error, "silent on|off after a device");
        if (protocol_ == Protocol::Modbus)
            modbus_[static_cast<size_t>(current_)].silent = on;
        else
            ruvobus_[static_cast<size_t>(current_)].silent = on;
        return true;
    }
    if (key == "fault")
        return SetFault(t, line, error);
    return Fail(error, "unknown line: " + line);
}

bool TFanSimulator::AddModbusDevice(const Words &t, std::string *error)
{
    unsigned long v = 0;
    if (t.size() < 2 || !ParseHex(t[1], 0xFF, v))
        return Fail(error, "modbus needs a slave address (hex)");
    ModbusDevice d;
    d.slave = static_cast<uint8_t>(v);
    for (size_t i = 2; i < t.size(); ++i) {
        // The serial is exactly twelve hex digits, read in pairs: 0102030A0B0C becomes the bytes
        // 01 02 03 0A 0B 0C. The extra step of i skips the digits, which would otherwise be taken
        // for an unknown word.
        if (t[i] == "serial" && i + 1 < t.size() && t[i + 1].size() == 12) {
            std::array<uint8_t, 6> s{};
            for (int k = 0; k < 6; ++k) {
                if (!ParseHex(t[i + 1].substr(static_cast<size_t>(2 * k), 2), 0xFF, v))
                    return Fail(error, "serial needs twelve hex digits");
                s[static_cast<size_t>(k)] = static_cast<uint8_t>(v);
            }
            d.serial = s;
            ++i;
        } else if (t[i] == "silent") {
            d.silent = true;
        } else {
            return Fail(error, "unknown word " + t[i]);
        }
    }
    // Duplicate addresses are accepted on purpose of the model: two slaves with one address both
    // answer, and Shape() then mixes their replies as a collision.
    modbus_.push_back(d);
    // The selection is an index, not a pointer, so it stays valid when the list grows. A new
    // device becomes the selected one, and the lines that follow apply to it.
    current_ = static_cast<int>(modbus_.size()) - 1;
    return true;
}

bool TFanSimulator::AddRuvobusDevice(const Words &t, std::string *error)
{
    RuvobusDevice d;
    if (t.size() < 2 || !ParseGroupAddress(t[1], d.group, d.address))
        return Fail(error, "ruvobus needs gg/aa (hex, address below 20)");
    // A fan answers under its own group and address unless replyas gives others; AnswerRuvobus()
    // finds it by the first pair and replies with the second.
    d.replyGroup = d.group;
    d.replyAddress = d.address;
    for (size_t i = 2; i < t.size(); ++i) {
        if (t[i] == "silent")
            d.silent = true;
        else if (t[i] == "replyas" && i + 1 < t.size() && ParseGroupAddress(t[i + 1], d.replyGroup, d.replyAddress))
            ++i;
        else
            return Fail(error, "unknown word " + t[i]);
    }
    ruvobus_.push_back(d);
    current_ = static_cast<int>(ruvobus_.size()) - 1;
    return true;
}

bool TFanSimulator::SelectDevice(const Words &t, std::string *error)
{
    if (t.size() != 2)
        return Fail(error, "device needs an address");
    unsigned long v = 0;
    if (protocol_ == Protocol::Modbus && ParseHex(t[1], 0xFF, v)) {
        // With duplicate addresses the first device in model order is selected. If none matches,
        // the earlier selection remains.
        for (size_t i = 0; i < modbus_.size(); ++i)
            if (modbus_[i].slave == v) {
                current_ = static_cast<int>(i);
                return true;
            }
    }
    uint8_t g = 0, a = 0;
    if (protocol_ == Protocol::Ruvobus && ParseGroupAddress(t[1], g, a)) {
        for (size_t i = 0; i < ruvobus_.size(); ++i)
            if (ruvobus_[i].group == g && ruvobus_[i].address == a) {
                current_ = static_cast<int>(i);
                return true;
            }
    }
    return Fail(error, "no such device " + t[1]);
}

bool TFanSimulator::SetRegisters(const Words &t, std::string *error)
{
    const std::string &key = t[0];
    if (protocol_ != Protocol::Modbus || current_ < 0)
        return Fail(error, key + " outside a modbus device");
    ModbusDevice &d = modbus_[static_cast<size_t>(current_)];
    unsigned long v = 0;
    if (t.size() < 3 || !ParseHex(t[1], 0xFFFF, v))
        return Fail(error, key + " needs a register and values");
    // The counter is wider than a register number so that running past FFFF is noticed instead of
    // wrapping to 0000.
    uint32_t reg = static_cast<uint32_t>(v);
    const uint16_t first = static_cast<uint16_t>(reg);
    size_t i = 2;
    // Values go to consecutive registers until the first word that is not hex: "holding 0010 0001
    // 0002 ro" stores 1 in 0010 and 2 in 0011, then stops at ro.
    for (; i < t.size() && ParseHex(t[i], 0xFFFF, v); ++i, ++reg) {
        if (reg > 0xFFFF)
            return Fail(error, "register range runs past FFFF");
        (key == "holding" ? d.holding : d.input)[static_cast<uint16_t>(reg)] = static_cast<uint16_t>(v);
    }
    if (i == 2)
        return Fail(error, key + " needs at least one value");
    // The remaining words are flags for the first register of the line only, here 0010. Input
    // registers take no flags.
    for (; i < t.size(); ++i) {
        if (key == "holding" && t[i] == "ro")
            d.readOnly[first] = true;
        else if (key == "holding" && t[i] == "wo")
            d.unreadable[first] = true;
        else if (key == "holding" && t[i] == "address")
            d.addressRegister = first;
        else
            return Fail(error, "unknown word " + t[i]);
    }
    return true;
}

bool TFanSimulator::SetRuvobusValue(const Words &t, std::string *error)
{
    const std::string &key = t[0];
    if (protocol_ != Protocol::Ruvobus || current_ < 0)
        return Fail(error, key + " outside a ruvobus device");
    RuvobusDevice &d = ruvobus_[static_cast<size_t>(current_)];
    unsigned long v = 0;
    unsigned long value = 0;
    if (key == "status") {
        if (t.size() != 2 || !ParseHex(t[1], 0xFF, value))
            return Fail(error, "status needs one byte");
        d.status = static_cast<uint8_t>(value);
        return true;
    }
    // Only a parameter can be marked wo. The mark is set anew on each param line, so repeating the
    // line without wo makes the parameter readable again.
    const bool unreadable = key == "param" && t.size() == 4 && t[3] == "wo";
    if ((t.size() != 3 && !unreadable) || !ParseHex(t[1], 0xFF, v) || !ParseHex(t[2], 0xFF, value))
        return Fail(error, key + " needs a number and a value");
    (key == "param" ? d.params : d.extended)[static_cast<uint8_t>(v)] = static_cast<uint8_t>(value);
    if (key == "param")
        d.unreadable[static_cast<uint8_t>(v)] = unreadable;
    return true;
}

bool TFanSimulator::MoveModbusDevice(const Words &t, std::string *error)
{
    unsigned long v = 0;
    if (protocol_ != Protocol::Modbus || current_ < 0 || t.size() != 2 || !ParseHex(t[1], 0xFF, v))
        return Fail(error, "move needs a slave address (hex) after a modbus device");
    ModbusDevice &d = modbus_[static_cast<size_t>(current_)];
    d.slave = static_cast<uint8_t>(v);
    // Keeps the register that holds the slave address in step with the move. This is a model
    // change and not a bus write, so it is not added to the write log.
    if (d.addressRegister)
        d.holding[*d.addressRegister] = static_cast<uint16_t>(v);
    return true;
}

bool TFanSimulator::SetFault(const Words &t, const std::string &line, std::string *error)
{
    if (t.size() < 2)
        return Fail(error, "fault needs a kind");
    const std::string &kind = t[1];
    bool on = false;
    int n = 0;
    unsigned long v = 0;
    if (kind == "echo" && t.size() == 3 && ParseOnOff(t[2], on)) {
        faults_.echo = on;
    } else if (kind == "badcrc" && t.size() == 3 && ParseOnOff(t[2], on)) {
        faults_.badChecksum = on;
    } else if (kind == "collide" && t.size() == 3 && ParseOnOff(t[2], on)) {
        faults_.collide = on;
    } else if (kind == "delay" && t.size() == 3 && ParseInt(t[2], 0, 60000, n)) {
        faults_.delayMs = n;
    } else if (kind == "split" && (t.size() == 3 || t.size() == 4) && ParseInt(t[2], 1, 64, n)) {
        faults_.splitPieces = n;
        if (t.size() == 4 && !ParseInt(t[3], 0, 10000, faults_.splitGapMs))
            return Fail(error, "split gap in ms");
    } else if (kind == "noise" && t.size() >= 3) {
        faults_.noise.clear();
        // A new noise line replaces the old bytes, and "noise off" leaves the list empty. Shape()
        // puts the bytes in front of each reply.
        if (t[2] != "off")
            for (size_t i = 2; i < t.size(); ++i) {
                if (!ParseHex(t[i], 0xFF, v))
                    return Fail(error, "noise bytes in hex");
                faults_.noise.push_back(static_cast<uint8_t>(v));
            }
    } else if (kind == "pace" && (t.size() == 3 || t.size() == 4) && ParseInt(t[2], 0, 4000000, n)) {
        // The pace is only stored here and handed out by CurrentFaults(); Shape() does not delay
        // anything by it.
        faults_.paceBaud = n;
        if (t.size() == 4 && !ParseInt(t[3], 7, 12, faults_.bitsPerByte))
            return Fail(error, "bits per byte 7 to 12");
    } else {
        return Fail(error, "unknown fault: " + line);
    }
    return true;
}

std::vector<Output> TFanSimulator::Feed(const uint8_t *data, size_t len)
{
    std::lock_guard lock(m_);
    // Bytes are appended, so a request may arrive in any number of calls, and one call may
    // complete several requests. What is still incomplete stays in in_ for the next call.
    in_.insert(in_.end(), data, data + len);
    std::vector<Output> out;
    // An echoing line gives back every byte as it passes, before any reply.
    if (faults_.echo)
        out.push_back({Bytes(data, data + len), 0});
    std::vector<Output> replies;
    if (protocol_ == Protocol::Modbus)
        replies = FeedModbus();
    else if (protocol_ == Protocol::Ruvobus)
        replies = FeedRuvobus();
    else
        in_.clear();
    out.insert(out.end(), replies.begin(), replies.end());
    return out;
}

void TFanSimulator::ResetInput()
{
    std::lock_guard lock(m_);
    // Drops a half-received request, so that the next bytes are read as the start of a new one.
    in_.clear();
}

bool TFanSimulator::HasPendingInput()
{
    std::lock_guard lock(m_);
    return !in_.empty();
}

Protocol TFanSimulator::LineProtocol()
{
    std::lock_guard lock(m_);
    return protocol_;
}

Faults TFanSimulator::CurrentFaults()
{
    std::lock_guard lock(m_);
    return faults_;
}

void TFanSimulator::SetFaults(const Faults &f)
{
    std::lock_guard lock(m_);
    faults_ = f;
}

std::optional<uint16_t> TFanSimulator::Holding(uint8_t slave, uint16_t reg)
{
    std::lock_guard lock(m_);
    // Searches on when a device with this address lacks the register, so among duplicates the
    // first one that has it counts. An unknown slave and an unknown register both give nullopt.
    for (auto &d : modbus_)
        if (d.slave == slave) {
            auto it = d.holding.find(reg);
            if (it != d.holding.end())
                return it->second;
        }
    return std::nullopt;
}

std::optional<uint16_t> TFanSimulator::HoldingBySerial(const std::array<uint8_t, 6> &serial, uint16_t reg)
{
    std::lock_guard lock(m_);
    // Finds the device by its serial number, so the answer does not depend on the slave address,
    // which a write or a move line can change.
    for (auto &d : modbus_)
        if (d.serial && *d.serial == serial) {
            auto it = d.holding.find(reg);
            if (it != d.holding.end())
                return it->second;
        }
    return std::nullopt;
}

std::optional<uint8_t> TFanSimulator::Param(uint8_t group, uint8_t address, uint8_t param)
{
    std::lock_guard lock(m_);
    if (RuvobusDevice *d = FindRuvobus(group, address)) {
        auto it = d->params.find(param);
        if (it != d->params.end())
            return it->second;
    }
    return std::nullopt;
}

uint64_t TFanSimulator::RequestsSeen()
{
    std::lock_guard lock(m_);
    // Counts complete requests with a correct checksum, whether or not a device answered them.
    return requests_;
}

size_t TFanSimulator::LastTransactionBytes()
{
    std::lock_guard lock(m_);
    return lastTransaction_;
}

std::vector<Write> TFanSimulator::Writes()
{
    std::lock_guard lock(m_);
    return writes_;
}

void TFanSimulator::ClearWrites()
{
    std::lock_guard lock(m_);
    writes_.clear();
}

// Called with m_ held, from the answer of a request.
void TFanSimulator::RecordWrite(std::string device, uint16_t target, uint16_t value)
{
    // When the log is full the oldest tenth goes at once, so the costly shift of the remaining
    // entries is not needed for each further write.
    if (writes_.size() >= kMaxWrites)
        writes_.erase(writes_.begin(), writes_.begin() + static_cast<long>(kMaxWrites / 10));
    writes_.push_back({std::move(device), target, value});
    // The listener runs while m_ is held, so it must not call public methods of the simulator,
    // which take the same lock. Its reference points into the log and is good only during the
    // call.
    if (writeListener_)
        writeListener_(writes_.back());
}

void TFanSimulator::SetWriteListener(std::function<void(const Write &)> listener)
{
    std::lock_guard lock(m_);
    writeListener_ = std::move(listener);
}

namespace {
std::string hexByte(uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 0xF]};
}
} // namespace

ModbusDevice *TFanSimulator::FindModbus(uint8_t slave)
{
    for (auto &d : modbus_)
        if (d.slave == slave)
            return &d;
    return nullptr;
}

RuvobusDevice *TFanSimulator::FindRuvobus(uint8_t group, uint8_t address)
{
    // Returns the first match in model order. The pointer is usable only while m_ is held, as a
    // model line may change the list.
    for (auto &d : ruvobus_)
        if (d.group == group && d.address == address)
            return &d;
    return nullptr;
}

// ---------------------------------------------------------------- Modbus

std::vector<Output> TFanSimulator::FeedModbus()
{
    std::vector<Output> out;
    // The function code in byte 1 decides how long the request is. Each pass either serves a
    // request, drops one byte to find the next possible start, or returns to wait for more input.
    while (in_.size() >= 2) {
        const uint8_t fn = in_[1];
        size_t len = 0;
        switch (fn) {
        // Eight bytes are address, function, two 16-bit words and the CRC; the codes 43 and 46
        // carry a six-byte serial number as well, which makes fourteen.
        case 0x03: case 0x04: case 0x06: len = 8; break;
        case 0x43: case 0x46: len = 14; break;
        case 0x10:
            // Byte 6 holds the number of data bytes and must be there first. Writing two registers
            // gives 4, so the request has 9 + 4 = 13 bytes.
            if (in_.size() < 7)
                return out;
            len = 9u + in_[6];
            break;
        case 0x08: {
            // Diagnostics carry any number of data bytes: the first length
            // whose CRC fits ends the request.
            for (size_t l = 6; l <= in_.size() && l <= 256; ++l)
                if (ModbusCrc(in_.data(), l - 2) == (in_[l - 2] | (in_[l - 1] << 8))) {
                    len = l;
                    break;
                }
            // No CRC fits yet: below 256 bytes the request may still be growing, so it waits. From
            // 256 on it cannot be a valid frame and the search moves on by one byte.
            if (len == 0) {
                if (in_.size() < 256)
                    return out;
                in_.erase(in_.begin());
                continue;
            }
            break;
        }
        default:
            in_.erase(in_.begin());
            continue;
        }
        if (in_.size() < len)
            return out;
        // Only one byte is dropped after a wrong CRC, because a real request may begin inside the
        // bytes that were taken for this one.
        if (ModbusCrc(in_.data(), len - 2) != (in_[len - 2] | (in_[len - 1] << 8))) {
            in_.erase(in_.begin());
            continue;
        }
        Serve(len, true, out);
    }
    return out;
}

void TFanSimulator::Serve(size_t len, bool modbus, std::vector<Output> &out)
{
    // The request is copied before its bytes leave in_, as the answer is built from it. The
    // request is counted even if no device replies.
    const Bytes req(in_.begin(), in_.begin() + static_cast<long>(len));
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(len));
    ++requests_;
    const std::vector<Output> shaped = Shape(req, modbus ? AnswerModbus(req) : AnswerRuvobus(req), modbus);
    out.insert(out.end(), shaped.begin(), shaped.end());
}

std::vector<Bytes> TFanSimulator::AnswerModbus(const Bytes &req)
{
    const uint8_t fn = req[1];
    std::vector<ModbusDevice *> targets;
    size_t at = 2; // start of the register address
    bool silent = false;
    if (fn == 0x43 || fn == 0x46) {
        std::array<uint8_t, 6> serial{};
        std::copy(req.begin() + 2, req.begin() + 8, serial.begin());
        const bool allZero = std::all_of(serial.begin(), serial.end(), [](uint8_t b) { return b == 0; });
        for (auto &d : modbus_) {
            // Requests by serial number skip devices without one. ModbusReply() depends on this,
            // since it reads the serial for these codes without a check.
            if (!d.serial)
                continue;
            bool match = *d.serial == serial;
            if (fn == 0x46 && allZero)
                match = true; // the all-zero serial reaches every device, none answers
            // Only devices still at address 247 (F7) take part in the search. The mask 01 02 00 00
            // 00 00 finds each of them whose serial starts with 01 02; several finds collide on
            // the line.
            if (fn == 0x43 && req[0] == 0xF7 && d.slave == 0xF7) {
                // The search at 247: a zero byte of the mask matches any byte.
                match = true;
                for (size_t i = 0; i < 6; ++i)
                    match = match && (serial[i] == 0 || serial[i] == (*d.serial)[i]);
            }
            if (match)
                targets.push_back(&d);
        }
        silent = fn == 0x46 && allZero;
        at = 8;
    } else {
        // Address 0 reaches every slave.
        for (auto &d : modbus_)
            if (d.slave == req[0] || req[0] == 0)
                targets.push_back(&d);
    }
    // Broadcasts are carried out but not answered. The address byte 0 does not count as one for
    // the codes 43 and 46, which go by the serial number.
    const bool broadcast = (req[0] == 0 && fn != 0x43 && fn != 0x46) || silent;
    // All fields are sent high byte first: 01 2C is 0x012C, or 300. For reads and multiple writes
    // the second word is a count, for single writes the value.
    const uint16_t reg = static_cast<uint16_t>(req[at] << 8 | req[at + 1]);
    const uint16_t word = static_cast<uint16_t>(req[at + 2] << 8 | req[at + 3]);

    std::vector<Bytes> replies;
    for (ModbusDevice *d : targets) {
        // The reply is built before silence is tested, because building it also performs the
        // write: a silent device stores the value but says nothing.
        const Bytes r = ModbusReply(*d, req, at, reg, word);
        if (!broadcast && !d->silent && !r.empty())
            replies.push_back(r);
    }
    return replies;
}

// The reply of device d to the Modbus request req (register address at
// index at, register reg, value or count word); empty for none.
Bytes TFanSimulator::ModbusReply(ModbusDevice &d, const Bytes &req, size_t at, uint16_t reg, uint16_t word)
{
    const uint8_t fn = req[1];
    Bytes head{d.slave, fn};
    if (fn == 0x43 || fn == 0x46)
        head.insert(head.end(), d.serial->begin(), d.serial->end()); // the device's own serial number
    // An error reply repeats the function code with its top bit set, so a failed 03 comes back as
    // 83, followed by the error code and the CRC.
    auto exception = [&](uint8_t code) {
        Bytes r{d.slave, static_cast<uint8_t>(fn | 0x80), code};
        AppendModbusCrc(r);
        return r;
    };
    Bytes r;
    switch (fn) {
    case 0x03: case 0x04: case 0x43: {
        auto &map = fn == 0x04 ? d.input : d.holding;
        // 125 registers make 250 data bytes, the most a Modbus reply can carry; its byte count
        // also has to fit one byte.
        if (word == 0 || word > 125) {
            r = exception(3);
            break;
        }
        Bytes data;
        bool ok = true;
        for (uint32_t i = 0; i < word && ok; ++i) {
            auto it = map.find(static_cast<uint16_t>(reg + i));
            // The sum is formed in 32 bits, so a read of two registers from FFFF fails at 10000
            // instead of going on at 0000. Input registers have no unreadable mark.
            ok = it != map.end() && reg + i <= 0xFFFF && !(fn != 0x04 && d.unreadable.count(static_cast<uint16_t>(reg + i)));
            if (ok) {
                data.push_back(static_cast<uint8_t>(it->second >> 8));
                data.push_back(static_cast<uint8_t>(it->second & 0xFF));
            }
        }
        // One missing or unreadable register fails the whole read, and no partial data is sent.
        if (!ok) {
            r = exception(2);
            break;
        }
        r = head;
        r.push_back(static_cast<uint8_t>(data.size()));
        r.insert(r.end(), data.begin(), data.end());
        AppendModbusCrc(r);
        break;
    }
    case 0x06: case 0x46: {
        auto it = d.holding.find(reg);
        // Writing never creates a register: it must exist in the model, or the reply is exception
        // 2. A register marked ro gives exception 4 and keeps its value.
        if (it == d.holding.end()) {
            r = exception(2);
            break;
        }
        if (d.readOnly.count(reg)) {
            r = exception(4);
            break;
        }
        it->second = word;
        RecordWrite(hexByte(d.slave), reg, word);
        r = head;
        // The reply repeats the register and value from the request; for code 46 they follow the
        // serial number already placed in head.
        r.insert(r.end(), req.begin() + static_cast<long>(at), req.begin() + static_cast<long>(at) + 4);
        AppendModbusCrc(r);
        if (d.addressRegister && *d.addressRegister == reg)
            d.slave = static_cast<uint8_t>(word); // answers under the old address, then moves
        break;
    }
    case 0x10: {
        const size_t count = word;
        // The byte count set the length of the request in FeedModbus(). Requiring it to be twice
        // the register count keeps the reads below within the data.
        if (count == 0 || count > 123 || req[6] != count * 2) {
            r = exception(3);
            break;
        }
        bool ok = true;
        // The whole range is checked before anything is stored, so a refused request changes no
        // register.
        for (size_t i = 0; i < count && ok; ++i)
            ok = reg + i <= 0xFFFF && d.holding.count(static_cast<uint16_t>(reg + i)) && !d.readOnly.count(static_cast<uint16_t>(reg + i));
        if (!ok) {
            r = exception(2);
            break;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint16_t value = static_cast<uint16_t>(req[7 + 2 * i] << 8 | req[8 + 2 * i]);
            d.holding[static_cast<uint16_t>(reg + i)] = value;
            RecordWrite(hexByte(d.slave), static_cast<uint16_t>(reg + i), value);
        }
        // The reply is address, function, first register and count, without the values.
        r = Bytes(req.begin(), req.begin() + 6);
        AppendModbusCrc(r);
        break;
    }
    case 0x08:
        // The request still has its valid CRC at the end, so none is added.
        r = req; // diagnostics: the request comes back unchanged
        break;
    }
    return r;
}

// ---------------------------------------------------------------- ruvoBUS V3

std::vector<Output> TFanSimulator::FeedRuvobus()
{
    std::vector<Output> out;
    while (in_.size() >= 4) {
        const uint8_t b0 = in_[0];
        // Bit 2 of the first byte marks a request. The replies built in AnswerRuvobus() start with
        // 00, 20, 40 or 60 and lack it, so replies on the line are passed over byte by byte.
        if (!(b0 & 0x04)) { // replies of other devices are no requests
            in_.erase(in_.begin());
            continue;
        }
        size_t len = 0;
        if (b0 == 0x1D) {
            // A broadcast does not carry its data count in byte 0.
            const int n = RuvobusDataBytes(static_cast<uint8_t>(in_[1] >> 5));
            if (n < 0) {
                in_.erase(in_.begin());
                continue;
            }
            // The shortest length with a fitting checksum wins, up to the data count of the
            // command. Command 6 allows two data bytes, so lengths 4, 5 and 6 are tried.
            for (size_t l = 4; l <= 4u + static_cast<size_t>(n) && l <= in_.size(); ++l)
                if (RuvobusChecksum(in_.data(), l - 1) == in_[l - 1]) {
                    len = l;
                    break;
                }
            if (len == 0) {
                // Waits while the longest form of the command could still arrive; once that many
                // bytes are there and none fits, this was no request.
                if (in_.size() < 4u + static_cast<size_t>(n))
                    return out;
                in_.erase(in_.begin());
                continue;
            }
        } else {
            // The top three bits of byte 0 are the number of data bytes, besides three header
            // bytes and the checksum: 24 means one data byte and a length of 5.
            len = 4u + (b0 >> 5);
            if (in_.size() < len)
                return out;
            if (RuvobusChecksum(in_.data(), len - 1) != in_[len - 1]) {
                in_.erase(in_.begin());
                continue;
            }
        }
        Serve(len, false, out);
    }
    return out;
}

std::vector<Bytes> TFanSimulator::AnswerRuvobus(const Bytes &req)
{
    const bool broadcast = req[0] == 0x1D;
    const size_t n = req.size() - 4; // data bytes
    const uint8_t group = req[2];
    // Byte 1 of command FF is 0 with no data, which would otherwise read as command 00.
    const bool commandFF = !broadcast && req[1] == 0 && n == 0;
    // Byte 1 packs the command into the top three bits and the address into the lower five: C5 is
    // command 6 for address 05.
    const uint8_t command = static_cast<uint8_t>(req[1] >> 5);
    const uint8_t address = static_cast<uint8_t>(req[1] & 0x1F);
    std::vector<RuvobusDevice *> targets;
    // A broadcast goes to every fan, whatever group and address it carries.
    for (auto &d : ruvobus_)
        if (broadcast || (d.group == group && d.address == address))
            targets.push_back(&d);

    std::vector<Bytes> replies;
    for (RuvobusDevice *d : targets) {
        Bytes r;
        // Taken before the command runs, so a write that changes the fan's address is still
        // answered under the old one.
        const uint8_t b1 = static_cast<uint8_t>(command << 5 | d->replyAddress);
        const uint8_t g = d->replyGroup;
        if (commandFF)
            continue; // FF: no answer
        switch (command) {
        case 0: {
            // A broadcast without data asks for the status, and every fan that is not silent
            // replies. With more than one fan the replies collide in Shape().
            if (broadcast && n == 0) {
                r = {0x20, d->replyAddress, g, d->status};
                break;
            }
            const uint8_t param = req[3];
            if (broadcast || d->unreadable[param])
                break;
            // A parameter missing from the model reads as 0, unlike a Modbus register, which gives
            // an exception. For fan 02/05 with parameter 10 set to 2A the reply is 40 05 02 2A 10,
            // then the checksum 82.
            auto it = d->params.find(param);
            const uint8_t value = it == d->params.end() ? 0 : it->second;
            if (param == 0)
                r = {0x20, b1, g, value};
            else
                r = {0x40, b1, g, value, param};
            break;
        }
        case 1:
            if (!broadcast)
                r = {0x20, b1, g, d->status};
            break;
        case 2:
            // Command 2 sets parameter 0 and is logged under target 0, as a write by command 6 to
            // that parameter would be.
            d->params[0] = req[3];
            RecordWrite(hexByte(d->group) + "/" + hexByte(d->address), 0, req[3]);
            if (!broadcast)
                r = {0x00, b1, g};
            break;
        case 3:
            if (!broadcast)
                r = {0x00, b1, g};
            break;
        case 5:
            // Keeps the data bytes between the three header bytes and the checksum. The reply
            // returns the first three and is left out for a shorter block.
            d->lastBlock.assign(req.begin() + 3, req.end() - 1);
            if (!broadcast && d->lastBlock.size() >= 3)
                r = {0x60, b1, g, d->lastBlock[0], d->lastBlock[1], d->lastBlock[2]};
            break;
        case 6:
            if (n >= 2) {
                d->params[req[3]] = req[4];
                RecordWrite(hexByte(d->group) + "/" + hexByte(d->address), req[3], req[4]);
            }
            if (!broadcast)
                r = {0x00, b1, g};
            // Writing the reset parameter 03 restarts the fan: it answers
            // under its old address, then takes the group and address of
            // its parameters 02 and 01.
            if (n >= 2 && req[3] == 0x03 && d->params.count(0x01) && d->params.count(0x02)) {
                const uint8_t newGroup = d->params[0x02], newAddress = static_cast<uint8_t>(d->params[0x01] & 0x1F);
                // The reply address follows the restart only if it matched the fan's own before. A
                // differing one, set with replyas, is kept.
                if (d->replyGroup == d->group && d->replyAddress == d->address) {
                    d->replyGroup = newGroup;
                    d->replyAddress = newAddress;
                }
                d->group = newGroup;
                d->address = newAddress;
            }
            break;
        case 7: {
            if (broadcast || n < 1)
                break;
            auto it = d->extended.find(req[3]);
            r = {0x40, b1, g, it == d->extended.end() ? uint8_t(0) : it->second, req[3]};
            break;
        }
        }
        // As with Modbus, silence is tested after the command ran, so writes to a silent fan still
        // take effect.
        if (r.empty() || d->silent)
            continue;
        r.push_back(RuvobusChecksum(r.data(), r.size()));
        replies.push_back(r);
    }
    return replies;
}

// ---------------------------------------------------------------- faults

std::vector<Output> TFanSimulator::Shape(const Bytes &request, std::vector<Bytes> replies, bool modbus)
{
    std::vector<Output> out;
    // Counts the request and the reply as sent, without the noise bytes added later. Without a
    // reply only the request counts.
    lastTransaction_ = request.size();
    if (replies.empty())
        return out;
    Bytes wire;
    if (replies.size() > 1 || faults_.collide) {
        // Two fans talking at once: their bytes interleave on the line.
        const Bytes &a = replies[0];
        // With a single reply the collide fault makes up the second speaker from the reversed
        // bytes. The reply 01 02 meets 02 01, changed to 58 5B, and the line carries 01 58 02 5B.
        // Of three or more replies only the first two are mixed.
        const Bytes &b = replies.size() > 1 ? replies[1] : Bytes{a.rbegin(), a.rend()};
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            if (i < a.size())
                wire.push_back(a[i]);
            if (i < b.size())
                wire.push_back(static_cast<uint8_t>(b[i] ^ 0x5A));
        }
    } else {
        wire = replies[0];
    }
    // Changing the last byte alone spoils the checksum and leaves the length and the data as they
    // were.
    if (faults_.badChecksum && !wire.empty())
        wire.back() ^= modbus ? 0xFF : 0x01;
    lastTransaction_ += wire.size();
    wire.insert(wire.begin(), faults_.noise.begin(), faults_.noise.end());
    // A reply is never cut into more pieces than it has bytes; wire cannot be empty here, as
    // clamp() needs an upper limit of at least 1.
    const size_t pieces = std::clamp<size_t>(static_cast<size_t>(faults_.splitPieces), 1, wire.size());
    // Rounded up, so the number of pieces is a maximum: 10 bytes in 4 pieces go out as 3, 3, 3 and
    // 1, but 6 pieces give a step of 2 and only five parts.
    const size_t step = (wire.size() + pieces - 1) / pieces;
    for (size_t i = 0; i < wire.size(); i += step) {
        Output o;
        o.bytes.assign(wire.begin() + static_cast<long>(i), wire.begin() + static_cast<long>(std::min(wire.size(), i + step)));
        // The reply delay belongs to the first piece and the split gap to each one after it.
        o.delayMs = i == 0 ? faults_.delayMs : faults_.splitGapMs;
        out.push_back(std::move(o));
    }
    return out;
}

namespace {
std::string Hex(unsigned v, int digits)
{
    char buf[16];
    // Pads with zeros to the given width, so 1A with four digits becomes 001A.
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

// Registers as model lines: a run of consecutive registers per line; a
// register with a flag (ro, wo, address) stands on a line of its own, since
// a flag belongs to the first register of its line.
void AppendRegisters(std::string &out, const char *key, const std::map<uint16_t, uint16_t> &regs,
                     const std::function<std::string(uint16_t)> &flags)
{
    std::string line;
    // Wider than a register number, so the value after FFFF is 10000 and matches no register; -1
    // matches none at the start.
    long next = -1;
    for (const auto &[reg, value] : regs) {
        const std::string f = flags(reg);
        // Closes the open line at a gap or before a flagged register. Registers 0010, 0011 and
        // 0013 give one line for the first two and another for 0013.
        if (!line.empty() && (static_cast<long>(reg) != next || !f.empty())) {
            out += line + "\n";
            line.clear();
        }
        if (line.empty())
            line = std::string(key) + " " + Hex(reg, 4);
        line += " " + Hex(value, 4);
        next = static_cast<long>(reg) + 1;
        if (!f.empty()) {
            out += line + f + "\n";
            line.clear();
        }
    }
    if (!line.empty())
        out += line + "\n";
}

std::string ShowModbus(const ModbusDevice &d)
{
    std::string out = "modbus " + Hex(d.slave, 2);
    if (d.serial) {
        out += " serial ";
        for (uint8_t b : *d.serial)
            out += Hex(b, 2);
    }
    out += d.silent ? " silent\n" : "\n";
    AppendRegisters(out, "holding", d.holding, [&d](uint16_t reg) {
        std::string f;
        // The flags are written in the words SetRegisters() reads, each with a leading blank so
        // that they can be appended as they are.
        if (auto it = d.readOnly.find(reg); it != d.readOnly.end() && it->second)
            f += " ro";
        if (auto it = d.unreadable.find(reg); it != d.unreadable.end() && it->second)
            f += " wo";
        if (d.addressRegister == reg)
            f += " address";
        return f;
    });
    AppendRegisters(out, "input", d.input, [](uint16_t) { return std::string(); });
    return out;
}

std::string ShowRuvobus(const RuvobusDevice &d)
{
    std::string out = "ruvobus " + Hex(d.group, 2) + "/" + Hex(d.address, 2);
    if (d.replyGroup != d.group || d.replyAddress != d.address)
        out += " replyas " + Hex(d.replyGroup, 2) + "/" + Hex(d.replyAddress, 2);
    out += d.silent ? " silent\n" : "\n";
    out += "status " + Hex(d.status, 2) + "\n";
    for (const auto &[p, v] : d.params) {
        const auto it = d.unreadable.find(p);
        // The mark's value is tested and not just its presence, because param lines and reads also
        // leave entries that are false.
        out += "param " + Hex(p, 2) + " " + Hex(v, 2) + (it != d.unreadable.end() && it->second ? " wo\n" : "\n");
    }
    for (const auto &[p, v] : d.extended)
        out += "extended " + Hex(p, 2) + " " + Hex(v, 2) + "\n";
    return out;
}
} // namespace

bool TFanSimulator::Show(const std::string &device, std::string &out, std::string *error)
{
    std::lock_guard lock(m_);
    out.clear();
    unsigned long slave = 0;
    uint8_t g = 0, a = 0;
    // An empty name selects all devices and succeeds even when there are none. Otherwise F7 names
    // a Modbus slave and 02/05 a ruvoBUS fan, and no match is an error.
    const bool all = device.empty();
    const bool isSlave = !all && ParseHex(device, 0xFF, slave);
    const bool isGroupAddress = !all && ParseGroupAddress(device, g, a);
    for (const ModbusDevice &d : modbus_)
        if (all || (isSlave && d.slave == slave))
            out += ShowModbus(d);
    for (const RuvobusDevice &d : ruvobus_)
        if (all || (isGroupAddress && d.group == g && d.address == a))
            out += ShowRuvobus(d);
    if (!all && out.empty()) {
        if (error)
            *error = "no such device " + device;
        return false;
    }
    return true;
}

} // namespace fansim
