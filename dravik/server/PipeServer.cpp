#include "PipeServer.h"

#include "Logging.h"
#include "PipeEndpoint.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
const QString kCategory = QStringLiteral("pipeserver");
}

TPipeServer::TPipeServer(const QString &pipeName, uint16_t port, const TConnectionSettings &settings, QObject *parent)
    : QObject(parent), m_pipeName(pipeName), m_port(port), m_settings(settings)
{
}

TPipeServer::~TPipeServer() = default;

QByteArray TPipeServer::PortAnswer(uint16_t port)
{
    const QString text = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    QByteArray out;
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

bool TPipeServer::Start()
{
    m_local = std::make_unique<QLocalServer>();
    QString error;
    bool ok = PipeEndpoint::Listen(*m_local, m_pipeName, &error);
    if (ok) {
        // The runtime folder already keeps other users out; the socket itself
        // is the owner's alone as well.
        QFile::setPermissions(m_local->fullServerName(), QFile::ReadOwner | QFile::WriteOwner);
        connect(m_local.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = m_local->nextPendingConnection())
                serve(s);
        });
    } else {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Pipeoperation: ") + error);
        m_local.reset();
    }

    if (m_settings.pipePort != 0) {
        m_tcp = std::make_unique<QTcpServer>();
        if (!m_tcp->listen(m_settings.listenAddress, m_settings.pipePort)) {
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Port %1 für die Portabfrage nicht verfügbar: %2")
                            .arg(m_settings.pipePort)
                            .arg(m_tcp->errorString()));
            m_tcp.reset();
        } else {
            connect(m_tcp.get(), &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = m_tcp->nextPendingConnection()) {
                    if (!m_settings.IsAllowedConnection(*s, kCategory, QStringLiteral("Portabfrage"))) {
                        RefuseConnection(s);
                        continue;
                    }
                    serve(s);
                }
            });
        }
    }
    return ok;
}

void TPipeServer::serve(QIODevice *client)
{
    client->setParent(this);
    client->write(PortAnswer(m_port));
    QTimer::singleShot(kHoldMs, client, [client] {
        if (auto *l = qobject_cast<QLocalSocket *>(client)) {
            l->flush();
            l->disconnectFromServer();
        } else if (auto *t = qobject_cast<QTcpSocket *>(client)) {
            t->flush();
            t->disconnectFromHost();
        }
        client->deleteLater();
    });
}

QString TPipeServer::LocalPath() const
{
    return m_local ? m_local->fullServerName() : QString();
}

uint16_t TPipeServer::TcpPort() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}
