// The main program Ventiq: single instance, the pending database update, the
// data module with the API object and the main window, which runs the login; at the end
// the data module saves and logs out.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "ventiq/program/ProgramWindows.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StopSignalWatch.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"

#include <QApplication>
#include <QDir>

#include <memory>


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
    const auto closeSignals = WatchStopSignals();
    {
        TData data(programFolder);
        const TData::CreateResult created = data.DataModuleCreate();
        InstallStopSignalHandlers();
        if (created == TData::CreateResult::InstallationBroken)
            return 1;
        if (created == TData::CreateResult::DatabaseFailed) {
            exitCode = 1;
        } else {
            // The main window runs the login and the start-up under its
            // system timer once the event loop runs.
            RegisterProgramWindows();
            Tf_Struktur window(&data);
            window.OnLoggedIn = [] { InstallStopSignalHandlers(); };
            window.showMaximized();
            exitCode = app.exec();
        }
        Log()->Send(TLogging::LevelEnd, QStringLiteral("Start/Ende"), QStringLiteral("Ventiq beendet"));
        guard->Release();
        Log()->Send(TLogging::LevelInfo, QStringLiteral("Data"), QStringLiteral("Ventiq erfolgreich beendet"));
    }
    return exitCode;
}
