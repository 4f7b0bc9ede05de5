/*
 * Loads the settings that decide where the communication process listens and who may connect, and
 * handles client sockets from acceptance to deletion. Load parses the address texts into lists,
 * and the admission checks compare a peer with them in one normalized form. A server asks
 * IsAllowedConnection first and then calls either RefuseConnection or AdoptConnection. From then
 * on ReadClientLines takes the received data while a Reading() guard is held, and Release and
 * ForgetClientLines clean up once the client has gone.
 */
#include "dravik/server/ConnectionSettings.h"

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/PeerCredentials.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QStringList>

#include <algorithm>
#include <utility>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\Dravik");
const QString kCategory = QStringLiteral("dravik_kapselung");

QHostAddress normalized(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    if (ok)
        return QHostAddress(v4);
    QHostAddress plain(a);
    plain.setScopeId(QString());
    return plain;
}

} // namespace

bool SameHost(const QHostAddress &a, const QHostAddress &b)
{
    // Null addresses are ruled out first, since two of them would otherwise compare as equal.
    return !a.isNull() && !b.isNull() && normalized(a) == normalized(b);
}

// Splits at any run of commas, semicolons and white space, so doubled separators give no empty
// entries. Duplicates are kept. Rejected entries are appended to the caller's list, which is not
// cleared first.
QList<QHostAddress> TConnectionSettings::ParseAddressList(const QString &text, QStringList *rejected)
{
    QList<QHostAddress> out;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        QHostAddress a;
        if (a.setAddress(p))
            out.append(normalized(a));
        else if (rejected)
            rejected->append(p);
    }
    return out;
}

TConnectionSettings TConnectionSettings::Load()
{
    TConnectionSettings s;
    const QString listen =
        Settings::Read(Settings::Scope::System, Settings::Key(kKey, QStringLiteral("ListenAddress"))).toString().trimmed();
    // A missing or blank value is no error: the loopback default stays and nothing is logged.
    if (!listen.isEmpty()) {
        QHostAddress a;
        if (a.setAddress(listen))
            s.listenAddress = a;
        else
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Ungültige Adresse in ListenAddress, es gilt 127.0.0.1: ") + listen);
    }
    const QVariant allowed = Settings::Read(Settings::Scope::System, Settings::Key(kKey, QStringLiteral("AllowedClients")));
    // QSettings turns "a, b" into a list of texts.
    const QString allowedText =
        allowed.typeId() == QMetaType::QStringList ? allowed.toStringList().join(QLatin1Char(',')) : allowed.toString();
    QStringList rejected;
    s.allowedClients = ParseAddressList(allowedText, &rejected);
    for (const QString &r : rejected)
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Ungültige Adresse in AllowedClients: ") + r);
    bool ok = false;
    const uint port =
        Settings::Read(Settings::Scope::System, Settings::Key(kKey, QStringLiteral("PipePort")), 0).toUInt(&ok);
    // The range is checked before the cast, which would otherwise wrap: 70000 would become port
    // 4464. Text that is no number or a value that is too large leaves pipePort at 0.
    if (ok && port <= 65535)
        s.pipePort = static_cast<uint16_t>(port);
    s.databaseHost =
        Settings::Read(Settings::Scope::System, Settings::Key(kKey, QStringLiteral("DatabaseHost"))).toString().trimmed();
    s.configuredDatabase = Settings::Read(Settings::Scope::System,
                                          Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("dbpfad")))
                               .toString()
                               .trimmed();
    return s;
}

bool TConnectionSettings::IsAllowedClient(const QHostAddress &peer) const
{
    if (peer.isNull())
        return false;
    const QHostAddress p = normalized(peer);
    if (p.isLoopback())
        return true;
    for (const QHostAddress &a : allowedClients)
        if (SameHost(a, p))
            return true;
    return false;
}

