#pragma once
// One control computer of the configuration: owns the control and data
// connections to its communication process, turns the notifications into
// events of the API object, passes the FCL answers on and carries the device
// set-up commands. The entries of the running start-up live in one
// process-wide list.

#include "marlun/model/ClientSocket.h"
#include "marlun/model/Device.h"
#include "marlun/model/EventClientSocket.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IruvoMarlunEvents;
class TStartupTimer;

// Status codes of event 206 and of the device set-up events.
namespace DravikStatus {
inline constexpr int32_t Pipe = 314;
inline constexpr int32_t ControlConnection = 307;
inline constexpr int32_t DataConnectionLost = 312;
// The process could not open or read the database: its start failed.
inline constexpr int32_t DatabaseFailed = 302;
inline constexpr int32_t ConfigurationRefused = 317;
} // namespace DravikStatus

// Connection kinds of event 208 (None: one that never stood).
namespace DravikConnection {
inline constexpr int32_t None = 0;
inline constexpr int32_t Control = 1;
inline constexpr int32_t Data = 2;
} // namespace DravikConnection

// Last counted start failure of an entry.
enum class TDravikError { Ok, NoPipe, TCPError, InitError };

// Receives one FCL answer (the answer queue's Add).
using TAnswerAvailableEvent = std::function<void(const QString &fcl)>;
// The API object's connection-error reporter: takes the computer's address.
using TPCErrorReporter = std::function<void(const QString &address)>;
// The start timer's count of finished start-ups.
using TServerReadyEvent = std::function<void()>;

// Time limits of the client. Tests shorten them; the defaults are those of
// the design, except that a local start is polled every 10 ms and its port
// read as soon as the pipe serves it (the design sleeps 700 ms after the
// mutex appears).
struct TClientTimings
{
    int tickMs = 50;            // start timer interval
    int startPollMs = 10;       // polling the server mutex, then its pipe, after a start
    int startWaitMs = 4000;     // ... the mutex for at most this long
    int startSettleMs = 700;    // then the pipe for at most this long
    int pipeWaitMs = 250;       // the pipe must answer within this
    int pipeReadMs = 1000;      // and deliver its 8 bytes within this
    int connectWaitMs = 7999;   // control connection
    int prepareDrainMs = 1500;  // after the shutdown command
    int destroyDrainMs = 3000;  // before closing the control connection
    int destroyCloseMs = 2000;  // until the control connection is closed
    int detachWaitMs = 3000;    // until the data connection is detached
    QString dravikProgram;      // empty: "dravik" in the library's own folder
    uint16_t remotePipePort = 0; // 0: the setting (see PipePortOfComputer)
};
TClientTimings &ClientTimings();

class TDravikEintrag : public QObject
{
public:
    TDravikEintrag(int32_t ComputerID, const QString &IPAddress, IruvoMarlunEvents *ComEvents,
                   TAnswerAvailableEvent OnAnswer, TPCErrorReporter OnPCError, TServerReadyEvent OnServerReady);
    // Closes and releases both connections and the found devices.
    ~TDravikEintrag() override;

    // Queues an FCL line on the data connection; dropped without one, and
    // (logged) when it is longer than a data frame holds.
    void SendFCL(int32_t InterfaceID, int32_t DeviceID, const QString &fcl);
    void StartDiscovery(uint16_t DiscoveryType);
    void BluetoothPairing(const QByteArray &MacAddress);
    // An address that is not a 17-character Bluetooth address is refused:
    // nothing is sent and event 213 reports 317.
    void ConfigureSerialParams(uint16_t DeviceType, const QByteArray &Address, int32_t Baudrate, uint16_t Databits,
                               uint16_t Stopbits, uint16_t Parity);
    // Sends the first 30 characters of the name.
    void RenameBluetoothAdapter(const QByteArray &MacAddress, const QByteArray &NewName);
    void AddTemporaryInterface(int32_t InterfaceID, int32_t Baudrate, const QByteArray &Address, uint16_t InterfaceType,
                               uint16_t Stopbits, uint16_t Parity, uint16_t StackID, uint16_t Timeout);
    void TemporaryCloseConnection(int32_t InterfaceID);
    // 0-based; null without a list or outside it.
    const TDevice *GetDeviceEntry(int Index) const;
    int DeviceCount() const { return int(FFoundDevices.size()); }
    // Tells the communication process to shut down and reads its answers.
    void PrepareDestruction();

    // Takes a new control connection (the one of a failed attempt is
    // released) and attaches the notification handlers to it.
    void AttachControlConnection(std::unique_ptr<TEventClientSocket> socket);
    // The answer handler of the data connection (API object's thread).
    void OnFCLAnswer(int32_t InterfaceID, int32_t DeviceID, const QByteArray &fcl);

    QString FIPAddress;
    uint16_t FControlChannelPort = 0;
    int FInitCount = 0;
    TDravikError FLastError = TDravikError::Ok;
    bool FInit = false;
    std::shared_ptr<TClientSocket> FClientSocket;
    std::unique_ptr<TEventClientSocket> FEventClientSocket;
    IruvoMarlunEvents *FEvents;
    TAnswerAvailableEvent FOnAnswer;
    TPCErrorReporter FOnPCError;
    std::vector<std::unique_ptr<TDevice>> FFoundDevices;
    TServerReadyEvent FOnServerReady;
    // Raised once when the start of the process failed (it sends no start-up
    // end then): the start timer stops waiting for it.
    TServerReadyEvent FOnServerFailed;
    int32_t ComputerID;

private:
    // 206 with 312, and 208 for a connection that stood; once per entry.
    void reportConnectionLost(int32_t connection);
    // The process announced its end (notification 7 or 8) though this
    // program did not ask for it: a loss of its control connection.
    void reportUnaskedEnd();
    void closeDataConnection();
    void onPortReady(uint16_t port);
    void onDeviceFound(uint8_t count, uint8_t index, uint16_t type, const QByteArray &address,
                       const QByteArray &description, bool paired);

    bool FShutdownRequested = false; // this program sent the shutdown command
    bool FLostReported = false;
};

using TDravikListe = std::vector<std::unique_ptr<TDravikEintrag>>;

// The process-wide entry list.
namespace DravikListe {
// The list, or null when there is none.
TDravikListe *Current();
// Replaces the list with an empty one (the old entries are freed) that the
// given start timer fills.
TDravikListe &MakeNew(TStartupTimer *timer);
// Stops a start timer that still runs, then frees every entry and the list.
void Free();
// The first entry of the list with this computer id; null when none.
TDravikEintrag *Find(int32_t ComputerID);
} // namespace DravikListe

// Forwarders of the API object: find the entry of the computer and pass the
// command on (16-bit texts converted to 8 bits); nothing without the entry.
void BluetoothPairingForComputer(int32_t ComputerID, const QString &MacAddress);
void ConfigureSerialParamsForComputer(int32_t ComputerID, uint16_t DeviceType, const QString &Address,
                                      int32_t Baudrate, uint16_t Databits, uint16_t Stopbits, uint16_t Parity);
void RenameBluetoothAdapterForComputer(int32_t ComputerID, const QString &MacAddress, const QString &NewName);
