#include "core/render/row_render.h"

#include "core/render/row_kernel_choice.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"

namespace {

std::atomic<int> g_defaultThreads{0};
std::atomic<RenderProgress*> g_progress{nullptr};

// How far the workers may run ahead of the lowest unfinished row, in pixels
// per worker, but at least a few rows: far enough that a slow row, or a
// worker that the system holds up for a while on a shared machine, rarely
// makes the others wait; near enough that the saved rows stay a small, fixed
// amount of memory (512 KiB per worker, more only for rows of over 16384
// pixels).
constexpr std::size_t kWindowPixelsPerWorker = std::size_t{1} << 17;
constexpr std::size_t kMinWindowRowsPerWorker = 8;

int WindowRows(int width, int height, int workers)
{
    const std::size_t perWorker =
        std::max(kMinWindowRowsPerWorker, kWindowPixelsPerWorker / static_cast<std::size_t>(width));
    return static_cast<int>(std::min(static_cast<std::size_t>(height), perWorker * static_cast<std::size_t>(workers)));
}

// Counts finished rows for the installed observer and reports them, one call
// at a time; a worker that finds another one reporting skips its report.
class ProgressReport {
public:
    ProgressReport(RenderProgress* observer, int rows) : observer_(observer), rows_(rows)
    {
        if (observer_)
            observer_->Started(rows_);
    }
    ~ProgressReport()
    {
        if (observer_)
            observer_->Finished();
    }
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void RowDone()
    {
        if (!observer_)
            return;
        done_.fetch_add(1, std::memory_order_relaxed);
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        // Read under the lock: a count taken before it could be overtaken by
        // a later worker's report, and the counts shown must only rise.
        const int done = done_.load(std::memory_order_relaxed);
        if (done > reported_) {
            reported_ = done;
            observer_->RowsDone(done, rows_);
        }
    }

private:
    RenderProgress* observer_;
    int rows_;
    std::atomic<int> done_{0};
    int reported_ = 0; // guarded by mutex_
    std::mutex mutex_;
};

// The processors this process may run on: a process confined to some of
// the machine's (taskset, a container's CPU set) gets no more workers than
// it has processors, as more would only take turns on them.
int HardwareThreads()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int n = CPU_COUNT(&allowed);
        if (n > 0)
            return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// The rows in flight while a picture is drawn in place.
//
// Workers take the rows in order, but only up to `window` rows beyond the
// lowest row that has not ended well (`low`); a worker that would go further
// waits. Before a row is computed, its old colours are saved in the ring slot
// row % window. A slot is free again once its row and every row before it
// ended well: no failure can then lie before that row, so its new colours
// stay. Every row from the failing one on therefore still has its old
// colours in the ring when the render ends, and they are put back.
//
// Everything but the pixels and the slots is guarded by one mutex; the
// slots are owned by the worker of their row from taking it until it ends,
// and the end of RunShared hands everything to the calling thread.
class RowWindow {
public:
    RowWindow(Picture& target, int window)
        : target_(target),
          width_(static_cast<std::size_t>(target.width)),
          window_(window),
          ended_(static_cast<std::size_t>(window), false),
          saved_(static_cast<std::size_t>(window) * width_)
    {
    }

    // The next row to compute, with its old colours saved; -1 when there is
    // none (all taken, or all further rows lie beyond a failure).
    int Take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return NoMoreRows() || next_ < low_ + window_; });
        if (NoMoreRows())
            return -1;
        const int y = next_++;
        lock.unlock();
        std::copy_n(target_.Row(y), width_, Slot(y));
        return y;
    }

    // Row y has ended well.
    void Ended(int y)
    {
        {
            std::lock_guard lock(mutex_);
            ended_[SlotIndex(y)] = true;
            if (y != low_)
                return;
            while (ended_[SlotIndex(low_)]) {
                ended_[SlotIndex(low_)] = false;
                ++low_;
            }
        }
        changed_.notify_all();
    }

    // Row y failed at `column`; the earliest failure in row order is kept.
    void Failed(int y, int column, std::exception_ptr error)
    {
        {
            std::lock_guard lock(mutex_);
            if (error_ && (y > failRow_ || (y == failRow_ && column >= failColumn_)))
                return;
            failRow_ = y;
            failColumn_ = column;
            error_ = std::move(error);
        }
        // Workers waiting for room may have nothing left to do now.
        changed_.notify_all();
    }

    // After the join: when a row failed, puts the old colours back from its
    // failing pixel on, and in every later row a worker has touched, and
    // rethrows its error.
    void FinishOnCallingThread()
    {
        if (!error_)
            return;
        // The rows before the failing one all ended well, so low_ == failRow_,
        // and every row taken after it lies within the window above it.
        const std::size_t column = static_cast<std::size_t>(failColumn_);
        std::copy(Slot(failRow_) + column, Slot(failRow_) + width_, target_.Row(failRow_) + column);
        for (int y = failRow_ + 1; y < next_; ++y)
            std::copy_n(Slot(y), width_, target_.Row(y));
        std::rethrow_exception(error_);
    }

private:
    bool NoMoreRows() const { return next_ >= target_.height || (error_ && next_ > failRow_); }
    std::size_t SlotIndex(int y) const { return static_cast<std::size_t>(y % window_); }
    TColor* Slot(int y) { return saved_.data() + SlotIndex(y) * width_; }

    Picture& target_;
    const std::size_t width_;
    const int window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;              // the next row to hand out
    int low_ = 0;               // every row before it has ended well
    std::vector<bool> ended_;   // per slot: its row ended well, low_ not yet past it
    int failRow_ = 0;
    int failColumn_ = 0;
    std::exception_ptr error_;  // the earliest failure so far
    std::vector<TColor> saved_; // per slot: the old colours of its row
};

void RenderWorker(Picture& target, const RowFunction& rowFunction, RowWindow& rows, ProgressReport& progress)
{
    const int width = target.width;
    for (int y; (y = rows.Take()) >= 0;) {
        std::span<TColor> row(target.Row(y), static_cast<std::size_t>(width));
        int done = 0;
        bool ended = false;
        try {
            rowFunction(y, row, done);
            ended = true;
        } catch (...) {
            rows.Failed(y, std::clamp(done, 0, width), std::current_exception());
        }
        if (ended)
            rows.Ended(y);
        progress.RowDone();
    }
}

} // namespace

int DefaultRenderThreads()
{
    const int n = g_defaultThreads.load();
    return n > 0 ? n : HardwareThreads();
}

void SetDefaultRenderThreads(int threads)
{
    g_defaultThreads.store(threads > 0 ? threads : 0);
}

void SetRenderProgress(RenderProgress* progress)
{
    g_progress.store(progress);
}

void RenderRows(Picture& target, const RowFunction& rowFunction, int threads)
{
    if (target.Empty())
        return;
    const int height = target.height;
    const int workers = std::clamp(threads > 0 ? threads : DefaultRenderThreads(), 1, height);
    RowWindow rows(target, WindowRows(target.width, height, workers));
    {
        // Reports Finished when it goes out of scope, after the workers (and
        // also when the failure is rethrown below).
        ProgressReport progress(g_progress.load(), height);
        RunShared(workers, [&] { RenderWorker(target, rowFunction, rows, progress); });
        rows.FinishOnCallingThread();
    }
}

void RenderChosenRows(Picture& target, const ChosenRowFunction& rowFunction, int threads, RowFamily family)
{
    RowKernelChoice choice(ActiveRowKernel(), family);
    RenderRows(
        target, [&](int y, std::span<TColor> row, int& done) { rowFunction(y, row, done, choice); }, threads);
}
