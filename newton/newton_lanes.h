// The Newton plotters' rows in AVX-512 lanes (core/lanes/plot_lanes_avx512.h):
// declared for any translation unit, defined in one built for AVX-512. Call
// only where the kernel choice (core/render/row_kernel_choice.h) picks the lanes.
#pragma once

#include "core/lanes/lane_stats.h"
#include "core/lanes/plot_lane.h"
#include "newton/newton.h"

// What a row's lanes need: the variant, the settle threshold of the sum
// of squares as high and low parts, and the far orbits' thresholds on the
// double sum of squares (newton/newton_far.h: laneSquare, laneUpper).
struct NewtonLaneParams {
    NewtonVariant variant;
    double settleHigh, settleLow;
    const double* farSquare;
    double farUpper;
};

LaneStats NewtonLaneRow(const NewtonLaneParams& params, const PlotLaneSteps& scalar, const TComplex* points, int width,
                   TColor* out);
