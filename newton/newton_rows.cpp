// Compiled at -O2 whatever the build type says, like the Euler rows and for
// the same reason (euler/euler_rows.cpp): GCC's -O3 loop reshaping slows the
// two-pixel x87 loop.
#include "newton/newton_rows.h"

#include <vector>

#include "core/lanes/lane_range.h"
#include "newton/newton_lanes.h"
#include "newton/newton_shadow.h"

// Moves the settle test onto the sum of squares: instead of asking whether the rounded modulus is
// at most 1e-5, a kernel can compare the square with this bound and take no root. The search runs
// once, on the first call, and its result is kept.
long double NewtonSettleThreshold()
{
    static const long double settle = LastSquareBelow(
        [](long double s) { return static_cast<long double>(ModulusOfSquare(s)) <= kNewtonSettleDistance; });
    return settle;
}

namespace {

NewtonLaneParams LaneParams(NewtonVariant v, long double settle, const NewtonFarTable& far)
{
    NewtonLaneParams p{};
    p.variant = v;
    // An x87 extended value has more significand bits than one double holds, so the bound travels
    // as two doubles.
    SplitExtended(settle, p.settleHigh, p.settleLow);
    // Borrowed, not copied: the table must outlive the row, as the static tables of NewtonFarOf
    // and NewtonNeverFar do.
    p.farSquare = far.laneSquare;
    p.farUpper = far.laneUpper;
    return p;
}

// The colour of a shadow's end code (newton/newton_shadow.h), as
// NewtonEndColour gives it for that end.
template <NewtonVariant V>
TColor ShadowColour(const Picture& strip, std::int32_t code)
{
    // Variant B's code is its step count, so code 4 paints column 3; variant A's is the root's
    // number as NewtonRootOf counts, with 0 for black.
    if constexpr (V == NewtonVariant::B) {
        return StripLookup(strip, code - 1, 0);
    } else {
        switch (code) {
        case 1:
            return StripLookup(strip, 3, 0);
        case 2:
            return StripLookup(strip, 27, 0);
        case 3:
            return StripLookup(strip, 9, 0);
        default:
            return clBlack;
        }
    }
}

// The row's buffers, kept per thread.
struct ShadowBuffers {
    std::vector<double> re, im, firstRe, firstIm;
    std::vector<std::int32_t> codes;
    // The pixels still undecided; where[j] is the index in the row of left[j], so both must shrink
    // together.
    std::vector<TComplex> left;
    std::vector<int> where;
    std::vector<TColor> colours;
};

// With the shadow pass on, a code of 0 or more gives a pixel its colour at once, and a negative
// one sends it on, first to a second shadow pass and then to the kernel, whose colours are
// scattered back. With it off, the kernel reads points and writes out directly. The pixels, steps
// and time returned cover the kernel's share alone.
template <NewtonVariant V>
NewtonRowRun PointsRow(const NewtonPlan& plan, const Picture& strip, const TComplex* points, int count, TColor* out,
                       LaneKernel ran)
{
    const NewtonRowKernel<V> kernel{&strip, plan.far};
    NewtonRowRun result{};
    thread_local ShadowBuffers b;
    const TComplex* left = points;
    TColor* colours = out;
    result.pixels = count;
    if (plan.shadow) {
        // Way 2, then the kernel for the pixels it left, from their start
        // points.
        const auto n = static_cast<std::size_t>(count);
        b.re.resize(n);
        b.im.resize(n);
        b.codes.resize(n);
        for (std::size_t x = 0; x < n; ++x) {
            b.re[x] = points[x].re;
            b.im[x] = points[x].im;
        }
        NewtonShadowRow shadow{V, b.re.data(), b.im.data()};
        shadow.n = count;
        shadow.farSquare = plan.far->shadowSquare;
        shadow.farUpper = plan.far->shadowUpper;
        NewtonShadowEnds(shadow, b.codes.data());
        b.left.clear();
        b.where.clear();
        for (int x = 0; x < count; ++x) {
            const std::int32_t code = b.codes[static_cast<std::size_t>(x)];
            if (code >= 0) {
                out[x] = ShadowColour<V>(strip, code);
            } else {
                b.left.push_back(points[x]);
                b.where.push_back(x);
            }
        }
        if (!b.left.empty()) {
            // Once more from the loop's own z_1 (a step it takes from every
            // start point but the origin, with the same flags), for the
            // pixels whose first double step cancelled too much.
            const std::size_t m = b.left.size();
            b.firstRe.resize(m);
            b.firstIm.resize(m);
            for (std::size_t j = 0; j < m; ++j) {
                // The front of re and im is overwritten here; left holds copies of the start
                // points, so none still needed is lost.
                b.re[j] = b.left[j].re;
                b.im[j] = b.left[j].im;
                const TComplex z1 = NewtonStep<FreeOrder, V>(b.left[j]);
                b.firstRe[j] = z1.re;
                b.firstIm[j] = z1.im;
            }
            // The far thresholds set for the first pass still stand; only the first iterates and
            // the length change.
            shadow.firstRe = b.firstRe.data();
            shadow.firstIm = b.firstIm.data();
            shadow.n = static_cast<int>(m);
            NewtonShadowEnds(shadow, b.codes.data());
            std::size_t kept = 0;
            for (std::size_t j = 0; j < m; ++j) {
                const std::int32_t code = b.codes[j];
                if (code >= 0) {
                    out[b.where[j]] = ShadowColour<V>(strip, code);
                } else {
                    // Compacting in place works because kept never passes j: with codes -1, 2, -1,
                    // entries 0 and 2 move to 0 and 1 and keep their row order.
                    b.left[kept] = b.left[j];
                    b.where[kept] = b.where[j];
                    ++kept;
                }
            }
            b.left.resize(kept);
            b.where.resize(kept);
        }
        result.pixels = static_cast<int>(b.left.size());
        b.colours.resize(b.left.size());
        left = b.left.data();
        colours = b.colours.data();
    }
    // A row the shadows decided whole skips the kernel and reports zero pixels, steps and time.
    if (result.pixels > 0) {
        const std::int64_t start = RowClockNanoseconds();
        const auto laneRow = [&kernel](const TComplex* lanePoints, int n, TColor* laneOut) {
            const KernelLaneSteps<NewtonRowKernel<V>> scalar(kernel);
            return NewtonLaneRow(LaneParams(V, kernel.settle, *kernel.far), scalar, lanePoints, n, laneOut);
        };
        const PlotKernelRun run = RunPlotKernel(ran, kernel, laneRow, left, result.pixels, colours);
        result.steps = run.steps;
        result.lanes = run.lanes;
        result.nanoseconds = RowClockNanoseconds() - start;
    }
    // The test is needed: without the shadow pass out already has its colours, while b.left may
    // still hold pixels of an earlier row on this thread.
    if (plan.shadow)
        for (std::size_t j = 0; j < b.left.size(); ++j)
            out[b.where[j]] = b.colours[j];
    return result;
}

} // namespace

