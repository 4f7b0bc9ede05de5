#pragma once
// The HTTP side of remote access. TRemoteServerContainer (one per process)
// holds the remote login, the ports and the refresh interval that
// TRemoteLogic reports, checks HTTP Basic credentials and slows repeated
// failed logins per client address. TRemoteHttpServer is one listening
// server (REST or status page) on all addresses, over HTTP or HTTPS, with a
// small HTTP/1.1 reader of its own: it bounds what a client may hold (header
// size, body size, time to send a request, idle time between requests,
// time to hand-shake, connections per address and in total, each server
// apart) before any request reaches the main program. Requests are handled
// on the main thread by TRESTWebModule, which filters by server and calls
// the methods of Tventiq.

#include "ventiq/remote/RemoteHttpRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>

class QTcpServer;

class TRemoteServerContainer
{
public:
    static TRemoteServerContainer &Instance();

    // The settings handler of TRemoteLogic: stores the refresh interval
    // (minutes) and the ports; the server counts as started from the first call.
    void Init(bool RESTEnabled, bool RESTHTTPS, bool WebEnabled, bool WebHTTPS, uint16_t RESTPortValue, uint16_t WebPortValue,
              uint32_t RefreshIntervalValue);
    // The login handler of TRemoteLogic: user name and the password's
    // stored form (RemotePassword.h). An empty form refuses every login; a
    // damaged one too, and is named in the log.
    void SetLoginParams(const QString &UserName, const QString &PasswordHash);

    // True when the user name equals the remote user and the password
    // matches the stored form. The derivation runs whatever is wrong
    // (against a stand-in when there is no login), so the time taken does
    // not tell whether a user name exists. Logs user and result, never the
    // password or a hash. The result of each presented login is remembered
    // in memory (at most 256, keyed by an HMAC with a key of this process,
    // never the password) until the login changes, so that a client's
    // requests cost one derivation. A success against the old stored form
    // calls OnOldFormLogin with the password once, to have it stored anew.
    bool Authenticate(const QString &Context, const QString &User, const QString &Password);
    // The same for a connection, without holding up the main thread: a
    // login already checked is answered at once, any other is derived on a
    // worker thread and done is called on the main thread when it ends (a
    // login already being derived for another request waits for that one).
    // False (done not called) while 32 derivations wait already.
    bool AuthenticateLater(const QString &Context, const QString &User, const QString &Password, std::function<void(bool valid)> done);
    std::function<void(const QString &Password)> OnOldFormLogin;

    // Failed logins per client address. LoginCheckDelayMs: 0 when a login
    // of that address may be checked now (a slowed address then has its
    // next place taken), else how long until it may (the request is
    // answered 429 meanwhile).
    // NoteLoginResult counts a failure (logged once when the address starts
    // to be slowed) or ends the address's burst with a success.
    qint64 LoginCheckDelayMs(const QHostAddress &peer);
    void NoteLoginResult(const QHostAddress &peer, bool valid);
    // Forgets every address (tests).
    void ResetLoginFailures();

    bool Started = false;
    uint16_t RESTPort = 0, WebPort = 0;
    uint32_t RefreshInterval = 0;
    // The clock of the status page (tests fix it); empty: the wall clock.
    std::function<QDateTime()> Now;
    // How long one built status page serves further requests (ms; 0: each
    // request builds its own).
    int PageCacheMs = 1000;
    // GetFanInfo gives a fan's speed, highest speed and set value as the fan
    // answered them at most FanValueMaxAgeMs ago; an older one is read from
    // the fan when asked, waiting at most FanValueWaitMs for its answer, and
    // is -1 when none came.
    int FanValueMaxAgeMs = 5000;
    int FanValueWaitMs = 3000;

private:
    TRemoteServerContainer() = default;
    struct Failures
    {
        int count = 0;
        qint64 lastFailure = 0, nextCheck = 0;
    };
    QString FUserName, FPasswordHash;
    // The result of a check: remembered, logged, the old form renewed.
    bool checked(const QString &Context, const QString &User, const QString &Password, const QByteArray &key, bool valid);
    QHash<QByteArray, bool> FChecked;
    bool FRenewAsked = false;
    // Counts the changes of the login, so that a derivation begun before
    // one is not taken for the new login.
    quint64 FGeneration = 0;
    int FDerivations = 0;
    // The requests that wait for each derivation under way.
    QHash<QByteArray, QList<std::function<void(bool)>>> FPending;
    QHash<QHostAddress, Failures> FFailures;
};

// A new stored form of the remote password (RemotePassword::Derive: PBKDF2
// with a random salt), as the API library stores it.
QString RemotePasswordHash(const QString &password);

// Outside text for the log: control characters as \n, \r, \t or \xHH, so that
// a request can never start a line of its own; cut to 200 characters.
QString RemoteLogText(const QString &text);

class TRemoteConnection;

// Why a server did not start: in German for the log, in the operator's
// language for the windows.
struct TServerStartProblem
{
    QString Log, Shown;
};

class TRemoteHttpServer : public QObject
{
    Q_OBJECT
public:
    enum class Role { REST, Web };
    explicit TRemoteHttpServer(Role role, QObject *parent = nullptr);
    ~TRemoteHttpServer() override;
    Role ServerRole() const { return FRole; }

    // Listens on all addresses at port; with tls the certificate
    // "Rest1.dat" (the server's certificate, then the rest of its chain if
    // the file holds it; the whole chain is sent) and the key "Rest2.dat" of
    // folder (the key enciphered with the pass phrase of the setting
    // Remote/TLSPassPhrase). TLS 1.2 and 1.3 with forward-secret AEAD suites
    // only. False with the reason when the files are unusable (no key, a
    // wrong pass phrase, an RSA key under 2048 bits or a key of another
    // kind than RSA or EC, a key that does not belong to the certificate, a
    // certificate out of its validity or signed with SHA-1 or MD5, also a
    // self-signed one) or the port cannot be bound; a TLS server never
    // falls back to plain HTTP.
    // error receives the reason in German for the log, shown (when given)
    // in the operator's language.
    bool Start(uint16_t port, bool tls, const QString &folder, QString *error, QString *shown = nullptr);
    uint16_t Port() const { return FPort; }
    bool Tls() const { return FTls; }

    // The limits of all remote servers of the process (tests shorten them).
    static TRemoteLimits &Limits();
    // Open connections of all remote servers, and TLS handshakes under way.
    static int OpenConnections();
    static int HandshakesUnderWay();
    // Open connections of this server.
    int Connections() const;

private:
    friend class TRemoteConnection;
    struct Registry;
    void incoming(qintptr descriptor);

    Role FRole;
    uint16_t FPort = 0;
    bool FTls = false;
    QTcpServer *FListener = nullptr;
    QSslConfiguration FSslConfig;
    std::unique_ptr<Registry> FRegistry;
};

// The setting that holds the pass phrase of the key file.
inline constexpr const char *kTLSPassPhraseSetting = "Remote/TLSPassPhrase";

namespace TRESTWebModule {
using Reply = std::function<void(int status, const QByteArray &reason, const QByteArray &contentType, const QByteArray &body,
                                 const QList<QPair<QByteArray, QByteArray>> &headers)>;
// The port filter: the refusal text for a request on the wrong server, empty
// when the request belongs to it.
QByteArray PortRefusal(TRemoteHttpServer::Role role, const QByteArray &path, quint16 port);
// The path, method and dispatch of an authenticated request.
void Dispatch(const TRemoteRequest &request, const Reply &reply);
} // namespace TRESTWebModule
