// The AVX-512 escape-time kernel against the x87 kernel and the reference:
// rows of random and structured points (counts and fault flags), and whole
// pictures through both production paths for 1 to 3 threads: start views,
// deep zooms, Julia views, views straddling the lanes' working range and
// views that overflow.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "escape/escape.h"
#include "escape/escape_lanes.h"
#include "escape/escape_rows.h"
#include "escape/escape_x87.h"
#include "explorer/explorer_core.h"
#include "platform/cpu_features.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "tests/explorer/explorer_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace explorer_test;

#define SKIP_WITHOUT_AVX512()                                                                   \
    do {                                                                                         \
        if (!CpuHasAvx512Kernels()) {                                                            \
            GTEST_SKIP() << "no AVX-512 F/DQ/VL/BW on this processor";                           \
        }                                                                                        \
    } while (false)

// ---- Row kernels -----------------------------------------------------------

struct RowRun {
    std::vector<int> counts;
    bool fault = false;
};

// Runs one kernel on a copy of `lanes` (which ends with the zero entry).
template <class Kernel>
RowRun Run(std::vector<EscapeLane> lanes, const EscapeRowParams& params, Kernel kernel)
{
    const int width = static_cast<int>(lanes.size()) - 1;
    ClearFloatFlags();
    kernel(lanes.data(), width, params);
    RowRun run;
    run.fault = FloatFaultPending();
    ClearFloatFlags();
    for (int i = 0; i < width; ++i)
        run.counts.push_back(lanes[static_cast<std::size_t>(i)].count);
    return run;
}

// The vector kernel gives the x87 kernel's counts and flags; returns its
// statistics.
EscapeVectorStats ExpectLikeX87(const std::vector<EscapeLane>& lanes, const EscapeRowParams& params)
{
    EscapeVectorStats stats;
    const RowRun x87 = Run(lanes, params, EscapeRowX87);
    const RowRun vector = Run(lanes, params, [&](EscapeLane* l, int w, const EscapeRowParams& p) {
        EscapeRowVector(l, w, p, &stats);
    });
    EXPECT_EQ(vector.fault, x87.fault);
    if (!x87.fault) {
        EXPECT_EQ(vector.counts, x87.counts);
    }
    return stats;
}

std::vector<EscapeLane> MandelLanes(const std::vector<long double>& cr)
{
    std::vector<EscapeLane> lanes(cr.size() + 1);
    for (std::size_t i = 0; i < cr.size(); ++i)
        lanes[i].cr = cr[i];
    return lanes;
}

EscapeRowParams MandelParams(long double ci)
{
    EscapeRowParams p;
    p.ci = ci;
    p.escapeSquare = kMandelEscapeSquare;
    p.roundModulus = true;
    p.fromZero = true;
    return p;
}

std::vector<EscapeLane> JuliaLanes(TExtComplex c, const std::vector<TExtComplex>& z0)
{
    std::vector<EscapeLane> lanes(z0.size() + 1);
    for (std::size_t i = 0; i < z0.size(); ++i) {
        const TExtComplex z1 = ExtAdd<FloatCheck::None>(ExtSquare<FloatCheck::None>(z0[i]), c);
        lanes[i] = {z1.re, z1.im, c.re, 0};
    }
    return lanes;
}

EscapeRowParams JuliaParams(long double ci)
{
    EscapeRowParams p;
    p.ci = ci;
    return p;
}

