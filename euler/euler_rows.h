// The Euler plotters' fast rows (the machinery and its reasoning are in
// core/render/plot_rows.h): the kernel of one pixel's iteration without barriers and
// square roots, and the production row built from it.
#pragma once

#include <span>

#include "core/render/plot_rows.h"
#include "euler/euler.h"
#include "euler/euler_lanes.h"
#include "euler/euler_plan.h"
#include "euler/fixed_point_one.h"
#include "euler/near_one_band.h"

// The stop tests on the sum of squares s of z: r > 1e-6 (in extended)
// exactly when s > lower, r < 1e6 exactly when s < upper.
struct EulerModulusThresholds {
    long double lower;
    long double upper;
};
const EulerModulusThresholds& EulerThresholds();

template <EulerRhs V>
struct EulerRowKernel {
    double h;
    TColor palette;       // the strip's palette cell, read once per draw
    bool repeats = false; // stop a pixel whose iterate repeats (core/render/plot_rows.h, "Exact repetition")
    // B only: end a pixel on the fixed point 1 (euler/fixed_point_one.h); only
    // for a step size EulerFixedPointOneTakes. The same switch ends a pixel
    // on the band next to it (euler/near_one_band.h), for the offsets the
    // step size takes.
    bool fixedPointOne = false;
    NearOneBand band = NearOneBandOf(h);
    long double lower = EulerThresholds().lower;
    long double upper = EulerThresholds().upper;

    // r is carried as its sum of squares s; r = 1 at the start is s = 1.
    // Only the last step's r can overflow (the loop stops at r >= 1e6), and
    // Colour raises its flag. `previous` is the iterate before z (from the first
    // step on), for the repetition test.
    struct State {
        TComplex z;
        TComplex previous;
        long double s;
        std::int32_t i;
    };
    State Start(TComplex z0) const { return {z0, z0, 1.0L, 0}; }
    bool GoesOn(const State& st) const { return st.i < kEulerStepCap && st.s > lower && st.s < upper; }
    void Step(State& st) const
    {
        const TComplex z = st.z;
        st.z = EulerStep<FreeOrder, V>(z, h);
        st.s = ComplexNormExtended<FreeOrder>(st.z);
        ++st.i;
        if (repeats)
            st.i = CountAfterRepeat(st.z, z, st.previous, st.i, kEulerStepCap);
        if constexpr (V == EulerRhs::B)
            if (fixedPointOne && __builtin_expect(__builtin_fabs(st.z.re - 1.0) <= kNearOneReach, 0))
                if (OnFixedPointOne(st.z) || OnNearOneBand(st.z, band))
                    st.i = kEulerStepCap;
        st.previous = z;
    }
    TColor Colour(const State& st) const
    {
        // The comparison alone need not round the modulus to double, whose
        // overflow the reference raises.
        if (__builtin_expect(st.s >= kHugeSquare, 0))
            RaiseModulusFlags(st.s);
        return ModulusOfSquare(st.s) < 1.0 ? palette : clBlack;
    }

    // A lane's state (core/lanes/plot_lane.h): the sum of squares is the one of z,
    // except before the first step.
    State StateOf(const PlotLane& lane) const
    {
        const long double s = lane.count == 0 ? 1.0L : ComplexNormExtended<FreeOrder>(lane.z);
        return {lane.z, lane.previous, s, static_cast<std::int32_t>(lane.count)};
    }
    PlotLane LaneOf(const State& st, const PlotLane&) const { return {st.z, st.previous, st.i}; }
};

// What the lanes of a row with step h take (euler/euler_lanes.h); `repeats`
// and `fixedPointOne` as the kernel's.
EulerLaneParams EulerLaneParamsOf(EulerRhs v, double h, bool repeats, bool fixedPointOne = false);

// Row y of a width x height Euler picture of `view` by `plan` (its right-hand
// side, step and ways, euler/euler_plan.h), the checked reference kernel
// where the row raises a fault flag. Colours are painted. `strip` is the
// built-in strip. Not for a plan of the reference loops.
void FastEulerRow(const EulerPlan& plan, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                  int width, int height, std::span<TColor> row, int& done, RowKernelChoice& choice);
