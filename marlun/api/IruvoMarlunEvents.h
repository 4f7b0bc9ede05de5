#pragma once
// The events interface of the API object. One connected sink receives the
// events synchronously on the API object's thread: a call returns when the
// sink's handler has returned. Without a connected sink the raiser passes a
// null pointer and nothing is called.
//
// The numbers are the dispatch ids under which the events are known to the
// main program; the events of the communication client are listed here.

#include <QString>

#include <cstdint>

#ifndef VENTIQ_HRESULT_DEFINED
#define VENTIQ_HRESULT_DEFINED
using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
#endif

namespace MarlunDispId {
enum : int32_t {
    OnFCLQueryResultAvailable = 201,
    OnInterfaceInitDone = 205,
    OnServerStartupFailed = 206,
    OnServerShutdown = 210,
    OnDeviceDiscoveryCompleted = 211,
    OnBluetoothPairingFinished = 212,
    OnConfigurationFinished = 213,
    OnAdapterRenamingFinished = 214,
    OnTemporaryConnectionCreated = 215,
    OnAllServersInitialized = 217,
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
};
