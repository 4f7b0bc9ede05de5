#include "ventiq/remote/RemoteServer.h"

#include "gemeinsamme_bibliotheken/crypto/RemotePassword.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/remote/FanValueRead.h"
#include "ventiq/remote/ServerMethods.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslEllipticCurve>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString kContainerSource = QStringLiteral("RESTServerContainer");
const QString kServerSource = QStringLiteral("RESTServer");
const QByteArray kMethodPrefix = "/datasnap/Tventiq/";
const QByteArray kStatusPage = "/datasnap/Tventiq/FanStatusList";
// Places of the accept queue of a listening server (the kernel caps it at
// net.core.somaxconn).
constexpr int kListenBacklog = 1024;
// What the socket buffers of one connection hold while its request waits
// (the rest stays with the kernel and slows the client down).
constexpr qint64 kSocketReadBuffer = 16 * 1024;
// Answers not yet taken by a client before its next request is read.
constexpr qint64 kPendingAnswerBytes = 1024 * 1024;
// What a lingering close reads and drops at most.
constexpr qint64 kLingerDropBytes = 16 * 1024 * 1024;
// Checked against when there is no usable login, so that every check runs
// the same rounds (a current form of no one's password).
const QString &standInForm()
{
    static const QString form = RemotePassword::Derive(QStringLiteral("\x01stand-in"));
    return form;
}
// The key of the remembered logins, new in every process.
const QByteArray &cacheKey()
{
    static const QByteArray key = [] {
        QByteArray k(32, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char *>(k.data()), int(k.size())) != 1)
            k = QCryptographicHash::hash(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + QByteArray::number(qintptr(&k)),
                                         QCryptographicHash::Sha256);
        return k;
    }();
    return key;
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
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
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

// The key of a presented login in the remembered results: HMAC-SHA256
// under the process's key, so that the memory holds no password nor a
// plain fast hash of one.
QByteArray credentialKey(const QString &user, const QString &password)
{
    return QMessageAuthenticationCode::hash(user.toUtf8() + '\0' + password.toUtf8(), cacheKey(), QCryptographicHash::Sha256);
}


// An IPv4 client of the dual-stack listener counts under its IPv4 address.
QHostAddress plainAddress(const QHostAddress &a)
{
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip) : a;
}

QHostAddress peerOf(qintptr fd)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(int(fd), reinterpret_cast<sockaddr *>(&ss), &len) != 0)
        return QHostAddress();
    return plainAddress(QHostAddress(reinterpret_cast<const sockaddr *>(&ss)));
}

// One line per kind of closing per second at most: a flood of bad clients
// must not flood the log as well.
void logLimited(const QString &kind, const QString &text)
{
    struct Seen
    {
        qint64 at = -1000000;
        int suppressed = 0;
    };
    static QHash<QString, Seen> seen;
    Seen &s = seen[kind];
    const qint64 now = monotonicMs();
    if (now - s.at < 1000) {
        ++s.suppressed;
        return;
    }
    QString line = text;
    if (s.suppressed)
        line += QStringLiteral(" (%1 weitere seit der letzten Meldung)").arg(s.suppressed);
    s = {now, 0};
    Log()->Send(TLogging::LevelDetail, kServerSource, line);
}
} // namespace

QString RemoteLogText(const QString &text)
{
    QString out;
    const QString cut = text.left(200);
    out.reserve(cut.size());
    for (const QChar c : cut) {
        const char16_t u = c.unicode();
        switch (u) {
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // C0, DEL, C1 and the Unicode line and paragraph separators.
            if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

QString RemotePasswordHash(const QString &password) { return RemotePassword::Derive(password); }

// ---------------------------------------------------------------- login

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
    FChecked.clear();
    FRenewAsked = false;
    ++FGeneration;
    if (RemotePassword::FormOf(PasswordHash) == RemotePassword::Form::Damaged)
        Log()->Send(TLogging::LevelError, kContainerSource,
                    QStringLiteral("Gespeichertes Remote-Passwort beschädigt (unbekannte Form): jede Remote-Anmeldung wird abgewiesen, bis in den "
                                   "Remote-Einstellungen ein neues Passwort gespeichert wird"));
}

namespace {
// The derivations of logins run here, two at a time, apart from the main
// thread (each takes a good part of a second by design).
QThreadPool &derivationPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        // A derivation under way ends before the application object goes.
        qAddPostRoutine([] { derivationPool().waitForDone(); });
        return p;
    }();
    return *pool;
}
constexpr int kMaxDerivations = 32;

// The same work whatever is wrong: the derivation always runs (against a
// stand-in without a usable login), the names are compared as digests of
// one length.
bool loginMatches(const QString &user, const QString &password, const QString &userName, const QString &stored, bool usable)
{
    const bool passwordOk = RemotePassword::Matches(password, usable ? stored : standInForm());
    const bool userOk = CRYPTO_memcmp(QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).constData(),
                                      QCryptographicHash::hash(userName.toUtf8(), QCryptographicHash::Sha256).constData(), 32)
                        == 0;
    return passwordOk & userOk & usable;
}

bool usableForm(const QString &stored)
{
    const RemotePassword::Form form = RemotePassword::FormOf(stored);
    return form == RemotePassword::Form::Current || form == RemotePassword::Form::Legacy;
}
} // namespace

