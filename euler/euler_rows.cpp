// This file is compiled at -O2 whatever the build type says (see its
// CMakeLists.txt): with -O3, GCC's loop peeling and cloning reshape the
// two-pixel loop so that its x87 code runs markedly slower (measured: Euler B
// "0,05" about a third slower per thread).
#include "euler/euler_rows.h"

#include <cmath>
#include <vector>

#include "core/lanes/lane_range.h"
#include "euler/euler_shadow.h"

const EulerModulusThresholds& EulerThresholds()
{
    static const EulerModulusThresholds thresholds = [] {
        EulerModulusThresholds t{};
        // r > L  <=>  not (r <= L)  <=>  s > (largest s with r <= L).
        t.lower = LastSquareBelow(
            [](long double s) { return static_cast<long double>(ModulusOfSquare(s)) <= kEulerLowerBound; });
        // r < U  <=>  s <= (largest s with r < U)  <=>  s < its successor.
        t.upper = std::nextafter(
            LastSquareBelow([](long double s) { return ModulusOfSquare(s) < kEulerUpperBound; }), 1e300L);
        return t;
    }();
    return thresholds;
}

EulerLaneParams EulerLaneParamsOf(EulerRhs v, double h, bool repeats, bool fixedPointOne)
{
    EulerLaneParams p{};
    p.rhs = v;
    p.h = h;
    p.repeats = repeats;
    p.fixedPointOne = fixedPointOne;
    SplitExtended(EulerThresholds().lower, p.lowerHigh, p.lowerLow);
    SplitExtended(EulerThresholds().upper, p.upperHigh, p.upperLow);
    p.recipTwoPlusI = ComplexRecip<FreeOrder>(TComplex{2.0, 1.0});
    return p;
}

namespace {

// The pixels of a row the shadows gave up, their start points and columns,
// and their colours from the kernel.
struct GivenUpPixels {
    std::vector<EulerShadow> found;
    std::vector<TComplex> points;
    std::vector<int> columns;
    std::vector<TColor> colours;
};

template <EulerRhs V>
void EulerRow(const EulerPlan& plan, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
              int width, int height, std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    using Kernel = EulerRowKernel<V>;
    constexpr EulerStripCell cell = EulerPaletteCell(V);
    const double h = plan.h;
    Kernel kernel{h, StripLookup(strip, cell.column, cell.row), plan.repetition};
    kernel.fixedPointOne = plan.fixedPointOne;
    const auto reference = [h, &strip](auto check, TComplex z) {
        return EulerPointColour<decltype(check), V>(z, h, strip);
    };
    const EulerLaneParams lanes = EulerLaneParamsOf(V, h, kernel.repeats, kernel.fixedPointOne);
    const auto laneRow = [&kernel, &lanes](const TComplex* points, int count, TColor* out) {
        const KernelLaneSteps<Kernel> scalar(kernel);
        return EulerLaneRow(lanes, scalar, points, count, out);
    };
    // The lanes take a step size within their range (core/lanes/lane_range.h): its
    // products with in-range values are then exact and never vanish.
    const bool lanesTake = InLaneRange(h);
    if (!plan.shadows) {
        ChosenPlotRow(choice, lanesTake, view, mapping, y, width, height, kernel, laneRow, reference, row, done);
        return;
    }
    // The shadows colour what they decide (docs/proofs/euler_shadow.md); the
    // kernel iterates the others from their start, as ChosenPlotRow would.
    const EulerShadowParams shadow = EulerShadowParamsOf(V, h);
    const auto run = [&](const TComplex* points, int count, TColor* out) {
        thread_local GivenUpPixels left;
        const auto n = static_cast<std::size_t>(count);
        left.found.resize(n);
        left.points.resize(n);
        left.columns.resize(n);
        left.colours.resize(n);
        EulerShadowColours(shadow, points, count, left.found.data());
        int pending = 0;
        for (int x = 0; x < count; ++x) {
            const EulerShadow found = left.found[static_cast<std::size_t>(x)];
            if (found == EulerShadow::GivenUp) {
                left.points[static_cast<std::size_t>(pending)] = points[x];
                left.columns[static_cast<std::size_t>(pending++)] = x;
            } else {
                out[x] = found == EulerShadow::Inside ? kernel.palette : clBlack;
            }
        }
        if (pending == 0)
            return;
        const LaneKernel ran = choice.Pick(lanesTake);
        const std::int64_t start = RowClockNanoseconds();
        const PlotKernelRun result =
            RunPlotKernel(ran, kernel, laneRow, left.points.data(), pending, left.colours.data());
        choice.Record(ran, RowClockNanoseconds() - start, result.steps, pending, result.lanes);
        for (int k = 0; k < pending; ++k)
            out[left.columns[static_cast<std::size_t>(k)]] = left.colours[static_cast<std::size_t>(k)];
    };
    FastPlotRowWith(view, mapping, y, width, height, run, reference, row, done);
}

} // namespace

void FastEulerRow(const EulerPlan& plan, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                  int width, int height, std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    if (plan.rhs == EulerRhs::A)
        EulerRow<EulerRhs::A>(plan, strip, view, mapping, y, width, height, row, done, choice);
    else
        EulerRow<EulerRhs::B>(plan, strip, view, mapping, y, width, height, row, done, choice);
}
