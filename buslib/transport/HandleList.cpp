/*
 * Keeps the open connections in a vector of owned entries and gives each one a 16-bit handle.
 * Callers fill an entry first, with its type, name and transport object, then hand it to Add(),
 * which tests the limits and numbers it; from then on it is reached by handle, name or position
 * through raw pointers that last until Remove(). An entry passes the callback and, for serial and
 * TCP, the echo settings on to its transport object.
 */
#include "buslib/transport/HandleList.h"

#include "buslib/transport/ruvoCPDrv.h"
#include "buslib/transport/ruvoTCPSocket.h"

#include <algorithm>

namespace ruvocom {

namespace {
// Counts up from 1 and is never set back. Handles can come round again after a removal, so code
// that waits in between compares the uid to tell an old entry from a new one.
uint64_t nextUid()
{
    static uint64_t uid = 0;
    return ++uid;
}
} // namespace

THandleEntry::THandleEntry() : uid(nextUid()) {}

THandleEntry::~THandleEntry() = default;

void THandleEntry::SetName(const QString &name)
{
    FName = name;
    FNameBytes = name.toLatin1();
}

void THandleEntry::SetCallback(TReceiveCallback code, void *object)
{
    FCallback = code;
    FObject = object;
    if (serial)
        serial->SetCallback(code, object);
    if (tcp)
        tcp->SetCallback(code, object);
    if (bluetooth)
        bluetooth->SetCallback(code, object);
}

void THandleEntry::SetEchoMode(bool on)
{
    echoMode = on ? 1 : 0;
    if (serial)
        serial->SetEchoMode(on);
    if (tcp)
        tcp->SetEchoMode(on);
}

void THandleEntry::SetEchoState(bool on)
{
    echoState = on ? 1 : 0;
    if (serial)
        serial->SetEchoState(on);
    if (tcp)
        tcp->SetEchoState(on);
}

void THandleEntry::StartDelivery(TReceiveCallback code, void *object)
{
    SetEchoState(false);
    SetEchoMode(false);
    SetCallback(code, object);
}

// The transport object's answer wins, Bluetooth first; the entry's own flag counts only when none
// of the three objects exists.
bool THandleEntry::EchoState() const
{
    if (bluetooth)
        return bluetooth->EchoState();
    if (tcp)
        return tcp->EchoState();
    if (serial)
        return serial->EchoState();
    return echoState != 0;
}

int THandleList::MaxOfType(int32_t type)
{
    switch (type) {
    case ComTypeRS232: return 20;
    case ComTypeUDP: return 100;
    case ComTypeUSB: return 20;
    case ComTypeTCP: return 100;
    case ComTypeBluetooth: return 7;
    default: return MaxTotal;
    }
}

int THandleList::Add(std::unique_ptr<THandleEntry> &entry)
{
    if (!entry)
        return RC_NO_HANDLE;
    if (FindByName(entry->Name()))
        return RC_DUPLICATE_NAME;
    // With 100 TCP entries, one more TCP entry is refused here with RC_TOO_MANY_OF_TYPE, while a
    // USB entry passes and fails the total test below with RC_TOO_MANY_HANDLES.
    if (CountOfType(entry->type) >= MaxOfType(entry->type))
        return RC_TOO_MANY_OF_TYPE;
    if (Count() >= MaxTotal)
        return RC_TOO_MANY_HANDLES;
    uint16_t handle = RUVOCOM_FIRST_HANDLE;
    // One above the highest handle in use, so gaps are not filled: 100, 101 and 103 give 104. Once
    // 103 is removed, the next entry gets 102.
    for (const auto &e : FEntries)
        handle = std::max<uint16_t>(handle, uint16_t(e->handle + 1));
    try {
        entry->handle = handle;
        FEntries.push_back(std::move(entry));
    } catch (...) {
        return RC_NO_HANDLE;
    }
    return RC_OK;
}

THandleEntry *THandleList::Find(uint16_t handle) const
{
    if (handle < RUVOCOM_FIRST_HANDLE)
        return nullptr;
    for (const auto &e : FEntries)
        if (e->handle == handle)
            return e.get();
    return nullptr;
}

THandleEntry *THandleList::FindByName(const QString &name) const
{
    for (const auto &e : FEntries)
        if (e->Name() == name)
            return e.get();
    return nullptr;
}

bool THandleList::Exists(uint16_t handle) const
{
    return Find(handle) != nullptr;
}

QString THandleList::NameOf(uint16_t handle) const
{
    const THandleEntry *e = Find(handle);
    return e ? e->Name() : QString();
}

int THandleList::CountOfType(int32_t type) const
{
    return int(std::count_if(FEntries.begin(), FEntries.end(), [type](const auto &e) { return e->type == type; }));
}

THandleEntry *THandleList::Item(int position) const
{
    if (position < 1 || position > Count())
        return nullptr;
    return FEntries[size_t(position - 1)].get();
}

void THandleList::Remove(uint16_t handle)
{
    auto it = std::find_if(FEntries.begin(), FEntries.end(), [handle](const auto &e) { return e->handle == handle; });
    if (it == FEntries.end())
        return;
    // Take the entry out first: freeing its transport objects must not see
    // it in the table any more.
    std::unique_ptr<THandleEntry> entry = std::move(*it);
    FEntries.erase(it);
    // Done while the transport objects still exist, so that SetCallback() reaches them and takes
    // the host's callback out before their shutdown.
    entry->SetCallback(nullptr, nullptr);
    entry->tcp.reset();
    entry->serial.reset();
    entry->bluetooth.reset();
}

} // namespace ruvocom
