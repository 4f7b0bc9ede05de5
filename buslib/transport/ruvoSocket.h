#pragma once
// The one UDP receiver of the library: hands every datagram to the open
// connection named after its sender ("ip:port").

#include "buslib/transport/TransportObject.h"

#include <QString>

class QUdpSocket;

namespace ruvocom {

class TruvoSocket : public TTransportObject
{
    Q_OBJECT
public:
    TruvoSocket();
    ~TruvoSocket() override;

    // Binds to the local address (empty or "0.0.0.0": every IPv4 address)
    // and port; false with a message when that fails.
    bool Listen(const QString &localAddress, uint16_t port, QString *error);
    bool StartFailed() const { return FStartFailed; }
    // Stops delivering, discards what is pending and closes the socket.
    void Close();
    void Shutdown() { Close(); }

private:
    void OnReadyRead();

    QUdpSocket *FSocket = nullptr; // child
    bool FStartFailed = false;
    bool FClosed = false;
};

} // namespace ruvocom
