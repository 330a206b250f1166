// A plotter pixel's iteration as the vector lanes hold it, and the x87 side
// of a lane kernel: starting a pixel, a step the lanes left open, and the
// colour at the end.
//
// The x87 side is compiled without AVX-512 and reached through virtual
// calls, so the vector translation units instantiate none of the shared
// inline iteration code: a copy of it built for AVX-512 could otherwise be
// the one the linker keeps, and fault on a processor without it.
#pragma once

#include <cstdint>

#include "core/numbers/complex.h"
#include "platform/picture.h"

// The state every plotter iteration is determined by: the iterate, the one
// before it (where the stop test reads it) and the steps taken.
struct PlotLane {
    TComplex z;
    TComplex previous;
    std::int64_t count;
};

class PlotLaneSteps {
public:
    // The lane at the start from z0; false when the pixel ends before its
    // first step.
    virtual bool Start(PlotLane& lane, TComplex z0) const = 0;
    // One step on x87, and the test before the next: false when the pixel
    // ends there.
    virtual bool Step(PlotLane& lane) const = 0;
    // The colour of an ended pixel (unpainted).
    virtual TColor Colour(const PlotLane& lane) const = 0;

protected:
    ~PlotLaneSteps() = default;
};
