/*
 * Encodes and decodes CRC-checked text lines. On the way out, a maker joins fixed-width hex
 * fields, ControlFrame puts the id in front and BuildFrame adds the check and the end; data frames
 * are written straight into the output buffer instead. On the way in, LineReader cuts the byte
 * stream into lines, ParseDataFrame and ParseNotification verify a line themselves, and
 * ParseControlCommand expects a payload that VerifyFrame has already returned. Fields are found by
 * offset alone, so a width changed in a maker must change in the parser and in fixedLength too.
 * Only LineReader keeps state between calls.
 */
#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"

#include "gemeinsamme_bibliotheken/fcl/CRC16.h"

#include <cstring>

namespace DravikFrames {

namespace {

// The explicit length leaves out the terminating zero of the array.
const QByteArrayView kEnd(kEndSequence, kEndLength);

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

QByteArray hexDigits(uint32_t value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    QByteArray out(digits, '0');
    // Filled from the right, lowest four bits first, so unused places keep their '0' and higher
    // bits that do not fit are dropped: 0x2A in four digits gives "002A".
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

// Characters as hex2 each after cutting or blank-padding to `width`.
QByteArray paddedHex(QByteArrayView text, int width)
{
    QByteArray fixed = text.first(qMin<qsizetype>(text.size(), width)).toByteArray();
    // The text was cut to `width` before, so the count is never negative. "AB" at width 3 becomes
    // "414220"; the result has 2 * width characters.
    fixed.append(width - fixed.size(), ' ');
    QByteArray out;
    out.reserve(width * 2);
    for (char c : fixed)
        out += Hex2(static_cast<uint8_t>(c));
    return out;
}

QByteArray trimControl(QByteArrayView text)
{
    qsizetype b = 0, e = text.size();
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and would
    // be trimmed as if it were a control character.
    while (b < e && static_cast<uint8_t>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<uint8_t>(text[e - 1]) <= 32)
        --e;
    return text.sliced(b, e - b).toByteArray();
}

// Length of the fixed fields (id included) of each command.
qsizetype fixedLength(ControlId id)
{
    // These sums must match the offsets in ParseControlCommand. Init is 4 + 4 + 4 + 8 + 8 + 8 =
    // 36, ConfigureDevice 4 + 4 + 17 + 8 + 4 + 4 + 4 = 45 and CreateTemporaryConnection 4 + 4 + 4
    // + 21 + 4 + 8 + 4 + 4 + 4 = 57. The database text of Init and the pairing address vary in
    // length and are not counted.
    switch (id) {
    case ControlId::Init: return 36;
    case ControlId::Shutdown: return 4;
    case ControlId::KeepAlive: return 4 + kKeepAliveLength;
    case ControlId::DeviceDiscovery: return 8;
    case ControlId::BluetoothPairing: return 4;
    case ControlId::ConfigureDevice: return 45;
    case ControlId::RenameAdapter: return 4 + kBluetoothAddressLength + 2 * kAdapterNameLength;
    case ControlId::CreateTemporaryConnection: return 57;
    case ControlId::CloseTemporaryConnection: return 8;
    }
    return 0;
}

} // namespace

QByteArray CheckText(QByteArrayView payload)
{
    return hexDigits(CRC16(payload), 4);
}

QByteArray BuildFrame(QByteArrayView payload)
{
    QByteArray line;
    line.reserve(payload.size() + kFrameOverhead);
    line.append(payload);
    line.append(CheckText(payload));
    line.append(kEnd);
    return line;
}

std::optional<QByteArray> VerifyFrame(QByteArrayView line)
{
    // The size test also keeps the payload length below from going negative. A line of exactly 9
    // bytes is valid when its check is "0000" and yields an empty payload, so callers test the
    // payload size themselves.
    if (line.size() < kFrameOverhead || !line.endsWith(kEnd))
        return std::nullopt;
    const QByteArrayView payload = line.first(line.size() - kFrameOverhead);
    const QByteArrayView check = line.sliced(payload.size(), kCheckLength);
    if (check != QByteArrayView(CheckText(payload)))
        return std::nullopt;
    return payload.toByteArray();
}

QByteArray Hex2(uint8_t value) { return hexDigits(value, 2); }
QByteArray Hex4(uint16_t value) { return hexDigits(value, 4); }
QByteArray Hex8(int32_t value) { return hexDigits(static_cast<uint32_t>(value), 8); }

std::optional<uint32_t> ReadHex(QByteArrayView field, int digits)
{
    // Eight digits fill the 32-bit result, so a longer field is refused rather than shifted out at
    // the top.
    if (digits <= 0 || digits > 8 || field.size() != digits)
        return std::nullopt;
    uint32_t v = 0;
    for (char c : field) {
        if (!isHexDigit(c))
            return std::nullopt;
        // Setting bit 0x20 folds 'A' to 'F' onto lower case, so one subtraction serves both. "1F"
        // runs 1, then 1 * 16 + 15 = 31.
        const uint32_t d = (c <= '9') ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        v = (v << 4) | d;
    }
    return v;
}

uint32_t FieldReader::Hex(qsizetype offset, int digits)
{
    // Tested before slicing, because a view must not be sliced beyond its end. The flag is never
    // reset here, so one look at it after the last field covers them all.
    if (offset < 0 || digits < 0 || offset + digits > payload.size()) {
        bad = true;
        return 0;
    }
    const std::optional<uint32_t> v = ReadHex(payload.sliced(offset, digits), digits);
    if (!v) {
        bad = true;
        return 0;
    }
    return *v;
}

QByteArray FieldReader::Chars(qsizetype offset, int count)
{
    QByteArray out;
    out.reserve(count);
    // An unreadable pair adds a zero byte and sets `bad`, so the result has `count` bytes either
    // way.
    for (int i = 0; i < count; ++i)
        out.append(char(Hex(offset + 2 * i, 2)));
    return out;
}

QByteArray FieldReader::Text(qsizetype offset, qsizetype length)
{
    // Only the position is checked, not the characters. A length of 0 right at the end is allowed,
    // which is how Init may carry no database text.
    if (offset < 0 || length < 0 || offset + length > payload.size()) {
        bad = true;
        return QByteArray();
    }
    return payload.sliced(offset, length).toByteArray();
}

// ---- Data connection ------------------------------------------------------

QByteArray BuildDataFrame(int32_t interfaceId, int32_t deviceId, QByteArrayView text)
{
    QByteArray line;
    // The result needs no test: a refused text leaves `line` empty, and that is what the caller
    // sees.
    AppendDataFrame(line, interfaceId, deviceId, text);
    return line;
}

namespace {

// A data frame of `textSize` text characters appended to `out`: the two ids
// written, the room for the text left to the caller, which then closes the
// frame with CloseDataFrame.
char *OpenDataFrame(QByteArray &out, int32_t interfaceId, int32_t deviceId, qsizetype textSize)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const qsizetype start = out.size();
    // Frames already in `out` are kept. The returned pointer leads into its buffer, so the frame
    // must be filled and closed before `out` changes size again.
    out.resize(start + 16 + textSize + kFrameOverhead);
    char *d = out.data() + start;
    const uint32_t ids[2] = {uint32_t(qMax(interfaceId, 0)), uint32_t(qMax(deviceId, 0))};
    // Each id is written from its highest digit down, with shifts 28, 24 and so on to 0: interface
    // 26 becomes "0000001A".
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 8; ++i)
            d[f * 8 + i] = kDigits[(ids[f] >> (4 * (7 - i))) & 0xF];
    return d;
}

// The check over the ids and the text, and the end.
void CloseDataFrame(char *d, qsizetype textSize)
{
    static const char kDigits[] = "0123456789ABCDEF";
    const qsizetype payload = 16 + textSize;
    // The check reads the finished bytes in the frame, so the text must be in place before this
    // call.
    const uint16_t check = CRC16(QByteArrayView(d, payload));
    for (int i = 0; i < 4; ++i)
        d[payload + i] = kDigits[(check >> (4 * (3 - i))) & 0xF];
    std::memcpy(d + payload + kCheckLength, kEndSequence, size_t(kEndLength));
}

} // namespace

