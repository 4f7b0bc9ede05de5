#include "buslib/busstack/BusStackTemplate.h"

#include "buslib/busstack/BusStackLibrary.h"
#include "buslib/busstack/PassThrough.h"
#include "buslib/common/BusHex.h"
#include "buslib/common/Eventlog.h"
#include "buslib/common/StringTools.h"
#include "buslib/include/ruvocomlibrary.h"

#include <QTimer>

#include <cstring>
#include <exception>

namespace buslib {

namespace {

// "host:port": the part after the first ":" is the port number. A port that
// is not a number up to 65535 is refused rather than cut to another port.
bool SplitHostPort(const QString &name, QString &host, uint16_t &port)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    host = colon < 0 ? name : name.left(colon);
    port = 0;
    if (colon < 0)
        return true;
    bool ok = false;
    const uint value = name.mid(colon + 1).toUInt(&ok);
    if (!ok || value > 0xFFFF)
        return false;
    port = uint16_t(value);
    return true;
}

int32_t OpenByName(int32_t type, const QString &name, uint16_t port, void *object,
                   TReceiveCallback callback)
{
    TAddress a;
    StringToAddress(name, a);
    return ruvocom_init_connection(type, &a, port, callback, object);
}

} // namespace

TBusStackTemplate::TBusStackTemplate(TBusStackLibrary &library, const TConnectionParams &p)
    : FLibrary(library), FComType(p.ComType), FName(p.Name.trimmed()), FPcName(p.PcName.trimmed()),
      FCallback(p.Callback), FCallbackObject(p.CallbackObject), FTcpEvent(p.TcpEvent), FTcpEventObject(p.TcpEventObject),
      FBaud(p.Baud), FDataBits(p.DataBits), FStopBits(p.StopBits), FParity(p.Parity)
{
    try {
        StringToAddress(FName, FWandler);
        FWandlerFits = true;
    } catch (const std::exception &) {
        // Every reply of this connection is then a faulty frame.
    }
    FSettleTimer = std::make_unique<QTimer>();
    FSettleTimer->setSingleShot(true);
    FSettleTimer->setInterval(kSettleMs);
    QObject::connect(FSettleTimer.get(), &QTimer::timeout, [this] { SettleExpired(); });
}

TBusStackTemplate::~TBusStackTemplate()
{
    try {
        ruvocom_close_connection(FHandle);
    } catch (...) {
        FLibrary.Event(EventError, CategoryStartEnd, EvDisconnectFailed);
    }
}

void TBusStackTemplate::CloseTransport()
{
    ruvocom_close_connection(FHandle);
    FHandle = NoHandle;
}

void TBusStackTemplate::ReceiveTrampoline(void *object, const uint8_t *buffer, int32_t count, const TAddress *)
{
    static_cast<TBusStackTemplate *>(object)->DataReceived(buffer, count);
}

void TBusStackTemplate::TcpTrampoline(void *object, uint16_t, int32_t status, int32_t socketError)
{
    auto *self = static_cast<TBusStackTemplate *>(object);
    // A TCP session began or ended: nothing sent before can be answered.
    self->ForgetRequests();
    if (self->FTcpEvent)
        self->FTcpEvent(self->FTcpEventObject, status, socketError);
}

