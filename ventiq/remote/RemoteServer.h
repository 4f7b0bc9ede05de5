#pragma once
// The HTTP side of remote access. TRemoteServerContainer (one per process)
// holds the remote login, the ports and the refresh interval that
// TRemoteLogic reports, and checks HTTP Basic credentials. TRemoteHttpServer
// is one listening server (REST or status page) on all addresses, over HTTP
// or HTTPS; requests are handled on the main thread by TRESTWebModule, which
// filters by server, authenticates and calls the methods of Tventiq.

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QHttpServerRequest;
class QTcpSocket;

class TRemoteServerContainer
{
public:
    static TRemoteServerContainer &Instance();

    // The settings handler of TRemoteLogic: stores the refresh interval
    // (minutes) and the ports; the server counts as started from the first call.
    void Init(bool RESTEnabled, bool RESTHTTPS, bool WebEnabled, bool WebHTTPS, uint16_t RESTPortValue, uint16_t WebPortValue,
              uint32_t RefreshIntervalValue);
    // The login handler of TRemoteLogic: user name and password hash. An
    // empty hash refuses every login.
    void SetLoginParams(const QString &UserName, const QString &PasswordHash);

    // True when the user name equals the remote user and the password's
    // hash the stored hash. Logs user and result, never the password or a
    // hash. Verified credentials are remembered until the login changes.
    bool Authenticate(const QString &Context, const QString &User, const QString &Password);

    bool Started = false;
    uint16_t RESTPort = 0, WebPort = 0;
    uint32_t RefreshInterval = 0;
    // The clock of the status page (tests fix it); empty: the wall clock.
    std::function<QDateTime()> Now;
    // How long one built status page serves further requests (ms; 0: each
    // request builds its own).
    int PageCacheMs = 1000;

private:
    TRemoteServerContainer() = default;
    QString FUserName, FPasswordHash;
    QSet<QByteArray> FVerified;
};

// The remote password hash: SHA-1 (40 lower-case hex digits) of the UTF-8
// bytes of password + "qopdarnktwfyhbulexic", then 1,300 times SHA-1 of
// the previous hex text. The API library stores the same.
QString RemotePasswordHash(const QString &password);

class TRemoteHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    enum class Role { REST, Web };
    explicit TRemoteHttpServer(Role role, QObject *parent = nullptr);
    Role ServerRole() const { return FRole; }

    // Listens on all addresses at port; with tls the certificate
    // "Rest1.dat" and the key "Rest2.dat" of folder (the key enciphered with
    // the pass phrase of the setting Remote/TLSPassPhrase). False with the
    // reason when the files are unusable or the port cannot be bound; a TLS
    // server never falls back to plain HTTP.
    bool Start(uint16_t port, bool tls, const QString &folder, QString *error);
    uint16_t Port() const { return FPort; }
    bool Tls() const { return FTls; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Role FRole;
    uint16_t FPort = 0;
    bool FTls = false;
};

// The setting that holds the pass phrase of the key file.
inline constexpr const char *kTLSPassPhraseSetting = "Remote/TLSPassPhrase";

namespace TRESTWebModule {
// The port filter, authentication and dispatch of one request.
void HandleRequest(TRemoteHttpServer::Role role, const QHttpServerRequest &request, QTcpSocket *socket,
                   const std::function<void(int status, const QByteArray &contentType, const QByteArray &body,
                                            const QList<QPair<QByteArray, QByteArray>> &headers)> &reply);
} // namespace TRESTWebModule
