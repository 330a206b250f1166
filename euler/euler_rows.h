// The Euler plotters' fast rows (the machinery and its reasoning are in
// core/plot_rows.h): the kernel of one pixel's iteration without barriers and
// square roots, and the production row built from it.
#pragma once

#include <span>

#include "core/plot_rows.h"
#include "euler/euler.h"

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
    TColor palette; // the strip's palette cell, read once per draw
    long double lower = EulerThresholds().lower;
    long double upper = EulerThresholds().upper;

    // r is carried as its sum of squares s; r = 1 at the start is s = 1.
    // Only the last step's r can overflow (the loop stops at r >= 1e6), and
    // Colour computes it.
    struct State {
        TComplex z;
        long double s;
        std::int32_t i;
    };
    State Start(TComplex z0) const { return {z0, 1.0L, 0}; }
    bool GoesOn(const State& st) const { return st.i < kEulerStepCap && st.s > lower && st.s < upper; }
    void Step(State& st) const
    {
        st.z = EulerStep<FreeOrder, V>(st.z, h);
        st.s = ComplexNormExtended<FreeOrder>(st.z);
        ++st.i;
    }
    TColor Colour(const State& st) const { return ModulusOfSquare(st.s) < 1.0 ? palette : clBlack; }

    // A lane's state (core/plot_lane.h): the sum of squares is the one of z,
    // except before the first step; `previous` is not read.
    State StateOf(const PlotLane& lane) const
    {
        const long double s = lane.count == 0 ? 1.0L : ComplexNormExtended<FreeOrder>(lane.z);
        return {lane.z, s, static_cast<std::int32_t>(lane.count)};
    }
    PlotLane LaneOf(const State& st, const PlotLane& before) const { return {st.z, before.z, st.i}; }
};

// Row y of a width x height Euler picture of `view` with step h, two
// interleaved pixels, the checked reference kernel where the row raises a
// fault flag. Colours are painted. `strip` is the built-in strip.
void FastEulerRow(EulerRhs v, double h, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                  int width, int height, std::span<TColor> row, int& done, RowKernelChoice& choice);
