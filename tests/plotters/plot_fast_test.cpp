// The plotters' fast rows against the plain one-pixel loop: whole pictures
// of every variant, view and step size for several thread counts, on the x87
// kernels, in the vector lanes and with the measured choice between them;
// faults; and random points through both x87 row drivers.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/builtin_strip.h"
#include "core/lanes/lane_stats.h"
#include "core/render/plot_rows.h"
#include "core/render/row_kernel_choice.h"
#include "euler/euler.h"
#include "euler/euler_rows.h"
#include "newton/newton.h"
#include "newton/newton_rows.h"
#include "platform/errors.h"
#include "plotter/plot_draw.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Outcome;
using test_support::RenderOutcome;

class PlotFastTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

// The picture tests run on x87, in the lanes (where the processor has them)
// and with the measured choice between the two, the programs' default.
using PlotKernelTest = test_support::PerKernelTest;

INSTANTIATE_TEST_SUITE_P(Kernels, PlotKernelTest,
                         ::testing::Values(RowKernel::X87, RowKernel::Vector, RowKernel::Auto),
                         test_support::KernelTestName);

// The fast draw gives the reference's picture and error for 1, 2 and 3
// threads; returns the reference's outcome.
RenderOutcome ExpectLikeReference(PlotVariant v, const TPlotView& view, const std::string& step, int width,
                                  int height)
{
    // A distinct colour in every pixel, so that kept pixels show.
    const Picture before = test_support::NumberedPicture(width, height);
    const RenderOutcome reference =
        Outcome(before, [&](Picture& p) { DrawVariantReference(v, p, view, step, ',', 1); });
    for (int threads : {1, 2, 3}) {
        const RenderOutcome fast = Outcome(before, [&](Picture& p) { DrawVariant(v, p, view, step, ',', threads); });
        EXPECT_EQ(fast.fault, reference.fault) << int(v) << " step " << step << ", " << threads << " threads";
        EXPECT_EQ(fast.picture.pixels, reference.picture.pixels)
            << int(v) << " step " << step << ", " << threads << " threads: "
            << test_support::FirstDifference(fast.picture, reference.picture);
    }
    return reference;
}

FloatFault ExpectLikeReference(PlotVariant v, const TPlotView& view, const std::string& step, int size)
{
    return ExpectLikeReference(v, view, step, size, size).fault;
}

// The plain loop, written here: pixel after pixel through the checked point
// colours until the first failure, which leaves every later pixel as it was.
// Returns the index of the failing pixel (the pixel count when none fails).
std::size_t PlainLoop(PlotVariant v, const TPlotView& view, const std::string& step, Picture& picture)
{
    const bool euler = v == PlotVariant::EulerA || v == PlotVariant::EulerB;
    const double h = euler ? EulerStepSize(step, ',') : 0.0;
    const auto colour = [&](auto p, TComplex z) {
        using P = decltype(p);
        switch (v) {
        case PlotVariant::EulerA: return EulerPointColour<P, EulerRhs::A>(z, h, BuiltinStrip());
        case PlotVariant::EulerB: return EulerPointColour<P, EulerRhs::B>(z, h, BuiltinStrip());
        case PlotVariant::NewtonA: return NewtonPointColour<P, NewtonVariant::A>(z, BuiltinStrip());
        case PlotVariant::NewtonB: break;
        }
        return NewtonPointColour<P, NewtonVariant::B>(z, BuiltinStrip());
    };
    const TRowMapping mapping = VariantInfo(v).mapping;
    for (std::size_t k = 0; k < picture.pixels.size(); ++k) {
        const int x = static_cast<int>(k % picture.width), y = static_cast<int>(k / picture.width);
        try {
            picture.pixels[k] =
                PaintedColour(PlotPixelColour(view, x, y, picture.width, picture.height, mapping, colour));
        } catch (const EMathError&) {
            ClearFloatFlags();
            return k;
        }
    }
    return picture.pixels.size();
}

