#include "FakeConverterPeer.h"

#include "TnScript.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

TFakeConverterPeer::TFakeConverterPeer(QList<QByteArray> texts, QObject *parent)
    : QObject(parent)
    , m_texts(std::move(texts))
    , m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &TFakeConverterPeer::onConnection);
}

TFakeConverterPeer::~TFakeConverterPeer()
{
    if (m_client)
        m_client->disconnect(this);
}

bool TFakeConverterPeer::Listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 TFakeConverterPeer::Port() const
{
    return m_server->serverPort();
}

QByteArray TFakeConverterPeer::ReceivedData() const
{
    // The client's only telnet bytes are its refusals; reading them as a
    // telnet stream leaves the data.
    TTelnetReceiver receiver;
    return receiver.Feed(m_received, nullptr);
}

void TFakeConverterPeer::onConnection()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        if (m_client) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++m_connections;
        m_client = s;
        s->setParent(this);
        connect(s, &QTcpSocket::readyRead, this, &TFakeConverterPeer::onReadyRead);
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            if (m_client == s)
                m_client = nullptr;
            s->deleteLater();
            Q_EMIT ClientGone();
        });
        sendNext();
        if (!m_flood.isEmpty()) {
            auto *timer = new QTimer(s);
            connect(timer, &QTimer::timeout, s, [s, this] {
                if (s->bytesToWrite() < 1 << 20)
                    s->write(m_flood);
            });
            timer->start(1);
        }
    }
}

void TFakeConverterPeer::sendNext()
{
    if (m_client && m_sent < m_texts.size())
        m_client->write(m_texts.at(m_sent++));
}

void TFakeConverterPeer::onReadyRead()
{
    if (!m_client)
        return;
    const QByteArray data = m_client->readAll();
    m_received += data;
    for (char c : data) {
        if (c == '\r')
            sendNext();
    }
    Q_EMIT DataReceived();
}
