#pragma once
// Frames of the control and data connections between the API library and the
// communication process.
//
// Every frame is a line of 8-bit (Windows-1252) characters:
//   payload | CRC-16/XMODEM of the payload as 4 upper-case hex digits | 07 08 09 0A 0D
// A line is at most 1,024 bytes before its end sequence. Hex fields are written
// in upper case and read in either case; the check is compared as text with its
// upper-case form, so a check written in lower case does not match.
//
// Data payload:    interface id (hex8), device id (hex8), FCL text.
// Control payload: command or notification id (hex4), then the id's fields.
//
// Both ends of the connections use this codec: the server in the
// communication process and the client in the API library.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace DravikFrames {

inline constexpr char kEndSequence[] = "\x07\x08\x09\x0A\x0D";
inline constexpr qsizetype kEndLength = 5;
inline constexpr qsizetype kCheckLength = 4;
// Payload, check and end sequence of one frame: bytes beyond the payload.
inline constexpr qsizetype kFrameOverhead = kCheckLength + kEndLength;
// Longest line (payload and check) before the end sequence.
inline constexpr qsizetype kMaxLine = 1024;
// The control connection reads at most this many bytes of a line.
inline constexpr qsizetype kMaxControlLine = 1000;
// Data header (two hex8 ids) plus check: a data text may have at most
// kMaxLine - kDataOverhead characters.
inline constexpr qsizetype kDataOverhead = 20;

// The check of a payload: its CRC-16/XMODEM as 4 upper-case hex digits.
QByteArray CheckText(QByteArrayView payload);

// payload + check + end sequence.
QByteArray BuildFrame(QByteArrayView payload);

// Verifies a received line (with its end sequence) and returns its payload, or
// nothing when the line is too short, lacks the end sequence or its check does
// not match the upper-case CRC text of the payload.
std::optional<QByteArray> VerifyFrame(QByteArrayView line);

// Hex fields (upper case). Negative 32-bit values are written in two's
// complement; Hex4 writes the low 16 bits.
QByteArray Hex2(uint8_t value);
QByteArray Hex4(uint16_t value);
QByteArray Hex8(int32_t value);
// Reads a field of exactly `digits` hex digits in either case; nothing when
// the field is shorter or holds another character.
std::optional<uint32_t> ReadHex(QByteArrayView field, int digits);

// The fixed fields of a payload, read by offset. A field that lies outside
// the payload or holds a character that is not a hex digit reads as 0 (an
// empty text) and marks the reader bad: read every field, then check once.
struct FieldReader
{
    QByteArrayView payload;
    bool bad = false;

    uint32_t Hex(qsizetype offset, int digits);
    // `count` characters written as hex2 each.
    QByteArray Chars(qsizetype offset, int count);
    QByteArray Text(qsizetype offset, qsizetype length);
};

// ---- Data connection ------------------------------------------------------

struct DataLine
{
    int32_t interfaceId = 0;
    int32_t deviceId = 0;
    QByteArray text; // 8-bit FCL text
};

// A data frame, or an empty array when the text is too long for a frame
// (text length + 20 > 1,024). Negative ids are written as 0.
QByteArray BuildDataFrame(int32_t interfaceId, int32_t deviceId, QByteArrayView text);
// The same frame appended to out; false (out unchanged) when the text is too
// long for a frame.
bool AppendDataFrame(QByteArray &out, int32_t interfaceId, int32_t deviceId, QByteArrayView text);
// The same for a text of ASCII characters only (each below 0x80), which are
// their own bytes in the data connection's code page.
bool AppendAsciiDataFrame(QByteArray &out, int32_t interfaceId, int32_t deviceId, QStringView text);

// Reads a data frame: more than 20 bytes, both ids hex digits, a matching check.
std::optional<DataLine> ParseDataFrame(QByteArrayView line);

// What a data line asks for: the first FCL command of the text (up to and
// including its first ';') and what follows it.
struct DataCommand
{
    QByteArray command;
    QByteArray rest;
    // The text after the first command is exactly "KEEPALIVE;": answer
    // "KEEPALIVE;" and pass nothing on.
    bool keepAlive = false;
};
DataCommand SplitDataCommand(QByteArrayView text);

// ---- Control connection ---------------------------------------------------

enum class ControlId : uint16_t {
    Init = 1,
    Shutdown = 2,
    KeepAlive = 3,
    DeviceDiscovery = 4,
    BluetoothPairing = 5,
    ConfigureDevice = 6,
    RenameAdapter = 7,
    CreateTemporaryConnection = 8,
    CloseTemporaryConnection = 9,
};

enum class NotificationId : uint16_t {
    StartupBegin = 2,
    DatabaseConnected = 3,
    QueueInitDone = 4,
    StartupEnd = 5,
    StartupFailed = 6,
    ShutdownBegin = 7,
    ShutdownEnd = 8,
    DataPortReady = 9,
    WantsClose = 10,
    MemoryLow = 11,
    KeepAlive = 12,
    DeviceFound = 13,
    PairingEnd = 14,
    ConfigurationFinished = 15,
    RenameAdapterFinished = 16,
    TemporaryConnectionCreated = 17,
};

inline constexpr uint16_t kProtocolVersion = 1;
inline constexpr int kKeepAliveLength = 20;
inline constexpr int kBluetoothAddressLength = 17;
inline constexpr int kAdapterNameLength = 31;
inline constexpr int kTemporaryAddressLength = 21;