TEST_P(PlotKernelTest, EulerPicturesForEveryStepAndView)
{
    std::vector<std::string> steps = StepListItems(',');
    steps.insert(steps.end(), {"0", "-0,33", "3,5"});
    // Every step on the start view and around B's fixed point 1 (where final
    // moduli lie within ulps of 1); a few steps on the others.
    const TPlotView everyStep[] = {kStartView, {1.0, 0.0, std::ldexp(1.0, -20)}};
    const TPlotView someSteps[] = {
        {0.0, 1.0, std::ldexp(1.0, -30)},  // around i, where B's guard decides
        {-1.0, 0.0, std::ldexp(1.0, -12)}, // A's fixed point -1
        {0.5, -0.75, 8.0},
    };
    for (PlotVariant v : {PlotVariant::EulerA, PlotVariant::EulerB}) {
        for (const TPlotView& view : everyStep)
            for (const std::string& step : steps)
                EXPECT_EQ(ExpectLikeReference(v, view, step, 29), FloatFault::None);
        for (const TPlotView& view : someSteps)
            for (const char* step : {"0,33", "1,80", "2,30"})
                EXPECT_EQ(ExpectLikeReference(v, view, step, 29), FloatFault::None);
    }
    // A picture wider than high: each axis scales by its own size.
    EXPECT_EQ(ExpectLikeReference(PlotVariant::EulerB, {0.75, -0.25, 0.5}, "0,66", 160, 120).fault, FloatFault::None);
    // Rows narrower than the lanes, and rows that refill them a few times.
    for (int width : {1, 5, 17, 40})
        EXPECT_EQ(ExpectLikeReference(PlotVariant::EulerA, kStartView, "0,33", width, 3).fault, FloatFault::None);
}

// Views where iterates repeat bit for bit (core/render/plot_rows.h, "Exact
// repetition"): fixed after the first step (a tiny step), settled on B's
// fixed point 1, A's 2-cycles at "2,30"; and a tiny step on a view whose
// corners overflow, where decided pixels precede the fault in its row.
TEST_P(PlotKernelTest, EulerPicturesWhereIteratesRepeat)
{
    struct Case {
        PlotVariant v;
        TPlotView view;
        const char* step;
        FloatFault fault;
    };
    const Case cases[] = {
        {PlotVariant::EulerA, kStartView, "1E-120", FloatFault::None},
        {PlotVariant::EulerB, kStartView, "1E-120", FloatFault::None},
        {PlotVariant::EulerB, {1.0, 0.0, std::ldexp(1.0, -8)}, "1,40", FloatFault::None},
        {PlotVariant::EulerB, {1.0, 0.0, std::ldexp(1.0, -20)}, "0,75", FloatFault::None},
        {PlotVariant::EulerA, kStartView, "2,30", FloatFault::None},
        {PlotVariant::EulerA, {-1.25, -0.25, 0.25}, "2,30", FloatFault::None},
        {PlotVariant::EulerA, {0.0, 0.0, 6e102}, "1E-120", FloatFault::Overflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " at " + std::to_string(c.view.CenterRe));
        EXPECT_EQ(ExpectLikeReference(c.v, c.view, c.step, 41), c.fault);
    }
}

TEST_P(PlotKernelTest, NewtonPicturesForSeveralViews)
{
    const TPlotView views[] = {
        kStartView,
        {-0.5, 0.866025, std::ldexp(1.0, -18)}, // near r3
        {0.0, 0.0, std::ldexp(1.0, -8)},         // around the origin
        {0.3, 0.2, 64.0},
        {0.0, 0.0, std::ldexp(1.0, 40)},
    };
    for (PlotVariant v : {PlotVariant::NewtonA, PlotVariant::NewtonB})
        for (const TPlotView& view : views)
            EXPECT_EQ(ExpectLikeReference(v, view, "", 53), FloatFault::None);
    EXPECT_EQ(ExpectLikeReference(PlotVariant::NewtonA, {0.75, -0.25, 0.5}, "", 160, 120).fault, FloatFault::None);
    // The start pictures at their full size.
    for (PlotVariant v : {PlotVariant::NewtonA, PlotVariant::NewtonB})
        ExpectLikeReference(v, kStartView, "", 480);
}

