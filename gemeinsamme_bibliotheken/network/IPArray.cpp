/*
 * Converts IPv4 addresses between text and four-byte arrays, splits address and port texts, and
 * lists the network adapters that are up. ParseIPArray reports an error text, while
 * ParseIPv4Strict accepts only plain digits and serves ParseAddressPort as its host check. The
 * list from GetAdaptersInfo is what FindLocalAdapter searches for the adapter whose subnet holds
 * an address. No state is kept between calls.
 */
#include "gemeinsamme_bibliotheken/network/IPArray.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QStringList>

#include <algorithm>

bool ParseIPArray(const QString &text, TIPArray &out, QString *error)
{
    out = {0, 0, 0, 0};
    const QStringList parts = text.split(QLatin1Char('.'));
    // Only the first four parts are looked at; a fifth is ignored.
    for (int i = 0; i < 4; ++i) {
        if (i >= parts.size()) {
            if (error)
                *error = QStringLiteral("\"%1\" has fewer than four parts").arg(text);
            return false;
        }
        bool ok = false;
        const int v = parts.at(i).toInt(&ok, 10);
        if (!ok || v < 0 || v > 255) {
            if (error)
                *error = QStringLiteral("\"%1\" is not a number from 0 to 255").arg(parts.at(i));
            return false;
        }
        out[size_t(i)] = uint8_t(v);
    }
    return true;
}

std::optional<TIPArray> ParseIPv4Strict(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    TIPArray ip{};
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts.at(i);
        // With one to three digits toInt cannot fail, so only the upper limit needs checking.
        // Leading zeros stay decimal: "010" is 10.
        if (p.isEmpty() || p.size() > 3)
            return std::nullopt;
        for (QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const int v = p.toInt();
        if (v > 255)
            return std::nullopt;
        ip[size_t(i)] = uint8_t(v);
    }
    return ip;
}

TAddressPort ParseAddressPort(const QString &text, bool portRequired)
{
    TAddressPort r;
    // Faults are tested in a fixed order and the first one wins: foreign characters, too many
    // colons, address, then port.
    for (QChar c : text) {
        if (c != QLatin1Char('.') && c != QLatin1Char(':') && (c < QLatin1Char('0') || c > QLatin1Char('9'))) {
            r.fault = TAddressPort::Fault::Format;
            return r;
        }
    }
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2) {
        r.fault = TAddressPort::Fault::Format;
        return r;
    }
    r.host = parts.at(0);
    if (!ParseIPv4Strict(r.host)) {
        r.fault = TAddressPort::Fault::Address;
        return r;
    }
    if (parts.size() == 1 || parts.at(1).isEmpty()) {
        if (portRequired)
            r.fault = TAddressPort::Fault::PortMissing;
        return r;
    }
    const QString &port = parts.at(1);
    if (port.contains(QLatin1Char('.'))) {
        r.fault = TAddressPort::Fault::Format;
        return r;
    }
    // Leading zeros and long digit runs are read as the number they make.
    bool ok = false;
    const qlonglong v = port.size() > 9 ? 0 : port.toLongLong(&ok);
    if (!ok || v < 1 || v > 65535) {
        r.fault = TAddressPort::Fault::PortRange;
        return r;
    }
    r.port = int(v);
    return r;
}

QString IPArrayToText(const TIPArray &ip)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
}

namespace {

TIPArray toArray(const QHostAddress &a)
{
    // The highest byte comes first: 0xC0A8010A becomes 192, 168, 1, 10. An address that is not
    // IPv4 gives 0.
    const quint32 v = a.toIPv4Address();
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

} // namespace

QList<TAdapterInfo> GetAdaptersInfo()
{
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // Sorting by index gives a fixed order, which matters because FindLocalAdapter takes the first
    // match.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const QNetworkInterface &a, const QNetworkInterface &b) { return a.index() < b.index(); });
    QList<TAdapterInfo> list;
    for (const QNetworkInterface &nif : interfaces) {
        if (!nif.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        TAdapterInfo info;
        info.index = unsigned(nif.index());
        info.description = nif.name();
        // Only the first IPv4 address of an interface is used. An interface without one is still
        // listed, with its initial ip and mask.
        for (const QNetworkAddressEntry &e : nif.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            info.ip = toArray(e.ip());
            info.mask = toArray(e.netmask());
            // An address with a limited lifetime is taken as assigned by DHCP.
            info.dhcp = !e.isPermanent();
            break;
        }
        list.append(info);
    }
    return list;
}

// Returns the position in the list, not the system's interface index, or -1 when no subnet fits.
int FindLocalAdapter(const QList<TAdapterInfo> &adapters, const TIPArray &address)
{
    for (int i = 0; i < adapters.size(); ++i) {
        const TAdapterInfo &a = adapters.at(i);
        bool maskedZero = true;
        bool maskZero = true;
        bool match = true;
        for (size_t b = 0; b < 4; ++b) {
            if ((a.ip[b] & a.mask[b]) != 0)
                maskedZero = false;
            if (a.mask[b] != 0)
                maskZero = false;
            if ((a.ip[b] & a.mask[b]) != (address[b] & a.mask[b]))
                match = false;
        }
        // A zero mask would match every address, so adapters without a usable subnet are passed
        // over.
        if (maskedZero || maskZero)
            continue;
        if (match)
            return i;
    }
    return -1;
}

QString AdapterDisplayName(const TAdapterInfo &adapter)
{
    QString description = adapter.description;
    // A leading "{...}" is cut from the name: "{abc}eth0" shows as "eth0". Without a closing brace
    // the name stays whole.
    if (description.startsWith(QLatin1Char('{'))) {
        const qsizetype end = description.indexOf(QLatin1Char('}'));
        if (end >= 0)
            description = description.mid(end + 1);
    }
    return IPArrayToText(adapter.ip) + QStringLiteral(" - ") + description;
}
