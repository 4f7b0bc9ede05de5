// Fuzzing of the remote servers' request reader over a client's bytes as one
// stream, read as a connection reads it: at most the header limit (and the
// end) is held, a header is read, its body skipped, and the next request
// follows while the client keeps the connection. Checked: a header end lies
// within the limit at a real empty line; a refusal has a status of the
// reader; an accepted request has a method of capitals, a path of printable
// ASCII from "/", fields of the header's size and a body within the limit, and
// it reads the same when written out again; Basic credentials encoded again
// decode to the same user and password.

#include "ventiq/remote/RemoteHttpRequest.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkAccepted(const TRemoteRequestHead &head, const TRemoteLimits &lim)
{
    const TRemoteRequest &r = head.Request;
    check(!r.Method.isEmpty());
    for (const char c : r.Method)
        check((c >= 'A' && c <= 'Z') || c == '-' || c == '_');
    check(r.Path.startsWith('/'));
    for (const char c : r.Path)
        check(uchar(c) > 0x20 && uchar(c) < 0x7F);
    check(r.Headers.size() <= lim.MaxHeaderLines);
    for (const auto &[name, value] : r.Headers) {
        check(!name.isEmpty() && !name.contains(' ') && !name.contains(':') && !name.contains('\n'));
        check(!value.contains('\n') && value == value.trimmed());
    }
    check(head.BodyLength >= 0 && head.BodyLength <= lim.MaxBodyBytes);
    check(!head.UnreadBody);
    check(!head.ExpectContinue || head.BodyLength > 0);

    // Written out again, the request reads the same.
    QByteArray again = r.Method + ' ' + r.Path + (head.Http10 ? " HTTP/1.0" : " HTTP/1.1");
    for (const auto &[name, value] : r.Headers)
        again += "\r\n" + name + ": " + value;
    const TRemoteRequestHead second = ReadRemoteRequestHead(again, lim);
    check(second.Refusal == 0);
    check(second.Request.Method == r.Method && second.Request.Path == r.Path && second.Request.Headers == r.Headers);
    check(second.Http10 == head.Http10 && second.KeepAlive == head.KeepAlive && second.BodyLength == head.BodyLength);

    QString user, password;
    if (RemoteBasicCredentials(r.Header("Authorization").trimmed(), user, password)) {
        check(!user.contains(QLatin1Char(':')));
        QString user2, password2;
        check(RemoteBasicCredentials("basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64(), user2, password2));
        check(user2 == user && password2 == password);
    } else {
        check(user.isEmpty() && password.isEmpty());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TRemoteLimits lim;
    QByteArray stream(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int requests = 0; requests < 64 && !stream.isEmpty(); ++requests) {
        // What a connection holds of a header before it refuses it.
        const QByteArray held = stream.left(lim.MaxHeaderBytes + 4);
        qsizetype skip = 0;
        const qsizetype end = RemoteHeaderEnd(held, lim.MaxHeaderBytes, skip);
        if (end < 0) {
            // Incomplete, or too large once more than the limit is held.
            const qsizetype at = held.indexOf("\n\n"), crlf = held.indexOf("\r\n\r\n");
            check((at < 0 || at > lim.MaxHeaderBytes) && (crlf < 0 || crlf > lim.MaxHeaderBytes));
            return 0;
        }
        check(end <= lim.MaxHeaderBytes);
        check((skip == 4 && held.mid(end, 4) == "\r\n\r\n") || (skip == 2 && held.mid(end, 2) == "\n\n"));
        check(!held.left(end + skip - 1).contains("\n\n") && !held.left(end + skip - 1).contains("\r\n\r\n"));

        const TRemoteRequestHead head = ReadRemoteRequestHead(held.left(end), lim);
        if (head.Refusal != 0) {
            check(head.Refusal == 400 || head.Refusal == 411 || head.Refusal == 413 || head.Refusal == 431 || head.Refusal == 505);
            check(!head.Why.isEmpty());
            check(head.UnreadBody == (head.Refusal == 411 || head.Refusal == 413));
            return 0;
        }
        checkAccepted(head, lim);
        stream.remove(0, end + skip + head.BodyLength);
        if (!head.KeepAlive)
            return 0;
    }
    return 0;
}
