#include <cmath>

#include <gtest/gtest.h>

#include "escape/escape.h"
#include "platform/fpenv.h"
#include "tests/support/float_environment.h"

namespace {

// Every computing thread runs in the programs' floating-point environment.
// Inputs go through volatile variables so that nothing is folded at compile
// time (folding raises no flags).
TExtComplex Z(long double re, long double im)
{
    volatile long double r = re;
    volatile long double i = im;
    return {r, i};
}

struct CountCase {
    long double re, im;
    int expected;
};

TEST(MandelCount, CountsIteratesBeforeTheModulusReachesFour)
{
    const CountCase cases[] = {
        {0, 0, 255},     // stays at 0
        {-2, 0, 255},    // -2, 2, 2, ... never reaches 4
        {4, 0, 0},       // a modulus of exactly 4 has escaped
        {-4, 0, 0},
        {0, 4, 0},
        {-2.5L, -2, 1},  // |z1| about 3.2, z2 = -0.25 + 8i
        {0.25L, 0, 255}, // the cusp of the cardioid
        {1, 0, 2},       // 1, 2, 5
    };
    for (const auto& c : cases)
        EXPECT_EQ(MandelCount(Z(c.re, c.im)), c.expected) << c.re << " " << c.im;
}

TEST(JuliaCount, TestsIteratesButNeverTheStartPoint)
{
    struct JuliaCase {
        long double cRe, cIm, zRe, zIm;
        int expected;
    };
    const JuliaCase cases[] = {
        {0, 0, 5, 0, 0},   // z1 = 25
        {0, 0, 1, 0, 255}, // stays at 1
        {16, 0, 0, 4, 1},  // z0 = 4i is not tested; z1 = 0, z2 = 16
        {0, 0, 2, 0, 0},   // z1 = 4 has escaped
    };
    for (const auto& c : cases)
        EXPECT_EQ(JuliaCount(Z(c.cRe, c.cIm), Z(c.zRe, c.zIm)), c.expected) << c.cRe << " " << c.zRe << " " << c.zIm;
}

TEST(EscapeCounts, MandelTestsTheModulusInDoubleJuliaInExtended)
{
    // |z1| = 4 - 2^-60 rounds to 4.0 as a double but stays below 4 in extended.
    const TExtComplex c = Z(4.0L - std::ldexp(1.0L, -60), 0);
    EXPECT_EQ(MandelCount(c), 0);
    EXPECT_EQ(JuliaCount(c, Z(0, 0)), 1);
}

TEST(ExtSquare, SubtractsRoundedSquaresAndDoublesTheRealPartFirst)
{
    // re·re = 1 + 2^-39 + 2^-80 loses its last term in extended; the
    // factored form (re + im)(re - im) would keep it.
    const long double re = 1.0L + std::ldexp(1.0L, -40);
    const TExtComplex square = ExtSquare(Z(re, 1));
    EXPECT_EQ(square.re, std::ldexp(1.0L, -39));
    EXPECT_EQ(square.im, re * 2);

    const TExtComplex sum = ExtAdd(Z(1, 2), Z(0.5L, -3));
    EXPECT_EQ(sum.re, 1.5L);
    EXPECT_EQ(sum.im, -1.0L);
    EXPECT_EQ(ExtModulus(Z(3, -4)), 5.0L);
}

TEST(EscapeCounts, HugeValuesOverflow)
{
    const TExtComplex huge = Z(1e2500L, 0); // its square is beyond the extended range
    EXPECT_THROW(MandelCount(huge), EOverflow);
    EXPECT_THROW(JuliaCount(Z(0, 0), huge), EOverflow);
    EXPECT_THROW(JuliaCount(huge, Z(0, 0)), EOverflow);
    EXPECT_THROW(JuliaCount(Z(0, 0), Z(0, -1e2500L)), EOverflow);
    EXPECT_THROW(ExtSquare(huge), EOverflow);
    EXPECT_THROW(ExtModulus(huge), EOverflow);
}

TEST(EscapeCounts, MandelOverflowsWhereItsModulusLeavesTheDoubleRange)
{
    // |z1| = 1e400 is fine in extended, but not as a double.
    const TExtComplex c = Z(1e400L, 0);
    EXPECT_THROW(MandelCount(c), EOverflow);
    EXPECT_EQ(JuliaCount(c, Z(0, 0)), 0);
    // Just inside the double range there is no fault.
    EXPECT_EQ(MandelCount(Z(1e308L, 0)), 0);
}

TEST(EscapeCounts, AFaultLeavesTheEnvironmentClean)
{
    EXPECT_THROW(MandelCount(Z(1e2500L, 0)), EOverflow);
    EXPECT_EQ(MandelCount(Z(-2.5L, -2)), 1);
    EXPECT_FALSE(FloatFaultPending());
}

} // namespace
