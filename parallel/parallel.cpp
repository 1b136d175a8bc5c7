#include "parallel/parallel.h"

#include <atomic>
#include <chrono>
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

// The threads that have been started, kept for the whole run and waiting between calls:
// starting and joining threads for every step cost what they saved below 900 x 900
// pixels (whole runs on 8 threads). Thread k (1 .. started) is always worker k.
//
// A call is announced by `call`: its number times CALL_NUMBER_UNIT plus the count of
// pool threads that may take part in it (threads 1 .. that count), one word, so that a
// thread never pairs the number of one call with the count of another. A thread takes
// part only by entering the call's `gate` (the call's number, a closed bit and the count
// of threads that entered, one word) before the calling thread closes it; the calling
// thread closes it when every task has been handed out and waits only for the threads
// that entered. So a thread that wakes late (a processor that was asleep takes
// 50 to 150 us to wake on a virtual machine) costs the call nothing: its tasks have gone
// to the others. The pool is never destroyed: its threads still wait in it when the
// process ends.
constexpr std::uint64_t CALL_NUMBER_UNIT = 1 << 16;
static_assert(THREADS_MAX < CALL_NUMBER_UNIT);
constexpr std::uint64_t GATE_CLOSED = std::uint64_t{1} << 31;
constexpr std::uint64_t GATE_ENTERED = GATE_CLOSED - 1;

struct PoolThread {
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<bool> sleeping{false};
};

struct Pool {
    PoolThread threads[THREADS_MAX + 1];
    int started = 0;  // threads asked for (some may never start); used by the calling thread
    std::atomic<std::uint64_t> call{0};
    std::atomic<std::uint64_t> gate{0};
    std::atomic<TaskQueue*> queue{nullptr};  // the call under way
    std::atomic<int> finished{0};            // threads that entered it and are done
    std::atomic<bool> caller_sleeping{false};
    std::mutex done_mutex;
    std::condition_variable done;
};

Pool* pool = nullptr;
std::atomic<int> threads_started{0};  // pool->started, for workers_for on any thread
std::atomic<bool> call_under_way{false};
thread_local bool inside_call = false;

// Threads spin this long for the next call before they sleep (and the calling thread
// as long for the threads of its call): the transform's passes follow each other within
// that time, and a thread asleep takes long to wake.
constexpr auto SPIN_TIME = std::chrono::microseconds(100);

inline void pause_while_spinning() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins, for SPIN_TIME at most, until done() is true; whether it became true.
template <typename Done>
bool spin_until(Done done) {
    const auto end = std::chrono::steady_clock::now() + SPIN_TIME;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            pause_while_spinning();
        }
        if (std::chrono::steady_clock::now() >= end) return done();
    }
}

// The word of the first call after the one whose word was `seen`.
std::uint64_t wait_for_call(Pool* owner, PoolThread& self, std::uint64_t seen) {
    const std::uint64_t number = seen / CALL_NUMBER_UNIT;
    std::uint64_t word = seen;
    const auto announced = [&] {
        word = owner->call.load();
        return word / CALL_NUMBER_UNIT != number;
    };
    if (spin_until(announced)) return word;
    // `sleeping` is set before the last look at the word, and the calling thread looks at
    // it after it wrote the word: one of the two sees the other.
    self.sleeping.store(true);
    {
        std::unique_lock<std::mutex> lock(self.mutex);
        self.wake.wait(lock, announced);
    }
    self.sleeping.store(false);
    return word;
}

// Enters the gate of call `number` unless it is closed or belongs to another call.
bool enter_call(Pool* owner, std::uint64_t number) {
    std::uint64_t gate = owner->gate.load();
    while (gate >> 32 == (number & 0xFFFFFFFF) && (gate & GATE_CLOSED) == 0) {
        if (owner->gate.compare_exchange_weak(gate, gate + 1)) return true;
    }
    return false;
}

void work_in_pool(Pool* owner, int worker, std::uint64_t seen) {
    inside_call = true;
    PoolThread& self = owner->threads[worker];
    for (;;) {
        seen = wait_for_call(owner, self, seen);
        if (static_cast<int>(seen % CALL_NUMBER_UNIT) < worker) continue;  // not asked
        if (!enter_call(owner, seen / CALL_NUMBER_UNIT)) continue;         // too late
        owner->queue.load()->work(worker);
        owner->finished.fetch_add(1);
        if (owner->caller_sleeping.load()) {
            const std::lock_guard<std::mutex> lock(owner->done_mutex);
            owner->done.notify_one();
        }
    }
}