bool TRemoteServerContainer::checked(const QString &Context, const QString &User, const QString &Password, const QByteArray &key, bool valid)
{
    if (!FChecked.contains(key)) {
        if (FChecked.size() >= 256)
            FChecked.clear();
        FChecked.insert(key, valid);
    }
    const RemotePassword::Form form = RemotePassword::FormOf(FPasswordHash);
    if (form == RemotePassword::Form::Damaged)
        logLimited(QStringLiteral("damagedhash"), QStringLiteral("Remote-Anmeldung abgewiesen: gespeichertes Remote-Passwort beschädigt"));
    if (valid && form == RemotePassword::Form::Legacy && !FRenewAsked && OnOldFormLogin) {
        // Once per stored form; the new form comes back through
        // SetLoginParams.
        FRenewAsked = true;
        const auto renew = OnOldFormLogin;
        QTimer::singleShot(0, qApp, [renew, Password] { renew(Password); });
    }
    Log()->Send(TLogging::LevelDetail, kContainerSource,
                QStringLiteral("Benutzerauthentifizierung für Remotedienst: ") + (valid ? QStringLiteral("True") : QStringLiteral("False"))
                    + QStringLiteral(" Context: ") + RemoteLogText(Context) + QStringLiteral(" Benutzer: ") + RemoteLogText(User));
    return valid;
}

bool TRemoteServerContainer::Authenticate(const QString &Context, const QString &User, const QString &Password)
{
    const QByteArray key = credentialKey(User, Password);
    const auto known = FChecked.constFind(key);
    const bool valid = known != FChecked.constEnd() ? *known : loginMatches(User, Password, FUserName, FPasswordHash, usableForm(FPasswordHash));
    return checked(Context, User, Password, key, valid);
}

bool TRemoteServerContainer::AuthenticateLater(const QString &Context, const QString &User, const QString &Password, std::function<void(bool)> done)
{
    const QByteArray key = credentialKey(User, Password);
    if (const auto known = FChecked.constFind(key); known != FChecked.constEnd()) {
        done(checked(Context, User, Password, key, *known));
        return true;
    }
    if (const auto pending = FPending.find(key); pending != FPending.end()) {
        pending->append(std::move(done));
        return true;
    }
    if (FDerivations >= kMaxDerivations)
        return false;
    ++FDerivations;
    FPending.insert(key, {std::move(done)});
    const quint64 generation = FGeneration;
    const QString userName = FUserName, stored = FPasswordHash;
    const bool usable = usableForm(stored);
    derivationPool().start([=] {
        const bool valid = loginMatches(User, Password, userName, stored, usable);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [=] {
                TRemoteServerContainer &c = Instance();
                --c.FDerivations;
                const QList<std::function<void(bool)>> waiting = c.FPending.take(key);
                // A login changed meanwhile is checked anew.
                for (const auto &reply : waiting)
                    reply(generation == c.FGeneration ? c.checked(Context, User, Password, key, valid) : c.Authenticate(Context, User, Password));
            },
            Qt::QueuedConnection);
    });
    return true;
}

qint64 TRemoteServerContainer::LoginCheckDelayMs(const QHostAddress &peer)
{
    const TRemoteLimits &lim = TRemoteHttpServer::Limits();
    const auto it = FFailures.find(plainAddress(peer));
    if (it == FFailures.end())
        return 0;
    const qint64 now = monotonicMs();
    if (now - it->lastFailure > lim.FailureForgetMs) {
        FFailures.erase(it);
        return 0;
    }
    if (it->count < lim.FreeFailures)
        return 0;
    if (now < it->nextCheck)
        return it->nextCheck - now;
    // This check takes the address's next place: others of the address wait
    // as if it failed; a success ends the burst.
    const int steps = std::min(it->count - lim.FreeFailures, 20);
    it->nextCheck = now + std::min<qint64>(qint64(lim.FailureDelayMs) << steps, lim.MaxFailureDelayMs);
    return 0;
}

void TRemoteServerContainer::NoteLoginResult(const QHostAddress &peer, bool valid)
{
    const QHostAddress address = plainAddress(peer);
    if (valid) {
        FFailures.remove(address);
        return;
    }
    const TRemoteLimits &lim = TRemoteHttpServer::Limits();
    const qint64 now = monotonicMs();
    if (FFailures.size() >= 4096 && !FFailures.contains(address)) {
        for (auto it = FFailures.begin(); it != FFailures.end();)
            it = now - it->lastFailure > lim.FailureForgetMs ? FFailures.erase(it) : std::next(it);
        if (FFailures.size() >= 4096)
            FFailures.erase(FFailures.begin());
    }
    Failures &f = FFailures[address];
    if (now - f.lastFailure > lim.FailureForgetMs && f.count > 0)
        f = Failures();
    ++f.count;
    f.lastFailure = now;
    if (f.count == lim.FreeFailures)
        Log()->Send(TLogging::LevelWarning, kContainerSource,
                    QStringLiteral("Wiederholt falsche Anmeldungen am Remotedienst von %1: weitere Anmeldungen dieser Adresse werden verzögert")
                        .arg(address.toString()));
    if (f.count >= lim.FreeFailures) {
        const int steps = std::min(f.count - lim.FreeFailures, 20);
        f.nextCheck = std::max(f.nextCheck, now + std::min<qint64>(qint64(lim.FailureDelayMs) << steps, lim.MaxFailureDelayMs));
    }
}

void TRemoteServerContainer::ResetLoginFailures() { FFailures.clear(); }

// ---------------------------------------------------------------- connections

// One client connection of a remote server: the TLS handshake (once the
// client's hello is whole, bounded by its deadline), reading one request
// within its bounds, the login check (waiting out the address's delay),
// the answer, then the next request or the close. Lives on the main thread.
class TRemoteConnection : public QObject
{
public:
    enum class State { FirstBytes, HelloWhole, Handshake, Header, Body, Working, Idle, Closing, Lingering, Closed };

    // refusing: a client beyond its address's share, answered "503" after
    // its request header (not counted in the address's share).
    TRemoteConnection(TRemoteHttpServer *server, qintptr fd, const QHostAddress &peer, bool refusing = false);
    ~TRemoteConnection() override;

