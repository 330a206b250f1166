// Each picture workload in the same process through two one-pixel-at-a-time
// loops on one thread and through the production path's row kernels (x87 and
// AVX-512 vector, and the default that chooses between them) on one thread
// and on all cores:
//  * "plain": the baseline, the loop as a straightforward program writes it
//    (bench/plain_loops.h: plain long double and double arithmetic, compiled
//    at -O2, no barriers, no flag tests);
//  * "reference": the kept reference loop, the checked kernels (a barrier
//    after every operation) under one flag test per pixel;
//  * "x87", "vector": the fast rows with that kernel forced; "auto": the
//    production default, which measures both kernels and keeps the faster;
//  * "start": the default on all cores with the shortcuts of decided pixels
//    off (core/render/render_switches.h), every pixel iterated to its end: what
//    the shortcuts gain.
// After the runs a summary gives each workload's times, the speed-ups over
// the plain loop, how far the default is from the faster of the two kernels,
// and the share of the vector lanes' steps that were taken on x87. Every
// run's picture must be the reference loop's; the summary says so, and the
// program fails where one differs.
//
// Wall-clock time is measured (the production path runs on several threads).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/plain_loops.h"
#include "core/image/bmp_codec.h"
#include "core/image/picture_files.h"
#include "core/lanes/lane_stats.h"
#include "core/render/render_switches.h"
#include "core/render/row_kernel_choice.h"
#include "core/render/row_render.h"
#include "core/view/plot_view.h"
#include "escape/escape_render.h"
#include "euler/euler.h"
#include "explorer/explorer_core.h"
#include "platform/cpu_features.h"
#include "platform/fpenv.h"
#include "plotter/plot_draw.h"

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

// The processor's name from /proc/cpuinfo, for the tables: the kernels'
// speeds differ much between processors.
std::string ProcessorName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            const std::size_t name = line.find_first_not_of(" \t", line.find(':') + 1);
            if (line.find(':') != std::string::npos && name != std::string::npos)
                return line.substr(name);
        }
    return "unknown processor";
}

// How a workload is drawn: the production path with `threads` threads, or
// one of the two one-thread loops.
inline constexpr int kReference = 0;
inline constexpr int kPlain = -1;

// Each run is repeated (unless --benchmark_repetitions says otherwise); the
// summary takes the median.
inline constexpr int kRepetitions = 3;

// Draws a workload into `picture` (threads > 0, kReference or kPlain).
using Workload = std::function<void(Picture& picture, int threads)>;

struct Entry {
    std::string name;
    int size;
    Workload draw;
    bool escape = false; // drawn by the escape rows, whose kernel runs are counted by stage
};

// The production path through one row kernel.
struct KernelRun {
    const char* name;
    RowKernel kernel;
    bool shortcuts = true;
};
const KernelRun kKernelRuns[] = {{"x87", RowKernel::X87}, {"vector", RowKernel::Vector}, {"auto", RowKernel::Auto}};
const KernelRun& kX87Run = kKernelRuns[0];
const KernelRun& kVectorRun = kKernelRuns[1];
const KernelRun& kAutoRun = kKernelRuns[2];
// Run on all cores only.
const KernelRun kStartRun{"start", RowKernel::Auto, false};

// An escape-time workload: a Mandelbrot (c unused) or Julia picture of `view`.
Workload EscapeWorkload(bool julia, TExtComplex c, TPaneView view)
{
    return [=](Picture& p, int threads) {
        if (!julia) {
            if (threads == kPlain)
                PlainMandelPicture(view, Strip(), p);
            else if (threads == kReference)
                RenderMandelViewReference(view, Strip(), p, 1);
            else
                RenderMandelView(view, Strip(), p, threads);
        } else {
            if (threads == kPlain)
                PlainJuliaPicture(c, view, Strip(), p);
            else if (threads == kReference)
                RenderJuliaViewReference(c, view, Strip(), p, 1);
            else
                RenderJuliaView(c, view, Strip(), p, threads);
        }
    };
}

