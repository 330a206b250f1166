/*
 * Maps pixels to points of the plane and recentres and rescales the view on a click, running the
 * arithmetic through RunChecked, which hands each lambda its policy type.
 */
#include "core/plot_view.h"

#include "platform/numtext.h"

void ResetView(TPlotView& view)
{
    view = kStartView;
}

TComplex PixelToPoint(const TPlotView& view, int column, int row, int width, int height, TRowMapping mapping)
{
    return RunChecked([&](auto p) { return PixelToPoint<decltype(p)>(view, column, row, width, height, mapping); });
}

void ZoomAtPixel(TPlotView& view, int x, int y, int width, int height, TMouseButton button, TRowMapping mapping)
{
    // The new centre and the new half width are all computed from this value from before the
    // click.
    const long double halfWidth = view.HalfWidth;
    view.CenterRe = RunChecked([&](auto p) {
        using P = decltype(p);
        return StoreDouble<P>(PlotAxisValue<P>(halfWidth, view.CenterRe, x, width));
    });
    view.CenterIm = RunChecked([&](auto p) {
        using P = decltype(p);
        return StoreDouble<P>(PlotAxisValue<P>(halfWidth, view.CenterIm, MappedRow(y, height, mapping), height));
    });
    // The left button halves the half width (2 becomes 1); any other button doubles it (2 becomes
    // 4).
    view.HalfWidth = RunChecked([&](auto p) {
        using P = decltype(p);
        return StoreDouble<P>(button == mbLeft ? P::Op(halfWidth / 2.0L) : P::Op(2.0L * halfWidth));
    });
}

std::string ZoomLabelText(const TPlotView& view, char separator)
{
    const long double percent = RunChecked([&](auto p) {
        using P = decltype(p);
        // Inverse to the half width: 2 gives 1 / 2 * 200 = 100, and 1 gives 200.
        return P::Op(P::Op(1.0L / static_cast<long double>(view.HalfWidth)) * 200.0L);
    });
    return FormatFloat2(percent, separator) + " %";
}