    // Waiting for a request (and so to be given up for a newer client).
    bool Waiting() const
    {
        return FState == State::FirstBytes || FState == State::HelloWhole || FState == State::Handshake || FState == State::Header
               || FState == State::Body || FState == State::Idle;
    }
    qint64 WaitingSince() const { return FWaitingSince; }
    void Drop(const QString &why);
    void StartHandshake();
    State CurrentState() const { return FState; }
    const QHostAddress &Peer() const { return FPeer; }

private:
    void firstBytes();
    // Waits until the socket holds at least bytes (what the descriptor
    // counts as readable).
    void awaitBytes(int bytes);
    void leaveHandshake();
    void handshakeEnded();
    void attachSocket(QTcpSocket *socket);
    void enterHeader();
    void readable();
    void parseHeader(qsizetype end);
    void process();
    void checkLogin();
    void loginChecked(bool valid);
    void answer(int status, const QByteArray &reasonText, const QByteArray &contentType, const QByteArray &body,
                const QList<QPair<QByteArray, QByteArray>> &headers = {});
    void refuse(int status, const QString &why);
    void written();
    void timeout();
    void release();
    void finish();

    TRemoteHttpServer *FServer;
    qintptr FDescriptor;
    bool FOwnsDescriptor = true;
    QHostAddress FPeer;
    QSocketNotifier *FNotifier = nullptr;
    QTcpSocket *FSocket = nullptr;
    QTimer FTimer;
    QByteArray FBuffer;
    State FState = State::Header;
    qint64 FWaitingSince = 0;
    qint64 FBodyLeft = 0, FDropped = 0;
    bool FKeepAlive = true, FHttp10 = false, FUnreadBody = false, FInHandshake = false, FRegistered = true, FHelloBegun = false,
         FRefusing = false;
    TRemoteRequest FRequest;
};

// The connections of one server.
struct TRemoteHttpServer::Registry
{
    QList<TRemoteConnection *> all;
    QHash<QHostAddress, int> perAddress;
    int refusing = 0;
};

namespace {
// Of all servers of the process, for the tests and the log.
int gOpenConnections = 0;
int gHandshakes = 0;

// Clients whose hello is whole begin their handshakes in turns of a few,
// with the event loop running between turns: the private-key work of a
// burst of clients (about a millisecond each) never stalls the main thread
// for long. A handshake in progress holds no place: a client that stalls
// after its hello costs its socket and its timer only.
constexpr int kHandshakesPerTurn = 8;
QList<QPointer<TRemoteConnection>> gHelloWhole;
bool gTurnPosted = false;

void handshakeTurn();

void postHandshakeTurn()
{
    if (gTurnPosted || gHelloWhole.isEmpty())
        return;
    gTurnPosted = true;
    QTimer::singleShot(0, qApp, [] { handshakeTurn(); });
}

void queueHandshake(TRemoteConnection *c)
{
    gHelloWhole.append(c);
    postHandshakeTurn();
}
} // namespace

TRemoteConnection::TRemoteConnection(TRemoteHttpServer *server, qintptr fd, const QHostAddress &peer, bool refusing)
    : QObject(server)
    , FServer(server)
    , FDescriptor(fd)
    , FPeer(peer)
    , FRefusing(refusing)
{
    TRemoteHttpServer::Registry &r = *server->FRegistry;
    r.all.append(this);
    ++gOpenConnections;
    if (FRefusing)
        ++r.refusing;
    else
        ++r.perAddress[FPeer];
    FWaitingSince = monotonicMs();
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { timeout(); });
    if (server->Tls()) {
        // Nothing is spent on a client before it speaks: the handshake waits
        // for its first bytes (or its going away).
        FState = State::FirstBytes;
        FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(FNotifier, &QSocketNotifier::activated, this, [this] { firstBytes(); });
        FTimer.start(TRemoteHttpServer::Limits().HeaderTimeoutMs);
    } else {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            finish();
            return;
        }
        FOwnsDescriptor = false;
        attachSocket(socket);
        enterHeader();
    }
}

TRemoteConnection::~TRemoteConnection()
{
    if (FSocket)
        FSocket->disconnect(this);
    release();
    if (FOwnsDescriptor)
        ::close(int(FDescriptor));
}

void TRemoteConnection::release()
{
    if (!FRegistered)
        return;
    FRegistered = false;
    TRemoteHttpServer::Registry &r = *FServer->FRegistry;
    r.all.removeOne(this);
    --gOpenConnections;
    if (FRefusing) {
        --r.refusing;
    } else {
        auto it = r.perAddress.find(FPeer);
        if (it != r.perAddress.end() && --*it <= 0)
            r.perAddress.erase(it);
    }
    leaveHandshake();
}

void TRemoteConnection::leaveHandshake()
{
    if (!FInHandshake)
        return;
    FInHandshake = false;
    --gHandshakes;
}

void TRemoteConnection::finish()
{
    if (FState == State::Closed)
        return;
    FState = State::Closed;
    FTimer.stop();
    if (FNotifier)
        FNotifier->setEnabled(false);
    if (FSocket) {
        FSocket->disconnect(this);
        FSocket->abort();
    }
    release();
    deleteLater();
}

void TRemoteConnection::Drop(const QString &why)
{
    logLimited(why, why + QStringLiteral(": ") + FPeer.toString());
    finish();
}

