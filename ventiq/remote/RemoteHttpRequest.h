#pragma once
// The HTTP/1.1 request reader of the remote servers, apart from any socket:
// where a request header ends in the bytes received, what the header says
// (the request and how long its body is, or the status that refuses it), and
// the credentials of HTTP Basic. The connections of RemoteServer.cpp feed it;
// the fuzz target drives it with bytes alone.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// What one client may hold of the servers. The values are fixed for the
// program; tests shorten the times through TRemoteHttpServer::Limits().
struct TRemoteLimits
{
    // A request header (with the request line) and its number of lines.
    int MaxHeaderBytes = 8 * 1024;
    int MaxHeaderLines = 64;
    // The largest body a request may carry: the methods take none, a few
    // kilobytes are read and dropped, a larger one is refused unread (413).
    qint64 MaxBodyBytes = 4 * 1024;
    // From the connection (or the first byte after an answer) until the
    // request header and body are complete.
    int HeaderTimeoutMs = 5000;
    // A TLS client's first record (its hello) from the record's first byte
    // to its last; the server spends nothing on the client meanwhile.
    int HelloTimeoutMs = 1000;
    // A TLS handshake from the client's whole hello to its end. No handshake
    // waits for another: each runs in the event loop (a socket and a
    // timer), however many clients hand-shake at once.
    int HandshakeTimeoutMs = 3000;
    // Between an answer and the first byte of the next request.
    int IdleTimeoutMs = 10000;
    // Open connections of one client address and in all, each server apart
    // (the REST server and the status page never take each other's
    // places). Far above what a plant holds: a client beyond its address's
    // share gets "503" and Retry-After (up to MaxRefusingConnections of
    // them at a time, the rest are closed at once); at the total, the
    // connection that has waited longest for a request makes room.
    int MaxConnectionsPerAddress = 128;
    int MaxConnections = 1024;
    int MaxRefusingConnections = 64;
    // After an answer that leaves a body unread, what the client still sends
    // is read and dropped for this long, so that the answer reaches it
    // before the connection closes.
    int LingerMs = 1000;
    // Failed logins from one address: this many are checked at once; then
    // the address's next login is checked only FailureDelayMs later,
    // doubled per failure up to MaxFailureDelayMs, and a request before that
    // is answered at once with 429 and Retry-After. A success from the
    // address, or FailureForgetMs without a failure, ends the burst.
    int FreeFailures = 5;
    int FailureDelayMs = 250;
    int MaxFailureDelayMs = 8000;
    int FailureForgetMs = 10 * 60 * 1000;
};

// One request as the server read it.
struct TRemoteRequest
{
    QByteArray Method;
    // The path of the target, percent-encoded as received (no query).
    QByteArray Path;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QHostAddress Peer;
    quint16 LocalPort = 0;
    QByteArray Header(const QByteArray &name) const;
};

// What a request header says. Refusal 0: the request was read (Peer and
// LocalPort are the caller's to fill); else the status that refuses it, with
// the reason for the log.
struct TRemoteRequestHead
{
    int Refusal = 0;
    QString Why;
    TRemoteRequest Request;
    bool Http10 = false;
    // The client keeps the connection open after the answer.
    bool KeepAlive = true;
    // The refusal leaves a body unread (chunked, or larger than allowed).
    bool UnreadBody = false;
    // The body that follows the header, at most MaxBodyBytes.
    qint64 BodyLength = 0;
    // A body follows and the client waits for "100 Continue" first.
    bool ExpectContinue = false;
};

// Where the header at the start of buffer ends: the position of its closing
// empty line, with skip set to the length of that line end (4 for CR LF CR
// LF, 2 for LF LF). -1 while no end lies within maxHeaderBytes; the caller
// refuses once the buffer holds more than that.
qsizetype RemoteHeaderEnd(const QByteArray &buffer, int maxHeaderBytes, qsizetype &skip);

// Reads the request line and the header fields (the header without its
// closing empty line).
TRemoteRequestHead ReadRemoteRequestHead(const QByteArray &header, const TRemoteLimits &limits);

// User and password of an Authorization value "Basic <base64 of
// user:password>" (the scheme in any case); false, both left empty, for any
// other value.
bool RemoteBasicCredentials(const QByteArray &authorization, QString &user, QString &password);
