// The plotters' rows: the reference one-pixel loop (DrawPlot, every pixel under
// one RunChecked) and the machinery of the fast rows that each plotter family
// builds on (euler/euler_rows.h, newton/newton_rows.h).
//
// What it offers: the reference (PlotPixelColour, DrawPlot); sums of squares
// in place of moduli (ModulusOfSquare, LastSquareBelow); the Euler rows' test
// for a repeated iterate (SameBits, CountAfterRepeat); kernels run one pixel
// at a time, two interleaved or in vector lanes (SequentialRow,
// InterleavedRow, KernelLaneSteps); a fast row with its fallback
// (ChosenPlotRow, FastPlotRowWith).
//
// What it guarantees: a fast row's colours are the reference's, bit for bit.
// Faults: the row runs with cleared flags, from forming the points to the
// last colour. No flag raised means no pixel of the row faults in the
// reference either (every operation of the reference that can fault ran here
// too), and the colours are the reference's. A raised flag makes the row run
// again one pixel at a time with the reference's checked kernel, which
// throws the first fault at its pixel, exactly like the plain loop.
//
// Why this is exact: "Why this is exact" after the declarations, with "The
// fast rows" (the policy FreeOrder and the interleaved pixels), "Moduli
// without square roots" and "Exact repetition" (with the measurements that
// chose what the rows compare).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/lanes/plot_lane.h"
#include "core/render/row_kernel_choice.h"
#include "core/render/row_render.h"
#include "core/view/plot_view.h"
#include "platform/fpenv.h"
#include "platform/picture.h"

// The colour of pixel (column, row) of a width x height picture: `colour` is
// called as colour(P{}, point) -> TColor for both check policies P.
template <class PointColour>
inline TColor PlotPixelColour(const TPlotView& view, int column, int row, int width, int height, TRowMapping mapping,
                              const PointColour& colour)
{
    return RunChecked([&](auto p) {
        using P = decltype(p);
        return colour(p, PixelToPoint<P>(view, column, row, width, height, mapping));
    });
}

// Draws the whole of `target` (its size is the picture's size) with `colour`.
// threads <= 0: all cores.
template <class PointColour>
void DrawPlot(Picture& target, const TPlotView& view, TRowMapping mapping, const PointColour& colour, int threads = 0)
{
    const int width = target.width;
    const int height = target.height;
    RenderRows(
        target,
        [&](int y, std::span<TColor> row, int& done) {
            for (int x = 0; x < width; ++x) {
                row[static_cast<std::size_t>(x)] =
                    PaintedColour(PlotPixelColour(view, x, y, width, height, mapping, colour));
                done = x + 1;
            }
        },
        threads);
}

// Faults: D(X(√s)) overflows only when √s exceeds the double range (s near
// 2^2048 and beyond); below kHugeSquare = 2^2044 it cannot. Where s
// may be that large, the kernels perform the reference's rounding of the
// modulus itself, for its flag.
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

// The largest extended s >= 0 with ModulusOfSquare(s) <= bound (strict:
// < bound), by bisection; ModulusOfSquare is non-decreasing. Why a sum of
// squares tested against it decides as the modulus: "Moduli without square
// roots" below.
template <class Below>
inline long double LastSquareBelow(Below below)
{
    long double lo = 0;        // below(lo)
    long double hi = 0x1p100L; // !below(hi)
    for (;;) {
        const long double next = std::nextafter(lo, hi);
        if (next == hi)
            return lo;
        long double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi)
            mid = next;
        (below(mid) ? lo : hi) = mid;
    }
}

// Whether two iterates have the same bits: an Euler pixel whose iterate
// repeats is decided without its remaining steps ("Exact repetition" below).
inline bool SameBits(TComplex a, TComplex b)
{
    return ((std::bit_cast<std::uint64_t>(a.re) ^ std::bit_cast<std::uint64_t>(b.re)) |
            (std::bit_cast<std::uint64_t>(a.im) ^ std::bit_cast<std::uint64_t>(b.im))) == 0;
}

