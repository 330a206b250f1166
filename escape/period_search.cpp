// The period search (escape/period_search.h), written once with Highway:
// kTrapBatch lanes are one vector on AVX-512, two on AVX2, eight single
// lanes on the baseline.
#include "escape/period_search.h"

#undef HWY_TARGET_INCLUDE
// Highway includes this file again through this path for each target, so it must keep naming this
// very file.
#define HWY_TARGET_INCLUDE "escape/period_search.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "core/render/vector_targets.h"

HWY_BEFORE_NAMESPACE();
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
constexpr int kLanes = static_cast<int>(hn::MaxLanes(D()));
constexpr int kVectors = kTrapBatch / kLanes;
// A vector wider than the batch would make kVectors 0, and this stops the build.
static_assert(kVectors * kLanes == kTrapBatch);

} // namespace

// All lanes step in lockstep, and each keeps its first verdict. Decided lanes go on iterating,
// even to infinity or NaN, but their period no longer changes.
void SearchPeriodsFor(PeriodSearch& s, int longestPeriod)
{
    const D d;
    const V one = hn::Set(d, 1);
    const V two = hn::Set(d, 2);
    V re0[kVectors], im0[kVectors], cr[kVectors], ci[kVectors];
    V re[kVectors], im[kVectors], slopeRe[kVectors], slopeIm[kVectors], period[kVectors];
    for (int v = 0; v < kVectors; ++v) {
        re0[v] = hn::LoadU(d, s.re0 + v * kLanes);
        im0[v] = hn::LoadU(d, s.im0 + v * kLanes);
        cr[v] = hn::LoadU(d, s.cr + v * kLanes);
        ci[v] = hn::LoadU(d, s.ci + v * kLanes);
        re[v] = re0[v];
        im[v] = im0[v];
        slopeRe[v] = one;
        slopeIm[v] = hn::Zero(d);
        // Zero can mark an undecided lane because verdicts are −1 or j ≥ 1.
        period[v] = hn::Zero(d);
    }
    for (int j = 1; j <= longestPeriod; ++j) {
        const V found = hn::Set(d, j);
        M open = hn::FirstN(d, 0);
        HWY_UNROLL(kVectors)
        for (int v = 0; v < kVectors; ++v) {
            // (F^j)' at w_0 from (F^{j-1})' and w_{j-1}; then w_j.
            const V nSlopeRe = hn::Mul(two, hn::Sub(hn::Mul(re[v], slopeRe[v]), hn::Mul(im[v], slopeIm[v])));
            // Both slope parts need the old w and the old slope, hence the temporaries written
            // back only afterwards.
            const V nSlopeIm = hn::Mul(two, hn::Add(hn::Mul(re[v], slopeIm[v]), hn::Mul(im[v], slopeRe[v])));
            const V nre = hn::Add(hn::Sub(hn::Mul(re[v], re[v]), hn::Mul(im[v], im[v])), cr[v]);
            const V nim = hn::Add(hn::Mul(hn::Mul(two, re[v]), im[v]), ci[v]);
            slopeRe[v] = nSlopeRe;
            slopeIm[v] = nSlopeIm;
            re[v] = nre;
            im[v] = nim;
            const V dre = hn::Sub(nre, re0[v]);
            const V dim = hn::Sub(nim, im0[v]);
            const V back = hn::Add(hn::Mul(dre, dre), hn::Mul(dim, dim));
            // Worth a try: an attracting return close enough for w_0 to lie
            // in the cycle's trapping disk (see kTryShare).
            const V slope = hn::Add(hn::Mul(nSlopeRe, nSlopeRe), hn::Mul(nSlopeIm, nSlopeIm));
            // (1 − slope)/2, exactly.
            const V kappa = hn::Mul(hn::Sub(one, slope), hn::Set(d, 0.5));
            // With slope 0, kappa is 0.5 and reach 0.25/16 = 0.015625, so w_j may lie up to 0.125
            // from w_0.
            const V reach = hn::Mul(hn::Mul(hn::Mul(hn::Mul(hn::Set(d, kTryShare), kappa), kappa), kappa), kappa);
            // The slope test is essential: the fourth power hides kappa's sign, so a repelling
            // slope of 3 would give a reach of 0.25.
            const M tryIt = hn::And(hn::Lt(slope, hn::Set(d, kTrapSlope * kTrapSlope)), hn::Le(back, reach));
            // A NaN compares false here and so ends its lane with −1.
            const M inside =
                hn::Lt(hn::Add(hn::Mul(nre, nre), hn::Mul(nim, nim)), hn::Set(d, kTrapModulus * kTrapModulus));
            const M undecided = hn::Eq(period[v], hn::Zero(d));
            // A return worth trying wins over leaving the modulus. The caller's filler lanes (w_0
            // = c = 0) get period 1 at j = 1 and so never delay the exit.
            const V outcome = hn::IfThenElse(tryIt, found, hn::IfThenZeroElse(inside, hn::Set(d, -1)));
            period[v] = hn::IfThenElse(undecided, outcome, period[v]);
            open = hn::Or(open, hn::Eq(period[v], hn::Zero(d)));
        }
        // One undecided lane keeps the whole batch running.
        if (hn::AllFalse(d, open))
            break;
    }
    for (int v = 0; v < kVectors; ++v)
        hn::StoreU(period[v], d, s.period + v * kLanes);
}

} // namespace HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

// Defined under HWY_ONCE, since repeating it for each target would define it twice.
void SearchPeriods(PeriodSearch& s, int longestPeriod)
{
    PLANEPLOT_FOR_ACTIVE_TARGET(SearchPeriodsFor)(s, longestPeriod);
}

#endif
