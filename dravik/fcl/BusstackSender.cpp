#include "dravik/fcl/BusstackSender.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QRegularExpression>
#include <QTimerEvent>

#include <mutex>
#include <unordered_map>

#include <cmath>
#include <cstring>
#include <exception>

namespace {
const QString kCategory = QStringLiteral("BusstackSender");

// Live senders by token. All calls come on the thread of the library, but the
// table is shared by every strand, so it is locked.
std::mutex gLiveLock;
std::unordered_map<uintptr_t, TBusstackSender *> gLive;
uintptr_t gNextToken = 1;
} // namespace

TBusstackSender *TBusstackSender::Lookup(void *object)
{
    std::lock_guard<std::mutex> lock(gLiveLock);
    const auto it = gLive.find(reinterpret_cast<uintptr_t>(object));
    return it == gLive.end() ? nullptr : it->second;
}

TBusstackSender::TBusstackSender(tsend SendProc, TInterpretercallback InterpreterCallback,
                                 const QString &InterfaceAddress, int32_t Interfacetype, int32_t StackID,
                                 int32_t Baudrate, int32_t Timeout, QObject *parent)
    : QObject(parent), FSend(SendProc), FinterpreterCallback(std::move(InterpreterCallback)),
      FCommandInterface(InterfaceAddress)
{
    StringToAddress(FCommandInterface, FInterfaceArray);
    {
        std::lock_guard<std::mutex> lock(gLiveLock);
        FToken = gNextToken++;
        gLive[FToken] = this;
    }
    FTimeoutTimer.setSingleShot(true);
    FTimeoutTimer.setTimerType(Qt::PreciseTimer);
    FTimeoutMs = TimeoutInterval(Interfacetype, StackID, Baudrate, Timeout);
    FTimeoutTimer.setInterval(FTimeoutMs);
    connect(&FTimeoutTimer, &QTimer::timeout, this, &TBusstackSender::OnTimeoutTimer);
    FClock.start();
    FGapMs = MinimumGap(StackID, Baudrate);
    Log()->Send(TLogging::LevelDetail, kCategory,
                QStringLiteral("Kommunikationstimeout ist: %1 ms").arg(FTimeoutMs));
}

TBusstackSender::~TBusstackSender()
{
    {
        std::lock_guard<std::mutex> lock(gLiveLock);
        gLive.erase(FToken);
    }
    FSend = nullptr;
}

int32_t TBusstackSender::TimeoutInterval(int32_t Interfacetype, int32_t StackID, int32_t Baudrate, int32_t Timeout)
{
    const uint16_t floor = Interfacetype == ComTypeBluetooth ? 200 : 100;
    int32_t interval = uint16_t(Timeout) < floor ? floor : uint16_t(Timeout);
    // A baud rate of 0 (unset) adds nothing instead of dividing by zero.
    if (StackID == 2 && Baudrate > 0 && Baudrate < 19200)
        interval += int32_t(std::nearbyint(440.0 / Baudrate * 1000.0));
    return interval;
}

int32_t TBusstackSender::MinimumGap(int32_t StackID, int32_t Baudrate)
{
    if (StackID != 2 || Baudrate <= 0)
        return kMinGapMs;
    // 3.5 characters of 11 bits each (start, 8 data, parity or second stop, stop).
    const int32_t silence = int32_t(std::ceil(3.5 * 11.0 * 1000.0 / Baudrate));
    return std::max(kMinGapMs, silence);
}

