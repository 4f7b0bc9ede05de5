/*
 * Keeps one TCP connection to a control port, writes framed commands to it and passes what comes
 * back to callbacks. The command methods build a frame with DravikFrames and give it to sendLine,
 * which writes only while the socket is connected. Incoming bytes go through FReader into
 * HandleLine, which checks the frame, picks a handler by the id and reads the fields at fixed
 * offsets. FIsConnected and FFailedReported decide whether an end is reported as a failed connect
 * or as a lost connection.
 */
#include "marlun/model/EventClientSocket.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <cstring>
#include <exception>

namespace {

const QString kLogSource = QStringLiteral("tcpcommunikation_client");

} // namespace

TEventClientSocket::TEventClientSocket(const QString &IPAddress, int SocketPort, QObject *parent)
    : QObject(parent), FOwnIP(IPAddress), FOwnPort(SocketPort), FReader(DravikFrames::kMaxLine)
{
    MakeConnection();
}

TEventClientSocket::~TEventClientSocket()
{
    // Handlers and signal links go before abort(), which emits disconnected at once: onClosed
    // would otherwise report a loss to an owner that is letting go of this object.
    ClearHandlers();
    if (FSocket) {
        QObject::disconnect(FSocket, nullptr, this, nullptr);
        FSocket->abort();
    }
}

// The socket stays open and lines are still read, but they find no handler. A new handler member
// must be reset here too.
void TEventClientSocket::ClearHandlers()
{
    FOnServerStartupBeginn = nullptr;
    FOnServerStartupDatabaseConnected = nullptr;
    FOnServerStartupQueueInitDone = nullptr;
    FOnServerStartupEnde = nullptr;
    FOnServerStartupFailed = nullptr;
    FOnServerShutdownBeginn = nullptr;
    FOnServerShutdownEnde = nullptr;
    FOnServerStartupNotificationPortready = nullptr;
    FOnServerWantsClose = nullptr;
    FOnServerMemoryLow = nullptr;
    FOnDeviceFound = nullptr;
    FOnBluetoothPairingFinished = nullptr;
    FOnConfigurationFinished = nullptr;
    FOnAdapterRenamingFinished = nullptr;
    FOnTempoeraryConnectionCreated = nullptr;
    FOnEstablished = nullptr;
    FOnConnectFailed = nullptr;
    FOnConnectionLost = nullptr;
}

void TEventClientSocket::MakeConnection()
{
    try {
        // Made once: a later call reuses the socket, since a second set of links would run
        // onReadyRead and onClosed twice per signal.
        if (!FSocket) {
            FSocket = new QTcpSocket(this);
            FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(FSocket, &QTcpSocket::connected, this, [this] { onConnected(); });
            connect(FSocket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
            connect(FSocket, &QTcpSocket::disconnected, this, [this] { onClosed(int(FSocket->error())); });
            connect(FSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
                // Reports only a connect that never stood; the end of an established connection is
                // left to onClosed.
                if (!FIsConnected && !FFailedReported && FSocket->state() != QAbstractSocket::ConnectedState) {
                    FFailedReported = true;
                    // A copy: the handler may release this connection's handlers.
                    const auto handler = FOnConnectFailed;
                    if (handler)
                        handler(FSocket->errorString() + QStringLiteral(" (") + QString::number(int(error)) +
                                QLatin1Char(')'));
                }
            });
        }
        // Remains of an earlier connection must not run into the first line of the new one.
        FReader.Clear();
        FFailedReported = false;
        FSocket->connectToHost(FOwnIP, quint16(FOwnPort));
    } catch (const std::exception &) {
        // A failed connect shows as a connection that does not come up.
    }
}

int TEventClientSocket::sendLine(const QByteArray &line)
{
    try {
        if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
            return -1;
        // The count says what the socket's buffer accepted, not what has reached the other side.
        return int(FSocket->write(line));
    } catch (const std::exception &) {
        return -1;
    }
}

int TEventClientSocket::SendData(const QByteArray &data)
{
    return sendLine(DravikFrames::BuildFrame(data));
}

int TEventClientSocket::cmd_init(uint16_t DatabaseType, int32_t ConfigurationID, int32_t ComputerID,
                                 const QByteArray &DatabaseConnection, int32_t UsrGroupID)
{
    return sendLine(
        DravikFrames::InitCommandFrame(DatabaseType, ConfigurationID, ComputerID, UsrGroupID, DatabaseConnection));
}

int TEventClientSocket::cmd_shutdown() { return sendLine(DravikFrames::ShutdownCommandFrame()); }

QByteArray TEventClientSocket::KeepAliveStamp(double dayCount)
{
    // On a little-endian machine 1.0 is stored as six zero bytes, then F0 and 3F: 16 hex digits,
    // and the four zeros appended below make 20.
    unsigned char bytes[sizeof(double)];
    std::memcpy(bytes, &dayCount, sizeof bytes);
    QByteArray out;
    for (unsigned char b : bytes)
        out += DravikFrames::Hex2(b);
    out += "0000";
    return out;
}