bool AppendDataFrame(QByteArray &out, int32_t interfaceId, int32_t deviceId, QByteArrayView text)
{
    // The longest text has 1024 - 20 = 1004 bytes. The test precedes any change to `out`, so a
    // refusal leaves earlier frames intact. `text` must not be a view into `out`, whose buffer can
    // move when it grows.
    if (text.size() + kDataOverhead > kMaxLine)
        return false;
    // In place: the two ids, the text, the check and the end.
    char *d = OpenDataFrame(out, interfaceId, deviceId, text.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!text.isEmpty())
        std::memcpy(d + 16, text.data(), size_t(text.size()));
    CloseDataFrame(d, text.size());
    return true;
}

bool AppendAsciiDataFrame(QByteArray &out, int32_t interfaceId, int32_t deviceId, QStringView text)
{
    if (text.size() + kDataOverhead > kMaxLine)
        return false;
    // Each character is its own byte: written into the frame without an
    // encoded copy first.
    char *d = OpenDataFrame(out, interfaceId, deviceId, text.size());
    const char16_t *units = text.utf16();
    // Only the low byte of each unit is kept and nothing is checked here; the caller must make
    // sure that the text is ASCII.
    for (qsizetype i = 0; i < text.size(); ++i)
        d[16 + i] = char(units[i]);
    CloseDataFrame(d, text.size());
    return true;
}

