// Threads: the outputs of every thread count against one thread, byte for byte,
// over a table of shapes and options; threads that cannot be started; the
// task hand-out of parallel.h.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "parallel/parallel.h"
#include "powerspec/run.h"
#include "tests/test_support.h"
#include "transform/transform.h"

#if defined(__SANITIZE_THREAD__)
#define UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif

namespace {

// An image with structure and noise, so that every power differs.
std::vector<std::uint8_t> test_raster(int width, int height) {
    std::mt19937 random(static_cast<std::uint32_t>(width * 65536 + height));
    std::vector<std::uint8_t> raster(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int wave = ((x * 7 + y * 3) % 64) + ((x * y) % 29);
            raster[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>((wave + static_cast<int>(random() % 96)) & 255);
        }
    }
    return raster;
}

struct Shape {
    const char* what;
    int width;
    int height;
};

struct Outputs {
    std::string image;
    std::string profile;  // empty without --profile
    std::string power;    // empty without --power
};

// powerspec --any-image `options` on `input` in `dir`, in this process.
Outputs run_powerspec_on(const std::string& dir, const std::string& input,
                         const std::vector<std::string>& options) {
    const std::string image = dir + "/threads_out.pgm";
    const std::string profile = dir + "/threads_out.csv";
    const std::string power = dir + "/threads_out.fits";
    std::remove(image.c_str());
    std::remove(profile.c_str());
    std::remove(power.c_str());
    std::vector<std::string> arguments = {"powerspec", "--any-image"};
    bool with_profile = false;
    bool with_power = false;
    bool with_input = true;
    for (const std::string& option : options) {
        if (option == "--profile") {
            arguments.push_back("--profile=" + profile);
            with_profile = true;
        } else if (option == "--power") {
            arguments.push_back("--power=" + power);
            with_power = true;
        } else if (option.rfind("--average=", 0) == 0) {
            arguments.push_back(option);
            with_input = false;
        } else {
            arguments.push_back(option);
        }
    }
    if (with_input) arguments.push_back(input);
    arguments.push_back(image);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    int status = 0;
    run_dialogue("", status, [&] { run_powerspec(static_cast<int>(argv.size()), argv.data()); });
    EXPECT_EQ(status, -1) << "the run stopped";
    return Outputs{read_file(image), with_profile ? read_file(profile) : std::string(),
                   with_power ? read_file(power) : std::string()};
}

// Runs powerspec on `input` with `options` and --threads=1, then with each of
// `counts` (nullptr: the default), and expects the same image, profile and
// power file from every count.
template <std::size_t N>
void expect_the_bytes_of_one_thread(const std::string& dir, const std::string& input,
                                    const std::vector<std::string>& options,
                                    const char* const (&counts)[N]) {
    std::vector<std::string> one = options;
    one.push_back("--threads=1");
    const Outputs expected = run_powerspec_on(dir, input, one);
    ASSERT_EQ(expected.image.size() > 0, true);
    for (const char* count : counts) {
        std::vector<std::string> many = options;
        if (count != nullptr) many.push_back(count);
        std::string trace = count != nullptr ? count : "default";
        for (const std::string& option : options) trace += " " + option;
        SCOPED_TRACE(trace);
        const Outputs got = run_powerspec_on(dir, input, many);
        EXPECT_TRUE(got.image == expected.image);
        EXPECT_TRUE(got.profile == expected.profile);
        EXPECT_TRUE(got.power == expected.power);
    }
}

}  // namespace

// Every shape (small, below the one-thread limit; odd; powers of two; a prime;
// rectangles above 1280 on every pairing of the two backends), every view and
// the window with the profile: the image and the CSV of 2, 3, 7 threads and of
// the default are those of one thread.
TEST(Threads, EveryCountGivesTheBytesOfOne) {
    const DefaultThreadsAfter restore;
    const std::string dir = test_directory();
#if defined(EMULATED_SUITE)
    // Under qemu-user every instruction is emulated: two shapes above the limit.
    const Shape shapes[] = {{"small", 37, 20}, {"prime", 907, 907}, {"rectangle", 1283, 640}};
    const char* const counts[] = {"--threads=3", nullptr};
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"--log", "--window=hann", "--profile"}};
#else
    // Every shape but the small one has at least PARALLEL_RUNNING_ELEMENTS_MIN
    // pixels; the one below PARALLEL_ELEMENTS_MIN comes after a larger shape has
    // started the threads.
    const Shape shapes[] = {{"small", 37, 20},
                            {"odd", 1023, 851},
                            {"between the limits: on threads already running", 301, 256},
                            {"power of two", 1024, 1024},
                            {"prime", 907, 907},
                            {"rectangle above 1280, any-length both ways", 1283, 640},
                            {"radix-2 columns, any-length rows", 1000, 1024},
                            {"any-length columns, radix-2 rows", 2048, 400}};
