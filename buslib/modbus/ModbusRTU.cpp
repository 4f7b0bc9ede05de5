#include "buslib/modbus/ModbusRTU.h"

#include "buslib/busstack/BusStackLibrary.h"
#include "buslib/common/BusHex.h"
#include "buslib/common/Eventlog.h"

#include <algorithm>

namespace buslib {

namespace {

constexpr int MaxFrame = 255;

bool IsModbusFunction(uint8_t fn)
{
    switch (fn) {
    case 0x03: case 0x04: case 0x06: case 0x08: case 0x10: case 0x43: case 0x46:
        return true;
    default:
        return false;
    }
}

QString BytesHex(const QByteArray &bytes, qsizetype from, qsizetype count, bool blankAfterEach)
{
    QString s;
    s.reserve(count > 0 ? count * (blankAfterEach ? 3 : 2) : 0);
    for (qsizetype i = from; i < from + count && i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        s += QLatin1Char(HexDigit(b >> 4));
        s += QLatin1Char(HexDigit(b));
        if (blankAfterEach)
            s += QLatin1Char(' ');
    }
    return s;
}

} // namespace

namespace {

// The CRC of each byte value, so that a frame costs one look-up per byte.
struct TCrcTable
{
    uint16_t entry[256];
    constexpr TCrcTable() : entry()
    {
        for (int v = 0; v < 256; ++v) {
            uint16_t crc = uint16_t(v);
            for (int b = 0; b < 8; ++b)
                crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
            entry[v] = crc;
        }
    }
};

constexpr TCrcTable CrcTable;

} // namespace

uint16_t ModbusCrc(const uint8_t *data, size_t length)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length && i < size_t(MaxFrame); ++i)
        crc = uint16_t((crc >> 8) ^ CrcTable.entry[(crc ^ data[i]) & 0xFF]);
    return crc;
}

TModbus::TModbus(TBusStackLibrary &library, const TConnectionParams &params)
    : TBusStackTemplate(library, params), FErrorTimer(std::make_unique<QTimer>()),
      FIncompleteTimer(std::make_unique<QTimer>())
{
    for (QTimer *t : {FErrorTimer.get(), FIncompleteTimer.get()}) {
        t->setInterval(SupervisionMs);
        t->setSingleShot(false);
        QObject::connect(t, &QTimer::timeout, [this] { TimerExpired(); });
    }
}

TModbus::~TModbus()
{
    FErrorTimer.reset();
    FIncompleteTimer.reset();
}

void TModbus::SetDataCrashDetection(bool on)
{
    FDataCrash = on;
    FMinimumFrame = 5;
}

void TModbus::BeforeSend()
{
    FErrorTimer->stop();
    FIncompleteTimer->stop();
}

void TModbus::ShortReception()
{
    // In data-crash mode an unfinished reception is reported even when it
    // never reached the length of the smallest frame.
    StartTimer(*FIncompleteTimer);
}

void TModbus::StartTimer(QTimer &timer)
{
    // Supervision runs only in data-crash mode; a running timer keeps its start.
    if (FDataCrash && !timer.isActive())
        timer.start();
}

void TModbus::TimerExpired()
{
    // One report covers the whole reception: the other timer, started by a
    // later piece of the same reception, must not report it a second time.
    FErrorTimer->stop();
    FIncompleteTimer->stop();
    FReceive.clear();
    DeliverDataCrash();
}

