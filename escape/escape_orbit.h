// The orbit of one point of the explorer's pictures: the iterates the
// escape-time kernel forms for it, one by one, and its count.
//
// The tracers run the very loops of escape.h (MandelCount, JuliaCount) in the
// exact gear, with an observer that records each iterate: the same
// operations, rounding and order as every render, and a fault at the same
// operation as in the reference loops.
#pragma once

#include <vector>

#include "escape/escape.h"
#include "platform/fpenv.h"

struct EscapeOrbit {
    // z0, the start (0 for the Mandelbrot picture, the point for Julia's).
    TExtComplex start;
    // z1, z2, ... as formed: up to the 256th when the count is 255, else up
    // to the first whose modulus reaches 4. After a fault, those formed
    // before it (the last one is the one whose modulus faulted, if it was
    // its modulus).
    std::vector<TExtComplex> iterates;
    // The count as MandelCount / JuliaCount give it (0 to 255); only
    // meaningful without a fault.
    int count = 0;
    // The fault that ended the iteration, None when it ran to its end;
    // RaiseFloatFault(fault) throws what the reference loop throws.
    FloatFault fault = FloatFault::None;

    // The point stays: count 255, as the pictures paint it.
    bool Stays() const { return fault == FloatFault::None && count == kMaxEscapeCount; }
};

// Mandelbrot: z from 0, c the point.
EscapeOrbit TraceMandelOrbit(TExtComplex c);
// Julia: z from the point z0, c the parameter.
EscapeOrbit TraceJuliaOrbit(TExtComplex c, TExtComplex z0);

// The point of a pixel is what the renders use: PixelToPoint(view, x, y,
// width, height) of core/view/pane_view.h (checked; it throws, as the render of
// that pixel would).
