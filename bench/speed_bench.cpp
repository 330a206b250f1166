// Each picture workload through the plain one-pixel loop on one thread (the
// reference) and through the production path with 1, 2 and 3 threads, in
// the same process. After the runs a summary gives each workload's times
// and the ratio reference / production (production = all cores).
//
// Wall-clock time is measured (the production path runs on several threads).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/plot_draw.h"
#include "core/plot_view.h"
#include "core/row_render.h"
#include "explorer/explorer_core.h"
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

// Draws a workload into `picture`; threads == 0 means the reference loop.
using Workload = std::function<void(Picture& picture, int threads)>;

struct Entry {
    std::string name;
    int size;
    Workload draw;
};

std::vector<Entry> Workloads()
{
    const auto mandel = [](Picture& p, int threads) {
        if (threads == 0)
            RenderMandelViewReference(kMandelStartView, Strip(), p, 1);
        else
            RenderMandelView(kMandelStartView, Strip(), p, threads);
    };
    const auto julia = [](Picture& p, int threads) {
        if (threads == 0)
            RenderJuliaViewReference({0, 0}, kJuliaStartView, Strip(), p, 1);
        else
            RenderJuliaView({0, 0}, kJuliaStartView, Strip(), p, threads);
    };
    const auto plot = [](PlotVariant v, const char* step) {
        return [v, step](Picture& p, int threads) {
            if (threads == 0)
                DrawVariantReference(v, p, kStartView, step, ',', 1);
            else
                DrawVariant(v, p, kStartView, step, ',', threads);
        };
    };
    return {
        {"Mandelbrot380", kPaneSize, mandel},
        {"Mandelbrot1600", kXXLSize, mandel},
        {"Julia380", kPaneSize, julia},
        {"Julia1600", kXXLSize, julia},
        {"EulerB_0,05", 480, plot(PlotVariant::EulerB, "0,05")},
        {"EulerA_0,33", 480, plot(PlotVariant::EulerA, "0,33")},
        {"NewtonA", 480, plot(PlotVariant::NewtonA, "")},
        {"NewtonB", 480, plot(PlotVariant::NewtonB, "")},
    };
}

void RunWorkload(benchmark::State& state, const Entry& entry, int threads)
{
    SetFloatEnvironment();
    Picture picture = MakeWhitePicture(entry.size, entry.size);
    for (auto _ : state) {
        entry.draw(picture, threads);
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(entry.size) * entry.size,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

std::string RunName(const std::string& workload, int threads)
{
    return threads == 0 ? workload + "/reference" : workload + "/threads:" + std::to_string(threads);
}

// Keeps every run's wall time per iteration, and prints the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }

    void PrintSummary(const std::vector<Entry>& entries, const std::vector<int>& threadCounts, int cores) const
    {
        std::printf("\nSummary (wall time per picture; ratio = reference / fast path; "
                    "production = %d threads, all cores)\n",
                    cores);
        std::printf("%-16s %12s", "workload", "reference");
        for (int t : threadCounts)
            std::printf(" %10s%-2d %6s", "threads:", t, "ratio");
        std::printf("\n");
        for (const Entry& e : entries) {
            const auto reference = seconds_.find(RunName(e.name, 0));
            if (reference == seconds_.end())
                continue;
            std::printf("%-16s %10.1f ms", e.name.c_str(), reference->second * 1e3);
            for (int t : threadCounts) {
                const auto fast = seconds_.find(RunName(e.name, t));
                if (fast == seconds_.end())
                    std::printf(" %12s %6s", "-", "-");
                else
                    std::printf(" %9.1f ms %5.2fx%s", fast->second * 1e3, reference->second / fast->second,
                                t == cores ? "*" : " ");
            }
            std::printf("\n");
        }
        std::printf("(* production)\n");
    }

private:
    std::map<std::string, double> seconds_;
};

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
        for (int t : threadCounts)
            benchmark::RegisterBenchmark(RunName(e.name, t).c_str(), [&e, t](benchmark::State& s) { RunWorkload(s, e, t); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark(RunName(e.name, 0).c_str(), [&e](benchmark::State& s) { RunWorkload(s, e, 0); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary(entries, threadCounts, cores);
    benchmark::Shutdown();
    return 0;
}
