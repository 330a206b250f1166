// The plotters' complex operations in vector lanes (core/complex_avx512.h)
// and the double-level operations they are built from, over arrays, for
// checking them operand by operand against x87 (tools/complex_check_lib.h).
// Callable from any translation unit; only call it when
// CpuHasAvx512Kernels() (platform/cpu_features.h) is true.
//
// `open` outputs are the lanes' Doubt (1 = the lane is left to x87); the
// complex operations range-check their operands first, as an iteration's
// step checks the state it starts from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/complex.h"

// An extended value as the lanes hold it: h + l exactly, |l| <= ulp(h).
struct Ext80Parts {
    double h;
    double l;
};

enum class DoubleLaneOp : std::uint8_t {
    Product,    // ProductOf: X(a·b)
    Sum,        // SumOf: X(a + b)
    Difference, // DifferenceOf: X(a − b)
};

// X(a[i] op b[i]) of doubles. Products are exact and never open; sums and
// differences of far-apart doubles are open within a hair of a tie.
void DoubleLaneBatch(DoubleLaneOp op, const double* a, const double* b, Ext80Parts* out, std::uint8_t* open,
                     std::size_t n);

// Store: v[i] rounded to double; open where the stored value lies outside
// zero ∪ [2^-400, 2^400].
void StoreLaneBatch(const Ext80Parts* v, double* out, std::uint8_t* open, std::size_t n);

// QuotientOf: X(a[i] / d[i]), with 1/dh formed as Reciprocal forms it; open
// where the lane leaves the rounding undecided.
void QuotientLaneBatch(const double* a, const Ext80Parts* d, Ext80Parts* out, std::uint8_t* open, std::size_t n);

// Above and Below: v[i] > t[i] and v[i] < t[i], 1 or 0.
void CompareLaneBatch(const Ext80Parts* v, const Ext80Parts* t, std::uint8_t* above, std::uint8_t* below,
                      std::size_t n);

enum class ComplexLaneOp : std::uint8_t {
    Mul,        // a·b
    ScaledBy,   // (a.re, 0)·b (a.im is not read)
    AddOf,      // a + b
    SubOf,      // a − b
    Reciprocal, // 1/a (b is not read)
};

// out[i] = op(a[i], b[i]) and the lane's doubt.
void ComplexLaneBatch(ComplexLaneOp op, const TComplex* a, const TComplex* b, TComplex* out, std::uint8_t* open,
                      std::size_t n);

// NormOf: X(X(re²) + X(im²)), kept extended as the lanes hold it.
void NormLaneBatch(const TComplex* z, Ext80Parts* out, std::uint8_t* open, std::size_t n);

// Doubt's range check alone: lane i checks the `perLane` values
// v[i·perLane] … v[i·perLane + perLane − 1]; open[i] is what the Doubt
// reports for it.
void RangeDoubtBatch(const double* v, std::size_t perLane, std::uint8_t* open, std::size_t n);
