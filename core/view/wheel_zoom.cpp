/*
 * Both overloads find the point under the pointer, round the new half-width, then move a copy's
 * centre towards that point inside RunChecked, so a fault throws before the copy is returned.
 */
#include "core/view/wheel_zoom.h"

#include "core/view/zoom_steps.h"

namespace {

// p + (c − p) · ratio, each operation rounded to extended.
template <class P>
long double MovedTowards(long double p, long double c, long double ratio)
{
    return P::Op(p + P::Op(P::Op(c - p) * ratio));
}

} // namespace

TPlotView WheelZoomedView(const TPlotView& base, int x, int y, int width, int height, TRowMapping mapping,
                          int eighths)
{
    // A zero half-width would make the ratio 0/0; with zero eighths, p + (c − p) could still shift
    // the centre by rounding.
    if (base.HalfWidth == 0 || eighths == 0)
        return base;
    const TComplex p = PixelToPoint(base, x, y, width, height, mapping);
    TPlotView view = base;
    view.HalfWidth = ZoomedHalfWidth(base.HalfWidth, eighths);
    RunChecked([&](auto check) {
        using P = decltype(check);
        // Divides the already rounded half-width, so the centre fits the stored scale: from 2 to 1
        // the ratio is 0.5, and p = 1, c = 0 give 0.5.
        const long double ratio = P::Op(static_cast<long double>(view.HalfWidth) / base.HalfWidth);
        view.CenterRe = StoreDouble<P>(MovedTowards<P>(p.re, base.CenterRe, ratio));
        view.CenterIm = StoreDouble<P>(MovedTowards<P>(p.im, base.CenterIm, ratio));
        return 0;
    });
    return view;
}

TPaneView WheelZoomedView(const TPaneView& base, int x, int y, int width, int height, int eighths)
{
    if (base.HalfWidth == 0 || eighths == 0)
        return base;
    const TExtComplex p = PixelToPoint(base, x, y, width, height);
    TPaneView view = base;
    view.HalfWidth = ZoomedHalfWidth(base.HalfWidth, eighths);
    RunChecked([&](auto check) {
        using P = decltype(check);
        const long double ratio = P::Op(view.HalfWidth / base.HalfWidth);
        // No StoreDouble here: the extended sum is the last rounding.
        view.CenterRe = MovedTowards<P>(p.re, base.CenterRe, ratio);
        view.CenterIm = MovedTowards<P>(p.im, base.CenterIm, ratio);
        return 0;
    });
    return view;
}
