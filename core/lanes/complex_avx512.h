// The plotters' complex operations (core/numbers/complex.h) in eight AVX-512 lanes,
// with the same bits as x87: every intermediate value is the extended value
// x87 forms (core/lanes/ext80_avx512.h), and every stored component is that value
// rounded to double once.
//
// Built for AVX-512 like core/lanes/ext80_avx512.h: only for code between
// PLANEPLOT_AVX512_BEGIN and PLANEPLOT_AVX512_END (chosen at run time, see
// platform/cpu_features.h).
//
// What it offers: a complex number per lane (CVec); the plotters' complex
// operations, each as its x87 counterpart (NormOf, Mul, ScaledBy, AddOf,
// SubOf, Reciprocal), built from products, sums and quotients of doubles and
// extended values; exact comparisons of a norm with an extended threshold
// (Above, Below); and Doubt, which collects per lane what a step leaves open.
//
// What it guarantees: a lane that Doubt does not name has exactly x87's
// values, up to the sign of a zero part, which changes no magnitude and no
// colour; a lane it names (an operation near a tie, a stored value outside
// the working range, a quotient by zero) has its step repeated on x87 by the
// caller, from its state before the step.
//
// Why this is exact ("Storing", "Products of doubles", "Quotients", "Doubt",
// "Zeros"): "Why this is exact" at the end of this header.
#pragma once

#include "core/lanes/ext80_avx512.h"

PLANEPLOT_AVX512_BEGIN

namespace ext80 {

// A complex number per lane, each part a double.
struct CVec {
    __m512d re;
    __m512d im;
};

// What a step leaves open, per lane (why a lane it does not name is exact:
// "Doubt" at the end of this header).
class Doubt {
public:
    // Written out, not left to the compiler: an implicit constructor would
    // be built for every processor and could not form the registers.
    Doubt() : largest_(_mm512_setzero_si512()), smallest_(_mm512_set1_epi64(-1)) {}

    void Open(__mmask8 lanes) { open_ = static_cast<__mmask8>(open_ | lanes); }

    // Every stored double must be zero or have a magnitude within
    // [kLaneRangeLow, kLaneRangeHigh]: the lanes then never meet an
    // underflow, an overflow or a cancelled tail, and every product and
    // error term stays a normal double (a quotient by zero is excluded where
    // it could arise, see Reciprocal).
    //
    // The tests are on the bits, twice the magnitude's (the sign shifted
    // out), as unsigned numbers: the largest must not exceed the range's
    // upper end, and the smallest less one (zero wraps around to the
    // largest number) must not fall below its lower end less one.
    void RangeCheck(__m512d v)
    {
        const __m512i bits = _mm512_castpd_si512(v);
        const __m512i twice = _mm512_add_epi64(bits, bits);
        // (The masked forms: GCC 12 warns about the unmasked ones' undefined
        // pass-through operand.)
        largest_ = _mm512_mask_max_epu64(largest_, 0xFF, largest_, twice);
        smallest_ = _mm512_mask_min_epu64(smallest_, 0xFF, smallest_, _mm512_sub_epi64(twice, One()));
    }
    void RangeCheck(const CVec& z)
    {
        RangeCheck(z.re);
        RangeCheck(z.im);
    }

    // The lanes left open.
    __mmask8 Lanes() const
    {
        const __mmask8 high = _mm512_cmpgt_epu64_mask(largest_, HighBits());
        const __mmask8 low = _mm512_cmplt_epu64_mask(smallest_, _mm512_sub_epi64(LowBits(), One()));
        return static_cast<__mmask8>(open_ | high | low);
    }

private:
    static __m512i LowBits() { return _mm512_set1_epi64(static_cast<long long>(Bits(kLaneRangeLow) << 1)); }
    static __m512i HighBits() { return _mm512_set1_epi64(static_cast<long long>(Bits(kLaneRangeHigh) << 1)); }
    static constexpr unsigned long long Bits(double v) { return __builtin_bit_cast(unsigned long long, v); }

    static __m512i One() { return _mm512_set1_epi64(1); }

