// The plotters' production rows. This file is compiled at -O2 whatever the
// build type says (core/CMakeLists.txt): with -O3, GCC's loop peeling and
// cloning reshape the two-pixel loop so that its x87 code runs markedly
// slower (measured: Euler B "0,05" about a third slower per thread).
#include "core/plot_rows.h"

#include <cmath>

namespace {

// The largest extended s >= 0 with ModulusOfSquare(s) <= bound (strict:
// < bound), by bisection; ModulusOfSquare is non-decreasing.
template <class Below>
long double LastSquareBelow(Below below)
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

ModulusThresholds FindThresholds()
{
    ModulusThresholds t{};
    // r > L  <=>  not (r <= L)  <=>  s > (largest s with r <= L).
    t.eulerLower = LastSquareBelow(
        [](long double s) { return static_cast<long double>(ModulusOfSquare(s)) <= kEulerLowerBound; });
    // r < U  <=>  s <= (largest s with r < U)  <=>  s < its successor.
    t.eulerUpper = std::nextafter(
        LastSquareBelow([](long double s) { return ModulusOfSquare(s) < kEulerUpperBound; }), 1e300L);
    t.newtonSettle = LastSquareBelow(
        [](long double s) { return static_cast<long double>(ModulusOfSquare(s)) <= kNewtonSettleDistance; });
    return t;
}

template <EulerRhs V>
void EulerRow(double h, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y, int width,
              int height, std::span<TColor> row, int& done)
{
    constexpr EulerStripCell cell = EulerPaletteCell(V);
    const EulerRowKernel<V> kernel{h, StripLookup(strip, cell.column, cell.row)};
    const auto reference = [h, &strip](auto check, TComplex z) {
        return EulerPointColour<decltype(check), V>(z, h, strip);
    };
    FastPlotRow(view, mapping, y, width, height, kernel, PlotLanes::Two, reference, row, done);
}

template <NewtonVariant V>
void NewtonRow(const Picture& strip, const TPlotView& view, TRowMapping mapping, int y, int width, int height,
               std::span<TColor> row, int& done)
{
    const NewtonRowKernel<V> kernel{&strip};
    const auto reference = [&strip](auto check, TComplex z) {
        return NewtonPointColour<decltype(check), V>(z, strip);
    };
    FastPlotRow(view, mapping, y, width, height, kernel, PlotLanes::Two, reference, row, done);
}

} // namespace

const ModulusThresholds& PlotModulusThresholds()
{
    static const ModulusThresholds thresholds = FindThresholds();
    return thresholds;
}

void FastEulerRow(EulerRhs v, double h, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                  int width, int height, std::span<TColor> row, int& done)
{
    if (v == EulerRhs::A)
        EulerRow<EulerRhs::A>(h, strip, view, mapping, y, width, height, row, done);
    else
        EulerRow<EulerRhs::B>(h, strip, view, mapping, y, width, height, row, done);
}

void FastNewtonRow(NewtonVariant v, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                   int width, int height, std::span<TColor> row, int& done)
{
    if (v == NewtonVariant::A)
        NewtonRow<NewtonVariant::A>(strip, view, mapping, y, width, height, row, done);
    else
        NewtonRow<NewtonVariant::B>(strip, view, mapping, y, width, height, row, done);
}
