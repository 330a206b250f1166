// The x87 escape-time rows against the reference: the thresholds that
// replace the square root, and the two-lane x87 kernel against its plain C++
// twin and the reference counts (whole pictures: escape_render_test.cpp).
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "escape/escape.h"
#include "escape/escape_x87.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "tests/support/float_environment.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Hex;
using test_support::Pow2;

// ---- Thresholds ------------------------------------------------------------------

// Every extended value within `ulps` steps of `centre`, both sides.
template <class Check>
void AroundBoundary(long double centre, int ulps, Check check)
{
    long double up = centre;
    long double down = centre;
    for (int i = 0; i < ulps; ++i) {
        check(up);
        check(down);
        up = std::nextafter(up, 100.0L);
        down = std::nextafter(down, 0.0L);
    }
}

TEST(EscapeThresholds, SumOfSquaresDecidesLikeTheModulus)
{
    volatile long double sink = 0;
    // The extended test, around 16.
    AroundBoundary(16.0L, 1 << 17, [&](long double s) {
        volatile long double vs = s;
        const long double m = std::sqrt(static_cast<long double>(vs));
        ASSERT_EQ(m < 4.0L, s < kJuliaEscapeSquare) << Hex(s);
        sink = m;
    });
    // The double test, around its boundary 16 - 2^-49 and around 16.
    for (long double centre : {16.0L - Pow2(-49), 16.0L}) {
        AroundBoundary(centre, 1 << 17, [&](long double s) {
            volatile long double vs = s;
            const long double m = std::sqrt(static_cast<long double>(vs));
            volatile double md = static_cast<double>(m);
            ASSERT_EQ(md < 4.0, s < kMandelEscapeSquare) << Hex(s);
        });
    }
    // And the two boundaries themselves, named.
    EXPECT_EQ(kMandelEscapeSquare, 16.0L - Pow2(-49));
    EXPECT_TRUE(static_cast<double>(std::sqrt(16.0L - Pow2(-49) - Pow2(-60))) < 4.0);
    EXPECT_FALSE(static_cast<double>(std::sqrt(16.0L - Pow2(-49))) < 4.0);
    EXPECT_FALSE(FloatFaultPending());
}

TEST(EscapeThresholds, RandomSumsOfSquares)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-3, 3);
    for (int i = 0; i < 200000; ++i) {
        // 64 random significand bits, scaled near 16.
        const long double s = std::ldexp(static_cast<long double>(random() | (1ull << 63)), -63 + 3) *
                              (1 + static_cast<long double>(exponent(random)) / 64);
        const long double m = std::sqrt(s);
        ASSERT_EQ(m < 4.0L, s < kJuliaEscapeSquare) << Hex(s);
        ASSERT_EQ(static_cast<double>(m) < 4.0, s < kMandelEscapeSquare) << Hex(s);
    }
}

// ---- Row kernels -------------------------------------------------------------------

// One row of random points: the x87 kernel, its plain twin and the reference
// counts agree, and no fault flag is raised.
struct KernelRow {
    std::vector<EscapeLane> lanes;
    EscapeRowParams params;
};

KernelRow MandelKernelRow(const std::vector<long double>& re, long double im)
{
    KernelRow row;
    row.lanes.assign(re.size() + 1, EscapeLane{});
    for (std::size_t i = 0; i < re.size(); ++i) {
        const TExtComplex z1 = ExtAdd<FloatCheck::None>(ExtSquare<FloatCheck::None>({0, 0}), {re[i], im});
        row.lanes[i].x = z1.re;
        row.lanes[i].y = z1.im;
        row.lanes[i].cr = re[i];
    }
    row.params = {im, kMandelEscapeSquare, true};
    return row;
}

KernelRow JuliaKernelRow(TExtComplex c, const std::vector<TExtComplex>& z0)
{
    KernelRow row;
    row.lanes.assign(z0.size() + 1, EscapeLane{});
    for (std::size_t i = 0; i < z0.size(); ++i) {
        const TExtComplex z1 = ExtAdd<FloatCheck::None>(ExtSquare<FloatCheck::None>(z0[i]), c);
        row.lanes[i].x = z1.re;
        row.lanes[i].y = z1.im;
        row.lanes[i].cr = c.re;
    }
    row.params = {c.im, kJuliaEscapeSquare, false};
    return row;
}

