// The half-width after a smooth zoom: the mouse wheel scales a view by the
// fourth root of 2 per notch, in eighths of a notch, each eighth a factor
// of 2^(1/32).
//
// ZoomedHalfWidth(h, s) is h · 2^(−s/32) rounded ONCE to the type of h, to
// nearest: the exact real number, not a product of rounded factors. So a
// gesture that counts its eighths from the half-width h it started at lands
// on the same half-width however its notches came (one by one, or several
// at once when the picture could not keep up), 32 eighths (four notches)
// give exactly h/2 and −32 exactly 2h (also in the subnormal range, where a
// tie of h · 2^(−s/32) for a multiple of 32 rounds to even as a halving
// does), and s and −s lead back to h exactly whenever both results are
// normal.
//
// Why it is exact. For s a multiple of 32 the value is h · 2^(−s/32), a
// power-of-two scaling, which ldexp rounds once. Otherwise write −s = 32a + t
// with 0 < t < 32; then X = H · 2^E · 2^(t/32), H the integer significand of
// h and E its exponent plus a. X is irrational (2^(t/32) is, and H·2^E is a
// non-zero rational), so it is never a tie and never a representable
// number. A candidate from long double arithmetic (within a few units of
// the target's last place) is moved to the nearest representable value by
// exact comparisons of X with the midpoints between representable values:
// X > Z · 2^w with integers H, Z holds exactly when
//   H^32 · 2^(32E + t) > Z^32 · 2^(32w),
// which is decided in integer arithmetic (both sides to the 32nd power, the
// powers of two as shifts). The binade of X is found the same way
// (X >= 2^k), so the spacing of the representable values around X, also
// below the smallest normal number, is known exactly. The long double
// candidate only saves comparisons; a wrong one would only cost more.
// tests/core/smooth_zoom_test.cpp checks the results against an evaluation
// in 113-bit arithmetic (40 000 random half-widths and steps, and the
// ranges' ends).
//
// A result beyond the type's largest finite value throws EOverflow (the
// platform's "Gleitkommaüberlauf", as a doubling past the range does); one
// below half the smallest subnormal is zero. A zero half-width stays zero;
// the sign of h is kept.
#pragma once

double ZoomedHalfWidth(double halfWidth, int eighths);
long double ZoomedHalfWidth(long double halfWidth, int eighths);

// Eighths of a notch per notch, and the wheel's angle of one eighth (one
// notch is 120 in the platform's units, an angle of 15 degrees in eighths
// of a degree).
inline constexpr int kEighthsPerNotch = 8;
inline constexpr int kAnglePerEighth = 15;
