#pragma once
// The events interface of the API object. One connected sink receives the
// events synchronously on the API object's thread: a call returns when the
// sink's handler has returned. Without a connected sink the raiser passes a
// null pointer and nothing is called.
//
// The numbers are the dispatch ids under which the events are known to the
// main program. 202, 203, 204, 209 and 216 are part of the interface but
// never raised.
//
// Start of the communication (InitCommunicationInterfaces): per control
// computer 205 for each of its interfaces and 219 for its data connection,
// or 206 when its start fails; 217 once every computer has ended its
// start-up. A TCP interface's 205 comes when its connection stands, which
// may be after 217. A host sends its first FCL line after all of them.

#include <QString>

#include <cstdint>

#include "marlun/types/MarlunHResult.h"

namespace MarlunDispId {
enum : int32_t {
    OnFCLQueryResultAvailable = 201,
    OnFanError = 202,
    OnSystemError = 203,
    OnStartupCompleted = 204,
    OnInterfaceInitDone = 205,
    OnServerStartupFailed = 206,
    OnMailError = 207,
    OnConnectionLost = 208,
    OnConnectionReestablished = 209,
    OnServerShutdown = 210,
    OnDeviceDiscoveryCompleted = 211,
    OnBluetoothPairingFinished = 212,
    OnConfigurationFinished = 213,
    OnAdapterRenamingFinished = 214,
    OnTemporaryConnectionCreated = 215,
    OnCloseConnectionTemporarily = 216,
    OnAllServersInitialized = 217,
    OnUSBChanged = 218,
    OnFCLConnectionReady = 219,
    OnFailureLogStateChanged = 220,
};
} // namespace MarlunDispId

class IruvoMarlunEvents
{
public:
    virtual ~IruvoMarlunEvents() = default;

    // 201: an FCL answer waits in the answer queue (read it with
    // GetNextFCLAnswer); raised once per answer, for local answers before
    // SendFCLCommand returns.
    virtual HRESULT OnFCLQueryResultAvailable() = 0;
    // 205: one bus interface of control computer ComputerID has been set up.
    // ErrorCode 0: its bus connection is open; else the status of opening it
    // (a transport code such as 9 connect failed, 200 protocol library not
    // loadable).
    virtual HRESULT OnInterfaceInitDone(int32_t ComputerID, int32_t InterfaceID, int32_t ErrorCode) = 0;
    // 206: a communication process failed to start or its connection was lost.
    // ErrorCode 302 it could not open the database, 304 a TCP interface could
    // not connect (Message "<interface id>/0"), 307 no control connection,
    // 312 a connection to it was lost (208 follows), 314 no control port
    // from its pipe; other codes are the process's own start failures.
    virtual HRESULT OnServerStartupFailed(int32_t ComputerID, int32_t ErrorCode, const QString &Message) = 0;
    // 210: the communication process of ComputerID has shut down.
    virtual HRESULT OnServerShutdown(int32_t ComputerID) = 0;
    // 211: one computer's device discovery has reported all its Count
    // devices (0: none); read them with GetFoundDeviceFirst/Next.
    virtual HRESULT OnDeviceDiscoveryCompleted(int32_t Count) = 0;
    // 212: result of CreateBluetoothPairing: Status 0 paired, else the
    // failure code (a transport code, 316 the process has no bus lines).
    virtual HRESULT OnBluetoothPairingFinished(int32_t Status) = 0;
    // 213: result of ConfigureDevice: Status 0 done, 317 the address is no
    // Bluetooth address (nothing sent), 316 the process has no bus lines,
    // else the failure code.
    virtual HRESULT OnConfigurationFinished(int32_t Status) = 0;
    // 214: result of RenameBluetoothAdapter: Status 0 done, else the failure
    // code.
    virtual HRESULT OnAdapterRenamingFinished(int32_t Status) = 0;
    // 215: result of TemporaryInitConnection/TemporaryChangeConnection for
    // InterfaceID: Status 0 open, else the transport code of opening it.
    virtual HRESULT OnTemporaryConnectionCreated(int32_t InterfaceID, int32_t Status) = 0;
    // 217: every communication process has reported the end of its start-up
    // (also when some failed: see 206).
    virtual HRESULT OnAllServersInitialized() = 0;
    // 219: the data connection of a control computer has been made; FCL lines
    // for its interfaces go out from now on (before, they are dropped).
    virtual HRESULT OnFCLConnectionReady() = 0;

    // The events below came with the API object; a sink written for the
    // communication client alone need not handle them.
    // 202, 203, 204: never raised.
    virtual HRESULT OnFanError() { return S_OK; }
    virtual HRESULT OnSystemError() { return S_OK; }
    virtual HRESULT OnStartupCompleted() { return S_OK; }
    // 207: a failure mail was due while the previous one is still being sent
    // (the new one is queued behind it).
    virtual HRESULT OnMailError() { return S_OK; }
    // 208: a control (1) or data (2) connection of a control computer was lost.
    virtual HRESULT OnConnectionLost(int32_t ComputerID, int32_t ConnectionType)
    {
        (void)ComputerID;
        (void)ConnectionType;
        return S_OK;
    }
    // 209: never raised (connections are not re-established).
    virtual HRESULT OnConnectionReestablished(int32_t ComputerID, int32_t ConnectionType)
    {
        (void)ComputerID;
        (void)ConnectionType;
        return S_OK;
    }
    // 216: never raised.
    virtual HRESULT OnCloseConnectionTemporarily(int32_t InterfaceID)
    {
        (void)InterfaceID;
        return S_OK;
    }
    // 218: the relay box's availability, 0 usable, -1 no driver, -2 driver
    // without box; raised when a sink connects and when a box is plugged in
    // or out.
    virtual HRESULT OnUSBChanged(int32_t RelaisboxStatus)
    {
        (void)RelaisboxStatus;
        return S_OK;
    }
    // 220: whether failure rows can be written. State 0 written again (the
    // rows that waited are in the log), 1 the database connection is lost,
    // 2 the disk of the database is full (or fails to write); Waiting rows are kept in memory meanwhile, Dropped rows did not
    // fit there any more. Raised when the state or the dropped count changes.
    virtual HRESULT OnFailureLogStateChanged(int32_t State, int32_t Waiting, int32_t Dropped)
    {
        (void)State;
        (void)Waiting;
        (void)Dropped;
        return S_OK;
    }
};
