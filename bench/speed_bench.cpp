// Each picture workload through two one-pixel-at-a-time loops on one thread
// and through the production path with 1, 2 and 3 threads, in the same
// process (the escape-time pictures instead through each of their row
// kernels, x87 and AVX-512 vector, on one thread and on all cores):
//  * "reference": the kept reference loop, the checked kernels (a barrier
//    after every operation) under one flag test per pixel;
//  * "plain": the loop as simply written, the same kernels with no barriers
//    and no fault test (what a straightforward program would run).
// After the runs a summary gives each workload's times and the ratios of both
// loops to the production path (production = all cores).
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
#include "plotter/plot_draw.h"
#include "core/plot_rows.h"
#include "euler/euler_rows.h"
#include "newton/newton_rows.h"
#include "core/plot_view.h"
#include "core/row_render.h"
#include "euler/euler.h"
#include "explorer/escape_avx512.h"
#include "explorer/escape_rows.h"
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
    bool escape = false; // an escape-time picture: runs per row kernel
};

// The production path of an escape-time picture through one row kernel.
struct KernelRun {
    const char* name;
    EscapeKernel kernel;
};
const KernelRun kKernelRuns[] = {
    {"x87", EscapeKernel::X87}, {"vector", EscapeKernel::Vector}, {"auto", EscapeKernel::Auto}};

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

void RunWorkload(benchmark::State& state, const Entry& entry, int threads, EscapeKernel kernel = EscapeKernel::Auto)
{
    SetFloatEnvironment();
    SetActiveEscapeKernel(kernel);
    Picture picture = MakeWhitePicture(entry.size, entry.size);
    for (auto _ : state) {
        entry.draw(picture, threads);
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    SetActiveEscapeKernel(EscapeKernel::Auto);
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(entry.size) * entry.size,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

std::string KernelRunName(const std::string& workload, const KernelRun& kernel, int threads)
{
    return workload + "/" + kernel.name + ":threads:" + std::to_string(threads);
}

std::string RunName(const std::string& workload, int threads)
{
    if (threads == kPlain)
        return workload + "/plain";
    if (threads == kReference)
        return workload + "/reference";
    return workload + "/threads:" + std::to_string(threads);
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

    void PrintSummary(const std::vector<Entry>& entries, const std::vector<int>& threadCounts, int cores) const
    {
        std::printf("\nSummary: wall time per picture (median of the repetitions); ratios = plain loop / fast path and reference loop / "
                    "fast path;\nproduction = %d threads (all cores), marked *\n",
                    cores);
        std::printf("%-15s %10s %10s", "workload", "plain", "reference");
        for (int t : threadCounts)
            std::printf(" | %9s%-2d %6s %6s", "threads:", t, "/plain", "/ref");
        std::printf("\n");
        for (const Entry& e : entries) {
            if (e.escape)
                continue;
            const double plain = Seconds(RunName(e.name, kPlain));
            const double reference = Seconds(RunName(e.name, kReference));
            if (std::isnan(plain) && std::isnan(reference))
                continue;
            std::printf("%-15s %7.1f ms %7.1f ms", e.name.c_str(), plain * 1e3, reference * 1e3);
            for (int t : threadCounts) {
                const double fast = Seconds(RunName(e.name, t));
                std::printf(" | %8.1f ms %5.2fx %5.2fx%s", fast * 1e3, plain / fast, reference / fast,
                            t == cores ? "*" : " ");
            }
            std::printf("\n");
        }
    }

    // The escape-time pictures per row kernel: the plain loop, the x87 fast
    // path and the vector path, each on one thread and on all cores, and the
    // share of the vector path's lane steps that were computed on x87.
    void PrintKernelSummary(const std::vector<Entry>& entries, int cores) const
    {
        std::printf("\nEscape-time pictures per row kernel (median wall time per picture; all = %d threads)\n", cores);
        std::printf("%-15s %9s %9s %9s %9s %9s %9s | %8s %8s %8s %8s %8s %8s | %s\n", "workload", "plain", "x87:1",
                    "x87:all", "vec:1", "vec:all", "auto:all", "x87:1/pl", "vec:1/pl", "vec/x87", "vall/pl",
                    "vall/x87a", "auto/pl", "x87 steps / lane steps (lane steps, pixels on x87)");
        for (const Entry& e : entries) {
            if (!e.escape)
                continue;
            const double plain = Seconds(RunName(e.name, kPlain));
            const double x87One = Seconds(KernelRunName(e.name, kKernelRuns[0], 1));
            const double x87All = Seconds(KernelRunName(e.name, kKernelRuns[0], cores));
            const double vecOne = Seconds(KernelRunName(e.name, kKernelRuns[1], 1));
            const double vecAll = Seconds(KernelRunName(e.name, kKernelRuns[1], cores));
            const double autoAll = Seconds(KernelRunName(e.name, kKernelRuns[2], cores));
            if (std::isnan(plain) && std::isnan(x87One) && std::isnan(vecOne))
                continue;
            std::printf("%-15s %6.1f ms %6.1f ms %6.1f ms %6.1f ms %6.1f ms %6.1f ms | %7.2fx %7.2fx %7.2fx %7.2fx "
                        "%8.2fx %7.2fx |",
                        e.name.c_str(), plain * 1e3, x87One * 1e3, x87All * 1e3, vecOne * 1e3, vecAll * 1e3,
                        autoAll * 1e3, plain / x87One, plain / vecOne, x87One / vecOne, plain / vecAll,
                        x87All / vecAll, plain / autoAll);
            if (CpuHasAvx512Kernels()) {
                // One more picture through the vector path, counted.
                Picture picture = MakeWhitePicture(e.size, e.size);
                SetActiveEscapeKernel(EscapeKernel::Vector);
                ResetEscapeVectorTotals();
                e.draw(picture, cores);
                const EscapeVectorStats t = EscapeVectorTotals();
                SetActiveEscapeKernel(EscapeKernel::Auto);
                std::printf(" %.2e (%.3g, %llu)", t.laneSteps ? static_cast<double>(t.x87Steps) / t.laneSteps : 0.0,
                            static_cast<double>(t.laneSteps), static_cast<unsigned long long>(t.x87Pixels));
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
    std::vector<int> threadCounts{1, 2, 3};
    if (std::find(threadCounts.begin(), threadCounts.end(), cores) == threadCounts.end())
        threadCounts.push_back(cores);

    const std::vector<Entry> entries = Workloads();
    for (const Entry& e : entries) {
        if (e.escape) {
            for (const KernelRun& k : kKernelRuns)
                for (int t : {1, cores})
                    if (k.kernel != EscapeKernel::Auto || t == cores)
                    benchmark::RegisterBenchmark(KernelRunName(e.name, k, t).c_str(),
                                                 [&e, k, t](benchmark::State& s) { RunWorkload(s, e, t, k.kernel); })
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Repetitions(kRepetitions);
        }
        for (int t : e.escape ? std::vector<int>{} : threadCounts)
            benchmark::RegisterBenchmark(RunName(e.name, t).c_str(), [&e, t](benchmark::State& s) { RunWorkload(s, e, t); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(kRepetitions);
        for (int loop : {kPlain, kReference})
            benchmark::RegisterBenchmark(RunName(e.name, loop).c_str(),
                                         [&e, loop](benchmark::State& s) { RunWorkload(s, e, loop); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(kRepetitions);
    }

    RegisterBmpWriting();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary(entries, threadCounts, cores);
    reporter.PrintKernelSummary(entries, cores);
    benchmark::Shutdown();
    return 0;
}
