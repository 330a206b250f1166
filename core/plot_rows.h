// One row of a plotter picture, fast, with the pixels, the error and the
// failing pixel of the one-pixel reference loop (core/plot_draw.h).
//
// The steps are the reference templates themselves (euler/euler.h,
// newton/newton.h), instantiated with the policy FreeOrder: the same
// operations on the same operands in the same order of values, each rounded
// where the reference rounds, but without the barrier after every operation
// that the checked policies put there. That lets the compiler schedule the
// operations freely, and lets two pixels of the row be stepped in the same
// loop (InterleavedRow): one pixel's step is a long chain of dependent
// operations and roundings to double, so a second, independent chain fills
// the gaps. The stop tests compare sums of squares instead of moduli, with
// thresholds that decide the same (ModulusThresholds below), so no square
// root is taken per step.
//
// Faults: the row runs with cleared flags, from forming the points to the
// last colour. No flag raised means no pixel of the row faults in the
// reference either (every operation of the reference that can fault ran here
// too), and the colours are the reference's. A raised flag makes the row run
// again one pixel at a time with the reference's checked kernel, which
// throws the first fault at its pixel, exactly like the plain loop.
//
// Shortcuts that were measured and left out: detecting an exactly repeating
// iterate (a fixed point or a 2-cycle fixes the rest of the sequence) ends
// almost no pixel of the start pictures early; the Euler iterates converge
// too slowly to reach an exact fixed point within 300 steps. Three or four
// interleaved pixels are no faster than two: the x87 unit is then busy.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/picture.h"
#include "core/plot_draw.h"
#include "core/plot_view.h"
#include "euler/euler.h"
#include "newton/newton.h"
#include "platform/fpenv.h"

// The kernels' arithmetic without barriers (see above). Only for code whose
// flags are cleared before and tested after, with its inputs and outputs
// passing through memory on either side of those tests.
struct FreeOrder {
    template <class T>
    static inline T Op(T v)
    {
        return v;
    }
};

// Moduli without square roots. The reference tests moduli r = D(X(√s)),
// s the extended sum of squares of a TComplex (ComplexAbs). s ↦ D(X(√s)) is
// non-decreasing (a correctly rounded square root and a rounding to double
// are), so for a bound b the set {s : D(X(√s)) ≤ b} is all s up to one
// largest value, and r ≤ b exactly when s ≤ that value (likewise for <, ≥,
// >). ModulusThresholds finds these values once by bisection over the
// extended numbers with the reference's own operations; the tests check every
// extended number within many units of each.
//
// Faults: D(X(√s)) overflows only when √s exceeds the double range (s near
// 2^2048 and beyond); below kHugeSquare = 2^2044 it cannot. Where s
// may be that large, the kernels perform the reference's rounding of the
// modulus itself, for its flag.
struct ModulusThresholds {
    long double eulerLower; // r > 1e-6 (extended)  <=>  s > eulerLower
    long double eulerUpper; // r < 1e6              <=>  s < eulerUpper
    long double newtonSettle; // r <= 1e-5 (extended) <=>  s <= newtonSettle
};
const ModulusThresholds& PlotModulusThresholds();
inline constexpr long double kHugeSquare = 0x1p2044L;

// The reference's modulus of a sum of squares, D(X(√s)).
inline double ModulusOfSquare(long double s)
{
    return static_cast<double>(__builtin_sqrtl(s));
}

// The same for its flags only: the barrier keeps the compiler from dropping
// an operation whose value is not used.
inline void RaiseModulusFlags(long double s)
{
    double r = ModulusOfSquare(s);
    FloatCheck::Materialize(r);
}

// A pixel's iteration as a state machine: Start, then Step while GoesOn,
// then Colour. Together they perform every operation of the reference (or
// one shown above to decide the same and to raise the same flags).
template <EulerRhs V>
struct EulerRowKernel {
    double h;
    TColor palette; // the strip's palette cell, read once per draw
    long double lower = PlotModulusThresholds().eulerLower;
    long double upper = PlotModulusThresholds().eulerUpper;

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
};

template <NewtonVariant V>
struct NewtonRowKernel {
    const Picture* strip;
    long double settle = PlotModulusThresholds().newtonSettle;

    struct State {
        TComplex z;
        TComplex previous;
        std::int32_t count;
    };
    State Start(TComplex z0) const { return {z0, {0.0, 0.0}, 0}; }
    // NewtonStops: |z| = 0 exactly when s = 0 (a non-zero double squared
    // stays far above the extended underflow, and √s of it above the double
    // one); |previous − z| <= 1e-5 exactly when its s <= settle.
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
        return st.count < kNewtonStepLimit;
    }
    void Step(State& st) const
    {
        ++st.count;
        st.previous = st.z;
        st.z = NewtonStep<FreeOrder, V>(st.z);
    }
    TColor Colour(const State& st) const { return NewtonEndColour<FreeOrder, V>(NewtonEnd{st.z, st.count}, *strip); }
};