int32_t TBusStackTemplate::Open()
{
    int32_t handle = 0;
    int32_t result = RC_OK;
    bool udpOk = false;
    // Serial settings for the transport: stop bits 0 one, 2 two.
    const uint16_t stop = FStopBits == 0 ? 0 : 2;
    try {
        switch (FComType) {
        case ComTypeRS232:
        case ComTypeUSB:
            // Settings the transport would refuse as a whole would leave the
            // line at its defaults behind a connection reported as made.
            if (FParity < 0 || FParity > 4 || (FDataBits != 7 && FDataBits != 8))
                return RC_INVALID_VALUE;
            handle = OpenByName(FComType, FName, 0, this, &ReceiveTrampoline);
            if (FComType == ComTypeUSB && FLibrary.Identity().TraceUsbStopBits)
                DebugTrace("modbus", QStringLiteral("MODBUS.DLL Stoppbits: ") + QString::number(FStopBits));
            if (handle >= RUVOCOM_FIRST_HANDLE)
                ruvocom_set_communication_params(handle, FBaud, uint16_t(FParity), uint16_t(FDataBits), stop);
            break;
        case ComTypeUDP: {
            QString host;
            uint16_t port = 0;
            if (!SplitHostPort(FName, host, port))
                return RC_CONNECT_FAILED;
            handle = OpenByName(ComTypeUDP, host, port, this, &ReceiveTrampoline);
            if (!FLibrary.UdpListenerStarted) {
                QString local;
                uint16_t localPort = 0;
                if (!SplitHostPort(FPcName, local, localPort))
                    return RC_CONNECT_FAILED;
                TAddress a;
                StringToAddress(local, a);
                result = ruvocom_init_udp_receive(&a, localPort);
                if (result == RC_OK)
                    FLibrary.UdpListenerStarted = true;
            }
            udpOk = FLibrary.UdpListenerStarted;
            break;
        }
        case ComTypeTCP: {
            QString host;
            uint16_t port = 0;
            if (!SplitHostPort(FName, host, port))
                return RC_CONNECT_FAILED;
            handle = OpenByName(ComTypeTCP, host, port, this, &ReceiveTrampoline);
            if (handle >= RUVOCOM_FIRST_HANDLE)
                ruvocom_init_tcp_eventchannel(handle, &TcpTrampoline, this);
            break;
        }
        case ComTypeBluetooth:
            handle = OpenByName(ComTypeBluetooth, FName, 0, this, &ReceiveTrampoline);
            break;
        default:
            return RC_WRONG_TYPE;
        }
    } catch (const std::exception &) {
        // A name longer than the transport's array: nothing was opened.
        return RC_CONNECT_FAILED;
    }
    FHandle = uint16_t(handle);
    const bool opened = FComType == ComTypeUDP ? udpOk : handle >= RUVOCOM_FIRST_HANDLE;
    if (!opened) {
        if (FComType == ComTypeUDP)
            return result != RC_OK ? result : RC_CONNECT_FAILED;
        // The transport's value 0 means "nothing opened"; it must not read as success.
        return handle == RC_OK ? RC_CONNECT_FAILED : handle;
    }
    FEchoLine = FComType != ComTypeUDP && ruvocom_has_echo(handle) != 0;
    return RC_OK;
}

int32_t TBusStackTemplate::Send(const QString &fanAddress, const QString &commandText)
{
    BeginSend();
    FRepeatCount = 0;
    FRepeatCurrent = -1;
    FLastDevice = fanAddress;
    QString upper;
    FCommand = ParseBusCommand(commandText, &upper);
    if (FCommand.Befehl.isEmpty())
        return RefuseText(upper);
    return SendCommand();
}

namespace {

bool SameText(const QByteArray &stored, QLatin1StringView text)
{
    return stored.size() == text.size() && std::memcmp(stored.constData(), text.data(), size_t(text.size())) == 0;
}

void StoreText(QByteArray &stored, QLatin1StringView text)
{
    stored.resize(0);
    stored.append(text.data(), text.size());
}

} // namespace

int32_t TBusStackTemplate::Send(QLatin1StringView fanAddress, QLatin1StringView commandText)
{
    BeginSend();
    // A bus is polled with the same requests over and over: a fan and text
    // sent before give the same frame, which is sent again as it was built,
    // without parsing and building, with what the reply is checked against.
    for (int i = 0; i < FRepeatCount; ++i) {
        const TRepeat &r = FRepeats[size_t(i)];
        if (!SameText(r.text, commandText) || !SameText(r.fan, fanAddress))
            continue;
        if (i != FRepeatCurrent) {
            FCommand = r.command;
            FLastDevice = r.device;
            FLastRequest = r.request;
            FKey = r.key;
            FRepeatCurrent = i;
        }
        FEchoExpected = true;
        return SendFrame(reinterpret_cast<const uint8_t *>(FLastRequest.constData()), int(FLastRequest.size()));
    }
    FRepeatCurrent = -1;
    FLastDevice = fanAddress;
    ParseBusCommand(commandText, FCommand);
    if (FCommand.Befehl.isEmpty())
        return RefuseText(QString(commandText).toUpper());
    bool built = false;
    const int32_t result = SendCommand(&built);
    if (built) {
        const int slot = FRepeatNext;
        FRepeatNext = (FRepeatNext + 1) % kRepeatSlots;
        FRepeatCount = std::max(FRepeatCount, slot + 1);
        TRepeat &r = FRepeats[size_t(slot)];
        StoreText(r.fan, fanAddress);
        StoreText(r.text, commandText);
        r.command = FCommand;
        r.device = FLastDevice;
        r.request = FLastRequest;
        r.key = FKey;
        FRepeatCurrent = slot;
    }
    return result;
}

