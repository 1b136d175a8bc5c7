// The 2-D transform in-process against FFTW's plans on the same data: fft_2d on
// the work area, and fftw_execute of an in-place complex plan made with
// FFTW_ESTIMATE, FFTW_MEASURE and FFTW_PATIENT (one thread). Every plan is made
// once per side, before its timing starts; planning is never timed. Each
// iteration loads the same grey image (imaginary parts zero) outside the timing,
// so that both transform the same values.
//
// Benchmark-only: the product never links FFTW. FFTW_WISDOM_FILE, when set,
// names the start of two wisdom files (.measure, .patient) that are read before
// planning and written after, so that repeated runs skip the long planning.
// BENCH_THREADS=N (above 1) runs both sides on N threads: fft_2d with
// set_thread_count(N), FFTW with its threads (fftw_plan_with_nthreads), each
// thread count with wisdom files of its own (.tN after the name).

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/work_area_image.h"
#include "parallel/parallel.h"
#include "transform/transform.h"

namespace {

constexpr int SIDES[] = {64, 256, 512, 1000, 1024, 1280, 1279};

std::vector<double> grey_image(int side) {
    std::mt19937 random(static_cast<unsigned>(side));
    std::uniform_int_distribution<int> grey(0, 255);
    std::vector<double> image(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (double& value : image) value = grey(random);
    return image;
}

// The transform as powerspec runs it on a loaded image, whose imaginary parts it
// knows to be zero (fft_2d_of_real_image: fft_2d's bits, without the pass that
// would find that out), as FFTW's real-to-complex plans know it.
void BM_powerspec_fft_2d(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    time_work_area_transform(state, grey_image(side), side, fft_2d_of_real_image);
}

// One in-place plan and its array per side and planning flag, kept for the run.
struct FftwPlan {
    fftw_complex* data = nullptr;
    fftw_plan plan = nullptr;
};

// The wisdom file of one planning flag: FFTW uses wisdom of a more patient
// planning for a less patient one too, so each flag keeps its own, and
// FFTW_ESTIMATE none.
std::string wisdom_file(unsigned flags) {
    const char* base = std::getenv("FFTW_WISDOM_FILE");
    if (base == nullptr || flags == FFTW_ESTIMATE) return "";
    const char* threads = std::getenv("BENCH_THREADS");
    const std::string suffix =
        threads != nullptr && std::atoi(threads) > 1 ? std::string(".t") + threads : "";
    return std::string(base) + (flags == FFTW_PATIENT ? ".patient" : ".measure") + suffix;
}

FftwPlan& plan_for(int side, unsigned flags) {
    static std::map<std::pair<int, unsigned>, FftwPlan> plans;
    FftwPlan& entry = plans[{side, flags}];
    if (entry.plan != nullptr) return entry;
    const std::string wisdom = wisdom_file(flags);
    fftw_forget_wisdom();
    if (!wisdom.empty()) fftw_import_wisdom_from_filename(wisdom.c_str());
    const auto count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    entry.data = fftw_alloc_complex(count);
    entry.plan = fftw_plan_dft_2d(side, side, entry.data, entry.data, FFTW_FORWARD, flags);
    if (!wisdom.empty()) fftw_export_wisdom_to_filename(wisdom.c_str());
    fftw_forget_wisdom();
    return entry;
}

void run_fftw(benchmark::State& state, unsigned flags) {
    const int side = static_cast<int>(state.range(0));
    const std::vector<double> image = grey_image(side);
    FftwPlan& entry = plan_for(side, flags);
    for (auto _ : state) {
        state.PauseTiming();
        // The image is [x][y] as in the work area; FFTW's row-major [i][j] takes it as
        // it is, and the 2-D transform is the same either way.
        for (std::size_t i = 0; i < image.size(); ++i) {
            entry.data[i][0] = image[i];
            entry.data[i][1] = 0.0;
        }
        state.ResumeTiming();
        fftw_execute(entry.plan);
        benchmark::ClobberMemory();
    }
}

void BM_fftw_estimate(benchmark::State& state) {
    run_fftw(state, FFTW_ESTIMATE);
}
void BM_fftw_measure(benchmark::State& state) {
    run_fftw(state, FFTW_MEASURE);
}
void BM_fftw_patient(benchmark::State& state) {
    run_fftw(state, FFTW_PATIENT);
}

// Collects the median (or the only) real time of every run and prints, after the
// usual table, the time of fft_2d over that of each FFTW plan, side by side.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::string name = run.run_name.function_name;
            const int side = std::atoi(run.run_name.args.c_str());
            // A median replaces the single runs of its benchmark.
            if (median || times_.count({name, side}) == 0 || !has_median_[{name, side}]) {
                times_[{name, side}] = run.GetAdjustedRealTime();
            }
            if (median) has_median_[{name, side}] = true;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nfft_2d time / FFTW time (below 1: fft_2d is faster)\n");
        std::printf("%6s %10s %10s %10s %12s\n", "side", "ESTIMATE", "MEASURE", "PATIENT",
                    "fft_2d (us)");
        for (const int side : SIDES) {
            const auto own = times_.find({"BM_powerspec_fft_2d", side});
            if (own == times_.end()) continue;
            std::printf("%6d", side);
            for (const char* peer : {"BM_fftw_estimate", "BM_fftw_measure", "BM_fftw_patient"}) {
                const auto other = times_.find({peer, side});
                if (other == times_.end()) {
                    std::printf(" %10s", "-");
                } else {
                    std::printf(" %10.3f", own->second / other->second);
                }
            }
            std::printf(" %12.1f\n", own->second);
        }
    }

  private:
    std::map<std::pair<std::string, int>, double> times_;
    std::map<std::pair<std::string, int>, bool> has_median_;
};

}  // namespace

// Each side's four benchmarks run next to each other, so that a drift of the
// machine's speed touches them alike.
int main(int argc, char** argv) {
    // As the program does when it loads an image of a large side.
    set_work_shape(2048, 2048);
    const char* threads = std::getenv("BENCH_THREADS");
    const int thread_total = threads != nullptr ? std::atoi(threads) : 1;
    set_thread_count(thread_total > 1 ? thread_total : 1);
    if (thread_total > 1) {
        // Both sides' threads run before the first timing: FFTW starts its own when
        // it plans, fft_2d's would otherwise start with the first side above
        // PARALLEL_ELEMENTS_MIN pixels.
        start_threads();
        fftw_init_threads();
        fftw_plan_with_nthreads(thread_total);
    }
    for (const int side : SIDES) {
        const std::pair<const char*, void (*)(benchmark::State&)> runs[] = {
            {"BM_powerspec_fft_2d", BM_powerspec_fft_2d},
            {"BM_fftw_estimate", BM_fftw_estimate},
            {"BM_fftw_measure", BM_fftw_measure},
            {"BM_fftw_patient", BM_fftw_patient},
        };
        for (const auto& [name, function] : runs) {
            benchmark::RegisterBenchmark(name, function)->Arg(side)->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