TEST(VectorKernel, RandomRowsCountLikeX87)
{
    SKIP_WITHOUT_AVX512();
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> width(1, 90);
    for (int r = 0; r < 300; ++r) {
        // Extended points: a double plus bits only the extended format keeps.
        const long double ci = 1.3L * unit(random) + unit(random) * Pow2(-57);
        std::vector<long double> cr(static_cast<std::size_t>(width(random)));
        for (long double& v : cr)
            v = 2.0L * unit(random) - 0.5L + unit(random) * Pow2(-58);
        ExpectLikeX87(MandelLanes(cr), MandelParams(ci));
        // The same points started from their first iterate z1 = c: a row
        // that starts from given iterates with a c.re per pixel.
        std::vector<EscapeLane> fromFirst = MandelLanes(cr);
        for (std::size_t i = 0; i < cr.size(); ++i) {
            fromFirst[i].x = cr[i];
            fromFirst[i].y = ci;
        }
        EscapeRowParams firstParams = MandelParams(ci);
        firstParams.fromZero = false;
        ExpectLikeX87(fromFirst, firstParams);

        const TExtComplex c{0.9L * unit(random), 0.9L * unit(random) + unit(random) * Pow2(-60)};
        std::vector<TExtComplex> z0(static_cast<std::size_t>(width(random)));
        for (TExtComplex& z : z0)
            z = {2.0L * unit(random) + unit(random) * Pow2(-60), 2.0L * unit(random)};
        ExpectLikeX87(JuliaLanes(c, z0), JuliaParams(c.im));
    }
}

// Short significands make exact ties and near ties of products and sums;
// they reach the x87 step of the vector kernel, which must be exercised.
TEST(VectorKernel, StructuredPointsTakeTheX87StepAndStillAgree)
{
    SKIP_WITHOUT_AVX512();
    EscapeVectorStats total;
    std::vector<long double> cr;
    for (int i = 0; i < 400; ++i)
        cr.push_back(-2.0L + i * Pow2(-7) + (i % 3) * Pow2(-33));
    for (long double ci : {0.0L, Pow2(-32), 0.5L + Pow2(-31), 1.0L, -Pow2(-62)}) {
        const EscapeVectorStats s = ExpectLikeX87(MandelLanes(cr), MandelParams(ci));
        total.x87Steps += s.x87Steps;
        total.laneSteps += s.laneSteps;
    }
    std::vector<TExtComplex> z0;
    for (int i = 0; i < 200; ++i)
        z0.push_back({-1.5L + i * Pow2(-6) + Pow2(-32), 1.0L - i * Pow2(-7)});
    for (TExtComplex c : {TExtComplex{0, 0}, TExtComplex{-1, 0}, TExtComplex{Pow2(-32), -0.5L}}) {
        const EscapeVectorStats s = ExpectLikeX87(JuliaLanes(c, z0), JuliaParams(c.im));
        total.x87Steps += s.x87Steps;
    }
    EXPECT_GT(total.x87Steps, 0u);
    EXPECT_GT(total.laneSteps, 100000u);
}

// Points on the escape boundaries: the undecided band around the thresholds.
TEST(VectorKernel, IteratesOnTheEscapeBoundary)
{
    SKIP_WITHOUT_AVX512();
    std::vector<long double> cr;
    for (long double centre : {4.0L, 4.0L - Pow2(-52), -4.0L, -4.0L + Pow2(-52), 4.0L - Pow2(-40)}) {
        long double up = centre;
        long double down = centre;
        for (int i = 0; i < 30; ++i) {
            cr.push_back(up);
            cr.push_back(down);
            up = std::nextafter(up, 10.0L);
            down = std::nextafter(down, -10.0L);
        }
    }
    ExpectLikeX87(MandelLanes(cr), MandelParams(0));
    for (long double c : cr)
        ExpectLikeX87(JuliaLanes({c, 0}, {TExtComplex{0, 0}}), JuliaParams(0));
}

// Inputs at and beyond the working range's ends, faults as the x87 kernel
// raises them.
TEST(VectorKernel, RangeEndsAndFaultsLikeX87)
{
    SKIP_WITHOUT_AVX512();
    const long double values[] = {Pow2(-400),  Pow2(-401),   -Pow2(-1000), Pow2(-16000), Pow2(399),
                                  Pow2(400),   Pow2(401),    1e308L,       1e400L,       1e2400L,
                                  1e2500L,     -Pow2(400),   0.0L,         -0.0L,        0.25L};
    std::vector<long double> cr(std::begin(values), std::end(values));
    for (long double ci : {0.0L, Pow2(-420), Pow2(-400), Pow2(401), 0.1L})
        ExpectLikeX87(MandelLanes(cr), MandelParams(ci));
    for (long double v : values) {
        ExpectLikeX87(JuliaLanes({0, 0}, {TExtComplex{v, 0.1L}, TExtComplex{0.3L, v}}), JuliaParams(0));
        ExpectLikeX87(JuliaLanes({v, 0}, {TExtComplex{0.5L, 0.5L}}), JuliaParams(0));
    }
    // Iterates that fall below the range: c = 0 and tiny starts.
    ExpectLikeX87(JuliaLanes({0, 0}, {TExtComplex{Pow2(-150), Pow2(-160)}, TExtComplex{Pow2(-300), 0}}),
                  JuliaParams(0));
}

