#pragma once
// Waits of the benchmarks and their end on SIGINT and SIGTERM.
//
// A wait runs a nested event loop that sleeps until something happens,
// checks its condition then, and gives up with a message on standard error
// after its time. On SIGINT or SIGTERM the first signal ends every running
// and every later wait at once (the program then ends the way it does when
// an answer is missing); a second one, or a program still there 10 s later,
// is ended at once. The embedded database engine installs handlers of its
// own for both signals later and does not end the process; it passes the
// signal on to a handler that was there before it, so the handler is
// installed first thing in main. Programs the benchmark starts get the
// default handling back when they are executed.

#include "dravik/testsupport/EventLoopWait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace benchwait {

inline std::atomic<int> &StopSignalNumber()
{
    static std::atomic<int> number{0};
    return number;
}

// Write end of the pipe from the signal handler to the watching thread.
inline int &StopPipe()
{
    static int fd = -1;
    return fd;
}

// True once SIGINT or SIGTERM has come.
inline bool Stopped()
{
    return StopSignalNumber().load() != 0;
}

inline void OnStopSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (StopPipe() >= 0)
        (void)!::write(StopPipe(), &byte, 1);
    errno = saved;
}

// Call at the start of main, right after the QCoreApplication is made.
inline void StopOnSignals()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    StopPipe() = fds[1];
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
    const int readEnd = fds[0];
    std::thread([readEnd, name] {
        unsigned char byte = 0;
        while (::read(readEnd, &byte, 1) != 1)
            if (errno != EINTR)
                return;
        const int number = byte;
        StopSignalNumber().store(number);
        std::fprintf(stderr, "%s: stopped by signal %d (%s)\n", name.constData(), number, strsignal(number));
        std::fflush(stderr);
        // Ends the main thread's event loops, nested ones included, and
        // every loop started after it.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [number] { QCoreApplication::exit(128 + number); }, Qt::QueuedConnection);
        pollfd second{readEnd, POLLIN, 0};
        const bool again = ::poll(&second, 1, 10000) > 0;
        std::fprintf(stderr, "%s: %s, ended at once\n", name.constData(),
                     again ? "second signal" : "still running 10 s after the signal");
        std::fflush(stderr);
        std::_Exit(128 + number);
    }).detach();
}

// Runs the event loop until done holds; false (with a message naming what
// was awaited) when timeoutMs pass first, and false at once after a stop.
inline bool WaitFor(const std::function<bool()> &done, int timeoutMs, const char *what)
{
    if (Stopped())
        return false;
    if (eventwait::WaitFor(done, timeoutMs))
        return true;
    if (!Stopped())
        std::fprintf(stderr, "gave up waiting for %s after %.1f s\n", what, timeoutMs / 1000.0);
    return false;
}

// Runs the event loop for ms milliseconds (less after a stop).
inline void RunFor(int ms)
{
    if (!Stopped())
        eventwait::Spin(ms);
}

} // namespace benchwait
