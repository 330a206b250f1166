// Ends from a shadow orbit: the Newton loop's orbit followed in double, with
// a bound of how far the loop's orbit (every operation in extended, every
// stored part rounded to double) can be from it.
//
// What it offers: NewtonShadowEnds, the ends of a row's pixels from their
// double orbits, several pixels per vector operation (written once with
// Highway, core/render/vector_targets.h, and run for ActiveCpuTarget()).
//
// What it guarantees: an end code given for a pixel is exactly the end of
// the loop of newton/newton.h from that start point (NewtonIterate, then
// NewtonEndColour's choice), and the loop raises no fault flag on that
// pixel, in any step or test: variant B gives the step count (1 … 256),
// variant A the root the end lies near (1 … 3 for kNewtonRoot1 …
// kNewtonRoot3, 0 for none: black). A pixel whose bounded orbit may lie on
// either side of a test (the settle distance 1e-5, A's match radius 1e-6),
// whose shadow leaves its working range, or whose bound grows past 1/4 of
// its modulus, is given up (−1): the caller iterates it exactly from its
// start. The shadow uses double vector arithmetic only, which leaves the
// x87 fault flags of the rows (core/render/plot_rows.h) alone.
//
// With the far thresholds of newton/newton_far.h (shadowSquare, shadowUpper)
// a shadow iterate proven far ends its pixel after 256 steps at once
// (variant B: count 256; A: black).
//
// Why this is exact (the bound E_n, each test, the ranges that exclude every
// fault) and why it pays: docs/proofs/newton_shadow.md.
#pragma once

#include <cstdint>

#include "newton/newton.h"

struct NewtonShadowRow {
    NewtonVariant variant;
    const double* re; // the start points' parts
    const double* im;
    // The loop's own first iterates z_1 = NewtonStep(z_0) of the points
    // (formed on x87 by the caller), or nullptr: the shadows start from z_0.
    // From z_1 their bound starts at 0 after the step whose cancellation
    // near the meeting points no double step can follow closely.
    const double* firstRe = nullptr;
    const double* firstIm = nullptr;
    int n = 0;
    // newton/newton_far.h's shadowSquare (kNewtonStepLimit + 1 entries) and
    // shadowUpper; a table of +inf takes no far end.
    const double* farSquare = nullptr;
    double farUpper = 0;
};

// codes[i]: pixel i's end (see above) or −1 where its shadow gave it up.
void NewtonShadowEnds(const NewtonShadowRow& row, std::int32_t* codes);
