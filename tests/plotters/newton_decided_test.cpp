// The Newton pixels decided early (newton/newton_plan.h: shadow orbits and
// far orbits) against the checked loop: start points where a shortcut is
// most likely to err, through the plan's row on every kernel, the far
// orbits' thresholds, and whole pictures with the shortcuts on and off.
// Run on every target (the shadows are built for each).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/image/builtin_strip.h"
#include "core/render/render_switches.h"
#include "core/render/row_kernel_choice.h"
#include "newton/newton.h"
#include "newton/newton_far.h"
#include "newton/newton_plan.h"
#include "newton/newton_rows.h"
#include "platform/errors.h"
#include "plotter/plot_draw.h"
#include "tests/support/test_support.h"

namespace {

class NewtonDecidedTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
    void TearDown() override { ResetDecidedPixelShortcuts(); }
};

constexpr double kMeetingA = -0.7937005262486666;
constexpr double kMeetingB = -0.757858283255199;

// `steps` ulps from v (towards +inf for steps > 0).
double Ulps(double v, int steps)
{
    for (; steps > 0; --steps)
        v = std::nextafter(v, INFINITY);
    for (; steps < 0; ++steps)
        v = std::nextafter(v, -INFINITY);
    return v;
}

// The start point on the ray from `centre` in direction `angle` whose first
// move, the loop's |z_0 − z_1|, is the last at most 1e-5: bisection on the
// distance from the centre.
TComplex FirstMoveAtSettleDistance(NewtonVariant v, TComplex centre, double angle)
{
    const auto at = [&](double r) {
        return TComplex{centre.re + r * std::cos(angle), centre.im + r * std::sin(angle)};
    };
    const auto settles = [&](double r) { return NewtonIterate(v, at(r)).count == 1; };
    double lo = 1e-7, hi = 1e-3; // settles(lo), !settles(hi)
    while (std::nextafter(lo, hi) < hi) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            break;
        (settles(mid) ? lo : hi) = mid;
    }
    return at(lo);
}

struct Expected {
    TColor colour;
    bool faulted;
};

Expected Loop(NewtonVariant v, TComplex z0)
{
    try {
        return {NewtonPointColour(v, z0), false};
    } catch (const EMathError&) {
        ClearFloatFlags();
        return {0, true};
    }
}

// Runs `points` through the plan's row on each kernel the processor has:
// the loop's colours, and a raised flag exactly when a point faults.
void ExpectLikeTheLoop(NewtonVariant v, const std::vector<TComplex>& points, const std::string& what)
{
    const NewtonPlan plan = NewtonPlanOfEveryWay(v);
    std::vector<Expected> loop;
    bool faults = false;
    for (const TComplex z : points) {
        loop.push_back(Loop(v, z));
        faults = faults || loop.back().faulted;
    }
    std::vector<LaneKernel> kernels{LaneKernel::X87, LaneKernel::Sequential};
    if (CpuHasAvx512Kernels())
        kernels.push_back(LaneKernel::Vector);
    for (const LaneKernel kernel : kernels) {
        SCOPED_TRACE(what + ", kernel " + std::to_string(int(kernel)));
        std::vector<TColor> out(points.size());
        ClearFloatFlags();
        NewtonPointsRow(plan, BuiltinStrip(), points.data(), static_cast<int>(points.size()), out.data(), kernel);
        const bool flags = FloatFaultPending();
        ClearFloatFlags();
        ASSERT_EQ(flags, faults);
        if (faults)
            continue;
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(out[i], loop[i].colour) << "(" << points[i].re << ", " << points[i].im << ")";
    }
}

} // namespace

