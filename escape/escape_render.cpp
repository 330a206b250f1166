#include "escape/escape_render.h"

#include <span>

#include "core/render/row_kernel_choice.h"
#include "core/render/row_render.h"
#include "escape/count_colour.h"
#include "escape/escape_plan.h"
#include "escape/escape_rows.h"
#include "escape/mirror_rows.h"

namespace {

// The plain one-pixel loop of a render, one row at a time for RenderRows;
// `count` gives the count of a point and runs its own checks.
template <class Count>
void RenderCounts(const TPaneView& view, const Picture& strip, Picture& picture, int threads, Count count)
{
    const int width = picture.width;
    const int height = picture.height;
    RenderRows(
        picture,
        [view, &strip, width, height, count](int y, std::span<TColor> row, int& done) {
            for (int x = 0; x < width; ++x) {
                row[x] = CountColour(strip, count(view, x, y, width, height));
                done = x + 1;
            }
        },
        threads);
}

// A picture of `view` by `plan` (escape/escape_plan.h).
void RenderPlannedView(const EscapePlan& plan, const TPaneView& view, const Picture& strip, Picture& picture,
                       int threads)
{
    if (plan.referenceLoops) {
        if (plan.julia)
            RenderJuliaViewReference(plan.c, view, strip, picture, threads);
        else
            RenderMandelViewReference(view, strip, picture, threads);
        return;
    }
    const int width = picture.width;
    const int height = picture.height;
    MirrorRows mirror(view, plan.mirrorRows, picture);
    RenderChosenRows(
        picture,
        [&](int y, std::span<TColor> row, int& done, RowKernelChoice& choice) {
            if (mirror.TryCopy(y, row, done))
                return;
            RenderEscapeRow(plan, view, y, width, height, strip, row, done, choice);
            mirror.Finished(y);
        },
        threads, plan.julia ? RowFamily::Julia : RowFamily::Mandelbrot);
}

} // namespace

void RenderMandelView(const TPaneView& view, const Picture& strip, Picture& picture, int threads)
{
    RenderPlannedView(MandelPlan(view), view, strip, picture, threads);
}

void RenderJuliaView(TExtComplex c, const TPaneView& view, const Picture& strip, Picture& picture, int threads)
{
    RenderPlannedView(JuliaPlan(c, view), view, strip, picture, threads);
}

void RenderMandelViewReference(const TPaneView& view, const Picture& strip, Picture& picture, int threads)
{
    RenderCounts(view, strip, picture, threads, [](const TPaneView& v, int x, int y, int w, int h) {
        return RunChecked([&](auto check) {
            using P = decltype(check);
            return MandelCount<P>(PixelToPoint<P>(v, x, y, w, h));
        });
    });
}

void RenderJuliaViewReference(TExtComplex c, const TPaneView& view, const Picture& strip, Picture& picture,
                              int threads)
{
    RenderCounts(view, strip, picture, threads, [c](const TPaneView& v, int x, int y, int w, int h) {
        return RunChecked([&](auto check) {
            using P = decltype(check);
            return JuliaCount<P>(c, PixelToPoint<P>(v, x, y, w, h));
        });
    });
}

// With |h|, |centre| and |c| at most B = 2^64 in each part, nothing can fault:
//  * a point is ((2h/W)·x − h) + centre with 0 <= x < W, so each part lies
//    within 4B; no operation divides by zero (W, H >= 1) or overflows;
//  * the first iterate is the point itself (Mandelbrot), or z0² + c with z0
//    the point (Julia), within 32B² + B; every later one is formed only from
//    an iterate whose modulus lay below 4, so it lies within 32 + 4B;
//  * so every square, sum and modulus stays below 2^270, far from the
//    extended range (2^16384), and the Mandelbrot test's modulus rounded to
//    double below 2^68, far from the double range (2^1024); no operand is
//    ever infinite or NaN, so no operation is invalid.
// Anything else (NaN included) counts as may fail.
bool EscapeRenderMayFail(const TPaneView& view, TExtComplex c)
{
    constexpr long double kBound = 0x1p64L;
    for (long double v : {view.HalfWidth, view.CenterRe, view.CenterIm, c.re, c.im})
        if (!(v >= -kBound && v <= kBound))
            return true;
    return false;
}
