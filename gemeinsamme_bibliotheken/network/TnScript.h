#pragma once
// A telnet script terminal: a TCP connection to a telnet server that strips
// the telnet protocol from what it receives, refuses every option the peer
// asks for, and raises an event each time a registered pattern occurs in the
// received text. Bytes to send go out exactly as given.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;

// The telnet layer of the receive path: removes every IAC sequence from the
// incoming bytes (IAC IAC gives one 255 byte) and collects the answers to the
// peer's option requests (DO gets WONT, WILL gets DONT). Keeps its state
// between calls, so a sequence may arrive split over several reads.
class TTelnetReceiver
{
public:
    // The data bytes of the input; answers for the peer are appended to *replies.
    QByteArray Feed(const QByteArray &in, QByteArray *replies);
    void Reset() { FState = State::Data; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State FState = State::Data;
    uint8_t FCommand = 0;
};

// Patterns that are looked for in a stream of text. Each occurrence fires
// once: the earliest match (the one registered first when two start at the
// same place) is reported, the text up to its end is dropped, and only a tail
// that could still start a match is kept between feeds.
class TPatternMatcher
{
public:
    struct Event
    {
        int id = 0;
        QByteArray pattern;
        bool persistent = true;
        bool caseSensitive = true;
    };

    void Add(const Event &event);
    void Clear();
    const QList<Event> &Events() const { return FEvents; }
    // Appends the bytes and returns the ids of the matches, in order.
    QList<int> Feed(const QByteArray &bytes);
    qsizetype BufferedSize() const { return FBuffer.size(); }

private:
    QList<Event> FEvents;
    QByteArray FBuffer;
};

class TTnScript : public QObject
{
    Q_OBJECT
public:
    explicit TTnScript(QObject *parent = nullptr);
    ~TTnScript() override;

    void SetHost(const QString &host) { FHost = host; }
    QString Host() const { return FHost; }
    void SetPort(quint16 port) { FPort = port; }
    quint16 Port() const { return FPort; }
    // Shows what is sent in the terminal's text as well.
    void SetLocalEcho(bool on) { FLocalEcho = on; }

    // Starts connecting to host and port; Connected() tells when it stands.
    void Connect();
    bool IsConnected() const;
    void Disconnect();

    // Sends the bytes as they are (each character one byte).
    void SendStr(const QByteArray &bytes);
    // Sends the bytes as they are; the local echo shows them as "*", a
    // trailing CR as itself.
    void SendSecret(const QByteArray &bytes);

    // Registers a pattern; EventFired(id) follows every occurrence (once only
    // when not persistent).
    void AddEvent(int id, const QByteArray &pattern, bool persistent, bool caseSensitive);
    void RemoveAllEvents();

Q_SIGNALS:
    void Connected();
    // A connection attempt failed (refused, unreachable, ...).
    void ConnectFailed();
    void Disconnected();
    void EventFired(int id);
    // Received text without the telnet protocol, and the local echo.
    void DisplayText(const QString &text);

private:
    void onReadyRead();
    void echo(const QByteArray &bytes);

    std::unique_ptr<QTcpSocket> FSocket;
    QString FHost;
    quint16 FPort = 23;
    bool FLocalEcho = false;
    TTelnetReceiver FReceiver;
    TPatternMatcher FMatcher;
    bool FReading = false;
};