int TModbus::BuildRequest(uint8_t *f)
{
    const TBusCommand &c = FCommand;
    const QString &device = FLastDevice;
    const bool bySerial = c.Befehl == QLatin1String("43") || c.Befehl == QLatin1String("46");
    if (!IsHex(device) || !IsHex(c.Befehl) || device.size() != (bySerial ? 14 : 2))
        return RefuseRequest();
    if (c.Befehl.size() != 2)
        return RefuseRequest();
    const uint8_t fn = HexToByte(c.Befehl);
    if (!IsModbusFunction(fn))
        return RefuseRequest();
    if (!IsHex(c.Daten) || !IsHex(c.Bereich))
        return RefuseRequest();
    if (!IsHex(c.Adresse) && c.Adresse.size() != 4)
        return RefuseRequest();

    int n = 0;
    f[n++] = HexToByte(QStringView(device).left(2));
    f[n++] = fn;
    if (device.size() == 14)
        for (int i = 0; i < 6; ++i)
            f[n++] = HexToByte(QStringView(device).mid(2 + 2 * i, 2));
    if (c.Adresse.size() == 4) {
        const uint16_t w = HexToWord(c.Adresse);
        f[n++] = uint8_t(w >> 8);
        f[n++] = uint8_t(w & 0xFF);
    }
    if (c.Bereich.size() == 4) {
        const uint16_t w = HexToWord(c.Bereich);
        f[n++] = uint8_t(w >> 8);
        f[n++] = uint8_t(w & 0xFF);
    }
    if (fn == 0x10)
        f[n++] = uint8_t(HexToWord(c.Bereich) * 2);
    if (!c.Daten.isEmpty() && (c.Daten.size() % 4 == 0 || (fn == 0x08 && c.Daten.size() % 2 == 0))) {
        // Leave room for the CRC: a request longer than a Modbus frame is refused.
        if (n + c.Daten.size() / 2 > MaxFrame - 1)
            return RefuseRequest();
        for (qsizetype i = 0; i < c.Daten.size(); i += 2)
            f[n++] = HexToByte(QStringView(c.Daten).mid(i, 2));
    }
    StoreRequest(f, n);
    return n;
}

TBusStackTemplate::TRequestKey TModbus::RequestKey() const
{
    // The frame as BuildRequest laid it out: slave, function, the serial
    // number (43, 46), the register address and the count when the text
    // gave them.
    TRequestKey k;
    const auto B = [this](qsizetype i) { return uint8_t(FLastRequest[i]); };
    k.unit = B(0);
    k.function = B(1);
    qsizetype at = 2;
    const bool bySerial = k.function == 0x43 || k.function == 0x46;
    bool zeroInSerial = false;
    if (bySerial) {
        for (size_t i = 0; i < 6; ++i) {
            k.serial[i] = B(qsizetype(2 + i));
            zeroInSerial = zeroInSerial || k.serial[i] == 0;
        }
        at = 8;
    }
    if (FCommand.Adresse.size() == 4) {
        k.item = B(at) << 8 | B(at + 1);
        at += 2;
    }
    if (FCommand.Bereich.size() == 4)
        k.count = B(at) << 8 | B(at + 1);
    const bool allZero = bySerial && std::all_of(k.serial.begin(), k.serial.end(), [](uint8_t b) { return b == 0; });
    // Slave 0 is a broadcast, and 46 to the all-zero serial number reaches
    // every device: nobody answers.
    k.answerless = (!bySerial && k.unit == 0) || (k.function == 0x46 && allZero);
    // A 43 to slave 247 or with zero bytes in the serial number is a
    // search: every matching device answers.
    k.severalAnswers = k.function == 0x43 && (k.unit == 0xF7 || zeroInSerial);
    return k;
}

bool TModbus::Answers(const TRequestKey &k, qsizetype length) const
{
    const auto B = [this](qsizetype i) { return uint8_t(FReceive[i]); };
    const bool exception = (B(1) & 0x80) != 0;
    const uint8_t fn = B(1) & 0x7F;
    if (fn != k.function)
        return false;
    const auto word = [&](qsizetype i) { return int32_t(B(i) << 8 | B(i + 1)); };
    if (fn == 0x43 || fn == 0x46) {
        // Addressed by the serial number, which the reply carries.
        if (length < 8)
            return false;
        for (size_t i = 0; i < 6; ++i)
            if (k.serial[i] != 0 && k.serial[i] != B(qsizetype(2 + i)))
                return false;
        if (fn == 0x43)
            return k.count < 0 || B(8) == uint8_t(k.count * 2);
        return k.item < 0 || (length >= 10 && word(8) == k.item);
    }
    if (B(0) != k.unit)
        return false;
    if (exception)
        return true; // an exception reply carries nothing more of the request
    switch (fn) {
    case 0x03:
    case 0x04:
        return k.count < 0 || B(2) == uint8_t(k.count * 2);
    case 0x06:
    case 0x08:
        return k.item < 0 || word(2) == k.item;
    case 0x10:
        return (k.item < 0 || word(2) == k.item) && (k.count < 0 || word(4) == k.count);
    default:
        return true;
    }
}

