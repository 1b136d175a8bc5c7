#include "parallel/parallel.h"

#include <atomic>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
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
    if (workers <= 1 || tasks <= 1) {
        for (int task = 0; task < tasks; ++task) function(context, task, 0);
        return;
    }
    TaskQueue queue;
    queue.tasks = tasks;
    queue.function = function;
    queue.context = context;
    workers = clamped(workers);
    if (workers > tasks) workers = tasks < 1 ? 1 : tasks;
    std::thread threads[THREADS_MAX];
    int started = 0;
    for (int worker = 1; worker < workers; ++worker) {
        if (start_limit >= 0 && started >= start_limit) break;
        try {
            threads[started] = std::thread([&queue, worker] { queue.work(worker); });
        } catch (const std::system_error&) {
            break;  // the threads that run, and this one, take its tasks
        }
        ++started;
    }
    queue.work(0);
    for (int i = 0; i < started; ++i) threads[i].join();
}
