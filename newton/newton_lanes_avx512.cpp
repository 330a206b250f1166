// The Newton step of newton/newton.h in vector lanes, operation for
// operation; the products with (factor, 0) and (multiplier, 0) leave out the
// products with the zero part, as core/lanes/complex_avx512.h explains.
#include "newton/newton_lanes.h"

#include "core/lanes/plot_lanes_avx512.h"

PLANEPLOT_AVX512_BEGIN

namespace {

using namespace ext80;

template <NewtonVariant V>
struct NewtonLanes {
    __m512d settleHigh, settleLow;
    const double* farSquare;
    __m512d farUpper;

    // factor·z + 1/(multiplier·z^power). The lanes of z = 0, which the
    // reference maps to itself, are open (their reciprocal is of zero), and
    // the stop test ends those pixels before any step anyway.
    __attribute__((always_inline)) CVec Step(const CVec& z, Doubt& doubt) const
    {
        constexpr double factor = V == NewtonVariant::A ? kNewtonFactorA : kNewtonFactorB;
        constexpr double multiplier = V == NewtonVariant::A ? kNewtonMultiplierA : kNewtonDegreeB;
        constexpr std::int32_t power = V == NewtonVariant::A ? kNewtonPowerA : kNewtonPowerB;
        const CVec t = ScaledBy(Broadcast(factor), z, doubt);
        CVec p = z;
        for (std::int32_t k = 1; k < power; ++k)
            p = Mul(p, z, doubt);
        const CVec q = ScaledBy(Broadcast(multiplier), p, doubt);
        const CVec r = Reciprocal(q, doubt);
        return AddOf(r, t, doubt);
    }

    // The stop tests of the state (next, previous z, count): next = 0 (left
    // open: x87 ends those pixels), a move of at most 1e-5, the step limit,
    // and a far orbit (newton/newton_far.h): the double sum of squares of
    // next within the lane thresholds of its count, read only below the
    // limit (idle lanes count on past it). The x87 side's colour finds the
    // far end again from the extended sum of squares, which the lane
    // thresholds imply.
    __attribute__((always_inline)) __mmask8 GoesOn(const CVec& next, const CVec& z, const CVec&, __m512i count,
                                                   Doubt& doubt) const
    {
        doubt.Open(static_cast<__mmask8>(_mm512_cmpeq_pd_mask(next.re, _mm512_setzero_pd()) &
                                         _mm512_cmpeq_pd_mask(next.im, _mm512_setzero_pd())));
        const Vec moved = NormOf(SubOf(z, next, doubt), doubt);
        const __mmask8 under = _mm512_cmplt_epi64_mask(count, _mm512_set1_epi64(kNewtonStepLimit));
        const __m512d square = _mm512_add_pd(_mm512_mul_pd(next.re, next.re), _mm512_mul_pd(next.im, next.im));
        const __m512d farFrom = _mm512_mask_i64gather_pd(Broadcast(__builtin_inf()), under, count, farSquare, 8);
        const __mmask8 far =
            _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(square, farFrom, _CMP_GE_OQ), square, farUpper, _CMP_LE_OQ);
        return static_cast<__mmask8>(under & ~far & Above(moved, settleHigh, settleLow));
    }
};

} // namespace

LaneStats NewtonLaneRow(const NewtonLaneParams& params, const PlotLaneSteps& scalar, const TComplex* points, int width,
                   TColor* out)
{
    const __m512d high = Broadcast(params.settleHigh);
    const __m512d low = Broadcast(params.settleLow);
    const __m512d upper = Broadcast(params.farUpper);
    if (params.variant == NewtonVariant::A)
        return LaneRow(NewtonLanes<NewtonVariant::A>{high, low, params.farSquare, upper}, scalar, points, width, out);
    else
        return LaneRow(NewtonLanes<NewtonVariant::B>{high, low, params.farSquare, upper}, scalar, points, width, out);
}

PLANEPLOT_AVX512_END
