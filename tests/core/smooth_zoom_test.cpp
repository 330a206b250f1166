// The wheel's half-widths rounded once (core/view/zoom_steps.h) against an
// independent evaluation in 113-bit arithmetic, the wheel's zoom about the
// pointer, the arrow keys' pan and the gestures that count them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/view/pan_view.h"
#include "core/view/same_bits.h"
#include "core/view/view_gesture.h"
#include "core/view/wheel_zoom.h"
#include "core/view/zoom_steps.h"
#include "platform/fpenv.h"

namespace {

using Quad = __float128;

// 2^(t/32) for 0 <= t < 32 in 113-bit arithmetic: Newton's iteration for
// y^32 = 2^t from above, which only needs the basic operations (no library
// function that might share the code under test's approximations).
Quad ComputedRootOfTwo(int t)
{
    const Quad target = static_cast<Quad>(std::ldexp(1.0, t));
    Quad y = 2;
    for (int i = 0; i < 200; ++i) {
        Quad power = 1;
        for (int k = 0; k < 31; ++k)
            power *= y;
        y -= (power * y - target) / (32 * power);
    }
    return y;
}

Quad RootOfTwo(int t)
{
    static const std::array<Quad, 32> roots = [] {
        std::array<Quad, 32> r{};
        for (int i = 0; i < 32; ++i)
            r[i] = ComputedRootOfTwo(i);
        return r;
    }();
    return roots[t];
}

// h · 2^(−s/32) in 113-bit arithmetic (the power of two scaled exactly):
// rounding it to double or extended gives the correctly rounded result
// unless it lies within 2^−48 units of a midpoint, which the fixed cases
// below do not.
Quad ScaledQuad(long double h, int eighths)
{
    const int minusS = -eighths;
    int a = minusS / 32;
    int t = minusS % 32;
    if (t < 0) {
        t += 32;
        --a;
    }
    Quad x = static_cast<Quad>(h) * RootOfTwo(t);
    for (; a > 0; --a)
        x *= 2;
    for (; a < 0; ++a)
        x /= 2;
    return x;
}

class SmoothZoomTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

} // namespace

TEST_F(SmoothZoomTest, HalfWidthsAreTheExactValuesRoundedOnce)
{
    std::mt19937_64 random(20240104);
    std::uniform_int_distribution<int> steps(-300, 300);
    std::uniform_int_distribution<int> exponents(-60, 60);
    std::uniform_real_distribution<double> fractions(1.0, 2.0);
    for (int i = 0; i < 20000; ++i) {
        const double h = std::ldexp(fractions(random), exponents(random));
        const int s = steps(random);
        const Quad exact = ScaledQuad(h, s);
        ASSERT_EQ(ZoomedHalfWidth(h, s), static_cast<double>(exact)) << h << " " << s;
        const long double hx = std::ldexp(static_cast<long double>(fractions(random)), exponents(random));
        ASSERT_EQ(ZoomedHalfWidth(hx, s), static_cast<long double>(ScaledQuad(hx, s))) << static_cast<double>(hx);
    }
}

TEST_F(SmoothZoomTest, WholeOctavesAreExactAndFractionsGoBack)
{
    for (const double h : {2.0, 3.0, 0.1, std::ldexp(1.0, -1000)}) {
        EXPECT_EQ(ZoomedHalfWidth(h, 32), h / 2);
        EXPECT_EQ(ZoomedHalfWidth(h, -32), h * 2);
        EXPECT_EQ(ZoomedHalfWidth(h, 64), h / 4);
        EXPECT_EQ(ZoomedHalfWidth(h, 0), h);
    }
    // One notch in from the start: 2 · 2^(−1/4), the label's 237,84 %.
    EXPECT_EQ(ZoomedHalfWidth(2.0, 8), static_cast<double>(ScaledQuad(2.0, 8)));
    EXPECT_NEAR(ZoomedHalfWidth(2.0, 8), 1.681792830507429, 1e-15);
    EXPECT_EQ(ZoomedHalfWidth(2.0L, 32), 1.0L);
    EXPECT_EQ(ZoomedHalfWidth(0.0, 8), 0.0);
    EXPECT_EQ(ZoomedHalfWidth(0.0L, -8), 0.0L);
}