// The step count after the step that made `next` the count-th iterate from
// z (the (count−1)-th) with `previous` (the (count−2)-th) before it: `cap`'s
// iterate modulo the cycle when next repeats z (from count 2 on) or previous
// (from count 3 on), otherwise count. One rarely taken branch per step.
inline std::int32_t CountAfterRepeat(TComplex next, TComplex z, TComplex previous, std::int32_t count,
                                     std::int32_t cap)
{
    const bool fixed = SameBits(next, z);
    const bool twoCycle = SameBits(next, previous);
    if (__builtin_expect(!(fixed | twoCycle), 1))
        return count;
    if (fixed && count >= 2)
        return cap;
    if (twoCycle && count >= 3)
        return cap - (cap - count) % 2;
    return count;
}

// A pixel's iteration is a kernel, a state machine: Start, then Step while
// GoesOn, then Colour. Together they perform every operation of the
// reference (or one shown to decide the same and to raise the same flags).
// Every pixel from start to colour, one after the other. Returns the steps
// taken (the row's work, for the kernel choice).
template <class Kernel>
std::uint64_t SequentialRow(const Kernel& kernel, const TComplex* points, int width, TColor* out)
{
    std::uint64_t steps = 0;
    for (int x = 0; x < width; ++x) {
        typename Kernel::State s = kernel.Start(points[x]);
        while (kernel.GoesOn(s)) {
            kernel.Step(s);
            ++steps;
        }
        out[x] = kernel.Colour(s);
    }
    return steps;
}

// Two pixels at a time: each lane steps its pixel and, when it is done,
// colours it and takes the row's next pixel. A lane with no pixel left waits
// for the other. Returns the steps taken. Three or four interleaved pixels are
// no faster than two: the x87 unit is then busy.
template <class Kernel>
std::uint64_t InterleavedRow(const Kernel& kernel, const TComplex* points, int width, TColor* out)
{
    std::uint64_t steps = 0;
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
            steps += 2;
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
            ++steps;
            goesOnA = kernel.GoesOn(a);
        } else if (goesOnB) {
            kernel.Step(b);
            ++steps;
            goesOnB = kernel.GoesOn(b);
        } else {
            return steps;
        }
    }
}

// The x87 side of the vector lanes (core/lanes/plot_lane.h) for a kernel that
// also converts between its state and a lane's:
//   State StateOf(const PlotLane& lane) const;
//   PlotLane LaneOf(const State& st, const PlotLane& before) const;
// (`before`: the lane before the step, or an empty one at the start).
template <class Kernel>
class KernelLaneSteps final : public PlotLaneSteps {
public:
    explicit KernelLaneSteps(const Kernel& kernel) : kernel_(kernel) {}

    bool Start(PlotLane& lane, TComplex z0) const override
    {
        const typename Kernel::State st = kernel_.Start(z0);
        lane = kernel_.LaneOf(st, PlotLane{});
        return kernel_.GoesOn(st);
    }
    bool Step(PlotLane& lane) const override
    {
        typename Kernel::State st = kernel_.StateOf(lane);
        kernel_.Step(st);
        lane = kernel_.LaneOf(st, lane);
        return kernel_.GoesOn(st);
    }
    TColor Colour(const PlotLane& lane) const override { return kernel_.Colour(kernel_.StateOf(lane)); }

private:
    Kernel kernel_;
};

// What one run of a row kernel over some points did: its iteration steps
// (the lanes' steps for the vector lanes) and the lanes' counts.
struct PlotKernelRun {
    std::uint64_t steps = 0;
    LaneStats lanes;
};

// Colours `count` points (unpainted) on the kernel `ran`: `laneRow(points,
// count, out) -> LaneStats` for the vector lanes, else `kernel` on x87 (two
// pixels interleaved) or one pixel at a time. Inside a fast row, after the
// flags were cleared.
template <class Kernel, class LaneRunner>
PlotKernelRun RunPlotKernel(LaneKernel ran, const Kernel& kernel, const LaneRunner& laneRow, const TComplex* points,
                            int count, TColor* out);

