#pragma once
// Library-wide state of the transport library: the event log, the handle
// table, the connection manager, the UDP receiver, the close timer, the
// device search and the poll of the USB connections, made by init and freed by shutdown_dll. Everything is used
// on the host's thread only.

#include "buslib/common/Eventlog.h"
#include "buslib/transport/FtdiTransport.h"
#include "buslib/transport/HandleList.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace ruvocom {

class THandleList;
class TMyConManager;
class TruvoSocket;
class TCloseTimer;
class TDeviceSearch;

struct TComLibrary
{
    std::unique_ptr<buslib::TEventlog> eventlog;
    std::unique_ptr<THandleList> handles;
    std::unique_ptr<TMyConManager> manager;
    TTransportPtr<TruvoSocket> udp;
    std::unique_ptr<TCloseTimer> closeTimer;
    std::unique_ptr<TDeviceSearch> search;
    int usbCount = 0;
    TUsbPoll usbPoll;
    // A USB close under way (a close from its own callbacks does nothing).
    bool usbClosing = false;
    bool connectionOpen = false;
    bool ready = false;
    uint8_t echoChar = 'A';
    // Explicit init() calls not yet balanced by shutdown_dll().
    int initCount = 0;
    QString udpLocalAddress;
};

// The one state of the library (lives for the process).
TComLibrary &Lib();

// Makes the manager when none exists (events 1001, 1003). Does not count.
void EnsureManager();
// Ends the library's work (close timer, manager, search, events 1002/1004).
void Shutdown();

// Writes an event when the event log exists.
void LogEvent(buslib::TEventType type, uint16_t category, uint32_t id, const QStringList &inserts = {});

// Id of the calling thread, for events 1003 and 1004.
QString ThreadIdText();

// Interval of the TCP reconnect timer: 5,000 ms, or the value of the
// environment variable VENTIQ_RUVOCOM_RECONNECT_MS (tests shorten it).
int ReconnectIntervalMs();

} // namespace ruvocom
