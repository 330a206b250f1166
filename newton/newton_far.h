// Far orbits: a Newton pixel whose iterate is so far from the origin that it
// cannot come back near a root before the step limit, decided at once.
//
// What it offers: NewtonFarOf(v), the thresholds of variant v's far orbits
// per step count k = 0 … 256: on the extended sum of squares s of the k-th
// iterate (the x87 rows), on its double sum of squares (the vector lanes) and
// on the shadow orbit's double sum of squares (newton/newton_shadow.h); and
// NewtonNeverFar, the same tables with no orbit far (shortcuts off).
//
// What it guarantees: an iterate z_k of the loop of newton/newton.h with
// square[k] <= s <= upper (or its double sum of squares within
// [laneSquare[k], laneUpper]) ends the loop after exactly 256 steps: no
// later iterate is the origin, none settles within 1e-5 of the one before,
// none faults, every later iterate has |z| >= 2 (so variant A's end lies
// near no root: black; variant B counts 256: strip column 255), and z_k
// itself did not settle (k >= 1). square[256] and laneSquare[256] are +inf:
// at the limit nothing is left to decide.
//
// Why this is exact (the lower bound of one step with its roundings, the
// table, the range that keeps every later step free of faults):
// docs/proofs/newton_far.md.
#pragma once

#include "newton/newton.h"

struct NewtonFarTable {
    long double square[kNewtonStepLimit + 1]; // S_k on the extended s
    long double upper;                        // s <= upper
    double laneSquare[kNewtonStepLimit + 1];  // on x·x + y·y in double
    double laneUpper;
    // For the shadow orbit: its double sum of squares S of Z_k, when the
    // loop's z_k lies within |Z_k|/4 of Z_k, at least shadowSquare[k] and
    // at most shadowUpper.
    double shadowSquare[kNewtonStepLimit + 1];
    double shadowUpper;
};

// The radius T_k the tables are built from: every later iterate of a z_k
// with |z_k| >= T_k stays at or above T_j (T_256 = 2).
double NewtonFarRadius(NewtonVariant v, int k);

const NewtonFarTable& NewtonFarOf(NewtonVariant v);
const NewtonFarTable& NewtonNeverFar();

// Whether s is far for step count k (k <= 256), as the x87 rows test it.
inline bool NewtonFarSquare(const NewtonFarTable& far, long double s, int k)
{
    return s >= far.square[k] && s <= far.upper;
}
