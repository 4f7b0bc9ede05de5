// The main program Ventiq: single instance, the pending database update, the
// data module with the API object and the main window, which runs the login; at the end
// the data module saves and logs out.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "ventiq/alarms/AlarmWindows.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/editors/ParameterWindows.h"
#include "ventiq/editors/StructureEditorWindows.h"
#include "ventiq/remote/RemoteWindows.h"
#include "ventiq/settings/DisplayWindows.h"
#include "ventiq/timeswitch/TimeSwitchWindows.h"
#include "ventiq/wizard/WizardWindows.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>

#include <memory>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// SIGTERM, SIGINT and SIGHUP (the session ends, the process is asked to
// stop) close the windows like the user would, so that the end of the
// program runs: settings saved, user logged out. The handler only writes one
// byte into a socket pair that the event loop watches.
int signalPair[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPair[0], &byte, 1);
}

// The embedded database engine sets handlers of its own when it starts:
// ours are put back on top after each step that may start it.
void installCloseSignals()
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

std::unique_ptr<QSocketNotifier> watchCloseSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPair) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPair[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(signalPair[1], buffer, sizeof buffer) > 0) {
        }
        Log()->Send(TLogging::LevelInfo, QStringLiteral("Start/Ende"), QStringLiteral("Beenden auf Signal"));
        QApplication::closeAllWindows();
    });
    installCloseSignals();
    return notifier;
}
} // namespace

int main(int argc, char **argv)
{
    Log();
    TCommandLineParams::getInstance().Parse(TLoggingWin32::ProcessArguments());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ventiq"));
    InstallCrashHandler();
    // The FCL answer handler exists for the whole run, before anything
    // could send or answer.
    TFCLAnswerHandler::CreateGlobal();
    struct HandlerEnd
    {
        ~HandlerEnd() { TFCLAnswerHandler::FreeGlobal(); }
    } handlerEnd;

    // One instance per user session.
    auto guard = std::make_unique<NamedMutex>(QStringLiteral("VentiqMutex"));
    {
        QString error;
        if (guard->Create(&error) && guard->AlreadyExisted()) {
            MessageBoxes::Error(QCoreApplication::translate(
                "TolvaData", "There is already a running instance of Ventiq on this PC.\n\rTwo instances on the same PC are not possible."));
            return 1;
        }
        if (!guard->IsHeld())
            Log()->Send(TLogging::LevelError, QStringLiteral("Data"), QStringLiteral("VentiqMutex nicht angelegt: ") + error);
    }
    const QString exe = OwnExecutablePath();
    Log()->Send(TLogging::LevelInfo, QStringLiteral("Data"), QStringLiteral("Start Ventiq ") + GetVersionText(exe));
    Log()->SendFileVersion(QStringLiteral("Start/Ende"), exe);

    if (TCommandLineParams::getInstance().FCmdHelpCalled)
        TCommandLineParams::getInstance().DisplayHelp();

    const QString programFolder = ProgramFolder();
    RunPendingDatabaseUpdate(programFolder, DatabaseTools::DataFolder());
    QDir::setCurrent(programFolder);

    int exitCode = 0;
    const auto closeSignals = watchCloseSignals();
    {
        TData data(programFolder);
        const TData::CreateResult created = data.DataModuleCreate();
        installCloseSignals();
        if (created == TData::CreateResult::InstallationBroken)
            return 1;
        if (created == TData::CreateResult::DatabaseFailed) {
            exitCode = 1;
        } else {
            // The main window runs the login and the start-up under its
            // system timer once the event loop runs.
            RegisterDisplayWindows();
            RegisterStructureEditorWindows();
            RegisterTimeSwitchWindows();
            RegisterRemoteWindows();
            RegisterParameterWindows();
            RegisterWizardWindows();
            RegisterAlarmWindows();
            Tf_Struktur window(&data);
            window.OnLoggedIn = [] { installCloseSignals(); };
            window.showMaximized();
            exitCode = app.exec();
        }
        Log()->Send(TLogging::LevelEnd, QStringLiteral("Start/Ende"), QStringLiteral("Ventiq beendet"));
        guard->Release();
        Log()->Send(TLogging::LevelInfo, QStringLiteral("Data"), QStringLiteral("Ventiq erfolgreich beendet"));
    }
    return exitCode;
}
