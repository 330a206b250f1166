// The Euler plotters' rows in AVX-512 lanes (core/lanes/plot_lanes_avx512.h):
// declared for any translation unit, defined in one built for AVX-512. Call
// only where the kernel choice (core/render/row_kernel_choice.h) picks the lanes.
#pragma once

#include "core/lanes/lane_stats.h"
#include "core/lanes/plot_lane.h"
#include "euler/euler.h"

// What a row's lanes need, all as doubles: the step, the extended stop
// thresholds of the sum of squares as high and low parts, and 1/(2 + i) as
// the right-hand side B forms it; and whether a lane whose iterate repeats
// goes to x87, which stops it (core/render/plot_rows.h, "Exact repetition"),
// and whether a lane of B on the fixed point 1 goes to x87, which ends it
// (euler/fixed_point_one.h).
struct EulerLaneParams {
    EulerRhs rhs;
    double h;
    bool repeats;
    bool fixedPointOne;
    double lowerHigh, lowerLow;
    double upperHigh, upperLow;
    TComplex recipTwoPlusI;
};

LaneStats EulerLaneRow(const EulerLaneParams& params, const PlotLaneSteps& scalar, const TComplex* points, int width,
                  TColor* out);
