// The communication process's server with a strand list that answers every
// FCL line at once (ACK, then RETURN), for the client benchmark. Holds the
// server mutex like the real process, prints its control port when asked
// (--print-port), and ends when its control connection has closed.

#include "bench/common/EchoStrangListe.h"
#include "dravik/server/Dravik.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace DravikFrames;


int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    NamedMutex instance(QStringLiteral("VentiqServerMutex"));
    if (!instance.Create() || instance.AlreadyExisted())
        return 1;
    TDravik::Options o;
    o.strangListeFactory = [](const TStrangListeStart &, IDravikHost &h) { return std::make_unique<EchoStrangListe>(h); };
    TDravik dravik(o);
    dravik.onFinished = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    dravik.Start();
    if (app.arguments().contains(QStringLiteral("--print-port"))) {
        std::printf("PORT %u\n", unsigned(dravik.ControlPort()));
        std::fflush(stdout);
    }
    return app.exec();
}
