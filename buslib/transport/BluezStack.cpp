// The Bluetooth stack of the PC: BlueZ, reached through QtBluetooth (RFCOMM
// sockets, radios, discovery, service search) and its D-Bus interface
// (pairing with an agent of our own). Without a system bus or without the
// BlueZ daemon the stack is "not there".

#include "buslib/transport/BluetoothStack.h"

#include "buslib/transport/BluezAgent.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothServiceDiscoveryAgent>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace ruvocom {

namespace {

const QString kBluez = QStringLiteral("org.bluez");

// "(text)" becomes "text"; without both parentheses the address comes back unchanged.
QString bare(QString address)
{
    if (address.startsWith(QLatin1Char('(')) && address.endsWith(QLatin1Char(')')))
        address = address.mid(1, address.size() - 2);
    return address;
}

// One RFCOMM client (Serial Port Profile) on a QBluetoothSocket.
class TBluezClient : public TBluetoothClient
{
public:
    explicit TBluezClient(const TBluetoothRadio &radio) : FRadio(radio) {}
    ~TBluezClient() override
    {
        // The signals are cut first, so that closing the socket during destruction cannot run the
        // lambdas below on a client that is going away. The disconnected handler is therefore not
        // called.
        if (FSocket)
            FSocket->disconnect();
    }

    void SetHandlers(THandlers handlers) override { FHandlers = std::move(handlers); }