#if defined(UNDER_THREAD_SANITIZER)
    // Each run takes ten times as long: the counts that split the work unevenly.
    const char* const counts[] = {"--threads=3", "--threads=7", nullptr};
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--log", "--window=hann", "--profile"},
        {"--window=blackman", "--detrend=plane", "--scale=density", "--power", "--profile"}};
#else
    const char* const counts[] = {"--threads=2", "--threads=3", "--threads=7", nullptr};
    // The windows and the detrending of the load, the scales of the power file
    // and the profile's second pass (std) to the corner and to the band's edge.
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--log"},
        {"--window=hann", "--profile"},
        {"--log", "--window=hann"},
        {"--scale=density", "--power", "--profile", "--rmax=corner"},
        {"--window=blackman", "--detrend=plane", "--profile", "--pixel-size=1,2.5"},
        {"--window=tukey:0.3", "--detrend=mean", "--scale=spectrum", "--power"},
        {"--window=hamming", "--detrend=plane", "--log"}};
#endif
#endif
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const std::string input = dir + "/threads_in.pgm";
        write_file(input,
                   pgm_bytes(shape.width, shape.height, test_raster(shape.width, shape.height)));
        for (const std::vector<std::string>& options : option_sets) {
            expect_the_bytes_of_one_thread(dir, input, options, counts);
        }
    }
}

// Tiles large enough for threads, and an average over a list: each tile's load,
// transform, and the profile with its spread are threaded, the sums over the
// tiles and images are not; every output is that of one thread.
TEST(Threads, TilesAndAveragesGiveTheBytesOfOne) {
    const DefaultThreadsAfter restore;
    const std::string dir = test_directory();
    const std::string first = dir + "/threads_tiles_a.pgm";
    const std::string second = dir + "/threads_tiles_b.pgm";
    write_file(first, pgm_bytes(1900, 960, test_raster(1900, 960)));
    write_file(second, pgm_bytes(1900, 960, test_raster(1901, 960)));
    const std::string list = dir + "/threads_tiles.txt";
    write_file(list, first + "\n" + second + "\n");
    // Tiles of 960 x 912 (above PARALLEL_ELEMENTS_MIN), two across, one down.
    const std::vector<std::vector<std::string>> option_sets = {
        {"--tile=960x912", "--window=hann", "--detrend=plane", "--profile", "--power",
         "--scale=density"},
        {"--average=" + list, "--tile=960x912", "--overlap=0.25", "--profile", "--log"},
        {"--average=" + list, "--window=blackman", "--power", "--profile"}};
#if defined(UNDER_THREAD_SANITIZER) || defined(EMULATED_SUITE)
    const char* const counts[] = {"--threads=3"};
#else
    const char* const counts[] = {"--threads=2", "--threads=7", nullptr};
#endif
    for (const std::vector<std::string>& options : option_sets) {
        expect_the_bytes_of_one_thread(dir, first, options, counts);
    }
}

// A thread that cannot be started is no error: the run goes on with the
// threads that did start (none, or one), with the same bytes.
TEST(Threads, ThreadsThatCannotStartLeaveTheBytes) {
    const DefaultThreadsAfter restore;
    const std::string dir = test_directory();
    const std::string input = dir + "/threads_in.pgm";
    write_file(input, pgm_bytes(1000, 900, test_raster(1000, 900)));
    const std::vector<std::string> options = {"--window=hann", "--profile"};
    std::vector<std::string> one = options;
    one.push_back("--threads=1");
    const Outputs expected = run_powerspec_on(dir, input, one);
    for (const int limit : {0, 1, 2}) {
        SCOPED_TRACE(limit);
        set_thread_start_limit(limit);
        std::vector<std::string> many = options;
        many.push_back("--threads=7");
        const Outputs got = run_powerspec_on(dir, input, many);
        EXPECT_TRUE(got.image == expected.image);
        EXPECT_TRUE(got.profile == expected.profile);
    }
}