void TRemoteConnection::awaitBytes(int bytes)
{
    const int lowWater = std::max(1, bytes);
    ::setsockopt(int(FDescriptor), SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    FNotifier->setEnabled(true);
}

void TRemoteConnection::firstBytes()
{
    FNotifier->setEnabled(false);
    // A client that went away before its handshake costs nothing more.
    unsigned char head[5] = {};
    const ssize_t n = ::recv(int(FDescriptor), head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
        finish();
        return;
    }
    if (n < 0) {
        FNotifier->setEnabled(true);
        return;
    }
    // The handshake begins once the client's first record (its hello) is
    // whole; until then the client holds nothing but its socket, and it has
    // a short time to send the rest.
    if (!FHelloBegun) {
        FHelloBegun = true;
        FTimer.start(TRemoteHttpServer::Limits().HelloTimeoutMs);
    }
    int need = 1;
    if (head[0] == 0x16) {
        // A TLS handshake record: 5 bytes of header, then its length. A
        // length beyond a record's bound is left for the handshake to refuse.
        need = n < 5 ? 5 : 5 + std::min((int(head[3]) << 8) | int(head[4]), 16384);
    }
    int queuedBytes = 0;
    if (::ioctl(int(FDescriptor), FIONREAD, &queuedBytes) != 0)
        queuedBytes = int(n);
    if (queuedBytes < need) {
        // The socket counts as readable once need bytes are there, or when
        // the client ends its side (then the hello can never be whole).
        pollfd p{int(FDescriptor), POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            finish();
            return;
        }
        awaitBytes(need);
        return;
    }
    const int one = 1;
    ::setsockopt(int(FDescriptor), SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
    FState = State::HelloWhole;
    FTimer.start(TRemoteHttpServer::Limits().HandshakeTimeoutMs);
    queueHandshake(this);
}

namespace {
void handshakeTurn()
{
    gTurnPosted = false;
    int started = 0;
    while (!gHelloWhole.isEmpty() && started < kHandshakesPerTurn) {
        const QPointer<TRemoteConnection> next = gHelloWhole.takeFirst();
        if (!next || next->CurrentState() != TRemoteConnection::State::HelloWhole)
            continue;
        next->StartHandshake();
        ++started;
    }
    postHandshakeTurn();
}
} // namespace

void TRemoteConnection::StartHandshake()
{
    delete FNotifier;
    FNotifier = nullptr;
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(FDescriptor)) {
        delete socket;
        finish();
        return;
    }
    FOwnsDescriptor = false;
    FInHandshake = true;
    ++gHandshakes;
    FState = State::Handshake;
    FTimer.start(TRemoteHttpServer::Limits().HandshakeTimeoutMs);
    socket->setSslConfiguration(FServer->FSslConfig);
    attachSocket(socket);
    connect(socket, &QSslSocket::encrypted, this, [this] { handshakeEnded(); });
    socket->startServerEncryption();
}

void TRemoteConnection::handshakeEnded()
{
    leaveHandshake();
    enterHeader();
    // The request may have come with the last handshake bytes.
    if (FSocket->bytesAvailable() > 0)
        readable();
}

void TRemoteConnection::attachSocket(QTcpSocket *socket)
{
    FSocket = socket;
    socket->setReadBufferSize(kSocketReadBuffer);
    connect(socket, &QIODevice::readyRead, this, [this] { readable(); });
    connect(socket, &QIODevice::bytesWritten, this, [this] { written(); });
    connect(socket, &QAbstractSocket::disconnected, this, [this] { finish(); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Lost while waiting or answering: nothing more to do for it.
        if (FState != State::Working)
            finish();
    });
}

void TRemoteConnection::enterHeader()
{
    FState = State::Header;
    FWaitingSince = monotonicMs();
    FTimer.start(TRemoteHttpServer::Limits().HeaderTimeoutMs);
}

void TRemoteConnection::readable()
{
    const TRemoteLimits &lim = TRemoteHttpServer::Limits();
    switch (FState) {
    case State::Lingering: {
        const QByteArray dropped = FSocket->readAll();
        FDropped += dropped.size();
        if (FDropped > kLingerDropBytes)
            finish();
        return;
    }
    case State::Idle:
        // The next request waits until the client took most of the last answer.
        if (FSocket->bytesToWrite() > kPendingAnswerBytes)
            return;
        if (FBuffer.isEmpty() && FSocket->bytesAvailable() == 0)
            return;
        enterHeader();
        [[fallthrough]];
    case State::Header: {
        const qint64 room = lim.MaxHeaderBytes + 4 - FBuffer.size();
        if (room > 0)
            FBuffer += FSocket->read(room);
        qsizetype skip = 0;
        const qsizetype end = RemoteHeaderEnd(FBuffer, lim.MaxHeaderBytes, skip);
        if (end < 0) {
            if (FBuffer.size() > lim.MaxHeaderBytes)
                refuse(431, QStringLiteral("Anfragekopf zu groß"));
            return;
        }
        parseHeader(end);
        FBuffer.remove(0, end + skip);
        if (FState == State::Body)
            readable();
        else if (FState == State::Header)
            process();
        return;
    }
    case State::Body: {
        const qint64 fromBuffer = std::min<qint64>(FBodyLeft, FBuffer.size());
        FBuffer.remove(0, fromBuffer);
        FBodyLeft -= fromBuffer;
        if (FBodyLeft > 0)
            FBodyLeft -= FSocket->read(FBodyLeft).size();
        if (FBodyLeft == 0)
            process();
        return;
    }
    default:
        // Working, closing, before the handshake: the bytes wait (bounded by
        // the socket's read buffer).
        return;
    }
}

void TRemoteConnection::parseHeader(qsizetype end)
{
    TRemoteRequestHead head = ReadRemoteRequestHead(FBuffer.left(end), TRemoteHttpServer::Limits());
    FUnreadBody = head.UnreadBody;
    if (head.Refusal != 0) {
        refuse(head.Refusal, head.Why);
        return;
    }
    FRequest = std::move(head.Request);
    FRequest.Peer = FPeer;
    FRequest.LocalPort = FSocket->localPort();
    FHttp10 = head.Http10;
    FKeepAlive = head.KeepAlive;
    FBodyLeft = head.BodyLength;
    if (head.BodyLength > 0) {
        FState = State::Body;
        if (head.ExpectContinue)
            FSocket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
}

void TRemoteConnection::process()
{
    FState = State::Working;
    FTimer.stop();
    if (FRefusing) {
        // A client beyond its address's share: told so, and to come back.
        logLimited(QStringLiteral("perAddress"), QStringLiteral("Verbindung abgewiesen mit 503: %1 Verbindungen von %2")
                                                     .arg(TRemoteHttpServer::Limits().MaxConnectionsPerAddress)
                                                     .arg(FPeer.toString()));
        FKeepAlive = false;
        answer(503, reason(503), "text/plain", "503 Service Unavailable: too many connections from this address", {{"Retry-After", "1"}});
        return;
    }
    const QByteArray refusal = TRESTWebModule::PortRefusal(FServer->ServerRole(), FRequest.Path, FRequest.LocalPort);
    if (!refusal.isEmpty()) {
        answer(404, refusal, "text/plain", refusal);
        return;
    }
    // HTTP Basic authentication for every method, the page too.
    if (FRequest.Header("Authorization").trimmed().isEmpty()) {
        answer(401, reason(401), "text/plain", "401 Unauthorized", {{"WWW-Authenticate", "Basic realm=\"Ventiq\""}});
        return;
    }
    checkLogin();
}

void TRemoteConnection::checkLogin()
{
    TRemoteServerContainer &c = TRemoteServerContainer::Instance();
    // An address with repeated failures is told at once when it may try
    // again; its login is not checked before then.
    if (const qint64 wait = c.LoginCheckDelayMs(FPeer); wait > 0) {
        logLimited(QStringLiteral("429"), QStringLiteral("Anmeldung nach wiederholten Fehlern zu früh, abgewiesen mit 429: ") + FPeer.toString());
        const qint64 seconds = std::max<qint64>(1, (wait + 999) / 1000);
        answer(429, reason(429), "text/plain", "429 Too Many Requests", {{"Retry-After", QByteArray::number(seconds)}});
        return;
    }
    // A value that holds no Basic credentials is checked as an empty login.
    QString user, password;
    RemoteBasicCredentials(FRequest.Header("Authorization").trimmed(), user, password);
    const QPointer<TRemoteConnection> self(this);
    const QHostAddress peer = FPeer;
    const bool asked = c.AuthenticateLater(QString::fromLatin1(FRequest.Path), user, password, [self, peer](bool valid) {
        // Counted also when the client went away meanwhile.
        TRemoteServerContainer::Instance().NoteLoginResult(peer, valid);
        if (self)
            self->loginChecked(valid);
    });
    if (!asked) {
        logLimited(QStringLiteral("derivations"), QStringLiteral("Anmeldung abgewiesen mit 503: zu viele Anmeldungen in Prüfung: ") + FPeer.toString());
        answer(503, reason(503), "text/plain", "503 Service Unavailable", {{"Retry-After", "1"}});
    }
}

void TRemoteConnection::loginChecked(bool valid)
{
    if (FState != State::Working)
        return;
    if (!valid) {
        answer(401, reason(401), "text/plain", "401 Unauthorized", {{"WWW-Authenticate", "Basic realm=\"Ventiq\""}});
        return;
    }
    const QPointer<TRemoteConnection> self(this);
    TRESTWebModule::Dispatch(FRequest, [self](int status, const QByteArray &reasonText, const QByteArray &contentType, const QByteArray &body,
                                              const QList<QPair<QByteArray, QByteArray>> &headers) {
        if (self)
            self->answer(status, reasonText, contentType, body, headers);
    });
}

void TRemoteConnection::refuse(int status, const QString &why)
{
    logLimited(QString::number(status), why + QStringLiteral(", abgewiesen mit %1: ").arg(status) + FPeer.toString());
    FKeepAlive = false;
    FState = State::Working;
    const QByteArray text = QByteArray::number(status) + ' ' + reason(status);
    answer(status, reason(status), "text/plain", text);
}

void TRemoteConnection::answer(int status, const QByteArray &reasonText, const QByteArray &contentType, const QByteArray &body,
                               const QList<QPair<QByteArray, QByteArray>> &headers)
{
    if (FState != State::Working || !FSocket)
        return;
    const bool close = !FKeepAlive || FUnreadBody;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonText + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    else if (FHttp10)
        out += "Connection: keep-alive\r\n";
    out += "\r\n";
    // The body goes on as it is: a status page is a few hundred kilobytes
    // and one copy less per request counts under load.
    FSocket->write(out);
    FSocket->write(body);
    const TRemoteLimits &lim = TRemoteHttpServer::Limits();
    if (close) {
        FState = State::Closing;
        // A client that does not take the answer is not waited for long.
        FTimer.start(lim.IdleTimeoutMs);
        if (!FUnreadBody || FServer->Tls())
            FSocket->disconnectFromHost();
        else
            written();
        return;
    }
    FState = State::Idle;
    FWaitingSince = monotonicMs();
    FTimer.start(lim.IdleTimeoutMs);
    // A request sent behind this one.
    if (!FBuffer.isEmpty() || FSocket->bytesAvailable() > 0) {
        const QPointer<TRemoteConnection> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->FState == State::Idle)
                self->readable();
        });
    }
}

