// The Newton plotters' fast rows (the machinery and its reasoning are in
// core/render/plot_rows.h): the kernel of one pixel's iteration without barriers and
// square roots, and the production row built from it.
#pragma once

#include <span>

#include "core/render/plot_rows.h"
#include "newton/newton.h"
#include "newton/newton_far.h"
#include "newton/newton_plan.h"

// The settle test on the sum of squares s of previous − z: the distance is at
// most 1e-5 (in extended) exactly when s <= NewtonSettleThreshold().
long double NewtonSettleThreshold();

// The kernel of one pixel: the steps of NewtonIterate, and with `far` a
// far orbit ended at once (newton/newton_far.h: one compare of the sum of
// squares it forms anyway with the table of its step count; NewtonNeverFar()
// takes none).
template <NewtonVariant V>
struct NewtonRowKernel {
    const Picture* strip;
    const NewtonFarTable* far = &NewtonNeverFar();
    long double settle = NewtonSettleThreshold();

    struct State {
        TComplex z;
        TComplex previous;
        std::int32_t count;
    };
    State Start(TComplex z0) const { return {z0, {0.0, 0.0}, 0}; }
    // NewtonStops: |z| = 0 exactly when s = 0 (a non-zero double squared
    // stays far above the extended underflow, and √s of it above the double
    // one); |previous − z| <= 1e-5 exactly when its s <= settle. A far z
    // ends the steps too: the loop would take all 256 (Colour knows it from
    // the same test).
    bool GoesOn(const State& st) const
    {
        const long double s = ComplexNormExtended<FreeOrder>(st.z);
        if (__builtin_expect(s >= kHugeSquare, 0))
            RaiseModulusFlags(s);
        if (s == 0.0L)
            return false;
        if (st.count > 0) {
            const long double d = ComplexNormExtended<FreeOrder>(ComplexSub<FreeOrder>(st.previous, st.z));
            if (__builtin_expect(d >= kHugeSquare, 0))
                RaiseModulusFlags(d);
            if (d <= settle)
                return false;
        }
        if (__builtin_expect(s >= far->square[st.count], 0) && s <= far->upper)
            return false;
        return st.count < kNewtonStepLimit;
    }
    void Step(State& st) const
    {
        ++st.count;
        st.previous = st.z;
        st.z = NewtonStep<FreeOrder, V>(st.z);
    }
    // A far z_k (k < 256) ends where the loop ends, after 256 steps and near
    // no root; z_k itself is as far from the roots as that end, so variant
    // A's colour of it is the end's (black).
    TColor Colour(const State& st) const
    {
        const bool farEnd = NewtonFarSquare(*far, ComplexNormExtended<FreeOrder>(st.z), st.count);
        return NewtonEndColour<FreeOrder, V>(NewtonEnd{st.z, farEnd ? kNewtonStepLimit : st.count}, *strip);
    }

    // A lane's state (core/lanes/plot_lane.h) is this state.
    State StateOf(const PlotLane& lane) const
    {
        return {lane.z, lane.previous, static_cast<std::int32_t>(lane.count)};
    }
    PlotLane LaneOf(const State& st, const PlotLane&) const { return {st.z, st.previous, st.count}; }
};

// What a row's kernel ran: the pixels left to it (every pixel without the
// shadows), its steps, its time and what its lanes left to x87.
struct NewtonRowRun {
    int pixels;
    std::uint64_t steps;
    std::int64_t nanoseconds;
    LaneStats lanes;
};

// The colours (unpainted) of `count` start points by `plan`'s ways 2 to 4:
// the shadows first (when the plan takes them: from the start points, then
// for the pixels given up from the loop's own first iterates, formed here
// on x87), then the kernel `ran` for the pixels they left, gathered and
// scattered back. Call with cleared x87
// flags and test them after, as FastPlotRowWith does: a raised flag means
// that a point faults in the checked loop, and only then. The row's work,
// also for the long check (tools/settle_check.cpp).
NewtonRowRun NewtonPointsRow(const NewtonPlan& plan, const Picture& strip, const TComplex* points, int count,
                             TColor* out, LaneKernel ran);

// Row y of a width x height Newton picture of `view` by `plan` (its variant
// and ways, newton/newton_plan.h), the checked reference kernel where the row
// raises a fault flag. Colours are painted. `strip` is the built-in strip.
// Not for a plan of the reference loops.
void FastNewtonRow(const NewtonPlan& plan, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                   int width, int height, std::span<TColor> row, int& done, RowKernelChoice& choice);