// A plotter's workload: its picture of `view` with the step text (written
// with a decimal comma; the Newton plotters take none).
Workload PlotWorkload(PlotVariant v, const char* step, TPlotView view)
{
    return [=](Picture& p, int threads) {
        if (threads == kPlain)
            // The step text is converted once per picture, as every draw does.
            PlainPlotPicture(v, VariantInfo(v).hasStepList ? EulerStepSize(step, ',') : 0.0, view, p);
        else if (threads == kReference)
            DrawVariantReference(v, p, view, step, ',', 1);
        else
            DrawVariant(v, p, view, step, ',', threads);
    };
}

// A plotter's view after `clicks` releases of `button` at the centre of the
// window's 480 x 480 picture, from the start view: the plotters' own zoom.
TPlotView ViewAfterClicks(PlotVariant v, TMouseButton button, int clicks)
{
    TPlotView view = kStartView;
    for (int i = 0; i < clicks; ++i)
        ZoomAtPixel(view, 240, 240, 480, 480, button, VariantInfo(v).mapping);
    return view;
}

std::vector<Entry> Workloads()
{
    // A deep zoom in the seahorse valley (as 40 clicks towards it would
    // make): neighbouring points differ in bits beyond a double's, many
    // pixels run to the count's end, and no orbit is proven trapped.
    const TPaneView deep{-0.743643887037151L, 0.131825904205330L, 0x1p-40L};
    std::vector<Entry> entries{
        {"Mandelbrot380", kPaneSize, EscapeWorkload(false, {}, kMandelStartView), true},
        {"Mandelbrot1600", kXXLSize, EscapeWorkload(false, {}, kMandelStartView), true},
        {"MandelDeep800", 800, EscapeWorkload(false, {}, deep), true},
        // A close-up of the main cardioid: four in five pixels are interior.
        {"MandelCardioid800", 800, EscapeWorkload(false, {}, {-0.5L, 0.0L, 0.5L}), true},
        {"Julia380", kPaneSize, EscapeWorkload(true, {0, 0}, kJuliaStartView), true},
        {"Julia1600", kXXLSize, EscapeWorkload(true, {0, 0}, kJuliaStartView), true},
        {"JuliaB1600", kXXLSize, EscapeWorkload(true, {-0.7526L, 0.2105L}, kJuliaStartView), true},
        {"NewtonA", 480, PlotWorkload(PlotVariant::NewtonA, "", kStartView)},
        {"NewtonB", 480, PlotWorkload(PlotVariant::NewtonB, "", kStartView)},
        // Where the default's choice matters, on pictures unlike the start
        // views. A step so small that no iterate moves: almost every pixel
        // takes all 300 steps.
        {"EulerA_1E-120", 480, PlotWorkload(PlotVariant::EulerA, "1E-120", kStartView)},
        // The view of 40 left clicks at the centre: a square about 4e-12
        // wide.
        {"EulerB_2,30_in40", 480,
         PlotWorkload(PlotVariant::EulerB, "2,30", ViewAfterClicks(PlotVariant::EulerB, mbLeft, 40))},
        // The view of 405 right clicks at the centre, half-width 2^406: most
        // start points lie beyond the lanes' range (2^400), and every pixel
        // but the centre's runs to the step limit.
        {"NewtonA_out405", 480,
         PlotWorkload(PlotVariant::NewtonA, "", ViewAfterClicks(PlotVariant::NewtonA, mbRight, 405))},
        // Zoomed to 2^-40 where the basins meet, at the real point where the
        // stored step factor makes the Newton map zero: past the pole every
        // pixel of B is flung far out and comes back by the factor 0.8 a step.
        {"NewtonA_meet40", 480,
         PlotWorkload(PlotVariant::NewtonA, "", {-0.7937005262486666, 0.0, 0x1p-39})},
        {"NewtonB_meet40", 480, PlotWorkload(PlotVariant::NewtonB, "", {-0.757858283255199, 0.0, 0x1p-39})},
    };
    // Every step of the lists at the start views; near the fixed point 1 an
    // eighth of B's pixels settle bit for bit at "1,40".
    for (const char* step : {"2,30", "1,80", "1,40", "0,75", "0,66", "0,33", "0,20", "0,05"})
        for (const PlotVariant v : {PlotVariant::EulerA, PlotVariant::EulerB})
            entries.push_back({std::string(v == PlotVariant::EulerA ? "EulerA_" : "EulerB_") + step, 480,
                               PlotWorkload(v, step, kStartView)});
    return entries;
}

