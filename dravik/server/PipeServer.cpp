/*
 * Answers each client that connects with one fixed port number and then hangs up, without reading
 * anything from it. Start opens a local socket and, if configured, a TCP listener; both pass their
 * clients to serve, which writes the bytes from PortAnswer and lets a timer close the connection.
 * The port is copied at construction, so it must be known before this object is made.
 */
#include "dravik/server/PipeServer.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"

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
    : QObject(parent), FPipeName(pipeName), FPort(port), FSettings(settings)
{
}

TPipeServer::~TPipeServer() = default;

QByteArray TPipeServer::PortAnswer(uint16_t port)
{
    // Padding to four digits keeps the answer at 8 bytes: port 1234 gives "04D2", sent as 30 00 34
    // 00 44 00 32 00.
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
    FLocal = std::make_unique<QLocalServer>();
    QString error;
    bool ok = PipeEndpoint::Listen(*FLocal, FPipeName, &error);
    if (ok) {
        // The runtime folder already keeps other users out; the socket itself
        // is the owner's alone as well.
        QFile::setPermissions(FLocal->fullServerName(), QFile::ReadOwner | QFile::WriteOwner);
        connect(FLocal.get(), &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *s = FLocal->nextPendingConnection())
                serve(s);
        });
    } else {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Pipeoperation: ") + error);
        // Without a listener LocalPath returns an empty string; the TCP port below is still tried.
        FLocal.reset();
    }

    if (FSettings.pipePort != 0) {
        FTcp = std::make_unique<QTcpServer>();
        if (!FTcp->listen(FSettings.listenAddress, FSettings.pipePort)) {
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Port %1 für die Portabfrage nicht verfügbar: %2")
                            .arg(FSettings.pipePort)
                            .arg(FTcp->errorString()));
            FTcp.reset();
        } else {
            connect(FTcp.get(), &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = FTcp->nextPendingConnection()) {
                    // The settings' connection check applies to TCP clients only; a refused one
                    // never reaches serve, so it gets no port.
                    if (!FSettings.IsAllowedConnection(*s, kCategory, QStringLiteral("Portabfrage"))) {
                        RefuseConnection(s);
                        continue;
                    }
                    serve(s);
                }
            });
        }
    }
    // A TCP failure is only logged and doesn't change the result.
    return ok;
}

void TPipeServer::serve(QIODevice *client)
{
    // The client was a child of its listener; as a child of this object it no longer depends on
    // the listener's lifetime.
    client->setParent(this);
    client->write(PortAnswer(FPort));
    // With the client as context, the timer's call is dropped if the client is destroyed first.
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
    return FLocal ? FLocal->fullServerName() : QString();
}

uint16_t TPipeServer::TcpPort() const
{
    return FTcp ? FTcp->serverPort() : 0;
}
