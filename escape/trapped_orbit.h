// Proven interiors: a certificate that the escape-time loop, from an iterate
// it has reached, never lets the orbit reach modulus 4 and raises no fault,
// so that the pixel's count is 255 without iterating to the end.
//
// The loop (escape/escape.h) maps z to F(z) = z² + c with every operation
// rounded to extended. OrbitTrapped(z_k, c) looks for a disk D_0 that holds
// z_k and a period p ≤ kMaxTrapPeriod such that the disks D_1, ..., D_p
// computed below satisfy:
//   (a) F(w) lies in D_{j+1} for every w in D_j (whatever the roundings of
//       the loop's extended arithmetic do);
//   (b) D_p lies inside D_0;
//   (c) every D_j (0 ≤ j ≤ p) lies inside the disk of radius kTrapModulus
//       = 3.5 around 0.
// Then, by induction over m, z_{k+mp+j} lies in D_j for every m ≥ 0 and
// 0 ≤ j < p: z_k is in D_0; if z_{k+mp} is in D_0 then by (a) z_{k+mp+j} is
// in D_j, and z_{k+(m+1)p} in D_p ⊂ D_0 by (b). So every later iterate,
// z_k itself and the 256th included, has modulus at most 3.5.
//
// Why that decides the pixel exactly as the plain loop does, step by step:
//  * The escape test. An iterate with |x|, |y| ≤ 3.5 has x² + y² ≤ 12.25;
//    its extended sum of squares (three roundings of relative size 2^-64)
//    and its extended modulus stay far below 16 and 4, and the Mandelbrot
//    test's rounding of the modulus to double keeps it below 3.6. So no
//    iterate from z_k on escapes; the iterates before z_k were tested by the
//    loop that reached z_k. The count is therefore 255 (the 255th iterate
//    not escaping), and the 256th iterate, still computed, is bounded too.
//  * The fault flags. With |x|, |y| ≤ 3.5 and |c.re|, |c.im| < 4 (checked),
//    every operation of a step (x·x, y·y, their difference and sum, x·2,
//    (x·2)·y, the sums with c, the square root of the modulus, its rounding
//    to double) has operands and results below 64 in magnitude: no overflow,
//    no invalid operation (no infinity, no NaN, the square root of a
//    non-negative number), no division. Underflow and inexact results are
//    not faults. So the steps skipped would have raised no flag.
//  * (a) with the loop's roundings. For w, w' in a disk of centre m and
//    radius r, w² − m² = (w − m)(w + m), so |w² − m²| ≤ r(2|m| + r). The
//    loop's result differs from the exact w² + c by at most kLoopError per
//    step: each of its eight roundings errs by at most 2^-64 of its result
//    (relative; an extended underflow errs by less than 2^-16445 absolute),
//    and with |x|, |y| ≤ 3.5, |c.re|, |c.im| ≤ 4 the results are at most
//    12.25 (squares, their difference, 2xy) and 16.25 (the sums with c);
//    the real part errs by at most 2^-64·(3·12.25 + 16.25)·(1 + 2^-63) and
//    the imaginary part by 2^-64·(12.25 + 16.25)·(1 + 2^-63), together less
//    than 2^-57 < kLoopError = 2^-56.
//  * The certificate's own arithmetic is in double, rounding to nearest:
//    the centres are whatever the double operations give, and every radius
//    adds a bound of the centre's rounding error (at most 8·2^-53 of the
//    magnitudes involved plus an absolute 2^-500 for subnormal products),
//    the distance of c to its double centre, and the loop's error, and is
//    then multiplied by 1 + 2^-49, which covers the at most seven roundings
//    of 2^-53 in forming it (no radius term is subnormal: every radius after
//    the first step is at least 2^-56). Moduli and distances are bounded
//    from above the same way.
//  * The disk D_0 holds z_k itself: its radius exceeds an upper bound of
//    the distance from its centre (a double) to z_k rounded to double,
//    plus that rounding's error (at most 2^-53 of the double in each part).
//    The centres of c's disks are c rounded to double, their radii the
//    same bound of that rounding.
//
// The disks of a parameter. Every orbit of one Julia picture has the same c,
// and all its bounded orbits that settle (the interior of a Julia set whose
// parameter has an attracting cycle) settle on the same cycle. So the
// disks are found once per picture, from the orbit of 0, and kept: D_0 is
// proven as above with D_p ⊂ D_0, and then every D_j (0 ≤ j < p) is a trap
// by itself: an iterate in D_j has its next in D_{j+1}, and so on to D_p ⊂
// D_0, from where the induction above goes on. An iterate z_k (both parts
// below 4) is in D_j when, with w = z_k rounded to double, the double sum
// S = (w.re − m.re)² + (w.im − m.im)² (m the centre) lies below
// L_j = ((r_j − 2^-48)²)·(1 − 2^-45), formed in double: S errs by at most
// four roundings, so the exact |w − m|² ≤ S/(1 − 2^-50); L_j is at most
// (r_j − 2^-48)²·(1 − 2^-46) whatever its three roundings do; so
// |w − m| < r_j − 2^-48, and |z_k − w| ≤ 2^-52·(4 + 4) < 2^-48. That test
// costs a few operations, so a Julia pixel is looked at from its first
// iterate on and no search of its own orbit is needed.
//
// When in doubt there is no certificate: z or c with a part of 4 or more
// (read from the exponent field, so that no rounding to double can
// overflow), a disk reaching modulus 3.5, disks that do not close into D_0,
// a NaN anywhere (every comparison with a NaN fails). The pixel is then
// simply iterated on.
//
// Finding p, the centre and the radius, which need no rigour (whatever they
// propose is proven or refused as above): the orbit w_j of w_0 = z_k
// rounded to double, in double with the derivative (F^j)' at w_0, several
// orbits side by side; the first j whose return comes close to w_0 while
// F^j contracts is the period p. Two Newton steps on F^p(w) − w from w_0
// give the attracting cycle's point w*, the centre; the radius is
// (1 − |(F^p)'(w*)|)/2, where F^p contracts most (for p = 1 exactly half the
// room the square leaves), or an eighth, a sixty-fourth ... of it, down to
// 2^-36, as long as it holds z_k.
#pragma once