void TRemoteConnection::written()
{
    // A client that takes its answer, however slowly, is not idle: the idle
    // time counts from the last bytes it took.
    if (FState == State::Idle || (FState == State::Closing && !FUnreadBody)) {
        FTimer.start(TRemoteHttpServer::Limits().IdleTimeoutMs);
        if (FState == State::Idle)
            FWaitingSince = monotonicMs();
    }
    if (FState == State::Idle) {
        if (FSocket->bytesToWrite() <= kPendingAnswerBytes && (!FBuffer.isEmpty() || FSocket->bytesAvailable() > 0))
            readable();
        return;
    }
    if (FState == State::Closing && FUnreadBody && !FServer->Tls() && FSocket->bytesToWrite() == 0) {
        // The answer is out: the sending side closes, and what the client
        // still sends of its body is dropped for a while, so that the answer
        // is not lost to a reset.
        FSocket->flush();
        ::shutdown(int(FSocket->socketDescriptor()), SHUT_WR);
        FState = State::Lingering;
        FTimer.start(TRemoteHttpServer::Limits().LingerMs);
        readable();
    }
}

void TRemoteConnection::timeout()
{
    switch (FState) {
    case State::HelloWhole:
        Drop(QStringLiteral("TLS-Handshake nicht in der Frist begonnen"));
        return;
    case State::FirstBytes:
        Drop(FHelloBegun ? QStringLiteral("TLS-Hello nicht in der Frist vollständig")
                         : QStringLiteral("Verbindung ohne TLS-Handshake in der Frist geschlossen"));
        return;
    case State::Handshake:
        Drop(QStringLiteral("TLS-Handshake nicht in der Frist beendet"));
        return;
    case State::Header:
    case State::Body:
        Drop(QStringLiteral("Anfrage nicht in der Frist vollständig"));
        return;
    case State::Idle:
        finish();
        return;
    default:
        finish();
        return;
    }
}

