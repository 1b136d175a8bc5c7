// fft_2d in-process on 1, 2, 4 and 8 threads and on the default count (the
// processors this process may run on), at 4096 x 4096, 4032 x 3024 and
// 8192 x 8192: how the transform scales. The image is loaded outside the timing.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "parallel/parallel.h"
#include "transform/transform.h"

namespace {

void BM_fft_2d_threads(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int threads =
        state.range(2) > 0 ? static_cast<int>(state.range(2)) : available_processors();
    std::mt19937 random(static_cast<unsigned>(width));
    std::vector<double> image(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (double& value : image) value = static_cast<double>(random() % 256);
    set_thread_count(threads);
    const auto column_bytes = sizeof(double) * static_cast<std::size_t>(height);
    for (auto _ : state) {
        state.PauseTiming();
        set_work_shape(width, height);
        for (int x = 0; x < width; ++x) {
            std::memcpy(work_column_re(x),
                        &image[static_cast<std::size_t>(x) * static_cast<std::size_t>(height)],
                        column_bytes);
            std::memset(work_column_im(x), 0, column_bytes);
        }
        state.ResumeTiming();
        fft_2d_of_real_image(FFT_FORWARD);  // as powerspec runs it on a loaded image
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
}

// Threads 0: the default.
BENCHMARK(BM_fft_2d_threads)
    ->ArgsProduct({{4096}, {4096}, {1, 2, 4, 8, 0}})
    ->Args({4032, 3024, 1})
    ->Args({4032, 3024, 0})
    ->Args({8192, 8192, 1})
    ->Args({8192, 8192, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
