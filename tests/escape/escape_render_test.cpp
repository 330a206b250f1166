// Whole escape-time pictures. One table of views runs on every row kernel
// (x87, the AVX-512 lanes, the measured choice between them, the plain
// one-pixel rows) against the reference loop for 1 to 3 threads: the same
// pixels and the same first fault. The reference loop itself is checked
// against a pixel loop written here, and the pane view's mapping and colours
// and the views that cannot fail are pinned.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lanes/lane_stats.h"
#include "core/render/render_switches.h"
#include "core/render/row_kernel_choice.h"
#include "core/render/row_render.h"
#include "escape/count_colour.h"
#include "escape/escape.h"
#include "escape/escape_render.h"
#include "escape/escape_plan.h"
#include "escape/escape_rows.h"
#include "escape/mirror_rows.h"
#include "platform/cpu_features.h"
#include "platform/errors.h"
#include "platform/fpenv.h"
#include "tests/support/float_environment.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Outcome;
using test_support::Pow2;
using test_support::RenderOutcome;

// The explorer's start views and pane size.
constexpr TPaneView kMandelStart{-0.5L, 0.0L, 2.0L};
constexpr TPaneView kJuliaStart{0.0L, 0.0L, 2.0L};
constexpr int kPane = 380;

struct ViewCase {
    std::string what;
    bool julia;
    TExtComplex c; // Julia's parameter
    TPaneView view;
    int width, height;
    FloatFault fault;
};

ViewCase Mandel(const char* what, TPaneView view, int width, int height, FloatFault fault = FloatFault::None)
{
    return {std::string("Mandelbrot ") + what, false, {}, view, width, height, fault};
}

ViewCase Julia(const char* what, TExtComplex c, TPaneView view, int width, int height,
               FloatFault fault = FloatFault::None)
{
    return {std::string("Julia ") + what, true, c, view, width, height, fault};
}

