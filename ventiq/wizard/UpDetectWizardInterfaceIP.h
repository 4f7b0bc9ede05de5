#pragma once
// A new Ethernet-to-serial converter's IP address: one free address proposed
// per local adapter (echo requests to the neighbouring addresses), and the
// address given to the converter through a static ARP entry followed by echo
// requests that make the converter take it over.

#include "gemeinsamme_bibliotheken/network/IPArray.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IMyPrivilegedObject;

// Sends one echo request and answers its status (0: a reply came back).
using TWizardPingFn = std::function<int(const QString &address)>;
// One echo request of 56 bytes, TTL 64, with the given time-out.
TWizardPingFn DefaultWizardPing(int timeoutMs);
// The converters' data port, also the port tried when no echo request can
// be sent.
constexpr quint16 kConverterDataPort = 8000;
// The echo request through ping; when this account may not send one
// (NoSocket), a TCP connection attempt to tcpPort instead, and *viaTcp is
// set. The status is that of the way that was taken.
int ProbeAddress(const TWizardPingFn &ping, const QString &address, quint16 tcpPort, bool *viaTcp = nullptr);

// The message for an address refused by ParseAddressPort (empty for none).
QString AddressPortFaultText(const TAddressPort &parsed, const QString &text);
// Why this account sends no echo request, for the messages that say so.
QString NoEchoRequestText();

// One local IPv4 adapter and the free address proposed for it.
class TIPAddress
{
public:
    TIPAddress(const QString &ip, const QString &mask, unsigned index, bool dhcp, const QString &description);

    void SetInterfaceIPStr(const QString &text);
    void SetSubnetmaskStr(const QString &text);
    void SetFreeIPStr(const QString &text);
    // DHCP, or 169.254.x.y with x from 1 to 254.
    bool GetAutoAssigned() const;
    // Tries up to ten neighbouring addresses (upward from the adapter's own
    // when its last byte is at most 244, else downward). The first that does
    // not answer becomes FFreeIPStr; when all ten answer FFreeIPStr is empty
    // (there is no free address to offer). progress gets whole percentages of
    // the search over all interfaceCount adapters.
    void DetectFreeIP(int interfaceCount, int index, const std::function<void(int)> &progress);

    QString FIPAdrStr, FSubnetStr, FFreeIPStr;
    TIPArray FIP{}, FSubnet{}, FFreeIP{};
    unsigned FIndex = 0;
    QString FName;
    bool FDHCP = false;
    // The echo request (4,000 ms by default; tests replace it).
    TWizardPingFn FPing;

private:
    static void Split(const QString &text, TIPArray &out);
};

using TIPAddressList = std::vector<std::unique_ptr<TIPAddress>>;

// Clears the list and fills it with this computer's adapters (the given
// source, or the system's).
void ReadAdapterList(TIPAddressList &list, const std::function<QList<TAdapterInfo>()> &source = {});

// The object that writes static ARP entries: in process when the process
// holds CAP_NET_ADMIN, else the "halvrin" helper (helperPath, default: beside
// the program). Throws when no object can be made.
std::unique_ptr<IMyPrivilegedObject> CreateElevatedComObject(const QString &helperPath = QString());

// Reads the adapters and runs the free-address search on each in list order.
void DetectFreeIPAddresses(TIPAddressList &list, const std::function<QList<TAdapterInfo>()> &source, const TWizardPingFn &ping,
                           const std::function<void(int)> &progress);
// Gives the converter with the MAC address (12 hex digits) the address:
// static ARP entry on the adapter whose network holds it, then up to four
// echo requests. Empty on success, else the reason.
QString AssignConverterIPAddress(const QList<TAdapterInfo> &adapters, const QString &macAddress, const QString &newIPAddress,
                                 const TWizardPingFn &ping = {}, const QString &helperPath = QString());
