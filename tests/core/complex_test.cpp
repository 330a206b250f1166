/*
 * Checks complex arithmetic against exact expected values, often down to the last bit. The cases
 * pin down where rounding happens: intermediates may use extended precision and range, while the
 * components handed back are doubles. Inputs pass through Runtime, and the fixture sets the
 * floating-point environment before each test body. Results that leave the double range, and the
 * unguarded reciprocal of zero, must raise platform exceptions instead of yielding infinities or
 * NaNs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/numbers/complex.h"
#include "core/view/same_bits.h"
#include "tests/support/runtime_values.h"

namespace {

using test_support::Runtime;

// This overload hides the global one inside the namespace, so the calls on the double components
// need the leading `::`.
bool SameBits(TComplex a, TComplex b)
{
    return ::SameBits(a.re, b.re) && ::SameBits(a.im, b.im);
}

class ComplexTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

} // namespace

TEST_F(ComplexTest, ProductKeepsExtendedIntermediates)
{
    const double e = std::ldexp(1.0, -30);
    // The exact product 1 - 2^-60 needs 60 significant bits: too many for a double's 53, but
    // within the 64 of x87 extended.
    const TComplex p = ComplexMul(Runtime(1 + e, 1), Runtime(1 - e, 1));
    // 1 - 2^-60 survives in extended; plain doubles would give a real part 0.
    EXPECT_EQ(p.re, -std::ldexp(1.0, -60));
    EXPECT_EQ(p.im, 2.0);
}

TEST_F(ComplexTest, ProductIsCommutativeBitForBit)
{
    const TComplex values[] = {{0.1, 0.7}, {-1.3, 2.9}, {1e-300, 3.5e10}, {0.3333, -0.6667}, {-0.0, 5.0}};
    for (TComplex a : values)
        for (TComplex b : values)
            EXPECT_TRUE(SameBits(ComplexMul(a, b), ComplexMul(b, a))) << a.re << "," << a.im << " * " << b.re << "," << b.im;
}

TEST_F(ComplexTest, ModulusNeitherOverflowsNorVanishes)
{
    // Squaring 1e200 gives 1e400, beyond a double's range, and squaring 1e-200 would underflow to
    // zero.
    EXPECT_DOUBLE_EQ(ComplexAbs(Runtime(1e200, 1e200)), 1.4142135623730951e200);
    EXPECT_DOUBLE_EQ(ComplexAbs(Runtime(1e-200, 1e-200)), 1.4142135623730951e-200);
    EXPECT_EQ(ComplexAbs(Runtime(3, 4)), 5.0);
    EXPECT_EQ(ComplexAbs(Runtime(0, -0.0)), 0.0);
}

TEST_F(ComplexTest, ReciprocalUsesTheExtendedRange)
{
    const TComplex r = ComplexRecip(Runtime(1e200, 0));
    EXPECT_DOUBLE_EQ(r.re, 1e-200);
    EXPECT_EQ(r.im, 0.0);
    // 1/(2+i) = (2-i)/5, hence 0.4 and -0.2.
    const TComplex q = ComplexRecip(Runtime(2, 1));
    EXPECT_EQ(q.re, 0.4);
    EXPECT_EQ(q.im, -0.2);
    EXPECT_TRUE(SameBits(ComplexRecipUnguarded(Runtime(2, 1)), q));
}

TEST_F(ComplexTest, GuardedReciprocalOfEveryZeroIsExactlyOne)
{
    for (double re : {0.0, -0.0})
        for (double im : {0.0, -0.0})
            EXPECT_TRUE(SameBits(ComplexRecip(Runtime(re, im)), TComplex{1.0, 0.0})) << re << "," << im;
}

TEST_F(ComplexTest, FaultsRaiseThePlatformErrors)
{
    try {
        ComplexRecipUnguarded(Runtime(0, 0));
        FAIL() << "0/0 went through";
    } catch (const EInvalidOp& error) {
        EXPECT_STREQ(error.what(), "Ungültige Gleitkommaoperation");
    }
    try {
        ComplexMul(Runtime(1e200, 0), Runtime(1e200, 0));
        FAIL() << "an overflowing product went through";
    } catch (const EOverflow& error) {
        EXPECT_STREQ(error.what(), "Gleitkommaüberlauf");
    }
    // Cubing 1e103 gives 1e309, above the double limit of about 1.8e308; cubing 1e102 gives 1e306,
    // which fits.
    EXPECT_THROW(ComplexPower(Runtime(1e103, 0), 3), EOverflow);
    EXPECT_NO_THROW(ComplexPower(Runtime(1e102, 0), 3));
    // The inverse of a modulus below about 5.6e-309 no longer fits a double.
    EXPECT_THROW(ComplexRecip(Runtime(1e-309, 0)), EOverflow);
    EXPECT_THROW(ComplexRecipUnguarded(Runtime(0, 1e-309)), EOverflow);
    EXPECT_THROW(ComplexAdd(Runtime(1.7e308, 0), Runtime(1.7e308, 0)), EOverflow);
    EXPECT_THROW(ComplexSub(Runtime(0, -1.7e308), Runtime(0, 1.7e308)), EOverflow);
}

TEST_F(ComplexTest, PowerMultipliesWithTheRunningPowerOnTheLeft)
{
    const TComplex z = Runtime(0.3, -1.7);
    // Exponents below 2 return the base unchanged, so even an exponent of 0 gives z and not 1.
    for (int n : {1, 0, -3})
        EXPECT_TRUE(SameBits(ComplexPower(z, n), z)) << n;
    EXPECT_TRUE(SameBits(ComplexPower(Runtime(0, 1), 2), TComplex{-1.0, 0.0}));
    EXPECT_TRUE(SameBits(ComplexPower(z, 3), ComplexMul(ComplexMul(z, z), z)));
    EXPECT_TRUE(SameBits(ComplexPower(z, 4), ComplexMul(ComplexMul(ComplexMul(z, z), z), z)));
}

TEST_F(ComplexTest, SumAndDifferenceRoundOncePerComponent)
{
    // 1 + 2^-53 lies halfway between 1 and the next double, 1 + 2^-52.
    const TComplex s = ComplexAdd(Runtime(1.0, 0.1), Runtime(std::ldexp(1.0, -53), 0.2));
    EXPECT_EQ(s.re, 1.0); // a tie rounds to even
    EXPECT_EQ(s.im, 0.1 + 0.2);
    const TComplex d = ComplexSub(Runtime(1.0, 0.3), Runtime(-std::ldexp(1.0, -52), 0.1));
    EXPECT_EQ(d.re, 1.0 + std::ldexp(1.0, -52));
    EXPECT_EQ(d.im, 0.3 - 0.1);
}
