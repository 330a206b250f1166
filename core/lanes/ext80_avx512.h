// x87 extended arithmetic (64-bit significand, rounding to nearest with ties
// to even) emulated exactly in the eight double lanes of an AVX-512 register.
//
// Built for AVX-512 (core/lanes/avx512_target.h); only for code between
// PLANEPLOT_AVX512_BEGIN and PLANEPLOT_AVX512_END, which the callers choose
// at run time (platform/cpu_features.h).
//
// What it offers: an extended value per lane as two doubles, v = h + l
// exactly (Vec), which converts back to `long double` exactly; its products,
// squares, sums and differences rounded to the extended grid (Mul, Square,
// Add, Sub, through RoundToGrid); the escape test decided from high parts
// (DecideEscape).
//
// What it guarantees: every rounded result is exactly the x87 result, ties
// included, or its lane is reported undecided (NearTie), and the caller then
// computes that lane's operation on x87. This holds for operands that are 0
// or of magnitude in [kLaneRangeLow, kLaneRangeHigh], the working range of
// core/lanes/lane_range.h (TinyNonZero finds lanes below it). A zero result
// may carry the other sign than x87's zero, which changes no later
// magnitude, sum or comparison, so no count.
//
// Why this is exact (the representation, the rounding to the 64-bit grid,
// the errors of products and sums, the working range, zeros):
// docs/proofs/ext80_avx512.md.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "core/lanes/avx512_target.h"
#include "core/lanes/lane_range.h"

PLANEPLOT_AVX512_BEGIN


namespace ext80 {

// An extended value per lane: h + l.
struct Vec {
    __m512d h;
    __m512d l;
};

// A rounded result, with what the caller needs to judge it:
//  scale = 2^e, e the exponent of the result's binade (0 for a zero result);
//  miss  = |w − r|, how far the exact tail lies from the grid point chosen
//          (at most u/2 = scale·2^-64).
struct Rounded {
    Vec v;
    __m512d scale;
    __m512d miss;
};

// A rounded sum, and the magnitude of its smaller addend's high part.
struct RoundedSum {
    Rounded r;
    __m512d smallAbs;
};

inline __m512d Broadcast(double v)
{
    return _mm512_set1_pd(v);
}

inline __m512d AbsValue(__m512d v)
{
    return _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFll)));
}

inline __m512d Negate(__m512d v)
{
    return _mm512_castsi512_pd(
        _mm512_xor_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull))));
}

// 2^e for the binade of a normal double (its exponent field alone), 0 for 0.
inline __m512d BinadeScale(__m512d v)
{
    return _mm512_castsi512_pd(
        _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x7FF0000000000000ll)));
}

// a + b, issued as a·1 + b: the same single rounding, but on the
// multiply-add pipes. Processors with separate add and multiply-add pipes
// (AMD Zen 4) would otherwise queue all the sums on the add pipes.
inline __m512d AddOnFmaPipe(__m512d a, __m512d b)
{
    return _mm512_fmadd_pd(a, Broadcast(1.0), b);
}

inline __m512d SubOnFmaPipe(__m512d a, __m512d b)
{
    return _mm512_fmsub_pd(a, Broadcast(1.0), b);
}