// Hands `queue` to up to `helpers` pool threads and to `work` (the calling thread's
// share), and returns when every thread that took part is done with it.
template <typename Work>
void run_call(Pool* owner, int helpers, TaskQueue* queue, Work work) {
    const std::uint64_t number = owner->call.load() / CALL_NUMBER_UNIT + 1;
    owner->queue.store(queue);
    owner->finished.store(0);
    owner->gate.store((number & 0xFFFFFFFF) << 32);
    owner->call.store(number * CALL_NUMBER_UNIT + static_cast<std::uint64_t>(helpers));
    for (int worker = 1; worker <= helpers; ++worker) {
        PoolThread& thread = owner->threads[worker];
        if (thread.sleeping.load()) {
            const std::lock_guard<std::mutex> lock(thread.mutex);
            thread.wake.notify_one();
        }
    }
    work();
    // Every task has been handed out: no thread enters any more.
    const int entered = static_cast<int>(owner->gate.fetch_or(GATE_CLOSED) & GATE_ENTERED);
    const auto finished = [owner, entered] { return owner->finished.load() == entered; };
    if (spin_until(finished)) return;
    owner->caller_sleeping.store(true);
    {
        std::unique_lock<std::mutex> lock(owner->done_mutex);
        owner->done.wait(lock, finished);
    }
    owner->caller_sleeping.store(false);
}

// Runs on the new thread `first`: starts the threads first + 1 .. last, then works as
// `first`. `seen` is the word of the last call before them.
void start_pool_threads(Pool* owner, int first, int last, std::uint64_t seen) {
    for (int worker = first + 1; worker <= last; ++worker) {
        try {
            std::thread(work_in_pool, owner, worker, seen).detach();
        } catch (const std::system_error&) {
            break;
        }
    }
    work_in_pool(owner, first, seen);
}

#ifndef _WIN32
// A child of fork has none of the pool's threads: it starts a pool of its own when it needs
// one (the old one, whose locks may be held by threads that are gone, is left untouched).
void forget_pool_in_child() {
    pool = nullptr;
    threads_started.store(0);
    call_under_way.store(false);
}
#endif

// Asks for threads up to `wanted` (they start while the call goes on). They take no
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
    // The calling thread starts one thread, which starts the others: starting a thread
    // costs the starter tens of microseconds, and the calling thread meanwhile does the
    // tasks of the call. A thread that cannot be started never enters a call.
    try {
        std::thread(start_pool_threads, owner, owner->started + 1, wanted, owner->call.load())
            .detach();
        owner->started = wanted;
        threads_started.store(wanted, std::memory_order_relaxed);
    } catch (const std::system_error&) {
        // None more: the threads that run, and the calling one, take their tasks.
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

void start_threads() {
    int helpers = thread_count() - 1;
    if (start_limit >= 0 && helpers > start_limit) helpers = start_limit;
    // As a call would: not from inside a task, nor beside another call.
    bool idle = false;
    if (helpers < 1 || inside_call || !call_under_way.compare_exchange_strong(idle, true)) return;
    grow_pool(helpers);
    call_under_way.store(false);
}

int workers_for(std::int64_t elements, int tasks) {
    if (elements < PARALLEL_RUNNING_ELEMENTS_MIN || tasks <= 1) return 1;
    std::int64_t workers = thread_count();
    if (workers > tasks) workers = tasks;
    if (workers > elements / PARALLEL_ELEMENTS_PER_THREAD) {
        workers = elements / PARALLEL_ELEMENTS_PER_THREAD;
    }
    // Below PARALLEL_ELEMENTS_MIN a step starts no thread.
    if (elements < PARALLEL_ELEMENTS_MIN) {
        const int running = threads_started.load(std::memory_order_relaxed) + 1;
        if (workers > running) workers = running;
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
    run_call(pool, helpers, &queue, [&queue] {
        inside_call = true;
        queue.work(0);
        inside_call = false;
    });
    call_under_way.store(false);
}
