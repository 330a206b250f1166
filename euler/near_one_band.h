// The right-hand side B next to its fixed point 1: an iterate (1 + d, y)
// with d one of the doubles' offsets −2^-53, −2^-52, 2^-52, 2^-51 and y close
// to −d/3 is certified to keep re = 1 + d for ever.
//
// What it offers: NearOneBandOf(h), the offsets d the certificate is proven
// for at step h, and OnNearOneBand, the test of an iterate; the exact
// kernels of B (EulerRowKernel::Step, the AVX-512 lanes, which hand such a
// lane to x87) end a pixel there, under the same switch as the fixed point 1
// (euler/fixed_point_one.h).
//
// What it guarantees: for 2^-10 <= h <= 1.45 and an iterate z_k of the loop
// (euler/euler.h, EulerStep<·, B>) with re == 1 + d, d = −2^-53 or 2^-52
// (and for h <= 0.72 also d = −2^-52 or 2^-51), whose im y passes the test
// |fl(fl(3y) + d)| <= T·|d|, T = (3/16)(1 − 2^-10), every later iterate has
// re == 1 + d and |y − y*| <= |d|/16, y* = −d/3; its modulus r is exactly
// re = 1 + d, and no step raises a fault flag. So no stop fires before the
// cap, and the modulus at the cap is 1 + d: below 1 (inside) exactly when
// d < 0. The kernel takes its count to the cap at once; its sum of squares,
// that of the current iterate, gives the same modulus 1 + d. The checked
// reference loops take no such shortcut.
//
// Why. Write w = d + iy, E = 1/16, u = 2^-53. The test implies
// |y − y*| <= E|d|: fl(3y) is within 1.2u|d| of 3y (|3y| <= 1.2|d|), the sum
// within u·0.2|d| more, T·|d| rounded at most u relative, so the exact
// |3y + d| <= T|d|(1 + u) + 2^-51|d| <= (3/16)|d|. Let S be the set of
// iterates (1 + d, y), y a double with |y − y*| <= E|d|; so |y| < 0.4|d|,
// |w| < 1.1|d| <= 2^-50.9. We show S maps into S, by every operation of
// EulerRhsB and EulerStep on z in S, each computed in extended and stored
// to double (c = 1/(2 + i) as stored, within u relative per part of
// (0.4, −0.2)):
//   t1 = z − 1 = (d, y) exactly (Sterbenz; y − 0 = y).
//   t2 = t1·c, t3 = z − (2 + i) = (−1 + d, y − 1) rounded (both within
//        2^-51 of −1: the doubles next to −1 are 2^-52 and 2^-53 away),
//   t4 = t3·t2, num = z·t4, p2 = z·z = (1 + 2d + d² − y², 2(1 + d)y)
//        rounded, s = p2 + 1 (within 2^-50 of 2), q = 1/s (norm within
//        2^-48 of 4, no zero division, q within 2^-50 of 1/2), f = q·num.
//   Every value is normal or zero, below 4 in magnitude; each rounding of a
//   component X adds at most u|X| (extended: 2^-64|X|). t2, t4, num, f are
//   of size at most 1.5|w| and are multiplied only by values within 2^-48
//   of (1, 0), (−1, −1) or 1/2, so the roundings add up to below 2^-44|d|
//   (fewer than 30 of them, each at most 2u·1.5|w|·1.5). The exact f(z) =
//   w·φ(z), φ(z) = z(z − 2 − i)/((2 + i)(z² + 1)), φ(1) = −0.3 − 0.1i,
//   |φ'| < 2 within 2^-50 of 1, so |f(z) − φ(1)w| <= 2|w|² < 2^-48|d|.
//   Hence f = (−0.3 − 0.1i)w + ε with |ε| <= 2^-43|d|. With y = y* + e:
//   (−0.3 − 0.1i)w = (−d/3 + 0.1e, −0.3e).
//   g = (h, 0)·f = (h·f.re, h·f.im) rounded (the products with the zero
//        part are zeros that change no sum), within u relative:
//        g.re = −hd/3 + 0.1he + η, g.im = −0.3he + η', |η|, |η'| <= 2^-42·h|d|.
//   z' = z + g, each part in extended then stored:
//    * re: |g.re| <= h|d|(1/3 + E/10 + 2^-42) < 0.34·h·|d|. The doubles next
//      to 1 + d are H·2 away on either side, H = 2^-54 for d < 0 and
//      H = 2^-53 for d > 0 (for d = 2^-52 the one below is 1). The offsets
//      taken satisfy 0.34·h·|d| <= (1 − 2^-7)·H (k = 1: h <= 1.45,
//      0.34·1.45 = 0.493 <= 0.496; k = 2: h <= 0.72, 0.34·0.72·2 = 0.4896),
//      so 1 + d + g.re lies at least 2^-61 inside the midpoints 1 + d ± H;
//      its extended rounding (at most 2^-64) keeps it strictly inside, and
//      the double is 1 + d again.
//    * im: y + g.im = y* + e(1 − 0.3h) + η' exactly; its extended and double
//      roundings add at most 2^-106 <= 2^-53|d| (|y| < 2^-52). So
//      |y' − y*| <= E|d|(1 − 0.3h) + 2^-42·h|d| + 2^-53|d| <= E|d|, since
//      0.3hE = 0.01875h exceeds 2^-42·h + 2^-53 for h >= 2^-10.
//   So z' is in S. Nothing is infinite or NaN and the only divisor is the
//   norm of s, near 4: no invalid operation, no zero division, no overflow.
// The modulus of an iterate of S: re² + y² in extended, its square root in
// extended, rounded to double. For d > 0 the exact sum lies in
// [1 + 2d, 1 + 2d + 2^-100] (d² + y² < 2^-100), its extended rounding in
// [1 + 2d, 1 + 2d + 2^-63] (1 + 2d is a double), the root in
// [1 + d − 2^-100, 1 + d + 2^-63], which rounds to 1 + d (the next doubles
// are 2^-52 away). For d < 0 likewise: the sum lies in
// [1 + 2d, 1 + 2d + 2^-63], the root within 2^-63 of 1 + d, and the double is
// 1 + d, whose neighbours are 2^-53 away. So r = 1 + d, within (10^-6, 10^6):
// no stop before the cap, and r < 1 exactly when d < 0.
// By induction every step to the cap keeps the iterate in S.
//
// A lane iterate equals the x87 kernel's up to the signs of zero parts
// (core/render/plot_rows.h, "Exact repetition"): the test reads re and im,
// neither of which is zero in S.
#pragma once

#include "core/numbers/complex.h"

// The offsets d of re = 1 + d the certificate takes at a step: d in
// [−below, above], d != 0. Zero for a step size it is not proven for.
struct NearOneBand {
    double below = 0.0;
    double above = 0.0;
};

// A pre-test, cheap enough for every step: the band and the fixed point 1
// have |re − 1| <= 2^-51.
inline constexpr double kNearOneReach = 0x1p-51;
// T = (3/16)(1 − 2^-10), exactly a double.
inline constexpr double kNearOneBandTolerance = 3069.0 / 16384.0;

inline NearOneBand NearOneBandOf(double h)
{
    if (!(h >= 0x1p-10 && h <= 1.45))
        return {};
    if (h <= 0.72)
        return {0x1p-52, 0x1p-51};
    return {0x1p-53, 0x1p-52};
}

inline bool OnNearOneBand(TComplex z, NearOneBand band)
{
    const double d = z.re - 1.0; // exact for re in [0.5, 2]; else |d| >= 0.5
    return d != 0.0 && d >= -band.below && d <= band.above &&
           __builtin_fabs(3.0 * z.im + d) <= kNearOneBandTolerance * __builtin_fabs(d);
}
