#include "parallel/parallel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace {

int clamped(int threads) {
    if (threads < 1) return 1;
    return threads > THREADS_MAX ? THREADS_MAX : threads;
}

int threads_asked = 0;  // 0: not set, the available processors
int start_limit = -1;

// The tasks of one call, taken in increasing order by whichever thread is free.
struct TaskQueue {
    std::atomic<int> next{0};
    int tasks;
    TaskFunction function;
    const void* context;

    void work(int worker) {
        for (int task = next.fetch_add(1, std::memory_order_relaxed); task < tasks;
             task = next.fetch_add(1, std::memory_order_relaxed)) {
            function(context, task, worker);
        }
    }
};

// One waiting thread of the pool: told to take part in a call through `go`.
struct PoolThread {
    std::mutex mutex;
    std::condition_variable wake;
    bool go = false;
};

// The threads that have been started, kept for the whole run and waiting between calls:
// starting and joining threads for every step cost what they saved below 900 x 900
// pixels (whole runs on 8 threads), waking waiting ones far less. Thread k (1 .. started) is always worker
// k. The pool is never destroyed: its threads still wait in it when the process ends.
struct Pool {
    PoolThread threads[THREADS_MAX];
    int started = 0;
    TaskQueue* queue = nullptr;  // the call under way
    std::mutex done_mutex;
    std::condition_variable done;
    int running = 0;  // threads of the call still at work
};

Pool* pool = nullptr;
std::atomic<bool> call_under_way{false};
thread_local bool inside_call = false;

void work_in_pool(Pool* owner, int worker) {
    inside_call = true;
    PoolThread& self = owner->threads[worker];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(self.mutex);
            self.wake.wait(lock, [&self] { return self.go; });
            self.go = false;
        }
        owner->queue->work(worker);
        std::lock_guard<std::mutex> lock(owner->done_mutex);
        if (--owner->running == 0) owner->done.notify_one();
    }
}

#ifndef _WIN32
// A child of fork has none of the pool's threads: it starts a pool of its own when it needs
// one (the old one, whose locks may be held by threads that are gone, is left untouched).
void forget_pool_in_child() {
    pool = nullptr;
    call_under_way.store(false);
}
#endif

// Starts threads until the pool has `wanted`, or one cannot be started. They take no
// signals (they are blocked in them from the start), so that the writer's clean-up
// handler always runs on the thread that writes, whose mask it sets around the moments
// when its temporary file comes and goes.
void grow_pool(int wanted) {
    if (pool == nullptr) {
        pool = new Pool;
#ifndef _WIN32
        static bool fork_handler = false;
        if (!fork_handler)
            fork_handler = pthread_atfork(nullptr, nullptr, forget_pool_in_child) == 0;
#endif
    }
    if (pool->started >= wanted) return;
#ifndef _WIN32
    sigset_t every_signal;
    sigset_t previous;
    sigfillset(&every_signal);
    pthread_sigmask(SIG_BLOCK, &every_signal, &previous);
#endif
    Pool* const owner = pool;
    while (owner->started < wanted) {
        const int worker = owner->started + 1;
        try {
            std::thread(work_in_pool, owner, worker).detach();
        } catch (const std::system_error&) {
            break;  // the threads that run, and the calling one, take its tasks
        }
        owner->started = worker;
    }
#ifndef _WIN32
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
}

void run_serially(int tasks, TaskFunction function, const void* context) {
    for (int task = 0; task < tasks; ++task) function(context, task, 0);
}

}  // namespace

int available_processors() {
#if defined(__linux__)
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int count = CPU_COUNT(&mask);
        if (count >= 1) return clamped(count);
    }
#endif
    return clamped(static_cast<int>(std::thread::hardware_concurrency()));
}

void set_thread_count(int threads) {
    threads_asked = clamped(threads);
}

int thread_count() {
    if (threads_asked == 0) threads_asked = available_processors();
    return threads_asked;
}

void set_thread_start_limit(int limit) {
    start_limit = limit;
}

int workers_for(std::int64_t elements, int tasks) {
    if (elements < PARALLEL_ELEMENTS_MIN || tasks <= 1) return 1;
    std::int64_t workers = thread_count();
    if (workers > tasks) workers = tasks;
    if (workers > elements / PARALLEL_ELEMENTS_PER_THREAD) {
        workers = elements / PARALLEL_ELEMENTS_PER_THREAD;
    }
    return workers < 1 ? 1 : static_cast<int>(workers);
}

void run_tasks(int tasks, int workers, TaskFunction function, const void* context) {
    workers = clamped(workers);
    if (workers > tasks) workers = tasks < 1 ? 1 : tasks;
    // A call from inside a task, or beside another call, runs on its own thread.
    bool idle = false;
    if (workers <= 1 || inside_call || !call_under_way.compare_exchange_strong(idle, true)) {
        run_serially(tasks, function, context);
        return;
    }
    int helpers = workers - 1;
    if (start_limit >= 0 && helpers > start_limit) helpers = start_limit;
    grow_pool(helpers);
    if (helpers > pool->started) helpers = pool->started;
    TaskQueue queue;
    queue.tasks = tasks;
    queue.function = function;
    queue.context = context;
    pool->queue = &queue;
    pool->running = helpers;
    for (int worker = 1; worker <= helpers; ++worker) {
        PoolThread& thread = pool->threads[worker];
        std::lock_guard<std::mutex> lock(thread.mutex);
        thread.go = true;
        thread.wake.notify_one();
    }
    inside_call = true;
    queue.work(0);
    inside_call = false;
    {
        std::unique_lock<std::mutex> lock(pool->done_mutex);
        pool->done.wait(lock, [] { return pool->running == 0; });
    }
    pool->queue = nullptr;
    call_under_way.store(false);
}
