#include "buslib/ruvobusv3/Ruvobusv3Handler.h"

#include "buslib/busstack/BusStackLibrary.h"
#include "buslib/common/BusHex.h"
#include "buslib/common/Eventlog.h"

#include <cstring>
#include <string_view>

namespace buslib {

namespace {

// Request data bytes per command; -1 for a command outside the table.
int DataBytes(uint8_t command)
{
    switch (command) {
    case 0x00: return 1;
    case 0x01: return 0;
    case 0x02: return 1;
    case 0x03: return 0;
    case 0x05: return 7;
    case 0x06: return 2;
    case 0x07: return 1;
    case 0xFF: return 0;
    default: return -1;
    }
}

const uint8_t BroadcastRead[4] = {0x1D, 0x00, 0x00, 0xE2};

} // namespace

uint8_t RuvobusChecksum(const uint8_t *data, size_t length)
{
    uint8_t x = 0;
    for (size_t i = 0; i < length; ++i)
        x ^= data[i];
    return uint8_t(~x);
}

TRuvobusv3::TRuvobusv3(TBusStackLibrary &library, const TConnectionParams &params)
    : TBusStackTemplate(library, params)
{
}

int TRuvobusv3::BuildRequest(uint8_t *f)
{
    const TBusCommand &c = FCommand;
    const QString &device = FLastDevice;
    // gg/aa: group and address, two hex digits each, the address below 20 hex.
    // A shorter or non-hex address would otherwise read as another device.
    if (device.size() != 5 || device[2] != QLatin1Char('/') || !IsHex(QStringView(device).left(2)) || !IsHex(QStringView(device).mid(3, 2))
        || HexToByte(QStringView(device).mid(3, 2)) >= 0x20 || !IsHex(c.Befehl))
        return RefuseRequest();
    if (c.Befehl.size() != 2)
        return RefuseRequest();
    const uint8_t command = HexToByte(c.Befehl);
    const int n = DataBytes(command);
    if (n < 0)
        return RefuseRequest();
    if (!IsHex(c.Daten) || !IsHex(c.Bereich))
        return RefuseRequest();
    if (!IsHex(c.Adresse) && c.Adresse.size() != 2 && c.Adresse.size() != 4)
        return RefuseRequest();

    const uint8_t group = HexToByte(QStringView(device).left(2));
    const uint8_t address = HexToByte(QStringView(device).mid(3, 2));
    const bool broadcast = group == 0 && address == 0;
    f[0] = broadcast ? 0x1D : uint8_t(n * 32 + 21);
    f[1] = command == 0xFF ? 0 : uint8_t(command * 32 + address);
    f[2] = group;
    int length = 3 + n;
    switch (command) {
    case 0x00:
        if (broadcast && c.Adresse.size() == 2)
            --length; // the broadcast read carries no parameter number
        else
            f[3] = HexToByte(c.Adresse);
        break;
    case 0x02:
        f[3] = HexToByte(c.Daten);
        break;
    case 0x05:
        // Up to seven bytes as given; missing ones stay 0.
        for (int i = 0; i < 7 && 2 * i < c.Daten.size(); ++i)
            f[3 + i] = HexToByte(QStringView(c.Daten).mid(2 * i, 2));
        break;
    case 0x06:
        f[3] = HexToByte(c.Adresse);
        f[4] = HexToByte(c.Daten);
        break;
    case 0x07:
        f[3] = HexToByte(c.Adresse);
        break;
    default:
        break;
    }
    StoreRequest(f, length);
    return length;
}

int TRuvobusv3::AddChecksum(uint8_t *frame, int length)
{
    if (length < 1 || length > 255)
        return 0;
    frame[length] = RuvobusChecksum(frame, size_t(length));
    FLastRequest.append(char(frame[length]));
    return length + 1;
}

TBusStackTemplate::TRequestKey TRuvobusv3::RequestKey() const
{
    TRequestKey k;
    const auto B = [this](qsizetype i) { return uint8_t(FLastRequest[i]); };
    const uint8_t command = HexToByte(FCommand.Befehl);
    k.function = command;
    k.unit = B(2);
    k.device = B(1) & 0x1F;
    // FF is answered by nobody.
    k.answerless = command == 0xFF;
    // A group or an address 00 (the broadcast 00/00 among them) lets any
    // device answer, and every device it reaches may.
    k.anyDevice = k.unit == 0 || k.device == 0;
    k.severalAnswers = k.anyDevice;
    // The parameter number of 00 and 07, which their replies repeat; the
    // broadcast read carries none (its frame is the header and the checksum).
    if ((command == 0x00 || command == 0x07) && FLastRequest.size() > 4)
        k.item = B(3);
    return k;
}

bool TRuvobusv3::Answers(const TRequestKey &k, qsizetype length) const
{
    const auto B = [this](qsizetype i) { return uint8_t(FReceive[i]); };
    const uint8_t d = B(1) >> 5;
    const int n = B(0) >> 5;
    if (d != k.function)
        return false;
    if (!k.anyDevice && (B(2) != k.unit || (B(1) & 0x1F) != k.device))
        return false;
    switch (d) {
    case 0:
        // With two data bytes the reply names the parameter; the one-byte
        // reply answers parameter 00 or the broadcast read.
        if (n == 2)
            return k.item < 0 || (length > 4 && B(4) == k.item);
        return k.item <= 0;
    case 7:
        return k.item < 0 || (length > 4 && B(4) == k.item);
    default:
        return true;
    }
}

// The fields of the reply text, as the frame's bytes they show. Only bytes
// of the frame: a field that would lie behind it stays out.
struct TRuvobusv3::TReplyFields
{
    struct TBytes
    {
        qsizetype from = 0, count = 0;
        bool blanks = false; // a blank after every byte
    };
    TBytes adresse, daten;
    const char *adresseText = "";
    const char *bereichText = "";
    bool bereichIsCount = false;
    bool broadcastRead = false;
};

bool TRuvobusv3::ReplyFields(uint8_t d, int n, TReplyFields &f) const
{
    switch (d) {
    case 0:
        if (n == 2) {
            f.adresse = {4, 1};
            f.daten = {3, 1};
        } else if (LastRequestByte(3) == 0) {
            f.adresseText = "00";
            f.daten = {3, 1};
        } else if (FLastRequest.size() == 4) {
            f.adresseText = "00";
        } else {
            // A short parameter reply to a request that asked for a
            // numbered parameter (or to none at all): not a reply.
            return false;
        }
        f.broadcastRead = FLastRequest.size() == 4 && std::memcmp(FLastRequest.constData(), BroadcastRead, 4) == 0;
        break;
    case 1:
        f.daten = {3, 1, true};
        f.bereichText = "01";
        break;
    case 3:
        f.bereichText = "00";
        break;
    case 5:
        f.adresse = {4, 2};
        f.daten = {3, n, true};
        f.bereichIsCount = true;
        break;
    case 7:
        f.adresse = {4, 1};
        f.daten = {3, 1, true};
        f.bereichText = "01";
        break;
    default: // 2, 6: acknowledgements without content
        break;
    }
    return true;
}

void TRuvobusv3::DeliverFrame(const TReplyFields &f, uint8_t d, int n, qsizetype length)
{
    const uint8_t group = uint8_t(FReceive[2]);
    const uint8_t address = uint8_t(FReceive[1]) & 0x1F;
    // Reply text and fan address are written straight into the arrays
    // the reply callback receives: a reception allocates nothing.
    const char *frame = FReceive.constData();
    const char befehl[2] = {'0', char('0' + d)};
    TAnswer answer;
    TTextWriter text(answer, int(sizeof answer));
    text.Text(ReplyAdresse);
    text.Text(f.adresseText);
    text.HexBytes(frame, length, f.adresse.from, f.adresse.count, false);
    text.Text(ReplyBefehl);
    text.Text(std::string_view(befehl, 2));
    text.Text(ReplyDaten);
    if (f.broadcastRead) {
        // The broadcast read answers with the fan's group and address.
        text.Hex(group);
        text.Text(" ");
        text.Hex(address);
    } else {
        text.HexBytes(frame, length, f.daten.from, f.daten.count, f.daten.blanks);
    }
    text.Text(ReplyBereich);
    text.Text(f.bereichText);
    if (f.bereichIsCount)
        text.Hex(uint8_t(n));
    text.Text(ReplyTail);
    text.Finish();

    // "gg/aa" of the replying fan; blank after a broadcast read.
    const char replying[5] = {HexDigit(group >> 4), HexDigit(group & 0x0F), '/', HexDigit(address >> 4),
                              HexDigit(address & 0x0F)};
    TAddress fan;
    TTextWriter fanText(fan, int(sizeof fan));
    if (!f.broadcastRead)
        fanText.Text(std::string_view(replying, 5));
    fanText.Finish();
    Drop(length);
    // A reply of another device than the one asked never gets here.
    Deliver(fan, QLatin1StringView(befehl, 2), answer, 0, [] { return QStringList(); });
}

void TRuvobusv3::CutFrames()
{
    bool sized = false;
    while (!Closed() && FReceive.size() >= MinimumFrame()) {
        auto B = [this](qsizetype i) { return uint8_t(FReceive[i]); };
        if (B(0) & 0x04) {
            Drop(1); // requests and echoes have this bit; replies never
            continue;
        }
        const uint8_t d = B(1) >> 5;
        const int n = B(0) >> 5;
        qsizetype length = 0;
        switch (d) {
        case 0: length = 4 + n; break;
        case 1: length = 5; break;
        case 2: case 3: case 6: length = 4; break;
        case 5: length = 4 + n; break;
        case 7: length = 6; break;
        default: {
            // Command 4 is no reply.
            const bool alone = FReceive.size() == MinimumFrame();
            Drop(1);
            if (!sized || alone)
                MarkFaulty();
            continue;
        }
        }
        sized = true;
        if (FReceive.size() < length)
            return;
        const auto *bytes = reinterpret_cast<const uint8_t *>(FReceive.constData());
        if (RuvobusChecksum(bytes, size_t(length - 1)) != B(length - 1)) {
            if (length == FReceive.size())
                MarkFaulty();
            Drop(1);
            continue;
        }
        const TReplyFate fate = TakeReply(length);
        if (fate == TReplyFate::Hold)
            return;
        if (fate == TReplyFate::Drop) {
            Drop(length);
            continue;
        }
        TReplyFields fields;
        if (!ReplyFields(d, n, fields)) {
            MarkFaulty();
            Drop(length);
            continue;
        }
        DeliverFrame(fields, d, n, length);
    }
}

} // namespace buslib
