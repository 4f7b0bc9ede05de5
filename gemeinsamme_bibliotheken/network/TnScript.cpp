#include "TnScript.h"

#include "Windows1252.h"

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

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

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
        switch (m_state) {
        case State::Data:
            if (b == kIac)
                m_state = State::Iac;
            else
                out.append(ch);
            break;
        case State::Iac:
            if (b == kIac) {
                out.append(ch);
                m_state = State::Data;
            } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
                m_command = b;
                m_state = State::Option;
            } else if (b == kSb) {
                m_state = State::Sub;
            } else {
                m_state = State::Data; // a two-byte command (NOP, GA, ...)
            }
            break;
        case State::Option:
            if (replies) {
                if (m_command == kDo)
                    replies->append(char(kIac)).append(char(kWont)).append(ch);
                else if (m_command == kWill)
                    replies->append(char(kIac)).append(char(kDont)).append(ch);
            }
            m_state = State::Data;
            break;
        case State::Sub:
            if (b == kIac)
                m_state = State::SubIac;
            break;
        case State::SubIac:
            m_state = (b == kSe) ? State::Data : State::Sub;
            break;
        }
    }
    return out;
}

void TPatternMatcher::Add(const Event &event)
{
    if (!event.pattern.isEmpty())
        m_events.append(event);
}

void TPatternMatcher::Clear()
{
    m_events.clear();
    m_buffer.clear();
}

QList<int> TPatternMatcher::Feed(const QByteArray &bytes)
{
    QList<int> fired;
    m_buffer.append(bytes);
    for (;;) {
        qsizetype bestPos = -1;
        int best = -1;
        for (int i = 0; i < m_events.size(); ++i) {
            const qsizetype pos = find(m_buffer, m_events.at(i).pattern, m_events.at(i).caseSensitive);
            if (pos >= 0 && (bestPos < 0 || pos < bestPos)) {
                bestPos = pos;
                best = i;
            }
        }
        if (best < 0)
            break;
        const Event event = m_events.at(best);
        m_buffer.remove(0, bestPos + event.pattern.size());
        if (!event.persistent)
            m_events.removeAt(best);
        fired.append(event.id);
    }
    // Keep only what could still be the start of a pattern.
    qsizetype longest = 0;
    for (const Event &e : m_events)
        longest = std::max(longest, e.pattern.size());
    const qsizetype keep = std::max<qsizetype>(0, longest - 1);
    if (m_buffer.size() > keep)
        m_buffer.remove(0, m_buffer.size() - keep);
    return fired;
}

TTnScript::TTnScript(QObject *parent)
    : QObject(parent)
    , m_socket(std::make_unique<QTcpSocket>())
{
    connect(m_socket.get(), &QTcpSocket::connected, this, &TTnScript::Connected);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &TTnScript::Disconnected);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &TTnScript::onReadyRead);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            Q_EMIT ConnectFailed();
    });
}

TTnScript::~TTnScript()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void TTnScript::Connect()
{
    m_socket->abort();
    m_receiver.Reset();
    m_socket->connectToHost(m_host, m_port);
}

bool TTnScript::IsConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TTnScript::Disconnect()
{
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
}

void TTnScript::SendStr(const QByteArray &bytes)
{
    if (!IsConnected())
        return;
    m_socket->write(bytes);
    // Handed to the system at once, so that a program that ends right after
    // its last command does not lose it.
    m_socket->flush();
    echo(bytes);
}

void TTnScript::SendSecret(const QByteArray &bytes)
{
    if (!IsConnected())
        return;
    m_socket->write(bytes);
    m_socket->flush();
    QByteArray masked(bytes.size(), '*');
    if (bytes.endsWith('\r'))
        masked.back() = '\r';
    echo(masked);
}

void TTnScript::echo(const QByteArray &bytes)
{
    if (m_localEcho)
        Q_EMIT DisplayText(Windows1252::Decode(bytes));
}

void TTnScript::AddEvent(int id, const QByteArray &pattern, bool persistent, bool caseSensitive)
{
    m_matcher.Add({id, pattern, persistent, caseSensitive});
}

void TTnScript::RemoveAllEvents()
{
    m_matcher.Clear();
}

void TTnScript::onReadyRead()
{
    // A handler may run a nested event loop; the outer call drains the socket.
    if (m_reading)
        return;
    m_reading = true;
    while (m_socket->bytesAvailable() > 0) {
        QByteArray replies;
        const QByteArray data = m_receiver.Feed(m_socket->readAll(), &replies);
        if (!replies.isEmpty())
            m_socket->write(replies);
        if (data.isEmpty())
            continue;
        Q_EMIT DisplayText(Windows1252::Decode(data));
        for (int id : m_matcher.Feed(data))
            Q_EMIT EventFired(id);
    }
    m_reading = false;
}
