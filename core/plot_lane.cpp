/*
 * Holds the process-wide lane step counters and the selected plot kernel in atomics, and decides
 * from that selection whether plotter rows run in vector lanes.
 */
#include "core/plot_lane.h"

#include <atomic>

#include "platform/cpu_features.h"

namespace {

std::atomic<std::uint64_t> g_laneSteps{0};
std::atomic<std::uint64_t> g_x87Steps{0};
std::atomic<PlotKernel> g_kernel{PlotKernel::Auto};

} // namespace

PlotLaneStats PlotLaneTotals()
{
    // Two separate loads: the counts match each other only while no thread is adding.
    return {g_laneSteps.load(), g_x87Steps.load()};
}

void ResetPlotLaneTotals()
{
    g_laneSteps = 0;
    g_x87Steps = 0;
}

void AddToPlotLaneTotals(const PlotLaneStats& stats)
{
    g_laneSteps.fetch_add(stats.laneSteps, std::memory_order_relaxed);
    g_x87Steps.fetch_add(stats.x87Steps, std::memory_order_relaxed);
}

PlotKernel ActivePlotKernel()
{
    return g_kernel.load();
}

void SetActivePlotKernel(PlotKernel kernel)
{
    g_kernel.store(kernel);
}

bool PlotRowsInLanes()
{
    switch (g_kernel.load(std::memory_order_relaxed)) {
    case PlotKernel::X87:
        return false;
    case PlotKernel::Vector:
        return CpuHasAvx512Kernels();
    case PlotKernel::Auto:
        break;
    }
    // Auto follows the general default, where Best also means lanes.
    const KernelChoice choice = DefaultKernelChoice();
    return choice == KernelChoice::Vector || choice == KernelChoice::Best;
}