std::optional<DataLine> ParseDataFrame(QByteArrayView line)
{
    if (line.size() <= kDataOverhead)
        return std::nullopt;
    const std::optional<QByteArray> payload = VerifyFrame(line);
    // Still needed after the first size test: a line of 21 to 24 bytes passes that one but has a
    // payload of only 12 to 15. A frame without text has 25 bytes and is accepted.
    if (!payload || payload->size() < 16)
        return std::nullopt;
    const std::optional<uint32_t> iface = ReadHex(QByteArrayView(*payload).first(8), 8);
    const std::optional<uint32_t> device = ReadHex(QByteArrayView(*payload).sliced(8, 8), 8);
    if (!iface || !device)
        return std::nullopt;
    DataLine out;
    // Values from 80000000 up come out negative, so "FFFFFFFF" reads as -1, although OpenDataFrame
    // never writes a negative id.
    out.interfaceId = static_cast<int32_t>(*iface);
    out.deviceId = static_cast<int32_t>(*device);
    out.text = payload->mid(16);
    return out;
}

DataCommand SplitDataCommand(QByteArrayView text)
{
    DataCommand out;
    const qsizetype semi = text.indexOf(';');
    if (semi < 0) {
        out.command = text.toByteArray();
    } else {
        out.command = text.first(semi + 1).toByteArray();
        out.rest = text.sliced(semi + 1).toByteArray();
    }
    // "A;KEEPALIVE;" splits into "A;" and "KEEPALIVE;" and sets the flag. "KEEPALIVE;" alone is
    // itself the first command, leaves nothing after it and does not set it.
    out.keepAlive = out.rest == "KEEPALIVE;";
    return out;
}

// ---- Control connection ---------------------------------------------------

