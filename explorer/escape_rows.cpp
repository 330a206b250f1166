#include "explorer/escape_rows.h"

#include <vector>

#include "explorer/escape_x87.h"
#include "explorer/explorer_core.h"
#include "platform/fpenv.h"

namespace {

using Fast = FloatCheck::None;

// The row's work list, one entry per pixel and the zero entry after them.
std::vector<EscapeLane>& RowLanes(int width)
{
    thread_local std::vector<EscapeLane> lanes;
    lanes.assign(static_cast<std::size_t>(width) + 1, EscapeLane{});
    return lanes;
}

void RunKernel(EscapeKernel kernel, std::vector<EscapeLane>& lanes, int width, const EscapeRowParams& params)
{
    if (kernel == EscapeKernel::X87)
        EscapeRowX87(lanes.data(), width, params);
    else
        EscapeRowPlain(lanes.data(), width, params);
}

// Colours the row from the kernel's counts, or, when the row raised a fault
// flag, recomputes it pixel by pixel with `referenceCount(x)` (checked,
// throwing the first fault).
template <class ReferenceCount>
void FinishRow(const std::vector<EscapeLane>& lanes, const Picture& strip, std::span<TColor> row, int& done,
               ReferenceCount referenceCount)
{
    const int width = static_cast<int>(row.size());
    if (__builtin_expect(FloatFaultPending(), 0)) {
        ClearFloatFlags();
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x)] = CountColour(strip, referenceCount(x));
            done = x + 1;
        }
        return;
    }
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = CountColour(strip, lanes[static_cast<std::size_t>(x)].count);
    done = width;
}

} // namespace

void RenderMandelRow(const TPaneView& view, int y, int width, int height, const Picture& strip,
                     std::span<TColor> row, int& done, EscapeKernel kernel)
{
    if (width <= 0)
        return;
    std::vector<EscapeLane>& lanes = RowLanes(width);
    ClearFloatFlags();
    EscapeRowParams params;
    params.escapeSquare = kMandelEscapeSquare;
    params.roundModulus = true;
    for (int x = 0; x < width; ++x) {
        const TExtComplex c = PixelToPoint<Fast>(view, x, y, width, height);
        const TExtComplex z1 = ExtAdd<Fast>(ExtSquare<Fast>(TExtComplex{0, 0}), c);
        EscapeLane& lane = lanes[static_cast<std::size_t>(x)];
        lane.x = z1.re;
        lane.y = z1.im;
        lane.cr = c.re;
        params.ci = c.im; // the same for every pixel of the row
    }
    RunKernel(kernel, lanes, width, params);
    FinishRow(lanes, strip, row, done, [&](int x) {
        return RunChecked([&](auto check) {
            using P = decltype(check);
            return MandelCount<P>(PixelToPoint<P>(view, x, y, width, height));
        });
    });
}

void RenderJuliaRow(TExtComplex c, const TPaneView& view, int y, int width, int height, const Picture& strip,
                    std::span<TColor> row, int& done, EscapeKernel kernel)
{
    if (width <= 0)
        return;
    std::vector<EscapeLane>& lanes = RowLanes(width);
    ClearFloatFlags();
    EscapeRowParams params;
    params.ci = c.im;
    params.escapeSquare = kJuliaEscapeSquare;
    params.roundModulus = false;
    for (int x = 0; x < width; ++x) {
        const TExtComplex z0 = PixelToPoint<Fast>(view, x, y, width, height);
        const TExtComplex z1 = ExtAdd<Fast>(ExtSquare<Fast>(z0), c);
        EscapeLane& lane = lanes[static_cast<std::size_t>(x)];
        lane.x = z1.re;
        lane.y = z1.im;
        lane.cr = c.re;
    }
    RunKernel(kernel, lanes, width, params);
    FinishRow(lanes, strip, row, done, [&](int x) {
        return RunChecked([&](auto check) {
            using P = decltype(check);
            return JuliaCount<P>(c, PixelToPoint<P>(view, x, y, width, height));
        });
    });
}
