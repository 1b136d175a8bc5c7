/*
 * Computes the power spectrum of a square grey image in two independent ways and judges an output
 * file by them. The literal route runs through the global work area: the raster is loaded,
 * transformed in place, and its power read back, so it overwrites whatever that area held. The
 * direct route keeps to its own vectors and long double arithmetic. Both deliver power indexed by
 * frequency, which is then centred and stretched to 0..255. The file check picks the route by the
 * side length and compares pixel by pixel.
 */
#include "tests/oracles/reference_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/oracles/literal_fft.h"
#include "tests/oracles/transform_support.h"
#include "tests/test_support.h"
#include "transform/transform.h"

namespace {

std::size_t raster_index(int x, int y, int side) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(side) +
           static_cast<std::size_t>(x);
}

// Output coordinate c of the spectrum image shows frequency c - N/2, modulo N.
int frequency_at(int c, int side) {
    // Adding side first keeps the operand of % non-negative. For side 5, c = 0 gives 3, which is
    // -2 modulo 5, and c = 2 gives frequency 0; for side 8, frequency 0 falls on c = 4.
    return (c + side - side / 2) % side;
}

bool is_power_of_two(int n) {
    // n & (n - 1) clears the lowest set bit, so it is zero for a single bit; 1 counts as a power
    // of two.
    return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

std::vector<double> work_area_power(int side) {
    std::vector<double> power(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int v = 0; v < side; ++v) {
        for (int u = 0; u < side; ++u) {
            power[raster_index(u, v, side)] =
                std::pow(work_re_at(u, v), 2.0) + std::pow(work_im_at(u, v), 2.0);
        }
    }
    return power;
}

std::vector<double> literal_power(int side, const std::vector<std::uint8_t>& raster) {
    // The shape comes first, since the transform takes its extents from the work area.
    set_work_shape(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            work_re_at(x, y) = raster[raster_index(x, y, side)];
            work_im_at(x, y) = 0.0;
        }
    }
    literal_fft_2d(FFT_FORWARD);
    return work_area_power(side);
}

std::vector<long double> direct_power(int side, const std::vector<std::uint8_t>& raster) {
    const auto n = static_cast<std::size_t>(side);
    std::vector<Exact> values(n * n);  // [x][y] at x * side + y
    for (int x = 0; x < side; ++x) {
        for (int y = 0; y < side; ++y) {
            values[static_cast<std::size_t>(x) * n + static_cast<std::size_t>(y)] =
                raster[raster_index(x, y, side)];
        }
    }
    const std::vector<Exact> transformed = exact_dft_2d(values, side, false);
    std::vector<long double> power(n * n);
    for (int u = 0; u < side; ++u) {
        for (int v = 0; v < side; ++v) {
            // std::norm is the squared magnitude, so no square root is taken. The indices swap
            // here from x-major to raster order.
            power[raster_index(u, v, side)] = std::norm(
                transformed[static_cast<std::size_t>(u) * n + static_cast<std::size_t>(v)]);
        }
    }
    return power;
}

template <typename Real>
std::vector<Real> centred_scaled(const std::vector<Real>& power, int side) {
    const auto [min_at, max_at] = std::minmax_element(power.begin(), power.end());
    const Real min = *min_at, max = *max_at;
    std::vector<Real> scaled(power.size(), Real{0});
    // A flat spectrum would otherwise divide zero by zero.
    if (max == min) return scaled;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const Real p = power[raster_index(frequency_at(x, side), frequency_at(y, side), side)];
            // Dividing before multiplying makes the largest power exactly 1 and then exactly 255.
            scaled[raster_index(x, y, side)] = ((p - min) / (max - min)) * Real{255};
        }
    }
    return scaled;
}

template std::vector<double> centred_scaled(const std::vector<double>&, int);
template std::vector<long double> centred_scaled(const std::vector<long double>&, int);

std::vector<long double> centred_log_scaled(const std::vector<long double>& power, int side) {
    std::vector<long double> log_power(power.size());
    for (std::size_t i = 0; i < power.size(); ++i) log_power[i] = std::log1p(power[i]);
    return centred_scaled(log_power, side);
}

void expect_spectrum_file(const std::string& file, int side,
                          const std::vector<std::uint8_t>& raster) {
    const std::string header = pgm_bytes(side, side, {});
    // These assertions return on failure, which keeps the pixel reads below within the file.
    ASSERT_EQ(file.size(), header.size() + raster.size());
    ASSERT_EQ(file.substr(0, header.size()), header);

    // Each pixel's allowed grey values: the truncation of the expected value, or
    // of anything within the tolerance of it.
    std::vector<int> low(raster.size()), high(raster.size());
    std::vector<long double> wanted(raster.size());
    if (is_power_of_two(side)) {
        const std::vector<double> scaled = centred_scaled(literal_power(side, raster), side);
        for (std::size_t i = 0; i < scaled.size(); ++i) {
            low[i] = high[i] = static_cast<std::int32_t>(scaled[i]) & 0xFF;
            wanted[i] = scaled[i];
        }
    } else {
        const std::vector<long double> scaled = centred_scaled(direct_power(side, raster), side);
        for (std::size_t i = 0; i < scaled.size(); ++i) {
            // A value of 17.00000001 allows 16 and 17, while 17.5 allows only 17. At 0 the lower
            // bound becomes -1, which no pixel can reach.
            low[i] = static_cast<int>(std::floor(scaled[i] - 1e-7L));
            high[i] = static_cast<int>(std::floor(scaled[i] + 1e-7L));
            wanted[i] = scaled[i];
        }
    }
    int mismatches = 0;
    std::string first;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const std::size_t i = raster_index(x, y, side);
            // Going through an unsigned byte keeps greys above 127 positive where char is signed.
            const int got = static_cast<std::uint8_t>(file[header.size() + i]);
            if (got >= low[i] && got <= high[i]) continue;
            if (mismatches++ == 0) {
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) +
                        "): " + std::to_string(got) + " for " +
                        std::to_string(static_cast<double>(wanted[i]));
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << first;
}
