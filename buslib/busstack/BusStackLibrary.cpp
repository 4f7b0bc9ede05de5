/*
 * Turns the library's exported calls into lookups, opens, closes and sends on a list of
 * connections, and reports outcomes as result codes and event log entries. InitDll has to come
 * first, because the event log exists only from there until ShutdownDll. The factory builds a
 * connection, which is listed once its transport is open and found again by name. One closed
 * during its own receive callback moves to a second list, emptied by later calls.
 */
#include "buslib/busstack/BusStackLibrary.h"

#include "buslib/common/Eventlog.h"
#include "buslib/common/StringTools.h"
#include "buslib/include/ruvocomlibrary.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <algorithm>
#include <ctime>
#include <exception>

namespace buslib {

// The message table is held as a view, so it must outlive this object.
TBusStackLibrary::TBusStackLibrary(TBusLibraryIdentity identity, std::span<const TEventMessage> messages, TFactory factory)
    : FIdentity(std::move(identity)), FMessages(messages), FFactory(std::move(factory))
{
}

// Defined here because the header only forward-declares TEventlog, and unique_ptr needs the
// complete type to delete it.
TBusStackLibrary::~TBusStackLibrary() = default;

QString TBusStackLibrary::OwnModulePath()
{
    // The address of a static lies inside the module this code is linked into, so the lookup gives
    // the library and not its host program.
    static const int marker = 0;
    return ModulePathOf(&marker);
}

void TBusStackLibrary::Event(uint16_t type, uint16_t category, uint32_t number, const QStringList &inserts)
{
    // Without a log the event is dropped. With an EventBase of 1000, EvConnected (4) is written as
    // 1004.
    if (FEventlog)
        FEventlog->Write(TEventType(type), category, FIdentity.EventBase + number, inserts);
}

void TBusStackLibrary::InitDll()
{
    if (FInitialised)
        return;
    FInitialised = true;
    FConnections.clear();
    // The first UDP connection opened after this starts the listener; later ones share it.
    UdpListenerStarted = false;
    const QString module = OwnModulePath();
    FEventlog = std::make_unique<TEventlog>(FIdentity.SourceName, FMessages, module);
    FEventlog->Open();
    Event(EventInformation, CategoryStartEnd, EvLoaded, {GetFileVersionText(module), OwnExecutablePath()});
    ruvocom_init();
    timespec resolution{};
    if (FIdentity.CheckPerformanceCounter && clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
        Event(EventError, CategoryStartEnd, EvNoPerformanceCounter);
}

void TBusStackLibrary::ShutdownDll()
{
    if (!FInitialised)
        return;
    // Released one by one, newest last, each closing its transport handle.
    while (!FConnections.empty()) {
        std::unique_ptr<TBusStackTemplate> c = std::move(FConnections.front());
        FConnections.erase(FConnections.begin());
        try {
            c.reset();
        } catch (const std::exception &e) {
            Event(EventError, CategoryStartEnd, EvShutdownError, {QString::fromLocal8Bit(e.what()) + QStringLiteral(" (1)")});
        }
    }
    // Has to precede the transport's shutdown: destroying a parked connection still calls
    // ruvocom_close_connection.
    ReapClosed();
    ruvocom_shutdown_dll();
    Event(EventInformation, CategoryStartEnd, EvUnloaded, {GetFileVersionText(OwnModulePath()), OwnExecutablePath()});
    if (FEventlog)
        FEventlog->Close();
    FEventlog.reset();
    FInitialised = false;
}

namespace {

template <typename List, typename Name>
TBusStackTemplate *FindByName(const List &connections, Name name)
{
    for (const auto &c : connections)
        if (c->Name() == name)
            return c.get();
    return nullptr;
}

} // namespace

TBusStackTemplate *TBusStackLibrary::Find(QStringView name) const
{
    return FindByName(FConnections, name);
}

TBusStackTemplate *TBusStackLibrary::Find(QLatin1StringView name) const
{
    return FindByName(FConnections, name);
}

int32_t TBusStackLibrary::CreateConnection(uint8_t comType, const TAddress *adress, const TAddress *pcadress,
                                           TReplyCallbackFn cb, void *cbObject, TTcpEventFn ev, void *evObject)
{
    TConnectionParams p;
    p.ComType = comType;
    p.Name = AddressToString(adress);
    p.PcName = AddressToString(pcadress);
    p.Callback = cb;
    p.CallbackObject = cbObject;
    p.TcpEvent = ev;
    p.TcpEventObject = evObject;
    p.Baud = FIdentity.DefaultBaud;
    p.Parity = FIdentity.DefaultParity;
    p.DataBits = 8;
    p.StopBits = 0;
    return CreateConnectionEx(p);
}

int32_t TBusStackLibrary::CreateConnectionEx(const TConnectionParams &params)
{
    ReapClosed();
    try {
        std::unique_ptr<TBusStackTemplate> c = FFactory(*this, params);
        // Checked after construction because the constructor trims the name: " A " and "A" count
        // as the same connection.
        if (Find(c->Name()))
            return 105; // the rejected object still closes its placeholder handle
        const int32_t result = c->Open();
        if (result != RC_OK) {
            Event(EventError, CategoryConnect, EvConnectFailed, {QString::number(result)});
            return result;
        }
        // Read before the move below, which leaves c empty.
        const QString name = c->Name();
        const bool echo = c->EchoLine();
        FConnections.push_back(std::move(c));
        Event(EventInformation, CategoryConnect, EvConnected, {name, echo ? QStringLiteral("An") : QStringLiteral("Aus")});
        return RC_OK;
    } catch (const std::exception &) {
        Event(EventError, CategoryConnect, EvConnectFailed, {QString::number(RC_CONNECT_FAILED)});
        return RC_CONNECT_FAILED;
    }
}

int32_t TBusStackLibrary::CloseConnection(const TAddress *adress)
{
    ReapClosed();
    const QString name = AddressToString(adress);
    auto it = std::find_if(FConnections.begin(), FConnections.end(), [&](const auto &c) { return c->Name() == name; });
    if (it == FConnections.end()) {
        Event(EventError, CategoryConnect, EvDisconnectFailed, {name});
        return 101;
    }
    // Taken off the list first, so that Find no longer returns it while its handle closes.
    std::unique_ptr<TBusStackTemplate> c = std::move(*it);
    FConnections.erase(it);
    try {
        if (c->InReceive()) {
            // Closed from inside its own callback: freed once that returns.
            c->MarkClosed();
            c->CloseTransport();
            FClosed.push_back(std::move(c));
        } else {
            c.reset();
        }
    } catch (const std::exception &) {
        return 104;
    }
    Event(EventInformation, CategoryConnect, EvDisconnected, {name});
    return RC_OK;
}

// A reply callback runs two levels deep: DataReceived raises FReceiveDepth to 1, Deliver to 2. A
// connection closed there is parked and kept until the depth is back at 0, when DataReceived calls
// here as its last step. After a callback run from a timer, the next create, close, send or
// shutdown frees it.
void TBusStackLibrary::ReapClosed()
{
    std::erase_if(FClosed, [](const auto &c) { return !c->InReceive(); });
}

int32_t TBusStackLibrary::Send(const TAddress *adress, const TAddress *fanadress, const TAnswer *data)
{
    ReapClosed();
    try {
        // Straight from the caller's arrays: no text is copied on the way.
        TBusStackTemplate *c = Find(adress ? AddressView(*adress) : QLatin1StringView());
        if (!c)
            return 101;
        // Null pointers become empty views. The views are valid only during this call, so the
        // connection copies what it keeps.
        return c->Send(fanadress ? AddressView(*fanadress) : QLatin1StringView(),
                       data ? AnswerView(*data) : QLatin1StringView());
    } catch (const std::exception &) {
        return RC_SEND_FAILED;
    }
}

} // namespace buslib
