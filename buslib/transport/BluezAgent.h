#pragma once
// A BlueZ pairing agent (org.bluez.Agent1) on the system bus. It answers
// only the requests of the one device whose pairing this library started:
// a PIN request with the PIN, a passkey request with the PIN as number, a
// confirmation by accepting; every other device is refused. Only the BlueZ
// daemon may ask: any other process on the bus is refused, so that none
// can learn the PIN by calling the agent.

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

#include <functional>

namespace ruvocom {

class TBluezAgent : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.bluez.Agent1")
public:
    // kind: "PIN" for a PIN or passkey request, else the confirmation kind.
    using TReport = std::function<void(const QString &kind)>;

    // bluez: the unique bus name of the BlueZ daemon (empty: every call
    // over the bus is refused).
    TBluezAgent(const QDBusObjectPath &device, const QByteArray &pin, TReport report, const QString &bluez);

public Q_SLOTS:
    void Release();
    QString RequestPinCode(const QDBusObjectPath &device);
    void DisplayPinCode(const QDBusObjectPath &device, const QString &pincode);
    quint32 RequestPasskey(const QDBusObjectPath &device);
    void DisplayPasskey(const QDBusObjectPath &device, quint32 passkey, quint16 entered);
    void RequestConfirmation(const QDBusObjectPath &device, quint32 passkey);
    void RequestAuthorization(const QDBusObjectPath &device);
    void AuthorizeService(const QDBusObjectPath &device, const QString &uuid);
    void Cancel();

private:
    // False (and a refusal sent) for any other device or caller.
    bool Ours(const QDBusObjectPath &device);

    QDBusObjectPath FDevice;
    QString FBluez;
    QByteArray FPin;
    TReport FReport;
};

} // namespace ruvocom
