#include "powerspec/average.h"

#include <cmath>
#include <limits>
#include <new>

#include "powerspec/powers.h"
#include "transform/lanes.h"
#include "transform/transform.h"

namespace {

// sum[y] += re[y]^2 + im[y]^2 for y = 0 .. count-1: each element on its own,
// so four side by side give the same bits as one at a time.
[[gnu::always_inline]] inline void add_powers_body(const double* __restrict re,
                                                   const double* __restrict im, int count,
                                                   double* __restrict sum) {
    int y = 0;
    for (; y + LANES <= count; y += LANES) {
        Lanes p;
        Lanes s;
        powers_of(p, re, im, y);
        load_lanes(s, sum + y);
        store_lanes(sum + y, s + p);
    }
    for (; y < count; ++y) sum[y] = sum[y] + power_of(re, im, y);
}

void add_powers(const double* re, const double* im, int count, double* sum) {
    run_kernel([=]() __attribute__((always_inline)) { add_powers_body(re, im, count, sum); });
}

// Folds this transform's ring means into the spread.
void add_ring_means(PowerAverage& average) {
    RadialProfile& rings = average.rings;
    const int ring_total = rings.last_ring + 1;
    for (int r = 0; r < ring_total; ++r) {
        rings.ring_sum[r] = 0.0;
        rings.ring_count[r] = 0;
    }
    double min = 0.0;
    double max = 0.0;
    for (int u = 0; u <= rings.width / 2; ++u) add_radial_profile_columns(rings, u, min, max);
    // Welford: with n the transforms so far and x this one's ring mean,
    // delta = x - mean, mean = mean + delta / n, squares = squares + delta * (x - mean).
    const auto n = static_cast<double>(average.count);
    for (int r = 0; r < ring_total; ++r) {
        // A ring of no pixel (only of pixels that are not square) has no mean.
        if (rings.ring_count[r] == 0) continue;
        const double x = rings.ring_sum[r] / static_cast<double>(rings.ring_count[r]);
        const auto i = static_cast<std::size_t>(r);
        const double delta = x - average.ring_mean[i];
        average.ring_mean[i] = average.ring_mean[i] + delta / n;
        average.ring_squares[i] = average.ring_squares[i] + delta * (x - average.ring_mean[i]);
    }
}

}  // namespace

std::uint64_t power_average_bytes(int width, int height) {
    return sizeof(double) * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

bool start_power_average(PowerAverage& average, int width, int height, bool with_spread,
                         const PixelSize& pixel) {
    average.width = width;
    average.height = height;
    average.count = 0;
    average.with_spread = with_spread;
    try {
        average.sum.assign(
            static_cast<std::size_t>(power_average_bytes(width, height) / sizeof(double)), 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (with_spread) {
        // The profile's tables follow the work area's shape.
        if (!set_work_shape(width, height)) return false;
        average.rings.pixel = pixel;
        start_radial_profile(average.rings);
        const auto rings = static_cast<std::size_t>(average.rings.last_ring + 1);
        average.ring_mean.assign(rings, 0.0);
        average.ring_squares.assign(rings, 0.0);
    }
    return true;
}

void add_work_powers(PowerAverage& average) {
    const int height = average.height;
    for (int x = 0; x < average.width; ++x) {
        add_powers(
            work_column_re(x), work_column_im(x), height,
            average.sum.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(height));
    }
    ++average.count;
    if (average.with_spread) add_ring_means(average);
}

void encode_power(double power, double& re, double& im) {
    re = 0.0;
    im = 0.0;
    if (!(power > 0.0)) return;
    // The square of the rounded root lies within a unit or two of the power:
    // the largest r whose square is not above it, then the rest, exact (the
    // square is at least half the power), carried by im, whose square is far
    // below half a unit off the rest, so that the sum rounds to the power.
    double root = std::sqrt(power);
    while (root * root > power) root = std::nextafter(root, 0.0);
    const double square = root * root;
    const double rest = power - square;
    re = root;
    if (rest == 0.0) return;
    double carry = std::sqrt(rest);
    // Never taken for a finite power (the test of encode_power checks the
    // whole range); kept so that a miss cannot go unnoticed: it walks to the
    // exact sum.
    for (int step = 0; step < 64 && square + carry * carry != power; ++step) {
        carry = std::nextafter(
            carry, square + carry * carry < power ? std::numeric_limits<double>::infinity() : 0.0);
    }
    im = carry;
}

void put_average_into_work(const PowerAverage& average) {
    // The shape was had before: the work area only grows.
    set_work_shape(average.width, average.height);
    const auto count = static_cast<double>(average.count);
    const int height = average.height;
    for (int x = 0; x < average.width; ++x) {
        double* const re = work_column_re(x);
        double* const im = work_column_im(x);
        const double* const sum =
            average.sum.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(height);
        for (int y = 0; y < height; ++y) encode_power(sum[y] / count, re[y], im[y]);
    }
}

double ring_spread_std(const PowerAverage& average, int r) {
    const auto i = static_cast<std::size_t>(r);
    return std::sqrt(average.ring_squares[i] / static_cast<double>(average.count - 1));
}

double ring_spread_error(const PowerAverage& average, int r) {
    return ring_spread_std(average, r) / std::sqrt(static_cast<double>(average.count));
}
