#pragma once
// Device set-up of the strand list: device search, Bluetooth pairing,
// converter configuration, adapter rename and temporary connections, with the
// registry of pending set-up objects. The strand list owns one and lends it
// what it needs of the list through IGeraeteStrangListe.

#include "dravik/devices/PriorityTimers.h"
#include "dravik/fcl/BusstackApi.h"
#include "dravik/fcl/DynaFCLInterpreter.h"
#include "dravik/server/StrangListeInterface.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QSqlDatabase;

// One device found by a search (not the device classes of the libraries).
class TDevice
{
public:
    TDevice(uint16_t DeviceType, const QString &Address, const QString &Description, uint16_t Location, bool Paired)
        : FTyp(DeviceType), FAddress(Address), FDescription(Description), FLocation(Location), FPaired(Paired)
    {
    }

    uint16_t FTyp;
    QString FAddress;
    QString FDescription;
    uint16_t FLocation;
    bool FPaired;
};

using TDeviceList = std::vector<std::unique_ptr<TDevice>>;

// What the device set-up uses of the strand list: its protocol libraries,
// its database connection and its strands.
class IGeraeteStrangListe
{
public:
    virtual ~IGeraeteStrangListe() = default;

    // The protocol libraries of the list, loaded or not, in load order.
    virtual const std::vector<std::unique_ptr<TBusstack>> &BusStacks() const = 0;
    // Loads one more protocol library for the list and keeps it there.
    virtual TBusstack &AddBusStack(int32_t StackID, const QString &FileName) = 0;
    // The list's connection to the site database (open or closed).
    virtual QSqlDatabase &SetupDatabase() = 0;
    virtual bool HasStrands() const = 0;
    // Creates the strand of a temporary connection and appends it: the
    // interface's open result.
    virtual int32_t AddTemporaryStrand(const tbusstackapi &Connection, const QString &Address, int32_t DataWidth,
                                       const TInterfaceParams &Params) = 0;
    // Closes the strand's own connection and takes it out of the list;
    // nothing happens for an interface without a strand.
    virtual void CloseStrand(int32_t InterfaceID) = 0;
};

class TStrangListeGeraete
{
public:
    TStrangListeGeraete(IGeraeteStrangListe &Strands, IDravikHost &Host);
    ~TStrangListeGeraete();
    TStrangListeGeraete(const TStrangListeGeraete &) = delete;
    TStrangListeGeraete &operator=(const TStrangListeGeraete &) = delete;

    // The requests of the control connection; reports go to the host.
    QList<TFoundDevice> DeviceDiscovery(uint16_t discoveryType);
    // The pairing's status (316: no protocol library, 317: bad address).
    int32_t BluetoothPair(const QString &Address);
    void ConfigureDevice(const DravikFrames::ConfigureDeviceCommand &cmd);
    void RenameAdapter(const QString &macAddress, const QString &newName);
    void CreateTemporaryConnection(const DravikFrames::TemporaryConnectionCommand &cmd);
    void CloseTemporaryConnection(int32_t interfaceId);

    // The same with their own reports. Configuration, rename and temporary
    // connections run later from pending objects of the registry.
    void DeviceDiscovery(uint16_t DiscoveryType, TDeviceList &Devices);
    void PreConfigureDevice(uint16_t DeviceType, const QString &Address, int32_t Baudrate, uint16_t Parity,
                            uint16_t Databits, uint16_t Stoppbits, TReportStatus Callback);
    void SetBluetoothAdapterName(const QString &Address, const QString &Name, TReportStatus Callback);
    void CreateTemporaryConnection(int32_t InterfaceID, int32_t InterfaceType, int32_t Baudrate, int32_t StackID,
                                   uint16_t Stopbits, uint16_t Parity, uint16_t Timeout, const QString &Address,
                                   TReportInterfaceCreateStatus Callback);
    void TemporarilyCloseConnection(int32_t InterfaceID);
    int32_t DoCreateTemporaryConnection(int32_t InterfaceID, int32_t InterfaceType, int32_t Baudrate, int32_t StackID,
                                        uint16_t Stopbits, uint16_t Parity, uint16_t Timeout, const QString &Address);

    // Registry of pending set-up objects (it owns them).
    void AddTimer(std::unique_ptr<TPriorityObject> Object);
    void RemoveTimer(TPriorityObject *Object);
    // Drops every pending object without running it and refuses new ones:
    // the strand list is ending.
    void Shutdown();
    bool AsyncFunctionAllowed(int32_t FunctionID) const;
    bool NoPendingOperation(int32_t Priority) const;
    // True while a pending object is inside its library call.
    bool LibraryCallRunning() const;

private:
    const TBusstack *FirstLoadedStack() const;
    // The stack that carries a request for an adapter: 0 and the stack, or
    // the refusal (no protocol library loaded, or a bad address).
    int32_t AdapterRequestStack(bool addressOk, const TBusstack *&stack) const;
    // The library of a temporary connection: the one of its stack id, else
    // one loaded already for the same file, else a newly loaded one.
    TBusstack &StackForTemporaryConnection(int32_t StackID);
    bool OpenSetupDatabase();
    QString GetStackFileName(int32_t StackID);
    int32_t GetStackDataWidth(int32_t StackID);

    IGeraeteStrangListe &FStrands;
    IDravikHost &FHost;
    // Pending set-up objects; they go with the set-up, without running.
    std::vector<std::unique_ptr<TPriorityObject>> FTimerList;
    bool FShutDown = false;
};
