#pragma once
// P, I and D factors of ruvoBUS V3 speed controllers: the devices keep each
// factor as a one-byte code; this class converts codes to factors and rounds
// a wanted factor to the nearest one a code can express.

#include <cstdint>

enum class TFactor { pfactor, ifactor, dfactor };

class TruvoBUSV3PIDHandler
{
public:
    struct Row {
        uint8_t code;
        float factor;
    };
    static constexpr int kRows = 64;
    static constexpr float kMaxFactor = 487.5f;      // largest table factor
    static constexpr float kMaxPFactor = 4 * 487.5f; // with the P multiplier 4

    TruvoBUSV3PIDHandler() = default;

    // 1 or 4; any other value gives 1.
    void SetPMultiplikator(uint8_t Value);
    uint8_t PMultiplikator() const { return FMultiplier; }

    // The factor of a device code (P factors times the multiplier); NaN, and a
    // logged line, for a code that no row has.
    float GetFactor(TFactor FType, uint8_t Value) const;

    // The representable factor nearest to Factor (ties go to the lower one).
    float GetNextFactor(TFactor FType, float Factor) const;

    // The code to write for PIDValue; IsMulti tells whether the P multiplier 4
    // is needed.
    uint8_t GetEEPROMValue(float PIDValue, TFactor FType, bool &IsMulti) const;

    // Row i (0..63) of the code table, in order of rising factors.
    static Row TableRow(int i);

private:
    uint8_t FMultiplier = 1;
};
