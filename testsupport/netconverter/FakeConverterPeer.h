#pragma once
// The telnet side of an Ethernet-to-serial converter for tests: listens on a
// TCP port, sends its first text when a client connects and the next text
// each time a carriage return has arrived since, and records every byte it
// receives. Texts may hold telnet option requests.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <memory>

class QTcpServer;
class QTcpSocket;

class TFakeConverterPeer : public QObject
{
    Q_OBJECT
public:
    explicit TFakeConverterPeer(QList<QByteArray> texts, QObject *parent = nullptr);
    ~TFakeConverterPeer() override;

    // Port 0: a free port chosen by the system.
    bool Listen(const QHostAddress &address, quint16 port = 0);
    quint16 Port() const;

    // Sends this text without end after the first one (a converter that floods).
    void SetFlood(const QByteArray &text) { FFlood = text; }

    // Every byte received, and the same without the telnet answers (IAC WONT/DONT).
    QByteArray Received() const { return FReceived; }
    QByteArray ReceivedData() const;
    int Connections() const { return FConnections; }
    bool ClientConnected() const { return FClient != nullptr; }
    int TextsSent() const { return FSent; }

Q_SIGNALS:
    void ClientGone();
    void DataReceived();

private:
    void onConnection();
    void onReadyRead();
    void sendNext();

    QList<QByteArray> FTexts;
    QByteArray FFlood;
    std::unique_ptr<QTcpServer> FServer;
    QTcpSocket *FClient = nullptr;
    QByteArray FReceived;
    int FConnections = 0;
    int FSent = 0;
};
