#pragma once
// A serial device driven with termios: raw bytes, no flow control,
// non-blocking. A reception is announced on the owning thread's event loop
// and read by the owner in place, without a buffer in between: the serial
// path of every bus transaction runs through here.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace ruvocom {

// A device's whole settings as the kernel keeps them, free baud rates
// included (the usual termios structure cannot carry those).
struct TKernelSettings
{
    alignas(8) unsigned char bytes[64];
};

class TSerialLine
{
public:
    struct TSettings
    {
        int32_t baud = 9600;
        int parity = 0; // 0 none, 1 odd, 2 even, 3 mark, 4 space
        int dataBits = 8;
        bool twoStopBits = false;
    };

    // onReadable runs on the owning thread whenever the device has bytes
    // (or has failed: Read then says so).
    explicit TSerialLine(std::function<void()> onReadable);
    ~TSerialLine();
    TSerialLine(const TSerialLine &) = delete;
    TSerialLine &operator=(const TSerialLine &) = delete;

    // Opens the device for this process alone, sets it up and raises DTR
    // (a device without modem lines, such as a pseudo-terminal, is no error).
    // False with the system's message when the device cannot be opened or
    // refuses the settings; the line is closed then.
    bool Open(const QString &path, const TSettings &settings, QString *error);
    // Restores the device's earlier settings and closes it.
    void Close();
    bool IsOpen() const { return FFd >= 0; }

    // Up to size bytes that have arrived: the count, 0 when none wait, -1
    // when the device failed (it is then no longer watched: a device that
    // is gone would otherwise report itself readable for ever).
    int64_t Read(char *buffer, int64_t size);
    // Writes without waiting: the count written (may be short), -1 with the
    // system's message.
    int64_t Write(const uint8_t *data, int64_t size, QString *error);

    // Bytes wait in the device's input or output queue. A pseudo-terminal
    // passes written bytes on at once, so its output queue is never asked.
    bool InputWaiting() const;
    bool OutputWaiting() const;
    // Discards both queues.
    void Discard();
    // Stops and resumes the reception notices of an open line (a line whose
    // device failed stays unwatched until it is opened again).
    void SetWatching(bool on);

private:
    class TNotifier;

    std::function<void()> FOnReadable;
    int FFd = -1;
    bool FPseudoTerminal = false;
    bool FExclusive = false; // this opener set the terminal's exclusive mode
    bool FFailed = false;    // the device failed or hung up
    std::unique_ptr<TNotifier> FNotifier;
    std::unique_ptr<TKernelSettings> FSavedSettings; // the device's settings before opening
};

// Sets a baud rate that has no termios constant (the device must be open).
bool SetCustomBaud(int fd, int32_t baud);
// Reads and writes a device's whole settings.
bool SaveKernelSettings(int fd, TKernelSettings &settings);
bool RestoreKernelSettings(int fd, const TKernelSettings &settings);

} // namespace ruvocom