// Faults part-way through a picture: for every thread count the draw gives
// the plain loop's picture and error, whatever row the workers reach first.
TEST_P(PlotKernelTest, FaultsLikeThePlainLoop)
{
    struct FaultCase {
        PlotVariant v;
        TPlotView view;
        const char* step;
        FloatFault fault;
        bool partWay; // the first fault lies after row 0, in the middle of a row, in the first half
    };
    const FaultCase cases[] = {
        // Newton B start points closer than about 4e-20 to the origin fault;
        // at this zoom the middle rows hold such points and the first do not.
        {PlotVariant::NewtonB, {0.0, 0.0, std::ldexp(1.0, -64)}, "", FloatFault::Overflow, true},
        {PlotVariant::NewtonA, {0.0, 0.0, std::ldexp(1.0, -254)}, "", FloatFault::Overflow, false},
        {PlotVariant::NewtonA, {1e154, 1e154, 1e154}, "", FloatFault::Overflow, false},
        // A huge step overflows in h * f(z) where f(z) is large enough.
        {PlotVariant::EulerB, kStartView, "5e307", FloatFault::Overflow, true},
        {PlotVariant::EulerA, {1e103, 1e103, 1e103}, "0,33", FloatFault::Overflow, false},
        {PlotVariant::EulerB, {0.0, 1.0, std::ldexp(1.0, -1030)}, "0,33", FloatFault::Overflow, false},
        // Start points whose modulus itself leaves the double range.
        {PlotVariant::NewtonB, {0.0, 0.0, 1.5e308}, "", FloatFault::Overflow, false},
        {PlotVariant::EulerA, {0.0, 0.0, 1.5e308}, "0", FloatFault::Overflow, false},
    };
    constexpr int kSize = 37;
    ResetLaneTotals();
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.v)) + " step " + c.step);
        Picture plain = test_support::NumberedPicture(kSize, kSize);
        const std::size_t failing = PlainLoop(c.v, c.view, c.step, plain);
        ASSERT_LT(failing, plain.pixels.size()) << "the plain loop does not fail";
        if (c.partWay) {
            EXPECT_GE(failing, static_cast<std::size_t>(kSize));
            EXPECT_LT(failing, plain.pixels.size() / 2);
            EXPECT_NE(failing % kSize, 0u);
        }
        const RenderOutcome reference = ExpectLikeReference(c.v, c.view, c.step, kSize, kSize);
        EXPECT_EQ(reference.fault, c.fault);
        EXPECT_EQ(reference.picture.pixels, plain.pixels) << test_support::FirstDifference(reference.picture, plain);
    }
    // In the lanes, the faulting steps were among those left to x87; on x87
    // the lanes took nothing.
    if (GetParam() == RowKernel::Vector) {
        EXPECT_GT(LaneTotals().laneSteps, 0u);
        EXPECT_GT(LaneTotals().x87Steps, 0u);
    } else if (GetParam() == RowKernel::X87) {
        EXPECT_EQ(LaneTotals().laneSteps, 0u);
    }
}

// The sums of squares that replace the moduli decide exactly like them, for
// every extended number around each threshold.
TEST_F(PlotFastTest, ModulusThresholdsDecideLikeTheModulus)
{
    const EulerModulusThresholds& euler = EulerThresholds();
    const long double settle = NewtonSettleThreshold();
    const auto around = [](long double centre, auto check) {
        long double up = centre;
        long double down = centre;
        for (int i = 0; i < (1 << 15); ++i) {
            check(up);
            check(down);
            up = std::nextafter(up, 1e300L);
            down = std::nextafter(down, 0.0L);
        }
    };
    around(euler.lower, [&](long double s) {
        ASSERT_EQ(s > euler.lower, static_cast<long double>(ModulusOfSquare(s)) > kEulerLowerBound) << s;
    });
    around(euler.upper, [&](long double s) {
        ASSERT_EQ(s < euler.upper, ModulusOfSquare(s) < kEulerUpperBound) << s;
    });
    around(settle, [&](long double s) {
        ASSERT_EQ(s <= settle, static_cast<long double>(ModulusOfSquare(s)) <= kNewtonSettleDistance) << s;
    });
    // Where they lie: the squares of the bounds, up to the roundings.
    EXPECT_NEAR(static_cast<double>(euler.lower), 1e-12, 1e-26);
    EXPECT_NEAR(static_cast<double>(euler.upper), 1e12, 1e-3);
    EXPECT_NEAR(static_cast<double>(settle), 1e-10, 1e-24);
    // A modulus can leave the double range only above kHugeSquare.
    volatile long double huge = kHugeSquare;
    ClearFloatFlags();
    RaiseModulusFlags(std::nextafter(static_cast<long double>(huge), 0.0L));
    EXPECT_FALSE(FloatFaultPending());
    RaiseModulusFlags(16 * huge);
    EXPECT_TRUE(FloatFaultPending());
    ClearFloatFlags();
}

