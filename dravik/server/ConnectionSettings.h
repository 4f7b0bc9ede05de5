#pragma once
// Network settings of the communication process, read from the machine-wide
// settings under "SOFTWARE\Ruvomarvo\Ventiq\Dravik":
//   ListenAddress   address the control server, the data server and the
//                   port-hand-out TCP port listen on (default 127.0.0.1)
//   AllowedClients  client addresses allowed to connect, separated by ',', ';'
//                   or blanks (default: none besides the loopback addresses;
//                   a client on this computer must also be of the same user
//                   or root, see IsAllowedConnection)
//   PipePort        TCP port that hands out the control port to other
//                   computers (default 0: only the local socket does)
//   DatabaseHost    database server that an init command may name (default:
//                   none; local database files are always allowed)
// and the database text configured for the site (value "dbpfad" of
// "SOFTWARE\Ruvomarvo\Ventiq"), which overrides the one that arrives with an
// init command.

#include <QHostAddress>
#include <QtGlobal>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include <cstdint>

struct TConnectionSettings
{
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    QList<QHostAddress> allowedClients;
    uint16_t pipePort = 0;
    QString databaseHost;
    QString configuredDatabase;

    // Reads the settings; a bad listen address or client entry is logged and
    // left out (a bad listen address keeps the loopback default).
    static TConnectionSettings Load();

    // A client may connect when its address is a loopback address or one of
    // the allowed addresses (IPv4-mapped IPv6 addresses count as IPv4).
    bool IsAllowedClient(const QHostAddress &peer) const;

    // Whether an accepted connection may stay; the servers ask this before
    // anything else. Its address must be an allowed client. A client on this
    // computer (a loopback address or one of the computer's own) must also run
    // as the user of this process or as root: every account of the computer
    // can reach a TCP port, and the connections carry no login. The owner of
    // the client's socket is read from the kernel; a client whose owner cannot
    // be read is refused. A refusal is logged in the category under the
    // server's name, with the owner's uid where it is known.
    bool IsAllowedConnection(const QTcpSocket &s, const QString &category, const QString &server) const;

    // Parses an address list ("a, b; c"); entries that are no address are
    // returned in *rejected.
    static QList<QHostAddress> ParseAddressList(const QString &text, QStringList *rejected = nullptr);
};

// Two addresses are the same computer (IPv4-mapped IPv6 taken as IPv4).
bool SameHost(const QHostAddress &a, const QHostAddress &b);

class QObject;

// Turns an accepted connection away at once.
void RefuseConnection(QTcpSocket *s);
// What the socket of a server's client buffers of received bytes at most:
// beyond it the bytes wait in the kernel, and a client that sends faster than
// its lines are taken is held back by TCP itself.
inline constexpr qint64 kClientReadBuffer = 64 * 1024;

// Takes an accepted connection as a server's client, owned by owner. Its
// answers go out as small writes one after the other: without delay
// switched off the second would wait for the client's delayed
// acknowledgement. Its received bytes are buffered up to kClientReadBuffer.
void AdoptConnection(QTcpSocket *s, QObject *owner);

// The sockets of a server's clients that have gone, deleted only once no
// handler of their data runs. A command a client sent may run a nested event
// loop (opening a converter waits there for the close of the connection
// before it), and the client may go within it: a deferred delete that such a
// loop runs would free the socket under the handler of its readyRead signal,
// which Qt goes on using when the handler returns. A server holds a
// Reading() guard while it handles a client's data and lets each client that
// has gone or was closed go through Release().
class TClientSockets
{
public:
    class TReading
    {
    public:
        explicit TReading(TClientSockets &owner) : FOwner(owner) { ++FOwner.FReading; }
        ~TReading();
        TReading(const TReading &) = delete;
        TReading &operator=(const TReading &) = delete;

    private:
        TClientSockets &FOwner;
    };

    [[nodiscard]] TReading Reading() { return TReading(*this); }
    // Deletes the socket from the event loop: now when no handler of a
    // client's data runs, else once the outermost one has returned.
    void Release(QTcpSocket *s);

private:
    int FReading = 0;
    QList<QPointer<QTcpSocket>> FGone;
};

namespace DravikFrames {
class LineReader;
}

// The complete lines a server's client has sent so far. Lines over the
// length limit are dropped by the reader and logged in the given category
// as "Zeile über 1024 Bytes verworfen in <where>" with their count.
// (A server that wants no more lines for now simply does not call it: the
// socket then stops taking bytes once its buffer is full.)
QList<QByteArray> ReadClientLines(QTcpSocket *s, DravikFrames::LineReader &reader, const QString &category, const QString &where);

// Forgets what a client that has gone sent of an unfinished line (logged as
// "Unvollständige Zeile beim Verbindungsende verworfen in <where>") and
// frees the reader's buffer.
void ForgetClientLines(DravikFrames::LineReader &reader, const QString &category, const QString &where);