    __mmask8 open_ = 0;
    __m512i largest_;
    __m512i smallest_;
};


// D(v): the extended value rounded to double, range-checked (one addition:
// "Storing" at the end of this header).
inline __m512d Store(const Vec& v, Doubt& doubt)
{
    const __m512d d = _mm512_add_pd(v.h, v.l);
    doubt.RangeCheck(d);
    return d;
}

// X(a·b) of doubles: exact, never undecided ("Products of doubles" at the
// end of this header).
inline Vec ProductOf(__m512d a, __m512d b)
{
    const __m512d p = _mm512_mul_pd(a, b);
    return RoundToGrid(p, _mm512_fmsub_pd(a, b, p)).v;
}

// X(a·a) of a double.
inline Vec SquareOf(__m512d a)
{
    return ProductOf(a, a);
}

// X(a + b) and X(a − b) of doubles: the sum and its exact error (Fast2Sum
// of the addends ordered by magnitude, as in SumParts, without tails),
// rounded to the grid. The error is exact, but where the addends lie far
// apart it has more bits than the tail w of the rounding can carry, so
// those lanes are judged like the sums of extended values (NearTie).
inline Vec SumOf(__m512d a, __m512d b, Doubt& doubt)
{
    const __m512d big = _mm512_range_pd(a, b, 0x07);
    const __m512d small = _mm512_range_pd(a, b, 0x06);
    const __m512d sum = _mm512_add_pd(big, small);
    const RoundedSum s{RoundToGrid(sum, _mm512_sub_pd(small, _mm512_sub_pd(sum, big))), AbsValue(small)};
    doubt.Open(NearTie(s));
    return s.r.v;
}

inline Vec DifferenceOf(__m512d a, __m512d b, Doubt& doubt)
{
    return SumOf(a, Negate(b), doubt);
}

// X(a ± b) of extended values, with its doubt.
inline Vec Plus(const Vec& a, const Vec& b, Doubt& doubt)
{
    const RoundedSum s = Add(a, b);
    doubt.Open(NearTie(s));
    return s.r.v;
}

inline Vec Minus(const Vec& a, const Vec& b, Doubt& doubt)
{
    const RoundedSum s = Sub(a, b);
    doubt.Open(NearTie(s));
    return s.r.v;
}

// a / d for each lane's double a and extended d, with 1/dh given. The
// quotient of in-range parts by a norm can fall below the range (unlike the
// products and sums of in-range values, which are zero only when exactly
// zero): such lanes are open, as are those where it underflows to zero.
// The error bound of the quotient: "Quotients" at the end of this header.
inline Vec QuotientOf(__m512d a, const Vec& d, __m512d reciprocalHigh, Doubt& doubt)
{
    const __m512d q0 = _mm512_div_pd(a, d.h);
    doubt.Open(_mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_NEQ_UQ), AbsValue(q0),
                                       Broadcast(kLaneRangeLow), _CMP_LT_OQ));
    const __m512d remainder = _mm512_fnmadd_pd(q0, d.h, a); // a − q0·dh, exact
    const __m512d rest = _mm512_fnmadd_pd(q0, d.l, remainder);
    const Rounded q = RoundToGrid(q0, _mm512_mul_pd(rest, reciprocalHigh));
    doubt.Open(NearTie(q));
    return q.v;
}

// ---- The complex operations, each as its x87 counterpart ----

// X(X(a.re²) + X(a.im²)), kept extended.
inline Vec NormOf(const CVec& z, Doubt& doubt)
{
    return Plus(SquareOf(z.re), SquareOf(z.im), doubt);
}

inline CVec Mul(const CVec& a, const CVec& b, Doubt& doubt)
{
    const Vec re = Minus(ProductOf(a.re, b.re), ProductOf(a.im, b.im), doubt);
    const Vec im = Plus(ProductOf(a.re, b.im), ProductOf(a.im, b.re), doubt);
    return {Store(re, doubt), Store(im, doubt)};
}

// (k, 0)·z: the products with k's zero imaginary part are zeros that leave
// the other product unchanged, up to the sign of a zero, so each part is one
// product ("Zeros" at the end of this header).
inline CVec ScaledBy(__m512d k, const CVec& z, Doubt& doubt)
{
    return {Store(ProductOf(k, z.re), doubt), Store(ProductOf(k, z.im), doubt)};
}

