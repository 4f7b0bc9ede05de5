#pragma once
// A BlueZ pairing agent (org.bluez.Agent1) on the system bus. It answers
// only the requests of the one device whose pairing this library started:
// a PIN request with the PIN, a passkey request with the PIN as number, a
// confirmation by accepting; every other device is refused.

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

    TBluezAgent(const QDBusObjectPath &device, const QByteArray &pin, TReport report);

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
    // False (and a refusal sent) for any other device.
    bool Ours(const QDBusObjectPath &device);

    QDBusObjectPath FDevice;
    QByteArray FPin;
    TReport FReport;
};

} // namespace ruvocom