ControlParse ParseControlCommand(QByteArrayView payload, ControlCommand &out)
{
    if (payload.size() < 4)
        return ControlParse::UnknownId;
    const std::optional<uint32_t> rawId = ReadHex(payload.first(4), 4);
    if (!rawId || *rawId == 0 || *rawId > 9)
        return ControlParse::UnknownId;
    // Cleared so that no field of an earlier command survives when the caller reuses `out`. For an
    // unknown id `out` is left as it was; for the later errors it already carries the new id.
    out = ControlCommand();
    out.id = static_cast<ControlId>(*rawId);
    const qsizetype needed = fixedLength(out.id);
    // Bytes beyond the fixed fields are tolerated except for Shutdown, which must be exactly its
    // id. The reads below rely on this test: the length of the database text would otherwise go
    // negative.
    if (payload.size() < needed || (out.id == ControlId::Shutdown && payload.size() != needed))
        return ControlParse::TooShort;

    FieldReader f{payload};
    switch (out.id) {
    case ControlId::Init:
        out.init.protocolVersion = static_cast<uint16_t>(f.Hex(4, 4));
        out.init.databaseType = static_cast<uint16_t>(f.Hex(8, 4));
        out.init.configurationId = static_cast<int32_t>(f.Hex(12, 8));
        out.init.computerId = static_cast<int32_t>(f.Hex(20, 8));
        out.init.userGroupId = static_cast<int32_t>(f.Hex(28, 8));
        out.init.databaseText = f.Text(36, payload.size() - 36);
        break;
    case ControlId::Shutdown:
        break;
    case ControlId::KeepAlive:
        out.keepAlive = f.Text(4, kKeepAliveLength);
        break;
    case ControlId::DeviceDiscovery:
        out.discoveryType = static_cast<uint16_t>(f.Hex(4, 4));
        break;
    case ControlId::BluetoothPairing:
        out.pairingAddress = f.Text(4, payload.size() - 4);
        break;
    case ControlId::ConfigureDevice:
        out.configure.deviceType = static_cast<uint16_t>(f.Hex(4, 4));
        out.configure.address = f.Text(8, kBluetoothAddressLength);
        out.configure.baudrate = f.Hex(25, 8);
        out.configure.databits = static_cast<uint16_t>(f.Hex(33, 4));
        out.configure.stopbits = static_cast<uint16_t>(f.Hex(37, 4));
        out.configure.parity = static_cast<uint16_t>(f.Hex(41, 4));
        break;
    case ControlId::RenameAdapter:
        out.rename.address = f.Text(4, kBluetoothAddressLength);
        // The name starts at 4 + 17 = 21 and takes 62 hex digits; what a longer name adds after
        // them is ignored.
        out.rename.newName = f.Chars(21, kAdapterNameLength);
        break;
    case ControlId::CreateTemporaryConnection:
        out.temporary.interfaceId = static_cast<uint16_t>(f.Hex(4, 4));
        out.temporary.interfaceType = static_cast<uint16_t>(f.Hex(8, 4));
        // Sliced without the reader's own bounds check, which the length test above makes
        // possible. Trimming removes the blanks that TemporaryConnectionCommandFrame pads with.
        out.temporary.address = trimControl(payload.sliced(12, kTemporaryAddressLength));
        out.temporary.stackId = static_cast<uint16_t>(f.Hex(33, 4));
        out.temporary.baudrate = f.Hex(37, 8);
        out.temporary.stopbits = static_cast<uint16_t>(f.Hex(45, 4));
        out.temporary.parity = static_cast<uint16_t>(f.Hex(49, 4));
        out.temporary.timeout = static_cast<uint16_t>(f.Hex(53, 4));
        break;
    case ControlId::CloseTemporaryConnection:
        out.closeInterfaceId = static_cast<int32_t>(f.Hex(4, 4));
        break;
    }
    // A bad number has been stored as 0, so the fields in `out` mean something only when the
    // result is Ok.
    return f.bad ? ControlParse::BadField : ControlParse::Ok;
}

QByteArray ControlFrame(uint16_t id, QByteArrayView data)
{
    // Commands and notifications share this layout but not their numbers: 3 is KeepAlive as a
    // command and DatabaseConnected as a notification, so the reader must know which direction a
    // frame came from.
    QByteArray payload = Hex4(id);
    payload.append(data);
    return BuildFrame(payload);
}

QByteArray InitCommandFrame(uint16_t databaseType, int32_t configurationId, int32_t computerId, int32_t userGroupId,
                            QByteArrayView databaseText, uint16_t protocolVersion)
{
    // The order follows the offsets 4, 8, 12, 20 and 28 of the parser. The database text comes
    // last because it has no length field and runs to the end of the payload.
    QByteArray d = Hex4(protocolVersion) + Hex4(databaseType) + Hex8(configurationId) + Hex8(computerId) +
                   Hex8(userGroupId);
    d.append(databaseText);
    return ControlFrame(uint16_t(ControlId::Init), d);
}

QByteArray ShutdownCommandFrame() { return ControlFrame(uint16_t(ControlId::Shutdown), {}); }

// With fewer than 20 characters in `stamp`, ParseControlCommand answers TooShort.
QByteArray KeepAliveCommandFrame(QByteArrayView stamp) { return ControlFrame(uint16_t(ControlId::KeepAlive), stamp); }

QByteArray DeviceDiscoveryCommandFrame(uint16_t discoveryType)
{
    return ControlFrame(uint16_t(ControlId::DeviceDiscovery), Hex4(discoveryType));
}

QByteArray BluetoothPairingCommandFrame(QByteArrayView address)
{
    return ControlFrame(uint16_t(ControlId::BluetoothPairing), address);
}