TEST_F(SmoothZoomTest, TheRangesEndsAsHalvingAndDoublingEndThem)
{
    const double tiny = std::ldexp(1.0, -1074);
    EXPECT_EQ(ZoomedHalfWidth(tiny, 32), 0.0);                 // the tie 2^−1075 rounds to even
    EXPECT_EQ(ZoomedHalfWidth(std::ldexp(3.0, -1074), 32), std::ldexp(2.0, -1074)); // 1.5 ulp: to even
    EXPECT_EQ(ZoomedHalfWidth(tiny, 8), tiny);                  // 2^(−1/4) ulp rounds to the ulp
    EXPECT_EQ(ZoomedHalfWidth(tiny, 40), 0.0);                  // below half an ulp
    EXPECT_EQ(ZoomedHalfWidth(std::ldexp(1.0, -1040), 8), static_cast<double>(ScaledQuad(std::ldexp(1.0, -1040), 8)));
    EXPECT_EQ(ZoomedHalfWidth(std::ldexp(1.0, 1023), -31), static_cast<double>(ScaledQuad(std::ldexp(1.0, 1023), -31)));
    EXPECT_THROW(ZoomedHalfWidth(std::ldexp(1.0, 1023), -32), EOverflow);
    EXPECT_THROW(ZoomedHalfWidth(std::ldexp(1.9, 1023), -8), EOverflow);
    EXPECT_EQ(ZoomedHalfWidth(std::ldexp(1.0, 1023), -8), static_cast<double>(ScaledQuad(std::ldexp(1.0, 1023), -8)));
    EXPECT_THROW(ZoomedHalfWidth(std::ldexp(1.9L, 16383), -8), EOverflow);
    EXPECT_EQ(ZoomedHalfWidth(std::ldexp(1.0L, 16383), -8),
              static_cast<long double>(ScaledQuad(std::ldexp(1.0L, 16383), -8)));
    EXPECT_EQ(ZoomedHalfWidth(std::ldexp(1.0L, -16440), 8),
              static_cast<long double>(ScaledQuad(std::ldexp(1.0L, -16440), 8)));
}

TEST_F(SmoothZoomTest, FourNotchesAtTheCentreHalveTheViewAboutIt)
{
    const TPlotView plot = WheelZoomedView({0.0, 0.0, 2.0}, 240, 240, 480, 480, rmTopDown, 32);
    EXPECT_TRUE(SameBits(plot, TPlotView{0.0, 0.0, 1.0}));
    // The Euler plotters' centre is drawn at row 241.
    const TPlotView euler = WheelZoomedView({0.0, 0.0, 2.0}, 240, 241, 480, 480, rmBottomUp, 32);
    EXPECT_TRUE(SameBits(euler, TPlotView{0.0, 0.0, 1.0}));
    const TPaneView pane = WheelZoomedView(TPaneView{-0.5L, 0.0L, 2.0L}, 190, 190, 380, 380, 32);
    EXPECT_TRUE(SameBits(pane, TPaneView{-0.5L, 0.0L, 1.0L}));
    // Out again: back to the start exactly.
    EXPECT_TRUE(SameBits(WheelZoomedView(pane, 190, 190, 380, 380, -32), TPaneView{-0.5L, 0.0L, 2.0L}));
}

TEST_F(SmoothZoomTest, ThePointUnderThePointerStaysUnderIt)
{
    struct Case {
        int x, y, eighths;
        TRowMapping mapping;
    };
    const TPlotView base{0.3, -0.7, 0.25};
    for (const Case c : {Case{0, 0, 8, rmTopDown}, Case{479, 13, -5, rmTopDown}, Case{100, 400, 37, rmBottomUp},
                         Case{-20, 500, 3, rmBottomUp}}) {
        const TPlotView zoomed = WheelZoomedView(base, c.x, c.y, 480, 480, c.mapping, c.eighths);
        EXPECT_EQ(zoomed.HalfWidth, ZoomedHalfWidth(base.HalfWidth, c.eighths));
        const TComplex before = PixelToPoint(base, c.x, c.y, 480, 480, c.mapping);
        const TComplex after = PixelToPoint(zoomed, c.x, c.y, 480, 480, c.mapping);
        // Up to the roundings of the mapping: far below a pixel's spacing.
        EXPECT_NEAR(after.re, before.re, 1e-15) << c.x;
        EXPECT_NEAR(after.im, before.im, 1e-15) << c.y;
    }
    const TPaneView pane{-0.75L, 0.1L, 0.01L};
    const TPaneView zoomed = WheelZoomedView(pane, 37, 301, 380, 380, 11);
    const TExtComplex before = PixelToPoint(pane, 37, 301, 380, 380);
    const TExtComplex after = PixelToPoint(zoomed, 37, 301, 380, 380);
    EXPECT_NEAR(static_cast<double>(after.re - before.re), 0.0, 1e-18);
    EXPECT_NEAR(static_cast<double>(after.im - before.im), 0.0, 1e-18);
    // A zero half-width does not move.
    EXPECT_TRUE(SameBits(WheelZoomedView(TPlotView{1.0, 2.0, 0.0}, 5, 5, 480, 480, rmTopDown, 8),
                         TPlotView{1.0, 2.0, 0.0}));
}

