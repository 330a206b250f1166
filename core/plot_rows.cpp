// The plotters' production rows. This file is compiled at -O2 whatever the
// build type says (core/CMakeLists.txt): with -O3, GCC's loop peeling and
// cloning reshape the two-pixel loop so that its x87 code runs markedly
// slower (measured: Euler B "0,05" about a third slower per thread).
#include "core/plot_rows.h"

namespace {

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
