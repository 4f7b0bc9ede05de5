/*
 * Runs a TCP connection whose incoming bytes pass through two stages: a state machine takes out
 * the telnet sequences and builds refusals for the peer, then a matcher searches the remaining
 * text for registered patterns and yields event ids. onReadyRead drives both and emits the text of
 * a read before the events found in it. Both stages keep state between reads, so a sequence or a
 * pattern may be split across packets. Sending bypasses both stages and does nothing unless the
 * socket is connected.
 */
#include "gemeinsamme_bibliotheken/network/TnScript.h"

#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QTcpSocket>

#include <algorithm>

namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

// Folds ASCII letters only; bytes above 127, such as Windows-1252 umlauts, must match exactly even
// when case is ignored.
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Has no bounds check of its own: pos + pattern.size() must not pass the end of text, which the
// loop in find() ensures.
bool equalAt(const QByteArray &text, qsizetype pos, const QByteArray &pattern, bool caseSensitive)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char a = text.at(pos + i);
        const char b = pattern.at(i);
        if (caseSensitive ? a != b : lower(a) != lower(b))
            return false;
    }
    return true;
}

qsizetype find(const QByteArray &text, const QByteArray &pattern, bool caseSensitive)
{
    if (pattern.isEmpty())
        return -1;
    for (qsizetype pos = 0; pos + pattern.size() <= text.size(); ++pos) {
        if (equalAt(text, pos, pattern, caseSensitive))
            return pos;
    }
    return -1;
}

} // namespace

QByteArray TTelnetReceiver::Feed(const QByteArray &in, QByteArray *replies)
{
    QByteArray out;
    out.reserve(in.size());
    for (char ch : in) {
        const uint8_t b = uint8_t(ch);
        switch (FState) {
        case State::Data:
            if (b == kIac)
                FState = State::Iac;
            else
                out.append(ch);
            break;
        case State::Iac:
            if (b == kIac) {
                out.append(ch);
                FState = State::Data;
            } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
                FCommand = b;
                FState = State::Option;
            } else if (b == kSb) {
                FState = State::Sub;
            } else {
                FState = State::Data; // a two-byte command (NOP, GA, ...)
            }
            break;
        case State::Option:
            // DO for option 1 arrives as 255 253 1 and is answered with 255 252 1. WONT and DONT
            // get no answer, since they only turn an option off.
            if (replies) {
                if (FCommand == kDo)
                    replies->append(char(kIac)).append(char(kWont)).append(ch);
                else if (FCommand == kWill)
                    replies->append(char(kIac)).append(char(kDont)).append(ch);
            }
            FState = State::Data;
            break;
        case State::Sub:
            if (b == kIac)
                FState = State::SubIac;
            break;
        case State::SubIac:
            // Only IAC SE ends a subnegotiation. After another byte, a doubled 255 included, the
            // payload goes on and is still dropped.
            FState = (b == kSe) ? State::Data : State::Sub;
            break;
        }
    }
    return out;
}

void TPatternMatcher::Add(const Event &event)
{
    if (!event.pattern.isEmpty())
        FEvents.append(event);
}

void TPatternMatcher::Clear()
{
    FEvents.clear();
    FBuffer.clear();
}

QList<int> TPatternMatcher::Feed(const QByteArray &bytes)
{
    QList<int> fired;
    FBuffer.append(bytes);
    // With "login:" registered and "xxlogin: " buffered, the match is at 2, so 8 bytes go and the
    // search goes on in " ". Each match removes at least one byte, so the loop ends.
    for (;;) {
        qsizetype bestPos = -1;
        int best = -1;
        for (int i = 0; i < FEvents.size(); ++i) {
            const qsizetype pos = find(FBuffer, FEvents.at(i).pattern, FEvents.at(i).caseSensitive);
            if (pos >= 0 && (bestPos < 0 || pos < bestPos)) {
                bestPos = pos;
                best = i;
            }
        }
        if (best < 0)
            break;
        // A copy, because removeAt() would invalidate a reference and the id is still needed after
        // it.
        const Event event = FEvents.at(best);
        FBuffer.remove(0, bestPos + event.pattern.size());
        if (!event.persistent)
            FEvents.removeAt(best);
        fired.append(event.id);
    }
    // Keep only what could still be the start of a pattern.
    qsizetype longest = 0;
    for (const Event &e : FEvents)
        longest = std::max(longest, e.pattern.size());
    // If the longest pattern has 6 bytes, 5 are kept: a sixth would have completed the match
    // already. Without events the buffer is emptied.
    const qsizetype keep = std::max<qsizetype>(0, longest - 1);
    if (FBuffer.size() > keep)
        FBuffer.remove(0, FBuffer.size() - keep);
    return fired;
}