void TBusStackTemplate::BeginSend()
{
    // Emptied, not released: every request's reply reuses the storage.
    FReceive.resize(0);
    // Until a frame goes out, no reply answers this send: a reply to the
    // request before is late now.
    FHasCurrent = false;
    if (FHeldLength > 0) {
        // Nothing came behind the held reply: the line is not working off
        // held requests, and the ones before the current one stay unanswered.
        FSettleTimer->stop();
        FHeldLength = 0;
        if (!FPending.empty())
            FPending.erase(FPending.begin(), FPending.end() - 1);
    }
    BeforeSend();
}

void TBusStackTemplate::ForgetRequests()
{
    FPending.clear();
    FHasCurrent = false;
    FSettleTimer->stop();
    FHeldLength = 0;
    if (!InReceive())
        FReceive.resize(0);
}

int32_t TBusStackTemplate::RefuseText(const QString &upperText)
{
    FLibrary.Event(EventError, CategoryConnect, EvSendFormat, {upperText, FName});
    return 103;
}

int32_t TBusStackTemplate::SendCommand(bool *built)
{
    uint8_t frame[256] = {};
    int length = BuildRequest(frame);
    length = length > 0 ? AddChecksum(frame, length) : 0;
    if (length <= 0)
        return 103; // nothing valid to send
    if (built)
        *built = true;
    FKey = RequestKey();
    return SendFrame(frame, length);
}

void TBusStackTemplate::RememberRequest()
{
    // Kept also when the transport refuses the frame: the request is the
    // current one all the same, and a reply to an earlier one is not its answer.
    if (FPending.size() >= kPendingLimit)
        FPending.pop_front();
    FPending.push_back({FLastRequest, FKey});
    FHasCurrent = true;
}

int32_t TBusStackTemplate::SendFrame(const uint8_t *frame, int length)
{
    RememberRequest();
    const int32_t result = ruvocom_send_data(FHandle, frame, length);
    if (result == RC_OK)
        ++FPacketsSent;
    return result;
}

void TBusStackTemplate::StoreRequest(const uint8_t *frame, int length)
{
    // Room for the checksum, which the protocol appends next; the storage
    // of the previous request is reused.
    FLastRequest.resize(0);
    FLastRequest.reserve(length + 2);
    FLastRequest.append(reinterpret_cast<const char *>(frame), length);
    FEchoExpected = true;
}

void TBusStackTemplate::StripEcho()
{
    qsizetype matched = 0;
    while (matched < FLastRequest.size() && !FReceive.isEmpty()) {
        const bool equal = FReceive.at(0) == FLastRequest.at(matched);
        FReceive.remove(0, 1);
        if (equal)
            ++matched;
    }
}

void TBusStackTemplate::DataReceived(const uint8_t *data, int32_t count)
{
    if (FClosed || !data || count <= 0)
        return;
    ++FReceiveDepth;
    FFaultyThisCall = false;
    FReceive.append(reinterpret_cast<const char *>(data), count);
    if (FHeldLength > 0)
        HeldIsLate();
    bool go = true;
    if (FEchoLine && FEchoExpected) {
        if (FReceive.size() < FLastRequest.size()) {
            go = false;
        } else {
            StripEcho();
            FEchoExpected = false;
        }
    }
    if (go && FReceive.size() >= MinimumFrame())
        CutFrames();
    else if (go && !FReceive.isEmpty())
        ShortReception();
    if (FFaultyThisCall && FPacketsFaulty < FaultyLimit)
        ++FPacketsFaulty;
    FFaultyThisCall = false;
    --FReceiveDepth;
    if (FReceiveDepth == 0 && FClosed)
        FLibrary.ReapClosed();
}

