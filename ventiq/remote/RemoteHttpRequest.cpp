/*
 * Turns the raw bytes of a request header into a TRemoteRequestHead and keeps no state between
 * calls. RemoteHeaderEnd finds where the header ends; the bytes before that point go to
 * ReadRemoteRequestHead, which checks the line count, then the request line, then the fields, and
 * last decides on the body. The first check that fails ends the reading with a status and a
 * reason. RemoteBasicCredentials works apart from this, on the value of an Authorization field.
 */
#include "ventiq/remote/RemoteHttpRequest.h"

#include <QUrl>

#include <algorithm>

namespace {
bool hasToken(const QByteArray &list, const QByteArray &token)
{
    // Whole list elements are compared, so "closed" does not count as "close".
    for (const QByteArray &t : list.split(','))
        if (t.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TRemoteRequestHead refused(TRemoteRequestHead head, int status, const QString &why)
{
    head.Refusal = status;
    head.Why = why;
    return head;
}

// The request line into head; false when it was refused.
bool readRequestLine(const QByteArray &line, TRemoteRequestHead &head)
{
    const QList<QByteArray> start = line.split(' ');
    // Each single space splits, so a doubled space gives a fourth, empty part and is refused. The
    // size is tested first because the parts are indexed below.
    if (start.size() != 3 || start[0].isEmpty() || start[1].isEmpty()) {
        head = refused(head, 400, QStringLiteral("Ungültige Anfragezeile"));
        return false;
    }
    for (const char c : start[0])
        if (!(c >= 'A' && c <= 'Z') && c != '-' && c != '_') {
            head = refused(head, 400, QStringLiteral("Ungültige Anfragezeile"));
            return false;
        }
    if (start[2] != "HTTP/1.1" && start[2] != "HTTP/1.0") {
        // "HTTP/2.0" gets 505, while "FOO/1.1" is no HTTP at all and gets 400.
        head = refused(head, start[2].startsWith("HTTP/") ? 505 : 400, QStringLiteral("Nicht unterstützte HTTP-Version"));
        return false;
    }
    QByteArray target = start[1];
    for (const char c : target)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7F) {
            head = refused(head, 400, QStringLiteral("Ungültige Zeichen im Pfad"));
            return false;
        }
    if (target.startsWith("http://") || target.startsWith("https://")) {
        // An absolute target loses its scheme and host: the search starts behind the "//", so the
        // first slash found begins the path. A target with no such slash means "/".
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/')) {
        head = refused(head, 400, QStringLiteral("Ungültiger Pfad"));
        return false;
    }
    // A missing mark counts as the full length, so the smaller value is the first mark present.
    // For "/a?b#c" that is min(2, 4) = 2, which leaves "/a".
    const qsizetype queryAt = std::min(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'),
                                       target.indexOf('#') < 0 ? target.size() : target.indexOf('#'));
    const QUrl url = QUrl::fromEncoded("http://localhost" + target.left(queryAt));
    if (!url.isValid()) {
        head = refused(head, 400, QStringLiteral("Ungültiger Pfad"));
        return false;
    }
    // Set only after the last check, so a refused request line leaves Method and Path empty.
    head.Request.Method = start[0];
    head.Request.Path = url.path(QUrl::FullyEncoded).toLatin1();
    head.Http10 = start[2] == "HTTP/1.0";
    return true;
}

// The header fields into head, with the values that decide on the body;
// false when one was refused.
bool readFields(const QList<QByteArray> &lines, TRemoteRequestHead &head, QByteArray &connection, QByteArray &length, bool &chunked)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &l = lines[i];
        const qsizetype colon = l.indexOf(':');
        // Refuses a line without a colon or with an empty name, a folded continuation line, and a
        // space before the colon as in "Host : x".
        if (colon <= 0 || l.startsWith(' ') || l.startsWith('\t') || l.left(colon).contains(' ')) {
            head = refused(head, 400, QStringLiteral("Ungültige Kopfzeile"));
            return false;
        }
        const QByteArray name = l.left(colon), value = l.mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // At most 18 digits stay below 10^18, which fits a qint64, so the later toLongLong
            // cannot overflow.
            bool digits = !value.isEmpty() && value.size() <= 18;
            for (const char c : value)
                digits = digits && c >= '0' && c <= '9';
            // A repeated length must match as text: "10" twice passes, "10" and "010" do not.
            if (!digits || (!length.isEmpty() && length != value)) {
                head = refused(head, 400, QStringLiteral("Ungültige Inhaltslänge"));
                return false;
            }
            length = value;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            chunked = true;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            // Repeated fields are joined into one list for hasToken; the leading comma only adds
            // an empty element.
            connection += ',' + value;
        }
        head.Request.Headers.append({name, value});
    }
    return true;
}
} // namespace

QByteArray TRemoteRequest::Header(const QByteArray &name) const
{
    for (const auto &h : Headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

qsizetype RemoteHeaderEnd(const QByteArray &buffer, int maxHeaderBytes, qsizetype &skip)
{
    qsizetype end = buffer.indexOf("\r\n\r\n");
    const qsizetype lfEnd = buffer.indexOf("\n\n");
    skip = 4;
    // Without the test for end < 0, a missing CR LF pair (-1) would hide an LF pair that was
    // found.
    if (lfEnd >= 0 && (end < 0 || lfEnd < end))
        end = lfEnd, skip = 2;
    return end > maxHeaderBytes ? -1 : end;
}

TRemoteRequestHead ReadRemoteRequestHead(const QByteArray &header, const TRemoteLimits &limits)
{
    TRemoteRequestHead head;
    QList<QByteArray> lines = header.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // The request line comes on top of the limit: with 64, a header of 65 lines passes.
    if (lines.size() > limits.MaxHeaderLines + 1)
        return refused(head, 431, QStringLiteral("Anfragekopf mit zu vielen Zeilen"));
    if (!readRequestLine(lines.first(), head))
        return head;
    QByteArray connection, length;
    bool chunked = false;
    if (!readFields(lines, head, connection, length, chunked))
        return head;
    // HTTP/1.1 stays open unless told "close", HTTP/1.0 closes unless told "keep-alive". Set
    // before the body checks, so the 411 and 413 answers carry it too.
    head.KeepAlive = head.Http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
    if (chunked) {
        // A body of unknown length is never read.
        head.UnreadBody = true;
        return refused(head, 411, QStringLiteral("Anfrage ohne Inhaltslänge"));
    }
    const qint64 bodyLength = length.isEmpty() ? 0 : length.toLongLong();
    if (bodyLength > limits.MaxBodyBytes) {
        // Refused before a byte of it is read.
        head.UnreadBody = true;
        return refused(head, 413, QStringLiteral("Anfrageinhalt zu groß (%1 Bytes)").arg(bodyLength));
    }
    head.BodyLength = bodyLength;
    head.ExpectContinue = bodyLength > 0 && hasToken(head.Request.Header("Expect"), "100-continue");
    return head;
}

bool RemoteBasicCredentials(const QByteArray &authorization, QString &user, QString &password)
{
    user.clear();
    password.clear();
    if (authorization.left(6).compare("Basic ", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArray decoded = QByteArray::fromBase64(authorization.mid(6).trimmed());
    // The first colon separates, so a password may hold more: "a:b:c" gives user "a" and password
    // "b:c".
    const qsizetype colon = decoded.indexOf(':');
    if (colon < 0)
        return false;
    user = QString::fromUtf8(decoded.left(colon));
    password = QString::fromUtf8(decoded.mid(colon + 1));
    return true;
}
