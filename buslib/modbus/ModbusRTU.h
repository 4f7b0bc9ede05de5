#pragma once
// Modbus RTU connection: builds requests for functions 03, 04, 06, 08, 10,
// 43 and 46 with the Modbus CRC, cuts replies out of the received bytes and
// turns them into reply texts. Optional data-crash mode: any corrupt,
// unknown, oversized or unfinished reception is reported 60 ms after it
// began as errorreply 2 (used while fans are being addressed).

#include "buslib/busstack/BusStackTemplate.h"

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
    TRequestKey RequestKey() const override;
    bool Answers(const TRequestKey &key, qsizetype length) const override;

private:
    // How the head of the reception is cut: a frame of known length, a byte
    // that starts no frame, an exception reply of 5 bytes to drop, or the
    // header still incomplete.
    enum class TCut { Sized, Unknown, ExceptionFrame, WaitForHeader };
    // Length and data count of the frame of function fn at the head.
    TCut SizeFrame(uint8_t fn, bool exception, qsizetype &length, int &count) const;
    // The reply text of the valid frame of length bytes at the head.
    void WriteReply(TTextWriter &text, uint8_t fn, bool exception, qsizetype length, int count,
                    const char *befehl) const;
    // Hands the valid frame at the head to the reply callback and drops it;
    // false when the cutting stops until the data-crash report.
    bool DeliverFrame(uint8_t fn, bool exception, qsizetype length, int count);
    void StartTimer(QTimer &timer);
    void TimerExpired();

    bool FDataCrash = false;
    std::unique_ptr<QTimer> FErrorTimer;
    std::unique_ptr<QTimer> FIncompleteTimer;
    int FMinimumFrame = 5;
};

} // namespace buslib
