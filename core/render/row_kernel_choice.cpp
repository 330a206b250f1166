#include "core/render/row_kernel_choice.h"

#include <chrono>
#include <mutex>

#include "platform/cpu_features.h"

namespace {

std::atomic<std::uint64_t> g_nextChoiceId{1};

// How much faster per step the lanes must be to be kept.
constexpr double kVectorMargin = 1.05;
// The fewest rows between two tries of the kernel not kept.
constexpr double kShortestPeriod = 256;
// How much longer than usual a row may count (see Winsorized).
constexpr double kOutlierFactor = 4;

} // namespace

std::int64_t RowClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What a worker remembers between its rows of one render: the step class of
// its previous row, whether its last vector row was heavy, and how many rows
// it ran on x87 since.
struct RowKernelChoice::ThreadState {
    std::uint64_t choice = 0; // the render these belong to
    int stepClass = kStepClasses - 1;
    bool heavy = false;
    int x87RowsSinceVector = 0;

    int Class() const { return stepClass + (heavy ? kStepClasses : 0); }
};

// What the last render measured, per class and kernel: the time per step
// and the steps of an average row (zero steps: nothing measured).
struct EarlierMeasurement {
    double nanosecondsPerStep = 0;
    double stepsPerRow = 0;
};
std::mutex g_earlierMutex;
EarlierMeasurement g_earlier[kRowFamilies][RowKernelChoice::kClasses][2];

RowKernelChoice::RowKernelChoice(RowKernel kernel, RowFamily family, bool vectorAvailable)
    : kernel_(kernel), family_(family), vector_(vectorAvailable), id_(g_nextChoiceId.fetch_add(1))
{
    if (kernel_ == RowKernel::Auto && vector_)
        StartFromEarlierRenders();
}

RowKernelChoice::~RowKernelChoice()
{
    if (kernel_ == RowKernel::Auto && vector_)
        KeepForLaterRenders();
}

void RowKernelChoice::StartFromEarlierRenders()
{
    const std::lock_guard<std::mutex> lock(g_earlierMutex);
    for (int c = 0; c < kClasses; ++c)
        for (int k = 0; k < 2; ++k) {
            const EarlierMeasurement& e = g_earlier[static_cast<int>(family_)][c][k];
            if (e.stepsPerRow <= 0)
                continue;
            const double steps = e.stepsPerRow * kSampleRows;
            Cost& cost = classes_[c].kernel[k];
            cost.steps.store(static_cast<std::uint64_t>(steps));
            cost.nanoseconds.store(static_cast<std::int64_t>(steps * e.nanosecondsPerStep));
            cost.rows.store(kSampleRows);
        }
}

void RowKernelChoice::KeepForLaterRenders() const
{
    const std::lock_guard<std::mutex> lock(g_earlierMutex);
    for (int c = 0; c < kClasses; ++c)
        for (int k = 0; k < 2; ++k) {
            const Cost& cost = classes_[c].kernel[k];
            const int rows = cost.rows.load();
            const std::uint64_t steps = cost.steps.load();
            if (rows <= 0 || steps == 0)
                continue;
            const double nanoseconds = static_cast<double>(cost.nanoseconds.load());
            g_earlier[static_cast<int>(family_)][c][k] = {nanoseconds / static_cast<double>(steps),
                                                          static_cast<double>(steps) / rows};
        }
}

void RowKernelChoice::ForgetEarlierRenders()
{
    const std::lock_guard<std::mutex> lock(g_earlierMutex);
    for (auto& family : g_earlier)
        for (auto& c : family)
            for (EarlierMeasurement& e : c)
                e = {};
}

RowKernelChoice::ThreadState& RowKernelChoice::Thread()
{
    thread_local ThreadState state;
    if (state.choice != id_)
        state = ThreadState{id_, kStepClasses - 1, false, 0};
    return state;
}

// Steps per pixel below 8, 32, 128, and from 128 on.
int RowKernelChoice::StepClassOf(std::uint64_t steps, int width)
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
        return LaneKernel::Sequential;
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
    if (thread.heavy && thread.x87RowsSinceVector >= kX87Rows)
        return LaneKernel::Vector;
    return PickAuto(thread.Class());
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

// A row's time as it is counted: at most kOutlierFactor times what its steps
// cost on average so far. A worker that the system takes off its core in the
// middle of a row (other programs, more threads than cores) would otherwise
// charge the wait to the kernel that happened to run, and one such row can
// outweigh dozens of others.
std::int64_t RowKernelChoice::Winsorized(const Cost& cost, std::int64_t nanoseconds, std::uint64_t steps)
{
    if (nanoseconds <= 0)
        return 0;
    const std::uint64_t countedSteps = cost.steps.load(std::memory_order_relaxed);
    if (countedSteps == 0 || steps == 0)
        return nanoseconds;
    const double usual = static_cast<double>(cost.nanoseconds.load(std::memory_order_relaxed)) /
                         static_cast<double>(countedSteps) * static_cast<double>(steps);
    const double bound = usual * kOutlierFactor;
    return static_cast<double>(nanoseconds) > bound ? static_cast<std::int64_t>(bound) : nanoseconds;
}

void RowKernelChoice::Record(LaneKernel ran, std::int64_t nanoseconds, std::uint64_t steps, int width,
                             const LaneStats& lanes)
{
    if (kernel_ != RowKernel::Auto || ran == LaneKernel::Sequential || width <= 0)
        return;
    ThreadState& thread = Thread();
    thread.stepClass = StepClassOf(steps, width);
    // A vector row tells whether the rows here are heavy; an x87 row is
    // counted where the thread believes it is.
    if (ran == LaneKernel::Vector) {
        thread.heavy = lanes.x87Pixels * kHeavyShare > static_cast<std::uint64_t>(width) ||
                       lanes.x87Steps * kHeavyShare > lanes.laneSteps;
        thread.x87RowsSinceVector = 0;
    } else {
        ++thread.x87RowsSinceVector;
    }
    Cost& cost = classes_[thread.Class()].kernel[ran == LaneKernel::Vector ? 1 : 0];
    cost.nanoseconds.fetch_add(Winsorized(cost, nanoseconds, steps), std::memory_order_relaxed);
    cost.steps.fetch_add(steps, std::memory_order_relaxed);
    cost.rows.fetch_add(1, std::memory_order_relaxed);
}
