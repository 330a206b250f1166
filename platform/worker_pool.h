// The process's worker threads: started when first needed and kept, so that
// a picture does not wait for new threads (a thread created here starts
// milliseconds after its creation) and a film's frames, a window's redraws
// all run on the same ones.
//
// The work handed to them is shared work: a job that takes its pieces from a
// common store (rows, bands of a file) until none is left, and that does all
// of the work when run by a single thread, without waiting for another run
// of it. RunShared runs it on the calling thread and on up to `threads` - 1
// workers at once; workers that come late, or none at all (all busy with
// another caller's job, no thread to be had), only change who does the
// pieces, never what is computed. So a RunShared called from a worker's job
// (a render inside a render) cannot deadlock: its calling thread always
// works on the job itself, whether or not other workers join.
//
// A signal sent to the process never lands on a worker: the workers hold
// every signal but those of a fault in their own computation, so the
// program's own threads take them (and a thread that holds them while it
// saves a file keeps them away from the whole process).
//
// Every worker runs in the programs' float environment (SetFloatEnvironment,
// set again for each job). What a job keeps in thread_local storage stays with
// the worker for later jobs.
#pragma once

#include <functional>

// Runs `job` on the calling thread and on at most threads - 1 workers at the
// same time, and returns once every run of it has returned. The first
// exception a run throws (the calling thread's first, then the workers' in
// the order they ended) is rethrown after all runs ended. threads <= 1 runs
// the job on the calling thread alone.
void RunShared(int threads, const std::function<void()>& job);

// True on the pool's worker threads.
bool OnPoolWorker();
