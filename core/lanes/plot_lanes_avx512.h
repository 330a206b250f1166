// A plotter row in AVX-512 lanes: eight pixels per group iterate together,
// two groups interleaved; a lane whose pixel ends takes the row's next
// pixel. The arithmetic is a vector step (core/lanes/complex_avx512.h) with the
// bits of the x87 kernel; a step the lanes leave open (core/lanes/complex_avx512.h,
// "Doubt") is repeated on x87 by the kernel's scalar side (core/lanes/plot_lane.h)
// from the lane's state before it, so every pixel's sequence of iterates is
// the x87 kernel's.
//
// Built for AVX-512 like core/lanes/ext80_avx512.h: only for code between
// PLANEPLOT_AVX512_BEGIN and PLANEPLOT_AVX512_END.
//
// A vector step VS provides
//   CVec Step(const CVec& z, Doubt&) const: the next iterate;
//   __mmask8 GoesOn(const CVec& next, const CVec& z, const CVec& previous,
//                   __m512i count, Doubt&) const: the test before the
//                   following step, for the state (next, previous z, count
//                   steps taken); `previous` is the iterate before z.
// A lane the test leaves open is stepped on x87, which may also set its
// count (core/render/plot_rows.h, "Exact repetition").
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/lanes/complex_avx512.h"
#include "core/lanes/lane_stats.h"
#include "core/lanes/plot_lane.h"

PLANEPLOT_AVX512_BEGIN

namespace ext80 {

// Lanes without a pixel iterate from here, harmlessly; their results are
// masked off.
inline constexpr double kIdleRe = 0.75;
inline constexpr double kIdleIm = 0.5;

struct LaneGroup {
    CVec z;
    CVec previous;
    __m512i count;
    __mmask8 live;
    int pixel[8];
};

// A group's lanes in memory, for the per-lane work.
struct LaneSpill {
    alignas(64) double zr[8], zi[8], pr[8], pi[8], nr[8], ni[8];
    alignas(64) std::int64_t count[8], nextCount[8];

    void Save(const LaneGroup& g, const CVec& next, __m512i counts)
    {
        _mm512_store_si512(nextCount, counts);
        _mm512_store_pd(zr, g.z.re);
        _mm512_store_pd(zi, g.z.im);
        _mm512_store_pd(pr, g.previous.re);
        _mm512_store_pd(pi, g.previous.im);
        _mm512_store_pd(nr, next.re);
        _mm512_store_pd(ni, next.im);
        _mm512_store_si512(count, g.count);
    }
    PlotLane Lane(int b) const { return {{zr[b], zi[b]}, {pr[b], pi[b]}, count[b]}; }
    void Put(int b, const PlotLane& lane)
    {
        zr[b] = lane.z.re;
        zi[b] = lane.z.im;
        pr[b] = lane.previous.re;
        pi[b] = lane.previous.im;
        count[b] = lane.count;
    }
    void Load(LaneGroup& g) const
    {
        g.z = {_mm512_load_pd(zr), _mm512_load_pd(zi)};
        g.previous = {_mm512_load_pd(pr), _mm512_load_pd(pi)};
        g.count = _mm512_load_si512(count);
    }
};

struct LaneRowState {
    const PlotLaneSteps* scalar;
    const TComplex* points;
    TColor* out;
    int width;
    int next; // the row's next pixel to take
    LaneStats stats;

    // Fills lane b with the row's next pixel that does not end before its
    // first step (those are coloured at once); idle when none is left.
    void Take(LaneSpill& s, LaneGroup& g, int b)
    {
        while (next < width) {
            const int pixel = next++;
            PlotLane lane{};
            if (scalar->Start(lane, points[pixel])) {
                s.Put(b, lane);
                g.pixel[b] = pixel;
                g.live = static_cast<__mmask8>(g.live | (1u << b));
                return;
            }
            out[pixel] = scalar->Colour(lane);
        }
        s.Put(b, PlotLane{{kIdleRe, kIdleIm}, {kIdleRe, kIdleIm}, 0});
        g.pixel[b] = -1;
        g.live = static_cast<__mmask8>(g.live & ~(1u << b));
    }
};

// The lanes whose next iterate has the bits of z or of previous (the
// iterates one and two steps before it), from the second step on: the
// repetitions that the x87 step decides (core/render/plot_rows.h, "Exact
// repetition"). Bits, not values, are compared, as there.
inline __attribute__((always_inline)) __mmask8 RepeatingLanes(const CVec& next, const CVec& z, const CVec& previous,
                                                               __m512i count)
{
    const auto same = [](const CVec& a, const CVec& b) {
        return static_cast<__mmask8>(
            _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(a.re), _mm512_castpd_si512(b.re)) &
            _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(a.im), _mm512_castpd_si512(b.im)));
    };
    const __mmask8 second = _mm512_cmpge_epi64_mask(count, _mm512_set1_epi64(2));
    return static_cast<__mmask8>((same(next, z) | same(next, previous)) & second);
}