std::vector<ViewCase> Views()
{
    constexpr FloatFault kOverflow = FloatFault::Overflow;
    const long double h = Pow2(1023);
    const long double j = Pow2(4096);
    const long double halfDoubleMax = static_cast<long double>(std::numeric_limits<double>::max()) / 2;
    return {
        // The start view at pane size and in thin pictures (one lane pair,
        // fewer pixels than a vector group); zooms on the boundary, down to
        // 2^-60, where neighbouring points differ only in the bits the
        // extended format adds to a double; a view far outside.
        Mandel("start, pane size", kMandelStart, kPane, kPane),
        Mandel("start", kMandelStart, 97, 61),
        Mandel("start, one column", kMandelStart, 1, 40),
        Mandel("start, two columns", kMandelStart, 2, 30),
        Mandel("start, three rows", kMandelStart, 9, 3),
        Mandel("boundary zoom", {-0.7435L, 0.1314L, Pow2(-10)}, 97, 61),
        Mandel("zoom 2^-52", {-0.743643887037151L, 0.131825904205330L, Pow2(-52)}, 97, 61),
        Mandel("zoom 2^-56", {-0.10109636384562L, 0.95628651080914L, Pow2(-56)}, 97, 61),
        Mandel("zoom 2^-60", {-1.7497591451303665L, 0.0L, Pow2(-60)}, 97, 61),
        Mandel("cusp zoom", {0.2500000000000000001L, 0.0L, Pow2(-40)}, 97, 61),
        Mandel("far outside", {100.0L, -100.0L, 2.0L}, 67, 45),
        // Views dominated by interiors, whose orbits are proven trapped on
        // the way, and by the boundaries of components, where no proof may
        // be given: the cardioid, the period-2 disk, the points where the
        // multiplier is -1 (-3/4, -5/4) and the cusp's neighbourhood.
        Mandel("cardioid close-up", {-0.5L, 0.0L, 0.5L}, 97, 61),
        Mandel("period-2 disk", {-1.0L, 0.0L, 0.3L}, 97, 61),
        Mandel("around -3/4", {-0.75L, 0.0L, Pow2(-20)}, 97, 61),
        Mandel("around -5/4", {-1.25L, 0.0L, Pow2(-24)}, 97, 61),
        Mandel("around the cusp", {0.25L, 0.0L, Pow2(-12)}, 97, 61),
        // Rows mirrored in the real axis: an even and an odd height, a
        // centre just off the axis (where rows whose imaginary parts are
        // still exact negations may be mirrored, and no others).
        Mandel("start, 800 rows", kMandelStart, 13, 800),
        Mandel("start, 601 rows", kMandelStart, 11, 601),
        Mandel("just off the axis", {-0.5L, Pow2(-60), 0.5L}, 11, 600),
        Julia("c = 0, 800 rows", {0, 0}, kJuliaStart, 13, 800),
        Julia("c real, off centre", {-1, 0}, {0.1L, 0.0L, 1.5L}, 11, 600),
        Julia("c barely off the axis", {-1, Pow2(-80)}, kJuliaStart, 11, 600),

        // c = 0 (inner points fall below the lanes' range and finish on
        // x87), also with negative zeros, and tiny non-zero parts of c.
        Julia("c = 0", {0, 0}, kJuliaStart, 160, 160),
        Julia("c = -0 - 0i", {-0.0L, -0.0L}, {0.3L, 0.2L, 0.9L}, 61, 47),
        Julia("tiny c.re", {Pow2(-300), 0}, {0.3L, 0.2L, 0.9L}, 61, 47),
        Julia("tiny c.im", {0, Pow2(-390)}, {0.0L, 0.0L, 1.0L}, 61, 47),
        Julia("start", {-0.7526L, 0.2105L}, kJuliaStart, 160, 160),
        Julia("c = -1 (a 2-cycle attracts)", {-1, 0}, kJuliaStart, 97, 61),
        Julia("c next to the cusp", {0.2499L, 0}, {0.5L, 0.0L, 0.25L}, 97, 61),
        Julia("zoom 2^-8", {-0.7526L, 0.2105L}, {0.1L, -0.2L, Pow2(-8)}, 59, 43),
        Julia("start, pane size", {-0.8L, 0.156L}, kJuliaStart, kPane, kPane),
        Julia("zoom 2^-30", {0.285L, 0.01L}, {0.1L, -0.2L, Pow2(-30)}, 83, 57),
        Julia("zoom 2^-58", {-0.74543L, 0.11301L}, {0.0L, 0.0L, Pow2(-58)}, 83, 57),
        Julia("clamped pick", {-5, -5}, kJuliaStart, 40, 40),
        Julia("unclamped pick", {-8.5L, -8}, {0, 0, 16}, 59, 43),
        Julia("z0 = 4i never tested", {16, 0}, {0, 4, 2}, 40, 40),

        // Pixels on both sides of 2^400 and of 2^-400, the ends of the
        // lanes' working range, in one row.
        Mandel("across 2^400", {0, 0, Pow2(401)}, 41, 29),
        Mandel("across 2^-400", {0, 0, Pow2(-399)}, 41, 29),
        Mandel("across 2^-400, off centre", {Pow2(-400), 0, Pow2(-401)}, 41, 29),
        Julia("across 2^-400", {0, 0}, {0, 0, Pow2(-395)}, 41, 29),
        Julia("across 2^400 squared", {0, 0}, {0, 0, Pow2(202)}, 41, 29),
        Julia("c.im below the range", {0.0L, Pow2(-420)}, {0, 0, 2}, 41, 29),

        // Faults. Moduli beyond the double range (the Mandelbrot test's
        // rounding overflows): after 1030 zoom-outs, and in the lower right,
        // from a row in the middle on. Further out the squares leave the
        // extended range; for Julia where |z0| exceeds about 2^4096, or at
        // once for a huge c. Moduli beyond the double range are harmless to
        // Julia.
        Mandel("1030 zoom-outs", {-0.5L, 0, Pow2(1031)}, 40, 40, kOverflow),
        Mandel("lower right beyond 2^1024", {h, h, h}, 40, 40, kOverflow),
        Mandel("lower half beyond the double range", {0, halfDoubleMax, halfDoubleMax}, 37, 29, kOverflow),
        Mandel("squares beyond the extended range", {0, 0, 1e3000L}, 9, 9, kOverflow),
        Julia("squares beyond the extended range", {0, 0}, {0.9L * j, 0.9L * j, j}, 31, 23, kOverflow),
        Julia("huge c", {1e2500L, 0}, kJuliaStart, 5, 5, kOverflow),
        Julia("first pixel overflows", {0, 0}, {0, 0, 1e3000L}, 8, 8, kOverflow),
        Julia("moduli beyond the double range", {0, 0}, {0, 0, 1e400L}, 13, 11),
    };
}

// A strip whose every column has its own colour, so that a wrong count shows.
const Picture& Strip()
{
    static const Picture strip = test_support::StripWithColourPerColumn();
    return strip;
}

void RenderReference(const ViewCase& v, Picture& picture, int threads)
{
    if (v.julia)
        RenderJuliaViewReference(v.c, v.view, Strip(), picture, threads);
    else
        RenderMandelViewReference(v.view, Strip(), picture, threads);
}