// ---------------------------------------------------------------- server

namespace {
// The common "intermediate" server profile: forward-secret AEAD suites only
// (TLS 1.3 has nothing else), and its key exchange groups. Its finite-field
// DHE suites are left out: Qt on OpenSSL 3 hands a server no DH parameters,
// so they could never be chosen.
const char *const kTlsSuites[] = {
    "TLS_AES_128_GCM_SHA256",        "TLS_AES_256_GCM_SHA384",        "TLS_CHACHA20_POLY1305_SHA256",
    "ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256",   "ECDHE-ECDSA-AES256-GCM-SHA384",
    "ECDHE-RSA-AES256-GCM-SHA384",   "ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305",
};
const char *const kTlsGroups[] = {"X25519", "prime256v1", "secp384r1"};

struct BioFree
{
    void operator()(BIO *b) const { BIO_free(b); }
};
struct X509Free
{
    void operator()(X509 *x) const { X509_free(x); }
};
struct PKeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};

QString asn1Time(const ASN1_TIME *t)
{
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!out || ASN1_TIME_print(out.get(), t) != 1)
        return QString();
    char *data = nullptr;
    const long n = BIO_get_mem_data(out.get(), &data);
    return QString::fromLatin1(data, int(n));
}

// The digest of a certificate's signature when it is SHA-1 or MD5, else
// empty.
QString weakSignature(const X509 *cert)
{
    int digest = NID_undef, pkey = NID_undef;
    if (OBJ_find_sigid_algs(X509_get_signature_nid(cert), &digest, &pkey) == 1 && (digest == NID_sha1 || digest == NID_md5))
        return QString::fromLatin1(OBJ_nid2sn(digest));
    return QString();
}

// Why the certificate (the first of the file) and the key cannot serve a
// client; empty when they can. Says what a client's handshake would
// otherwise only end with a reset for: in German for the log, in the
// operator's language for the windows.
TServerStartProblem tlsMaterialProblem(const QByteArray &certPem, const QByteArray &keyPem, const QByteArray &phrase,
                                       const QString &certName, const QString &keyName)
{
    std::unique_ptr<BIO, BioFree> certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
    std::unique_ptr<X509, X509Free> cert(certBio ? PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!cert)
        return {QStringLiteral("Zertifikat ungültig: ") + certName, TRemoteHttpServer::tr("Certificate invalid: %1").arg(certName)};
    QByteArray pass = phrase;
    std::unique_ptr<BIO, BioFree> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    std::unique_ptr<EVP_PKEY, PKeyFree> key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, pass.data()) : nullptr);
    if (!key)
        return {QStringLiteral("Schlüssel nicht lesbar oder Passphrase falsch: ") + keyName,
                TRemoteHttpServer::tr("Key not readable or wrong pass phrase: %1").arg(keyName)};
    const int bits = EVP_PKEY_get_bits(key.get());
    switch (EVP_PKEY_get_base_id(key.get())) {
    case EVP_PKEY_RSA:
        if (bits < 2048)
            return {QStringLiteral("RSA-Schlüssel mit %1 Bit zu kurz (mindestens 2048 Bit): ").arg(bits) + keyName,
                    TRemoteHttpServer::tr("RSA key of %1 bits too short (at least 2048 bits): %2").arg(bits).arg(keyName)};
        break;
    case EVP_PKEY_EC:
        break;
    default:
        return {QStringLiteral("Schlüsselart nicht unterstützt (nur RSA ab 2048 Bit oder EC): ") + keyName,
                TRemoteHttpServer::tr("Key type not supported (only RSA of 2048 bits or more, or EC): %1").arg(keyName)};
    }
    if (X509_check_private_key(cert.get(), key.get()) != 1)
        return {QStringLiteral("Schlüssel passt nicht zum Zertifikat: ") + keyName,
                TRemoteHttpServer::tr("Key does not belong to the certificate: %1").arg(keyName)};
    if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) <= 0) {
        const QString at = asn1Time(X509_get0_notAfter(cert.get()));
        return {QStringLiteral("Zertifikat abgelaufen am ") + at + QStringLiteral(": ") + certName,
                TRemoteHttpServer::tr("Certificate expired on %1: %2").arg(at, certName)};
    }
    if (X509_cmp_current_time(X509_get0_notBefore(cert.get())) > 0) {
        const QString at = asn1Time(X509_get0_notBefore(cert.get()));
        return {QStringLiteral("Zertifikat erst gültig ab ") + at + QStringLiteral(": ") + certName,
                TRemoteHttpServer::tr("Certificate not valid before %1: %2").arg(at, certName)};
    }
    // The server's certificate is refused when signed with a broken digest,
    // self-signed or not: a client that checks the signature refuses it, and
    // one that does not is no reason to serve such a certificate.
    if (const QString digest = weakSignature(cert.get()); !digest.isEmpty())
        return {QStringLiteral("Zertifikat mit %1 signiert (unsicher): ").arg(digest) + certName,
                TRemoteHttpServer::tr("Certificate signed with %1 (insecure): %2").arg(digest, certName)};
    return {};
}

