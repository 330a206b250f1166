// The shadow orbits (escape/shadow_orbit.h), written once with Highway and
// built for each of the kernels' targets (core/render/vector_targets.h):
// eight pixels a vector on AVX-512, four on AVX2, one on the baseline. The
// only step that differs between the targets is the upper bound B_n of
// |Z_n| (TwiceModulusAbove below); the proof: docs/proofs/shadow_orbit.md.
#include "escape/shadow_orbit.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "escape/shadow_orbit.cpp"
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

// Groups of kLanes pixels stepped side by side; their chains are
// independent, so the processor overlaps them. A group takes its next
// pixels when all of its lanes are done (neighbouring pixels end at similar
// steps). Three, six or eight groups were no faster on AVX2.
constexpr int kGroups = 4;
constexpr int kLastIterate = 256;

struct Group {
    V x;
    V y;
    V cr;
    V ci;
    V size;  // |C.re| + |C.im|
    V bound; // E_n
    M active;
    bool traps; // whether a lane has a trap
    int k;      // the index n of the iterate the lanes hold
    int first;  // the index of the group's first pixel
};

struct Row {
    const ShadowRow* pixels;
    int n;
    int next;
    std::int32_t* counts;
    // What S_n ± A_n are compared with: the threshold T moved by 2^-46 of
    // itself inwards and outwards (docs/proofs/shadow_orbit.md, "The test
    // of z_n").
    V inner;
    V outer;
};

// 2B_n with B_n ≥ |Z_n|, from the double sum of squares S_n
// (docs/proofs/shadow_orbit.md, "The bound B_n of |Z_n| on each target"):
// S' = max(S_n, 2^-100), then
// - AVX-512: S'·(r·2(1 + 2^-12)), r = rsqrt14(S'), relative error < 2^-14;
// - AVX2 and the baseline: √S'·2(1 + 2^-50), the square root correctly
//   rounded. (AVX2 has only a float estimate; the deep views' shadows took
//   a ninth longer with it, rounded to float and back, than with the root.)
HWY_INLINE V TwiceModulusAbove(V s)
{
    const D d;
    const V floor = hn::Max(s, hn::Set(d, 0x1p-100));
#if HWY_TARGET == HWY_AVX3
    return hn::Mul(floor, hn::Mul(V{_mm512_rsqrt14_pd(floor.raw)}, hn::Set(d, 2 * (1 + 0x1p-12))));
#elif HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SCALAR
    return hn::Mul(hn::Sqrt(floor), hn::Set(d, 2 * (1 + 0x1p-50)));
#else
#error "the shadow orbits are built for AVX-512, AVX2 and the baseline only"
#endif
}

// The group's part of an array, or the shared value.
HWY_INLINE V Part(const double* values, double shared, M lanes, int first)
{
    const D d;
    return values != nullptr ? hn::MaskedLoad(lanes, d, values + first) : hn::Set(d, shared);
}

// Writes `count` for the lanes of `lanes`. In the deep views, whose lanes
// escape at different steps, this runs at many steps, so it stores a vector
// under the mask where the target has such a store (a lane at a time made
// the AVX-512 shadows a tenth slower).
HWY_INLINE void Store(const Group& g, Row& row, M lanes, int count)
{
    std::int32_t* at = row.counts + g.first;
#if HWY_TARGET == HWY_AVX3
    _mm256_mask_storeu_epi32(at, lanes.raw, _mm256_set1_epi32(count));
#elif HWY_TARGET == HWY_AVX2
    // The high halves of the four 64-bit lane masks, as four 32-bit ones.
    const __m256i wide = _mm256_castpd_si256(lanes.raw);
    const __m128i mask =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(wide, _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7)));
    _mm_maskstore_epi32(at, mask, _mm_set1_epi32(count));
#else
    const D d;
    if (!hn::AllFalse(d, lanes))
        *at = count;
#endif
}

