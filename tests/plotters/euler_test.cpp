#include <gtest/gtest.h>

#include "core/image/builtin_strip.h"
#include "euler/euler.h"
#include "tests/support/runtime_values.h"

namespace {

using test_support::Runtime;

// The palette colours of the two right-hand sides: red 255 with green 200
// (A) and green 49 (B), as 00BBGGRR.
constexpr TColor kPaletteA = 0x0000C8FF;
constexpr TColor kPaletteB = 0x000031FF;

TColor PaletteOf(EulerRhs v)
{
    return v == EulerRhs::A ? kPaletteA : kPaletteB;
}

class EulerTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

} // namespace

TEST_F(EulerTest, PaletteColoursComeFromTheStrip)
{
    EXPECT_EQ(StripLookup(BuiltinStrip(), 9, 1), kPaletteA);
    EXPECT_EQ(StripLookup(BuiltinStrip(), 2, 1), kPaletteB);
}

TEST_F(EulerTest, OriginStopsAfterOneStepForEveryStep)
{
    for (EulerRhs v : {EulerRhs::A, EulerRhs::B})
        for (double h : {0.33, 1.8, 2.3, 0.0, -1.0, 1e10})
            EXPECT_EQ(EulerPointColour(v, Runtime(0, 0), h), PaletteOf(v)) << "h " << h;
}

TEST_F(EulerTest, FixedPointsNeverMoveAndEndBlack)
{
    struct FixedPoint {
        EulerRhs v;
        TComplex z;
    };
    const FixedPoint points[] = {
        {EulerRhs::A, {1, 0}}, {EulerRhs::A, {-1, 0}}, {EulerRhs::B, {1, 0}}, {EulerRhs::B, {2, 1}}};
    for (const FixedPoint& p : points) {
        const TComplex z = Runtime(p.z.re, p.z.im);
        const TComplex f = p.v == EulerRhs::A ? EulerRhsA(z) : EulerRhsB(z);
        EXPECT_EQ(f.re, 0.0);
        EXPECT_EQ(f.im, 0.0);
        EXPECT_EQ(EulerStep(p.v, z, 1.8), z);
        for (double h : {0.33, 1.8})
            EXPECT_EQ(EulerPointColour(p.v, z, h), clBlack) << p.z.re << "," << p.z.im << " h " << h;
    }
}

TEST_F(EulerTest, GuardedReciprocalDecidesAtPlusAndMinusI)
{
    // z^2 + 1 = 0 there: the guard gives 1, so f is the numerator.
    const TComplex fi = EulerRhsB(Runtime(0, 1));
    EXPECT_DOUBLE_EQ(fi.re, 1.2);
    EXPECT_DOUBLE_EQ(fi.im, 0.4);
    const TComplex fmi = EulerRhsB(Runtime(0, -1));
    EXPECT_DOUBLE_EQ(fmi.re, 1.6);
    EXPECT_DOUBLE_EQ(fmi.im, -0.8);
    const TComplex step = EulerStep(EulerRhs::B, Runtime(0, 1), 0.5);
    EXPECT_EQ(step, ComplexAdd(TComplex{0, 1}, ComplexMul(TComplex{0.5, 0}, fi)));
}

TEST_F(EulerTest, StepZeroPaintsTheOpenUnitDisc)
{
    struct DiscCase {
        TComplex z;
        bool inside;
    };
    const DiscCase cases[] = {
        {{0.5, 0.5}, true}, {{-0.7, 0.7}, true}, {{1e-7, 0}, true}, {{0, 0.99999999999999989}, true},
        {{1, 0}, false},    {{0, -1}, false},    {{3, 4}, false},   {{2e6, 0}, false},
    };
    for (EulerRhs v : {EulerRhs::A, EulerRhs::B})
        for (const DiscCase& c : cases)
            EXPECT_EQ(EulerPointColour(v, Runtime(c.z.re, c.z.im), 0.0), c.inside ? PaletteOf(v) : clBlack)
                << c.z.re << "," << c.z.im;
}

TEST_F(EulerTest, NegativeStepRunsBackwards)
{
    const double h = EulerStepSize("-0,33", ',');
    EXPECT_EQ(h, -0.33);
    const TComplex z = Runtime(0.5, 0.2);
    EXPECT_EQ(EulerPointColour(EulerRhs::A, z, 0.33), clBlack);
    EXPECT_EQ(EulerPointColour(EulerRhs::A, z, h), kPaletteA);
}

TEST_F(EulerTest, StepTextIsConvertedWithTheLocaleSeparator)
{
    EXPECT_EQ(EulerStepSize("0,33", ','), 0.33);
    EXPECT_EQ(EulerStepSize("0.33", '.'), 0.33);
    EXPECT_EQ(EulerStepSize("1e-400", ','), 0.0); // underflow is silent
    for (const char* text : {"abc", "", "0.33"}) {
        try {
            EulerStepSize(text, ',');
            FAIL() << "'" << text << "' was accepted";
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), std::string("'") + text + "' ist kein gültiger Gleitkommawert");
        }
    }
    // Beyond the double range it fails when it is rounded to double.
    EXPECT_THROW(EulerStepSize("1e400", ','), EOverflow);
}

TEST_F(EulerTest, ExtremeInputsOverflow)
{
    // The cube of the start point leaves the double range in the first step.
    EXPECT_THROW(EulerPointColour(EulerRhs::A, Runtime(1e103, 0), 0.33), EOverflow);
    EXPECT_NO_THROW(EulerPointColour(EulerRhs::A, Runtime(1e101, 0), 0.33));
    // Closer than about 1e-308 to i, the reciprocal of z^2 + 1 overflows.
    EXPECT_THROW(EulerPointColour(EulerRhs::B, Runtime(1e-320, 1), 1.8), EOverflow);
    // A huge step overflows in the step's product where |f| is large enough.
    EXPECT_THROW(EulerPointColour(EulerRhs::B, Runtime(10, 0), 1e308), EOverflow);
    EXPECT_NO_THROW(EulerPointColour(EulerRhs::B, Runtime(0.5, 0.5), 1e308));
}
