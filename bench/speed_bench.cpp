// Each picture workload in the same process through two one-pixel-at-a-time
// loops on one thread and through the production path's row kernels (x87 and
// AVX-512 vector) on one thread and on all cores:
//  * "reference": the kept reference loop, the checked kernels (a barrier
//    after every operation) under one flag test per pixel;
//  * "plain": the loop as simply written, the same kernels with no barriers
//    and no fault test (what a straightforward program would run);
//  * "x87", "vector": the fast rows with that kernel forced; "auto": the
//    production default.
// After the runs a summary gives each workload's times, the ratios, and the
// share of the vector lanes' steps that were taken on x87.
//
// Wall-clock time is measured (the production path runs on several threads).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/bmp_codec.h"
#include "core/builtin_strip.h"
#include "core/picture_files.h"
#include "core/plot_lane.h"
#include "plotter/plot_draw.h"
#include "core/plot_rows.h"
#include "euler/euler_rows.h"
#include "newton/newton_rows.h"
#include "core/plot_view.h"
#include "core/row_render.h"
#include "euler/euler.h"
#include "escape/escape_lanes.h"
#include "escape/escape_rows.h"
#include "explorer/explorer_core.h"
#include "platform/cpu_features.h"
#include "newton/newton.h"
#include "platform/fpenv.h"

namespace {

// A strip with a colour per column (the colours do not change the work).
const Picture& Strip()
{
    static const Picture strip = [] {
        Picture s = MakeWhitePicture(256, 1);
        for (int x = 0; x < 256; ++x)
            s.pixels[static_cast<std::size_t>(x)] = static_cast<TColor>(x) * 0x010101u;
        return s;
    }();
    return strip;
}

// How a workload is drawn: the production path with `threads` threads, or
// one of the two one-thread loops.
inline constexpr int kReference = 0;
inline constexpr int kPlain = -1;

// Each run is repeated; the summary takes the median.
inline constexpr int kRepetitions = 3;

// Draws a workload into `picture` (threads > 0, kReference or kPlain).
using Workload = std::function<void(Picture& picture, int threads)>;

struct Entry {
    std::string name;
    int size;
    Workload draw;
    bool escape = false; // an escape-time picture (else a plotter's)
};

// The production path through one row kernel (the setting of both families).
struct KernelRun {
    const char* name;
    EscapeKernel escape;
    PlotKernel plot;
};
const KernelRun kKernelRuns[] = {{"x87", EscapeKernel::X87, PlotKernel::X87},
                                 {"vector", EscapeKernel::Vector, PlotKernel::Vector},
                                 {"auto", EscapeKernel::Auto, PlotKernel::Auto}};
const KernelRun& kX87Run = kKernelRuns[0];
const KernelRun& kVectorRun = kKernelRuns[1];
const KernelRun& kAutoRun = kKernelRuns[2];

void SetKernels(const KernelRun& run)
{
    SetActiveEscapeKernel(run.escape);
    SetActivePlotKernel(run.plot);
}

// The plain loops: row by row, pixel by pixel, no checks.
void PlainMandel(const TPaneView& view, Picture& p)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[static_cast<std::size_t>(y) * p.width + x] =
                CountColour(Strip(), MandelCount<FreeOrder>(PixelToPoint<FreeOrder>(view, x, y, p.width, p.height)));
}

void PlainJulia(TExtComplex c, const TPaneView& view, Picture& p)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[static_cast<std::size_t>(y) * p.width + x] = CountColour(
                Strip(), JuliaCount<FreeOrder>(c, PixelToPoint<FreeOrder>(view, x, y, p.width, p.height)));
}

template <class PointColour>
void PlainPlot(TRowMapping mapping, Picture& p, PointColour colour)
{
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels[static_cast<std::size_t>(y) * p.width + x] =
                PaintedColour(colour(PixelToPoint<FreeOrder>(kStartView, x, y, p.width, p.height, mapping)));
}

void PlainVariant(PlotVariant v, const char* step, Picture& p)
{
    const Picture& strip = BuiltinStrip();
    const TRowMapping mapping = VariantInfo(v).mapping;
    switch (v) {
    case PlotVariant::EulerA: {
        const double h = EulerStepSize(step, ',');
        PlainPlot(mapping, p, [&](TComplex z) { return EulerPointColour<FreeOrder, EulerRhs::A>(z, h, strip); });
        break;
    }
    case PlotVariant::EulerB: {
        const double h = EulerStepSize(step, ',');
        PlainPlot(mapping, p, [&](TComplex z) { return EulerPointColour<FreeOrder, EulerRhs::B>(z, h, strip); });
        break;
    }
    case PlotVariant::NewtonA:
        PlainPlot(mapping, p, [&](TComplex z) { return NewtonPointColour<FreeOrder, NewtonVariant::A>(z, strip); });
        break;
    case PlotVariant::NewtonB:
        PlainPlot(mapping, p, [&](TComplex z) { return NewtonPointColour<FreeOrder, NewtonVariant::B>(z, strip); });
        break;
    }
}

