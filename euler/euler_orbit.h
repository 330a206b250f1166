// The orbit of one start point of the Euler plotters: the iterates of the
// explicit Euler method as the kernel forms them, and why it stopped.
//
// The tracer runs the very loop of euler.h (EulerRun, the loop of
// EulerEndsInside) in the exact gear, with an observer that records each
// iterate: the same operations, rounding and order as every render, and a
// fault at the same operation as in the reference loops.
#pragma once

#include <cstdint>
#include <vector>

#include "euler/euler.h"
#include "platform/fpenv.h"

struct EulerOrbit {
    TComplex start{0.0, 0.0};
    // z1, z2, ... as formed; after a fault those formed before it.
    std::vector<TComplex> iterates;
    // The steps taken (iterates.size() without a fault), the last modulus
    // (1 before any step), which test stopped the steps and the colour rule
    // that follows: inside (modulus below 1, the palette colour) or black.
    // Only meaningful without a fault.
    std::int32_t steps = 0;
    double lastModulus = 1.0;
    EulerStop stop = EulerStop::None;
    bool inside = false;
    // The fault that ended the iteration, None when it ran to its end;
    // RaiseFloatFault(fault) throws what the reference loop throws.
    FloatFault fault = FloatFault::None;
};

EulerOrbit TraceEulerOrbit(EulerRhs v, TComplex z0, double h);

// The point of a pixel is what the renders use: PixelToPoint(view, x, y,
// width, height, mapping) of core/view/plot_view.h with the program's row mapping
// (ProgramInfo::mapping of core/view/program_table.h); checked, it throws as the
// render of that pixel would.
