// The orbit of one start point of the Newton plotters: the iterates of
// Newton's method as the kernel forms them, where it stopped and why.
//
// The tracer runs the very loop of newton.h (NewtonIterate) in the exact
// gear, with an observer that records each iterate: the same operations,
// rounding and order as every render, and a fault at the same operation as
// in the reference loops.
#pragma once

#include <cstdint>
#include <vector>

#include "newton/newton.h"
#include "platform/fpenv.h"

struct NewtonOrbit {
    TComplex start{0.0, 0.0};
    // z1, z2, ... as formed; after a fault those formed before it.
    std::vector<TComplex> iterates;
    // Where the steps stopped, after how many (0 to 256) and which test
    // stopped them; for variant A which root the end lies near (1 to 3 for
    // kNewtonRoot1 to kNewtonRoot3, 0 for none: black), as the colour is
    // chosen. Variant B is coloured by the count alone (root stays 0).
    // Only meaningful without a fault.
    NewtonEnd end{{0.0, 0.0}, 0};
    NewtonStop stop = NewtonStop::None;
    int root = 0;
    // The fault that ended the iteration, None when it ran to its end;
    // RaiseFloatFault(fault) throws what the reference loop throws.
    FloatFault fault = FloatFault::None;
};

NewtonOrbit TraceNewtonOrbit(NewtonVariant v, TComplex z0);

// The point of a pixel is what the renders use: PixelToPoint(view, x, y,
// width, height, mapping) of core/view/plot_view.h with the program's row mapping
// (ProgramInfo::mapping of core/view/program_table.h); checked, it throws as the
// render of that pixel would.
