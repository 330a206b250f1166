// Counts from a shadow orbit: the escape-time loop's extended orbit followed
// in double, with a bound of how far the extended orbit can be from it.
//
// The loop (escape/escape.h) maps z to F(z) = z² + c with every operation
// rounded to extended (64-bit significand) and tests each iterate's sum of
// squares s = x·x + y·y (three extended roundings) against the threshold T
// of its picture (escape/escape_x87.h: the tests on s decide exactly as the
// modulus tests of the reference). The shadow iterates Z_{n+1} = Z_n² + C
// in double, C being c rounded to double, and keeps E_n ≥ |z_n − Z_n|:
//  * E_0 = 0 for a Mandelbrot pixel (z_0 = Z_0 = 0); a Julia pixel starts
//    from its z_1, formed in extended by the row, with E_1 its rounding.
//  * z_{n+1} − Z_{n+1} = (z_n² − Z_n²) + (c − C) + e_n − d_n, with e_n, d_n
//    the two loops' roundings of the step. |z_n² − Z_n²| = |z_n − Z_n|·
//    |z_n + Z_n| ≤ E_n·(2|Z_n| + E_n). The real part of a step rounds four
//    times (x·x, y·y, their difference, the sum with c.re) and the
//    imaginary part twice ((x + x)·y exactly doubled, the sum with c.im),
//    each by at most 2^-53 (double) or 2^-64 (extended) of a value below
//    (|z|² + |c.re|) or (|z|² + |c.im|) times 1 + 2^-52, so with
//    |c| = |c.re| + |c.im| here, |d_n| ≤ 6.1·2^-53·(|Z_n|² + |C|) and
//    |e_n| ≤ 6.1·2^-64·(|z_n|² + |c|); |c − C| ≤ 2^-52.9·|C| (nearest
//    rounding, and C normal or an absolute 2^-1075 more). With
//    |z_n|² ≤ 2|Z_n|² + 2E_n² these add up to less than
//    δ_n = 2^-50·(S_n + |C|) + 2^-1000 plus 2^-57·E_n², S_n the double sum
//    of squares of Z_n (|Z_n|² ≤ S_n·(1 + 2^-52); 6.1·2^-53 + 2^-52.9 +
//    12.2·2^-64 < 0.9·2^-50).
//  * So E_{n+1} = (E_n·(2B_n + E_n) + δ_n)·(1 + 2^-10), formed in double,
//    where B_n ≥ |Z_n|: B_n = S'·r·(1 + 2^-12), S' = max(S_n, 2^-200), r the
//    processor's estimate of 1/√S' (relative error below 2^-14). The factor
//    1 + 2^-10 covers the 2^-57·E_n² (below 2^-56 of E_n·(2B_n + E_n)), the
//    few roundings of this formula itself and the rounding of S_n.
// The test of z_n: with A = E_n·(2B_n + E_n) ≥ (|Z_n| + E_n)² − |Z_n|²
// ≥ |Z_n|² − (|Z_n| − E_n)², the extended s lies within the double interval
// [(S_n − A)·(1 − 2^-48), (S_n + A)·(1 + 2^-48)] (the factors cover S_n's
// rounding, the three extended roundings of s and the two of the bounds
// themselves; where A is not small against S_n, so that S_n's rounding is
// not small against S_n − A, the E_n² in A more than covers it:
// (|Z_n| − E_n)² ≥ S_n − A + 2E_n² − 2^-52·S_n, and a lower end at or above
// T needs |Z_n| > E_n). Where the interval lies below T the loop finds z_n inside;
// where it lies at or above T, z_n escaped and the count is n − 1. Anywhere
// else (an interval that meets T, or a NaN) the shadow gives the pixel up:
// it is computed by the loop itself, from z_0.
//
// No fault is skipped: every iterate the shadow finds inside has |z_n| < 4,
// so with |c.re|, |c.im| ≤ 2^20 (the callers' condition) every value of
// the loop up to the escaping iterate and z_256 is below 2^42 in magnitude:
// no overflow, no invalid operation, no division; the Mandelbrot test's
// square root and its rounding to double of such an s raise none either.
// Underflow and inexact results are not faults.
//
// Why: the double orbit costs a fraction of the extended loop (eight pixels
// per vector operation, a few operations per step), and for most pixels of
// a view that is not deep the bound stays far below the distance of s from
// T at every test: the exterior's short orbits and the interior's attracted
// ones. Where the orbit's derivative grows large (near the boundary of a
// deep view) the bound does too, and the pixels are given up.
#pragma once

