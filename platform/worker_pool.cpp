#include "platform/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sched.h>

#include "platform/fpenv.h"

namespace {

thread_local bool t_onPoolWorker = false;

// Moves the calling new worker, the index-th the pool starts, to the index-th
// processor the process may use after its creator's, then gives it back all
// of them. A new thread starts on its creator's processor, and on the
// virtual machines these programs are measured on the scheduler can take
// 50 to 100 ms to move it away while both compute (two threads pinned to two
// processors then share one for most of a short render); once running on a
// processor of its own, the worker stays there as long as it is busy. The
// process's processors are unchanged: a worker may go anywhere afterwards.
void StartOnOwnProcessor(int creatorCpu, int index)
{
    cpu_set_t allowed;
    if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0)
        return;
    int cpus[CPU_SETSIZE];
    int count = 0;
    int creator = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) {
            if (c == creatorCpu)
                creator = count;
            cpus[count++] = c;
        }
    if (count < 2)
        return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[(creator + 1 + index) % count], &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0)
        pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
}

// One call of RunShared, on its caller's stack. Guarded by the pool's mutex.
struct SharedJob {
    SharedJob(const std::function<void()>& j, int helpers) : job(&j), helpersWanted(helpers) {}
    const std::function<void()>* job;
    int helpersWanted; // workers that may join
    int helpersJoined = 0;
    int helpersRunning = 0;
    bool open = true; // workers may still join
    std::exception_ptr error;
    std::condition_variable allEnded;
};

class WorkerPool {
public:
    // The calling thread's part of RunShared.
    void Run(int helpers, const std::function<void()>& job)
    {
        SharedJob shared(job, helpers);
        {
            std::lock_guard lock(mutex_);
            StartThreads(helpers);
            open_.push_back(&shared);
        }
        jobPosted_.notify_all();

        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }

        std::unique_lock lock(mutex_);
        // The job is done once the caller's run of it has returned: a worker
        // still to come would find nothing left, so none joins any more.
        if (shared.open) {
            shared.open = false;
            open_.remove(&shared);
        }
        shared.allEnded.wait(lock, [&] { return shared.helpersRunning == 0; });
        if (!error)
            error = shared.error;
        lock.unlock();
        if (error)
            std::rethrow_exception(error);
    }

private:
    // Threads are kept for good: at least `wanted` of them, as far as the
    // system gives them. Called with the mutex held.
    void StartThreads(int wanted)
    {
        if (threads_ >= wanted)
            return;
        // A new thread starts with its creator's signal mask: the workers
        // start with every signal held that is not the direct result of what
        // they compute, and keep them so.
        sigset_t held;
        sigset_t previous;
        sigfillset(&held);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            sigdelset(&held, fault);
        pthread_sigmask(SIG_BLOCK, &held, &previous);
        const int creatorCpu = sched_getcpu();
        while (threads_ < wanted) {
            try {
                std::thread(&WorkerPool::Work, this, creatorCpu, threads_).detach();
            } catch (const std::system_error&) {
                break; // the threads there are and the caller do the work
            }
            ++threads_;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    void Work(int creatorCpu, int index)
    {
        t_onPoolWorker = true;
        StartOnOwnProcessor(creatorCpu, index);
        std::unique_lock lock(mutex_);
        for (;;) {
            jobPosted_.wait(lock, [&] { return !open_.empty(); });
            SharedJob& shared = *open_.front();
            if (++shared.helpersJoined == shared.helpersWanted) {
                shared.open = false;
                open_.pop_front();
            }
            ++shared.helpersRunning;
            lock.unlock();

            std::exception_ptr error;
            try {
                // A job may leave the environment changed; each starts from
                // the programs' own.
                SetFloatEnvironment();
                (*shared.job)();
            } catch (...) {
                error = std::current_exception();
            }

            lock.lock();
            if (error && !shared.error)
                shared.error = error;
            if (--shared.helpersRunning == 0 && !shared.open)
                shared.allEnded.notify_all(); // under the mutex: the caller cannot leave before it is released
        }
    }

    std::mutex mutex_;
    std::condition_variable jobPosted_;
    std::list<SharedJob*> open_; // the jobs that workers may still join, oldest first
    int threads_ = 0;
};

// Never destroyed: the workers wait for work until the process ends, also
// when it ends from inside a job or while another thread still renders.
WorkerPool& ThePool()
{
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

} // namespace

void RunShared(int threads, const std::function<void()>& job)
{
    if (threads <= 1) {
        job();
        return;
    }
    ThePool().Run(threads - 1, job);
}

bool OnPoolWorker()
{
    return t_onPoolWorker;
}