TBusStackTemplate::TReplyFate TBusStackTemplate::TakeReply(qsizetype length)
{
    if (FAcceptHeld) {
        // The held frame, with nothing behind it for the settle time: the
        // line answers the last sending, nothing sent before will be
        // answered any more (a search stays open).
        FAcceptHeld = false;
        FHeldLength = 0;
        const bool search = !FPending.empty() && FPending.back().key.severalAnswers;
        FPending.erase(FPending.begin(), search ? FPending.end() - 1 : FPending.end());
        return TReplyFate::Take;
    }
    // The oldest request the frame fits. A search stays open for further
    // answers only while it is the current request.
    const size_t count = FPending.size();
    size_t found = count;
    for (size_t i = 0; i < count; ++i) {
        const TPending &p = FPending[i];
        if (p.key.answerless || (p.key.severalAnswers && i + 1 != count))
            continue;
        if (Answers(p.key, length)) {
            found = i;
            break;
        }
    }
    if (found == count) {
        // Foreign bytes or a reply to nothing sent.
        MarkFaulty();
        return TReplyFate::Drop;
    }
    // It answers the current request when it fits the last one sent, or an
    // earlier sending of the same request that was repeated since without
    // another request in between, and none of them was answered yet.
    bool current = FHasCurrent;
    for (size_t i = found; current && i < count; ++i)
        current = !FPending[i].answered && FPending[i].request == FLastRequest;
    if (!current) {
        const TPending &last = FPending.back();
        if (FHasCurrent && !last.answered && !last.key.answerless && FReceive.size() == length
            && Answers(last.key, length)) {
            FHeldLength = length;
            FHeldFound = found;
            FSettleTimer->start();
            return TReplyFate::Hold;
        }
        // A late or a second reply: its request and every one sent before
        // it are done.
        FPending.erase(FPending.begin(), FPending.begin() + qsizetype(found) + 1);
        MarkFaulty();
        return TReplyFate::Drop;
    }
    TakeAnswered(found);
    return TReplyFate::Take;
}

void TBusStackTemplate::TakeAnswered(size_t found)
{
    // The sendings up to the one answered are done. Later ones (the host
    // repeated the request) may still be answered: those replies are second
    // ones. A search stays open for the other devices.
    const bool search = FPending[found].key.severalAnswers;
    FPending.erase(FPending.begin(), FPending.begin() + qsizetype(found) + (search ? 0 : 1));
    for (size_t i = search ? 1 : 0; i < FPending.size(); ++i)
        FPending[i].answered = true;
}

void TBusStackTemplate::HeldIsLate()
{
    FSettleTimer->stop();
    FPending.erase(FPending.begin(), FPending.begin() + qsizetype(std::min(FHeldFound + 1, FPending.size())));
    Drop(FHeldLength);
    FHeldLength = 0;
    MarkFaulty();
}

void TBusStackTemplate::SettleExpired()
{
    if (FClosed || FHeldLength == 0 || FReceive.size() < FHeldLength)
        return;
    // Cut again: the held frame at the head is now taken.
    ++FReceiveDepth;
    FFaultyThisCall = false;
    FAcceptHeld = true;
    CutFrames();
    FAcceptHeld = false;
    FHeldLength = 0;
    if (FFaultyThisCall && FPacketsFaulty < FaultyLimit)
        ++FPacketsFaulty;
    FFaultyThisCall = false;
    --FReceiveDepth;
    // Called from this object's timer: a connection closed in the callback
    // is freed by the library's next export call, not under the timer.
}

void TBusStackTemplate::Deliver(const TAddress &fan, QLatin1StringView befehl, const TAnswer &answer,
                                uint8_t errorReply, const std::function<QStringList()> &mismatchInserts)
{
    if (FCommand.Befehl != befehl)
        FLibrary.Event(EventError, CategorySendReceive, EvCommandMismatch, mismatchInserts());
    if (!FWandlerFits) {
        MarkFaulty();
        return;
    }
    ++FReceiveDepth;
    if (FCallback)
        FCallback(FCallbackObject, &FWandler, &fan, &answer, errorReply);
    --FReceiveDepth;
    ++FPacketsReceived;
    FEchoExpected = true;
}

void TBusStackTemplate::DeliverDataCrash()
{
    TAddress wandler, fan;
    TAnswer answer;
    memset(wandler, ' ', sizeof wandler);
    memset(fan, ' ', sizeof fan);
    memset(answer, ' ', sizeof answer);
    ++FReceiveDepth;
    if (FCallback)
        FCallback(FCallbackObject, &wandler, &fan, &answer, 2);
    --FReceiveDepth;
    // Called from one of this object's timers: a connection closed in the
    // callback is freed by the library's next export call, not under the timer.
}

int TBusStackTemplate::RefuseRequest()
{
    FLibrary.Event(EventError, CategorySendReceive, EvRequestInvalid);
    return 0;
}

} // namespace buslib
