#include "ventiq/core/StopSignalWatch.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/MainWindow.h"

#include <QApplication>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPair[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPair[0], &byte, 1);
}

void stopProgram()
{
    Log()->Send(TLogging::LevelInfo, QStringLiteral("Start/Ende"), QStringLiteral("Beenden auf Signal"));
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<Tf_Struktur *>(w); main && main->isVisible()) {
            main->StopOnSignal();
            return;
        }
    QApplication::closeAllWindows();
}
} // namespace

void InstallStopSignalHandlers()
{
    if (signalPair[0] < 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

std::unique_ptr<QSocketNotifier> WatchStopSignals()
{
    if (signalPair[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPair) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPair[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(signalPair[1], buffer, sizeof buffer) > 0) {
        }
        stopProgram();
    });
    InstallStopSignalHandlers();
    return notifier;
}
