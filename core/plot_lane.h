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

#include "core/complex.h"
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

// A constant factor of a step (the Euler step size) the lanes can take: 0
// or a magnitude within their working range [2^-400, 2^400]
// (core/ext80_avx512.h), so that its products with in-range values are
// exact and never vanish. Rows with another factor run on x87.
inline bool PlotLaneFactor(double v)
{
    const double magnitude = v < 0 ? -v : v;
    return magnitude == 0 || (magnitude >= 0x1p-400 && magnitude <= 0x1p400);
}

// How much of the lanes' work went to x87, summed over all rows since the
// last reset.
struct PlotLaneStats {
    std::uint64_t laneSteps = 0; // steps taken in lanes, including those repeated on x87
    std::uint64_t x87Steps = 0;  // steps the lanes left open, taken on x87
};
PlotLaneStats PlotLaneTotals();
void ResetPlotLaneTotals();
void AddToPlotLaneTotals(const PlotLaneStats& stats);

// Which kernel the plotters' fast rows use: the two-pixel x87 kernel, the
// AVX-512 lanes, or Auto: the lanes where the processor has their features
// and PLANEPLOT_KERNEL forces nothing else (platform/cpu_features.h).
// Setting it (tests, benchmarks) overrides that for the whole process;
// Vector on a processor without the features runs X87. Set it only while no
// render runs.
enum class PlotKernel : std::uint8_t { X87, Vector, Auto };
PlotKernel ActivePlotKernel();
void SetActivePlotKernel(PlotKernel kernel);
// The setting resolved: true when rows run in the lanes.
bool PlotRowsInLanes();
