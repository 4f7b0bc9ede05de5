#pragma once
// A serial connection (type 1): one serial port with the receive callback,
// the echo mode and the echo state of its connection.

#include "buslib/include/ruvocomlibrary.h"

#include "buslib/transport/SerialLine.h"
#include "buslib/transport/TransportObject.h"

#include <QString>

namespace ruvocom {

class TruvoCPDrv : public TTransportObject
{
    Q_OBJECT
public:
    // givenName: the port name as given to init_connection. A name with "/"
    // is a device path, a bare name means /dev/NAME.
    explicit TruvoCPDrv(const QString &givenName);
    ~TruvoCPDrv() override;

    static QString DevicePath(const QString &givenName);

    // Opens the port with the current settings (DTR raised; a line that has
    // no DTR, such as a pseudo-terminal, is no error). False with a message
    // when the port cannot be opened.
    bool Connect(QString *error);
    void Disconnect();
    bool IsOpen() const { return FLine.IsOpen(); }

    // Closes, applies the settings and reopens. parity 0-4 (none, odd, even,
    // mark, space), dataBits 7 or 8, stopBits 0 one / else two.
    bool Apply(int32_t baud, uint16_t parity, uint16_t dataBits, uint16_t stopBits, QString *error);

    // Discards pending input and output, bytes not yet delivered included.
    void Flush();
    // Writes the bytes without waiting; the number written, -1 on error.
    qint64 Write(const uint8_t *data, qint64 length, QString *error);

    // Stops every delivery and closes the port (before deletion).
    void Shutdown();

    void SetCallback(TReceiveCallback code, void *object) { FCallback = code; FObject = object; }
    void SetEchoMode(bool on) { FEchoMode = on; }
    void SetEchoState(bool on) { FEchoState = on; }
    bool EchoState() const { return FEchoState; }
    const QString &GivenName() const { return FGivenName; }

private:
    void OnReadyRead();
    void ReadAndDeliver();

    TSerialLine FLine;
    TSerialLine::TSettings FSettings;
    QString FDevicePath;
    QString FGivenName;
    // The name as the receive callback gets it, made once.
    TAddress FAddress;
    bool FAddressFits = false;
    TReceiveCallback FCallback = nullptr;
    void *FObject = nullptr;
    bool FEchoMode = false;
    bool FEchoState = false;
    bool FShutdown = false;
    // A reception is being delivered; a notice that came meanwhile was held back.
    bool FReading = false;
    bool FHeldBack = false;
};

} // namespace ruvocom