// ---- Whole pictures ------------------------------------------------------------

Picture DistinctStrip()
{
    return test_support::StripWithColourPerColumn();
}

// Runs each case through both kernels (restoring the process's choice).
class BothPaths : public ::testing::TestWithParam<EscapeKernel> {
protected:
    // Auto: the process's default, switching between the kernels row by row
    // as the rows' lengths say.
    void SetUp() override
    {
        if (GetParam() == EscapeKernel::Vector && !CpuHasAvx512Kernels())
            GTEST_SKIP() << "no AVX-512 on this processor";
        SetActiveEscapeKernel(GetParam());
    }
    void TearDown() override { SetActiveEscapeKernel(EscapeKernel::Auto); }

    // The picture and error of `render` for 1 to 3 threads equal the
    // reference's.
    template <class Render, class Reference>
    void ExpectLikeReference(int width, int height, FloatFault expected, Reference reference, Render render)
    {
        const Picture before = test_support::NumberedPicture(width, height);
        const RenderOutcome want = Outcome(before, reference);
        EXPECT_EQ(want.fault, expected);
        for (int threads : {1, 2, 3}) {
            const RenderOutcome got = Outcome(before, [&](Picture& p) { render(p, threads); });
            EXPECT_EQ(got.fault, want.fault) << threads << " threads";
            EXPECT_EQ(got.picture.pixels, want.picture.pixels) << threads << " threads";
        }
        EXPECT_FALSE(FloatFaultPending());
    }

    void Mandel(const TPaneView& view, int width, int height, FloatFault expected = FloatFault::None)
    {
        const Picture strip = DistinctStrip();
        ExpectLikeReference(
            width, height, expected, [&](Picture& p) { RenderMandelViewReference(view, strip, p, 1); },
            [&](Picture& p, int threads) { RenderMandelView(view, strip, p, threads); });
    }

    void Julia(TExtComplex c, const TPaneView& view, int width, int height, FloatFault expected = FloatFault::None)
    {
        const Picture strip = DistinctStrip();
        ExpectLikeReference(
            width, height, expected, [&](Picture& p) { RenderJuliaViewReference(c, view, strip, p, 1); },
            [&](Picture& p, int threads) { RenderJuliaView(c, view, strip, p, threads); });
    }
};

TEST_P(BothPaths, MandelbrotViews)
{
    // The start view at pane size; a boundary zoom; zooms down to 2^-60,
    // where neighbouring points differ only in the bits the extended format
    // adds to a double; thin pictures.
    Mandel(kMandelStartView, kPaneSize, kPaneSize);
    const TPaneView views[] = {
        {-0.7435L, 0.1314L, Pow2(-10)},
        {-0.743643887037151L, 0.131825904205330L, Pow2(-52)},
        {-1.7497591451303665L, 0.0L, Pow2(-60)},
        {-0.10109636384562L, 0.95628651080914L, Pow2(-56)},
        {0.2500000000000000001L, 0.0L, Pow2(-40)},
        {-0.5L, 0.0L, 2.0L},
    };
    for (const TPaneView& view : views)
        Mandel(view, 97, 61);
    Mandel(kMandelStartView, 1, 40);
    Mandel(kMandelStartView, 9, 3);
}