QByteArray ConfigureDeviceCommandFrame(const ConfigureDeviceCommand &c)
{
    QByteArray d = Hex4(c.deviceType);
    // Appended without padding or cutting, so it must have exactly 17 characters; any other length
    // shifts every field after it.
    d.append(c.address);
    d += Hex8(static_cast<int32_t>(c.baudrate)) + Hex4(c.databits) + Hex4(c.stopbits) + Hex4(c.parity);
    return ControlFrame(uint16_t(ControlId::ConfigureDevice), d);
}

QByteArray RenameAdapterCommandFrame(QByteArrayView address, QByteArrayView newName)
{
    QByteArray d = address.toByteArray();
    // The width is never below the length of the name, so paddedHex only pads here and does not
    // cut.
    d += paddedHex(newName, qMax<int>(kAdapterNameLength, int(newName.size())));
    return ControlFrame(uint16_t(ControlId::RenameAdapter), d);
}

QByteArray TemporaryConnectionCommandFrame(const TemporaryConnectionCommand &c)
{
    // Exactly 21 characters result, which puts the next field at 12 + 21 = 33, where the parser
    // reads it.
    QByteArray address = c.address.left(kTemporaryAddressLength);
    address.append(kTemporaryAddressLength - address.size(), ' ');
    QByteArray d = Hex4(c.interfaceId) + Hex4(c.interfaceType) + address + Hex4(c.stackId) +
                   Hex8(static_cast<int32_t>(c.baudrate)) + Hex4(c.stopbits) + Hex4(c.parity) + Hex4(c.timeout);
    return ControlFrame(uint16_t(ControlId::CreateTemporaryConnection), d);
}

QByteArray CloseTemporaryConnectionCommandFrame(int32_t interfaceId)
{
    // Only the low 16 bits are sent, so an id arrives unchanged only between 0 and 65535.
    return ControlFrame(uint16_t(ControlId::CloseTemporaryConnection), Hex4(static_cast<uint16_t>(interfaceId)));
}

// ---- Notifications --------------------------------------------------------

std::optional<Notification> ParseNotification(QByteArrayView line)
{
    const std::optional<QByteArray> payload = VerifyFrame(line);
    if (!payload || payload->size() < 4)
        return std::nullopt;
    const std::optional<uint32_t> id = ReadHex(QByteArrayView(*payload).first(4), 4);
    if (!id)
        return std::nullopt;
    // The id is not compared with NotificationId, so unknown numbers are passed on and the caller
    // must expect them.
    return Notification{static_cast<uint16_t>(*id), payload->mid(4)};
}

Notification ComputerNotification(NotificationId id, int32_t computerId)
{
    return {uint16_t(id), Hex8(computerId)};
}

Notification DatabaseConnected(int32_t interfaceCount)
{
    return {uint16_t(NotificationId::DatabaseConnected), Hex8(interfaceCount)};
}

Notification QueueInitDone(int32_t interfaceId, int32_t fanCount, int32_t errorCode)
{
    // Three fields of 8 digits at offsets 0, 8 and 16 of the data; an error code of -5 is written
    // as FFFFFFFB.
    return {uint16_t(NotificationId::QueueInitDone), Hex8(interfaceId) + Hex8(fanCount) + Hex8(errorCode)};
}

QByteArray ShortenedMessage(QByteArrayView message, qsizetype limit)
{
    // A message that needs cutting requires a limit of at least 1, since one byte is set aside for
    // the mark.
    if (message.size() <= limit)
        return message.toByteArray();
    // Room for the mark: "…" is one byte in Windows-1252.
    QByteArrayView kept = message.first(limit - 1);
    // Cut at the last word boundary when the text has one in its second half
    // (a text without spaces is cut where it must be, still with the mark).
    const qsizetype space = kept.lastIndexOf(' ');
    // A blank right after the kept part means that it already ends with a whole word. "Port is not
    // open" with limit 12 keeps "Port is not"; with limit 10 it keeps "Port is n" first and goes
    // back to "Port is".
    if (space >= limit / 2 && message.at(limit - 1) != ' ')
        kept = kept.first(space);
    // Lets the mark follow a word directly instead of a blank, comma or colon.
    while (!kept.isEmpty() && (kept.back() == ' ' || kept.back() == ',' || kept.back() == ':'))
        kept.chop(1);
    return kept.toByteArray() + "\x85";
}

Notification StartupFailed(int32_t statusCode, QByteArrayView message)
{
    return {uint16_t(NotificationId::StartupFailed), Hex8(statusCode) + ShortenedMessage(message, kStartupMessageLength)};
}

