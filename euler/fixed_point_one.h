// The right-hand side B's fixed point 1: an iterate (1, y) with |y| <= 2^-60
// is certified to stay so for ever.
//
// What it offers: EulerFixedPointOneTakes, the step sizes the certificate is
// proven for, and OnFixedPointOne, the test of an iterate; the exact kernels
// of B (EulerRowKernel::Step, the AVX-512 lanes) end a pixel there.
//
// What it guarantees: for 0 <= h <= 4 and an iterate z_k of the loop
// (euler/euler.h, EulerStep<·, B>) with re == 1.0 exactly and |im| <= 2^-60,
// every later iterate has the same form, its modulus r is exactly 1, and no
// step raises a fault flag. So no stop fires before the cap (10^-6 < 1 <
// 10^6), the modulus at the cap is 1, which is not below 1: the pixel is
// black, and the kernel takes its count to the cap at once. The checked
// reference loops take no such shortcut.
//
// Why (every operation of EulerRhsB and EulerStep on z = (1, y), each
// computed in extended and stored to double; c = 1/(2 + i) as stored,
// c.re = 0.4(1 + δ), c.im = −0.2(1 + δ'), |δ|, |δ'| <= 2^-53; ε below is a
// relative error of at most a few 2^-52):
//   t1 = z − 1       = (0, y): 1 − 1 = 0 and y − 0 = y are exact.
//   t2 = t1·c        = (a, b) with a = −y·c.im, b = y·c.re, each rounded.
//   t3 = z − (2 + i) = (−1, −1): 1 − 2 = −1 exactly; y − 1 lies within
//                      2^-60 of −1, and the nearest double (through the
//                      extended value) is −1, whose neighbours are 2^-53
//                      and 2^-52 away.
//   t4 = t3·t2       = (b − a, −b − a) rounded: the products with −1 are
//                      exact.
//   num = z·t4       = (t4.re − y·t4.im, t4.im + y·t4.re) rounded.
//   p2 = z·z         = (1, 2y): 1 − y² lies within 2^-120 of 1 and rounds to
//                      1; y + y = 2y is exact.
//   s = p2 + 1       = (2, 2y), exact.
//   q = 1/s: d = 4 + 4y² is 4 in extended (4y² <= 2^-118, half an ulp of 4
//                      is 2^-62), so no zero division and q = (0.5, −y/2)
//                      with −y/2 exact unless subnormal, then rounded.
//   f = q·num, g = (h, 0)·f = (h·f.re, h·f.im) rounded (the products with
//                      the zero part are zeros that change no sum).
//   z' = z + g = (1 + g.re, y + g.im) rounded.
// Two cases, by the size of y:
//  * 2^-70 < |y| <= 2^-60: every value above is normal, so each rounding is
//    relative: a = 0.2y(1 + ε), b = 0.4y(1 + ε), t4 = (0.2y(1 + ε),
//    −0.6y(1 + ε)), num = t4·(1 + ε) (the y·t4 terms are 2^-58 of them at
//    most), f = (0.1y(1 + ε) + 0.3y²·(1 + ε), −0.3y(1 + ε) − 0.1y²(1 + ε)) =
//    (0.1y, −0.3y)·(1 + ε'') with |ε''| < 2^-40. So g.im is zero or of the
//    sign opposite to y, and |g.im| <= 0.31·h·|y| (plus half a subnormal
//    ulp where h·f.im underflows) <= 2|y| for h <= 4: |y + g.im| <= |y|,
//    and rounding to nearest, being monotone, keeps |im'| <= |y| (y is a
//    double). |g.re| <= 0.11·h·|y| <= 2^-61, so 1 + g.re lies within
//    2^-61 (plus an extended rounding of 2^-64) of 1 and rounds to 1.
//  * |y| <= 2^-70 (zero and subnormal y too): with u = |y| + 2^-1070 every
//    rounding adds at most 2^-51 relative and 2^-1075 absolute, so the parts
//    of t2 are below 0.41u, of t4 below 0.83u, of num below 0.84u, of q.im
//    below 0.5u, of f below 0.43u, of g below 1.73u (h <= 4). So
//    |im'| <= |y| + 1.73u rounded <= 2.8u < 2^-60, and |g.re| <= 2^-68
//    rounds 1 + g.re to 1 as above.
// In both cases z' = (1, y') with |y'| <= 2^-60. Its sum of squares
// 1 + y'² is 1 in extended (y'² <= 2^-120 is below half an ulp of 1,
// 2^-64), so r = 1 exactly. Every value is below 4 in magnitude, d = 4 is
// the only divisor, nothing is infinite or NaN: no invalid operation, no
// zero division, no overflow (an underflow or an inexact result is no
// fault). The argument holds for any h in [0, 4] (h = 0 leaves z as it is),
// so by induction for every step to the cap.
//
// A lane iterate equals the x87 kernel's up to the signs of zero parts
// (core/render/plot_rows.h, "Exact repetition"): the test reads re == 1 and
// |im|, which those signs do not change.
#pragma once

#include "core/numbers/complex.h"

inline constexpr double kFixedPointOneIm = 0x1p-60;

inline bool EulerFixedPointOneTakes(double h)
{
    return h >= 0.0 && h <= 4.0;
}

inline bool OnFixedPointOne(TComplex z)
{
    return z.re == 1.0 && __builtin_fabs(z.im) <= kFixedPointOneIm;
}
