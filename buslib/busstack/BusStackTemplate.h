#pragma once
// One connection of a protocol library: opens its transport handle, runs the
// send path (parse, build, checksum, send) and the shared part of the receive
// path (echo stripping, delivery, counters). TModbus and TRuvobusv3 supply
// building, checksum and the cutting of replies.

#include "buslib/busstack/CommandText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QTimer;

#ifndef RUVO_TEXT_ARRAYS_DEFINED
#define RUVO_TEXT_ARRAYS_DEFINED
typedef char TAddress[64];
typedef char TAnswer[256];
#endif

namespace buslib {

using TReplyCallbackFn = void (*)(void *object, const TAddress *wandler, const TAddress *fanadress, const TAnswer *data,
                                  uint8_t errorreply);
using TTcpEventFn = void (*)(void *object, int32_t errCode, int32_t socketError);

class TBusStackLibrary;

// Everything createConnection/createConnectionEx pass to a new connection.
struct TConnectionParams
{
    uint8_t ComType = 0;
    QString Name;   // trimmed adress
    QString PcName; // trimmed pcadress
    TReplyCallbackFn Callback = nullptr;
    void *CallbackObject = nullptr;
    TTcpEventFn TcpEvent = nullptr;
    void *TcpEventObject = nullptr;
    int32_t Baud = 0;
    int32_t DataBits = 8;
    int32_t StopBits = 0; // 0 one, anything else two
    int32_t Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
};

class TBusStackTemplate
{
public:
    // Handle value before a transport connection exists.
    static constexpr uint16_t NoHandle = 99;
    static constexpr uint32_t FaultyLimit = 2147483647u;
    // How long a reply that fits the current request and an earlier one
    // waits for a frame behind it (see TakeReply).
    static constexpr int kSettleMs = 150;

    TBusStackTemplate(TBusStackLibrary &library, const TConnectionParams &params);
    // Closes the transport handle (also the placeholder).
    virtual ~TBusStackTemplate();
    TBusStackTemplate(const TBusStackTemplate &) = delete;
    TBusStackTemplate &operator=(const TBusStackTemplate &) = delete;

    // Opens the connection through the transport; 0 on success, else the
    // creation result (the caller releases the object).
    int32_t Open();
    // The send path: 103 for a text without BEFEHL or one that fails the
    // protocol's validation (nothing is sent then), else send_data's result.
    int32_t Send(const QString &fanAddress, const QString &commandText);
    // The same for the 8-bit texts of the library's boundary, without copies.
    int32_t Send(QLatin1StringView fanAddress, QLatin1StringView commandText);
    // Received bytes (the transport's receive callback).
    void DataReceived(const uint8_t *data, int32_t count);

    uint8_t ComType() const { return FComType; }
    const QString &Name() const { return FName; }
    uint16_t Handle() const { return FHandle; }
    bool EchoLine() const { return FEchoLine; }
    uint32_t PacketsSent() const { return FPacketsSent; }
    uint32_t PacketsReceived() const { return FPacketsReceived; }
    uint32_t PacketsFaulty() const { return FPacketsFaulty; }
    // Requests sent that no reply has answered yet, oldest first.
    int PendingRequests() const { return int(FPending.size()); }
    const QByteArray &LastRequest() const { return FLastRequest; }
    const QByteArray &ReceiveBuffer() const { return FReceive; }
    const TBusCommand &LastCommand() const { return FCommand; }

    // Set by the library when the connection is closed from inside one of its
    // own callbacks; the object is then freed once the callback returns.
    bool Closed() const { return FClosed; }
    void MarkClosed() { FClosed = true; }
    // Closes the transport handle now; the object keeps only the placeholder.
    void CloseTransport();
    bool InReceive() const { return FReceiveDepth > 0; }

    // For tests of the cutting: treat the line as echoing.
    void SetEchoLine(bool on) { FEchoLine = on; }

protected:
    // What a reply has to show to answer a request, as far as the protocol's
    // replies carry it. Modbus: slave, function, register address (or
    // sub-function), register count, serial number (functions 43 and 46).
    // ruvoBUS: group, address, command, parameter number.
    struct TRequestKey
    {
        uint8_t unit = 0;     // Modbus slave, ruvoBUS group
        uint8_t device = 0;   // ruvoBUS address in the group
        uint8_t function = 0; // Modbus function, ruvoBUS command
        int32_t item = -1;    // register address, sub-function or parameter number; -1: not in the request
        int32_t count = -1;   // register count; -1: not in the request
        std::array<uint8_t, 6> serial{}; // Modbus 43 and 46; a zero byte matches any
        bool answerless = false;     // no reply answers it (a broadcast write, ruvoBUS FF)
        bool anyDevice = false;      // any device may answer (ruvoBUS group or address 00)
        bool severalAnswers = false; // a search: every device found answers
    };
    // Requests kept for the matching of late replies; beyond it the oldest
    // are forgotten.
    static constexpr size_t kPendingLimit = 16384;

    // The key of the request just built (FCommand, FLastDevice and
    // FLastRequest hold it).
    virtual TRequestKey RequestKey() const = 0;
    // Whether the valid frame of length bytes at the head of the receive
    // buffer can be the reply to a request with that key.
    virtual bool Answers(const TRequestKey &key, qsizetype length) const = 0;
    enum class TReplyFate { Take, Drop, Hold };
    // Decides about the valid frame of length bytes at the head of the
    // receive buffer. Take: it answers the current request. Drop: a late
    // reply (its request was given up and another sent since), a second
    // reply to the current request or a reply to nothing that was sent,
    // counted as a faulty packet; the caller drops its bytes. Hold: it fits
    // an earlier request and the current one alike (a read of the same slave
    // and size, say); the caller leaves it at the head of the buffer and
    // stops cutting. A line that works off requests it held sends the next
    // reply straight behind it, which makes it late; with nothing behind it
    // within kSettleMs it is taken, and the earlier requests count as never
    // answered. A Send before that drops it.
    TReplyFate TakeReply(qsizetype length);

