#include "explorer/escape_rows.h"

#include <atomic>
#include <vector>

#include "explorer/escape_avx512.h"
#include "explorer/escape_x87.h"
#include "platform/cpu_features.h"
#include "explorer/explorer_core.h"
#include "platform/fpenv.h"

namespace {

// The row's work list, one entry per pixel and the zero entry after them.
std::vector<EscapeLane>& RowLanes(int width)
{
    thread_local std::vector<EscapeLane> lanes;
    lanes.resize(static_cast<std::size_t>(width) + 1);
    lanes[static_cast<std::size_t>(width)] = EscapeLane{};
    return lanes;
}

EscapeKernel DefaultEscapeKernel()
{
    switch (DefaultKernelChoice()) {
    case KernelChoice::X87:
        return EscapeKernel::X87;
    case KernelChoice::Vector:
        return EscapeKernel::Vector;
    case KernelChoice::Reference:
        return EscapeKernel::Plain;
    case KernelChoice::Best:
        break;
    }
    return EscapeKernel::Auto;
}

std::atomic<EscapeKernel>& ChosenKernel()
{
    static std::atomic<EscapeKernel> chosen{DefaultEscapeKernel()};
    return chosen;
}

// Auto: the vector kernel, unless it does not pay for this thread's rows:
//  * after a row of very short iterations (steps per pixel read off the
//    counts, count + 1), the next row runs on x87;
//  * after a row in which many pixels had to finish on x87 (iterates that
//    leave the lanes' range, as the inner points of c = 0 do towards 0),
//    the next kX87ProbeRows rows run on x87 before the lanes are tried again.
// The pixels are the same either way.
void RunAdaptive(std::vector<EscapeLane>& lanes, int width, const EscapeRowParams& params)
{
    thread_local bool shortRows = false;
    thread_local int x87RowsLeft = 0;
    if (shortRows || x87RowsLeft > 0) {
        if (x87RowsLeft > 0)
            --x87RowsLeft;
        EscapeRowX87(lanes.data(), width, params);
    } else {
        EscapeVectorStats stats;
        EscapeRowVector(lanes.data(), width, params, &stats);
        if (stats.x87Pixels * kX87HeavyShare > static_cast<std::uint64_t>(width))
            x87RowsLeft = kX87ProbeRows;
    }
    long long steps = 0;
    for (int x = 0; x < width; ++x)
        steps += lanes[static_cast<std::size_t>(x)].count + 1;
    shortRows = steps < static_cast<long long>(kShortRowSteps) * width;
}

void RunKernel(EscapeKernel kernel, std::vector<EscapeLane>& lanes, int width, const EscapeRowParams& params)
{
    if (kernel == EscapeKernel::Auto)
        kernel = ActiveEscapeKernel();
    switch (kernel) {
    case EscapeKernel::Vector:
    case EscapeKernel::Auto:
        if (CpuHasAvx512Kernels()) {
            if (kernel == EscapeKernel::Vector)
                EscapeRowVector(lanes.data(), width, params);
            else
                RunAdaptive(lanes, width, params);
            break;
        }
        [[fallthrough]];
    case EscapeKernel::X87:
        EscapeRowX87(lanes.data(), width, params);
        break;
    case EscapeKernel::Plain:
        EscapeRowPlain(lanes.data(), width, params);
        break;
    }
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

// The points and first iterates of a row, as the reference forms them (the
// same operations on the same operands, so the same values and flags): a
// point is (((h·2)/W)·x − h) + centre per axis, z1 = ExtAdd(ExtSquare(z0), c).
// What is the same for every pixel of the row is formed once.
struct RowInputs {
    TPaneView view;
    TExtComplex c; // Julia's parameter
};

// Copies the inputs through memory after the flags were cleared, so that
// the compiler forms nothing from them before.
RowInputs FencedInputs(const TPaneView& view, TExtComplex c)
{
    RowInputs inputs{view, c};
    asm volatile("" : "+m"(inputs));
    return inputs;
}

long double RowImaginary(const TPaneView& v, int y, int height)
{
    const long double h = v.HalfWidth;
    return (((h * 2) / height) * y - h) + v.CenterIm;
}

// The real-axis spacing (h·2)/W, the same for every pixel.
long double ColumnSpacing(const TPaneView& v, int width)
{
    return (v.HalfWidth * 2) / width;
}

long double ColumnReal(const TPaneView& v, long double spacing, int x)
{
    return (spacing * x - v.HalfWidth) + v.CenterRe;
}

} // namespace

EscapeKernel ActiveEscapeKernel()
{
    return ChosenKernel().load(std::memory_order_relaxed);
}

void SetActiveEscapeKernel(EscapeKernel kernel)
{
    ChosenKernel().store(kernel == EscapeKernel::Auto ? DefaultEscapeKernel() : kernel, std::memory_order_relaxed);
}

void RenderMandelRow(const TPaneView& view, int y, int width, int height, const Picture& strip,
                     std::span<TColor> row, int& done, EscapeKernel kernel)
{
    if (width <= 0)
        return;
    std::vector<EscapeLane>& lanes = RowLanes(width);
    ClearFloatFlags();
    const RowInputs in = FencedInputs(view, {});
    const long double ci = RowImaginary(in.view, y, height);
    const long double spacing = ColumnSpacing(in.view, width);
    // The kernel starts from z0 = 0 and forms z1 itself.
    for (int x = 0; x < width; ++x)
        lanes[static_cast<std::size_t>(x)].cr = ColumnReal(in.view, spacing, x);
    EscapeRowParams params;
    params.ci = ci;
    params.escapeSquare = kMandelEscapeSquare;
    params.roundModulus = true;
    params.fromZero = true;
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
    const RowInputs in = FencedInputs(view, c);
    const long double im = RowImaginary(in.view, y, height);
    const long double spacing = ColumnSpacing(in.view, width);
    const long double imSquared = im * im;
    for (int x = 0; x < width; ++x) {
        const long double re = ColumnReal(in.view, spacing, x);
        // ExtSquare: (re·re − im·im, (re·2)·im), then ExtAdd with c.
        const long double squareRe = re * re - imSquared;
        const long double squareIm = (re * 2) * im;
        EscapeLane& lane = lanes[static_cast<std::size_t>(x)];
        lane.x = squareRe + in.c.re;
        lane.y = squareIm + in.c.im;
        lane.cr = in.c.re;
    }
    EscapeRowParams params;
    params.ci = in.c.im;
    params.escapeSquare = kJuliaEscapeSquare;
    params.roundModulus = false;
    RunKernel(kernel, lanes, width, params);
    FinishRow(lanes, strip, row, done, [&](int x) {
        return RunChecked([&](auto check) {
            using P = decltype(check);
            return JuliaCount<P>(c, PixelToPoint<P>(view, x, y, width, height));
        });
    });
}