HWY_NOINLINE void Take(Group& g, Row& row)
{
    const D d;
    const V zero = hn::Zero(d);
    g.x = zero;
    g.y = zero;
    g.bound = zero;
    g.cr = zero;
    g.ci = zero;
    g.size = zero;
    g.k = row.pixels->firstIterate;
    g.first = row.n;
    g.active = hn::FirstN(d, 0);
    g.traps = false;
    if (row.next >= row.n)
        return;
    const M lanes = hn::FirstN(d, static_cast<std::size_t>(row.n - row.next));
    const ShadowRow& p = *row.pixels;
    g.first = row.next;
    row.next += kLanes;
    g.cr = Part(p.cRe, p.cReShared, lanes, g.first);
    g.ci = Part(p.cIm, p.cImShared, lanes, g.first);
    g.size = hn::Add(hn::Abs(g.cr), hn::Abs(g.ci));
    if (p.zRe != nullptr) {
        g.x = hn::MaskedLoad(lanes, d, p.zRe + g.first);
        g.y = hn::MaskedLoad(lanes, d, p.zIm + g.first);
        // The start's rounding to double.
        g.bound = hn::Add(hn::Mul(hn::Add(hn::Abs(g.x), hn::Abs(g.y)), hn::Set(d, 0x1.2p-53)), hn::Set(d, 0x1p-1000));
    }
    g.active = lanes;
    g.traps = p.sharedTraps > 0;
    for (int t = 0; t < kShadowTraps && p.trapRadius[t] != nullptr; ++t)
        g.traps =
            g.traps ||
            !hn::AllFalse(d, hn::And(lanes, hn::Gt(hn::MaskedLoad(lanes, d, p.trapRadius[t] + g.first), hn::Zero(d))));
}

// The lanes of `inside` whose iterate lies in the disk of centre (re, im)
// and the given radius (the test of the header).
HWY_INLINE M InTrap(const Group& g, M inside, V re, V im, V radius)
{
    const D d;
    const V dx = hn::Sub(g.x, re);
    const V dy = hn::Sub(g.y, im);
    const V dist = hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy));
    const V room = hn::Sub(radius, g.bound);
    const M open = hn::And(inside, hn::Gt(room, hn::Zero(d)));
    return hn::And(
        open, hn::Lt(hn::Mul(dist, hn::Set(d, 1 + 0x1p-48)), hn::Mul(hn::Mul(room, room), hn::Set(d, 1 - 0x1p-48))));
}

// The lanes of `inside` whose iterate lies in one of their traps or the
// shared ones.
HWY_NOINLINE M InTraps(const Group& g, const Row& row, M inside)
{
    const D d;
    const ShadowRow& p = *row.pixels;
    M trapped = hn::FirstN(d, 0);
    for (int t = 0; t < kShadowTraps && p.trapRadius[t] != nullptr; ++t)
        trapped = hn::Or(trapped, InTrap(g, inside, hn::MaskedLoad(inside, d, p.trapRe[t] + g.first),
                                         hn::MaskedLoad(inside, d, p.trapIm[t] + g.first),
                                         hn::MaskedLoad(inside, d, p.trapRadius[t] + g.first)));
    for (int t = 0; t < p.sharedTraps; ++t)
        trapped = hn::Or(trapped, InTrap(g, inside, hn::Set(d, p.sharedTrapRe[t]), hn::Set(d, p.sharedTrapIm[t]),
                                         hn::Set(d, p.sharedTrapRadius[t])));
    return trapped;
}

