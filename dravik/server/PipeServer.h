#pragma once
// Hands out the control port: every client of the local socket of the pipe
// "TolvaNT" (and, when configured, of a TCP port for other computers) gets the
// port as four upper-case hex digits in UTF-16LE (8 bytes, no terminator) and
// is disconnected 500 ms later. Port 0 (no control port could be bound) is
// handed out as "0000", which clients take as "no port".

#include "dravik/server/ConnectionSettings.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QLocalServer;
class QTcpServer;
class QIODevice;

class TPipeServer : public QObject
{
public:
    // How long a client is held after the port was written.
    static constexpr int kHoldMs = 500;

    TPipeServer(const QString &pipeName, uint16_t port, const TConnectionSettings &settings, QObject *parent = nullptr);
    ~TPipeServer() override;

    // Starts the local socket (mode 0600) and the TCP port when one is set.
    // False when the local socket could not be set up (logged).
    bool Start();

    // The 8 bytes every client receives.
    static QByteArray PortAnswer(uint16_t port);

    QString LocalPath() const;
    uint16_t TcpPort() const;

private:
    void serve(QIODevice *client);

    QString FPipeName;
    uint16_t FPort;
    TConnectionSettings FSettings;
    std::unique_ptr<QLocalServer> FLocal;
    std::unique_ptr<QTcpServer> FTcp;
};