int TModbus::AddChecksum(uint8_t *frame, int length)
{
    if (length < 1 || length > 254)
        return 0;
    const uint16_t crc = ModbusCrc(frame, size_t(length));
    frame[length] = uint8_t(crc & 0xFF);
    frame[length + 1] = uint8_t(crc >> 8);
    FLastRequest.append(char(frame[length]));
    FLastRequest.append(char(frame[length + 1]));
    return length + 2;
}

TModbus::TCut TModbus::SizeFrame(uint8_t fn, bool exception, qsizetype &length, int &count) const
{
    switch (fn) {
    case 0x03:
    case 0x04:
        count = exception ? 0 : uint8_t(FReceive[2]);
        length = 5 + count;
        return TCut::Sized;
    case 0x06:
        count = exception ? 0 : 2;
        length = exception ? 5 : 8;
        return TCut::Sized;
    case 0x08:
        // The reply is as long as the request; without a usable 08
        // request there is no length to wait for.
        length = FLastRequest.size();
        count = int(length) - 6;
        return count > 0 && uint8_t(FLastRequest[1]) == 0x08 ? TCut::Sized : TCut::Unknown;
    case 0x10:
        length = exception ? 5 : 8;
        return TCut::Sized;
    case 0x43:
        if (exception)
            return TCut::ExceptionFrame;
        if (FReceive.size() < 9)
            return TCut::WaitForHeader;
        count = uint8_t(FReceive[8]);
        length = 11 + count;
        return TCut::Sized;
    case 0x46:
        if (exception)
            return TCut::ExceptionFrame;
        count = 2;
        length = 14;
        return TCut::Sized;
    default:
        return TCut::Unknown;
    }
}

void TModbus::CutFrames()
{
    bool sized = false; // a frame length was found in this call
    while (!Closed() && FReceive.size() >= FMinimumFrame) {
        auto B = [this](qsizetype i) { return uint8_t(FReceive[i]); };
        // The exception mark belongs to this frame only.
        bool exception = false;
        uint8_t fn = B(1);
        if (fn & 0x80) {
            exception = true;
            fn &= 0x7F;
        }
        qsizetype length = 0;
        int count = 0;
        switch (SizeFrame(fn, exception, length, count)) {
        case TCut::Sized:
            break;
        case TCut::ExceptionFrame:
            Drop(5);
            continue;
        case TCut::WaitForHeader:
            StartTimer(*FErrorTimer);
            return;
        case TCut::Unknown: {
            const bool alone = FReceive.size() == FMinimumFrame;
            Drop(1);
            if (FDataCrash) {
                StartTimer(*FErrorTimer);
                return;
            }
            if (!sized || alone)
                MarkFaulty();
            continue;
        }
        }
        sized = true;
        if (length > MaxFrame) {
            if (FDataCrash) {
                StartTimer(*FErrorTimer);
                return;
            }
            Drop(1);
            continue;
        }
        if (FReceive.size() < length) {
            StartTimer(*FIncompleteTimer);
            return;
        }
        const auto *bytes = reinterpret_cast<const uint8_t *>(FReceive.constData());
        const uint16_t crc = ModbusCrc(bytes, size_t(length - 2));
        if (crc != (B(length - 2) | (B(length - 1) << 8))) {
            if (length == FReceive.size())
                MarkFaulty();
            if (FDataCrash) {
                if (fn == 0x03 || fn == 0x04 || fn == 0x43)
                    FReceive.clear();
                else
                    Drop(length);
                StartTimer(*FErrorTimer);
                return;
            }
            Drop(1);
            continue;
        }
        // A whole frame, the answer or not: no unfinished reception.
        const TReplyFate fate = TakeReply(length);
        if (fate != TReplyFate::Take)
            FIncompleteTimer->stop();
        if (fate == TReplyFate::Hold)
            return;
        if (fate == TReplyFate::Drop) {
            Drop(length);
            continue;
        }
        if (!DeliverFrame(fn, exception, length, count))
            return;
    }
}

