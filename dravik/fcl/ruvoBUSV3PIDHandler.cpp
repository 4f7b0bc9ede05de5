#include "dravik/fcl/ruvoBUSV3PIDHandler.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

uint8_t BitReverse5(uint8_t v)
{
    uint8_t r = 0;
    for (int b = 0; b < 5; ++b)
        if (v & (1u << b))
            r |= uint8_t(1u << (4 - b));
    return r;
}

// Factors 0..96.875 in steps of 3.125, then 100..487.5 in steps of 12.5. A
// code keeps bit 5 of its row number and stores the five low bits reversed.
const std::array<TruvoBUSV3PIDHandler::Row, TruvoBUSV3PIDHandler::kRows> &Table()
{
    static const auto table = [] {
        std::array<TruvoBUSV3PIDHandler::Row, TruvoBUSV3PIDHandler::kRows> t{};
        for (int i = 0; i < TruvoBUSV3PIDHandler::kRows; ++i) {
            t[size_t(i)].factor = i < 32 ? 3.125f * float(i) : 100.0f + 12.5f * float(i - 32);
            // Row 1 (3.125) gets code 0x10 and row 33 (112.5) gets 0x30. The reversal is
            // one-to-one, so no two rows share a code.
            t[size_t(i)].code = uint8_t((i & 0x20) | BitReverse5(uint8_t(i & 0x1F)));
        }
        return t;
    }();
    return table;
}

} // namespace

TruvoBUSV3PIDHandler::Row TruvoBUSV3PIDHandler::TableRow(int i)
{
    // The mask wraps the index: 64 gives row 0.
    return Table()[size_t(i & 63)];
}

void TruvoBUSV3PIDHandler::SetPMultiplikator(uint8_t Value)
{
    FMultiplier = (Value == 1 || Value == 4) ? Value : 1;
}

float TruvoBUSV3PIDHandler::GetFactor(TFactor FType, uint8_t Value) const
{
    for (int i = kRows - 1; i >= 0; --i) {
        const Row &r = Table()[size_t(i)];
        if (r.code == Value)
            return FType == TFactor::pfactor ? r.factor * float(FMultiplier) : r.factor;
    }
    Log()->Send(TLogging::LevelError, QStringLiteral("ruvoBUSV3_PID"),
                QStringLiteral("Kein Faktor zu Wert %1 gefunden").arg(Value));
    return std::numeric_limits<float>::quiet_NaN();
}

float TruvoBUSV3PIDHandler::GetNextFactor(TFactor FType, float Factor) const
{
    if (FType == TFactor::pfactor) {
        if (Factor > kMaxPFactor)
            Factor = kMaxPFactor;
    } else if (Factor > kMaxFactor) {
        Factor = kMaxFactor;
    }
    // Above 487.5 the rows count four times: 490 lies between 450 and 500 and gives 500.
    const float m = (FType == TFactor::pfactor && Factor > kMaxFactor) ? 4.0f : 1.0f;
    const auto &t = Table();
    for (int i = 0; i < kRows; ++i) {
        if (m * t[size_t(i)].factor >= Factor) {
            if (i == 0)
                return 0.0f;
            const float lower = m * t[size_t(i - 1)].factor;
            const float upper = m * t[size_t(i)].factor;
            if (upper - Factor < Factor - lower)
                return upper;
            if (Factor == t[size_t(i)].factor)
                return Factor;
            return lower;
        }
    }
    return 0.0f;
}

uint8_t TruvoBUSV3PIDHandler::GetEEPROMValue(float PIDValue, TFactor FType, bool &IsMulti) const
{
    if (FType != TFactor::pfactor && PIDValue > kMaxFactor)
        PIDValue = kMaxFactor;
    float v = GetNextFactor(FType, PIDValue);
    // A P factor above 487.5 rounds to at least 500, so the rounded value alone shows that 4 is
    // needed: 500 / 4 = 125 is row 34, code 0x28.
    IsMulti = v > kMaxFactor;
    if (IsMulti)
        v /= 4.0f;
    for (const Row &r : Table())
        if (std::fabs(r.factor - v) <= 0.1f)
            return r.code;
    return 0;
}
