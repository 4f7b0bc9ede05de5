#pragma once
// Configuration of a serial Bluetooth adapter by AT commands, over a link
// of its own, in a thread of its own with its own event loop: mode 0 sets
// the serial parameters on the bus side, mode 1 the adapter's name.
//
// Run() starts the thread and waits for it in a nested event loop of the
// calling thread, so the caller's other connections keep working.

#include "buslib/include/ruvocomlibrary.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>

class QTimer;

namespace ruvocom {

class TBluetoothConnection;

class TBluetoothConfigure : public QThread
{
    Q_OBJECT
public:
    enum TMode { ModeSerial = 0, ModeName = 1 };

    // Mode other than 0 and 1: std::invalid_argument "Unknown config mode".
    TBluetoothConfigure(const QString &address, int mode, uint32_t baud, uint16_t parity, uint16_t dataBits,
                        uint16_t stopBits, const QString &name);
    ~TBluetoothConfigure() override;

    // Runs the configuration and returns its result: 0, 13 (values refused,
    // no radio traffic), 15, 14, 9 (link could not be started) or 19 (the
    // adapter did not acknowledge a command).
    int32_t Run();

    static bool ValidSerial(uint32_t baud, uint16_t parity, uint16_t dataBits, uint16_t stopBits);
    static bool ValidName(const QString &name);

protected:
    void run() override;

private:
    int32_t RunSerial();
    int32_t RunName();
    // Connects the link and waits for it: 0, or the result of the run.
    int32_t ConnectLink(int stepMs);
    // Waits for the link's connected report; false after the step time.
    bool WaitConnected();
    // A pause that ends early only when the link is lost.
    void Delay(int ms);
    // Sends one command and waits for its answers; false without "\r\nOK".
    bool SendCommand(const QByteArray &command, int answers);
    void Receive(const QByteArray &bytes);
    void EndLink();
    void StartStep(int ms);

    QString FAddress;
    int FMode;
    uint32_t FBaud;
    uint16_t FParity;
    uint16_t FDataBits;
    uint16_t FStopBits;
    QString FName;

    // Made and used inside the thread.
    TBluetoothConnection *FLink = nullptr;
    QTimer *FStepTimer = nullptr;
    QByteArray FReceived;
    int FExpected = 0;
    int32_t FResult = RC_CONFIG_FAILED;
    // Made on the caller's thread: entries of the thread are logged there.
    std::unique_ptr<QObject> FHostContext;
};

} // namespace ruvocom
