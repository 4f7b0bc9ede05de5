#pragma once
// Waits of the dravik tests that keep the thread's event loop running, the
// folder of the built programs, and readable QString values in test output.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <ostream>

// The client tests' support header prints QString the same way; whichever
// comes first defines it.
#ifndef VENTIQ_QSTRING_PRINTTO
#define VENTIQ_QSTRING_PRINTTO
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
#endif

namespace eventwait {

// The folder of the built programs and libraries.
inline QString BinDir()
{
    const QByteArray dir = qgetenv("VENTIQ_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// Runs a nested event loop until pred holds or the time is up; true when it
// holds. pred is checked each time this loop wakes and before it goes to
// sleep, so the wait neither spins nor oversleeps an event it waits for; a
// slow timer wakes the loop now and then for conditions outside the process
// (another process, a file) that no event announces. Once pred has held it
// is not asked again. A loop that pred (or a handler) runs in turn does not
// check it: a pred that waits itself is not entered again.
inline bool WaitFor(const std::function<bool()> &pred, int timeoutMs)
{
    if (pred())
        return true;
    QEventLoop loop;
    QThread *thread = QThread::currentThread();
    const int level = thread->loopLevel() + 1;
    bool checking = false;
    bool held = false;
    const auto check = [&] {
        if (held || checking || thread->loopLevel() != level)
            return;
        checking = true;
        held = pred();
        checking = false;
        if (held)
            loop.quit();
    };
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, check);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &loop, check);
    QTimer recheck;
    QObject::connect(&recheck, &QTimer::timeout, &loop, check);
    recheck.start(5);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    if (held)
        return true;
    // The last look runs on this loop's level with its checks still
    // connected: a loop that pred runs must not call pred again (it would
    // run it within itself, as a pred that makes a new client would free the
    // one it is connecting).
    checking = true;
    return pred();
}

// Runs a nested event loop for a while.
inline void Spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace eventwait