double TEventClientSocket::NowAsDayCount()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The epoch count is in UTC, so the offset, given in seconds, is added as milliseconds to get
    // local time. A day has 86400000 ms, and 1 January 1970 is day 25569: local noon on 2 January
    // 1970 gives 1.5 + 25569 = 25570.5.
    const qint64 localMs = now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000;
    return double(localMs) / 86400000.0 + 25569.0;
}

int TEventClientSocket::cmd_keepalive()
{
    return sendLine(DravikFrames::KeepAliveCommandFrame(KeepAliveStamp(NowAsDayCount())));
}

int TEventClientSocket::cmd_devicediscovery(uint16_t DiscoveryType)
{
    return sendLine(DravikFrames::DeviceDiscoveryCommandFrame(DiscoveryType));
}

int TEventClientSocket::cmd_BluetoothPairing(const QByteArray &MacAddress)
{
    return sendLine(DravikFrames::BluetoothPairingCommandFrame(MacAddress));
}

bool TEventClientSocket::IsBluetoothAddress(const QByteArray &address)
{
    if (address.size() != DravikFrames::kBluetoothAddressLength)
        return false;
    // The length check makes index 2 valid. The character there sets the separator for positions
    // 5, 8, 11 and 14 as well, so an address mixing ':' and '-' is refused.
    const char separator = address[2];
    if (separator != ':' && separator != '-')
        return false;
    for (int i = 0; i < address.size(); ++i) {
        if (i % 3 == 2) {
            if (address[i] != separator)
                return false;
        } else if (!DravikFrames::ReadHex(address.sliced(i, 1), 1)) {
            return false;
        }
    }
    return true;
}

int TEventClientSocket::cmd_ConfigureDevice(uint16_t DeviceType, const QByteArray &Address, uint32_t Baudrate,
                                            uint16_t Databits, uint16_t Stopbits, uint16_t Parity)
{
    if (!IsBluetoothAddress(Address))
        return -1;
    DravikFrames::ConfigureDeviceCommand c;
    c.deviceType = DeviceType;
    c.address = Address;
    c.baudrate = Baudrate;
    c.databits = Databits;
    c.stopbits = Stopbits;
    c.parity = Parity;
    return sendLine(DravikFrames::ConfigureDeviceCommandFrame(c));
}

int TEventClientSocket::cmd_RenameBluetoothAdapter(const QByteArray &MacAddress, const QByteArray &NewName)
{
    return sendLine(DravikFrames::RenameAdapterCommandFrame(MacAddress, NewName));
}

int TEventClientSocket::cmd_CreateTemporaryConnection(uint16_t InterfaceID, uint16_t DeviceType,
                                                      const QByteArray &Address, uint32_t Baudrate, uint16_t Stopbits,
                                                      uint16_t Parity, uint16_t StackID, uint16_t Timeout)
{
    DravikFrames::TemporaryConnectionCommand c;
    c.interfaceId = InterfaceID;
    c.interfaceType = DeviceType;
    c.address = Address;
    c.stackId = StackID;
    c.baudrate = Baudrate;
    c.stopbits = Stopbits;
    c.parity = Parity;
    c.timeout = Timeout;
    return sendLine(DravikFrames::TemporaryConnectionCommandFrame(c));
}

int TEventClientSocket::cmd_CloseConnectionTemporarily(int32_t InterfaceID)
{
    return sendLine(DravikFrames::CloseTemporaryConnectionCommandFrame(InterfaceID));
}

void TEventClientSocket::onConnected()
{
    // Sent before FOnEstablished runs, so it precedes any command of that handler. It gets out
    // although FIsConnected is still false, because sendLine asks the socket for its state.
    cmd_keepalive();
    FIsConnected = true;
    const auto handler = FOnEstablished;
    if (handler)
        handler();
}

void TEventClientSocket::onReadyRead()
{
    QList<QByteArray> lines;
    // TCP keeps no line boundaries: one read can end inside a line or bring several, so zero or
    // more lines come out of it.
    FReader.Feed(FSocket->readAll(), lines);
    for (const QByteArray &line : lines)
        HandleLine(line);
}

void TEventClientSocket::onClosed(int code)
{
    Log()->Send(TLogging::LevelDetail, kLogSource,
                QStringLiteral("TEventClientSocket.MyOnSessionClosed. ErrCode: ") + QString::number(code));
    // The old value decides which report is made. The flag is cleared before the handler runs, so
    // IsConnected() already answers false inside it.
    const bool wasConnected = FIsConnected;
    FIsConnected = false;
    if (wasConnected) {
        const auto handler = FOnConnectionLost;
        if (handler)
            handler();
    } else if (!FFailedReported) {
        FFailedReported = true;
        const auto handler = FOnConnectFailed;
        if (handler)
            handler(QStringLiteral("closed"));
    }
}

