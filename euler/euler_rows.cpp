// This file is compiled at -O2 whatever the build type says (see its
// CMakeLists.txt): with -O3, GCC's loop peeling and cloning reshape the
// two-pixel loop so that its x87 code runs markedly slower (measured: Euler B
// "0,05" about a third slower per thread).
#include "euler/euler_rows.h"

#include <cmath>

#include "core/lanes/lane_range.h"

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

EulerLaneParams EulerLaneParamsOf(EulerRhs v, double h, bool repeats)
{
    EulerLaneParams p{};
    p.rhs = v;
    p.h = h;
    p.repeats = repeats;
    SplitExtended(EulerThresholds().lower, p.lowerHigh, p.lowerLow);
    SplitExtended(EulerThresholds().upper, p.upperHigh, p.upperLow);
    p.recipTwoPlusI = ComplexRecip<FreeOrder>(TComplex{2.0, 1.0});
    return p;
}

namespace {

template <EulerRhs V>
void EulerRow(const EulerPlan& plan, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
              int width, int height, std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    constexpr EulerStripCell cell = EulerPaletteCell(V);
    const double h = plan.h;
    const EulerRowKernel<V> kernel{h, StripLookup(strip, cell.column, cell.row), plan.repetition};
    const auto reference = [h, &strip](auto check, TComplex z) {
        return EulerPointColour<decltype(check), V>(z, h, strip);
    };
    const auto laneRow = [&kernel, h](const TComplex* points, int count, TColor* out) {
        const KernelLaneSteps<EulerRowKernel<V>> scalar(kernel);
        return EulerLaneRow(EulerLaneParamsOf(V, h, kernel.repeats), scalar, points, count, out);
    };
    // The lanes take a step size within their range (core/lanes/lane_range.h): its
    // products with in-range values are then exact and never vanish.
    ChosenPlotRow(choice, InLaneRange(h), view, mapping, y, width, height, kernel, laneRow, reference, row, done);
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