#include <span>

#include "escape/escape.h"
#include "escape/escape_x87.h"

// The longest period tried.
inline constexpr int kMaxTrapPeriod = 32;

// The iterates at which the rows pause a pixel still inside and look for a
// trapped orbit, with the longest period looked for there; the last runs
// every pixel left to its end. A pause costs a pixel about as much as 20 to
// 40 steps (it leaves its kernel and comes back, its orbit is searched), so
// checkpoints are sparse. Measured on the start view and a cardioid
// close-up (steps and tries counted, then timed): most interior pixels lie
// in the main cardioid or the period-2 disk and are decided at their first
// iterate (FirstIterateTrapped below); of the rest, few settle within a
// dozen steps (a checkpoint at 12 certified one try in fifteen and cost 3 %
// of the start view's time), most by 32 or 80; the one at 160 holds the
// orbits near a component's edge that settle slowly (a tenth of the
// interior steps left on both views).
struct TrapCheckpoint {
    int iterate;
    int longestPeriod;
};
inline constexpr TrapCheckpoint kTrapCheckpoints[] = {
    {32, 4}, {80, kMaxTrapPeriod}, {160, kMaxTrapPeriod}, {kLastIterate, 0}};

// True when the orbit of the escape-time loop from the iterate z (with
// parameter c) provably stays below modulus 3.5 for ever, without a fault:
// the pixel's count is then 255 provided z's predecessors were tested.
// Periods up to longestPeriod (at most kMaxTrapPeriod) are looked for.
bool OrbitTrapped(TExtComplex z, TExtComplex c, int longestPeriod = kMaxTrapPeriod);

// The proven disks D_0 ... D_{period-1} of a parameter (period 0: none found,
// for c outside the Mandelbrot set, on its boundary, or with a cycle too
// long or too weakly attracting).
struct TrapDisk {
    double re;
    double im;
    double radius;
    double limit; // L_j above
};
struct ParameterTrap {
    int period = 0;
    TrapDisk disks[kMaxTrapPeriod];
};
ParameterTrap FindParameterTrap(TExtComplex c);

// True when the iterate z lies in one of the trap's disks: from there the
// orbit provably stays below modulus 3.5 for ever without a fault.
bool InParameterTrap(const ParameterTrap& trap, const long double& re, const long double& im);

// The Mandelbrot pixel c whose first iterate z_1 already lies in proven
// disks of its attracting cycle: such a pixel is decided before its first
// step. From z_0 = 0 the loop forms z_1 = (0·0 − 0·0 + c.re, (0·2)·0 + c.im)
// = c exactly (every product is +0, and +0 + v = v), without a flag; z_0
// itself never escapes. The disks D_0, D_1 ... are proven as above for the
// attracting cycle that formulas give: in the main cardioid the fixed point
// w = (1 − √(1 − 4c))/2 with multiplier 2w, radius 0.9·(1 − |2w|); in the
// disk of period 2 the cycle of w² + w + c + 1 = 0 with multiplier
// 4(c + 1), radius 0.3·(1 − |4(c + 1)|). c is then tested like an iterate
// against the disks of a parameter (above). Three fifths of the cardioid's
// pixels and a half of the period-2 disk's pass; the others are searched
// at the checkpoints as usual.
bool FirstIterateTrapped(const long double& cre, const long double& cim);


