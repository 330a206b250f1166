// The Euler shortcuts that decide a pixel without its exact steps: the
// shadow orbits (euler/euler_shadow.h, docs/proofs/euler_shadow.md), their
// traps, and the end on B's fixed point 1 (euler/fixed_point_one.h) and on
// the band next to it (euler/near_one_band.h), against
// the checked loop on the pixels where a shortcut is easiest to get wrong.
// The whole pictures are compared in plot_fast_test.cpp.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/render/render_switches.h"
#include "euler/euler.h"
#include "euler/euler_plan.h"
#include "euler/euler_rows.h"
#include "euler/euler_shadow.h"
#include "euler/fixed_point_one.h"
#include "euler/near_one_band.h"
#include "platform/errors.h"
#include "platform/fpenv.h"

namespace {

constexpr TColor kInside = 1;

class EulerShadowTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

struct Pixel {
    EulerRhs v;
    double h;
    TComplex z0;
    const char* what;
};

// The checked loop's colour (kInside or black), or nothing when it faults.
struct LoopColour {
    bool faults;
    bool inside;
};

LoopColour CheckedColour(const Pixel& p)
{
    try {
        return {false, EulerPointColour(p.v, p.z0, p.h) != clBlack};
    } catch (const EMathError&) {
        ClearFloatFlags();
        return {true, false};
    }
}

EulerShadow ShadowOf(const Pixel& p)
{
    EulerShadow found = EulerShadow::Black;
    EulerShadowColours(EulerShadowParamsOf(p.v, p.h), &p.z0, 1, &found);
    return found;
}

template <EulerRhs V>
TColor KernelColour(const EulerPlan& plan, TComplex z0)
{
    EulerRowKernel<V> kernel{plan.h, kInside, plan.repetition};
    kernel.fixedPointOne = plan.fixedPointOne;
    typename EulerRowKernel<V>::State st = kernel.Start(z0);
    while (kernel.GoesOn(st))
        kernel.Step(st);
    return kernel.Colour(st);
}

// The pixel's way through the plan with every shortcut: the shadow's
// colour, else the kernel's.
bool PlanInside(const Pixel& p)
{
    const EulerPlan plan = EulerPlanOfEveryWay(p.v, p.h);
    const EulerShadow found = plan.shadows ? ShadowOf(p) : EulerShadow::GivenUp;
    if (found != EulerShadow::GivenUp)
        return found == EulerShadow::Inside;
    const TColor c = p.v == EulerRhs::A ? KernelColour<EulerRhs::A>(plan, p.z0) : KernelColour<EulerRhs::B>(plan, p.z0);
    return c == kInside;
}

const double kBound = kFixedPointOneIm;
const double kAbove = std::nextafter(kFixedPointOneIm, 1.0);
const double kBelowOne = std::nextafter(1.0, 0.0);
const double kAboveOne = std::nextafter(1.0, 2.0);

} // namespace

