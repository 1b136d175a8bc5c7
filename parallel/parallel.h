#pragma once

// Work shared among threads of the standard library (std::thread). A step
// hands out tasks that write disjoint results; which thread runs a task never
// changes what the task computes, so the results are the same for every count
// of threads. Every task has ended when the call returns. The threads are
// started when a call first needs them and then wait for the next call (a
// thread that wakes after the tasks have all been handed out does not hold the
// call up); they block every signal, so that signals reach the calling thread
// alone.

#include <cstdint>
#include <thread>

// The largest count of threads --threads accepts.
inline constexpr int THREADS_MAX = 256;

// A step over fewer elements than PARALLEL_ELEMENTS_MIN starts no thread: below,
// starting the threads and waking their processors for the first time cost about
// what they save (whole runs on 8 threads against one, docs/speed.md: 1.00 at
// 256 x 256, 1.15 at 320 x 320 with threads, 0.98 at 400 x 400, 0.68 at 512 x 512,
// 0.53 at 1024 x 1024). Threads already running (started by a larger step, or by
// start_threads) take steps from PARALLEL_RUNNING_ELEMENTS_MIN elements: the
// transform of 256 x 256 on 8 running threads takes 0.45 of one thread's time.
// A step takes one thread for every PARALLEL_ELEMENTS_PER_THREAD of its elements
// at most.
inline constexpr std::int64_t PARALLEL_ELEMENTS_MIN = 400 * 400;
inline constexpr std::int64_t PARALLEL_RUNNING_ELEMENTS_MIN = 240 * 240;
inline constexpr std::int64_t PARALLEL_ELEMENTS_PER_THREAD = 1 << 13;

// The processors this process may run on: the count of its affinity mask where
// the system has one (Linux), the processors of the machine elsewhere; 1 when
// nothing can be found out, at most THREADS_MAX.
int available_processors();

// The threads the parallel steps may use, 1 .. THREADS_MAX (values outside are
// clamped); until set, available_processors().
void set_thread_count(int threads);
int thread_count();

// For tests: the threads beyond the calling one that may be started at most,
// as if the system refused the next (-1: no limit, the default).
void set_thread_start_limit(int limit);

// Starts the threads a step could use (thread_count() - 1 of them) if they have not
// been started, as the first step over PARALLEL_ELEMENTS_MIN elements would: for a
// caller that is going to run many smaller steps, or that times them.
void start_threads();

// How many threads a step over `elements` elements split into `tasks` tasks
// uses: the smallest of thread_count(), `tasks` and
// elements / PARALLEL_ELEMENTS_PER_THREAD (at least 1); 1 below
// PARALLEL_RUNNING_ELEMENTS_MIN, and below PARALLEL_ELEMENTS_MIN no more than the
// threads already started and the calling one.
int workers_for(std::int64_t elements, int tasks);

// A task's body: task 0 .. tasks-1, run by worker 0 .. workers-1 (the calling
// thread is worker 0).
using TaskFunction = void (*)(const void* context, int task, int worker);

// Runs function(context, task, worker) for every task 0 .. tasks-1 exactly once,
// on the calling thread and up to workers - 1 threads of the pool (started when
// first needed), and returns when every task has ended. A thread that cannot be
// started is no error: the threads that did start, and the calling one, take
// its share. Tasks are handed out in increasing order, each to the next thread
// that is free. A call made from inside a task, or while another thread's call
// is under way, runs its tasks on its own thread.
void run_tasks(int tasks, int workers, TaskFunction function, const void* context);

// The same with a callable body(task, worker).
template <typename Body>
void run_tasks(int tasks, int workers, const Body& body) {
    run_tasks(
        tasks, workers,
        [](const void* context, int task, int worker) {
            (*static_cast<const Body*>(context))(task, worker);
        },
        &body);
}
