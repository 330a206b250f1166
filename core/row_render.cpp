#include "core/row_render.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fpenv.h"

namespace {

std::atomic<int> g_defaultThreads{0};
std::atomic<RenderProgress*> g_progress{nullptr};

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

int HardwareThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// The earliest failure seen so far, in row order.
class FirstFailure {
public:
    // The row from which on work is useless (a failure happened there or before).
    int StopRow() const { return stopRow_.load(std::memory_order_relaxed); }

    void Record(int row, int column, std::exception_ptr error)
    {
        std::lock_guard lock(mutex_);
        if (!error_ || row < row_ || (row == row_ && column < column_)) {
            row_ = row;
            column_ = column;
            error_ = std::move(error);
            stopRow_.store(row, std::memory_order_relaxed);
        }
    }

    bool Failed() const { return error_ != nullptr; }
    int Row() const { return row_; }
    int Column() const { return column_; }
    [[noreturn]] void Rethrow() const { std::rethrow_exception(error_); }

private:
    std::mutex mutex_;
    std::atomic<int> stopRow_{INT32_MAX};
    int row_ = 0;
    int column_ = 0;
    std::exception_ptr error_;
};

void RenderWorker(std::vector<TColor>& out, int width, int height, const RowFunction& rowFunction,
                  std::atomic<int>& nextRow, FirstFailure& failure, ProgressReport& progress)
{
    for (;;) {
        const int y = nextRow.fetch_add(1, std::memory_order_relaxed);
        if (y >= height || y > failure.StopRow())
            return;
        std::span<TColor> row(out.data() + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
        int done = 0;
        try {
            rowFunction(y, row, done);
        } catch (...) {
            failure.Record(y, std::clamp(done, 0, width), std::current_exception());
        }
        progress.RowDone();
    }
}

// Copies the new pixels that lie before the failing one into the target.
void CommitPrefix(Picture& target, const std::vector<TColor>& out, int row, int column)
{
    const std::size_t count = static_cast<std::size_t>(row) * target.width + column;
    std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count), target.pixels.begin());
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
    const int width = target.width;
    const int height = target.height;
    const int workers = std::clamp(threads > 0 ? threads : DefaultRenderThreads(), 1, height);

    std::vector<TColor> out(target.pixels.size());
    std::atomic<int> nextRow{0};
    FirstFailure failure;
    // Reports Finished when it goes out of scope, after the workers (and also
    // when the failure is rethrown below).
    ProgressReport progress(g_progress.load(), height);

    if (workers == 1) {
        RenderWorker(out, width, height, rowFunction, nextRow, failure, progress);
    } else {
        std::vector<std::jthread> pool;
        pool.reserve(static_cast<std::size_t>(workers - 1));
        for (int i = 1; i < workers; ++i) {
            pool.emplace_back([&] {
                SetFloatEnvironment();
                RenderWorker(out, width, height, rowFunction, nextRow, failure, progress);
            });
        }
        RenderWorker(out, width, height, rowFunction, nextRow, failure, progress);
    }
    // The jthreads have joined here.

    if (failure.Failed()) {
        CommitPrefix(target, out, failure.Row(), failure.Column());
        failure.Rethrow();
    }
    target.pixels.swap(out);
}