// The pixels where a wrong shortcut would show: A's fixed points ±1 on the
// unit circle and their neighbours, B's fixed point 1 with the imaginary
// part at, below and just above the certificate's bound (also subnormal),
// the guarded reciprocal at ±i, start points a few ulps off the unit
// circle, and B's orbits that end within ulps of modulus 1 ("0,75",
// "0,33": the rounded map settles beside 1).
TEST_F(EulerShadowTest, HardPixelsGetTheLoopsColour)
{
    std::vector<Pixel> pixels = {
        {EulerRhs::A, 0.33, {1, 0}, "A's fixed point 1"},
        {EulerRhs::A, 1.8, {-1, 0}, "A's fixed point -1"},
        {EulerRhs::A, 0.05, {kBelowOne, 0}, "just inside A's fixed point 1"},
        {EulerRhs::A, 0.05, {-1, 0x1p-52}, "beside A's fixed point -1"},
        {EulerRhs::A, 0.33, {0, 1}, "A at i"},
        {EulerRhs::A, 2.3, {-0.2143, 0.2720}, "near A's pole"},
        {EulerRhs::B, 0.33, {0, 1}, "B's guard at i"},
        {EulerRhs::B, 1.8, {0, -1}, "B's guard at -i"},
        {EulerRhs::B, 0.05, {0x1p-60, 1}, "beside B's guard at i"},
        {EulerRhs::B, 1.8, {1, 0}, "B's fixed point 1"},
        {EulerRhs::B, 1.8, {1, kBound}, "B at the bound"},
        {EulerRhs::B, 1.8, {1, -kBound}, "B at minus the bound"},
        {EulerRhs::B, 1.8, {1, kAbove}, "B just above the bound"},
        {EulerRhs::B, 4.0, {1, kAbove}, "B just above the bound, h = 4"},
        {EulerRhs::B, std::nextafter(4.0, 5.0), {1, 0x1p-70}, "B beyond the step range"},
        {EulerRhs::B, 1e-300, {1, kBound}, "B with a tiny step"},
        {EulerRhs::B, 2.3, {1, std::numeric_limits<double>::denorm_min()}, "B with a subnormal part"},
        {EulerRhs::B, 0.75, {kAboveOne, 0}, "B just outside 1"},
        {EulerRhs::B, 0.75, {1 + 0x1p-20, 0x1p-20}, "B settling beside 1"},
        {EulerRhs::B, 0.33, {1 - 0x1p-10, 0}, "B ending near modulus 1"},
        {EulerRhs::B, -0.33, {1, 0x1p-62}, "B running back from 1"},
    };
    // Start points a few ulps inside and outside the unit circle.
    for (int k = -3; k <= 3; ++k)
        for (double h : {0.05, 0.33, 1.8})
            for (EulerRhs v : {EulerRhs::A, EulerRhs::B}) {
                const double m = 1 + k * 0x1p-53;
                pixels.push_back({v, h, {m * 0.6, m * 0.8}, "on the unit circle"});
            }
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(std::string(p.what) + " h " + std::to_string(p.h));
        const LoopColour loop = CheckedColour(p);
        ASSERT_FALSE(loop.faults);
        const EulerShadow found = ShadowOf(p);
        if (found != EulerShadow::GivenUp) {
            EXPECT_EQ(found == EulerShadow::Inside, loop.inside);
        }
        EXPECT_EQ(PlanInside(p), loop.inside);
    }
}

// B's orbits drawn slowly to its fixed point 1 ("0,33", "0,20") end at the
// cap within some 10^-14 of the unit circle, on either side: the shadow
// tells the side for most of them (its sums charged by their own size, the
// cap's test on |z|² − 1), and every side it tells is the loop's.
TEST_F(EulerShadowTest, TellsTheSideOfTheCircleNearOne)
{
    for (const double h : {0.33, 0.2}) {
        int decided = 0, inside = 0, black = 0, points = 0;
        for (int k = 0; k < 240; ++k) {
            const double distance = 0.15 + 0.35 * (k % 16) / 16;
            const double angle = 0.0262 * k;
            const Pixel p{EulerRhs::B, h, {1 + distance * std::cos(angle), distance * std::sin(angle)}, "near 1"};
            const LoopColour loop = CheckedColour(p);
            ASSERT_FALSE(loop.faults);
            ++points;
            const EulerShadow found = ShadowOf(p);
            if (found == EulerShadow::GivenUp)
                continue;
            ++decided;
            EXPECT_EQ(found == EulerShadow::Inside, loop.inside) << "h " << h << " z0 " << p.z0.re << " " << p.z0.im;
            (loop.inside ? inside : black) += 1;
        }
        EXPECT_GE(decided, points * 3 / 4) << "h " << h << " inside " << inside << " black " << black;
        EXPECT_GT(inside, points / 8) << "h " << h;
        EXPECT_GT(black, points / 8) << "h " << h;
    }
}

