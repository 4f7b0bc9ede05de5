#pragma once
// Helpers shared by the protocol libraries' tests: the Qt application, a
// recorder for the reply callback that waits with a nested event loop, and
// hex byte strings.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace prototest {

inline QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "protocol_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return *app;
}

// "11 03 02" -> bytes
inline QByteArray Bytes(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

inline QString Hex(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

inline QString Trimmed(const char *a, size_t n)
{
    return QString::fromLatin1(QByteArray(a, qsizetype(strnlen(a, n)))).trimmed();
}

struct TReply
{
    QString wandler;
    QString fan;
    QString text;
    int error = -1;
    bool blank = false; // every text was all blanks
};

// Full reply text with the four empty width fields.
inline QString Reply(const QString &adresse, const QString &befehl, const QString &daten, const QString &bereich)
{
    return "Adresse=" + adresse + ";Befehl=" + befehl + ";Daten=" + daten + ";Bereich=" + bereich
        + ";Adressbreitelog=;Datenbreitelog=;Adressbreitephys=;Datenbreitephys=;";
}

class TReplyRecorder
{
public:
    static void Callback(void *object, const char (*wandler)[64], const char (*fan)[64], const char (*data)[256],
                         uint8_t error)
    {
        auto *self = static_cast<TReplyRecorder *>(object);
        TReply r;
        r.wandler = Trimmed(*wandler, 64);
        r.fan = Trimmed(*fan, 64);
        r.text = Trimmed(*data, 256);
        r.error = error;
        r.blank = QByteArray(*wandler, 64).trimmed().isEmpty() && QByteArray(*fan, 64).trimmed().isEmpty()
            && QByteArray(*data, 256).trimmed().isEmpty();
        self->replies.push_back(r);
        if (self->onReply)
            self->onReply(r);
    }

    // Runs the event loop until n replies are there or the time is up.
    bool WaitFor(size_t n, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (replies.size() < n && t.elapsed() < timeoutMs) {
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return replies.size() >= n;
    }

    std::vector<TReply> replies;
    std::function<void(const TReply &)> onReply;
};

// Runs the event loop for a while (to show that nothing more arrives).
inline void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Runs the event loop until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() >= timeoutMs)
            return false;
        Pump(5);
    }
    return true;
}

// A text in a fixed blank-padded array.
template <size_t N>
struct TFixed
{
    explicit TFixed(const QString &s)
    {
        memset(a, ' ', N);
        const QByteArray b = s.toLatin1();
        memcpy(a, b.constData(), std::min<size_t>(N, size_t(b.size())));
    }
    char a[N];
};
using TAddr = TFixed<64>;
using TText = TFixed<256>;

} // namespace prototest
