// How much of the vector lanes' work fell to x87: one record for both kernel
// families, summed per row by the lane drivers and over the process for the
// benchmark's report and the kernel choice (core/render/row_kernel_choice.h).
#pragma once

#include <cstdint>

struct LaneStats {
    std::uint64_t laneSteps = 0; // iteration steps of the pixels run in lanes, including those taken on x87
    std::uint64_t x87Steps = 0;  // of them taken on x87 (left open by the lanes)
    std::uint64_t x87Pixels = 0; // pixels run wholly or to their end on x87

    LaneStats& operator+=(const LaneStats& other)
    {
        laneSteps += other.laneSteps;
        x87Steps += other.x87Steps;
        x87Pixels += other.x87Pixels;
        return *this;
    }
};

// The sums over every row any thread ran in lanes since the last reset.
LaneStats LaneTotals();
void ResetLaneTotals();
void AddToLaneTotals(const LaneStats& stats);

// Where the escape rows' kernel time goes: per kernel run on x87 or in the
// lanes and per stage (the iterate the run pauses at, kRunStages − 1 for a
// run to the end), the wall time, the iteration steps and the pixels run.
// Counted only in the benchmark build (PLANEPLOT_BENCH defines
// PLANEPLOT_KERNEL_RUN_COUNTERS for the whole build), whose speed_bench
// reports it; elsewhere the counting compiles to nothing.
struct KernelRunCost {
    std::uint64_t nanoseconds = 0;
    std::uint64_t steps = 0;
    std::uint64_t pixels = 0;
};
inline constexpr int kRunStages = 257;

#ifdef PLANEPLOT_KERNEL_RUN_COUNTERS
inline constexpr bool kKernelRunCounters = true;
void AddKernelRun(bool lanes, int stage, const KernelRunCost& cost);
KernelRunCost KernelRunTotal(bool lanes, int stage);
void ResetKernelRunTotals();
#else
inline constexpr bool kKernelRunCounters = false;
inline void AddKernelRun(bool, int, const KernelRunCost&) {}
#endif
