// The escape-time row kernel of escape/escape_x87.h in AVX-512 lanes: the
// same counts and the same fault flags, several pixels per instruction.
//
// What it guarantees: the counts and the fault flags are exactly those of
// the x87 kernel. The steps the lanes cannot decide exactly are taken on x87
// through the x87 kernel's own step (why this is exact: "What stays on x87"
// at the end of this header).
//
// Only call it when CpuHasAvx512Kernels() (platform/cpu_features.h).
#pragma once

#include "core/lanes/lane_stats.h"
#include "escape/escape_x87.h"

// The contract of EscapeRowX87: counts lanes[0 .. width) (lanes[width] must
// exist and be zero), leaves fault flags raised, never clears them. `x87`
// takes the steps the lanes leave open. Returns what fell to x87 (also added
// to LaneTotals()).
LaneStats EscapeRowVector(EscapeLane* lanes, int width, const EscapeRowParams& params, const EscapeLaneSteps& x87);

// ---- Why this is exact -------------------------------------------------------
//
// Every extended value of the iteration is carried exactly in the vector
// lanes (core/lanes/ext80_avx512.h), 8 pixels per group and several groups
// interleaved, so that their independent chains fill the vector pipes; a lane
// whose pixel is finished takes the row's next pixel at once.
//
// What stays on x87, so that values and fault flags are exactly those of
// the x87 kernel:
//  * a pixel whose inputs (first iterate, c) lie outside the lanes' working
//    range (core/lanes/lane_range.h): iterated wholly on x87, like
//    the x87 kernel does (so an overflow raises its flag as there);
//  * a lane step whose rounding the lanes cannot decide (near a tie), whose
//    escape test lies within a hair of the threshold, or whose new iterate
//    falls below the working range: that step is computed on x87 from the
//    lane's state, through the x87 kernel's own step (EscapeLaneSteps); if
//    its iterate leaves the range, the pixel is finished on x87.
// Within the range no operation of the iteration can overflow or become
// invalid (iterates below the escape radius are below 4, c below 2^400), so
// the lanes raise no flag where the x87 kernel raises none.
