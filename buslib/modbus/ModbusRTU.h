#pragma once
// Modbus RTU connection: builds requests for functions 03, 04, 06, 08, 10,
// 43 and 46 with the Modbus CRC, cuts replies out of the received bytes and
// turns them into reply texts. Optional data-crash mode: any corrupt,
// unknown, oversized or unfinished reception is reported 60 ms after it
// began as errorreply 2 (used while fans are being addressed).

#include "BusStackTemplate.h"

#include <QTimer>

#include <memory>

namespace buslib {

// Modbus CRC-16: initial FFFF, reflected polynomial A001, no final XOR.
uint16_t ModbusCrc(const uint8_t *data, size_t length);

class TModbus : public TBusStackTemplate
{
public:
    static constexpr int SupervisionMs = 60;

    TModbus(TBusStackLibrary &library, const TConnectionParams &params);
    ~TModbus() override;

    void SetDataCrashDetection(bool on);
    bool DataCrashDetection() const { return FDataCrash; }

protected:
    int BuildRequest(uint8_t *frame) override;
    int AddChecksum(uint8_t *frame, int length) override;
    void CutFrames() override;
    int MinimumFrame() const override { return FMinimumFrame; }
    void BeforeSend() override;
    void ShortReception() override;

private:
    void StartTimer(QTimer &timer);
    void TimerExpired();

    bool FDataCrash = false;
    std::unique_ptr<QTimer> FErrorTimer;
    std::unique_ptr<QTimer> FIncompleteTimer;
    int FMinimumFrame = 5;
};

} // namespace buslib
