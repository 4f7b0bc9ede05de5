// Builds without QtBluetooth: a stack that is never there, so every
// Bluetooth function fails the way a PC without a Bluetooth stack does.

#include "buslib/transport/BluetoothStack.h"

namespace ruvocom {

namespace {
// Answers each call with failure or emptiness. Operations that report through a "done" callback
// call it before they return, so a caller waiting for completion is not left hanging.
class TAbsentStack : public TBluetoothStack
{
public:
    bool Load() override { return false; }
    void Unload() override {}
    QString StackNames() const override { return QString(); }
    QString VersionText() const override { return QString(); }
    int Radios(QList<TBluetoothRadio> &radios) override
    {
        // Emptied so that radios from an earlier call are not taken for present ones.
        radios.clear();
        return 0;
    }
    std::unique_ptr<TBluetoothClient> CreateClient(const TBluetoothRadio &) override { return nullptr; }
    bool IsPaired(const TBluetoothRadio &, const QString &) override { return false; }
    void StartPairing(const TBluetoothRadio &, const QString &, const QByteArray &,
                      std::function<void(const TPairingReport &)>,
                      std::function<void(const QString &, const QString &)> done) override
    {
        // Runs inside StartPairing(), so the caller must be ready for the result before the call
        // returns. No pairing report comes first.
        done(QStringLiteral("org.bluez.Error.NotReady"), QStringLiteral("no Bluetooth stack"));
    }
    void CancelPairing() override {}
    void StartDiscovery(const TBluetoothRadio &, int, std::function<void(const QList<TBluetoothDevice> &)> done) override
    {
        done({});
    }
    void StopDiscovery() override {}
    int ServiceCount(const TBluetoothRadio &, const QString &) override { return -1; }
};
} // namespace

// The result is never null; callers learn that there is no stack from Load() returning false.
std::unique_ptr<TBluetoothStack> MakeBluezStack()
{
    return std::make_unique<TAbsentStack>();
}

} // namespace ruvocom
