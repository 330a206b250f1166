// Which kernel computes a picture's rows: the one place that decides, for the
// escape-time renders and the plotters alike.
//
// Every kernel gives the same pixels and the same first fault: the x87
// kernels (two pixels interleaved on the x87 unit), the vector kernels
// (AVX-512 lanes, where the kernels may use them) and the sequential one-pixel
// loops. So the choice is a matter of speed only, and the default measures
// rather than guesses: which kernel is faster depends on the processor (the
// lanes gain up to 3x over x87 on one x86 vendor's cores and little on the
// other's) and on the picture (rows whose pixels leave the lanes' range, or
// whose steps the lanes cannot decide, run faster on x87).
//
// A forced kernel (PLANEPLOT_KERNEL, or a test's SetRowKernel) comes from
// core/render/render_switches.h; what the processor lets the kernels use,
// from platform/cpu_features.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/lanes/lane_stats.h"
#include "core/render/render_switches.h"
#include "platform/cpu_features.h"

// Whether rows may run on the vector kernels: the kernels may use AVX-512
// (`vectorAvailable`) and neither x87 nor the reference loops are forced.
inline bool VectorRowsAllowed(RowKernel kernel = ActiveRowKernel(), bool vectorAvailable = CpuHasAvx512Kernels())
{
    return vectorAvailable && (kernel == RowKernel::Auto || kernel == RowKernel::Vector);
}

// What one row runs on.
enum class LaneKernel : std::uint8_t { X87, Vector, Sequential };

// What a render draws: a render starts only from the measurements of an
// earlier render of the same family (the explorer's two pictures alternate,
// and their rows cost differently on each kernel).
enum class RowFamily : std::uint8_t { Other, Mandelbrot, Julia, EulerA, EulerB, NewtonA, NewtonB };
inline constexpr int kRowFamilies = 7;

// The measured choice for the rows of one render, shared by its workers.
//
// Auto keeps, per class of rows (by the steps per pixel of the thread's
// previous row: short rows pay the lanes' setup per pixel, long rows gain
// most from them), the time per iteration step each kernel took, samples
// both kernels on the first rows of each class and then runs the faster
// one (the lanes only when faster by 5 %), trying the other again now and
// then (once in 256 rows of the class, or rarer the more it lost, so that
// trying costs at most about 1 %). Rows where the lanes hand many pixels or
// steps to x87 are classes of their own: a thread whose last vector row was
// heavy takes its next rows from the heavy classes, whose kernels are
// measured like the others (on one vendor's cores x87 wins there, on the
// other's the lanes still do), and while those rows run on x87, every
// kX87Rows-th of them runs on the lanes again to see whether the stretch of
// heavy rows has ended.
//
// A render starts from what the process's previous render of its family
// measured, as if
// it had sampled kSampleRows rows of each class and kernel already: the
// renders of one program follow each other with similar rows (a click
// zooms, the next picture is drawn), and small pictures have too few rows
// to pay for sampling the slower kernel afresh each time.
class RowKernelChoice {
public:
    // `kernel`: Auto measures; X87 and Vector force (Vector on a processor
    // without AVX-512 runs X87); Reference runs the sequential one-pixel rows.
    // `vectorAvailable`: whether the processor runs the vector kernels; the
    // policy's tests give it, so that they run on every processor (they only
    // feed made-up costs, no row runs).
    explicit RowKernelChoice(RowKernel kernel = ActiveRowKernel(), RowFamily family = RowFamily::Other,
                             bool vectorAvailable = CpuHasAvx512Kernels());
    ~RowKernelChoice();
    RowKernelChoice(const RowKernelChoice&) = delete;
    RowKernelChoice& operator=(const RowKernelChoice&) = delete;

    // The kernel for the calling thread's next row; `lanesTake` false when the
    // row's constants keep it off the lanes (it then runs on x87).
    LaneKernel Pick(bool lanesTake = true);

    // What the row the thread just ran cost: its wall time, its iteration
    // steps (the same count for every kernel) and, for a vector row, what
    // its lanes left to x87.
    void Record(LaneKernel ran, std::int64_t nanoseconds, std::uint64_t steps, int width,
                const LaneStats& lanes = {});

    // Makes the next render start without the earlier renders' measurements
    // (tests).
    static void ForgetEarlierRenders();

    // Rows of each class sampled on each kernel before the faster one is
    // kept; a render starts with as many from the previous render.
    static constexpr int kSampleRows = 2;

    // How often a thread in heavy rows on x87 looks at the lanes again, and
    // what counts as heavy.
    static constexpr int kX87Rows = 64;
    static constexpr int kHeavyShare = 8; // more than 1/8 of pixels or steps on x87

    // Classes by steps per pixel; as many again for heavy rows.
    static constexpr int kStepClasses = 4;
    static constexpr int kClasses = 2 * kStepClasses;

private:
    struct Cost {
        std::atomic<std::int64_t> nanoseconds{0};
        std::atomic<std::uint64_t> steps{0};
        std::atomic<int> rows{0};
    };
    struct Class {
        Cost kernel[2]; // X87, Vector
        std::atomic<unsigned> picks{0};
    };
    struct ThreadState;

    ThreadState& Thread();
    void StartFromEarlierRenders();
    void KeepForLaterRenders() const;
    static std::int64_t Winsorized(const Cost& cost, std::int64_t nanoseconds, std::uint64_t steps);
    static int StepClassOf(std::uint64_t steps, int width);
    LaneKernel PickAuto(int rowClass);

    RowKernel kernel_;
    RowFamily family_;
    bool vector_;
    std::uint64_t id_;
    Class classes_[kClasses];
};

// Times a row for RowKernelChoice::Record.
std::int64_t RowClockNanoseconds();