TTnScript::TTnScript(QObject *parent)
    : QObject(parent)
    , FSocket(std::make_unique<QTcpSocket>())
{
    connect(FSocket.get(), &QTcpSocket::connected, this, &TTnScript::Connected);
    connect(FSocket.get(), &QTcpSocket::disconnected, this, &TTnScript::Disconnected);
    connect(FSocket.get(), &QTcpSocket::readyRead, this, &TTnScript::onReadyRead);
    // Errors also occur on an established connection; those must not count as a failed attempt.
    connect(FSocket.get(), &QTcpSocket::errorOccurred, this, [this] {
        if (FSocket->state() != QAbstractSocket::ConnectedState)
            Q_EMIT ConnectFailed();
    });
}

TTnScript::~TTnScript()
{
    // Must come first: abort() can emit disconnected(), which would otherwise be passed on by an
    // object that is being destroyed.
    FSocket->disconnect(this);
    FSocket->abort();
}

void TTnScript::Connect()
{
    // Drops an earlier connection. The reset keeps a telnet sequence cut off there from swallowing
    // the first bytes of the new one; registered events stay.
    FSocket->abort();
    FReceiver.Reset();
    FSocket->connectToHost(FHost, FPort);
}

bool TTnScript::IsConnected() const
{
    return FSocket->state() == QAbstractSocket::ConnectedState;
}

void TTnScript::Disconnect()
{
    if (FSocket->state() == QAbstractSocket::UnconnectedState)
        return;
    FSocket->disconnectFromHost();
    // With unsent data the socket stays in its closing state; abort() ends that wait, so it is
    // unconnected on return.
    if (FSocket->state() != QAbstractSocket::UnconnectedState)
        FSocket->abort();
}

void TTnScript::SendStr(const QByteArray &bytes)
{
    if (!IsConnected())
        return;
    FSocket->write(bytes);
    // Handed to the system at once, so that a program that ends right after
    // its last command does not lose it.
    FSocket->flush();
    echo(bytes);
}

void TTnScript::SendSecret(const QByteArray &bytes)
{
    if (!IsConnected())
        return;
    FSocket->write(bytes);
    FSocket->flush();
    // "abc" with a CR is echoed as "***" with a CR, so the line still ends in the display.
    QByteArray masked(bytes.size(), '*');
    if (bytes.endsWith('\r'))
        masked.back() = '\r';
    echo(masked);
}

void TTnScript::echo(const QByteArray &bytes)
{
    if (FLocalEcho)
        Q_EMIT DisplayText(Windows1252::Decode(bytes));
}

void TTnScript::AddEvent(int id, const QByteArray &pattern, bool persistent, bool caseSensitive)
{
    FMatcher.Add({id, pattern, persistent, caseSensitive});
}

void TTnScript::RemoveAllEvents()
{
    FMatcher.Clear();
}

void TTnScript::onReadyRead()
{
    // A handler may run a nested event loop; the outer call drains the socket.
    if (FReading)
        return;
    FReading = true;
    while (FSocket->bytesAvailable() > 0) {
        QByteArray replies;
        const QByteArray data = FReceiver.Feed(FSocket->readAll(), &replies);
        // Refusals are written before the signals below, so they precede what a handler sends in
        // response.
        if (!replies.isEmpty())
            FSocket->write(replies);
        if (data.isEmpty())
            continue;
        Q_EMIT DisplayText(Windows1252::Decode(data));
        // The ids of this read are all collected before the first signal, so events that a handler
        // adds or removes count from the next read on.
        for (int id : FMatcher.Feed(data))
            Q_EMIT EventFired(id);
    }
    FReading = false;
}
