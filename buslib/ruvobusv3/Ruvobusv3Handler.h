#pragma once
// ruvoBUS V3 connection: requests of three header bytes, up to seven data
// bytes and an inverted-XOR checksum; replies cut from the received bytes and
// turned into reply texts. Faulty data is skipped byte by byte.

#include "buslib/busstack/BusStackTemplate.h"

namespace buslib {

// Complement of the XOR of all bytes.
uint8_t RuvobusChecksum(const uint8_t *data, size_t length);

class TRuvobusv3 : public TBusStackTemplate
{
public:
    TRuvobusv3(TBusStackLibrary &library, const TConnectionParams &params);

protected:
    int BuildRequest(uint8_t *frame) override;
    int AddChecksum(uint8_t *frame, int length) override;
    void CutFrames() override;
    int MinimumFrame() const override { return 4; }
    TRequestKey RequestKey() const override;
    bool Answers(const TRequestKey &key, qsizetype length) const override;

private:
    struct TReplyFields;
    // The fields of the reply text for command d with n data bytes; false
    // when the frame answers no request that was sent.
    bool ReplyFields(uint8_t d, int n, TReplyFields &fields) const;
    // Hands the valid frame of length bytes at the head to the reply
    // callback and drops it.
    void DeliverFrame(const TReplyFields &fields, uint8_t d, int n, qsizetype length);
};

} // namespace buslib