    // Writes the request into frame (zeroed, 256 bytes) and its length; on a
    // validation failure writes event base+7 and returns length 0 without
    // touching the last request. On success stores the frame as the last
    // request and sets the echo-expected flag.
    virtual int BuildRequest(uint8_t *frame) = 0;
    // Appends the checksum to the frame and the last request; returns the new
    // length (0 when the length is out of the protocol's range).
    virtual int AddChecksum(uint8_t *frame, int length) = 0;
    // Cuts replies from FReceive (at least MinimumFrame() bytes).
    virtual void CutFrames() = 0;
    virtual int MinimumFrame() const = 0;
    // Hook of the send path before parsing (Modbus stops its timers).
    virtual void BeforeSend() {}
    // Bytes are waiting but fewer than the smallest frame.
    virtual void ShortReception() {}

    // Shared steps for a valid frame, with the fan address and the reply
    // text already in the callback's arrays: event base+13 when the reply's
    // command (befehl, two hex digits) differs from the request's, reply
    // callback, counter, echo flag. mismatchInserts is called only when the
    // event is written.
    void Deliver(const TAddress &fan, QLatin1StringView befehl, const TAnswer &answer, uint8_t errorReply,
                 const std::function<QStringList()> &mismatchInserts);
    // The reply callback with everything blank and errorreply 2.
    void DeliverDataCrash();
    // A request that fails its validation: event base+7; the length 0 for
    // BuildRequest to return.
    int RefuseRequest();
    // A faulty reception; the counter grows at most once per DataReceived.
    void MarkFaulty() { FFaultyThisCall = true; }
    void StoreRequest(const uint8_t *frame, int length);
    // Byte i of the last request, or -1 when there is none at that place.
    int LastRequestByte(int i) const { return i >= 0 && i < FLastRequest.size() ? uint8_t(FLastRequest[i]) : -1; }
    void Drop(qsizetype n) { FReceive.remove(0, std::min(n, FReceive.size())); }

    TBusStackLibrary &FLibrary;
    QByteArray FReceive;
    QByteArray FLastRequest;
    TBusCommand FCommand;
    QString FLastDevice;
    bool FEchoExpected = false;

private:
    static void ReceiveTrampoline(void *object, const uint8_t *buffer, int32_t count, const TAddress *name);
    static void TcpTrampoline(void *object, uint16_t handle, int32_t status, int32_t socketError);
    void StripEcho();
    void BeginSend();
    void ForgetRequests();
    // The frame held by TakeReply has bytes behind it: a late reply.
    void HeldIsLate();
    void SettleExpired();
    // The reply fitting the pending request at found was taken.
    void TakeAnswered(size_t found);
    int32_t RefuseText(const QString &upperText);
    // Builds and sends the parsed command; *built tells whether a valid
    // frame was made (whatever the transport then did with it).
    int32_t SendCommand(bool *built = nullptr);
    int32_t SendFrame(const uint8_t *frame, int length);
    void RememberRequest();

    uint8_t FComType;
    QString FName;
    // The connection's name as the callback receives it, made once.
    TAddress FWandler;
    bool FWandlerFits = false;
    QString FPcName;
    uint16_t FHandle = NoHandle;
    bool FEchoLine = false;
    TReplyCallbackFn FCallback;
    void *FCallbackObject;
    TTcpEventFn FTcpEvent;
    void *FTcpEventObject;
    int32_t FBaud, FDataBits, FStopBits, FParity;
    uint32_t FPacketsSent = 0;
    uint32_t FPacketsReceived = 0;
    uint32_t FPacketsFaulty = 0;
    bool FFaultyThisCall = false;
    // Requests that went to the transport without a reply yet, in the order
    // sent: a line answers in that order, so a reply belongs to the oldest
    // request it fits, and requests sent before that one stay unanswered.
    // The last is the current request, when FHasCurrent.
    struct TPending
    {
        QByteArray request;
        TRequestKey key;
        // A reply was taken for an earlier sending of it: a reply to this
        // sending is a second one.
        bool answered = false;
    };
    std::deque<TPending> FPending;
    bool FHasCurrent = false;
    TRequestKey FKey; // of FLastRequest
    std::unique_ptr<QTimer> FSettleTimer;
    qsizetype FHeldLength = 0; // 0: nothing held
    size_t FHeldFound = 0;     // the earlier request the held frame fits
    bool FAcceptHeld = false;
    bool FClosed = false;
    int FReceiveDepth = 0;
    // The last valid requests by fan and text, with what was parsed and
    // built for them: a strand polls the same few requests in turn, and
    // each is sent again as it was built. The frame depends on nothing else.
    struct TRepeat
    {
        QByteArray fan;
        QByteArray text;
        TBusCommand command;
        QString device;
        QByteArray request;
        TRequestKey key;
    };
    static constexpr int kRepeatSlots = 16;
    std::array<TRepeat, kRepeatSlots> FRepeats;
    int FRepeatCount = 0;    // slots in use
    int FRepeatNext = 0;     // the slot the next new request takes
    int FRepeatCurrent = -1; // the slot the current request came from; -1: none
};

} // namespace buslib
