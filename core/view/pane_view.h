// The square of the plane an escape-time picture shows, and how its pixels
// map to points: what every render of the Mandelbrot and Julia pictures
// shares, whatever kernel computes them, and what the explorer's view
// record holds of each pane.
#pragma once

#include "core/numbers/ext_complex.h"
#include "platform/fpenv.h"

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