// The connections the servers keep need descriptors beyond the usual soft
// limit of 1,024: the soft limit goes up to the hard one (once per process).
void raiseOpenFileLimit()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max)
        return;
    const rlim_t wanted = std::min<rlim_t>(files.rlim_max, 65536);
    if (wanted <= files.rlim_cur)
        return;
    files.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

class TListener : public QTcpServer
{
public:
    std::function<void(qintptr)> Incoming;

protected:
    void incomingConnection(qintptr descriptor) override { Incoming(descriptor); }
};
} // namespace

TRemoteLimits &TRemoteHttpServer::Limits()
{
    static TRemoteLimits limits;
    return limits;
}

int TRemoteHttpServer::OpenConnections() { return gOpenConnections; }

int TRemoteHttpServer::HandshakesUnderWay() { return gHandshakes; }

int TRemoteHttpServer::Connections() const { return int(FRegistry->all.size()); }

TRemoteHttpServer::TRemoteHttpServer(Role role, QObject *parent)
    : QObject(parent)
    , FRole(role)
    , FRegistry(std::make_unique<Registry>())
{
}

TRemoteHttpServer::~TRemoteHttpServer()
{
    // The connections go with the server (children); the listener first, so
    // that none is added meanwhile.
    delete FListener;
    FListener = nullptr;
    const QList<TRemoteConnection *> mine = findChildren<TRemoteConnection *>(Qt::FindDirectChildrenOnly);
    for (TRemoteConnection *c : mine)
        delete c;
}

void TRemoteHttpServer::incoming(qintptr descriptor)
{
    const TRemoteLimits &lim = Limits();
    Registry &r = *FRegistry;
    const QHostAddress peer = peerOf(descriptor);
    bool refusing = false;
    if (r.perAddress.value(peer) >= lim.MaxConnectionsPerAddress) {
        // Told with 503 while there is room for such answers, else closed.
        if (r.refusing >= lim.MaxRefusingConnections) {
            ::close(int(descriptor));
            logLimited(QStringLiteral("perAddress"),
                       QStringLiteral("Verbindung abgewiesen: %1 Verbindungen von %2").arg(lim.MaxConnectionsPerAddress).arg(peer.toString()));
            return;
        }
        refusing = true;
    }
    if (r.all.size() >= lim.MaxConnections) {
        // A client beyond its address's share takes no one's place.
        if (refusing) {
            ::close(int(descriptor));
            logLimited(QStringLiteral("total"), QStringLiteral("Verbindung abgewiesen: %1 Verbindungen offen").arg(lim.MaxConnections));
            return;
        }
        // The connection that has waited longest for a request makes room.
        TRemoteConnection *oldest = nullptr;
        for (TRemoteConnection *c : std::as_const(r.all))
            if (c->Waiting() && (!oldest || c->WaitingSince() < oldest->WaitingSince()))
                oldest = c;
        if (!oldest) {
            ::close(int(descriptor));
            logLimited(QStringLiteral("total"), QStringLiteral("Verbindung abgewiesen: %1 Verbindungen offen").arg(lim.MaxConnections));
            return;
        }
        oldest->Drop(QStringLiteral("Wartende Verbindung für eine neue geschlossen"));
    }
    new TRemoteConnection(this, descriptor, peer, refusing);
}

