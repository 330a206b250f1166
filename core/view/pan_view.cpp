/*
 * Both overloads copy the base, compute each shifted centre coordinate under RunChecked and return
 * the copy, so the caller keeps its base even when the arithmetic throws.
 */
#include "core/view/pan_view.h"

TPlotView PannedView(const TPlotView& base, int dx, int dy, int width, int height, TRowMapping mapping)
{
    // Rows grow upwards under rmBottomUp, so a downward dy counts negatively: dy = 3 gives rows =
    // -3.
    const int rows = mapping == rmBottomUp ? -dy : dy;
    TPlotView view = base;
    RunChecked([&](auto check) {
        using P = decltype(check);
        const long double h = base.HalfWidth;
        const long double spanRe = P::Op(2.0L * h);
        // Adding a zero shift would turn a centre of -0 into +0.
        if (dx != 0)
            view.CenterRe =
                StoreDouble<P>(P::Op(base.CenterRe + P::Op(spanRe * P::Op(static_cast<long double>(dx) / width))));
        if (rows != 0)
            view.CenterIm =
                StoreDouble<P>(P::Op(base.CenterIm + P::Op(spanRe * P::Op(static_cast<long double>(rows) / height))));
        return 0;
    });
    return view;
}

TPaneView PannedView(const TPaneView& base, int dx, int dy, int width, int height)
{
    TPaneView view = base;
    RunChecked([&](auto check) {
        using P = decltype(check);
        const long double h = base.HalfWidth;
        if (dx != 0)
            view.CenterRe = P::Op(base.CenterRe + P::Op(P::Op(P::Op(h * 2) / width) * dx));
        // With h = 2, height = 512 and dy = 128 the spacing is 1/128 and the shift 1.
        if (dy != 0)
            view.CenterIm = P::Op(base.CenterIm + P::Op(P::Op(P::Op(h * 2) / height) * dy));
        return 0;
    });
    return view;
}