// The step of a group in lanes: the next state and the lanes that go on.
struct LaneStepResult {
    CVec next;
    __m512i count;
    __mmask8 goesOn;
    __mmask8 open;
};

template <class VS>
inline __attribute__((always_inline)) LaneStepResult StepLanes(const VS& vs, const LaneGroup& g)
{
    Doubt doubt;
    doubt.RangeCheck(g.z);
    const CVec next = vs.Step(g.z, doubt);
    const __m512i count = _mm512_add_epi64(g.count, _mm512_set1_epi64(1));
    const __mmask8 goesOn = vs.GoesOn(next, g.z, g.previous, count, doubt);
    return {next, count, goesOn, static_cast<__mmask8>(doubt.Lanes() & g.live)};
}

// Open lanes stepped on x87, ended pixels coloured and replaced.
__attribute__((noinline)) inline void AdvanceLanes(LaneGroup& g, const LaneStepResult& r,
                                                   LaneRowState& st)
{
    LaneSpill s;
    s.Save(g, r.next, r.count);
    unsigned goesOn = r.goesOn;
    for (unsigned bits = r.open; bits != 0; bits &= bits - 1) {
        const int b = __builtin_ctz(bits);
        PlotLane lane = s.Lane(b);
        const bool on = st.scalar->Step(lane);
        s.nr[b] = lane.z.re;
        s.ni[b] = lane.z.im;
        s.nextCount[b] = lane.count;
        goesOn = on ? goesOn | (1u << b) : goesOn & ~(1u << b);
    }
    st.stats.x87Steps += static_cast<std::uint64_t>(__builtin_popcount(r.open));
    // The lanes now hold the state after the step.
    for (int b = 0; b < 8; ++b) {
        s.count[b] = s.nextCount[b];
        s.pr[b] = s.zr[b];
        s.pi[b] = s.zi[b];
        s.zr[b] = s.nr[b];
        s.zi[b] = s.ni[b];
    }
    const __mmask8 ended = static_cast<__mmask8>(g.live & ~goesOn);
    for (unsigned bits = ended; bits != 0; bits &= bits - 1) {
        const int b = __builtin_ctz(bits);
        st.out[g.pixel[b]] = st.scalar->Colour(s.Lane(b));
        st.Take(s, g, b);
    }
    s.Load(g);
}

inline __attribute__((always_inline)) void Advance(LaneGroup& g, const LaneStepResult& r,
                                                   LaneRowState& st)
{
    st.stats.laneSteps += static_cast<std::uint64_t>(__builtin_popcount(g.live));
    const __mmask8 ended = static_cast<__mmask8>(g.live & ~r.goesOn);
    if (__builtin_expect((r.open | ended) != 0, 0)) {
        AdvanceLanes(g, r, st);
        return;
    }
    g.previous = g.z;
    g.z = r.next;
    g.count = r.count;
}

inline void StartGroup(LaneGroup& g, LaneRowState& st)
{
    LaneSpill s;
    g.live = 0;
    for (int b = 0; b < 8; ++b)
        st.Take(s, g, b);
    s.Load(g);
}

// Row of `width` points into `out` (unpainted colours) with the vector step
// `vs` and the scalar side `scalar`. The caller clears and tests the x87
// flags around it.
template <class VS>
LaneStats LaneRow(const VS& vs, const PlotLaneSteps& scalar, const TComplex* points, int width, TColor* out)
{
    LaneRowState st{&scalar, points, out, width, 0, {}};
    LaneGroup g0, g1;
    StartGroup(g0, st);
    StartGroup(g1, st);
    while ((g0.live | g1.live) != 0) {
        const LaneStepResult r0 = StepLanes(vs, g0);
        const LaneStepResult r1 = StepLanes(vs, g1);
        Advance(g0, r0, st);
        Advance(g1, r1, st);
    }
    AddToLaneTotals(st.stats);
    return st.stats;
}

} // namespace ext80

PLANEPLOT_AVX512_END