inline CVec AddOf(const CVec& a, const CVec& b, Doubt& doubt)
{
    return {Store(SumOf(a.re, b.re, doubt), doubt), Store(SumOf(a.im, b.im, doubt), doubt)};
}

inline CVec SubOf(const CVec& a, const CVec& b, Doubt& doubt)
{
    return {Store(DifferenceOf(a.re, b.re, doubt), doubt), Store(DifferenceOf(a.im, b.im, doubt), doubt)};
}

// 1/z as x87 forms it: the parts divided by the extended norm. The lanes of
// z = 0 are left open: the guarded and the unguarded form differ there, and
// the unguarded one faults.
inline CVec Reciprocal(const CVec& z, Doubt& doubt)
{
    const Vec d = NormOf(z, doubt);
    doubt.Open(_mm512_cmpeq_pd_mask(d.h, _mm512_setzero_pd()));
    const __m512d reciprocalHigh = _mm512_div_pd(Broadcast(1.0), d.h);
    const Vec re = QuotientOf(z.re, d, reciprocalHigh, doubt);
    const Vec im = QuotientOf(Negate(z.im), d, reciprocalHigh, doubt);
    return {Store(re, doubt), Store(im, doubt)};
}

// The lanes whose extended value v (from NormOf) exceeds the extended
// threshold t = th + tl, exactly: v.h − th is exact where the two are within
// a factor two (and of the right sign elsewhere); when it is non-zero it
// outweighs the tails' difference, which is rounded with its sign kept.
inline __mmask8 Above(const Vec& v, __m512d th, __m512d tl)
{
    const __m512d high = _mm512_sub_pd(v.h, th);
    const __m512d low = _mm512_sub_pd(v.l, tl);
    return _mm512_cmp_pd_mask(_mm512_add_pd(high, low), _mm512_setzero_pd(), _CMP_GT_OQ);
}

inline __mmask8 Below(const Vec& v, __m512d th, __m512d tl)
{
    const __m512d high = _mm512_sub_pd(v.h, th);
    const __m512d low = _mm512_sub_pd(v.l, tl);
    return _mm512_cmp_pd_mask(_mm512_add_pd(high, low), _mm512_setzero_pd(), _CMP_LT_OQ);
}

} // namespace ext80

PLANEPLOT_AVX512_END

// ---- Why this is exact ------------------------------------------------------
//
// Storing. An extended result (S, r) is the exact sum S + r, so the double
// sum S + r, correctly rounded, is x87's rounding of the extended value to
// double: one addition.
//
// Products of doubles. X(a·b) of two doubles is exact in the lanes: the
// product p = a·b and its error (by FMA) are the exact product, and
// rounding an exact sum to the grid decides ties exactly.
//
// Quotients. X(a/d) of a double a by an extended d = dh + dl: q0 = a/dh,
// the exact remainder a − q0·dh (FMA), less q0·dl, times 1/dh gives the
// correction q1. Every one of these roundings, and taking dh for d, is
// within 2^-51 of q1, and |q1| <= 2^-52·|q0|, so q0 + q1 is within 2^-103·|q|
// (below 2^-39·u) of the quotient. An exact quotient is never a midpoint of
// the extended grid (a would need more than 53 significant bits), so a lane
// whose rounding lies within 2^-32·u of a midpoint is the only one left
// undecided.
//
// Doubt. A step of an iteration collects per lane whether any of its
// operations was left undecided, and whether any value it stored lies outside
// the working range (see RangeCheck). Such a lane's step is repeated on x87
// by the caller from its state before the step; so is every lane that could
// fault, since faults need values far outside the range or a quotient by
// zero.
//
// Zeros. A zero part may come out +0 in the lanes where x87 forms −0 or the
// reverse (the lanes also leave out the products and sums with a constant's
// zero part). The plotters' iterations never divide by a zero part alone
// and compare only sums of squares, so the sign of a zero changes no
// magnitude of any later value and no colour.
