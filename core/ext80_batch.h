// The vector emulation of x87 extended arithmetic (core/ext80_avx512.h) over
// arrays of `long double`, for checking it operand by operand against x87.
// Callable from any translation unit; only call it when
// CpuHasAvx512Kernels() (platform/cpu_features.h) is true.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Ext80Op : std::uint8_t {
    Mul,    // X(a·b)
    Square, // X(a·a) (b is not read)
    Twice,  // 2·a, exact (b is not read)
    Add,    // X(a + b)
    Sub,    // X(a − b)
};

// True when v is 0 or its magnitude lies in the vector lanes' working range.
bool Ext80InRange(long double v);

// out[i] = op(a[i], b[i]) computed in vector lanes, for in-range operands.
// undecided[i] is 1 where the lane reports its rounding as undecided (the
// kernels compute such an operation on x87); out[i] is then still the lane's
// own result, which may be off by one unit.
void Ext80Batch(Ext80Op op, const long double* a, const long double* b, long double* out,
                std::uint8_t* undecided, std::size_t n);

// The escape test of the iteration on squares p1, p2 >= 0 (in range):
// 1 where the lanes decide X(p1 + p2) >= threshold, 0 where they decide it is
// below, 2 where they leave it undecided.
void Ext80EscapeBatch(const long double* p1, const long double* p2, double threshold, std::uint8_t* decision,
                      std::size_t n);
