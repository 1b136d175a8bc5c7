// The fast transform against the literal one, side by side in one run: fft_1d
// on single lines and fft_2d on whole images, the same inputs for both.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/work_area_image.h"
#include "tests/oracles/literal_fft.h"
#include "transform/transform.h"

namespace {

using Transform1d = void (*)(double*, double*, int, int);
using Transform2d = void (*)(int);

std::vector<double> random_values(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.0, 255.0);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& v : values) v = value(random);
    return values;
}

// Each iteration starts again from the same line, so that the values stay in range.
void transform_line(benchmark::State& state, Transform1d transform) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> input_re = random_values(n, 1);
    const std::vector<double> input_im = random_values(n, 2);
    std::vector<double> re(input_re.size());
    std::vector<double> im(input_im.size());
    for (auto _ : state) {
        std::memcpy(re.data(), input_re.data(), sizeof(double) * re.size());
        std::memcpy(im.data(), input_im.data(), sizeof(double) * im.size());
        transform(re.data(), im.data(), n, FFT_FORWARD);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
}

void transform_image(benchmark::State& state, Transform2d transform) {
    const int side = static_cast<int>(state.range(0));
    time_work_area_transform(state, random_values(side * side, 3), side, transform);
}

void BM_fft_1d_literal(benchmark::State& state) {
    transform_line(state, literal_fft_1d);
}
void BM_fft_1d_fast(benchmark::State& state) {
    transform_line(state, fft_1d);
}
void BM_fft_2d_literal(benchmark::State& state) {
    transform_image(state, literal_fft_2d);
}
void BM_fft_2d_fast(benchmark::State& state) {
    transform_image(state, fft_2d);
}

}  // namespace

BENCHMARK(BM_fft_1d_literal)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fft_1d_fast)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_fft_2d_literal)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fft_2d_fast)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
