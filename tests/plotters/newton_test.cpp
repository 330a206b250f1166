/*
 * Pins single points of the two Newton variants to exact values: NewtonStep for one move,
 * NewtonIterate for the step count and last iterate, NewtonPointColour for the colour or the
 * exception. Each expected number follows from the formula, since near zero the reciprocal term
 * throws the orbit far out and the factor then shrinks it step by step. The fixture sets the float
 * environment before each test body.
 */
#include <gtest/gtest.h>

#include <bit>

#include "core/image/builtin_strip.h"
#include "newton/newton.h"
#include "tests/support/runtime_values.h"

namespace {

using test_support::Runtime;

class NewtonTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

} // namespace

TEST_F(NewtonTest, StepFactorOfBIsFourFifthsRoundedToDouble)
{
    // In hex, 0.8 has the endless digits 9 in its mantissa, so rounding to 53 bits goes up and
    // leaves the final A. A factor one ulp away fails here.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(kNewtonFactorB), 0x3FE999999999999Au);
    EXPECT_EQ(kNewtonPowerB, 4);
}

TEST_F(NewtonTest, OriginIsBlackInBothVariants)
{
    EXPECT_EQ(NewtonIterate(NewtonVariant::B, Runtime(0, 0)).count, 0);
    EXPECT_EQ(NewtonPointColour(NewtonVariant::A, Runtime(0, 0)), clBlack);
    // Count 0 looks outside the strip: the no-colour value, which paints black.
    EXPECT_EQ(NewtonPointColour(NewtonVariant::B, Runtime(-0.0, 0)), clNone);
    EXPECT_EQ(PaintedColour(clNone), clBlack);
    // The reciprocal term has no value at zero, so the step must answer for the origin itself.
    EXPECT_EQ(NewtonStep(NewtonVariant::A, Runtime(0, 0)), (TComplex{0, 0}));
}

TEST_F(NewtonTest, OneSettlesAfterOneStep)
{
    const NewtonEnd a = NewtonIterate(NewtonVariant::A, Runtime(1, 0));
    // The step gives 1/3 + 0.666666666, a move of about 7e-10. That is under the settle distance
    // 1e-5, so the loop ends at once.
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.z.re, 0.99999999933333328); // the stored factor is not 2/3
    EXPECT_EQ(NewtonPointColour(NewtonVariant::A, Runtime(1, 0)), 0x000048FFu); // FF4800

    EXPECT_EQ(NewtonStep(NewtonVariant::B, Runtime(1, 0)), (TComplex{1, 0}));
    EXPECT_EQ(NewtonIterate(NewtonVariant::B, Runtime(1, 0)).count, 1);
    EXPECT_EQ(NewtonPointColour(NewtonVariant::B, Runtime(1, 0)), 0x000036FFu); // FF3600, column 0
}

TEST_F(NewtonTest, VariantAColoursByTheRootReached)
{
    EXPECT_EQ(NewtonIterate(NewtonVariant::A, kNewtonRoot3).count, 1);
    // The root's imaginary part is 0.8660254, so this start lies about 4e-7 off it, inside the
    // match radius 1e-6.
    EXPECT_EQ(NewtonPointColour(NewtonVariant::A, Runtime(-0.5, 0.866025)), 0x0000C8FFu); // FFC800
    EXPECT_EQ(NewtonPointColour(NewtonVariant::A, Runtime(-0.5, -0.866025)), 0x00039F09u); // 099F03
    EXPECT_EQ(NewtonPointColour(NewtonVariant::A, Runtime(-3, -2)), 0x00039F09u);
    // Still moving after 256 steps and near no root: black.
    const NewtonEnd far = NewtonIterate(NewtonVariant::A, Runtime(1e-30, 0));
    // The first step lands near 3.3e59, and 255 more steps of about 2/3 each only bring it down to
    // about 4e14.
    EXPECT_EQ(far.count, 256);
    EXPECT_EQ(NewtonPointColour(NewtonVariant::A, Runtime(1e-30, 0)), clBlack);
}

TEST_F(NewtonTest, VariantBColoursByTheStepCount)
{
    struct CountCase {
        TComplex z;
        int count;
        TColor colour;
    };
    // From 1e-6 the first step reaches 2e23, and shrinking by 0.8 a step needs about 240 more to
    // come near 1. From 1e-7 it reaches 2e27 and is still near 390 at the limit.
    const CountCase cases[] = {
        {{0.64, 0.3}, 13, 0x0000FFFF},  // FFFF00, column 12
        {{1e-6, 0}, 246, clWhite},      // from 244 on: white
        {{1e-7, 0}, 256, clWhite},      // still moving after the last step
    };
    for (const CountCase& c : cases) {
        const TComplex z = Runtime(c.z.re, c.z.im);
        EXPECT_EQ(NewtonIterate(NewtonVariant::B, z).count, c.count) << c.z.re << "," << c.z.im;
        EXPECT_EQ(NewtonPointColour(NewtonVariant::B, z), c.colour) << c.z.re << "," << c.z.im;
    }
    for (int column = 243; column < 256; ++column)
        EXPECT_EQ(StripLookup(BuiltinStrip(), column, 0), clWhite) << column;
}

TEST_F(NewtonTest, ExtremeStartPointsFault)
{
    struct FaultCase {
        NewtonVariant v;
        double re;
        bool invalid; // else overflow
    };
    // For B, 1e-21 jumps to 2e83, whose fourth power overflows. At 1e-90 the fourth power
    // vanishes, giving 0/0. At 1e77 it is 1e308, which still fits, but five times that does not.
    const FaultCase cases[] = {
        {NewtonVariant::A, 1e-100, false}, // 1/(3z^2) fine, its square overflows next step
        {NewtonVariant::A, 1e-160, false}, // 1/(3z^2) overflows
        {NewtonVariant::A, 1e-200, true},  // z^2 vanishes: 0/0
        {NewtonVariant::A, 1e200, false},  // z^2 overflows
        {NewtonVariant::B, 1e-21, false},
        {NewtonVariant::B, 1e-90, true},
        {NewtonVariant::B, 1e77, false},
    };
    for (const FaultCase& c : cases) {
        const TComplex z = Runtime(c.re, 0);
        if (c.invalid)
            EXPECT_THROW(NewtonPointColour(c.v, z), EInvalidOp) << c.re;
        else
            EXPECT_THROW(NewtonPointColour(c.v, z), EOverflow) << c.re;
    }
    // Just inside the limits: A jumps to 3.3e119 and B to 2e75, and the powers the next step needs
    // still fit in a double.
    EXPECT_NO_THROW(NewtonPointColour(NewtonVariant::A, Runtime(1e-60, 0)));
    EXPECT_NO_THROW(NewtonPointColour(NewtonVariant::B, Runtime(1e-19, 0)));
}