// An escape-time workload: a Mandelbrot (c unused) or Julia picture of `view`.
Workload EscapeWorkload(bool julia, TExtComplex c, TPaneView view)
{
    return [=](Picture& p, int threads) {
        if (!julia) {
            if (threads == kPlain)
                PlainMandel(view, p);
            else if (threads == kReference)
                RenderMandelViewReference(view, Strip(), p, 1);
            else
                RenderMandelView(view, Strip(), p, threads);
        } else {
            if (threads == kPlain)
                PlainJulia(c, view, p);
            else if (threads == kReference)
                RenderJuliaViewReference(c, view, Strip(), p, 1);
            else
                RenderJuliaView(c, view, Strip(), p, threads);
        }
    };
}

std::vector<Entry> Workloads()
{
    const auto plot = [](PlotVariant v, const char* step) {
        return [v, step](Picture& p, int threads) {
            if (threads == kPlain)
                PlainVariant(v, step, p);
            else if (threads == kReference)
                DrawVariantReference(v, p, kStartView, step, ',', 1);
            else
                DrawVariant(v, p, kStartView, step, ',', threads);
        };
    };
    // A deep zoom in the seahorse valley: neighbouring points differ in bits
    // beyond a double's, many pixels run to the count's end.
    const TPaneView deep{-0.743643887037151L, 0.131825904205330L, 0x1p-40L};
    return {
        {"Mandelbrot380", kPaneSize, EscapeWorkload(false, {}, kMandelStartView), true},
        {"Mandelbrot1600", kXXLSize, EscapeWorkload(false, {}, kMandelStartView), true},
        {"MandelDeep800", 800, EscapeWorkload(false, {}, deep), true},
        {"Julia380", kPaneSize, EscapeWorkload(true, {0, 0}, kJuliaStartView), true},
        {"Julia1600", kXXLSize, EscapeWorkload(true, {0, 0}, kJuliaStartView), true},
        {"JuliaB1600", kXXLSize, EscapeWorkload(true, {-0.7526L, 0.2105L}, kJuliaStartView), true},
        {"EulerB_0,05", 480, plot(PlotVariant::EulerB, "0,05")},
        {"EulerA_0,33", 480, plot(PlotVariant::EulerA, "0,33")},
        {"NewtonA", 480, plot(PlotVariant::NewtonA, "")},
        {"NewtonB", 480, plot(PlotVariant::NewtonB, "")},
    };
}

