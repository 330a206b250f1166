// The operand check of the vector lanes against x87: every operation the
// kernels compute in lanes — the escape-time kernels' extended arithmetic
// (core/lanes/ext80_avx512.h) and the plotters' complex operations and the
// double-level ones they are built from (core/lanes/complex_avx512.h) — on
// operands built to stress them (tools/lane_check/lane_operands.h), each lane's result
// against x87's own (plain `long double` arithmetic, and core/numbers/complex.h with
// the fast rows' policy FreeOrder). Only call it when CpuHasAvx512Kernels()
// (platform/cpu_features.h) is true.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct LaneCheckTally {
    std::string operation;
    std::uint64_t pairs = 0;
    // Left to x87 by the kernels, not compared: undecided roundings, values
    // outside the lanes' working range.
    std::uint64_t open = 0;
    // Decided, and different from x87; or open where the lanes must not
    // leave it open, or decided where they must. Must be 0.
    std::uint64_t mismatches = 0;
    std::string firstMismatch; // operands and both results, in hex
    double seconds = 0;        // processor time of the check
};

enum class LaneCheckRows : std::uint8_t {
    EscapeTime, // products, squares, doubling, sums, differences, escape tests
    Plotters,   // the plotters' operations
    All,
};

// Checks `pairs` operands (or operand pairs) per operation of `rows`, drawn
// from generators seeded with `seed`; a row's operands depend on the seed
// alone, not on which other rows run. The plotters' comparisons are also
// checked at `productionThresholds`, the sums of squares their rows compare
// with (the plotter families compute them: EulerThresholds(),
// NewtonSettleThreshold()); the plotters' rows need at least one
// (std::invalid_argument otherwise). Calls `done` (when given) with each
// operation's tally as it is done.
std::vector<LaneCheckTally> RunLaneCheck(std::uint64_t pairs, std::uint64_t seed,
                                         LaneCheckRows rows = LaneCheckRows::EscapeTime,
                                         std::span<const long double> productionThresholds = {},
                                         const std::function<void(const LaneCheckTally&)>& done = {});
