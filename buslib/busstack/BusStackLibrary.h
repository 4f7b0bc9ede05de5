#pragma once
// Library-wide state of one protocol library (one object per loaded .so):
// its identity, the connection list, the UDP-listener flag and the event
// log; and the work behind the exports that both libraries share.

#include "buslib/busstack/BusStackTemplate.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace buslib {

class TEventlog;
struct TEventMessage;

// Numbers added to the library's event base.
enum TBusEvent : uint32_t {
    EvLoaded = 1,
    EvUnloaded = 2,
    EvConnectFailed = 3,
    EvConnected = 4,
    EvSendFormat = 5,
    EvRequestInvalid = 7,
    EvFaultyData = 8,
    EvDisconnectFailed = 9,
    EvDisconnected = 10,
    EvShutdownError = 12,
    EvCommandMismatch = 13,
    EvNoPerformanceCounter = 14,
};

struct TBusLibraryIdentity
{
    QString FileName;     // "modbus.dll" / "ruvobusv3.dll" (as the event texts name it)
    QString SourceName;   // event source: "modbus" / "ruvobusv3"
    QString Description;  // "Modbus" / "ruvoBUS V3"
    uint32_t EventBase = 0;
    std::array<uint8_t, 10> Block{};
    int32_t DefaultBaud = 9600;
    int32_t DefaultParity = 0;
    bool CheckPerformanceCounter = false; // event base+14 when the clock is missing
    bool TraceUsbStopBits = false;        // debug trace of the stop bits of USB connections
};

class TBusStackLibrary
{
public:
    using TFactory = std::function<std::unique_ptr<TBusStackTemplate>(TBusStackLibrary &, const TConnectionParams &)>;

    TBusStackLibrary(TBusLibraryIdentity identity, std::span<const TEventMessage> messages, TFactory factory);
    ~TBusStackLibrary();

    void InitDll();
    void ShutdownDll();
    // Fills a tdll_info record (256 bytes).
    void GetDllInfo(void *info) const;
    // createConnection (serial settings from the identity) and createConnectionEx.
    int32_t CreateConnection(uint8_t comType, const TAddress *adress, const TAddress *pcadress, TReplyCallbackFn cb,
                             void *cbObject, TTcpEventFn ev, void *evObject);
    int32_t CreateConnectionEx(const TConnectionParams &params);
    int32_t CloseConnection(const TAddress *adress);
    int32_t Send(const TAddress *adress, const TAddress *fanadress, const TAnswer *data);

    // The listed connection of that name (exact, case-sensitive), or null.
    TBusStackTemplate *Find(QStringView name) const;
    TBusStackTemplate *Find(QLatin1StringView name) const;
    int ConnectionCount() const { return int(FConnections.size()); }

    // Writes event base+number.
    void Event(uint16_t type, uint16_t category, uint32_t number, const QStringList &inserts = {});
    const TBusLibraryIdentity &Identity() const { return FIdentity; }

    bool UdpListenerStarted = false;

    // Frees the connections closed from inside their own callbacks.
    void ReapClosed();

    // The path of this library's module file.
    static QString OwnModulePath();

private:
    TBusLibraryIdentity FIdentity;
    std::span<const TEventMessage> FMessages;
    TFactory FFactory;
    std::unique_ptr<TEventlog> FEventlog;
    std::vector<std::unique_ptr<TBusStackTemplate>> FConnections;
    std::vector<std::unique_ptr<TBusStackTemplate>> FClosed;
    bool FInitialised = false;
};

} // namespace buslib