TEST_P(BothPaths, JuliaViews)
{
    // c = 0 (inner points fall below the lanes' range and finish on x87),
    // also with negative zeros, and a tiny non-zero c.
    Julia({0, 0}, kJuliaStartView, 160, 160);
    Julia({-0.0L, -0.0L}, {0.3L, 0.2L, 0.9L}, 61, 47);
    Julia({Pow2(-300), 0}, {0.3L, 0.2L, 0.9L}, 61, 47);
    Julia({0, Pow2(-390)}, {0.0L, 0.0L, 1.0L}, 61, 47);
    Julia({-0.7526L, 0.2105L}, kJuliaStartView, 160, 160);
    Julia({-0.8L, 0.156L}, kJuliaStartView, 83, 57);
    Julia({-0.74543L, 0.11301L}, {0.0L, 0.0L, Pow2(-58)}, 83, 57);
    Julia({0.285L, 0.01L}, {0.1L, -0.2L, Pow2(-30)}, 83, 57);
    Julia({-5, -5}, kJuliaStartView, 40, 40);
    Julia({16, 0}, {0, 4, 2}, 40, 40);
}

// Views straddling the lanes' working range: pixels on both sides of 2^400
// and of 2^-400 in one row.
TEST_P(BothPaths, ViewsAcrossTheWorkingRange)
{
    Mandel({0, 0, Pow2(401)}, 41, 29);
    Mandel({0, 0, Pow2(-399)}, 41, 29);
    Mandel({Pow2(-400), 0, Pow2(-401)}, 41, 29);
    Julia({0, 0}, {0, 0, Pow2(-395)}, 41, 29);
    Julia({0, 0}, {0, 0, Pow2(202)}, 41, 29);
    Julia({0.0L, Pow2(-420)}, {0, 0, 2}, 41, 29);
}

// Faults: after many zoom-outs the modulus leaves the double range (the
// Mandelbrot test's rounding overflows), further out the squares leave the
// extended range.
TEST_P(BothPaths, OverflowingViews)
{
    TPaneView far = kMandelStartView;
    for (int i = 0; i < 1030; ++i)
        far.HalfWidth *= 2;
    Mandel(far, 40, 40, FloatFault::Overflow);
    const long double h = Pow2(1023);
    Mandel({h, h, h}, 40, 40, FloatFault::Overflow);
    Mandel({0, 0, 1e3000L}, 9, 9, FloatFault::Overflow);
    const long double j = Pow2(4096);
    Julia({0, 0}, {0.9L * j, 0.9L * j, j}, 31, 23, FloatFault::Overflow);
    Julia({1e2500L, 0}, kJuliaStartView, 5, 5, FloatFault::Overflow);
    Julia({0, 0}, {0, 0, 1e400L}, 13, 11);
}

INSTANTIATE_TEST_SUITE_P(Kernels, BothPaths,
                         ::testing::Values(EscapeKernel::X87, EscapeKernel::Vector, EscapeKernel::Auto),
                         [](const ::testing::TestParamInfo<EscapeKernel>& info) {
                             switch (info.param) {
                             case EscapeKernel::X87:
                                 return std::string("X87");
                             case EscapeKernel::Vector:
                                 return std::string("Vector");
                             default:
                                 return std::string("Auto");
                             }
                         });

TEST(KernelChoice, EnvironmentTextsAndFallback)
{
    EXPECT_EQ(ParseKernelChoice(nullptr, true), KernelChoice::Best);
    EXPECT_EQ(ParseKernelChoice("", true), KernelChoice::Best);
    EXPECT_EQ(ParseKernelChoice("fast", true), KernelChoice::Best);
    EXPECT_EQ(ParseKernelChoice("x87", true), KernelChoice::X87);
    EXPECT_EQ(ParseKernelChoice("vector", true), KernelChoice::Vector);
    EXPECT_EQ(ParseKernelChoice("vector", false), KernelChoice::X87);
    EXPECT_EQ(ParseKernelChoice(nullptr, false), KernelChoice::X87);
    EXPECT_EQ(ParseKernelChoice("reference", true), KernelChoice::Reference);
    EXPECT_EQ(ParseKernelChoice("reference", false), KernelChoice::Reference);
}

} // namespace
