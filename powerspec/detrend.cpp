#include "powerspec/detrend.h"

#include <cstdint>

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
    for (int x = 0; x < width; ++x) {
        std::int64_t column = 0;
        std::int64_t column_2y = 0;
        visit_column(slot, region.x0 + x, region.y0, height,
                     [&column, &column_2y, plane, height](int y, int value) {
                         column += value;
                         if (plane) column_2y += std::int64_t{2 * y - (height - 1)} * value;
                     });
        sum += column;
        sum_2x += std::int64_t{2 * x - (width - 1)} * column;
        sum_2y += column_2y;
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
