// The interface presenter's IP assignment of new Ethernet converters.

#include "ventiq/wizard/UpDetectWizardInterfaceIP.h"

#include "gemeinsamme_bibliotheken/network/IcmpPing.h"
#include "gemeinsamme_bibliotheken/network/PrivilegedObject.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QCoreApplication>

#include <cmath>
#include <stdexcept>

namespace {
// Free functions have no class context for translation, so the presenter's context is named here
// and its catalogue entries apply.
QString tr(const char *text) { return QCoreApplication::translate("UpDetectWizardInterface_pres", text); }
const QString kFreeNoReply = QStringLiteral("0.0.0.0");
const QString kFreeNoAnswer = QStringLiteral("255.255.255.255");
} // namespace

// The timeout is captured by value, so the returned function can outlive this call. It creates a
// new ping object per address and waits for the outcome.
TWizardPingFn DefaultWizardPing(int timeoutMs)
{
    return [timeoutMs](const QString &address) {
        TIcmpPing ping;
        ping.SetTimeout(timeoutMs);
        return ping.PingAndWait(address);
    };
}

// Turns a parse fault into the message for the user; no fault gives an empty text. A bad address
// quotes just the host part, the other faults quote the whole input.
QString AddressPortFaultText(const TAddressPort &parsed, const QString &text)
{
    const auto t = [](const char *s) { return QCoreApplication::translate("AddressPort", s); };
    switch (parsed.fault) {
    case TAddressPort::Fault::None: return QString();
    case TAddressPort::Fault::Format:
        return t("The address \"%1\" may hold only digits, three dots and one colon before the port.\nValid format: aaa.bbb.ccc.ddd:port\nExample: 192.168.0.2:8000").arg(text);
    case TAddressPort::Fault::Address:
        return t("\"%1\" is no IPv4 address: four numbers from 0 to 255 separated by dots.\nValid format: aaa.bbb.ccc.ddd:port\nExample: 192.168.0.2:8000").arg(parsed.host);
    case TAddressPort::Fault::PortMissing:
        return t("The address \"%1\" has no port.\nValid format: aaa.bbb.ccc.ddd:port\nExample: 192.168.0.2:8000").arg(text);
    case TAddressPort::Fault::PortRange:
        return t("The port of \"%1\" is out of range: a port is a number from 1 to 65535.").arg(text);
    }
    // Reached for a fault value outside the enumerators handled above.
    return QString();
}

QString NoEchoRequestText()
{
    return QCoreApplication::translate("AddressPort",
                                       "This account may not send echo requests (ping): the system's net.ipv4.ping_group_range "
                                       "does not admit its groups, and raw sockets need the capability CAP_NET_RAW.");
}

// Asks by echo request first and falls back to a TCP connection just for NoSocket, because that
// says this computer could not send, not that the host is silent. A plain timeout is returned as
// it is. An empty ping function counts as GeneralFailure and gets no TCP attempt.
int ProbeAddress(const TWizardPingFn &ping, const QString &address, quint16 tcpPort, bool *viaTcp)
{
    const int status = ping ? ping(address) : PingStatus::GeneralFailure;
    // Set before the early return, so a caller that passes the pointer gets a defined value on
    // both paths.
    if (viaTcp)
        *viaTcp = status == PingStatus::NoSocket;
    if (status != PingStatus::NoSocket)
        return status;
    Log()->Send(TLogging::LevelInfo, QStringLiteral("UpDetectWizardInterface_IP"),
                QStringLiteral("Kein Echo-Request möglich, TCP-Port %1 von %2 wird versucht").arg(tcpPort).arg(address));
    return TcpReachAndWait(address, tcpPort, 2000);
}

TIPAddress::TIPAddress(const QString &ip, const QString &mask, unsigned index, bool dhcp, const QString &description)
    : FIndex(index)
    , FDHCP(dhcp)
    , FPing(DefaultWizardPing(4000))
{
    SetInterfaceIPStr(ip);
    SetSubnetmaskStr(mask);
    SetFreeIPStr(QString());
    QString name = description;
    // A leading part in braces is cut from the description: "{ABC} Ethernet 2" becomes "Ethernet
    // 2". If nothing is left, the IP address serves as the name.
    const int brace = name.indexOf(QLatin1Char('}'));
    if (name.startsWith(QLatin1Char('{')) && brace >= 0)
        name = name.mid(brace + 1);
    FName = name.trimmed().isEmpty() ? ip : name.trimmed();
}

