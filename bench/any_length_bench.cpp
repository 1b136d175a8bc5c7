// The two-dimensional transform of sides that are not powers of two against the
// radix-2 transform at 1024, in one run: each iteration transforms one grey
// image, loaded into the work area (imaginary parts zero) outside the timing.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/work_area_image.h"
#include "transform/any_length.h"
#include "transform/transform.h"

namespace {

void transform_image(benchmark::State& state, void (*transform)(int)) {
    const int side = static_cast<int>(state.range(0));
    const std::size_t count = static_cast<std::size_t>(side);
    std::mt19937 random(static_cast<unsigned>(side));
    std::uniform_int_distribution<int> grey(0, 255);
    std::vector<double> image(count * count);
    for (double& value : image) value = grey(random);
    time_work_area_transform(state, image, side, transform);
}

void BM_fft_2d_radix2(benchmark::State& state) {
    transform_image(state, fft_2d);
}
// The backend itself on the work area, whatever the side.
void transform_any_length(int direction) {
    any_length_transform_2d(work_re, work_im, work_stride(), work_width, work_height,
                            direction == FFT_INVERSE);
}

void BM_dft_2d_any_length(benchmark::State& state) {
    transform_image(state, transform_any_length);
}

}  // namespace

BENCHMARK(BM_fft_2d_radix2)->Arg(1024)->Unit(benchmark::kMillisecond);
// 1000 = 2^3 * 5^3 and 1280 = 2^8 * 5 directly; 1279 (a prime) and 1276 = 4 * 11 * 29,
// the slowest side measured, by the chirp-z convolution of length 2560.
BENCHMARK(BM_dft_2d_any_length)
    ->Arg(1000)
    ->Arg(1276)
    ->Arg(1279)
    ->Arg(1280)
    ->Unit(benchmark::kMillisecond);
