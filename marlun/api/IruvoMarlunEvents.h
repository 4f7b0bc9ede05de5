#pragma once
// The events interface of the API object. One connected sink receives the
// events synchronously on the API object's thread: a call returns when the
// sink's handler has returned. Without a connected sink the raiser passes a
// null pointer and nothing is called.
//
// The numbers are the dispatch ids under which the events are known to the
// main program. 202, 203, 204, 209 and 216 are part of the interface but
// never raised.

#include <QString>

#include <cstdint>

#include "MarlunHResult.h"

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
};
} // namespace MarlunDispId

class IruvoMarlunEvents
{
public:
    virtual ~IruvoMarlunEvents() = default;

    // 201: an FCL answer waits in the answer queue.
    virtual HRESULT OnFCLQueryResultAvailable() = 0;
    // 205: one bus interface of a control computer has been set up.
    virtual HRESULT OnInterfaceInitDone(int32_t ComputerID, int32_t InterfaceID, int32_t ErrorCode) = 0;
    // 206: a communication process failed to start or its connection was lost.
    virtual HRESULT OnServerStartupFailed(int32_t ComputerID, int32_t ErrorCode, const QString &Message) = 0;
    // 210: a communication process has shut down.
    virtual HRESULT OnServerShutdown(int32_t ComputerID) = 0;
    // 211: a device discovery has reported all its devices.
    virtual HRESULT OnDeviceDiscoveryCompleted(int32_t Count) = 0;
    // 212
    virtual HRESULT OnBluetoothPairingFinished(int32_t Status) = 0;
    // 213
    virtual HRESULT OnConfigurationFinished(int32_t Status) = 0;
    // 214
    virtual HRESULT OnAdapterRenamingFinished(int32_t Status) = 0;
    // 215
    virtual HRESULT OnTemporaryConnectionCreated(int32_t InterfaceID, int32_t Status) = 0;
    // 217: every communication process has reported the end of its start-up.
    virtual HRESULT OnAllServersInitialized() = 0;
    // 219: the data connection of a control computer has been made.
    virtual HRESULT OnFCLConnectionReady() = 0;

    // The events below came with the API object; a sink written for the
    // communication client alone need not handle them.
    // 202, 203, 204: never raised.
    virtual HRESULT OnFanError() { return S_OK; }
    virtual HRESULT OnSystemError() { return S_OK; }
    virtual HRESULT OnStartupCompleted() { return S_OK; }
    // 207: a failure mail was due while the previous one is still being sent.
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
    // 218: the relay box's availability, 0 usable, a negative code otherwise;
    // raised when a sink connects and when a box is plugged in or out.
    virtual HRESULT OnUSBChanged(int32_t RelaisboxStatus)
    {
        (void)RelaisboxStatus;
        return S_OK;
    }
};