void TEventClientSocket::HandleLine(const QByteArray &line)
{
    if (line.size() <= 8)
        return;
    const std::optional<QByteArray> verified = DravikFrames::VerifyFrame(line);
    if (!verified)
        return;
    // Offsets count from the start of the verified payload, the id being its first four
    // characters. A failed read shows in r.bad, so several fields are read and then checked
    // together before a handler is called.
    DravikFrames::FieldReader r{*verified};
    const uint32_t id = r.Hex(0, 4);
    if (r.bad)
        return;
    // The raw line is 9 characters longer than the fields read: id and one 8-digit value make 12,
    // hence 21 below; three values make 28, hence 37.
    const qsizetype length = line.size();

    switch (id) {
    case 2: case 3: case 5: case 7: case 8: case 11: {
        std::function<void(int32_t)> handler;
        switch (id) {
        case 2: handler = FOnServerStartupBeginn; break;
        case 3: handler = FOnServerStartupDatabaseConnected; break;
        case 5: handler = FOnServerStartupEnde; break;
        case 7: handler = FOnServerShutdownBeginn; break;
        case 8: handler = FOnServerShutdownEnde; break;
        default: handler = FOnServerMemoryLow; break;
        }
        if (!handler || length != 21)
            return;
        const int32_t value = int32_t(r.Hex(4, 8));
        if (!r.bad)
            handler(value);
        return;
    }
    case 4: {
        if (!FOnServerStartupQueueInitDone || length != 37)
            return;
        const int32_t iface = int32_t(r.Hex(4, 8));
        const int32_t fans = int32_t(r.Hex(12, 8));
        const int32_t code = int32_t(r.Hex(20, 8));
        if (!r.bad)
            FOnServerStartupQueueInitDone(iface, fans, code);
        return;
    }
    case 6: {
        // Only a minimum applies, because a text of varying length follows the code from offset
        // 12.
        if (!FOnServerStartupFailed || length < 21)
            return;
        const int32_t code = int32_t(r.Hex(4, 8));
        if (!r.bad)
            FOnServerStartupFailed(code, verified->mid(12));
        return;
    }
    case 9: {
        if (!FOnServerStartupNotificationPortready || length != 17)
            return;
        const uint16_t port = uint16_t(r.Hex(4, 4));
        if (!r.bad)
            FOnServerStartupNotificationPortready(port);
        return;
    }
    case 10:
        if (FOnServerWantsClose && length == 13)
            FOnServerWantsClose();
        return;
    case 13: {
        // count, index, device type, 20 + 31 characters as hex2, "01" paired
        if (!FOnDeviceFound)
            return;
        const uint8_t count = uint8_t(r.Hex(4, 2));
        const uint8_t index = uint8_t(r.Hex(6, 2));
        const uint16_t type = uint16_t(r.Hex(8, 4));
        const QByteArray address = r.Chars(12, 20);
        const QByteArray description = r.Chars(52, 31);
        // The address takes 20 * 2 = 40 digits from offset 12 and the description 31 * 2 = 62 from
        // offset 52, so the paired flag stands at 114 and the payload needs at least 116
        // characters.
        if (r.bad || verified->size() < 116)
            return;
        FOnDeviceFound(count, index, type, address, description, verified->mid(114, 2) == "01");
        return;
    }
    case 14: case 15: case 16: {
        const auto &handler = id == 14 ? FOnBluetoothPairingFinished
                                       : (id == 15 ? FOnConfigurationFinished : FOnAdapterRenamingFinished);
        if (!handler)
            return;
        const uint16_t status = uint16_t(r.Hex(4, 4));
        if (!r.bad)
            handler(status);
        return;
    }
    case 17: {
        if (!FOnTempoeraryConnectionCreated)
            return;
        const uint16_t iface = uint16_t(r.Hex(4, 4));
        const uint16_t status = uint16_t(r.Hex(8, 4));
        if (!r.bad)
            FOnTempoeraryConnectionCreated(iface, status);
        return;
    }
    default:
        // 12 (the keep-alive echo) has no effect; 1, 18 and others are not acted upon.
        return;
    }
}

// Runs no event loop: waitForReadyRead emits readyRead itself, so the handlers are called from
// inside this method. Called from a notification handler it delivers nothing, as Qt does not emit
// readyRead recursively.
void TEventClientSocket::ProcessMessagesFor(int ms)
{
    if (!FSocket)
        return;
    QElapsedTimer clock;
    clock.start();
    FSocket->flush();
    while (clock.elapsed() < ms && FSocket && FSocket->state() == QAbstractSocket::ConnectedState) {
        const int left = int(ms - clock.elapsed());
        // With 1500 ms allowed and 1490 gone, this waits 10 ms. The lower bound of 1 matters when
        // the time runs out between the two clock reads, since Qt takes -1 as a wait without
        // limit.
        FSocket->waitForReadyRead(qBound(1, left, 25));
    }
}

// The close passes through onClosed, so an established connection calls FOnConnectionLost unless
// ClearHandlers came first. False means the time ran out.
bool TEventClientSocket::CloseAndWait(int ms)
{
    if (!FSocket)
        return true;
    if (FSocket->state() == QAbstractSocket::UnconnectedState)
        return true;
    FSocket->flush();
    FSocket->disconnectFromHost();
    // With nothing left to send the socket can close at once, and waitForDisconnected would then
    // return false for a connection that is already closed.
    if (FSocket->state() == QAbstractSocket::UnconnectedState)
        return true;
    return FSocket->waitForDisconnected(ms);
}
