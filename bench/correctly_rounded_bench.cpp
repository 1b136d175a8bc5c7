// Time per call of the correctly rounded functions, next to the platform's own:
// sin and cos on the angles of a twiddle table (0 .. pi), cos on those of a Hann
// window (0 .. 2 pi) and sin on large arguments, log1p on powers of a spectrum.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "exact_math/correctly_rounded.h"
#include "transform/twiddle_angles.h"

namespace {

// The twiddle angles of length 4096, the longest convolution, t = 0 .. 2048.
std::vector<double> twiddle_angles() {
    std::vector<double> angles;
    for (int t = 0; t <= 2048; ++t) angles.push_back(any_length_twiddle_angle(t, 4096));
    return angles;
}

// The angles of the Hann window of side 1024.
std::vector<double> window_angles() {
    std::vector<double> angles;
    for (int n = 0; n < 1024; ++n) angles.push_back(hann_window_angle(n, 1024));
    return angles;
}

// Arguments from 1e10 to 1e300, where the reduction reads far into 2/pi.
std::vector<double> large_arguments() {
    std::vector<double> values;
    for (int i = 0; i < 2048; ++i) values.push_back(1e10 * std::pow(1e290, i / 2047.0));
    return values;
}

// Powers of a spectrum, 1 .. 2e17, spread evenly over the binades.
std::vector<double> powers() {
    std::vector<double> values;
    for (int i = 0; i < 2048; ++i) values.push_back(std::pow(2e17, i / 2047.0));
    return values;
}

// One benchmark: `function` on every value of `values` per iteration.
void run(benchmark::State& state, const std::vector<double>& values, double (*function)(double)) {
    for (auto _ : state) {
        for (const double a : values) benchmark::DoNotOptimize(function(a));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}

double sin_and_cos(double a) {
    double sine;
    double cosine;
    correctly_rounded_sin_cos(a, sine, cosine);
    return sine + cosine;
}

double platform_log1p(double a) {
    return std::log1p(a);
}

double platform_sin(double a) {
    return std::sin(a);
}

double platform_sin_and_cos(double a) {
    return std::sin(a) + std::cos(a);
}

}  // namespace

BENCHMARK_CAPTURE(run, CorrectlyRoundedSin, twiddle_angles(), correctly_rounded_sin);
BENCHMARK_CAPTURE(run, CorrectlyRoundedCos, twiddle_angles(), correctly_rounded_cos);
BENCHMARK_CAPTURE(run, CorrectlyRoundedSinCos, twiddle_angles(), sin_and_cos);
BENCHMARK_CAPTURE(run, CorrectlyRoundedCosWindow, window_angles(), correctly_rounded_cos);
BENCHMARK_CAPTURE(run, CorrectlyRoundedSinLarge, large_arguments(), correctly_rounded_sin);
BENCHMARK_CAPTURE(run, CorrectlyRoundedLog1p, powers(), correctly_rounded_log1p);
BENCHMARK_CAPTURE(run, PlatformSin, twiddle_angles(), platform_sin);
BENCHMARK_CAPTURE(run, PlatformSinAndCos, twiddle_angles(), platform_sin_and_cos);
BENCHMARK_CAPTURE(run, PlatformLog1p, powers(), platform_log1p);
