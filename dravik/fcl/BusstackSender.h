#pragma once
// Supervised sending of bus command texts to a protocol library: one request
// in flight, a reply time-out timer, two repetitions and then the answer
// "ERR_TIMEOUT". Every reply of the connection arrives here first and goes to
// the interpreter, or to the automatic-addressing handler while that runs.
//
// All waits are timers of the thread that owns the sender (the thread that
// runs the protocol library), so several senders share one event loop.

#include "dravik/fcl/BusstackApi.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

using TInterpretercallback = std::function<void(const QString &FanAddress, const QString &ReceivedData, bool Error)>;
using TAutoAddressCallback = std::function<void(const QString &FanAddress, const QString &ReceivedData, int32_t Error)>;

class TBusstackSender : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMinGapMs = 5; // after a reception, before the next request

    TBusstackSender(tsend SendProc, TInterpretercallback InterpreterCallback, const QString &InterfaceAddress,
                    int32_t Interfacetype, int32_t StackID, int32_t Baudrate, int32_t Timeout,
                    QObject *parent = nullptr);
    ~TBusstackSender() override;

    // Reply supervision interval: the time-out raised to 200 ms (Bluetooth)
    // or 100 ms (others), plus the transfer time of a long frame on a slow
    // Modbus line.
    static int32_t TimeoutInterval(int32_t Interfacetype, int32_t StackID, int32_t Baudrate, int32_t Timeout);
    // Least pause after a reception: 5 ms, on Modbus lines at least the
    // 3.5-character silence that ends a frame.
    static int32_t MinimumGap(int32_t StackID, int32_t Baudrate);
    // The command text with the value of its DATEN key replaced by "***".
    static QString RedactData(const QString &Data);

    // Sends one supervised request. Confidential requests (write keys) never
    // show their data in the log.
    void StackSend(const QString &FanAddress, const QString &Data, bool Confidential = false);
    // Hands the text to the library at once: no supervision, nothing remembered.
    void RawSend(const QString &FanAddress, const QString &Data);
    void SetAutoAddrCallback(TAutoAddressCallback Callback);
    // The connection of this sender's address was not opened for it: nothing
    // goes to the library any more (it would travel over the connection that
    // another strand opened under the same name); requests end with their
    // time-out as a failed send does.
    void Unbind() { FSend = nullptr; }

    // The callbacks to register with createConnection, both with
    // CallbackObject() as their object. The object is a token, not a pointer:
    // a library that calls back after the sender is gone reaches nothing.
    static void AnswerCallback(void *object, const TAddress *wandler, const TAddress *fanadress, const TAnswer *data,
                               uint8_t errorreply);
    static void TCPEventCallback(void *object, int32_t errCode, int32_t socketError);
    void *CallbackObject() const { return reinterpret_cast<void *>(FToken); }
    void SetTCPEventCallback(std::function<void(int32_t, int32_t)> Callback) { FTCPEvents = std::move(Callback); }

    int32_t Interval() const { return FTimeoutMs; }
    int32_t Gap() const { return FGapMs; }
    bool Outstanding() const { return FOutstanding; }
    const QString &InterfaceAddress() const { return FCommandInterface; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void OnAnswer(const QString &FanAddress, const QString &Data, uint8_t ErrorReply);
    void OnTimeout();
    void OnTimeoutTimer();
    void ArmTimeout();
    void DisarmTimeout();
    void DoSend();
    void Deliver(const QString &FanAddress, const QString &Data, bool Error);
    void CallSend(const QString &FanAddress, const QString &Data);
    const QString &ReplyFanText(const TAddress &Fan);

    QTimer FTimeoutTimer;
    int32_t FTimeoutMs = 0;
    QElapsedTimer FClock;
    qint64 FDeadlineNs = 0;    // on FClock: the end of the request's supervision
    bool FSupervising = false; // a request (or its repetition) is supervised
    // The pause after a reply; a basic timer, which runs every request
    // without a signal.
    QBasicTimer FGapTimer;
    tsend FSend = nullptr;
    TInterpretercallback FinterpreterCallback;
    QString FCommandInterface;
    TAddress FInterfaceArray; // FCommandInterface as the library takes it
    // The fan address of the last reply as text: a strand's replies come
    // from the same few fans over and over.
    TAddress FReplyFan{};
    QString FReplyFanText;
    bool FReplyFanKnown = false;
    QString FLastFanAddressSent;
    QString FLastDataSent;
    bool FLastConfidential = false;
    int32_t FSendRepeatCount = 0;
    QElapsedTimer FLastReceiveTime;
    TAutoAddressCallback FAutoAddrCallback;
    int32_t FGapMs = kMinGapMs;
    bool FOutstanding = false;       // a supervised request waits for its reply
    bool FOutstandingAtAutoAddr = false;
    uintptr_t FToken = 0;
    std::function<void(int32_t, int32_t)> FTCPEvents;

    static TBusstackSender *Lookup(void *object);
};
