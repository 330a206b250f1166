// The Euler steps of euler/euler.h in vector lanes, operation for operation.
// Where the reference multiplies by a constant with a zero part (2i, 2, h)
// or adds one with a zero part (1), the lanes leave out the products and
// sums with that zero: each gives a zero that leaves the other term
// unchanged, for the non-zero parts the lanes accept.
#include "euler/euler_lanes.h"

#include "core/lanes/plot_lanes_avx512.h"
#include "euler/fixed_point_one.h"
#include "euler/near_one_band.h"

PLANEPLOT_AVX512_BEGIN

namespace {

using namespace ext80;

struct EulerLanes {
    bool repeats;
    bool fixedPointOne;
    __m512d h;
    __m512d bandBelow, bandAbove; // the band next to it (euler/near_one_band.h)
    __m512d lowerHigh, lowerLow, upperHigh, upperLow;
    CVec recipTwoPlusI;

    // 2·v, stored as the reference stores its products with 2 and 2i.
    static __m512d Doubled(__m512d v, Doubt& doubt)
    {
        const __m512d d = _mm512_add_pd(v, v);
        doubt.RangeCheck(d);
        return d;
    }

    // h·f added to z.
    CVec EulerUpdate(const CVec& z, const CVec& f, Doubt& doubt) const
    {
        return AddOf(z, ScaledBy(h, f, doubt), doubt);
    }

    // A lane whose iterate repeats is left to x87, which stops it.
    __attribute__((always_inline)) __mmask8 GoesOn(const CVec& next, const CVec& z, const CVec& previous,
                                                   __m512i count, Doubt& doubt) const
    {
        if (repeats)
            doubt.Open(RepeatingLanes(next, z, previous, count));
        // A lane on B's fixed point 1 is left to x87, which ends it.
        if (fixedPointOne)
            doubt.Open(static_cast<__mmask8>(
                _mm512_cmp_pd_mask(next.re, Broadcast(1.0), _CMP_EQ_OQ) &
                _mm512_cmp_pd_mask(_mm512_abs_pd(next.im), Broadcast(kFixedPointOneIm), _CMP_LE_OQ)));
        // A lane on the band next to it likewise: OnNearOneBand in doubles,
        // the same roundings.
        if (fixedPointOne) {
            const __m512d d = _mm512_sub_pd(next.re, Broadcast(1.0));
            const __m512d e = _mm512_abs_pd(_mm512_add_pd(_mm512_mul_pd(Broadcast(3.0), next.im), d));
            const __m512d bound = _mm512_mul_pd(Broadcast(kNearOneBandTolerance), _mm512_abs_pd(d));
            doubt.Open(static_cast<__mmask8>(
                _mm512_cmp_pd_mask(d, _mm512_setzero_pd(), _CMP_NEQ_OQ) & _mm512_cmp_pd_mask(d, bandBelow, _CMP_GE_OQ) &
                _mm512_cmp_pd_mask(d, bandAbove, _CMP_LE_OQ) & _mm512_cmp_pd_mask(e, bound, _CMP_LE_OQ)));
        }
        const Vec s = NormOf(next, doubt);
        const __mmask8 under = _mm512_cmplt_epi64_mask(count, _mm512_set1_epi64(kEulerStepCap));
        return static_cast<__mmask8>(under & Above(s, lowerHigh, lowerLow) & Below(s, upperHigh, upperLow));
    }
};

struct EulerLanesA : EulerLanes {
    // f(z) = (z^3 − z) / (z^2 + (2z + (2iz + 1))).
    __attribute__((always_inline)) CVec Step(const CVec& z, Doubt& doubt) const
    {
        const __m512d one = Broadcast(1.0);
        const CVec p2 = Mul(z, z, doubt);
        const CVec p3 = Mul(p2, z, doubt);
        const CVec num = SubOf(p3, z, doubt);
        const __m512d twoRe = Doubled(z.re, doubt);
        const __m512d twoIm = Doubled(z.im, doubt);
        // 2iz = (−2·z.im, 2·z.re); + 1 changes the real part only.
        const __m512d t2re = Store(SumOf(Negate(twoIm), one, doubt), doubt);
        // 2z + (2iz + 1).
        const CVec t4{Store(SumOf(twoRe, t2re, doubt), doubt), Store(SumOf(twoIm, twoRe, doubt), doubt)};
        const CVec den = AddOf(p2, t4, doubt);
        const CVec q = Reciprocal(den, doubt);
        const CVec f = Mul(q, num, doubt);
        return EulerUpdate(z, f, doubt);
    }
};

struct EulerLanesB : EulerLanes {
    // f(z) = z (z − 1) (z − (2 + i)) / ((2 + i) (z^2 + 1)), as
    // (1/(z^2 + 1)) · (z · ((z − (2 + i)) · ((z − 1) · 1/(2 + i)))).
    __attribute__((always_inline)) CVec Step(const CVec& z, Doubt& doubt) const
    {
        const __m512d one = Broadcast(1.0);
        const CVec t1{Store(DifferenceOf(z.re, one, doubt), doubt), z.im};
        const CVec t2 = Mul(t1, recipTwoPlusI, doubt);
        const CVec t3{Store(DifferenceOf(z.re, Broadcast(2.0), doubt), doubt), Store(DifferenceOf(z.im, one, doubt), doubt)};
        const CVec t4 = Mul(t3, t2, doubt);
        const CVec num = Mul(z, t4, doubt);
        const CVec p2 = Mul(z, z, doubt);
        const CVec s{Store(SumOf(p2.re, one, doubt), doubt), p2.im};
        const CVec q = Reciprocal(s, doubt);
        const CVec f = Mul(q, num, doubt);
        return EulerUpdate(z, f, doubt);
    }
};

EulerLanes Shared(const EulerLaneParams& p)
{
    return {p.repeats,
            p.rhs == EulerRhs::B && p.fixedPointOne,
            Broadcast(p.h),
            Broadcast(-NearOneBandOf(p.h).below),
            Broadcast(NearOneBandOf(p.h).above),
            Broadcast(p.lowerHigh),
            Broadcast(p.lowerLow),
            Broadcast(p.upperHigh),
            Broadcast(p.upperLow),
            {Broadcast(p.recipTwoPlusI.re), Broadcast(p.recipTwoPlusI.im)}};
}

} // namespace

LaneStats EulerLaneRow(const EulerLaneParams& params, const PlotLaneSteps& scalar, const TComplex* points, int width,
                  TColor* out)
{
    if (params.rhs == EulerRhs::A)
        return LaneRow(EulerLanesA{Shared(params)}, scalar, points, width, out);
    else
        return LaneRow(EulerLanesB{Shared(params)}, scalar, points, width, out);
}

PLANEPLOT_AVX512_END
