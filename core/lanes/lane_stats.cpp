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
    g_totals.laneSteps.fetch_add(stats.laneSteps, std::memory_order_relaxed);
    g_totals.x87Steps.fetch_add(stats.x87Steps, std::memory_order_relaxed);
    g_totals.x87Pixels.fetch_add(stats.x87Pixels, std::memory_order_relaxed);
}
