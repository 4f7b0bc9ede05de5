#pragma once
// The communication operations of the API object: start and stop of the
// communication with the control computers, the device set-up commands, the
// found devices and the answer queue. The API object checks the user and the
// application lock, routes FCL lines to their computer and calls these.
// Everything runs on the API object's thread.

#include "marlun/model/DravikEintrag.h"
#include "marlun/model/MarlunAntwortQueue.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class IruvoMarlunEvents;
class TMarlunDatenbank;

// One found device with the computer that reported it.
struct TFoundDeviceEntry
{
    int32_t ComputerID = 0;
    uint16_t InterfaceType = 0;
    QString Address;
    QString Description;
    uint16_t Location = 0;
    bool Paired = false;
};

class TMarlunKommunikation
{
public:
    TMarlunKommunikation(TMarlunDatenbank &Database, IruvoMarlunEvents *Events, TErrorLogger FailureReaction,
                         TPCErrorReporter PCErrorReporter);
    // Ends the communication when this client started it (holds its answer
    // queue); a communication started by another client runs on.
    ~TMarlunKommunikation();

    TMarlunKommunikation(const TMarlunKommunikation &) = delete;
    TMarlunKommunikation &operator=(const TMarlunKommunikation &) = delete;

    // Shuts a running communication down first, creates the answer queue
    // once, after a shutdown pauses 2,000 ms and 3,500 ms more for every bus
    // interface beyond the third (the event loop runs on: lines sent then
    // find no entry, local answers are given), takes the database text once
    // and starts the start timer for the configuration's control computers.
    // Returns 0 at once; -1 (logged) when called from inside the pause.
    int InitCommunicationInterfaces(int32_t ConfigurationID, int32_t UserGroupID, int InterfaceCount);
    // A communication set runs (the entry list exists and has entries).
    static bool Running();
    // Inside the restart pause of InitCommunicationInterfaces.
    bool Starting() const { return FStarting; }
    // Tells every communication process to shut down, then releases the
    // restart signal.
    void PrepareCommunicationInterfaceShutdown();
    // Frees the entries, the answer queue and the decoupling thread.
    void ShutdownCommunicationInterfaces();

    int CreateBluetoothPairing(int32_t ComputerID, const QString &MacAddress);
    int ConfigureDevice(int32_t ComputerID, uint16_t DeviceType, const QString &Address, int32_t Baudrate,
                        uint16_t Databits, uint16_t Stopbits, uint16_t Parity);
    int RenameBluetoothAdapter(int32_t ComputerID, const QString &MacAddress, const QString &NewName);
    int StartDeviceDiscovery(uint16_t DiscoveryType);
    // Walk of the found devices of every entry; false at the end.
    bool GetFoundDeviceFirst(TFoundDeviceEntry &out);
    bool GetFoundDeviceNext(TFoundDeviceEntry &out);

    // A temporary interface (already stored by the interface manager) is
    // opened, or closed again, by the communication process of its computer;
    // false when the computer has no entry.
    bool AddTemporaryInterface(int32_t ComputerID, int32_t InterfaceID, uint16_t InterfaceType, const QString &Address,
                               uint16_t StackID, int32_t Baudrate, uint16_t Stopbits, uint16_t Parity,
                               uint16_t Timeout);
    bool TemporaryCloseConnection(int32_t ComputerID, int32_t InterfaceID);

    // Hands a routed line to the data connection of its computer; false
    // when the computer has no entry.
    bool SendFCLToComputer(int32_t ComputerID, int32_t InterfaceID, int32_t DeviceID, const QString &fcl);
    // Stores an answer that the library makes itself (event 201 before
    // return); false (logged) when there is no answer queue.
    bool AddLocalAnswer(const QString &fcl);
    // Hands the line to every entry's data connection (interface and device 0).
    void SendFCLToAll(const QString &fcl);
    // The oldest waiting answer; empty when none (or no queue).
    QString GetNextFCLAnswer();

    // The database text for the init commands; taken from the database
    // layer on the first start when not set.
    QString FDatabaseText;
    // Pauses of a restart (ms): tests shorten them.
    int FRestartPauseMs = 2000;
    int FPausePerInterfaceMs = 3500;
    // The pause itself; empty: a nested event loop for that long.
    std::function<void(int ms)> Pause;

    TAntwortQueue *AnswerQueue() const { return FQueue.get(); }

private:
    bool foundDeviceAt(TFoundDeviceEntry &out);

    TMarlunDatenbank &FDB;
    IruvoMarlunEvents *FEvents;
    TErrorLogger FFailureReaction;
    TPCErrorReporter FPCErrorReporter;
    std::unique_ptr<TAntwortQueue> FQueue;
    bool FShuttingDown = false;
    bool FStarting = false;
    size_t FDeviceEntry = 0; // walk position: entry
    int FDeviceIndex = 0;    // and device within it
};