// Empty text is no error; it sets the array to zeros, which SetFreeIPStr uses to clear a proposal.
// Text that cannot be parsed is logged with the reason, and the exception object is built for the
// log, not thrown here.
void TIPAddress::Split(const QString &text, TIPArray &out)
{
    QString error;
    if (!text.isEmpty() && !ParseIPArray(text, out, &error))
        Log()->SendException(QStringLiteral("UpDetectWizardInterface_IP"), QStringLiteral("Split"),
                             std::runtime_error(QStringLiteral("Fehler beim Splitten von IP-Adresse: %1 Grund: %2").arg(text, error).toStdString()));
    if (text.isEmpty())
        out = TIPArray{};
}

// These setters change the text and the number array together. Set the address through them, since
// DetectFreeIP calculates from the array.
void TIPAddress::SetInterfaceIPStr(const QString &text) { FIPAdrStr = text; Split(text, FIP); }
void TIPAddress::SetSubnetmaskStr(const QString &text) { FSubnetStr = text; Split(text, FSubnet); }
void TIPAddress::SetFreeIPStr(const QString &text) { FFreeIPStr = text; Split(text, FFreeIP); }

bool TIPAddress::GetAutoAssigned() const
{
    return FDHCP || (FIP[0] == 169 && FIP[1] == 254 && FIP[2] >= 1 && FIP[2] <= 254);
}

// Tries up to ten neighbours of the adapter's own address and proposes the first one whose probe
// does not return Success. The search starts next to the own address, so that one is never a
// candidate.
void TIPAddress::DetectFreeIP(int interfaceCount, int index, const std::function<void(int)> &progress)
{
    // The direction keeps the last number within 1 to 254 without a wrap. For 244 the candidates
    // are 245 to 254; for 245 the sum reaches 255, so the search runs down from 244 to 235.
    const int step = int(FIP[3]) + 10 < 255 ? 1 : -1;
    const int count = std::max(1, interfaceCount);
    // Each adapter owns an equal share of ten steps. With two adapters, the fifth step of the
    // second gives 100 * (10 + 5) / 20 = 75. A hit returns without a report, so the bar then jumps
    // to the next adapter's share. The minimum count of 1 prevents a division by zero.
    auto percent = [&](int n) { return int(std::lround(100.0 * (10.0 * index + n) / (10.0 * count))); };
    for (int n = 1; n <= 10; ++n) {
        TIPArray candidate = FIP;
        candidate[3] = uint8_t(int(FIP[3]) + step * n);
        const QString text = IPArrayToText(candidate);
        const int status = ProbeAddress(FPing, text, kConverterDataPort);
        if (status != PingStatus::Success) {
            SetFreeIPStr(text);
            return;
        }
        if (progress)
            progress(percent(n));
    }
    // Every candidate answered: offering the last one would take a live
    // host's address.
    SetFreeIPStr(QString());
    if (progress)
        progress(percent(10));
}

// Clearing destroys the former entries, so pointers into the list do not survive a new read. A
// given source replaces the system's adapter query.
void ReadAdapterList(TIPAddressList &list, const std::function<QList<TAdapterInfo>()> &source)
{
    list.clear();
    const QList<TAdapterInfo> adapters = source ? source() : GetAdaptersInfo();
    for (const TAdapterInfo &a : adapters)
        list.push_back(std::make_unique<TIPAddress>(IPArrayToText(a.ip), IPArrayToText(a.mask), a.index, a.dhcp, a.description));
}

// Throws instead of returning null, so the caller can use the object untested;
// AssignConverterIPAddress turns the exception into its result text.
std::unique_ptr<IMyPrivilegedObject> CreateElevatedComObject(const QString &helperPath)
{
    std::unique_ptr<IMyPrivilegedObject> object = CoMyPrivilegedObject::Create(helperPath);
    if (!object)
        throw std::runtime_error("The object for static ARP entries could not be created.");
    return object;
}