    // Checks the arguments, wires a fresh socket to the handlers, then starts the attempt and its
    // time-out. The outcome comes later as a connected signal, an error or a time-out. Each of
    // them clears FConnecting, and the error and time-out paths do nothing once it is cleared, so
    // an attempt is not reported twice.
    int Connect(const QString &address, int channel, bool authenticate, bool encrypt, int timeoutMs) override
    {
        const QBluetoothAddress remote(bare(address));
        // RFCOMM channels run from 1 to 30, so 0 and 31 are refused before a new socket is made,
        // and no handler is called.
        if (remote.isNull() || channel <= 0 || channel > 30)
            return 1;
        // Replacing the socket also ends the connections that had the old one as context,
        // including that of FTimeout, so the timer does not collect a second time-out lambda.
        FSocket = std::make_unique<QBluetoothSocket>(QBluetoothServiceInfo::RfcommProtocol);
        QBluetooth::SecurityFlags security = QBluetooth::Security::NoSecurity;
        if (authenticate)
            security |= QBluetooth::Security::Authentication;
        if (encrypt)
            security |= QBluetooth::Security::Encryption;
        FSocket->setPreferredSecurityFlags(security);
        QBluetoothSocket *socket = FSocket.get();
        // Set before connectToService, because an error signalled from within that call would be
        // ignored while the flag is false.
        FConnecting = true;
        QObject::connect(socket, &QBluetoothSocket::connected, socket, [this] {
            FConnecting = false;
            FUp = true;
            FTimeout.stop();
            // The handler is copied before the call, so it stays alive even when it installs other
            // handlers with SetHandlers.
            if (auto h = FHandlers.connected)
                h(0);
        });
        QObject::connect(socket, &QBluetoothSocket::errorOccurred, socket, [this, remote](QBluetoothSocket::SocketError e) {
            // Errors of an established link stop here; its loss is reported by the disconnected
            // signal.
            if (!FConnecting)
                return;
            if (e == QBluetoothSocket::SocketError::UnsupportedProtocolError && !FTriedService) {
                // BlueZ's D-Bus sockets connect to a service, not to a
                // channel: the Serial Port Profile of the adapter then.
                FTriedService = true;
                // Left to the event loop because the socket is still inside its error signal.
                // FConnecting stays true and the timer keeps running, so both tries share
                // timeoutMs, and a Disconnect in between prevents the second.
                QTimer::singleShot(0, FSocket.get(), [this, remote] {
                    if (FConnecting)
                        FSocket->connectToService(remote, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
                });
                return;
            }
            FConnecting = false;
            FTimeout.stop();
            // 0 would mean connected, so an error whose enum value is 0 is passed on as -1.
            if (auto h = FHandlers.connected)
                h(int(e) == 0 ? -1 : int(e));
        });
        QObject::connect(socket, &QBluetoothSocket::disconnected, socket, [this] {
            // An attempt that never came up is reported through the connected handler alone.
            if (!FUp)
                return;
            FUp = false;
            if (auto h = FHandlers.disconnected)
                h();
        });
        QObject::connect(socket, &QIODevice::readyRead, socket, [this] {
            const QByteArray bytes = FSocket->readAll();
            if (auto h = FHandlers.data)
                h(bytes);
        });
        FTimeout.setSingleShot(true);
        QObject::connect(&FTimeout, &QTimer::timeout, socket, [this] {
            if (!FConnecting)
                return;
            // Cleared before abort, so that an error raised by aborting is not reported as a
            // second result.
            FConnecting = false;
            FSocket->abort();
            if (auto h = FHandlers.connected)
                h(int(QBluetoothSocket::SocketError::NetworkError));
        });
        FTimeout.start(timeoutMs);
        socket->connectToService(remote, quint16(channel));
        return 0;
    }

    void Disconnect() override
    {
        // Remembered before the flags are cleared: the socket's signals are cut below, so the
        // handler has to be called directly, and a second Disconnect stays silent.
        const bool wasActive = FUp || FConnecting;
        FUp = false;
        FConnecting = false;
        FTimeout.stop();
        if (FSocket) {
            FSocket->disconnect();
            FSocket->abort();
        }
        if (wasActive)
            if (auto h = FHandlers.disconnected)
                h();
    }

    int Write(const QByteArray &bytes) override
    {
        if (!FSocket || !FUp)
            return 1;
        // Success means that the socket took the whole block, not that the adapter has received
        // it. A partial write counts as a failure.
        return FSocket->write(bytes) == bytes.size() ? 0 : 1;
    }

private:
    TBluetoothRadio FRadio;
    THandlers FHandlers;
    std::unique_ptr<QBluetoothSocket> FSocket;
    QTimer FTimeout;
    // True while the result of an attempt is still owed to the connected handler.
    bool FConnecting = false;
    // Write works, and a disconnected signal counts, only while this is true.
    bool FUp = false;
    bool FTriedService = false;
};

// Object path of the device with this address on the adapter of the radio.
QString devicePath(const TBluetoothRadio &radio, const QString &address)
{
    // Fetches BlueZ's whole object tree and searches it by address. The call blocks for up to 10
    // s, and a failure gives an empty path, the same as an unknown device.
    QDBusMessage call = QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"),
                                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                       QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    // a{oa{sa{sv}}}: walked with QDBusArgument.
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    QString adapterPath;
    QString found;
    // Devices are collected and matched after the walk, because an adapter may come later in the
    // map than its devices.
    QList<QPair<QString, QPair<QString, QString>>> devices; // path, (address, adapter)
    // Each begin call needs its end call at the same level, or the reads that follow start at the
    // wrong nesting depth.
    arg.beginMap();
    while (!arg.atEnd()) {
        arg.beginMapEntry();
        QDBusObjectPath path;
        arg >> path;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            QString iface;
            QVariantMap props;
            arg >> iface >> props;
            if (iface == QLatin1String("org.bluez.Adapter1")
                && props.value(QStringLiteral("Address")).toString().compare(radio.address, Qt::CaseInsensitive) == 0)
                adapterPath = path.path();
            if (iface == QLatin1String("org.bluez.Device1"))
                devices.append({path.path(),
                                {props.value(QStringLiteral("Address")).toString(),
                                 props.value(QStringLiteral("Adapter")).value<QDBusObjectPath>().path()}});
            arg.endMapEntry();
        }
        arg.endMap();
        arg.endMapEntry();
    }
    arg.endMap();
    // A device known to two radios has an entry under each adapter, so the adapter path decides.
    // When the radio's adapter was not found, the address alone is enough and the last match wins.
    for (const auto &d : devices)
        if (d.second.first.compare(address, Qt::CaseInsensitive) == 0
            && (adapterPath.isEmpty() || d.second.second == adapterPath))
            found = d.first;
    return found;
}

class TBluezStack : public TBluetoothStack
{
public:
    bool Load() override
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        // Asks whether the daemon owns its name now. A failed query yields false and so counts as
        // no stack.
        return bus.interface()->isServiceRegistered(kBluez).value();
    }
    void Unload() override {}
    QString StackNames() const override { return QStringLiteral("BlueZ"); }
    // The Qt version has three parts; the added ".0" makes the four that the interface promises.
    QString VersionText() const override { return QString::fromLatin1(qVersion()) + QStringLiteral(".0"); }

    int Radios(QList<TBluetoothRadio> &radios) override
    {
        // A PC without a radio is no error: the list is empty and the result is still 0.
        radios.clear();
        for (const QBluetoothHostInfo &host : QBluetoothLocalDevice::allDevices())
            radios.append({host.address().toString(), host.name()});
        return 0;
    }

    std::unique_ptr<TBluetoothClient> CreateClient(const TBluetoothRadio &radio) override
    {
        return std::make_unique<TBluezClient>(radio);
    }

    bool IsPaired(const TBluetoothRadio &radio, const QString &address) override
    {
        QBluetoothLocalDevice local{QBluetoothAddress(radio.address)};
        // Any state but Unpaired counts, so a device that is paired and also authorized is
        // included.
        return local.pairingStatus(QBluetoothAddress(bare(address))) != QBluetoothLocalDevice::Unpaired;
    }