// Every pixel from start to colour, one after the other.
template <class Kernel>
void SequentialRow(const Kernel& kernel, const TComplex* points, int width, TColor* out)
{
    for (int x = 0; x < width; ++x) {
        typename Kernel::State s = kernel.Start(points[x]);
        while (kernel.GoesOn(s))
            kernel.Step(s);
        out[x] = kernel.Colour(s);
    }
}

// Two pixels at a time: each lane steps its pixel and, when it is done,
// colours it and takes the row's next pixel. A lane with no pixel left waits
// for the other.
template <class Kernel>
void InterleavedRow(const Kernel& kernel, const TComplex* points, int width, TColor* out)
{
    using State = typename Kernel::State;
    int next = 0;
    const auto take = [&](State& s, int& pixel, bool& goesOn) {
        if (next < width) {
            pixel = next++;
            s = kernel.Start(points[pixel]);
            goesOn = kernel.GoesOn(s);
        } else {
            pixel = -1;
            goesOn = false;
        }
    };
    State a{}, b{};
    int pixelA = -1, pixelB = -1;
    bool goesOnA = false, goesOnB = false;
    take(a, pixelA, goesOnA);
    take(b, pixelB, goesOnB);
    for (;;) {
        if (goesOnA && goesOnB) {
            kernel.Step(a);
            kernel.Step(b);
            goesOnA = kernel.GoesOn(a);
            goesOnB = kernel.GoesOn(b);
            continue;
        }
        if (!goesOnA && pixelA >= 0) {
            out[pixelA] = kernel.Colour(a);
            take(a, pixelA, goesOnA);
        } else if (!goesOnB && pixelB >= 0) {
            out[pixelB] = kernel.Colour(b);
            take(b, pixelB, goesOnB);
        } else if (goesOnA) {
            kernel.Step(a);
            goesOnA = kernel.GoesOn(a);
        } else if (goesOnB) {
            kernel.Step(b);
            goesOnB = kernel.GoesOn(b);
        } else {
            return;
        }
    }
}

enum class PlotLanes : std::uint8_t { One, Two };

// The production rows of the plotters (core/plot_rows.cpp): row y of a
// width x height picture of `view`, two interleaved pixels per thread, the
// checked reference kernel where the row raises a fault flag. Colours are
// painted. `strip` is the built-in strip.
void FastEulerRow(EulerRhs v, double h, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                  int width, int height, std::span<TColor> row, int& done);
void FastNewtonRow(NewtonVariant v, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                   int width, int height, std::span<TColor> row, int& done);

// Row y of a width x height picture of `view`: the fast kernel `kernel` with
// `lanes`, falling back to `reference` (a point colour for PlotPixelColour)
// when the row raises a fault flag. Colours are painted (PaintedColour).
template <class Kernel, class ReferenceColour>
void FastPlotRow(const TPlotView& view, TRowMapping mapping, int y, int width, int height, const Kernel& kernel,
                 PlotLanes lanes, const ReferenceColour& reference, std::span<TColor> row, int& done);

// ---- Implementation ------------------------------------------------------------

template <class Kernel, class ReferenceColour>
void FastPlotRow(const TPlotView& view, TRowMapping mapping, int y, int width, int height, const Kernel& kernel,
                 PlotLanes lanes, const ReferenceColour& reference, std::span<TColor> row, int& done)
{
    thread_local std::vector<TComplex> points;
    points.resize(static_cast<std::size_t>(width));

    ClearFloatFlags();
    // Copies that the compiler must read after the flags were cleared, so
    // that no arithmetic on them is moved before.
    TPlotView v = view;
    Kernel k = kernel;
    asm volatile("" : "+m"(v), "+m"(k));
    for (int x = 0; x < width; ++x)
        points[static_cast<std::size_t>(x)] = PixelToPoint<FreeOrder>(v, x, y, width, height, mapping);
    if (lanes == PlotLanes::Two)
        InterleavedRow(k, points.data(), width, row.data());
    else
        SequentialRow(k, points.data(), width, row.data());
    // The colours are in memory before the flags are read (the test clobbers
    // memory).
    if (__builtin_expect(FloatFaultPending(), 0)) {
        ClearFloatFlags();
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x)] =
                PaintedColour(PlotPixelColour(view, x, y, width, height, mapping, reference));
            done = x + 1;
        }
        return;
    }
    for (TColor& colour : row)
        colour = PaintedColour(colour);
    done = width;
}
