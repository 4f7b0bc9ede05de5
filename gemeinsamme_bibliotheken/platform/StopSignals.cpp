/*
 * Carries stop signals from a handler into the Qt event loop through a socket pair. onStopSignal
 * writes the signal number as one byte to g_pair[0]; the notifier on g_pair[1] wakes readSignals,
 * which calls the given function outside signal context.
 */
#include "gemeinsamme_bibliotheken/platform/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pair[2] = {-1, -1};

void onStopSignal(int sig)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

} // namespace

TStopSignals::TStopSignals(std::function<void(int)> onSignal, QObject *parent, std::initializer_list<int> signals)
    : QObject(parent), FOnSignal(std::move(onSignal)), FSignals(signals)
{
    // A pair already in place belongs to a living object; a second one stays uninstalled.
    if (g_pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(g_pair[1], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { readSignals(); });
    FInstalled = true;
    Reinstall();
}

void TStopSignals::Reinstall()
{
    if (!FInstalled)
        return;
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : FSignals)
        ::sigaction(sig, &sa, nullptr);
}

TStopSignals::~TStopSignals()
{
    if (!FInstalled)
        return;
    // The default actions come back first, so that no handler writes to a closed descriptor.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : FSignals)
        ::sigaction(sig, &sa, nullptr);
    FNotifier.reset();
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void TStopSignals::readSignals()
{
    unsigned char buffer[16];
    ssize_t n = 0;
    // The sockets do not block, so read returns -1 once all waiting bytes are handled.
    while ((n = ::read(g_pair[1], buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (FOnSignal)
                FOnSignal(int(buffer[i]));
}