// The shadow gives a pixel up where its bound cannot exclude a zero
// denominator (B at ±i, A at its pole), where its start or an iterate may
// leave the safe range (a part of 2^22 or more, a NaN), and where the
// final modulus is 1 within its bound (A's fixed points on the unit
// circle, B near its fixed point 1).
TEST_F(EulerShadowTest, GivesUpWhatItCannotDecide)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Pixel pixels[] = {
        {EulerRhs::B, 0.33, {0, 1}, "B at i"},
        {EulerRhs::B, 0.33, {0, -1}, "B at -i"},
        {EulerRhs::A, 0.33, {0x1p22, 0}, "a start beyond the safe range"},
        {EulerRhs::B, 0.33, {0, -0x1p23}, "a start beyond the safe range"},
        {EulerRhs::A, 0.33, {nan, 0}, "a NaN"},
        {EulerRhs::A, 0.33, {1, 0}, "A's fixed point 1"},
        {EulerRhs::A, 1.8, {-1, 0}, "A's fixed point -1"},
        {EulerRhs::B, 0.75, {1, 0}, "B's fixed point 1"},
        {EulerRhs::B, 1.8, {1 + 0x1p-40, 0x1p-40}, "close to B's fixed point"},
    };
    for (const Pixel& p : pixels)
        EXPECT_EQ(ShadowOf(p), EulerShadow::GivenUp) << p.what << " h " << p.h;
    // A step size beyond the bound's range takes no shadow.
    EXPECT_FALSE(EulerShadowTakes(0x1p101));
    EXPECT_FALSE(EulerShadowTakes(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(EulerShadowTakes(-0x1p100));
    // Where the loop overflows, the plan takes no shadow (a step too large)
    // or the shadow gives the start up (beyond the safe range).
    const Pixel hugeStep{EulerRhs::A, 1e300, {1e10, 0}, "overflow"};
    EXPECT_TRUE(CheckedColour(hugeStep).faults);
    EXPECT_FALSE(EulerPlanOfEveryWay(EulerRhs::A, hugeStep.h).shadows);
    const Pixel hugeStart{EulerRhs::A, 0x1p100, {1e300, 0}, "overflow"};
    EXPECT_TRUE(CheckedColour(hugeStart).faults);
    EXPECT_EQ(ShadowOf(hugeStart), EulerShadow::GivenUp);
}

// The certificate's state stays put under the loop's own step for every
// step size of its range, to the last representable part; beyond the range
// or the bound the kernel iterates as before.
TEST_F(EulerShadowTest, FixedPointOneHoldsUnderTheLoopsStep)
{
    const double parts[] = {0.0, -0.0, std::numeric_limits<double>::denorm_min(), 0x1p-1022, 0x1p-71, 0x1p-70,
                            0x1.8p-65, kBound, -kBound};
    for (double h : {0.0, 1e-300, 0.05, 0.33, 1.4, 1.8, 2.3, 3.9, 4.0})
        for (double y : parts) {
            TComplex z{1.0, y};
            for (int k = 0; k < 40; ++k) {
                z = EulerStep(EulerRhs::B, z, h);
                ASSERT_TRUE(OnFixedPointOne(z)) << "h " << h << " y " << y << " step " << k;
                ASSERT_EQ(ComplexAbs(z), 1.0);
            }
        }
    EXPECT_TRUE(EulerFixedPointOneTakes(4.0));
    EXPECT_FALSE(EulerFixedPointOneTakes(std::nextafter(4.0, 5.0)));
    EXPECT_FALSE(EulerFixedPointOneTakes(-0.05));
    EXPECT_FALSE(OnFixedPointOne({1.0, kAbove}));
    EXPECT_FALSE(OnFixedPointOne({kBelowOne, 0.0}));
}

// The band's state stays put under the loop's own step at the ends of its
// step range and of its offsets, from im at the test's edges: re and the
// modulus keep 1 + d, and the kernel ends such a pixel with the loop's
// colour. Outside the range, the offsets or the test, nothing is taken.
TEST_F(EulerShadowTest, NearOneBandHoldsUnderTheLoopsStep)
{
    for (double h : {0x1p-10, 0.05, 0.33, 0.66, 0.72, 0.75, 1.0, 1.4, 1.45}) {
        const NearOneBand band = NearOneBandOf(h);
        ASSERT_GT(band.below, 0.0) << h;
        for (double d : {-band.below, -0x1p-53, 0x1p-52, band.above})
            for (double spread : {-0.062, -0.03, 0.0, 0.03, 0.062}) {
                const TComplex z0{1.0 + d, -d / 3.0 * (1.0 + 3.0 * spread)};
                ASSERT_TRUE(OnNearOneBand(z0, band)) << "h " << h << " d " << d << " spread " << spread;
                TComplex z = z0;
                for (int k = 0; k < kEulerStepCap; ++k) {
                    z = EulerStep(EulerRhs::B, z, h);
                    ASSERT_EQ(z.re, 1.0 + d) << "h " << h << " d " << d << " spread " << spread << " step " << k;
                    ASSERT_EQ(ComplexAbs(z), 1.0 + d);
                }
                const Pixel p{EulerRhs::B, h, z0, "band"};
                EXPECT_EQ(KernelColour<EulerRhs::B>(EulerPlanOfEveryWay(EulerRhs::B, h), z0) == kInside, d < 0.0);
                EXPECT_EQ(CheckedColour(p).inside, d < 0.0);
            }
    }
    EXPECT_EQ(NearOneBandOf(0.75).below, 0x1p-53);
    EXPECT_EQ(NearOneBandOf(std::nextafter(0.72, 1.0)).above, 0x1p-52);
    EXPECT_EQ(NearOneBandOf(std::nextafter(1.45, 2.0)).below, 0.0);
    EXPECT_EQ(NearOneBandOf(std::nextafter(0x1p-10, 0.0)).above, 0.0);
    const NearOneBand band = NearOneBandOf(0.66);
    EXPECT_FALSE(OnNearOneBand({1.0, 0.0}, band));
    EXPECT_FALSE(OnNearOneBand({1.0 - 0x1.8p-52, 0x1p-53}, band));
    EXPECT_FALSE(OnNearOneBand({1.0 + 0x1p-52, -0x1p-52 / 3.0 * 1.2}, band));
    EXPECT_FALSE(OnNearOneBand({1.0 + 0x1p-52, 0x1p-52 / 3.0}, band));
}

// The traps: the disk around A's fixed point 0 maps into itself and the
// outside of the disk |z| >= R moves outwards, under the loop's own step,
// on their boundary circles and just inside or outside them.
TEST_F(EulerShadowTest, TrapsHoldUnderTheLoopsStep)
{
    EXPECT_GT(EulerTrapsOf(EulerRhs::A, 0.05).rho, 0.0);
    EXPECT_GT(EulerTrapsOf(EulerRhs::A, 1.8).rho, 0.0);
    EXPECT_EQ(EulerTrapsOf(EulerRhs::A, 2.3).rho, 0.0);
    EXPECT_EQ(EulerTrapsOf(EulerRhs::B, 0.33).rho, 0.0);
    EXPECT_EQ(EulerTrapsOf(EulerRhs::A, -0.33).radius, std::numeric_limits<double>::infinity());
    EXPECT_EQ(EulerTrapsOf(EulerRhs::B, 0.0).radius, std::numeric_limits<double>::infinity());
    for (EulerRhs v : {EulerRhs::A, EulerRhs::B})
        for (double h : {1e-9, 0.05, 0.2, 0.33, 0.66, 0.75, 1.4, 1.8, 1.99, 2.3, 50.0}) {
            const EulerTraps traps = EulerTrapsOf(v, h);
            for (int k = 0; k < 720; ++k) {
                const double angle = k * (6.283185307179586 / 720);
                if (traps.rho > 0)
                    for (double m : {traps.rho, traps.rho * (1 - 0x1p-40), traps.rho / 3}) {
                        const TComplex z{m * std::cos(angle), m * std::sin(angle)};
                        ASSERT_LE(ComplexAbs(EulerStep(v, z, h)), traps.rho) << "h " << h << " angle " << angle;
                    }
                if (traps.radius < 1e300)
                    for (double m : {traps.radius, traps.radius * 1.5, 1e5}) {
                        const TComplex z{m * std::cos(angle), m * std::sin(angle)};
                        ASSERT_GE(ComplexAbs(EulerStep(v, z, h)), ComplexAbs(z))
                            << int(v) << " h " << h << " angle " << angle;
                    }
            }
        }
}

// The plan takes the new ways only with the shortcuts on.
TEST_F(EulerShadowTest, PlanTakesTheWaysWithTheShortcuts)
{
    SetDecidedPixelShortcuts(false);
    const EulerPlan off = EulerPlanOf(EulerRhs::B, 1.8);
    ResetDecidedPixelShortcuts();
    EXPECT_FALSE(off.shadows);
    EXPECT_FALSE(off.fixedPointOne);
    const EulerPlan every = EulerPlanOfEveryWay(EulerRhs::B, 1.8);
    EXPECT_TRUE(every.shadows);
    EXPECT_TRUE(every.fixedPointOne);
    EXPECT_FALSE(EulerPlanOfEveryWay(EulerRhs::A, 1.8).fixedPointOne);
    EXPECT_FALSE(EulerPlanOfEveryWay(EulerRhs::B, 1e120).shadows);
}
