#pragma once
// A strand list for the benchmarks that answers every FCL line at once: ACK,
// then a RETURN line. What is measured is then the server's and the client's
// path alone, without bus or strand time.

#include "dravik/server/Dravik.h"

#include <QStringList>

class EchoStrangListe : public IStrangListe
{
public:
    explicit EchoStrangListe(IDravikHost &host) : FHost(host) {}
    void Write(int32_t interfaceId, int32_t, const QString &fcl) override
    {
        FAnswers << QStringLiteral("ACK") + fcl << QStringLiteral("RETURN(%1:1, SPEED, 42);").arg(interfaceId);
        FHost.AnswersWaiting();
    }
    bool TakeNextAnswer(QString &line) override
    {
        if (FAnswers.isEmpty())
            return false;
        line = FAnswers.takeFirst();
        return true;
    }
    void MarkInitialized() override {}
    void ChangeFanAddressFromAnswer(const QString &) override {}
    QList<TFoundDevice> DeviceDiscovery(uint16_t) override { return {}; }
    int32_t BluetoothPair(const QString &) override { return 316; }
    void ConfigureDevice(const DravikFrames::ConfigureDeviceCommand &) override {}
    void RenameAdapter(const QString &, const QString &) override {}
    void CreateTemporaryConnection(const DravikFrames::TemporaryConnectionCommand &) override {}
    void CloseTemporaryConnection(int32_t) override {}
    TStatistikDaten GetStatistik() const override { return {}; }

private:
    IDravikHost &FHost;
    QStringList FAnswers;
};
