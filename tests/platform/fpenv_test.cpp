#include <gtest/gtest.h>

#include <cfloat>

#include "platform/fpenv.h"

namespace {

// 1/x then stored to double: a division by zero for 0, an overflow for tiny x.
template <class P>
double InverseAsDouble(long double x)
{
    const long double q = P::Op(1.0L / x);
    return StoreDouble<P>(q);
}

// An overflow first, then an invalid operation (inf - inf) when unchecked.
template <class P>
double OverflowThenInvalid(long double big)
{
    const double d = StoreDouble<P>(big);
    const long double diff = P::Op(static_cast<long double>(d) - static_cast<long double>(d));
    return StoreDouble<P>(diff);
}

} // namespace

TEST(FloatEnvironment, ExtendedPrecisionRoundToNearest)
{
    SetFloatEnvironment();
    volatile long double one = 1.0L;
    volatile long double tiny = 0x1p-63L;
    EXPECT_NE(one + tiny, one);                  // 64-bit significand
    EXPECT_EQ(one + tiny / 2, one);              // a tie rounds to even
    EXPECT_EQ(sizeof(long double) >= 10, true);
    EXPECT_EQ(LDBL_MANT_DIG, 64);
}

TEST(FloatEnvironment, FaultsBecomeTheMatchingErrors)
{
    SetFloatEnvironment();
    volatile long double zeroIn = 0.0L, tinyIn = 1e-320L, fourIn = 4.0L;
    EXPECT_THROW(RunChecked([&](auto p) { return InverseAsDouble<decltype(p)>(zeroIn); }), EZeroDivide);
    EXPECT_THROW(RunChecked([&](auto p) { return InverseAsDouble<decltype(p)>(tinyIn); }), EOverflow);
    EXPECT_DOUBLE_EQ(RunChecked([&](auto p) { return InverseAsDouble<decltype(p)>(fourIn); }), 0.25);
    volatile long double zero = 0.0L;
    EXPECT_THROW(RunChecked([&](auto p) { return StoreDouble<decltype(p)>(p.Op(zero / zero)); }), EInvalidOp);
}

TEST(FloatEnvironment, TheFirstFaultInOperationOrderIsReported)
{
    SetFloatEnvironment();
    // Unchecked this raises overflow and then invalid; a trap stops at the overflow.
    volatile long double big = 1e400L; // not a constant the compiler could fold
    EXPECT_THROW(RunChecked([&](auto p) { return OverflowThenInvalid<decltype(p)>(big); }), EOverflow);
}

TEST(FloatEnvironment, UnderflowAndInexactAreSilent)
{
    SetFloatEnvironment();
    volatile long double tiny = 1e-320L, one = 1.0L;
    const double r = RunChecked([&](auto p) { return StoreDouble<decltype(p)>(p.Op(tiny * 1e-10L)); });
    EXPECT_EQ(r, 0.0);
    const double s = RunChecked([&](auto p) { return StoreDouble<decltype(p)>(p.Op(one / 3.0L)); });
    EXPECT_EQ(s, 1.0 / 3.0);
}
