// trasvel: gives an Ethernet-to-serial converter its IP address (static ARP
// entry and pings) and runs its converter script over telnet.

#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "tools/trasvel/Tmain.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Log()->SetStrictLevels(true);
    InstallCrashHandler();
    Tmain window(QCoreApplication::applicationDirPath(), QCoreApplication::arguments());
    if (window.ExitCode() >= 0)
        return window.ExitCode();
    window.show();
    return app.exec();
}
