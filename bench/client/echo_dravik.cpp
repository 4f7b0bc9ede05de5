// The communication process's server with a strand list that answers every
// FCL line at once (ACK, then RETURN), for the client benchmark. Holds the
// server mutex like the real process, prints its control port when asked
// (--print-port), and ends when its control connection has closed.

#include "Dravik.h"
#include "NamedMutex.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace DravikFrames;

namespace {

class EchoStrangListe : public IStrangListe
{
public:
    explicit EchoStrangListe(IDravikHost &host) : m_host(host) {}
    void Write(int32_t interfaceId, int32_t, const QString &fcl) override
    {
        m_answers << QStringLiteral("ACK") + fcl << QStringLiteral("RETURN(%1:1, SPEED, 42);").arg(interfaceId);
        m_host.AnswersWaiting();
    }
    bool TakeNextAnswer(QString &line) override
    {
        if (m_answers.isEmpty())
            return false;
        line = m_answers.takeFirst();
        return true;
    }
    void MarkInitialized() override {}
    void ChangeFanAddressFromAnswer(const QString &) override {}
    QList<TFoundDevice> DeviceDiscovery(uint16_t) override { return {}; }
    int32_t BluetoothPair(const QString &) override { return 316; }
    void ConfigureDevice(const ConfigureDeviceCommand &) override {}
    void RenameAdapter(const QString &, const QString &) override {}
    void CreateTemporaryConnection(const TemporaryConnectionCommand &) override {}
    void CloseTemporaryConnection(int32_t) override {}
    TStatistikDaten GetStatistik() const override { return {}; }

private:
    IDravikHost &m_host;
    QStringList m_answers;
};

} // namespace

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
