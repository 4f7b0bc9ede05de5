/*
 * Checks the conversion between the PID factors and the one-byte codes that stand for them. A
 * fixed table of 64 rows links the two, and lookups go from code to factor, from a wanted factor
 * to the nearest possible one, and from there to the code to write. P factors can also be scaled
 * by a multiplier of 4, which extends their range from 487.5 to 1950. The multiplier is state of
 * the handler when a code is read, but an output flag when a code is worked out.
 */
#include "dravik/fcl/ruvoBUSV3PIDHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

TEST(PIDFactors, TableOf64Rows)
{
    // Factors rise by 3.125 up to row 31 and by 12.5 from row 32, so row 44 is 100 + 12 * 12.5 =
    // 250. The code is not the row number: its low five bits run in reverse order, so row 1 is
    // 0x10 and row 44 (32 + 01100) is 0x26 (0x20 + 00110).
    const struct {
        int i;
        int code;
        float factor;
    } rows[] = {
        {0, 0x00, 0}, {1, 0x10, 3.125f}, {2, 0x08, 6.25f}, {3, 0x18, 9.375f}, {31, 0x1F, 96.875f},
        {32, 0x20, 100}, {33, 0x30, 112.5f}, {44, 0x26, 250}, {63, 0x3F, 487.5f},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(TruvoBUSV3PIDHandler::TableRow(r.i).code, r.code) << r.i;
        EXPECT_EQ(TruvoBUSV3PIDHandler::TableRow(r.i).factor, r.factor) << r.i;
    }
    std::set<int> codes;
    for (int i = 0; i < 64; ++i) {
        codes.insert(TruvoBUSV3PIDHandler::TableRow(i).code);
        if (i > 0) {
            EXPECT_GT(TruvoBUSV3PIDHandler::TableRow(i).factor, TruvoBUSV3PIDHandler::TableRow(i - 1).factor);
        }
    }
    // 64 different codes with 0x3F as the largest fill 0x00 to 0x3F without a gap, so each six-bit
    // code has exactly one row.
    EXPECT_EQ(codes.size(), 64u);
    EXPECT_EQ(*codes.rbegin(), 0x3F);
}

TEST(PIDFactors, FactorOfCode)
{
    TruvoBUSV3PIDHandler h;
    EXPECT_EQ(h.PMultiplikator(), 1);
    EXPECT_EQ(h.GetFactor(TFactor::pfactor, 0x30), 112.5f);
    h.SetPMultiplikator(4);
    EXPECT_EQ(h.GetFactor(TFactor::pfactor, 0x30), 450.0f);
    EXPECT_EQ(h.GetFactor(TFactor::ifactor, 0x30), 112.5f); // the multiplier is for P only
    EXPECT_EQ(h.GetFactor(TFactor::dfactor, 0x1F), 96.875f);
    // Codes above 0x3F have no row and give NaN. NaN compares unequal even to itself, so this
    // needs isnan() and not EXPECT_EQ.
    for (uint8_t bad : {0x40, 0x80, 0xFF})
        EXPECT_TRUE(std::isnan(h.GetFactor(TFactor::ifactor, bad))) << int(bad);

    const struct {
        int set, result;
    } multipliers[] = {{4, 4}, {1, 1}, {2, 1}, {0, 1}, {255, 1}};
    for (const auto &m : multipliers) {
        h.SetPMultiplikator(uint8_t(m.set));
        EXPECT_EQ(h.PMultiplikator(), m.result) << m.set;
    }
}

TEST(PIDFactors, NearestFactor)
{
    // For P, an input above 487.5 moves to the table times 4, even if an unscaled factor is
    // closer: 487.6 becomes 125 * 4 = 500. Ties go down there too: 975 / 4 = 243.75 lies midway
    // between 237.5 and 250, giving 237.5 * 4 = 950. Inputs past either end are clamped, and NaN
    // ends at 0.
    const struct {
        TFactor type;
        float in, out;
    } cases[] = {
        {TFactor::ifactor, 10, 9.375f},
        {TFactor::ifactor, 11, 12.5f},
        {TFactor::ifactor, 10.9375f, 9.375f}, // tie goes to the lower factor
        {TFactor::ifactor, 3.125f, 3.125f},
        {TFactor::ifactor, 1, 0},
        {TFactor::ifactor, 0, 0},
        {TFactor::ifactor, -5, 0},
        {TFactor::ifactor, 98.4375f, 96.875f}, // tie across the step change
        {TFactor::ifactor, 99, 100},
        {TFactor::dfactor, 600, 487.5f},
        {TFactor::pfactor, 487.5f, 487.5f},
        {TFactor::pfactor, 487.6f, 500},
        {TFactor::pfactor, 1000, 1000},
        {TFactor::pfactor, 975, 950},
        {TFactor::pfactor, 5000, 1950},
        {TFactor::pfactor, NAN, 0},
    };
    // SetPMultiplikator is not called here, so the P range above 487.5 depends on the input alone
    // and not on the stored multiplier.
    TruvoBUSV3PIDHandler h;
    for (const auto &c : cases)
        EXPECT_EQ(h.GetNextFactor(c.type, c.in), c.out) << int(c.type) << " " << c.in;
}

TEST(PIDFactors, CodeToWrite)
{
    // 1000 / 4 = 250 has code 0x26. Both 1950 and 487.5 give 0x3F for P, so the code is ambiguous
    // without the flag. Inputs between rows are rounded first: 112 becomes 112.5, code 0x30.
    const struct {
        TFactor type;
        float in;
        int code;
        bool multi;
    } cases[] = {
        {TFactor::pfactor, 1000, 0x26, true},
        {TFactor::pfactor, 1950, 0x3F, true},
        {TFactor::pfactor, 487.5f, 0x3F, false},
        {TFactor::dfactor, 600, 0x3F, false},
        {TFactor::ifactor, 10, 0x18, false},
        {TFactor::ifactor, 0, 0x00, false},
        {TFactor::ifactor, 112, 0x30, false},
    };
    TruvoBUSV3PIDHandler h;
    for (const auto &c : cases) {
        // Starts as the opposite of the expected value, so the check passes only if the call
        // writes the flag, for false as well as for true.
        bool multi = !c.multi;
        EXPECT_EQ(h.GetEEPROMValue(c.in, c.type, multi), c.code) << c.in;
        EXPECT_EQ(multi, c.multi) << c.in;
    }
    // Every code survives the way to a factor and back.
    for (int i = 0; i < 64; ++i) {
        const uint8_t code = TruvoBUSV3PIDHandler::TableRow(i).code;
        bool multi = true;
        EXPECT_EQ(h.GetEEPROMValue(h.GetFactor(TFactor::ifactor, code), TFactor::ifactor, multi), code);
        EXPECT_FALSE(multi);
    }
}
