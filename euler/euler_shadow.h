// Colours from shadow orbits: each Euler pixel's extended orbit (euler/euler.h)
// followed in double, with a bound of how far the loop's orbit can be from it.
//
// What it offers: EulerShadowColours, the colours of a row's start points
// read off their double orbits (eight, four or one pixel per vector
// operation, by the active processor target), and EulerShadowTakes, the step
// sizes it is made for.
//
// What it guarantees: for a step size that EulerShadowTakes, a colour given
// (inside or black) is the colour of the checked loop EulerPointColour from
// that start point, and the loop raises no fault flag (invalid, zero divide,
// overflow) on that pixel; a pixel for which one of the loop's tests (the
// stops r <= 10^-6 and r >= 10^6 before every step from the second on, the
// final r < 1) may fall either way under the bound, whose orbit may leave
// the safe range (a part of 2^22 or more, a reciprocal of 2^200 or more, a
// denominator that may be zero) or meets a NaN, is given up, and the caller
// iterates it exactly from its start. Any target: the code is plain double
// arithmetic (SSE/AVX), which leaves the x87 flags alone.
//
// Why this is exact (the bound of every operation, the tests, why no fault
// is skipped) and what it decides: docs/proofs/euler_shadow.md.
#pragma once

#include <cstdint>

#include "core/numbers/complex.h"
#include "euler/euler.h"

// What a pixel's shadow found.
enum class EulerShadow : std::int8_t { GivenUp = -1, Black = 0, Inside = 1 };

struct EulerShadowParams {
    EulerRhs rhs = EulerRhs::A;
    double h = 0;
    // 1/(2 + i) as the right-hand side B forms it (ComplexRecip of (2, 1)).
    TComplex recipTwoPlusI{0, 0};
    // The traps of the step size, as bounds of r² (EulerTrapsOf): a pixel
    // whose r² is provably at most `insideTrap` is inside, one whose r² is
    // provably at least `outsideTrap` black.
    double insideTrap = 0;
    double outsideTrap = __builtin_inf();
};

// The disks of the right-hand side v and step h that the loop's orbit
// provably never leaves (docs/proofs/euler_shadow.md, "Traps"): for A with
// 0 < h < 2 the disk |z| <= ρ around the fixed point 0, for A and B with
// h > 0 the outside |z| >= R of a disk; ρ = 0 or R = infinity where none
// is proven. As bounds of r² with the margins of the tests.
struct EulerTraps {
    double rho = 0;
    double radius = __builtin_inf();
};
EulerTraps EulerTrapsOf(EulerRhs v, double h);

// The step sizes the bound is argued for: finite, |h| <= 2^100.
inline bool EulerShadowTakes(double h)
{
    return h >= -0x1p100 && h <= 0x1p100;
}

// The parameters for right-hand side v and step h.
EulerShadowParams EulerShadowParamsOf(EulerRhs v, double h);

// found[k] for points[k], k < n; EulerShadowTakes(params.h) is the caller's
// condition. Any processor (the active target's code).
void EulerShadowColours(const EulerShadowParams& params, const TComplex* points, int n, EulerShadow* found);