NewtonRowRun NewtonPointsRow(const NewtonPlan& plan, const Picture& strip, const TComplex* points, int count,
                             TColor* out, LaneKernel ran)
{
    if (plan.variant == NewtonVariant::A)
        return PointsRow<NewtonVariant::A>(plan, strip, points, count, out, ran);
    return PointsRow<NewtonVariant::B>(plan, strip, points, count, out, ran);
}

// Hands FastPlotRowWith two ways to colour: whole runs of points through NewtonPointsRow, and
// single points through the checked loop. The kernel is picked once before the row, so the one
// that ran is the one the measurement is recorded for.
void FastNewtonRow(const NewtonPlan& plan, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                   int width, int height, std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    const LaneKernel ran = choice.Pick(true);
    // Lives outside the callback so that its figures can still be recorded once the row is done.
    NewtonRowRun run{};
    const auto reference = [&](auto check, TComplex z) {
        using P = decltype(check);
        return plan.variant == NewtonVariant::A ? NewtonPointColour<P, NewtonVariant::A>(z, strip)
                                                : NewtonPointColour<P, NewtonVariant::B>(z, strip);
    };
    FastPlotRowWith(
        view, mapping, y, width, height,
        [&](const TComplex* points, int count, TColor* out) {
            run = NewtonPointsRow(plan, strip, points, count, out, ran);
        },
        reference, row, done);
    // The kernel choice measures the kernel's part of the row alone.
    choice.Record(ran, run.nanoseconds, run.steps, run.pixels, run.lanes);
}