// The pictures the runs drew, as hashes by run name: every run of a
// workload must give the reference loop's picture.
std::map<std::string, std::vector<std::uint64_t>> g_pictures;

std::uint64_t PictureHash(const Picture& picture)
{
    std::uint64_t hash = 0xcbf29ce484222325u; // FNV-1a
    for (const TColor colour : picture.pixels)
        hash = (hash ^ colour) * 0x100000001b3u;
    return hash;
}

void RunWorkload(benchmark::State& state, const std::string& name, const Entry& entry, int threads,
                 const KernelRun& kernel)
{
    SetFloatEnvironment();
    SetRowKernel(kernel.kernel);
    SetDecidedPixelShortcuts(kernel.shortcuts);
    Picture picture = MakeWhitePicture(entry.size, entry.size);
    for (auto _ : state) {
        entry.draw(picture, threads);
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    ResetDecidedPixelShortcuts();
    ResetRowKernel();
    g_pictures[name].push_back(PictureHash(picture));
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
    SetRowKernel(RowKernel::Vector);
    ResetLaneTotals();
    e.draw(picture, threads);
    ResetRowKernel();
    const LaneStats t = LaneTotals();
    const double lane = static_cast<double>(t.laneSteps);
    return {lane > 0 ? static_cast<double>(t.x87Steps) / lane : 0.0, lane};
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

// Table cells; a run that did not take place (filtered out) shows "-".
std::string Milliseconds(double seconds)
{
    if (std::isnan(seconds))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds * 1e3);
    return text;
}

std::string Ratio(double ratio)
{
    if (std::isnan(ratio))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", ratio);
    return text;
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

    // Per workload: the two loops, each kernel and the default on one thread
    // and on all cores, the speed-ups over the plain loop, the default
    // against the faster kernel and the vector lanes' slow-path share.
    // Returns false when a run's picture differs from the reference loop's.
    bool PrintSummary(const std::vector<Entry>& entries, int cores) const
    {
        std::printf("\nSummary on %s, %d threads for :all. Wall time per picture, median of the repetitions.\n"
                    "plain = the plain one-pixel loop, one thread, -O2 (the baseline); ref = the checked reference\n"
                    "loop, one thread; auto = the default; :1 = one thread, :all = all cores.\n",
                    ProcessorName().c_str(), cores);

        struct Row {
            const Entry* entry;
            double plain, reference, x87One, vecOne, autoOne, x87All, vecAll, autoAll, startAll;
        };
        std::vector<Row> rows;
        for (const Entry& e : entries) {
            const Row row{&e,
                          Seconds(RunName(e.name, kPlain)),
                          Seconds(RunName(e.name, kReference)),
                          Seconds(KernelRunName(e.name, kX87Run, 1)),
                          Seconds(KernelRunName(e.name, kVectorRun, 1)),
                          Seconds(KernelRunName(e.name, kAutoRun, 1)),
                          Seconds(KernelRunName(e.name, kX87Run, cores)),
                          Seconds(KernelRunName(e.name, kVectorRun, cores)),
                          Seconds(KernelRunName(e.name, kAutoRun, cores)),
                          Seconds(KernelRunName(e.name, kStartRun, cores))};
            const double times[] = {row.plain,  row.reference, row.x87One, row.vecOne, row.autoOne,
                                    row.x87All, row.vecAll,    row.autoAll, row.startAll};
            if (std::any_of(std::begin(times), std::end(times), [](double t) { return !std::isnan(t); }))
                rows.push_back(row);
        }

        std::printf("\nTime per picture (ms); start = auto:all with the shortcuts of decided pixels off\n"
                    "%-17s %9s %9s %9s %9s %9s %9s %9s %9s %9s %10s\n",
                    "workload", "plain", "ref", "x87:1", "vec:1", "auto:1", "x87:all", "vec:all", "auto:all",
                    "start", "start/auto");
        for (const Row& r : rows)
            std::printf("%-17s %9s %9s %9s %9s %9s %9s %9s %9s %9s %10s\n", r.entry->name.c_str(),
                        Milliseconds(r.plain).c_str(), Milliseconds(r.reference).c_str(),
                        Milliseconds(r.x87One).c_str(), Milliseconds(r.vecOne).c_str(),
                        Milliseconds(r.autoOne).c_str(), Milliseconds(r.x87All).c_str(),
                        Milliseconds(r.vecAll).c_str(), Milliseconds(r.autoAll).c_str(),
                        Milliseconds(r.startAll).c_str(), Ratio(r.startAll / r.autoAll).c_str());

        std::printf("\nSpeed-up over plain (plain time / time; ref below 1x is what the checks cost), and the\n"
                    "default against the faster kernel (auto time / min(x87, vec) time; above 1x it is slower)\n");
        std::printf("%-17s %8s %8s %8s %8s %8s %8s %8s | %12s %12s |", "workload", "ref", "x87:1", "vec:1", "auto:1",
                    "x87:all", "vec:all", "auto:all", "auto/min:1", "auto/min:all");
        if (CpuHasAvx512Kernels())
            std::printf(" x87 steps / lane steps (lane steps)");
        std::printf("\n");
        for (const Row& r : rows) {
            std::printf("%-17s %8s %8s %8s %8s %8s %8s %8s | %12s %12s |", r.entry->name.c_str(),
                        Ratio(r.plain / r.reference).c_str(), Ratio(r.plain / r.x87One).c_str(),
                        Ratio(r.plain / r.vecOne).c_str(), Ratio(r.plain / r.autoOne).c_str(),
                        Ratio(r.plain / r.x87All).c_str(), Ratio(r.plain / r.vecAll).c_str(),
                        Ratio(r.plain / r.autoAll).c_str(), Ratio(r.autoOne / Faster(r.x87One, r.vecOne)).c_str(),
                        Ratio(r.autoAll / Faster(r.x87All, r.vecAll)).c_str());
            if (CpuHasAvx512Kernels()) {
                const SlowPath slow = MeasureSlowPath(*r.entry, cores);
                std::printf(" %.2e (%.3g)", slow.share, slow.laneSteps);
            }
            std::printf("\n");
        }
        PrintKernelRuns(entries, cores);
        return PrintPictureCheck(entries);
    }

private:
    // Per escape-time workload, one more picture by the default on all
    // cores: the escape rows' kernel runs by kernel and stage (the iterate
    // a run pauses at; "end" for runs to the end), with their time, steps
    // and pixels, as the rows count them (core/lanes/lane_stats.h).
    static void PrintKernelRuns(const std::vector<Entry>& entries, int cores)
    {
        bool header = false;
        for (const Entry& e : entries) {
            if (!e.escape)
                continue;
            if (!header) {
                std::printf("\nThe escape rows' kernel runs by stage, one picture by auto:all (time summed over "
                            "the threads)\n%-17s %-7s %6s %9s %10s %9s %9s\n",
                            "workload", "kernel", "stage", "ms", "ksteps", "ns/step", "steps/px");
                header = true;
            }
            Picture picture = MakeWhitePicture(e.size, e.size);
            ResetKernelRunTotals();
            e.draw(picture, cores);
            for (const bool lanes : {false, true})
                for (int stage = 0; stage < kRunStages; ++stage) {
                    const KernelRunCost run = KernelRunTotal(lanes, stage);
                    if (run.steps == 0)
                        continue;
                    const std::string stageName = stage == kRunStages - 1 ? "end" : std::to_string(stage);
                    std::printf("%-17s %-7s %6s %9.3f %10.1f %9.2f %9.1f\n", e.name.c_str(),
                                lanes ? "vector" : "x87", stageName.c_str(),
                                static_cast<double>(run.nanoseconds) * 1e-6, static_cast<double>(run.steps) * 1e-3,
                                static_cast<double>(run.nanoseconds) / static_cast<double>(run.steps),
                                static_cast<double>(run.steps) / static_cast<double>(run.pixels));
                }
        }
    }

    // The median over the repetitions; NaN for a run that did not take place.
    double Seconds(const std::string& name) const
    {
        const auto found = times_.find(name);
        if (found == times_.end() || found->second.empty())
            return std::nan("");
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    // The faster of two times, ignoring one that was not measured.
    static double Faster(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }

    // Every run's pictures against the reference loop's (or, with that run
    // filtered out, the plain loop's).
    static bool PrintPictureCheck(const std::vector<Entry>& entries)
    {
        bool same = true;
        for (const Entry& e : entries) {
            std::string baseline = RunName(e.name, kReference);
            if (!g_pictures.contains(baseline))
                baseline = RunName(e.name, kPlain);
            const auto expected = g_pictures.find(baseline);
            if (expected == g_pictures.end())
                continue;
            for (const auto& [name, hashes] : g_pictures) {
                if (name.rfind(e.name + "/", 0) != 0)
                    continue;
                for (const std::uint64_t hash : hashes)
                    if (hash != expected->second.front()) {
                        std::printf("PICTURE DIFFERS: %s is not the picture of %s\n", name.c_str(), baseline.c_str());
                        same = false;
                        break;
                    }
            }
        }
        if (same)
            std::printf("\nEvery run drew the reference loop's picture.\n");
        return same;
    }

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

// --threads N (taken out before the library reads the arguments): the
// thread count of the ":all" runs, for a machine whose processors are
// shared out (taskset -c 13,14 ... --threads 2); else one per processor.
void TakeThreadsArgument(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--threads" && i + 1 < argc) {
            SetDefaultRenderThreads(std::atoi(argv[++i]));
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
}

int main(int argc, char** argv)
{
    SetFloatEnvironment();
    TakeThreadsArgument(argc, argv);
    const int cores = DefaultRenderThreads();
    std::printf("Processor: %s; %d threads for :all\n", ProcessorName().c_str(), cores);
    std::fflush(stdout);
    // A repetition count on the command line is left to the library (a
    // benchmark's own count would override it).
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven = repetitionsGiven || std::string_view(argv[i]).starts_with("--benchmark_repetitions");
    const auto options = [repetitionsGiven](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime();
        if (!repetitionsGiven)
            b->Repetitions(kRepetitions);
    };

    // One thread and all cores (one run when they are the same).
    std::vector<int> threadCounts{1};
    if (cores > 1)
        threadCounts.push_back(cores);
    const std::vector<Entry> entries = Workloads();
    for (const Entry& e : entries) {
        for (const KernelRun& k : kKernelRuns)
            for (int t : threadCounts) {
                const std::string name = KernelRunName(e.name, k, t);
                options(benchmark::RegisterBenchmark(name.c_str(), [&e, &k, t, name](benchmark::State& s) {
                    RunWorkload(s, name, e, t, k);
                }));
            }
        const std::string start = KernelRunName(e.name, kStartRun, cores);
        options(benchmark::RegisterBenchmark(start.c_str(), [&e, cores, start](benchmark::State& s) {
            RunWorkload(s, start, e, cores, kStartRun);
        }));
        for (int loop : {kPlain, kReference}) {
            const std::string name = RunName(e.name, loop);
            options(benchmark::RegisterBenchmark(name.c_str(), [&e, loop, name](benchmark::State& s) {
                RunWorkload(s, name, e, loop, kAutoRun);
            }));
        }
    }

    RegisterBmpWriting();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool same = reporter.PrintSummary(entries, cores);
    benchmark::Shutdown();
    return same ? 0 : 1;
}
