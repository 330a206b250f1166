#include "escape/shadow_orbit.h"

#include <immintrin.h>

#include "core/lanes/avx512_target.h"

PLANEPLOT_AVX512_BEGIN

namespace {

// Groups of 8 pixels stepped side by side; their chains are independent, so
// the processor overlaps them. A group takes its next 8 pixels when all of
// its lanes are done (neighbouring pixels end at similar steps).
constexpr int kGroups = 4;
constexpr int kLastIterate = 256;

struct Group {
    __m512d x;
    __m512d y;
    __m512d cr;
    __m512d ci;
    __m512d size; // |C.re| + |C.im|
    __m512d bound; // E_n
    __mmask8 active;
    bool traps; // whether a lane has a trap
    int k; // the index n of the iterate the lanes hold
    int first; // the index of the group's first pixel
};

struct Row {
    ShadowRow pixels;
    int n;
    int next;
    std::int32_t* counts;
    __m512d threshold;
};

__m512d Abs(__m512d v)
{
    return _mm512_abs_pd(v);
}

// The group's part of an array, or the shared value.
__m512d Part(const double* values, double shared, __mmask8 lanes, int first)
{
    return values != nullptr ? _mm512_maskz_loadu_pd(lanes, values + first) : _mm512_set1_pd(shared);
}

void Take(Group& g, Row& row)
{
    const __m512d zero = _mm512_setzero_pd();
    g.x = zero;
    g.y = zero;
    g.bound = zero;
    g.cr = zero;
    g.ci = zero;
    g.size = zero;
    g.k = row.pixels.firstIterate;
    g.first = row.n;
    g.active = 0;
    g.traps = false;
    if (row.next >= row.n)
        return;
    const int left = row.n - row.next;
    const __mmask8 lanes = left >= 8 ? static_cast<__mmask8>(0xFF) : static_cast<__mmask8>((1u << left) - 1);
    const ShadowRow& p = row.pixels;
    g.first = row.next;
    row.next += 8;
    g.cr = Part(p.cRe, p.cReShared, lanes, g.first);
    g.ci = Part(p.cIm, p.cImShared, lanes, g.first);
    g.size = _mm512_add_pd(Abs(g.cr), Abs(g.ci));
    if (p.zRe != nullptr) {
        g.x = _mm512_maskz_loadu_pd(lanes, p.zRe + g.first);
        g.y = _mm512_maskz_loadu_pd(lanes, p.zIm + g.first);
        // The start's rounding to double.
        g.bound = _mm512_add_pd(_mm512_mul_pd(_mm512_add_pd(Abs(g.x), Abs(g.y)), _mm512_set1_pd(0x1.2p-53)),
                                _mm512_set1_pd(0x1p-1000));
    }
    g.active = lanes;
    g.traps = p.sharedTraps > 0;
    for (int t = 0; t < kShadowTraps && p.trapRadius[t] != nullptr; ++t)
        g.traps = g.traps || _mm512_mask_cmp_pd_mask(lanes, _mm512_maskz_loadu_pd(lanes, p.trapRadius[t] + g.first),
                                                     _mm512_setzero_pd(), _CMP_GT_OQ) != 0;
}

// The lanes of `inside` whose iterate lies in the disk of centre (re, im)
// and the given radius (the test of the header).
__mmask8 InTrap(const Group& g, __mmask8 inside, __m512d re, __m512d im, __m512d radius)
{
    const __m512d dx = _mm512_sub_pd(g.x, re);
    const __m512d dy = _mm512_sub_pd(g.y, im);
    const __m512d d = _mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy));
    const __m512d room = _mm512_sub_pd(radius, g.bound);
    const __mmask8 open = _mm512_mask_cmp_pd_mask(inside, room, _mm512_setzero_pd(), _CMP_GT_OQ);
    return _mm512_mask_cmp_pd_mask(open, _mm512_mul_pd(d, _mm512_set1_pd(1 + 0x1p-48)),
                                   _mm512_mul_pd(_mm512_mul_pd(room, room), _mm512_set1_pd(1 - 0x1p-48)),
                                   _CMP_LT_OQ);
}

