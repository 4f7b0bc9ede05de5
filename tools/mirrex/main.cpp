// mirrex: carries the user tables of the old site database into the new
// database file after an update (see MirrexMain.h for the exit codes).

#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "tools/mirrex/MirrexMain.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM, SIGINT and SIGHUP reach the event loop through a socket pair: the
// handler only writes one byte.
int signalPair[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPair[0], &byte, 1);
}

void installCloseSignals()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Database sync"));
    Log();
    InstallCrashHandler(QStringLiteral("mirrex"));
    Log()->SendFileVersion(QStringLiteral("mirrex_main"), OwnExecutablePath());

    Tmain window(QApplication::arguments());
    QObject::connect(&window, &Tmain::Finished, &app, [](int code) { QCoreApplication::exit(code); });

    std::unique_ptr<QSocketNotifier> notifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPair) == 0) {
        notifier = std::make_unique<QSocketNotifier>(signalPair[1], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
            char buffer[16];
            while (::read(signalPair[1], buffer, sizeof buffer) > 0) {
            }
            window.CloseMessage();
        });
        installCloseSignals();
        // The database engine sets handlers of its own when it starts: ours go back on top.
        window.SetConnectionsOpened(installCloseSignals);
    }

    window.show();
    return app.exec();
}