// ---- Every kernel against the reference loop ----------------------------------------

// X87, Vector and Auto go through the renders as the programs call them, with
// the process's kernel set; Reference stands for the plain one-pixel rows of
// the row kernels (the checked reference loops themselves are what they are
// compared with).
class EveryKernel : public test_support::PerKernelTest {
protected:
    void Render(const ViewCase& v, Picture& picture, int threads)
    {
        if (GetParam() != RowKernel::Reference) {
            if (v.julia)
                RenderJuliaView(v.c, v.view, Strip(), picture, threads);
            else
                RenderMandelView(v.view, Strip(), picture, threads);
            return;
        }
        RowKernelChoice plain(RowKernel::Reference);
        const int width = picture.width;
        const int height = picture.height;
        const EscapePlan plan = v.julia ? JuliaPlan(v.c, v.view) : MandelPlan(v.view);
        RenderRows(
            picture,
            [&](int y, std::span<TColor> row, int& done) {
                RenderEscapeRow(plan, v.view, y, width, height, Strip(), row, done, plain);
            },
            threads);
    }
};

TEST_P(EveryKernel, ViewsLikeTheReferenceLoop)
{
    for (const ViewCase& v : Views()) {
        SCOPED_TRACE(v.what);
        const Picture before = test_support::NumberedPicture(v.width, v.height);
        const RenderOutcome want = Outcome(before, [&](Picture& p) { RenderReference(v, p, 1); });
        EXPECT_EQ(want.fault, v.fault);
        for (int threads : {1, 2, 3}) {
            const RenderOutcome got = Outcome(before, [&](Picture& p) { Render(v, p, threads); });
            EXPECT_EQ(got.fault, want.fault) << threads << " threads";
            EXPECT_EQ(got.picture.pixels, want.picture.pixels)
                << threads << " threads: " << test_support::FirstDifference(got.picture, want.picture);
        }
        EXPECT_FALSE(FloatFaultPending());
    }
    // The kernel under test is the one that ran: only the lanes count lane
    // steps, and the views reach the steps and pixels they hand to x87.
    const LaneStats lanes = LaneTotals();
    if (GetParam() == RowKernel::Vector) {
        EXPECT_GT(lanes.laneSteps, 0u);
        EXPECT_GT(lanes.x87Steps, 0u);
        EXPECT_GT(lanes.x87Pixels, 0u);
    } else if (GetParam() != RowKernel::Auto) {
        EXPECT_EQ(lanes.laneSteps, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel,
                         ::testing::Values(RowKernel::X87, RowKernel::Vector, RowKernel::Auto, RowKernel::Reference),
                         test_support::KernelTestName);

// ---- The reference loop ----------------------------------------------------------------

// The render written out here one pixel at a time: the count of each point,
// its colour, and at the first fault the pixel's index (the pixel count when
// none fails), every later pixel as it was.
struct PixelLoopResult {
    RenderOutcome outcome;
    std::size_t failing = 0;
};

PixelLoopResult PixelLoop(const ViewCase& v, const Picture& before)
{
    PixelLoopResult result{{before, FloatFault::None}, before.pixels.size()};
    Picture& picture = result.outcome.picture;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            try {
                const TExtComplex z = PixelToPoint(v.view, x, y, picture.width, picture.height);
                SetPixel(picture, x, y, CountColour(Strip(), v.julia ? JuliaCount(v.c, z) : MandelCount(z)));
            } catch (const EMathError& error) {
                ClearFloatFlags();
                result.outcome.fault = FaultOf(error);
                result.failing = static_cast<std::size_t>(y) * picture.width + x;
                return result;
            }
        }
    return result;
}

TEST(ReferenceLoop, FollowsThePixelLoopForAnyNumberOfThreads)
{
    for (const ViewCase& v : Views()) {
        SCOPED_TRACE(v.what);
        const Picture before = test_support::NumberedPicture(v.width, v.height);
        const RenderOutcome want = PixelLoop(v, before).outcome;
        for (int threads : {1, 3}) {
            const RenderOutcome got = Outcome(before, [&](Picture& p) { RenderReference(v, p, threads); });
            EXPECT_EQ(got.fault, want.fault) << threads << " threads";
            EXPECT_EQ(got.picture.pixels, want.picture.pixels)
                << threads << " threads: " << test_support::FirstDifference(got.picture, want.picture);
        }
    }
}

// Where the first faults lie: |(39 + 9i)·2^1024/40| is the first modulus
// beyond the double range in row order; a Julia view whose top left corner
// already overflows keeps every pixel.
TEST(ReferenceLoop, FirstFaultsWhereTheArithmeticSays)
{
    const long double h = Pow2(1023);
    const PixelLoopResult lowerRight =
        PixelLoop(Mandel("", {h, h, h}, 40, 40), test_support::NumberedPicture(40, 40));
    EXPECT_EQ(lowerRight.outcome.fault, FloatFault::Overflow);
    EXPECT_EQ(lowerRight.failing, 9u * 40 + 39);

    const Picture before = test_support::NumberedPicture(8, 8);
    const PixelLoopResult corner = PixelLoop(Julia("", {0, 0}, {0, 0, 1e3000L}, 8, 8), before);
    EXPECT_EQ(corner.failing, 0u);
    EXPECT_EQ(corner.outcome.picture.pixels, before.pixels);
}

// ---- The pane view ----------------------------------------------------------------------

TEST(PixelToPoint, EdgesAndCentre)
{
    const TExtComplex corner = PixelToPoint(kMandelStart, 0, 0, kPane, kPane);
    EXPECT_EQ(corner.re, -2.5L);
    EXPECT_EQ(corner.im, -2.0L);
    const TExtComplex centre = PixelToPoint(kMandelStart, 800, 800, 1600, 1600);
    EXPECT_EQ(centre.re, -0.5L);
    EXPECT_EQ(centre.im, 0.0L);
    // Rows grow downwards in the imaginary part; the far edges are not reached.
    const TExtComplex last = PixelToPoint(kMandelStart, 379, 379, kPane, kPane);
    EXPECT_LT(last.re, 1.5L);
    EXPECT_GT(last.im, 1.9L);
    EXPECT_LT(last.im, 2.0L);
}

// Colours come from row 0 of the strip; counts beyond a narrow strip, an
// empty strip and a no-colour value paint black.
TEST(CountColour, RowZeroAndBlackBeyondTheStrip)
{
    Picture narrow = test_support::StripWithColourPerColumn(100, 2);
    for (int x = 0; x < narrow.width; ++x)
        SetPixel(narrow, x, 1, 0x00123456);
    EXPECT_EQ(CountColour(narrow, 99), narrow.At(99, 0));
    EXPECT_EQ(CountColour(narrow, 100), clBlack);
    EXPECT_EQ(CountColour(Picture{}, 0), clBlack);
    Picture strip = test_support::StripWithColourPerColumn();
    strip.pixels[7] = clNone;
    EXPECT_EQ(CountColour(strip, 7), clBlack);
    EXPECT_EQ(CountColour(strip, 300), strip.At(255, 0));
}

// Which rows are copied from their mirror: only rows whose imaginary parts
// are exact negations of a finished row's, only in symmetric pictures that
// cannot fail, only with the shortcuts on.
TEST(MirrorRows, CopiesOnlyExactMirrorsOfFinishedRows)
{
    Picture picture = MakeWhitePicture(3, 800);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.Row(y)[x] = static_cast<TColor>(y);
    const auto copied = [&](const MirrorRows& mirror) {
        std::vector<TColor> row(3);
        int copies = 0;
        for (int y = 0; y < picture.height; ++y) {
            int done = 0;
            if (mirror.TryCopy(y, row, done)) {
                ++copies;
                EXPECT_GT(y, picture.height / 2);
                EXPECT_EQ(done, 3);
                const long double im = PixelToPoint(kMandelStart, 0, y, 1, picture.height).im;
                const long double partner = PixelToPoint(kMandelStart, 0, static_cast<int>(row[0]), 1, picture.height).im;
                EXPECT_EQ(im, -partner);
                EXPECT_EQ(static_cast<int>(row[0]), picture.height - y);
            }
        }
        return copies;
    };
    MirrorRows mirror(kMandelStart, true, picture);
    EXPECT_EQ(copied(mirror), 0); // nothing finished yet
    for (int y = 0; y <= picture.height / 2; ++y)
        mirror.Finished(y);
    EXPECT_GT(copied(mirror), 100);

    const auto allFinished = [&](MirrorRows&& m) {
        for (int y = 0; y < picture.height; ++y)
            m.Finished(y);
        return copied(m);
    };
    EXPECT_EQ(allFinished(MirrorRows(kMandelStart, false, picture)), 0);
}

// The plans mirror rows only where conjugate points have the same counts and
// the view cannot fault, and only with the shortcuts on; the reference
// loops take no other way.
TEST(EscapePlan, MirrorsOnlySymmetricViewsThatCannotFault)
{
    EXPECT_TRUE(MandelPlan(kMandelStart).mirrorRows);
    EXPECT_FALSE(MandelPlan({-0.5L, 0, Pow2(70)}).mirrorRows);
    EXPECT_TRUE(JuliaPlan({-1, 0}, kJuliaStart).mirrorRows);
    EXPECT_FALSE(JuliaPlan({-1, 0x1p-60L}, kJuliaStart).mirrorRows);
    SetDecidedPixelShortcuts(false);
    EXPECT_FALSE(MandelPlan(kMandelStart).mirrorRows);
    EXPECT_FALSE(JuliaPlan({-1, 0}, kJuliaStart).mirrorRows);
    SetDecidedPixelShortcuts(true);
    SetRowKernel(RowKernel::Reference);
    const EscapePlan reference = MandelPlan(kMandelStart);
    EXPECT_TRUE(reference.referenceLoops);
    EXPECT_FALSE(reference.mirrorRows || reference.firstIterates || reference.shadows || reference.certificates);
    ResetRowKernel();
}

// The shadows run where they pay, AVX2 laptops included, before the x87
// kernel, whichever kernel is forced; the shortcuts off or plain x86-64
// leave them out.
TEST(EscapePlan, TakesTheShadowsWhereTheyPay)
{
    EXPECT_TRUE(ShadowOrbitsPay(CpuTarget::Avx512));
    EXPECT_TRUE(ShadowOrbitsPay(CpuTarget::Avx2));
    EXPECT_EQ(MandelPlan(kMandelStart).shadows, ShadowOrbitsPay(ActiveCpuTarget()));
    if (ActiveCpuTarget() >= CpuTarget::Avx2) {
        const CpuTarget held = HeldCpuTarget();
        HoldCpuTargetForTest(CpuTarget::Avx2);
        EXPECT_TRUE(MandelPlan(kMandelStart).shadows);
        EXPECT_TRUE(JuliaPlan({-0.1226L, 0.7449L}, kJuliaStart).shadows);
        SetRowKernel(RowKernel::X87);
        EXPECT_TRUE(MandelPlan(kMandelStart).shadows);
        ResetRowKernel();
        SetDecidedPixelShortcuts(false);
        EXPECT_FALSE(MandelPlan(kMandelStart).shadows);
        SetDecidedPixelShortcuts(true);
        HoldCpuTargetForTest(CpuTarget::Baseline);
        EXPECT_FALSE(MandelPlan(kMandelStart).shadows);
        HoldCpuTargetForTest(held);
    }
}

// A render counts as unable to fail only within ±2^64; at the very edge of
// that, with every point and the parameter as far out as allowed, the checked
// reference indeed does not fail, in any corner of the picture.
TEST(EscapeRenderMayFail, OnlyModerateViewsCannotFail)
{
    const long double b = Pow2(64);
    const long double nan = std::nanl("");
    EXPECT_FALSE(EscapeRenderMayFail(kMandelStart, {}));
    EXPECT_FALSE(EscapeRenderMayFail(kJuliaStart, {5, -5}));
    EXPECT_FALSE(EscapeRenderMayFail({-b, b, b}, {-b, b}));
    EXPECT_FALSE(EscapeRenderMayFail({0, 0, Pow2(-16000)}, {}));
    for (const auto& [view, c] : {std::pair{TPaneView{0, 0, 2 * b}, TExtComplex{}},
                                  {TPaneView{-2 * b, 0, 2}, TExtComplex{}},
                                  {TPaneView{0, 2 * b, 2}, TExtComplex{}},
                                  {kJuliaStart, TExtComplex{2 * b, 0}},
                                  {kJuliaStart, TExtComplex{0, -2 * b}},
                                  {TPaneView{0, 0, Pow2(16380)}, TExtComplex{}},
                                  {TPaneView{nan, 0, 2}, TExtComplex{}},
                                  {kJuliaStart, TExtComplex{0, nan}}})
        EXPECT_TRUE(EscapeRenderMayFail(view, c)) << view.CenterRe << " " << view.CenterIm << " " << view.HalfWidth;

    for (const TPaneView view : {TPaneView{b, b, b}, TPaneView{-b, -b, b}}) {
        Picture picture = MakeWhitePicture(7, 5);
        EXPECT_NO_THROW(RenderMandelViewReference(view, Strip(), picture));
        EXPECT_NO_THROW(RenderJuliaViewReference({b, -b}, view, Strip(), picture));
    }
}

} // namespace
