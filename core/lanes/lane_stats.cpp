/*
 * Sums step, pixel and time counts from concurrent threads into process-wide atomics that start at
 * zero and are read or cleared on request. Each counter is updated on its own, so no addition is
 * lost, but the fields of one record do not form a snapshot: reading or resetting while rows still
 * run can mix old and new work.
 */
#include "core/lanes/lane_stats.h"

#include <atomic>

namespace {

struct AtomicTotals {
    std::atomic<std::uint64_t> laneSteps{0};
    std::atomic<std::uint64_t> x87Steps{0};
    std::atomic<std::uint64_t> x87Pixels{0};
};

AtomicTotals g_totals;

} // namespace

LaneStats LaneTotals()
{
    return {g_totals.laneSteps.load(), g_totals.x87Steps.load(), g_totals.x87Pixels.load()};
}

void ResetLaneTotals()
{
    g_totals.laneSteps = 0;
    g_totals.x87Steps = 0;
    g_totals.x87Pixels = 0;
}

void AddToLaneTotals(const LaneStats& stats)
{
    // Relaxed order is enough because the counters guard no other data; only each addition must be
    // indivisible.
    g_totals.laneSteps.fetch_add(stats.laneSteps, std::memory_order_relaxed);
    g_totals.x87Steps.fetch_add(stats.x87Steps, std::memory_order_relaxed);
    g_totals.x87Pixels.fetch_add(stats.x87Pixels, std::memory_order_relaxed);
}

#ifdef PLANEPLOT_KERNEL_RUN_COUNTERS
namespace {

struct AtomicCost {
    std::atomic<std::uint64_t> nanoseconds{0};
    std::atomic<std::uint64_t> steps{0};
    std::atomic<std::uint64_t> pixels{0};
};
AtomicCost g_runs[2][kRunStages];

AtomicCost& RunSlot(bool lanes, int stage)
{
    // Stages outside the table are clamped to its ends: with 257 stages, -1 uses slot 0 and 300
    // uses slot 256.
    return g_runs[lanes ? 1 : 0][stage < 0 ? 0 : stage >= kRunStages ? kRunStages - 1 : stage];
}

} // namespace

void AddKernelRun(bool lanes, int stage, const KernelRunCost& cost)
{
    AtomicCost& slot = RunSlot(lanes, stage);
    slot.nanoseconds.fetch_add(cost.nanoseconds, std::memory_order_relaxed);
    slot.steps.fetch_add(cost.steps, std::memory_order_relaxed);
    slot.pixels.fetch_add(cost.pixels, std::memory_order_relaxed);
}

KernelRunCost KernelRunTotal(bool lanes, int stage)
{
    const AtomicCost& slot = RunSlot(lanes, stage);
    return {slot.nanoseconds.load(), slot.steps.load(), slot.pixels.load()};
}

void ResetKernelRunTotals()
{
    for (auto& kernel : g_runs)
        for (AtomicCost& slot : kernel) {
            slot.nanoseconds = 0;
            slot.steps = 0;
            slot.pixels = 0;
        }
}
#endif