// Row y of a width x height picture of `view` on the kernel `choice` picks:
// `kernel` on x87 (two pixels interleaved, or one at a time for Sequential), or
// `laneRow(points, width, out) -> LaneStats` in vector lanes where
// `lanesTake`; falling back to `reference` (a point colour for
// PlotPixelColour) when the row raises a fault flag. Colours are painted
// (PaintedColour).
template <class Kernel, class LaneRunner, class ReferenceColour>
void ChosenPlotRow(RowKernelChoice& choice, bool lanesTake, const TPlotView& view, TRowMapping mapping, int y,
                   int width, int height, const Kernel& kernel, const LaneRunner& laneRow,
                   const ReferenceColour& reference, std::span<TColor> row, int& done);

// The same with any row runner: run(points, width, out) colours the row's
// points (unpainted) with x87 flags that tell whether the reference faults
// in the row, like the kernels above.
template <class Runner, class ReferenceColour>
void FastPlotRowWith(const TPlotView& view, TRowMapping mapping, int y, int width, int height, const Runner& run,
                     const ReferenceColour& reference, std::span<TColor> row, int& done);

// ---- Why this is exact ---------------------------------------------------------
//
// The fast rows: the steps are the reference templates themselves
// (euler/euler.h, newton/newton.h), instantiated with the policy FreeOrder:
// the same operations on the same operands in the same order of values, each
// rounded where the reference rounds, but without the barrier after every
// operation that the checked policies put there. That lets the compiler
// schedule the operations freely, and lets two pixels of the row be stepped in
// the same loop (InterleavedRow): one pixel's step is a long chain of
// dependent operations and roundings to double, so a second, independent chain
// fills the gaps. The stop tests compare sums of squares instead of moduli,
// with thresholds that decide the same ("Moduli without square roots" below),
// so no square root is taken per step.
//
// Moduli without square roots. The reference tests moduli r = D(X(√s)),
// s the extended sum of squares of a TComplex (ComplexAbs). s ↦ D(X(√s)) is
// non-decreasing (a correctly rounded square root and a rounding to double
// are), so for a bound b the set {s : D(X(√s)) ≤ b} is all s up to one
// largest value, and r ≤ b exactly when s ≤ that value (likewise for <, ≥,
// >). Each family finds its thresholds once by bisection over the extended
// numbers with the reference's own operations (LastSquareBelow); the tests
// check every extended number within many units of each.
//
// Exact repetition. An Euler pixel's step is a function of its iterate z
// alone: h and the constants are fixed for the row, and the sum of squares
// s (the modulus r) is a function of z. So when the step that makes z_i
// also makes it equal to z_j, j < i, bit for bit, the rest is known: with
// p = i − j, z_{k+p} = z_k for every k >= j.
//  * No stop can fire any more: before each step the loop tests the step
//    cap and r of the iterate it holds. Every member z_j … z_{i−1} of the
//    cycle had its r tested and passed, provided j >= 1 — r starts at 1,
//    not at |z_0|, so z_0 was never tested and is never the member compared
//    with. So from z_i on only the cap i >= 300 ends the loop.
//  * The state at the cap is known: z_300 = z_{i'} for i' = 300 − (300 − i)
//    mod p, the largest count <= 300 that lies a multiple of p after i, and
//    r is its modulus. The kernel sets its count to i' and takes the
//    (fewer than p) steps left as usual.
//  * No fault is skipped: each skipped step repeats a step already taken,
//    the same operations on operands of the same bits (the step from z_k
//    and the step from z_{k+p} are one computation), so it raises no flag
//    that was not raised already. A fast row tests its flags after its last
//    pixel; no flag means that no step of the reference faults either, and
//    a raised flag sends the whole row to the checked reference loop, which
//    takes no shortcut.
// Bits, not values, are compared: equal bits are the same value, so the
// argument holds; +0 and −0 count as different (no repetition found is
// always safe: the pixel is then iterated). The rows compare z_i with z_{i−1}
// (p = 1, i >= 2) and with z_{i−2} (p = 2, i >= 3); see the measurements
// below.
//
// The vector lanes compare their own iterates the same way and hand a lane
// whose new iterate repeats to x87 for that step, which decides as above.
// A lane's iterates are the x87 kernel's up to the signs of zero parts, and
// the plotters' steps map values equal up to those signs to values equal up
// to those signs, with the same flags (core/lanes/complex_avx512.h, "Zeros"), so
// the argument holds for the classes of values equal up to zero signs, and
// with it for the x87 kernel's own sequence: the same moduli, the same stops
// and flags, the same colour.
//
// Measurements. Exact repetition ends the Euler pixels whose iterate comes
// back bit for bit: at step size 1E-120 almost every iterate is fixed after
// the first step (about 3 steps a pixel instead of 300), at "1,40" an eighth
// of the start view settles on the fixed point 1 (1.27x fewer steps, 2.1x
// zoomed in near 1), at "2,30" Euler A has 2-cycles (1.21x); the other steps
// of the list and the start views repeat almost never, and there the test
// costs two compares per step of some fifteen complex operations. Cycles
// longer than two were looked for with Brent's method (a saved iterate at
// every power of two) over all steps of the list, the start views and views
// zoomed in near 1: none came up, and Brent's method finds a fixed point only
// about twice as late as a compare with the previous iterate (1.06x instead of
// 1.27x fewer steps at "1,40"), so the rows compare with the two iterates
// before. The Newton rows do not look for repetition: their stop at a move of
// at most 1e-5 ends a fixed point one step after it is reached, as a compare
// would, and a cycle of two or more iterates further apart than 1e-5 came up
// in none of the measured pictures (the start views of both variants at
// 480 x 480 and 405 zoom-outs of A: 0 pixels of 464,896 repeat before they
// settle).