void RunWorkload(benchmark::State& state, const Entry& entry, int threads, const KernelRun& kernel = kAutoRun)
{
    SetFloatEnvironment();
    SetKernels(kernel);
    Picture picture = MakeWhitePicture(entry.size, entry.size);
    for (auto _ : state) {
        entry.draw(picture, threads);
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    SetKernels(kAutoRun);
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(entry.size) * entry.size,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The share of the vector lanes' steps taken on x87 in one more picture of
// the workload, and the lane steps.
struct SlowPath {
    double share;
    double laneSteps;
};
SlowPath MeasureSlowPath(const Entry& e, int threads)
{
    Picture picture = MakeWhitePicture(e.size, e.size);
    SetKernels(kVectorRun);
    ResetEscapeVectorTotals();
    ResetPlotLaneTotals();
    e.draw(picture, threads);
    SetKernels(kAutoRun);
    double lane = 0, x87 = 0;
    if (e.escape) {
        const EscapeVectorStats t = EscapeVectorTotals();
        lane = static_cast<double>(t.laneSteps);
        x87 = static_cast<double>(t.x87Steps);
    } else {
        const PlotLaneStats t = PlotLaneTotals();
        lane = static_cast<double>(t.laneSteps);
        x87 = static_cast<double>(t.x87Steps);
    }
    return {lane > 0 ? x87 / lane : 0.0, lane};
}

std::string KernelRunName(const std::string& workload, const KernelRun& kernel, int threads)
{
    return workload + "/" + kernel.name + ":threads:" + std::to_string(threads);
}

// The name of a one-thread loop's run.
std::string RunName(const std::string& workload, int loop)
{
    return workload + (loop == kPlain ? "/plain" : "/reference");
}

// Shows each repetition, keeps every run's wall time per picture, and prints
// the summary from the median of the repetitions (robust against a moment of
// load from elsewhere).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0)
                continue;
            shown.push_back(run);
            times_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                         static_cast<double>(run.iterations));
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }

    // Per workload: the two loops, each kernel on one thread and on all
    // cores, the default, the ratios and the vector lanes' slow-path share.
    void PrintSummary(const std::vector<Entry>& entries, int cores) const
    {
        std::printf("\nSummary: wall time per picture, median of the repetitions; :1 = one thread, :all = %d threads;\n"
                    "plain = the plain loop, ref = the checked reference loop (both one thread), auto = the default\n",
                    cores);
        std::printf("%-15s %9s %9s %9s %9s %9s %9s %9s | %8s %8s %8s %8s %8s | %s\n", "workload", "plain", "ref",
                    "x87:1", "x87:all", "vec:1", "vec:all", "auto:all", "x87:1/pl", "vec:1/pl", "vec/x87",
                    "auto/pl", "auto/ref", "x87 steps / lane steps (lane steps)");
        for (const Entry& e : entries) {
            const double plain = Seconds(RunName(e.name, kPlain));
            const double reference = Seconds(RunName(e.name, kReference));
            const double x87One = Seconds(KernelRunName(e.name, kX87Run, 1));
            const double x87All = Seconds(KernelRunName(e.name, kX87Run, cores));
            const double vecOne = Seconds(KernelRunName(e.name, kVectorRun, 1));
            const double vecAll = Seconds(KernelRunName(e.name, kVectorRun, cores));
            const double autoAll = Seconds(KernelRunName(e.name, kAutoRun, cores));
            if (std::isnan(plain) && std::isnan(x87One) && std::isnan(vecOne) && std::isnan(autoAll))
                continue;
            std::printf("%-15s %6.1f ms %6.1f ms %6.1f ms %6.1f ms %6.1f ms %6.1f ms %6.1f ms | %7.2fx %7.2fx "
                        "%7.2fx %7.2fx %7.2fx |",
                        e.name.c_str(), plain * 1e3, reference * 1e3, x87One * 1e3, x87All * 1e3, vecOne * 1e3,
                        vecAll * 1e3, autoAll * 1e3, plain / x87One, plain / vecOne, x87One / vecOne,
                        plain / autoAll, reference / autoAll);
            if (CpuHasAvx512Kernels()) {
                const SlowPath slow = MeasureSlowPath(e, cores);
                std::printf(" %.2e (%.3g)", slow.share, slow.laneSteps);
            }
            std::printf("\n");
        }
    }

    // The median over the repetitions; NaN for a run that did not take place
    // (filtered out).
    double Seconds(const std::string& name) const
    {
        const auto found = times_.find(name);
        if (found == times_.end() || found->second.empty())
            return std::nan("");
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

// Writing a 1600 x 1600 picture as plane_render does: the BMP encoding as
// one block in memory (EncodeBmp) and in the pieces that a save writes, and
// the whole save (encoding, writing, fsync, atomic replace) into /tmp.
// Repeated in one process, the memory of earlier runs is reused; the first
// touch of fresh memory that a single plane_render pays is not in these times.
Picture VariedPicture(int side)
{
    Picture picture = MakeWhitePicture(side, side);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<TColor>(i * 2654435761u) & 0x00FFFFFFu;
    return picture;
}

void RegisterBmpWriting()
{
    benchmark::RegisterBenchmark("BmpEncode1600/whole", [](benchmark::State& state) {
        const Picture picture = VariedPicture(kXXLSize);
        for (auto _ : state)
            benchmark::DoNotOptimize(EncodeBmp(picture).data());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BmpEncode1600/pieces", [](benchmark::State& state) {
        const Picture picture = VariedPicture(kXXLSize);
        for (auto _ : state) {
            BmpPieces pieces(picture);
            for (std::span<const std::uint8_t> piece; !(piece = pieces.Next()).empty();)
                benchmark::DoNotOptimize(piece.data());
        }
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BmpSave1600", [](benchmark::State& state) {
        const Picture picture = VariedPicture(kXXLSize);
        const std::string name = "/tmp/planeplot-bench-" + std::to_string(::getpid()) + ".bmp";
        for (auto _ : state)
            SaveBmpFile(picture, name);
        std::remove(name.c_str());
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    SetFloatEnvironment();
    const int cores = DefaultRenderThreads();
    const auto options = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
    };

    const std::vector<Entry> entries = Workloads();
    for (const Entry& e : entries) {
        for (const KernelRun& k : kKernelRuns)
            for (int t : {1, cores})
                if (&k != &kAutoRun || t == cores)
                    options(benchmark::RegisterBenchmark(KernelRunName(e.name, k, t).c_str(),
                                                         [&e, &k, t](benchmark::State& s) { RunWorkload(s, e, t, k); }));
        for (int loop : {kPlain, kReference})
            options(benchmark::RegisterBenchmark(RunName(e.name, loop).c_str(),
                                                 [&e, loop](benchmark::State& s) { RunWorkload(s, e, loop); }));
    }

    RegisterBmpWriting();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary(entries, cores);
    benchmark::Shutdown();
    return 0;
}
