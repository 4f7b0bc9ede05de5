/*
 * Maps Windows-style pipe names to socket files in the per-user runtime folder and sets up servers
 * there. Split takes a name apart, LocalPath accepts it only for this computer and builds the
 * path, and Listen binds a server to that path. A client has to get its path from LocalPath too,
 * or it will not meet the server.
 */
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"

#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/RuntimeDir.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStringList>

namespace PipeEndpoint {

bool Split(const QString &fullName, QString &host, QString &name)
{
    // Cleared first, so both outputs are empty whenever false is returned.
    host.clear();
    name.clear();
    if (!fullName.startsWith(QLatin1String("\\\\"))) {
        if (fullName.contains(QLatin1Char('\\')) || fullName.contains(QLatin1Char('/')) || fullName.isEmpty())
            return false;
        host = QStringLiteral(".");
        name = fullName;
        return true;
    }
    // "\\.\pipe\TolvaNT" loses its first two characters and splits into ".", "pipe" and "TolvaNT".
    // A further backslash in the name gives a fourth part and is refused.
    const QStringList parts = fullName.mid(2).split(QLatin1Char('\\'));
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].compare(QLatin1String("pipe"), Qt::CaseInsensitive) != 0 ||
        parts[2].isEmpty())
        return false;
    host = parts[0];
    name = parts[2];
    return true;
}

bool IsLocalHost(const QString &host)
{
    return host == QLatin1String(".") || host == QLatin1String("127.0.0.1") ||
           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

QString LocalPath(const QString &pipeName, QString *error)
{
    QString host, name;
    if (!Split(pipeName, host, name) || !IsLocalHost(host) || !NamedMutex::IsValidName(name)) {
        if (error)
            *error = QStringLiteral("Ungueltiger lokaler Pipe-Name: %1").arg(pipeName);
        return QString();
    }
    // The folder comes with its trailing '/', so the name can be appended directly; on failure
    // RuntimeDir has already filled *error.
    const QString dir = RuntimeDir(error);
    if (dir.isEmpty())
        return QString();
    return dir + name + QStringLiteral(".pipe");
}

bool Listen(QLocalServer &server, const QString &pipeName, QString *error)
{
    const QString path = LocalPath(pipeName, error);
    if (path.isEmpty())
        return false;
    // No socket options: with them Qt binds elsewhere and renames the socket
    // into place, which would silently replace a live server's endpoint. The
    // runtime folder (0700) already keeps other users out.
    server.setSocketOptions(QLocalServer::NoOptions);
    if (server.listen(path))
        return true;
    // The order matters: the file is removed only after the probe has failed to connect, and
    // listening is then tried once more.
    if (server.serverError() == QAbstractSocket::AddressInUseError) {
        // Someone answering there is a live server; otherwise the socket file
        // is what a crashed server left behind.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            if (error)
                *error = QStringLiteral("Pipe %1 wird schon von einem laufenden Server bedient").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
        if (server.listen(path))
            return true;
    }
    if (error)
        *error = QStringLiteral("Pipe %1 kann nicht eingerichtet werden: %2").arg(path, server.errorString());
    return false;
}

} // namespace PipeEndpoint
