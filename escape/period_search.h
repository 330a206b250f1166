// The search for an attracting cycle's period that proposes the certificates
// of escape/trapped_orbit.h: kTrapBatch orbits side by side in double, built
// once with Highway for each of the kernels' targets
// (core/render/vector_targets.h) and run for the active one.
//
// It needs no rigour: it only proposes a period, and trapped_orbit.cpp proves
// or refuses the disk it leads to with correctly rounded operations. Were its
// results to differ between targets, only which pixels are certified could,
// never their counts (every target computes the same operations in the same
// order, so they do not differ).
#pragma once

// Every disk stays within this modulus (far below the escape radius 4).
inline constexpr double kTrapModulus = 3.5;
// The largest |(F^j)'| tried, and how close a return must come to be tried:
// |w_j − w_0|² ≤ kTryShare·κ⁴, κ = (1 − |(F^j)'|²)/2 a little below the
// contraction 1 − |(F^j)'| (w_0 then lies within about the disk's radius of
// the cycle).
inline constexpr double kTrapSlope = 0.95;
inline constexpr double kTryShare = 0.25;

// Orbits searched side by side.
inline constexpr int kTrapBatch = 8;

// Lane l searches the orbit of w_0 = (re0[l], im0[l]) under w² + c,
// c = (cr[l], ci[l]).
struct PeriodSearch {
    double re0[kTrapBatch];
    double im0[kTrapBatch];
    double cr[kTrapBatch];
    double ci[kTrapBatch];
    // Per lane, the first return worth a try, j ≤ longestPeriod (0: none;
    // −1: the orbit left the trap's modulus first).
    double period[kTrapBatch];
};

void SearchPeriods(PeriodSearch& s, int longestPeriod);