// The same for a run of pixels of a Mandelbrot row at once: true when every
// c with c.im = cim and c.re between creA and creB (in either order) has
// its first iterate in proven disks of its attracting cycle. One cycle's
// disks are proven for all of them: centred on the cycle of the run's
// middle c (in double), their radius a share of the room its multiplier
// leaves, and with every c within a `spread` of that middle, which the
// disk arithmetic takes as the parameter's error (the same argument as for
// one pixel, whose c is within its rounding of its double). The run lies
// within the spread of the middle since its real parts lie between creA
// and creB: a row's real parts ((h·2)/W·x − h) + centre are monotone in
// the column x, every operation and its rounding being monotone in the
// operand that varies. Then z_1 = c lies in a disk for every pixel of the
// run when the middle's distance from the disk's centre plus the spread is
// below its radius.
bool FirstIteratesTrapped(const long double& creA, const long double& creB, const long double& cim);

// The same disks for any iterate of a Mandelbrot pixel: a pixel of the main
// cardioid or the period-2 disk that FirstIterateTrapped does not decide
// keeps them (period 0: none proven), and a later iterate z_k of its orbit
// in one of them decides it, by the argument of a Julia parameter's disks
// above (the map is the same, z ↦ z² + c with the pixel's c). So such a
// pixel needs no search at the checkpoints: a few operations test it.
// Nearer the cardioid's edge than c itself may lie in the fixed point's
// disk, the disk is still proven (0.9·(1 − |2w|) around w), for the later
// iterates.
inline constexpr int kMaxCycleDisks = 2;
struct CycleDisks {
    int period = 0;
    TrapDisk disks[kMaxCycleDisks];
};
CycleDisks MandelCycleDisks(const long double& cre, const long double& cim);
bool InCycleDisks(const CycleDisks& disks, const long double& re, const long double& im);

// Whether FirstIterateTrapped may hold, from a double estimate of c: inside
// the main cardioid or the period-2 disk, roughly (no rigour: it only
// chooses which pixels are asked).
inline bool FirstIterateLikely(double cr, double ci)
{
    const double q = (cr - 0.25) * (cr - 0.25) + ci * ci;
    return q * (q + (cr - 0.25)) < 0.25 * ci * ci || (cr + 1) * (cr + 1) + ci * ci < 0.0625;
}

// Whether a row with this imaginary part may hold such pixels at all: the
// main cardioid reaches |c.im| = 3√3/8 < 0,65, the period-2 disk 0,25.
inline bool FirstIterateLikelyInRow(double ci)
{
    return ci > -0.65 && ci < 0.65;
}

// Julia's iterates at which a pixel pauses to be tested against its
// parameter's disks. The test is cheap; the pause is what costs (weighed as
// 30 steps, the steps and pauses of Julia pictures at c = 0, −1, the rabbit
// and 0,3 + 0,5i were counted for several lists: denser lists save a few
// steps and pay more in pauses; 200 catches the orbits that settle late).
inline constexpr int kParameterTrapCheckpoints[] = {12, 40, 120, 200, kLastIterate};

// The same for many orbits at once, as the rows ask (several orbits are
// searched side by side, which is much cheaper per orbit): trapped[i] is 1
// for the iterate queries[i].z with parameter queries[i].c when its orbit
// is trapped, else 0.
struct TrapQuery {
    TExtComplex z;
    TExtComplex c;
};
void OrbitsTrapped(std::span<const TrapQuery> queries, int longestPeriod, std::span<unsigned char> trapped);

// Where the rows could first certify a pixel's orbit: the index k of the
// first iterate z_k (1 ≤ k ≤ 255, formed by the plain loop's arithmetic)
// for which one of the certificates above holds, or 0 when none does before
// the orbit escapes. Mandelbrot (julia false, z0 ignored): its first iterate
// by FirstIterateTrapped, at every iterate by the pixel's MandelCycleDisks,
// and the checkpoints' searches (at each checkpoint's iterate and the one
// after it, where the two kernels pause).
// Julia: the parameter's disks at every iterate when it has them, else the
// searches as for the Mandelbrot set. For the checks of the certificates
// against the plain loop: a k > 0 must mean a count of 255 without a fault.
int FirstCertifiedIterate(bool julia, TExtComplex c, TExtComplex z0);