bool TRemoteHttpServer::Start(uint16_t port, bool tls, const QString &folder, QString *error, QString *shown)
{
    auto fail = [error, shown](const TServerStartProblem &why) {
        if (error)
            *error = why.Log;
        if (shown)
            *shown = why.Shown;
        return false;
    };
    if (tls) {
        if (!QSslSocket::supportsSsl())
            return fail({QStringLiteral("TLS ist auf diesem Rechner nicht verfügbar"), tr("TLS is not available on this computer")});
        QFile certFile(folder + QStringLiteral("/Rest1.dat")), keyFile(folder + QStringLiteral("/Rest2.dat"));
        if (!certFile.open(QIODevice::ReadOnly))
            return fail({QStringLiteral("Zertifikat nicht lesbar: ") + certFile.fileName(),
                         tr("Certificate not readable: %1").arg(certFile.fileName())});
        if (!keyFile.open(QIODevice::ReadOnly))
            return fail({QStringLiteral("Schlüssel nicht lesbar: ") + keyFile.fileName(), tr("Key not readable: %1").arg(keyFile.fileName())});
        const QByteArray certData = certFile.readAll();
        const QList<QSslCertificate> certs = QSslCertificate::fromData(certData, QSsl::Pem);
        if (certs.isEmpty() || certs.first().isNull())
            return fail({QStringLiteral("Zertifikat ungültig: ") + certFile.fileName(), tr("Certificate invalid: %1").arg(certFile.fileName())});
        const QByteArray keyData = keyFile.readAll();
        const QByteArray phrase = Settings::Read(Settings::Scope::System, QLatin1String(kTLSPassPhraseSetting)).toString().toUtf8();
        if (phrase.isEmpty())
            return fail({QStringLiteral("Keine Passphrase für den Schlüssel eingestellt (") + QLatin1String(kTLSPassPhraseSetting) +
                             QLatin1Char(')'),
                         tr("No pass phrase set for the key (%1)").arg(QLatin1String(kTLSPassPhraseSetting))});
        if (const TServerStartProblem why = tlsMaterialProblem(certData, keyData, phrase, certFile.fileName(), keyFile.fileName());
            !why.Log.isEmpty())
            return fail(why);
        QSslKey key;
        for (QSsl::KeyAlgorithm a : {QSsl::Rsa, QSsl::Ec}) {
            key = QSslKey(keyData, a, QSsl::Pem, QSsl::PrivateKey, phrase);
            if (!key.isNull())
                break;
        }
        if (key.isNull())
            return fail({QStringLiteral("Schlüssel nicht lesbar oder Passphrase falsch: ") + keyFile.fileName(),
                         tr("Key not readable or wrong pass phrase: %1").arg(keyFile.fileName())});
        FSslConfig = QSslConfiguration::defaultConfiguration();
        FSslConfig.setProtocol(QSsl::TlsV1_2OrLater);
        QList<QSslCipher> suites;
        for (const char *name : kTlsSuites)
            if (const QSslCipher c{QString::fromLatin1(name)}; !c.isNull())
                suites << c;
        if (suites.isEmpty())
            return fail({QStringLiteral("TLS ohne Verfahren mit Vorwärtssicherheit auf diesem Rechner"),
                         tr("TLS on this computer offers no cipher suite with forward secrecy")});
        FSslConfig.setCiphers(suites);
        QList<QSslEllipticCurve> groups;
        for (const char *name : kTlsGroups)
            if (const QSslEllipticCurve g = QSslEllipticCurve::fromShortName(QLatin1String(name)); g.isValid())
                groups << g;
        FSslConfig.setEllipticCurves(groups);
        // The server's certificate first, then the rest of the chain as the
        // file holds it.
        FSslConfig.setLocalCertificateChain(certs);
        FSslConfig.setPrivateKey(key);
        FSslConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    raiseOpenFileLimit();
    auto listener = std::make_unique<TListener>();
    // Clients that connect at once wait in the kernel's accept queue; with
    // Qt's default of 50 places the rest of a burst is dropped and each such
    // client only tries again after its one-second SYN time-out.
    listener->setListenBacklogSize(kListenBacklog);
    if (!listener->listen(QHostAddress::Any, port) || listener->serverPort() != port) {
        TServerStartProblem why{QStringLiteral("Port %1 kann nicht belegt werden (%2)").arg(port).arg(listener->errorString()),
                                tr("Port %1 cannot be used (%2)").arg(port).arg(listener->errorString())};
        if (listener->serverError() == QAbstractSocket::SocketAccessError && port < 1024) {
            why.Log += QStringLiteral(": Ports unter 1024 darf unter Linux nur ein Benutzer mit Administratorrechten belegen");
            why.Shown += tr(": on Linux only a user with administrator rights may use a port below 1024");
        }
        return fail(why);
    }
    delete FListener;
    FListener = listener.release();
    FListener->setParent(this);
    FPort = port;
    FTls = tls;
    static_cast<TListener *>(FListener)->Incoming = [this](qintptr d) { incoming(d); };
    // Qt stops accepting for good when an accept fails for want of
    // descriptors; the server tries again shortly.
    connect(FListener, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        logLimited(QStringLiteral("accept"), QStringLiteral("Verbindung nicht angenommen: ") + FListener->errorString());
        QTimer::singleShot(100, this, [this] {
            if (FListener)
                FListener->resumeAccepting();
        });
    });
    return true;
}

// ---------------------------------------------------------------- dispatch

QByteArray TRESTWebModule::PortRefusal(TRemoteHttpServer::Role role, const QByteArray &path, quint16 port)
{
    // The status page only on the web server, everything else only on the
    // REST server. The reason text names the port.
    if (role == TRemoteHttpServer::Role::Web && path != kStatusPage)
        return "Requested function not available via port " + QByteArray::number(port);
    if (role == TRemoteHttpServer::Role::REST && path.contains(kStatusPage))
        return "FanStatusList not available via port " + QByteArray::number(port);
    return QByteArray();
}

void TRESTWebModule::Dispatch(const TRemoteRequest &request, const Reply &reply)
{
    auto plain = [&reply](int status, const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
        reply(status, reason(status), "text/plain", QByteArray::number(status) + ' ' + reason(status), headers);
    };
    // /datasnap/Tventiq/<method>/<argument>...
    const QByteArray &path = request.Path;
    if (!path.startsWith(kMethodPrefix)) {
        plain(404);
        return;
    }
    QStringList segments = QString::fromLatin1(path.mid(kMethodPrefix.size())).split(QLatin1Char('/'));
    const QString method = segments.takeFirst();
    if (Tventiq::ArgumentCount(method) != segments.size()) {
        plain(404);
        return;
    }
    if (request.Method != "GET") {
        plain(405, {{"Allow", "GET"}});
        return;
    }
    const int64_t askedAt = TStructureTreeNodeData::ValueClockMs();
    // Runs now or after the fan's values were read: holds its own reply.
    auto run = [answer = Reply(reply), method, segments, askedAt] {
        // While the tree loads (its progress window waits in a nested loop)
        // its nodes are not to be read.
        TData *data = TData::Data();
        if (!data || !data->Tree() || data->Tree()->WaitWindow()) {
            answer(503, reason(503), "text/plain", "503 " + reason(503), {});
            return;
        }
        Tventiq methods(data, askedAt);
        const TMethodResult r = methods.Invoke(method, segments);
        if (r.HasContent)
            answer(r.Status, reason(r.Status), r.ContentType, r.Content, {});
        else
            answer(r.Status, reason(r.Status), r.ContentType, "{\"result\":[" + r.Value + "]}", {});
    };
    // A fan's values that the plant does not keep current are read first.
    TData *data = TData::Data();
    if (method == QLatin1String("GetFanInfo") && data && data->Tree() && !data->Tree()->WaitWindow())
        TFanValueRead::Freshen(segments.value(0), askedAt, run);
    else
        run();
}
