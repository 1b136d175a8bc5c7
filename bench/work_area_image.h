#pragma once

// The step the in-process transform benchmarks share: the same grey image into the
// work area before every timed transform, so that each iteration transforms the same
// values and the load itself is not timed.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "transform/transform.h"

// Times `transform(FFT_FORWARD)` of the side x side `image` (x outer, real parts; the
// imaginary parts zero), loaded into the work area outside the timing.
inline void time_work_area_transform(benchmark::State& state, const std::vector<double>& image,
                                     int side, void (*transform)(int)) {
    const auto count = static_cast<std::size_t>(side);
    for (auto _ : state) {
        state.PauseTiming();
        set_work_shape(side, side);
        for (std::size_t x = 0; x < count; ++x) {
            const int column = static_cast<int>(x);
            std::memcpy(work_column_re(column), &image[x * count], sizeof(double) * count);
            std::memset(work_column_im(column), 0, sizeof(double) * count);
        }
        state.ResumeTiming();
        transform(FFT_FORWARD);
        benchmark::ClobberMemory();
    }
}
