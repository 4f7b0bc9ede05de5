// The main program Ventiq: single instance, the pending database update, the
// data module with the API object, the login and the main window; at the end
// the data module saves and logs out.

#include "CrashHandler.h"
#include "DatabaseTools.h"
#include "Logging.h"
#include "MessageBoxes.h"
#include "NamedMutex.h"
#include "StandIn.h"
#include "TolvaData.h"
#include "UpTools.h"
#include "VersionsInfo.h"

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
    {
        TData data(programFolder);
        const TData::CreateResult created = data.DataModuleCreate();
        if (created == TData::CreateResult::InstallationBroken)
            return 1;
        if (created == TData::CreateResult::DatabaseFailed) {
            exitCode = 1;
        } else {
            TStandInLogin login(&data);
            if (login.exec() == QDialog::Accepted) {
                TStandInMainWindow window(&data);
                window.show();
                exitCode = app.exec();
            }
        }
        Log()->Send(TLogging::LevelEnd, QStringLiteral("Start/Ende"), QStringLiteral("Ventiq beendet"));
        guard->Release();
        Log()->Send(TLogging::LevelInfo, QStringLiteral("Data"), QStringLiteral("Ventiq erfolgreich beendet"));
    }
    return exitCode;
}