void TModbus::WriteReply(TTextWriter &text, uint8_t fn, bool exception, qsizetype length, int count,
                         const char *befehl) const
{
    const char *frame = FReceive.constData();
    const char *request = FLastRequest.constData();
    const qsizetype requestSize = FLastRequest.size();
    text.Text(ReplyAdresse);
    switch (fn) {
    case 0x10:
        text.HexBytes(frame, length, 2, 2, false);
        break;
    case 0x43:
    case 0x46:
        text.HexBytes(request, requestSize, 8, 2, false);
        break;
    default:
        text.HexBytes(request, requestSize, 2, 2, false);
    }
    text.Text(ReplyBefehl);
    text.Text(std::string_view(befehl, 2));
    text.Text(ReplyDaten);
    switch (fn) {
    case 0x03:
    case 0x04:
        text.HexBytes(frame, length, 3, count, true);
        break;
    case 0x06:
    case 0x08:
        text.HexBytes(frame, length, 4, count, true);
        break;
    case 0x43:
        text.HexBytes(frame, length, 9, count, true);
        break;
    case 0x46:
        text.HexBytes(frame, length, 10, count, true);
        break;
    }
    text.Text(ReplyBereich);
    if (fn != 0x10)
        text.Hex(uint8_t(count / 2));
    else if (exception)
        text.Text("0000");
    else
        text.HexBytes(frame, length, 4, 2, false);
    text.Text(ReplyTail);
    text.Finish();
}

bool TModbus::DeliverFrame(uint8_t fn, bool exception, qsizetype length, int count)
{
    auto B = [this](qsizetype i) { return uint8_t(FReceive[i]); };
    // The reply text and fan address are written straight into the arrays
    // the reply callback receives.
    const char befehl[2] = {HexDigit(B(1) >> 4), HexDigit(B(1))};
    TAnswer answer;
    TTextWriter text(answer, int(sizeof answer));
    WriteReply(text, fn, exception, length, count, befehl);
    if (fn == 0x06 && exception)
        MarkFaulty();
    if (text.Overflow()) {
        // More data than a reply text can carry: reported as a faulty
        // frame instead of a cut-off value.
        MarkFaulty();
        FLibrary.Event(EventError, CategorySendReceive, EvFaultyData,
                       {BytesHex(FReceive, 0, length, false), Name()});
        Drop(length);
        if (FDataCrash) {
            StartTimer(*FErrorTimer);
            return false;
        }
        return true;
    }
    TAddress fan;
    TTextWriter address(fan, int(sizeof fan));
    address.Hex(B(0));
    if (fn == 0x43 || fn == 0x46)
        address.HexBytes(FReceive.constData(), length, 2, 6, false);
    address.Finish();
    Drop(length);
    FIncompleteTimer->stop();
    // The inserts of the mismatch event are only built when it is written.
    Deliver(fan, QLatin1StringView(befehl, 2), answer, exception ? 1 : 0, [this] {
        return QStringList{BytesHex(FLastRequest, 0, FLastRequest.size(), false),
                           BytesHex(FReceive, 0, FReceive.size(), false)};
    });
    return true;
}

} // namespace buslib
