/*
 * Answers BlueZ's pairing questions. Those that name a device first pass one check of caller and
 * device, which sends the refusal itself. What passes is reported to the owner by kind, then
 * answered from the stored PIN or accepted by returning normally.
 */
#include "buslib/transport/BluezAgent.h"

#include <QDBusMessage>

namespace ruvocom {

TBluezAgent::TBluezAgent(const QDBusObjectPath &device, const QByteArray &pin, TReport report, const QString &bluez)
    : FDevice(device), FBluez(bluez), FPin(pin), FReport(std::move(report))
{
}

bool TBluezAgent::Ours(const QDBusObjectPath &device)
{
    // A direct call within the process has no D-Bus sender and passes; a call over the bus must
    // come from the daemon's unique name.
    const bool fromBluez = !calledFromDBus() || (!FBluez.isEmpty() && message().service() == FBluez);
    if (fromBluez && device == FDevice)
        return true;
    if (calledFromDBus())
        sendErrorReply(QStringLiteral("org.bluez.Error.Rejected"),
                       fromBluez ? QStringLiteral("not the device being paired") : QStringLiteral("not the Bluetooth daemon"));
    return false;
}

void TBluezAgent::Release() {}

QString TBluezAgent::RequestPinCode(const QDBusObjectPath &device)
{
    if (!Ours(device))
        return QString();
    if (FReport)
        FReport(QStringLiteral("PIN"));
    return QString::fromLatin1(FPin);
}

void TBluezAgent::DisplayPinCode(const QDBusObjectPath &device, const QString &)
{
    if (Ours(device) && FReport)
        FReport(QStringLiteral("PASSKEY NOTIFICATION"));
}

quint32 TBluezAgent::RequestPasskey(const QDBusObjectPath &device)
{
    if (!Ours(device))
        return 0;
    if (FReport)
        FReport(QStringLiteral("PASSKEY"));
    // A PIN of "0042" becomes 42, and text that is no number becomes 0.
    return FPin.toUInt();
}

void TBluezAgent::DisplayPasskey(const QDBusObjectPath &device, quint32, quint16)
{
    if (Ours(device) && FReport)
        FReport(QStringLiteral("PASSKEY NOTIFICATION"));
}

void TBluezAgent::RequestConfirmation(const QDBusObjectPath &device, quint32)
{
    if (Ours(device) && FReport)
        FReport(QStringLiteral("NUMERIC COMPARISON"));
}

void TBluezAgent::RequestAuthorization(const QDBusObjectPath &device)
{
    if (Ours(device) && FReport)
        FReport(QStringLiteral("UNKNOWN"));
}

void TBluezAgent::AuthorizeService(const QDBusObjectPath &device, const QString &)
{
    // Returning without an error authorizes the service, so the result needs no test here.
    Ours(device);
}

void TBluezAgent::Cancel() {}

} // namespace ruvocom
