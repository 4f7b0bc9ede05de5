#include "ruvoCPDrv.h"

#include "ComLibrary.h"
#include "Delivery.h"
#include "StringTools.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ruvocom {

TruvoCPDrv::TruvoCPDrv(const QString &givenName) : FGivenName(givenName)
{
    FPort.setPortName(DevicePath(givenName));
    FPort.setBaudRate(9600);
    FPort.setDataBits(QSerialPort::Data8);
    FPort.setStopBits(QSerialPort::OneStop);
    FPort.setParity(QSerialPort::NoParity);
    FPort.setFlowControl(QSerialPort::NoFlowControl);
    connect(&FPort, &QSerialPort::readyRead, this, &TruvoCPDrv::OnReadyRead);
    try {
        buslib::StringToAddress(givenName, FAddress);
        FAddressFits = true;
    } catch (const buslib::EStringTooLong &) {
        // Nothing received on this port reaches the callback.
    }
}

TruvoCPDrv::~TruvoCPDrv()
{
    FShutdown = true;
    FPort.close();
}

QString TruvoCPDrv::DevicePath(const QString &givenName)
{
    if (givenName.contains(QLatin1Char('/')))
        return givenName;
    return QStringLiteral("/dev/") + givenName;
}

bool TruvoCPDrv::Connect(QString *error)
{
    if (FPort.isOpen())
        return true;
    if (!FPort.open(QIODevice::ReadWrite)) {
        if (error)
            *error = FPort.errorString();
        FPort.clearError();
        return false;
    }
    // Pseudo-terminals and some adapters have no modem lines.
    FPort.setDataTerminalReady(true);
    // A pseudo-terminal passes written bytes on at once: its output queue
    // always reads as empty, so the discard before a send need not ask.
    struct stat st{};
    const int majorNumber = ::fstat(int(FPort.handle()), &st) == 0 && S_ISCHR(st.st_mode) ? int(major(st.st_rdev)) : -1;
    FNoOutputQueue = majorNumber >= 136 && majorNumber <= 143;
    FPort.clearError();
    return true;
}

void TruvoCPDrv::Disconnect()
{
    FPort.close();
}

bool TruvoCPDrv::Apply(int32_t baud, uint16_t parity, uint16_t dataBits, uint16_t stopBits, QString *error)
{
    Disconnect();
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    bool ok = baud > 0 && FPort.setBaudRate(baud);
    ok = FPort.setDataBits(dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8) && ok;
    ok = FPort.setStopBits(stopBits == 0 ? QSerialPort::OneStop : QSerialPort::TwoStop) && ok;
    ok = FPort.setParity(parities[parity < 5 ? parity : 0]) && ok;
    if (!ok) {
        if (error)
            *error = baud > 0 ? FPort.errorString() : QStringLiteral("Baudrate %1").arg(baud);
        FPort.clearError();
        return false;
    }
    return Connect(error);
}

void TruvoCPDrv::Flush()
{
    if (!FPort.isOpen())
        return;
    // Discarding waits for the line discipline's pending work, which costs a
    // good share of a short transaction: skip it when nothing waits in either
    // direction.
    const int fd = int(FPort.handle());
    int input = 0, output = 0;
    if (FPort.bytesAvailable() == 0 && ::ioctl(fd, FIONREAD, &input) == 0 && input == 0
        && (FNoOutputQueue || (::ioctl(fd, TIOCOUTQ, &output) == 0 && output == 0)))
        return;
    FPort.clear(QSerialPort::AllDirections);
}

qint64 TruvoCPDrv::Write(const uint8_t *data, qint64 length, QString *error)
{
    if (!FPort.isOpen()) {
        if (error)
            *error = QStringLiteral("Port nicht geöffnet");
        return -1;
    }
    // Straight to the device: the port's own write buffer would pass the
    // bytes on only when the event loop runs again.
    const int fd = int(FPort.handle());
    qint64 written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, data + written, size_t(length - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return written > 0 ? written : -1;
        }
        if (n == 0)
            break;
        written += n;
    }
    return written;
}

void TruvoCPDrv::Shutdown()
{
    FShutdown = true;
    FCallback = nullptr;
    FObject = nullptr;
    disconnect(&FPort, nullptr, this, nullptr);
    FPort.close();
}

void TruvoCPDrv::OnReadyRead()
{
    TBusy busy(this);
    if (FShutdown)
        return;
    // Everything the port holds, read in place when it is a usual reply's
    // size: this runs for every reception.
    char local[4096];
    QByteArray large;
    const char *bytes = local;
    qint64 count = 0;
    if (FPort.bytesAvailable() <= qint64(sizeof local)) {
        count = FPort.read(local, qint64(sizeof local));
    } else {
        large = FPort.readAll();
        bytes = large.constData();
        count = large.size();
    }
    if (count <= 0)
        return;
    if (!FCallback) {
        LogEvent(buslib::EventError, buslib::CategorySendReceive, 1026, {FGivenName});
        return;
    }
    if (FEchoMode) {
        SetEchoState(static_cast<uint8_t>(bytes[0]) == Lib().echoChar);
        return;
    }
    if (FAddressFits)
        DeliverPieces(FCallback, FObject, bytes, count, FAddress,
                      [this] { return !FShutdown && !FEchoMode && FCallback; });
}

} // namespace ruvocom
