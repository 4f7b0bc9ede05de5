/*
 * Ends the program on a stop signal through the visible Tf_Struktur window, or by closing all
 * windows when none is visible, and keeps at most one watch, which gWatch points to without owning
 * it.
 */
#include "ventiq/core/StopSignalWatch.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/MainWindow.h"

#include <QApplication>

#include <csignal>

namespace {
TStopSignals *gWatch = nullptr;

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
    if (gWatch)
        gWatch->Reinstall();
}

std::unique_ptr<TStopSignals> WatchStopSignals()
{
    if (gWatch)
        return nullptr;
    auto watch = std::make_unique<TStopSignals>([](int) { stopProgram(); }, nullptr,
                                                std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP});
    if (!watch->Installed())
        return nullptr;
    gWatch = watch.get();
    // Clears gWatch together with the watch, so InstallStopSignalHandlers does not call a dead
    // object and WatchStopSignals can set up a new one.
    QObject::connect(watch.get(), &QObject::destroyed, [] { gWatch = nullptr; });
    return watch;
}
