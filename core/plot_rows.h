// One row of a plotter picture, fast, with the pixels, the error and the
// failing pixel of the one-pixel reference loop (core/plot_draw.h).
//
// The per-pixel kernels are the reference templates themselves (euler/euler.h,
// newton/newton.h), instantiated with the policy FreeOrder: the same
// operations on the same operands in the same order of values, each rounded
// where the reference rounds, but without the barrier after every operation
// that the checked policies put there. That lets the compiler schedule the
// operations freely, and lets two pixels of the row be stepped in the same
// loop (InterleavedRow): one pixel's step is a long chain of dependent
// operations and roundings to double, so a second, independent chain fills
// the gaps.
//
// Faults: the row runs with cleared flags, from forming the points to the
// last colour. No flag raised means no pixel of the row faults in the
// reference either (every operation of the reference ran here too), and the
// colours are the reference's. A raised flag makes the row run again one
// pixel at a time with the reference's checked kernel, which throws the first
// fault at its pixel, exactly like the plain loop.
//
// Shortcuts that were measured and left out: detecting an exactly repeating
// iterate (a fixed point or a 2-cycle fixes the rest of the sequence) ends
// almost no pixel of the start pictures early; the Euler iterates converge
// too slowly to reach an exact fixed point within 300 steps.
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

// A pixel's iteration as a state machine: Start, then Step while GoesOn,
// then Colour. Each call performs the reference's operations for that part.
template <EulerRhs V>
struct EulerRowKernel {
    double h;
    TColor palette; // the strip's palette cell, read once per draw

    struct State {
        TComplex z;
        double r;
        std::int32_t i;
    };
    State Start(TComplex z0) const { return {z0, 1.0, 0}; }
    bool GoesOn(const State& s) const { return EulerGoesOn(s.i, s.r); }
    void Step(State& s) const
    {
        s.z = EulerStep<FreeOrder, V>(s.z, h);
        s.r = ComplexAbs<FreeOrder>(s.z);
        ++s.i;
    }
    TColor Colour(const State& s) const { return s.r < 1.0 ? palette : clBlack; }
};

template <NewtonVariant V>
struct NewtonRowKernel {
    const Picture* strip;

    struct State {
        TComplex z;
        TComplex previous;
        std::int32_t count;
    };
    State Start(TComplex z0) const { return {z0, {0.0, 0.0}, 0}; }
    bool GoesOn(const State& s) const { return !NewtonStops<FreeOrder>(s.z, s.previous, s.count); }
    void Step(State& s) const
    {
        ++s.count;
        s.previous = s.z;
        s.z = NewtonStep<FreeOrder, V>(s.z);
    }
    TColor Colour(const State& s) const { return NewtonEndColour<FreeOrder, V>(NewtonEnd{s.z, s.count}, *strip); }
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
