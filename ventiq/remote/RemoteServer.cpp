#include "RemoteServer.h"

#include "Logging.h"
#include "ServerMethods.h"
#include "Settings.h"
#include "StructureTreeController.h"
#include "TolvaData.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHttpServerRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <openssl/crypto.h>

namespace {
const QString kContainerSource = QStringLiteral("RESTServerContainer");
const QByteArray kMethodPrefix = "/datasnap/Tventiq/";
const QByteArray kStatusPage = "/datasnap/Tventiq/FanStatusList";
// Places of the accept queue of a listening server (the kernel caps it at
// net.core.somaxconn).
constexpr int kListenBacklog = 1024;
// TLS handshakes under way at one time.
constexpr int kHandshakesAtOnce = 8;

// Control characters of outside texts never reach the log as they are.
QString printable(const QString &text)
{
    QString out = text.left(200);
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return out;
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One whole answer on the connection; the connection stays open for the next
// request unless the client asked to close it.
void writeAnswer(QTcpSocket *socket, const QHttpServerRequest &request, int status, const QByteArray &reasonText,
                 const QByteArray &contentType, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonText + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    bool close = false;
    for (const auto &h : request.headers())
        if (h.first.compare("Connection", Qt::CaseInsensitive) == 0 && h.second.trimmed().compare("close", Qt::CaseInsensitive) == 0)
            close = true;
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    // The body goes on as it is: a status page is a few hundred kilobytes
    // and one copy less per request counts under load.
    socket->write(out);
    socket->write(body);
    if (close)
        socket->disconnectFromHost();
}

QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &h : request.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

QByteArray credentialKey(const QString &user, const QString &password)
{
    return QCryptographicHash::hash(user.toUtf8() + '\0' + password.toUtf8(), QCryptographicHash::Sha256);
}
} // namespace

QString RemotePasswordHash(const QString &password)
{
    QByteArray h = QCryptographicHash::hash((password + QStringLiteral("qopdarnktwfyhbulexic")).toUtf8(), QCryptographicHash::Sha1).toHex();
    for (int i = 0; i < 1300; ++i)
        h = QCryptographicHash::hash(h, QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(h);
}

TRemoteServerContainer &TRemoteServerContainer::Instance()
{
    static TRemoteServerContainer container;
    return container;
}

void TRemoteServerContainer::Init(bool, bool, bool, bool, uint16_t RESTPortValue, uint16_t WebPortValue, uint32_t RefreshIntervalValue)
{
    RefreshInterval = RefreshIntervalValue;
    RESTPort = RESTPortValue;
    WebPort = WebPortValue;
    Started = true;
}

void TRemoteServerContainer::SetLoginParams(const QString &UserName, const QString &PasswordHash)
{
    FUserName = UserName;
    FPasswordHash = PasswordHash;
    FVerified.clear();
}

bool TRemoteServerContainer::Authenticate(const QString &Context, const QString &User, const QString &Password)
{
    bool valid = false;
    if (!FPasswordHash.isEmpty() && User == FUserName) {
        const QByteArray key = credentialKey(User, Password);
        if (FVerified.contains(key)) {
            valid = true;
        } else {
            const QByteArray given = RemotePasswordHash(Password).toLatin1();
            const QByteArray stored = FPasswordHash.toLatin1();
            valid = given.size() == stored.size() && CRYPTO_memcmp(given.constData(), stored.constData(), size_t(given.size())) == 0;
            if (valid) {
                if (FVerified.size() >= 64)
                    FVerified.clear();
                FVerified.insert(key);
            }
        }
    }
    Log()->Send(TLogging::LevelDetail, kContainerSource,
                QStringLiteral("Benutzerauthentifizierung für Remotedienst: ") + (valid ? QStringLiteral("True") : QStringLiteral("False"))
                    + QStringLiteral(" Context: ") + printable(Context) + QStringLiteral(" Benutzer: ") + printable(User));
    return valid;
}

TRemoteHttpServer::TRemoteHttpServer(Role role, QObject *parent)
    : QAbstractHttpServer(parent)
    , FRole(role)
{
}

bool TRemoteHttpServer::Start(uint16_t port, bool tls, const QString &folder, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QTcpServer *server = nullptr;
    if (tls) {
        if (!QSslSocket::supportsSsl())
            return fail(QStringLiteral("TLS ist auf diesem Rechner nicht verfügbar"));
        QFile certFile(folder + QStringLiteral("/Rest1.dat")), keyFile(folder + QStringLiteral("/Rest2.dat"));
        if (!certFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Zertifikat nicht lesbar: ") + certFile.fileName());
        if (!keyFile.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Schlüssel nicht lesbar: ") + keyFile.fileName());
        const QList<QSslCertificate> certs = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        if (certs.isEmpty() || certs.first().isNull())
            return fail(QStringLiteral("Zertifikat ungültig: ") + certFile.fileName());
        const QByteArray keyData = keyFile.readAll();
        const QByteArray phrase = Settings::Read(Settings::Scope::System, QLatin1String(kTLSPassPhraseSetting)).toString().toUtf8();
        if (phrase.isEmpty())
            return fail(QStringLiteral("Keine Passphrase für den Schlüssel eingestellt (") + QLatin1String(kTLSPassPhraseSetting)
                        + QLatin1Char(')'));
        QSslKey key;
        for (QSsl::KeyAlgorithm a : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            key = QSslKey(keyData, a, QSsl::Pem, QSsl::PrivateKey, phrase);
            if (!key.isNull())
                break;
        }
        if (key.isNull())
            return fail(QStringLiteral("Schlüssel nicht lesbar oder Passphrase falsch: ") + keyFile.fileName());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certs.first());
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        auto *sslServer = new QSslServer(this);
        sslServer->setSslConfiguration(config);
        // Handshakes run on the main thread, each a private-key operation of
        // some milliseconds. The TLS server counts connections in their
        // handshake as pending: the bound keeps a burst of new clients from
        // holding the main thread in one long stretch; the others wait in
        // the accept queue.
        sslServer->setMaxPendingConnections(kHandshakesAtOnce);
        server = sslServer;
    } else {
        server = new QTcpServer(this);
    }
    // Clients that connect at once wait in the kernel's accept queue; with
    // Qt's default of 50 places the rest of a burst is dropped and each such
    // client only tries again after its one-second SYN time-out.
    server->setListenBacklogSize(kListenBacklog);
    if (!server->listen(QHostAddress::Any, port) || server->serverPort() != port) {
        delete server;
        return fail(QStringLiteral("Port %1 kann nicht belegt werden").arg(port));
    }
    bind(server);
    FPort = port;
    FTls = tls;
    return true;
}

bool TRemoteHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    TRESTWebModule::HandleRequest(FRole, request, socket,
                                  [&](int status, const QByteArray &contentType, const QByteArray &body,
                                      const QList<QPair<QByteArray, QByteArray>> &headers) {
                                      writeAnswer(socket, request, status, reason(status), contentType, body, headers);
                                  });
    return true;
}

void TRemoteHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    writeAnswer(socket, request, 404, reason(404), "text/plain", "404 Not Found");
}

void TRESTWebModule::HandleRequest(TRemoteHttpServer::Role role, const QHttpServerRequest &request, QTcpSocket *socket,
                                   const std::function<void(int, const QByteArray &, const QByteArray &,
                                                            const QList<QPair<QByteArray, QByteArray>> &)> &reply)
{
    const QByteArray path = request.url().path(QUrl::FullyEncoded).toLatin1();
    const quint16 port = socket->localPort();
    // The port filter: the status page only on the web server, everything
    // else only on the REST server. The reason text names the port.
    QByteArray refusal;
    if (role == TRemoteHttpServer::Role::Web && path != kStatusPage)
        refusal = "Requested function not available via port " + QByteArray::number(port);
    else if (role == TRemoteHttpServer::Role::REST && path.contains(kStatusPage))
        refusal = "FanStatusList not available via port " + QByteArray::number(port);
    if (!refusal.isEmpty()) {
        writeAnswer(socket, request, 404, refusal, "text/plain", refusal);
        return;
    }

    // HTTP Basic authentication for every method, the page too.
    QString user, password;
    const QByteArray authorization = header(request, "Authorization").trimmed();
    if (authorization.left(6).compare("Basic ", Qt::CaseInsensitive) == 0) {
        const QByteArray decoded = QByteArray::fromBase64(authorization.mid(6).trimmed());
        const qsizetype colon = decoded.indexOf(':');
        if (colon >= 0) {
            user = QString::fromUtf8(decoded.left(colon));
            password = QString::fromUtf8(decoded.mid(colon + 1));
        }
    }
    if (authorization.isEmpty() || !TRemoteServerContainer::Instance().Authenticate(QString::fromLatin1(path), user, password)) {
        reply(401, "text/plain", "401 Unauthorized", {{"WWW-Authenticate", "Basic realm=\"Ventiq\""}});
        return;
    }

    // /datasnap/Tventiq/<method>/<argument>...
    if (!path.startsWith(kMethodPrefix)) {
        reply(404, "text/plain", "404 Not Found", {});
        return;
    }
    QStringList segments = QString::fromLatin1(path.mid(kMethodPrefix.size())).split(QLatin1Char('/'));
    const QString method = segments.takeFirst();
    if (Tventiq::ArgumentCount(method) != segments.size()) {
        reply(404, "text/plain", "404 Not Found", {});
        return;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        reply(405, "text/plain", "405 Method Not Allowed", {{"Allow", "GET"}});
        return;
    }
    // While the tree loads (its progress window waits in a nested loop)
    // its nodes are not to be read.
    TData *data = TData::Data();
    if (!data || !data->Tree() || data->Tree()->WaitWindow()) {
        reply(503, "text/plain", "503 Service Unavailable", {});
        return;
    }
    Tventiq methods(data);
    const TMethodResult r = methods.Invoke(method, segments);
    if (r.HasContent)
        reply(r.Status, r.ContentType, r.Content, {});
    else
        reply(r.Status, r.ContentType, "{\"result\":[" + r.Value + "]}", {});
}