Notification DataPortReady(uint16_t port) { return {uint16_t(NotificationId::DataPortReady), Hex4(port)}; }

Notification WantsClose() { return {uint16_t(NotificationId::WantsClose), {}}; }

Notification KeepAliveEcho(QByteArrayView stamp)
{
    return {uint16_t(NotificationId::KeepAlive), stamp.toByteArray()};
}

Notification DeviceFound(uint8_t count, uint8_t index, uint16_t deviceType, QByteArrayView address,
                         QByteArrayView description, bool paired)
{
    // Padding makes the data 2 + 2 + 4 + 40 + 62 + 2 = 112 characters long whatever the texts are,
    // so the paired flag is found at offset 110.
    QByteArray d = Hex2(count) + Hex2(index) + Hex4(deviceType) + paddedHex(address, 20) +
                   paddedHex(description, 31) + (paired ? "01" : "00");
    return {uint16_t(NotificationId::DeviceFound), d};
}

Notification StatusNotification(NotificationId id, uint16_t status) { return {uint16_t(id), Hex4(status)}; }

Notification TemporaryConnectionCreated(uint16_t interfaceId, uint16_t status)
{
    return {uint16_t(NotificationId::TemporaryConnectionCreated), Hex4(interfaceId) + Hex4(status)};
}

// ---- Line splitting -------------------------------------------------------

void LineReader::Feed(QByteArrayView bytes, QList<QByteArray> &lines)
{
    // In pieces of at most one line with its end: the buffer never holds more
    // than two of them, however much arrives at once.
    const qsizetype piece = FLimit + kEndLength;
    while (!bytes.isEmpty()) {
        // With a limit of 1024 a piece has up to 1029 bytes, so 3000 bytes go in as 1029, 1029 and
        // 942. The state lives in the members, so where the cuts fall does not change the lines
        // found.
        const qsizetype n = qMin(piece, bytes.size());
        feedPiece(bytes.first(n), lines);
        bytes = bytes.sliced(n);
    }
}

void LineReader::feedPiece(QByteArrayView bytes, QList<QByteArray> &lines)
{
    FBuffer.append(bytes);
    for (;;) {
        // Searched in the whole buffer, because an end sequence may have begun in an earlier
        // piece. The loop goes on until no complete line is left.
        const qsizetype end = FBuffer.indexOf(kEnd);
        if (FDiscarding) {
            if (end < 0) {
                // Keep only what could be the start of the end sequence.
                FBuffer.remove(0, qMax<qsizetype>(0, FBuffer.size() - (kEndLength - 1)));
                return;
            }
            // Not counted here, since the line was counted when discarding began.
            FBuffer.remove(0, end + kEndLength);
            FDiscarding = false;
            continue;
        }
        if (end < 0) {
            // The last 4 bytes may belong to an end sequence still arriving and do not count as
            // text yet: at a limit of 1024, 1028 bytes still wait and 1029 start discarding. The
            // `continue` leads into the branch above, which shrinks the buffer at once.
            if (FBuffer.size() - (kEndLength - 1) > FLimit) {
                FDiscarding = true;
                ++FDiscarded;
                continue;
            }
            return;
        }
        // `end` is the length of the line without its end sequence, so exactly FLimit bytes still
        // pass. An overlong line whose end is already here needs no discarding state, only the
        // count.
        if (end > FLimit) {
            ++FDiscarded;
        } else {
            lines.append(FBuffer.left(end + kEndLength));
        }
        FBuffer.remove(0, end + kEndLength);
    }
}

int LineReader::TakeDiscarded()
{
    // Reading resets the count, so each line is reported once, possibly before its end has
    // arrived.
    const int n = FDiscarded;
    FDiscarded = 0;
    return n;
}

bool LineReader::HasPartialLine() const
{
    // While discarding, up to 4 bytes may be held, but they belong to a dropped line and do not
    // count as a partial one.
    return !FDiscarding && !FBuffer.isEmpty();
}

void LineReader::Clear()
{
    // Swapping with a temporary gives up the allocation itself. Discarding ends as well, so the
    // next byte fed is taken as the start of a new line.
    QByteArray().swap(FBuffer);
    FDiscarding = false;
    FDiscarded = 0;
}

} // namespace DravikFrames
