/*
 * Sets the serial parameters or the name of a Bluetooth adapter by sending AT commands over a link
 * of its own. Run() starts a worker thread and waits for it; the worker chooses RunSerial() or
 * RunName(), which connect, send commands and release the link. Timer expiry and received bytes
 * set flags and post thread messages, and the wait loops test those flags again after each
 * wake-up. Link, step timer and flags belong to the worker thread, and the outcome is handed back
 * in FResult.
 */
#include "buslib/transport/BluetoothConfigure.h"

#include "buslib/transport/BluetoothConnection.h"
#include "buslib/transport/BluetoothStack.h"
#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/ThreadMessageWait.h"

#include <QLoggingCategory>
#include <QTimer>

#include <stdexcept>

namespace ruvocom {

using buslib::CategoryStartEnd;
using buslib::EventError;
using buslib::EventInformation;

Q_LOGGING_CATEGORY(lcConfigure, "ruvocomlibrary.bluetooth", QtWarningMsg)

namespace {
constexpr int kConfigChannel = 2;

// Counts complete answer lines: "OK\r\nOK\r\n" gives 2, while an "OK" whose line end is still to
// come gives nothing yet.
int countAnswers(const QByteArray &text)
{
    return int(text.count(QByteArrayLiteral("OK\r\n")));
}

// Set from the thread's own events; the waits below check them whenever a
// thread message woke them, so a stale message cannot end a later wait.
struct TFlags
{
    bool timedOut = false;
    bool answered = false;
    QByteArray receivedAtTimeout;
};
// Points to a local of run() and is null on other threads. StartStep() and Receive() use it
// unchecked, so they must run on the worker while run() is active.
thread_local TFlags *tFlags = nullptr;
} // namespace

TBluetoothConfigure::TBluetoothConfigure(const QString &address, int mode, uint32_t baud, uint16_t parity,
                                         uint16_t dataBits, uint16_t stopBits, const QString &name)
    : FAddress(address), FMode(mode), FBaud(baud), FParity(parity), FDataBits(dataBits), FStopBits(stopBits),
      FName(name), FHostContext(std::make_unique<QObject>())
{
    // Throwing here skips event 1052, and since the destructor of an unfinished object does not
    // run, 1053 as well.
    if (mode != ModeSerial && mode != ModeName)
        throw std::invalid_argument("Unknown config mode");
    BtLog(EventInformation, CategoryStartEnd, 1052);
}

TBluetoothConfigure::~TBluetoothConfigure()
{
    // The wait loops test the interruption request; wait() then keeps the members alive until
    // run() has finished with them.
    if (isRunning()) {
        requestInterruption();
        wait();
    }
    BtLog(EventInformation, CategoryStartEnd, 1053);
}

// Stop bits of 0 are accepted because RunSerial() sends them as 1.
bool TBluetoothConfigure::ValidSerial(uint32_t baud, uint16_t parity, uint16_t dataBits, uint16_t stopBits)
{
    static const uint32_t bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    bool baudOk = false;
    for (uint32_t b : bauds)
        baudOk = baudOk || b == baud;
    return baudOk && dataBits == 8 && stopBits <= 2 && parity <= 2;
}

// At most 31 characters. The allowed set keeps toLatin1() free of loss and keeps a carriage return
// from ending the AT command early. An empty name passes.
bool TBluetoothConfigure::ValidName(const QString &name)
{
    if (name.size() >= 32)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u' '
                        || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

int32_t TBluetoothConfigure::Run()
{
    // The caller's thread keeps handling its events while the adapter is
    // configured.
    RunAndWait(*this);
    return FResult;
}

void TBluetoothConfigure::run()
{
    TBtLogRelay relay(FHostContext.get());
    TFlags flags;
    tFlags = &flags;
    try {
        // An exception that left run() would end the program, so it becomes a result code.
        FResult = FMode == ModeSerial ? RunSerial() : RunName();
    } catch (...) {
        FResult = RC_CONFIG_FAILED;
    }
    // Both objects are released on the thread that made them, also after an exception. Following
    // EndLink() the pointers are null and the deletes do nothing.
    delete FLink;
    FLink = nullptr;
    delete FStepTimer;
    FStepTimer = nullptr;
    tFlags = nullptr;
}

// One timer serves all steps; starting a step replaces the deadline of the one before.
void TBluetoothConfigure::StartStep(int ms)
{
    if (!FStepTimer) {
        FStepTimer = new QTimer;
        FStepTimer->setSingleShot(true);
        // The timer is its own context object, so the lambda runs on the worker. With "this" as
        // context it would run on the thread that created the object, where tFlags is not set.
        connect(FStepTimer, &QTimer::timeout, FStepTimer, [this] {
            // Answers that came too late do not count.
            tFlags->receivedAtTimeout = FReceived;
            // If two answers are expected and one OK is in at the deadline, clearing it makes
            // SendCommand() find no OK and fail.
            FReceived.clear();
            tFlags->timedOut = true;
            TThreadMessageWait::Post(RUVOCOM_MSG_CONFIG_TIMEOUT);
        });
    }
    tFlags->timedOut = false;
    FStepTimer->start(ms);
}

int32_t TBluetoothConfigure::ConnectLink(int stepMs)
{
    // Started before Connect(), so the time spent there counts towards the step. On success the
    // timer keeps running until the next step restarts it; on failure link and timer are already
    // released.
    StartStep(stepMs);
    FLink = new TBluetoothConnection;
    FLink->SetSink([this](const QByteArray &bytes) { Receive(bytes); });
    const int32_t result = FLink->Connect(FAddress, kConfigChannel, BluetoothTimings().configConnectTimeoutMs);
    if (result != RC_OK) {
        delete FStepTimer;
        FStepTimer = nullptr;
        delete FLink;
        FLink = nullptr;
        return result;
    }
    if (!WaitConnected()) {
        // No link, no acknowledgement: nothing is written to a link that
        // never came up.
        EndLink();
        return RC_CONFIG_FAILED;
    }
    return RC_OK;
}

bool TBluetoothConfigure::WaitConnected()
{
    // The state decides, not the message: a link that is already up returns without waiting.
    while (FLink->State() != TBluetoothConnection::StateConnected) {
        if (tFlags->timedOut || isInterruptionRequested()) {
            BtLog(EventError, CategoryStartEnd, 1035, {QString::fromLatin1(tFlags->receivedAtTimeout)});
            return false;
        }
        TThreadMessageWait::Wait({RUVOCOM_MSG_CONFIG_TIMEOUT, RUVOCOM_MSG_CONFIG_ANSWER, RUVOCOM_MSG_LINK_CONNECTED,
                                  RUVOCOM_MSG_LINK_DISCONNECTED},
                                 -1);
    }
    return true;
}

// A pause that still handles the thread's events. It ends early when the link drops or was never
// there.
void TBluetoothConfigure::Delay(int ms)
{
    StartStep(ms);
    while (!tFlags->timedOut && !isInterruptionRequested() && FLink
           && FLink->State() == TBluetoothConnection::StateConnected) {
        TThreadMessageWait::Wait({RUVOCOM_MSG_CONFIG_TIMEOUT, RUVOCOM_MSG_CONFIG_ANSWER, RUVOCOM_MSG_LINK_CONNECTED,
                                  RUVOCOM_MSG_LINK_DISCONNECTED},
                                 -1);
    }
}

void TBluetoothConfigure::Receive(const QByteArray &bytes)
{
    FReceived += bytes;
    // FExpected is 0 between commands, so a greeting is collected without counting as an answer.
    // Testing "answered" limits this to one message per command.
    if (FExpected > 0 && !tFlags->answered && countAnswers(FReceived) >= FExpected) {
        tFlags->answered = true;
        TThreadMessageWait::Post(RUVOCOM_MSG_CONFIG_ANSWER);
    }
}

bool TBluetoothConfigure::SendCommand(const QByteArray &command, int answers)
{
    // Cleared before writing, so that bytes left from the greeting or the previous command cannot
    // pass as the answer.
    FReceived.clear();
    FExpected = answers;
    tFlags->answered = false;
    StartStep(BluetoothTimings().commandMs);
    const QByteArray line = command + '\r';
    FLink->Write(reinterpret_cast<const uint8_t *>(line.constData()), int(line.size()));
    while (!tFlags->answered && !tFlags->timedOut && !isInterruptionRequested()) {
        TThreadMessageWait::Wait({RUVOCOM_MSG_CONFIG_TIMEOUT, RUVOCOM_MSG_CONFIG_ANSWER, RUVOCOM_MSG_LINK_CONNECTED,
                                  RUVOCOM_MSG_LINK_DISCONNECTED},
                                 -1);
    }
    if (tFlags->timedOut && !tFlags->answered)
        BtLog(EventError, CategoryStartEnd, 1035, {QString::fromLatin1(tFlags->receivedAtTimeout)});
    FExpected = 0;
    if (FStepTimer)
        FStepTimer->stop();
    // The count of answers only ends the wait; success is decided by the text.
    return FReceived.contains(QByteArrayLiteral("\r\nOK"));
}

// Accepts pointers that are already null.
void TBluetoothConfigure::EndLink()
{
    delete FStepTimer;
    FStepTimer = nullptr;
    if (FLink)
        FLink->Disconnect();
    delete FLink;
    FLink = nullptr;
}

int32_t TBluetoothConfigure::RunSerial()
{
    if (!ValidSerial(FBaud, FParity, FDataBits, FStopBits))
        return RC_INVALID_VALUE;
    const TBluetoothTimings t = BluetoothTimings();
    // Any nonzero result leaves here, which relies on RC_OK being 0.
    if (const int32_t result = ConnectLink(t.serialConnectStepMs))
        return result;
    Delay(t.greetingMs);
    const uint16_t stopBits = FStopBits == 0 ? 1 : FStopBits;
    // Each command is paired with the number of OK lines to wait for. 9600 baud, 8 data bits, stop
    // bits 0 and parity 0 give ATS323=9600, ATS324=8, ATS325=1 and ATS326=0, in this order.
    const struct
    {
        QByteArray command;
        int answers;
    } steps[] = {
        {"ATS323=" + QByteArray::number(FBaud), 1},
        {"ATS324=" + QByteArray::number(FDataBits), 1},
        {"ATS325=" + QByteArray::number(stopBits), 2},
        {"ATS326=" + QByteArray::number(FParity), 2},
    };
    bool first = true;
    for (const auto &step : steps) {
        if (!first)
            Delay(t.commandGapMs);
        first = false;
        if (!SendCommand(step.command, step.answers)) {
            EndLink();
            return RC_CONFIG_FAILED;
        }
    }
    delete FStepTimer;
    FStepTimer = nullptr;
    FLink->Disconnect();
    StartStep(t.configDisconnectMs);
    // Gives the link time to close before it is deleted. Running out of time is no failure, since
    // all four commands were acknowledged.
    while (FLink->State() != TBluetoothConnection::StateClosed && !tFlags->timedOut)
        TThreadMessageWait::Wait({RUVOCOM_MSG_CONFIG_TIMEOUT, RUVOCOM_MSG_LINK_DISCONNECTED}, -1);
    EndLink();
    BtLog(EventInformation, CategoryStartEnd, 1048);
    return RC_OK;
}

int32_t TBluetoothConfigure::RunName()
{
    if (!ValidName(FName))
        return RC_INVALID_VALUE;
    const TBluetoothTimings t = BluetoothTimings();
    FLink = nullptr;
    {
        // The lead time before the adapter is contacted.
        StartStep(t.nameLeadMs);
        // Delay() cannot be used here: without a link it returns at once.
        while (!tFlags->timedOut && !isInterruptionRequested())
            TThreadMessageWait::Wait({RUVOCOM_MSG_CONFIG_TIMEOUT}, -1);
    }
    if (const int32_t result = ConnectLink(t.nameConnectStepMs))
        return result;
    Delay(t.nameSettleMs);
    const QByteArray command = "ATS301=" + FName.toLatin1();
    qCDebug(lcConfigure) << "SendName Senden: " << command;
    const bool ok = SendCommand(command, 1);
    qCDebug(lcConfigure) << "SendName Empfang: " << FReceived;
    // Released before the result is tested, so both outcomes leave no link behind.
    EndLink();
    if (!ok)
        return RC_CONFIG_FAILED;
    BtLog(EventInformation, CategoryStartEnd, 1051);
    return RC_OK;
}

} // namespace ruvocom
