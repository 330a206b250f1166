// The vector emulation of x87 extended arithmetic (core/lanes/ext80_avx512.h) over
// arrays of `long double` operands, for checking it operand by operand
// against x87 (tools/lane_check/lane_check.h). Compiled for AVX-512: only call it when
// CpuHasAvx512Kernels() (platform/cpu_features.h) is true.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/lane_check/lane_values.h"

enum class Ext80Op : std::uint8_t {
    Mul,    // X(a·b)
    Square, // X(a·a) (b is not read)
    Twice,  // 2·a, exact (b is not read)
    Add,    // X(a + b)
    Sub,    // X(a − b)
};

// out[i] = op(operands[i]) computed in vector lanes, for operands that are 0
// or lie within [kLaneRangeLow, kLaneRangeHigh] (core/lanes/lane_range.h). open
// marks the lanes that report their rounding as undecided (the kernels
// compute such an operation on x87).
void Ext80Batch(Ext80Op op, const Operands<long double>* operands, LaneResult<long double>* out, std::size_t n);

// The escape test of the iteration on squares a, b >= 0 (in range):
// 1 where the lanes decide X(a + b) >= threshold, 0 where they decide it is
// below, 2 where they leave it undecided.
void Ext80EscapeBatch(const Operands<long double>* squares, double threshold, std::uint8_t* decision,
                      std::size_t n);