// Checks the address first and the owner of the peer's socket second. One of the computer's own
// addresses gets no exemption from the first check: unless it is a loopback address, it must be in
// allowedClients as well.
bool TConnectionSettings::IsAllowedConnection(const QTcpSocket &s, const QString &category, const QString &server) const
{
    const QHostAddress peer = s.peerAddress();
    if (!IsAllowedClient(peer)) {
        Log()->Send(TLogging::LevelWarning, category,
                    server + QStringLiteral(": Verbindung von nicht zugelassener Adresse abgewiesen: ") + peer.toString());
        return false;
    }
    // A client on this computer may also come through one of its own
    // addresses instead of a loopback address.
    const QHostAddress p = normalized(peer);
    bool local = p.isLoopback();
    if (!local) {
        const QList<QHostAddress> own = QNetworkInterface::allAddresses();
        local = std::any_of(own.begin(), own.end(), [&p](const QHostAddress &a) { return SameHost(a, p); });
    }
    // The owner check is for peers on this computer; a remote client is admitted on its address
    // alone.
    if (!local)
        return true;

    const PeerCredentials::Owner owner = PeerCredentials::TcpPeerOwner(s);
    const QString from = QStringLiteral("%1: Verbindung von %2:%3 abgewiesen, ").arg(server, p.toString()).arg(s.peerPort());
    if (!owner.known) {
        Log()->Send(TLogging::LevelWarning, category,
                    from + QStringLiteral("Benutzer der Gegenstelle nicht feststellbar: ") + owner.error);
        return false;
    }
    const uint32_t self = uint32_t(::geteuid());
    // With this process running as uid 1000, a peer of uid 1000 or 0 passes and one of uid 1001 is
    // refused.
    if (owner.uid != self && owner.uid != 0) {
        Log()->Send(TLogging::LevelWarning, category,
                    from + QStringLiteral("die Gegenstelle läuft als Benutzer %1 (zugelassen: %2 und root)")
                               .arg(owner.uid)
                               .arg(self));
        return false;
    }
    return true;
}

void RefuseConnection(QTcpSocket *s)
{
    s->abort();
    s->deleteLater();
}

void AdoptConnection(QTcpSocket *s, QObject *owner)
{
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    s->setReadBufferSize(kClientReadBuffer);
    // A pending connection starts out as a child of its QTcpServer; the new parent detaches its
    // lifetime from that server's.
    s->setParent(owner);
}

TClientSockets::TReading::~TReading()
{
    // With two nested guards the count goes from 2 to 1 when the inner one ends, which deletes
    // nothing; the outer one brings it to 0 and posts the deletes. A socket destroyed in the
    // meantime has left a null QPointer and is skipped.
    if (--FOwner.FReading > 0)
        return;
    // Posted here, at the level of the outermost handler, the deletes run
    // only once the signal that called it has returned.
    const QList<QPointer<QTcpSocket>> gone = std::exchange(FOwner.FGone, {});
    for (const QPointer<QTcpSocket> &s : gone)
        if (s)
            s->deleteLater();
}

void TClientSockets::Release(QTcpSocket *s)
{
    if (FReading > 0)
        FGone.append(s);
    else
        s->deleteLater();
}

QList<QByteArray> ReadClientLines(QTcpSocket *s, DravikFrames::LineReader &reader, const QString &category, const QString &where)
{
    QList<QByteArray> lines;
    // Emptying the socket's buffer here is what lets it take further bytes from the kernel. The
    // reader keeps an unfinished line for the next call, so each connection needs its own reader
    // state.
    reader.Feed(s->readAll(), lines);
    if (const int dropped = reader.TakeDiscarded())
        Log()->Send(TLogging::LevelError, category, QStringLiteral("Zeile über 1024 Bytes verworfen in ") + where,
                    int32_t(dropped));
    return lines;
}

void ForgetClientLines(DravikFrames::LineReader &reader, const QString &category, const QString &where)
{
    // Must be asked before Clear(), which discards the partial line the warning is about.
    if (reader.HasPartialLine())
        Log()->Send(TLogging::LevelWarning, category, QStringLiteral("Unvollständige Zeile beim Verbindungsende verworfen in ") + where);
    reader.Clear();
}