    // Publishes an agent for this one device, registers it with BlueZ and sends Pair without
    // waiting for the reply. Requests that BlueZ makes meanwhile reach report through the agent;
    // the reply to Pair reaches done through FWatcher.
    void StartPairing(const TBluetoothRadio &radio, const QString &address, const QByteArray &pin,
                      std::function<void(const TPairingReport &)> report,
                      std::function<void(const QString &, const QString &)> done) override
    {
        // Agent, watcher and done handler exist once per stack, so an earlier pairing must end
        // before they are replaced.
        CancelPairing();
        const QString path = devicePath(radio, bare(address));
        if (path.isEmpty()) {
            // Here done runs before StartPairing returns. Nothing has been registered yet, so
            // there is nothing to undo.
            done(QStringLiteral("org.bluez.Error.DoesNotExist"), QStringLiteral("device not known to BlueZ"));
            return;
        }
        QDBusConnection bus = QDBusConnection::systemBus();
        // Bus messages carry the sender's unique name and not "org.bluez", so the agent needs the
        // daemon's unique name to compare.
        const QString bluez = bus.interface() ? bus.interface()->serviceOwner(kBluez).value() : QString();
        static std::atomic<int> serial{0};
        // A new number for each attempt keeps this path apart from the previous agent's, whose
        // removal was sent to BlueZ without waiting for an answer.
        FAgentPath = QStringLiteral("/org/ventiq/ruvocom/agent%1").arg(++serial);
        FDevicePath = path;
        FAgent = std::make_unique<TBluezAgent>(QDBusObjectPath(path), pin, [report](const QString &kind) {
            TPairingReport r;
            // A passkey request arrives as "PASSKEY" and is reported as a Confirmation; "PIN"
            // alone makes a PinRequest.
            r.kind = kind == QLatin1String("PIN") ? TPairingReport::PinRequest : TPairingReport::Confirmation;
            r.confirmationKind = kind;
            if (report)
                report(r);
        }, bluez);
        // The object must be on the bus before BlueZ hears of its path, or the first request would
        // find nothing there.
        bus.registerObject(FAgentPath, FAgent.get(), QDBusConnection::ExportAllSlots);
        QDBusInterface manager(kBluez, QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"), bus);
        manager.call(QStringLiteral("RegisterAgent"), QVariant::fromValue(QDBusObjectPath(FAgentPath)),
                     QStringLiteral("KeyboardDisplay"));
        QDBusMessage pair = QDBusMessage::createMethodCall(kBluez, path, QStringLiteral("org.bluez.Device1"),
                                                           QStringLiteral("Pair"));
        FDone = std::move(done);
        // Pair replies only when the pairing is over, so the call is given 60 s.
        FWatcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(pair, 60000));
        QObject::connect(FWatcher.get(), &QDBusPendingCallWatcher::finished, FWatcher.get(),
                         [this](QDBusPendingCallWatcher *w) {
                             // Reply and handler are taken out before EndAgent gives up the
                             // watcher. Calling done last, with the state already cleared, lets it
                             // start the next pairing.
                             const QDBusMessage reply = w->reply();
                             auto doneNow = std::move(FDone);
                             FDone = nullptr;
                             EndAgent(false);
                             if (!doneNow)
                                 return;
                             if (reply.type() == QDBusMessage::ErrorMessage)
                                 doneNow(reply.errorName(), reply.errorMessage());
                             else
                                 doneNow(QString(), QString());
                         });
    }

    void CancelPairing() override
    {
        // FDone is still set only while Pair is unanswered, so it tells whether BlueZ has a
        // pairing to cancel. Clearing it keeps done from being called.
        const bool running = bool(FDone);
        FDone = nullptr;
        EndAgent(running);
    }