// run_tasks hands every task out exactly once, to workers below the count asked
// for, with or without threads that fail to start.
TEST(Threads, EveryTaskRunsOnce) {
    const DefaultThreadsAfter restore;
    struct Case {
        int tasks;
        int workers;
        int start_limit;
    };
    const Case cases[] = {{0, 4, -1},  {1, 4, -1},  {5, 1, -1},   {100, 7, -1},
                          {100, 7, 0}, {100, 7, 3}, {3, 256, -1}, {1000, 300, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tasks << " tasks, " << c.workers << " workers, "
                                          << c.start_limit << " starts");
        set_thread_start_limit(c.start_limit);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.tasks));
        std::atomic<int> highest_worker{0};
        run_tasks(c.tasks, c.workers, [&](int task, int worker) {
            runs[static_cast<std::size_t>(task)].fetch_add(1);
            int seen = highest_worker.load();
            while (worker > seen && !highest_worker.compare_exchange_weak(seen, worker)) {
            }
        });
        for (int task = 0; task < c.tasks; ++task) {
            EXPECT_EQ(runs[static_cast<std::size_t>(task)].load(), 1) << "task " << task;
        }
        EXPECT_LT(highest_worker.load(), c.workers < THREADS_MAX ? c.workers : THREADS_MAX);
        if (c.start_limit >= 0) {
            EXPECT_LE(highest_worker.load(), c.start_limit);
        }
    }
    // Small steps stay on one thread; larger ones take up to the count set, and
    // steps between the two limits the threads already running.
    set_thread_count(7);
    start_threads();
    EXPECT_EQ(workers_for(PARALLEL_RUNNING_ELEMENTS_MIN - 1, 100), 1);
    EXPECT_EQ(workers_for(PARALLEL_RUNNING_ELEMENTS_MIN, 100),
              PARALLEL_RUNNING_ELEMENTS_MIN / PARALLEL_ELEMENTS_PER_THREAD);
    EXPECT_EQ(workers_for(PARALLEL_ELEMENTS_MIN - 1, 100), 7);
    EXPECT_EQ(workers_for(PARALLEL_ELEMENTS_MIN, 3), 3);
    set_thread_count(0);
    EXPECT_EQ(thread_count(), 1);
    set_thread_count(1000);
    EXPECT_EQ(thread_count(), THREADS_MAX);
    EXPECT_GE(available_processors(), 1);
    EXPECT_LE(available_processors(), THREADS_MAX);
}

// A step below PARALLEL_ELEMENTS_MIN starts no thread: in a fresh process (a
// child of fork, which has no pool) it has the calling thread alone, until
// threads have been started.
TEST(Threads, SmallStepsStartNoThread) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork";
#else
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        set_thread_count(7);
        const bool alone = workers_for(PARALLEL_ELEMENTS_MIN - 1, 100) == 1;
        const bool large = workers_for(PARALLEL_ELEMENTS_MIN, 100) == 7;
        int tasks_run = 0;
        run_tasks(100, workers_for(PARALLEL_ELEMENTS_MIN - 1, 100),
                  [&tasks_run](int, int) { ++tasks_run; });
        const bool still_alone = workers_for(PARALLEL_ELEMENTS_MIN - 1, 100) == 1;
        _exit(alone && large && tasks_run == 100 && still_alone ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

// A signal that ends a threaded run at any moment (while the threads compute, or
// while the one thread that is left writes) leaves no temporary file: the image
// is the old one or the whole new one, and nothing else is in the folder. The
// run is this process's own child, signalled before it is waited for, so the
// signal can reach no other process (a shell's $! may name a process the shell
// has already reaped, whose number the system may have given to another).
TEST(Threads, SignalsDuringAThreadedRunLeaveNoTemporaryFile) {
    SKIP_WITHOUT_POSIX_SHELL();
#ifdef EMULATED_SUITE
    GTEST_SKIP() << "the timings of a signal mean nothing under the emulator";
#endif
#ifndef _WIN32
    const std::string dir = test_directory() + "/signals";
    std::filesystem::create_directories(dir);
    write_file(dir + "/in.pgm", pgm_bytes(1536, 1024, test_raster(1536, 1024)));
    // Runs powerspec in `dir`; a signal after `delay` microseconds (none for a
    // negative delay). Returns the raw wait status.
    const auto run = [&dir](int signal_number, long delay) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(dir.c_str()) != 0) _exit(125);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDOUT_FILENO);
            execl(POWERSPEC_PATH, POWERSPEC_PATH, "--any-image", "--threads=4", "--profile=out.csv",
                  "in.pgm", "out.pgm", static_cast<char*>(nullptr));
            _exit(126);
        }
        if (child < 0) return -1;
        if (delay >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            kill(child, signal_number);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    };
    const int whole = run(0, -1);
    ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0);
    const std::string image = read_file(dir + "/out.pgm");
    const std::string profile = read_file(dir + "/out.csv");
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (const long delay : {0L, 5000L, 10000L, 15000L, 20000L, 30000L, 40000L}) {
            SCOPED_TRACE(::testing::Message()
                         << "signal " << signal_number << " after " << delay << " us");
            write_file(dir + "/out.pgm", "old");
            std::filesystem::remove(dir + "/out.csv");
            const int status = run(signal_number, delay);
            // Ended by the signal, or done before it came.
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal_number) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << status;
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(dir)) {
                names.insert(entry.path().filename().string());
            }
            names.erase("in.pgm");
            names.erase("out.pgm");
            names.erase("out.csv");
            EXPECT_TRUE(names.empty()) << *names.begin();
            const std::string left = read_file(dir + "/out.pgm");
            EXPECT_TRUE(left == "old" || left == image);
            if (file_exists(dir + "/out.csv")) {
                EXPECT_TRUE(read_file(dir + "/out.csv") == profile);
            }
        }
    }
#endif
}
