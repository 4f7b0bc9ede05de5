#pragma once
// IPv4 addresses and subnet masks as four bytes in dotted order, the local
// adapters of this computer and the rule that finds the adapter whose network
// holds an address.

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

using TIPArray = std::array<uint8_t, 4>;

// Reads "a.b.c.d" into four bytes: all four are first set to 0, then the
// decimal parts are stored in order. A part that is no number from 0 to 255
// (or a missing part) stops the reading there and leaves the remaining bytes
// 0; the result is then false and *error says why.
bool ParseIPArray(const QString &text, TIPArray &out, QString *error = nullptr);
// Exactly four decimal parts from 0 to 255, nothing else; empty otherwise.
std::optional<TIPArray> ParseIPv4Strict(const QString &text);
// "a.b.c.d:port" or, where the port may be left out, "a.b.c.d".
struct TAddressPort
{
    enum class Fault { None, Format, Address, PortMissing, PortRange };
    Fault fault = Fault::None;
    QString host; // "a.b.c.d" as given
    int port = 0; // 0 when left out
};
// The address must be a strict IPv4 address, the port (after the one colon)
// decimal digits only and from 1 to 65535; a text with any other character
// is a Format fault.
TAddressPort ParseAddressPort(const QString &text, bool portRequired);
// "a.b.c.d", no leading zeros.
QString IPArrayToText(const TIPArray &ip);

// One local IPv4 adapter.
struct TAdapterInfo
{
    unsigned index = 0;      // the kernel's interface index
    QString description;     // the interface name
    TIPArray ip{};           // its first IPv4 address (0.0.0.0 when it has none)
    TIPArray mask{};         // and that address's subnet mask
    bool dhcp = false;       // the address has a lifetime (set by a DHCP client)
};

// The interfaces that are up, in index order, each with its first IPv4
// address and mask.
QList<TAdapterInfo> GetAdaptersInfo();

// Index in the list of the first adapter whose address masked with its mask
// equals the given address masked with the same mask; adapters whose masked
// address or mask is 0.0.0.0 are skipped. -1 when none matches.
int FindLocalAdapter(const QList<TAdapterInfo> &adapters, const TIPArray &address);

// Display name of an adapter: the address, " - " and the description with a
// leading part in braces (up to and including the first "}") removed.
QString AdapterDisplayName(const TAdapterInfo &adapter);
