#pragma once
// The connection manager: opens, closes and rebuilds connections by type.

#include "buslib/include/ruvocomlibrary.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace ruvocom {

struct THandleEntry;

class TMyConManager
{
public:
    // init_connection: a handle (>= 100) or a status.
    int32_t Open(int32_t type, const QString &name, uint16_t port, TReceiveCallback code, void *object);
    // close_connection: 0, 5 or 7.
    int32_t Close(uint16_t handle);
    // After a failed send: TCP shuts its sending direction down.
    void Rebuild(uint16_t handle);
    // Bluetooth connections paused for a reconfiguration (12 for other types).
    int32_t Pause(const QString &name);
    int32_t Resume(const QString &name);

    // Clears the stored open request.
    void ClearRequest();

    // Text of a refusal of the handle table (event 1007).
    static QString RefusalText(int code);

private:
    int32_t OpenSerial();
    int32_t OpenUsb();
    int32_t OpenTcp();
    int32_t OpenBluetooth();
    // Adds the entry; a refusal is logged (1007) and returned, the entry freed.
    int32_t AddEntry(std::unique_ptr<THandleEntry> &entry, THandleEntry *&added);
    void WaitForCloseTimer();

    struct TRequest
    {
        int32_t type = 0;
        QString name;
        uint16_t port = 0;
        TReceiveCallback code = nullptr;
        void *object = nullptr;
        int32_t result = 0;
    } FRequest;
};

} // namespace ruvocom