// Runs both kernels on copies of `row` and returns the x87 counts after
// checking them against the plain ones; the flags must stay clear.
std::vector<int> BothKernels(const KernelRow& row)
{
    const int width = static_cast<int>(row.lanes.size()) - 1;
    std::vector<EscapeLane> fast = row.lanes;
    std::vector<EscapeLane> plain = row.lanes;
    ClearFloatFlags();
    EscapeRowX87(fast.data(), width, row.params);
    EXPECT_FALSE(FloatFaultPending());
    EscapeRowSequential(plain.data(), width, row.params);
    EXPECT_FALSE(FloatFaultPending());
    std::vector<int> counts;
    for (int i = 0; i < width; ++i) {
        EXPECT_EQ(fast[static_cast<std::size_t>(i)].count, plain[static_cast<std::size_t>(i)].count) << i;
        counts.push_back(fast[static_cast<std::size_t>(i)].count);
    }
    // A Mandelbrot row gives the same counts when the kernels start from
    // z0 = 0 and form z1 themselves.
    if (row.params.roundModulus) {
        EscapeRowParams fromZero = row.params;
        fromZero.fromZero = true;
        std::vector<EscapeLane> fastZero = row.lanes;
        std::vector<EscapeLane> plainZero = row.lanes;
        for (EscapeLane& lane : fastZero)
            lane.x = lane.y = 1e9L; // not read
        EscapeRowX87(fastZero.data(), width, fromZero);
        EscapeRowSequential(plainZero.data(), width, fromZero);
        EXPECT_FALSE(FloatFaultPending());
        for (int i = 0; i < width; ++i) {
            EXPECT_EQ(fastZero[static_cast<std::size_t>(i)].count, counts[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(plainZero[static_cast<std::size_t>(i)].count, counts[static_cast<std::size_t>(i)]) << i;
        }
    }
    return counts;
}

TEST(EscapeKernels, RandomMandelbrotPointsCountLikeTheReference)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> re(-2.5, 1.5);
    std::uniform_real_distribution<double> im(-2, 2);
    std::uniform_int_distribution<int> width(1, 40);
    for (int r = 0; r < 300; ++r) {
        // Extended points: a double plus a part only the extended format keeps.
        const long double ci = im(random) + static_cast<long double>(im(random)) * Pow2(-55);
        std::vector<long double> cr(static_cast<std::size_t>(width(random)));
        for (long double& v : cr)
            v = re(random) + static_cast<long double>(re(random)) * Pow2(-55);
        const std::vector<int> counts = BothKernels(MandelKernelRow(cr, ci));
        for (std::size_t i = 0; i < cr.size(); ++i)
            ASSERT_EQ(counts[i], MandelCount({cr[i], ci})) << Hex(cr[i]) << " " << Hex(ci);
    }
}

TEST(EscapeKernels, RandomJuliaPointsCountLikeTheReference)
{
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> width(1, 40);
    for (int r = 0; r < 300; ++r) {
        const TExtComplex c{0.9L * unit(random), 0.9L * unit(random)};
        std::vector<TExtComplex> z0(static_cast<std::size_t>(width(random)));
        for (TExtComplex& z : z0)
            z = {2.0L * unit(random) + unit(random) * Pow2(-60), 2.0L * unit(random)};
        const std::vector<int> counts = BothKernels(JuliaKernelRow(c, z0));
        for (std::size_t i = 0; i < z0.size(); ++i)
            ASSERT_EQ(counts[i], JuliaCount(c, z0[i])) << i;
    }
}

// Points whose modulus lands within a few units of the boundaries: the
// kernels see the sum of squares, the reference the rounded square root.
TEST(EscapeKernels, IteratesOnTheEscapeBoundary)
{
    const std::vector<long double> cr =
        test_support::AroundEach({4.0L, 4.0L - Pow2(-52), -4.0L, -4.0L + Pow2(-52)}, 40);
    const std::vector<int> mandel = BothKernels(MandelKernelRow(cr, 0));
    for (std::size_t i = 0; i < cr.size(); ++i) {
        EXPECT_EQ(mandel[i], MandelCount({cr[i], 0})) << Hex(cr[i]);
        const std::vector<int> julia = BothKernels(JuliaKernelRow({cr[i], 0}, {TExtComplex{0, 0}}));
        EXPECT_EQ(julia[0], JuliaCount({cr[i], 0}, {0, 0})) << Hex(cr[i]);
    }
    // The two tests part exactly here.
    EXPECT_EQ(MandelCount({4.0L - Pow2(-60), 0}), 0);
    EXPECT_EQ(JuliaCount({4.0L - Pow2(-60), 0}, {0, 0}), 1);
}

// Lanes finish in any order and the row ends with one lane idling: widths 1
// to 5 with every mix of short and long counts.
TEST(EscapeKernels, EveryWidthAndFinishingOrder)
{
    const long double inside = -0.1L;  // 255
    const long double outside = 1.0L;  // 2
    const long double late = 0.26L;    // a long count below 255
    const long double values[] = {inside, outside, late};
    for (int width = 1; width <= 5; ++width) {
        int combinations = 1;
        for (int i = 0; i < width; ++i)
            combinations *= 3;
        for (int code = 0; code < combinations; ++code) {
            std::vector<long double> cr;
            for (int i = 0, rest = code; i < width; ++i, rest /= 3)
                cr.push_back(values[rest % 3]);
            const std::vector<int> counts = BothKernels(MandelKernelRow(cr, 0));
            for (int i = 0; i < width; ++i)
                ASSERT_EQ(counts[static_cast<std::size_t>(i)], MandelCount({cr[static_cast<std::size_t>(i)], 0}));
        }
    }
}

// The kernel leaves the x87 register stack as it found it: a leaked register
// would overflow the stack within eight calls and raise the invalid flag.
TEST(EscapeKernels, LeaveTheRegisterStackEmpty)
{
    const KernelRow row = MandelKernelRow({-0.1L, 1.0L, 0.26L}, 0.5L);
    for (int i = 0; i < 20; ++i) {
        std::vector<EscapeLane> lanes = row.lanes;
        ClearFloatFlags();
        EscapeRowX87(lanes.data(), 3, row.params);
        volatile long double a = 1.5L;
        volatile long double b = a * a + a;
        EXPECT_EQ(b, 3.75L);
        ASSERT_FALSE(FloatFaultPending()) << i;
    }
}

// A modulus beyond the double range raises the overflow flag in the
// Mandelbrot kernel (the reference's rounding of the modulus) and nothing in
// the Julia kernel; a sum of squares beyond the extended range in both.
TEST(EscapeKernels, FaultFlagsWhereTheReferenceFaults)
{
    struct FlagCase {
        long double re;
        bool mandelFaults;
        bool juliaFaults;
    };
    // Around the largest double: a modulus from 2^1024 − 2^970 (the tie
    // above it, which rounds to the even 2^1024) overflows, one below does
    // not.
    const long double largest = std::numeric_limits<double>::max();
    const FlagCase cases[] = {
        {0x1p1022L, false, false},
        {0x1p1023L, false, false},
        {1e308L, false, false},
        {largest, false, false},
        {0x1p1024L - 0x1p970L - 0x1p960L, false, false},
        {0x1p1024L - 0x1p970L, true, false},
        {1e400L, true, false},
        {1e2400L, true, false},
        {1e2500L, true, true},
    };
    for (const FlagCase& c : cases) {
        for (bool x87 : {true, false}) {
            KernelRow mandel = MandelKernelRow({0.1L, c.re, -0.1L}, 0);
            ClearFloatFlags();
            (x87 ? EscapeRowX87 : EscapeRowSequential)(mandel.lanes.data(), 3, mandel.params);
            EXPECT_EQ(FloatFaultPending(), c.mandelFaults) << c.re << " " << x87;

            ClearFloatFlags();
            KernelRow julia = JuliaKernelRow({0, 0}, {TExtComplex{0.1L, 0}, TExtComplex{std::sqrt(c.re), 0}});
            const bool firstIterateFaults = FloatFaultPending();
            (x87 ? EscapeRowX87 : EscapeRowSequential)(julia.lanes.data(), 2, julia.params);
            EXPECT_EQ(firstIterateFaults || FloatFaultPending(), c.juliaFaults) << c.re << " " << x87;
            ClearFloatFlags();
        }
    }
    EXPECT_THROW(MandelCount({1e400L, 0}), EOverflow);
    EXPECT_EQ(JuliaCount({0, 0}, {1e200L, 0}), 0);
}

} // namespace
