// Counts from a shadow orbit: the escape-time loop's extended orbit followed
// in double, with a bound of how far the extended orbit can be from it.
//
// What it offers: ShadowCounts, the counts of a row's pixels from their
// double orbits (eight pixels per vector operation on AVX-512, four on AVX2,
// one on the baseline: escape/shadow_orbit.cpp, written once with Highway),
// which also tests the pixels' proven traps (escape/trapped_orbit.h) on the
// way.
//
// What it guarantees: a count given is exactly the count of the loop of
// escape/escape.h (every operation rounded to extended), and the loop would
// raise no fault flag on that pixel; a pixel whose bounded sum of squares
// may lie on either side of its picture's threshold, or that meets a NaN
// (a part of z or c of 2^20 or more, see ShadowPart), is given up (−1), and
// the caller computes it with the loop itself. On every target, with the
// same guarantee (the bound's estimate of |Z_n| differs between them).
//
// Why this is exact (the bound E_n of |z_n − Z_n|, the test of z_n against
// the threshold, why no fault is skipped) and why it pays:
// docs/proofs/shadow_orbit.md.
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

// The same for a value just computed, without reading it back from memory
// (an 80-bit store's load waits for it): the quiet comparison raises no flag
// for a NaN the arithmetic made, nor for an infinity.
inline double ShadowPartOf(long double v)
{
    return __builtin_isless(__builtin_fabsl(v), 0x1p20L) ? static_cast<double>(v) : __builtin_nan("");
}

// How many traps a pixel may have of its own and shared with every pixel,
// and how often they are tested (every kShadowTrapEvery-th iterate).
inline constexpr int kShadowTraps = 2;
inline constexpr int kSharedShadowTraps = 4;
inline constexpr int kShadowTrapEvery = 4;

// The pixels of a row whose counts the shadows are asked for: pixel i
// starts from the iterate z_k, k = firstIterate, and has the parameter c;
// its parts are given as ShadowPart makes them (an array per part, or one
// value for every pixel). A start z_1 adds its rounding to E (the bound of
// docs/proofs/shadow_orbit.md):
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
    // (escape/trapped_orbit.h). A pixel whose iterate z_n (n the first
    // iterate or a multiple of kShadowTrapEvery), found inside, lies within
    // a disk's radius r of its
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
// up, computed for the active target (ActiveCpuTarget). The proof:
// docs/proofs/shadow_orbit.md.
void ShadowCounts(const ShadowRow& pixels, int n, std::int32_t* counts);
