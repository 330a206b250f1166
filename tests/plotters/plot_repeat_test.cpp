// Exact repetition in the Euler rows (core/render/plot_rows.h, "Exact repetition"):
// the count a repeating iterate jumps to, and start points that do and do
// not reach a repetition, through the x87 kernel and the vector lanes,
// against the plain loop's last iterate, step count and colour. The
// pictures are compared in plot_fast_test.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/builtin_strip.h"
#include "core/render/plot_rows.h"
#include "euler/euler.h"
#include "euler/euler_lanes.h"
#include "euler/euler_rows.h"
#include "core/render/render_switches.h"
#include "platform/fpenv.h"

namespace {

class PlotRepeatTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

// Where the checked loop stops: its last iterate, steps and modulus.
struct LoopEnd {
    TComplex z;
    std::int32_t i;
    double r;
};

template <EulerRhs V>
LoopEnd PlainLoopEnd(TComplex z0, double h)
{
    return RunChecked([&](auto p) {
        using P = decltype(p);
        LoopEnd end{z0, 0, 1.0};
        while (EulerGoesOn(end.i, end.r)) {
            end.z = EulerStep<P, V>(end.z, h);
            end.r = ComplexAbs<P>(end.z);
            ++end.i;
        }
        return end;
    });
}

// The kernel's pixel from start to end, with the steps it took.
template <class Kernel>
typename Kernel::State KernelEnd(const Kernel& kernel, TComplex z0, int& steps)
{
    typename Kernel::State st = kernel.Start(z0);
    steps = 0;
    while (kernel.GoesOn(st)) {
        kernel.Step(st);
        ++steps;
    }
    return st;
}

// A repetition counts from the iterate after the start on (the start's
// modulus is never tested), and a 2-cycle ends on the member 300 falls on.
TEST_F(PlotRepeatTest, CountAfterRepeat)
{
    const TComplex a{0.5, -0.25}, b{0.75, 0.0}, c{-1.0, 2.0};
    struct Case {
        TComplex next, z, previous;
        std::int32_t count, expected;
    };
    const Case cases[] = {
        {a, a, b, 1, 1},     // z is the start: no jump
        {a, a, b, 2, 300},   // fixed from iterate 1 on
        {a, a, a, 299, 300}, // fixed, one step before the cap
        {a, b, a, 2, 2},     // previous is the start: no jump
        {a, b, a, 3, 299},   // 2-cycle, 297 steps left: one more step
        {a, b, a, 4, 300},   // 2-cycle, 296 steps left
        {a, b, c, 40, 40},   // no repetition
        {TComplex{0.0, 0.5}, TComplex{-0.0, 0.5}, c, 5, 5}, // +0 and -0 are different bits
    };
    for (const Case& k : cases)
        EXPECT_EQ(CountAfterRepeat(k.next, k.z, k.previous, k.count, kEulerStepCap), k.expected)
            << k.count << " " << k.next.re << " " << k.z.re << " " << k.previous.re;
}

struct PointCase {
    EulerRhs v;
    double h;
    TComplex z0;
    bool repeats; // the iterate repeats before the loop ends
    const char* what;
};

const PointCase kPoints[] = {
    {EulerRhs::A, 1e-120, {0.5, 0.25}, true, "h·f vanishes: z_1 = z_0, found at step 2"},
    {EulerRhs::B, 1e-120, {0.0, 1.0}, true, "i, where B's guard decides"},
    {EulerRhs::A, 0.33, {1.0, 0.0}, true, "A's fixed point 1: r = 1 to the end, black"},
    {EulerRhs::A, 1e-120, {1e-7, 0.0}, false, "|z_0| <= 1e-6 untested: one step, then r stops it"},
    {EulerRhs::A, 1e-120, {3e6, 1.0}, false, "|z_0| >= 1e6: one step, then r stops it"},
    {EulerRhs::B, 1.4, {0.5, 0x1.628f5c28f5c29p-1}, true, "settles on 1 at step 132, r ends 1 + 2^-52"},
    {EulerRhs::B, 0.75, {0x1.999999999999ap-1, 0x1.170a3d70a3d7p+0}, true, "settles at step 289, r ends 1 - 2^-53"},
    {EulerRhs::A, 2.3, {-0x1.4a3d70a3d70a4p+0, -0x1.eb851eb851eb8p-2}, true, "2-cycle found at step 59"},
    {EulerRhs::A, 2.3, {-0x1.47ae147ae147bp+0, -0x1.e147ae147ae14p-2}, true, "2-cycle found at step 62"},
    {EulerRhs::B, 0.05, {0.5, 0.5}, false, "still moving after 300 steps"},
    {EulerRhs::B, 2.3, {1.0, 1e-9}, false, "near 1 but never exactly fixed"},
    {EulerRhs::A, 0.33, {0.0, 0.0}, false, "r = 0 after one step"},
    {EulerRhs::A, 0.33, {1.5, 1.5}, false, "escapes"},
};

template <EulerRhs V>
void ExpectKernelLikePlainLoop(const PointCase& c)
{
    const EulerRowKernel<V> kernel{c.h, 1, true};
    const LoopEnd plain = PlainLoopEnd<V>(c.z0, c.h);
    int steps = 0;
    ClearFloatFlags();
    const auto end = KernelEnd(kernel, c.z0, steps);
    EXPECT_FALSE(FloatFaultPending());
    EXPECT_TRUE(SameBits(end.z, plain.z)) << end.z.re << " " << end.z.im << " vs " << plain.z.re << " " << plain.z.im;
    EXPECT_EQ(end.i, plain.i);
    EXPECT_EQ(ModulusOfSquare(end.s), plain.r);
    EXPECT_EQ(kernel.Colour(end), plain.r < 1.0 ? TColor{1} : clBlack);
    if (c.repeats)
        EXPECT_LT(steps, plain.i);
    else
        EXPECT_EQ(steps, plain.i);
}

TEST_F(PlotRepeatTest, PointsThroughTheX87Kernel)
{
    for (const PointCase& c : kPoints) {
        SCOPED_TRACE(c.what);
        if (c.v == EulerRhs::A)
            ExpectKernelLikePlainLoop<EulerRhs::A>(c);
        else
            ExpectKernelLikePlainLoop<EulerRhs::B>(c);
    }
}

// The same points as one row of the lanes, each between neighbours that
// keep iterating, so that decided lanes leave their group and are refilled.
template <EulerRhs V>
void ExpectLanesLikePlainLoop(const PointCase& c)
{
    const EulerRowKernel<V> kernel{c.h, 1, true};
    const KernelLaneSteps<EulerRowKernel<V>> scalar(kernel);
    std::vector<TComplex> points;
    for (int k = 0; k < 20; ++k)
        points.push_back(k % 3 == 1 ? c.z0 : TComplex{0.3 + 0.01 * k, -0.2});
    std::vector<TColor> out(points.size());
    ClearFloatFlags();
    const LaneStats stats =
        EulerLaneRow(EulerLaneParamsOf(V, c.h, true), scalar, points.data(), static_cast<int>(points.size()), out.data());
    EXPECT_FALSE(FloatFaultPending());
    EXPECT_GT(stats.laneSteps, 0u);
    for (std::size_t k = 0; k < points.size(); ++k)
        EXPECT_EQ(out[k], PlainLoopEnd<V>(points[k], c.h).r < 1.0 ? TColor{1} : clBlack) << k;
}

TEST_F(PlotRepeatTest, PointsThroughTheLanes)
{
    if (!CpuHasAvx512Kernels())
        GTEST_SKIP() << "no AVX-512 F/DQ/VL/BW on this processor";
    for (const PointCase& c : kPoints) {
        SCOPED_TRACE(c.what);
        if (c.v == EulerRhs::A)
            ExpectLanesLikePlainLoop<EulerRhs::A>(c);
        else
            ExpectLanesLikePlainLoop<EulerRhs::B>(c);
    }
}

} // namespace
