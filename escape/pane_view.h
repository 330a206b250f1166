// The square of the plane an escape-time picture shows, and how its pixels
// map to points and its counts to colours: what every render of the
// Mandelbrot and Julia pictures shares, whatever kernel computes them.
#pragma once

#include <algorithm>

#include "escape/escape.h"
#include "platform/fpenv.h"
#include "platform/picture.h"

// Real parts from CenterRe − HalfWidth up to (not including) CenterRe +
// HalfWidth, the same for imaginary parts.
struct TPaneView {
    long double CenterRe = 0;
    long double CenterIm = 0;
    long double HalfWidth = 0;
};

// The point of pixel (x, y) of a W x H picture showing `view`:
// ((h·2)/W)·x − h + centre, left to right, each step rounded to extended.
// Row 0 is the top edge and has the smallest imaginary part.
template <class P>
inline TExtComplex PixelToPoint(const TPaneView& view, int x, int y, int width, int height)
{
    const long double h = view.HalfWidth;
    const long double re =
        P::Op(P::Op(P::Op(P::Op(P::Op(h * 2) / width) * x) - h) + view.CenterRe);
    const long double im =
        P::Op(P::Op(P::Op(P::Op(P::Op(h * 2) / height) * y) - h) + view.CenterIm);
    return {re, im};
}
TExtComplex PixelToPoint(const TPaneView& view, int x, int y, int width, int height);

// The colour a count paints with a strip: the strip's colour at column
// min(n, 255), row 0 (no colour paints black).
inline TColor CountColour(const Picture& strip, int count)
{
    return PaintedColour(StripLookup(strip, std::min(count, kMaxEscapeCount), 0));
}