// Fields of the control commands, as the process uses them.
struct InitCommand
{
    uint16_t protocolVersion = 0;
    uint16_t databaseType = 0;
    int32_t configurationId = 0;
    int32_t computerId = 0;
    int32_t userGroupId = 0;
    QByteArray databaseText;
};
struct ConfigureDeviceCommand
{
    uint16_t deviceType = 0;
    QByteArray address; // 17 characters
    uint32_t baudrate = 0;
    uint16_t databits = 0;
    uint16_t stopbits = 0;
    uint16_t parity = 0;
};
struct RenameAdapterCommand
{
    QByteArray address; // 17 characters
    QByteArray newName; // 31 characters, fill blanks kept
};
struct TemporaryConnectionCommand
{
    uint16_t interfaceId = 0;
    uint16_t interfaceType = 0;
    QByteArray address; // trimmed
    uint16_t stackId = 0;
    uint32_t baudrate = 0;
    uint16_t stopbits = 0;
    uint16_t parity = 0;
    uint16_t timeout = 0;
};

struct ControlCommand
{
    ControlId id = ControlId::Init;
    InitCommand init;                           // 0001
    QByteArray keepAlive;                       // 0003: the 20 characters
    uint16_t discoveryType = 0;                 // 0004
    QByteArray pairingAddress;                  // 0005: as sent
    ConfigureDeviceCommand configure;           // 0006
    RenameAdapterCommand rename;                // 0007
    TemporaryConnectionCommand temporary;       // 0008
    int32_t closeInterfaceId = 0;               // 0009
};

enum class ControlParse {
    Ok,
    UnknownId, // id not four hex digits, 0 or above 9
    TooShort,  // shorter than the command's fixed fields (or a shutdown of another length)
    BadField,  // a numeric field that is not hex digits
};

// Reads the payload of a verified control line.
ControlParse ParseControlCommand(QByteArrayView payload, ControlCommand &out);

// Control command frames as the client writes them.
QByteArray InitCommandFrame(uint16_t databaseType, int32_t configurationId, int32_t computerId,
                            int32_t userGroupId, QByteArrayView databaseText,
                            uint16_t protocolVersion = kProtocolVersion);
QByteArray ShutdownCommandFrame();
// `stamp` is sent as given (the client sends 20 hex digits).
QByteArray KeepAliveCommandFrame(QByteArrayView stamp);
QByteArray DeviceDiscoveryCommandFrame(uint16_t discoveryType);
QByteArray BluetoothPairingCommandFrame(QByteArrayView address);
QByteArray ConfigureDeviceCommandFrame(const ConfigureDeviceCommand &c);
// The name is blank-padded to at least 31 characters, each written as hex2.
QByteArray RenameAdapterCommandFrame(QByteArrayView address, QByteArrayView newName);
// The address is cut or blank-padded to 21 characters.
QByteArray TemporaryConnectionCommandFrame(const TemporaryConnectionCommand &c);
QByteArray CloseTemporaryConnectionCommandFrame(int32_t interfaceId);

// ---- Notifications --------------------------------------------------------

struct Notification
{
    uint16_t id = 0;
    QByteArray data; // the fields after the id
};

// The control frame of a notification (or of any id with its fields).
QByteArray ControlFrame(uint16_t id, QByteArrayView data);
inline QByteArray NotificationFrame(const Notification &n) { return ControlFrame(n.id, n.data); }

// Reads a verified control frame: id (4 hex digits) and the fields.
std::optional<Notification> ParseNotification(QByteArrayView line);

// Notification makers with the fields of each id.
Notification ComputerNotification(NotificationId id, int32_t computerId); // 2, 5, 7, 8, 11
Notification DatabaseConnected(int32_t interfaceCount);                   // 3
Notification QueueInitDone(int32_t interfaceId, int32_t fanCount, int32_t errorCode);
// The message is cut to its first 128 characters.
// The message (Windows-1252) is at most kStartupMessageLength bytes; a longer
// one is shortened at a word boundary and ends with "…".
Notification StartupFailed(int32_t statusCode, QByteArrayView message);
inline constexpr qsizetype kStartupMessageLength = 128;
// A text of at most limit bytes: unchanged when it fits, else cut after its
// last whole word (or at the limit when it has no space in its second half)
// with the Windows-1252 ellipsis "…" (0x85) as the mark.
QByteArray ShortenedMessage(QByteArrayView message, qsizetype limit);
Notification DataPortReady(uint16_t port);
Notification WantsClose();
// The 20 characters of the last keep-alive command.
Notification KeepAliveEcho(QByteArrayView stamp);
// Address cut to 20 and description to 31 characters, blank-padded, each
// character as hex2.
Notification DeviceFound(uint8_t count, uint8_t index, uint16_t deviceType, QByteArrayView address,
                         QByteArrayView description, bool paired);
Notification StatusNotification(NotificationId id, uint16_t status); // 14, 15, 16
Notification TemporaryConnectionCreated(uint16_t interfaceId, uint16_t status);

// ---- Line splitting -------------------------------------------------------

// Splits a received byte stream into lines at the end sequence. A line longer
// than the limit (bytes before the end sequence) is never buffered: it is
// discarded up to the next end sequence and counted in TakeDiscarded(). The
// reader holds at most about two lines' worth of bytes, whatever it is fed.
class LineReader
{
public:
    explicit LineReader(qsizetype limit = kMaxLine) : FLimit(limit) {}

    // Adds received bytes; complete lines (each with its end sequence) are
    // appended to `lines`.
    void Feed(QByteArrayView bytes, QList<QByteArray> &lines);
    // Lines discarded for their length since the last call.
    int TakeDiscarded();
    // Bytes of a line whose end has not arrived yet are held.
    bool HasPartialLine() const;
    // Forgets a partial line and frees the buffer.
    void Clear();

private:
    void feedPiece(QByteArrayView bytes, QList<QByteArray> &lines);

    qsizetype FLimit;
    QByteArray FBuffer;
    bool FDiscarding = false;
    int FDiscarded = 0;
};

} // namespace DravikFrames
