// The square of the plane a plotter shows, how its pixels map to points, the
// zoom of a mouse click and the zoom label.
//
// Every expression is evaluated in extended precision one operation at a time
// in the order written, and rounded to double once, where it is stored.
// Nothing is rearranged: (2 * HalfWidth) * (j / W) is not 2 * HalfWidth * j / W.
#pragma once

#include <cstdint>
#include <string>

#include "core/numbers/complex.h"
#include "platform/mouse_button.h"

struct TPlotView {
    double CenterRe;
    double CenterIm;
    // Clicks halve and double it, so from the start view they leave a power
    // of two; the wheel scales it by 2^(−k/32) rounded once
    // (core/view/zoom_steps.h), and a record or plane_render --view may give
    // any value, so it is any non-negative double (zero after endless
    // zooming in). Nothing relies on powers of two: the label formats any
    // value by its rules (the designed texts such as "100,00 %" and
    // "200,00 %" are those of powers of two; one notch in shows "237,84 %"),
    // and records write every double exactly.
    double HalfWidth;
};

// How picture rows become imaginary parts.
enum TRowMapping : std::uint8_t {
    rmTopDown,  // row i at i / H: the imaginary part grows downwards
    rmBottomUp, // row i at (H - i + 1) / H: it grows upwards
};

// The start view: centre 0, half-width 2 (the square from -2 to 2).
inline constexpr TPlotView kStartView{0.0, 0.0, 2.0};

void ResetView(TPlotView& view);

// ((2 * HalfWidth) * (numerator / size) + centre) - HalfWidth, in extended.
template <class P>
inline long double PlotAxisValue(long double halfWidth, long double centre, std::int64_t numerator, int size)
{
    const long double width = P::Op(2.0L * halfWidth);
    const long double fraction = P::Op(static_cast<long double>(numerator) / static_cast<long double>(size));
    return P::Op(P::Op(P::Op(width * fraction) + centre) - halfWidth);
}

// The row position a mapping divides by H: i itself, or H - i + 1 formed as
// an integer first.
inline std::int64_t MappedRow(int row, int height, TRowMapping mapping)
{
    return mapping == rmBottomUp ? static_cast<std::int64_t>(height) - row + 1 : row;
}

// The point of pixel (column, row) of a width x height picture. There is no
// half-pixel offset, and under rmBottomUp row 0 lies one row spacing above
// the view's upper edge.
template <class P>
inline TComplex PixelToPoint(const TPlotView& view, int column, int row, int width, int height, TRowMapping mapping)
{
    const double re = StoreDouble<P>(PlotAxisValue<P>(view.HalfWidth, view.CenterRe, column, width));
    const double im = StoreDouble<P>(PlotAxisValue<P>(view.HalfWidth, view.CenterIm, MappedRow(row, height, mapping), height));
    return {re, im};
}

// Checked on its own.
TComplex PixelToPoint(const TPlotView& view, int column, int row, int width, int height, TRowMapping mapping);

// A mouse release at (x, y) on a width x height picture: the centre moves to
// the point the last draw showed at that pixel under the picture's own row
// mapping, then the left button halves the half-width and the others double
// it. Positions outside the picture are used as they are. Each field is
// stored as soon as it is computed, so a fault (EOverflow when a value leaves
// the double range) leaves the fields before it changed and the rest as they
// were.
void ZoomAtPixel(TPlotView& view, int x, int y, int width, int height, TMouseButton button, TRowMapping mapping);

// The zoom in per cent, (1 / HalfWidth) * 200, as "0.00" with the given
// decimal separator and " %" ("100,00 %" at the start under a decimal comma).
// A zero half-width throws EZeroDivide.
std::string ZoomLabelText(const TPlotView& view, char separator);

// The same zoom in a short form, for a label without room for the text above:
// three significant digits (a first dropped digit of 5 or more rounding up,
// as the general format rounds), trailing zeros dropped, "E" and the decimal
// exponent, then " %": "1,28E4 %" for "12800,00 %", about "4,05E325 %" at the
// deepest zoom. A zero half-width throws EZeroDivide.
std::string ZoomLabelCompactText(const TPlotView& view, char separator);
