#pragma once
// A Bluetooth stack for the tests, in place of BlueZ: radios, adapters that
// accept or refuse links, a scripted AT dialogue, pairing outcomes and
// discovery results. Links made on any thread post their events to that
// thread's event loop, as real sockets do.

#include "buslib/transport/BluetoothStack.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TFakeClient;

// What one adapter answers to one command (the line without its CR): chunks
// delivered one after the other, a few milliseconds apart.
using TAdapterScript = std::function<QList<QByteArray>(const QByteArray &command)>;

struct TConnectRecord
{
    QString address;
    int channel = 0;
    int timeoutMs = 0;
    bool authenticate = false;
    bool encrypt = true;
    qint64 atMs = 0;
};

struct TWriteRecord
{
    int channel = 0;
    QByteArray bytes;
    qint64 atMs = 0;
};

class TFakeStack : public ruvocom::TBluetoothStack
{
public:
    TFakeStack();
    ~TFakeStack() override;

    // Set up by the tests (before the library uses them).
    bool available = true;
    QList<ruvocom::TBluetoothRadio> radios{{QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("hci0")}};
    int radiosError = 0;
    bool adapterOn = true; // links to the adapter come up (else they fail after the start)
    TAdapterScript script; // answers on links of channel 2
    QList<QString> pairedAddresses;
    // Error name of a pairing ("" success); "never" leaves it unanswered.
    QString pairingError;
    int pairingDelayMs = 50;
    QList<ruvocom::TBluetoothDevice> discovered;
    QMap<QString, int> services; // address -> number of services
    bool discoveryCompletes = true;

    // Recorded.
    std::vector<TConnectRecord> Connects() const;
    std::vector<TWriteRecord> Writes(int channel) const;
    int ClientsMade() const;
    QByteArray LastPin() const;
    int PairingsStarted() const;
    int Loads() const;

    // The adapter drops every link that is up (from the calling thread).
    void DropLinks();
    // Data from the adapter on the links of channel 1 that are up.
    void SendFromAdapter(const QByteArray &bytes);

    static qint64 NowMs();

    // TBluetoothStack
    bool Load() override;
    void Unload() override {}
    QString StackNames() const override { return QStringLiteral("BlueZ"); }
    QString VersionText() const override { return QStringLiteral("5.66.0.0"); }
    int Radios(QList<ruvocom::TBluetoothRadio> &out) override;
    std::unique_ptr<ruvocom::TBluetoothClient> CreateClient(const ruvocom::TBluetoothRadio &radio) override;
    bool IsPaired(const ruvocom::TBluetoothRadio &radio, const QString &address) override;
    void StartPairing(const ruvocom::TBluetoothRadio &radio, const QString &address, const QByteArray &pin,
                      std::function<void(const ruvocom::TPairingReport &)> report,
                      std::function<void(const QString &, const QString &)> done) override;
    void CancelPairing() override;
    void StartDiscovery(const ruvocom::TBluetoothRadio &radio, int inquiryMs,
                        std::function<void(const QList<ruvocom::TBluetoothDevice> &)> done) override;
    void StopDiscovery() override;
    int ServiceCount(const ruvocom::TBluetoothRadio &radio, const QString &address) override;

private:
    friend class TFakeClient;
    void Forget(TFakeClient *client);

    mutable std::mutex FLock;
    std::vector<TConnectRecord> FConnects;
    std::vector<TWriteRecord> FWrites;
    std::vector<TFakeClient *> FClients;
    int FClientsMade = 0;
    QByteArray FPin;
    int FPairings = 0;
    int FLoads = 0;
    std::unique_ptr<QObject> FPairingContext;
    std::unique_ptr<QObject> FDiscoveryContext;
};