    void StartDiscovery(const TBluetoothRadio &radio, int inquiryMs,
                        std::function<void(const QList<TBluetoothDevice> &)> done) override
    {
        StopDiscovery();
        FDiscoveryDone = std::move(done);
        FDiscovery = std::make_unique<QBluetoothDeviceDiscoveryAgent>(QBluetoothAddress(radio.address));
        FDiscoveryRadio = radio;
        QBluetoothDeviceDiscoveryAgent *agent = FDiscovery.get();
        // Shared by three signals and the fallback below. Moving FDiscoveryDone out lets the first
        // of them report and leaves the others without a handler. After an error, the devices
        // found so far are still delivered.
        auto finish = [this] {
            if (!FDiscovery)
                return;
            QList<TBluetoothDevice> devices;
            QBluetoothLocalDevice local{QBluetoothAddress(FDiscoveryRadio.address)};
            for (const QBluetoothDeviceInfo &info : FDiscovery->discoveredDevices()) {
                TBluetoothDevice d;
                d.address = info.address().toString();
                // Puts the class back together from its three fields: services from bit 13, major
                // class from bit 8, minor class from bit 2. Services 0x10, major 1 and minor 3
                // give 0x20000 + 0x100 + 0xC = 0x2010C.
                d.name = info.name();
                d.classOfDevice = (uint32_t(info.serviceClasses()) << 13) | (uint32_t(info.majorDeviceClass()) << 8)
                                  | (uint32_t(info.minorDeviceClass()) << 2);
                d.paired = local.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired;
                devices.append(d);
            }
            auto doneNow = std::move(FDiscoveryDone);
            FDiscoveryDone = nullptr;
            if (doneNow)
                doneNow(devices);
        };
        QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::finished, agent, finish);
        QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, agent, finish);
        // Stopped at the end of the inquiry time: what was found counts.
        QObject::connect(agent, &QBluetoothDeviceDiscoveryAgent::canceled, agent, finish);
        agent->setLowEnergyDiscoveryTimeout(inquiryMs);
        agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
        // When the search did not start, finish is posted so that done is still called; if an
        // error signal has already reported, it finds no handler. Otherwise stop ends the search
        // after inquiryMs and the canceled signal leads to finish.
        if (!agent->isActive())
            QTimer::singleShot(0, agent, finish);
        else
            QTimer::singleShot(inquiryMs, agent, [agent] { agent->stop(); });
    }

    void StopDiscovery() override
    {
        FDiscoveryDone = nullptr;
        if (FDiscovery) {
            // Cut before stop, whose canceled signal would otherwise run finish for a discovery
            // that is being dropped.
            FDiscovery->disconnect();
            FDiscovery->stop();
            FDiscovery.reset();
        }
    }

    // Makes a blocking call of the asynchronous search with a nested event loop, so other handlers
    // of this thread may run before it returns. An error, or 15 s without an end, gives -1; a
    // device that offers nothing gives 0.
    int ServiceCount(const TBluetoothRadio &radio, const QString &address) override
    {
        QBluetoothServiceDiscoveryAgent agent{QBluetoothAddress(radio.address)};
        if (!agent.setRemoteAddress(QBluetoothAddress(bare(address))))
            return -1;
        QEventLoop loop;
        bool failed = false;
        QObject::connect(&agent, &QBluetoothServiceDiscoveryAgent::finished, &loop, &QEventLoop::quit);
        QObject::connect(&agent, &QBluetoothServiceDiscoveryAgent::errorOccurred, &loop, [&] {
            failed = true;
            loop.quit();
        });
        QTimer::singleShot(15000, &loop, [&] {
            failed = true;
            loop.quit();
        });
        agent.start(QBluetoothServiceDiscoveryAgent::FullDiscovery);
        loop.exec();
        agent.stop();
        return failed ? -1 : int(agent.discoveredServices().size());
    }

private:
    // Takes down what StartPairing set up. Each part is tested first, so a call with nothing
    // running does no harm, and BlueZ's answers are not awaited.
    void EndAgent(bool cancelPair)
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (cancelPair && !FDevicePath.isEmpty()) {
            QDBusMessage cancel = QDBusMessage::createMethodCall(kBluez, FDevicePath, QStringLiteral("org.bluez.Device1"),
                                                                 QStringLiteral("CancelPairing"));
            bus.call(cancel, QDBus::NoBlock);
        }
        if (FWatcher) {
            FWatcher->disconnect();
            // Deleted later because this may run inside the watcher's own finished signal.
            FWatcher.release()->deleteLater();
        }
        if (FAgent) {
            QDBusInterface manager(kBluez, QStringLiteral("/org/bluez"), QStringLiteral("org.bluez.AgentManager1"), bus);
            manager.call(QDBus::NoBlock, QStringLiteral("UnregisterAgent"), QVariant::fromValue(QDBusObjectPath(FAgentPath)));
            bus.unregisterObject(FAgentPath);
            // Deleted later because a report handler that calls CancelPairing gets here from
            // within one of the agent's slots.
            FAgent.release()->deleteLater();
        }
        FDevicePath.clear();
    }

    std::unique_ptr<TBluezAgent> FAgent;
    std::unique_ptr<QDBusPendingCallWatcher> FWatcher;
    // Set while a pairing runs; empty once done has been taken for its call or the pairing was
    // cancelled.
    std::function<void(const QString &, const QString &)> FDone;
    QString FAgentPath;
    QString FDevicePath;
    std::unique_ptr<QBluetoothDeviceDiscoveryAgent> FDiscovery;
    std::function<void(const QList<TBluetoothDevice> &)> FDiscoveryDone;
    // Kept for finish, which looks up the paired state on the same radio.
    TBluetoothRadio FDiscoveryRadio;
};

} // namespace

std::unique_ptr<TBluetoothStack> MakeBluezStack()
{
    return std::make_unique<TBluezStack>();
}

} // namespace ruvocom