// Tests z_k of the group's active lanes and forms z_{k+1}
// (docs/proofs/shadow_orbit.md).
HWY_INLINE void Step(Group& g, Row& row)
{
    const D d;
    if (g.k == kLastIterate) {
        // z_256 is not tested: every lane still going counts 255.
        Store(g, row, g.active, 255);
        g.active = hn::FirstN(d, 0);
        return;
    }
    const V xx = hn::Mul(g.x, g.x);
    const V yy = hn::Mul(g.y, g.y);
    const V s = hn::Add(xx, yy);
    const V reach = hn::Mul(g.bound, hn::Add(TwiceModulusAbove(s), g.bound));
    const V high = hn::Add(s, reach);
    const V low = hn::Sub(s, reach);
    // H < T_in and L ≥ T_out, under the mask of the active lanes: on AVX-512
    // a compare under a mask is one instruction (a compare and a separate
    // mask operation made the deep views' shadows a tenth slower).
#if HWY_TARGET == HWY_AVX3
    const M inside{_mm512_mask_cmp_pd_mask(g.active.raw, high.raw, row.inner.raw, _CMP_LT_OQ)};
    const M escaped{_mm512_mask_cmp_pd_mask(g.active.raw, low.raw, row.outer.raw, _CMP_GE_OQ)};
#else
    const M inside = hn::And(g.active, hn::Lt(high, row.inner));
    const M escaped = hn::And(g.active, hn::Ge(low, row.outer));
#endif
    const M undecided = hn::AndNot(hn::Or(inside, escaped), g.active);
    if (HWY_UNLIKELY(!hn::AllFalse(d, hn::AndNot(inside, g.active)))) {
        Store(g, row, escaped, g.k - 1);
        Store(g, row, undecided, -1);
    }
    g.active = inside;
    if (g.traps && (g.k % kShadowTrapEvery == 0 || g.k == row.pixels->firstIterate) && !hn::AllFalse(d, inside)) {
        const M trapped = InTraps(g, row, inside);
        Store(g, row, trapped, 255);
        g.active = hn::AndNot(trapped, inside);
    }
    const V nx = hn::Add(hn::Sub(xx, yy), g.cr);
    const V ny = hn::MulAdd(hn::Add(g.x, g.x), g.y, g.ci);
    // E_{n+1} = (A + δ_n)·(1 + 2^-10), δ_n = 1.375·2^-51·(S_n + |C|) + 2^-1000.
    const V delta =
        hn::MulAdd(hn::Add(s, g.size), hn::Set(d, 0x1.6p-51 * (1 + 0x1p-10)), hn::Set(d, 0x1p-1000 * (1 + 0x1p-10)));
    g.bound = hn::MulAdd(reach, hn::Set(d, 1 + 0x1p-10), delta);
    g.x = nx;
    g.y = ny;
    ++g.k;
}

HWY_INLINE void Advance(Group& g, Row& row)
{
    const D d;
    if (!hn::AllFalse(d, g.active))
        Step(g, row);
    if (hn::AllFalse(d, g.active))
        Take(g, row);
}

// A NaN anywhere fails every test: the pixel is given up.
void ShadowCountsOn(const ShadowRow& pixels, int n, std::int32_t* counts)
{
    const D d;
    Row row{&pixels,
            n,
            0,
            counts,
            hn::Set(d, pixels.threshold * (1 - 0x1p-46)),
            hn::Set(d, pixels.threshold * (1 + 0x1p-46))};
    Group g[kGroups];
    for (Group& group : g)
        Take(group, row);
    for (;;) {
        M any = g[0].active;
        HWY_UNROLL(kGroups)
        for (int i = 1; i < kGroups; ++i)
            any = hn::Or(any, g[i].active);
        if (hn::AllFalse(d, any))
            break;
        HWY_UNROLL(kGroups)
        for (int i = 0; i < kGroups; ++i)
            Advance(g[i], row);
    }
}

} // namespace

// Each target's entry, for the dispatch below.
void ShadowCountsFor(const ShadowRow& pixels, int n, std::int32_t* counts)
{
    ShadowCountsOn(pixels, n, counts);
}

} // namespace HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

void ShadowCounts(const ShadowRow& pixels, int n, std::int32_t* counts)
{
    PLANEPLOT_FOR_ACTIVE_TARGET(ShadowCountsFor)(pixels, n, counts);
}

#endif
