// mirrex: carries the user tables of the old site database into the new
// database file after an update (see MirrexMain.h for the exit codes).

#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/StopSignals.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "tools/mirrex/MirrexMain.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Database sync"));
    Log();
    InstallCrashHandler(QStringLiteral("mirrex"));
    Log()->SendFileVersion(QStringLiteral("mirrex_main"), OwnExecutablePath());

    Tmain window(QApplication::arguments());
    QObject::connect(&window, &Tmain::Finished, &app, [](int code) { QCoreApplication::exit(code); });

    // SIGTERM, SIGINT and SIGHUP close the window as its close box does.
    TStopSignals stopSignals([&window](int) { window.CloseMessage(); }, nullptr, {SIGTERM, SIGINT, SIGHUP});
    // The database engine sets handlers of its own when it starts: ours go back on top.
    window.SetConnectionsOpened([&stopSignals] { stopSignals.Reinstall(); });

    window.show();
    return app.exec();
}
