#include "buslib/transport/ruvoCPDrv.h"

#include "buslib/common/StringTools.h"
#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/Delivery.h"

namespace ruvocom {

TruvoCPDrv::TruvoCPDrv(const QString &givenName)
    : FLine([this] { OnReadyRead(); }), FDevicePath(DevicePath(givenName)), FGivenName(givenName)
{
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
    FLine.Close();
}

QString TruvoCPDrv::DevicePath(const QString &givenName)
{
    if (givenName.contains(QLatin1Char('/')))
        return givenName;
    return QStringLiteral("/dev/") + givenName;
}

bool TruvoCPDrv::Connect(QString *error)
{
    if (FLine.IsOpen())
        return true;
    return FLine.Open(FDevicePath, FSettings, error);
}

void TruvoCPDrv::Disconnect()
{
    FLine.Close();
}

bool TruvoCPDrv::Apply(int32_t baud, uint16_t parity, uint16_t dataBits, uint16_t stopBits, QString *error)
{
    Disconnect();
    if (baud <= 0) {
        if (error)
            *error = QStringLiteral("Baudrate %1").arg(baud);
        return false;
    }
    FSettings.baud = baud;
    FSettings.parity = parity < 5 ? parity : 0;
    FSettings.dataBits = dataBits == 7 ? 7 : 8;
    FSettings.twoStopBits = stopBits != 0;
    return Connect(error);
}

void TruvoCPDrv::Flush()
{
    // Discarding waits for the line discipline's pending work, which costs a
    // good share of a short transaction: skip it when nothing waits in either
    // direction.
    if (FLine.IsOpen() && (FLine.InputWaiting() || FLine.OutputWaiting()))
        FLine.Discard();
}

qint64 TruvoCPDrv::Write(const uint8_t *data, qint64 length, QString *error)
{
    return FLine.Write(data, length, error);
}

void TruvoCPDrv::Shutdown()
{
    FShutdown = true;
    FCallback = nullptr;
    FObject = nullptr;
    FLine.Close();
}

void TruvoCPDrv::OnReadyRead()
{
    TBusy busy(this);
    if (FShutdown)
        return;
    // A callback that waits runs the thread's event loop again: bytes that
    // arrive meanwhile stay in the port until the earlier ones have been
    // delivered, so that the receiver gets them in order.
    if (FReading) {
        FLine.SetWatching(false);
        FHeldBack = true;
        return;
    }
    FReading = true;
    ReadAndDeliver();
    FReading = false;
    if (FHeldBack) {
        FHeldBack = false;
        if (!FShutdown)
            FLine.SetWatching(true);
    }
}

void TruvoCPDrv::ReadAndDeliver()
{
    // Read in place: this runs for every reception. What a read does not
    // take, the next notification brings.
    char bytes[4096];
    const int64_t count = FLine.Read(bytes, int64_t(sizeof bytes));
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