QString TBusstackSender::RedactData(const QString &Data)
{
    static const QRegularExpression daten(QStringLiteral("(DATEN\\s*=)[^;]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString s = Data;
    s.replace(daten, QStringLiteral("\\1***"));
    return s;
}

void TBusstackSender::CallSend(const QString &FanAddress, const QString &Data)
{
    if (!FSend)
        return;
    TAddress intf;
    TAddress fan;
    TAnswer text;
    std::memcpy(intf, FInterfaceArray, sizeof intf);
    StringToAddress(FanAddress, fan);
    StringToAnswer(Data, text);
    FSend(&intf, &fan, &text); // a failed send is noticed by its time-out
}

const QString &TBusstackSender::ReplyFanText(const TAddress &Fan)
{
    if (!FReplyFanKnown || std::memcmp(Fan, FReplyFan, sizeof FReplyFan) != 0) {
        std::memcpy(FReplyFan, Fan, sizeof FReplyFan);
        FReplyFanText = AddressToString(Fan);
        FReplyFanKnown = true;
    }
    return FReplyFanText;
}

void TBusstackSender::StackSend(const QString &FanAddress, const QString &Data, bool Confidential)
{
    DisarmTimeout();
    FSendRepeatCount = 1;
    FLastFanAddressSent = FanAddress;
    FLastDataSent = Data;
    FLastConfidential = Confidential;
    // Half-duplex devices need a pause after their reply before the next
    // request; the wait is a timer so the shared event loop keeps running.
    const qint64 gapNs = qint64(FGapMs) * 1000000;
    const qint64 sinceNs = FLastReceiveTime.isValid() ? FLastReceiveTime.nsecsElapsed() : gapNs;
    if (sinceNs < gapNs) {
        FGapTimer.start(int((gapNs - sinceNs + 999999) / 1000000), Qt::PreciseTimer, this);
        return;
    }
    DoSend();
}

void TBusstackSender::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != FGapTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    DoSend();
}

void TBusstackSender::DoSend()
{
    FGapTimer.stop();
    FOutstanding = true;
    CallSend(FLastFanAddressSent, FLastDataSent);
    if (!FAutoAddrCallback)
        ArmTimeout();
}

void TBusstackSender::RawSend(const QString &FanAddress, const QString &Data)
{
    CallSend(FanAddress, Data);
}

// The supervision of a request ends at its deadline. Its timer is not set
// anew for every request, which costs a timer registration each: a timer
// that is still running from an earlier request fires before the new
// deadline and is then set for the time that is left.
void TBusstackSender::ArmTimeout()
{
    FDeadlineNs = FClock.nsecsElapsed() + qint64(FTimeoutMs) * 1000000;
    FSupervising = true;
    if (!FTimeoutTimer.isActive())
        FTimeoutTimer.start(FTimeoutMs);
}

void TBusstackSender::DisarmTimeout()
{
    FSupervising = false;
}

void TBusstackSender::OnTimeoutTimer()
{
    if (!FSupervising)
        return;
    const qint64 leftNs = FDeadlineNs - FClock.nsecsElapsed();
    if (leftNs > 0) {
        FTimeoutTimer.start(int((leftNs + 999999) / 1000000));
        return;
    }
    OnTimeout();
}

void TBusstackSender::OnTimeout()
{
    DisarmTimeout();
    if (FSendRepeatCount > 2) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Timeout beim Senden"));
        FOutstanding = false;
        Deliver(FLastFanAddressSent, QStringLiteral("ERR_TIMEOUT"), true);
        return;
    }
    Log()->Send(TLogging::LevelWarning, kCategory,
                QStringLiteral("Warnung: Befehl ")
                    + (FLastConfidential ? RedactData(FLastDataSent) : FLastDataSent)
                    + QStringLiteral(" muss wiederholt werden"));
    ArmTimeout();
    CallSend(FLastFanAddressSent, FLastDataSent);
    ++FSendRepeatCount;
}

void TBusstackSender::AnswerCallback(void *object, const TAddress *wandler, const TAddress *fanadress,
                                     const TAnswer *data, uint8_t errorreply)
{
    TBusstackSender *self = Lookup(object);
    if (!self)
        return;
    (void)wandler;
    try {
        self->OnAnswer(fanadress ? QString(self->ReplyFanText(*fanadress)) : QString(),
                       data ? AnswerToString(*data) : QString(), errorreply);
    } catch (const std::exception &e) {
        Log()->SendException(kCategory, QStringLiteral("Fehler beim Empfang"), e);
    } catch (...) {
        // nothing may travel back into the library
    }
}

void TBusstackSender::TCPEventCallback(void *object, int32_t errCode, int32_t socketError)
{
    TBusstackSender *self = Lookup(object);
    if (!self || !self->FTCPEvents)
        return;
    try {
        self->FTCPEvents(errCode, socketError);
    } catch (...) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei TCP-Ereignis"));
    }
}

void TBusstackSender::OnAnswer(const QString &FanAddress, const QString &Data, uint8_t ErrorReply)
{
    FLastReceiveTime.start();
    if (FAutoAddrCallback) {
        FAutoAddrCallback(FanAddress, Data, ErrorReply);
        return;
    }
    DisarmTimeout();
    // A reply with no request waiting (late after a time-out, or unsolicited)
    // would otherwise be taken as the answer to the next command.
    if (!FOutstanding) {
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("Antwort ohne ausstehende Anfrage verworfen: ") + FanAddress + QStringLiteral(" ")
                        + Data.left(300));
        return;
    }
    FOutstanding = false;
    bool error = false;
    if (ErrorReply == BUSSTACK_REPLY_FAILURE) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Busstack meldet fehlerhaftes Telegramm: ") + Data);
        error = true;
    }
    Deliver(FanAddress, Data, error);
}

void TBusstackSender::Deliver(const QString &FanAddress, const QString &Data, bool Error)
{
    if (!FinterpreterCallback)
        return;
    try {
        FinterpreterCallback(FanAddress, Data, Error);
    } catch (...) {
        try {
            FinterpreterCallback(FLastFanAddressSent, QStringLiteral("ERR_TIMEOUT"), true);
        } catch (const std::exception &e) {
            Log()->SendException(kCategory, QStringLiteral("Fehler beim Empfang: Aufruf Callback"), e);
        } catch (...) {
            Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler beim Empfang: Aufruf Callback"));
        }
    }
}

void TBusstackSender::SetAutoAddrCallback(TAutoAddressCallback Callback)
{
    if (Callback) {
        FAutoAddrCallback = std::move(Callback);
        DisarmTimeout();
        FOutstandingAtAutoAddr = FOutstanding;
        return;
    }
    FAutoAddrCallback = nullptr;
    // Answer the request that was outstanding when the automatic addressing
    // began: one interval from now it ends with ERR_TIMEOUT.
    if (FOutstandingAtAutoAddr) {
        FOutstanding = true;
        FSendRepeatCount = 4;
        ArmTimeout();
    }
    FOutstandingAtAutoAddr = false;
}
