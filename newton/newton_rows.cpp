// Compiled at -O2 whatever the build type says, like the Euler rows and for
// the same reason (euler/euler_rows.cpp): GCC's -O3 loop reshaping slows the
// two-pixel x87 loop.
#include "newton/newton_rows.h"

#include "core/lanes/lane_range.h"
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
    SplitExtended(settle, p.settleHigh, p.settleLow);
    return p;
}

template <NewtonVariant V>
void NewtonRow(const Picture& strip, const TPlotView& view, TRowMapping mapping, int y, int width, int height,
               std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    const NewtonRowKernel<V> kernel{&strip};
    const auto reference = [&strip](auto check, TComplex z) {
        return NewtonPointColour<decltype(check), V>(z, strip);
    };
    const auto laneRow = [&kernel](const TComplex* points, int count, TColor* out) {
        const KernelLaneSteps<NewtonRowKernel<V>> scalar(kernel);
        return NewtonLaneRow(LaneParams(V, kernel.settle), scalar, points, count, out);
    };
    ChosenPlotRow(choice, true, view, mapping, y, width, height, kernel, laneRow, reference, row, done);
}

} // namespace

void FastNewtonRow(const NewtonPlan& plan, const Picture& strip, const TPlotView& view, TRowMapping mapping, int y,
                   int width, int height, std::span<TColor> row, int& done, RowKernelChoice& choice)
{
    if (plan.variant == NewtonVariant::A)
        NewtonRow<NewtonVariant::A>(strip, view, mapping, y, width, height, row, done, choice);
    else
        NewtonRow<NewtonVariant::B>(strip, view, mapping, y, width, height, row, done, choice);
}