TEST_F(SmoothZoomTest, PansMoveByWholePixelsAndKeepTheOtherAxis)
{
    // An eighth of the start picture: 60 pixels of 4/480.
    EXPECT_TRUE(SameBits(PannedView(kStartView, 60, 0, 480, 480, rmTopDown), TPlotView{0.5, 0.0, 2.0}));
    // Up on the screen: smaller imaginary parts in the Newton plotters,
    // larger ones in the Euler plotters, whose rows grow upwards.
    EXPECT_TRUE(SameBits(PannedView(kStartView, 0, -60, 480, 480, rmTopDown), TPlotView{0.0, -0.5, 2.0}));
    EXPECT_TRUE(SameBits(PannedView(kStartView, 0, -60, 480, 480, rmBottomUp), TPlotView{0.0, 0.5, 2.0}));
    EXPECT_TRUE(SameBits(PannedView(TPlotView{-0.0, 1e-30, 2.0}, 0, 0, 480, 480, rmTopDown), TPlotView{-0.0, 1e-30, 2.0}));
    const TPaneView pane = PannedView(TPaneView{-0.5L, 0.0L, 2.0L}, -47, 1, 380, 380);
    const long double spacing = 4.0L / 380;
    EXPECT_EQ(pane.CenterRe, spacing * -47 + -0.5L);
    EXPECT_EQ(pane.CenterIm, spacing);
    EXPECT_EQ(pane.HalfWidth, 2.0L);
    EXPECT_THROW(PannedView(TPlotView{0.0, 0.0, std::ldexp(1.0, 1023)}, 480, 0, 480, 480, rmTopDown), EOverflow);
}

TEST_F(SmoothZoomTest, GesturesCountFromTheirBaseAndEndAfterAPause)
{
    const auto zoom = [](const TPaneView& base, int x, int y, int total, int) {
        return WheelZoomedView(base, x, y, 380, 380, total);
    };
    ViewGesture<TPaneView> gesture;
    TPaneView view{-0.5L, 0.0L, 2.0L};
    // Eight eighths at a time and then two halves of a notch, 100 ms apart:
    // one gesture, and from its base four notches halve exactly.
    for (const auto& [eighths, ms] : {std::pair{8, 0}, {8, 100}, {8, 200}, {4, 300}, {4, 350}})
        view = gesture.Add(view, {0, ms, 100, 50, eighths, 0}, zoom);
    const unsigned id = gesture.Id();
    EXPECT_EQ(view.HalfWidth, 1.0L);
    EXPECT_TRUE(SameBits(view, zoom(TPaneView{-0.5L, 0.0L, 2.0L}, 100, 50, 32, 0)));
    // Half a second later: a new gesture from the view reached.
    const TPaneView again = gesture.Add(view, {0, 850, 100, 50, 8, 0}, zoom);
    EXPECT_NE(gesture.Id(), id);
    EXPECT_TRUE(SameBits(again, zoom(view, 100, 50, 8, 0)));
    // Another pixel within the gesture: the same gesture, counted from there.
    const unsigned second = gesture.Id();
    const TPaneView moved = gesture.Add(again, {0, 900, 10, 10, 8, 0}, zoom);
    EXPECT_EQ(gesture.Id(), second);
    EXPECT_TRUE(SameBits(moved, zoom(again, 10, 10, 8, 0)));
    // Another channel (the keys) is another gesture.
    gesture.Add(moved, {1, 950, 0, 0, 1, 0}, [](const TPaneView& base, int, int, int, int) { return base; });
    EXPECT_NE(gesture.Id(), second);
}

TEST_F(SmoothZoomTest, WheelAnglesAreTakenInEighthsOfANotch)
{
    WheelEighths wheel;
    EXPECT_EQ(wheel.Take(120), 8);
    EXPECT_EQ(wheel.Take(10), 0); // a high-resolution wheel's small turns
    EXPECT_EQ(wheel.Take(10), 1); // add up: 20 = one eighth and 5 left
    EXPECT_EQ(wheel.Take(25), 2);
    EXPECT_EQ(wheel.Take(-10), 0); // turning back drops what was left
    EXPECT_EQ(wheel.Take(-5), -1);
    EXPECT_EQ(wheel.Take(-240), -16);
}
