#include "testsupport/netconverter/FakeConverterPeer.h"

#include "gemeinsamme_bibliotheken/network/TnScript.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

TFakeConverterPeer::TFakeConverterPeer(QList<QByteArray> texts, QObject *parent)
    : QObject(parent)
    , FTexts(std::move(texts))
    , FServer(std::make_unique<QTcpServer>())
{
    connect(FServer.get(), &QTcpServer::newConnection, this, &TFakeConverterPeer::onConnection);
}

TFakeConverterPeer::~TFakeConverterPeer()
{
    if (FClient)
        FClient->disconnect(this);
}

bool TFakeConverterPeer::Listen(const QHostAddress &address, quint16 port)
{
    return FServer->listen(address, port);
}

quint16 TFakeConverterPeer::Port() const
{
    return FServer->serverPort();
}

QByteArray TFakeConverterPeer::ReceivedData() const
{
    // The client's only telnet bytes are its refusals; reading them as a
    // telnet stream leaves the data.
    TTelnetReceiver receiver;
    return receiver.Feed(FReceived, nullptr);
}

void TFakeConverterPeer::onConnection()
{
    while (QTcpSocket *s = FServer->nextPendingConnection()) {
        // A client that closes and connects again at once (a new session)
        // has its closing and the new connection ready in the same pass of
        // the event loop, in either order. Reading the old socket first
        // notices its end (after the data it still holds), so that only a
        // client that is really still there keeps a new one out.
        for (int reads = 0; FClient && reads < 16 && FClient->waitForReadyRead(0); ++reads) {
        }
        if (FClient) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++FConnections;
        FClient = s;
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, &TFakeConverterPeer::onReadyRead);
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (FClient == s)
                FClient = nullptr;
            s->deleteLater();
            Q_EMIT ClientGone();
        });
        sendNext();
        if (!FFlood.isEmpty()) {
            auto *timer = new QTimer(s);
            connect(timer, &QTimer::timeout, s, [s, this] {
                if (s->bytesToWrite() < 1 << 20)
                    s->write(FFlood);
            });
            timer->start(1);
        }
    }
}

void TFakeConverterPeer::sendNext()
{
    if (FClient && FSent < FTexts.size())
        FClient->write(FTexts.at(FSent++));
}

void TFakeConverterPeer::onReadyRead()
{
    if (!FClient)
        return;
    const QByteArray data = FClient->readAll();
    FReceived += data;
    for (char c : data) {
        if (c == '\r')
            sendNext();
    }
    Q_EMIT DataReceived();
}