#include <cstdint>

#include "core/lanes/lane_range.h"

// A part of z or c as the shadows take it: rounded to the nearest double, or
// a NaN (given up) from 2^20 on and where it is not finite. Read from the
// exponent field first, so that the rounding of a value that small raises
// no fault flag.
inline double ShadowPart(const long double& v)
{
    if (!(ExtendedExponentField(&v) < kExtendedExponentBias + 20))
        return __builtin_nan("");
    return static_cast<double>(v);
}

// How many traps a pixel may have of its own and shared with every pixel,
// and how often they are tested (every kShadowTrapEvery-th iterate).
inline constexpr int kShadowTraps = 2;
inline constexpr int kSharedShadowTraps = 4;
inline constexpr int kShadowTrapEvery = 4;

// The pixels of a row whose counts the shadows are asked for: pixel i
// starts from the iterate z_k, k = firstIterate, and has the parameter c;
// its parts are given as ShadowPart makes them (an array per part, or one
// value for every pixel). A start z_1 adds its rounding to E:
// E_1 = 2^-52.9·(|Z_1.re| + |Z_1.im|) + 2^-1000 (z_0 = 0 is exact).
struct ShadowRow {
    const double* zRe = nullptr; // nullptr: every pixel starts from z_0 = 0
    const double* zIm = nullptr;
    const double* cRe = nullptr; // nullptr: cReShared for every pixel
    const double* cIm = nullptr; // nullptr: cImShared
    double cReShared = 0;
    double cImShared = 0;
    int firstIterate = 0;
    double threshold = 0; // the loop's T for the sum of squares
    // Proven traps of the pixels, or nullptr: none. Up to kShadowTraps
    // disks a pixel, radius 0 for none: disks from which the loop's orbit
    // provably stays below modulus 3.5 for ever without a fault
    // (escape/trapped_orbit.h). A pixel whose iterate z_n (n a multiple of
    // kShadowTrapEvery), found inside, lies within a disk's radius r of its
    // centre m counts 255. The shadow puts it there when
    // d·(1 + 2^-48) < t²·(1 − 2^-48) with t = r − E_n > 0, d the double sum
    // of squares of Z_n − m: |Z_n − m|² ≤ d·(1 + 2^-50) (two differences,
    // two squares and a sum rounded), t² ≤ (r − E_n)²·(1 + 2^-51), so
    // |z_n − m| ≤ |Z_n − m| + E_n < r; t > 0 only where r > E_n.
    const double* trapRe[kShadowTraps] = {};
    const double* trapIm[kShadowTraps] = {};
    const double* trapRadius[kShadowTraps] = {};
    // Traps every pixel shares (a Julia parameter's disks), tested the same
    // way: the first sharedTraps of these.
    int sharedTraps = 0;
    double sharedTrapRe[kSharedShadowTraps] = {};
    double sharedTrapIm[kSharedShadowTraps] = {};
    double sharedTrapRadius[kSharedShadowTraps] = {};
};

// counts[i] is pixel i's count (0 ... 255), or −1 where its shadow gave it
// up. Only on processors with the vector kernels (CpuHasAvx512Kernels).
void ShadowCounts(const ShadowRow& pixels, int n, std::int32_t* counts);
