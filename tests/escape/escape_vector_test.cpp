// The AVX-512 escape-time rows against the x87 kernel: rows of random and
// structured points, on the escape boundaries and at the ends of the lanes'
// working range, with the same counts and fault flags (whole pictures:
// escape_render_test.cpp).
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/lanes/lane_stats.h"
#include "escape/escape.h"
#include "escape/escape_lanes.h"
#include "escape/escape_x87.h"
#include "core/render/render_switches.h"
#include "platform/fpenv.h"
#include "tests/support/float_environment.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Pow2;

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

// The vector kernel gives the x87 kernel's counts and flags; returns what
// its lanes left to x87.
LaneStats ExpectLikeX87(const std::vector<EscapeLane>& lanes, const EscapeRowParams& params)
{
    LaneStats stats;
    const RowRun x87 = Run(lanes, params, EscapeRowX87);
    const RowRun vector = Run(lanes, params, [&](EscapeLane* l, int w, const EscapeRowParams& p) {
        stats = EscapeRowVector(l, w, p, EscapeX87Steps(p));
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
    LaneStats total;
    std::vector<long double> cr;
    for (int i = 0; i < 400; ++i)
        cr.push_back(-2.0L + i * Pow2(-7) + (i % 3) * Pow2(-33));
    for (long double ci : {0.0L, Pow2(-32), 0.5L + Pow2(-31), 1.0L, -Pow2(-62)}) {
        total += ExpectLikeX87(MandelLanes(cr), MandelParams(ci));
    }
    std::vector<TExtComplex> z0;
    for (int i = 0; i < 200; ++i)
        z0.push_back({-1.5L + i * Pow2(-6) + Pow2(-32), 1.0L - i * Pow2(-7)});
    for (TExtComplex c : {TExtComplex{0, 0}, TExtComplex{-1, 0}, TExtComplex{Pow2(-32), -0.5L}}) {
        total += ExpectLikeX87(JuliaLanes(c, z0), JuliaParams(c.im));
    }
    EXPECT_GT(total.x87Steps, 0u);
    EXPECT_GT(total.laneSteps, 100000u);
}

// Points on the escape boundaries: the undecided band around the thresholds.
TEST(VectorKernel, IteratesOnTheEscapeBoundary)
{
    SKIP_WITHOUT_AVX512();
    const std::vector<long double> cr =
        test_support::AroundEach({4.0L, 4.0L - Pow2(-52), -4.0L, -4.0L + Pow2(-52), 4.0L - Pow2(-40)}, 30);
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

} // namespace
