// Compiled at -O2 whatever the build type says, like the Euler rows and for
// the same reason (euler/euler_rows.cpp): GCC's -O3 loop reshaping slows the
// two-pixel x87 loop.
#include "newton/newton_rows.h"

#include "newton/newton_lanes.h"

long double NewtonSettleThreshold()
{
    static const long double settle = LastSquareBelow(
        [](long double s) { return static_cast<long double>(ModulusOfSquare(s)) <= kNewtonSettleDistance; });
    return settle;
}

namespace {

NewtonLaneParams LaneParams(NewtonVariant v, long double settle)
{
    NewtonLaneParams p{};
    p.variant = v;
    p.settleHigh = static_cast<double>(settle);
    p.settleLow = static_cast<double>(settle - p.settleHigh);
    return p;
}

template <NewtonVariant V>
void NewtonRow(const Picture& strip, const TPlotView& view, TRowMapping mapping, int y, int width, int height,
               std::span<TColor> row, int& done)
{
    const NewtonRowKernel<V> kernel{&strip};
    const auto reference = [&strip](auto check, TComplex z) {
        return NewtonPointColour<decltype(check), V>(z, strip);
    };
    if (PlotRowsInLanes()) {
        const auto run = [&kernel](const TComplex* points, int count, TColor* out) {
            const KernelLaneSteps<NewtonRowKernel<V>> scalar(kernel);
            NewtonLaneRow(LaneParams(V, kernel.settle), scalar, points, count, out);
        };
        FastPlotRowWith(view, mapping, y, width, height, run, reference, row, done);
        return;
    }
    FastPlotRow(view, mapping, y, width, height, kernel, PlotLanes::Two, reference, row, done);
}

} // namespace

void FastNewtonRow(NewtonVariant v, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                   int width, int height, std::span<TColor> row, int& done)
{
    if (v == NewtonVariant::A)
        NewtonRow<NewtonVariant::A>(strip, view, mapping, y, width, height, row, done);
    else
        NewtonRow<NewtonVariant::B>(strip, view, mapping, y, width, height, row, done);
}
