#include "core/row_kernel_choice.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/cpu_features.h"

namespace {

RowKernel EnvironmentKernel()
{
    static const RowKernel kernel = ParseRowKernel(std::getenv("PLANEPLOT_KERNEL"));
    return kernel;
}

// Set by SetRowKernel; kUnset = follow the environment.
constexpr int kUnset = -1;
std::atomic<int> g_forced{kUnset};

std::atomic<std::uint64_t> g_nextChoiceId{1};

// Rows of each class sampled on each kernel before the faster one is kept.
constexpr int kSampleRows = 2;
// How much faster per step the lanes must be to be kept.
constexpr double kVectorMargin = 1.05;
// The fewest rows between two tries of the kernel not kept.
constexpr double kShortestPeriod = 256;

} // namespace

RowKernel ParseRowKernel(const char* text)
{
    if (text == nullptr)
        return RowKernel::Auto;
    if (std::strcmp(text, "x87") == 0)
        return RowKernel::X87;
    if (std::strcmp(text, "vector") == 0)
        return RowKernel::Vector;
    if (std::strcmp(text, "reference") == 0)
        return RowKernel::Reference;
    return RowKernel::Auto;
}

RowKernel ActiveRowKernel()
{
    const int forced = g_forced.load(std::memory_order_relaxed);
    return forced == kUnset ? EnvironmentKernel() : static_cast<RowKernel>(forced);
}

void SetRowKernel(RowKernel kernel)
{
    g_forced.store(static_cast<int>(kernel));
}

void ResetRowKernel()
{
    g_forced.store(kUnset);
}

bool ReferenceLoopsChosen()
{
    return ActiveRowKernel() == RowKernel::Reference;
}

std::int64_t RowClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a worker remembers between its rows of one render: the class of its
// previous row and the rows it still owes to x87 after a heavy vector row.
struct RowKernelChoice::ThreadState {
    std::uint64_t choice = 0; // the render these belong to
    int rowClass = kClasses - 1;
    int x87RowsLeft = 0;
};

RowKernelChoice::RowKernelChoice(RowKernel kernel)
    : kernel_(kernel), vector_(CpuHasAvx512Kernels()), id_(g_nextChoiceId.fetch_add(1))
{
}

RowKernelChoice::ThreadState& RowKernelChoice::Thread()
{
    thread_local ThreadState state;
    if (state.choice != id_)
        state = ThreadState{id_, kClasses - 1, 0};
    return state;
}

// Steps per pixel below 8, 32, 128, and from 128 on.
int RowKernelChoice::ClassOf(std::uint64_t steps, int width)
{
    const std::uint64_t perPixel = width > 0 ? steps / static_cast<std::uint64_t>(width) : 0;
    if (perPixel < 8)
        return 0;
    if (perPixel < 32)
        return 1;
    if (perPixel < 128)
        return 2;
    return 3;
}

LaneKernel RowKernelChoice::Pick(bool lanesTake)
{
    switch (kernel_) {
    case RowKernel::Reference:
        return LaneKernel::Plain;
    case RowKernel::X87:
        return LaneKernel::X87;
    case RowKernel::Vector:
        return vector_ && lanesTake ? LaneKernel::Vector : LaneKernel::X87;
    case RowKernel::Auto:
        break;
    }
    if (!vector_ || !lanesTake)
        return LaneKernel::X87;
    ThreadState& thread = Thread();
    if (thread.x87RowsLeft > 0) {
        --thread.x87RowsLeft;
        return LaneKernel::X87;
    }
    return PickAuto(thread.rowClass);
}

LaneKernel RowKernelChoice::PickAuto(int rowClass)
{
    Class& c = classes_[rowClass];
    const int x87Rows = c.kernel[0].rows.load(std::memory_order_relaxed);
    const int vectorRows = c.kernel[1].rows.load(std::memory_order_relaxed);
    if (x87Rows < kSampleRows || vectorRows < kSampleRows)
        return vectorRows <= x87Rows ? LaneKernel::Vector : LaneKernel::X87;

    // Nanoseconds per step of each, compared as cross products.
    const double x87 = static_cast<double>(c.kernel[0].nanoseconds.load(std::memory_order_relaxed)) *
                       static_cast<double>(c.kernel[1].steps.load(std::memory_order_relaxed));
    const double vector = static_cast<double>(c.kernel[1].nanoseconds.load(std::memory_order_relaxed)) *
                          static_cast<double>(c.kernel[0].steps.load(std::memory_order_relaxed));
    // The lanes must win by kVectorMargin: their rows cost more than their
    // own time where the core lowers its clock for wide vector code (some
    // processors do, for a while after such code ran), which slows the x87
    // rows that follow; a near tie goes to x87.
    const bool vectorFaster = vector * kVectorMargin < x87;
    const double slower = vectorFaster ? x87 : vector;
    const double faster = vectorFaster ? vector : x87;
    // Try the other kernel again once every `period` rows of the class: a
    // loss of ratio r costs (r − 1)/period, kept near 1 %, and never more
    // often than once in kShortestPeriod rows, as each vector row among x87
    // rows may slow the clock too. (Capped, so that even absurd timings give
    // a period.)
    const double ratio = faster > 0 ? slower / faster : 1.0;
    constexpr double kLongestPeriod = 1 << 20;
    const double wanted = (ratio - 1) * 100;
    const unsigned period = static_cast<unsigned>(
        wanted < kShortestPeriod ? kShortestPeriod : (wanted < kLongestPeriod ? wanted : kLongestPeriod));
    const unsigned pick = c.picks.fetch_add(1, std::memory_order_relaxed);
    const bool tryOther = pick % period == period - 1;
    return vectorFaster != tryOther ? LaneKernel::Vector : LaneKernel::X87;
}

void RowKernelChoice::Record(LaneKernel ran, std::int64_t nanoseconds, std::uint64_t steps, int width,
                             const LaneStats& lanes)
{
    if (kernel_ != RowKernel::Auto || ran == LaneKernel::Plain || width <= 0)
        return;
    ThreadState& thread = Thread();
    const int rowClass = ClassOf(steps, width);
    thread.rowClass = rowClass;
    Cost& cost = classes_[rowClass].kernel[ran == LaneKernel::Vector ? 1 : 0];
    cost.nanoseconds.fetch_add(nanoseconds > 0 ? nanoseconds : 0, std::memory_order_relaxed);
    cost.steps.fetch_add(steps, std::memory_order_relaxed);
    cost.rows.fetch_add(1, std::memory_order_relaxed);
    if (ran == LaneKernel::Vector &&
        (lanes.x87Pixels * kHeavyShare > static_cast<std::uint64_t>(width) ||
         lanes.x87Steps * kHeavyShare > lanes.laneSteps))
        thread.x87RowsLeft = kX87Rows;
}