// hi + t rounded to the extended grid (why exactly so:
// docs/proofs/ext80_avx512.md, "Rounding to the 64-bit grid").
inline Rounded RoundToGrid(__m512d hi, __m512d t)
{
    const __m512d s = _mm512_fmadd_round_pd(hi, Broadcast(1.0), t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512d w = _mm512_sub_pd(t, SubOnFmaPipe(s, hi));
    const __m512d scale = BinadeScale(s);
    const __m512d c = _mm512_mul_pd(scale, Broadcast(0x1.8p-11)); // 1.5·2^52·u
    const __m512d r = _mm512_sub_pd(AddOnFmaPipe(w, c), c);
    const __m512d miss = AbsValue(_mm512_sub_pd(w, r));
    return {{s, r}, scale, miss};
}

// Lanes whose exact tail may lie on the other side of a midpoint than the
// computed one: miss within 2^-32·u of u/2 (docs/proofs/ext80_avx512.md,
// "Exactness and ties").
inline __mmask8 NearTie(const Rounded& r)
{
    const __m512d bound = _mm512_mul_pd(r.scale, Broadcast((0.5 - 0x1p-32) * 0x1p-63));
    return _mm512_cmp_pd_mask(r.miss, bound, _CMP_GT_OQ);
}

// A sum is exact unless its smaller addend lies below 2^-34 times the
// result's binade; only then can it be near a tie undecided.
inline __mmask8 NearTie(const RoundedSum& s)
{
    const __mmask8 inexact =
        _mm512_cmp_pd_mask(s.smallAbs, _mm512_mul_pd(s.r.scale, Broadcast(0x1p-34)), _CMP_LT_OQ);
    const __m512d bound = _mm512_mul_pd(s.r.scale, Broadcast((0.5 - 0x1p-32) * 0x1p-63));
    return _mm512_mask_cmp_pd_mask(inexact, s.r.miss, bound, _CMP_GT_OQ);
}

// X(a·b), with an error below 2^-37·u before the rounding, so always to be
// checked for ties (docs/proofs/ext80_avx512.md, "Exactness and ties").
inline Rounded Mul(const Vec& a, const Vec& b)
{
    const __m512d p = _mm512_mul_pd(a.h, b.h);
    const __m512d e = _mm512_fmsub_pd(a.h, b.h, p);
    const __m512d t = _mm512_fmadd_pd(a.h, b.l, _mm512_fmadd_pd(a.l, b.h, e));
    return RoundToGrid(p, t);
}

// X(a·a); `twiceLow` is a.l + a.l (exact), which the iteration has at hand.
inline Rounded Square(const Vec& a, __m512d twiceLow)
{
    const __m512d p = _mm512_mul_pd(a.h, a.h);
    const __m512d e = _mm512_fmsub_pd(a.h, a.h, p);
    const __m512d t = _mm512_fmadd_pd(a.h, twiceLow, e);
    return RoundToGrid(p, t);
}

inline Rounded Square(const Vec& a)
{
    return Square(a, _mm512_mul_pd(a.l, Broadcast(2.0)));
}

// 2·a, exact.
inline Vec Twice(const Vec& a)
{
    return {_mm512_mul_pd(a.h, Broadcast(2.0)), _mm512_mul_pd(a.l, Broadcast(2.0))};
}

// X(a + b) from the high parts ah, bh and the sum of the tails' contribution
// `tails` (al + bl, or al − bl for a difference, with bh negated). Exact
// unless the smaller addend lies far below the result (why:
// docs/proofs/ext80_avx512.md, "Exactness and ties").
inline RoundedSum SumParts(__m512d ah, __m512d bh, __m512d al, __m512d blSigned)
{
    // Ordered by magnitude (imm 0x07/0x06: the larger/smaller magnitude with
    // its own sign; on equal magnitudes the two take different operands, the
    // positive one being the larger), then Fast2Sum.
    const __m512d big = _mm512_range_pd(ah, bh, 0x07);
    const __m512d small = _mm512_range_pd(ah, bh, 0x06);
    const __m512d sh = _mm512_add_pd(big, small);
    const __m512d se = _mm512_sub_pd(small, _mm512_sub_pd(sh, big));
    const __m512d t = _mm512_add_pd(_mm512_add_pd(se, al), blSigned);
    return {RoundToGrid(sh, t), _mm512_range_pd(ah, bh, 0x0A)}; // min |.|, sign cleared
}

inline RoundedSum Add(const Vec& a, const Vec& b)
{
    return SumParts(a.h, b.h, a.l, b.l);
}

// X(a − b).
inline RoundedSum Sub(const Vec& a, const Vec& b)
{
    return SumParts(a.h, Negate(b.h), a.l, Negate(b.l));
}

// Lanes whose high part is non-zero and below kLaneRangeLow: outside the
// working range (the low part of an in-range value is never checked; it is
// far above the normal range's end).
inline __mmask8 TinyNonZero(__m512d h)
{
    const __m512i bits = _mm512_castpd_si512(BinadeScale(h));
    const __m512i low = _mm512_set1_epi64(static_cast<long long>(__builtin_bit_cast(std::uint64_t, kLaneRangeLow)));
    return _mm512_cmplt_epu64_mask(_mm512_sub_epi64(bits, _mm512_set1_epi64(1)),
                                   _mm512_sub_epi64(low, _mm512_set1_epi64(1)));
}

// The escape test X(p1 + p2) < threshold for squares p1, p2 >= 0, decided
// from their high parts: sh = p1.h + p2.h differs from the extended sum by
// less than 2^-50·sh, so lanes with sh at least `margin` from the threshold
// are decided; the rest are returned as undecided.
// The band around the escape thresholds (16 and 16 − 2^-49) that the lanes
// leave undecided; the error of sh is below 2^-46 there.
inline constexpr double kEscapeMargin = 0x1p-36;

struct EscapeDecision {
    __mmask8 escaped;
    __mmask8 inside;
};

inline EscapeDecision DecideEscape(const Vec& p1, const Vec& p2, __m512d escapedFrom, __m512d insideBelow)
{
    const __m512d sh = _mm512_add_pd(p1.h, p2.h);
    return {_mm512_cmp_pd_mask(sh, escapedFrom, _CMP_GE_OQ), _mm512_cmp_pd_mask(sh, insideBelow, _CMP_LT_OQ)};
}

} // namespace ext80

PLANEPLOT_AVX512_END