// ---- Implementation ------------------------------------------------------------

template <class Runner, class ReferenceColour>
void FastPlotRowWith(const TPlotView& view, TRowMapping mapping, int y, int width, int height, const Runner& run,
                     const ReferenceColour& reference, std::span<TColor> row, int& done)
{
    thread_local std::vector<TComplex> points;
    points.resize(static_cast<std::size_t>(width));

    ClearFloatFlags();
    // A copy that the compiler must read after the flags were cleared, so
    // that no arithmetic on it is moved before.
    TPlotView v = view;
    ReadBackAfterHere(v);
    for (int x = 0; x < width; ++x)
        points[static_cast<std::size_t>(x)] = PixelToPoint<FreeOrder>(v, x, y, width, height, mapping);
    run(points.data(), width, row.data());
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

template <class Kernel, class LaneRunner, class ReferenceColour>
void ChosenPlotRow(RowKernelChoice& choice, bool lanesTake, const TPlotView& view, TRowMapping mapping, int y,
                   int width, int height, const Kernel& kernel, const LaneRunner& laneRow,
                   const ReferenceColour& reference, std::span<TColor> row, int& done)
{
    const LaneKernel ran = choice.Pick(lanesTake);
    const std::int64_t start = RowClockNanoseconds();
    PlotKernelRun result;
    const auto run = [&](const TComplex* points, int count, TColor* out) {
        result = RunPlotKernel(ran, kernel, laneRow, points, count, out);
    };
    FastPlotRowWith(view, mapping, y, width, height, run, reference, row, done);
    choice.Record(ran, RowClockNanoseconds() - start, result.steps, width, result.lanes);
}

template <class Kernel, class LaneRunner>
PlotKernelRun RunPlotKernel(LaneKernel ran, const Kernel& kernel, const LaneRunner& laneRow, const TComplex* points,
                            int count, TColor* out)
{
    PlotKernelRun result;
    if (ran == LaneKernel::Vector) {
        result.lanes = laneRow(points, count, out);
        result.steps = result.lanes.laneSteps;
        return result;
    }
    // Read after the flags were cleared, like the points.
    Kernel k = kernel;
    ReadBackAfterHere(k);
    result.steps = ran == LaneKernel::X87 ? InterleavedRow(k, points, count, out) : SequentialRow(k, points, count, out);
    return result;
}