void TUpDetectWizardInterfacePresenter::UpdateIPDetectProgress(int percent)
{
    if (FOnIPDetectProgress)
        FOnIPDetectProgress(percent);
}

void DetectFreeIPAddresses(TIPAddressList &list, const std::function<QList<TAdapterInfo>()> &source, const TWizardPingFn &ping,
                           const std::function<void(int)> &progress)
{
    ReadAdapterList(list, source);
    const int count = int(list.size());
    for (int i = 0; i < count; ++i) {
        // Must come before DetectFreeIP, because the constructor has already installed the default
        // ping with 4000 ms.
        if (ping)
            list[size_t(i)]->FPing = ping;
        list[size_t(i)]->DetectFreeIP(count, i, progress);
    }
}

TIPAddressList &TUpDetectWizardInterfacePresenter::GetFreeIPAddresses()
{
    DetectFreeIPAddresses(FIPInterfaces, FReadAdapterList, FPingHook, [this](int p) { UpdateIPDetectProgress(p); });
    return FIPInterfaces;
}

QString TUpDetectWizardInterfacePresenter::AssignIPAddress(const QString &macAddress, const QString &newIPAddress)
{
    // The adapters are read anew instead of taken from FIPInterfaces, so this works without an
    // earlier GetFreeIPAddresses and sees the present state of the network.
    return AssignConverterIPAddress(FReadAdapterList ? FReadAdapterList() : GetAdaptersInfo(), macAddress, newIPAddress, FPingHook, FHalvrinPath);
}

// Checks the input, sets the ARP entry, then probes the new address; an empty result means
// success. The entry has to come first: without it the system would ask the network who holds the
// new address, and a converter that does not have it yet would not reply.
QString AssignConverterIPAddress(const QList<TAdapterInfo> &adapters, const QString &macAddress, const QString &newIPAddress,
                                 const TWizardPingFn &pingHook, const QString &helperPath)
{
    if (adapters.isEmpty())
        return tr("Computer has no active TCP/IP interface");
    const std::optional<TIPArray> ip = ParseIPv4Strict(newIPAddress);
    // An address that cannot be parsed ends in the same message as one outside the adapters'
    // networks. Both return before the helper is created, so it is not started for input that
    // cannot work.
    const int found = ip ? FindLocalAdapter(adapters, *ip) : -1;
    if (found < 0)
        return tr("No suitable TCP/IP interface for given IP address found");

    QString result;
    try {
        std::unique_ptr<IMyPrivilegedObject> arp = CreateElevatedComObject(helperPath);
        if (!arp->CreateStaticARPEntry(macAddress, newIPAddress, int(adapters[found].index), &result)) {
            Log()->SendException(QStringLiteral("UpDetectWizardInterface_pres"), QStringLiteral("AssignIPAddress"),
                                 std::runtime_error(QStringLiteral("COM Fehler: %1 / Klasse: IMyPrivilegedObject").arg(result).toStdString()));
            return result.isEmpty() ? tr("The static ARP entry could not be created.") : result;
        }
    } catch (const std::exception &e) {
        Log()->SendException(QStringLiteral("UpDetectWizardInterface_pres"), QStringLiteral("AssignIPAddress"),
                             std::runtime_error(QStringLiteral("COM Fehler: %1 / Klasse: std::exception").arg(QString::fromUtf8(e.what())).toStdString()));
        // The helper's own text, if it was already filled in, takes precedence over the
        // exception's.
        return result.isEmpty() ? QString::fromUtf8(e.what()) : result;
    }
    // A text left behind counts as a failure even though the helper reported success.
    if (!result.isEmpty())
        return result;

    const TWizardPingFn ping = pingHook ? pingHook : DefaultWizardPing(4000);
    // The first reply ends the loop with success; four misses return the error text. Pending
    // events are handled after a miss so the window keeps reacting, which also means that other
    // slots can run in the middle of this call.
    for (int i = 0; i < 4; ++i) {
        if (ProbeAddress(ping, newIPAddress, kConverterDataPort) == PingStatus::Success)
            return QString();
        result = tr("The IP-Address was not assigned correctly.");
        QCoreApplication::processEvents();
    }
    return result;
}
