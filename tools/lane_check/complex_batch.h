// The plotters' complex operations in vector lanes (core/lanes/complex_avx512.h)
// and the double-level operations they are built from, over arrays, for
// checking them operand by operand against x87 (tools/lane_check/lane_check.h).
// Compiled for AVX-512: only call it when CpuHasAvx512Kernels()
// (platform/cpu_features.h) is true.
//
// `open` is the lanes' Doubt (1 = the lane is left to x87); the complex
// operations range-check their operands first, as an iteration's step
// checks the state it starts from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/lane_check/lane_values.h"
#include "core/numbers/complex.h"

enum class DoubleLaneOp : std::uint8_t {
    Product,    // ProductOf: X(a·b)
    Sum,        // SumOf: X(a + b)
    Difference, // DifferenceOf: X(a − b)
};

// X(a op b) of doubles. Products are exact and never open; sums and
// differences of far-apart doubles are open within a hair of a tie.
void DoubleLaneBatch(DoubleLaneOp op, const Operands<double>* operands, LaneResult<Ext80Parts>* out, std::size_t n);

// Store: v[i] rounded to double; open where the stored value lies outside
// zero ∪ [2^-400, 2^400].
void StoreLaneBatch(const Ext80Parts* v, LaneResult<double>* out, std::size_t n);

// QuotientOf: X(a / b) of a double by an extended value, with 1/bh formed as
// Reciprocal forms it; open where the lane leaves the rounding undecided.
void QuotientLaneBatch(const Operands<double, Ext80Parts>* operands, LaneResult<Ext80Parts>* out, std::size_t n);

// Above and Below of a value a against a threshold b: a > b and a < b.
struct LaneComparison {
    std::uint8_t above;
    std::uint8_t below;
};
void CompareLaneBatch(const Operands<Ext80Parts>* operands, LaneComparison* out, std::size_t n);

enum class ComplexLaneOp : std::uint8_t {
    Mul,        // a·b
    ScaledBy,   // (a.re, 0)·b (a.im is not read)
    AddOf,      // a + b
    SubOf,      // a − b
    Reciprocal, // 1/a (b is not read)
};

void ComplexLaneBatch(ComplexLaneOp op, const Operands<TComplex>* operands, LaneResult<TComplex>* out,
                      std::size_t n);

// NormOf: X(X(re²) + X(im²)), kept extended as the lanes hold it.
void NormLaneBatch(const TComplex* z, LaneResult<Ext80Parts>* out, std::size_t n);

// Doubt's range check alone: open[i] is what the Doubt reports after
// checking v[i]'s values one by one.
void RangeDoubtBatch(const CheckedValues* v, std::uint8_t* open, std::size_t n);
