#pragma once
// Connections of type 3: USB-serial converters with an FTDI chip, opened by
// serial number through the driver library (FtdiDriver.h). The driver raises
// no events, so every open device is polled every 30 ms on the host's thread.
// A device that fails is closed and reopened after a pause that runs on a
// timer: the host's other connections keep working meanwhile.

#include "buslib/include/ruvocomlibrary.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <memory>

namespace ruvocom {

struct THandleEntry;
struct TDevice;

// One opened device of a connection (held by its handle entry).
class TFtdiDevice
{
public:
    explicit TFtdiDevice(const QString &serial);
    ~TFtdiDevice();
    TFtdiDevice(const TFtdiDevice &) = delete;
    TFtdiDevice &operator=(const TFtdiDevice &) = delete;

    // Opens the device whose serial number equals the first 49 characters of
    // the connection's serial number.
    bool Open();
    void Close();
    bool IsOpen() const { return FContext != nullptr; }
    void *Context() const { return FContext; }
    const QString &Serial() const { return FSerial; }

    // Line settings: false when the driver refuses one of them.
    bool SetLine(int32_t baud, int dataBits, int stopBits, int parity);
    // Settings made at every open: no flow control, 50 ms time-outs.
    void SetDefaults();

    // Reads at most size bytes: the number read, 0 when none wait, < 0 on error.
    int Read(unsigned char *buffer, int size);
    // Writes at most size bytes: the number written, < 0 on error.
    int Write(const unsigned char *buffer, int size);

    bool Rebuilding() const { return FRebuildTimer.isActive(); }
    QTimer &RebuildTimer() { return FRebuildTimer; }

private:
    QString FSerial;
    void *FContext = nullptr;
    QTimer FRebuildTimer;
};

// The poll of the open USB connections: a single-shot timer, started again
// after each round, made on the thread that opens the first USB connection
// and dropped with the last. A round delivers receptions, and a receive
// callback may close the last USB connection or run an echo test while the
// round runs, or wait in a nested event loop in which another round runs. The
// timer whose signal started a round must outlive it: stopping during a round
// only stops the timer and drops it when the outermost round ends.
class TUsbPoll
{
public:
    TUsbPoll() = default;
    ~TUsbPoll();
    TUsbPoll(const TUsbPoll &) = delete;
    TUsbPoll &operator=(const TUsbPoll &) = delete;

    // First USB connection: makes the timer if needed and starts it.
    void Start();
    // Last USB connection closed or library shutdown.
    void Stop();
    bool Stopped() const { return !FTimer || FDropTimer; }
    // An echo test holds the poll back while it waits for its character...
    void Pause();
    // ...and lets it go on, unless the poll was stopped meanwhile or a round
    // is under way (that round starts the timer when it ends).
    void Resume();

private:
    void Round();

    std::unique_ptr<QTimer> FTimer;
    // Rounds under way (more than one when a callback waits in a nested loop).
    int FDepth = 0;
    // Stopped during a round: the timer goes when the outermost round ends.
    bool FDropTimer = false;
};

// The longest serial number passed to the driver.
constexpr int UsbSerialMaxLength = 49;
// Bytes read and written per driver call.
constexpr int UsbPieceSize = 256;

// Pause between closing a failed device and opening it again: 2,500 ms, or
// the value of VENTIQ_RUVOCOM_USB_REBUILD_MS (tests shorten it).
int UsbRebuildDelayMs();

// init_connection of type 3: the handle, a refusal of the handle table
// (1 to 4), or 0 when the driver or the device could not be opened.
int32_t OpenUsbConnection(const QString &serial, TReceiveCallback code, void *object);
// Closes the device and removes the entry; the last USB connection stops the
// poll and unloads the driver. 0.
int32_t CloseUsbConnection(uint16_t handle);
// Closes the device now and reopens it after the pause, with the recorded
// line settings.
void RebuildUsbConnection(uint16_t handle);
// send_data of type 3: 0 or 6.
int32_t SendUsb(uint16_t handle, const uint8_t *data, int32_t length);
// set_communication_params of type 3 (values tested already): 0 or 13.
int32_t SetUsbParams(THandleEntry *entry, int32_t baud, uint16_t parity, uint16_t dataBits, uint16_t stopBits);
// The echo test of a USB connection (echo mode already on): sets and
// returns the echo state.
bool RunUsbEchoTest(uint16_t handle, uint8_t testChar, int windowMs);
// Appends the FTDI devices of this PC (and open connections the driver could
// not list) to the finds of a device search.
void AppendUsbDevices(std::deque<TDevice> &finds);
// At library shutdown: stops the poll and unloads the driver.
void ShutdownUsb();

} // namespace ruvocom