// The points where a shortcut is most likely to err, a row of a kind at a
// time (a faulting point sends its whole row to the checked loop).
TEST_F(NewtonDecidedTest, PointsWhereNoShortcutMayErr)
{
    for (const NewtonVariant v : {NewtonVariant::A, NewtonVariant::B}) {
        SCOPED_TRACE(v == NewtonVariant::A ? "A" : "B");
        const double meeting = v == NewtonVariant::A ? kMeetingA : kMeetingB;
        std::vector<TComplex> pole, settle, radius, meet, huge, faults;
        // The pole and its neighbourhood, down to where the steps fault.
        for (double m = 1e-1; m > (v == NewtonVariant::A ? 1e-72 : 1e-19); m *= 1e-3)
            for (const double angle : {0.0, 0.3, 2.0})
                pole.push_back({m * std::cos(angle), m * std::sin(angle)});
        pole.push_back({0.0, 0.0});
        pole.push_back({-0.0, 0.0});
        pole.push_back({0.0, -0.0});
        pole.push_back({0x1p-1074, 0.0});
        // A first move within ulps of the settle distance 1e-5, near a
        // root and near the point the loop settles on.
        for (const double angle : {0.1, 1.7, 4.0}) {
            const TComplex z = FirstMoveAtSettleDistance(v, kNewtonRoot1, angle);
            for (int k = -2; k <= 2; ++k)
                settle.push_back({Ulps(z.re, k), z.im});
        }
        // Start points within ulps of the match radius 1e-6 from the roots.
        for (const TComplex root : {kNewtonRoot1, kNewtonRoot2, kNewtonRoot3})
            for (int k = -2; k <= 2; ++k) {
                radius.push_back({root.re + Ulps(1e-6, k), root.im});
                radius.push_back({root.re, root.im - Ulps(1e-6, k)});
            }
        // Around the meeting point, where a step lands next to the pole.
        meet.push_back({meeting, 0.0});
        for (int k = -3; k <= 3; ++k)
            meet.push_back({Ulps(meeting, k), std::ldexp(1.0, -40 - 2 * (k + 3))});
        // Huge starts: far orbits from their first iterate up to where the
        // steps overflow.
        for (const double m : {1e3, 1e20, 1e26, 1e40, 1e60, 1e75})
            huge.push_back({m, -m / 3});
        if (v == NewtonVariant::A)
            for (const double m : {1e100, 1e150, 1e153})
                huge.push_back({-m / 2, m});
        // Points whose steps fault.
        faults.push_back({v == NewtonVariant::A ? 1e200 : 1e77, 0.0});
        faults.push_back({0.5, 0.5});
        ExpectLikeTheLoop(v, pole, "the pole");
        ExpectLikeTheLoop(v, settle, "the settle distance");
        ExpectLikeTheLoop(v, radius, "the match radius");
        ExpectLikeTheLoop(v, meet, "the meeting point");
        ExpectLikeTheLoop(v, huge, "huge starts");
        ExpectLikeTheLoop(v, faults, "faults");
    }
}

// Far orbits: the radii grow with the steps left, and an orbit from just
// inside a threshold takes all 256 steps and stays out, as the table says.
TEST_F(NewtonDecidedTest, FarOrbitsTakeEveryStep)
{
    for (const NewtonVariant v : {NewtonVariant::A, NewtonVariant::B}) {
        const NewtonFarTable& far = NewtonFarOf(v);
        EXPECT_EQ(NewtonFarRadius(v, kNewtonStepLimit), 2.0);
        for (int k = 0; k < kNewtonStepLimit; ++k)
            EXPECT_GT(NewtonFarRadius(v, k), NewtonFarRadius(v, k + 1));
        for (int k = 0; k + 1 < kNewtonStepLimit; ++k)
            EXPECT_GT(far.square[k], far.square[k + 1]);
        EXPECT_TRUE(std::isinf(far.square[kNewtonStepLimit]));
        EXPECT_LT(far.square[0], far.upper);
        // The start on the threshold of step 0 (rounded outwards).
        const double r0 = std::nextafter(NewtonFarRadius(v, 0), INFINITY) * (1 + 0x1p-40);
        const NewtonEnd end = NewtonIterate(v, {r0, 0.0});
        EXPECT_EQ(end.count, kNewtonStepLimit);
        EXPECT_GE(std::hypot(end.z.re, end.z.im), 2.0);
        EXPECT_TRUE(NewtonFarSquare(far, static_cast<long double>(r0) * r0, 0));
        EXPECT_FALSE(NewtonFarSquare(NewtonNeverFar(), static_cast<long double>(r0) * r0, 0));
    }
}

// Whole pictures where the shortcuts decide most pixels, with the shortcuts
// on and off: the reference's pixels either way.
TEST_F(NewtonDecidedTest, PicturesWithAndWithoutShortcuts)
{
    struct View {
        PlotVariant v;
        TPlotView view;
    };
    const View views[] = {
        {PlotVariant::NewtonA, kStartView},
        {PlotVariant::NewtonB, kStartView},
        {PlotVariant::NewtonA, {kMeetingA, 0.0, std::ldexp(1.0, -40)}},
        {PlotVariant::NewtonB, {kMeetingB, 0.0, std::ldexp(1.0, -40)}},
        {PlotVariant::NewtonA, {0.0, 0.0, std::ldexp(1.0, -45)}},
        {PlotVariant::NewtonB, {0.0, 0.0, std::ldexp(1.0, -20)}},
    };
    for (const View& c : views) {
        Picture reference = MakeWhitePicture(41, 41);
        DrawVariantReference(c.v, reference, c.view, "", ',', 2);
        for (const bool shortcuts : {true, false}) {
            SetDecidedPixelShortcuts(shortcuts);
            Picture fast = MakeWhitePicture(41, 41);
            DrawVariant(c.v, fast, c.view, "", ',', 2);
            EXPECT_EQ(fast.pixels, reference.pixels)
                << int(c.v) << " at " << c.view.CenterRe << ", shortcuts " << shortcuts << ": "
                << test_support::FirstDifference(fast, reference);
        }
    }
}
