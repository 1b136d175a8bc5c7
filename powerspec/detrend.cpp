#include "powerspec/detrend.h"

#include <cstdint>
#include <vector>

#include "parallel/parallel.h"
#include "powerspec/slot_samples.h"

const char* detrend_name(Detrend detrend) {
    switch (detrend) {
        case Detrend::none:
            return "none";
        case Detrend::mean:
            return "mean";
        case Detrend::plane:
            return "plane";
        case Detrend::automatic:
            break;
    }
    return "automatic";
}

// Bounds of the integer sums (sides up to 65535, samples up to 65535): a
// column's sum c_x is below 2^32, the sum of the region below 2^48; the sum of
// (2x - (W - 1)) c_x over x stays, at every step, within (W / 2)^2 2^32 < 2^62,
// and so does its twin down the rows: all in 64-bit integers.
Trend fit_trend(int slot, const SlotRegion& region, Detrend detrend) {
    Trend trend;
    if (detrend == Detrend::none || detrend == Detrend::automatic) return trend;
    const int width = region.width;
    const int height = region.height;
    std::int64_t sum = 0;
    std::int64_t sum_2x = 0;  // sum of (2x - (W - 1)) p: 2 X p, exact
    std::int64_t sum_2y = 0;  // sum of (2y - (H - 1)) p: 2 Y p, exact
    const bool plane = detrend == Detrend::plane;
    // Each column's sums on their own, shared among the threads in runs of
    // columns, then added up here: exact integers, the same in any order.
    static std::vector<std::int64_t> columns;
    static std::vector<std::int64_t> columns_2y;
    columns.assign(static_cast<std::size_t>(width), 0);
    columns_2y.assign(static_cast<std::size_t>(width), 0);
    const int workers = workers_for(std::int64_t{width} * height, width);
    const int per_run = workers <= 1 ? width : (width + 8 * workers - 1) / (8 * workers);
    run_tasks((width + per_run - 1) / per_run, workers, [&](int run, int) {
        const int end = (run + 1) * per_run < width ? (run + 1) * per_run : width;
        for (int x = run * per_run; x < end; ++x) {
            std::int64_t column = 0;
            std::int64_t column_2y = 0;
            visit_column(slot, region.x0 + x, region.y0, height,
                         [&column, &column_2y, plane, height](int y, int value) {
                             column += value;
                             if (plane) column_2y += std::int64_t{2 * y - (height - 1)} * value;
                         });
            columns[static_cast<std::size_t>(x)] = column;
            columns_2y[static_cast<std::size_t>(x)] = column_2y;
        }
    });
    for (int x = 0; x < width; ++x) {
        const std::int64_t column = columns[static_cast<std::size_t>(x)];
        sum += column;
        sum_2x += std::int64_t{2 * x - (width - 1)} * column;
        sum_2y += columns_2y[static_cast<std::size_t>(x)];
    }
    const double count = static_cast<double>(std::int64_t{width} * height);
    trend.mean = static_cast<double>(sum) / count;
    if (!plane) return trend;
    // The sum of (2X)^2 along an axis of n points is (n - 1) n (n + 1) / 3, an
    // exact integer (three consecutive numbers hold a multiple of 3); over the
    // grid it is that times the other side. b = (sum of X p) / (sum of X^2)
    // = 2 (sum of 2X p) / (H (sum of (2X)^2)). An axis of one point has no slope.
    const auto squares = [](std::int64_t n) { return (n - 1) * n * (n + 1) / 3; };
    if (width > 1) {
        const double denominator =
            static_cast<double>(height) * static_cast<double>(squares(width));
        trend.slope_x = (2.0 * static_cast<double>(sum_2x)) / denominator;
    }
    if (height > 1) {
        const double denominator =
            static_cast<double>(width) * static_cast<double>(squares(height));
        trend.slope_y = (2.0 * static_cast<double>(sum_2y)) / denominator;
    }
    return trend;
}