// The lanes of `inside` whose iterate lies in one of their traps or the
// shared ones.
__mmask8 InTraps(const Group& g, const Row& row, __mmask8 inside)
{
    const ShadowRow& p = row.pixels;
    __mmask8 trapped = 0;
    for (int t = 0; t < kShadowTraps && p.trapRadius[t] != nullptr; ++t)
        trapped |= InTrap(g, inside, _mm512_maskz_loadu_pd(inside, p.trapRe[t] + g.first),
                          _mm512_maskz_loadu_pd(inside, p.trapIm[t] + g.first),
                          _mm512_maskz_loadu_pd(inside, p.trapRadius[t] + g.first));
    for (int t = 0; t < p.sharedTraps; ++t)
        trapped |= InTrap(g, inside, _mm512_set1_pd(p.sharedTrapRe[t]), _mm512_set1_pd(p.sharedTrapIm[t]),
                          _mm512_set1_pd(p.sharedTrapRadius[t]));
    return trapped;
}

void Store(const Group& g, Row& row, __mmask8 lanes, int count)
{
    _mm256_mask_storeu_epi32(row.counts + g.first, lanes, _mm256_set1_epi32(count));
}

// Tests z_k of the group's active lanes and forms z_{k+1}
// (docs/proofs/shadow_orbit.md).
inline __attribute__((always_inline)) void Step(Group& g, Row& row)
{
    if (g.k == kLastIterate) {
        // z_256 is not tested: every lane still going counts 255.
        Store(g, row, g.active, 255);
        g.active = 0;
        return;
    }
    const __m512d xx = _mm512_mul_pd(g.x, g.x);
    const __m512d yy = _mm512_mul_pd(g.y, g.y);
    const __m512d s = _mm512_add_pd(xx, yy);
    const __m512d floor = _mm512_maskz_max_pd(0xFF, s, _mm512_set1_pd(0x1p-200));
    const __m512d modulus =
        _mm512_mul_pd(_mm512_mul_pd(floor, _mm512_maskz_rsqrt14_pd(0xFF, floor)), _mm512_set1_pd(1 + 0x1p-12));
    const __m512d reach = _mm512_mul_pd(g.bound, _mm512_add_pd(_mm512_add_pd(modulus, modulus), g.bound));
    const __m512d high = _mm512_mul_pd(_mm512_add_pd(s, reach), _mm512_set1_pd(1 + 0x1p-48));
    const __m512d low = _mm512_mul_pd(_mm512_sub_pd(s, reach), _mm512_set1_pd(1 - 0x1p-48));
    const __mmask8 inside = _mm512_mask_cmp_pd_mask(g.active, high, row.threshold, _CMP_LT_OQ);
    const __mmask8 escaped = _mm512_mask_cmp_pd_mask(g.active, low, row.threshold, _CMP_GE_OQ);
    const __mmask8 undecided = static_cast<__mmask8>(g.active & ~(inside | escaped));
    if (__builtin_expect((escaped | undecided) != 0, 0)) {
        Store(g, row, escaped, g.k - 1);
        Store(g, row, undecided, -1);
    }
    g.active = inside;
    if (g.traps && g.k % kShadowTrapEvery == 0 && inside != 0) {
        const __mmask8 trapped = InTraps(g, row, inside);
        Store(g, row, trapped, 255);
        g.active = static_cast<__mmask8>(inside & ~trapped);
    }
    const __m512d nx = _mm512_add_pd(_mm512_sub_pd(xx, yy), g.cr);
    const __m512d ny = _mm512_add_pd(_mm512_mul_pd(_mm512_add_pd(g.x, g.x), g.y), g.ci);
    const __m512d delta = _mm512_add_pd(_mm512_mul_pd(_mm512_add_pd(s, g.size), _mm512_set1_pd(0x1p-50)),
                                        _mm512_set1_pd(0x1p-1000));
    g.bound = _mm512_mul_pd(_mm512_add_pd(reach, delta), _mm512_set1_pd(1 + 0x1p-10));
    g.x = nx;
    g.y = ny;
    ++g.k;
}

inline __attribute__((always_inline)) void Advance(Group& g, Row& row)
{
    if (g.active != 0)
        Step(g, row);
    if (g.active == 0)
        Take(g, row);
}

} // namespace

void ShadowCounts(const ShadowRow& pixels, int n, std::int32_t* counts)
{
    // A NaN anywhere fails every test: the pixel is given up.
    Row row{pixels, n, 0, counts, _mm512_set1_pd(pixels.threshold)};
    Group g0;
    Group g1;
    Group g2;
    Group g3;
    Take(g0, row);
    Take(g1, row);
    Take(g2, row);
    Take(g3, row);
    static_assert(kGroups == 4);
    while ((g0.active | g1.active | g2.active | g3.active) != 0) {
        Advance(g0, row);
        Advance(g1, row);
        Advance(g2, row);
        Advance(g3, row);
    }
}

PLANEPLOT_AVX512_END