// An Euler step whose parts fit in a double but whose modulus does not: the
// reference overflows rounding the modulus, and the kernel must raise that
// flag too, although its colour test compares the sum of squares.
TEST_F(PlotFastTest, EulerModulusBeyondTheDoubleRangeRaisesItsFlag)
{
    const double h = 0x1.c5b9d2e1cde2bp+988;
    const TComplex z0{-0x1.12fc6c8744279p-36, 1.0};
    EXPECT_THROW(EulerPointColour(EulerRhs::B, z0, h), EMathError);
    const EulerRowKernel<EulerRhs::B> kernel{h, 1};
    TColor colour = 0;
    ClearFloatFlags();
    const std::vector<TComplex> points{z0};
    SequentialRow(kernel, points.data(), 1, &colour);
    EXPECT_TRUE(FloatFaultPending());
    ClearFloatFlags();
}

// Random start points through both row drivers against the checked point
// colours, with the flags staying clear.
template <class Kernel, class Reference>
void ExpectRowsLikeReference(const Kernel& kernel, const std::vector<TComplex>& points, Reference reference)
{
    const int width = static_cast<int>(points.size());
    std::vector<TColor> one(points.size()), two(points.size());
    ClearFloatFlags();
    SequentialRow(kernel, points.data(), width, one.data());
    InterleavedRow(kernel, points.data(), width, two.data());
    ASSERT_FALSE(FloatFaultPending());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TColor expected = reference(points[i]);
        ASSERT_EQ(one[i], expected) << i << ": " << points[i].re << " " << points[i].im;
        ASSERT_EQ(two[i], expected) << i << ": " << points[i].re << " " << points[i].im;
    }
}

TEST_F(PlotFastTest, RandomPointsThroughBothRowDrivers)
{
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> coordinate(-2.5, 2.5);
    std::uniform_int_distribution<int> width(1, 9);
    const Picture& strip = BuiltinStrip();
    for (int r = 0; r < 60; ++r) {
        std::vector<TComplex> points(static_cast<std::size_t>(width(random)));
        for (TComplex& z : points)
            z = {coordinate(random), coordinate(random)};
        if (r % 7 == 0)
            points.front() = {0.0, 0.0}; // stops at once in Newton, after one step in Euler
        for (double h : {0.33, 1.8, 0.66}) {
            ExpectRowsLikeReference(EulerRowKernel<EulerRhs::A>{h, StripLookup(strip, 9, 1)}, points,
                                    [&](TComplex z) { return EulerPointColour(EulerRhs::A, z, h); });
            ExpectRowsLikeReference(EulerRowKernel<EulerRhs::B>{h, StripLookup(strip, 2, 1)}, points,
                                    [&](TComplex z) { return EulerPointColour(EulerRhs::B, z, h); });
        }
        ExpectRowsLikeReference(NewtonRowKernel<NewtonVariant::A>{&strip}, points,
                                [&](TComplex z) { return NewtonPointColour(NewtonVariant::A, z); });
        ExpectRowsLikeReference(NewtonRowKernel<NewtonVariant::B>{&strip}, points,
                                [&](TComplex z) { return NewtonPointColour(NewtonVariant::B, z); });
    }
}

} // namespace
